// Every reader of an amount from outside text over the same damaged inputs:
// the statement layouts (each family of them), the opening-balances file, a
// dictionary grid's number cell and the desk payment. Each gives the amount
// the text says or refuses it naming its line; a refusal leaves no row with
// another amount and no table replaced.
#include "billing/OplatyDane.h"
#include "billing/SaldaPlik.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DefinicjeGrid.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/StatementFileCases.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

// How a reader takes the text of an amount.
enum TFamily
{
    Grosz,       // digits alone are grosz, anything else as written, no sign
    MinusCredit, // as Grosz, the layout's credits written with a minus
    Zloty,       // "150.00" or "1234,56"
    Mt940,       // ":61:": the comma mandatory, "150," allowed, nothing else
    Typed        // the program's own amount fields: the balance file, a grid cell, the desk
};

// The damaged amounts, the same for every reader; what each family reads
// (nullptr: refused).
struct TDamage
{
    const char* rule;
    const char* text;
    const char* expected[5]; // by TFamily
};
const TDamage kDamages[] = {
    {"the good amount", "150,00", {"150", "150", "150", "150", "150"}},
    {"one decimal", "150,5", {"150.5", "150.5", "150.5", "150.5", "150.5"}},
    {"the comma missing", "15000", {"150", "150", "15000", nullptr, "15000"}},
    {"the comma and no decimals", "150,", {nullptr, nullptr, nullptr, "150", nullptr}},
    {"one grosz", "0,01", {"0.01", "0.01", "0.01", "0.01", "0.01"}},
    {"millions", "1234567,89", {"1234567.89", "1234567.89", "1234567.89", "1234567.89", "1234567.89"}},
    {"thousands grouped by a blank", "1 500,00", {"1500", "1500", "1500", nullptr, "1500"}},
    // A point before three digits is 1,5 or 1 500 where a point may be the
    // decimal separator: refused, never taken for either.
    {"a point before three digits", "1.500", {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"a point before three decimals", "150.005", {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"thousands grouped by points", "1.500,00", {"1500", "1500", "1500", nullptr, "1500"}},
    {"three decimals", "12,345", {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"more than two decimals", "79,995", {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"two decimal commas", "7,9,00", {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"a leading minus", "-150,00", {nullptr, "150", nullptr, nullptr, "-150"}},
    {"a currency word", "150,00 zł", {"150", "150", "150", nullptr, "150"}},
    {"a letter inside", "1O9,00", {nullptr, nullptr, nullptr, nullptr, nullptr}},
};

struct TLayout
{
    const char* format;
    const char* file;   // under tests/data/bank
    const char* from;   // the first stored amount as the file writes it
    const char* prefix; // what stays before the amount ("CN" of ":61:")
    const char* field;  // the amount's field with what delimits it ...
    const char* gone;   // ... and the same with the field missing
    TFamily family;
};
const TLayout kLayouts[] = {
    {"RAW", "raw.txt", "150,00", "", "|150,00|", "|", Grosz},
    {"Alior Bank", "alior_bank.txt", "150,00", "", "|150,00|", "|", Grosz},
    {"PBS Bank", "pbs_bank.txt", "1234,56", "", ";1234,56;", ";", Grosz},
    {"BS (5)", "bs_5.txt", "150,00", "", ";150,00;", ";", Grosz},
    {"BS (6)", "bs_6.txt", "-150,00", "", "|-150,00|", "|", MinusCredit},
    {"BS (4)", "bs_4.txt", "150,00", "", ",\"150,00\",", ",", Grosz},
    {"ING", "ing.txt", "15000", "", ",\"15000\",", ",", Grosz},
    {"Millenium (csv)", "millenium_csv.txt", "15000", "", "|\"15000\"|", "|", Grosz},
    {"BS", "bs.txt", "150.00", "", "|150.00|", "|", Zloty},
    {"BS (12)", "bs_12.txt", "CN150,00", "CN", "CN150,00", "CN", Mt940},
    {"BS (9)", "bs_9.txt", "C000000015000,00", "C", "C000000015000,00", "C", Mt940},
    {"ING (2)", "ing_2.txt", "C000000000150,00", "C", "C000000000150,00", "C", Mt940},
    {"mBank", "mbank.txt", "CN150,00", "CN", "CN150,00", "CN", Mt940},
    {"BZWBK (6)", "bzwbk_6.txt", "CN150,00", "CN", "CN150,00", "CN", Mt940},
};

std::optional<Amount4> amountOf(const char* text)
{
    if (!text) return std::nullopt;
    Amount4 a;
    if (!Amount4::tryParse(QString::fromLatin1(text), a)) ADD_FAILURE() << text;
    return a;
}

QByteArray cp1250(const char* text)
{
    return StringToCp1250(QString::fromUtf8(text));
}

class AmountReaders : public PmTest
{
protected:
    // The same statement may be read again: the register of read files is cleared too.
    void clear()
    {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    }
    QStringList rows()
    {
        QStringList out;
        auto q =
            S()->OpenQuery(QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                                          "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString();
        return out;
    }
    QString logOf(const TPmImportResult& r)
    {
        return Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"),
                    {r.registerId});
    }
    // Reads the statement under its layout; the rows it stored beyond those
    // of the clean statement, or the refusal naming `line`.
    void expectStatement(const TLayout& l, const QByteArray& file, qsizetype line,
                         const std::optional<Amount4>& want, const QStringList& cleanRows)
    {
        clear();
        TMD::ClearRecorded();
        const TPmImportResult r = Import(WriteFile(QStringLiteral("wyciag.txt"), WithBankBalances(file)),
                                         QString::fromUtf8(l.format));
        QStringList left = cleanRows;
        QStringList added;
        for (const QString& row : rows())
            if (!left.removeOne(row)) added << row;
        if (want) {
            ASSERT_TRUE(r.ok) << logOf(r).right(300).toStdString();
            ASSERT_EQ(added.size(), 1)
                << "the changed record is stored once: " << added.join(u';').toStdString();
            const QString stored = want->toSqlText(); // "150.5000": the column keeps two places
            EXPECT_EQ(added[0].section(QLatin1Char('|'), 1, 1), stored.left(stored.size() - 2));
            return;
        }
        EXPECT_EQ(added, QStringList()) << "no row holds an amount the statement does not";
        const QString said = Shown().join(u'\n') + logOf(r);
        // A statement read as one text and cut before its closing balance is
        // refused whole: it names the cut, not the record.
        const bool named =
            r.skipped.contains(line) || (!r.ok && (said.contains(QStringLiteral("linii %1").arg(line)) ||
                                                   said.contains(QStringLiteral("plik jest ucięty"))));
        EXPECT_TRUE(named) << "line " << line << ": " << said.right(400).toStdString();
    }
};

} // namespace

TEST_F(AmountReaders, EveryStatementFamilyReadsTheAmountAsWrittenOrNamesTheLine)
{
    for (const TLayout& l : kLayouts) {
        SCOPED_TRACE(l.format);
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(l.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray clean = src.readAll();
        const QByteArray from = cp1250(l.from);
        const qsizetype at = clean.indexOf(from);
        ASSERT_GE(at, 0);
        const qsizetype line = clean.left(at).count('\n') + 1;
        // The control: the clean statement, less the record that is changed below.
        clear();
        ASSERT_TRUE(Import(WriteFile(QStringLiteral("czysty.txt"), clean), QString::fromUtf8(l.format)).ok);
        const QStringList whole = rows();
        ASSERT_FALSE(whole.isEmpty());
        QByteArray withoutRecord = clean;
        withoutRecord.replace(at, from.size(), cp1250(l.prefix) + "1X0,00");
        clear();
        Import(WriteFile(QStringLiteral("bez.txt"), WithBankBalances(withoutRecord)),
               QString::fromUtf8(l.format));
        const QStringList others = rows();
        ASSERT_EQ(others.size(), whole.size() - 1);

        for (const TDamage& d : kDamages) {
            SCOPED_TRACE(d.rule);
            QByteArray damaged = clean;
            damaged.replace(at, from.size(), cp1250(l.prefix) + cp1250(d.text));
            expectStatement(l, damaged, line, amountOf(d.expected[l.family]), others);
        }
        {
            SCOPED_TRACE("a field missing");
            QByteArray damaged = clean;
            const QByteArray field = cp1250(l.field);
            const qsizetype f = clean.indexOf(field, std::max<qsizetype>(0, at - field.size()));
            ASSERT_GE(f, 0);
            damaged.replace(f, field.size(), cp1250(l.gone));
            expectStatement(l, damaged, line, std::nullopt, others);
        }
        {
            SCOPED_TRACE("the file cut inside the record");
            expectStatement(l, clean.left(at + qsizetype(qstrlen(l.prefix)) + 2), line, std::nullopt, others);
        }
        {
            SCOPED_TRACE("the file cut at the record's end");
            qsizetype end = clean.indexOf('\n', at);
            if (end > 0 && clean.at(end - 1) == '\r') --end;
            const QByteArray cut = clean.left(end);
            clear();
            const TPmImportResult r =
                Import(WriteFile(QStringLiteral("koniec.txt"), cut), QString::fromUtf8(l.format));
            // Read as written (the record whole) or refused naming the line: never another amount.
            const QStringList stored = rows();
            for (const QString& row : stored)
                EXPECT_TRUE(whole.contains(row)) << row.toStdString();
            QStringList record = whole;
            for (const QString& row : others)
                record.removeOne(row);
            const QString said = Shown().join(u'\n') + r.refused + logOf(r);
            EXPECT_TRUE(stored.contains(record.value(0)) || r.skipped.contains(line) ||
                        said.contains(QStringLiteral("linii %1").arg(line)) ||
                        (!r.ok && stored.isEmpty() && said.contains(QStringLiteral("plik jest ucięty"))))
                << said.right(400).toStdString();
        }
    }
}

TEST_F(AmountReaders, TheBalanceFileTheGridAndTheDeskReadTheSameInputs)
{
    const int user = AddUser(501, SubAccount(501));
    S()->ExecQuery(
        QStringLiteral("insert into Oplaty (O_INDEXUSER, O_DATAWPLATY, O_KWOTA, O_KWOTADOROZLICZENIA, "
                       "O_FORMAPLATNOSCI) values (:p1, '2025-01-02', 99, 99, 'gotówka')"),
        {user});
    S()->ExecQuery(
        QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_JEDNMIARY, USL_SYMBOL, USL_CENABRUTTO, "
                       "USL_STAWKAVAT, USL_STAWKAVAT_TXT, USL_OPERATORID) values ('Internet', 'szt.', "
                       "'I', 79.00, 23, '23', 1)"));
    const QString path = m_dir->path() + QStringLiteral("/bo.txt");
    auto balanceFile = [&](const QByteArray& text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    auto oplaty = [&] {
        return Text(QStringLiteral("select group_concat(concat(O_INDEXUSER, ':', O_KWOTA) order by O_INDEX) "
                                   "from Oplaty"));
    };
    auto price = [&] { return Money(QStringLiteral("select USL_CENABRUTTO from Uslugi")); };

    // The control: a good balance file and a good cell.
    balanceFile("501|-10,00|\r\n");
    TRecordingOperator op;
    ASSERT_TRUE(ImportOpeningBalances(path, op.op()).done);
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {user}), Zl("-10"));
    const QString before = oplaty();

    auto grid = S()->OpenLiveQuery(QStringLiteral("select * from Uslugi"));
    TDictionaryModel model(grid.get());
    model.SetColumns({{QStringLiteral("USL_CENABRUTTO"), QStringLiteral("Cena brutto"), {}}});

    for (const TDamage& d : kDamages) {
        SCOPED_TRACE(d.rule);
        const std::optional<Amount4> want = amountOf(d.expected[Typed]);
        const QString text = QString::fromUtf8(d.text);
        {
            SCOPED_TRACE("the opening-balances file");
            balanceFile("501|-10,00|\r\n" + StringToCp1250(QStringLiteral("501|%1|\r\n").arg(text)));
            const TOpeningBalancesResult r = ImportOpeningBalances(path, op.op());
            if (want) {
                EXPECT_TRUE(r.done) << op.texts().last().toStdString();
                EXPECT_EQ(r.demands + r.payments, 2);
            } else {
                EXPECT_FALSE(r.done);
                ASSERT_EQ(r.refused.size(), 1);
                EXPECT_TRUE(r.refused[0].startsWith(QStringLiteral("wiersz 2 ")))
                    << r.refused[0].toStdString();
                EXPECT_TRUE(op.texts().last().contains(QStringLiteral("wiersz 2 ")));
                EXPECT_EQ(oplaty(), before) << "nothing replaced";
            }
            // The next case starts from the same documents.
            balanceFile("501|-10,00|\r\n");
            ASSERT_TRUE(ImportOpeningBalances(path, op.op()).done);
        }
        {
            SCOPED_TRACE("the price cell of a dictionary");
            TMD::ClearRecorded();
            const Amount4 was = price();
            const bool taken = model.setData(model.index(0, 0), text);
            if (want) {
                if (taken) grid->Post();
                EXPECT_EQ(price(), *want);
                EXPECT_EQ(model.Refusal, QString());
            } else {
                EXPECT_FALSE(taken);
                EXPECT_TRUE(model.Refusal.startsWith(QStringLiteral("Cena brutto: '%1'").arg(text)))
                    << model.Refusal.toStdString();
                EXPECT_EQ(Shown().last(), model.Refusal);
                EXPECT_EQ(price(), was);
            }
            if (grid->State() != dsBrowse) grid->Cancel();
        }
        {
            SCOPED_TRACE("the desk payment");
            Amount4 amount;
            const QString refusal = ReadOplataAmount(text, Amount4{}, amount);
            if (want && *want > Amount4{}) {
                EXPECT_EQ(refusal, QString());
                EXPECT_EQ(amount, *want);
            } else {
                EXPECT_FALSE(refusal.isEmpty());
                EXPECT_NE(refusal, QStringLiteral("Wpłata musi mieć wartość wiekszą od zera."))
                    << "the reason";
            }
        }
    }
    // The balance file cut inside its record, at its end, or with a field missing.
    const struct
    {
        const char* rule;
        const char* text;
    } cuts[] = {{"cut inside the record", "501|-10,00|\r\n502|-1 23"},
                {"cut before the closing bar", "501|-10,00|\r\n502|-12,50"},
                {"a field missing", "501|-10,00|\r\n|-12,50|\r\n"},
                {"a balance missing", "501|-10,00|\r\n502||\r\n"}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.rule);
        const QString was = oplaty();
        balanceFile(c.text);
        const TOpeningBalancesResult r = ImportOpeningBalances(path, op.op());
        EXPECT_FALSE(r.done);
        ASSERT_EQ(r.refused.size(), 1);
        EXPECT_TRUE(r.refused[0].startsWith(QStringLiteral("wiersz 2 "))) << r.refused[0].toStdString();
        EXPECT_EQ(oplaty(), was);
    }
}

// Statements written apart from the readers, with what real banks do: the
// smallest and a seven-digit amount, "150," and "79,5", an amount without its
// comma, "150," closing the field with no transaction type, a minus, and
// files cut inside a record or between CR and LF.
TEST_F(AmountReaders, BankQuirksReadAsWrittenOrNamedByLine)
{
    const struct
    {
        const char* format;
        const char* file; // under tests/data/bank/attack
        bool ok;
        QStringList amounts; // the rows stored, in the file's order
        QList<qsizetype> skipped;
    } cases[] = {
        {"mBank", "mbank_quirks.txt", true, {"0.01", "1234567.89", "150.00", "79.50"}, {14, 16}},
        {"BS (12)", "bs12_quirks.txt", true, {"0.01", "1234567.89", "150.00"}, {36}},
        // Cut before its closing balance, a statement read as one text cannot be
        // checked against the bank's balances: nothing of it is booked.
        {"BZWBK (6)", "bzwbk6_cut.txt", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        clear();
        const TPmImportResult r =
            Import(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/attack/") + QString::fromUtf8(c.file),
                   QString::fromUtf8(c.format));
        EXPECT_EQ(r.ok, c.ok) << logOf(r).right(600).toStdString();
        QStringList amounts;
        auto q = S()->OpenQuery(QStringLiteral("select PM_KWOTA from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            amounts << QString::fromLatin1(q->CurrentCell(0));
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(r.skipped, c.skipped) << logOf(r).right(800).toStdString();
    }
}
