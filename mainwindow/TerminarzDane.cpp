#include "mainwindow/TerminarzDane.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/Session.h"

namespace {

const QString kTerminarzOd = QStringLiteral("1900-01-01");
const QString kTerminarzWiecej = QStringLiteral(" [...]");

// Appends at most Limit lines of the query's rows; " [...]" when more are due.
void appendTerminarzLines(QString& text, TQuery& q, int limit, const TDbColumn& dateField, const auto& name,
                          const TDbColumn& noteField)
{
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        if (n == limit) {
            text += kTerminarzWiecej + kCrLf;
            return;
        }
        text += TerminarzLine(q.FieldByName(dateField)->AsString(), name(q),
                              q.FieldByName(noteField)->AsString());
        ++n;
    }
}

} // namespace

QString TerminarzLine(const QString& date, const QString& name, const QString& note)
{
    return QLatin1Char(' ') + date + QLatin1Char(' ') + name.left(25) + QStringLiteral(" -> ") +
           note.left(40) + QStringLiteral("  ") + kCrLf;
}

void BuildTerminarzList(QString& text, const QDate& day)
{
    text.clear();
    TDedicatedSession* s = GlobalSession();
    const TArgs args{day.toString(QStringLiteral("yyyy-MM-dd")), kTerminarzOd};
    auto users =
        s->OpenQuery(QStringLiteral("select U_TERMINARZDATA, U_NAZWISKO, U_IMIE, U_TERMINARZOPIS from "
                                    "Userdb where U_TERMINARZDATA<=:p1 and U_TERMINARZDATA>:p2 order "
                                    "by U_TERMINARZDATA desc limit 21"),
                     args);
    if (!users->IsEmpty()) {
        text += QStringLiteral("Lista użytkowników z terminarzem:") + kCrLf;
        appendTerminarzLines(
            text, *users, 20, col::U_TERMINARZDATA,
            [](TQuery& q) {
                return q.FieldByName(col::U_NAZWISKO)->AsString() + QLatin1Char(' ') +
                       q.FieldByName(col::U_IMIE)->AsString();
            },
            col::U_TERMINARZOPIS);
    }
    auto devices =
        s->OpenQuery(QStringLiteral("select INF_TERMINARZDATA, INF_NAZWA, INF_TERMINARZOPIS from "
                                    "Infrastruktura where INF_TERMINARZDATA<=:p1 and "
                                    "INF_TERMINARZDATA>:p2 order by INF_TERMINARZDATA desc limit 16"),
                     args);
    if (!devices->IsEmpty()) {
        text += kCrLf + QStringLiteral("Lista urządzeń z terminarzem:") + kCrLf;
        appendTerminarzLines(
            text, *devices, 15, col::INF_TERMINARZDATA,
            [](TQuery& q) { return q.FieldByName(col::INF_NAZWA)->AsString(); }, col::INF_TERMINARZOPIS);
    }
}

QString BuildTerminarzList(const QDate& day)
{
    QString text;
    BuildTerminarzList(text, day);
    return text;
}

void SaveTerminarz(TQuery& userRow, bool ticked, const QDate& date, const QString& note, const QDateTime& now)
{
    if (userRow.State() != dsEdit && userRow.State() != dsInsert) userRow.Edit();
    userRow.FieldByName(col::U_TERMINARZDATA)->SetAsDate(ticked ? date : QDate());
    userRow.FieldByName(col::U_TERMINARZOPIS)->SetAsString(note);
    userRow.FieldByName(col::U_DATAMODYFIKACJI)->SetAsDateTime(now);
    userRow.Post();
}
