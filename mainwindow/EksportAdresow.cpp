/*
 * Builds export files from the subscribers selected in the main grid: a tab-separated address file
 * for GoogleMaps and a CSV contacts file for GoogleContacts. It also wraps the SmokePing and Cacti
 * writers it is handed in a confirmation and a result message. Both Google queries filter by the
 * grid's MainUserWhere and sort by MainUserOrderBy. The map query reads a derived table that
 * splits each subscriber's place names, and each value is cleaned by mapFileValue or contactsField
 * before the lines are joined. WriteExportLines writes the lines to a file under ExportFolder,
 * after the operator has confirmed through TOperatorCallbacks.
 */
#include "mainwindow/EksportAdresow.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The column separator; mapFileValue turns tabs inside values into blanks, so this character never
// appears inside a cell.
const QString kMapTab = QStringLiteral("\t");

// Before the main grid has been opened nothing is selected, and nothing is written.
QString exportSelectionWhere()
{
    // Index 0 matches no subscriber, so the query stays valid, and the contacts query's appended "
    // and ..." still has a WHERE to follow; the file then holds only its header line.
    return MainUserWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : MainUserWhere;
}

// A value of the map file: its columns are tab-separated and its rows lines,
// so a tab or a line break inside a value becomes a blank.
QString mapFileValue(const QString& value)
{
    QString v = value;
    // The CR-LF pair is replaced first, so a Windows line break becomes one blank rather than two;
    // for example, a, CR-LF, b, tab, c becomes "a b c".
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : v)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    // Double quotes are dropped outright rather than escaped.
    return v.remove(QLatin1Char('"'));
}

// A field of the contacts file: without double quotes, as the format wants,
// and quoted when it holds a comma or a line break. A contacts service is no
// spreadsheet: "+48 600 …" or "=Kowalski" stay as written.
QString contactsField(const QString& value)
{
    // Quotes are removed first, so a quoted field never needs doubled quotes inside it; for
    // example, a comma-holding "a, b" comes out wrapped in quotes, while "ab" stays bare.
    const QString v = QString(value).remove(QLatin1Char('"'));
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('\r')) && !v.contains(QLatin1Char('\n')))
        return v;
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The phone as the contacts service dials it: digits only, but an
// international number keeps its "+", or "+48 601 …" would read as a local 48601….
QString contactsPhone(const QString& typed)
{
    QString digits;
    for (QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    // Example: "+48 601-234-567" gives +48601234567 and "(22) 123 45 67" gives 221234567; a lone
    // "+" gives an empty string.
    return typed.trimmed().startsWith(QLatin1Char('+')) && !digits.isEmpty() ? QLatin1Char('+') + digits
                                                                             : digits;
}

// The register rows with their place names, as the view vUserdbTemp shows them.
TGoogleMapsSelect userdbTempSelect()
{
    const QString comma = QStringLiteral(",");
    // Applying substring_index with n and then with -1 picks the n-th comma field of U_Ter: town
    // first, then voivodeship, county and commune. The eight values fill :p1, the "|" that ends
    // U_Ter, through :p8 in order, and group by U_INDEX keeps one row per subscriber.
    return {
        QStringLiteral(
            "select vUserdb.*, if(U_CZYINNALOKALIZACJA=1, "
            "U_LOK_NRDOMU, "
            "U_ADR_NRDOMU) as U_NumerPorzadkowy, (select substring_index(substring(U_TER_JST from 21), :p1, "
            "1)) as U_Ter, (select trim(substring_index(U_Ter, :p2, 1))) as U_TER_Miejscowosc, (select "
            "trim(substring_index(substring_index(U_Ter, :p3, 2), :p4, -1))) as U_TER_Wojewodztwo, (select "
            "trim(substring_index(substring_index(U_Ter, :p5, 3), :p6, -1))) as U_TER_Powiat, (select "
            "trim(substring_index(substring_index(U_Ter, :p7, 4), :p8, -1))) as U_TER_Gmina, (select "
            "trim(substring(U_TER_SYM_UL from 9))) as U_TER_Ulica  from vUserdb group by U_INDEX "),
        {QStringLiteral("|"), comma, comma, comma, comma, comma, comma, comma}};
}

} // namespace

void CreateUserdbTempView()
{
    const TGoogleMapsSelect rows = userdbTempSelect();
    GlobalSession()->ExecQuery(QStringLiteral("CREATE OR REPLACE VIEW vUserdbTemp AS ") + rows.sql,
                               rows.args);
}

void DropUserdbTempView()
{
    GlobalSession()->ExecQuery(QStringLiteral("DROP VIEW IF EXISTS vUserdbTemp"));
}

TGoogleMapsSelect GoogleMapsSelect()
{
    const QString blank = QStringLiteral(" "), commaBlank = QStringLiteral(", "),
                  gmina = QStringLiteral(", gmina "), semicolon = QStringLiteral(";");
    // The place names come from a derived table of the statement's own, not
    // from the shared view: another workstation's export replacing or dropping
    // that view meanwhile cannot touch this one.
    const TGoogleMapsSelect rows = userdbTempSelect();
    // G_ADRES uses the other location's fields when U_CZYINNALOKALIZACJA is 1. When the full
    // street name equals the town byte for byte under utf8_bin, only the house number follows the
    // town. G_IP joins the subscriber's IPs with ";", or is 0 when he has none.
    TArgs args{blank, commaBlank, blank, commaBlank, commaBlank, gmina, semicolon};
    // The values follow the placeholders in the order they appear in the statement text: the outer
    // select list's seven, then the derived table's eight.
    args.insert(args.end(), rows.args.begin(), rows.args.end());
    // The columns apart, so that a value's own tab cannot shift the next ones; the
    // coordinates as the server writes them (a dot, all the decimals).
    return {
        QStringLiteral(
            "select if(U_CZYINNALOKALIZACJA=1, concat(U_LOK_KOD, :p1, U_LOK_MIEJSCOWOSC, :p2, "
            "if(vU_LOK_UlicaPelny collate utf8_bin=U_LOK_MIEJSCOWOSC, U_LOK_NRDOMU, vU_LOK_UlicaNr)), "
            "concat(U_ADR_KOD, :p3, U_ADR_MIEJSCOWOSC, :p4, if(vU_ADR_UlicaPelny collate "
            "utf8_bin=U_ADR_MIEJSCOWOSC, U_ADR_NRDOMU, vU_ADR_UlicaNr))) as G_ADRES, "
            "concat(U_TER_Wojewodztwo, :p5, U_TER_Powiat, :p6, U_TER_Gmina) as G_TERYT, "
            "if(U_CZYINNALOKALIZACJA=1, U_LOK_NAZWA, vU_NazwiskoImie) as G_NAZWA, "
            "(select coalesce(group_concat(M_IP separator :p7),0) from Mac where M_INDEXUSER=U_INDEX) as "
            "G_IP, concat(U_GEOLOK_DLUGOSC) as G_DLUGOSC, concat(U_GEOLOK_SZEROKOSC) as G_SZEROKOSC from (") +
            rows.sql + QStringLiteral(") as vUserdbTemp ") + exportSelectionWhere() + QLatin1Char(' ') +
            MainUserOrderBy,
        args};
}

QString GoogleMapsLine(const QStringList& columns)
{
    QStringList cells;
    for (const QString& c : columns)
        cells << mapFileValue(c);
    return cells.join(kMapTab);
}

QStringList GoogleMapsLines()
{
    const TGoogleMapsSelect select = GoogleMapsSelect();
    auto q = GlobalSession()->OpenQuery(select.sql, select.args);
    // The header's six names match the six columns read below by position, G_ADRES through
    // G_SZEROKOSC.
    QStringList lines{QStringLiteral("Adres\tTERYT\tNazwa\tIP\tDlugoscE\tSzerokoscN")};
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << q->Fields(i)->AsString();
        lines << GoogleMapsLine(cells);
    }
    WaitProcessingMessages(100);
    return lines;
}

QStringList GoogleContactsLines()
{
    // Created as the map export does; this list does not read it.
    CreateUserdbTempView();
    // A phone shorter than eight characters as typed, with blanks and signs counted, leaves the
    // subscriber out of the file.
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select U_NAZWISKO, U_IMIE, U_EMAIL, U_TEL1 from vUserdb ") + exportSelectionWhere() +
        QStringLiteral(" and Length(U_TEL1)>=8 ") + MainUserOrderBy);
    QStringList lines{QStringLiteral(
        "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name "
        "Prefix,Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization "
        "Department,Birthday,Notes,Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 "
        "- "
        "Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - "
        "Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - "
        "Postal Code,Address 1 - Country,Address 1 - Extended Address,Website 1 - Label,Website 1 - Value")};
    for (q->First(); !q->Eof(); q->Next()) {
        // 36 empty cells, one per header column: only first name, last name, labels, email, phone
        // label and phone are filled.
        QStringList cells(36);
        auto field = [&](const TDbColumn& name) { return contactsField(q->FieldByName(name)->AsString()); };
        cells[0] = field(col::U_IMIE);
        cells[2] = field(col::U_NAZWISKO);
        cells[16] = QStringLiteral("* myContacts");
        cells[18] = field(col::U_EMAIL);
        cells[21] = QStringLiteral("Mobile");
        // The phone skips contactsField, because contactsPhone leaves only digits and a plus,
        // which need no quoting.
        cells[22] = contactsPhone(q->FieldByName(col::U_TEL1)->AsString());
        lines << cells.join(QLatin1Char(','));
    }
    return lines;
}

void WriteExportLines(const QStringList& lines, const QString& fileName)
{
    // Creates the target folder when it is missing; a failure here shows up as the open error
    // below.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Nie można utworzyć pliku \"%1\": %2")
                              .arg(fileName, file.errorString())
                              .toStdString());
    // Lines are joined with CR-LF, with one after the last line too, and encoded as UTF-8 without
    // a byte order mark.
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as a failure, just like a failed flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(
            QStringLiteral("Błąd zapisu pliku \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

namespace {

QString googleExportWithQuestion(const QString& question, const QString& name, QStringList (*lines)(),
                                 const TOperatorCallbacks& op)
{
    // Any answer other than Yes returns an empty name and builds nothing; the query runs only
    // after Yes.
    if (op.Message(question, mtConfirmation, mbYes | mbNo) != mrYes) return QString();
    const QString fileName = ExportFolder + name;
    // An exception from the query or the write skips the saved-file message and reaches the
    // caller.
    WriteExportLines(lines(), fileName);
    op.Message(QStringLiteral("Plik zapisany: ") + fileName, mtInformation, mbOK);
    return fileName;
}

} // namespace

QString GoogleMapsExport(const TOperatorCallbacks& op)
{
    return googleExportWithQuestion(QStringLiteral("Czy chcesz zbudować plik adresowy dla GoogleMaps?"),
                                    QStringLiteral("GoogleMaps.tsv"), &GoogleMapsLines, op);
}

QString GoogleContactsExport(const TOperatorCallbacks& op)
{
    return googleExportWithQuestion(QStringLiteral("Czy chcesz zbudować plik kontaktów dla GoogleContacts?"),
                                    QStringLiteral("GoogleContacts.csv"), &GoogleContactsLines, op);
}

bool SmokePingExport(const TSmokePingWriter& write, const TOperatorCallbacks& op)
{
    if (op.Message(
            QStringLiteral("Czy chcesz zbudować pliki konfiguracyjne dla programu SmokePing (v1 i v2)?"),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    // The && runs the v2 writer only when v1 succeeded.
    const bool done = write(1, ExportFolder + QStringLiteral("smokeping.txt")) &&
                      write(2, ExportFolder + QStringLiteral("smokeping2.txt"));
    if (done)
        op.Message(
            QStringLiteral("Plik konfiguracyjny \"smokeping.txt\" oraz \"smokeping2.txt\" zbudowany.\r\n"
                           "Ścieżka do plikow: ") +
                ExportFolder + QString(9, QLatin1Char(' ')),
            mtInformation, mbOK);
    else
        op.Message(QStringLiteral("Błąd podczas budowania plików dla Smokeping") +
                       QString(15, QLatin1Char(' ')),
                   mtError, mbOK);
    // Also false when the operator answers No, which the caller cannot tell apart from a failure.
    return done;
}

bool CactiExport(const TCactiWriter& write, const TOperatorCallbacks& op)
{
    if (op.Message(QStringLiteral("Czy wygenerować plik SQL dla bazy Cacti dla urządzeń widocznych w tabeli "
                                  "infrastruktury?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    const QString fileName = ExportFolder + QStringLiteral("Cacti.sql");
    const bool done = write(fileName);
    if (done)
        op.Message(QStringLiteral("Plik konfiguracyjny \"Cacti.sql\" zbudowany.\r\nŚcieżka do pliku: ") +
                       fileName + QString(10, QLatin1Char(' ')),
                   mtInformation, mbOK);
    else
        op.Message(QStringLiteral("Błąd podczas budowania pliku \"Cacti.sql\"") +
                       QString(11, QLatin1Char(' ')),
                   mtError, mbOK);
    return done;
}
