#include "tests/registers/PitFixture.h"

#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Session.h"

namespace {

// A node of Kutno in Sienkiewicza unless told otherwise.
int pitNode(TDedicatedSession* s, TRowValues values)
{
    values.insert(values.begin(), {"W_TER_SYM_UL", kSienkiewicza});
    return SiisNode(s, values);
}

} // namespace

void PitTest::SetUp()
{
    SiisTest::SetUp();
    if (HasFatalFailure()) return;
    AddPodmiot(1, QStringLiteral("KUT"));
    AddPodmiot(2, QStringLiteral("WOL"));
}

int PitTest::AddPitUser(const QString& surname, int customer, int company, const QString& street,
                        const QString& house, qint64 bandwidth, int inf)
{
    const int u = AddUser(surname, street, house, bandwidth, inf);
    S()->ExecQuery(
        QStringLiteral(
            "update Userdb set U_IMIE='Jan', U_NRKLIENTA=:p1, U_PODMIOT=:p2, U_GEOLOK_SZEROKOSC=:p3, "
            "U_GEOLOK_DLUGOSC=:p4 where U_INDEX=:p5"),
        {customer, company, QStringLiteral("52.2301234"), QStringLiteral("19.3567890"), u});
    return u;
}

void PitTest::AddPitNetwork()
{
    TDedicatedSession* s = S();
    const qint64 M = kBandwidthMega; // the editor's "M"
    m_poHome = pitNode(s, {{"W_TYPREKORDU", "PO"},
                           {"W_IDENTYFIKATOR", "Operator Obcy"},
                           {"W_EX_NAZWAPODMIOTU", "Obcy Operator S.A."},
                           {"W_EX_NIP", "526-000-11-28"},
                           {"W_EX_CZYPOZAPL", 0}});
    m_poAbroad = pitNode(s, {{"W_TYPREKORDU", "PO"},
                             {"W_IDENTYFIKATOR", "Carrier \"Nord\""},
                             {"W_EX_NAZWAPODMIOTU", "Nord Carrier GmbH"},
                             {"W_EX_NIP", "DE 123456789"},
                             {"W_EX_CZYPOZAPL", 1}});
    // The main node: no parent, so its radio line ends nowhere.
    m_main = pitNode(s, {{"W_TYPREKORDU", "WW"},
                         {"W_IDENTYFIKATOR", "Węzeł Główny"},
                         {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                         {"W_ADR_NRDOMU", "1"},
                         {"W_GEO_SZEROKOSC", "52.2300000"},
                         {"W_GEO_DLUGOSC", "19.3600000"},
                         {"W_MEDIUMTRANSMISYJNEWEZLA", "radiowe"},
                         {"W_TECHNOLOGIADOSTEPOWA", "WiFi – 5 GHz"},
                         {"W_USLUGITRANSMISJI", "Internet"},
                         {"W_CZYUSLUGIBSA", 1},
                         {"W_CZYZWIEKSZENIEINTERFACEOW", 1},
                         {"W_CZYWSPOLFINANUE", 1},
                         {"W_NRPROJEKTOWUE", "POPC.01.01-00-0001/16"},
                         {"W_CZYODUZYMZNACZENIU", 1},
                         {"W_INTERFACEETHERNET", "Ethernet 10 Gb/s - 04"},
                         {"W_CZYUDOSTETHERNET", 1},
                         {"W_POL_RODZAJ", 0},
                         {"W_POL_MEDIUMBEZPRZ", "radiowe na częstotliwości ogólnodostępnej"},
                         {"W_POL_PASMORADIOWE", "5,5"},
                         {"W_POL_SYSTEMTRNSMIS", "WiFi"},
                         {"W_POL_PRZEPUSTOWOSC", "do 300 Mb/s - 09"}});
    // A node and flexibility point in one, in a village without streets, on fibre
    // from the main node with a break point stored without its closing ",".
    m_wwp = pitNode(s, {{"W_TYPREKORDU", "WWP"},
                        {"W_IDENTYFIKATOR", "Węzeł Wola"},
                        {"W_WLASNOSCSTRUKTURY", "Węzeł własny i punkt elastyczności"},
                        {"W_INDEXWEZLANADRZEDNEGO", m_main},
                        {"W_TER_JST", WolaJst()},
                        {"W_TER_SYM", "0976800"},
                        {"W_TER_SYM_UL", "99999"},
                        {"W_ADR_NRDOMU", "12"},
                        {"W_GEO_SZEROKOSC", "52.2500000"},
                        {"W_GEO_DLUGOSC", "9.5000000"},
                        {"W_MEDIUMTRANSMISYJNEWEZLA", "światłowodowe"},
                        {"W_TECHNOLOGIADOSTEPOWA", "GPON"},
                        {"W_INTERFACEETHERNET", ""},
                        {"W_CZYUDOSTETHERNET", 1},
                        {"W_PE_TYP", "Szafa - 02"},
                        {"W_PE_CZYPDU", 0},
                        {"W_PE_RODZAJUSLUGPDU", "usługi - 03"},
                        {"W_POL_RODZAJ", 1},
                        {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                        {"W_POL_RODZAJTRAKTU", "Linia kablowa podziemna"},
                        {"W_POL_PUNKTYZALAMANIA", "19.93658 50.06143"},
                        {"W_POL_WLOKNAILOSC", 24},
                        {"W_POL_WLOKNAZAJETE", 12},
                        {"W_POL_WLOKNADOUDOSTEPNIENIA", 6},
                        {"W_POL_CZYWSPOLFINANUE", 1},
                        {"W_POL_NRPROJEKTOWUE", "POPC-7"}});
    // A flexibility point whose copper line leaves its parent (the main node)
    // and reaches the village node; break points on two lines, closed by ",".
    m_pe = pitNode(s, {{"W_TYPREKORDU", "PE"},
                       {"W_IDENTYFIKATOR", "Szafa \"A\" Sienkiewicza"},
                       {"W_INDEXWEZLANADRZEDNEGO", m_main},
                       {"W_ADR_NRDOMU", "3"},
                       {"W_GEO_SZEROKOSC", "52.2310000"},
                       {"W_GEO_DLUGOSC", "19.3610000"},
                       {"W_MEDIUMTRANSMISYJNEWEZLA", "kablowe parowe miedziane"},
                       {"W_TECHNOLOGIADOSTEPOWA", "VDSL2"},
                       {"W_PE_TYP", "Szafa uliczna - 01"},
                       {"W_PE_CZYPDU", 1},
                       {"W_PE_RODZAJUSLUGPDU", "Hurtowe - 03"},
                       {"W_CZYWSPOLFINANUE", 0},
                       {"W_NRPROJEKTOWUE", "nie do raportu"},
                       {"W_POL_RODZAJ", 1},
                       {"W_POL_MEDIUMKABLOWO", "kablowe parowe miedziane"},
                       {"W_POL_RODZAJTRAKTU", "Linia kablowa nadziemna"},
                       {"W_POL_PUNKTYZALAMANIA", "19.36050 52.23050,\r\n19.36080 52.23080,"},
                       {"W_POL_WLOKNAILOSC", 8},
                       {"W_POL_INDEXPODLKABLOWEJ", m_wwp}});
    // A mast on a radio link to the main node, and a node shared with the foreign entity.
    m_mast = pitNode(
        s, {{"W_TYPREKORDU", "WW"},
            {"W_IDENTYFIKATOR", "Maszt Polna"},
            {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
            {"W_INDEXWEZLANADRZEDNEGO", m_main},
            {"W_TER_SYM_UL", kPolna},
            {"W_ADR_NRDOMU", "7"},
            {"W_MEDIUMTRANSMISYJNEWEZLA", "radiowe"},
            {"W_TECHNOLOGIADOSTEPOWA", "WiFi – 2,4 GHz"},
            {"W_POL_RODZAJ", 0},
            {"W_POL_MEDIUMBEZPRZ", "radiowe na częstotliwości wymagającej uzyskanie pozwolenia radiowego"},
            {"W_NUMERPOZWOLENIA", "PR/2024/7"},
            {"W_POL_PASMORADIOWE", "17,1"},
            {"W_POL_SYSTEMTRNSMIS", "Radiolinia"},
            {"W_POL_PRZEPUSTOWOSC", "1"},
            {"W_POL_CZYMOZUDOSTPRZEP", 1},
            {"W_POL_INDEXPODLBEZPRZ", m_main}});
    m_sharedNode = pitNode(s, {{"W_TYPREKORDU", "WW"},
                               {"W_IDENTYFIKATOR", "WW-2"},
                               {"W_WLASNOSCSTRUKTURY", "Węzeł współdzielony z innym podmiotem"},
                               {"W_INDEXPODMIOTUOBCEGO", m_poHome},
                               {"W_INDEXWEZLANADRZEDNEGO", m_mast},
                               {"W_TER_SYM_UL", kPolna},
                               {"W_ADR_NRDOMU", "9"},
                               {"W_GEO_SZEROKOSC", "52.2320000"},
                               {"W_GEO_DLUGOSC", "19.3620000"},
                               {"W_MEDIUMTRANSMISYJNEWEZLA", "światłowodowe"},
                               {"W_TECHNOLOGIADOSTEPOWA", "Ethernet"},
                               {"W_POL_RODZAJ", 1},
                               {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                               {"W_POL_RODZAJTRAKTU", "Linia kablowa podziemna"},
                               {"W_POL_WLOKNAILOSC", 12},
                               {"W_POL_WLOKNAZAJETE", 2},
                               {"W_POL_WLOKNADOUDOSTEPNIENIA", 4}});

    m_infPe = InsertRow(s, "Infrastruktura", {{"INF_NAZWA", "DSLAM A"}, {"INF_INDEXWEZLA", m_pe}});
    m_infWwp = InsertRow(s, "Infrastruktura", {{"INF_NAZWA", "OLT Wola"}, {"INF_INDEXWEZLA", m_wwp}});
    m_infPo = InsertRow(s, "Infrastruktura",
                        {{"INF_NAZWA", "Styk obcy"},
                         {"INF_INDEXWEZLA", m_poHome},
                         {"INF_PIT_MEDIUM_PO", "radiowe"},
                         {"INF_PIT_TECHNOLOGIA_PO", "WiFi – 5 GHz"}});
    m_infMain = InsertRow(s, "Infrastruktura", {{"INF_NAZWA", "AP Główny"}, {"INF_INDEXWEZLA", m_main}});

    // Company 1: two classes in one building, the top of class 20, one without
    // any speed, one under an ordinary node, one under the foreign entity, and
    // the ones left out for want of coordinates, a device or the service.
    m_five = AddPitUser(QStringLiteral("Pięciak"), 11, 1, kSienkiewicza, QStringLiteral("3"), 5 * M, m_infPe);
    m_ten =
        AddPitUser(QStringLiteral("Dziesiątek"), 12, 1, kSienkiewicza, QStringLiteral("3"), 10 * M, m_infPe);
    m_thousand = AddPitUser(QStringLiteral("Tysiąc"), 13, 1, kPolna, QStringLiteral("7"), 0, m_infWwp);
    S()->ExecQuery(QStringLiteral("update Mac set M_PASMODOWNLOADDZIEN=:p1 where M_INDEXUSER=:p2"),
                   {1000 * M, m_thousand});
    AddDevice(m_thousand, 0, 20 * M);
    S()->ExecQuery(QStringLiteral("update Userdb set U_USL_TV=1, U_USL_TELEFON=1 where U_INDEX=:p1"),
                   {m_thousand});
    m_noSpeed = AddPitUser(QStringLiteral("Bezpasmowy"), 14, 1, kPolna, QStringLiteral("8"), 0, m_infPe);
    m_ordinary =
        AddPitUser(QStringLiteral("Zwyczajny"), 15, 1, kPolna, QStringLiteral("10"), 20 * M, m_infMain);
    m_foreign =
        AddPitUser(QStringLiteral("Obcy \"Klient\""), 16, 1, kPolna, QStringLiteral("11"), 100 * M, m_infPo);
    S()->ExecQuery(QStringLiteral("update Userdb set U_USL_RADIO=1 where U_INDEX=:p1"), {m_foreign});
    const int noPlace =
        AddPitUser(QStringLiteral("Bezwspółrzędny"), 17, 1, kPolna, QStringLiteral("12"), 10 * M, m_infPe);
    S()->ExecQuery(QStringLiteral("update Userdb set U_GEOLOK_DLUGOSC=0 where U_INDEX=:p1"), {noPlace});
    const int bare =
        AddPitUser(QStringLiteral("Bezurządzeniowy"), 3, 1, kPolna, QStringLiteral("14"), 10 * M, m_infPe);
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEXUSER=:p1"), {bare});
    const int waiting =
        AddPitUser(QStringLiteral("Czekający"), 18, 1, kPolna, QStringLiteral("15"), 10 * M, 0);
    S()->ExecQuery(QStringLiteral("update Userdb set U_POCZEKALNIA=1 where U_INDEX=:p1"), {waiting});

    // Company 2: one at the village node, one without the Internet service.
    m_second = AddPitUser(QStringLiteral("Wolski"), 21, 2, QStringLiteral("99999"), QStringLiteral("5"),
                          300 * M, m_infWwp);
    S()->ExecQuery(
        QStringLiteral(
            "update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_ADR_MIEJSCOWOSC=:p3 where U_INDEX=:p4"),
        {WolaJst(), QStringLiteral("0976800"), QStringLiteral("Wola Kutnowska"), m_second});
    const int tvOnly =
        AddPitUser(QStringLiteral("Telewidz"), 22, 2, kPolna, QStringLiteral("16"), 10 * M, m_infPe);
    S()->ExecQuery(QStringLiteral("update Userdb set U_USL_INTERNET=0 where U_INDEX=:p1"), {tvOnly});
}
