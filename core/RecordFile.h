#pragma once
// A file of records from outside (a wholesale list, a register CSV): one
// record a line, fields between separators. Every record is whole or the
// file is refused naming its line and field before anything of it is used,
// so a cut or damaged file never replaces a table.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <deque>
#include <stdexcept>
#include <vector>

// What a field of the layout must hold.
enum class TRecordRule
{
    Any,       // anything, also nothing
    Required,  // not empty
    Code,      // digits only, not empty
    Number,    // a decimal number ("52,3434", "-19.5"), not empty
    Latitude,  // degrees by the coordinate reader ("52,3434"), -90..90, not empty
    Longitude, // degrees by the coordinate reader, -180..180 and below 100 as the lists' columns keep them
    Whole,     // a whole number of an INT column ("1000", "1 000"), not empty
    Speed,     // download/upload, two whole numbers ("1000/300"), not empty
    Date       // rrrr-mm-dd, a day that exists
};

struct TRecordField
{
    int Field; // from 1
    TRecordRule Rule;
    const char* Name; // as the file's header names it
};

struct TRecordLayout
{
    QString File; // named in the messages
    char Separator = ';';
    // Fields of a whole record. Separators after the last one are allowed
    // only with nothing between them (an export's trailing ";").
    int Fields = 0;
    int HeaderLines = 1;
    std::vector<TRecordField> Checked;
};

// The Polish reason; Line (from 1) and Field (0: the whole record) say where.
class ERecordRefused : public std::runtime_error
{
public:
    ERecordRefused(const QString& message, qsizetype line, int field)
        : std::runtime_error(message.toStdString()), Line(line), Field(field)
    {
    }
    qsizetype Line;
    int Field;
};

// Reads UTF-8 text (a leading mark is skipped). Lines end with LF, CR LF or CR;
// blank lines carry no record. A field that starts with a double quote is
// quoted: it ends at the quote before a separator or the line's end, and ""
// inside it is one quote. A last line without its line break is read only
// when it is whole and shows where its last field ends: a separator after it
// (an export's trailing ";"), a closing quote, or a date, which a cut leaves
// no date. A free number or text there ("500" cut to "50") cannot tell a cut
// from an end, so such a line is refused as a possibly cut file.
class TRecordFile
{
public:
    TRecordFile(const QByteArray& utf8, TRecordLayout layout);

    // The next record, checked; false after the last. Throws ERecordRefused.
    bool Next();
    // Field n (from 1) of the current record.
    QByteArrayView Field(int n) const;
    QString Text(int n) const { return QString::fromUtf8(Field(n)); }
    // The fields 1..Fields as texts.
    QStringList Texts() const;
    // The current record's line (from 1).
    qsizetype Line() const { return m_line; }
    // Lines of the file, counted before the first record is read.
    qsizetype LineCount() const { return m_lineCount; }

    // Refuses the current record for a reason of its reader's own.
    [[noreturn]] void Refuse(int field, const QString& reason) const;

private:
    void split(QByteArrayView line);
    void check() const;
    void checkEnd() const;
    QString where(int field) const;

    QByteArray m_text;
    TRecordLayout m_layout;
    qsizetype m_at = 0;
    qsizetype m_line = 0;
    qsizetype m_lineCount = 0;
    qsizetype m_unbroken = -1; // where a last line without its break starts
    std::vector<QByteArrayView> m_fields;
    // Unquoted copies the views of quoted fields point at: a deque keeps them
    // in place however many a damaged line holds.
    std::deque<QByteArray> m_unquoted;
    bool m_lastQuoted = false; // the line's last field ended with its closing quote
};

// The whole-file check alone: every record of the text read and checked.
// The number of records.
qsizetype CheckRecordFile(const QByteArray& utf8, const TRecordLayout& layout);
