#pragma once
// What the regulator report window keeps and checks without widgets: its
// remembered settings, the reserved percentage, and the foreign entities'
// list and delete guard.
#include <QDate>
#include <QString>

// The window's remembered settings (settings store, class name + control name).
struct TRaportSiisSettings
{
    bool Aggregate = true; // "Zagreguj do jednego PA", global
    QString Prefix;        // PIT file-name prefix, global
    int Source = 0;        // address-point list source, per operator
    QDate SiisDate;        // per operator
    QDate PitDate;         // per operator
};
TRaportSiisSettings ReadRaportSiisSettings(const QDate& today = QDate::currentDate());
void WriteRaportSiisSettings(const TRaportSiisSettings& s);

// 31 December of the year before today's: the report date a yearly report starts from.
QDate LastYearEnd(const QDate& today);

// The percentage combo's items.
QStringList ReservedPercentItems();
// The combo's text on leaving it: empty "0", above 100 "100".
QString NormalizedPercentText(const QString& text);
// The share the run holds back: the combo's number while VoIP or IPTV is offered, else 0.
int ReservedPercent(const QString& comboText, bool voip, bool iptv);

// The foreign entities of the list page.
QString ForeignEntitiesSql();
// The message refusing to delete an entity that nodes still point to; empty when it may go.
QString ForeignEntityDeleteRefusal(int wIndex);
// Logs and deletes the entity (the caller asked and checked).
void DeleteForeignEntity(int wIndex);
