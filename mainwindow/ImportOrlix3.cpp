/*
 * Imports the previous generation's pipe-separated export files, read as CP1250, from one folder
 * and replaces whole tables with their contents. TImport first creates a session-temporary "_q4"
 * twin of every table in kTables and fills the twins file by file. Each value is checked against
 * its column through TColumnFit; a misfit stops the run and names the file, the line and the
 * field. swap then empties each real table, copies its twin in, renumbers payments and demands,
 * and clears histories. Order matters: later files look up names in twins filled earlier, and
 * subscribers compares identities against rows already staged.
 */
#include "mainwindow/ImportOrlix3.h"
#include "mainwindow/UserDodajRules.h"

#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Amount4.h"
#include "core/AmountText.h"
#include "core/ColumnFit.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/NetworkHelpers.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/VatRates.h"
#include "core/WholeNumberText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace {

// The tables the import replaces, in the order they are swapped; each is
// staged in a session-temporary twin "<table>_q4" first.
const char* const kTables[] = {
    "Umowy",    "UserFvPozycje",    "Uslugi",         "Grupy",  "GrupyInf",       "IntruxRouter",
    "MTRouter", "ListaSieci",       "Interface",      "Profil", "FormyPlatnosci", "TypUrzadzenia",
    "TypLacza", "RodzajUrzadzenia", "Infrastruktura", "Mac",    "Userdb",         "Oplaty",
    "Pz",       "PzPozycje"};

// The note written on every opening-balance demand, on its single item, and on every
// opening-balance payment.
const QString kNote = QStringLiteral("Bilans otwarcia z Orlisx3");

// For example "Mac" gives "Mac_q4"; checkFits chops the same three characters off again to find
// the real table's columns.
QString staged(const char* table)
{
    return QLatin1String(table) + QStringLiteral("_q4");
}

// Fields of a line: each one counts only when its "|" follows it; 60 at most.
QStringList splitFields(const QString& line)
{
    // Splits on "|" only and applies no quoting, so a "|" inside a value moves every later field;
    // layoutProblem exists to catch that case.
    QStringList f;
    QString current;
    for (QChar c : line) {
        if (c == QLatin1Char('|')) {
            f << current;
            current.clear();
            // Anything after the sixtieth "|" is ignored, so callers can only index fields 0 to
            // 59.
            if (f.size() == 60) break;
        } else {
            // Characters after the last "|" never form a field: "a|b|c" yields "a" and "b", and
            // the trailing "c" is dropped.
            current += c;
        }
    }
    // Padding with empty strings means indexing up to 59 never goes out of range, even on a short
    // line; whether the line was short is judged separately by layoutProblem.
    while (f.size() < 60)
        f << QString();
    return f;
}

// Why a line does not have its file's Count fields ("" when it has): a "|"
// inside a value shifts every later field, a line cut short loses the rest.
QString layoutProblem(const QString& line, int count)
{
    const qsizetype found = line.count(QLatin1Char('|'));
    // A line that does not end in "|" is reported as cut short even when its count is right. For
    // example, with a count of 6, "1|x|y|" has 3 separators and gets "urwany: pól 3 zamiast 6".
    if (!line.endsWith(QLatin1Char('|')) || found < count)
        return QStringLiteral("urwany: pól %1 zamiast %2").arg(found).arg(count);
    // Only a complete line with too many separators gets this message; with a count of 6, seven
    // separators points at a "|" inside one of the values.
    if (found > count)
        return QStringLiteral("pól %1 zamiast %2: znak \"|\" w wartości").arg(found).arg(count);
    return QString();
}

// Holds one run's state: the shared session, the accumulated log lines, and the current file, line
// number, line text and first field. A thrown refusal or Fail can therefore say where the run
// stopped. m_fits caches column descriptions per real table.
class TImport
{
public:
    // The session must be the one every query uses, because temporary tables are visible only to
    // the session that created them.
    TImport(const QString& folder, const QString& logFile)
        : m_folder(folder), m_logFile(logFile), m_s(GlobalSession())
    {
        // The date is taken once, so every row of a run carries the same "today" even when the run
        // crosses midnight.
        m_today = QDate::currentDate().toString(Qt::ISODate);
    }

    void Run();
    void SaveLog();
    void DropStaging();
    // Called after a failure; logs the first field and the text of the line that was in progress
    // when the run stopped.
    void Fail(const QString& line0, const QString& line)
    {
        log(QStringLiteral(" Import: Błąd P[1]= %1  Rekord: %2").arg(line0, line));
    }
    QString CurrentField0() const { return m_field0; }
    QString CurrentPlace() const { return QStringLiteral("Plik %1, wiersz %2").arg(m_file).arg(m_lineNo); }
    QString CurrentLine() const { return m_line; }

    // Each entry is the timestamp directly followed by the text, so callers begin their texts with
    // a space.
    void log(const QString& text)
    {
        m_log << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + text;
    }

private:
    QStringList readLines(const QString& name, bool logged = true);
    QString readWhole(const QString& name);
    int insert(const QString& table, const QStringList& columns, TArgs values);
    void next(const QString& line, const QStringList* fields = nullptr, int count = 0);
    [[noreturn]] void refuse(const QString& what) const;
    Amount4 amount(const QString& text, const QString& field) const;
    // A VAT rate text as the program stores it, or the run refused naming the line.
    QString rate(const QString& text, const QString& field) const;
    TArg checked(const QString& table, const TDbColumn& column, const QString& text);
    void checkFits(const QString& table, const QStringList& columns, TArgs& values);
    void simpleFile(const char* file, const char* table, const std::vector<std::pair<int, TDbColumn>>& map,
                    const TDbColumn* operatorColumn, const TDbColumn* todayColumn = nullptr,
                    bool logged = true);
    void nameFile(const char* file, const char* table, const TDbColumn& column,
                  const TDbColumn& operatorColumn);
    int lookup(const char* table, const TDbColumn& key, const TDbColumn& nameColumn, const QString& name);
    void contracts();
    void templates();
    void paymentForms();
    void infrastructure();
    void devices();
    void subscribers();
    void openingBalance(const QStringList& f);
    void demand(const QString& user, const QString& issued, const QString& due, Amount4 amount);
    void payment(const QString& user, Amount4 amount, bool withAddedDate);
    void swap();

    QString m_folder;
    QString m_logFile;
    TDedicatedSession* m_s;
    QString m_today;
    QStringList m_log;
    // Both are set by next. m_field0 changes only when a line's fields are given, so a skipped
    // line leaves the previous record's first field in place; nameFile sets it itself.
    QString m_field0, m_line;
    // readLines sets the file name and resets the count, and next increments it, so the first line
    // is 1. readWhole changes neither, so a misfit in a side file is reported at the main file's
    // line.
    QString m_file;
    int m_lineNo = 0;
    // The columns of each table, read at its first insert.
    std::map<QString, std::unique_ptr<TColumnFit>> m_fits;
};

// A value the server would cut or zero stops the run, naming the file, the
// line and the field; the staged tables then go and nothing is swapped in.
void TImport::refuse(const QString& what) const
{
    throw EDatabaseError(CurrentPlace() + QStringLiteral(", ") + what + QLatin1Char('.'),
                         QStringLiteral("EConvertError"));
}

// Passes a single value that is not part of an insert, such as a side file's text, through the
// same column check before an update uses it.
TArg TImport::checked(const QString& table, const TDbColumn& column, const QString& text)
{
    TArgs v{text};
    checkFits(table, {column}, v);
    return v[0];
}

// A decimal number with the comma; an empty text is 0.
Amount4 TImport::amount(const QString& text, const QString& field) const
{
    // A failed read never returns; refuse throws with the field name and the reader's reason.
    const TAmountRead read = ReadPreviousGenerationNumber(text);
    if (!read.ok) refuse(QStringLiteral("pole %1: %2").arg(field, read.reason));
    return read.value;
}

QString TImport::rate(const QString& text, const QString& field) const
{
    // Returns the rate text as ReadVatRateText normalised it, not the raw field.
    const TVatRateText r = ReadVatRateText(text);
    if (!r.Ok()) refuse(QStringLiteral("pole %1: %2").arg(field, r.Reason));
    return r.Text;
}

// Must run once for every line, skipped lines included, before anything can refuse; otherwise the
// reported line number drifts.
void TImport::next(const QString& line, const QStringList* fields, int count)
{
    m_line = line;
    ++m_lineNo;
    if (!fields) return;
    // Set before the layout check, so a refused malformed line is still named by its first field.
    m_field0 = (*fields)[0];
    const QString problem = layoutProblem(line, count);
    if (!problem.isEmpty()) refuse(problem);
}

// Values are checked before any SQL runs, so the run stops on the first misfit and no truncated
// row is written.
void TImport::checkFits(const QString& table, const QStringList& columns, TArgs& values)
{
    // Staged tables are temporary twins: their columns are the real table's.
    QString base = table;
    if (base.endsWith(QLatin1String("_q4"))) base.chop(3);
    // Keyed by the real table's name, for example "Userdb_q4" becomes "Userdb", so staged and real
    // inserts share one TColumnFit; it is built the first time a table is checked.
    auto& fit = m_fits[base];
    if (!fit) fit = std::make_unique<TColumnFit>(m_s, base);
    const QString misfit = fit->FirstMisfit(columns, values);
    if (!misfit.isEmpty()) refuse(misfit);
}

// The logged path always uses backslashes and the folder name, whatever m_folder holds.
QStringList TImport::readLines(const QString& name, bool logged)
{
    if (logged) log(QStringLiteral(" Import: \\EKSPORT_Q4\\") + name);
    m_file = name;
    m_lineNo = 0;
    QFile f(m_folder + name);
    // A missing or unreadable file stops the whole run; an empty export must still exist as a
    // file.
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(m_folder + name).toStdString());
    QString text = Cp1250ToString(f.readAll());
    // Lines are normalised to "\n" so a CRLF file leaves no "\r" at the end of its last field.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the empty string produced by the final line break is dropped; blank lines elsewhere are
    // kept and each caller decides what to do with them.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Named by a record's number, never by its text: "../" in a field leads nowhere.
QString TImport::readWhole(const QString& name)
{
    // Reads a side file holding one record's multi-line note; it does not touch m_file or
    // m_lineNo.
    QFile f(m_folder + name);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(m_folder + name).toStdString());
    QString text = Cp1250ToString(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Lines are rejoined with CRLF, the last one included: "a\nb\n" becomes "a\r\nb\r\n".
    QString out;
    for (const QString& l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

int TImport::insert(const QString& table, const QStringList& columns, TArgs values)
{
    // The check runs on the real values, before the password masking below.
    checkFits(table, columns, values);
    // Placeholders are numbered from 1 to match the columns, for example three columns give ":p1,
    // :p2, :p3".
    QStringList marks;
    for (int i = 1; i <= columns.size(); ++i)
        marks << QStringLiteral(":p%1").arg(i);
    // A failing row's error text shows "***" for the passwords it held.
    TArgs args = values;
    for (qsizetype i = 0; i < columns.size() && i < qsizetype(args.size()); ++i)
        if (columns[i].endsWith(QLatin1String("_HASLO"))) args[size_t(i)] = TArg::Secret(args[size_t(i)]);
    // Returns the generated key truncated to int; demand uses it as the new header's index.
    return int(
        m_s->ExecQuery(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                       args)
            .InsertId);
}

void TImport::simpleFile(const char* file, const char* table,
                         const std::vector<std::pair<int, TDbColumn>>& map, const TDbColumn* operatorColumn,
                         const TDbColumn* todayColumn, bool logged)
{
    // The required field count is the highest mapped index plus one. The Uslugi map tops out at 4,
    // so each of its lines needs exactly 5 separators and a trailing "|".
    int count = 0;
    for (const auto& [i, c] : map)
        count = std::max(count, i + 1);
    for (const QString& line : readLines(QLatin1String(file), logged)) {
        const QStringList f = splitFields(line);
        // A line with an empty first field is skipped, but it still counts as a line for
        // numbering.
        if (f[0].isEmpty()) {
            next(line);
            continue;
        }
        next(line, &f, count);
        QStringList cols;
        TArgs vals;
        for (const auto& [i, c] : map) {
            cols << c;
            // Only the service VAT-rate column goes through rate(); every other value is inserted
            // as text and left to checkFits.
            vals.push_back(c == col::USL_STAWKAVAT_TXT ? rate(f[i], c) : f[i]);
        }
        // The operator and today columns are appended only when the caller supplies them, after
        // the mapped ones.
        if (operatorColumn) {
            cols << *operatorColumn;
            vals.push_back(OperatorId);
        }
        if (todayColumn) {
            cols << *todayColumn;
            vals.push_back(m_today);
        }
        insert(staged(table), cols, vals);
    }
}

// Writes one row per line of a list of names, with the whole line as the name.
void TImport::nameFile(const char* file, const char* table, const TDbColumn& column,
                       const TDbColumn& operatorColumn)
{
    // Lines are neither split nor skipped, so a blank line is inserted as an empty name.
    for (const QString& line : readLines(QLatin1String(file))) {
        next(line);
        // Set by hand because next is called without fields here, and a failure should name this
        // line.
        m_field0 = line;
        insert(staged(table), {column, operatorColumn}, {line, OperatorId});
    }
}

// Reads the twin, not the real table, so the name table must already be staged (see Run's order).
// With duplicate names, "limit 1" returns whichever matching row the server finds first.
int TImport::lookup(const char* table, const TDbColumn& key, const TDbColumn& nameColumn, const QString& name)
{
    return m_s->GetQueryValueAsInteger(QStringLiteral("select %1 from %2 where %3=:p1 limit 1")
                                           .arg(key.Text(), staged(table), nameColumn.Text()),
                                       {name});
}

void TImport::contracts()
{
    // The counter rises for skipped lines too, so numbers follow line position: the third line
    // gets UM_NUMER 1000000003 and UM_INDEX -3, even if an earlier line was skipped.
    int n = 0;
    for (const QString& line : readLines(QStringLiteral("eksport_q4Umowy.txt"))) {
        ++n; // skipped lines count too
        const QStringList f = splitFields(line);
        if (f[0].isEmpty()) {
            next(line);
            continue;
        }
        next(line, &f, 6);
        // Field 3 fills both the start date and the conclusion date, and " (Q3)" is appended to
        // the contract number text.
        insert(staged("Umowy"),
               {col::UM_INDEXUSER, col::UM_NUMERTXT, col::UM_OPIS, col::UM_DATASTART, col::UM_DATAZAWARCIA,
                col::UM_DATAKONIEC, col::UM_CZYPODPISANA, col::UM_OPERATORID, col::UM_NUMER, col::UM_INDEX,
                col::UM_UWAGI},
               {f[0], f[1] + QStringLiteral(" (Q3)"), f[2], f[3], f[3], f[4], f[5], OperatorId,
                1000000000 + n, -n,
                QStringLiteral("Przeniesiona z bilansem otwarcia z Orlix3 - bez możliwości edycji")});
    }
}

void TImport::templates()
{
    for (const QString& line : readLines(QStringLiteral("eksport_q4Szablon.txt"))) {
        const QStringList f = splitFields(line);
        if (f[0].isEmpty()) {
            next(line);
            continue;
        }
        next(line, &f, 8);
        // The rate's number comes from its text, read by the one reader: the
        // two can no longer disagree, and a rate the program lacks stops the run.
        const QString rateText = rate(f[5], col::UFV_STAWKAVAT_TXT);
        // The percent is derived from the factor of the normalised rate. With Scale written S, a
        // factor of 1.23 has raw 1.23·S, giving (0.23·S)/(S/100) = 23.
        const qint64 percent = (VatRateFactor(rateText).raw - Amount4::Scale) / (Amount4::Scale / 100);
        insert(staged("UserFvPozycje"),
               {col::UFV_INDEXUSER, col::UFV_NAZWAUSLUGI, col::UFV_ILOSC, col::UFV_JEDNMIARY, col::UFV_SYMBOL,
                col::UFV_STAWKAVAT_TXT, col::UFV_CENABRUTTO, col::UFV_STAWKAVAT, col::UFV_OPERATORID,
                col::UFV_CZYAKTYWNA},
               {f[0], f[1], f[2], f[3], f[4], rateText, amount(f[6], col::UFV_CENABRUTTO), percent,
                OperatorId, 1});
    }
    const QString t = staged("UserFvPozycje");
    // The server applies the SET assignments left to right with already-updated values. For a rate
    // of 23, UFV_STAWKAVAT becomes 1.23 first; then gross value = price·quantity, net price =
    // gross price/1.23, and net value = net price·quantity.
    m_s->ExecQuery(QStringLiteral("update %1 set UFV_STAWKAVAT=(UFV_STAWKAVAT+100)/100, UFV_WARTOSCBRUTTO = "
                                  "UFV_CENABRUTTO * UFV_ILOSC, UFV_CENANETTO=UFV_CENABRUTTO/UFV_STAWKAVAT, "
                                  "UFV_WARTOSCNETTO=UFV_CENANETTO*UFV_ILOSC")
                       .arg(t));
    // Templates whose gross value comes out as zero are not carried over.
    m_s->ExecQuery(QStringLiteral("delete from %1 where UFV_WARTOSCBRUTTO=0").arg(t));
}

void TImport::paymentForms()
{
    // These six forms are fixed in code, with preset indexes and day counts; no export file is
    // read for them.
    log(QStringLiteral(" Import: Dodawanie form płatności"));
    const std::tuple<int, const char*, int> forms[] = {{1, "gotówka", 0},         {2, "przelew", 14},
                                                       {3, "przedpłata", 0},      {4, "przelew 7 dni", 7},
                                                       {5, "przelew 14 dni", 14}, {6, "przelew 21 dni", 21}};
    for (const auto& [i, name, days] : forms)
        insert(staged("FormyPlatnosci"),
               {col::FP_INDEX, col::FP_NAZWA, col::FP_ILOSCDNI, col::FP_DATADODANIA, col::FP_OPERATORID},
               {i, QString::fromUtf8(name), days, m_today, OperatorId});
}

void TImport::infrastructure()
{
    // Position i in this array is field i of a line. The null at 4 marks the flag that says a
    // notes side file exists; that field is not written as a column.
    const TDbColumn* const cols[] = {&col::INF_INDEX,
                                     &col::INF_IP,
                                     &col::INF_NAZWA,
                                     &col::INF_MAC,
                                     nullptr,
                                     &col::INF_IP1,
                                     &col::INF_IP2,
                                     &col::INF_IP3,
                                     &col::INF_IP4,
                                     &col::INF_FUNKCJA,
                                     &col::INF_CZYZAZNACZONE,
                                     &col::INF_GRUPA1,
                                     &col::INF_GRUPA2,
                                     &col::INF_GRUPA3,
                                     &col::INF_GRUPA4,
                                     &col::INF_GRUPA5,
                                     &col::INF_PORT,
                                     &col::INF_CZYUZYWACWINBOX,
                                     &col::INF_INDEXTYPURZADZENIA,
                                     &col::INF_CZYZAWIESZONE};
    const QString t = staged("Infrastruktura");
    for (const QString& line : readLines(QStringLiteral("eksport_q4Infra.txt"))) {
        if (line.trimmed().isEmpty()) { // nothing to write, and no record to refuse
            next(line);
            continue;
        }
        QStringList f = splitFields(line);
        next(line, &f, 20);
        // The device-type name is replaced by its index from the staged TypUrzadzenia, which
        // nameFile filled earlier in Run.
        f[18] = QString::number(lookup("TypUrzadzenia", col::TU_INDEX, col::TU_NAZWA, f[18]));
        QStringList c;
        TArgs v;
        for (int i = 0; i < 20; ++i) {
            if (!cols[i]) continue;
            c << *cols[i];
            v.push_back(f[i]);
        }
        c << col::INF_OPERATORID;
        v.push_back(OperatorId);
        insert(t, c, v);
        // Only when field 4 is "1" is the side file named after the record's number read. Its text
        // is checked against INF_UWAGI and written, together with today's date, onto the row just
        // inserted.
        if (f[4] == QLatin1String("1"))
            m_s->ExecQuery(
                QStringLiteral("update %1 set INF_DATADODANIADOBAZY=:p1, INF_UWAGI=:p2 where INF_INDEX=:p3")
                    .arg(t),
                {m_today,
                 checked(t, col::INF_UWAGI,
                         readWhole(QStringLiteral("eksport_q4Infra_%1.txt").arg(f[0].toLongLong()))),
                 f[0]});
    }
    // A port of 0 from the old export becomes null.
    m_s->ExecQuery(QStringLiteral("update %1 set INF_PORT=if(INF_PORT=0, null, INF_PORT)").arg(t));
}

void TImport::devices()
{
    // Position i is field i of a line; positions 0 to 39 are columns, and field 40 is read only
    // when no interfaces were staged.
    const TDbColumn cols[] = {col::M_INDEX,
                              col::M_DATAPODLACZENIA,
                              col::M_INDEXUSER,
                              col::M_MAC,
                              col::M_IP,
                              col::M_IP1,
                              col::M_IP2,
                              col::M_IP3,
                              col::M_IP4,
                              col::M_SNAT,
                              col::M_CZYZAZNACZONE,
                              col::M_OPLATAINSTALACYJNA,
                              col::M_CZYZAWIESZONE,
                              col::M_INDEXTYPURZADZENIA,
                              col::M_INDEXRODZAJ,
                              col::M_INDEXTYPLACZA,
                              col::M_CZYUZYWACWINBOX,
                              col::M_CZYDODACDOSKRYPTOW,
                              col::M_INDEXMIEJSCEPODLACZENIA,
                              col::M_UWAGI,
                              col::M_PORT,
                              col::M_PUBIP,
                              col::M_DATAPRZYDZIELENIAPUBIP,
                              col::M_CZYDODACDOINTRUXA,
                              col::M_PASMOUPLOADDZIEN,
                              col::M_PASMODOWNLOADDZIEN,
                              col::M_PASMOUPLOADNOC,
                              col::M_PASMODOWNLOADNOC,
                              col::M_INDEXINTERFACE,
                              col::M_INDEXWAN,
                              col::M_ILOSCPOLACZEN,
                              col::M_BEZNAT,
                              col::M_INDEXAUTORYZACJA,
                              col::M_LOGIN,
                              col::M_HASLO,
                              col::M_INDEXINTRUX,
                              col::M_CZYDODACDOMT,
                              col::M_INDEXMT,
                              col::M_INDEXPROFIL,
                              col::M_MAC2};
    // Counted once, after Run has already staged the Interface file.
    const bool noInterfaces =
        m_s->GetQueryValueAsInteger(QStringLiteral("select count(*) from %1").arg(staged("Interface"))) == 0;
    const QString t = staged("Mac");
    for (const QString& line : readLines(QStringLiteral("eksport_q4Mac.txt"))) {
        if (line.trimmed().isEmpty()) { // nothing to write, and no record to refuse
            next(line);
            continue;
        }
        QStringList f = splitFields(line);
        next(line, &f, 41);
        // The link-type, device-type and kind names in fields 15, 13 and 14 become indexes from
        // the staged name tables.
        f[15] = QString::number(lookup("TypLacza", col::TL_INDEX, col::TL_NAZWA, f[15]));
        f[13] = QString::number(lookup("TypUrzadzenia", col::TU_INDEX, col::TU_NAZWA, f[13]));
        f[14] = QString::number(lookup("RodzajUrzadzenia", col::RU_INDEX, col::RU_NAZWA, f[14]));
        // The old program counted bandwidth in thousands.
        for (int i = 24; i <= 27; ++i) {
            // An empty speed stays empty and skips the conversion.
            if (f[i].isEmpty()) continue;
            // For example "512" is read as 512 and stored as 512000; a text that does not parse,
            // or exceeds the reader's limit, stops the run.
            const TWholeNumber speed = ReadPreviousGenerationSpeed(f[i]);
            if (!speed.Ok()) refuse(QStringLiteral("pole %1: %2").arg(cols[i].Text(), speed.Reason));
            f[i] = QString::number(speed.Value);
        }
        // With no staged interfaces, the interface index column takes field 40 instead of field
        // 28.
        if (noInterfaces) f[28] = f[40];
        QStringList c;
        TArgs v;
        for (int i = 0; i < 40; ++i) {
            c << cols[i];
            v.push_back(f[i]);
        }
        c << col::M_OPERATORID << col::M_PASMOUPLOADDZIENTXT << col::M_PASMODOWNLOADDZIENTXT
          << col::M_PASMOUPLOADNOCTXT << col::M_PASMODOWNLOADNOCTXT;
        v.push_back(OperatorId);
        // The text columns are built from the values already multiplied, in the order upload day,
        // download day, upload night, download night (fields 24 to 27).
        for (int i = 24; i <= 27; ++i)
            v.push_back(BandwidthNumberToText(f[i]));
        insert(t, c, v);
    }
    // A port of 0 becomes null, as for infrastructure.
    m_s->ExecQuery(QStringLiteral("update %1 set M_PORT=if(M_PORT=0, null, M_PORT)").arg(t));
}

void TImport::demand(const QString& user, const QString& issued, const QString& due, Amount4 amount)
{
    // The header is written with nothing paid, and with both the amount due and the amount to
    // settle equal to the given amount, paid by transfer.
    const int pz =
        insert(staged("Pz"),
               {col::PZ_INDEXUSER, col::PZ_DATAWYSTAWIENIA, col::PZ_UWAGI, col::PZ_DATAPLATNOSCI,
                col::PZ_OPERATORID, col::PZ_FORMAPLATNOSCI, col::PZ_KWOTAWPLACONA, col::PZ_KWOTADOZAPLATY,
                col::PZ_KWOTAROZLICZONA, col::PZ_KWOTADOROZLICZENIA},
               {user, issued, kNote, due, OperatorId, QStringLiteral("przelew"), 0, amount, 0, amount});
    // One item, quantity 1 and symbol "BO", is linked to the header through the key the insert
    // just returned.
    insert(staged("PzPozycje"),
           {col::PZP_INDEXPZ, col::PZP_NAZWAUSLUGI, col::PZP_ILOSC, col::PZP_JEDNMIARY, col::PZP_SYMBOL,
            col::PZP_WARTOSCBRUTTO, col::PZP_CENABRUTTO},
           {pz, kNote, 1, QStringLiteral("szt."), QStringLiteral("BO"), amount, amount});
}

void TImport::payment(const QString& user, Amount4 amount, bool withAddedDate)
{
    QStringList c{col::O_INDEXUSER,  col::O_DATAWPLATY,     col::O_UWAGI,
                  col::O_OPERATORID, col::O_FORMAPLATNOSCI, col::O_KWOTA};
    TArgs v{user, m_today, kNote, OperatorId, QStringLiteral("przelew"), amount};
    // The added-date column is included only on request; without it the column keeps whatever the
    // staged table gives it.
    if (withAddedDate) {
        c << col::O_DATADODANIA;
        v.push_back(m_today);
    }
    insert(staged("Oplaty"), c, v);
}

void TImport::openingBalance(const QStringList& f)
{
    // "Yesterday" dates the overdue demands, and "today + 21 days" is the due date of the current
    // one.
    const QDate today = QDate::currentDate();
    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    const QString in21 = today.addDays(21).toString(Qt::ISODate);
    const Amount4 zero{};
    // Field 48 chooses the mode. "0" is monthly and needs fields 50 and 51; "1" is balance and
    // needs 46 and 47. Any other value, or a missing field, writes nothing.
    if (f[48] == QLatin1String("0") && !f[50].isEmpty() && !f[51].isEmpty()) {
        log(QStringLiteral(" Zapis BO miesięcznego dla ID: ") + f[0]);
        const Amount4 months = amount(f[50], QStringLiteral("50 (liczba miesięcy)")),
                      fee = amount(f[51], QStringLiteral("51 (opłata miesięczna)")),
                      first = amount(f[46], QStringLiteral("46"));
        // Example: 3 months at a fee of 50 gives a demand of 50 today, due in 21 days, and the
        // next demand adds 100 dated yesterday.
        if (months > zero && fee > zero) demand(f[0], m_today, in21, fee);
        // The product is taken through long double and turned back into Amount4.
        if (months > Amount4::fromInt(1) && fee > zero)
            demand(
                f[0], yesterday, yesterday,
                Amount4::fromLongDouble((months - Amount4::fromInt(1)).toLongDouble() * fee.toLongDouble()));
        // A negative field 46 becomes a payment of its absolute value; field 46 may be empty here,
        // which reads as 0.
        if (first < zero) payment(f[0], first.abs(), true);
    } else if (f[48] == QLatin1String("1") && !f[46].isEmpty() && !f[47].isEmpty()) {
        log(QStringLiteral(" Zapis BO salda dla ID: ") + f[0]);
        const Amount4 overdue = amount(f[46], QStringLiteral("46 (zaległość)")),
                      balance = amount(f[47], QStringLiteral("47 (saldo)"));
        // Example: overdue 40 and balance -100 give a demand of 40 dated yesterday, then 60 today
        // due in 21 days.
        if (overdue > zero) demand(f[0], yesterday, yesterday, overdue);
        if (balance < zero && balance.abs() > overdue) demand(f[0], m_today, in21, balance.abs() - overdue);
        // A credit balance is written as a payment only when nothing is overdue.
        if (overdue.isZero() && balance > zero) payment(f[0], balance, false);
    }
}

void TImport::subscribers()
{
    // Field 0 fills both the index and the customer number, and fields 20 and 35 each fill two
    // columns. Fields 12 and 32 also drive side files, and 46 to 51 feed openingBalance.
    const std::pair<int, TDbColumn> map[] = {{0, col::U_INDEX},
                                             {0, col::U_NRKLIENTA},
                                             {1, col::U_ADR_KOD},
                                             {2, col::U_NRDOWODU},
                                             {3, col::U_PESEL},
                                             {4, col::U_DATADEAKTYWACJI},
                                             {5, col::U_ZAZNACZ},
                                             {6, col::U_TEL1},
                                             {7, col::U_TEL2},
                                             {8, col::U_NRGG},
                                             {9, col::U_NIP},
                                             {10, col::U_AUTOMATYCZNEFAKTURY},
                                             {11, col::U_CZYKORESPSERYJNA},
                                             {13, col::U_GRUPA1},
                                             {14, col::U_GRUPA2},
                                             {15, col::U_GRUPA3},
                                             {16, col::U_GRUPA4},
                                             {17, col::U_GRUPA5},
                                             {18, col::U_NAZWISKO},
                                             {19, col::U_IMIE},
                                             {20, col::U_ADR_MIEJSCOWOSC},
                                             {20, col::U_ADR_POCZTA},
                                             {21, col::U_ADR_NRLOKALU},
                                             {22, col::U_ADR_ULICA},
                                             {23, col::U_ADR_NRDOMU},
                                             {24, col::U_EMAIL},
                                             {25, col::U_LOGIN},
                                             {26, col::U_HASLO},
                                             {27, col::U_NOTATKA},
                                             {28, col::U_PASMODOWNLOADNOC},
                                             {29, col::U_PASMOUPLOADNOC},
                                             {30, col::U_PASMOUPLOADDZIEN},
                                             {31, col::U_PASMODOWNLOADDZIEN},
                                             {32, col::U_CZYADRESDOKORESP},
                                             {33, col::U_CZYINNALOKALIZACJA},
                                             {34, col::U_LOK_NAZWA},
                                             {35, col::U_LOK_MIEJSCOWOSC},
                                             {35, col::U_LOK_POCZTA},
                                             {36, col::U_LOK_KOD},
                                             {37, col::U_LOK_NRLOKALU},
                                             {38, col::U_LOK_NRDOMU},
                                             {39, col::U_LOK_ULICA},
                                             {40, col::U_NRRACHUNKU2},
                                             {41, col::U_NRRACHUNKU1},
                                             {42, col::U_TERMINARZOPIS},
                                             {43, col::U_TERMINARZDATA},
                                             {44, col::U_DATAWYKLUCZENIAZBLOKAD},
                                             {45, col::U_NOTATKA2},
                                             {49, col::U_DATAAKTYWACJI}};
    const QString t = staged("Userdb");
    for (const QString& line : readLines(QStringLiteral("eksport_q4.txt"))) {
        // Blank lines are skipped on their trimmed text, unlike simpleFile, which skips on an
        // empty first field.
        if (line.trimmed().isEmpty()) {
            next(line);
            continue;
        }
        const QStringList f = splitFields(line);
        next(line, &f, 52);
        // The record's number becomes the customer number too: one the
        // column takes but no customer has (0, -2) is refused as the editor
        // and the text import refuse it.
        TArgs id{f[0]};
        checkFits(t, QStringList{col::U_INDEX.Text()}, id);
        if (const TWholeNumber n = ReadCustomerNumber(f[0]); !n.Ok())
            refuse(QStringLiteral("pole %1: %2").arg(col::U_NRKLIENTA.Text(), n.Reason));
        log(QStringLiteral(" Konwersja rekordu dla ID: ") + f[0]);
        QStringList c;
        TArgs v;
        for (const auto& [i, column] : map) {
            c << column;
            v.push_back(f[i]);
        }
        // Each row also receives today's date as the added date, print kind 1, the operator, and
        // zero for the three payment and notice settings.
        c << col::U_DATADODANIA << col::U_RODZAJWYDRUKUFV << col::U_OPERATORID
          << col::U_CZYINDYWTERMINPLATNOSCI << col::U_OPOZNIENIEBLOKADY << col::U_WYPRZEDZENIEPOWIADOMIEN
          << col::U_PASMODOWNLOADDZIENTXT << col::U_PASMOUPLOADDZIENTXT << col::U_PASMOUPLOADNOCTXT
          << col::U_PASMODOWNLOADNOCTXT;
        v.push_back(m_today);
        v.push_back(1);
        v.push_back(OperatorId);
        v.push_back(0);
        v.push_back(0);
        v.push_back(0);
        // The order 31, 30, 29, 28 matches the four text columns listed above. These fields go in
        // as they stand, without the ×1000 that devices applies.
        for (int i : {31, 30, 29, 28})
            v.push_back(BandwidthNumberToText(f[i]));
        // One holder per account, whichever field, and one login per
        // subscriber (the table's keys): a later subscriber of the old base
        // with another's value is written without it, and the log names the two.
        // Accounts in the one form the account reader gives; one it cannot
        // read is left out, named in the log, as a held one is.
        for (const TDbColumn& column : {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2}) {
            // Each column is certain to be in c, since the map lists both accounts and the login.
            const qsizetype at = c.indexOf(column.Text());
            const TAccountText a = ReadAccountNumber(v[size_t(at)].textValue());
            if (!a.Ok()) log(QStringLiteral(" Klient ID %1: %2 Pominięto.").arg(f[0], a.Reason));
            // The normalised text replaces the field, so the clash check below compares accounts
            // in a single form.
            v[size_t(at)] = a.Text;
        }
        for (const TDbColumn& column : {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2, col::U_LOGIN}) {
            const qsizetype at = c.indexOf(column.Text());
            const QString value = v[size_t(at)].textValue();
            const bool account = column != col::U_LOGIN;
            // The check runs against Userdb_q4 and excludes this record's own number. Only earlier
            // lines of the file can clash, so the earlier subscriber keeps the value.
            const QString clash = SubscriberIdentityClash(m_s, account ? value : QString(),
                                                          account ? QString() : value, f[0].toInt(), t);
            if (clash.isEmpty()) continue;
            log(QStringLiteral(" Klient ID %1: %2 Pominięto.").arg(f[0], clash));
            v[size_t(at)] = QString();
        }
        log(QStringLiteral(" Zapis danych klienta ID: ") + f[0]);
        insert(t, c, v);
        // Field 12 equal to "1" means a notes file named after the record's number exists; its
        // text is checked against U_UWAGI before the update.
        if (f[12] == QLatin1String("1")) {
            log(QStringLiteral(" Zapis Uwag ID: ") + f[0]);
            m_s->ExecQuery(QStringLiteral("update %1 set U_UWAGI=:p1 where U_INDEX=:p2").arg(t),
                           {checked(t, col::U_UWAGI,
                                    readWhole(QStringLiteral("eksport_q4_%1.txt").arg(f[0].toLongLong()))),
                            f[0]});
        }
        // The correspondence name comes from its own side file and is matched by customer number,
        // which equals field 0.
        if (f[32] == QLatin1String("1")) {
            log(QStringLiteral(" Zapis adresu korespondencyjnego ID: ") + f[0]);
            m_s->ExecQuery(QStringLiteral("update %1 set U_KOR_NAZWA=:p1 where U_NRKLIENTA=:p2").arg(t),
                           {checked(t, col::U_KOR_NAZWA,
                                    readWhole(QStringLiteral("eksport_q4Kor_%1.txt").arg(f[0].toLongLong()))),
                            f[0]});
        }
        // Runs after the subscriber row exists, so every demand and payment refers to a subscriber
        // already staged.
        openingBalance(f);
    }
}

void TImport::swap()
{
    log(QStringLiteral(" Przepisywanie danych z tabel tymczasowych dla Userów"));
    // Read before any change, so the rows in Oplaty_hist above this index are exactly those the
    // swap itself adds.
    const int lastHistory =
        m_s->GetQueryValueAsInteger(QStringLiteral("select coalesce(max(O_INDEX), 0) from Oplaty_hist"));
    TTransactionGuard guard(m_s);
    // Each real table is emptied and refilled from its twin in kTables order; "select *" relies on
    // the twin having been created "like" the real table.
    for (const char* t : kTables) {
        m_s->ExecQuery(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        m_s->ExecQuery(QStringLiteral("insert into %1 select * from %2").arg(QLatin1String(t), staged(t)));
    }
    // Reminder dates before today are reset to "0000-00-00" and their descriptions cleared.
    m_s->ExecQuery(
        QStringLiteral(
            "update Userdb set U_TERMINARZDATA=:p1, U_TERMINARZOPIS=:p2 where U_TERMINARZDATA<:p3"),
        {QStringLiteral("0000-00-00"), QString(), m_today});
    const QDate today = QDate::currentDate();
    // Number suffixes depend on the setting: with monthly numbering, the third month gives
    // "/3/<year>"; otherwise just "/<year>".
    const QString suffix = ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true)
                               ? QStringLiteral("/%1/%2").arg(today.month()).arg(today.year())
                               : QStringLiteral("/%1").arg(today.year());
    // The assignments run left to right, so O_NUMERTXT is built from the new O_NUMER: the payment
    // with index 17 gets "17/3/<year>" under monthly numbering.
    m_s->ExecQuery(
        QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA = O_KWOTA, O_NUMER=O_INDEX, O_NUMERTXT = "
                       "concat(O_NUMER, :p1)"),
        {suffix});
    m_s->ExecQuery(QStringLiteral("update Pz set PZ_NUMER = PZ_INDEX, PZ_NUMERTXT = concat(PZ_NUMER, :p1)"),
                   {suffix});
    // Copies each demand's subscriber name and address from the Userdb just filled.
    m_s->ExecQuery(QStringLiteral(
        "update Pz set PZ_NAZWISKO=(select U_NAZWISKO from Userdb where U_INDEX=PZ_INDEXUSER), "
        "PZ_IMIE=(select "
        "U_IMIE from Userdb where U_INDEX=PZ_INDEXUSER), PZ_ADR_ULICA=(select U_ADR_ULICA from Userdb where "
        "U_INDEX=PZ_INDEXUSER), PZ_ADR_NRDOMU=(select U_ADR_NRDOMU from Userdb where U_INDEX=PZ_INDEXUSER), "
        "PZ_ADR_NRLOKALU=(select U_ADR_NRLOKALU from Userdb where U_INDEX=PZ_INDEXUSER), PZ_ADR_KOD=(select "
        "U_ADR_KOD from Userdb where U_INDEX=PZ_INDEXUSER), PZ_ADR_MIEJSCOWOSC=(select U_ADR_MIEJSCOWOSC "
        "from "
        "Userdb where U_INDEX=PZ_INDEXUSER)"));
    // The demand total is set equal to its amount to settle.
    m_s->ExecQuery(
        QStringLiteral("update Pz set PZ_NUMER = PZ_INDEX, PZ_SUMABRUTTO = PZ_KWOTADOROZLICZENIA"));
    // The old histories go, and the swap itself leaves none.
    m_s->ExecQuery(QStringLiteral("delete from Mac_hist"));
    m_s->ExecQuery(QStringLiteral("delete from Infrastruktura_hist"));
    m_s->ExecQuery(QStringLiteral("delete from Oplaty_hist where O_INDEX>:p1"), {lastHistory});
    guard.commit();
}

void TImport::Run()
{
    // A drop comes before each create, so a second run in the same session starts from empty
    // twins.
    for (const char* t : kTables) {
        m_s->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(staged(t)));
        m_s->ExecQuery(QStringLiteral("create temporary table %1 like %2").arg(staged(t), QLatin1String(t)));
    }
    // Order matters: name tables before infrastructure and devices, Interface before devices, and
    // subscribers last before the swap.
    contracts();
    templates();
    // The service file's read is not logged (false), and its rows carry neither operator nor date.
    simpleFile("eksport_q4Uslugi.txt", "Uslugi",
               {{0, col::USL_NAZWAUSLUGI},
                {1, col::USL_SYMBOL},
                {2, col::USL_STAWKAVAT_TXT},
                {3, col::USL_CENABRUTTO},
                {4, col::USL_JEDNMIARY}},
               nullptr, nullptr, false);
    simpleFile("eksport_q4Grupy.txt", "Grupy", {{0, col::GR_INDEX}, {1, col::GR_NAZWA}}, nullptr);
    simpleFile("eksport_q4GrupyInfrastruktura.txt", "GrupyInf", {{0, col::GRI_INDEX}, {1, col::GRI_NAZWA}},
               nullptr);
    simpleFile("eksport_q4Intrux.txt", "IntruxRouter",
               {{0, col::INTRUX_INDEX},
                {1, col::INTRUX_NAZWA},
                {2, col::INTRUX_IP},
                {3, col::INTRUX_PORT},
                {4, col::INTRUX_LOGIN},
                {5, col::INTRUX_HASLO},
                {6, col::INTRUX_OPIS},
                {7, col::INTRUX_WERSJA}},
               &col::INTRUX_OPERATORID);
    simpleFile("eksport_q4MikroTik.txt", "MTRouter",
               {{0, col::MIKROTIK_INDEX},
                {1, col::MIKROTIK_NAZWA},
                {2, col::MIKROTIK_IP},
                {4, col::MIKROTIK_LOGIN},
                {5, col::MIKROTIK_HASLO},
                {6, col::MIKROTIK_OPIS},
                {7, col::MIKROTIK_WERSJA}},
               &col::MIKROTIK_OPERATORID);
    simpleFile("eksport_q4Sieci.txt", "ListaSieci",
               {{0, col::SIEC_INDEX},
                {1, col::SIEC_NAZWA},
                {2, col::SIEC_IP},
                {3, col::SIEC_IP1},
                {4, col::SIEC_IP2},
                {5, col::SIEC_IP3},
                {6, col::SIEC_IP4},
                {7, col::SIEC_MASKA},
                {8, col::SIEC_OPIS}},
               &col::SIEC_OPERATORID);
    simpleFile("eksport_q4Interface.txt", "Interface", {{0, col::INTERFACE_INDEX}, {1, col::INTERFACE_NAZWA}},
               &col::INTERFACE_OPERATORID, &col::INTERFACE_DATADODANIA);
    simpleFile("eksport_q4Profil.txt", "Profil", {{0, col::PROFIL_INDEX}, {1, col::PROFIL_NAZWA}},
               &col::PROFIL_OPERATORID, &col::PROFIL_DATADODANIA);
    paymentForms();
    nameFile("eksport_q4TypUrzadzenia.txt", "TypUrzadzenia", col::TU_NAZWA, col::TU_OPERATORID);
    nameFile("eksport_q4TypLacza.txt", "TypLacza", col::TL_NAZWA, col::TL_OPERATORID);
    nameFile("eksport_q4RodzajUrzadzenia.txt", "RodzajUrzadzenia", col::RU_NAZWA, col::RU_OPERATORID);
    infrastructure();
    devices();
    subscribers();
    swap();
}

// Write errors are swallowed, so a failing log write cannot replace the error that stopped the
// import.
void TImport::SaveLog()
{
    try {
        SaveCp1250OrUtf8Lines(m_logFile, m_log);
    } catch (...) {
        // The log must not hide what happened to the data.
    }
}

void TImport::DropStaging()
{
    // Each drop is tried on its own, so one failure does not leave the remaining twins behind.
    for (const char* t : kTables) {
        try {
            m_s->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(staged(t)));
        } catch (...) {
        }
    }
}

} // namespace

TAmountRead ReadPreviousGenerationNumber(const QString& text)
{
    // A blank text is accepted with the default TAmountRead value, which the callers treat as 0.
    if (text.trimmed().isEmpty()) {
        TAmountRead empty;
        empty.ok = true;
        return empty;
    }
    // More decimals or whole digits than a money column keeps are refused,
    // never rounded or cut to the column's largest.
    TAmountTextRules rules;
    // A sign is allowed, thousands grouping is not, and only the comma serves as the decimal mark.
    rules.sign = true;
    rules.grouping = false;
    rules.otherDecimal = false;
    return ReadAmountText(text, rules);
}

TWholeNumber ReadPreviousGenerationSpeed(const QString& text)
{
    // The limit, 2147483647/1000 = 2147483, keeps the ×1000 product within a 32-bit int: "2048"
    // becomes 2048000.
    TWholeNumber read = ReadWholeNumber(QString(), text, CountForm(2147483647 / 1000));
    // The value is multiplied whether or not the read succeeded; devices checks Ok before using
    // it.
    read.Value *= 1000;
    return read;
}

bool RunImportPreviousGeneration(const QString& folder, const QString& logFile)
{
    // The folder is given a trailing "/" because every file name is appended to it directly.
    const QString files = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    TImport import(files, logFile.isEmpty() ? files + QStringLiteral("_import_log.txt") : logFile);
    // On any failure, the place is logged, the log saved and the twins dropped before the
    // exception goes on. Only std::exception adds its text to the log.
    try {
        import.Run();
    } catch (const std::exception& e) {
        import.Fail(import.CurrentField0(), import.CurrentLine());
        import.log(QStringLiteral(" Import: ") + QString::fromUtf8(e.what()));
        import.SaveLog();
        import.DropStaging();
        // The real tables change only inside swap, so a failure before it leaves them as they
        // were.
        throw;
    } catch (...) {
        import.Fail(import.CurrentField0(), import.CurrentLine());
        import.SaveLog();
        import.DropStaging();
        throw;
    }
    import.DropStaging();
    import.log(QStringLiteral(" Import: Przeliczanie salda"));
    // Balances are recalculated only after a successful swap, and the overdue-balance date is then
    // set to today.
    RecalcSaldoBazy();
    WriteIniString(0, QStringLiteral("SaldoZalegleData"), QDate::currentDate().toString(Qt::ISODate));
    import.log(QStringLiteral(" Import: Koniec"));
    import.SaveLog();
    // The only return is true; every failure leaves by exception.
    return true;
}

void ImportPreviousGeneration(const TOperatorCallbacks& op)
{
    // Nothing happens unless the operator answers Yes.
    if (op.Message(
            QStringLiteral("Czy chcesz zaimpotrować bazy z plików wygenerowanych przez Razedu w wersji 3 ?"
                           "\r\nMoże to chwilę potrwać, więc proszę o cierpliwość."),
            mtInformation, mbYes | mbNo) != mrYes)
        return;
    // The old program's files: in the user's own folder, else where an
    // administrator put them beside the program. The log goes beside them
    // only in the user's folder: the program folder is not the program's to write.
    QString folder = UserDataFolder() + QStringLiteral("EKSPORT_Q4");
    QString logFile = folder + QStringLiteral("/_import_log.txt");
    // The program folder is used only when the user folder lacks the exports and the program
    // folder has them; the log then goes to the export folder.
    if (!QDir(folder).exists() && QDir(ProgramFolder() + QStringLiteral("EKSPORT_Q4")).exists()) {
        folder = ProgramFolder() + QStringLiteral("EKSPORT_Q4");
        logFile = ExportFolderForWriting() + QStringLiteral("_import_log.txt");
    }
    if (!QDir(folder).exists()) {
        op.Message(QStringLiteral("Nie odnaleziono katalogu ") + folder, mtError, mbOK);
        return;
    }
    // The import replaces whole tables: an archive first, when the operator wants one.
    if (op.Message(QStringLiteral("Czy przed importem wykonać archiwizację bazy danych?"), mtConfirmation,
                   mbYes | mbNo) == mrYes) {
        // Any code other than kArchiveOk cancels the import before anything is staged.
        const int code = ArchiveDatabase();
        if (code != kArchiveOk) {
            op.Message(QStringLiteral("Archiwizacja nie powiodła się (%1). Import nie został wykonany.")
                           .arg(ArchiveCodeText(code)),
                       mtError, mbOK);
            return;
        }
    }
    // Set before the run and not reset afterwards, on success or failure.
    ProgramClosing = true;
    try {
        RunImportPreviousGeneration(folder, logFile);
    } catch (...) {
        LogEvent(QStringLiteral("Nieudany import danych z plików ORLIX3"));
        op.Message(QStringLiteral("Błąd podczas importu. Proszę sprawdzić zawartość pliku ") + logFile,
                   mtError, mbOK);
        // The operator is shown where the log is, and the exception is then rethrown to the
        // caller.
        throw;
    }
    LogEvent(QStringLiteral("Udany import danych z plików ORLIX3"));
    if (Data) {
        // Only queries that are already open are refreshed, each keyed on its index column.
        if (Data->QUserdb && Data->QUserdb->Active()) RefreshQuery(Data->QUserdb.get(), col::U_INDEX);
        if (Data->QInfra && Data->QInfra->Active()) RefreshQuery(Data->QInfra.get(), col::INF_INDEX);
    }
    op.Message(
        QStringLiteral("  Dane zostały pomyślnie zaimportowane. Program zostanie zamknięty. Po uruchomieniu "
                       "pojawią się pełne zaimportowane dane. "),
        mtInformation, mbOK);
    // On success the program ends with code 11; the operator is told to restart it to see the
    // imported data.
    TerminateProgram(11);
}
