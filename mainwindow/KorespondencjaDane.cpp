#include "mainwindow/KorespondencjaDane.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Session.h"

TListConfig KorespondencjaConfig()
{
    TListConfig c;
    c.View = QStringLiteral("WyslaneEmail");
    c.KeyField = col::EMW_INDEX;
    c.Select =
        QStringLiteral("select  WyslaneEmail.*, left(EMW_TRESC, 255) as EMW_Tresc255, concat(OP_NAZWISKO, "
                       "' ', OP_IMIE) as OP_NazwiskoImie from WyslaneEmail left join Operator on "
                       "OP_INDEX=EMW_OPERATORID ");
    c.SearchColumns = {QStringLiteral("DATE_FORMAT(EMW_DATAWYSYLKI, '%Y-%m-%d')"),
                       col::EMW_TEMAT,
                       col::EMW_TRESC,
                       col::EMW_ZALACZNIK,
                       col::EMW_EMAIL,
                       col::OP_NAZWISKO,
                       col::OP_IMIE};
    c.TieBreak = col::EMW_INDEX;
    c.DefaultOrder = QStringLiteral(" order by EMW_DATAWYSYLKI desc");
    // Typed "%" and "_" are what the operator looks for in a subject or an address.
    c.LiteralSearch = true;
    return c;
}

void AddKorespondencjaFilters(TListCondition& c, bool dayTicked, const QDate& day, int userIndex)
{
    // A range of the sending time (the same mails as the day's prefix) keeps the column's index usable.
    if (dayTicked && day.isValid())
        c.Add(QStringLiteral(" AND ( EMW_DATAWYSYLKI >= ? AND EMW_DATAWYSYLKI < ? ) ") + kCrLf,
              {day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)});
    if (userIndex != 0) c.Add(QStringLiteral(" AND (EMW_INDEXUSER=?) ") + kCrLf, {userIndex});
}

TListSql KorespondencjaSql(const QString& search, bool dayTicked, const QDate& day, int userIndex)
{
    TListStatement statement(KorespondencjaConfig());
    statement.SearchText = search;
    statement.Filters = [&](TListCondition& c) { AddKorespondencjaFilters(c, dayTicked, day, userIndex); };
    return statement.Build();
}

QString KorespondencjaTresc(int emwIndex)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select  EMW_TRESC from WyslaneEmail where EMW_INDEX=:p1"), {emwIndex});
}
