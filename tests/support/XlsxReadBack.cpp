/*
 * Runs a Python script on the workbook and turns the JSON it prints on standard output into one
 * TXlsxSheet per sheet. Any failure returns an empty list and, when error is given, puts the
 * reason there.
 */
#include "tests/support/XlsxReadBack.h"

#include "tests/support/StubProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

QList<TXlsxSheet> ReadXlsxBack(const QString& file, QString* error)
{
    QProcess p;
    p.start(TestPython(), {QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/xlsx_read.py"), file});
    // If the script does not finish within 120 seconds or exits with a nonzero code, the script's
    // standard error becomes the reason.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QList<TXlsxSheet> sheets;
    const QJsonArray list =
        QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("sheets").toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        TXlsxSheet s;
        s.title = o.value("title").toString();
        s.maxRow = o.value("maxRow").toInt();
        s.maxColumn = o.value("maxColumn").toInt();
        s.count = o.value("count").toInt();
        s.notText = o.value("notText").toInt();
        for (const QJsonValue& c : o.value("columns").toArray()) {
            const QJsonArray a = c.toArray();
            // Each column entry is an array holding the first column, the last column and the
            // number format, in that order.
            s.columns.append({a.at(0).toInt(), a.at(1).toInt(), a.at(2).toString()});
        }
        const QJsonArray last = o.value("last").toArray();
        s.lastCell = last.at(0).toString();
        // Values go through QVariant so that a JSON number becomes its text: 3 gives "3", and a
        // missing value gives an empty string.
        s.lastValue = last.at(1).toVariant().toString();
        const QJsonObject cells = o.value("cells").toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it)
            s.cells.insert(it.key(), it.value().toVariant().toString());
        sheets.append(s);
    }
    // Output that parses to no sheets also fails, including output that is not a JSON object.
    if (sheets.isEmpty() && error) *error = QStringLiteral("no sheets in ") + file;
    return sheets;
}
