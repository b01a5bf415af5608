/*
 * Checks a CRLF text file in the EDI layout and gathers every fault in TEdiFile::faults rather
 * than stopping at the first. ReadEdiFile first scans the raw bytes for line-end and
 * control-character faults, then decodes them as code page 1250 through the system iconv. It
 * splits the text into lines and groups them into blocks by the [INFO], [NAGLOWEK] and [ZAWARTOSC]
 * markers, parsing each record with ParseEdiRecord. After that it cross-checks contractor codes
 * and buyers and matches records against the TRecordShape tables. EdiSection and EdiDocuments then
 * read the parsed blocks by their header name.
 */
#include "tests/registers/EdiPlusCheck.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

// Field positions (from 1) of the record types the description lists.
struct TRecordShape
{
    // The field count must match exactly; a record of any other length gets one fault and no field
    // checks.
    int fields;
    QSet<int> texts; // must be quoted when not empty
    QSet<int> dates; // 14 digits when not empty
};

// Field numbers count from 1. INFO's code page, field 3, is checked against 1250 separately in
// ReadEdiFile.
const TRecordShape kInfo{24, {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 21, 22, 23}, {17, 18, 20}};
const TRecordShape kDocument{62,
                             {1,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 27, 32, 34, 42, 43, 44, 47, 49, 50, 51, 56, 58, 60, 61},
                             {9, 22, 23, 24, 35}};
const TRecordShape kContractor{30, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 27, 28, 29}, {}};
const TRecordShape kGroup{2, {1, 2}, {}};

// The code page as the accounting program's side reads it: glibc's iconv
// refuses the bytes 1250 leaves undefined.
bool decodesAsCp1250(const QByteArray& bytes, QString& text)
{
    // Feeds the bytes to iconv on standard input; closing the write channel marks the end of input
    // so iconv can finish. A failed start returns false and leaves `text` untouched. A non-zero
    // exit also returns false, and whatever iconv did write still lands in `text`.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1250"),
                                          QStringLiteral("-t"), QStringLiteral("UTF-8")});
    if (!iconv.waitForStarted()) return false;
    iconv.write(bytes);
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    text = QString::fromUtf8(iconv.readAllStandardOutput());
    return iconv.exitStatus() == QProcess::NormalExit && iconv.exitCode() == 0;
}

void checkShape(const TEdiRecord& r, const TRecordShape& shape, const QString& what, QStringList& faults)
{
    if (int(r.size()) != shape.fields) {
        faults << QStringLiteral("%1: %2 fields instead of %3").arg(what).arg(r.size()).arg(shape.fields);
        return;
    }
    // Unquoted fields may only be empty or numbers such as 12 or -3.50, so 1e5 or 12,5 fail. Text
    // fields may be empty without quotes but otherwise need them. Date fields, quoted or not, need
    // 14 digits when not empty.
    static const QRegularExpression bare(QStringLiteral("^(-?\\d+(\\.\\d+)?)?$"));
    static const QRegularExpression date(QStringLiteral("^\\d{14}$"));
    for (int i = 1; i <= shape.fields; ++i) {
        const TEdiField& f = r[size_t(i - 1)];
        if (!f.quoted && !bare.match(f.text).hasMatch())
            faults
                << QStringLiteral("%1: field %2 \"%3\" is text without quotes").arg(what).arg(i).arg(f.text);
        if (!f.quoted && !f.text.isEmpty() && shape.texts.contains(i))
            faults << QStringLiteral("%1: text field %2 not quoted").arg(what).arg(i);
        if (shape.dates.contains(i) && !f.text.isEmpty() && !date.match(f.text).hasMatch())
            faults << QStringLiteral("%1: field %2 \"%3\" is no date").arg(what).arg(i).arg(f.text);
    }
}

} // namespace

// Splits one line on commas with EDI quoting. A field starting with a quote runs to its closing
// quote, a doubled quote inside gives one quote, and anything between the closing quote and the
// next comma is reported and dropped. Example: "a""b",12, gives a"b (quoted), 12 and an empty last
// field. Each fault quotes the whole line.
TEdiRecord ParseEdiRecord(const QString& line, QStringList& faults)
{
    TEdiRecord out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        TEdiField f;
        if (i < n && line[i] == QLatin1Char('"')) {
            f.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        f.text += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                f.text += line[i++];
            }
            if (!closed) faults << QStringLiteral("quote not closed: ") + line;
            if (i < n && line[i] != QLatin1Char(',')) faults << QStringLiteral("text after a quote: ") + line;
            while (i < n && line[i] != QLatin1Char(','))
                ++i;
        } else {
            while (i < n && line[i] != QLatin1Char(',')) {
                // Each stray quote adds its own fault.
                if (line[i] == QLatin1Char('"')) faults << QStringLiteral("quote in a bare field: ") + line;
                f.text += line[i++];
            }
        }
        out.push_back(f);
        // The loop ends only at the end of the line, so a trailing comma still yields a final
        // empty field, and an empty line yields one empty field.
        if (i >= n) break;
        ++i; // the comma
    }
    return out;
}

TEdiFile ReadEdiFile(const QByteArray& bytes)
{
    TEdiFile f;
    // Byte positions are 0-based, and tab counts as a control character too.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            f.faults << QStringLiteral("LF without CR at byte %1").arg(i);
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            f.faults << QStringLiteral("CR without LF at byte %1").arg(i);
        if (uchar(bytes[i]) < 0x20 && bytes[i] != '\r' && bytes[i] != '\n')
            f.faults << QStringLiteral("control character at byte %1").arg(i);
    }
    // An empty file has no lines and gets no line-end fault.
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n")) f.faults << QStringLiteral("last line without CR LF");
    QString text;
    if (!decodesAsCp1250(bytes, text)) f.faults << QStringLiteral("not code page 1250");
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The CRLF that ends the last line leaves one empty piece, dropped here.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l.isEmpty()) continue;
        // INFO's record is the next line. When the file ends at the marker, the empty record fails
        // its shape as 0 fields instead of 24.
        if (l == QLatin1String("[INFO]")) {
            TEdiBlock b;
            b.header = QStringLiteral("INFO");
            if (i + 1 < lines.size()) b.headerRecord = ParseEdiRecord(lines[++i], f.faults);
            checkShape(b.headerRecord, kInfo, QStringLiteral("INFO"), f.faults);
            if (b.headerRecord.size() > 2 && b.headerRecord[2].text != QLatin1String("1250"))
                f.faults << QStringLiteral("INFO names code page ") + b.headerRecord[2].text;
            f.blocks.push_back(b);
        } else if (l == QLatin1String("[NAGLOWEK]")) {
            TEdiBlock b;
            if (i + 1 < lines.size()) b.headerRecord = ParseEdiRecord(lines[++i], f.faults);
            b.header = b.headerRecord.empty() ? QString() : b.headerRecord[0].text;
            f.blocks.push_back(b);
        } else if (l == QLatin1String("[ZAWARTOSC]")) {
            // Content belongs to the newest block, which must come from [NAGLOWEK]. Rows run until
            // an empty line or the next line starting with [.
            if (f.blocks.empty() || f.blocks.back().header == QLatin1String("INFO")) {
                f.faults << QStringLiteral("[ZAWARTOSC] without [NAGLOWEK] at line %1").arg(i + 1);
                continue;
            }
            while (i + 1 < lines.size() && !lines[i + 1].isEmpty() &&
                   !lines[i + 1].startsWith(QLatin1Char('[')))
                f.blocks.back().content.push_back(ParseEdiRecord(lines[++i], f.faults));
        } else {
            // Line numbers in faults count from 1.
            f.faults << QStringLiteral("line %1 outside any block: ").arg(i + 1) + l;
        }
    }
    // Contractors are keyed by their code (field 2): a code listed twice is
    // one contractor with two sets of data, and a document's buyer (field 12)
    // names one of them.
    QSet<QString> codes;
    for (const TEdiBlock& b : f.blocks)
        if (b.header == QLatin1String("KONTRAHENCI"))
            for (const TEdiRecord& r : b.content)
                if (r.size() > 1) {
                    if (codes.contains(r[1].text))
                        f.faults << QStringLiteral("KONTRAHENCI: code \"%1\" twice").arg(r[1].text);
                    codes.insert(r[1].text);
                }
    // Each FS with at least twelve fields must name a listed contractor code as its buyer, and the
    // fault gives the document number from field 7. A shorter FS skips this check and fails its
    // shape below instead.
    for (const TEdiBlock& b : f.blocks)
        if (b.header == QLatin1String("FS") && b.headerRecord.size() > 11 &&
            !codes.contains(b.headerRecord[11].text))
            f.faults << QStringLiteral("FS %1: buyer \"%2\" is no contractor")
                            .arg(b.headerRecord[6].text, b.headerRecord[11].text);
    // Shapes are checked on the FS header record and on every contractor and group row.
    for (const TEdiBlock& b : f.blocks) {
        if (b.header == QLatin1String("FS")) {
            const QString number = b.headerRecord.size() > 6 ? b.headerRecord[6].text : QString();
            checkShape(b.headerRecord, kDocument, QStringLiteral("FS ") + number, f.faults);
        } else if (b.header == QLatin1String("KONTRAHENCI")) {
            for (const TEdiRecord& r : b.content)
                checkShape(r, kContractor, QStringLiteral("KONTRAHENCI"), f.faults);
        } else if (b.header == QLatin1String("GRUPYKONTRAHENTOW")) {
            for (const TEdiRecord& r : b.content)
                checkShape(r, kGroup, QStringLiteral("GRUPYKONTRAHENTOW"), f.faults);
        }
    }
    return f;
}

// Content rows of the first block with this name, or none when no block matches.
std::vector<TEdiRecord> EdiSection(const TEdiFile& f, const QString& name)
{
    for (const TEdiBlock& b : f.blocks)
        if (b.header == name) return b.content;
    return {};
}

// Header records of every block of this type, in file order; for FS these are the documents.
std::vector<TEdiRecord> EdiDocuments(const TEdiFile& f, const QString& type)
{
    std::vector<TEdiRecord> out;
    for (const TEdiBlock& b : f.blocks)
        if (b.header == type) out.push_back(b.headerRecord);
    return out;
}
