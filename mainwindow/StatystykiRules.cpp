#include "mainwindow/StatystykiRules.h"

#include "core/ActivityLog.h"
#include "core/Query.h"

#include <algorithm>
#include <cmath>

const std::array<TStatFigure, 8>& StatFigures()
{
    static const std::array<TStatFigure, 8> figures = {{
        {"abonamenty", "abonamenty", QColor(0x00, 0x80, 0x00), "ABONAMENTY"},
        {"użytkownicy aktywni", "uzytkownicyaktywni", QColor(0x00, 0x00, 0x80), "UŻYTKOWNICY AKTYWNI"},
        {"użytkownicy wszyscy", "uzytkownicyall", QColor(0xFF, 0x00, 0xFF), "UŻYTKOWNICY WSZYSCY"},
        {"poczekalnia", "uzytkownicypoczekalnia", QColor(0x80, 0x80, 0x80), "UŻYTKOWNICY W POCZEKALNI"},
        {"infrastruktura", "infrastrukturaall", QColor(0x80, 0x00, 0x00), "ILOŚC URZĄDZEŃ INFRASTRUKTURY"},
        {"saldo", "saldo", QColor(0x00, 0x00, 0xFF), "SALDO"},
        {"saldo zaległe", "saldozalegle", QColor(0xFF, 0x00, 0x00), "SALDO ZALEGŁE"},
        {"otwarte zlecenia", "otwartezlecenia", QColor(0x00, 0x80, 0x80), "OTWARTE ZLECENIA"},
    }};
    return figures;
}

// ---------------------------------------------------------------- period buttons

TStatPeriod StatCurrentYear(TStatPeriod p, const QDateTime& now)
{
    p.start = QDate(now.date().year(), 1, 1);
    p.startTicked = true;
    p.end = now.date();
    return p;
}

TStatPeriod StatPreviousYear(const QDateTime& now)
{
    const int year = now.date().year() - 1;
    return {QDate(year, 1, 1), true, QDate(year, 12, 31), true};
}

TStatPeriod StatLastDays(double days, const QDateTime& now)
{
    return {now.addMSecs(-qint64(days * 86400000.0)).date(), true, now.date(), true};
}

TStatPeriod StatReset(TStatPeriod p, const QDateTime& now)
{
    p.startTicked = false;
    p.endTicked = false;
    p.end = now.date();
    return p;
}

// ---------------------------------------------------------------- statement and labels

TStatStatement StatStatement(const TStatRequest& r, const QDate& today)
{
    TStatStatement st;
    st.table = r.weekly ? QStringLiteral(" Stat_temp2 ") : QStringLiteral(" Stat_temp ");
    st.where = QStringLiteral(" where 1=1 ");
    // The points are two days off the dates picked, as the window always showed them.
    if (r.period.startTicked) {
        st.where += QStringLiteral(" and ST_DATAMODYFIKACJI>=:p%1").arg(st.args.size() + 1);
        st.args.emplace_back(r.period.start.addDays(2).toString(Qt::ISODate));
    }
    const QDate end = r.period.endTicked ? r.period.end : today;
    st.where += QStringLiteral(" and ST_DATAMODYFIKACJI<=:p%1").arg(st.args.size() + 1);
    st.args.emplace_back(end.addDays(-2).toString(Qt::ISODate));
    const int figure = std::clamp(r.figure, 0, int(StatFigures().size()) - 1);
    st.where += QStringLiteral(" and ST_NAZWA like :p%1").arg(st.args.size() + 1);
    st.args.emplace_back(QString::fromUtf8(StatFigures()[size_t(figure)].name));
    return st;
}

namespace {
// Whole numbers as the window's labels round them (half to even).
qint64 roundWhole(double v)
{
    return qint64(std::nearbyint(v));
}
} // namespace

TStatAxis StatAxis(qint64 min, qint64 max, bool fromZero)
{
    TStatAxis a;
    a.bottom = min < 1 ? roundWhole(double(min) * 1.05) : roundWhole(double(min) / 1.05);
    if (fromZero && a.bottom > 0) a.bottom = 0;
    // A margin above the top value: below it when the top is negative.
    a.top = max < 0 ? roundWhole(double(max) / 1.05) : roundWhole(double(max) * 1.05);
    // Rounding must not cut the extreme values off.
    a.bottom = std::min(a.bottom, min);
    a.top = std::max(a.top, max);
    return a;
}

QString StatNumberText(qint64 v)
{
    QString digits = QString::number(v < 0 ? -v : v);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

QString StatRangeLabel(qint64 max, qint64 min, qint64 avg)
{
    return QStringLiteral("Max=") + StatNumberText(max) + QStringLiteral("   Min=") + StatNumberText(min) +
           QStringLiteral("   Śr=") + StatNumberText(avg);
}

TStatSummary ReadStatSummary(TDedicatedSession* s, const TStatRequest& r, const QDate& today)
{
    TStatSummary out;
    out.statement = StatStatement(r, today);
    const TStatStatement& st = out.statement;
    const int figure = std::clamp(r.figure, 0, int(StatFigures().size()) - 1);
    if (figure == 5 || figure == 6) {
        const auto sum = [s](const char* sql) {
            return StatNumberText(roundWhole(s->GetQueryValueAsFloat(QLatin1String(sql)))) +
                   QStringLiteral(" zł");
        };
        out.label2 = QStringLiteral("Nadpłaty: ") + sum("select sum(U_SALDO) from Userdb where U_SALDO>0") +
                     QStringLiteral("  Zaległości: ") +
                     sum("select sum(U_SALDO) from Userdb where U_SALDO<0");
    }
    // The values are kept as text: compared as numbers, 1000 is more than 999.
    const auto value = [&](const char* aggregate) {
        return roundWhole(s->GetQueryValueAsFloat(
            QStringLiteral("select %1(ST_WARTOSC+0) from ").arg(QLatin1String(aggregate)) + st.table +
                st.where,
            st.args));
    };
    out.max = value("max");
    out.min = value("min");
    out.avg = value("avg");
    out.label1 = StatRangeLabel(out.max, out.min, out.avg);
    out.axis = StatAxis(out.min, out.max, r.fromZero);
    out.sql = QStringLiteral("select * from ") + st.table + st.where;
    return out;
}

// ---------------------------------------------------------------- helper tables

void RebuildStatTables(TDedicatedSession* s)
{
    // Temporary tables of the connection: another workstation rebuilding its
    // own copy no longer drops the one this window reads.
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Stat_temp"));
    s->ExecQuery(
        QStringLiteral(
            "CREATE TEMPORARY TABLE IF NOT EXISTS Stat_temp (INDEX(ST_INDEX), "
            "INDEX(ST_DATAMODYFIKACJI)) ENGINE=MyISAM AS (SELECT ST_INDEX, cast(ST_DATAMODYFIKACJI "
            "as DATE) as ST_DATAMODYFIKACJI, ST_NAZWA, ST_WARTOSC, DATE_FORMAT(ST_DATAMODYFIKACJI, "
            ":p1) as ST_LABEL FROM Stat where 1=1 GROUP BY ST_NAZWA, DATE_FORMAT(ST_DATAMODYFIKACJI, "
            ":p2) order by ST_INDEX)"),
        {QStringLiteral("%Y-%m"), QStringLiteral("%Y%m")});
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Stat_temp2"));
    s->ExecQuery(
        QStringLiteral(
            "CREATE TEMPORARY TABLE IF NOT EXISTS Stat_temp2 (INDEX(ST_INDEX), "
            "INDEX(ST_DATAMODYFIKACJI)) ENGINE=MyISAM AS (SELECT ST_INDEX, cast(ST_DATAMODYFIKACJI as "
            "DATE) as ST_DATAMODYFIKACJI, ST_NAZWA, ST_WARTOSC, CONCAT(YEAR(ST_DATAMODYFIKACJI), :p1, "
            "WEEK(ST_DATAMODYFIKACJI)) as ST_LABEL FROM Stat where 1=1 GROUP BY ST_NAZWA, "
            "CONCAT(YEAR(ST_DATAMODYFIKACJI), WEEK(ST_DATAMODYFIKACJI)) order by ST_INDEX)"),
        {QStringLiteral(" / ")});
}

// ---------------------------------------------------------------- extra figures

QString CustomersWithServicesText(TDedicatedSession* s)
{
    StartStopwatch();
    const QString base = QStringLiteral("select count(1) from vUserdb where vU_Aktywny=1");
    const auto count = [&](const char* extra) {
        return QString::number(s->GetQueryValueAsInteger(base + QLatin1String(extra)));
    };
    QString text =
        QStringLiteral("Aktywni klienci z usługami ogółem: ") + count("") + QString(10, QLatin1Char(' '));
    const std::pair<const char*, const char*> services[] = {
        {"Internet = ", " and U_USL_INTERNET=1"},
        {"Telewizja = ", " and U_USL_TV=1"},
        {"Telefon = ", " and U_USL_TELEFON=1"},
        {"Audycje radiowe = ", " and U_USL_RADIO=1"},
    };
    for (const auto& [caption, condition] : services)
        text += QStringLiteral("\r\n") + QString::fromUtf8(caption) + count(condition);
    LogElapsedTime(QStringLiteral("TestStat"));
    return text;
}

QString BalanceSnapshotText(TDedicatedSession* s, const QDate& day)
{
    const QString d = day.toString(Qt::ISODate);
    const TArgs like = {d + QLatin1Char('%')};
    if (s->IsQueryEmpty(QStringLiteral("select 1 from StatSaldo where SLD_DATADODANIA like :p1"), like))
        return QStringLiteral("Brak zapisanego salda na dzień ") + d;
    const QString sum = s->GetQueryValueAsString(
        QStringLiteral("select sum(SLD_SALDO) from StatSaldo where SLD_DATADODANIA like :p1"), like);
    return QStringLiteral("Saldo na dzień ") + d + QStringLiteral(": ") + sum + QStringLiteral(" zł");
}
