// The forms of payment booklets and transfer forms in the connection's table
// KsiazeczkaOplat: month amounts, the shortened first month, one-off items,
// print order, empty months, the months of a contract, blank forms and two
// workstations at once.
#include "billing/forms/KsiazeczkaOplat.h"
#include "billing/KsiazeczkaOplatDane.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QComboBox>
#include <QSpinBox>

#include <vector>

namespace {

// One row of KsiazeczkaOplat: number is KO_ODRYWANIE, the form's number, read alongside its title,
// amount and date.
struct TFormRow
{
    int number;
    QString title;
    Amount4 amount;
    QDate date;
};

} // namespace

class KsiazeczkaOplatTest : public BillingTest
{
protected:
    // A recurring (or one-off) item of the subscriber's template.
    void AddItem(int user, const char* gross, bool oneOff, const QDate& start = QDate(),
                 const QDate& end = QDate(), int active = 1)
    {
        // Price and value are both the gross amount with quantity 1; an invalid date is stored as
        // the zero date "0000-00-00", which stands for no start or end.
        S()->ExecQuery(
            QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_WARTOSCBRUTTO, "
                           "UFV_CENABRUTTO, UFV_ILOSC, UFV_CZYJEDNORAZOWA, UFV_CZYAKTYWNA, UFV_DATASTART, "
                           "UFV_DATAEND) values (:p1, 'Internet', :p2, :p3, 1, :p4, :p5, :p6, :p7)"),
            {user, A(gross), A(gross), oneOff ? 1 : 0, active,
             start.isValid() ? start.toString(Qt::ISODate) : QStringLiteral("0000-00-00"),
             end.isValid() ? end.toString(Qt::ISODate) : QStringLiteral("0000-00-00")});
    }
    // The forms of one subscriber in print order.
    std::vector<TFormRow> Forms(int user, TDedicatedSession* s = nullptr)
    {
        // Sorting by KO_SORTOWANIE makes the vector's index the print position, while number keeps
        // the form's own number.
        auto q =
            (s ? s : S())
                ->OpenQuery(QStringLiteral(
                                "select KO_ODRYWANIE, KO_TYTUL, KO_KWOTA, KO_DATA from KsiazeczkaOplat where "
                                "KO_INDEXUSER=:p1 order by KO_SORTOWANIE"),
                            {user});
        std::vector<TFormRow> out;
        for (; !q->Eof(); q->Next())
            out.push_back({q->Fields(0)->AsInteger(), q->Fields(1)->AsString(), q->Fields(2)->AsCurrency(),
                           q->Fields(3)->AsDate()});
        return out;
    }
    // Fills the table for this one subscriber only, on the test's own session.
    void Booklet(int user, const QDate& start, int months, bool noPeriod = false)
    {
        TBookletRequest r;
        r.start = start;
        r.months = months;
        r.noPeriod = noPeriod;
        r.userWhere = BookletOneUserWhere(user);
        FillBookletTable(S(), r);
    }
};

TEST_F(KsiazeczkaOplatTest, FirstMonthIsCutToItsRemainingDaysAndPairsPrintSwapped)
{
    const int u = AddUser(1, 123);
    AddItem(u, "60.00", false);
    Booklet(u, QDate(2025, 1, 15), 4);
    const std::vector<TFormRow> f = Forms(u);
    ASSERT_EQ(f.size(), 4u);
    // Forms print in swapped pairs: number 2 before 1, and 4 before 3.
    EXPECT_EQ((std::vector<int>{f[0].number, f[1].number, f[2].number, f[3].number}),
              (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(f[1].title, QStringLiteral(" (15-31.1.2025)"));
    // The month cut to 15-31 January costs 32.00 against 60.00 for a full month.
    EXPECT_EQ(f[1].amount, A("32.00"));
    EXPECT_EQ(f[0].title, QStringLiteral(" (1-28.2.2025)"));
    EXPECT_EQ(f[0].amount, A("60.00"));
    EXPECT_EQ(f[3].title, QStringLiteral(" (1-31.3.2025)"));
    // f[2] is form 4, and it carries the start day, the 15th, three months on.
    EXPECT_EQ(f[2].date, QDate(2025, 4, 15));
}

TEST_F(KsiazeczkaOplatTest, WithoutThePeriodTheTitleIsEmptyAndTheFirstMonthFull)
{
    const int u = AddUser(1, 123);
    AddItem(u, "60.00", false);
    // With noPeriod set, the first form is the full 60.00 and no form has a title.
    Booklet(u, QDate(2025, 1, 15), 2, true);
    const std::vector<TFormRow> f = Forms(u);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].number, 1);
    EXPECT_EQ(f[1].amount, A("60.00"));
    for (const TFormRow& r : f)
        EXPECT_EQ(r.title, QString());
}

TEST_F(KsiazeczkaOplatTest, OneOffItemsGoToTheMonthTheyStartEarlierOnesToTheFirstForm)
{
    const int u = AddUser(1, 123);
    AddItem(u, "60.00", false);
    AddItem(u, "100.00", true, QDate(2025, 3, 10));
    const int v = AddUser(1, 124);
    AddItem(v, "60.00", false);
    AddItem(v, "100.00", true, QDate(2024, 11, 2));
    // The inactive 7.00 item is never added, so v's first form is 60 + 100 = 160 and not 167.
    AddItem(v, "7.00", true, QDate(2024, 11, 2), QDate(), 0); // inactive: never
    // Each subscriber's forms by their number.
    const auto amounts = [&](int user) {
        // The amounts are placed by form number, so the swapped print order does not affect the
        // comparison.
        Booklet(user, QDate(2025, 1, 1), 4);
        std::vector<Amount4> a(4);
        for (const TFormRow& r : Forms(user))
            a[size_t(r.number - 1)] = r.amount;
        return a;
    };
    // u's one-off from 10 March joins form 3, March: 60 + 100 = 160; v's from November 2024,
    // before the start, joins form 1.
    EXPECT_EQ(amounts(u), (std::vector<Amount4>{A("60"), A("60"), A("160"), A("60")}));
    EXPECT_EQ(amounts(v), (std::vector<Amount4>{A("160"), A("60"), A("60"), A("60")}));
}

TEST_F(KsiazeczkaOplatTest, MonthsWithNothingToPayGetNoForm)
{
    const int u = AddUser(1, 123);
    // The item ends on 10 February, so only January and February have something to pay, giving two
    // forms out of four months.
    AddItem(u, "60.00", false, QDate(), QDate(2025, 2, 10));
    const int idle = AddUser(1, 125);
    Booklet(u, QDate(2025, 1, 1), 4);
    const std::vector<TFormRow> f = Forms(u);
    ASSERT_EQ(f.size(), 2u);
    // idle has no items and gets no rows.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from KsiazeczkaOplat where KO_INDEXUSER=:p1"), {idle}), 0);
}

TEST_F(KsiazeczkaOplatTest, MainGridBookletTakesTheCompanysSubscribersOfTheGrid)
{
    AddPodmiot(2, QStringLiteral("DRUGA"));
    // a and c belong to company 1 and b to company 2; the grid selects a and b, and company 1
    // leaves a alone.
    const int a = AddUser(1, 1), b = AddUser(2, 2), c = AddUser(1, 3);
    for (int u : {a, b, c})
        AddItem(u, "50.00", false);
    const QString where = BookletMainGridWhere(QStringLiteral(" WHERE U_INDEX in (%1,%2) ").arg(a).arg(b), 1);
    // One subscriber for 12 months gives a count of 12 forms.
    EXPECT_EQ(BookletFormCount(S(), where, 12), 12);
    TBookletRequest r;
    r.start = QDate(2025, 5, 1);
    r.months = 12;
    r.userWhere = where;
    FillBookletTable(S(), r);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct KO_INDEXUSER) from KsiazeczkaOplat")), 1);
    EXPECT_EQ(Forms(a).size(), 12u);
    // No grid selection chooses nobody.
    EXPECT_EQ(BookletFormCount(S(), BookletMainGridWhere(QString(), 1), 12), 0);
}

TEST(KsiazeczkaOplatMiesiace, ContractEndGivesTheMonthsHalvesToEven)
{
    const QDate today(2025, 6, 1);
    const struct
    {
        int days; // contract end from today; 0 = not set
        int months;
    } cases[] = {{95, 3}, {75, 2}, {45, 2}, {10, 1}, {2000, 48}, {0, 12}, {-5, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(BookletMonthsForContract(c.days ? today.addDays(c.days) : QDate(), today), c.months)
            << c.days;
}

TEST(KsiazeczkaOplatMiesiace, RecentActivationStartsTheBookletUnlessTheContractDecides)
{
    const QDate today(2025, 6, 1);
    // An activation 10 days ago or 20 days ahead starts the booklet; one 40 days ago starts it
    // today, and a set contract end also starts it today.
    EXPECT_EQ(BookletStartForActivation(QDate(), today.addDays(-10), today), today.addDays(-10));
    EXPECT_EQ(BookletStartForActivation(QDate(), today.addDays(20), today), today.addDays(20));
    EXPECT_EQ(BookletStartForActivation(QDate(), today.addDays(-40), today), today);
    EXPECT_EQ(BookletStartForActivation(today.addDays(95), today.addDays(-10), today), today);
}

TEST_F(KsiazeczkaOplatTest, TransferFormsOfNothingAreBlankFormsAMonthApart)
{
    const int u = AddUser(1, 123);
    const QDate today = QDate::currentDate();
    // A zero amount still yields the requested number of forms, each a month after the previous
    // one.
    FillTransferFormsTable(S(), u, 3, Amount4{}, today);
    const std::vector<TFormRow> f = Forms(u);
    ASSERT_EQ(f.size(), 3u);
    std::vector<QDate> dates(3);
    for (const TFormRow& r : f) {
        EXPECT_EQ(r.amount, Amount4{});
        dates[size_t(r.number - 1)] = r.date;
    }
    EXPECT_EQ(dates, (std::vector<QDate>{today, today.addMonths(1), today.addMonths(2)}));
    // The pairs print swapped here too, so form 2 comes first.
    EXPECT_EQ(f[0].number, 2);
}

TEST_F(KsiazeczkaOplatTest, TwoWorkstationsFillTheirFormsAtOnce)
{
    const int u = AddUser(1, 123), v = AddUser(1, 124);
    TOtherWorkstation other(QStringLiteral("other"), DatabaseName());
    // The other workstation is in the middle of its own forms.
    CreateBookletTable(other.session.get());
    {
        // While the other session holds an open transaction on its own table, this session fills
        // its forms; neither session sees the other's rows, and the fill must not block.
        TTransactionGuard open(other.session.get());
        other.session->ExecQuery(QStringLiteral("insert into KsiazeczkaOplat (KO_INDEXUSER) values (:p1)"),
                                 {v});
        FillTransferFormsTable(S(), u, 2, A("15.00"), QDate(2025, 1, 1));
        open.commit();
    }
    FillTransferFormsTable(other.session.get(), v, 4, A("20.00"), QDate(2025, 1, 1));
    EXPECT_EQ(Forms(u).size(), 2u);
    EXPECT_EQ(Forms(v, other.session.get()).size(), 4u);
    // v's four forms are visible only through the other session.
    EXPECT_EQ(Forms(v).size(), 0u);
    // Nothing is left in the shared schema.
    EXPECT_EQ(Int(QStringLiteral(
                  "select count(*) from information_schema.routines where routine_schema=database()")),
              0);
}

// The window prints the booklets of the company chosen in its box: one
// without a short name and one sharing another's are each themselves.
TEST_F(KsiazeczkaOplatTest, TheWindowTakesTheSubscribersOfTheCompanyChosenInItsBox)
{
    AddPodmiot(1, QStringLiteral("ABC"));
    AddPodmiot(2, QString());
    AddPodmiot(3, QStringLiteral("ABC"));
    AddPodmiot(4, QString());
    // Company k has k subscribers.
    int number = 0;
    for (int company = 1; company <= 4; ++company)
        for (int i = 0; i < company; ++i)
            AddUser(company, ++number);
    // MainUserWhere is global; it is widened for the window and restored afterwards.
    const QString savedWhere = MainUserWhere;
    MainUserWhere = QStringLiteral(" WHERE U_INDEX>0 ");
    QStringList asked;
    // Answering each box no stops after the question; its text carries the form count.
    TMD::SetTestHook([&asked](const TMD::Shown& s) {
        asked << s.text;
        return int(mrNo);
    });
    {
        TFormKsiazeczkaOplat w;
        w.show();
        // A single month makes the form count equal the number of subscribers.
        w.SpinEdit1->setValue(1);
        ASSERT_EQ(w.ComboBox1->count(), 4);
        // Choosing the items out of order shows that each choice is read afresh and not carried
        // over from the previous click.
        for (const int item : {2, 3, 1, 0}) {
            SCOPED_TRACE(item);
            asked.clear();
            w.ComboBox1->setCurrentIndex(item);
            w.OkBtnClick();
            ASSERT_EQ(asked.size(), 1);
            // Item i must count i + 1 forms, so companies 1 and 3, both named ABC, and the two
            // with no short name each count only their own subscribers.
            EXPECT_TRUE(
                asked[0].endsWith(QStringLiteral("Łączna ilość druków przelewu: %1\r\n").arg(item + 1)))
                << asked[0].toStdString();
        }
    }
    TMD::ClearTestHook();
    MainUserWhere = savedWhere;
}
