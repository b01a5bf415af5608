#include "tests/registers/SiisFixture.h"

#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Session.h"

#include <QDir>
#include <QFile>

QByteArray ReadReportFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString KutnoJst()
{
    return QStringLiteral("1002011 - 0976712 - Kutno, łódzkie, kutnowski, Kutno | gmina miejska, miasto");
}

QString WolaJst()
{
    return QStringLiteral(
        "1002022 - 0976800 - Wola Kutnowska, łódzkie, kutnowski, Krzyżanów | gmina wiejska, wieś");
}

void SiisTest::SetUp()
{
    ContractDbTest::SetUp();
    if (HasFatalFailure()) return;
    m_data = std::make_unique<TData>();
    Data = m_data.get();
    Data->TerytAvailable = true;
    m_savedFolder = ExportFolder;
    m_folder = m_dir.path() + QStringLiteral("/eksport/");
    QDir().mkpath(m_folder);
    ExportFolder = m_folder;
}

void SiisTest::TearDown()
{
    ExportFolder = m_savedFolder;
    Data = nullptr;
    m_data.reset();
    ContractDbTest::TearDown();
}

int SiisTest::AddDevice(int user, int inf, qint64 bandwidth)
{
    return InsertRow(
        S(), "Mac",
        {{"M_INDEXUSER", user}, {"M_INDEXMIEJSCEPODLACZENIA", inf}, {"M_PASMODOWNLOADDZIEN", bandwidth}});
}

int SiisTest::AddUser(const QString& surname, const QString& street, const QString& house, qint64 bandwidth,
                      int inf, int business)
{
    const int u = InsertRow(S(), "Userdb",
                            {{"U_NAZWISKO", surname},
                             {"U_CZYFIRMA", business},
                             {"U_ADR_MIEJSCOWOSC", "Kutno"},
                             {"U_ADR_ULICA", street.mid(8)},
                             {"U_ADR_NRDOMU", house},
                             {"U_ADR_KOD", "99-300"},
                             {"U_TER_JST", KutnoJst()},
                             {"U_TER_SYM", "0976712"},
                             {"U_TER_SYM_UL", street},
                             {"U_DATAAKTYWACJI", "2020-03-01"},
                             {"U_DATADEAKTYWACJI", "0000-00-00"},
                             {"U_PASMODOWNLOADDZIEN", bandwidth}});
    AddDevice(u, inf, bandwidth);
    return u;
}

int SiisNode(TDedicatedSession* s, const TRowValues& values)
{
    TRowValues all = {{"W_TER_JST", KutnoJst()},
                      {"W_TER_SYM", "0976712"},
                      {"W_ADR_MIEJSCOWOSC", "Kutno"},
                      {"W_ADR_KOD", "99-300"}};
    for (const auto& v : values) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&v](const auto& a) { return qstrcmp(a.first, v.first) == 0; });
        if (it != all.end())
            it->second = v.second;
        else
            all.push_back(v);
    }
    return InsertRow(s, "Wezly", all);
}

namespace {

int siisGroup(TDedicatedSession* s, int node, const QString& id, const QString& medium, const QString& band,
              int down, int up)
{
    return InsertRow(s, "GrupyInterfejsow",
                     {{"GIF_INDEXWEZLA", node},
                      {"GIF_IDENTYFIKATOR", id},
                      {"GIF_MEDIUM", medium},
                      {"GIF_TECHNOLOGIA", medium == QLatin1String("radiowe") ? "WiFi – 5 GHz" : "GPON"},
                      {"GIF_PASMO", band},
                      {"GIF_MAXDOWN", down},
                      {"GIF_MAXUP", up},
                      {"GIF_CZYSZKIELETOWA", 0},
                      {"GIF_CZYDYSTRYBUCYJNA", 1},
                      {"GIF_CZYDOSTEPOWA", 1},
                      {"GIF_CZYMOZLIWOSCUDOSTINT", 1},
                      {"GIF_LICZBAINTER", 8},
                      {"GIF_LICZBAINTERWYKORZYSTANYCH", 5},
                      {"GIF_LICZBAINTERWOLNYCH", 3}});
}

} // namespace

void SiisTest::AddNetwork()
{
    TDedicatedSession* s = S();
    const qint64 M = kBandwidthMega; // the editor's "M"
    m_dp = SiisNode(s, {{"W_TYPREKORDU", "DP"},
                        {"W_IDENTYFIKATOR", "Raportujący"},
                        {"W_EX_NAZWAPODMIOTU", "Firma \"Sieć\", Kutno"},
                        {"W_EX_NIP", "7750001125"},
                        {"W_EX_REGON", "100200300"},
                        {"W_EX_RPT", "10235"},
                        {"W_EX_KRS", "0000123456"},
                        {"W_EX_WOJEWODZTWO", "łódzkie"},
                        {"W_EX_POWIAT", "kutnowski"},
                        {"W_EX_GMINA", "Kutno"},
                        {"W_ADR_ULICA", "Sienkiewicza"},
                        {"W_ADR_NRDOMU", "1"},
                        {"W_TER_SYM_UL", "20001 - ul. Henryka Sienkiewicza"},
                        {"W_EX_EMAIL", "biuro@siec.example.pl"},
                        {"W_EX_KONTAKTIMIE", "Anna"},
                        {"W_EX_KONTAKTNAZWISKO", "Nowak"},
                        {"W_EX_TELEFON", "24 100 20 30"}});
    m_po = SiisNode(s, {{"W_TYPREKORDU", "PO"},
                        {"W_IDENTYFIKATOR", "Operator Obcy"},
                        {"W_EX_NAZWAPODMIOTU", "Obcy Operator S.A."},
                        {"W_EX_NIP", "5260001128"},
                        {"W_EX_REGON", "010203040"},
                        {"W_EX_RPT", "555"},
                        {"W_EX_WOJEWODZTWO", "mazowieckie"},
                        {"W_EX_POWIAT", "Warszawa"},
                        {"W_EX_GMINA", "Warszawa"},
                        {"W_ADR_ULICA", "Bez nazwy"},
                        {"W_ADR_NRDOMU", "4"},
                        {"W_TER_SYM_UL", "99999"}});
    // The main node: own, in Sienkiewicza 1, with a radio and a fibre group.
    m_main = SiisNode(s, {{"W_TYPREKORDU", "WW"},
                          {"W_IDENTYFIKATOR", "Węzeł Główny"},
                          {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                          {"W_TYPOBIEKTU", "budynek mieszkalny"},
                          {"W_ADR_ULICA", "Sienkiewicza"},
                          {"W_ADR_NRDOMU", "1"},
                          {"W_TER_SYM_UL", "20001 - ul. Henryka Sienkiewicza"},
                          {"W_CZYMOZLIWOSCUDOSTPOW", 1},
                          {"W_CZYMOZLIWOSINSTANTEN", 0},
                          {"W_CZYWSPOLFINANUE", 1}});
    m_radioGroup = siisGroup(s, m_main, "Sektory 5GHz", "radiowe", "2,5", 300, 100);
    m_fibreGroup = siisGroup(s, m_main, "PON Główny", "światłowodowe", "2,5", 1000, 1000);
    // A node shared with the foreign entity, hung on the main node by fibre;
    // its building has no street and no user.
    m_shared = SiisNode(s, {{"W_TYPREKORDU", "WW"},
                            {"W_IDENTYFIKATOR", "WW-2"},
                            {"W_WLASNOSCSTRUKTURY", "Węzeł współdzielony z innym podmiotem"},
                            {"W_INDEXPODMIOTUOBCEGO", m_po},
                            {"W_INDEXWEZLANADRZEDNEGO", m_main},
                            {"W_TYPOBIEKTU", "kontener"},
                            {"W_ADR_ULICA", ""},
                            {"W_ADR_NRDOMU", "bez"},
                            {"W_TER_SYM_UL", "99999"},
                            {"W_POL_RODZAJ", 1},
                            {"W_POL_WLASNOSC", "Własna"},
                            {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                            {"W_POL_RODZAJTRAKTU", "Linia kablowa podziemna"},
                            {"W_POL_DLKABLA", 1260},
                            {"W_POL_DOSTEPPASYWINFRA", 1},
                            {"W_POL_CZYMOZUDOSTPRZEP", 1},
                            {"W_POL_PRZEPUSTOWOSC", "1000 Mb/s 20"}});
    siisGroup(s, m_shared, "PON WW-2", "światłowodowe", "", 1000, 500);
    // A foreign node, and an own node hung on it by radio.
    m_foreignNode = SiisNode(s, {{"W_TYPREKORDU", "WO"},
                                 {"W_IDENTYFIKATOR", "Obcy Węzeł"},
                                 {"W_PODSTAWAKORZYSTANIA", "umowa dzierżawy"},
                                 {"W_INDEXPODMIOTUOBCEGO", m_po},
                                 {"W_TYPOBIEKTU", "maszt"},
                                 {"W_ADR_ULICA", "Polna"},
                                 {"W_ADR_NRDOMU", "0"},
                                 {"W_TER_SYM_UL", "20003 - ul. Polna"}});
    siisGroup(s, m_foreignNode, "Styk Obcy", "światłowodowe", "", 10000, 10000);
    m_underForeign = SiisNode(
        s, {{"W_TYPREKORDU", "WW"},
            {"W_IDENTYFIKATOR", "Maszt Wola"},
            {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
            {"W_INDEXWEZLANADRZEDNEGO", m_foreignNode},
            {"W_TER_JST", WolaJst()},
            {"W_TER_SYM", "0976800"},
            {"W_TER_SYM_UL", "99999"},
            {"W_ADR_MIEJSCOWOSC", "Wola Kutnowska"},
            {"W_ADR_NRDOMU", "12"},
            {"W_POL_RODZAJ", 0},
            {"W_POL_MEDIUMBEZPRZ", "radiowe na częstotliwości wymagającej uzyskanie pozwolenia radiowego"},
            {"W_NUMERPOZWOLENIA", "PR/2024/7"},
            {"W_POL_PASMORADIOWE", "x"},
            {"W_POL_SYSTEMTRNSMIS", "Radiolinia"},
            {"W_POL_PRZEPUSTOWOSC", ""}});
    // A cable cabinet without an interface group: a node all the same, whose
    // link identifier runs past 100 characters, 30 m of copper to the shared node.
    m_longLink = SiisNode(
        s, {{"W_TYPREKORDU", "WW"},
            {"W_IDENTYFIKATOR",
             "Szafa kablowa przy skrzyżowaniu ulic Henryka Sienkiewicza i Tadeusza Kościuszki numer 7 (róg)"},
            {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
            {"W_TYPOBIEKTU", "szafa"},
            {"W_INDEXWEZLANADRZEDNEGO", m_shared},
            {"W_ADR_NRDOMU", "7"},
            {"W_TER_SYM_UL", "99999"},
            {"W_POL_RODZAJ", 1},
            {"W_POL_WLASNOSC", "Obca"},
            {"W_POL_MEDIUMKABLOWO", "kablowe parowe miedziane"},
            {"W_POL_DLKABLA", 30},
            {"W_POL_PRZEPUSTOWOSC", "0"}});

    // Infrastructure: a licensed radio sector, a suspended one, the OLT and the shared node's switch.
    m_sector = InsertRow(s, "Infrastruktura",
                         {{"INF_NAZWA", "AP Sektor 1"},
                          {"INF_INDEXWEZLA", m_main},
                          {"INF_INDEXGRINTERFEJSOW", m_radioGroup},
                          {"INF_CZYPOZWOLENIE", 1},
                          {"INF_NUMERPOZWOLENIA", "PZ/1"},
                          {"INF_AZYMUTSEKTORA", 45},
                          {"INF_SZERKATOWA", 90},
                          {"INF_PROMIENZASIEGU", 500},
                          {"INF_MAXDOWNLOAD", "300"}});
    InsertRow(s, "Infrastruktura",
              {{"INF_NAZWA", "AP Sektor 2"},
               {"INF_INDEXWEZLA", m_main},
               {"INF_INDEXGRINTERFEJSOW", m_radioGroup},
               {"INF_SZERKATOWA", 60},
               {"INF_CZYZAWIESZONE", 1}});
    m_olt = InsertRow(
        s, "Infrastruktura",
        {{"INF_NAZWA", "OLT 1"}, {"INF_INDEXWEZLA", m_main}, {"INF_INDEXGRINTERFEJSOW", m_fibreGroup}});
    m_switch = InsertRow(s, "Infrastruktura", {{"INF_NAZWA", "Switch WW-2"}, {"INF_INDEXWEZLA", m_shared}});

    // Subscribers in the report: two private ones in one building, a company, a
    // house number "0" whose bandwidth comes from its devices, a village
    // without streets and a service place elsewhere.
    AddUser(QStringLiteral("Kowalski"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"),
            QStringLiteral("12A"), 10 * M, m_olt);
    AddUser(QStringLiteral("Kowalska"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"),
            QStringLiteral("12A"), 2 * M, m_olt);
    AddUser(QStringLiteral("Zakład \"Usługi\""), QStringLiteral("20001 - ul. Henryka Sienkiewicza"),
            QStringLiteral("3"), 100 * M, m_sector, 1);
    const int fromDevices = AddUser(QStringLiteral("Nowak"), QStringLiteral("20003 - ul. Polna"),
                                    QStringLiteral("0"), 0, m_sector);
    S()->ExecQuery(QStringLiteral("update Mac set M_PASMODOWNLOADDZIEN=:p1 where M_INDEXUSER=:p2"),
                   {30 * M, fromDevices});
    AddDevice(fromDevices, 0, 30 * M);
    const int village =
        AddUser(QStringLiteral("Wiejski"), QStringLiteral("99999"), QStringLiteral("bez"), 20 * M, m_switch);
    S()->ExecQuery(QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_ADR_MIEJSCOWOSC=:p3, "
                                  "U_ADR_ULICA='' where U_INDEX=:p4"),
                   {WolaJst(), QStringLiteral("0976800"), QStringLiteral("Wola Kutnowska"), village});
    const int elsewhere = AddUser(QStringLiteral("Letnik"), QStringLiteral("20003 - ul. Polna"),
                                  QStringLiteral("9"), 150 * M, m_olt);
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_ULICA='Polna', U_LOK_NRDOMU='', "
                       "U_LOK_KOD='99-301' where U_INDEX=:p1"),
        {elsewhere});
    // In the main node's building: counted in U, not a ZS building of its own.
    AddUser(QStringLiteral("Sąsiad"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"), QStringLiteral("1"),
            5 * M, m_olt);

    // Left out: deactivated before the date, activated after it, without a
    // device, not matched to TERYT, on a device that hangs nowhere.
    const int gone = AddUser(QStringLiteral("Były"), QStringLiteral("20003 - ul. Polna"), QStringLiteral("2"),
                             10 * M, m_olt);
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATADEAKTYWACJI='2025-06-30' where U_INDEX=:p1"),
                   {gone});
    const int late = AddUser(QStringLiteral("Późny"), QStringLiteral("20003 - ul. Polna"),
                             QStringLiteral("4"), 10 * M, m_olt);
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATAAKTYWACJI='2026-01-05' where U_INDEX=:p1"),
                   {late});
    const int bare = AddUser(QStringLiteral("Bezurządzeń"), QStringLiteral("20003 - ul. Polna"),
                             QStringLiteral("6"), 10 * M, m_olt);
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEXUSER=:p1"), {bare});
    const int unmatched =
        AddUser(QStringLiteral("Nieuzgodniony"), QStringLiteral(""), QStringLiteral("8"), 10 * M, m_olt);
    (void)unmatched;
    AddUser(QStringLiteral("Niepodłączony"), QStringLiteral("20003 - ul. Polna"), QStringLiteral("10"),
            10 * M, 0);
}
