/*
 * Copies a data script into a staged file, letting through only INSERT rows whose statement heads
 * are on the given list. TDataScriptReader takes the source one byte at a time through a state
 * machine (head, row, value, text, word) and writes each accepted statement as it is read: the
 * staged head, then the rows with normalised spacing. StageDataScript feeds it line by line and
 * stops at the first byte it rejects. On any refusal the target file is removed and a message
 * naming the line is returned; on success the string is empty and the row count is set.
 */
#include "core/SqlDataScript.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The form a head is compared in: no blanks, no backquotes, lower case.
QByteArray normalHead(const QByteArray& text)
{
    QByteArray out;
    for (const char c : text) {
        // For example "INSERT INTO `t`" becomes "insertintot", the same form head() builds byte by
        // byte.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '`') continue;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class TDataScriptReader
{
public:
    // Each statement is written with stagedHead when it is set, otherwise with the head itself;
    // matching always uses the normalised head.
    TDataScriptReader(const QList<TDataInsert>& heads, QFile& out) : m_out(out)
    {
        for (const TDataInsert& h : heads)
            m_heads << THead{normalHead(h.head.toUtf8()),
                             (h.stagedHead.isEmpty() ? h.head : h.stagedHead).toUtf8(), h.columns};
    }

    // False at the first byte that is no part of an expected statement.
    bool feed(char c)
    {
        // A NUL byte is refused in every state.
        if (c == '\0') return false;
        switch (m_state) {
        case State::Head:
            return head(c);
        case State::RowStart:
            if (isBlank(c)) return true;
            // A row must open with "(", and its value count starts again at zero.
            if (c != '(') return false;
            m_row = "(";
            m_values = 0;
            m_state = State::Value;
            return true;
        case State::Value:
            return value(c);
        case State::Text:
            m_row += c;
            // A backslash keeps the next byte as part of the text, so "\'" does not end it.
            if (c == '\\')
                m_state = State::Escape;
            else if (c == '\'')
                m_state = State::TextQuote;
            return true;
        case State::Escape:
            m_row += c;
            m_state = State::Text;
            return true;
        case State::TextQuote:
            // Two apostrophes are one inside the text; one ends it.
            if (c == '\'') {
                m_row += c;
                m_state = State::Text;
                return true;
            }
            // The text ended at the previous apostrophe, so this byte is read as what follows a
            // value.
            m_state = State::AfterValue;
            return afterValue(c);
        case State::Word:
            if (isWordChar(c)) {
                m_word += c;
                return true;
            }
            // The byte that ended the word is not consumed here; it is handed to afterValue as a
            // separator.
            if (!wordIsLiteral()) return false;
            m_row += m_word;
            m_state = State::AfterValue;
            return afterValue(c);
        case State::AfterValue:
            return afterValue(c);
        case State::AfterRow:
            if (isBlank(c)) return true;
            if (c == ',') {
                m_state = State::RowStart;
                return write(",\n");
            }
            if (c == ';') {
                ++m_statements;
                m_state = State::Head;
                m_head.clear();
                return write(";\n");
            }
            return false;
        }
        return false;
    }

    // Nothing left open at the end of the file.
    bool finished() const { return m_state == State::Head && m_head.isEmpty(); }
    qint64 rows() const { return m_rows; }

private:
    enum class State
    {
        Head,
        RowStart,
        Value,
        Text,
        Escape,
        TextQuote,
        Word,
        AfterValue,
        AfterRow
    };
    struct THead
    {
        QByteArray normal;
        QByteArray staged;
        int columns;
    };

    static bool isWordChar(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == '+' || c == '-';
    }

    bool head(char c)
    {
        // Blanks and backquotes are skipped, so the head may be spaced or quoted freely in the
        // source.
        if (isBlank(c) || c == '`') return true;
        m_head += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        bool prefix = false;
        for (const THead& h : m_heads) {
            if (h.normal == m_head) {
                m_current = &h;
                m_state = State::RowStart;
                return write(h.staged + "\n");
            }
            if (h.normal.startsWith(m_head)) prefix = true;
        }
        // Reading continues only while the bytes so far could still become a known head; anything
        // else is refused at once.
        return prefix;
    }

    bool value(char c)
    {
        if (isBlank(c)) return true;
        if (c == '\'') {
            m_row += c;
            m_state = State::Text;
            return true;
        }
        if (isWordChar(c)) {
            m_word = QByteArray(1, c);
            m_state = State::Word;
            return true;
        }
        return false;
    }

    // A number or NULL; nothing that could name a column or call a function.
    bool wordIsLiteral() const
    {
        // Accepts forms such as "12", "-3.", ".5" and "1.2E-4"; a bare "+" or "e5" fails.
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        return m_word.compare("null", Qt::CaseInsensitive) == 0 ||
               number.match(QString::fromLatin1(m_word)).hasMatch();
    }

    bool afterValue(char c)
    {
        if (isBlank(c)) return true;
        if (c == ',') {
            ++m_values;
            m_row += ", ";
            m_state = State::Value;
            return true;
        }
        if (c == ')') {
            // Commas and the closing bracket each count one value. "(1, 'O''Brien', NULL)" reaches
            // 3 at ")", so it is written only when the head has 3 columns.
            if (++m_values != m_current->columns) return false;
            m_row += ')';
            ++m_rows;
            m_state = State::AfterRow;
            return write(m_row);
        }
        return false;
    }

    // A short write counts as failure, which stops the reading like a refused byte.
    bool write(const QByteArray& bytes) { return m_out.write(bytes) == bytes.size(); }

    QList<THead> m_heads;
    QFile& m_out;
    State m_state = State::Head;
    QByteArray m_head, m_row, m_word;
    const THead* m_current = nullptr;
    int m_values = 0;
    qint64 m_rows = 0, m_statements = 0;
};

QString excerpt(const QByteArray& line)
{
    QString text = QString::fromUtf8(line).trimmed();
    // Keeps the quoted line short in the message: 80 characters plus an ellipsis.
    if (text.size() > 80) text = text.left(80) + QStringLiteral("…");
    return text;
}

} // namespace

QString StageDataScript(const QString& source, const QString& target, const QList<TDataInsert>& heads,
                        const QString& displayName, qint64* rows)
{
    // The count stays 0 unless the whole file is staged.
    if (rows) *rows = 0;
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("Nie mogę odczytać pliku ") + displayName;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Nie mogę przygotować pliku ") + target;
    TDataScriptReader reader(heads, out);
    qint64 lineNo = 1, lastLine = 0;
    QString refused;
    while (!in.atEnd() && refused.isEmpty()) {
        // Lines longer than 1 MiB arrive in several pieces; the reader's state carries across
        // them.
        const QByteArray line = in.readLine(1 << 20);
        lastLine = lineNo;
        for (const char c : line)
            if (!reader.feed(c)) {
                refused = QStringLiteral("Plik %1 nie został wczytany: wiersz %2 zawiera polecenie, którego "
                                         "import nie przyjmuje (dozwolone są tylko wiersze danych): %3")
                              .arg(displayName)
                              .arg(lineNo)
                              .arg(excerpt(line));
                break;
            }
        // The line number moves on only after a piece that ends the line, so a long line split
        // into pieces keeps a single number.
        if (refused.isEmpty() && line.endsWith('\n')) ++lineNo;
    }
    if (refused.isEmpty() && in.error() != QFileDevice::NoError)
        refused = QStringLiteral("Błąd odczytu pliku ") + displayName;
    // lastLine is the last line read, where the unterminated statement was still open.
    if (refused.isEmpty() && !reader.finished())
        refused = QStringLiteral("Plik %1 nie został wczytany: polecenie niedokończone w wierszu %2 (brak "
                                 "\";\" na końcu)")
                      .arg(displayName)
                      .arg(lastLine);
    if (refused.isEmpty() && !out.flush()) refused = QStringLiteral("Nie mogę zapisać pliku ") + target;
    out.close();
    // A partly written staged file is never left behind.
    if (!refused.isEmpty()) {
        out.remove();
        return refused;
    }
    if (rows) *rows = reader.rows();
    return QString();
}
