#pragma once
// The imports hand the values of a file to the server as text. The sessions
// run with the empty SQL mode, under which the server cuts a text that is too
// long and turns a word in a number column or an impossible date into 0
// without a word; an import checks its values here before the insert instead.
#include "core/DedicatedSession.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TColumnFit
{
public:
    // Reads the columns of Table (of the session's database) once.
    TColumnFit(TDedicatedSession* s, const QString& table);

    // Why Value does not fit Column, "" when it does or the column is not
    // known. An empty text fits every column (it is the column's zero, as
    // files write it). A decimal is read as files write it, with at most the
    // decimals the column keeps, and rewritten as the server reads it.
    QString Problem(const QString& column, QString& value) const;

    // The first text value that does not fit its column, as
    // "pole COLUMN: reason"; "" when all fit. Values of other kinds are the
    // program's own and pass.
    QString FirstMisfit(const QStringList& columns, TArgs& values) const;

private:
    struct TColumn
    {
        QString type;      // DATA_TYPE: varchar, int, date, ...
        qint64 length = 0; // characters (char, varchar) or bytes (text, blob)
        int precision = 0; // decimal
        int scale = 0;     // decimal
        bool unsignedInt = false;
    };
    QHash<QString, TColumn> m_columns;
};
