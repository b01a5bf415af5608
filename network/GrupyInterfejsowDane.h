#pragma once
// The interface groups of a node (table GrupyInterfejsow) that the SIIS report
// reads: the editor's fixed lists, the defaults of a new group, its stamps
// and the delete guard. No widgets.
#include <QList>
#include <QString>
#include <QStringList>

class TQuery;

// The medium that carries a radio band.
inline const QString GrupaMediumRadiowe = QStringLiteral("radiowe");

QStringList GrupyMedia();
// The technologies offered for a medium; none for another text.
QStringList GrupyTechnologie(const QString& medium);
// Only a radio group has a band.
bool GrupaMaPasmo(const QString& medium);
// The capacities of one interface, in Mbit/s.
QList<int> GrupyPrzepustowosci();
// Without blanks and Polish letters.
QString GrupaIdentyfikator(const QString& typed);

// The groups of one node, by identifier (the node's key bound to :W_INDEX).
QString GrupyWezlaSql();
// The live statement of one group (0: an empty result to insert into).
QString GrupaRowSql();
// A new group of the node, its four flags off (the row is in insert state).
void FillNewGrupa(TQuery& q, int wIndex);
// Before every post: the identifier cleaned, a band only for a radio group,
// operator and time.
void StampGrupa(TQuery& q);
// After groups were written: the data module's group lists re-read.
void GrupyChanged();
// Why the group can't go (devices point to it); empty when it can.
QString GrupaDeleteRefusal(int gifIndex);
// Logs and deletes the group (the caller asked and checked).
void DeleteGrupa(int gifIndex);
