#pragma once
// Workbooks read back by python3-openpyxl, an implementation independent of
// the writer the program uses (tests/support/xlsx_read.py).
#include <QList>
#include <QMap>
#include <QString>

struct TXlsxColumns
{
    int first = 0; // columns counted from 1
    int last = 0;
    QString numberFormat;
};

struct TXlsxSheet
{
    QString title;
    int maxRow = 0;
    int maxColumn = 0;
    int count = 0;   // cells holding a value
    int notText = 0; // of them, not a text in the format "@"
    QList<TXlsxColumns> columns;
    QString lastCell; // the last cell with a value, e.g. "A65536"
    QString lastValue;
    QMap<QString, QString> cells; // the first cells with a value, "A1" -> text
};

// The sheets of the workbook; empty with the reason in error when it could not be read.
QList<TXlsxSheet> ReadXlsxBack(const QString& file, QString* error = nullptr);
