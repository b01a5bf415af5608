// The monthly automatic invoicing run: numbers, suffixes, terms, lines and
// totals, settlement, the operator's "No", errors mid-run, the lock, and
// documents other workstations write while it runs.
#include "billing/FvAutomatDane.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "payments/KsiegowaniePm.h"
#include "tests/billing/FvAutomatFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <vector>

namespace {

// Calls RunFvAutomat directly with Input() and Answers() from the base, and reaches into its
// numbered steps through the step callback.
class FvAutomatTest : public FvAutomatTestBase
{
protected:
    // Everything a run may leave behind, to compare before and after.
    QString Footprint() const
    {
        // Joins counts and sums over every table the run writes, plus active recurring items and
        // INI keys starting with Index, into one text; equal texts before and after a run mean it
        // left nothing behind.
        return Text(QStringLiteral(
            "select concat_ws('|', (select count(*) from Fv), (select count(*) from FvPozycje), (select "
            "count(*) "
            "from Pz), (select count(*) from PzPozycje), (select count(*) from OplatyRozliczenia), (select "
            "coalesce(sum(O_KWOTADOROZLICZENIA),0) from Oplaty), (select sum(UFV_CZYAKTYWNA) from "
            "UserFvPozycje), "
            "(select count(*) from INI where I_IDENT like 'Index%'))"));
    }
    bool LockFree(TDedicatedSession* s) const
    {
        // IS_FREE_LOCK returns 1 only when no session holds the named lock; the check runs on the
        // given session, so the other workstation's view can be tested too.
        return s->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"), {FvAutomatLockName()}) ==
               1;
    }
};

TEST_F(FvAutomatTest, ServiceSuffixKinds)
{
    // Each case holds the inputs to FvAutomatServiceSuffix and the exact text it must return,
    // leading space included.
    const struct
    {
        bool on;
        int kind;
        QDate date;
        const char* text;
        const char* expected;
    } cases[] = {
        {true, 1, QDate(2024, 2, 10), "", " (1-29.02.2024)"},
        {true, 1, QDate(2025, 2, 10), "", " (1-28.02.2025)"},
        {true, 1, QDate(2025, 4, 1), "", " (1-30.04.2025)"},
        {true, 0, QDate(2025, 3, 10), "", " (marzec)"},
        {true, 0, QDate(2025, 10, 10), "", " (październik)"},
        {true, 2, QDate(2025, 3, 10), "abonament", " abonament"},
        {false, 0, QDate(2025, 3, 10), "", ""},
        {true, -1, QDate(2025, 3, 10), "", ""},
    };
    // Kind 1 spans the first to the last day of the issue month, so February 2024 ends on the 29th
    // and February 2025 on the 28th; kind 0 gives the month's name and kind 2 the typed text;
    // switched off, or kind -1, gives an empty suffix.
    for (const auto& c : cases)
        EXPECT_EQ(FvAutomatServiceSuffix(c.on, c.kind, c.date, QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.kind << " " << c.date.toString(Qt::ISODate).toStdString();
}

TEST_F(FvAutomatTest, NumbersFollowTheCompanysLastNumberYearlyAndMonthly)
{
    // The prefix goes on invoice numbers only, as the demands' expected numbers show.
    SetGlobal(QStringLiteral("MaskaFvPoczatek"), QStringLiteral("FV/"));
    const struct
    {
        bool monthly;
        QDate last;
        int lastNumber;
        const char* invoice;
        const char* demand;
    } cases[] = {
        {false, QDate(2025, 1, 5), 6, "FV/7/ABC/2025", "7/ABC/2025"},
        {true, QDate(2025, 3, 2), 11, "FV/12/ABC/3/2025", "12/ABC/3/2025"},
    };
    // Yearly: last number 6 in January of 2025 gives 7 in March. Monthly: last number 11 on 2
    // March gives 12 later in March.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        // Each case starts from empty document and subscriber tables, so only the seeded last
        // numbers count.
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        S()->ExecQuery(QStringLiteral("delete from Pz"));
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        SetGlobal(QStringLiteral("NumeracjaMiesieczna"),
                  c.monthly ? QStringLiteral("1") : QStringLiteral("0"));
        for (const char* t : {"Fv", "Pz"}) {
            const QString x = QString::fromLatin1(t).toUpper();
            // Seeds one invoice and one demand for company 2, with the case's last number and
            // date, under subscriber 0, for the run's new numbers to follow.
            S()->ExecQuery(
                QStringLiteral("insert into %1 (%2_INDEXUSER, %2_NUMER, %2_NUMERTXT, %2_DATAWYSTAWIENIA, "
                               "%2_PODMIOT) values (0, :p1, 'x', :p2, 2)")
                    .arg(QLatin1String(t), x),
                {c.lastNumber, c.last.toString(Qt::ISODate)});
        }
        // Mode 1 bills by invoice and mode 2 by payment demand, both for company 2, matching
        // in.podmiot below.
        const int fvUser = Billed(1, 2);
        const int pzUser = Billed(2, 2);
        Item(fvUser, QStringLiteral("Internet"), "50.00");
        Item(pzUser, QStringLiteral("Internet"), "50.00");
        TFvAutomatInput in = Input();
        in.podmiot = 2;
        const TFvAutomatResult r = RunFvAutomat(in, Answers());
        ASSERT_TRUE(r.committed);
        EXPECT_EQ(Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEXUSER=:p1"), {fvUser}),
                  QString::fromLatin1(c.invoice));
        EXPECT_EQ(Int(QStringLiteral("select FV_PODMIOT from Fv where FV_INDEXUSER=:p1"), {fvUser}), 2);
        EXPECT_EQ(Text(QStringLiteral("select PZ_NUMERTXT from Pz where PZ_INDEXUSER=:p1"), {pzUser}),
                  QString::fromLatin1(c.demand));
    }
}

TEST_F(FvAutomatTest, IndividualTermAndCashPaidAtIssue)
{
    const int regular = Billed(1);
    const int term5 = Billed(1);
    const int cash = Billed(1);
    // term5 pays by card five days after issue; cash gets a term of 0 days, paid in cash.
    S()->ExecQuery(QStringLiteral("update Userdb set U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCI=5, "
                                  "U_INDYWTERMINPLATNOSCIFORMA='karta' where U_INDEX=:p1"),
                   {term5});
    S()->ExecQuery(QStringLiteral("update Userdb set U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCI=0, "
                                  "U_INDYWTERMINPLATNOSCIFORMA='gotówka' where U_INDEX=:p1"),
                   {cash});
    for (int u : {regular, term5, cash})
        Item(u, QStringLiteral("Internet"), "61.50");
    // A 100.00 credit for the cash subscriber, to show the run leaves it unused.
    const int credit = AddOplata(cash, A("100.00"), QDate(2025, 3, 1));
    ASSERT_TRUE(RunFvAutomat(Input(), Answers()).committed);
    auto row = [&](int u) {
        return Text(
            QStringLiteral("select concat_ws(' ', FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI, FV_KWOTAWPLACONA, "
                           "FV_KWOTADOZAPLATY, FV_KWOTADOROZLICZENIA) from Fv where FV_INDEXUSER=:p1"),
            {u});
    };
    // Issued 2025-03-10: regular is due 14 days later on 03-24 by transfer, term5 on 03-15 by
    // card, and cash on the issue day with 61.50 paid and nothing left to pay or settle.
    EXPECT_EQ(row(regular), QStringLiteral("2025-03-24 przelew 0.00 61.50 61.50"));
    EXPECT_EQ(row(term5), QStringLiteral("2025-03-15 karta 0.00 61.50 61.50"));
    EXPECT_EQ(row(cash), QStringLiteral("2025-03-10 gotówka 61.50 0.00 0.00"));
    // Paid at issue: the subscriber's credit is left alone.
    EXPECT_EQ(OplataOpen(credit), A("100.00"));
    EXPECT_EQ(Count(QStringLiteral("OplatyRozliczenia")), 0);
}

TEST_F(FvAutomatTest, InvoicesCarryTheCorrespondenceAddressAndTheGtuMarkOfPrivatePersons)
{
    const int person = Billed(1);
    const int company = Billed(1, 1, true);
    // Only the private person gets a second tax number and a correspondence address; the other
    // subscriber is billed with company=true.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NIP2='PL123', U_CZYADRESDOKORESP=1, "
                                  "U_KOR_NAZWA='Jan Nowak', U_KOR_ULICA='Polna', U_KOR_NRDOMU='1', "
                                  "U_KOR_NRLOKALU='2', U_KOR_KOD='30-001', U_KOR_MIEJSCOWOSC='Kraków', "
                                  "U_KOR_POCZTA='Kraków', U_KOR_JST=1, U_KOR_ROLA=3 where U_INDEX=:p1"),
                   {person});
    for (int u : {person, company})
        Item(u, QStringLiteral("Internet"), "61.50");
    // Runs twice, with the GTU option on and then off, deleting invoices in between so each run
    // bills both subscribers afresh.
    for (const bool gtu : {true, false}) {
        SCOPED_TRACE(gtu);
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        TFvAutomatInput in = Input();
        in.gtuEE = gtu;
        ASSERT_TRUE(RunFvAutomat(in, Answers()).committed);
        // Every correspondence field is copied to the private person's invoice, and FV_GTU_EE
        // follows the option.
        EXPECT_EQ(
            Text(QStringLiteral("select concat_ws('|', FV_NIP2, FV_CZYADRESDOKORESP, FV_KOR_NAZWA, "
                                "FV_KOR_ULICA, FV_KOR_NRDOMU, FV_KOR_NRLOKALU, FV_KOR_KOD, "
                                "FV_KOR_MIEJSCOWOSC, FV_KOR_POCZTA, FV_KOR_JST, FV_KOR_ROLA, FV_GTU_EE) "
                                "from Fv where FV_INDEXUSER=:p1"),
                 {person}),
            QStringLiteral("PL123|1|Jan Nowak|Polna|1|2|30-001|Kraków|Kraków|1|3|") +
                (gtu ? QStringLiteral("1") : QStringLiteral("0")));
        EXPECT_EQ(Int(QStringLiteral("select FV_GTU_EE from Fv where FV_INDEXUSER=:p1"), {company}), 0)
            << "a company's invoice is never marked";
    }
}

TEST_F(FvAutomatTest, LinesAndTotalsFollowTheSetBasedRule)
{
    SetGlobal(QStringLiteral("MaskaFvPoczatek"), QStringLiteral("FV/"));
    const int u = Billed(1);
    // Seven lines over the rates 23%, 8%, 0%, zw, np and 5%; the last has quantity 2 and a 50%
    // discount.
    Item(u, QStringLiteral("Internet"), "100.00");
    Item(u, QStringLiteral("Telefon"), "10.00", QStringLiteral("8%"));
    Item(u, QStringLiteral("Telefon 2"), "10.00", QStringLiteral("8%"));
    Item(u, QStringLiteral("Eksport"), "40.00", QStringLiteral("0%"));
    Item(u, QStringLiteral("Poczta"), "7.00", QStringLiteral("zw"));
    Item(u, QStringLiteral("Opłata"), "3.00", QStringLiteral("np"));
    Item(u, QStringLiteral("Książka"), "21.00", QStringLiteral("5%"), false, 0, "2", "50");
    TFvAutomatInput in = Input();
    in.addSuffix = true;
    in.suffixKind = 0;
    ASSERT_TRUE(RunFvAutomat(in, Answers()).committed);
    const int fv = Int(QStringLiteral("select FV_INDEX from Fv where FV_INDEXUSER=:p1"), {u});
    // A gross price of 100.00 at 23% gives a net of 100.00 / 1.23 = 81.30 and VAT of 18.70.
    EXPECT_EQ(Text(QStringLiteral("select concat_ws(' ', FVP_CENANETTO, FVP_WARTOSCNETTO, FVP_KWOTAVAT, "
                                  "FVP_WARTOSCBRUTTO) from FvPozycje where FVP_NAZWAUSLUGI=:p1"),
                   {QStringLiteral("Internet (marzec)")}),
              QStringLiteral("81.30 81.30 18.70 100.00"));
    EXPECT_EQ(Money(QStringLiteral("select FV_SUMAVAT_A from Fv where FV_INDEX=:p1"), {fv}), A("18.70"));
    // Every sum column as the editor's own recomputation writes it.
    const QString sums = QStringLiteral(
        "select concat_ws('|', FV_SUMANETTO_A, FV_SUMAVAT_A, FV_SUMABRUTTO_A, FV_SUMANETTO_B, FV_SUMAVAT_B, "
        "FV_SUMABRUTTO_B, FV_SUMANETTO_C, FV_SUMAVAT_C, FV_SUMABRUTTO_C, FV_SUMANETTO_D, FV_SUMAVAT_D, "
        "FV_SUMABRUTTO_D, FV_SUMANETTO_G, FV_SUMAVAT_G, FV_SUMABRUTTO_G, FV_SUMANETTO_NP, FV_SUMAVAT_NP, "
        "FV_SUMABRUTTO_NP, FV_SUMANETTO, FV_SUMAVAT, FV_SUMABRUTTO, FV_RABATSUMA, FV_KWOTADOZAPLATY, "
        "FV_KWOTADOROZLICZENIA) from Fv where FV_INDEX=:p1");
    // Sums and lines as the run wrote them, to compare after the editor recomputes them.
    const QString byRun = Text(sums, {fv});
    const QString lines =
        Text(QStringLiteral("select group_concat(concat_ws(' ', FVP_STAWKAVAT, FVP_CENANETTO, "
                            "FVP_WARTOSCNETTO, FVP_KWOTAVAT, FVP_WARTOSCBRUTTO, FVP_RABATKWOTA) "
                            "order by FVP_INDEX) from FvPozycje where FVP_INDEXFAKTURA=:p1"),
             {fv});
    // Lines are recomputed first and the document fields second; any difference from the run shows
    // in the two string compares.
    PrzeliczFVPDokumentu(fv);
    PrzeliczPolaFv(fv, false);
    EXPECT_EQ(Text(sums, {fv}), byRun);
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(concat_ws(' ', FVP_STAWKAVAT, FVP_CENANETTO, "
                            "FVP_WARTOSCNETTO, FVP_KWOTAVAT, FVP_WARTOSCBRUTTO, FVP_RABATKWOTA) order by "
                            "FVP_INDEX) from FvPozycje where FVP_INDEXFAKTURA=:p1"),
             {fv}),
        lines);
    // Gross total is 100 + 10 + 10 + 40 + 7 + 3 + 21 = 191.00; the book is 2 × 21.00 less 50%, and
    // its 21.00 is the whole discount.
    EXPECT_EQ(Money(QStringLiteral("select FV_SUMABRUTTO from Fv where FV_INDEX=:p1"), {fv}), A("191.00"));
    EXPECT_EQ(Money(QStringLiteral("select FV_RABATSUMA from Fv where FV_INDEX=:p1"), {fv}), A("21.00"));
}

// A line is never totalled without its rate: a subscriber with an item whose
// rate the program does not know gets no invoice and is named; the others are billed.
TEST_F(FvAutomatTest, ASubscriberWithAnUnknownRateGetsNoInvoiceAndIsNamed)
{
    const int good = Billed(1);
    Item(good, QStringLiteral("Internet"), "79.00");
    const int old = Billed(1);
    Item(old, QStringLiteral("Internet"), "79.00");
    // 22% is a rate the program does not know; the next subscriber's item has its rate text
    // cleared to empty.
    Item(old, QStringLiteral("Telefon"), "10.00", QStringLiteral("22%"));
    const int empty = Billed(1);
    const int item = Item(empty, QStringLiteral("Internet"), "79.00");
    S()->ExecQuery(QStringLiteral("update UserFvPozycje set UFV_STAWKAVAT_TXT='' where UFV_INDEX=:p1"),
                   {item});
    // The run still commits for the good subscriber; refused holds one entry per refused
    // subscriber in U_INDEX order, each ending with the quoted rate text.
    const TFvAutomatResult r = RunFvAutomat(Input(), Answers());
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(r.invoices, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXUSER=:p1"), {good}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXUSER in (:p1, :p2)"), {old, empty}),
              0);
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_TRUE(r.refused[0].endsWith(QStringLiteral("): „22%”"))) << r.refused[0].toStdString();
    EXPECT_TRUE(r.refused[1].endsWith(QStringLiteral("): „”"))) << r.refused[1].toStdString();
    // The summary question lists the refused entries under their count, joined with CRLF.
    const QString summary = questions.filter(QStringLiteral("Wygenerowano i rozliczono")).value(0);
    EXPECT_TRUE(summary.contains(QStringLiteral("stawką VAT, której program nie zna): 2 użytkowników:\r\n") +
                                 r.refused.join(QStringLiteral("\r\n"))))
        << summary.toStdString();
}

TEST_F(FvAutomatTest, SettlesOnlyWhereSomethingIsOpenAsOneByOneWould)
{
    const int partly = Billed(1);
    const int fully = Billed(1);
    const int none = Billed(1);
    const int demand = Billed(2);
    for (int u : {partly, fully, none, demand})
        Item(u, QStringLiteral("Internet"), "61.50");
    // partly pays 50.00 and fully pays 100.00 of their 61.50; the demand subscriber pays 20.00 of
    // its 61.50.
    const int p50 = AddOplata(partly, A("50.00"), QDate(2025, 3, 1));
    const int p100 = AddOplata(fully, A("100.00"), QDate(2025, 3, 1));
    const int p20 = AddOplata(demand, A("20.00"), QDate(2025, 2, 1));
    // Its payment went to an earlier demand: nothing of it is open.
    const int paidDemand = AddDoc('P', none, A("30.00"), QDate(2025, 1, 1));
    AddOplata(none, A("30.00"), QDate(2025, 1, 1));
    // Settling paidDemand before the run uses up none's 30.00, which makes that P 30.00 the first
    // settlement row.
    ASSERT_TRUE(SettleDocument(QStringLiteral("P"), paidDemand));
    const TFvAutomatResult r = RunFvAutomat(Input(), Answers());
    ASSERT_TRUE(r.committed);
    // Three documents were settled; none's invoice had nothing to settle against.
    EXPECT_EQ(r.settled, 3);
    auto fvOf = [&](int u) {
        return Int(QStringLiteral("select FV_INDEX from Fv where FV_INDEXUSER=:p1"), {u});
    };
    const int pz = Int(QStringLiteral("select PZ_INDEX from Pz where PZ_INDEXUSER=:p1"), {demand});
    // 61.50 − 50.00 leaves 11.50 on the invoice, 100.00 − 61.50 leaves 38.50 of credit, and 61.50
    // − 20.00 leaves 41.50 on the demand.
    EXPECT_EQ(DocOpen('F', fvOf(partly)), A("11.50"));
    EXPECT_EQ(OplataOpen(p50), A("0.00"));
    EXPECT_EQ(DocOpen('F', fvOf(fully)), A("0.00"));
    EXPECT_EQ(OplataOpen(p100), A("38.50"));
    EXPECT_EQ(DocOpen('F', fvOf(none)), A("61.50"));
    EXPECT_EQ(DocOpen('P', pz), A("41.50"));
    EXPECT_EQ(OplataOpen(p20), A("0.00"));
    // Settlement rows in order: the earlier P 30.00, then the run's F 50.00, F 61.50 and P 20.00.
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(concat_ws(' ', OR_RODZAJDOC, OR_KWOTAROZLICZONA) order by "
                            "OR_INDEX) from OplatyRozliczenia")),
        QStringLiteral("P 30.00,F 50.00,F 61.50,P 20.00"));
    // Settling any of the run's documents once more finds nothing left to do.
    const QString before = Footprint();
    // Settling each document again by hand must change nothing, as one-by-one settlement finds
    // nothing open.
    for (int u : {partly, fully, none})
        ASSERT_TRUE(SettleDocument(QStringLiteral("F"), fvOf(u)));
    ASSERT_TRUE(SettleDocument(QStringLiteral("P"), pz));
    EXPECT_EQ(Footprint(), before);
}

TEST_F(FvAutomatTest, NoAtTheEndLeavesNothing)
{
    const int u = Billed(1);
    const int d = Billed(2);
    Item(u, QStringLiteral("Internet"), "61.50");
    // A one-off item and a payment, so a refused run must also keep the item active and the
    // payment open.
    Item(u, QStringLiteral("Instalacja"), "100.00", QStringLiteral("23%"), true);
    Item(d, QStringLiteral("Internet"), "40.00");
    AddOplata(u, A("10.00"), QDate(2025, 3, 1));
    const QString before = Footprint();
    // No to the first question: the run reports ran as false.
    const TFvAutomatResult r = RunFvAutomat(Input(), Answers(false));
    // "No" to the first question ends it; answer Yes until the last one.
    EXPECT_FALSE(r.ran);
    int asked = 0;
    TFvAutomatCallbacks cb = Answers();
    cb.ask = [&](const QString& t) {
        questions << t;
        // Yes to the first question and No to the second and any later one, so the run builds its
        // documents and rolls them back at the save question.
        return ++asked < 2;
    };
    const TFvAutomatResult r2 = RunFvAutomat(Input(), cb);
    EXPECT_TRUE(r2.ran);
    EXPECT_FALSE(r2.committed);
    EXPECT_EQ(questions.last(),
              QStringLiteral("Wygenerowano i rozliczono 1 faktur oraz 1 poleceń zapłaty\r\nCzy "
                             "chcesz zapisać wygenerowane dokumenty?"));
    // Nothing is left behind and the lock is free after the refusal.
    EXPECT_EQ(Footprint(), before);
    EXPECT_TRUE(LockFree(S()));
}

// A second run for a month already billed says how many would get a second
// document, asks once more, and "Nie" to either question stores nothing.
TEST_F(FvAutomatTest, SecondRunForABilledMonthSaysHowManyAndNoStoresNothing)
{
    const int u = Billed(1);
    const int d = Billed(2);
    Billed(1); // no items: never billed
    Item(u, QStringLiteral("Internet"), "61.50");
    Item(d, QStringLiteral("Internet"), "40.00");
    // The first run for March 2025 has no second billing to warn of.
    ASSERT_TRUE(RunFvAutomat(Input(QDate(2025, 3, 10)), Answers()).committed);
    EXPECT_FALSE(questions.last().contains(QStringLiteral("Uwaga"))) << "a first run has nothing to warn of";
    const QString before = Footprint();

    // Both u and d were already billed in 03/2025, so the count is 2; the subscriber without items
    // is not counted.
    const QString warning =
        QStringLiteral("Wygenerowano i rozliczono 1 faktur oraz 1 poleceń zapłaty\r\nUwaga: 2 użytkowników z "
                       "tego generowania ma już fakturę lub polecenie zapłaty wystawione za okres "
                       "03/2025.\r\nCzy chcesz zapisać wygenerowane dokumenty?");
    const QString confirm = QStringLiteral(
        "2 użytkowników otrzyma drugi dokument za okres 03/2025.\r\nCzy na pewno zapisać wygenerowane "
        "dokumenty?");
    // Which of the two last questions gets "Nie", on another day of the same month.
    for (const QString& refused : {warning, confirm}) {
        SCOPED_TRACE(refused.toStdString());
        questions.clear();
        TFvAutomatCallbacks cb = Answers();
        cb.ask = [&](const QString& t) {
            questions << t;
            // Each pass answers No only to its refused text: refusing the warning ends the run
            // there, while refusing the confirmation asks it after the warning.
            return t != refused;
        };
        // Issued on 25 March, in the same month as the first run, so the period counts as already
        // billed.
        const TFvAutomatResult r = RunFvAutomat(Input(QDate(2025, 3, 25)), cb);
        EXPECT_TRUE(r.ran);
        EXPECT_FALSE(r.committed);
        ASSERT_GE(questions.size(), 2);
        EXPECT_TRUE(questions.contains(warning));
        EXPECT_EQ(questions.last(), refused);
        EXPECT_EQ(Footprint(), before);
    }
    // The next month is no second billing.
    questions.clear();
    // April is a new period, so the summary has no warning and no confirmation follows.
    EXPECT_TRUE(RunFvAutomat(Input(QDate(2025, 4, 10)), Answers()).committed);
    EXPECT_EQ(questions.last(), QStringLiteral("Wygenerowano i rozliczono 1 faktur oraz 1 poleceń "
                                               "zapłaty\r\nCzy chcesz zapisać wygenerowane dokumenty?"));
}

TEST_F(FvAutomatTest, ErrorAtAnyStepRollsBackLogsAndFreesTheLock)
{
    const int u = Billed(1);
    const int d = Billed(3);
    Item(u, QStringLiteral("Internet"), "61.50");
    Item(u, QStringLiteral("Instalacja"), "100.00", QStringLiteral("23%"), true);
    Item(d, QStringLiteral("Internet"), "40.00");
    AddOplata(u, A("10.00"), QDate(2025, 3, 1));
    AddOplata(d, A("10.00"), QDate(2025, 3, 1));
    const QString before = Footprint();
    // The step callback throws a database error at each listed step index in turn; every time, the
    // exception leaves RunFvAutomat, nothing is left behind, the lock is released and the last Log
    // entry contains FvAutomatErrorLogText.
    for (int failAt : {12, 14, 17, 18, 22, 24, 27, 29, 30, 31, 32}) {
        SCOPED_TRACE(failAt);
        TFvAutomatCallbacks cb = Answers();
        cb.step = [failAt](int n) {
            if (n == failAt) throw EDatabaseError(QStringLiteral("awaria"));
        };
        EXPECT_THROW(RunFvAutomat(Input(), cb), EDatabaseError);
        EXPECT_EQ(Footprint(), before);
        EXPECT_TRUE(LockFree(S()));
        EXPECT_TRUE(Text(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX desc limit 1"))
                        .contains(FvAutomatErrorLogText));
    }
    // The run still works afterwards.
    EXPECT_TRUE(RunFvAutomat(Input(), Answers()).committed);
    // d is billed in mode 3, not by invoice, so only u's invoice is in Fv.
    EXPECT_EQ(Count(QStringLiteral("Fv")), 1);
}

TEST_F(FvAutomatTest, SecondWorkstationIsRefusedAndChangesNothing)
{
    const int u = Billed(1);
    Item(u, QStringLiteral("Internet"), "61.50");
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // The other session takes the run's lock with a one-second wait, holding it as a run on
    // another workstation would.
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"),
                                                    {FvAutomatLockName()}),
              1);
    const QString before = Footprint();
    const TFvAutomatResult r = RunFvAutomat(Input(), Answers());
    // The run does not start; it reports FvAutomatBusyText through the error callback and writes
    // nothing.
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(errors, QStringList{FvAutomatBusyText});
    EXPECT_EQ(Footprint(), before);
    EXPECT_FALSE(LockFree(S())); // still the other one's
    // Released so that the next run can take the lock.
    other.session->ExecQuery(QStringLiteral("do RELEASE_LOCK(:p1)"), {FvAutomatLockName()});

    // While a run goes on, the other workstation finds the lock taken.
    TFvAutomatCallbacks cb = Answers();
    bool heldDuringRun = false;
    cb.step = [&](int n) {
        // At step 20 the other session sees the lock taken, so the run holds it while it works;
        // after the commit it is free there too.
        if (n == 20) heldDuringRun = !LockFree(other.session.get());
    };
    EXPECT_TRUE(RunFvAutomat(Input(), cb).committed);
    EXPECT_TRUE(heldDuringRun);
    EXPECT_TRUE(LockFree(other.session.get()));
}

TEST_F(FvAutomatTest, DocumentsCommittedElsewhereMidRunAreNotTouched)
{
    SetGlobal(QStringLiteral("MaskaFvPoczatek"), QStringLiteral("FV/"));
    const int a = Billed(1);
    const int b = Billed(1);
    const int d = Billed(2);
    Item(a, QStringLiteral("Internet"), "61.50");
    Item(b, QStringLiteral("Internet"), "30.75");
    Item(d, QStringLiteral("Internet"), "40.00");
    const int other = AddUser(2);
    TOtherWorkstation ws(QStringLiteral("ws2"), DatabaseName());
    // Commits a company-2 document through the second session, numbered 5 or 6, with all amounts
    // at 100.
    auto handMade = [&](const char* table, const char* number) {
        const QString x = QString::fromLatin1(table).toUpper();
        ws.session->ExecQuery(
            QStringLiteral(
                "insert into %1 (%2_INDEXUSER, %2_NUMER, %2_NUMERTXT, %2_DATAWYSTAWIENIA, %2_PODMIOT, "
                "%2_SUMABRUTTO, %2_KWOTADOZAPLATY, %2_KWOTADOROZLICZENIA) values (:p1, 5, :p2, "
                "'2025-03-10', 2, 100, 100, 100)")
                .arg(QLatin1String(table), x),
            {other, QString::fromLatin1(number)});
    };
    TFvAutomatCallbacks cb = Answers();
    cb.step = [&](int n) {
        // Before the headers and between the headers and their numbering.
        if (n == 12) handMade("Fv", "FV/5/ABC/3/2025");
        if (n == 13) handMade("Fv", "FV/6/ABC/3/2025");
        if (n == 22) handMade("Pz", "5/ABC/3/2025");
        if (n == 23) handMade("Pz", "6/ABC/3/2025");
    };
    // The invoice and demand counts include only the run's own documents.
    const TFvAutomatResult r = RunFvAutomat(Input(), cb);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(r.invoices, 2);
    EXPECT_EQ(r.demands, 1);
    // The other company's documents keep their numbers, company, gross and unsettled amounts.
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(concat_ws(' ', FV_NUMERTXT, FV_PODMIOT, FV_SUMABRUTTO, "
                            "FV_KWOTADOROZLICZENIA) order by FV_INDEX) from Fv where FV_INDEXUSER=:p1"),
             {other}),
        QStringLiteral("FV/5/ABC/3/2025 2 100.00 100.00,FV/6/ABC/3/2025 2 100.00 100.00"));
    EXPECT_EQ(Text(QStringLiteral(
                       "select group_concat(concat_ws(' ', PZ_NUMERTXT, PZ_PODMIOT, PZ_SUMABRUTTO) order "
                       "by PZ_INDEX) from Pz where PZ_INDEXUSER=:p1"),
                   {other}),
              QStringLiteral("5/ABC/3/2025 2 100.00,6/ABC/3/2025 2 100.00"));
    // The run's own documents are numbered 1, 2 among themselves.
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(FV_NUMERTXT order by FV_INDEX) from Fv where FV_PODMIOT=1")),
        QStringLiteral("FV/1/3/2025,FV/2/3/2025"));
    EXPECT_EQ(Text(QStringLiteral("select group_concat(PZ_NUMERTXT) from Pz where PZ_PODMIOT=1")),
              QStringLiteral("1/3/2025"));
}

TEST_F(FvAutomatTest, ASubscriberRemovedElsewhereMidRunLeavesNoGapInTheNumbers)
{
    SetGlobal(QStringLiteral("MaskaFvPoczatek"), QStringLiteral("FV/"));
    // Three invoice subscribers and three demand subscribers, interleaved in U_INDEX order.
    std::vector<int> fv, pz;
    for (int i = 0; i < 3; ++i) {
        fv.push_back(Billed(1));
        Item(fv.back(), QStringLiteral("Internet"), "61.50");
        pz.push_back(Billed(2));
        Item(pz.back(), QStringLiteral("Internet"), "40.00");
    }
    TOtherWorkstation ws(QStringLiteral("ws2"), DatabaseName());
    TFvAutomatCallbacks cb = Answers();
    cb.step = [&](int n) {
        // Chosen for billing, gone before the headers.
        if (n == 12) ws.session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {fv[1]});
        if (n == 22) ws.session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {pz[0]});
    };
    const TFvAutomatResult r = RunFvAutomat(Input(), cb);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(r.invoices, 2);
    EXPECT_EQ(r.demands, 2);
    // fv[1] and pz[0] were deleted at steps 12 and 22, so numbers 1 and 2 go to the remaining two
    // of each kind, in order, with no gap.
    EXPECT_EQ(Text(QStringLiteral("select group_concat(concat_ws(' ', FV_INDEXUSER, FV_NUMER, FV_NUMERTXT) "
                                  "order by FV_INDEX) from Fv")),
              QStringLiteral("%1 1 FV/1/3/2025,%2 2 FV/2/3/2025").arg(fv[0]).arg(fv[2]));
    EXPECT_EQ(Text(QStringLiteral("select group_concat(concat_ws(' ', PZ_INDEXUSER, PZ_NUMER, PZ_NUMERTXT) "
                                  "order by PZ_INDEX) from Pz")),
              QStringLiteral("%1 1 1/3/2025,%2 2 2/3/2025").arg(pz[1]).arg(pz[2]));
}

TEST_F(FvAutomatTest, OnlyOneOffItemsBilledInThisRunAreUsedUp)
{
    const int billed = Billed(1);
    const int negative = Billed(1);
    const int otherGroup = Billed(2);
    // Every item is in group 1 except Router; the one-off items are passed oneOff=true.
    const int copied = Item(billed, QStringLiteral("Instalacja"), "100.00", QStringLiteral("23%"), true, 1);
    Item(billed, QStringLiteral("Internet"), "61.50", QStringLiteral("23%"), false, 1);
    const int notBilled = Item(negative, QStringLiteral("Zwrot"), "10.00", QStringLiteral("23%"), true, 1);
    Item(negative, QStringLiteral("Rabat"), "-20.00", QStringLiteral("23%"), false, 1);
    Item(otherGroup, QStringLiteral("Internet"), "40.00", QStringLiteral("23%"), false, 1);
    const int wrongGroup =
        Item(otherGroup, QStringLiteral("Router"), "99.00", QStringLiteral("23%"), true, 2);
    TFvAutomatInput in = Input();
    // Only group 1 is billed, and recurring lines get the typed suffix "marzec".
    in.group = 1;
    in.addSuffix = true;
    in.suffixKind = 2;
    in.suffixText = QStringLiteral("marzec");
    ASSERT_TRUE(RunFvAutomat(in, Answers()).committed);
    auto active = [&](int item) {
        return Int(QStringLiteral("select UFV_CZYAKTYWNA from UserFvPozycje where UFV_INDEX=:p1"), {item});
    };
    // The billed one-off is deactivated; negative's one-off stays active, since its lines total
    // 10.00 − 20.00 and it got no invoice; Router is in group 2 and was not billed.
    EXPECT_EQ(active(copied), 0);
    EXPECT_EQ(active(notBilled), 1);
    EXPECT_EQ(active(wrongGroup), 1);
    EXPECT_EQ(Count(QStringLiteral("Fv")), 1);
    // The one-off line keeps its plain name, while the recurring line gets the suffix.
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(FVP_NAZWAUSLUGI order by FVP_NAZWAUSLUGI) from FvPozycje")),
        QStringLiteral("Instalacja,Internet marzec"));
    // The demand subscriber's group 1 item, with the suffix.
    EXPECT_EQ(Text(QStringLiteral("select group_concat(PZP_NAZWAUSLUGI) from PzPozycje")),
              QStringLiteral("Internet marzec"));
}

TEST_F(FvAutomatTest, NothingToBillAndTheFilterWarning)
{
    const int shown = Billed(1);
    const int hidden = Billed(1);
    Item(hidden, QStringLiteral("Internet"), "61.50");
    TFvAutomatInput in = Input();
    // The filter shows only the subscriber without items and hides the one that has an item.
    in.userWhere = QStringLiteral(" WHERE U_INDEX in (%1) ").arg(shown);
    const TFvAutomatResult r = RunFvAutomat(in, Answers());
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(r.invoices + r.demands, 0);
    // Three questions: the first one, the filter warning for the one excluded subscriber, and a
    // summary of zero documents.
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[1], QStringLiteral("Obecne filtrowanie bazy wyklucza z automatycznego generowania "
                                           "dokumentów 1 użytkowników,\r\nktórzy wg ustawień pownni mieć je "
                                           "wygenerowane automatycznie. \r\nKontynuować?"));
    EXPECT_TRUE(
        questions[2].startsWith(QStringLiteral("Wygenerowano i rozliczono 0 faktur oraz 0 poleceń zapłaty")));
    // With nothing issued, the stored index range is empty, its end being the start minus 1; the
    // default of -7 makes a missing key fail.
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("IndexEndFV"), -7),
              ReadIniInteger(0, QStringLiteral("IndexStartFV"), 0) - 1);
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("IndexEndPZ"), -7),
              ReadIniInteger(0, QStringLiteral("IndexStartPZ"), 0) - 1);
    EXPECT_EQ(Count(QStringLiteral("Fv")), 0);
    // The remembered inputs.
    EXPECT_EQ(ReadFvAutomatRemembered().days, 14);
}

} // namespace

TEST_F(FvAutomatTest, LineValuesRoundAsTheLineRuleAtEveryStep)
{
    // Prices, quantities and discounts whose steps land on half a grosz.
    const int u = Billed(1);
    struct Case
    {
        const char* price;
        const char* rate;
        const char* quantity;
        const char* discount;
    } cases[] = {{"0.05", "23%", "1", "0"},      {"1.01", "8%", "0.333", "12.5"}, {"-10.01", "5%", "3", "0"},
                 {"0.15", "8%", "7", "33.33"},   {"99.99", "23%", "0.5", "0.01"}, {"2.45", "zw", "1.5", "50"},
                 {"12.34", "23%", "2.125", "0"}, {"0.01", "5%", "0.5", "0"}};
    // Every case goes through Item, which recomputes its values by the line rule before the run
    // copies them.
    for (const Case& c : cases)
        Item(u, QStringLiteral("Pozycja"), c.price, QString::fromLatin1(c.rate), false, 0, c.quantity,
             c.discount);
    ASSERT_TRUE(RunFvAutomat(Input(), Answers()).committed);
    const int fv = Int(QStringLiteral("select FV_INDEX from Fv where FV_INDEXUSER=:p1"), {u});
    const QString lines = QStringLiteral(
        "select group_concat(concat_ws(' ', FVP_STAWKAVAT, FVP_CENANETTO, FVP_WARTOSCNETTO, FVP_KWOTAVAT, "
        "FVP_WARTOSCBRUTTO, FVP_RABATKWOTA) order by FVP_INDEX separator '; ') from FvPozycje where "
        "FVP_INDEXFAKTURA=:p1");
    // The run's line values must match what the per-line recomputation gives, for all eight lines.
    const QString byRun = Text(lines, {fv});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1"), {fv}),
              int(std::size(cases)));
    PrzeliczFVPDokumentu(fv);
    EXPECT_EQ(Text(lines, {fv}), byRun);
}

// The run and bank posting keep out of each other's way across workstations,
// and a payment another workstation commits while the run is on meets the
// run's invoice once the run commits: no credit beside an overdue invoice.
TEST_F(FvAutomatTest, BankPostingWaitsForTheRunAndCreditMeetsTheRunsInvoice)
{
    const int u = Billed(1);
    Item(u, QStringLiteral("Internet"), "61.50");
    // A bank row for u with a zero posting date, so it is not yet posted.
    const int pm =
        int(S()->ExecQuery(QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, "
                                          "PM_DATABANK, PM_DATAIMPORTU, PM_DATAKSIEGOWANIA) values "
                                          "(:p1, 61.50, '2025-03-12', CURDATE(), '0000-00-00')"),
                           {u})
                .InsertId);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // Takes a named lock on the second session, waiting at most one second.
    auto lockOnOther = [&](const QString& name) {
        return other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {name}) == 1;
    };
    auto releaseOnOther = [&](const QString& name) {
        other.session->ExecQuery(QStringLiteral("do RELEASE_LOCK(:p1)"), {name});
    };

    // A run on the other workstation: the line is not posted and the operator reads why.
    ASSERT_TRUE(lockOnOther(FvAutomatLockName()));
    try {
        // While another workstation holds the run's lock, PostPmRow throws EDatabaseError with
        // PmPostingDuringRunText and writes no payment.
        PostPmRow(pm);
        ADD_FAILURE() << "posted during the run";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), PmPostingDuringRunText);
    }
    EXPECT_EQ(Count(QStringLiteral("Oplaty")), 0);
    releaseOnOther(FvAutomatLockName());

    // An import window open on the other workstation: the run does not start.
    ASSERT_TRUE(lockOnOther(PmAutomatLockName()));
    // The run refuses to start while the other session holds the import lock, and reports
    // FvAutomatPmBusyText.
    EXPECT_FALSE(RunFvAutomat(Input(), Answers()).ran);
    EXPECT_EQ(errors, QStringList{FvAutomatPmBusyText});
    EXPECT_EQ(Count(QStringLiteral("Fv")), 0);
    releaseOnOther(PmAutomatLockName());

    // While the run waits for its last answer the other workstation commits a payment typed by hand.
    TFvAutomatCallbacks cb = Answers();
    cb.step = [&](int n) {
        // At step 32 the other session commits a 61.50 cash payment for u.
        if (n == 32)
            other.session->ExecQuery(
                QStringLiteral(
                    "insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, O_DATAWPLATY, "
                    "O_FORMAPLATNOSCI) values (:p1, 61.50, 61.50, '2025-03-11', 'gotówka')"),
                {u});
    };
    ASSERT_TRUE(RunFvAutomat(Input(), cb).committed);
    // After the commit, the invoice and that payment settle each other fully: nothing is open on
    // either, the overdue balance is zero and there is no maximum overdue.
    EXPECT_EQ(Money(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEXUSER=:p1"), {u}),
              A("0"));
    EXPECT_EQ(
        Money(QStringLiteral("select sum(O_KWOTADOROZLICZENIA) from Oplaty where O_INDEXUSER=:p1"), {u}),
        A("0"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), A("0"));
    EXPECT_EQ(Int(QStringLiteral("select U_MAXZALEGLOSC is null from Userdb where U_INDEX=:p1"), {u}), 1);

    // After the run the line posts, as credit.
    ASSERT_TRUE(PostPmRow(pm));
    // Posted after the run, the bank row finds no open invoice and keeps its full 61.50 as credit.
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTADOROZLICZENIA from Oplaty where O_INDEX_PM=:p1"), {pm}),
              A("61.50"));
}
