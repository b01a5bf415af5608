// The subscriber grid's statement: search words, groups, state, filters,
// range and sort, the published selection, and the title-click cycle.
#include "core/GlownyUserQuery.h"

#include "core/Query.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Fixed date passed as today to BuildUserQuery and UserRowLook, so bound date arguments and row
// colours come out the same on every run; the database fixture below uses the real current date
// instead, since it compares only row keys.
const QDate kToday(2025, 6, 30);

// Builds a filter whose sort is the one reached by clicking the named titles in turn through
// UserGridTitleClick; the column index is always 0 because only the field names reach the
// statement text. For example, {"U_SALDO", "U_SALDO"} gives the descending case below.
TUserFilter SortedBy(std::initializer_list<const char*> clicks)
{
    TUserFilter f;
    for (const char* field : clicks)
        UserGridTitleClick(f.Sort, 0, QLatin1String(field));
    return f;
}

} // namespace

TEST(UserQueryText, OrderLimitAndSelectionParts)
{
    // One row of the table: rule labels the failure output, and order and limit are the exact
    // texts expected in the built query's Order and Limit parts, blanks included.
    struct Case
    {
        const char* rule;
        TUserFilter filter;
        const char* order;
        const char* limit;
    };
    // Ten rows starting at the eleventh: the expected " LIMIT 10,10" shows the first row is
    // counted from 1 and turned into a zero-based offset, 11 - 1 = 10.
    TUserFilter range;
    range.Range = true;
    range.RangeFirst = QStringLiteral("11");
    range.RangeCount = QStringLiteral("10");
    // badFirst and badCount each spoil one field of the valid range; the expected texts show an
    // unreadable first row falling back to offset 1 and an unreadable count falling back to 1 row,
    // written as " LIMIT 10, 1" with its blank.
    TUserFilter badFirst = range;
    badFirst.RangeFirst = QStringLiteral("x");
    TUserFilter badCount = range;
    badCount.RangeCount = QString();
    // An ascending sort whose only field is not a column name; the expected empty Order shows that
    // such a field is dropped, not pasted into the statement.
    TUserFilter injected;
    injected.Sort.Order = 1;
    injected.Sort.Fields = {QStringLiteral("U_SALDO; drop table Userdb"), QString(), QString(), QString()};
    // The expected orders show that a plain column is followed by U_NAZWISKO ASC, U_IMIE ASC as
    // tie-breakers, and that a composite column expands into its parts, all in one direction. The
    // name column adds no tie-breakers of its own. After the name column and then U_SALDO, U_SALDO
    // takes the first place and the name column's second part, U_IMIE, stays behind it before the
    // tie-breakers.
    const Case cases[] = {
        {"fresh start is unsorted", TUserFilter{}, "", ""},
        {"a plain column adds the name order", SortedBy({"U_SALDO"}),
         " order by U_SALDO ASC, U_NAZWISKO ASC, U_IMIE ASC ", ""},
        {"second click descends", SortedBy({"U_SALDO", "U_SALDO"}),
         " order by U_SALDO DESC, U_NAZWISKO ASC, U_IMIE ASC ", ""},
        {"third click unsorts", SortedBy({"U_SALDO", "U_SALDO", "U_SALDO"}), "", ""},
        {"name column sorts by its parts", SortedBy({"vU_NazwiskoImie"}),
         " order by U_NAZWISKO ASC, U_IMIE ASC", ""},
        {"name column cycles", SortedBy({"vU_NazwiskoImie", "vU_NazwiskoImie"}),
         " order by U_NAZWISKO DESC, U_IMIE DESC", ""},
        {"street column cycles", SortedBy({"vU_ADR_UlicaNr", "vU_ADR_UlicaNr"}),
         " order by U_ADR_ULICA DESC, U_ADR_NRDOMU DESC, U_ADR_NRLOKALU DESC, U_NAZWISKO ASC, U_IMIE ASC ",
         ""},
        {"bandwidth column cycles", SortedBy({"vU_DownUpAll", "vU_DownUpAll"}),
         " order by U_PASMODOWNLOADDZIEN DESC, U_PASMOUPLOADDZIEN DESC, U_PASMODOWNLOADNOC DESC, "
         "U_PASMOUPLOADNOC "
         "DESC, U_NAZWISKO ASC, U_IMIE ASC ",
         ""},
        {"later fields stay after a composite column", SortedBy({"vU_NazwiskoImie", "U_SALDO"}),
         " order by U_SALDO ASC, U_IMIE ASC, U_NAZWISKO ASC, U_IMIE ASC ", ""},
        {"a sort field that is no column name is left out", injected, "", ""},
        {"range from row 11, ten rows", range, "", " LIMIT 10,10"},
        {"unreadable first row", badFirst, "", " LIMIT 1,10"},
        {"unreadable row count", badCount, "", " LIMIT 10, 1"},
    };
    // Besides the two parts, each case checks that Sql ends with Where + Order + Limit, so the
    // three parts are appended in that order with nothing after them.
    for (const Case& c : cases) {
        const TUserQuery q = BuildUserQuery(c.filter, kToday);
        EXPECT_EQ(q.Order, QString::fromLatin1(c.order)) << c.rule;
        EXPECT_EQ(q.Limit, QString::fromLatin1(c.limit)) << c.rule;
        EXPECT_TRUE(q.Sql.endsWith(q.Where + q.Order + q.Limit)) << c.rule;
    }
}

// Repeated clicks on one title cycle through ascending, descending and unsorted, then ascending
// again, and Column records the clicked index every time.
TEST(UserQueryText, TitleSignsFollowTheCycle)
{
    TUserSort s;
    const char* expected[] = {"+", "-", "", "+"};
    for (const char* sign : expected) {
        UserGridTitleClick(s, 7, QStringLiteral("U_SALDO"));
        EXPECT_EQ(SortSign(s.Order), QLatin1String(sign));
        EXPECT_EQ(s.Column, 7);
    }
    // At this point U_SALDO is ascending again; if a click on another title carried on its cycle
    // it would show "-", but it starts that column at "+".
    UserGridTitleClick(s, 0, QStringLiteral("U_NRKLIENTA"));
    EXPECT_EQ(SortSign(s.Order), QStringLiteral("+")) << "another column starts ascending";
}

TEST(UserQueryText, WhereClauses)
{
    // contains is a fragment expected somewhere in the Where text, with its blanks and CR LF
    // breaks exactly as emitted, and args is the number of bound values the query carries.
    struct Case
    {
        const char* rule;
        std::function<void(TUserFilter&)> set;
        const char* contains;
        int args;
    };
    // With nothing set, waiting-room rows are hidden; State 3 shows only them. State 1 binds
    // today's date twice: activation not after today (:p1) and deactivation either zero or after
    // today (:p2). The last case shows that the special search text "a tauron.show" replaces the
    // word search with a length test on UADD_TAURONBSA, binds nothing, opens the clause with "
    // where " and still keeps the waiting-room exclusion after it.
    const Case cases[] = {
        {"waiting room is hidden unless asked for", [](TUserFilter&) {}, " AND (U_POCZEKALNIA <> 1)\r\n", 0},
        {"waiting room only", [](TUserFilter& f) { f.State = 3; }, " AND (U_POCZEKALNIA = 1)\r\n", 0},
        {"active on today's date", [](TUserFilter& f) { f.State = 1; },
         " AND (((U_DATAAKTYWACJI<>'0000-00-00') AND ( U_DATAAKTYWACJI <=:p1 )) AND (( U_DATADEAKTYWACJI = 0 "
         ") OR "
         "(U_DATADEAKTYWACJI >:p2)))\r\n",
         2},
        {"groups shown",
         [](TUserFilter& f) {
             // In show mode the ids are OR-ed within each group column and the columns are OR-ed
             // together; the fragment shows the first two columns.
             f.GroupIds = {3, 7};
         },
         " AND(   (U_GRUPA1=3\r\n OR U_GRUPA1=7) \r\n OR  (U_GRUPA2=3\r\n OR U_GRUPA2=7) ", 0},
        {"groups excluded",
         [](TUserFilter& f) {
             // In exclude mode each column must differ from every id, with the tests joined by
             // AND; the closing brackets after U_GRUPA10 show it is the last group column tested.
             f.GroupIds = {3, 7};
             f.GroupShowMode = false;
         },
         " (U_GRUPA10<>3\r\n AND U_GRUPA10<>7)   )\r\n", 0},
        {"arrears of the blocked",
         [](TUserFilter& f) {
             // ZalegleKind 1 adds the blocked test to the arrears test, so both conditions must
             // hold.
             f.Zalegle = true;
             f.ZalegleKind = 1;
         },
         " AND ( U_SALDOZALEGLE > 0 ) \r\n AND ( U_BLOKUJ > 0 ) \r\n", 0},
        {"not a company",
         [](TUserFilter& f) {
             // FirmaNegacja turns the company test into U_CZYFIRMA = 0.
             f.Firma = true;
             f.FirmaNegacja = true;
         },
         " AND ( U_CZYFIRMA = 0 ) \r\n", 0},
        {"company is its key, bound",
         [](TUserFilter& f) {
             // The company key is bound as :p1 rather than written into the text, which is why
             // this case has exactly one argument.
             f.Podmiot = true;
             f.PodmiotId = 2;
         },
         " AND ( U_PODMIOT = :p1 ) ", 1},
        {"geo set by hand",
         [](TUserFilter& f) {
             // GeoKind 2 picks the rows whose coordinates were set by hand.
             f.Geo = true;
             f.GeoKind = 2;
         },
         " AND U_WSPGEORECZNIE=1 \r\n", 0},
        {"one word in 51 expressions", [](TUserFilter& f) { f.Search = QStringLiteral("kot"); },
         " AND (  ( (U_IMIE  LIKE :p1) \r\n OR (U_NAZWISKO  LIKE :p2)\r\n", 51},
        {"excluded words",
         [](TUserFilter& f) {
             // Each word is tried against 51 expressions, each with its own placeholder, so two
             // words bind 2 × 51 = 102 values. The second word's block starts at :p52, and with
             // ExcludeWords its expressions become NOT LIKE joined by AND. In the date case, :p44
             // is the 44th expression, a date column formatted as text so that a partial date such
             // as "2025-" can match.
             f.Search = QStringLiteral("kot pies");
             f.ExcludeWords = true;
         },
         " AND ( (U_IMIE NOT LIKE :p52) \r\n AND (U_NAZWISKO NOT LIKE :p53)\r\n", 102},
        {"dates are searched as text", [](TUserFilter& f) { f.Search = QStringLiteral("2025-"); },
         " OR (DATE_FORMAT(U_DATADODANIA, '%Y-%m-%d')  LIKE :p44)\r\n", 51},
        {"only the sorted column",
         [](TUserFilter& f) {
             // SortedColumnOnly narrows the search to the single field in SortedColumnField, so
             // the word is matched by one expression and binds one value instead of 51.
             f.Search = QStringLiteral("kot");
             f.SortedColumnOnly = true;
             f.SortedColumnField = QStringLiteral("U_TEL1");
             f.Sort.Order = 1;
         },
         " AND (  ( (U_TEL1  LIKE :p1))\r\n ) ", 1},
        {"wholesale orders", [](TUserFilter& f) { f.Search = QStringLiteral("a tauron.show"); },
         " where (length(UADD_TAURONBSA)>5  )  AND (U_POCZEKALNIA <> 1)", 0},
    };
    // Each case starts from a default filter, so anything its lambda leaves alone keeps its
    // default, including the waiting-room exclusion.
    for (const Case& c : cases) {
        TUserFilter f;
        c.set(f);
        const TUserQuery q = BuildUserQuery(f, kToday);
        // On failure the whole Where text is printed, so it can be compared with the fragment by
        // eye.
        EXPECT_TRUE(q.Where.contains(QString::fromUtf8(c.contains))) << c.rule << "\n"
                                                                     << q.Where.toStdString();
        EXPECT_EQ(int(q.Args.size()), c.args) << c.rule;
    }
}

// Each pattern is the word wrapped in %, with %, _ and the backslash escaped by a backslash. The
// apostrophe stays as typed because the text is bound, not quoted. A leading double quote makes
// the rest one word, keeps its blank and is itself dropped.
TEST(UserQueryText, SearchTextIsBoundAndItsWildcardsAreLiteral)
{
    const struct
    {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"O'Brien", "%O'Brien%"},       {"50%", "%50\\%%"}, {"a_b", "%a\\_b%"}, {"c:\\x", "%c:\\\\x%"},
        {"\"jan kowal", "%jan kowal%"}, // a phrase: one word with its blank
    };
    for (const auto& c : cases) {
        TUserFilter f;
        f.Search = QString::fromUtf8(c.text);
        const TUserQuery q = BuildUserQuery(f, kToday);
        // Exactly 51 arguments shows that each of these texts counts as one word, the quoted
        // phrase included.
        ASSERT_EQ(q.Args.size(), 51u) << c.text;
        EXPECT_EQ(q.Args.front().textValue(), QString::fromUtf8(c.pattern)) << c.text;
        EXPECT_FALSE(q.Sql.contains(QString::fromUtf8(c.text)))
            << "the text never reaches the SQL: " << c.text;
    }
    TUserFilter two;
    // Two blanks split the text into three words with an empty one in the middle. Its pattern "%%"
    // is the first of the second block, index 51, and the three words bind 3 × 51 = 153 values.
    two.Search = QStringLiteral("a  b"); // two blanks: an empty word matching anything not null
    const TUserQuery q = BuildUserQuery(two, kToday);
    ASSERT_EQ(q.Args.size(), 153u);
    EXPECT_EQ(q.Args[51].textValue(), QStringLiteral("%%"));
}

// UserIdListText always appends 0 and keeps the given keys in their order, so the published list
// is never empty: no keys gives " in (0) ", and 5, 2 gives " in (5,2,0) ".
TEST(UserQueryText, SelectionOfAnEmptyResultHoldsOnlyZero)
{
    EXPECT_EQ(UserIdListText({}), QStringLiteral(" in (0) "));
    EXPECT_EQ(UserWhereText(UserIdListText({})), QStringLiteral(" WHERE U_INDEX in (0) "));
    EXPECT_EQ(UserIdListText({QStringLiteral("5"), QStringLiteral("2")}), QStringLiteral(" in (5,2,0) "));
}

// An invalid QColor() means the row keeps the grid's own colour. Half yellow is the average of the
// window colour and the blocked yellow: white (255,255,255) with (255,221,102) gives
// (255,238,178), rounding 178.5 down.
TEST(UserRowLook, Colours)
{
    const QColor window(255, 255, 255);
    struct Case
    {
        const char* rule;
        TUserRowData row;
        QColor background;
        QColor font;
    };
    TUserRowData active;
    // A past activation date makes an active row; the default TUserRowData, with no activation
    // date, is shown with a silver font.
    active.DataAktywacji = QDate(2020, 1, 1);
    TUserRowData notify = active;
    notify.Powiadamiaj = true;
    TUserRowData block = notify;
    block.Blokuj = true;
    TUserRowData ticked = active;
    ticked.Zaznacz = true;
    TUserRowData ended = active;
    // A deactivation dated today already counts as ended, so the font turns silver.
    ended.DataDeaktywacji = kToday;
    TUserRowData reminder = notify;
    reminder.TerminarzData = kToday;
    TUserRowData waitingNew;
    waitingNew.Poczekalnia = true;
    // Days in the waiting room are counted with today included: added two days before today counts
    // as three days, and 49 days before counts as 50.
    waitingNew.DataDodania = kToday.addDays(-2);
    TUserRowData waitingLong = waitingNew;
    waitingLong.DataDodania = kToday.addDays(-49); // e = 50: half orange
    const Case cases[] = {
        {"plain active row", active, QColor(), QColor()},
        {"notified: half yellow", notify, QColor(255, 238, 178), QColor()},
        {"blocked: yellow", block, QColor(255, 221, 102), QColor()},
        {"ticked on the card: red", ticked, QColor(), QColor(255, 0, 0)},
        {"deactivated today: silver", ended, QColor(), QColor(192, 192, 192)},
        {"no activation date: silver", TUserRowData{}, QColor(), QColor(192, 192, 192)},
        {"reminder due on a notified row", reminder, QColor(212, 206, 85), QColor()},
        {"three days in the waiting room: white", waitingNew, QColor(255, 255, 255), QColor()},
        {"fifty days: half orange", waitingLong, QColor(255, 192, 160), QColor()},
    };
    for (const Case& c : cases) {
        // The window colour is passed in so that the half colours can be mixed against it; failure
        // output prints the colour name actually produced.
        const TUserRowLook look = UserRowLook(c.row, kToday, window);
        EXPECT_EQ(look.Background, c.background) << c.rule << " " << look.Background.name().toStdString();
        EXPECT_EQ(look.Font, c.font) << c.rule << " " << look.Font.name().toStdString();
    }
}

// ---------------------------------------------------------------- on real rows

class UserQueryDb : public DbTest
{
protected:
    // Five subscribers, all activated on 2020-01-01: row 5 is in the waiting room, and rows 3 and
    // 5 have group 0, so they belong to neither group. Rows 3 and 4 share a surname and a city,
    // and their notes "rabat 50%" and "rabat 500" tell a literal percent sign from a wildcard.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        S()->ExecQuery(
            QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA) values (1, 'Bloki'), (2, 'Domy')"));
        struct Row
        {
            int id;
            const char* nazwisko;
            const char* imie;
            const char* miasto;
            const char* notatka;
            int grupa;
            int poczekalnia;
        };
        const Row rows[] = {
            {1, "Kowalski", "Jan", "Kraków", "", 1, 0},
            {2, "O'Brien", "Anna", "Gdańsk", "", 2, 0},
            {3, "Nowak", "Ewa", "Poznań", "rabat 50%", 0, 0},
            {4, "Nowak", "Piotr", "Poznań", "rabat 500", 1, 0},
            {5, "Zieliński", "Adam", "Kraków", "", 0, 1},
        };
        // U_NRKLIENTA is 100 + id, so sorting by client number lists the rows in id order.
        for (const Row& r : rows)
            S()->ExecQuery(
                QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE, "
                               "U_ADR_MIEJSCOWOSC, U_NOTATKA, U_GRUPA1, U_POCZEKALNIA, U_DATAAKTYWACJI) "
                               "values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, '2020-01-01')"),
                {r.id, 100 + r.id, r.nazwisko, r.imie, r.miasto, r.notatka, r.grupa, r.poczekalnia});
    }

    // Builds the statement, applies it to a fresh query, opens it and collects the distinct
    // U_INDEX keys. It sorts them so cases compare sets, while any range in the filter has already
    // cut the rows in the statement's own order.
    QList<int> shown(const TUserFilter& f)
    {
        TQuery q;
        ApplyUserQuery(q, BuildUserQuery(f, QDate::currentDate()));
        q.Open();
        QList<int> ids;
        for (const QString& id : DistinctKeys(q, QStringLiteral("U_INDEX")))
            ids << id.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(UserQueryDb, FiltersOnRealRows)
{
    struct Case
    {
        const char* rule;
        std::function<void(TUserFilter&)> set;
        QList<int> ids;
    };
    // "N_wak" finding nobody shows _ is no one-character wildcard, since it would otherwise match
    // Nowak. "50%" finds row 3 but not "rabat 500". The phrase "rabat 50" finds both, because
    // "rabat 500" contains it. Two words must each match some column, not necessarily the same
    // one: Jan is a first name and Kraków a town.
    const Case cases[] = {
        {"everybody but the waiting room", [](TUserFilter&) {}, {1, 2, 3, 4}},
        {"an apostrophe searches literally",
         [](TUserFilter& f) { f.Search = QStringLiteral("O'Brien"); },
         {2}},
        {"a percent sign searches literally", [](TUserFilter& f) { f.Search = QStringLiteral("50%"); }, {3}},
        {"an underscore searches literally", [](TUserFilter& f) { f.Search = QStringLiteral("N_wak"); }, {}},
        {"two words must both match", [](TUserFilter& f) { f.Search = QStringLiteral("Nowak Piotr"); }, {4}},
        {"words matched in different columns",
         [](TUserFilter& f) { f.Search = QStringLiteral("Jan Kraków"); },
         {1}},
        {"excluded word",
         [](TUserFilter& f) {
             // The rows named Nowak, 3 and 4, are dropped, and row 5 stays hidden in the waiting
             // room, leaving {1, 2}.
             f.Search = QStringLiteral("Nowak");
             f.ExcludeWords = true;
         },
         {1, 2}},
        {"a phrase keeps its blank", [](TUserFilter& f) { f.Search = QStringLiteral("\"rabat 50"); }, {3, 4}},
        {"waiting room", [](TUserFilter& f) { f.State = 3; }, {5}},
        {"group shown", [](TUserFilter& f) { f.GroupIds = {1}; }, {1, 4}},
        {"group excluded",
         [](TUserFilter& f) {
             // Excluding groups 1 and 2 leaves rows 3 and 5, and row 5 is hidden by the waiting
             // room.
             f.GroupIds = {1, 2};
             f.GroupShowMode = false;
         },
         {3}},
        {"range of two from the second row",
         [](TUserFilter& f) {
             // Sorting by client number fixes the order 1, 2, 3, 4; starting at the second row and
             // taking two gives LIMIT 1,2, which yields ids 2 and 3.
             UserGridTitleClick(f.Sort, 0, QStringLiteral("U_NRKLIENTA"));
             f.Range = true;
             f.RangeFirst = QStringLiteral("2");
             f.RangeCount = QStringLiteral("2");
         },
         {2, 3}},
        {"a company nobody belongs to finds nobody",
         [](TUserFilter& f) {
             // No row has company key 7, so the bound test matches nothing.
             f.Podmiot = true;
             f.PodmiotId = 7;
         },
         {}},
    };
    for (const Case& c : cases) {
        TUserFilter f;
        c.set(f);
        EXPECT_EQ(shown(f), c.ids) << c.rule;
    }
}

// Two words that no row holds give an empty result; DistinctKeys then returns no keys, and the
// published selection is still the valid list holding only 0.
TEST_F(UserQueryDb, EmptyResultPublishesOnlyZero)
{
    TUserFilter f;
    f.Search = QStringLiteral("nikogo takiego");
    TQuery q;
    ApplyUserQuery(q, BuildUserQuery(f, QDate::currentDate()));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 0);
    const QString list = UserIdListText(DistinctKeys(q, QStringLiteral("U_INDEX")));
    EXPECT_EQ(list, QStringLiteral(" in (0) "));
    EXPECT_EQ(UserWhereText(list), QStringLiteral(" WHERE U_INDEX in (0) "));
}

TEST_F(UserQueryDb, RowsAreNumberedAndTicksToggle)
{
    TUserFilter f;
    // Sorting by client number makes the first opened row U_INDEX 1.
    UserGridTitleClick(f.Sort, 0, QStringLiteral("U_NRKLIENTA"));
    TQuery q;
    ApplyUserQuery(q, BuildUserQuery(f, QDate::currentDate()));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), 1);

    // The second argument is the state the row is taken to have: false ticks it and true unticks
    // it. After the toggles only row 3 is ticked; ticking 1 and 4 through a WHERE text gives 3,
    // and unticking 3 leaves 2.
    ToggleUserTick(2, false);
    ToggleUserTick(3, false);
    EXPECT_EQ(CountTickedUsers(), 2);
    ToggleUserTick(2, true);
    EXPECT_EQ(CountTickedUsers(), 1) << "a ticked row is unticked";
    TickUsers(UserWhereText(UserIdListText({QStringLiteral("1"), QStringLiteral("4")})), true);
    EXPECT_EQ(CountTickedUsers(), 3);
    TickUsers(UserWhereText(UserIdListText({QStringLiteral("3")})), false);
    EXPECT_EQ(CountTickedUsers(), 2);
    ClearAllUserTicks();
    EXPECT_EQ(CountTickedUsers(), 0);
}
