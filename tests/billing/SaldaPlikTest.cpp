// The balance file: export, reading of its lines, the opening balances of a
// new installation in one transaction, and the list of invalid tax numbers.
#include "billing/SaldaPlik.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/RecordingOperator.h"

#include <QDir>
#include <QFile>

// Fixture that points every export and import of the billing code at a fresh temporary folder per
// test, on top of the database set up by BillingTest.
class SaldaPlikTest : public BillingTest
{
protected:
    // The base set-up must run first, so the session and tables exist before any helper below
    // touches them.
    void SetUp() override
    {
        BillingTest::SetUp();
        // An ASSERT here stops the test before anything is written to an undefined folder.
        ASSERT_TRUE(m_dir.isValid());
        // Paths are built by plain concatenation (ExportFolder + name, as the export path check
        // shows), so the folder must end in a slash.
        ExportFolder = m_dir.path() + QLatin1Char('/');
    }
    // Replaces the file's content. The file is closed when f leaves scope, so the bytes are on
    // disk before the import opens the file. An ASSERT in a void helper only leaves the helper,
    // not the test.
    void Write(const QString& name, const QByteArray& text)
    {
        QFile f(ExportFolder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A missing file reads as an empty array, so a missing export fails the comparison instead of
    // stopping the test.
    QByteArray Read(const QString& name)
    {
        QFile f(ExportFolder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets the stored balance directly, without any document behind it; the amount is passed as
    // text through A.
    void SetBalance(int user, const char* saldo)
    {
        S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=:p1 where U_INDEX=:p2"), {A(saldo), user});
    }
    // The folder and everything written to it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// ParseBalanceLine needs no database, so it runs without the fixture. It takes only the first two
// fields, each closed by '|', turns a decimal comma into a point, and drops spaces or points used
// as thousand separators and a trailing currency word, e.g. "-1.234,50" becomes -1234.50.
TEST(SaldaPlikLinia, ReadsTheFirstTwoClosedFields)
{
    const struct
    {
        const char* line;
        bool ok;
        const char* customer;
        const char* balance;
    } cases[] = {
        {"123|-12.50|", true, "123", "-12.50"},
        {"123|-12,50|", true, "123", "-12.50"},
        {"124|7.25|reszta|", true, "124", "7.25"},
        {"125|7.25", false, "", ""},  // the balance is not closed
        {"|7.25|", false, "", ""},    // no customer
        {"126||", false, "", ""},     // no balance
        {"127|dużo|", false, "", ""}, // no number
        {"", false, "", ""},
        {"401|-1 234,50|", true, "401", "-1234.50"},
        {"403|-1.234,50|", true, "403", "-1234.50"},
        {"404|-12,50 zł|", true, "404", "-12.50"},
        {"405|1 000,00|", true, "405", "1000.00"},
        {"406|12,345|", false, "", ""}, // three decimals: no money, never 12,35
        {"407|1O9,00|", false, "", ""},
    };
    for (const auto& c : cases) {
        TBalanceLine b;
        EXPECT_EQ(ParseBalanceLine(QString::fromUtf8(c.line), b), c.ok) << c.line;
        // On a refused line the content of b is not part of the contract.
        if (!c.ok) continue;
        EXPECT_EQ(b.customer, QString::fromLatin1(c.customer)) << c.line;
        EXPECT_EQ(b.balance, A(c.balance)) << c.line;
    }
}

TEST_F(SaldaPlikTest, ExportedBalancesComeBackAsOpeningDocumentsOnAnEmptyInstallation)
{
    // The third customer keeps balance 0 and still gets an export line, "103|0.00|".
    const int debtor = AddUser(1, 101), creditor = AddUser(1, 102), settled = AddUser(1, 103);
    SetBalance(debtor, "-45.10");
    SetBalance(creditor, "20.00");
    TRecordingOperator op;
    const QString path =
        ExportSaldaTxt(QStringLiteral(" WHERE U_INDEX in (%1,%2,%3) ").arg(debtor).arg(creditor).arg(settled),
                       QStringLiteral(" order by U_NRKLIENTA"), op.op());
    EXPECT_EQ(path, ExportFolder + QStringLiteral("salda.txt"));
    // One line per customer in U_NRKLIENTA order, each ending in CR LF, with two decimals and a
    // point.
    EXPECT_EQ(Read(QStringLiteral("salda.txt")), QByteArray("101|-45.10|\r\n102|20.00|\r\n103|0.00|\r\n"));
    EXPECT_EQ(op.texts(), QStringList{QStringLiteral("Salda zapisane w pliku ") + path});

    // The same file on an installation that has no documents yet.
    SetBalance(debtor, "0");
    SetBalance(creditor, "0");
    // A negative balance becomes one demand and a positive one becomes one payment. A zero balance
    // produces neither, hence the counts of 1 and 1.
    const TOpeningBalancesResult r = ImportOpeningBalances(path, op.op());
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.demands, 1);
    EXPECT_EQ(r.payments, 1);
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {debtor}), A("-45.10"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {creditor}), A("20.00"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {settled}), A("0"));
    EXPECT_EQ(Text(QStringLiteral("select PZP_SYMBOL from PzPozycje join Pz on PZ_INDEX=PZP_INDEXPZ where "
                                  "PZ_INDEXUSER=:p1"),
                   {debtor}),
              QStringLiteral("BO"));
    // The opening demand is due 14 days after today, compared as ISO date text.
    EXPECT_EQ(Text(QStringLiteral("select PZ_DATAPLATNOSCI from Pz where PZ_INDEXUSER=:p1"), {debtor}),
              QDate::currentDate().addDays(14).toString(Qt::ISODate));
    // The whole payment is left to settle, equal to the exported 20.00.
    EXPECT_EQ(
        Money(QStringLiteral("select O_KWOTADOROZLICZENIA from Oplaty where O_INDEXUSER=:p1"), {creditor}),
        A("20.00"));
    // The file stays where it was.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(op.texts().last(), QStringLiteral("Import salda klientów zakończony."));
}

// Customer 999 does not exist: it is reported in r.unknown and booked to nobody, not even to user
// index 0. The empty last line is skipped.
TEST_F(SaldaPlikTest, UnknownNumbersAreSkippedOthersReplaceTheOldDocuments)
{
    const int u = AddUser(1, 201);
    AddOplata(u, A("99.00"), QDate(2025, 1, 2));
    AddDoc('P', u, A("13.00"), QDate(2025, 1, 20));
    Write(QStringLiteral("bo.txt"), "201|-12,50|\r\n999|-5.00|\r\n\r\n");
    TRecordingOperator op;
    const TOpeningBalancesResult r = ImportOpeningBalances(ExportFolder + QStringLiteral("bo.txt"), op.op());
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.unknown, QStringList{QStringLiteral("999")});
    // The earlier payment of 99.00 and document of 13.00 are gone, and only the new demand for 201
    // remains in Pz.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz where PZ_INDEXUSER=0")), 0);
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("-12.50"));
    EXPECT_TRUE(op.texts().last().contains(QStringLiteral("999")));
}

// A payment already settled against a document blocks the import before anything is deleted or
// written.
TEST_F(SaldaPlikTest, RefusedWhilePaymentsAreSettledAgainstDocuments)
{
    const int u = AddUser(1, 301);
    AddDoc('F', u, A("10.00"), QDate(2025, 1, 10));
    const int o = AddOplata(u, A("10.00"), QDate(2025, 1, 2));
    ASSERT_TRUE(SettleOplata(o, u));
    Write(QStringLiteral("bo.txt"), "301|-1.00|\r\n");
    TRecordingOperator op;
    EXPECT_FALSE(ImportOpeningBalances(ExportFolder + QStringLiteral("bo.txt"), op.op()).done);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz")), 0);
    // The refusal is the only operator message.
    ASSERT_EQ(op.texts().size(), 1);
    // A missing file does nothing at all.
    EXPECT_FALSE(ImportOpeningBalances(ExportFolder + QStringLiteral("brak.txt"), op.op()).done);
    // A missing file is refused without adding a message.
    EXPECT_EQ(op.texts().size(), 1);
}

TEST_F(SaldaPlikTest, AnErrorMidImportChangesNothing)
{
    const int u = AddUser(1, 401), v = AddUser(1, 402);
    AddOplata(u, A("99.00"), QDate(2025, 1, 2));
    AddDoc('P', u, A("13.00"), QDate(2025, 1, 20));
    // The demands' move into the live table fails after the payments were replaced.
    S()->ExecQuery(QStringLiteral("create trigger PzNieDzis before insert on Pz for each row signal sqlstate "
                                  "'45000' set message_text='awaria'"));
    Write(QStringLiteral("bo.txt"), "401|5.00|\r\n402|-7.00|\r\n");
    TRecordingOperator op;
    EXPECT_ANY_THROW(ImportOpeningBalances(ExportFolder + QStringLiteral("bo.txt"), op.op()));
    // The old payment's sum is back, so the deletion was rolled back together with the failed
    // insert.
    EXPECT_EQ(Money(QStringLiteral("select sum(O_KWOTA) from Oplaty")), A("99.00"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz where PZ_INDEXUSER=:p1"), {v}), 0);
    // The exception must not leave the session inside an open transaction.
    EXPECT_FALSE(S()->InTransaction());
}

// The NIP check over the main grid's subscribers, on the same desk.
class ListaBlednychNip : public SaldaPlikTest
{
};

// Customers without a NIP are not checked. Each invalid one yields one line with customer number,
// name, an arrow and the NIP.
TEST_F(ListaBlednychNip, SkipsEmptyNumbersAndNamesTheOthers)
{
    const int good = AddUser(1, 501), bad = AddUser(1, 502), empty = AddUser(1, 503);
    S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1 where U_INDEX=:p2"),
                   {QStringLiteral("5260250274"), good});
    // This number differs from the accepted one only in its last digit, which the check rejects.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1 where U_INDEX=:p2"),
                   {QStringLiteral("5260250275"), bad});
    // The selection is passed as an IN clause fragment that is appended to the query.
    const QString list = QStringLiteral(" in (%1,%2,%3) ").arg(good).arg(bad).arg(empty);
    TRecordingOperator op;
    const QStringList lines = ListInvalidNip(list, op.op());
    EXPECT_EQ(lines, QStringList{QStringLiteral("502 Kowalski Jan -> 5260250275")});
    // The report file is written in CP1250 with CR LF line ends.
    EXPECT_EQ(Cp1250ToString(Read(QStringLiteral("ListaBlednychNIP.txt"))),
              QStringLiteral("502 Kowalski Jan -> 5260250275\r\n"));
    ASSERT_EQ(op.texts().size(), 1);
    EXPECT_TRUE(op.texts()[0].startsWith(
        QStringLiteral("Lista klientów z błędnymi numerami NIP zapisana do pliku: \r\n")));
    // With no invalid number, nothing is returned and the operator gets the confirmation message
    // instead of a file path.
    EXPECT_TRUE(ListInvalidNip(QStringLiteral(" in (%1,%2) ").arg(good).arg(empty), op.op()).isEmpty());
    EXPECT_EQ(op.texts().last(), QStringLiteral("Numer NIP zweryfikowane poprawnie"));
}

// Files as editors and other programs leave them: a UTF-8 mark, CR LF, a
// last line without its end, a customer twice, a customer number that is no
// number. Each is read as it says, or refused naming its line with nothing
// replaced.
TEST_F(SaldaPlikTest, FilesFromOtherEditorsAreReadAsWrittenOrRefusedByLine)
{
    const int u = AddUser(1, 501);
    AddUser(1, 502);
    const struct
    {
        const char* rule;
        const char* text;
        const char* balance; // the first customer's after the import; nullptr: refused
        const char* line;    // the refusal's start
    } cases[] = {
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "501|-10,00|\r\n502|5,00|\r\n",
         "-10.00", nullptr},
        {"a last line without its end", "502|5,00|\r\n501|-1 234,50|", "-1234.50", nullptr},
        {"lone line feeds", "501|-7,00|\n502|5,00|\n", "-7.00", nullptr},
        // Each line is its own opening document, booked as written.
        {"a customer twice", "501|-10,00|\r\n502|5,00|\r\n501|-20,00|\r\n", "-30.00", nullptr},
        {"a customer twice, one with a leading zero", "501|-10,00|\r\n0501|-20,00|\r\n", "-30.00", nullptr},
        {"a letter after the customer number", "502|5,00|\r\n501x|-10,00|\r\n", nullptr, "wiersz 2 "},
        {"a customer number with a point", "502|5,00|\r\n5.01|-10,00|\r\n", nullptr, "wiersz 2 "},
    };
    // A single recorder is shared by all cases, so failures print its last message.
    TRecordingOperator op;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case first imports -3.00 for customer 501, so every case starts from a known
        // balance, and a refused file must leave -3.00 in place.
        Write(QStringLiteral("bo.txt"), "501|-3,00|\r\n");
        ASSERT_TRUE(ImportOpeningBalances(ExportFolder + QStringLiteral("bo.txt"), op.op()).done);
        Write(QStringLiteral("bo.txt"), c.text);
        const TOpeningBalancesResult r =
            ImportOpeningBalances(ExportFolder + QStringLiteral("bo.txt"), op.op());
        const Amount4 balance = Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u});
        if (c.balance) {
            EXPECT_TRUE(r.done) << op.texts().last().toStdString();
            EXPECT_EQ(r.unknown, QStringList());
            EXPECT_EQ(balance, A(c.balance));
            continue;
        }
        EXPECT_FALSE(r.done);
        // Exactly one refused line is expected, labelled with its line number ("wiersz 2 ")
        // because the first line is valid.
        ASSERT_EQ(r.refused.size(), 1) << r.refused.join(u'\n').toStdString();
        EXPECT_TRUE(r.refused[0].startsWith(QString::fromLatin1(c.line))) << r.refused[0].toStdString();
        EXPECT_EQ(balance, A("-3.00")) << "nothing replaced";
    }
}
