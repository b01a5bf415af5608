#pragma once
// The interface groups of a node (table GrupyInterfejsow) that the SIIS report
// reads: the editor's fixed lists, the defaults of a new group, its stamps
// and the delete guard. No widgets.
#include <QList>
#include <QString>
#include <QStringList>

class TQuery;

// The columns of GrupyInterfejsow the rules write.
namespace GIF {
inline const QString INDEX = QStringLiteral("GIF_INDEX");
inline const QString INDEXWEZLA = QStringLiteral("GIF_INDEXWEZLA");
inline const QString IDENTYFIKATOR = QStringLiteral("GIF_IDENTYFIKATOR");
inline const QString MEDIUM = QStringLiteral("GIF_MEDIUM");
inline const QString TECHNOLOGIA = QStringLiteral("GIF_TECHNOLOGIA");
inline const QString PASMO = QStringLiteral("GIF_PASMO");
inline const QString CZYSZKIELETOWA = QStringLiteral("GIF_CZYSZKIELETOWA");
inline const QString CZYDYSTRYBUCYJNA = QStringLiteral("GIF_CZYDYSTRYBUCYJNA");
inline const QString CZYDOSTEPOWA = QStringLiteral("GIF_CZYDOSTEPOWA");
inline const QString CZYMOZLIWOSCUDOSTINT = QStringLiteral("GIF_CZYMOZLIWOSCUDOSTINT");
inline const QString MAXDOWN = QStringLiteral("GIF_MAXDOWN");
inline const QString MAXUP = QStringLiteral("GIF_MAXUP");
inline const QString LICZBAINTER = QStringLiteral("GIF_LICZBAINTER");
inline const QString LICZBAINTERWYKORZYSTANYCH = QStringLiteral("GIF_LICZBAINTERWYKORZYSTANYCH");
inline const QString LICZBAINTERWOLNYCH = QStringLiteral("GIF_LICZBAINTERWOLNYCH");
inline const QString OPIS = QStringLiteral("GIF_OPIS");
inline const QString OPERATORID = QStringLiteral("GIF_OPERATORID");
inline const QString DATAMODYFIKACJI = QStringLiteral("GIF_DATAMODYFIKACJI");
} // namespace GIF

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
