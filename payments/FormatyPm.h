#pragma once
// What every bank statement layout shares: the reading state of one file,
// the line splitters, the date, amount and account conversions, and the list
// of layouts the import window offers. A layout body walks the file's lines
// and hands each accepted transfer to AddRow; any conversion that fails
// throws, which ends the read as a failed import.
#include "core/Amount4.h"
#include "core/AmountText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

class TDedicatedSession;

// A value of the statement that does not convert (date, amount, missing line).
class EPmReadError : public std::runtime_error
{
public:
    explicit EPmReadError(const QString& why, const QString& value = QString())
        : std::runtime_error(why.toStdString()), Value(value)
    {
    }
    // The text that did not convert: it tells which field of the line it was.
    QString Value;
};

// One transfer as a layout read it, before it is written.
struct TPmRow
{
    QString date; // "yyyy-mm-dd" or empty
    Amount4 amount;
    QString payer;
    QString account;
    QString title;
};

class TPmReadContext
{
public:
    TPmReadContext(TDedicatedSession* session, QList<QByteArray> lines);
    ~TPmReadContext();
    TPmReadContext(const TPmReadContext&) = delete;
    TPmReadContext& operator=(const TPmReadContext&) = delete;

    // The normalised file, one entry per line, in code page 1250 whatever it
    // was saved in (a layout reading UTF-8 itself gets the UTF-8 lines).
    const QList<QByteArray>& Lines() const { return m_lines; }
    // Line i as text (code page 1250); empty past the end.
    QString Line(qsizetype i) const;
    QStringList Log;
    int Read = 0;
    int Imported = 0;
    QString BankNumber = QStringLiteral("00000000"); // U_Sub_NrBanku
    QString ClientId = QStringLiteral("0000");       // U_Sub_NrKlienta
    bool OnlyFailedImportsShown = false;             // the import list's check box
    bool Silent = false;                             // a failure shows no message box
    QString Today;                                   // "yyyy-mm-dd"
    // The line being read (from 1; 0 when the layout reads the file as one
    // text) and its fields: a failed read names them in its log.
    qsizetype LineNo = 0;
    QStringList LineFields;
    // Lines (from 1) with text the layout could not read: told, never dropped silently.
    QList<qsizetype> Skipped;
    void Skip(qsizetype lineNo, const QString& why);
    // Skip for a line never counted in Read (a line of another field count,
    // a record the file cuts short): named like the others, yet no record
    // read. Unread counts them, so that the records read add up to those
    // imported, skipped and left out as booked before.
    void SkipUnread(qsizetype lineNo, const QString& why);
    int Unread = 0;

    // Checks the row's date and amount, cuts the texts to their columns and
    // queues the row; rows are written in batches. Throws EPmReadError on a
    // date that is not a real day.
    void AddRow(const TPmRow& row);
    // Writes the queued rows (also at the end of the read).
    void Flush();
    // PM_INDEX range of the rows this read wrote; 0, 0 when none.
    int FirstIndex() const { return m_firstIndex; }
    int LastIndex() const { return m_lastIndex; }
    // A row as written: its PM_INDEX and the line it was read from (from 1;
    // 0 when the layout reads the file as one text).
    struct TWrittenRow
    {
        int index = 0;
        qsizetype line = 0;
        TPmRow row;
    };
    const std::vector<TWrittenRow>& Written() const { return m_written; }

private:
    TDedicatedSession* m_session;
    QList<QByteArray> m_lines;
    std::vector<TPmRow> m_pending;
    std::vector<qsizetype> m_pendingLines;
    std::vector<TWrittenRow> m_written;
    int m_firstIndex = 0;
    int m_lastIndex = 0;
};

// ---- splitting a line into fields F1..F49
enum class TPmSplitter
{
    QuotedBlank,   // quotes dropped; a delimiter inside them is a blank of the payer's and title's text
    QuotedDropped, // the same, the delimiter removed from those texts
    Plain          // quotes are ordinary characters
};
// The fields of a line: delimiters outside quotes + 1 of them, at most 49
// (further pieces overwrite the 49th). A quoted splitter drops the quotes and
// keeps a delimiter inside them in its field as written, so that an amount,
// a date or an account reaches its reader whole. changedLine gets the line
// the log shows (as read).
QStringList SplitPmLine(const QString& line, QChar delimiter, TPmSplitter splitter,
                        QString* changedLine = nullptr);
// A payer's or title's text of a quoted layout: a delimiter inside it (it
// stood inside quotes) becomes a blank or is removed, as the layout's
// splitter says; a comma between two digits stays.
QString PmQuotedText(const QString& text, QChar delimiter, TPmSplitter splitter);
// Field n (1-based); empty when the line has fewer.
QString PmField(const QStringList& fields, int n);

// ---- conversions
// yyyymmdd and ddmmyyyy to "yyyy-mm-dd" (characters taken as they stand).
QString PmDateYmd(const QString& text);
QString PmDateDmy(const QString& text);
// How a layout reads a leading sign of its amount field.
enum class TPmSign
{
    None,         // no sign: a "-" or "+" refuses the line
    MinusIsCredit // the layout writes its credits with a minus: read as the credit it is
};
// A statement field's amount by the program's one reader (core/AmountText.h);
// throws EPmReadError with the reason when the text does not read.
Amount4 PmStatementAmount(const QString& text, const TAmountTextRules& rules);
// Amount of a layout that writes grosz: digits alone are grosz ("15000" is
// 150,00, at most 2^31-1); with a decimal separator or grouped thousands the
// amount is read as written ("150,5", "1 500,00", "1.500,00", "150,00 PLN").
Amount4 PmGroszDigits(const QString& text, TPmSign sign = TPmSign::None);
// Amount with its decimal separator required ("1234,56", "1234.56").
Amount4 PmGroszSeparator(const QString& text);
// Amount in złoty, either separator the decimal one ("150.00", "150",
// "1234,56"); one separator before three digits is refused as ambiguous.
Amount4 PmZloty(const QString& text);
// The amount text of a statement record's window, by the ":61:" grammar
// ("150,00", "150,5", "150,"; empty when the window holds none): from the first "N"
// to an "N" after at least four characters; from the first "C" to the end;
// from each "C" to an "S" after at least four characters.
QString PmAmountNtoN(const QString& text);
QString PmAmountCtoEnd(const QString& text);
QString PmAmountCtoS(const QString& text);
// The digits of an account field: digits with blanks or dashes between
// them, "PL" before them; any other character means the account does not
// read (EPmReadError), never an account of the digits left.
QString PmAccountDigits(const QString& text);
// Characters 1-2, 3-6, ... 23-26 joined by single blanks; nothing checked.
QString PmGrouped(const QString& text);
// The grouped number when more than 25 characters, else "NIEPEŁNY NR RACHUNKU!".
QString PmChecked(const QString& text);
// CompleteNrb of bank number 1-4, 5-8, client id and the 12 characters of X.
QString PmRebuilt(const TPmReadContext& ctx, const QString& x);

// Where and why a read stopped, for the log and the operator:
// "Błąd w linii 25, pole F1 (20241345): '2024-13-45' nie jest poprawną datą".
QString PmReadFailure(const TPmReadContext& ctx, const std::exception& e);

// The same without the place: "pole F3 (1X0,00): '1X0,00' nie jest poprawną kwotą".
QString PmReadProblem(const TPmReadContext& ctx, const std::exception& e);
// Reads one record's values (amount, date, account) and stores it; a value
// that does not read skips the record as "Pominięto wiersz N: ..." (counted,
// named in the log and the summary, never stored) and the read goes on.
bool PmReadRecord(TPmReadContext& ctx, qsizetype lineNo, const std::function<void()>& read);

// The separator line of the delimited layouts' log (56 "=").
QString PmLogSeparator();
// The log block of a counted record: the line, each field, the separator.
void PmLogRecord(TPmReadContext& ctx, const QString& line, const QStringList& fields);

// ---- the layouts
struct TPmFormat
{
    QString name;
    std::function<void(TPmReadContext&)> body;
    // Reads the file's lines as the bank's UTF-8 itself; every other layout
    // is handed them in code page 1250, whatever the file was saved in.
    bool readsUtf8 = false;
};
// Every layout, in the order the format combo shows them.
const std::vector<TPmFormat>& PmFormats();
QStringList PmFormatNames();
const TPmFormat* FindPmFormat(const QString& name);

// Registration of one family's layouts (called once when the list is built).
void RegisterPlainFormats(std::vector<TPmFormat>& out);
void RegisterQuotedFormats(std::vector<TPmFormat>& out);
void RegisterStatementFormats(std::vector<TPmFormat>& out);
