#pragma once
// A script that comes from outside (a register or address-point archive, the
// register download) is data, never code: only the INSERT statements the
// import expects pass, with literal values, and everything else refuses the
// whole file before any of it runs.
#include <QList>
#include <QString>

struct TDataInsert
{
    QString head;       // as the file writes it: "insert terc(id, ...) values "
    QString stagedHead; // what the copy runs instead (a staging table); empty: the head itself
    int columns = 0;    // values in every row
};

// Copies Source into Target keeping only statements made of one of the heads
// (compared without blanks and backquotes, letter case ignored) followed by
// rows of literal values ('text', numbers, NULL) and ";". Each statement is
// written with its staged head. Returns an empty text when the whole file
// passed (Rows, when given, gets the number of rows); otherwise the reason,
// naming DisplayName and the first offending line, and Target is removed.
QString StageDataScript(const QString& source, const QString& target, const QList<TDataInsert>& heads,
                        const QString& displayName, qint64* rows = nullptr);
