/*
 * Turns report lines into the regulator's CSV text and writes the finished files as one set.
 * QuotedValue, QuotedLine and QuotedFields build each line, and ReportFileBytes or
 * WriteReportWithControlCopy turn the lines into UTF-8 bytes with CR LF. TReportFileSet holds path
 * and bytes pairs in memory until Commit. Commit first writes every file through a QSaveFile and
 * only then commits them one after another. The last two functions format numbers for the timing
 * and count rows.
 */
#include "registers/SiisLinie.h"

#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Most values hold no double quote and no line break: they go between the
// quotes as they are, without a copy searched four times.
bool plainValue(const QString& value)
{
    // Only a double quote, CR or LF needs rewriting; a comma or any other character passes,
    // because the whole value sits between quotes.
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
}

} // namespace

QString QuotedValue(const QString& value)
{
    // Fast path: the value goes between the quotes with no copy and no replace pass.
    if (plainValue(value)) return QLatin1Char('"') + value + QLatin1Char('"');
    QString v = value;
    // The CR LF pair is replaced first so that a Windows line break becomes one blank, not two:
    // "a\r\nb" gives "a b".
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Quotes are doubled last, so the blanks made above are not touched: say "x" becomes "say
    // ""x""" inside the outer quotes.
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString QuotedLine(const QString& code, const QStringList& fields)
{
    QString line = code;
    // Each field adds a comma and two quotes, hence +3 per field. A field that needs escaping can
    // outgrow the reservation, and the string then grows as usual.
    qsizetype size = code.size();
    for (const QString& f : fields)
        size += f.size() + 3;
    line.reserve(size);
    for (const QString& f : fields) {
        line += QLatin1Char(',');
        // The same test as QuotedValue's fast path, but the pieces are appended straight to the
        // line, with no temporary string per field.
        if (plainValue(f)) {
            line += QLatin1Char('"');
            line += f;
            line += QLatin1Char('"');
        } else {
            line += QuotedValue(f);
        }
    }
    return line;
}

QString QuotedFields(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << QuotedValue(f);
    return quoted.join(QLatin1Char(','));
}

QStringList NumberedLines(const QStringList& lines)
{
    QStringList out;
    out.reserve(lines.size());
    // Numbering starts at 1, with two blanks after the bracket: the first line becomes "[1]  "
    // followed by the line.
    for (int i = 0; i < lines.size(); ++i)
        out << QStringLiteral("[%1]  ").arg(i + 1) + lines[i];
    return out;
}

QByteArray ReportFileBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toUtf8();
        // CR LF follows every line, the last one included. toUtf8 adds no byte-order mark, and an
        // empty list gives empty bytes.
        out += "\r\n";
    }
    return out;
}

void TReportFileSet::Add(const QString& path, const QStringList& lines)
{
    Add(path, ReportFileBytes(lines));
}

void TReportFileSet::Add(const QString& path, QByteArray bytes)
{
    // Nothing touches the disk here; the bytes wait in m_files until Commit.
    m_files.emplace_back(path, std::move(bytes));
}

void TReportFileSet::Commit()
{
    // The QSaveFile objects stay alive until every one has been written. A QSaveFile destroyed
    // without commit discards its temporary file, so a throw in this loop leaves every target file
    // as it was.
    std::vector<std::unique_ptr<QSaveFile>> files;
    for (const auto& [path, bytes] : m_files) {
        auto f = std::make_unique<QSaveFile>(path);
        if (!f->open(QIODevice::WriteOnly) || f->write(bytes) != bytes.size())
            throw std::runtime_error(
                ("Nie można zapisać pliku " + path + ": " + f->errorString()).toStdString());
        files.push_back(std::move(f));
    }
    // Every file is complete under its temporary name before the first one is renamed.
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->commit())
            throw std::runtime_error(
                ("Nie można zapisać pliku " + m_files[i].first + ": " + files[i]->errorString())
                    .toStdString());
    // This is reached only when every commit succeeded. A throw in the commit loop leaves m_files
    // as it was.
    m_files.clear();
}

void WriteReportWithControlCopy(const QString& path, const QString& controlPath, const QStringList& lines,
                                const std::function<void(const QString&)>& progress)
{
    // Both files in one pass, each line converted once: the control copy is
    // the same bytes behind its numbers.
    QByteArray report, control;
    // The size is counted in UTF-16 units, plus 2 per line for CR LF. The report reserves a
    // quarter more for multi-byte UTF-8, and the control copy adds 10 bytes per line for "[n]  ".
    // For example, 1000 lines of 100 characters give 102000, so the report reserves 127500 and the
    // control copy 137500.
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    report.reserve(size + size / 4);
    control.reserve(size + size / 4 + lines.size() * 10);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line is converted to UTF-8 once, and the same bytes go into both arrays.
        const QByteArray line = lines[i].toUtf8();
        report += line;
        report += "\r\n";
        control += '[';
        control += QByteArray::number(i + 1);
        control += "]  ";
        control += line;
        control += "\r\n";
    }
    // The progress lines name the files before they are added, but nothing reaches the disk until
    // Commit. A write failure therefore comes after both announcements.
    TReportFileSet files;
    if (progress) progress(QStringLiteral("Zpis danych do pliku: ") + path);
    files.Add(path, std::move(report));
    if (progress) progress(QStringLiteral("Zpis danych do pliku: ") + controlPath);
    files.Add(controlPath, std::move(control));
    files.Commit();
}

QString ReportSecondsText(qint64 ms)
{
    // Milliseconds become seconds with one decimal, and the point becomes a comma: 2500 gives "2,5
    // s" and 2549 gives "2,5 s".
    return QString::number(ms / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" s");
}

QString BlankGroupedNumber(qint64 n)
{
    // The sign is taken off before grouping so that blanks are counted over digits only: -1234567
    // becomes "1234567", gets blanks at 4 and then at 1 to read "1 234 567", and takes the "-"
    // back.
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Blanks are inserted from the right, every three digits. For three digits or fewer, i starts
    // at 0 or below and nothing is inserted.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return negative ? QLatin1Char('-') + digits : digits;
}
