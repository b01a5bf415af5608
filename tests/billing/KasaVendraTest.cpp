// The till line in the sibling sales program's database: the line's values
// from its gross price, the quoted database name, and a failure that leaves
// the payment and tells the operator.
#include "billing/KasaVendra.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

TEST(GrossLineAmounts, NetValuesFollowFromTheGrossPrice)
{
    // Each case is a gross unit price, a quantity, a discount percent and a rate text, then the
    // expected four-place SQL text of net price, gross value, net value, VAT and discount amount;
    // comparing text means the scale, not just the value, must match.
    const struct
    {
        const char *price, *quantity, *discount, *rate;
        const char *netPrice, *gross, *net, *vat, *discountAmount;
    } cases[] = {
        {"123.00", "1", "0", "23%", "100.0000", "123.0000", "100.0000", "23.0000", "0.0000"},
        {"123.00", "1", "10", "23%", "100.0000", "110.7000", "90.0000", "20.7000", "12.3000"},
        {"50.00", "2", "0", "zw", "50.0000", "100.0000", "100.0000", "0.0000", "0.0000"},
        // 10 / 1.08 = 9.259259...: four places, half to even.
        {"10.00", "3", "0", "8%", "9.2593", "30.0000", "27.7778", "2.2222", "0.0000"},
    };
    // For 10.00 x 3 at 8% the net value is 30 / 1.08 = 27.7778, not 9.2593 x 3 = 27.7779, so the
    // net value follows from the gross value rather than from the rounded net price.
    for (const auto& c : cases) {
        // One test runs every case, so the trace labels a failure with that case's inputs.
        SCOPED_TRACE(std::string(c.price) + " x" + c.quantity + " -" + c.discount + "% " + c.rate);
        // The "zw" rate gives no VAT at all: 50.00 x 2 yields net equal to gross, 100.0000.
        const TGrossLineAmounts a = GrossLineAmounts(A(c.price), A(c.quantity), A(c.discount),
                                                     VatRateFactor(QString::fromLatin1(c.rate)));
        EXPECT_EQ(a.NetPrice.toSqlText(), QString::fromLatin1(c.netPrice));
        EXPECT_EQ(a.GrossValue.toSqlText(), QString::fromLatin1(c.gross));
        EXPECT_EQ(a.NetValue.toSqlText(), QString::fromLatin1(c.net));
        EXPECT_EQ(a.VatAmount.toSqlText(), QString::fromLatin1(c.vat));
        EXPECT_EQ(a.DiscountAmount.toSqlText(), QString::fromLatin1(c.discountAmount));
    }
}

// Each test gets the upgraded schema, an empty sibling database named in the ini and a message box
// hook that records every box and answers it with m_answer.
class KasaVendraTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // The later steps need the schema's tables, so a fatal failure while loading it ends SetUp
        // here.
        ASSERT_FALSE(HasFatalFailure());
        // A name that only works quoted.
        m_sibling = DatabaseName() + QStringLiteral("-vendra");
        S()->ExecQuery(QStringLiteral("create database `%1`").arg(m_sibling));
        // The sibling table starts empty, so the first row written gets the highest FVP_INDEX;
        // FVP_RABAT defaults to 0 when the code does not write it.
        S()->ExecQuery(
            QStringLiteral(
                "create table `%1`.FvPozycje (FVP_INDEX int auto_increment primary key, FVP_TYP "
                "char(1), FVP_INDEXFAKTURA int, FVP_NAZWA varchar(255), FVP_CENABRUTTO decimal(16,4), "
                "FVP_STAWKAVAT_TXT varchar(10), FVP_STAWKAVAT decimal(16,4), FVP_ILOSC decimal(16,4), "
                "FVP_RABAT decimal(16,4) not null default 0, FVP_CENANETTO decimal(16,4), "
                "FVP_WARTOSCBRUTTO decimal(16,4), FVP_WARTOSCNETTO decimal(16,4), FVP_KWOTAVAT "
                "decimal(16,4), FVP_RABATKWOTA decimal(16,4), FVP_OPERATORID int, FVP_SYMBOL "
                "varchar(20), FVP_DATADODANIA datetime)")
                .arg(m_sibling));
        // The code under test reads the target database name from this ini key, so it writes into
        // the sibling database created above.
        WriteIniString(0, QStringLiteral("DodajDoVendraSqlBaza"), m_sibling);
        // Clearing the record makes each test count only the boxes it caused.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // The quoted name is needed here too, and the sibling database is dropped before the base
        // teardown runs.
        S()->ExecQuery(QStringLiteral("drop database if exists `%1`").arg(m_sibling));
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    // concat_ws skips NULL arguments, so a column left NULL removes its field instead of leaving
    // an empty slot, and the expected string would no longer line up.
    QString line(int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select concat_ws('|', FVP_TYP, FVP_INDEXFAKTURA, FVP_NAZWA, FVP_CENABRUTTO, "
                           "FVP_STAWKAVAT, FVP_CENANETTO, FVP_WARTOSCBRUTTO, FVP_WARTOSCNETTO, FVP_KWOTAVAT, "
                           "FVP_OPERATORID, FVP_SYMBOL) from `%1`.FvPozycje where FVP_INDEX=:p1")
                .arg(m_sibling),
            {id});
    }
    QString m_sibling;
    // The hook returns this for every box; the tests here leave it at mrYes.
    int m_answer = mrYes;
};

TEST_F(KasaVendraTest, PaymentBecomesACompleteTillLineInTheSiblingDatabase)
{
    const int user = InsertRow(S(), "Userdb",
                               {{"U_NRKLIENTA", 12},
                                {"U_NAZWISKO", "Kowalski"},
                                {"U_IMIE", "Jan"},
                                {"U_ADR_ULICA", "Lipowa"},
                                {"U_ADR_NRDOMU", "1"},
                                {"U_ADR_MIEJSCOWOSC", "Gdańsk"}});
    WriteIniBool(0, QStringLiteral("DodajDoVendraSql"), true);
    // Exactly one recorded box shows that the question went through the box hook before anything
    // was written.
    OfferVendraTillLine(user, A("123.00"), MessageBoxCallbacks());
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_TRUE(TMD::Recorded().first().text.startsWith(QStringLiteral(
        "Czy dodać wpis do kasy detalicznej programu Vendra4SQL:\r\n\r\nUzytkownik: Kowalski Jan  "
        "KWOTA= 123,00 zł")));
    // The table was empty after SetUp, so the highest index is the row just added.
    const int id = S()->GetQueryValueAsInteger(
        QStringLiteral("select max(FVP_INDEX) from `%1`.FvPozycje").arg(m_sibling));
    // The address is read from the view, so the expectation follows the view's formatting and does
    // not restate it.
    const QString address = S()->GetQueryValueAsString(
        QStringLiteral("select vU_ADR_Adres from vUserdb where U_INDEX=:p1"), {user});
    // The stored VAT rate is the factor 1.2300, not 23, and the gross 123.00 splits into net
    // 100.0000 and VAT 23.0000.
    EXPECT_EQ(line(id), QStringLiteral("*|-1|Orlisx4SQL (automat): Kowalski Jan  %1|123.0000|1.2300|100.0000|"
                                       "123.0000|100.0000|23.0000|9998|QV")
                            .arg(address));

    // No refund and no setting: nothing asked, nothing written.
    TMD::ClearRecorded();
    // A negative amount writes nothing even with the setting on, and the setting off stops a
    // positive amount as well; neither raises a box.
    OfferVendraTillLine(user, A("-10.00"), MessageBoxCallbacks());
    WriteIniBool(0, QStringLiteral("DodajDoVendraSql"), false);
    OfferVendraTillLine(user, A("10.00"), MessageBoxCallbacks());
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    // The count is still 1, the line from the first payment.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from `%1`.FvPozycje").arg(m_sibling)), 1);
}

TEST_F(KasaVendraTest, TheCallersAnswerDecidesAndNoBoxIsShown)
{
    const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 14}, {"U_NAZWISKO", "Wiśniewska"}});
    WriteIniBool(0, QStringLiteral("DodajDoVendraSql"), true);
    // The count is cumulative across the cases, so the only case expected to write comes last.
    auto lines = [this] {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from `%1`.FvPozycje").arg(m_sibling));
    };
    // Unset callbacks never answer yes; a caller's "no" and "yes" are taken as they are.
    const struct
    {
        const char* rule;
        bool set;
        int answer;
        int linesAfter;
    } cases[] = {{"unset: nothing written", false, mrNone, 0},
                 {"no: nothing written", true, mrNo, 0},
                 {"yes: the line", true, mrYes, 1}};
    // When set is false the callbacks are left empty, and then no line must be written.
    for (const auto& c : cases) {
        QStringList asked;
        TOperatorCallbacks op;
        if (c.set)
            op.message = [&asked, &c](const QString& text, unsigned char, TMsgDlgButtons) {
                asked << text;
                return c.answer;
            };
        OfferVendraTillLine(user, A("15.00"), op);
        EXPECT_EQ(lines(), c.linesAfter) << c.rule;
        EXPECT_EQ(asked.size(), c.set ? 1 : 0) << c.rule;
    }
    // The fixture hook would record any box, so an empty record shows that only the caller's
    // callback was asked.
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << "the engine shows no box of its own";
}

TEST_F(KasaVendraTest, MissingSiblingDatabaseIsToldAndNothingThrows)
{
    const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 13}, {"U_NAZWISKO", "Nowak"}});
    WriteIniBool(0, QStringLiteral("DodajDoVendraSql"), true);
    // The name holds a backquote and a second statement, so the quoting must keep it a single
    // identifier.
    WriteIniString(0, QStringLiteral("DodajDoVendraSqlBaza"),
                   QStringLiteral("nie`istnieje; drop table Oplaty"));
    EXPECT_NO_THROW(OfferVendraTillLine(user, A("20.00"), MessageBoxCallbacks()));
    // Two boxes: the question, answered yes by the hook, and then the error telling the operator
    // to add the payment by hand.
    ASSERT_EQ(TMD::Recorded().size(), 2);
    EXPECT_EQ(
        TMD::Recorded().last().text,
        QStringLiteral("Błąd podczas dodawania wpisu do kasy detalicznej Vendray4SQL. Proszę dodać wpłatę "
                       "ręcznie."));
    // Oplaty still exists, so no part of the database name ran as SQL.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("show tables like 'Oplaty'")));
}
