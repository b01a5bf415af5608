#include "core/SqlScriptCheck.h"

#include "core/DedicatedSession.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaUpgrade.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

namespace {

using TTokens = TSqlTokens;

QString refusal(int line, const QString& what)
{
    return QStringLiteral("polecenie w wierszu %1 %2: plik nie został wykonany").arg(line).arg(what);
}

const QString kDynamic =
    QStringLiteral("wykonuje tekst jako polecenie SQL (PREPARE, EXECUTE, EXECUTE IMMEDIATE)");
const QString kGlobal = QStringLiteral("zmienia ustawienia całego serwera (SET GLOBAL, SET @@global)");
const QString kSqlMode = QStringLiteral("zmienia tryb SQL (sql_mode), w którym plik został sprawdzony");
const QString kRead = QStringLiteral(
    "czyta plik na serwerze bazy danych (LOAD DATA, LOAD XML, LOAD_FILE, tabela ENGINE=CONNECT)");
const QString kPlugin =
    QStringLiteral("instaluje lub usuwa wtyczkę serwera (INSTALL PLUGIN, INSTALL SONAME, UNINSTALL)");
const QString kUsers = QStringLiteral(
    "zmienia użytkowników serwera lub ich uprawnienia (GRANT, REVOKE, CREATE USER, SET PASSWORD)");
const QString kSecond = QStringLiteral(
    "zawiera po znaku \";\" drugie polecenie (klient wysyła serwerowi jedno polecenie na raz)");
const QString kOtherRoutine = QStringLiteral(
    "wywołuje procedurę innej bazy danych (np. sys.execute_prepared_stmt wykonuje tekst jako polecenie "
    "SQL)");
const QString kUse = QStringLiteral("zmienia bazę danych, w której wykonuje się plik (USE)");
const QString kDirectory = QStringLiteral(
    "zakłada tabelę w wybranym folderze serwera bazy danych (DATA DIRECTORY, INDEX DIRECTORY)");

QString charsetRefusal(int line, const QString& how)
{
    return refusal(line, QStringLiteral("zmienia zestaw znaków połączenia (%1)").arg(how));
}

bool isSymbol(const TTokens& t, qsizetype i, char c)
{
    return i >= 0 && i < t.size() && t.at(i).IsSymbol(c);
}

bool isWord(const TTokens& t, qsizetype i, const char* word)
{
    return i >= 0 && i < t.size() && t.at(i).kind == TSqlToken::Word && t.at(i).Is(word);
}

// The index of the value after "name =" or "name :=" at I; -1 when no assignment follows.
qsizetype assignedValue(const TTokens& t, qsizetype i)
{
    if (isSymbol(t, i + 1, '=')) return i + 2;
    if (isSymbol(t, i + 1, ':') && isSymbol(t, i + 2, '=')) return i + 3;
    return -1;
}

// The value is one token and the assignment ends after it.
bool singleValue(const TTokens& t, qsizetype v)
{
    if (v < 0 || v >= t.size()) return false;
    const qsizetype after = v + 1;
    return after == t.size() || isSymbol(t, after, ',') || isSymbol(t, after, ';') ||
           isWord(t, after, "FOR") || isWord(t, after, "COLLATE");
}

// The character sets whose characters never hold a quote or a backslash byte
// (the program's own: every script and dump of it is UTF-8).
bool utf8Charset(const TSqlToken& token)
{
    if (token.kind == TSqlToken::Symbol) return false;
    const QString name = token.text.toString().toLower();
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 0x7f) return false;
    return name == QLatin1String("utf8") || name == QLatin1String("utf8mb3") ||
           name == QLatin1String("utf8mb4") || name.startsWith(QLatin1String("utf8_")) ||
           name.startsWith(QLatin1String("utf8mb3_")) || name.startsWith(QLatin1String("utf8mb4_"));
}

bool connectionCharsetSetting(const TSqlToken& token)
{
    return token.Is("character_set_client") || token.Is("character_set_connection") ||
           token.Is("collation_connection");
}

// Modes that change how the server reads quotes and backslashes, alone or
// as part of a combined mode.
bool quotingMode(const QString& mode)
{
    static const char* const modes[] = {
        "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI", "DB2", "MAXDB", "MSSQL", "ORACLE", "POSTGRESQL"};
    for (const char* m : modes)
        if (mode.compare(QLatin1String(m), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool plainModeList(QStringView text)
{
    for (const QString& mode : text.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString m = mode.trimmed();
        if (quotingMode(m)) return false;
        for (QChar c : m)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    }
    return true;
}

// The line of a ";" that ends one statement and starts another within one
// text (after DELIMITER, or inside what the client and the server read
// otherwise); 0 when there is none. A routine's or a trigger's BEGIN ... END
// and CASE ... END hold ";" of their own.
int secondStatementLine(const TTokens& t)
{
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const TSqlToken k = t.at(i);
        if (k.kind == TSqlToken::Symbol) {
            if (k.IsSymbol(';') && depth <= 0) return k.line;
            continue;
        }
        if (k.kind != TSqlToken::Word) continue;
        if (k.Is("BEGIN")) {
            // "BEGIN;" and "BEGIN WORK" start a transaction, no block.
            if (i + 1 < t.size() && !isSymbol(t, i + 1, ';') && !isWord(t, i + 1, "WORK")) ++depth;
        } else if (k.Is("CASE")) {
            ++depth;
        } else if (k.Is("END")) {
            if (isWord(t, i + 1, "IF") || isWord(t, i + 1, "LOOP") || isWord(t, i + 1, "WHILE") ||
                isWord(t, i + 1, "REPEAT") || isWord(t, i + 1, "FOR")) {
                ++i;
                continue;
            }
            if (isWord(t, i + 1, "CASE")) ++i;
            --depth;
        }
    }
    return 0;
}

// The checks of every path: what no script may do, wherever in a statement
// (a routine's body too) it stands.
QString everyPath(const TTokens& t, bool dumpSettings)
{
    if (!t.isEmpty() && t.first().kind == TSqlToken::Word && t.first().Is("charset"))
        return charsetRefusal(t.first().line, QStringLiteral("charset"));
    if (const int line = secondStatementLine(t)) return refusal(line, kSecond);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const TSqlToken& k = t.at(i);
        if (k.kind == TSqlToken::Word) {
            if ((k.Is("OUTFILE") || k.Is("DUMPFILE")) && isWord(t, i - 1, "INTO"))
                return FileWriteRefusal(k.line);
            if (k.Is("DIRECTORY") && (isWord(t, i - 1, "DATA") || isWord(t, i - 1, "INDEX")))
                return refusal(k.line, kDirectory);
            if (k.Is("PREPARE") || k.Is("EXECUTE")) return refusal(k.line, kDynamic);
            if (k.Is("LOAD") && (isWord(t, i + 1, "DATA") || isWord(t, i + 1, "XML")))
                return refusal(k.line, kRead);
            // The server's own routines run what they are given (sys.execute_prepared_stmt,
            // mysql.AddGeometryColumn): no call leaves the program's database, nor does USE.
            if (k.Is("CALL") && i + 2 < t.size() && t.at(i + 1).kind != TSqlToken::Symbol &&
                isSymbol(t, i + 2, '.'))
                return refusal(k.line, kOtherRoutine);
            if (k.Is("USE") && i == 0) return refusal(k.line, kUse);
            if (k.Is("GRANT") || k.Is("REVOKE") ||
                ((k.Is("USER") || k.Is("ROLE")) &&
                 (isWord(t, i - 1, "CREATE") || isWord(t, i - 1, "ALTER") || isWord(t, i - 1, "DROP") ||
                  isWord(t, i - 1, "RENAME") || isWord(t, i - 1, "REPLACE"))) ||
                (k.Is("PASSWORD") && i == 1 && isWord(t, 0, "SET")))
                return refusal(k.line, kUsers);
            if ((k.Is("INSTALL") || k.Is("UNINSTALL")) &&
                (isWord(t, i + 1, "PLUGIN") || isWord(t, i + 1, "SONAME")))
                return refusal(k.line, kPlugin);
            if (k.Is("GLOBAL") && !isWord(t, i - 1, "SHOW")) return refusal(k.line, kGlobal);
            const bool inSetList = isWord(t, i - 1, "SET") || isSymbol(t, i - 1, ',');
            if (k.Is("NAMES") && inSetList) {
                if (!(i + 1 < t.size() && utf8Charset(t.at(i + 1)) && singleValue(t, i + 1)))
                    return charsetRefusal(k.line, QStringLiteral("SET NAMES"));
                continue;
            }
            if ((k.Is("CHARSET") && inSetList) ||
                ((k.Is("CHARACTER") || k.Is("CHAR")) && inSetList && isWord(t, i + 1, "SET"))) {
                const qsizetype v = k.Is("CHARSET") ? i + 1 : i + 2;
                if (!(v < t.size() && utf8Charset(t.at(v)) && singleValue(t, v)))
                    return charsetRefusal(k.line, QStringLiteral("SET CHARACTER SET"));
                continue;
            }
        }
        // The server's function also as a `name`; the engine also as a `name` or a 'text'.
        if (k.kind != TSqlToken::Symbol && k.Is("LOAD_FILE")) return refusal(k.line, kRead);
        if (k.kind != TSqlToken::Symbol &&
            k.text.compare(QLatin1String("CONNECT"), Qt::CaseInsensitive) == 0 &&
            (isWord(t, i - 1, "ENGINE") || (isSymbol(t, i - 1, '=') && isWord(t, i - 2, "ENGINE"))))
            return refusal(k.line, kRead);
        // A restore's own "SET" statements are the dump's settings: checked one by one there.
        if (k.kind == TSqlToken::Symbol || dumpSettings) continue;
        if (k.Is("sql_mode") && assignedValue(t, i) >= 0) {
            const qsizetype v = assignedValue(t, i);
            // The mode the program's paths run in ('') is no change.
            if (!(singleValue(t, v) && t.at(v).kind == TSqlToken::Text && t.at(v).text.isEmpty()))
                return refusal(k.line, kSqlMode);
        }
        if (connectionCharsetSetting(k) && assignedValue(t, i) >= 0) {
            const qsizetype v = assignedValue(t, i);
            if (!(singleValue(t, v) && utf8Charset(t.at(v))))
                return charsetRefusal(k.line, k.text.toString());
        }
    }
    return QString();
}

// The settings an archive dump saves and restores around its tables, views
// and triggers.
bool dumpSettingName(const TSqlToken& token)
{
    static const char* const names[] = {"character_set_client",
                                        "character_set_results",
                                        "collation_connection",
                                        "time_zone",
                                        "unique_checks",
                                        "foreign_key_checks",
                                        "sql_mode",
                                        "sql_notes",
                                        "note_verbosity"};
    for (const char* n : names)
        if (token.Is(n)) return true;
    return false;
}

bool isName(const TTokens& t, qsizetype i)
{
    return i >= 0 && i < t.size() && (t.at(i).kind == TSqlToken::Name || t.at(i).kind == TSqlToken::Word);
}

bool holdsSemicolon(const TTokens& t)
{
    for (const TSqlToken& k : t)
        if (k.IsSymbol(';')) return true;
    return false;
}

// DEFINER=`user`@`host` (a view's or a trigger's), from I; the index after it.
qsizetype skipDefiner(const TTokens& t, qsizetype i)
{
    if (!isWord(t, i, "DEFINER") || !isSymbol(t, i + 1, '=')) return i;
    qsizetype j = i + 2;
    if (j < t.size() && t.at(j).kind != TSqlToken::Symbol) ++j;
    if (isSymbol(t, j, '@')) {
        ++j;
        if (j < t.size() && t.at(j).kind != TSqlToken::Symbol) ++j;
    }
    return j;
}

// Rows of literal values: ( value, ... ), ( ... ) with texts, numbers, NULL.
bool literalRows(const TTokens& t, qsizetype i)
{
    if (i >= t.size()) return false;
    while (i < t.size()) {
        if (!isSymbol(t, i, '(')) return false;
        ++i;
        for (;;) {
            if (i >= t.size()) return false;
            const TSqlToken& k = t.at(i);
            if (k.IsSymbol(')')) break;
            const bool number = k.kind == TSqlToken::Word && !k.text.isEmpty() && k.text.at(0).isDigit();
            const bool allowed = k.kind == TSqlToken::Text || number ||
                                 (k.kind == TSqlToken::Word && (k.Is("NULL") || k.Is("_binary"))) ||
                                 k.IsSymbol(',') || k.IsSymbol('.') || k.IsSymbol('-') || k.IsSymbol('+');
            if (!allowed) return false;
            ++i;
        }
        ++i;
        if (i == t.size()) return true;
        if (!isSymbol(t, i, ',')) return false;
        ++i;
    }
    return false;
}

// A token as trigger bodies are compared: words and names alike, letter
// case ignored; texts as written.
QString triggerWord(const TSqlToken& k)
{
    if (k.kind == TSqlToken::Text) return QStringLiteral("'") + k.text.toString();
    return (k.kind == TSqlToken::Symbol ? QStringLiteral("s") : QStringLiteral("w")) +
           k.text.toString().toLower();
}

// Where the expression of one of the program's own computed columns ends
// (its closing parenthesis), when the column at `column` of `table` is one
// and the parenthesised expression at `open` is the program's, word by word;
// -1 otherwise.
qsizetype ownGeneratedEnd(const TSqlTokens& t, const TSqlToken& table, qsizetype column, qsizetype open)
{
    if (column < 0 || column >= t.size()) return -1;
    const TSqlToken name = t.at(column);
    for (const TOwnGeneratedColumn& own : OwnGeneratedColumns()) {
        if (table.text.compare(own.table, Qt::CaseInsensitive) != 0 ||
            name.text.compare(own.column, Qt::CaseInsensitive) != 0)
            continue;
        TSqlStatementSplitter splitter(false, TSqlReader::Client);
        splitter.AddLine(QStringLiteral("SELECT (%1)").arg(own.expression));
        const TSqlStatement expected = splitter.PendingStatement();
        const qsizetype n = expected.tokens.size() - 1; // its words from "(" on
        if (open + n > t.size()) return -1;
        for (qsizetype i = 0; i < n; ++i)
            if (triggerWord(expected.tokens.at(i + 1)) != triggerWord(t.at(open + i))) return -1;
        return open + n - 1;
    }
    return -1;
}

// The address registers' tables: an archive leaves them out, the program's
// views read them.
bool registerTable(QStringView name)
{
    for (const char* t : {"simc", "terc", "ulic", "wmrodz", "pa"})
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Functions whose parentheses hold a FROM that names no table.
bool fromInsideFunction(const TSqlToken& k)
{
    return k.kind == TSqlToken::Word && (k.Is("EXTRACT") || k.Is("TRIM") || k.Is("SUBSTRING") ||
                                         k.Is("SUBSTR") || k.Is("POSITION") || k.Is("OVERLAY"));
}

// Words that end a FROM clause's list of tables at their level.
bool endsFromClause(const TSqlToken& k)
{
    static const char* const words[] = {"WHERE",     "GROUP",  "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT",
                                        "INTERSECT", "WINDOW", "ON",     "USING", "INTO",  "FOR",   "LOCK"};
    if (k.kind != TSqlToken::Word) return false;
    for (const char* w : words)
        if (k.Is(w)) return true;
    return false;
}

// The first table a view reads that is not one of Known (the tables and views
// the dump made before it, or the registers); empty when it reads only those.
// The server writes a view's query in its own form: every table right after
// FROM or JOIN, "from (`a` join `b` on ...)", never "a, b" nor a name of
// another database, so a comma among the tables is refused too.
QString foreignViewSource(const TTokens& t, qsizetype from, const QSet<QString>& known)
{
    struct TLevel
    {
        bool function = false; // a function's parentheses: FROM there names no table
        bool tables = false;   // between FROM and the end of its list of tables
    };
    QList<TLevel> levels{TLevel()};
    for (qsizetype i = from; i < t.size(); ++i) {
        const TSqlToken k = t.at(i);
        if (k.IsSymbol('(')) {
            TLevel inner;
            inner.function = i > 0 && fromInsideFunction(t.at(i - 1));
            // A nest of joined tables stays a list of tables; a query or a call does not.
            inner.tables = levels.last().tables && !isWord(t, i + 1, "SELECT") &&
                           !(i > 0 && t.at(i - 1).kind == TSqlToken::Word && !t.at(i - 1).Is("JOIN") &&
                             !t.at(i - 1).Is("FROM"));
            levels << inner;
            continue;
        }
        if (k.IsSymbol(')')) {
            if (levels.size() > 1) levels.removeLast();
            continue;
        }
        if (k.IsSymbol(',')) {
            if (levels.last().tables) return QStringLiteral("tabele wymienione po przecinku");
            continue;
        }
        if (endsFromClause(k)) {
            levels.last().tables = false;
            continue;
        }
        const bool join = k.kind == TSqlToken::Word && (k.Is("JOIN") || k.Is("STRAIGHT_JOIN"));
        const bool source = join || (k.kind == TSqlToken::Word && k.Is("FROM") && !levels.last().function);
        if (!source) continue;
        levels.last().tables = true;
        qsizetype j = i + 1;
        while (isSymbol(t, j, '('))
            ++j;
        if (isWord(t, j, "SELECT")) continue;
        if (!isName(t, j))
            return j < t.size() && !t.at(j).text.isEmpty() ? t.at(j).text.toString() : QStringLiteral("''");
        const QString name = t.at(j).text.toString();
        if (isSymbol(t, j + 1, '.') || !(known.contains(name.toLower()) || registerTable(name))) return name;
    }
    return QString();
}

// The program's own triggers as tokens from their name on: a restored
// trigger must be one of them, word for word.
const QList<QStringList>& ownTriggers()
{
    static const QList<QStringList> triggers = [] {
        QList<QStringList> out;
        for (const QString& statement : HistoryTriggerStatements() + AccountKeyTriggerStatements()) {
            // Whole, its body's ";" too.
            TSqlStatementSplitter splitter(false, TSqlReader::Client);
            splitter.AddLine(QStringLiteral("DELIMITER $$"));
            splitter.AddLine(statement);
            const TSqlStatement parsed = splitter.PendingStatement();
            QStringList words;
            bool on = false;
            for (const TSqlToken& k : parsed.tokens) {
                on = on || k.Is("TRIGGER");
                if (on) words << triggerWord(k);
            }
            out << words;
        }
        return out;
    }();
    return triggers;
}

QString firstWords(const TSqlStatement& s)
{
    QStringList words;
    for (const TSqlToken& k : s.tokens) {
        if (words.size() == 3) break;
        words << k.text.toString();
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

QString TSqlScriptGuard::Check(const TSqlStatement& statement)
{
    const bool restore = m_path == TSqlScriptPath::Restore;
    const bool dumpSettings = restore && isWord(statement.tokens, 0, "SET");
    const QString why = everyPath(statement.tokens, dumpSettings);
    if (!why.isEmpty()) return why;
    // "Przez Razedu" runs in the program's own session: a temporary table
    // there would stand in for the program's table of its name until it ends.
    const TTokens& t = statement.tokens;
    if (m_path == TSqlScriptPath::Program && isWord(t, 0, "CREATE") &&
        (isWord(t, 1, "TEMPORARY") || (isWord(t, 1, "OR") && isWord(t, 3, "TEMPORARY"))))
        return refusal(t.first().line, QStringLiteral("zakłada tabelę tymczasową, która w sesji programu "
                                                      "zasłoniłaby jego tabelę o tej nazwie"));
    if (!restore) return why;
    const QString notDump = dumpStatement(statement);
    // A setting no dump writes: the rule of every path says best what it would do.
    if (!notDump.isEmpty() && dumpSettings) {
        const QString what = everyPath(statement.tokens, false);
        if (!what.isEmpty()) return what;
    }
    return notDump;
}

// One "SET a=b, ..." of a dump: saving a setting into @variable, putting it
// back, or the dump's own value for it.
QString TSqlScriptGuard::dumpSetting(const TTokens& t, int line)
{
    const QString notDump =
        refusal(line, QStringLiteral("nie jest ustawieniem, które zapisuje archiwum bazy programu"));
    qsizetype i = 1;
    while (i < t.size()) {
        if (isSymbol(t, i, '@') && isName(t, i + 1) && isSymbol(t, i + 2, '=') && isSymbol(t, i + 3, '@') &&
            isSymbol(t, i + 4, '@') && i + 5 < t.size() && dumpSettingName(t.at(i + 5))) {
            m_saved.insert(t.at(i + 1).text.toString().toLower(), t.at(i + 5).text.toString().toLower());
            i += 6;
        } else if (isWord(t, i, "NAMES")) {
            // Its value was checked with every path's rules.
            i += 2;
            if (isWord(t, i, "COLLATE")) i += 2;
        } else if (i < t.size() && t.at(i).kind != TSqlToken::Symbol && dumpSettingName(t.at(i)) &&
                   isSymbol(t, i + 1, '=')) {
            const QString setting = t.at(i).text.toString().toLower();
            const qsizetype v = i + 2;
            if (isSymbol(t, v, '@') && isName(t, v + 1)) {
                // Back from where the dump saved it, and only the same kind of setting.
                const QString saved = m_saved.value(t.at(v + 1).text.toString().toLower());
                const bool charset = [](const QString& s) {
                    return s == QLatin1String("character_set_client") ||
                           s == QLatin1String("character_set_results") ||
                           s == QLatin1String("collation_connection");
                }(setting);
                const bool savedCharset = saved == QLatin1String("character_set_client") ||
                                          saved == QLatin1String("character_set_results") ||
                                          saved == QLatin1String("collation_connection");
                if (saved.isEmpty() || (charset ? !savedCharset : saved != setting)) return notDump;
                i = v + 2;
            } else {
                if (v >= t.size() || t.at(v).kind == TSqlToken::Symbol || !singleValue(t, v)) return notDump;
                if (setting == QLatin1String("sql_mode") &&
                    (t.at(v).kind != TSqlToken::Text || !plainModeList(t.at(v).text)))
                    return refusal(t.at(v).line, kSqlMode);
                if ((connectionCharsetSetting(t.at(i)) ||
                     setting == QLatin1String("character_set_results")) &&
                    !utf8Charset(t.at(v)))
                    return charsetRefusal(t.at(v).line, t.at(i).text.toString());
                i = v + 1;
            }
        } else {
            return notDump;
        }
        if (i == t.size()) return QString();
        if (!isSymbol(t, i, ',')) return notDump;
        ++i;
    }
    return notDump;
}

// A restore runs what the program's archive dump writes and nothing else:
// its settings, tables dropped and created, their rows as literal values,
// keys and locks around them, and the views and triggers of the schema.
QString TSqlScriptGuard::dumpStatement(const TSqlStatement& statement)
{
    const TTokens& t = statement.tokens;
    if (t.isEmpty()) return QString(); // a note for the client only ("/*M!999999 ... */")
    const int line = t.first().line;
    const QString notDump = refusal(
        line, QStringLiteral("nie pochodzi z archiwum bazy programu (%1 ...)").arg(firstWords(statement)));
    if (isWord(t, 0, "SET")) return dumpSetting(t, line);
    if (isWord(t, 0, "DROP") && (isWord(t, 1, "TABLE") || isWord(t, 1, "VIEW")) && isWord(t, 2, "IF") &&
        isWord(t, 3, "EXISTS")) {
        qsizetype i = 4;
        while (isName(t, i)) {
            ++i;
            if (i == t.size()) return QString();
            if (!isSymbol(t, i, ',')) break;
            ++i;
        }
        return notDump;
    }
    if (isWord(t, 0, "LOCK") && isWord(t, 1, "TABLES") && isName(t, 2) && isWord(t, 3, "WRITE") &&
        t.size() == 4)
        return QString();
    if (isWord(t, 0, "UNLOCK") && isWord(t, 1, "TABLES") && t.size() == 2) return QString();
    if (isWord(t, 0, "ALTER") && isWord(t, 1, "TABLE") && isName(t, 2) &&
        (isWord(t, 3, "DISABLE") || isWord(t, 3, "ENABLE")) && isWord(t, 4, "KEYS") && t.size() == 5)
        return QString();
    if (isWord(t, 0, "INSERT") && isWord(t, 1, "INTO") && isName(t, 2)) {
        qsizetype i = 3;
        if (isSymbol(t, i, '(')) {
            ++i;
            while (t.size() > i && t.at(i).kind == TSqlToken::Name &&
                   (isSymbol(t, i + 1, ',') || isSymbol(t, i + 1, ')')))
                i += 2;
            if (!isSymbol(t, i - 1, ')')) return notDump;
        }
        if (isWord(t, i, "VALUES") && literalRows(t, i + 1)) return QString();
        return notDump;
    }
    if (!isWord(t, 0, "CREATE")) return notDump;
    qsizetype i = 1;
    if (isWord(t, i, "OR") && isWord(t, i + 1, "REPLACE")) i += 2;
    if (isWord(t, i, "ALGORITHM") && isSymbol(t, i + 1, '=') && isName(t, i + 2)) i += 3;
    i = skipDefiner(t, i);
    if (isWord(t, i, "SQL") && isWord(t, i + 1, "SECURITY") && isName(t, i + 2)) i += 3;
    // A restore brings data, not rules: only the program's own triggers,
    // which the start after it makes anew anyway.
    if (isWord(t, i, "TRIGGER")) {
        QStringList words;
        for (qsizetype j = i; j < t.size(); ++j)
            words << triggerWord(t.at(j));
        if (ownTriggers().contains(words)) return QString();
        return refusal(line, QStringLiteral("zakłada wyzwalacz %1, który nie jest wyzwalaczem programu "
                                            "(archiwum przywraca dane, nie reguły)")
                                 .arg(isName(t, i + 1) ? t.at(i + 1).text.toString() : QString()));
    }
    if (isWord(t, i, "AGGREGATE")) ++i;
    if (isWord(t, i, "PROCEDURE") || isWord(t, i, "FUNCTION") || isWord(t, i, "EVENT") ||
        isWord(t, i, "PACKAGE"))
        return refusal(line, QStringLiteral("zakłada %1 %2, a archiwum bazy programu przywraca dane, nie "
                                            "reguły")
                                 .arg(t.at(i).text.toString().toUpper(),
                                      isName(t, i + 1) ? t.at(i + 1).text.toString() : QString()));
    if (holdsSemicolon(t)) return notDump;
    if (i == 1 && isWord(t, 1, "TABLE") && isName(t, 2) && isSymbol(t, 3, '(')) {
        // Columns only: a table filled by a query reads what the query reads,
        // one merged from others (UNION=) reads them.
        if (isWord(t, 4, "LIKE")) return notDump; // the structure of another table, another database's too
        int depth = 0;
        qsizetype column = -1; // the first token of the column being defined
        for (qsizetype j = 0; j < t.size(); ++j) {
            const TSqlToken k = t.at(j);
            if (k.IsSymbol('(') || k.IsSymbol(',')) {
                if (k.IsSymbol('(')) ++depth;
                if (depth == 1) column = j + 1;
                continue;
            }
            if (k.IsSymbol(')')) --depth;
            if (k.kind != TSqlToken::Word) continue;
            if (k.Is("SELECT") || k.Is("UNION")) return notDump;
            // A column computed by the server ignores what the program stores in
            // it, a key to another table deletes or changes its rows: rules, which
            // the program's tables never hold, but for its own computed keys.
            if (k.Is("GENERATED") && isWord(t, j + 1, "ALWAYS") && isWord(t, j + 2, "AS")) continue;
            if (k.Is("GENERATED") || (k.Is("AS") && isSymbol(t, j + 1, '('))) {
                const qsizetype end = k.Is("AS") ? ownGeneratedEnd(t, t.at(2), column, j + 1) : -1;
                if (end < 0)
                    return refusal(k.line,
                                   QStringLiteral("zakłada kolumnę wyliczaną przez serwer, a archiwum bazy "
                                                  "programu przywraca dane, nie reguły"));
                j = end;
                continue;
            }
            if (k.Is("REFERENCES"))
                return refusal(k.line, QStringLiteral("zakłada klucz obcy (REFERENCES), a archiwum bazy "
                                                      "programu przywraca dane, nie reguły"));
        }
        m_known.insert(t.at(2).text.toString().toLower());
        return QString();
    }
    if (isWord(t, i, "VIEW") && isName(t, i + 1) && isWord(t, i + 2, "AS")) {
        // The program's views begin with "v" and the start after a restore
        // makes them anew (others of that name it drops); a view of another
        // name would stand where a table is (a history table the program's
        // triggers write to) and send its writes into another table.
        const QString name = t.at(i + 1).text.toString();
        if (!name.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
            return refusal(line,
                           QStringLiteral("zakłada widok %1, a widoki programu mają nazwy zaczynające się "
                                          "od \"v\" (archiwum przywraca dane, nie reguły)")
                               .arg(name));
        const QString foreign = foreignViewSource(t, i + 3, m_known);
        if (!foreign.isEmpty())
            return refusal(line, QStringLiteral("zakłada widok, który czyta %1, a nie tabele archiwum bazy "
                                                "programu")
                                     .arg(foreign));
        m_known.insert(t.at(i + 1).text.toString().toLower());
        return QString();
    }
    return notDump;
}

QString ReadSqlScript(const QString& fileName, TSqlScriptPath path,
                      const std::function<bool(const QString& line, bool utf8)>& line, bool* readFailed)
{
    if (readFailed) *readFailed = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (readFailed) *readFailed = true;
        return QString();
    }
    const QString notText = QStringLiteral(
        "wiersz %1 nie jest tekstem UTF-8 (plik w innym kodowaniu, np. UTF-16): plik nie został wykonany");
    int number = 0;
    while (!file.atEnd()) {
        // A line over a statement's limit is refused before it is all in
        // memory; read in pieces, as a read of the whole limit would reserve it
        // for every short line.
        QByteArray bytes;
        bool tooLong = false;
        for (;;) {
            const QByteArray part = file.readLine(64 * 1024);
            bytes += part;
            if (part.isEmpty() || part.endsWith('\n') || file.atEnd()) break;
            if (bytes.size() > kSqlStatementLimit + 2) {
                tooLong = true;
                break;
            }
        }
        ++number;
        if (tooLong)
            return QStringLiteral("wiersz %1 jest dłuższy niż %2 MB (tyle przyjmuje serwer w jednym "
                                  "poleceniu): plik nie "
                                  "został wykonany")
                .arg(number)
                .arg(kSqlStatementLimit >> 20);
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        if (number == 1 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        // No text of a script holds a NUL: UTF-16 does on every ASCII character.
        if (bytes.contains('\0')) return notText.arg(number);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        const bool valid = !utf8.hasError();
        // A dump's binary values are bytes inside quotes; a script is text.
        if (!valid && path != TSqlScriptPath::Restore) return notText.arg(number);
        if (!line(path == TSqlScriptPath::Program ? decoded : QString::fromLatin1(bytes), valid))
            return QString();
    }
    if (file.error() != QFileDevice::NoError && readFailed) *readFailed = true;
    return QString();
}

int ScriptServerVersion()
{
    try {
        // "10.11.6-MariaDB-0+deb12u1" is 101106.
        const QStringList parts = GlobalSession()
                                      ->GetQueryValueAsString(QStringLiteral("select version()"))
                                      .split(QLatin1Char('-'));
        const QStringList numbers = parts.value(0).split(QLatin1Char('.'));
        if (numbers.size() < 3) return kSqlServerVersionUnknown;
        bool ok[3] = {};
        const int version = numbers.at(0).toInt(&ok[0]) * 10000 + numbers.at(1).toInt(&ok[1]) * 100 +
                            numbers.at(2).toInt(&ok[2]);
        return ok[0] && ok[1] && ok[2] ? version : kSqlServerVersionUnknown;
    } catch (const std::exception&) {
        return kSqlServerVersionUnknown;
    }
}

QString CheckSqlScript(const QString& fileName, TSqlScriptPath path, bool* readFailed, int serverVersion)
{
    if (serverVersion == kAskServerVersion) serverVersion = ScriptServerVersion();
    TSqlStatementSplitter splitter(
        false, path == TSqlScriptPath::Program ? TSqlReader::Program : TSqlReader::Client, serverVersion);
    TSqlScriptGuard guard(path);
    QString why;
    const QString notText = ReadSqlScript(
        fileName, path,
        [&](const QString& text, bool utf8) {
            splitter.AddLine(text);
            if (!utf8 && splitter.CodeOutsideTextOnLastLine())
                why = QStringLiteral("wiersz %1 nie jest tekstem UTF-8 poza wartościami w cudzysłowach: plik "
                                     "nie został wykonany")
                          .arg(splitter.LineNumber());
            if (why.isEmpty() && splitter.CharsetCommandLine())
                why = charsetRefusal(splitter.CharsetCommandLine(), QStringLiteral("\\C"));
            // What the client and the server read otherwise stops the reading
            // where it stands, before what either of them made of the line.
            if (why.isEmpty() && !splitter.Error().isEmpty())
                why = splitter.Error() + QStringLiteral(": plik nie został wykonany");
            for (const TSqlStatement& s : splitter.TakeParsed())
                if (why.isEmpty()) why = guard.Check(s);
            return why.isEmpty();
        },
        readFailed);
    if (!notText.isEmpty()) return notText;
    if (!why.isEmpty() || (readFailed && *readFailed)) return why;
    // The client runs what is left after the last ";" too.
    return guard.Check(splitter.PendingStatement());
}
