// Statement layouts beside those of the readers' table, each fed its own
// sample with one amount damaged the way other programs and operators damage
// them: thousands grouped by a no-break or narrow blank, a plus, a zero and a
// minus zero, trailing blanks, no whole part, an exponent, full-width digits,
// the largest and a too large amount, "zł" in code page 1250. Each amount is
// stored as its text says, or the record is refused and its line named.
#include "core/Funkcje.h"
#include "core/Query.h"
#include "payments/KsiegowaniePm.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/StatementFileCases.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

// How a layout writes its amount.
enum TKind
{
    Grosz,      // digits alone are grosz; a plain delimiter
    GroszComma, // the same in quoted fields of a comma-delimited line
    GroszWeb,   // the same, the file in UTF-8
    Separator,  // the decimal separator required
    Zloty,      // "150.00" or "1234,56"
    Mt940,      // the ":61:" grammar
    KindCount
};

struct TDamage
{
    const char* rule;
    const char* text; // UTF-8
    bool utf8Only;    // no code page 1250 file can hold it
    // By TKind: the amount stored, nullptr when the record is refused.
    const char* expected[KindCount];
};

// clang-format off
const TDamage kDamages[] = {
    {"thousands grouped by a no-break blank", "1\u00A0500,00", false, {"1500", "1500", "1500", "1500", "1500", nullptr}},
    {"thousands grouped by a narrow no-break blank", "1\u202F500,00", true, {nullptr, nullptr, "1500", nullptr, nullptr, nullptr}},
    {"thousands grouped by a thin blank", "1\u2009500,00", true, {nullptr, nullptr, "1500", nullptr, nullptr, nullptr}},
    {"grouped thousands without decimals", "12\u00A0345", false, {"12345", "12345", "12345", nullptr, "12345", nullptr}},
    {"grouped thousands by a thin blank without decimals", "12\u2009345", true, {nullptr, nullptr, "12345", nullptr, nullptr, nullptr}},
    {"a leading plus", "+150,00", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"zero", "0,00", false, {"0", "0", "0", "0", "0", "0"}},
    {"minus zero", "-0,00", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"trailing blanks", "150,00   ", false, {"150", "150", "150", "150", "150", nullptr}},
    {"no whole part", ",50", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"no whole part, one decimal", ",5", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"an exponent", "1e3", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"full-width digits", "\uFF11\uFF15\uFF10,\uFF10\uFF10", true, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"one full-width digit", "1\uFF150,00", true, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"the largest amount", "99999999999,99", false, {"99999999999.99", "99999999999.99", "99999999999.99", "99999999999.99", "99999999999.99", "99999999999.99"}},
    {"the largest amount grouped", "99 999 999 999,99", false, {"99999999999.99", "99999999999.99", "99999999999.99", "99999999999.99", "99999999999.99", nullptr}},
    {"beyond the column", "100000000000000,00", false, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"a currency word in code page 1250", "150,00 zł", false, {"150", "150", nullptr, nullptr, "150", nullptr}},
};
// clang-format on

struct TLayout
{
    const char* format;
    const char* file;   // under tests/data/bank
    const char* from;   // the first stored amount as the file writes it
    const char* prefix; // what stays before the amount
    TKind kind;
};
const TLayout kLayouts[] = {
    {"Alior Bank (2)", "alior_bank_2.txt", "5,00", "", Separator},
    {"BPS", "bps.txt", "1234,56", "", Separator},
    {"BZWBK", "bzwbk.txt", "150.00", "", Zloty},
    {"BS (3)", "bs_3.txt", "150.00", "", Zloty},
    {"Bank Pekao", "bank_pekao.txt", "15000", "", GroszComma},
    {"Getin Bank", "getin_bank.txt", "15000", "", GroszComma},
    {"Millenium (S4)", "millenium_s4.txt", "15000", "", GroszComma},
    {"BS (14)", "bs_14.txt", "150,00", "", GroszWeb},
    {"Fortis Bank", "fortis_bank.txt", "15000", "", Grosz},
    {"BS (7)", "bs_7.txt", "CN150,00", "CN", Mt940},
    {"Bank Pocztowy (2)", "bank_pocztowy_2.txt", "C000000000150,00", "C", Mt940},
    {"BRE Bank", "bre_bank.txt", "CN150,00", "CN", Mt940},
};

class StatementAmountDamage : public PmTest
{
protected:
    void clear()
    {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    }
    QStringList rows()
    {
        QStringList out;
        auto q = S()->OpenQuery(QStringLiteral(
            "select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, PM_ADRESWPLACAJACEGO, PM_TYTUL) "
            "from PlatnosciMasowe"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString();
        return out;
    }
    QString logOf(const TPmImportResult& r)
    {
        return Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"),
                    {r.registerId});
    }
};

QByteArray encoded(const QString& text, TKind kind)
{
    return kind == GroszWeb ? text.toUtf8() : StringToCp1250(text);
}

} // namespace

TEST_F(StatementAmountDamage, EachLayoutStoresTheAmountAsWrittenOrNamesTheLine)
{
    for (const TLayout& l : kLayouts) {
        SCOPED_TRACE(l.format);
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(l.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray clean = src.readAll();
        const QByteArray from(l.from);
        const qsizetype at = clean.indexOf(from);
        ASSERT_GE(at, 0);
        const qsizetype line = clean.left(at).count('\n') + 1;
        const QString format = QString::fromUtf8(l.format);
        // The control: the clean sample, and the sample without the record changed below.
        clear();
        ASSERT_TRUE(Import(WriteFile(QStringLiteral("czysty.txt"), clean), format).ok);
        const QStringList whole = rows();
        QByteArray without = clean;
        without.replace(at, from.size(), QByteArray(l.prefix) + "1X0,00");
        clear();
        Import(WriteFile(QStringLiteral("bez.txt"), WithBankBalances(without)), format);
        const QStringList others = rows();
        ASSERT_EQ(others.size(), whole.size() - 1);

        for (const TDamage& d : kDamages) {
            if (d.utf8Only && l.kind != GroszWeb) continue;
            SCOPED_TRACE(d.rule);
            QByteArray damaged = clean;
            // "zł" is written in code page 1250 whatever the file's own code is.
            const QByteArray text = QByteArray(d.rule).contains("1250")
                                        ? StringToCp1250(QString::fromUtf8(d.text))
                                        : encoded(QString::fromUtf8(d.text), l.kind);
            damaged.replace(at, from.size(), QByteArray(l.prefix) + text);
            clear();
            const TPmImportResult r =
                Import(WriteFile(QStringLiteral("wyciag.txt"), WithBankBalances(damaged)), format);
            QStringList left = others;
            QStringList added;
            for (const QString& row : rows())
                if (!left.removeOne(row)) added << row;
            if (const char* want = d.expected[l.kind]) {
                Amount4 a;
                EXPECT_TRUE(Amount4::tryParse(QString::fromLatin1(want), a));
                const QString stored = a.toSqlText(); // "150.0000": the column keeps two places
                EXPECT_TRUE(r.ok && added.size() == 1 &&
                            added[0].section(QLatin1Char('|'), 1, 1) == stored.left(stored.size() - 2))
                    << "stored: " << added.join(u';').toStdString() << "\n"
                    << logOf(r).right(300).toStdString();
                continue;
            }
            EXPECT_EQ(added, QStringList()) << "no row holds an amount the statement does not";
            const QString said = Shown().join(u'\n') + r.refused + logOf(r);
            EXPECT_TRUE(r.skipped.contains(line) ||
                        (!r.ok && said.contains(QStringLiteral("linii %1").arg(line))))
                << "line " << line << ": " << said.right(400).toStdString();
        }
    }
}

// What a statement says is what posting books: amounts written with grouped
// thousands, one decimal or a currency word become payments of exactly that
// amount and pay the invoices by it.
TEST_F(StatementAmountDamage, PostingBooksTheAmountTheStatementSays)
{
    const int u = AddUser(7, SubAccount(7));
    const int invoice = AddInvoice(u, Zl("2000"), QDate(2024, 6, 10));
    const QByteArray file =
        RawLine(QStringLiteral("20240531"), SubAccount(7), QStringLiteral("1\u00A0500,00"),
                QStringLiteral("Jan"), QStringLiteral("Abonament")) +
        RawLine(QStringLiteral("20240601"), SubAccount(7), QStringLiteral("150,5"), QStringLiteral("Jan"),
                QStringLiteral("Abonament")) +
        RawLine(QStringLiteral("20240602"), SubAccount(7), QStringLiteral("99,90 zł"), QStringLiteral("Jan"),
                QStringLiteral("Abonament"));
    const TPmImportResult r = Import(WriteFile(QStringLiteral("wyciag.txt"), file));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.skipped, QList<qsizetype>());
    EXPECT_EQ(PostAllPm(), 3);
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(O_KWOTA order by O_DATAWPLATY separator ';') from Oplaty "
                            "where O_INDEXUSER=:p1"),
             {u}),
        QStringLiteral("1500.00;150.50;99.90"));
    EXPECT_EQ(Money(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1"), {invoice}),
              Zl("249.60"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), Zl("-249.60"));
}
