#pragma once
// The lines of the regulator's CSV files (SIIS, PIT): every value between
// double quotes, the files UTF-8 without a byte-order mark with CR LF after
// every line, and a line-numbered control copy. The files are written under
// temporary names and renamed into place together, so a failed run never
// leaves a file that looks finished.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// A value between double quotes: a double quote inside is doubled and a line
// break becomes a blank, so a value can neither end its field nor its record.
// A comma stays as it is (it is inside the quotes).
QString QuotedValue(const QString& value);
// The section code, then "," + the quoted value for every field: "P,\"a\",\"b\"".
QString QuotedLine(const QString& code, const QStringList& fields);
// Every field quoted and joined by ",": "\"a\",\"b\"".
QString QuotedFields(const QStringList& fields);
// "[" + n + "]  " + line for every line, n counted from 1 (the control copy).
QStringList NumberedLines(const QStringList& lines);
// The lines as the file holds them: UTF-8, each ended by CR LF.
QByteArray ReportFileBytes(const QStringList& lines);

// Files written together: each goes to a temporary name beside its final one,
// and only Commit renames them all into place. A set dropped without Commit
// leaves the old files as they were. Throws std::runtime_error with the
// file's name when one can't be written.
class TReportFileSet
{
public:
    void Add(const QString& path, const QStringList& lines);
    // The file's bytes as they are.
    void Add(const QString& path, QByteArray bytes);
    void Commit();

private:
    std::vector<std::pair<QString, QByteArray>> m_files;
};

// The report and its control copy, each announced through progress with
// "Zpis danych do pliku: " + its path, written together.
void WriteReportWithControlCopy(const QString& path, const QString& controlPath, const QStringList& lines,
                                const std::function<void(const QString&)>& progress);
// A run's time as the timing rows take it: seconds with one decimal and a comma, "2,5 s".
QString ReportSecondsText(qint64 ms);
// Digits grouped by three with blanks, "1 234 567": the reports' "### ##0".
QString BlankGroupedNumber(qint64 n);
