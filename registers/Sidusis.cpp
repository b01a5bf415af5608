#include "registers/Sidusis.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MagazynBlob.h"
#include "core/Query.h"
#include "registers/SiisLinie.h"
#include "registers/SiisSekcje.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <functional>
#include <stdexcept>

namespace {

const QString kSidusisDamagedId = QString(QChar(0xFFFD));

// A field of the comma-joined lines. The fields are never quoted, so a
// comma or a line break inside would shift or split the line (each becomes a
// blank) and a double quote would open a quoted field in the reader (it goes).
QString sidusisField(const QString& value)
{
    QString v = value;
    for (const QChar c : {QLatin1Char(','), QLatin1Char('\r'), QLatin1Char('\n')})
        v.replace(c, QLatin1Char(' '));
    return v.remove(QLatin1Char('"'));
}

// A web address as one unquoted field: what the line can't hold is
// percent-encoded, as the address itself allows, so the link still leads
// where it did (a blank in its place would break it).
QString sidusisUrl(const QString& value)
{
    QString v;
    for (const QChar c : value.trimmed()) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char(' ') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            v += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            v += c;
    }
    return v;
}

// An identifier of the file: the schema allows no blank in it, so a blank, a
// comma or a line break becomes "_"; a double quote goes, as in every field.
QString sidusisId(const QString& value)
{
    QString v = value;
    for (const QChar c : {QLatin1Char(','), QLatin1Char('\r'), QLatin1Char('\n'), QLatin1Char(' ')})
        v.replace(c, QLatin1Char('_'));
    return v.remove(QLatin1Char('"'));
}

// A telephone number as the schema takes it: digits with a leading "+" at
// most. The field holds one number: of "+48 22 100-20-30, 601 200 300" the
// first, not the two glued into twenty digits.
QString sidusisPhone(const QString& value)
{
    static const QRegularExpression separators(QStringLiteral("[,;/\\r\\n]"));
    for (const QString& part : value.split(separators)) {
        QString v;
        for (const QChar c : part)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) v += c;
        if (v.isEmpty()) continue;
        return part.trimmed().startsWith(QLatin1Char('+')) ? QLatin1Char('+') + v : v;
    }
    return {};
}

QString sidusisLine(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out << sidusisField(f);
    return out.join(QLatin1Char(','));
}

QString sidusisPadded(const QString& code, int width)
{
    return code.rightJustified(width, QLatin1Char('0'));
}

// A coordinate as the database writes it, empty when 0.
QString sidusisCoordinate(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && v == 0 ? QString() : text;
}

// Range identifiers at more than one address (the first is written): named in
// the run's log, the first ones by name, then their number.
void logReusedRangeIds(TDedicatedSession* s, const QString& table,
                       const std::function<void(const QString&)>& progress)
{
    constexpr int kNamed = 50;
    std::unique_ptr<TQuery> q = s->OpenQuery(
        QStringLiteral("select PA_IDZASIEGU, count(distinct PA_TERC, PA_SIMC, PA_ULIC, "
                       "coalesce(PA_NR_PORZADKOWY, '')) as ADRESY from ") +
            table +
            QStringLiteral(
                " where HEX(PA_IDZASIEGU) not like :p1 group by PA_IDZASIEGU having ADRESY>1 order "
                "by PA_IDZASIEGU"),
        {QStringLiteral("%EFBFBD%")});
    int n = 0;
    for (q->First(); !q->Eof(); q->Next(), ++n)
        if (n < kNamed)
            progress(QStringLiteral("Identyfikator zasięgu \"%1\" jest przypisany do %2 adresów: zapisano "
                                    "pierwszy, pozostałe pominięto")
                         .arg(q->FieldByName(col::PA_IDZASIEGU)->AsString())
                         .arg(q->FieldByName(QStringLiteral("ADRESY"))->AsInteger()));
    if (n > kNamed)
        progress(QStringLiteral("…oraz %1 dalszych identyfikatorów zasięgu przypisanych do kilku adresów")
                     .arg(n - kNamed));
}

void dropSidusisTables(TDedicatedSession* s) noexcept
{
    for (const char* t : {"temp_ulic", "temp_simc", "temp_sidusis"}) {
        try {
            s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + QLatin1String(t));
        } catch (...) {
        }
    }
}

} // namespace

TSidusisVariant SidusisVariant(const QString& table)
{
    const QString t = table.trimmed();
    if (t == QLatin1String("PaDodaneTauron"))
        return {t, QStringLiteral("_bsaTauron"), QStringLiteral("Tauron-BSA")};
    if (t == QLatin1String("PaDodaneFiberhost"))
        return {t, QStringLiteral("_bsaFiberhost"), QStringLiteral("Fiberhost-BSA")};
    // The Nexera list gets names of its own: under the own report's names it overwrote that report.
    if (t == QLatin1String("PaDodaneNexera"))
        return {t, QStringLiteral("_bsaNexera"), QStringLiteral("Nexera-BSA")};
    return {QStringLiteral("PaDodane"), QString(), QString()};
}

int SidusisWholesaleCount(const TSidusisVariant& v)
{
    return GlobalSession()->GetQueryValueAsInteger(
        v.Table == QLatin1String("PaDodaneTauron")
            ? QStringLiteral("select count(distinct PA_IDZASIEGU) from PaDodaneTauron")
            : QStringLiteral("select count(1) from ") + v.Table);
}

QString SidusisEmptyText(const TSidusisVariant& v)
{
    return QStringLiteral("Tabela punktów adresowych ") + v.Label + QStringLiteral(" nie zawiera danych");
}

QString SidusisQuestionText(const TSidusisVariant& v, int count)
{
    return QStringLiteral("Tabela punktów adresowych ") + v.Label + QStringLiteral(" zawiera ") +
           QString::number(count) + QStringLiteral("\r\n\r\nCzy chcesz kontunuować?");
}

TSidusisResult RunSidusisReport(const TSidusisRequest& r)
{
    TDedicatedSession* s = GlobalSession();
    const TSidusisVariant v = SidusisVariant(r.Table);
    const auto progress = [&r](const QString& text) {
        if (r.Progress) r.Progress(text);
    };
    QElapsedTimer watch;
    watch.start();
    struct TDropAtEnd
    {
        TDedicatedSession* s;
        ~TDropAtEnd() { dropSidusisTables(s); }
    } dropAtEnd{s};

    const int rows = s->GetQueryValueAsInteger(QStringLiteral("select count(1) from ") + v.Table);
    progress(QStringLiteral("Przygotowanie danych dla ") + QString::number(rows) +
             QStringLiteral(" punktów adresowych"));

    // The reporting entity's two lines (empty values without one).
    QStringList di = {QStringLiteral("DI"), QString(), QString(), QString(), QString()};
    QStringList po = {QStringLiteral("PO"), QStringLiteral("PO_01"), QString(), QString(), QString()};
    {
        std::unique_ptr<TQuery> q = s->OpenQuery(
            QStringLiteral("select * from Wezly where W_TYPREKORDU=:p1 order by W_INDEX limit 1"),
            {QStringLiteral("DP")});
        if (!q->IsEmpty()) {
            const auto f = [&q](const TDbColumn& name) { return q->FieldByName(name)->AsString(); };
            di = {QStringLiteral("DI"), f(col::W_EX_NAZWAPODMIOTU), DigitsOnly(f(col::W_EX_RPT)), QString(),
                  ReportTaxId(f(col::W_EX_NIP), false,
                              QStringLiteral("DI: podmiot „%1”").arg(f(col::W_EX_NAZWAPODMIOTU)))};
            po = {QStringLiteral("PO"), QStringLiteral("PO_01"), f(col::W_EX_EMAIL).trimmed(),
                  sidusisPhone(f(col::W_EX_TELEFON)), sidusisUrl(f(col::W_EX_WWWCENNIK))};
        }
    }

    // Identifiers damaged by an import stay in the table; the file can't take them.
    TSidusisResult result;
    result.Damaged =
        s->GetQueryValuesAsList(QStringLiteral("select distinct PA_IDZASIEGU from ") + v.Table +
                                    QStringLiteral(" where HEX(PA_IDZASIEGU) like :p1 order by PA_IDZASIEGU"),
                                {QStringLiteral("%EFBFBD%")});
    for (const QString& id : result.Damaged)
        progress(QStringLiteral("Pominięty punkt z uszkodzonym identyfikatorem: ") + id);

    dropSidusisTables(s);
    QString names;
    if (r.Fast) {
        names = QStringLiteral("'simc' as SIMC_NAZWA, 'ulic' as ULIC_NAZWA");
    } else {
        StartStopwatch();
        s->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS temp_ulic (PRIMARY KEY(sym_ul)) AS "
                                    "(select distinct(sym_ul), nazwa from ulic where sym_ul in (select "
                                    "distinct(PA_ULIC) from ") +
                     v.Table + QStringLiteral(") group by sym_ul)"));
        s->ExecQuery(
            QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS temp_simc (PRIMARY KEY(sym)) AS (select "
                           "distinct(sym), nazwa from simc where sym in (select distinct(PA_SIMC) from ") +
            v.Table + QStringLiteral(") group by sym)"));
        LogElapsedTime(QStringLiteral("tempsy-SIDUSIS"));
        names = QStringLiteral(
            "coalesce((select nazwa from temp_simc where sym=lpad(t.PA_SIMC, 7, '0')), 'brak w "
            "simc') as SIMC_NAZWA, if(t.PA_ULIC=99999, '', coalesce((select nazwa from "
            "temp_ulic where sym_ul=lpad(t.PA_ULIC, 5, '0')), '')) as ULIC_NAZWA");
    }

    // A range identifier names one place: at a second address it is written
    // once, from its first row, and the office reads which ones to mend.
    logReusedRangeIds(s, v.Table, progress);

    // One line per range identifier, from its first row; every field is text, NULL is empty.
    StartStopwatch();
    QStringList lines = {sidusisLine(di), sidusisLine(po)};
    std::unique_ptr<TQuery> q = s->OpenQuery(
        QStringLiteral(
            "select t.PA_IDZASIEGU, cast(t.PA_TERC as char) as TERC, cast(t.PA_SIMC as char) as SIMC, "
            "cast(t.PA_ULIC as char) as ULIC, coalesce(t.PA_NR_PORZADKOWY, '') as NR, "
            "coalesce(cast(t.PA_SZEROKOSC_GEO as char), '') as SZER, coalesce(cast(t.PA_DLUGOSC_GEO as "
            "char), '') as DLUG, coalesce(t.PA_MEDIUM, '') as MEDIUM, coalesce(t.PA_TECHNOLOGIA, '') as "
            "TECH, coalesce(cast(t.PA_DOWNLINK as char), '') as DOWN, coalesce(cast(t.PA_UPLINK as "
            "char), '') as UP, t.PA_RODZAJZASIEGU, t.PA_RODZAJUSLUGI_H, t.PA_RODZAJUSLUGI_D, "
            "t.PA_USLUGABSA, coalesce(t.PA_OPERATORBSA, '') as BSA, ") +
            names + QStringLiteral(" from ") + v.Table +
            QStringLiteral(" t join (select min(PA_INDEX) as FIRST_INDEX from ") + v.Table +
            QStringLiteral(
                " where HEX(PA_IDZASIEGU) not like :p1 group by PA_IDZASIEGU) f on f.FIRST_INDEX=t.PA_INDEX "
                "order by t.PA_IDZASIEGU"),
        {QStringLiteral("%EFBFBD%")});
    const auto text = [&q](const QString& name) { return q->FieldByName(name)->AsString(); };
    const auto number = [&q](const TDbColumn& name) { return q->FieldByName(name)->AsInteger(); };
    // Identifiers that differ only in what the file can't hold ("ZS 12" and
    // "ZS_12") become one: the first is written, the next named in the log.
    QHash<QString, QString> written;
    for (q->First(); !q->Eof(); q->Next()) {
        const bool bsa = number(col::PA_USLUGABSA) == 1;
        const QString stored = text(col::PA_IDZASIEGU), id = sidusisId(stored);
        const auto first = written.constFind(id);
        if (first != written.constEnd()) {
            progress(QStringLiteral("Identyfikator zasięgu \"%1\" zapisany w pliku jako \"%2\" powtarza "
                                    "identyfikator \"%3\": punkt pominięty")
                         .arg(stored, id, *first));
            ++result.Clashes;
            continue;
        }
        written.insert(id, stored);
        lines << sidusisLine(
            {QStringLiteral("ZS"),
             id,
             sidusisPadded(text("TERC"), 7),
             text("SIMC_NAZWA"),
             sidusisPadded(text("SIMC"), 7),
             text("ULIC_NAZWA"),
             sidusisPadded(text("ULIC"), 5),
             text("NR"),
             sidusisCoordinate(text("SZER")),
             sidusisCoordinate(text("DLUG")),
             text("MEDIUM"),
             text("TECH"),
             text("DOWN"),
             text("UP"),
             number(col::PA_RODZAJZASIEGU) == 0 ? QStringLiteral("rzeczywisty")
                                                : QStringLiteral("teoretyczny"),
             number(col::PA_RODZAJUSLUGI_H) == 0 ? QStringLiteral("NIE") : QStringLiteral("TAK"),
             number(col::PA_RODZAJUSLUGI_D) == 0 ? QStringLiteral("NIE") : QStringLiteral("TAK"),
             bsa ? QStringLiteral("NIE") : QStringLiteral("TAK"),
             bsa ? sidusisId(QStringLiteral("P") + text("BSA")) : QString(),
             QStringLiteral("PO_01")});
    }
    q.reset();
    LogElapsedTime(QStringLiteral("SQL-SIDUSIS"));

    progress(QStringLiteral("Zapis danych"));
    progress(QStringLiteral("Suma wygenerowanych wpisów: ") + QString::number(lines.size()));
    result.Lines = int(lines.size());
    result.CsvPath = r.Folder + QStringLiteral("sidusis") + v.Suffix + QStringLiteral(".csv");
    result.ControlPath = r.Folder + QStringLiteral("sidusis__kopia_kontrolna_z_numeracja_linii") + v.Suffix +
                         QStringLiteral(".txt");
    result.ZipPath = result.CsvPath + QStringLiteral(".zip");
    WriteReportWithControlCopy(result.CsvPath, result.ControlPath, lines, progress);

    progress(QStringLiteral("Pakowanie do archiwum ZIP"));
    QFile::remove(result.ZipPath);
    if (!ZipFile(result.CsvPath))
        throw std::runtime_error(("Nie można spakować pliku " + result.CsvPath).toStdString());

    LogTempInsert(QStringLiteral("RaportSIDUSIS "), ReportSecondsText(watch.elapsed()));
    progress(QStringLiteral("Koniec"));
    return result;
}
