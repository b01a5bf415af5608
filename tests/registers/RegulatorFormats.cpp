/*
 * Checks regulator report files against fixed format rules and returns one readable problem per
 * failure, placed as "name:line field". Shared helpers require UTF-8 text with CR LF line ends,
 * parse strictly quoted CSV lines, and build TRule closures that return an empty string on a pass
 * or a reason on a fail. TPitFormatChecker takes PIT files one at a time through Add, which checks
 * each line against the form's ordered field table from pitForms and keeps the usable rows.
 * Problems must come after every Add, because it resolves identifiers across files of different
 * forms. CheckSidusisFile and CheckSiisFile each check a whole file in one call; the SIIS check
 * reads every record before it resolves references, so a record may name one that comes later.
 */
#include "tests/registers/RegulatorFormats.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <functional>

namespace {

// ---------------------------------------------------------------- common

// The file's lines: UTF-8 without a byte-order mark, every line ended by CR LF.
QStringList fileLines(const QString& name, const QByteArray& bytes, QStringList& problems)
{
    // Finding a byte-order mark adds a problem but does not stop the check, so the remaining
    // checks below still run on the same bytes.
    if (bytes.startsWith("\xEF\xBB\xBF")) problems << name + QStringLiteral(": byte-order mark");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // hasError is read only after decode has consumed all the bytes. The decoded text is still
    // split into lines, so an invalid byte gives one problem here rather than ending the check.
    if (utf8.hasError()) problems << name + QStringLiteral(": not UTF-8");
    if (!bytes.endsWith("\r\n")) problems << name + QStringLiteral(": last line not ended by CR LF");
    // Every LF and every CR must belong to a CR LF pair. For "a\r\nb\n" there are two LFs but only
    // one CR LF, so the first count differs and the bare LF is reported. A lone CR fails the
    // second comparison in the same way.
    if (bytes.count("\n") != bytes.count("\r\n") || bytes.count("\r") != bytes.count("\r\n"))
        problems << name + QStringLiteral(": line ends other than CR LF");
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Text that ends with CR LF splits into a trailing empty element ("h\r\nx\r\n" gives "h", "x",
    // ""), and dropping it leaves only real lines. Empty input splits into one empty element,
    // which is removed here, so the caller gets an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// One CSV line of quoted fields ("a","b ""c""",""); false when it is not one.
bool quotedFields(const QString& line, QStringList& fields)
{
    fields.clear();
    int i = 0;
    const int n = int(line.size());
    // The parse is strict. Each field must begin with a quote, either at the start of the line or
    // right after a comma, with no blank between. An empty line, a trailing comma, or text after a
    // closing quote all return false.
    while (true) {
        if (i >= n || line[i] != QLatin1Char('"')) return false;
        QString v;
        ++i;
        while (true) {
            // Reaching the end of the line inside a field means the closing quote is missing.
            if (i >= n) return false;
            if (line[i] == QLatin1Char('"')) {
                // A doubled quote inside a field stands for one quote, so "b ""c""" yields b "c".
                // A single quote closes the field.
                if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                    v += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            v += line[i++];
        }
        fields << v;
        // A closing quote at the very end finishes the line. Otherwise only a comma may follow, so
        // "a","b" gives two fields while "a" ,"b" fails.
        if (i == n) return true;
        if (line[i] != QLatin1Char(',')) return false;
        ++i;
    }
}

bool matches(const QString& pattern, const QString& v)
{
    // Wrapping the pattern in \A(?: ... )\z makes the whole value match the whole pattern,
    // alternatives included: with "a|b", only exactly a or exactly b passes, never a longer value.
    // The expression is compiled again on every call.
    return QRegularExpression(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"))
        .match(v)
        .hasMatch();
}

// A field rule: empty when the value passes, else what is wrong.
using TRule = std::function<QString(const QString&)>;

// Only the exact empty string skips the wrapped rule; a value made of blanks still goes through
// it.
TRule optional(const TRule& rule)
{
    return [rule](const QString& v) { return v.isEmpty() ? QString() : rule(v); };
}

TRule required()
{
    // Unlike optional, this treats a value of blanks alone as empty and fails it.
    return [](const QString& v) { return v.trimmed().isEmpty() ? QStringLiteral("empty") : QString(); };
}

TRule anything()
{
    // The column is still counted in the header and in the field count of each line, even though
    // its value is not checked.
    return [](const QString&) { return QString(); };
}

TRule pattern(const QString& re, const QString& what)
{
    return [re, what](const QString& v) { return matches(re, v) ? QString() : what; };
}

// Values are compared whole and exactly, so case and surrounding blanks must match a listed entry.
TRule oneOf(const QStringList& values)
{
    return [values](const QString& v) {
        return values.contains(v) ? QString() : QStringLiteral("not in the dictionary");
    };
}

// A dictionary code of two digits, first .. last.
TRule code(int first, int last)
{
    return [first, last](const QString& v) {
        // Exactly two digits are needed. With code(1, 10), "07" passes as 7, "7" fails the form,
        // and "11" fails the range.
        if (!matches(QStringLiteral("\\d\\d"), v)) return QStringLiteral("no two-digit code");
        const int n = v.toInt();
        return n >= first && n <= last ? QString() : QStringLiteral("code outside the dictionary");
    };
}

// An identifier of the forms: text of at most 100 characters, no line
// break, no blank at either end; with a prefix when the form gives one.
TRule identifier(const QString& prefix = QString())
{
    return [prefix](const QString& v) {
        // The default prefix is empty, and every string starts with the empty string, so
        // identifier() without a prefix checks only emptiness, length, line breaks and outer
        // blanks.
        if (v.isEmpty()) return QStringLiteral("empty id");
        if (v.size() > 100) return QStringLiteral("id over 100 characters");
        if (v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n')) || v.trimmed() != v)
            return QStringLiteral("id with a line break or an outer blank");
        if (!v.startsWith(prefix)) return QStringLiteral("id without ") + prefix;
        return QString();
    };
}

// WGS84 in decimal degrees with five decimals and a point, inside Poland.
TRule coordinate(double low, double high)
{
    return [low, high](const QString& v) {
        // The form is checked before the range. For latitude, "52.23000" passes both; "52.2300"
        // fails the form because it has four decimals; "48.99999" has the form but lies below
        // 49.0.
        if (!matches(QStringLiteral("\\d{2,3}\\.\\d{5}"), v)) return QStringLiteral("no coordinate form");
        const double d = v.toDouble();
        return d >= low && d <= high ? QString() : QStringLiteral("coordinate outside the country");
    };
}

// Both bounds are inclusive, so 49.00000 and 54.90000 pass as latitudes.
const TRule kLatitude = coordinate(49.0, 54.9);
const TRule kLongitude = coordinate(14.1, 24.2);
const TRule kTerc = pattern(QStringLiteral("\\d{7}"), QStringLiteral("TERC not 7 digits"));
const TRule kSimc = pattern(QStringLiteral("\\d{7}"), QStringLiteral("SIMC not 7 digits"));
const TRule kUlic = optional(pattern(QStringLiteral("\\d{5}"), QStringLiteral("ULIC not 5 digits")));
// The comparison is case-sensitive, so "tak" or "TAK" fails here.
const TRule kYesNo = oneOf({QStringLiteral("Tak"), QStringLiteral("Nie")});
const TRule kCount = pattern(QStringLiteral("\\d+"), QStringLiteral("no whole number"));

const QStringList kMedia = {QStringLiteral("światłowodowe"), QStringLiteral("kablowe współosiowe miedziane"),
                            QStringLiteral("kablowe parowe miedziane"), QStringLiteral("radiowe"),
                            QStringLiteral("inne określone w narzędziu teleinformatycznym")};
// This is kMedia without the radio medium, so a cable line cannot report "radiowe".
const QStringList kCableMedia = {QStringLiteral("światłowodowe"),
                                 QStringLiteral("kablowe współosiowe miedziane"),
                                 QStringLiteral("kablowe parowe miedziane"),
                                 QStringLiteral("inne określone w narzędziu teleinformatycznym")};

// ---------------------------------------------------------------- PIT forms

struct TPitField
{
    // The column name exactly as it must appear in the header. A field's position in its form's
    // vector is the column's position in every data line.
    QString name;
    TRule rule;
};

struct TPitForm
{
    QString form;
    std::vector<TPitField> fields;
    // When set, each column name in the header is enclosed in quotes. Only PIT09 sets it.
    bool quotedHeader = false;
};

const std::vector<TPitForm>& pitForms()
{
    // The lambda builds the table once, on the first call, and C++ guarantees a function-local
    // static is initialised only once. Field order must follow the file's columns: Add builds the
    // header from this order and pairs values with rules by index, and Problems reads columns such
    // as r[2] by position. Reordering or inserting fields therefore changes both the header and
    // those checks.
    static const std::vector<TPitForm> forms = [] {
        std::vector<TPitForm> f;
        f.push_back(
            {QStringLiteral("PIT01"),
             {{"po01_id_podmiotu_obcego", identifier(QStringLiteral("PO_"))},
              {"po02_nip_pl",
               optional(pattern(QStringLiteral("\\d{10}"), QStringLiteral("NIP not 10 digits")))},
              {"po03_nip_nie_pl", optional(pattern(QStringLiteral("[A-Z0-9]{2,20}"),
                                                   QStringLiteral("tax id not letters and digits")))}}});
        f.push_back(
            {QStringLiteral("PIT02"),
             {{"we01_id_wezla", identifier(QStringLiteral("WW_"))},
              {"we02_tytul_do_wezla", oneOf({QStringLiteral("Węzeł własny"),
                                             QStringLiteral("Węzeł współdzielony z innym podmiotem")})},
              {"we03_id_podmiotu_obcego", optional(identifier(QStringLiteral("PO_")))},
              {"we04_terc", kTerc},
              {"we05_simc", kSimc},
              {"we06_ulic", kUlic},
              {"we07_nr_porzadkowy", required()},
              {"we08_szerokosc", kLatitude},
              {"we09_dlugosc", kLongitude},
              {"we10_medium_transmisyjne", oneOf(kMedia)},
              {"we11_bsa", kYesNo},
              {"we12_technologia_dostepowa", required()},
              {"we13_uslugi_transmisji_danych",
               oneOf({QStringLiteral("IP Peering"), QStringLiteral("IP Transport"),
                      QStringLiteral("VPN MPLS"), QStringLiteral("VPN FR"), QStringLiteral("VPN-MetroETH"),
                      QStringLiteral("VPN SD-WAN"), QStringLiteral("Ethernet VLAN"),
                      QStringLiteral("dzierżawa łącza"),
                      QStringLiteral("Inna określona w narzędziu teleinformatycznym")})},
              {"we14_mozliwosc_zwiekszenia_liczby_interfejsow", kYesNo},
              {"we15_finansowanie_publ", optional(oneOf({QStringLiteral("Tak")}))},
              {"we16_numery_projektow_publ", anything()},
              {"we17_infrastruktura_o_duzym_znaczeniu", kYesNo},
              {"we18_typ_interfejsu", optional(code(1, 10))},
              {"we19_udostepnianie_ethernet", optional(kYesNo)}}});
        f.push_back({QStringLiteral("PIT03"),
                     {{"pe01_id_pe", identifier(QStringLiteral("PE_"))},
                      {"pe02_typ_pe", code(1, 14)},
                      {"pe03_id_wezla", identifier(QStringLiteral("WW_"))},
                      {"pe04_pdu", kYesNo},
                      {"pe05_terc", kTerc},
                      {"pe06_simc", kSimc},
                      {"pe07_ulic", kUlic},
                      {"pe08_nr_porzadkowy", required()},
                      {"pe09_szerokosc", kLatitude},
                      {"pe10_dlugosc", kLongitude},
                      {"pe11_medium_transmisyjne", oneOf(kMedia)},
                      {"pe12_technologia_dostepowa", required()},
                      {"pe13_mozliwosc_swiadczenia_uslug", optional(code(1, 10))},
                      {"pe14_finansowanie_publ", kYesNo},
                      {"pe15_numery_projektow_publ", anything()}}});
        // A line end point passes identifier()'s length and blank rules and must then start with W
        // or P. Whether it names a reported object is left to Problems.
        const TRule point = [](const QString& v) {
            const QString e = identifier()(v);
            if (!e.isEmpty()) return e;
            return v.startsWith(QLatin1Char('W')) || v.startsWith(QLatin1Char('P'))
                       ? QString()
                       : QStringLiteral("point id without W or P");
        };
        f.push_back({QStringLiteral("PIT04"),
                     {{"lk01_id_lk", identifier(QStringLiteral("LK_"))},
                      {"lk02_id_punktu_poczatkowego", point},
                      {"lk03_punkty_zalamania",
                       [](const QString& v) {
                           // The static is built once and shared by every call of this rule.
                           static const QString c = QStringLiteral("\\d{2,3}\\.\\d{5}");
                           const QString pair = c + QStringLiteral(" ") + c;
                           // At least two coordinate pairs are needed, with one space inside each
                           // pair and a bare comma between pairs. "LINESTRING(52.10000
                           // 21.00000,52.20000 21.10000)" passes; a single pair, or a blank after
                           // the comma, fails.
                           return matches(QStringLiteral("LINESTRING\\(") + pair + QStringLiteral("(?:,") +
                                              pair + QStringLiteral(")+\\)"),
                                          v)
                                      ? QString()
                                      : QStringLiteral("no well-formed LINESTRING");
                       }},
                      {"lk04_id_punktu_koncowego", point},
                      {"lk05_medium_transmisyjne", oneOf(kCableMedia)},
                      {"lk06_rodzaj_linii_kablowej", required()},
                      {"lk07_liczba_wlokien", optional(kCount)},
                      {"lk08_liczba_wlokien_wykorzystywanych", optional(kCount)},
                      {"lk09_liczba_wlokien_udostepnienia", optional(kCount)},
                      {"lk10_finansowanie_publ", kYesNo},
                      {"lk11_numery_projektow_publ", anything()},
                      {"lk12_infrastruktura_o_duzym_znaczeniu", kYesNo}}});
        f.push_back(
            {QStringLiteral("PIT05"),
             {{"lb01_id_lb", identifier(QStringLiteral("LB_"))},
              {"lb02_id_punktu_poczatkowego", point},
              {"lb03_id_punktu_koncowego", point},
              {"lb04_medium_transmisyjne",
               oneOf({QStringLiteral("radiowe na częstotliwości wymagającej uzyskanie pozwolenia radiowego"),
                      QStringLiteral("radiowe na częstotliwości ogólnodostępnej"),
                      QStringLiteral("optyczne w wolnej przestrzeni")})},
              {"lb05_nr_pozwolenia_radiowego", anything()},
              {"lb06_pasmo_radiowe", pattern(QStringLiteral("\\d{1,3}\\.\\d{5}"),
                                             QStringLiteral("band not a number with five decimals"))},
              {"lb07_system_transmisyjny",
               oneOf({QStringLiteral("Radiolinia"), QStringLiteral("WiFi"), QStringLiteral("WiMAX"),
                      QStringLiteral("LMDS"),
                      QStringLiteral("Inny określony w narzędziu teleinformatycznym")})},
              {"lb08_przepustowosc", code(1, 30)},
              {"lb09_mozliwosc_udostepniania", kYesNo}}});
        f.push_back(
            {QStringLiteral("PIT06"),
             {{"ua01_id_punktu_adresowego", identifier()},
              {"ua02_id_pe", optional(identifier(QStringLiteral("PE_")))},
              {"ua03_id_po", optional(identifier(QStringLiteral("PO_")))},
              {"ua04_terc", kTerc},
              {"ua05_simc", kSimc},
              {"ua06_ulic", kUlic},
              {"ua07_nr_porzadkowy", required()},
              {"ua08_szerokosc", kLatitude},
              {"ua09_dlugosc", kLongitude},
              {"ua10_medium_dochodzace_do_pa", oneOf(kMedia)},
              {"ua11_technologia_dostepowa", required()},
              {"ua12_instalacja_telekom",
               optional(oneOf(
                   {QStringLiteral("W budynku sprawozdawca posiada instalację telekomunikacyjną budynku"),
                    QStringLiteral(
                        "W budynku sprawozdawca nie posiada instalacji telekomunikacyjnej budynku")}))},
              {"ua13_medium_instalacji_budynku", optional(oneOf(kMedia))},
              {"ua14_technologia_dostepowa", anything()},
              {"ua15_identyfikacja_uslugi", identifier()},
              {"ua16_dostep_stacjonarny", kYesNo},
              {"ua17_dostep_stacjonarny_bezprzewodowy", kYesNo},
              {"ua18_telewizja_cyfrowa", kYesNo},
              {"ua19_radio", kYesNo},
              {"ua20_usluga_telefoniczna", kYesNo},
              {"ua21_predkosc_uslugi_td", code(1, 29)},
              {"ua22_liczba_uzytkownikow_uslugi_td",
               pattern(QStringLiteral("[1-9]\\d*"), QStringLiteral("no positive count"))}}});
        // The mobile and colocation forms: the header is all this office writes.
        TPitForm sb{QStringLiteral("PIT07"), {}};
        // PIT07 has 44 columns, and every one accepts any value, so only its header, its field
        // count per line and its first-column repeats are checked.
        for (const char* n : {"sb01_id_sb",
                              "sb02_id_komorki",
                              "sb03_instalacja_wewnatrzbudynkowa",
                              "sb04_identyfikator_technologii_dostepowej",
                              "sb05_szerokosc",
                              "sb06_dlugosc",
                              "sb07_wysokosc_srodka_anteny",
                              "sb08_identyfikacja_pasma",
                              "sb09_szerokosc_kanalu",
                              "sb10_czestotliwosc_srodkowa_kanalu",
                              "sb11_wspolczynnik_szumow",
                              "sb12_rodzaj_dupleksu",
                              "sb13_udzial_dl_w_tdd",
                              "sb14_udzial_ul_w_tdd",
                              "sb15_odstep_miedzy_podnosnymi",
                              "sb16_maks_modulacja_na_laczu_w_dol",
                              "sb17_maks_modulacja_na_laczu_w_gore",
                              "sb18_producent_anteny",
                              "sb19_model_anteny",
                              "sb20_dane_anteny",
                              "sb21_kat_mech_pochylenia_anteny",
                              "sb22_min_kat_elektr_pochylenia_anteny",
                              "sb23_max_kat_elektr_pochylenia_anteny",
                              "sb24_azymut_anteny",
                              "sb25_zastepcza_moc_izotropowo_eirp",
                              "sb26_moc_sygnalu_referencyjnego",
                              "sb27_fizyczna_moc_kanalu_wspoldz_w_dol_pdsch",
                              "sb28_aktywny_system_antenowy_aas",
                              "sb29_charakterystyka_tlumienia_h",
                              "sb30_charakterystyka_tlumienia_v",
                              "sb31_zysk_energetyczny_anteny",
                              "sb32_technologia_mimo",
                              "sb33_liczba_transmitowanych_wiazek",
                              "sb34_liczba_odbieranych_wiazek",
                              "sb35_zakres_sterowania_wiazki_plaszcz_poziomej",
                              "sb36_zakres_sterowania_wiazki_plaszcz_pionowej",
                              "sb37_krok_wiazki_w_plaszcz_poziomej",
                              "sb38_krok_wiazki_w_plaszcz_pionowej",
                              "sb39_max_liczba_su_mimo_lacza_w_dol",
                              "sb40_max_liczba_mu_mimo_lacza_w_dol",
                              "sb41_max_liczba_mimo_lacza_w_gore",
                              "sb42_agregacja_pasm_max_liczba_kanalow",
                              "sb43_agregacja_pasm_max_pasmo_zagregowane",
                              "sb44_max_procent_wykorzystania_zasobow_radiowych"})
            sb.fields.push_back({n, anything()});
        f.push_back(sb);
        // PIT08 starts with zr01. Each generated name below takes the current field count plus one
        // as its two-digit number.
        TPitForm zr{QStringLiteral("PIT08"), {{"zr01_id_komorki_siatki", anything()}}};
        // Nine bands times three kinds give 27 names, zr02 through zr28. The first arg fills %1
        // with the zero-padded number and the second fills %2 with the band, so 420 yields
        // zr02_technologia_dostepowa_420mhz, zr03_zasieg_zewn_420mhz and zr04_zasieg_wewn_420mhz,
        // and 26000 ends at zr28.
        for (const char* band : {"420", "700", "800", "900", "1800", "2100", "2600", "3600", "26000"})
            for (const char* kind :
                 {"zr%1_technologia_dostepowa_%2mhz", "zr%1_zasieg_zewn_%2mhz", "zr%1_zasieg_wewn_%2mhz"})
                zr.fields.push_back({QString::fromLatin1(kind)
                                         .arg(int(zr.fields.size()) + 1, 2, 10, QLatin1Char('0'))
                                         .arg(QLatin1String(band)),
                                     anything()});
        // These names carry fixed numbers that follow zr28 only while the band list yields exactly
        // 27 generated columns. Changing the band list shifts the generated numbers but not these.
        for (const char* n : {"zr29_max_predkosc_do_uzytkownika", "zr30_max_predkosc_od_uzytkownika",
                              "zr31_szybka_siec_telekom"})
            zr.fields.push_back({n, anything()});
        f.push_back(zr);
        // The trailing true quotes this form's header names.
        f.push_back({QStringLiteral("PIT09"),
                     {{"bk01_id_bk", identifier()},
                      {"bk02_terc", kTerc},
                      {"bk03_simc", kSimc},
                      {"bk04_ulic", kUlic},
                      {"bk05_nr_porzadkowy", required()},
                      {"bk06_szerokosc", kLatitude},
                      {"bk07_dlugosc", kLongitude},
                      {"bk08_wylacznie_na_dachu", kYesNo}},
                     true});
        return f;
    }();
    return forms;
}

const TPitForm* pitForm(const QString& form)
{
    // A linear search over the forms. The pointer points into the static table, so it stays valid
    // for the rest of the program.
    for (const TPitForm& f : pitForms())
        if (f.form == form) return &f;
    return nullptr;
}

QString where(const QString& name, int line, const QString& field = QString())
{
    // For example, "a.csv:3 we04_terc", or "a.csv:3" when no field is given.
    QString w = name + QStringLiteral(":") + QString::number(line);
    if (!field.isEmpty()) w += QLatin1Char(' ') + field;
    return w;
}

} // namespace

void TPitFormatChecker::Add(const QString& name, const QByteArray& bytes)
{
    TFile file;
    file.Name = name;
    // The form is the five characters starting at the first "PIT0", so "PIT06_UA_WP.csv" gives
    // "PIT06". A name without "PIT0" gives an empty Form, which pitForm does not find.
    const qsizetype at = name.indexOf(QStringLiteral("PIT0"));
    file.Form = at < 0 ? QString() : name.mid(at, 5);
    const TPitForm* form = pitForm(file.Form);
    // A file of unknown form is not stored, so it adds no rows, no ids and no line count.
    if (!form) {
        m_problems << name + QStringLiteral(": not a PIT form");
        return;
    }
    const QStringList lines = fileLines(name, bytes, m_problems);
    // Empty bytes reach this point, because fileLines drops their only, empty element.
    if (lines.isEmpty()) {
        m_problems << name + QStringLiteral(": no header");
        return;
    }
    QStringList header;
    for (const TPitField& f : form->fields)
        header << (form->quotedHeader ? QLatin1Char('"') + f.name + QLatin1Char('"') : f.name);
    // A header mismatch is reported, but the data lines are still checked against the form's field
    // list.
    if (lines[0] != header.join(QLatin1Char(',')))
        m_problems << where(name, 1) + QStringLiteral(" header is not the form's");
    // Repeated ids are looked for within this file only.
    QSet<QString> firstIds;
    for (int i = 1; i < lines.size(); ++i) {
        QStringList v;
        // Lines that do not parse, or that have the wrong field count, are reported and not
        // stored. So every stored row has exactly the form's field count, and Problems can index
        // its columns directly.
        if (!quotedFields(lines[i], v)) {
            m_problems << where(name, i + 1) + QStringLiteral(" not a line of quoted fields");
            continue;
        }
        if (v.size() != int(form->fields.size())) {
            m_problems
                << where(name, i + 1) +
                       QStringLiteral(" %1 fields, the form has %2").arg(v.size()).arg(form->fields.size());
            continue;
        }
        for (size_t k = 0; k < form->fields.size(); ++k) {
            // Each value goes through its own column's rule. Every failing field gives a separate
            // problem, and the row is stored even when some fields fail.
            const QString e = form->fields[k].rule(v[int(k)]);
            if (!e.isEmpty())
                m_problems << where(name, i + 1, form->fields[k].name) + QStringLiteral(" \"") + v[int(k)] +
                                  QStringLiteral("\": ") + e;
        }
        // The first column is taken as the row's id. It is checked for a repeat before being
        // inserted, so the second occurrence is the one reported.
        if (firstIds.contains(v[0])) m_problems << where(name, i + 1) + QStringLiteral(" id twice: ") + v[0];
        firstIds.insert(v[0]);
        file.Rows.push_back(v);
    }
    // Only stored rows count, and counts add up over files of the same form: two PIT06 files with
    // 3 and 4 stored rows give Lines("PIT06") == 7.
    m_lines[file.Form] += int(file.Rows.size());
    m_files.push_back(file);
}

QStringList TPitFormatChecker::Problems() const
{
    // Starts from the problems Add found and appends the cross-file ones. Nothing is stored, so
    // repeated calls give the same list.
    QStringList out = m_problems;
    QSet<QString> po, ww, pe;
    // Ids from every PIT01, PIT02 and PIT03 file are gathered before any check, so a reference may
    // name an object in any file, whatever order Add received them in.
    for (const TFile& f : m_files)
        for (const QStringList& r : f.Rows) {
            if (f.Form == QLatin1String("PIT01")) po.insert(r[0]);
            if (f.Form == QLatin1String("PIT02")) ww.insert(r[0]);
            if (f.Form == QLatin1String("PIT03")) pe.insert(r[0]);
        }
    const auto refer = [&out](const TFile& f, size_t line, const QString& field, const QString& v,
                              const QSet<QString>& a, const QSet<QString>& b = {}) {
        if (!v.isEmpty() && !a.contains(v) && !b.contains(v))
            out << where(f.Name, int(line) + 2, field) + QStringLiteral(" \"") + v +
                       QStringLiteral("\": names no reported object");
    };
    for (const TFile& f : m_files)
        for (size_t i = 0; i < f.Rows.size(); ++i) {
            const QStringList& r = f.Rows[i];
            // Columns 1 and 2 are the two tax ids. Each rule lets its value be empty, but a row
            // with both empty is reported here.
            if (f.Form == QLatin1String("PIT01") && r[1].isEmpty() && r[2].isEmpty())
                out << where(f.Name, int(i) + 2) + QStringLiteral(" neither tax id");
            if (f.Form == QLatin1String("PIT02"))
                refer(f, i, QStringLiteral("we03_id_podmiotu_obcego"), r[2], po);
            if (f.Form == QLatin1String("PIT03")) refer(f, i, QStringLiteral("pe03_id_wezla"), r[2], ww);
            if (f.Form == QLatin1String("PIT04")) {
                // A cable line's ends may name any id from PIT02 or PIT03 rows.
                refer(f, i, QStringLiteral("lk02_id_punktu_poczatkowego"), r[1], ww, pe);
                refer(f, i, QStringLiteral("lk04_id_punktu_koncowego"), r[3], ww, pe);
            }
            if (f.Form == QLatin1String("PIT05")) {
                refer(f, i, QStringLiteral("lb02_id_punktu_poczatkowego"), r[1], ww, pe);
                refer(f, i, QStringLiteral("lb03_id_punktu_koncowego"), r[2], ww, pe);
                // When the medium is the licensed radio one, matched by prefix on r[3], the
                // licence number in r[4] must be filled, even though its own rule accepts
                // anything.
                if (r[3].startsWith(QStringLiteral("radiowe na częstotliwości wymagającej")) &&
                    r[4].isEmpty())
                    out << where(f.Name, int(i) + 2) + QStringLiteral(" licensed band without its licence");
            }
            if (f.Form == QLatin1String("PIT06")) {
                refer(f, i, QStringLiteral("ua02_id_pe"), r[1], pe);
                refer(f, i, QStringLiteral("ua03_id_po"), r[2], po);
            }
        }
    return out;
}

// ---------------------------------------------------------------- SIDUSIS

QStringList CheckSidusisFile(const QByteArray& bytes)
{
    // This name appears only in the problem lines.
    const QString name = QStringLiteral("sidusis");
    QStringList problems;
    const QStringList lines = fileLines(name, bytes, problems);
    // With fewer than two lines the check ends here, returning the decoding problems plus this
    // one; no ZS line is read.
    if (lines.size() < 2) return problems << name + QStringLiteral(": no DI and PO lines");
    // Unquoted fields: a comma, a quote or a line break can't stand in a value,
    // and an identifier holds letters, digits and "_-./" only.
    const auto id = [](const QString& v) {
        // \p{L} takes a letter and \p{N} a digit of any script. The value must be 1 to 100 of
        // these or of _-./ characters.
        return matches(QStringLiteral("[\\p{L}\\p{N}_\\-./]{1,100}"), v);
    };
    QSet<QString> entities;
    for (int i = 0; i < lines.size(); ++i) {
        // This is a plain split with no quoting, so the field count is the comma count plus one.
        const QStringList f = lines[i].split(QLatin1Char(','));
        // Messages give one-based field numbers. f.value returns an empty string for an index past
        // the end.
        const auto bad = [&](int field, const QString& what) {
            problems << where(name, i + 1) + QStringLiteral(" field %1 \"").arg(field + 1) + f.value(field) +
                            QStringLiteral("\": ") + what;
        };
        // The quote check runs on every line, before that line's structure check.
        for (int k = 0; k < f.size(); ++k)
            if (f[k].contains(QLatin1Char('"'))) bad(k, QStringLiteral("a quote in an unquoted field"));
        // The first line must be DI. Its field 3 is not checked, and the line is then left
        // whatever the outcome.
        if (i == 0) {
            if (f.size() != 5 || f[0] != QLatin1String("DI")) {
                problems << where(name, 1) + QStringLiteral(" not a DI line of 5 fields");
                continue;
            }
            if (f[1].trimmed().isEmpty()) bad(1, QStringLiteral("no name"));
            if (!matches(QStringLiteral("\\d+"), f[2])) bad(2, QStringLiteral("register number not digits"));
            if (!matches(QStringLiteral("\\d{10}"), f[4])) bad(4, QStringLiteral("NIP not 10 digits"));
            continue;
        }
        if (i == 1) {
            if (f.size() != 5 || f[0] != QLatin1String("PO")) {
                problems << where(name, 2) + QStringLiteral(" not a PO line of 5 fields");
                continue;
            }
            // The id enters entities even when it fails the identifier rule, so ZS lines that
            // repeat it get no second problem.
            if (!id(f[1])) bad(1, QStringLiteral("not an identifier"));
            entities.insert(f[1]);
            // The address must be non-blank, non-@ text on both sides of a single @, so "a@b"
            // passes; an empty field is allowed.
            if (!f[2].isEmpty() && !matches(QStringLiteral("[^@\\s]+@[^@\\s]+"), f[2]))
                bad(2, QStringLiteral("no e-mail address"));
            // "+48123456789" passes; a blank or dash inside the number fails.
            if (!f[3].isEmpty() && !matches(QStringLiteral("\\+?\\d+"), f[3]))
                bad(3, QStringLiteral("telephone not digits and +"));
            continue;
        }
        // Every further line must be ZS with 20 fields. Once the count is checked, f[0] through
        // f[19] below are in range.
        if (f.size() != 20 || f[0] != QLatin1String("ZS")) {
            problems << where(name, i + 1) + QStringLiteral(" not a ZS line of 20 fields");
            continue;
        }
        if (!id(f[1])) bad(1, QStringLiteral("not an identifier"));
        if (!matches(QStringLiteral("\\d{7}"), f[2])) bad(2, QStringLiteral("TERC not 7 digits"));
        if (f[3].trimmed().isEmpty()) bad(3, QStringLiteral("no locality"));
        if (!matches(QStringLiteral("\\d{7}"), f[4])) bad(4, QStringLiteral("SIMC not 7 digits"));
        // ULIC is required on this file, unlike the optional kUlic of the PIT forms.
        if (!matches(QStringLiteral("\\d{5}"), f[6])) bad(6, QStringLiteral("ULIC not 5 digits"));
        if (f[7].trimmed().isEmpty()) bad(7, QStringLiteral("no house number"));
        // Coordinates are optional here, and any number of decimals is allowed: "52.2" passes.
        for (int k : {8, 9})
            if (!f[k].isEmpty() && !matches(QStringLiteral("\\d{1,3}\\.\\d+"), f[k]))
                bad(k, QStringLiteral("no coordinate"));
        for (int k : {10, 11})
            if (f[k].trimmed().isEmpty()) bad(k, QStringLiteral("empty"));
        for (int k : {12, 13})
            if (!matches(QStringLiteral("\\d+"), f[k])) bad(k, QStringLiteral("speed not a whole number"));
        if (f[14] != QLatin1String("rzeczywisty") && f[14] != QLatin1String("teoretyczny"))
            bad(14, QStringLiteral("not in the dictionary"));
        for (int k : {15, 16, 17})
            if (f[k] != QLatin1String("TAK") && f[k] != QLatin1String("NIE"))
                bad(k, QStringLiteral("not TAK or NIE"));
        // f[17] decides f[18]. When f[17] is "NIE", f[18] must be P followed by digits, such as
        // "P123"; otherwise f[18] must be empty.
        if (f[17] == QLatin1String("NIE") ? !matches(QStringLiteral("P\\d+"), f[18]) : !f[18].isEmpty())
            bad(18, QStringLiteral("wholesale operator does not match field 18"));
        if (!entities.contains(f[19])) bad(19, QStringLiteral("names no PO line"));
    }
    return problems;
}

// ---------------------------------------------------------------- SIIS

QStringList CheckSiisFile(const QByteArray& bytes)
{
    const QString name = QStringLiteral("siis.csv");
    QStringList problems;
    const QStringList lines = fileLines(name, bytes, problems);
    // The expected number of quoted fields per record code, not counting the code itself.
    const QHash<QString, int> fields = {
        {QStringLiteral("DP"), 29}, {QStringLiteral("PO"), 16}, {QStringLiteral("WW"), 22},
        {QStringLiteral("WO"), 17}, {QStringLiteral("I"), 16},  {QStringLiteral("Z"), 12},
        {QStringLiteral("PS"), 11}, {QStringLiteral("LK"), 21}, {QStringLiteral("LB"), 11},
        {QStringLiteral("P"), 15},  {QStringLiteral("ZS"), 30}, {QStringLiteral("U"), 33}};
    std::vector<std::pair<int, QStringList>> records;
    QSet<QString> entities, nodes, interfaces, buildings;
    for (int i = 0; i < lines.size(); ++i) {
        // A record is an unquoted code before the first comma, followed by quoted fields, as in
        // PO,"x","y". A line without a comma, with an unknown code, or with an unquoted rest is
        // reported and dropped.
        const qsizetype comma = lines[i].indexOf(QLatin1Char(','));
        const QString code = lines[i].left(comma);
        QStringList f;
        if (comma < 0 || !fields.contains(code) || !quotedFields(lines[i].mid(comma + 1), f)) {
            problems << where(name, i + 1) + QStringLiteral(" not a record");
            continue;
        }
        // A wrong count is reported, but the record is kept and its references are still checked.
        // The code below reads fields with f.value, so short records give empty values instead of
        // going out of range.
        if (f.size() != fields.value(code))
            problems << where(name, i + 1) + QStringLiteral(" %1 has %2 fields, the form %3")
                                                 .arg(code)
                                                 .arg(f.size())
                                                 .arg(fields.value(code));
        // The first quoted field is the record's id. WW and WO ids share one set, since a
        // reference to a node accepts either kind.
        if (code == QLatin1String("PO")) entities.insert(f.value(0));
        if (code == QLatin1String("WW") || code == QLatin1String("WO")) nodes.insert(f.value(0));
        if (code == QLatin1String("I")) interfaces.insert(f.value(0));
        if (code == QLatin1String("ZS")) buildings.insert(f.value(0));
        // With the code at f[0], index k in f is the k-th quoted field counted from 1, and both
        // reference fields and messages use that count.
        f.prepend(code);
        // Each record keeps its own line number, because dropped lines make record positions
        // differ from line numbers.
        records.push_back({i + 1, f});
    }
    // Every reference names a record of the same file: a foreign entity its
    // PO record, a node its WW or WO record (the ends of a link too), an
    // interface its I record, a service's building its ZS record.
    struct TReference
    {
        // code is the record kind a reference belongs to; field is the quoted field's one-based
        // number; target is the id set it must name; what is the kind named in the message.
        const char* code;
        int field;
        const QSet<QString>* target;
        const char* what;
    };
    // For example, a WW record whose third quoted field is "PO_1" needs a PO record with id "PO_1"
    // somewhere in the file. An empty reference field is skipped.
    const TReference references[] = {
        {"WW", 3, &entities, "PO"},    {"WO", 3, &entities, "PO"},    {"LK", 3, &entities, "PO"},
        {"P", 3, &entities, "PO"},     {"I", 2, &nodes, "WW or WO"},  {"Z", 2, &nodes, "WW or WO"},
        {"Z", 3, &interfaces, "I"},    {"PS", 2, &nodes, "WW or WO"}, {"PS", 3, &nodes, "WW or WO"},
        {"LK", 5, &nodes, "WW or WO"}, {"LK", 7, &nodes, "WW or WO"}, {"LB", 2, &nodes, "WW or WO"},
        {"LB", 3, &nodes, "WW or WO"}, {"P", 4, &nodes, "WW or WO"},  {"P", 5, &nodes, "WW or WO"},
        {"ZS", 5, &nodes, "WW or WO"}, {"U", 2, &buildings, "ZS"}};
    // This runs only after every line has been read, so a reference to a record further down the
    // file resolves.
    for (const auto& [line, f] : records) {
        for (const TReference& r : references)
            if (f[0] == QLatin1String(r.code) && !f.value(r.field).isEmpty() &&
                !r.target->contains(f.value(r.field)))
                problems << where(name, line) + QStringLiteral(" %1 field %2 \"").arg(f[0]).arg(r.field) +
                                f.value(r.field) + QStringLiteral("\": names no %1 record").arg(r.what);
        // P fields 12 and 13 must be whole numbers. A record too short to have them gives empty
        // values, which fail this check.
        if (f[0] == QLatin1String("P"))
            for (int k : {12, 13})
                if (!matches(QStringLiteral("\\d+"), f.value(k)))
                    problems << where(name, line) + QStringLiteral(" P field %1 \"").arg(k) + f.value(k) +
                                    QStringLiteral("\": capacity not a number");
    }
    return problems;
}
