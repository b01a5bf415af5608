/*
 * Backs the node, flexibility-point and foreign-entity editors and the node list with fixed combo
 * lists, ownership and line-kind rules, row stamping and coordinate parsing, and statements
 * against table Wezly run through the global session. The editors fill a row with FillNewWezel,
 * apply the ownership choice, and call StampWezel before each post; EndEditorRow closes the row
 * however the editor ended. List actions such as delete, TERYT clearing, coordinate assignment and
 * copy run direct SQL, after which WezlyChanged re-reads the shared node query and notifies the
 * main window. Coordinate assignment and copy work through session temporary tables that are
 * dropped before and after use.
 */
#include "network/WezlyDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/CoordinateText.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MapLinks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/NetworkHooks.h"

#include <QDateTime>

namespace {

QStringList wezlyUtf8List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

// Items with their two-digit number after the text: "Szafa kablowa 01".
QStringList wezlyNumberedList(std::initializer_list<const char*> items)
{
    // The number comes from the list size before the append, so items are numbered from 01 in
    // their given order, e.g. the fourteenth PE type becomes "Inne określone w narzędziu
    // teleinformatycznym 14".
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i) + QStringLiteral(" %1").arg(out.size() + 1, 2, 10, QLatin1Char('0'));
    return out;
}

// Every statement in this file goes through this one session, including the temporary tables,
// which live only within it.
TDedicatedSession* wezlySession()
{
    return GlobalSession();
}

} // namespace

// ---------------------------------------------------------------- lists

QStringList WezlyWlasnosci()
{
    return {WlasnoscWlasny, WlasnoscWspoldzielony, WlasnoscPE, WlasnoscWlasnyPE};
}

QStringList WezlyTypyPE()
{
    return wezlyNumberedList({"Szafa kablowa", "Studzienka", "Mufa kablowa", "Skrzynka kablowa",
                              "Kontener telekomunikacyjny", "Słupek telekomunikacyjny", "Słupek kablowy",
                              "Szafa telekomunikacyjna", "Złącze kablowe", "Maszt oświetleniowy",
                              "Maszt telekomunikacyjny", "Słup", "Wieża telekomunikacyjna",
                              "Inne określone w narzędziu teleinformatycznym"});
}

QStringList WezlyMediaTransmisyjne()
{
    return wezlyUtf8List({"światłowodowe", "kablowe współosiowe miedziane", "kablowe parowe miedziane",
                          "radiowe", "inne określone w narzędziu teleinformatycznym"});
}

QStringList WezlyTechnologieDostepowe()
{
    QStringList out = wezlyUtf8List({"ADSL",
                                     "ADSL2",
                                     "ADSL2+",
                                     "VDSL",
                                     "VDSL2",
                                     "VDSL2(vectoring)",
                                     "G.Fast",
                                     "(EURO)DOCSIS 1.x",
                                     "(EURO)DOCSIS 2.x",
                                     "(EURO)DOCSIS 3.x",
                                     "10 Mb/s Ethernet",
                                     "100 Mb/s Fast Ethernet",
                                     "1 Gigabit Ethernet",
                                     "2,5 Gigabit Ethernet",
                                     "5 Gigabit Ethernet",
                                     "10 Gigabit Ethernet",
                                     "25 Gigabit Ethernet",
                                     "100 Gigabit Ethernet",
                                     "WiFi - 802.11a w paśmie 5GHz",
                                     "WiFi - 802.11b w paśmie 2.4GHz",
                                     "WiFi - 802.11g w paśmie 2.4GHz",
                                     "WiFi - 802.11n w paśmie 2.4GHz",
                                     "WiFi - 802.11n w paśmie 5GHz",
                                     "WiFi - 802.11ac w paśmie 5GHz",
                                     "WiFi - 802.11ax w paśmie 2.4GHz",
                                     "WiFi - 802.11ax w paśmie 5GHz",
                                     "WiFi - 802.11ax w paśmie 6GHz",
                                     "WiFi - 802.11ad w paśmie 60GHz",
                                     "WiMAX",
                                     "LMDS",
                                     "radiolinia",
                                     "CWDM",
                                     "DWDM",
                                     "SDH/PDH",
                                     "EPON",
                                     "10G-EPON",
                                     "GPON",
                                     "NGPON1 (XGPON)",
                                     "NGPON2 (XGPON)",
                                     "XGSPON",
                                     "25G PON",
                                     "MoCA",
                                     "CoaxData",
                                     "EoC",
                                     "Inna określona w narzędziu teleinformatycznym"});
    // The node's list writes the WiFi items with an en dash; the PIT report turns it back.
    for (QString& s : out)
        if (s.startsWith(QLatin1String("WiFi - "))) s.replace(4, 3, QStringLiteral(" – "));
    return out;
}

QStringList WezlyUslugiTransmisji()
{
    return wezlyUtf8List({"IP Peering", "IP Transport", "VPN MPLS", "VPN FR", "VPN-MetroETH", "VPN SD-WAN",
                          "Ethernet VLAN", "dzierżawa łącza",
                          "Inna określona w narzędziu teleinformatycznym"});
}

QStringList WezlyUslugiPDU()
{
    return wezlyNumberedList(
        {"Dostęp do kanalizacji kablowej", "Dostęp do ciemnych włókien",
         "Usługa dostępu do lokalnej pętli abonenckiej (ang. LLU – Local Loop Unbundling)",
         "Usługa wirtualnego uwolnienia pętli abonenckiej (ang. VULA – Virtual Unbudling Local Loop)",
         "Usługa dostępu do podbudowy słupowej, wież i masztów", "Usługa kolokacji",
         "Usługa połączenia sieci w trybie kolokacji", "Usługa połączenia sieci w trybie liniowym",
         "Usługa świadczona dla użytkowników końcowych", "Inne określone w narzędziu teleinformatycznym"});
}

QStringList WezlyInterfejsyEthernet()
{
    return wezlyNumberedList({"Ethernet 100Mb/s", "Ethernet 1 Gb/s", "Ethernet 10 Gb/s", "Ethernet 25 Gb/s",
                              "Ethernet 40 Gb/s", "Ethernet 100 Gb/s", "Ethernet 200 Gb/s",
                              "Ethernet 400 Gb/s", "Ethernet 800 Gb/s",
                              "Inny określony w narzędziu teleinformatycznym"});
}

QStringList WezlyRodzajeLinii()
{
    return wezlyUtf8List({"Bezprzewodowa", "Kablowa", "Linia innego operatora", "Podłączony bezpośrednio"});
}

QStringList WezlyMediaBezprzewodowe()
{
    return wezlyUtf8List({"radiowe na częstotliwości wymagającej uzyskanie pozwolenia radiowego",
                          "radiowe na częstotliwości ogólnodostępnej", "optyczne w wolnej przestrzeni"});
}

QStringList WezlySystemyTransmisyjne()
{
    return wezlyUtf8List(
        {"Radiolinia", "WiFi", "WiMAX", "LMDS", "Inny określony w narzędziu teleinformatycznym"});
}

QStringList WezlyPrzepustowosci()
{
    // Speeds are 2, 10, then 20..100, 200..1000 and 2000..10000 in steps of 10, 100 and 1000 (nine
    // each), 29 values numbered 01..29, which is why the closing item carries a fixed 30.
    QList<int> speeds = {2, 10};
    for (int s = 20; s <= 100; s += 10)
        speeds << s;
    for (int s = 200; s <= 1000; s += 100)
        speeds << s;
    for (int s = 2000; s <= 10000; s += 1000)
        speeds << s;
    QStringList out;
    for (int s : speeds)
        out << QStringLiteral("%1 Mb/s %2").arg(s).arg(out.size() + 1, 2, 10, QLatin1Char('0'));
    out << QStringLiteral("Inna określona w narzędziu teleinformatycznym 30");
    return out;
}

QStringList WezlyMediaKablowe()
{
    return wezlyUtf8List({"światłowodowe", "kablowe współosiowe miedziane", "kablowe parowe miedziane",
                          "inne określone w narzędziu teleinformatycznym"});
}

QStringList WezlyRodzajeTraktu()
{
    return wezlyUtf8List(
        {"Linia kablowa podziemna (umieszczona bezpośrednio w ziemi)",
         "Linia kablowa umieszczona w kanalizacji kablowej (w tym w rurociągu kablowym, mikrokanalizacji)",
         "Linia kablowa umieszczona w kanale technologicznym",
         "Linia kablowa nadziemna na podbudowie słupowej telekomunikacyjnej",
         "Linia kablowa nadziemna na podbudowie elektroenergetycznej, oświetleniowej lub trakcyjnej",
         "Inna określona w narzędziu teleinformatycznym"});
}

// ---------------------------------------------------------------- rules

TWezelOwnership WezelOwnership(const QString& choice)
{
    TWezelOwnership o;
    // The combined choice enables both the flexibility-point controls and the own-node controls,
    // stored as record type WWP.
    if (choice == WlasnoscWlasnyPE) {
        o.RecordType = WezelTypWWP;
        o.PeType = o.Pdu = o.PduServices = o.Bsa = o.MoreInterfaces = o.EthernetShare = o.Transmission =
            o.EthernetType = true;
    } else {
        // Any choice other than the combined one lands here: only the flexibility point gives PE,
        // and everything else, including an unrecognised text, is treated as an own node WW with
        // the own-node controls on. LineKind keeps its default true in every case.
        const bool pe = choice == WlasnoscPE;
        o.RecordType = pe ? WezelTypPE : WezelTypWW;
        o.PeType = o.Pdu = o.PduServices = pe;
        o.Bsa = o.MoreInterfaces = o.EthernetShare = o.Transmission = o.EthernetType = !pe;
    }
    // Only a shared node names the other operator.
    o.ForeignEntity = choice == WlasnoscWspoldzielony;
    return o;
}

TWezelLineGroups WezelLineGroups(int kind)
{
    // Kind 0 (wireless) shows the wireless group and 1 (cable) the cable group; 2 and 3, the other
    // operator's line and the direct connection, show neither.
    return {kind == 0, kind == 1};
}

void EndEditorRow(TQuery* q)
{
    // A pending insert or edit is cancelled first so closing never carries the unposted values
    // anywhere; a browsed row is just closed.
    if (q->State() == dsInsert || q->State() == dsEdit) q->Cancel();
    q->Close();
}

void FillNewWezel(TQuery& q)
{
    // These thirteen flag and choice columns start at 0 in a new row.
    for (const TDbColumn& c :
         {col::W_POL_RODZAJ, col::W_POL_CZYMOZUDOSTPRZEP, col::W_POL_CZYWSPOLFINANUE,
          col::W_POL_DOSTEPPASYWINFRA, col::W_CZYMOZLIWOSCUDOSTINF, col::W_CZYMOZLIWOSCUDOSTPOW,
          col::W_CZYMOZLIWOSINSTANTEN, col::W_CZYWSPOLFINANUE, col::W_PE_CZYPDU, col::W_CZYUSLUGIBSA,
          col::W_CZYZWIEKSZENIEINTERFACEOW, col::W_CZYUDOSTETHERNET, col::W_CZYODUZYMZNACZENIU})
        q.FieldByName(c)->SetAsInteger(0);
}

void ApplyWezelOwnership(TQuery& q, const QString& choice)
{
    const TWezelOwnership o = WezelOwnership(choice);
    q.FieldByName(col::W_TYPREKORDU)->SetAsString(o.RecordType);
    // A shared node keeps whatever foreign entity index it has; every other choice resets it to 0,
    // so switching away from shared drops the link.
    if (!o.ForeignEntity) q.FieldByName(col::W_INDEXPODMIOTUOBCEGO)->SetAsInteger(0);
}

void StampWezel(TQuery& q)
{
    q.FieldByName(col::W_OPERATORID)->SetAsInteger(OperatorId);
    TField* id = q.FieldByName(col::W_IDENTYFIKATOR);
    // The identifier is written back only when stripping Polish letters changed it, so an
    // unchanged identifier is not reassigned.
    const QString plain = StripPolishLetters(id->AsString());
    if (plain != id->AsString()) id->SetAsString(plain);
    q.FieldByName(col::W_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}

bool PastedCoordinates(const QString& clip, double* latitude, double* longitude)
{
    QString lat, lon;
    // Latitude is read against a limit of 90 and longitude against 180; on any failure the output
    // pointers are left untouched and false is returned.
    if (!ParseClipboardCoordinates(clip, &lat, &lon)) return false;
    const TCoordinateRead a = ReadCoordinateText(lat, 90);
    const TCoordinateRead b = ReadCoordinateText(lon, 180);
    if (!a.ok || !b.ok) return false;
    *latitude = a.value;
    *longitude = b.value;
    return true;
}

QString CoordinateText(double value)
{
    // Seven fixed decimals with a comma separator, e.g. 52.2297 gives "52,2297000".
    return DecimalPointToComma(QString::number(value, 'f', 7));
}

QString AppendBreakPoint(const QString& points, const QString& clip)
{
    // The 30..45 character window is checked here, not in PastedCoordinates.
    if (clip.size() < 30 || clip.size() > 45) return points;
    const qsizetype at = clip.indexOf(QStringLiteral(", "));
    if (at < 0) return points;
    // The pair is swapped and each half cut to 8 characters, not rounded: "52.22970000000,
    // 21.01220000000" (30 characters) appends "21.01220 52.22970," to the existing points.
    return points + clip.mid(at + 2, 8) + QLatin1Char(' ') + clip.left(8) + QLatin1Char(',');
}

// ---------------------------------------------------------------- the node list

QString WezlyListSql()
{
    return QStringLiteral("select * from vWezly where W_TYPREKORDU='WW' or W_TYPREKORDU='PE' or "
                          "W_TYPREKORDU='WWP' order by W_IDENTYFIKATOR");
}

QString WezlyListAddress(const QString& miejscowosc, const QString& ulica, const QString& nrDomu,
                         const QString& nrLokalu)
{
    QString s = miejscowosc + QLatin1Char(' ') + ulica + QLatin1Char(' ') + nrDomu;
    // The flat is appended only when given, e.g. "Kraków Długa 5/12"; without one the text ends at
    // the house number.
    if (!nrLokalu.isEmpty()) s += QLatin1Char('/') + nrLokalu;
    return s;
}

QString WezlySummaryText()
{
    // Both counts take the WWP and PE rows, so a node that is also a flexibility point is counted
    // among the points.
    const TArgs types = {WezelTypWWP, WezelTypPE};
    const int points = wezlySession()->GetQueryValueAsInteger(
        QStringLiteral("select count(1) from vWezly where W_TYPREKORDU=:p1 or W_TYPREKORDU=:p2"), types);
    const int users = wezlySession()->GetQueryValueAsInteger(
        QStringLiteral("select sum(W_IluUserow) from vWezly where W_TYPREKORDU=:p1 or W_TYPREKORDU=:p2"),
        types);
    return QStringLiteral("Sumaryczna ilość użytkowników przypisanych do %1 Punktów elastyczności: %2")
        .arg(points)
        .arg(users);
}

QString WezelCandidatesSql()
{
    return QStringLiteral("select * from vWezly where (W_TYPREKORDU='PE' or W_TYPREKORDU='WW' or "
                          "W_TYPREKORDU='WWP') and W_INDEX<>:p1 order by W_IDENTYFIKATOR");
}

QString PodmiotyObceSql()
{
    return QStringLiteral("select * from Wezly where W_TYPREKORDU='PO' order by W_IDENTYFIKATOR");
}

QString WezelRowSql()
{
    return QStringLiteral("select * from Wezly where W_INDEX=:p1");
}

void WezlyChanged()
{
    // The shared query is refreshed only when it exists and is open, re-positioned by W_INDEX; the
    // main-window hook is optional and skipped when unset.
    if (Data && Data->QWezly && Data->QWezly->Active()) RefreshQuery(Data->QWezly.get(), col::W_INDEX);
    if (NetworkHooks().nodeListChanged) NetworkHooks().nodeListChanged();
}

QString WezelDeleteRefusal(int wIndex)
{
    // Devices are checked first, so a node with both devices and interface groups gets only the
    // device message.
    if (!wezlySession()->IsQueryEmpty(
            QStringLiteral("select (1) from Infrastruktura where INF_INDEXWEZLA=:p1"), {wIndex}))
        return QStringLiteral("Nie można usunąć obiektu do którego przypisane są urządzenia.");
    // The SIIS report lists a node's groups with the node's identifier: a
    // group left without its node would go out with an empty one.
    const QStringList groups = wezlySession()->GetQueryValuesAsList(
        QStringLiteral("select GIF_IDENTYFIKATOR from GrupyInterfejsow where GIF_INDEXWEZLA=:p1 order by "
                       "GIF_IDENTYFIKATOR"),
        {wIndex});
    // The message names each blocking group, sorted by identifier, e.g. "... interfejsów: G1,
    // G2.".
    if (!groups.isEmpty())
        return QStringLiteral("Nie można usunąć węzła do którego przypisane są grupy interfejsów: ") +
               groups.join(QStringLiteral(", ")) + QLatin1Char('.');
    return QString();
}

void DeleteWezel(int wIndex)
{
    // The log entry is written before the delete statement runs.
    LogEvent(QStringLiteral("Usunięcie węzła ID=") + QString::number(wIndex));
    wezlySession()->ExecQuery(QStringLiteral("delete from Wezly where W_INDEX=:p1"), {wIndex});
}

void ClearWezelTeryt(int wIndex)
{
    // Default TArg values bind the three TERYT columns; the coordinates go to 0, which makes the
    // node a candidate for AssignWezlyCoordinates again.
    wezlySession()->ExecQuery(
        QStringLiteral("update Wezly set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3, "
                       "W_GEO_SZEROKOSC=0, W_GEO_DLUGOSC=0 where W_INDEX=:p4"),
        {TArg(), TArg(), TArg(), wIndex});
}

namespace {

// A temporary table of the session, dropped before use (a run that failed
// half-way may have left it: "if not exists" would then work on its old
// rows) and again after.
class TWezlyScratchTable
{
public:
    // The drop in the constructor means a table left behind by an earlier failed run never
    // contributes its rows to the new one.
    TWezlyScratchTable(TDedicatedSession* s, const QString& name)
        : m_session(s), m_drop(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + name)
    {
        m_session->ExecQuery(m_drop);
    }
    ~TWezlyScratchTable()
    {
        // The destructor also runs while an exception from a failed statement unwinds; a second
        // exception escaping here would terminate the program, so drop errors are swallowed.
        try {
            m_session->ExecQuery(m_drop);
        } catch (...) {
        }
    }
    TWezlyScratchTable(const TWezlyScratchTable&) = delete;
    TWezlyScratchTable& operator=(const TWezlyScratchTable&) = delete;

private:
    TDedicatedSession* m_session;
    QString m_drop;
};

} // namespace

void AssignWezlyCoordinates()
{
    TDedicatedSession* s = wezlySession();
    // The stopwatch runs from here; if a statement throws, LogElapsedTime is never reached and no
    // time is logged.
    StartStopwatch();
    const TWezlyScratchTable table(s, QStringLiteral("PitWezly_temp"));
    // Only nodes with a SIMC longer than 4 characters and a zero latitude or longitude are taken.
    // Each gets the id of the first pa row matching the first 2 characters of its JST, first 7 of
    // SIMC, first 5 of ULIC and its house number, or 0 when no address point matches.
    s->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE PitWezly_temp AS select Wezly.W_INDEX as W_Id, "
                       "W_GEO_SZEROKOSC as W_SzerokoscGEO, W_GEO_DLUGOSC as W_DlugoscGEO, "
                       "left(W_TER_SYM, 7) as W_Simc, left(W_TER_SYM_UL, 5) as W_Ulic, "
                       "left(W_TER_JST, 2) as W_Woj, coalesce((select id from pa where "
                       "woj_txt=left(W_TER_JST, 2) and simc=left(W_TER_SYM, 7) and "
                       "ulic=left(W_TER_SYM_UL, 5) and nr_porzadkowy=W_ADR_NRDOMU limit 1), 0) as "
                       "W_IdPunktuAdresowego, replace(lower(concat_ws('_', 'ID', left(W_TER_JST, 7), "
                       "W_TER_SYM, left(W_TER_SYM_UL, 5), W_ADR_NRDOMU)), '-', '_') as W_IdBudynku  "
                       "from Wezly where length(W_TER_SYM)>4 and W_TYPREKORDU<>:p1 and "
                       "(W_GEO_SZEROKOSC=0 or W_GEO_DLUGOSC=0 )"),
        {QString()});
    // Nodes absent from the temporary table join as NULL and fail both conditions, so only nodes
    // with a matched address point are updated; both coordinates are overwritten, even one that
    // was already non-zero.
    s->ExecQuery(QStringLiteral("update Wezly left join PitWezly_temp on W_Id=W_INDEX set "
                                "W_GEO_SZEROKOSC=(select szerokosc_geo from pa where id=W_IdPunktuAdresowego "
                                "limit 1),  W_GEO_DLUGOSC=(select dlugosc_geo from pa where "
                                "id=W_IdPunktuAdresowego limit 1)  where Length(W_Woj)>1 and "
                                "W_IdPunktuAdresowego>0"));
    LogElapsedTime(QStringLiteral("Przypisywanie WSP Wezly"));
}

int CopyWezel(int wIndex)
{
    TDedicatedSession* s = wezlySession();
    const TWezlyScratchTable table(s, QStringLiteral("Wezly_temp"));
    s->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS Wezly_temp AS select * from Wezly where "
                       "W_INDEX=:p1"),
        {wIndex});
    // The new key is the current maximum plus one, taken before the insert, so the copy lands
    // right after the highest existing key.
    s->ExecQuery(QStringLiteral("update Wezly_temp set W_INDEX=(select max(W_INDEX) from Wezly)+1, "
                                "W_IDENTYFIKATOR=concat(W_IDENTYFIKATOR, :p1)"),
                 {QStringLiteral(" (Kopia)")});
    // This update has no where clause; it clears the TERYT columns of every row in the temporary
    // table, which holds only the node being copied.
    s->ExecQuery(QStringLiteral("update Wezly_temp set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3, "
                                "W_GEO_SZEROKOSC=0, W_GEO_DLUGOSC=0 "),
                 {TArg(), TArg(), TArg()});
    // The key is read from the temporary table before the insert, since the copy in Wezly has no
    // other distinguishing value to find it by.
    const int copy = s->GetQueryValueAsInteger(QStringLiteral("select W_INDEX from Wezly_temp"));
    s->ExecQuery(QStringLiteral("insert into Wezly select * from Wezly_temp"));
    return copy;
}

// ---------------------------------------------------------------- subscriber TERYT

TTerytCodes ReadUserTerytCodes(int userIndex)
{
    auto q = wezlySession()->OpenQuery(
        QStringLiteral("select U_TER_JST, U_TER_SYM, U_TER_SYM_UL from Userdb where U_INDEX=:p1"),
        {userIndex});
    TTerytCodes c;
    // A subscriber that does not exist gives three empty codes rather than an error.
    if (q->IsEmpty()) return c;
    // U_TER_JST holds TERC followed by " - " and SIMC (see WriteUserTerytCodes), so its first 7
    // characters are the TERC alone.
    c.Terc = q->Fields(0)->AsString().left(7);
    c.Simc = q->Fields(1)->AsString().left(7);
    c.Ulic = q->Fields(2)->AsString().left(5);
    return c;
}

void WriteUserTerytCodes(int userIndex, const TTerytCodes& codes)
{
    const TExecResult r = wezlySession()->ExecQuery(
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 where U_INDEX=:p4"),
        {codes.Terc + QStringLiteral(" - ") + codes.Simc, codes.Simc, codes.Ulic, userIndex});
    // Zero affected rows is reported as a changed row, raising EDatabaseError with
    // ERowChangedMessage for the caller to show.
    if (r.RowsAffected == 0) throw EDatabaseError(ERowChangedMessage);
}
