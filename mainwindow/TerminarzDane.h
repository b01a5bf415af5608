#pragma once
// Calendar entries of subscribers and devices: the reminder text the main
// window shows after start-up and on request, and the subscriber entry's save.
#include <QDate>
#include <QDateTime>
#include <QString>

class TQuery;

// One reminder line: " " + date + " " + name (first 25) + " -> " + note (first 40) + "  " + CR LF.
QString TerminarzLine(const QString& date, const QString& name, const QString& note);
// The reminders due on Day or earlier: subscribers (20 lines, then " [...]")
// and devices (15 lines, then " [...]"); '' when nothing is due.
QString BuildTerminarzList(const QDate& day);
void BuildTerminarzList(QString& text, const QDate& day);

// The subscriber's entry as the dialog saves it into its edited Userdb row:
// the date when ticked (else the empty date), the note, and the modification
// stamp; the operator of the row stays as it was. Posts the row.
void SaveTerminarz(TQuery& userRow, bool ticked, const QDate& date, const QString& note,
                   const QDateTime& now);
