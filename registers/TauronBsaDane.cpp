/*
 * Keeps the sheet's settings between sends, fills a sheet from a subscriber's record and the
 * address registers, turns the sheet into rows of cells and mail parts, and sends the result.
 * FillTauronBsaFromSubscriber sets the address and register fields. It chooses between an order
 * and a BLACK request by whether the subscriber's coverage range is found in PaDodaneTauron.
 * TauronBsaRows and TauronBlackRow read the sheet, and TauronBsaMail names the file, recipient and
 * subject. SendTauronBsaForm writes the workbook first; only then does it mail it, hand it to a
 * desktop mail client, or leave it saved.
 */
#include "registers/TauronBsaDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/Email.h"
#include "output/ReportForm.h"
#include "platform/ExportListToExcel.h"
#include "platform/ProgramyZewnetrzne.h"

// ---------------------------------------------------------------- settings

namespace {

// One persisted text setting: its settings key, the sheet member it fills, and the default used
// when the key holds no value.
struct TTauronSetting
{
    // The settings key, read and written in scope 0 like every other sheet setting.
    const char* key;
    // A pointer to member, so one loop can read or write the entry on any sheet through s.*field.
    QString TTauronBsaSheet::*field;
    // A UTF-8 literal, converted with QString::fromUtf8 because defaults such as "Nowe zamówienie"
    // hold Polish letters.
    const char* def;
};

// The text settings that are loaded and saved as a group: a key added here is both read and
// written with no other change. The addresses and check boxes are handled one by one below.
const TTauronSetting kTauronTextSettings[] = {
    {"TauNumerUmowyRamowej", &TTauronBsaSheet::Edit1, ""},
    {"TauRodzajZamowienia", &TTauronBsaSheet::ComboBox1, "Nowe zamówienie"},
    {"TauPrzeplywnosc", &TTauronBsaSheet::ComboBox2, "300/100"},
    {"TauEmailNadawcy", &TTauronBsaSheet::Edit16, ""},
    {"TauLokalizacjaPdu", &TTauronBsaSheet::Edit17, ""},
    {"TauAwaria01", &TTauronBsaSheet::ComboBox3, "TAK"},
    {"TauAwaria02", &TTauronBsaSheet::ComboBox5, "TAK"},
    {"TauAwaria03", &TTauronBsaSheet::ComboBox6, "NIE"},
    {"TauAwaria04", &TTauronBsaSheet::ComboBox7, "-"},
    {"TauAwaria05", &TTauronBsaSheet::ComboBox8, "NIE"},
    {"TauAwaria06", &TTauronBsaSheet::ComboBox9, "TAK"},
    {"TauAwaria07", &TTauronBsaSheet::ComboBox10, "TAK"},
};

// The installation's own value of the operator's documents page.
QString tauronInstallationValue(const char* key)
{
    // Read from scope 0 with an empty default, so a page never set comes back as an empty string.
    return ReadIniString(0, QLatin1String(key), QString());
}

} // namespace

// Takes the first "DP" row of Wezly by W_INDEX. The value is trimmed, so one holding only spaces
// counts as missing when SendTauronBsaForm checks it.
QString TauronRptNumber()
{
    // The reporting entity's record, as the regulator's reports read it.
    return GlobalSession()
        ->GetQueryValueAsString(
            QStringLiteral("select W_EX_RPT from Wezly where W_TYPREKORDU=:p1 order by W_INDEX limit 1"),
            {QStringLiteral("DP")})
        .trimmed();
}

QString TauronDocumentsUrl()
{
    // The key TauStronaDokumentow is not in kTauronTextSettings, so WriteTauronBsaSettings never
    // overwrites it.
    return tauronInstallationValue("TauStronaDokumentow");
}

void ReadTauronBsaSettings(TTauronBsaSheet& s)
{
    // Each entry fills its member through the member pointer, falling back to the entry's own
    // default.
    for (const TTauronSetting& t : kTauronTextSettings)
        s.*t.field = ReadIniString(0, QLatin1String(t.key), QString::fromUtf8(t.def));
    // The operator's addresses are the ones the office typed in last.
    s.Edit18 = ReadIniString(0, QStringLiteral("TauEmail"), QString());
    s.Edit19 = ReadIniString(0, QStringLiteral("TauEmailBlack"), QString());
    // The test-order box, the premium combo and the fault fields are not read here, so they keep
    // whatever the sheet already holds.
    s.CheckBox1 = ReadIniBool(0, QStringLiteral("TauRodzajMaili"), false);
    s.CheckBox3 = ReadIniBool(0, QStringLiteral("TauRodzajMaili2"), false);
}

void WriteTauronBsaSettings(const TTauronBsaSheet& s)
{
    // Mirrors ReadTauronBsaSettings key by key, so what this writes the reader gets back.
    for (const TTauronSetting& t : kTauronTextSettings)
        WriteIniString(0, QLatin1String(t.key), s.*t.field);
    WriteIniString(0, QStringLiteral("TauEmail"), s.Edit18);
    WriteIniString(0, QStringLiteral("TauEmailBlack"), s.Edit19);
    WriteIniBool(0, QStringLiteral("TauRodzajMaili"), s.CheckBox1);
    WriteIniBool(0, QStringLiteral("TauRodzajMaili2"), s.CheckBox3);
}

// ---------------------------------------------------------------- filling

namespace {

// Returns one value from the first row of a parameterised query on the global session; it serves
// the register names and coordinates below.
QString tauronLookup(const char* sql, const TArgs& args)
{
    return GlobalSession()->GetQueryValueAsString(QLatin1String(sql), args);
}

} // namespace

void FillTauronBsaFromSubscriber(TTauronBsaSheet& s, int userId)
{
    // The subscriber's row by U_INDEX; every field below is read from it.
    auto q = GlobalSession()->OpenQuery(QStringLiteral("select * from vUserdb where U_INDEX=:p1"), {userId});
    auto f = [&](const QString& name) { return q->FieldByName(name)->AsString(); };
    // When U_CZYINNALOKALIZACJA is 1, the building and flat numbers come from the separate
    // location columns rather than from the postal address columns.
    const bool lok = q->FieldByName(col::U_CZYINNALOKALIZACJA)->AsInteger() == 1;
    s.Name = f("vU_NazwiskoImie");
    s.Edit9 = lok ? f(col::U_LOK_NRDOMU) : f(col::U_ADR_NRDOMU);
    s.Edit10 = lok ? f(col::U_LOK_NRLOKALU) : f(col::U_ADR_NRLOKALU);
    s.Edit11 = f(col::U_IMIE);
    s.Edit15 = f(col::U_NAZWISKO);
    s.Edit12 = DigitsOnly(f(col::U_TEL1));
    // The service id is "TAU/" followed by the customer number as CustomerNumberText formats it.
    s.Edit13 = QStringLiteral("TAU/") + CustomerNumberText(q->FieldByName(col::U_NRKLIENTA)->AsInteger());
    // The proposed realisation date is two days after today.
    s.DateTimePicker1 = QDate::currentDate().addDays(2);

    s.Simc = f(col::U_TER_SYM);
    // TERC is cut to seven characters and ULIC to five, the widths the lookups below split by. For
    // example, "1465011" gives woj "14", pow "65", gmi "01".
    s.Terc = f(col::U_TER_JST).left(7);
    s.Ulic = f(col::U_TER_SYM_UL).left(5);
    s.Edit5 = s.Terc;
    s.Edit7 = s.Simc;
    // Cleared here and set again only on the order branch, so a category left over from an earlier
    // sheet cannot stay.
    s.Label26.clear();
    // The subscriber's coverage range id; an empty one always leads to the BLACK branch.
    const QString range = f(col::UADD_TAURONBSA);

    // The register names and the point's coordinates of this subscriber: the
    // BLACK list writes them for every subscriber, in the list or not, and a
    // sheet filled before must not lend its own.
    {
        // Names come from TERC rows at their own level: an empty pow marks a voivodeship row, and
        // an empty gmi marks a district row.
        const QString woj = s.Terc.mid(0, 2), pow = s.Terc.mid(2, 2), gmi = s.Terc.mid(4, 2);
        s.Voivodeship =
            tauronLookup("select nazwa from terc where length(pow)=0 and woj like :p1 limit 1", {woj});
        s.District = tauronLookup(
            "select nazwa from terc where pow like :p1 and woj like :p2 and length(gmi)=0 limit 1",
            {pow, woj});
        s.Commune = tauronLookup(
            "select nazwa from terc where pow like :p1 and woj like :p2 and gmi like :p3 limit 1",
            {pow, woj, gmi});
        s.Locality = tauronLookup("select nazwa from simc where sym=:p1 limit 1", {s.Simc});
        s.Street = tauronLookup(
            "select nazwa from ulic where pow like :p1 and woj like :p2 and gmi like :p3 and sym_ul "
            "like :p4 limit 1",
            {pow, woj, gmi, s.Ulic});
        // Coordinates are matched by voivodeship code, SIMC, ULIC and the building number, and cut
        // to nine characters by the query.
        s.Longitude = tauronLookup(
            "select LEFT(dlugosc_geo, 9) from pa where woj_txt=:p1 and simc=:p2 and ulic=:p3 and "
            "nr_porzadkowy=:p4 limit 1",
            {woj, s.Simc, s.Ulic, s.Edit9});
        s.Latitude =
            tauronLookup("select LEFT(szerokosc_geo, 9) from pa where woj_txt=:p1 and simc=:p2 and ulic=:p3 "
                         "and nr_porzadkowy=:p4 limit 1",
                         {woj, s.Simc, s.Ulic, s.Edit9});
    }
    // Only the first row whose PA_IDZASIEGU matches the range under LIKE is used.
    auto pa = GlobalSession()->OpenQuery(
        QStringLiteral("select * from PaDodaneTauron where PA_IDZASIEGU like :p1 limit 1"), {range});
    // BLACK branch: the order fields take the register names, RadioGroup1 becomes 1, and Label22
    // gets the seven register values joined with " - ".
    if (range.isEmpty() || pa->IsEmpty()) {
        s.Edit4 = s.Commune;
        s.Edit6 = s.Locality;
        // An address whose street name was not found is written as "brak ulicy".
        s.Edit8 = s.Street.isEmpty() ? QStringLiteral("brak ulicy") : s.Street;
        s.Edit3.clear();
        s.Edit2.clear();
        s.Label20.clear();
        s.ImageOpaque = false;
        s.RadioGroup1 = 1;
        s.Label22 =
            QStringList{s.Voivodeship, s.District, s.Commune, s.Locality, s.Street, s.Longitude, s.Latitude}
                .join(QStringLiteral(" - "));
        return;
    }
    // Order branch: the address comes from the operator's range row rather than from the
    // registers.
    auto p = [&](const TDbColumn& name) { return pa->FieldByName(name)->AsString(); };
    s.Edit4 = p(col::PA_GMINA);
    s.Edit6 = p(col::PA_MIEJSCOWOSC);
    // A street stored as "0" means none and is left empty.
    s.Edit8 = p(col::PA_ULICA) == QLatin1String("0") ? QString() : p(col::PA_ULICA);
    s.Edit3 = p(col::PA_IDZASIEGU);
    s.Edit2 = p(col::PA_IDCPPC);
    // For example, PA_DOWNLINK "600" shows "(max download: 600 Mbit/s)".
    s.Label20 = QStringLiteral("(max download: ") + p(col::PA_DOWNLINK) + QStringLiteral(" Mbit/s)");
    s.Label22 = p(col::PA_UWAGI);
    const QString last = s.Label22.right(1);
    // The category is the notes' last character when it is one of A to D; notes ending "kat. C"
    // give "C". The isEmpty test matters because QString::contains is true for an empty string, so
    // empty notes would otherwise pass.
    s.Label26 = QStringLiteral("ABCD").contains(last) && !last.isEmpty() ? last : QString();
    // 0 selects the order form, and ImageOpaque marks the range as found.
    s.RadioGroup1 = 0;
    s.ImageOpaque = true;
}

// ---------------------------------------------------------------- sheets

namespace {

// A row of cells, each followed by ";".
// A row of the form's own text: its ";" are the cell borders.
QStringList fixedRow(const QString& text)
{
    // "1.;Dane;;" splits into "1.", "Dane", "", "", so each trailing ";" adds an empty cell at the
    // end.
    return text.split(QLatin1Char(';'));
}

QString tauronDate(const QDate& d)
{
    // ISO form; an invalid QDate gives an empty string.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString tauronBuildingInFileName(const TTauronBsaSheet& s)
{
    // Each "/" becomes "_", so "12/3" turns into "12_3" and can sit in a file name.
    return QString(s.Edit3).replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace

QStringList TauronBlackHeader()
{
    // The closing ";" of the text leaves an empty last title.
    return fixedRow(QStringLiteral(
        "Lp;ID CPPC;ID Budynku;Data gotowości do świadczenia usługi;Obszar inwestycyjny "
        "TOK;Województwo;Powiat;Gmina;Kod TERC;Miejscowość;Kod SIMC [musi być TEKST];Ulica;Kod ULIC [musi "
        "być "
        "TEKST, brak ulicy 99999];Numer porządkowy;Szerokość [°N];Długość [°E];Liczba lokali;Typ "
        "przyłącza;Lokalizacja zakońcenia przyłącza [słup/ granica działki/ budynek];Kategoria "
        "[A,B,C,D];PE;Adres  PE [tylko w przypadku dobudpowy PE];Wsp X [tylko w przypadku dobudpowy PE];Wsp "
        "Y "
        "[tylko w przypadku dobudpowy PE];OLT [tylko w przypadku dobudpowy PE];Port OLT [tylko w przypadku "
        "dobudpowy PE];Długość OLT - PE;Długość przyłącza;"));
}

QStringList TauronBlackRow(const TTauronBsaSheet& s)
{
    // Five empty cells fill Lp, ID CPPC, ID Budynku, the readiness date and the investment area.
    // The register values follow, from Województwo to Długość in header order, latitude before
    // longitude. A "1" goes under Liczba lokali.
    return QStringList(5) +
           QStringList({s.Voivodeship, s.District, s.Commune, s.Terc, s.Locality, s.Simc, s.Street, s.Ulic,
                        s.Edit9, s.Latitude, s.Longitude}) +
           QStringList{QStringLiteral("1")};
}

QList<QStringList> TauronBsaRows(const TTauronBsaSheet& s, int kind, const QString& operatorPhone)
{
    // Kind 1 is a one-subscriber BLACK sheet and 3 the fault report; any other kind gets the order
    // rows below.
    if (kind == 1) return {TauronBlackHeader(), TauronBlackRow(s)};
    if (kind == 3)
        return {
            // Section rows come from fixedRow for their padding cells, while data rows are built
            // cell by cell, so a value's own ";" stays inside its cell.
            fixedRow(QStringLiteral("1.;Dane;;")),
            fixedRow(QStringLiteral("1.1.;Nazwa OK;TAURON OBSŁUGA KLIENTA Sp. z o.o.;")),
            QStringList(
                {QStringLiteral("1.2."), QStringLiteral("Numer telefonu przedstawiciela OK"), operatorPhone}),
            QStringList({QStringLiteral("1.3."), QStringLiteral("Telefon abonenta"), DigitsOnly(s.Edit12)}),
            QStringList({QStringLiteral("1.4."), QStringLiteral("ID Budynku"), s.Edit3}),
            QStringList({QStringLiteral("1.5."), QStringLiteral("Miejscowość"), s.Edit6}),
            QStringList({QStringLiteral("1.6."), QStringLiteral("Ulica"), s.Edit8}),
            QStringList({QStringLiteral("1.7."), QStringLiteral("Numer budynku"), s.Edit9}),
            QStringList({QStringLiteral("1.8."), QStringLiteral("Numer lokalu abonenta"), s.Edit10}),
            fixedRow(QStringLiteral("2.;Szczegóły awarii BSA;;")),
            QStringList({QStringLiteral("2.1."), QStringLiteral("ID Usługi TOK"), s.Edit3}),
            QStringList({QStringLiteral("2.2."), QStringLiteral("ID Usługi OK"), s.Edit13}),
            QStringList({QStringLiteral("2.3."), QStringLiteral("Data i godzina wystąpienia awarii"),
                         tauronDate(s.DateTimePicker2) + QLatin1Char(' ') +
                             s.DateTimePicker3.toString(QStringLiteral("HH:mm"))}),
            QStringList({QStringLiteral("2.4."),
                         QStringLiteral("Status ONT - Czy ONT jest podłączony do zasilania?"), s.ComboBox3}),
            QStringList(
                {QStringLiteral("2.5."),
                 QStringLiteral(
                     "Status ONT - Czy dioda kontrolna POWER na urządzeniu ONT świeci się na zielono?"),
                 s.ComboBox5}),
            QStringList({QStringLiteral("2.6."),
                         QStringLiteral(
                             "Status ONT - Czy dioda kontrolna PON na urządzeniu ONT świeci się na zielono?"),
                         s.ComboBox6}),
            QStringList({QStringLiteral("2.7."),
                         QStringLiteral("Status ONT - Czy dioda kontrolna LOS na urządzeniu ONT świeci się?"),
                         s.ComboBox7}),
            QStringList(
                {QStringLiteral("2.8."),
                 QStringLiteral("Status ONT - Czy dioda kontrolna ALARM na urządzeniu ONT świeci się?"),
                 s.ComboBox8}),
            QStringList(
                {QStringLiteral("2.9."),
                 QStringLiteral("Status ONT - Czy dioda kontrolna LAN na urządzeniu ONT świeci się lub miga "
                                "na zielono?"),
                 s.ComboBox9}),
            QStringList({QStringLiteral("2.10."), QStringLiteral("Status ONT - Czy wykonano restart ONT?"),
                         s.ComboBox10}),
            QStringList({QStringLiteral("2.11."), QStringLiteral("Opis awarii"), s.Edit20}),
            QStringList({QStringLiteral("2.12."), QStringLiteral("Uwagi"), s.Edit21}),
        };
    // Builds a three-cell data row from the Latin-1 number, the UTF-8 label and the value, which
    // is never split.
    auto r = [](const char* nr, const char* label, const QString& value) {
        return QStringList({QLatin1String(nr), QString::fromUtf8(label), value});
    };
    // RPT is queried afresh at each call. Phone, e-mail, ID Usługi TOK, status and the order id
    // are written with empty value cells.
    return {
        fixedRow(QStringLiteral("1. Dane OK;;")),
        fixedRow(QStringLiteral("1.1.;Nazwa OK;TAURON OBSŁUGA KLIENTA Sp. z o.o.")),
        r("1.2.", "RPT", TauronRptNumber()),
        r("1.3.", "Numer Umowy Ramowej", s.Edit1),
        fixedRow(QStringLiteral("1.4.;Telefon kontaktowy;")),
        fixedRow(QStringLiteral("1.5.;E-mail kontaktowy;")),
        fixedRow(QStringLiteral("2. Szczegóły zamawianej Usługi BSA;;")),
        r("2.1.", "ID CPPC", s.Edit2),
        r("2.2.", "ID Budynku", s.Edit3),
        r("2.3.", "Gmina", s.Edit4),
        r("2.4.", "Kod TERC", s.Edit5),
        r("2.5.", "Miejscowość", s.Edit6),
        r("2.6.", "SIMC", s.Edit7),
        r("2.7.", "Ulica", s.Edit8),
        r("2.8.", "Numer budynku", s.Edit9),
        r("2.9.", "Numer lokalu abonenta", s.Edit10),
        r("2.10.", "Imię abonenta", s.Edit11),
        r("2.11.", "Nazwisko abonenta", s.Edit15),
        r("2.12.", "Telefon abonenta", DigitsOnly(s.Edit12)),
        r("2.13.", "Preferowany termin realizacji zamówienia", tauronDate(s.DateTimePicker1)),
        r("2.14.", "Lokalizacja PDU BSA", s.Edit17),
        r("2.15.", "Rodzaj zamówienia", s.ComboBox1),
        fixedRow(QStringLiteral("2.16.;ID Usługi TOK;;")),
        r("2.17.", "ID Usługi OK", s.Edit13),
        r("2.18.", "Przepływność Usługi BSA", s.ComboBox2),
        fixedRow(QStringLiteral("2.19.;Własność ONT;;")),
        fixedRow(QStringLiteral(
            "2.20.;\"OK odpowiada i potwierdza: - pozostawienie ONT w lokalu Abonenta oraz - prawidłowy "
            "stan techniczny ONT na dzień zakończenia świadczenia Usługi BSA.\";")),
        r("2.21.", "Czy Usługa BSA Premium", s.ComboBox4),
        fixedRow(
            QStringLiteral("2.22.;Minimalny czas świadczenia usługi minimum 1 rok (w pełnych latach);1;")),
        fixedRow(QStringLiteral(
            "2.23.;OK oświadcza że poinformował Abonenta o konieczności zapewnienia służbom TOK zgody "
            "właściciela nieruchomości na realizację Łącza Abonenckiego;TAK;")),
        fixedRow(QStringLiteral("2.24.;Status;;")),
        r("2.25.", "Uwagi", s.Edit14),
        fixedRow(QStringLiteral("2.26.;ID zamówienia OK;;")),
    };
}

TTauronBsaMail TauronBsaMail(const TTauronBsaSheet& s, int kind)
{
    // A ticked test box puts "testowe " into order and fault subjects; the BLACK subjects never
    // use it.
    const QString t = s.CheckBox2 ? QStringLiteral("testowe ") : QString();
    TTauronBsaMail m;
    // Building "12/3" gives file ZamTauron12_3.xlsx and subject "!Zamowienie BSA_$$12/3$$", with
    // the id unchanged between the "$$" marks.
    if (kind == 0) {
        m.file = ExportFolder + QStringLiteral("ZamTauron") + tauronBuildingInFileName(s) +
                 QStringLiteral(".xlsx");
        m.recipient = s.Edit18;
        m.subject =
            QStringLiteral("!Zamowienie ") + t + QStringLiteral("BSA_$$") + s.Edit3 + QStringLiteral("$$");
        m.body = QStringLiteral("Pozdrawiam");
    } else if (kind == 3) {
        // The building id's "/" would point into a folder that does not exist.
        m.file = ExportFolder + QStringLiteral("AwariaTauron") + tauronBuildingInFileName(s) +
                 QLatin1Char('_') + StripPolishLetters(s.Edit6) + QStringLiteral(".xlsx");
        // Fault reports go to the same address as orders, and the body repeats the subject.
        m.recipient = s.Edit18;
        m.subject = QStringLiteral("!Awaria ") + t + QStringLiteral("BSA_") + s.Edit3;
        m.body = m.subject;
    } else {
        // Kinds 1 and 2 use fixed file names, so each send overwrites the last workbook of its
        // kind. Their subject is built from the register locality, street and building number.
        m.file = ExportFolder + (kind == 1 ? QStringLiteral("ZamTauronBlack.xlsx")
                                           : QStringLiteral("ZamTauronBlackZestawienie.xlsx"));
        m.recipient = s.Edit19;
        m.subject = QStringLiteral("!Zamowienie CZARNE_") + s.Locality + QLatin1Char('_') + s.Street +
                    QLatin1Char('_') + s.Edit9;
        // On the BLACK branch of FillTauronBsaFromSubscriber, Label22 holds the register line
        // joined with " - ".
        m.body = s.Label22;
    }
    return m;
}

// ---------------------------------------------------------------- sending

int SendTauronBsaForm(TTauronBsaSheet& s, int kind, int userIndex, const TOperatorCallbacks& op)
{
    // Mail server settings; the port is 25 and SSL "N" when unset. Only the SendEmail path uses
    // them.
    const QString server = ReadIniString(0, QStringLiteral("PocztaOrlixSerwer"), QString());
    const int port = ReadIniInteger(0, QStringLiteral("PocztaOrlixPort"), 25);
    const QString user = ReadIniString(0, QStringLiteral("PocztaOrlixUser"), QString());
    const QString password = ReadIniString(0, QStringLiteral("PocztaOrlixHaslo"), QString());
    const QString ssl = ReadIniString(0, QStringLiteral("PocztaOrlixSSL"), QStringLiteral("N"));
    // By the operator's key: OP_OPERATORID is only who last changed the row.
    const QString phone = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select OP_TELEFON from Operator where OP_INDEX=:p1 limit 1"), {OperatorId});

    QList<QStringList> rows;
    // BLACK list: the header once, then one row per subscriber matched by MainUserWhere. The sheet
    // is refilled for each, so it ends up holding the last subscriber's values, which
    // TauronBsaMail then reads.
    if (kind == 2) {
        rows << TauronBlackHeader();
        // An empty MainUserWhere is replaced by "WHERE U_INDEX in (0)", so the query never runs
        // without a filter.
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select U_INDEX from Userdb ") +
            (MainUserWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : MainUserWhere));
        for (q->First(); !q->Eof(); q->Next()) {
            FillTauronBsaFromSubscriber(s, q->Fields(0)->AsInteger());
            rows << TauronBlackRow(s);
        }
    } else {
        rows = TauronBsaRows(s, kind, phone);
    }
    const TTauronBsaMail m = TauronBsaMail(s, kind);
    // The workbook is written before anything is sent; if that fails, -1 is returned and neither
    // mail nor client is started.
    if (!ExportRowsToExcel(rows, m.file)) {
        op.Message(QStringLiteral("BŁĄD: Nie udało się zapisać pliku ") + m.file +
                       QStringLiteral(". Nic nie wysłano."),
                   mtError, mbOK);
        return -1;
    }

    // Row 1.2 is the provider's number in the register of undertakings: an
    // order without it is said to the office before it leaves.
    const bool deliver =
        kind != 0 || !TauronRptNumber().isEmpty() ||
        op.Message(
            QStringLiteral("Brak numeru RPT w danych podmiotu raportującego (dane do raportów UKE): "
                           "wiersz 1.2 \"RPT\" zamówienia jest pusty.\r\nCzy mimo to wysłać zamówienie?"),
            mtConfirmation, mbYes | mbNo) == mrYes;
    // While "Zbuduj wiadomość" is ticked and the stored send kind is not 0, it is set to 0 for the
    // send. It is put back afterwards, on the normal path and on the exception path alike.
    const QString sendKindKey = QStringLiteral("RodzajWysylaniaMaili");
    const int remembered = ReadIniInteger(0, sendKindKey, 0);
    if (s.CheckBox1 && remembered != 0) WriteIniInteger(0, sendKindKey, 0);
    // 2 means saved only. It stays so when the office declined, when the client composes the
    // message, and for the BLACK list, which SendEmail never sends.
    int result = 2;
    try {
        if (!deliver) {
            // saved only
        } else if (s.CheckBox3) {
            // The client is only asked to compose a message with the workbook attached, so the
            // result stays 2.
            RunCommandLine(
                TauronMailClientProgram(),
                {QStringLiteral("-compose"),
                 QStringLiteral("to='%1',subject='%2',body=' ',attachment='%3'")
                     .arg(ComposeValue(m.recipient), ComposeValue(m.subject), ComposeValue(m.file))});
        } else if (kind != 2) {
            // Sender, reply and copy addresses are all Edit16; SendEmail's 0 or 1 becomes the
            // result.
            result = SendEmail(m.recipient, m.file, m.subject, m.body, s.Edit16, s.Edit16, s.Edit16, server,
                               user, password, port, ssl, userIndex, op);
        }
    } catch (...) {
        // Restores the remembered send kind before the exception leaves.
        if (s.CheckBox1 && remembered != 0) WriteIniInteger(0, sendKindKey, remembered);
        throw;
    }
    if (s.CheckBox1 && remembered != 0) WriteIniInteger(0, sendKindKey, remembered);

    // One message per outcome, each naming the workbook file.
    if (result == 0)
        op.Message(QStringLiteral("Plik ") + m.file + QStringLiteral(" został wysłany na adres ") +
                       m.recipient,
                   mtCustom, mbOK);
    else if (result == 1)
        op.Message(QStringLiteral("BŁĄD: Plik ") + m.file + QStringLiteral(" nie został wysłany na adres ") +
                       m.recipient,
                   mtCustom, mbOK);
    else
        op.Message(QStringLiteral("Plik ") + m.file + QStringLiteral(" został zapisany na dysku"), mtCustom,
                   mbOK);
    return result;
}

QString TauronMailClientProgram()
{
    // The program name handed to RunCommandLine for the compose path.
    return QStringLiteral("thunderbird");
}

QString ComposeValue(const QString& value)
{
    // For example, "Nowa Wieś, os. 'B'" becomes "Nowa Wieś os. B".
    QString out = value;
    out.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
    return out;
}
