/*
 * Turns the lines of a bank's mass-payment file into rows of PlatnosciMasowe and reports the lines
 * it could not read. Free functions split a line into fields and convert its amounts, dates and
 * account numbers; a converter that refuses throws EPmReadError carrying the text it refused.
 * PmReadRecord runs one record's reading and turns that error into a skipped line whose message
 * names the field the text came from. TPmReadContext queues accepted rows and writes them in
 * multi-row INSERTs; rows still queued when reading ends reach the database only through a final
 * Flush.
 */
#include "payments/FormatyPm.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/RachunkiBankowe.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Rows per INSERT: a statement stays far below the server's packet size.
constexpr int kBatchRows = 200;

// The widths of the text columns; longer text is cut when written.
constexpr int kAccountWidth = 50;
constexpr int kTextWidth = 200;

// A decimal(16,2) holds 14 digits before the point.
const Amount4 kColumnLimit = Amount4::fromInt(100000000000000LL);

// Text that does not parse, or lies outside the qint32 range, throws EPmReadError with the text
// itself, so the message can be traced back to its field.
qint32 toInt32(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        throw EPmReadError(QStringLiteral("'%1' nie jest poprawną kwotą w groszach").arg(text), text);
    return qint32(v);
}

// Each grosz is Scale/100 raw units; the product is taken in qint64, so no qint32 input can
// overflow it.
Amount4 grosz(qint32 v)
{
    return Amount4::fromRaw(qint64(v) * (Amount4::Scale / 100));
}

} // namespace

// Today is taken once, so every row this context writes gets the same import date, even in a run
// that crosses midnight.
TPmReadContext::TPmReadContext(TDedicatedSession* session, QList<QByteArray> lines)
    : Today(QDate::currentDate().toString(Qt::ISODate)), m_session(session), m_lines(std::move(lines))
{
}

TPmReadContext::~TPmReadContext() = default;

// An index out of range, negative included, gives an empty string; lines are kept as raw bytes and
// decoded from CP1250 on each call.
QString TPmReadContext::Line(qsizetype i) const
{
    if (i < 0 || i >= m_lines.size()) return QString();
    return Cp1250ToString(m_lines.at(i));
}

void TPmReadContext::AddRow(const TPmRow& row)
{
    TPmRow r = row;
    if (!r.date.isEmpty()) {
        // The server would store a day that does not exist as the empty date
        // with only a warning: refuse it here.
        const QDate d = QDate::fromString(r.date, QStringLiteral("yyyy-MM-dd"));
        // Besides a valid day, exactly the 10 characters of yyyy-MM-dd are required.
        if (!d.isValid() || r.date.size() != 10)
            throw EPmReadError(QStringLiteral("'%1' nie jest poprawną datą").arg(r.date), r.date);
    }
    // With the limit at 10^14, 99 999 999 999 999,99 passes and 100 000 000 000 000,00 is refused,
    // negative amounts alike since abs() is tested.
    if (r.amount.abs() >= kColumnLimit)
        throw EPmReadError(QStringLiteral("'%1' przekracza zakres kwoty").arg(r.amount.toSqlText()));
    // Over-long text is cut rather than refused: accounts to 50 characters, payer and title to
    // 200.
    r.account = r.account.left(kAccountWidth);
    r.payer = r.payer.left(kTextWidth);
    r.title = r.title.left(kTextWidth);
    m_pending.push_back(std::move(r));
    // m_pendingLines runs parallel to m_pending, index for index; Flush pairs each stored key with
    // its source line through it.
    m_pendingLines.push_back(LineNo);
    ++Imported;
    // Imported grows when a row is queued, before it is written.
    if (int(m_pending.size()) >= kBatchRows) Flush();
}

void TPmReadContext::Skip(qsizetype lineNo, const QString& why)
{
    Skipped.append(lineNo);
    Log.append(QStringLiteral("Pominięto wiersz %1: %2").arg(lineNo).arg(why));
}

// Unread counts only skips passed here; Skip alone leaves it unchanged.
void TPmReadContext::SkipUnread(qsizetype lineNo, const QString& why)
{
    Skip(lineNo, why);
    ++Unread;
}

// An empty queue does nothing, so a closing call after an exact multiple of kBatchRows rows writes
// nothing twice.
void TPmReadContext::Flush()
{
    if (m_pending.empty()) return;
    QString sql = QStringLiteral(
        "insert into PlatnosciMasowe (PM_DATABANK, PM_KWOTA, PM_ADRESWPLACAJACEGO, PM_NUMERRACHUNKU, "
        "PM_TYTUL, PM_DATAIMPORTU, PM_INDEXUSER, PM_INDEXOPLATA, PM_DATAKSIEGOWANIA) values ");
    TArgs args;
    args.reserve(m_pending.size() * 6);
    int p = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const TPmRow& r = m_pending[i];
        if (i) sql += QLatin1Char(',');
        // Parameters are numbered across the whole statement: the second row binds :p7 to :p12.
        // The last three columns are the same constants for each row.
        sql += QStringLiteral("(:p%1, :p%2, :p%3, :p%4, :p%5, :p%6, 0, 0, '0000-00-00')")
                   .arg(p + 1)
                   .arg(p + 2)
                   .arg(p + 3)
                   .arg(p + 4)
                   .arg(p + 5)
                   .arg(p + 6);
        p += 6;
        // An empty date is stored as the zero date, the same text written to PM_DATAKSIEGOWANIA.
        args.push_back(r.date.isEmpty() ? QStringLiteral("0000-00-00") : r.date);
        args.push_back(r.amount);
        args.push_back(r.payer);
        args.push_back(r.account);
        args.push_back(r.title);
        args.push_back(Today);
    }
    const TExecResult res = m_session->ExecQuery(sql, args);
    // One statement's keys are consecutive (the server's default lock mode).
    const int first = int(res.InsertId);
    // InsertId is taken as the first row's key: 200 rows with InsertId 1001 get keys 1001 to 1200,
    // in queue order.
    const int last = first + int(m_pending.size()) - 1;
    // m_firstIndex is set only while zero, so it keeps the first batch's first key; m_lastIndex
    // follows every batch.
    if (!m_firstIndex) m_firstIndex = first;
    m_lastIndex = last;
    for (size_t i = 0; i < m_pending.size(); ++i)
        m_written.push_back(TWrittenRow{first + int(i), m_pendingLines[i], std::move(m_pending[i])});
    m_pending.clear();
    m_pendingLines.clear();
}

// Outside Plain a double quote toggles quoting and is dropped, so 'a,"1,5",b' gives a, 1,5 and b.
// An empty line gives one empty field; changedLine receives the line unchanged.
QStringList SplitPmLine(const QString& line, QChar delimiter, TPmSplitter splitter, QString* changedLine)
{
    // A delimiter inside quotes is part of its field as the bank wrote it: an
    // amount's reader sees "1,,5" or "150, PLN" and refuses or reads it, never
    // the digits left after a pass that blanked or dropped the commas.
    const QChar quote = QLatin1Char('"');
    if (changedLine) *changedLine = line;
    QStringList fields;
    QString cur;
    auto push = [&] {
        // At most 49 fields are kept: each field past the 48th overwrites the 49th, so the line's
        // last field ends up there.
        if (fields.size() < 49)
            fields.append(cur);
        else
            fields[48] = cur;
        cur.clear();
    };
    bool inside = false;
    for (const QChar ch : line) {
        // An unmatched quote leaves quoting on to the line's end, making the rest one field.
        if (splitter != TPmSplitter::Plain && ch == quote) {
            inside = !inside;
            continue;
        }
        if (ch == delimiter && !inside)
            push();
        else
            cur += ch;
    }
    push();
    return fields;
}

// Plain text, and text without the delimiter, come back unchanged; otherwise each delimiter
// becomes a space under QuotedBlank and is dropped under any other splitter.
QString PmQuotedText(const QString& text, QChar delimiter, TPmSplitter splitter)
{
    if (splitter == TPmSplitter::Plain || !text.contains(delimiter)) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A comma between two digits stays ("1,5" in an address).
        const bool decimal = ch == QLatin1Char(',') && i > 0 && i + 1 < text.size() &&
                             text.at(i - 1).isDigit() && text.at(i + 1).isDigit();
        if (ch != delimiter || decimal)
            out += ch;
        else if (splitter == TPmSplitter::QuotedBlank)
            out += QLatin1Char(' ');
    }
    return out;
}

// Fields are numbered from 1, as in the F<n> of error messages; 0 or a number past the end gives
// an empty string.
QString PmField(const QStringList& fields, int n)
{
    return n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
}

// Reorders by position alone with no check: "yyyyMMdd" becomes "yyyy-MM-dd"; PmDateDmy does the
// same for "ddMMyyyy".
QString PmDateYmd(const QString& t)
{
    return t.mid(0, 4) + QLatin1Char('-') + t.mid(4, 2) + QLatin1Char('-') + t.mid(6, 2);
}

QString PmDateDmy(const QString& t)
{
    return t.mid(4, 4) + QLatin1Char('-') + t.mid(2, 2) + QLatin1Char('-') + t.mid(0, 2);
}

namespace {

EPmReadError amountRefused(const TAmountRead& read, const QString& text)
{
    return EPmReadError(read.reason, text);
}

} // namespace

Amount4 PmStatementAmount(const QString& text, const TAmountTextRules& rules)
{
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) throw amountRefused(read, text);
    return read.value;
}

Amount4 PmGroszDigits(const QString& text, TPmSign sign)
{
    // Digits alone are grosz, the layout's unit ("15000" is 150,00); written
    // with a decimal separator or grouped thousands the amount is read as it
    // is written ("150,5" is 150,50, "1 500,00" is 1 500,00), never as its
    // digits. A minus is read by the layout's meaning of it or refused.
    TAmountTextRules rules;
    rules.currency = true;
    rules.sign = sign != TPmSign::None;
    const QString written = text.trimmed();
    const TAmountRead read = ReadAmountText(written, rules);
    if (!read.ok) throw amountRefused(read, text);
    Amount4 value = read.value;
    // Without a separator the read value is dropped and the digits are read again as grosz:
    // "-15000 PLN" loses its sign and suffix, becomes 15000 grosz, and is negated back to -150,00.
    if (!read.separated) {
        QString digits = written;
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
        for (const char* word : {"PLN", "zł"})
            if (digits.endsWith(QString::fromUtf8(word), Qt::CaseInsensitive))
                digits.chop(QString::fromUtf8(word).size());
        // qint32 caps this at 2147483647 grosz, about 21,4 million złoty; longer digit runs throw.
        value = grosz(toInt32(digits.trimmed()));
        if (read.negative) value = -value;
    }
    // Under MinusIsCredit every result is made positive, "-150,00" included.
    if (sign == TPmSign::MinusIsCredit) value = value.abs();
    return value;
}

Amount4 PmGroszSeparator(const QString& text)
{
    TAmountTextRules rules;
    rules.separatorRequired = true;
    return PmStatementAmount(text, rules);
}

Amount4 PmZloty(const QString& text)
{
    // These layouts write "150.00" and "1234,56": either separator is the
    // decimal one, and "1.500" or "12,345" says neither for certain.
    TAmountTextRules rules;
    rules.decimal = QChar();
    rules.currency = true;
    return PmStatementAmount(text, rules);
}

// Takes an optional "PL" and one space, then a digit followed by digits, spaces, no-break spaces
// or hyphens: "PL 12 3456-7890" passes, "12A" throws. Empty text passes unchecked.
QString PmAccountDigits(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^(PL ?)?[0-9][0-9 \\x{00A0}-]*$"));
    const QString t = text.trimmed();
    if (!t.isEmpty() && !shape.match(t).hasMatch())
        throw EPmReadError(QStringLiteral("'%1' nie jest poprawnym numerem rachunku").arg(text), text);
    return DigitsOnly(t);
}

// Groups 2 then six times 4 characters with spaces; characters past the 26th are dropped, and
// shorter input leaves empty groups with their spaces.
QString PmGrouped(const QString& x)
{
    QString out = x.mid(0, 2);
    for (int i = 2; i < 26; i += 4)
        out += QLatin1Char(' ') + x.mid(i, 4);
    return out;
}

// Fewer than 26 characters are replaced by the warning text, which then stands as the account.
QString PmChecked(const QString& x)
{
    return x.size() > 25 ? PmGrouped(x) : QStringLiteral("NIEPEŁNY NR RACHUNKU!");
}

// Joins BankNumber's first eight characters in two groups, ClientId, and x's first twelve
// characters in three groups, then passes the text to CompleteNrb.
QString PmRebuilt(const TPmReadContext& ctx, const QString& x)
{
    return CompleteNrb(ctx.BankNumber.mid(0, 4) + QLatin1Char(' ') + ctx.BankNumber.mid(4, 4) +
                       QLatin1Char(' ') + ctx.ClientId + QLatin1Char(' ') + x.mid(0, 4) + QLatin1Char(' ') +
                       x.mid(4, 4) + QLatin1Char(' ') + x.mid(8, 4));
}

namespace {

// The field a value that did not convert came from: the field itself, its
// digits (amounts with separators, dates written without dashes) or a date
// turned around.
int fieldOfValue(const QStringList& fields, const QString& value)
{
    if (value.isEmpty()) return 0;
    const QString digits = DigitsOnly(value);
    const std::function<bool(const QString&)> tests[] = {
        [&](const QString& f) { return f == value || f.trimmed() == value; },
        [&](const QString& f) { return !digits.isEmpty() && DigitsOnly(f) == digits; },
        [&](const QString& f) { return PmDateYmd(f) == value || PmDateDmy(f) == value; },
        [&](const QString& f) { return f.contains(value); },
    };
    // Each test runs over all fields before the next is tried, so an exact match in a later field
    // beats a digits match earlier; value "150,00" with no exact field matches a field "150.00" by
    // its digits 15000.
    for (const auto& test : tests)
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (!fields.at(i).isEmpty() && test(fields.at(i))) return int(i + 1);
    return 0;
}

} // namespace

QString PmReadFailure(const TPmReadContext& ctx, const std::exception& e)
{
    QString place = QStringLiteral("Błąd");
    if (ctx.LineNo > 0) place += QStringLiteral(" w linii %1").arg(ctx.LineNo);
    const QString problem = PmReadProblem(ctx, e);
    // A problem naming its field follows a comma ("Błąd w linii 7, pole F3 (...): ..."); any other
    // follows a colon.
    return place + (problem.startsWith(QLatin1String("pole")) ? QStringLiteral(", ") : QStringLiteral(": ")) +
           problem;
}

QString PmReadProblem(const TPmReadContext& ctx, const std::exception& e)
{
    const auto* read = dynamic_cast<const EPmReadError*>(&e);
    // Only an EPmReadError whose Value is found in LineFields is tied to a field; other
    // exceptions, and values not found, give what() alone.
    if (const int field = read ? fieldOfValue(ctx.LineFields, read->Value) : 0)
        return QStringLiteral("pole F%1 (%2): ").arg(field).arg(ctx.LineFields.at(field - 1)) +
               QString::fromUtf8(e.what());
    return QString::fromUtf8(e.what());
}

// Only EPmReadError becomes a skipped line and false; any other exception passes to the caller.
bool PmReadRecord(TPmReadContext& ctx, qsizetype lineNo, const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const EPmReadError& e) {
        ctx.Skip(lineNo, PmReadProblem(ctx, e));
        return false;
    }
}

QString PmLogSeparator()
{
    return QString(56, QLatin1Char('='));
}

// Logs the raw line, each field as its own entry, then a line of 56 '='.
void PmLogRecord(TPmReadContext& ctx, const QString& line, const QStringList& fields)
{
    ctx.Log.append(line);
    ctx.Log.append(fields);
    ctx.Log.append(PmLogSeparator());
}

const std::vector<TPmFormat>& PmFormats()
{
    // A function-local static is built once, even under concurrent first calls, and the returned
    // reference stays valid for the program's life.
    static const std::vector<TPmFormat> formats = [] {
        std::vector<TPmFormat> v;
        RegisterPlainFormats(v);
        RegisterQuotedFormats(v);
        RegisterStatementFormats(v);
        // PmFormatNames lists in this case-insensitive order, while FindPmFormat compares names
        // case-sensitively.
        std::sort(v.begin(), v.end(), [](const TPmFormat& a, const TPmFormat& b) {
            return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
        });
        return v;
    }();
    return formats;
}

QStringList PmFormatNames()
{
    QStringList names;
    for (const TPmFormat& f : PmFormats())
        names.append(f.name);
    return names;
}

// The pointer refers into the static list, or is null when no name matches exactly.
const TPmFormat* FindPmFormat(const QString& name)
{
    for (const TPmFormat& f : PmFormats())
        if (f.name == name) return &f;
    return nullptr;
}
