// A statement line without an account belongs to nobody. Most subscribers
// keep the additional sub-account empty, and the server compares texts with
// trailing blanks ignored: an empty account read as blanks must not equal it.
// Every layout reads its own statement with each account in it emptied,
// blanked and replaced by other white space.
#include "core/Funkcje.h"
#include "payments/FormatyPm.h"
#include "payments/NarzedziaPm.h"
#include "tests/payments/PmFixture.h"

#include <QFile>
#include <QSet>

namespace {

QByteArray statement(const char* file)
{
    QFile f(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QLatin1String(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

// How the file spells the digits: grouped as the program shows them, and the
// longest tail of them as they are (a layout may hold the whole number, or
// only its last part the program completes).
QList<QByteArray> spelled(const QByteArray& file, const QString& digits)
{
    QList<QByteArray> out;
    const QByteArray grouped = PmGrouped(digits).trimmed().toLatin1();
    if (grouped.size() > 8 && file.contains(grouped)) out << grouped;
    const QByteArray d = digits.toLatin1();
    for (qsizetype n = d.size(); n >= 8; --n)
        if (file.contains(d.right(n))) {
            out << d.right(n);
            break;
        }
    // The tail in groups of four.
    for (qsizetype n = d.size() / 4 * 4; n >= 8; n -= 4) {
        QByteArrayList groups;
        for (qsizetype i = d.size() - n; i < d.size(); i += 4)
            groups << d.mid(i, 4);
        if (file.contains(groups.join(' '))) {
            out << groups.join(' ');
            break;
        }
    }
    return out;
}

class PmBlankAccount : public PmTest, public ::testing::WithParamInterface<TPmStatementFixture>
{
protected:
    void forget()
    {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    }
    QStringList accountsRead()
    {
        return S()->GetQueryValuesAsList(
            QStringLiteral("select distinct PM_NUMERRACHUNKU from PlatnosciMasowe order by 1"));
    }
    int matchedWithoutDigits()
    {
        return Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEXUSER<>0 and not "
                                  "PM_NUMERRACHUNKU regexp '[0-9]'"));
    }
    int rowsWithoutDigits()
    {
        return Int(
            QStringLiteral("select count(*) from PlatnosciMasowe where not PM_NUMERRACHUNKU regexp '[0-9]'"));
    }
};

TEST_P(PmBlankAccount, EveryBlankFormOfAnAccountMatchesNobody)
{
    const TPmStatementFixture f = GetParam();
    const QString format = QString::fromUtf8(f.format);
    // As almost every subscriber is: the main sub-account filled, the additional one empty.
    AddUser(1, SubAccount(1));
    AddUser(2, SubAccount(2), QStringLiteral("   "));
    const QByteArray original = statement(f.file);
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("wzor.txt"), original), format).ok) << f.format;
    EXPECT_EQ(matchedWithoutDigits(), 0) << f.format << ": the statement as the bank wrote it";
    QSet<QByteArray> forms;
    for (const QString& account : accountsRead())
        for (const QByteArray& form : spelled(original, DigitsOnly(account)))
            forms.insert(form);
    forget();
    int tried = 0, blankRows = 0;
    for (const QByteArray& form : forms) {
        for (const QByteArray& blank :
             {QByteArray(), QByteArray(" "), QByteArray(form.size(), ' '), QByteArray("\xA0")}) {
            QByteArray bytes = original;
            // The country before the number goes with it.
            bytes.replace("PL " + form, blank).replace("PL" + form, blank).replace(form, blank);
            const TPmImportResult r =
                Import(WriteFile(QStringLiteral("pusty%1.txt").arg(++tried), bytes), format);
            // A layout may refuse a line without its account; what it reads matches nobody.
            blankRows += rowsWithoutDigits();
            EXPECT_EQ(matchedWithoutDigits(), 0)
                << f.format << ": account " << form.constData() << " written as '" << blank.constData() << "'"
                << (r.ok ? "" : " (read failed)");
            forget();
        }
    }
    // Every layout read a blank account at least once (where its statement
    // spells an account), but for the one whose
    // reader takes a fixed slice after its mark: it reads the next field's
    // characters there instead of a blank.
    if (!forms.isEmpty() && format != QLatin1String("BS (7)")) {
        EXPECT_GT(blankRows, 0) << f.format;
    }
}

std::string layoutName(const ::testing::TestParamInfo<TPmStatementFixture>& info)
{
    std::string out;
    for (const char c : std::string(info.param.file))
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, PmBlankAccount, ::testing::ValuesIn(PmStatementFixtures()), layoutName);

// A statement read under the wrong layout: its lines come out without
// accounts and stay nobody's, where they once all went to one subscriber.
TEST_F(PmTest, AStatementReadUnderAnotherLayoutLeavesItsBlankLinesUnmatched)
{
    const struct
    {
        const char* file;
        const char* format;
    } cases[] = {{"mbank.txt", "BZWBK (6)"}, {"raw.txt", "BZWBK (6)"}, {"pbs_bank.txt", "Millenium (csv)"}};
    AddUser(1, SubAccount(1));
    for (const auto& c : cases) {
        const TPmImportResult r =
            Import(WriteFile(QString::fromLatin1(c.file), statement(c.file)), QString::fromUtf8(c.format));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEXUSER<>0")), 0)
            << c.file << " under " << c.format << (r.ok ? "" : " (read failed)");
    }
    // The operator's correction of a line's account matches as the import does.
    const int line = Int(QStringLiteral("select max(PM_INDEX) from PlatnosciMasowe"));
    ASSERT_GT(line, 0);
    for (const QString& account : {QString(), QStringLiteral("      "), QStringLiteral(" \t ")}) {
        CorrectPmAccount(line, account);
        EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {line}),
                  0)
            << "corrected to '" << account.toStdString() << "'";
    }
    CorrectPmAccount(line, SubAccount(1));
    EXPECT_NE(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {line}), 0);
}

} // namespace
