#include "core/DumpGrammar.h"

#include <QHash>
#include <QRegularExpression>
#include <cstring>

namespace {

// A refusal on its way out of the reader.
struct TRefused
{
    // Where the refusal is reported; lineOf turns it into a line number, and file() may move it
    // back to the statement's first line.
    const char* at;
    QString why;
};

// Only ASCII letters, digits and underscore count, so any byte above 127 ends a word.
bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Lengths must agree as well, so "drop" matches "DROP" but "DROPS" does not.
bool sameWord(QByteArrayView a, const char* b)
{
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// The settings a dump saves, sets and restores around its data. None of them
// is sent: the restore's own connection has its own.
const char* const kSessionVariables[] = {"character_set_client",
                                         "character_set_results",
                                         "collation_connection",
                                         "time_zone",
                                         "unique_checks",
                                         "foreign_key_checks",
                                         "sql_mode",
                                         "sql_notes",
                                         "note_verbosity"};

// Checked both for a name after SET and for one after "@@"; an unlisted name makes the statement
// no dump.
bool isSessionVariable(QByteArrayView name)
{
    for (const char* v : kSessionVariables)
        if (sameWord(name, v)) return true;
    return false;
}

bool isUtf8Charset(QByteArrayView name)
{
    return sameWord(name, "utf8") || sameWord(name, "utf8mb3") || sameWord(name, "utf8mb4");
}

class TReader
{
public:
    // m_linePos takes its start from m_begin through its default initializer, which works only
    // because m_begin is declared before it.
    TReader(QByteArrayView text, TDumpSink& sink)
        : m_begin(text.data()), m_end(text.data() + text.size()), m_p(m_begin), m_sink(sink)
    {
    }

    // timeZone is filled only when the whole text passes; on a refusal only the refusal is set,
    // e.g. "w wierszu 12 " followed by the reason.
    TDumpReadResult Run()
    {
        TDumpReadResult result;
        try {
            file();
            result.timeZone = m_timeZone;
        } catch (const TRefused& r) {
            result.refusal = QStringLiteral("w wierszu %1 %2").arg(lineOf(r.at)).arg(r.why);
        }
        return result;
    }

private:
    [[noreturn]] void refuse(const char* at, const QString& why) { throw TRefused{at, why}; }
    [[noreturn]] void notDump(const char* at)
    {
        refuse(at, QStringLiteral("jest tekst, który nie jest zapisem danych zrzutu bazy programu"));
    }

    // Counts newlines from the last position asked, so rising positions cost only the text between
    // them; an earlier position restarts the count from the first line. A position after two
    // newlines gives 3.
    int lineOf(const char* at)
    {
        if (at < m_linePos) {
            m_linePos = m_begin;
            m_line = 1;
        }
        for (const char* q = m_linePos; q < at && q < m_end; ++q)
            if (*q == '\n') ++m_line;
        m_linePos = at;
        return m_line;
    }

    bool atEnd() const { return m_p >= m_end; }
    // Past the end this yields '\0', so callers compare without bounds checks; a NUL byte inside
    // the text reads the same.
    char peek(qsizetype ahead = 0) const { return m_p + ahead < m_end ? m_p[ahead] : '\0'; }
    bool startsWith(const char* s) const
    {
        const qsizetype n = qsizetype(std::strlen(s));
        return m_end - m_p >= n && std::memcmp(m_p, s, size_t(n)) == 0;
    }
    void skipInline()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r'))
            ++m_p;
    }
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
            ++m_p;
    }
    // Only blanks may follow on the line; the newline is consumed, and the end of the text counts
    // as a blank rest too.
    void restOfLineBlank()
    {
        skipInline();
        if (atEnd()) return;
        if (*m_p != '\n') notDump(m_p);
        ++m_p;
    }
    // Empty when the cursor is not on a word character; callers treat that as a mismatch or
    // refuse.
    QByteArrayView word()
    {
        const char* s = m_p;
        while (m_p < m_end && isWordChar(*m_p))
            ++m_p;
        return QByteArrayView(s, m_p - s);
    }
    // The next word, which must be kw (any case).
    void keyword(const char* kw)
    {
        skipSpace();
        const char* at = m_p;
        if (!sameWord(word(), kw)) notDump(at);
    }
    // On a mismatch the cursor returns to where the word began, but the space skipped before it
    // stays skipped.
    bool tryKeyword(const char* kw)
    {
        skipSpace();
        const char* at = m_p;
        if (sameWord(word(), kw)) return true;
        m_p = at;
        return false;
    }
    void expect(char c)
    {
        skipSpace();
        if (peek() != c) notDump(m_p);
        ++m_p;
    }
    void expect(const char* s)
    {
        skipSpace();
        if (!startsWith(s)) notDump(m_p);
        m_p += std::strlen(s);
    }
    // `name`, with `` for a backquote inside.
    QString identifier()
    {
        skipSpace();
        const char* at = m_p;
        if (peek() != '`') notDump(at);
        ++m_p;
        QByteArray name;
        for (;;) {
            if (atEnd() || *m_p == '\n') notDump(at);
            if (*m_p == '`') {
                if (peek(1) == '`') {
                    name += '`';
                    m_p += 2;
                    continue;
                }
                ++m_p;
                break;
            }
            name += *m_p++;
        }
        if (name.isEmpty()) notDump(at);
        return QString::fromUtf8(name);
    }
    // 'text' with the server's escapes; the bytes meant go to out (when given).
    void stringLiteral(QByteArray* out)
    {
        const char* at = m_p;
        if (peek() != '\'') notDump(at);
        ++m_p;
        for (;;) {
            const char* run = m_p;
            while (m_p < m_end && *m_p != '\'' && *m_p != '\\')
                ++m_p;
            if (out && m_p > run) out->append(run, m_p - run);
            if (atEnd()) refuse(at, QStringLiteral("zaczyna się tekst bez końca"));
            if (*m_p == '\'') {
                if (peek(1) == '\'') {
                    if (out) out->append('\'');
                    m_p += 2;
                    continue;
                }
                ++m_p;
                return;
            }
            // A backslash and the character it escapes.
            if (m_p + 1 >= m_end) refuse(at, QStringLiteral("zaczyna się tekst bez końca"));
            // The pair is consumed even without out, so skipping and copying move the cursor
            // alike; an escaped character not listed below stands for itself, e.g. \' gives '.
            const char c = m_p[1];
            m_p += 2;
            if (!out) continue;
            switch (c) {
            case '0':
                out->append('\0');
                break;
            case 'n':
                out->append('\n');
                break;
            case 'r':
                out->append('\r');
                break;
            case 't':
                out->append('\t');
                break;
            case 'b':
                out->append('\b');
                break;
            case 'Z':
                out->append('\x1a');
                break;
            case '%':
            case '_':
                // The server keeps the backslash before these two.
                out->append('\\');
                out->append(c);
                break;
            default:
                out->append(c);
            }
        }
    }
    // -12, 3.50, 1e-5: a number as the dump writes it.
    bool number()
    {
        const char* s = m_p;
        if (peek() == '-' || peek() == '+') ++m_p;
        const char* digits = m_p;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
        bool any = m_p > digits;
        if (peek() == '.') {
            ++m_p;
            const char* frac = m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            any = any || m_p > frac;
        }
        if (any && (peek() == 'e' || peek() == 'E')) {
            ++m_p;
            if (peek() == '-' || peek() == '+') ++m_p;
            const char* exp = m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            // "1e" with no exponent digits rejects the whole token rather than leaving "e" behind.
            if (m_p == exp) any = false;
        }
        if (!any || (m_p < m_end && isWordChar(*m_p))) {
            m_p = s;
            return false;
        }
        return true;
    }
    // ";" and nothing else on its line.
    void endStatement()
    {
        skipSpace();
        if (peek() != ';') notDump(m_p);
        ++m_p;
        restOfLineBlank();
    }
    // "*/" then ";" and nothing else on the line.
    void endVersioned()
    {
        skipSpace();
        if (!startsWith("*/")) notDump(m_p);
        m_p += 2;
        endStatement();
    }
    // Past the next "*/" (a part of a view or trigger that is never run).
    void skipPastCommentEnd(const char* at)
    {
        const QByteArrayView rest(m_p, m_end - m_p);
        const qsizetype end = rest.indexOf(QByteArrayView("*/"));
        if (end < 0) refuse(at, QStringLiteral("zaczyna się komentarz bez końca"));
        m_p += end + 2;
    }

    // ------------------------------------------------------------ the file

    void file()
    {
        int emptyRun = 0;
        bool completed = false;
        while (!atEnd()) {
            const char* line = m_p;
            skipInline();
            if (atEnd()) break;
            if (*m_p == '\n' || startsWith("--")) {
                if (++emptyRun > kDumpMaxEmptyRun)
                    refuse(line,
                           QStringLiteral("jest ponad %1 wierszy bez danych z rzędu").arg(kDumpMaxEmptyRun));
                if (*m_p == '\n') {
                    ++m_p;
                    continue;
                }
                comment(line, completed);
                continue;
            }
            emptyRun = 0;
            if (completed) refuse(line, QStringLiteral("jest tekst po zakończeniu zrzutu"));
            try {
                statement(line);
            } catch (TRefused& r) {
                // A statement is refused at its first line; in a block of
                // triggers, at the trigger's.
                if (!m_inTriggers) r.at = line;
                m_inTriggers = false;
                throw;
            }
        }
        // Reported at m_end: lineOf counts every newline, so the last line, or the one after a
        // final newline, is named.
        if (!completed) refuse(m_end, QStringLiteral("urywa się zrzut bez zakończenia"));
    }

    // "--" then a blank, a line end or the end: the server's comment.
    void comment(const char* line, bool& completed)
    {
        const char after = peek(2);
        if (!(m_p + 2 >= m_end || after == ' ' || after == '\t' || after == '\r' || after == '\n'))
            notDump(line);
        if (startsWith("-- Dump completed")) completed = true;
        const char* eol = static_cast<const char*>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
        m_p = eol ? eol + 1 : m_end;
    }

    // The first word picks the statement. Each branch demands the exact keywords a dump writes and
    // ends through endStatement, which allows nothing after ";" on the line.
    void statement(const char* line)
    {
        if (startsWith("/*M!999999\\- enable the sandbox mode */")) {
            // 39 is the length of the sandbox-mode line matched above.
            m_p += 39;
            restOfLineBlank();
            return;
        }
        if (startsWith("/*!") || startsWith("/*M!")) return versioned(line);
        const QByteArrayView w = word();
        if (sameWord(w, "DROP")) {
            keyword("TABLE");
            keyword("IF");
            keyword("EXISTS");
            identifier();
            return endStatement();
        }
        if (sameWord(w, "CREATE")) {
            keyword("TABLE");
            return createTable(line);
        }
        if (sameWord(w, "LOCK")) {
            keyword("TABLES");
            identifier();
            keyword("WRITE");
            return endStatement();
        }
        if (sameWord(w, "UNLOCK")) {
            keyword("TABLES");
            return endStatement();
        }
        if (sameWord(w, "INSERT")) return insert(line);
        if (sameWord(w, "SET")) {
            // Bare, a dump sets only the character set of a view's stand-in.
            plainSetting(line);
            return endStatement();
        }
        if (sameWord(w, "DELIMITER")) return triggers(line);
        notDump(line);
    }

    // "/*!NNNNN ... */;" (or "/*M!NNNNNN"): a setting, a table's keys, or a
    // part of a view.
    void versioned(const char* line)
    {
        m_p += startsWith("/*M!") ? 4 : 3;
        const char* digits = m_p;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
        if (m_p - digits != 5 && m_p - digits != 6) notDump(line);
        const QByteArrayView version(digits, m_p - digits);
        if (peek() != ' ') notDump(line);
        skipSpace();
        const QByteArrayView w = word();
        // Keys are switched in 40000 comments, views written in 50001 ones.
        if ((sameWord(w, "ALTER") && version != "40000") ||
            ((sameWord(w, "DROP") || sameWord(w, "CREATE")) && version != "50001"))
            notDump(line);
        if (sameWord(w, "SET")) {
            setting(line);
            return endVersioned();
        }
        if (sameWord(w, "ALTER")) {
            keyword("TABLE");
            identifier();
            if (!tryKeyword("DISABLE")) keyword("ENABLE");
            keyword("KEYS");
            return endVersioned();
        }
        if (sameWord(w, "DROP")) {
            if (!tryKeyword("VIEW")) keyword("TABLE");
            keyword("IF");
            keyword("EXISTS");
            identifier();
            return endVersioned();
        }
        if (sameWord(w, "CREATE")) {
            // The stand-in of a view (a table or a view of NULLs), or its
            // definition in three comments; none of it is data.
            skipSpace();
            if (tryKeyword("TABLE") || tryKeyword("VIEW")) {
                m_sink.View(identifier(), lineOf(line));
                skipPastCommentEnd(line);
                return endStatement();
            }
            keyword("ALGORITHM");
            skipPastCommentEnd(line);
            skipSpace();
            if (startsWith("/*!50013 ")) {
                m_p += 9;
                keyword("DEFINER");
                skipPastCommentEnd(line);
                skipSpace();
            }
            if (!startsWith("/*!50001 ")) notDump(m_p);
            m_p += 9;
            keyword("VIEW");
            m_sink.View(identifier(), lineOf(line));
            skipPastCommentEnd(line);
            return endStatement();
        }
        notDump(line);
    }

    // SET @saved_cs_client = @@character_set_client, SET character_set_client
    // = utf8mb4 or = @saved_cs_client.
    void plainSetting(const char* line)
    {
        skipSpace();
        if (peek() == '@') {
            ++m_p;
            if (word() != "saved_cs_client") notDump(line);
            expect('=');
            expect("@@");
            if (!sameWord(word(), "character_set_client")) notDump(line);
            return;
        }
        if (!sameWord(word(), "character_set_client")) notDump(line);
        expect('=');
        skipSpace();
        if (peek() == '@') {
            ++m_p;
            if (word() != "saved_cs_client") notDump(line);
            return;
        }
        if (!isUtf8Charset(word())) refuse(line, QStringLiteral("jest zestaw znaków inny niż UTF-8"));
    }

    // SET a = v, ... of the settings a dump saves and restores.
    void setting(const char* line)
    {
        for (;;) {
            skipSpace();
            if (peek() == '@') {
                ++m_p;
                const QByteArrayView name = word();
                if (!(name.startsWith("OLD_") || name.startsWith("saved_"))) notDump(line);
                expect('=');
                settingValue(line, QByteArrayView());
            } else {
                const QByteArrayView name = word();
                if (sameWord(name, "NAMES")) {
                    skipSpace();
                    if (!isUtf8Charset(word()))
                        refuse(line, QStringLiteral("jest zestaw znaków inny niż UTF-8"));
                    if (tryKeyword("COLLATE")) {
                        skipSpace();
                        if (!word().startsWith("utf8")) notDump(line);
                    }
                } else {
                    if (!isSessionVariable(name)) notDump(line);
                    expect('=');
                    settingValue(line, name);
                }
            }
            skipSpace();
            if (peek() != ',') return;
            ++m_p;
        }
    }

    // variable is empty for a user variable. Such a variable may take only "@@" and a session
    // name, "@" and a saved name, or a number, because a text or a bare word falls through to a
    // refusal.
    void settingValue(const char* line, QByteArrayView variable)
    {
        skipSpace();
        if (startsWith("@@")) {
            m_p += 2;
            if (!isSessionVariable(word())) notDump(line);
            return;
        }
        if (peek() == '@') {
            ++m_p;
            const QByteArrayView name = word();
            if (!(name.startsWith("OLD_") || name.startsWith("saved_"))) notDump(line);
            return;
        }
        if (peek() == '\'') {
            QByteArray text;
            stringLiteral(&text);
            // Only a zone such as "+01:00" is accepted. The first one found is kept; repeating the
            // same zone passes, and a different one is refused.
            if (sameWord(variable, "time_zone")) {
                static const QRegularExpression zone(QStringLiteral("^[+-]\\d\\d:\\d\\d$"));
                if (!zone.match(QString::fromLatin1(text)).hasMatch()) notDump(line);
                // The rows are loaded in one zone, the dump's.
                if (!m_timeZone.isEmpty() && m_timeZone != QString::fromLatin1(text))
                    refuse(line, QStringLiteral("jest druga strefa czasu zrzutu"));
                m_timeZone = QString::fromLatin1(text);
            } else if (!sameWord(variable, "sql_mode")) {
                notDump(line);
            }
            return;
        }
        // A number is accepted for any variable, e.g. foreign_key_checks=0.
        if (number()) return;
        const QByteArrayView w = word();
        if (w.isEmpty()) notDump(line);
        // Bare words are accepted only as character sets or a collation; a bare word for any other
        // variable is no dump.
        if (sameWord(variable, "character_set_client") || sameWord(variable, "character_set_results")) {
            if (!isUtf8Charset(w)) refuse(line, QStringLiteral("jest zestaw znaków inny niż UTF-8"));
        } else if (sameWord(variable, "collation_connection")) {
            if (!w.startsWith("utf8")) refuse(line, QStringLiteral("jest zestaw znaków inny niż UTF-8"));
        } else {
            notDump(line);
        }
    }

    // CREATE TABLE `t` (columns and keys) options; — only the column names
    // and AUTO_INCREMENT are taken: the table itself is the program's.
    void createTable(const char* line)
    {
        const QString name = identifier();
        expect('(');
        QStringList columns;
        for (;;) {
            skipSpace();
            if (peek() == '`') {
                columns << identifier();
            } else {
                const QByteArrayView w = word();
                static const char* const keys[] = {"PRIMARY", "UNIQUE",     "KEY",   "INDEX",  "FULLTEXT",
                                                   "SPATIAL", "CONSTRAINT", "CHECK", "FOREIGN"};
                bool known = false;
                for (const char* k : keys)
                    known = known || sameWord(w, k);
                if (!known) notDump(line);
            }
            definitionTokens(line);
            skipSpace();
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            if (peek() == ')') {
                ++m_p;
                break;
            }
            notDump(m_p);
        }
        // ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8 COLLATE=... COMMENT='...'
        qint64 autoIncrement = 0;
        for (;;) {
            skipSpace();
            if (peek() == ';') break;
            if (peek() == '=') {
                ++m_p;
                continue;
            }
            if (peek() == '\'') {
                stringLiteral(nullptr);
                continue;
            }
            const QByteArrayView w = word();
            // A token that is no word, "=" or text, such as "(" or the end of the text, is
            // refused, so this loop cannot run past the end looking for ";".
            if (w.isEmpty()) notDump(m_p);
            if (sameWord(w, "AUTO_INCREMENT")) {
                expect('=');
                skipSpace();
                // AUTO_INCREMENT=3 gives 3; a value that is no integer gives 0 through toLongLong.
                autoIncrement = word().toLongLong();
            }
        }
        endStatement();
        if (columns.isEmpty()) notDump(line);
        if (const QString why = m_sink.Table(name, columns, autoIncrement, lineOf(line)); !why.isEmpty())
            refuse(line, why);
        // Recorded only after the sink accepts the table; a second CREATE of the same name
        // replaces the earlier width.
        m_widths.insert(name, int(columns.size()));
    }

    // One column's or key's definition up to its "," or ")" (never run: read
    // only to find where it ends).
    void definitionTokens(const char* line)
    {
        int depth = 0;
        for (;;) {
            skipSpace();
            if (atEnd()) notDump(line);
            const char c = *m_p;
            if (c == '\'') {
                stringLiteral(nullptr);
            } else if (c == '`') {
                identifier();
            } else if (c == '(') {
                ++depth;
                ++m_p;
            } else if (c == ')') {
                if (depth == 0) return;
                --depth;
                ++m_p;
            } else if (c == ',') {
                if (depth == 0) return;
                ++m_p;
            } else if (isWordChar(c) || c == '.') {
                ++m_p;
                while (m_p < m_end && (isWordChar(*m_p) || *m_p == '.'))
                    ++m_p;
            } else if (std::strchr("=<>!+*%&|^~:", c) || (c == '-' && peek(1) != '-') ||
                       (c == '/' && peek(1) != '*')) {
                ++m_p;
            } else {
                notDump(m_p);
            }
        }
    }

    // INSERT INTO `t` VALUES (literal, ...),(...); each row as wide as the
    // table's definition before it. The rows go to the sink in pieces: a
    // statement of a million values holds no more memory than a piece.
    void insert(const char* line)
    {
        keyword("INTO");
        TDumpRows rows;
        rows.table = identifier();
        rows.line = lineOf(line);
        const auto width = m_widths.constFind(rows.table);
        if (width == m_widths.constEnd())
            refuse(line, QStringLiteral("są wiersze tabeli `%1` bez jej definicji").arg(rows.table));
        rows.columns = width.value();
        keyword("VALUES");
        // Clearing after each piece makes the next piece's offsets start again from zero. give
        // runs only between whole rows, so a row never spans two pieces.
        const auto give = [&] {
            if (const QString why = m_sink.Rows(rows); !why.isEmpty()) refuse(line, why);
            rows.values.clear();
            rows.arena.clear();
        };
        for (;;) {
            expect('(');
            int count = 0;
            for (;;) {
                skipSpace();
                // Counted before the value is read, so a surplus value is refused as soon as it
                // appears.
                if (++count > rows.columns)
                    refuse(line, QStringLiteral("jest wiersz o większej liczbie wartości niż kolumn tabeli"));
                TDumpValue v;
                const char* at = m_p;
                if (peek() == '\'') {
                    v.kind = TDumpValue::Text;
                    v.start = rows.arena.size();
                    stringLiteral(&rows.arena);
                    v.size = rows.arena.size() - v.start;
                } else if (number()) {
                    v.kind = TDumpValue::Number;
                    v.start = rows.arena.size();
                    rows.arena.append(at, m_p - at);
                    v.size = m_p - at;
                } else if (sameWord(word(), "NULL")) {
                    v.kind = TDumpValue::Null;
                } else {
                    notDump(at);
                }
                rows.values.push_back(v);
                skipSpace();
                if (peek() == ',') {
                    ++m_p;
                    continue;
                }
                if (peek() == ')') {
                    ++m_p;
                    break;
                }
                notDump(m_p);
            }
            if (count != rows.columns)
                refuse(line, QStringLiteral("jest wiersz o mniejszej liczbie wartości niż kolumn tabeli"));
            // A piece goes out once it holds 65536 values (1 << 16) or 4 MiB of arena (4 << 20),
            // whichever comes first.
            if (rows.values.size() >= kPieceValues || rows.arena.size() >= kPieceBytes) give();
            skipSpace();
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            break;
        }
        endStatement();
        // Sends what is left after the last full piece; if the last row exactly filled one,
        // nothing more is sent.
        if (!rows.values.empty()) give();
    }

    // DELIMITER ;; then the dump's triggers, each "/*!50003 CREATE*/
    // /*!50017 DEFINER=...*/ /*!50003 TRIGGER `name` ... */;;", then
    // DELIMITER ;. A trigger is a rule: recognised and never run.
    void triggers(const char* line)
    {
        m_inTriggers = true;
        skipInline();
        if (!startsWith(";;")) notDump(line);
        m_p += 2;
        restOfLineBlank();
        for (;;) {
            skipSpace();
            const char* at = m_p;
            if (atEnd()) refuse(at, QStringLiteral("urywa się zrzut bez zakończenia"));
            if (sameWord(word(), "DELIMITER")) {
                skipInline();
                if (peek() != ';') notDump(at);
                ++m_p;
                restOfLineBlank();
                m_inTriggers = false;
                return;
            }
            m_p = at;
            if (!startsWith("/*!50003 CREATE*/")) notDump(at);
            m_p += 17;
            skipInline();
            if (startsWith("/*!50017 ")) {
                m_p += 9;
                keyword("DEFINER");
                skipPastCommentEnd(at);
                skipInline();
            }
            if (!startsWith("/*!50003 ")) notDump(at);
            m_p += 9;
            keyword("TRIGGER");
            m_sink.Trigger(identifier(), lineOf(at));
            // The body runs to the line that ends "*/;;".
            for (;;) {
                const QByteArrayView rest(m_p, m_end - m_p);
                const qsizetype end = rest.indexOf(QByteArrayView("*/;;"));
                if (end < 0) refuse(at, QStringLiteral("urywa się zrzut bez zakończenia"));
                m_p += end + 4;
                skipInline();
                if (atEnd() || *m_p == '\n') break;
            }
            restOfLineBlank();
        }
    }

    const char* m_begin;
    const char* m_end;
    const char* m_p;
    TDumpSink& m_sink;
    const char* m_linePos = m_begin;
    int m_line = 1;
    QString m_timeZone;
    bool m_inTriggers = false;
    QHash<QString, int> m_widths; // columns of each table defined so far
    static constexpr size_t kPieceValues = 1 << 16;
    static constexpr qsizetype kPieceBytes = 4 << 20;
};

} // namespace

// A quick check with no parsing. Trailing newlines, carriage returns and spaces (but no tabs) are
// dropped, and the last line must begin with the completion mark. Empty text gives false.
bool DumpHasEnd(QByteArrayView text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
        --end;
    // lastIndexOf gives -1 when there is no newline, so the whole text is then the last line.
    const qsizetype lineStart = text.first(end).lastIndexOf('\n') + 1;
    return text.sliced(lineStart, end - lineStart).startsWith(QByteArrayView("-- Dump completed"));
}

// Each call gets a fresh reader. The sink hears Table, Rows, View and Trigger calls in the order
// of the text, up to any refusal.
TDumpReadResult ReadDump(QByteArrayView text, TDumpSink& sink)
{
    return TReader(text, sink).Run();
}
