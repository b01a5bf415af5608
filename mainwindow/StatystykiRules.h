#pragma once
// The rules of the statistics window without its widgets: the eight figures,
// the monthly and weekly helper tables, the statement over them for a
// figure and a period, the axis bounds and the labels, the period buttons and
// the two extra figures of "Opcje dodatkowe".
#include "core/DedicatedSession.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <array>

struct TStatFigure
{
    const char* caption; // the list's item
    const char* name;    // ST_NAZWA
    QColor colour;
    const char* title;
};
const std::array<TStatFigure, 8>& StatFigures();

// The two dates of the window; an unticked date is not used.
struct TStatPeriod
{
    QDate start;
    bool startTicked = false;
    QDate end;
    bool endTicked = false;
};

// The period buttons, from the period shown and today (the current moment for the "last years" ones).
TStatPeriod StatCurrentYear(TStatPeriod p, const QDateTime& now);
TStatPeriod StatPreviousYear(const QDateTime& now);
TStatPeriod StatLastDays(double days, const QDateTime& now);
TStatPeriod StatReset(TStatPeriod p, const QDateTime& now);

// What the window shows: the figure (item of the list), weekly or monthly points, the period.
struct TStatRequest
{
    int figure = 0;
    bool weekly = false;
    bool fromZero = false;
    TStatPeriod period;
};

// The statement's table and WHERE part with its bound values.
struct TStatStatement
{
    QString table;
    QString where;
    TArgs args;
};
TStatStatement StatStatement(const TStatRequest& r, const QDate& today);

struct TStatAxis
{
    qint64 bottom = 0;
    qint64 top = 0;
};
TStatAxis StatAxis(qint64 min, qint64 max, bool fromZero);

// A whole number grouped by blanks ("### ##0").
QString StatNumberText(qint64 v);
// "Max=... Min=... Śr=...".
QString StatRangeLabel(qint64 max, qint64 min, qint64 avg);

// Everything the window takes from the database before it draws.
struct TStatSummary
{
    TStatStatement statement;
    QString sql; // the points: "select * from " + table + where
    qint64 max = 0, min = 0, avg = 0;
    QString label1, label2;
    TStatAxis axis;
};
TStatSummary ReadStatSummary(TDedicatedSession* s, const TStatRequest& r, const QDate& today);

// Rebuilds Stat_temp (monthly) and Stat_temp2 (weekly) from Stat as tables of
// the session: each workstation draws from its own copy.
void RebuildStatTables(TDedicatedSession* s);

// "Ilość klientów z usługami": the lines shown (a timing row "TestStat" is written).
QString CustomersWithServicesText(TDedicatedSession* s);
// "Saldo bazy na pierwszy dzień okresu" for the day.
QString BalanceSnapshotText(TDedicatedSession* s, const QDate& day);
