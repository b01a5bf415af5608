#include "registers/RaportPit.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/CoordinateText.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "registers/RaportPitUslugi.h"
#include "registers/SiisLinie.h"
#include "registers/SiisSekcje.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

const QString kPitTak = QStringLiteral("Tak");
const QString kPitNie = QStringLiteral("Nie");

QString pitText(TQuery& q, const QString& field)
{
    return q.FieldByName(field)->AsString();
}

int pitInt(TQuery& q, const TDbColumn& field)
{
    return q.FieldByName(field)->AsInteger();
}

double pitFloat(TQuery& q, const TDbColumn& field)
{
    return q.FieldByName(field)->AsFloat();
}

QString pitCoordinateField(TQuery& q, const TDbColumn& field)
{
    return PitCoordinate(pitFloat(q, field));
}

// The nodes of one kind, in the order they were entered.
void pitEachNode(const QString& where, const TArgs& args, const std::function<void(TQuery&)>& row)
{
    std::unique_ptr<TQuery> q = GlobalSession()->OpenQuery(
        QStringLiteral("select * from vWezly where ") + where + QStringLiteral(" order by W_INDEX"), args);
    for (q->First(); !q->Eof(); q->Next())
        row(*q);
}

// Single-row lookups of other nodes, each asked once per section.
class TPitNodes
{
public:
    struct Node
    {
        QString Type, Identifier;
        double Lon = 0, Lat = 0;
    };
    const Node& Get(int wIndex)
    {
        auto it = m_nodes.find(wIndex);
        if (it != m_nodes.end()) return *it;
        Node n;
        if (wIndex > 0) {
            std::unique_ptr<TQuery> q = GlobalSession()->OpenQuery(
                QStringLiteral("select W_TYPREKORDU, W_IDENTYFIKATOR, W_GEO_DLUGOSC, W_GEO_SZEROKOSC from "
                               "Wezly where W_INDEX=:p1"),
                {wIndex});
            if (!q->IsEmpty()) {
                n.Type = pitText(*q, col::W_TYPREKORDU);
                n.Identifier = pitText(*q, col::W_IDENTYFIKATOR);
                n.Lon = pitFloat(*q, col::W_GEO_DLUGOSC);
                n.Lat = pitFloat(*q, col::W_GEO_SZEROKOSC);
            }
        }
        return *m_nodes.insert(wIndex, n);
    }
    // The point id of a node: its type's first two characters, "_", its identifier.
    static QString PointId(const QString& type, const QString& identifier)
    {
        return type.left(2) + QLatin1Char('_') + identifier;
    }
    // The node a line ends at: the one it names as its end, else the parent.
    const Node& EndNode(int endIndex, int parentIndex)
    {
        const Node& end = Get(endIndex);
        return end.Type.isEmpty() ? Get(parentIndex) : end;
    }
    // A line's end is a point of the run's files only when it is a node
    // (PIT02) or a flexibility point (PIT03); a foreign entity is neither.
    static bool IsPoint(const Node& n)
    {
        return n.Type == QLatin1String("WW") || n.Type == QLatin1String("WWP") ||
               n.Type == QLatin1String("PE");
    }
    // The line from node id to end: false, and a line in the log, when the
    // end is no point of the files (the line would name nothing).
    static bool Reaches(const TPitContext& c, const QString& code, const QString& id, const Node& end)
    {
        if (IsPoint(end)) return true;
        c.Note(
            QStringLiteral("%1: pominięto linię węzła \"%2\": jej koniec \"%3\" nie jest węzłem ani punktem "
                           "elastyczności (rodzaj \"%4\")")
                .arg(code, id, end.Identifier, end.Type));
        return false;
    }

private:
    QHash<int, Node> m_nodes;
};

// The frame of a node section: its start line, its rows when there are any,
// the file (header only without rows) and the summary.
QString pitNodeSection(const TPitContext& c, const QString& code, const QString& fileName,
                       const QString& header, const QString& where, const TArgs& args,
                       const std::function<QStringList(TQuery&)>& fields)
{
    c.Log(QStringLiteral("Start sekcji ") + code);
    std::vector<QStringList> rows;
    // A row the section leaves out comes back without fields.
    if (!GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Wezly where ") + where, args))
        pitEachNode(where, args, [&](TQuery& q) {
            QStringList r = fields(q);
            if (!r.isEmpty()) rows.push_back(r);
        });
    WritePitFile(c.FilePath(fileName), PitFileLines(header, rows));
    return PitSummary(code, qsizetype(rows.size()));
}

// A line runs from a node to its parent: a node without one (the top of the
// tree, whose link kind is the editor's default 0) has no line to report.
const char* const kPitLineTypes = "(W_TYPREKORDU=:p1 or W_TYPREKORDU=:p2 or W_TYPREKORDU=:p3) and "
                                  "W_POL_RODZAJ=:p4 and W_INDEXWEZLANADRZEDNEGO>0";

} // namespace

void TPitContext::Log(const QString& text) const
{
    if (Progress) Progress(text);
}

void TPitContext::Note(const QString& text) const
{
    Log(text);
    if (Notes) *Notes << text;
}

QString TPitContext::DateDigits() const
{
    return ReportDate.toString(QStringLiteral("yyyyMMdd"));
}

QString TPitContext::FilePath(const QString& name, const QString& extension) const
{
    return Folder + Prefix + name + QLatin1Char('_') + DateDigits() + extension;
}

QString PitFilePrefix(const QString& typed)
{
    const QString t = typed.trimmed();
    return t.isEmpty() ? QString() : t + QLatin1Char('_');
}

QString PitCoordinate(double value)
{
    if (!std::isfinite(value)) value = 0;
    QString digits = QString::number(std::fabs(value), 'f', 5);
    if (digits.indexOf(QLatin1Char('.')) < 2) digits.prepend(QLatin1Char('0'));
    return value < 0 && digits != QLatin1String("00.00000") ? QLatin1Char('-') + digits : digits;
}

QString PitLastTwo(const QString& text)
{
    return text.right(2);
}

QString PitTechnology(const QString& text)
{
    return ReplaceAll(text, QStringLiteral("WiFi – "), QStringLiteral("WiFi - "));
}

QString PitBandText(const QString& band)
{
    return SiisBandText(band, CommasToPoints(band));
}

QString PitStreetCode(const QString& code)
{
    return code == QLatin1String("99999") ? QString() : code;
}

QString PitYesNo(int flag)
{
    return flag != 0 ? kPitTak : kPitNie;
}

QString PitLinkId(const QString& prefix, const QString& node, const QString& parent)
{
    return prefix + SiisLinkId(node, QStringLiteral("#-#"), parent);
}

QString PitLineString(double startLon, double startLat, const QString& breakPoints, double endLon,
                      double endLat, QStringList* faulty)
{
    QStringList points{PitCoordinate(startLon) + QLatin1Char(' ') + PitCoordinate(startLat)};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression wholeEnd(QStringLiteral("(^|\\s)-?\\d+$"));
    static const QRegularExpression wholeStart(QStringLiteral("^\\d+(\\s|$)"));
    const QStringList pieces = RemoveLineBreaks(breakPoints).split(QLatin1Char(','));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString p = pieces.at(i).trimmed();
        if (p.isEmpty()) continue;
        const QStringList numbers = p.split(blanks);
        const TCoordinateRead lon = ReadCoordinateText(numbers.value(0), 180);
        const TCoordinateRead lat = ReadCoordinateText(numbers.value(1), 90);
        // Whole digits on both sides of a comma ("19,5 52,1") spell a decimal
        // comma, not two points: "5 52" read as a point would be another place.
        const bool decimalComma = (i > 0 && wholeEnd.match(pieces.at(i - 1)).hasMatch() &&
                                   wholeStart.match(pieces.at(i)).hasMatch()) ||
                                  (i + 1 < pieces.size() && wholeEnd.match(pieces.at(i)).hasMatch() &&
                                   wholeStart.match(pieces.at(i + 1)).hasMatch());
        if (numbers.size() != 2 || !lon.ok || !lat.ok || decimalComma) {
            if (faulty) *faulty << p;
            continue;
        }
        points << PitCoordinate(lon.value) + QLatin1Char(' ') + PitCoordinate(lat.value);
    }
    points << PitCoordinate(endLon) + QLatin1Char(' ') + PitCoordinate(endLat);
    return QStringLiteral("LINESTRING(") + points.join(QLatin1Char(',')) + QLatin1Char(')');
}

QStringList PitFileLines(const QString& header, const std::vector<QStringList>& rows)
{
    QStringList lines{header};
    lines.reserve(qsizetype(rows.size()) + 1);
    for (const QStringList& r : rows)
        lines << QuotedFields(r);
    return lines;
}

void WritePitFile(const QString& path, const QStringList& lines)
{
    TReportFileSet files;
    files.Add(path, lines);
    files.Commit();
}

QString PitSummary(const QString& code, qsizetype lines)
{
    if (lines == 0) return QStringLiteral("Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie");
    return code + QStringLiteral(" Wygenerowanych wpisów: ") + QString::number(lines);
}

// ---------------------------------------------------------------- the node sections

QString PitSectionPO(const TPitContext& c)
{
    c.Log(QStringLiteral("Start sekcji PO"));
    const QString where = QStringLiteral("W_TYPREKORDU=:p1");
    const TArgs args{QStringLiteral("PO")};
    std::vector<QStringList> rows;
    if (!GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Wezly where ") + where, args))
        pitEachNode(where, args, [&](TQuery& q) {
            const QString nip = pitText(q, col::W_EX_NIP);
            const int abroad = pitInt(q, col::W_EX_CZYPOZAPL);
            const QString id = QStringLiteral("PO_") + pitText(q, col::W_IDENTYFIKATOR);
            const QString whose = QStringLiteral("PO: podmiot obcy „%1”").arg(id);
            rows.push_back({id, abroad == 1 ? QString() : ReportTaxId(nip, false, whose),
                            abroad != 0 ? ReportTaxId(nip, true, whose) : QString()});
            if (rows.back()[1].isEmpty() && rows.back()[2].isEmpty())
                c.Note(QStringLiteral("PO: podmiot obcy \"%1\" nie ma numeru NIP: plik PIT01 wymienia go bez "
                                      "wymaganego NIP. Uzupełnij NIP w danych podmiotu.")
                           .arg(id));
        });
    if (c.CompaniesAsEntities) {
        // The file of all companies names each company "PO_" + its code: the
        // entity is defined here, unless the office entered it as one already.
        QSet<QString> ids;
        for (const QStringList& r : rows)
            ids.insert(r[0]);
        for (const TPitCompany& company : PitCompanies()) {
            const QString id = QStringLiteral("PO_") + company.Code;
            if (ids.contains(id)) continue;
            ids.insert(id);
            rows.push_back({id,
                            ReportTaxId(company.Nip, false,
                                        QStringLiteral("PO: firma nr %1 („%2”)").arg(company.Index).arg(id)),
                            QString()});
            if (rows.back()[1].isEmpty())
                c.Note(
                    QStringLiteral("PO: firma nr %1 (\"%2\") nie ma numeru NIP: plik PIT01 wymienia ją bez "
                                   "wymaganego NIP. Uzupełnij NIP w danych firmy.")
                        .arg(company.Index)
                        .arg(id));
        }
    }
    WritePitFile(c.FilePath(QStringLiteral("PIT01_PO_podmioty_obce")),
                 PitFileLines(QStringLiteral("po01_id_podmiotu_obcego,po02_nip_pl,po03_nip_nie_pl"), rows));
    return PitSummary(QStringLiteral("PO"), qsizetype(rows.size()));
}

QString PitSectionWW(const TPitContext& c)
{
    TPitNodes nodes;
    return pitNodeSection(
        c, QStringLiteral("WW"), QStringLiteral("PIT02_WW_wezly"),
        QStringLiteral(
            "we01_id_wezla,we02_tytul_do_wezla,we03_id_podmiotu_obcego,we04_terc,we05_simc,we06_ulic,"
            "we07_nr_porzadkowy,we08_szerokosc,we09_dlugosc,we10_medium_transmisyjne,we11_bsa,"
            "we12_technologia_dostepowa,we13_uslugi_transmisji_danych,"
            "we14_mozliwosc_zwiekszenia_liczby_interfejsow,we15_finansowanie_publ,"
            "we16_numery_projektow_publ,we17_infrastruktura_o_duzym_znaczeniu,we18_typ_interfejsu,"
            "we19_udostepnianie_ethernet"),
        QStringLiteral("W_TYPREKORDU=:p1 or W_TYPREKORDU=:p2"), {QStringLiteral("WW"), QStringLiteral("WWP")},
        [&nodes](TQuery& q) {
            QString title = pitText(q, col::W_WLASNOSCSTRUKTURY);
            if (title == QStringLiteral("Węzeł własny i punkt elastyczności"))
                title = QStringLiteral("Węzeł własny");
            const int foreign = pitInt(q, col::W_INDEXPODMIOTUOBCEGO);
            const bool funded = pitInt(q, col::W_CZYWSPOLFINANUE) != 0;
            const QString ethernet = PitLastTwo(pitText(q, col::W_INTERFACEETHERNET));
            return QStringList{QStringLiteral("WW_") + pitText(q, col::W_IDENTYFIKATOR),
                               title,
                               foreign < 1 ? QString()
                                           : QStringLiteral("PO_") + nodes.Get(foreign).Identifier,
                               pitText(q, "W_Terc"),
                               pitText(q, "W_Simc"),
                               PitStreetCode(pitText(q, "W_Ulic")),
                               pitText(q, col::W_ADR_NRDOMU),
                               pitCoordinateField(q, col::W_GEO_SZEROKOSC),
                               pitCoordinateField(q, col::W_GEO_DLUGOSC),
                               pitText(q, col::W_MEDIUMTRANSMISYJNEWEZLA),
                               PitYesNo(pitInt(q, col::W_CZYUSLUGIBSA)),
                               PitTechnology(pitText(q, col::W_TECHNOLOGIADOSTEPOWA)),
                               pitText(q, col::W_USLUGITRANSMISJI),
                               PitYesNo(pitInt(q, col::W_CZYZWIEKSZENIEINTERFACEOW)),
                               funded ? kPitTak : QString(),
                               funded ? pitText(q, col::W_NRPROJEKTOWUE) : QString(),
                               PitYesNo(pitInt(q, col::W_CZYODUZYMZNACZENIU)),
                               ethernet,
                               ethernet.isEmpty() ? QString() : PitYesNo(pitInt(q, col::W_CZYUDOSTETHERNET))};
        });
}

QString PitSectionPE(const TPitContext& c)
{
    TPitNodes nodes;
    return pitNodeSection(
        c, QStringLiteral("PE"), QStringLiteral("PIT03_PE_punkty_elastycznosci"),
        QStringLiteral("pe01_id_pe,pe02_typ_pe,pe03_id_wezla,pe04_pdu,pe05_terc,pe06_simc,pe07_ulic,"
                       "pe08_nr_porzadkowy,pe09_szerokosc,pe10_dlugosc,pe11_medium_transmisyjne,"
                       "pe12_technologia_dostepowa,pe13_mozliwosc_swiadczenia_uslug,pe14_finansowanie_publ,"
                       "pe15_numery_projektow_publ"),
        QStringLiteral("W_TYPREKORDU=:p1 or W_TYPREKORDU=:p2"), {QStringLiteral("PE"), QStringLiteral("WWP")},
        [&nodes](TQuery& q) {
            const QString id = pitText(q, col::W_IDENTYFIKATOR);
            // A node that is its own flexibility point hangs on itself.
            const QString node = pitText(q, col::W_TYPREKORDU) == QLatin1String("WWP")
                                     ? id
                                     : nodes.Get(pitInt(q, col::W_INDEXWEZLANADRZEDNEGO)).Identifier;
            const bool pdu = pitInt(q, col::W_PE_CZYPDU) != 0;
            const bool funded = pitInt(q, col::W_CZYWSPOLFINANUE) != 0;
            return QStringList{QStringLiteral("PE_") + id,
                               PitLastTwo(pitText(q, col::W_PE_TYP)),
                               QStringLiteral("WW_") + node,
                               PitYesNo(pdu),
                               pitText(q, "W_Terc"),
                               pitText(q, "W_Simc"),
                               PitStreetCode(pitText(q, "W_Ulic")),
                               pitText(q, col::W_ADR_NRDOMU),
                               pitCoordinateField(q, col::W_GEO_SZEROKOSC),
                               pitCoordinateField(q, col::W_GEO_DLUGOSC),
                               pitText(q, col::W_MEDIUMTRANSMISYJNEWEZLA),
                               PitTechnology(pitText(q, col::W_TECHNOLOGIADOSTEPOWA)),
                               pdu ? PitLastTwo(pitText(q, col::W_PE_RODZAJUSLUGPDU)) : QString(),
                               PitYesNo(funded),
                               funded ? pitText(q, col::W_NRPROJEKTOWUE) : QString()};
        });
}

QString PitSectionLK(const TPitContext& c)
{
    TPitNodes nodes;
    return pitNodeSection(
        c, QStringLiteral("LK"), QStringLiteral("PIT04_LK_liniekablowe"),
        QStringLiteral(
            "lk01_id_lk,lk02_id_punktu_poczatkowego,lk03_punkty_zalamania,lk04_id_punktu_koncowego,"
            "lk05_medium_transmisyjne,lk06_rodzaj_linii_kablowej,lk07_liczba_wlokien,"
            "lk08_liczba_wlokien_wykorzystywanych,lk09_liczba_wlokien_udostepnienia,"
            "lk10_finansowanie_publ,lk11_numery_projektow_publ,lk12_infrastruktura_o_duzym_znaczeniu"),
        QLatin1String(kPitLineTypes), {QStringLiteral("WW"), QStringLiteral("WWP"), QStringLiteral("PE"), 1},
        [&nodes, &c](TQuery& q) {
            const QString id = pitText(q, col::W_IDENTYFIKATOR);
            const int parent = pitInt(q, col::W_INDEXWEZLANADRZEDNEGO);
            const int endIndex = pitInt(q, col::W_POL_INDEXPODLKABLOWEJ);
            const TPitNodes::Node end = nodes.EndNode(endIndex >= 1 ? endIndex : 0, parent);
            if (!TPitNodes::Reaches(c, QStringLiteral("LK"), id, end)) return QStringList();
            const QString medium = pitText(q, col::W_POL_MEDIUMKABLOWO);
            const bool fibre = medium == QStringLiteral("światłowodowe");
            // One node's mistyped break points cost its line those points, not the run.
            const QString breakPoints = pitText(q, col::W_POL_PUNKTYZALAMANIA);
            QStringList faulty;
            const QString geometry =
                PitLineString(pitFloat(q, col::W_GEO_DLUGOSC), pitFloat(q, col::W_GEO_SZEROKOSC), breakPoints,
                              end.Lon, end.Lat, &faulty);
            if (!faulty.isEmpty())
                c.Note(QStringLiteral("LK: węzeł \"") + id +
                       QStringLiteral("\" ma błędne punkty załamania \"") + RemoveLineBreaks(breakPoints) +
                       QStringLiteral("\"; linia zapisana bez punktów: \"") +
                       faulty.join(QStringLiteral("\", \"")) + QLatin1Char('"'));
            return QStringList{PitLinkId(QStringLiteral("LK_"), id, nodes.Get(parent).Identifier),
                               TPitNodes::PointId(pitText(q, col::W_TYPREKORDU), id),
                               geometry,
                               TPitNodes::PointId(end.Type, end.Identifier),
                               medium,
                               pitText(q, col::W_POL_RODZAJTRAKTU),
                               fibre ? pitText(q, col::W_POL_WLOKNAILOSC) : QString(),
                               fibre ? pitText(q, col::W_POL_WLOKNAZAJETE) : QString(),
                               fibre ? pitText(q, col::W_POL_WLOKNADOUDOSTEPNIENIA) : QString(),
                               pitInt(q, col::W_POL_CZYWSPOLFINANUE) == 1 ? kPitTak : kPitNie,
                               pitText(q, col::W_POL_NRPROJEKTOWUE),
                               pitInt(q, col::W_CZYODUZYMZNACZENIU) == 1 ? kPitTak : kPitNie};
        });
}

QString PitSectionLB(const TPitContext& c)
{
    TPitNodes nodes;
    return pitNodeSection(
        c, QStringLiteral("LB"), QStringLiteral("PIT05_LB_liniebezprzewodowe"),
        QStringLiteral(
            "lb01_id_lb,lb02_id_punktu_poczatkowego,lb03_id_punktu_koncowego,lb04_medium_transmisyjne,"
            "lb05_nr_pozwolenia_radiowego,lb06_pasmo_radiowe,lb07_system_transmisyjny,lb08_przepustowosc,"
            "lb09_mozliwosc_udostepniania"),
        QLatin1String(kPitLineTypes), {QStringLiteral("WW"), QStringLiteral("WWP"), QStringLiteral("PE"), 0},
        [&nodes, &c](TQuery& q) {
            const QString id = pitText(q, col::W_IDENTYFIKATOR);
            const int parent = pitInt(q, col::W_INDEXWEZLANADRZEDNEGO);
            const TPitNodes::Node end = nodes.EndNode(pitInt(q, col::W_POL_INDEXPODLBEZPRZ), parent);
            if (!TPitNodes::Reaches(c, QStringLiteral("LB"), id, end)) return QStringList();
            return QStringList{PitLinkId(QStringLiteral("LB_"), id, nodes.Get(parent).Identifier),
                               TPitNodes::PointId(pitText(q, col::W_TYPREKORDU), id),
                               TPitNodes::PointId(end.Type, end.Identifier),
                               pitText(q, col::W_POL_MEDIUMBEZPRZ),
                               pitText(q, col::W_NUMERPOZWOLENIA),
                               PitBandText(pitText(q, col::W_POL_PASMORADIOWE)),
                               pitText(q, col::W_POL_SYSTEMTRNSMIS),
                               PitLastTwo(pitText(q, col::W_POL_PRZEPUSTOWOSC)),
                               pitInt(q, col::W_POL_CZYMOZUDOSTPRZEP) == 1 ? kPitTak : kPitNie};
        });
}

QString PitEmptyGsmFiles(const TPitContext& c)
{
    c.Log(QStringLiteral("Start sekcji GSM - puste pliki"));
    WritePitFile(
        c.FilePath(QStringLiteral("PIT07_SB_stacje_bazoweGSM")),
        {QStringLiteral(
            "sb01_id_sb,sb02_id_komorki,sb03_instalacja_wewnatrzbudynkowa,sb04_identyfikator_technologii_"
            "dostepowej,sb05_szerokosc,sb06_dlugosc,sb07_wysokosc_srodka_anteny,sb08_identyfikacja_pasma,"
            "sb09_szerokosc_kanalu,sb10_czestotliwosc_srodkowa_kanalu,sb11_wspolczynnik_szumow,sb12_rodzaj_"
            "dupleksu,sb13_udzial_dl_w_tdd,sb14_udzial_ul_w_tdd,sb15_odstep_miedzy_podnosnymi,sb16_maks_"
            "modulacja_na_laczu_w_dol,sb17_maks_modulacja_na_laczu_w_gore,sb18_producent_anteny,sb19_model_"
            "anteny,sb20_dane_anteny,sb21_kat_mech_pochylenia_anteny,sb22_min_kat_elektr_pochylenia_anteny,"
            "sb23_max_kat_elektr_pochylenia_anteny,sb24_azymut_anteny,sb25_zastepcza_moc_izotropowo_eirp,"
            "sb26_moc_sygnalu_referencyjnego,sb27_fizyczna_moc_kanalu_wspoldz_w_dol_pdsch,sb28_aktywny_"
            "system_"
            "antenowy_aas,sb29_charakterystyka_tlumienia_h,sb30_charakterystyka_tlumienia_v,sb31_zysk_"
            "energetyczny_anteny,sb32_technologia_mimo,sb33_liczba_transmitowanych_wiazek,sb34_liczba_"
            "odbieranych_wiazek,sb35_zakres_sterowania_wiazki_plaszcz_poziomej,sb36_zakres_sterowania_wiazki_"
            "plaszcz_pionowej,sb37_krok_wiazki_w_plaszcz_poziomej,sb38_krok_wiazki_w_plaszcz_pionowej,sb39_"
            "max_"
            "liczba_su_mimo_lacza_w_dol,sb40_max_liczba_mu_mimo_lacza_w_dol,sb41_max_liczba_mimo_lacza_w_"
            "gore,"
            "sb42_agregacja_pasm_max_liczba_kanalow,sb43_agregacja_pasm_max_pasmo_zagregowane,sb44_max_"
            "procent_"
            "wykorzystania_zasobow_radiowych")});
    WritePitFile(
        c.FilePath(QStringLiteral("PIT08_ZR_zasiegiruchomychGSM")),
        {QStringLiteral(
            "zr01_id_komorki_siatki,zr02_technologia_dostepowa_420mhz,zr03_zasieg_zewn_420mhz,zr04_zasieg_"
            "wewn_420mhz,zr05_technologia_dostepowa_700mhz,zr06_zasieg_zewn_700mhz,zr07_zasieg_wewn_700mhz,"
            "zr08_technologia_dostepowa_800mhz,zr09_zasieg_zewn_800mhz,zr10_zasieg_wewn_800mhz,zr11_"
            "technologia_dostepowa_900mhz,zr12_zasieg_zewn_900mhz,zr13_zasieg_wewn_900mhz,zr14_technologia_"
            "dostepowa_1800mhz,zr15_zasieg_zewn_1800mhz,zr16_zasieg_wewn_1800mhz,zr17_technologia_dostepowa_"
            "2100mhz,zr18_zasieg_zewn_2100mhz,zr19_zasieg_wewn_2100mhz,zr20_technologia_dostepowa_2600mhz,"
            "zr21_zasieg_zewn_2600mhz,zr22_zasieg_wewn_2600mhz,zr23_technologia_dostepowa_3600mhz,zr24_"
            "zasieg_"
            "zewn_3600mhz,zr25_zasieg_wewn_3600mhz,zr26_technologia_dostepowa_26000mhz,zr27_zasieg_zewn_"
            "26000mhz,zr28_zasieg_wewn_26000mhz,zr29_max_predkosc_do_uzytkownika,zr30_max_predkosc_od_"
            "uzytkownika,zr31_szybka_siec_telekom")});
    c.Log(QStringLiteral("Start sekcji kolokacje - pusty plik"));
    WritePitFile(c.FilePath(QStringLiteral("PIT09_BK_budynkikolokacje")),
                 {QuotedFields({QStringLiteral("bk01_id_bk"), QStringLiteral("bk02_terc"),
                                QStringLiteral("bk03_simc"), QStringLiteral("bk04_ulic"),
                                QStringLiteral("bk05_nr_porzadkowy"), QStringLiteral("bk06_szerokosc"),
                                QStringLiteral("bk07_dlugosc"), QStringLiteral("bk08_wylacznie_na_dachu")})});
    return QStringLiteral("Wygenerowano puste pliki dla GSM i kolokacji");
}

// ---------------------------------------------------------------- the run

QStringList RunPitReport(const TPitRunRequest& r)
{
    QElapsedTimer watch;
    watch.start();
    TPitContext c = r.Context;
    c.Notes = std::make_shared<QStringList>();
    c.Prefix = PitFilePrefix(r.PrefixText);
    c.CompaniesAsEntities = r.UAWP;
    c.Log(QStringLiteral("Początek generowania plików"));
    const std::pair<bool, QString (*)(const TPitContext&)> sections[] = {
        {r.PO, PitSectionPO}, {r.WW, PitSectionWW}, {r.PE, PitSectionPE},           {r.LK, PitSectionLK},
        {r.LB, PitSectionLB}, {r.UA, PitSectionUA}, {r.EmptyGsm, PitEmptyGsmFiles}, {r.UAWP, PitSectionUAWP}};
    {
        // The service sets live for the run only, also when it fails.
        struct TDrop
        {
            ~TDrop() { DropPitServiceTables(GlobalSession()); }
        } drop;
        for (const auto& [ticked, section] : sections)
            if (ticked) c.Log(section(c));
    }
    LogTempInsert(QStringLiteral("RaportPit "), ReportSecondsText(watch.elapsed()));
    c.Log(QStringLiteral("Koniec"));
    return *c.Notes;
}
