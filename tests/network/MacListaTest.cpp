// The subscriber device list: its statement (the search bound and taken
// literally, the MAC read with the program's separator, dates, flags,
// inactivity, the connection point by its exact name, the main window's
// grids), the sort slots, the label and the id list of the rows read, the row
// look, the owners' SMS and e-mail statements, the bulk move, and the window.
#include "network/forms/MacLista.h"
#include "network/MacListaDane.h"
#include "network/forms/MacListaPrzenies.h"

#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "printouts/forms/WyslijSms.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// ---------------------------------------------------------------- sort slots

struct SortCase
{
    // Case name, which also becomes the generated test's name through the name generator at the
    // end of the instantiation.
    const char* name;
    std::vector<const char*> clicks; // fields of the clicked titles, after the list's first click on "IP"
    // Expected ORDER BY text including its leading space; an empty string means the statement has
    // no sort at all.
    const char* order;
    const char* marked; // the column carrying the sort mark
};

// Fixture with no state of its own; each case runs on a fresh statement built inside the test.
class MacListaSort : public ::testing::TestWithParam<SortCase>
{
};

// Mirrors how the list starts: one click on the IP title, then the case's clicks in order, then
// the order clause and the field that carries the mark are compared.
TEST_P(MacListaSort, TitleClicksFillTheSlots)
{
    TListStatement st(MacListaConfig());
    // This first click alone gives ascending order over the four octet columns, as the
    // FreshListByIpOctets case shows.
    st.TitleClick(QStringLiteral("M_IP"));
    for (const char* c : GetParam().clicks)
        st.TitleClick(QLatin1String(c));
    EXPECT_EQ(st.OrderClause(), QLatin1String(GetParam().order));
    EXPECT_EQ(st.SortedField(), QLatin1String(GetParam().marked));
}

// Traced through the cases: clicking the same title cycles ASC, DESC, then no sort at all. Another
// title takes only the first slot and keeps the other octets. The point title fills three slots
// (point, port, owner). One direction applies to every slot: in the last case, point then owner
// twice gives M_User DESC, port DESC, M_User DESC.
INSTANTIATE_TEST_SUITE_P(
    Slots, MacListaSort,
    ::testing::Values(
        SortCase{"FreshListByIpOctets", {}, " order by M_IP1 ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC", "M_IP"},
        SortCase{"IpTwiceDescending",
                 {"M_IP"},
                 " order by M_IP1 DESC, M_IP2 DESC, M_IP3 DESC, M_IP4 DESC",
                 "M_IP"},
        SortCase{"IpThriceUnsorted", {"M_IP", "M_IP"}, "", "M_IP"},
        SortCase{"TypeAfterIpKeepsTheOtherOctets",
                 {"TU_NAZWA"},
                 " order by TU_NAZWA ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC",
                 "TU_NAZWA"},
        SortCase{"PointSortsByPortAndOwner",
                 {"INF_NAZWA"},
                 " order by INF_NAZWA ASC, M_PORTPODLACZENIADOINFRA ASC, M_User ASC",
                 "INF_NAZWA"},
        SortCase{"IpAfterPointTakesAllFourSlots",
                 {"INF_NAZWA", "M_IP"},
                 " order by M_IP1 ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC",
                 "M_IP"},
        SortCase{"OwnerAfterPointKeepsPortAndOwner",
                 {"INF_NAZWA", "M_User", "M_User"},
                 " order by M_User DESC, M_PORTPODLACZENIADOINFRA DESC, M_User DESC",
                 "M_User"}),
    [](const ::testing::TestParamInfo<SortCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- row look

TEST(MacListaRowLook, GreyUnlessConnectedAndOwnerActiveTodayRedWhenFlagged)
{
    // Fixed day, so the offsets below give the same dates on any run.
    const QDate today(2026, 6, 15);
    // Gray and white mixed 1:1, the colour expected for every inactive row.
    const QColor grey = BlendColors(Qt::gray, Qt::white, 1, 1);
    // Offsets are days from today, and 99 stands for a null date. For example, state(-10, 99, -5,
    // ...) is an owner activated ten days ago and never deactivated, with a device connected five
    // days ago.
    const auto state = [&](int activation, int deactivation, int connected, bool suspended, bool flagged) {
        TMacRowState r;
        r.Aktywacja = activation == 99 ? QDate() : today.addDays(activation);
        r.Deaktywacja = deactivation == 99 ? QDate() : today.addDays(deactivation);
        r.Podlaczenie = connected == 99 ? QDate() : today.addDays(connected);
        r.Zawieszone = suspended;
        r.Zaznaczone = flagged;
        return r;
    };
    // An invalid QColor means the default text colour. Red needs the flag on an otherwise active
    // row. Grey wins whenever the owner is not yet or no longer active (deactivation today already
    // counts), the connection date is null or ahead, or the row is suspended, even if it is also
    // flagged.
    const struct
    {
        const char* name;
        TMacRowState row;
        QColor colour;
    } cases[] = {
        {"active", state(-10, 99, -5, false, false), QColor()},
        {"active from today", state(0, 99, 0, false, false), QColor()},
        {"flagged", state(-10, 99, -5, false, true), QColor(Qt::red)},
        {"owner activated in the future", state(3, 99, -5, false, false), grey},
        {"owner never activated", state(99, 99, -5, false, false), grey},
        {"owner deactivated today", state(-10, 0, -5, false, false), grey},
        {"owner deactivated tomorrow", state(-10, 1, -5, false, false), QColor()},
        {"connection still to come", state(-10, 99, 2, false, false), grey},
        {"no connection date", state(-10, 99, 99, false, false), grey},
        {"suspended and flagged", state(-10, 99, -5, true, true), grey},
    };
    // The case name is streamed into the failure message so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(MacRowTextColor(c.row, today), c.colour) << c.name;
}

// ---------------------------------------------------------------- statement on a database

TMacListaFilter filter(const std::function<void(TMacListaFilter&)>& set)
{
    // Starts from a default-constructed filter and lets the lambda set only what the case needs,
    // so the tables below can state filters inline.
    TMacListaFilter f;
    set(f);
    return f;
}

class MacListaDb : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // Stops the set-up here if loading the schema failed, so no test runs on a half-built
        // database.
        ASSERT_FALSE(HasFatalFailure());
        // Every message box answers Yes at once, so no modal question blocks a test; anything
        // recorded earlier is dropped.
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // Removes the hook so the automatic answer does not carry over past this test.
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
    // The default activation date lies in the past, so the owner counts as active. Tel and e-mail
    // default to empty. The returned value is used as the owner's index in M_INDEXUSER.
    int user(const char* surname, const QString& activation = QStringLiteral("2020-01-01"),
             const char* tel = "", const char* email = "")
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NAZWISKO", QString::fromUtf8(surname)},
                          {"U_IMIE", "Jan"},
                          {"U_DATAAKTYWACJI", activation},
                          {"U_TEL1", tel},
                          {"U_EMAIL", email}});
    }
    // A suspended flag of 1 marks the point as suspended, which the move window tests rely on.
    int point(const char* name, int suspended = 0)
    {
        return InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", name}, {"INF_CZYZAWIESZONE", suspended}});
    }
    // Point 0 means the device has no connection point. The connection date defaults to a past
    // day, so the device counts as connected.
    int device(int owner, const char* ip, int at = 0, TRowValues more = {})
    {
        // The IP is also split into the four octet columns the sort uses. A missing part gives an
        // empty string from value(), and toInt() turns that into 0.
        const QStringList octets = QString::fromLatin1(ip).split(QLatin1Char('.'));
        TRowValues v = {{"M_INDEXUSER", owner},
                        {"M_IP", ip},
                        {"M_IP1", octets.value(0).toInt()},
                        {"M_IP2", octets.value(1).toInt()},
                        {"M_IP3", octets.value(2).toInt()},
                        {"M_IP4", octets.value(3).toInt()},
                        {"M_INDEXMIEJSCEPODLACZENIA", at},
                        {"M_DATAPODLACZENIA", "2024-05-01"}};
        // A key given in more replaces the default of the same name (compared as C strings), and
        // any other key is appended. For example, {"M_DATAPODLACZENIA", "2024-01-10"} overwrites
        // the 2024-05-01 default.
        for (const auto& m : more) {
            const auto same = std::find_if(v.begin(), v.end(),
                                           [&](const auto& e) { return qstrcmp(e.first, m.first) == 0; });
            if (same != v.end())
                same->second = m.second;
            else
                v.push_back(m);
        }
        return InsertRow(S(), "Mac", v);
    }
    // The IPs the statement finds, in its order.
    QStringList ips(const QString& search, const TMacListaFilter& f = {})
    {
        // Built like the window builds it: the first click on IP puts the rows in octet order,
        // which the expected lists below rely on.
        TListStatement st(MacListaConfig());
        st.TitleClick(QStringLiteral("M_IP"));
        st.SearchText = search;
        // The filter is applied through AddMacListaFilters on the test's session, the same call
        // the statement makes when it is built.
        st.Filters = [&](TListCondition& c) { AddMacListaFilters(c, f, *S()); };
        const TListSql sql = st.Build();
        // Runs the built SQL with its bound arguments, so the search text reaches the database as
        // a parameter.
        auto q = S()->OpenQuery(sql.Sql, sql.Args);
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("M_IP"))->AsString();
        return out;
    }
    QStringList ipsOn(int at)
    {
        // Reads the table directly, not through the list statement, ordered by the last octet;
        // passing 0 lists the devices with no point.
        auto q = S()->OpenQuery(
            QStringLiteral("select M_IP from Mac where M_INDEXMIEJSCEPODLACZENIA=:p1 order by M_IP4"), {at});
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString();
        return out;
    }
};

// Twelve bare hex digits match a MAC stored with colons in either MAC column, in either letter
// case. The fragment "3c:4d" occurs in all three MACs, so all three devices come back.
TEST_F(MacListaDb, TwelveHexDigitsFindAMacStoredWithSeparators)
{
    const int u = user("Nowak");
    device(u, "10.0.0.1", 0, {{"M_MAC", "00:1a:2b:3c:4d:5e"}});
    device(u, "10.0.0.2", 0, {{"M_MAC2", "00:1a:2b:3c:4d:5e"}});
    device(u, "10.0.0.3", 0, {{"M_MAC", "00:1a:2b:3c:4d:5f"}});
    EXPECT_EQ(ips(QStringLiteral("001a2b3c4d5e")), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(ips(QStringLiteral("001A2B3C4D5E")), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(ips(QStringLiteral("3c:4d")), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

TEST_F(MacListaDb, PastedApostropheAndWildcardsSearchLiterally)
{
    device(user("O'Brien"), "10.0.0.1");
    device(user("Sto%Procent"), "10.0.0.2");
    device(user("Pod_kreska"), "10.0.0.3");
    device(user("Podxkreska"), "10.0.0.4");
    device(user("Zwykly"), "10.0.0.5");
    // Each character is matched literally: "_" and "Pod_k" find only Pod_kreska, not Podxkreska.
    // The quote-and-comment text and the lone backslash match no owner, so they return nothing.
    const std::pair<const char*, QStringList> cases[] = {
        {"'", {"10.0.0.1"}},     {"%", {"10.0.0.2"}},  {"_", {"10.0.0.3"}},
        {"Pod_k", {"10.0.0.3"}}, {"' OR 1=1 -- ", {}}, {"\\", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ips(QString::fromUtf8(text)), expected) << text;
}

TEST_F(MacListaDb, FlagsDatesAndInactivityFilter)
{
    const int active = user("Aktywny");
    // Activation ten days after the real current date, so this owner is inactive when the
    // statement checks against today.
    const int future = user("Przyszly", QDate::currentDate().addDays(10).toString(Qt::ISODate));
    device(active, "10.0.0.1", 0, {{"M_CZYDODACDOINTRUXA", 1}, {"M_DATAPODLACZENIA", "2024-01-10"}});
    device(active, "10.0.0.2", 0, {{"M_CZYDODACDOMT", 1}, {"M_DATAPODLACZENIA", "2024-02-10"}});
    device(active, "10.0.0.3", 0, {{"M_CZYDODACDOSKRYPTOW", 1}, {"M_CZYZAWIESZONE", 1}});
    device(future, "10.0.0.4");
    device(active, "10.0.0.5", 0, {{"M_DATAPODLACZENIA", "0000-00-00"}});
    // Traced: inactive returns the suspended device 3, device 4 with a future owner, and device 5
    // with the zero date. From 2024-02-01 leaves out device 1 and the zero date. To 2024-02-01
    // keeps device 1 and the zero date. Both bounds together leave only device 1.
    const struct
    {
        const char* name;
        TMacListaFilter filter;
        QStringList expected;
    } cases[] = {
        {"Intrux", filter([&](TMacListaFilter& f) { f.Intrux = true; }), {"10.0.0.1"}},
        {"MikroTik", filter([&](TMacListaFilter& f) { f.Mikrotik = true; }), {"10.0.0.2"}},
        {"scripts", filter([&](TMacListaFilter& f) { f.Skrypty = true; }), {"10.0.0.3"}},
        {"inactive",
         filter([&](TMacListaFilter& f) { f.Nieaktywne = true; }),
         {"10.0.0.3", "10.0.0.4", "10.0.0.5"}},
        {"from",
         filter([&](TMacListaFilter& f) { f.From = QDate(2024, 2, 1); }),
         {"10.0.0.2", "10.0.0.3", "10.0.0.4"}},
        {"to", filter([&](TMacListaFilter& f) { f.To = QDate(2024, 2, 1); }), {"10.0.0.1", "10.0.0.5"}},
        {"both",
         filter([&](TMacListaFilter& f) {
             f.From = QDate(2024, 1, 1);
             f.To = QDate(2024, 2, 1);
         }),
         {"10.0.0.1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ips(QString(), c.filter), c.expected) << c.name;
}

TEST_F(MacListaDb, ConnectionPointIsFoundByItsExactName)
{
    const int u = user("Nowak");
    const int underscore = point("AP_1");
    const int x = point("APX1");
    // The point with the wildcard-looking name comes second, so a LIKE would pick the other one.
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_INDEX=INF_INDEX+100 where INF_INDEX=:p1"),
                   {underscore});
    // The index was raised by 100 by the update above, so the device is attached to the new value.
    device(u, "10.0.0.1", underscore + 100);
    device(u, "10.0.0.2", x);
    device(u, "10.0.0.3", 0);
    const std::pair<const char*, QStringList> cases[] = {
        {"AP_1", {"10.0.0.1"}}, {"APX1", {"10.0.0.2"}},   {"AP%", {"10.0.0.3"}},
        {"", {"10.0.0.3"}},     {"nie ma", {"10.0.0.3"}},
    };
    for (const auto& [name, expected] : cases) {
        const QString typed = QLatin1String(name);
        EXPECT_EQ(ips(QString(), filter([&](TMacListaFilter& f) {
                          f.Podlaczone = true;
                          f.PodlaczoneName = typed;
                      })),
                  expected)
            << name;
    }
    // The lookup returns the moved index, so it found the row by exact name and not by a pattern
    // that could also match APX1.
    EXPECT_EQ(InfraIndexByName(*S(), QStringLiteral("AP_1")), underscore + 100);
}

TEST_F(MacListaDb, MainGridsLimitTheList)
{
    const int a = user("A"), b = user("B");
    const int p1 = point("P1"), p2 = point("P2");
    device(a, "10.0.0.1", p1);
    device(b, "10.0.0.2", p2);
    // An id list or WHERE text limits the rows to those owners or points. The flag set without its
    // text, and a WHERE text that goes on past the in list, both give an empty list rather than
    // everything.
    const struct
    {
        const char* name;
        TMacListaFilter filter;
        QStringList expected;
    } cases[] = {
        {"main users",
         filter([&](TMacListaFilter& f) {
             f.MainUsers = true;
             f.MainUserIdList = QStringLiteral(" in (%1,0) ").arg(b);
         }),
         {"10.0.0.2"}},
        {"main users not read", filter([&](TMacListaFilter& f) { f.MainUsers = true; }), {}},
        {"main devices",
         filter([&](TMacListaFilter& f) {
             f.MainInfra = true;
             f.MainInfraWhere = QStringLiteral(" WHERE (1=1) AND INF_INDEX in (%1,0) ").arg(p1);
         }),
         {"10.0.0.1"}},
        {"main devices not read", filter([&](TMacListaFilter& f) { f.MainInfra = true; }), {}},
        {"main devices text refused",
         filter([&](TMacListaFilter& f) {
             f.MainInfra = true;
             f.MainInfraWhere = QStringLiteral(" WHERE (1=1) AND INF_INDEX in (1) or 1=1 ");
         }),
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ips(QString(), c.filter), c.expected) << c.name;
}

TEST_F(MacListaDb, OwnersStatementsTakeTheListedDevicesOwnersWithANumberOrAddress)
{
    // Only this owner has a long enough number and a full address. shortTel has five digits and
    // "a@b" and is dropped from both statements. notListed's device is not in the where text.
    const int withBoth = user("Obie", QStringLiteral("2020-01-01"), "600100200", "obie@example.com");
    const int shortTel = user("Krotki", QStringLiteral("2020-01-01"), "12345", "a@b");
    const int notListed = user("Poza", QStringLiteral("2020-01-01"), "600100300", "poza@example.com");
    const int d1 = device(withBoth, "10.0.0.1");
    device(withBoth, "10.0.0.2");
    const int d3 = device(shortTel, "10.0.0.3");
    device(notListed, "10.0.0.4");
    // The same text the window builds for its visible devices: M_INDEX in the listed ids, ending
    // with -1.
    const QString where = QStringLiteral(" WHERE (1=1) AND M_INDEX in (%1,%2,-1) ").arg(d1).arg(d3);
    const auto owners = [&](const TMacOwnersSql& sql) {
        QStringList out;
        // The first column of the list statement holds the owner index, as the comparison with
        // QString::number(withBoth) shows.
        auto q = S()->OpenQuery(sql.ListSql + QStringLiteral(" order by U_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString();
        return std::pair{S()->GetQueryValueAsInteger(sql.CountSql), out};
    };
    EXPECT_EQ(owners(MacOwnersSmsSql(where)), std::pair(1, QStringList{QString::number(withBoth)}));
    EXPECT_EQ(owners(MacOwnersEmailSql(where)), std::pair(1, QStringList{QString::number(withBoth)}));
    // A where text that lists only -1 gives a count of 0 and no owners.
    EXPECT_EQ(owners(MacOwnersSmsSql(QStringLiteral(" WHERE (1=1) AND M_INDEX in (-1) "))),
              std::pair(0, QStringList{}));
}

// ---------------------------------------------------------------- the window

class MacListaWindow : public MacListaDb
{
protected:
    void SetUp() override
    {
        MacListaDb::SetUp();
        // Returns early if the database set-up failed, so no window is built on a broken schema.
        if (HasFatalFailure()) return;
        // Saves the real hooks, then swaps in recorders: editing records the device and owner and
        // reports success, and the card button records the owner, so no real editor or card window
        // opens.
        m_saved = MacListaHooks();
        MacListaHooks().editDevice = [this](int mac, int owner) {
            m_edits << std::pair(mac, owner);
            return true;
        };
        MacListaHooks().showUserCard = [this](int owner) { m_cards << owner; };
        list = std::make_unique<TFormMacLista>();
    }
    void TearDown() override
    {
        // The window is destroyed before the saved hooks are put back.
        list.reset();
        MacListaHooks() = m_saved;
        MacListaDb::TearDown();
    }
    QStringList shownIps() const
    {
        QStringList out;
        // Column 0 of the grid's model holds the IP text.
        for (int r = 0; r < list->DBGrid1->model()->rowCount(); ++r)
            out << list->DBGrid1->model()->index(r, 0).data().toString();
        return out;
    }
    QString title(int column) const
    {
        // Header text, including any + or - sort mark.
        return list->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    }

    std::unique_ptr<TFormMacLista> list;
    TMacListaHooks m_saved;
    QList<std::pair<int, int>> m_edits;
    QList<int> m_cards;
};

TEST_F(MacListaWindow, LabelAndVisibleDevicesComeFromTheRowsRead)
{
    const int a = user("Kowalski"), b = user("Nowak");
    const int d1 = device(a, "10.0.0.2");
    const int d2 = device(a, "10.0.0.1");
    const int d3 = device(b, "10.0.0.3");
    list->show();
    // Rows are inserted as .2, .1, .3 but shown in octet order. The label counts 3 devices and 2
    // distinct owners.
    EXPECT_EQ(shownIps(), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(list->LabelSuma->text(), QStringLiteral("Urządzeń: 3   Użytkowników: 2"));
    // The ids follow the displayed order (d2, d1, d3), and -1 is appended.
    EXPECT_EQ(list->VisibleDevicesWhere,
              QStringLiteral(" WHERE (1=1) AND M_INDEX in (%1,%2,%3,-1) ").arg(d2).arg(d1).arg(d3));

    list->Edit1->setText(QStringLiteral("zzqx"));
    // Runs the timer's slot directly, so the search happens without waiting for the debounce.
    list->TimerSzukajTimer();
    EXPECT_EQ(list->LabelSuma->text(), QStringLiteral("Urządzeń: 0   Użytkowników: 0"));
    // With no rows only -1 remains, so any statement built on this text matches no device.
    EXPECT_EQ(list->VisibleDevicesWhere, QStringLiteral(" WHERE (1=1) AND M_INDEX in (-1) "));
    // Nothing listed: a move changes nothing.
    const int p = point("P1");
    // Moving with the empty list's where text must leave the new point without devices.
    MoveListedDevices(*S(), list->VisibleDevicesWhere, p);
    EXPECT_TRUE(ipsOn(p).isEmpty());
}

TEST_F(MacListaWindow, TypingIsDebouncedAndTheClearButtonRereadsSoon)
{
    device(user("Kowalski"), "10.0.0.1");
    device(user("Nowak"), "10.0.0.2");
    list->show();
    QTest::keyClicks(list->Edit1, QStringLiteral("Now"));
    // Typing enables the clear button and starts the 300 ms timer, but nothing is read until it
    // fires.
    EXPECT_TRUE(list->ClearBtn->isEnabled());
    // Nothing is read while the operator types.
    EXPECT_EQ(shownIps().size(), 2);
    EXPECT_TRUE(list->TimerSzukaj->isActive());
    EXPECT_EQ(list->TimerSzukaj->interval(), 300);
    // Polls until the timer has fired and the search for "Now" has left only Nowak's device.
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownIps() == QStringList{"10.0.0.2"}; }, 5000));
    list->ClearBtn->click();
    // Clearing disables the button and shortens the interval to 10 ms, so the full list comes back
    // almost at once.
    EXPECT_FALSE(list->ClearBtn->isEnabled());
    EXPECT_EQ(list->TimerSzukaj->interval(), 10);
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownIps().size() == 2; }, 5000));
    // An apostrophe typed never reaches the box.
    QTest::keyClicks(list->Edit1, QStringLiteral("O'B"));
    // The apostrophe keystroke is dropped, so "O'B" arrives as "OB".
    EXPECT_EQ(list->Edit1->text(), QStringLiteral("OB"));
}

TEST_F(MacListaWindow, ThreeClicksOnATitleMarkPlusMinusNone)
{
    device(user("Kowalski"), "10.0.0.1");
    list->show();
    // The IP column starts sorted ascending; its title gets a + and is painted red.
    EXPECT_EQ(title(0), QStringLiteral("IP+"));
    EXPECT_EQ(list->DBGrid1->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    const QHeaderView* header = list->DBGrid1->horizontalHeader();
    // Clicks five pixels inside the first section at mid-height; each click moves IP on through -,
    // no mark, and + again.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(title(0), QStringLiteral("IP-"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(title(0), QStringLiteral("IP"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(title(0), QStringLiteral("IP+"));
    // Column 5 is the type column. Clicking it moves the mark there, and the statement ends with
    // the same clause as the TypeAfterIpKeepsTheOtherOctets sort case.
    list->TitleClick(5);
    EXPECT_EQ(title(5), QStringLiteral("Typ+"));
    EXPECT_EQ(title(0), QStringLiteral("IP"));
    EXPECT_TRUE(list->CurrentStatement().Sql.endsWith(
        QStringLiteral(" order by TU_NAZWA ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC")));
}

TEST_F(MacListaWindow, InactiveRowsGreyFlaggedRedInactiveOwnerStruckOut)
{
    const int active = user("Aktywny");
    const int future = user("Przyszly", QDate::currentDate().addDays(10).toString(Qt::ISODate));
    device(active, "10.0.0.1");
    device(active, "10.0.0.2", 0, {{"M_CZYZAZNACZONE", 1}});
    device(future, "10.0.0.3");
    list->show();
    const QAbstractItemModel* m = list->DBGrid1->model();
    // Column 1 carries the row colour and column 2 the strike-out font of the owner.
    const auto colour = [m](int row) { return m->index(row, 1).data(Qt::ForegroundRole).value<QColor>(); };
    const auto struck = [m](int row) {
        return m->index(row, 2).data(Qt::FontRole).value<QFont>().strikeOut();
    };
    // Row 0 is active and has no colour, row 1 is flagged and red, and row 2 belongs to the future
    // owner and is grey. Only column 2 of that row is struck out.
    EXPECT_FALSE(colour(0).isValid());
    EXPECT_EQ(colour(1), QColor(Qt::red));
    EXPECT_EQ(colour(2), BlendColors(Qt::gray, Qt::white, 1, 1));
    EXPECT_FALSE(struck(0));
    EXPECT_TRUE(struck(2));
    EXPECT_FALSE(m->index(2, 1).data(Qt::FontRole).value<QFont>().strikeOut());
    // With the inactive box checked, only the future owner's device is left.
    list->CheckBoxNieaktywne->click();
    EXPECT_EQ(shownIps(), QStringList{"10.0.0.3"});

    QDir().mkpath(TestOutputDir(QStringLiteral("mac-devices")));
    // Unchecks the box to show all rows again, then saves a picture of the window at a fixed size
    // with the first row selected.
    list->CheckBoxNieaktywne->click();
    list->resize(1280, 480);
    list->DBGrid1->selectRow(0);
    EXPECT_TRUE(
        list->grab().save(TestOutputDir(QStringLiteral("mac-devices")) + QStringLiteral("/lista.png")));
}

TEST_F(MacListaWindow, EnterEditsThroughTheHookAndTheCardButtonShowsTheOwner)
{
    const int a = user("Kowalski"), b = user("Nowak");
    device(a, "10.0.0.1");
    const int d2 = device(b, "10.0.0.2");
    list->show();
    list->DBGrid1->selectRow(1);
    QTest::keyClick(list->DBGrid1, Qt::Key_Return);
    ASSERT_EQ(m_edits.size(), 1);
    EXPECT_EQ(m_edits[0], std::pair(d2, b));
    // Re-read on the same device.
    EXPECT_EQ(list->CurrentKey(), d2);
    list->KartaBtn->click();
    // The card button passes the owner of the current row to the card hook.
    EXPECT_EQ(m_cards, QList<int>{b});
}

TEST_F(MacListaWindow, ShowingDropsANameNoDeviceHasAndPresetChecksThePoint)
{
    const int u = user("Nowak");
    const int p = point("AP_1");
    point("APX1");
    device(u, "10.0.0.1", p);
    device(u, "10.0.0.2", 0);
    // Preset before showing: on show, the box is checked and the point's name is selected, so only
    // its device is listed.
    list->PresetConnectedTo(p);
    list->show();
    EXPECT_TRUE(list->CheckBoxPodlaczone->isChecked());
    EXPECT_EQ(list->DeviceName(), QStringLiteral("AP_1"));
    EXPECT_EQ(shownIps(), QStringList{"10.0.0.1"});
    EXPECT_EQ(list->ComboBoxInfra->count(), 3); // both names and the empty line
    list->hide();
    // Renamed while hidden, so the remembered name "AP_1" no longer matches any point when the
    // window shows again.
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_NAZWA='AP-1' where INF_INDEX=:p1"), {p});
    list->show();
    // The stale name is dropped: the box is cleared, the name is emptied, and both devices are
    // listed.
    EXPECT_FALSE(list->CheckBoxPodlaczone->isChecked());
    EXPECT_TRUE(list->DeviceName().isEmpty());
    EXPECT_EQ(shownIps().size(), 2);
    // The empty name chosen with the box checked: devices with no point.
    list->CheckBoxPodlaczone->click();
    EXPECT_EQ(shownIps(), QStringList{"10.0.0.2"});
}

TEST_F(MacListaWindow, MoveSendsTheShownDevicesToTheExactlyNamedPoint)
{
    const int u = user("Nowak");
    const int underscore = point("AP_1");
    const int x = point("APX1");
    // Raises AP_1's index by 100, as in the statement test.
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_INDEX=INF_INDEX+100 where INF_INDEX=:p1"),
                   {underscore});
    device(u, "10.0.0.1", x);
    device(u, "10.0.0.2", x);
    device(u, "10.0.0.3", 0);
    list->PresetConnectedTo(x);
    list->show();
    ASSERT_EQ(shownIps().size(), 2);
    bool asked = false;
    // Records whether the confirmation asked exactly this question, and still answers Yes.
    TMD::SetTestHook([&](const TMD::Shown& s) {
        asked = s.text == QStringLiteral("Czy zmienić miejsce podłączenia urządzeń widocznych w tabeli?");
        return mrYes;
    });
    // The zero timer fires once the click below has opened the move window and events run again,
    // so the lambda acts on the open window. The window shows the current point's name; the target
    // is picked by exact text and then confirmed.
    QTimer::singleShot(0, [this] {
        TFormMacListaPrzenies* w = list->MoveWindow();
        EXPECT_EQ(w->LabelInfo->text(), QStringLiteral("APX1"));
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(QStringLiteral("AP_1")));
        w->WykonajBtn->click();
    });
    list->PrzeniesBtn->click();
    EXPECT_TRUE(asked);
    // Both shown devices now sit on AP_1's new index and none remain on APX1. The device with no
    // point was not shown, so it stays where it was.
    EXPECT_EQ(ipsOn(underscore + 100), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_TRUE(ipsOn(x).isEmpty());
    EXPECT_EQ(ipsOn(0), QStringList{"10.0.0.3"});
    // Re-read: the list on "APX1" is empty now.
    EXPECT_TRUE(shownIps().isEmpty());

    // "Anuluj" and "Nie" change nothing.
    list->CheckBoxPodlaczone->click();
    // Cancel closes the move window without moving. After that, a No to the confirmation also
    // leaves the devices where they are, as the final check on point 0 shows.
    QTimer::singleShot(0, [this] { list->MoveWindow()->AnulujBtn->click(); });
    list->PrzeniesBtn->click();
    TMD::SetTestHook([](const TMD::Shown&) { return mrNo; });
    QTimer::singleShot(0, [this] { list->MoveWindow()->WykonajBtn->click(); });
    list->PrzeniesBtn->click();
    EXPECT_EQ(ipsOn(0), QStringList{"10.0.0.3"});
}

TEST_F(MacListaWindow, MoveWindowForgetsASuspendedPointAndAnEmptyNameMovesToNoPoint)
{
    const int u = user("Nowak");
    const int p = point("Stary", 1);
    device(u, "10.0.0.1");
    list->show();
    // The suspended point can be chosen the first time; with the default Yes answer the one shown
    // device moves there, and the window keeps that index.
    QTimer::singleShot(0, [this] {
        TFormMacListaPrzenies* w = list->MoveWindow();
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(QStringLiteral("Stary")));
        w->WykonajBtn->click();
    });
    list->PrzeniesBtn->click();
    EXPECT_EQ(list->MoveWindow()->TargetInfraIndex, p);
    EXPECT_EQ(ipsOn(p), QStringList{"10.0.0.1"});
    // Shown again, the window does not offer the suspended point it kept.
    QString offered = QStringLiteral("?");
    // The second time the window opens with an empty choice, and confirming it moves the device to
    // index 0, meaning no point.
    QTimer::singleShot(0, [this, &offered] {
        TFormMacListaPrzenies* w = list->MoveWindow();
        offered = w->ComboBox1->currentText();
        w->WykonajBtn->click();
    });
    list->PrzeniesBtn->click();
    EXPECT_EQ(offered, QString());
    EXPECT_EQ(list->MoveWindow()->TargetInfraIndex, 0);
    EXPECT_EQ(ipsOn(0), QStringList{"10.0.0.1"});
}

TEST_F(MacListaWindow, SmsButtonHandsTheOwnersOfTheShownDevicesToTheSmsWindow)
{
    const int a = user("Kowalski", QStringLiteral("2020-01-01"), "600100200");
    const int b = user("Nowak", QStringLiteral("2020-01-01"), "600100300");
    device(a, "10.0.0.1");
    device(b, "10.0.0.2");
    list->show();
    // Searches for Nowak directly through the timer slot, so only b's device is shown.
    list->Edit1->setText(QStringLiteral("Nowak"));
    list->TimerSzukajTimer();
    QString countSql, listSql;
    bool bulk = false;
    // Reads the SMS window's bulk statements and mode while it is open, then closes it with
    // reject.
    QTimer::singleShot(0, [&] {
        TFormWyslijSms* w = FormWyslijSms();
        countSql = w->BulkCountSql;
        listSql = w->BulkListSql;
        bulk = w->BulkMode;
        w->reject();
    });
    list->SmsBtn->click();
    EXPECT_TRUE(bulk);
    // Once the window closes, bulk mode is off again.
    EXPECT_FALSE(FormWyslijSms()->BulkMode);
    // One owner is counted, and the first value the list statement yields is b's index.
    EXPECT_EQ(S()->GetQueryValueAsInteger(countSql), 1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(listSql), b);
}

} // namespace
