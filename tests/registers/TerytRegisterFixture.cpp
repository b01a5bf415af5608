/*
 * Builds a small TERYT register in the test database. SetUp runs the base setup and installs a
 * TData owned by m_data, reachable through Data and marked as having the register. It then empties
 * six register tables and refills them with two voivodeships, their localities, streets, locality
 * kinds and address points. The Add* helpers insert subscriber and node rows whose TER columns are
 * empty, and UserText and NodeText read one column back. TearDown undoes SetUp in reverse order.
 */
#include "tests/registers/TerytRegisterFixture.h"

#include "core/DedicatedSession.h"

void TerytRegisterTest::SetUp()
{
    ContractDbTest::SetUp();
    // If the base setup already failed, stop before writing register rows into a database that may
    // not be usable.
    if (HasFatalFailure()) return;
    m_data = std::make_unique<TData>();
    // Data points at the object m_data owns. TerytAvailable tells code reading Data that the
    // register is loaded.
    Data = m_data.get();
    Data->TerytAvailable = true;
    TDedicatedSession* s = S();
    // Deleting first gives each test the same six tables whatever an earlier run left behind.
    for (const char* t : {"terc", "simc", "ulic", "wmrodz", "pa", "pa_woj"})
        s->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
    // Columns are woj, pow, gmi, rodz_gmi, name and kind. An empty pow and gmi make a voivodeship
    // row, and an empty gmi alone makes a powiat row.
    const char* terc[][6] = {{"10", "", "", "", "ŁÓDZKIE", "województwo"},
                             {"10", "02", "", "", "kutnowski", "powiat"},
                             {"10", "02", "01", "1", "Kutno", "gmina miejska"},
                             {"10", "02", "02", "2", "Krzyżanów", "gmina wiejska"},
                             {"14", "", "", "", "MAZOWIECKIE", "województwo"},
                             {"14", "65", "", "", "Warszawa", "miasto stołeczne, na prawach powiatu"},
                             {"14", "65", "01", "1", "Warszawa", "gmina miejska, miasto stołeczne"},
                             {"14", "65", "08", "8", "Mokotów", "dzielnica"}};
    // One counter feeds the first column of every insert below, so ids never repeat across tables:
    // terc gets 1–8, simc 9–12, ulic 13–21, wmrodz 22–24 and pa 25–30.
    int id = 0;
    for (const auto& r : terc)
        s->ExecQuery(
            QStringLiteral("insert into terc values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, '2025-01-01')"),
            {++id, r[0], r[1], r[2], r[3], QString::fromUtf8(r[4]), QString::fromUtf8(r[5])});
    // woj, pow, gmi, rodz_gmi, rm, name, sym
    const char* simc[][7] = {{"10", "02", "01", "1", "96", "Kutno", "0976712"},
                             {"10", "02", "02", "2", "01", "Wola Kutnowska", "0976800"},
                             {"14", "65", "01", "1", "96", "Warszawa", "0918123"},
                             {"14", "65", "08", "8", "95", "Mokotów", "0918200"}};
    for (const auto& r : simc)
        s->ExecQuery(
            QStringLiteral("insert into simc values (:p1, :p2, :p3, :p4, :p5, :p6, '1', :p7, :p8, :p9, "
                           "'2025-01-01')"),
            {++id, r[0], r[1], r[2], r[3], r[4], QString::fromUtf8(r[5]), r[6], r[6]});
    // The Kutno streets include an apostrophe, a name that starts with digits and a "pl." prefix
    // besides "ul.".
    const char* ulic[][3] = {{"0976712", "20001", "ul. Henryka Sienkiewicza"},
                             {"0976712", "20002", "ul. Adama Mickiewicza"},
                             {"0976712", "20003", "ul. Polna"},
                             {"0976712", "20004", "ul. Williama O'Briena"},
                             {"0976712", "20005", "ul. 50-lecia"},
                             {"0976712", "20006", "ul. Tadeusza Kościuszki"},
                             {"0976712", "20007", "pl. Wolności"},
                             {"0918123", "12345", "ul. Marszałkowska"},
                             {"0918200", "30001", "ul. Puławska"}};
    for (const auto& r : ulic) {
        const QString sym = QLatin1String(r[0]);
        // A street's TERC codes come from its locality symbol. Symbols starting 0976 get 10/02/01
        // (Kutno); all others get 14/65/01. So Mokotów's "0918200" is stored under gmina 01, not
        // the 08 its simc row has.
        const bool kutno = sym.startsWith(QLatin1String("0976"));
        s->ExecQuery(
            QStringLiteral("insert into ulic values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, '2025-01-01', :p8)"),
            {++id, kutno ? "10" : "14", kutno ? "02" : "65", kutno ? "01" : "01", "1", sym, r[1],
             QString::fromUtf8(r[2])});
    }
    // These rm codes are the ones the simc rows use in their fifth column: 96, 95 and 01.
    for (const auto& [rm, name] :
         {std::pair{"96", "miasto"}, std::pair{"95", "dzielnica m. st. Warszawy"}, std::pair{"01", "wieś"}})
        s->ExecQuery(QStringLiteral("insert into wmrodz values (:p1, :p2, :p3, '2025-01-01')"),
                     {++id, rm, QString::fromUtf8(name)});
    // Address points: three on Sienkiewicza, one on Polna, two in the village without streets.
    const char* pa[][4] = {{"1002011", "976712", "20001", "1"},  {"1002011", "976712", "20001", "2"},
                           {"1002011", "976712", "20001", "3A"}, {"1002011", "976712", "20003", "5"},
                           {"1002022", "976800", "99999", "10"}, {"1002022", "976800", "99999", "12"}};
    // The codes go in as integers. The first is woj+pow+gmi+rodz run together (10,02,01,1 →
    // 1002011). Street 99999 marks the village's street-less points. The house number stays text
    // because of "3A". All points share one position and the trailing '10'.
    for (const auto& r : pa)
        s->ExecQuery(
            QStringLiteral("insert into pa values (:p1, :p2, :p3, :p4, :p5, 52.2311, 19.3542, '10')"),
            {++id, QString::fromLatin1(r[0]).toInt(), QString::fromLatin1(r[1]).toInt(),
             QString::fromLatin1(r[2]).toInt(), r[3]});
    // A single voivodeship label, built from the terc name and code of łódzkie.
    s->ExecQuery(QStringLiteral("insert into pa_woj values (:p1)"), {QStringLiteral("ŁÓDZKIE (10)")});
}

void TerytRegisterTest::TearDown()
{
    // Data is cleared before m_data releases the object, so Data never points at freed memory. The
    // base teardown runs last, mirroring SetUp.
    Data = nullptr;
    m_data.reset();
    ContractDbTest::TearDown();
}

int TerytRegisterTest::AddAddress(const QString& locality, const QString& street, const QString& number)
{
    // A subscriber with only a main address: U_CZYINNALOKALIZACJA 0, the post office equal to the
    // locality, and the three TER columns empty for matching to fill.
    return InsertRow(S(), "Userdb",
                     {{"U_NAZWISKO", "Nowak"},
                      {"U_ADR_MIEJSCOWOSC", locality},
                      {"U_ADR_ULICA", street},
                      {"U_ADR_NRDOMU", number},
                      {"U_ADR_POCZTA", locality},
                      {"U_CZYINNALOKALIZACJA", 0},
                      {"U_TER_JST", ""},
                      {"U_TER_SYM", ""},
                      {"U_TER_SYM_UL", ""}});
}

int TerytRegisterTest::AddServiceLocation(const QString& locality, const QString& street,
                                          const QString& mainLocality, const QString& mainStreet, int flag)
{
    // The U_LOK_* columns carry the location to match, and U_ADR_* holds a main address elsewhere.
    // flag goes into U_CZYINNALOKALIZACJA (1 by default), and the location's house number is fixed
    // at "1".
    return InsertRow(S(), "Userdb",
                     {{"U_NAZWISKO", "Lokalna"},
                      {"U_ADR_MIEJSCOWOSC", mainLocality},
                      {"U_ADR_ULICA", mainStreet},
                      {"U_LOK_MIEJSCOWOSC", locality},
                      {"U_LOK_ULICA", street},
                      {"U_LOK_NRDOMU", "1"},
                      {"U_CZYINNALOKALIZACJA", flag},
                      {"U_TER_JST", ""},
                      {"U_TER_SYM", ""},
                      {"U_TER_SYM_UL", ""}});
}

int TerytRegisterTest::AddNode(const QString& locality, const QString& street, const QString& type)
{
    // A node in Wezly of record type type ("WW" by default) with empty TER columns.
    return InsertRow(S(), "Wezly",
                     {{"W_TYPREKORDU", type},
                      {"W_ADR_MIEJSCOWOSC", locality},
                      {"W_ADR_ULICA", street},
                      {"W_TER_JST", ""},
                      {"W_TER_SYM", ""},
                      {"W_TER_SYM_UL", ""}});
}

QString TerytRegisterTest::UserText(int user, const char* column)
{
    // The column name is spliced into the SQL text and only the index is bound, so column must be
    // a real Userdb column name.
    return S()->GetQueryValueAsString(
        QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(column)), {user});
}

QString TerytRegisterTest::NodeText(int node, const char* column)
{
    return S()->GetQueryValueAsString(
        QStringLiteral("select %1 from Wezly where W_INDEX=:p1").arg(QLatin1String(column)), {node});
}

QString TerytRegisterTest::KutnoLine()
{
    // TERC 1002011 and SIMC 0976712, then the name, the voivodeship in lower case, the powiat, the
    // gmina with its kind, and the wmrodz name for rm 96.
    return QStringLiteral("1002011 - 0976712 - Kutno, łódzkie, kutnowski, Kutno | gmina miejska, miasto");
}
