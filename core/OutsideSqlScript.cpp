#include "core/OutsideSqlScript.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/SqlStatementSplitter.h"

#include <QFile>
#include <QStringDecoder>

// Named apart: the build joins units, and these names are common.
namespace outsidesql {

struct TTok
{
    enum Kind
    {
        Word,
        Text,
        Name,
        Symbol
    };
    Kind kind = Word;
    QString text; // a word or symbol as written; a text's or name's content
    int line = 0;
    bool is(const char* id) const
    {
        return kind == Word && text.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
    }
    bool sym(char c) const { return kind == Symbol && text.size() == 1 && text.at(0) == QLatin1Char(c); }
};

using TToks = QList<TTok>;

QString atLine(int line, const QString& what)
{
    return QStringLiteral("w wierszu %1 %2").arg(line).arg(what);
}

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

bool isOneOf(const TTok& t, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (t.is(w)) return true;
    return false;
}

// Parts of a list split at commas outside parentheses.
QList<TToks> splitAtCommas(const TToks& t, qsizetype from)
{
    QList<TToks> parts{TToks()};
    int depth = 0;
    for (qsizetype i = from; i < t.size(); ++i) {
        if (t[i].sym('(')) ++depth;
        if (t[i].sym(')')) --depth;
        if (depth == 0 && t[i].sym(',')) {
            parts.append(TToks());
            continue;
        }
        parts.last().append(t[i]);
    }
    return parts;
}

// The session settings a script may set: none changes how the server reads
// the text after it (sql_mode, the character sets) or what the connection is.
bool harmlessSetting(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("foreign_key_checks"),
        QStringLiteral("unique_checks"),
        QStringLiteral("sql_safe_updates"),
        QStringLiteral("sql_notes"),
        QStringLiteral("sql_warnings"),
        QStringLiteral("time_zone"),
        QStringLiteral("group_concat_max_len"),
        QStringLiteral("auto_increment_increment"),
        QStringLiteral("auto_increment_offset"),
        QStringLiteral("div_precision_increment"),
        QStringLiteral("lc_time_names"),
        QStringLiteral("max_heap_table_size"),
        QStringLiteral("tmp_table_size"),
        QStringLiteral("sql_big_selects"),
        QStringLiteral("sql_select_limit"),
        QStringLiteral("max_join_size"),
        QStringLiteral("insert_id"),
        QStringLiteral("last_insert_id"),
    };
    return names.contains(name, Qt::CaseInsensitive);
}

QString setStatement(const TToks& t)
{
    for (const TToks& a : splitAtCommas(t, 1)) {
        if (a.isEmpty()) return atLine(t[0].line, QStringLiteral("jest pusta pozycja w SET"));
        const int line = a[0].line;
        qsizetype i = 0;
        if (a[0].sym('@')) {
            if (a.size() > 1 && !a[1].sym('@')) continue; // the script's own variable
            i = 2;
            if (a.size() > i + 1 && isOneOf(a[i], {"SESSION", "LOCAL"}) && a[i + 1].sym('.')) i += 2;
        } else if (isOneOf(a[0], {"SESSION", "LOCAL"})) {
            i = 1;
        }
        // The program's own settings: the text is read the same after them.
        if (i < a.size() && a[i].is("NAMES") && a.size() > i + 1 &&
            isOneOf(a[i + 1], {"utf8", "utf8mb3", "utf8mb4"}))
            continue;
        if (i + 2 < a.size() && a[i].is("sql_mode") && a[i + 1].sym('=') && a[i + 2].kind == TTok::Text &&
            a[i + 2].text.isEmpty() && a.size() == i + 3)
            continue;
        if (i >= a.size() || a[i].kind != TTok::Word || !harmlessSetting(a[i].text))
            return atLine(line,
                          QStringLiteral("jest SET %1: program ustawia ze skryptu tylko zmienne skryptu "
                                         "(@nazwa) i ustawienia sesji, które nie zmieniają sposobu "
                                         "czytania poleceń")
                              .arg(i < a.size() ? a[i].text : QString()));
        if (i + 1 >= a.size() || !(a[i + 1].sym('=') || (a[i + 1].sym(':') && a.size() > i + 2)))
            return atLine(line, QStringLiteral("jest SET %1 bez wartości").arg(a[i].text));
    }
    return QString();
}

// Where the table is named: one name of the program's database.
QString ownTable(const TToks& t, qsizetype& i)
{
    if (i >= t.size() || (t[i].kind != TTok::Word && t[i].kind != TTok::Name))
        return atLine(t[0].line, QStringLiteral("jest polecenie bez nazwy tabeli"));
    if (i + 1 < t.size() && t[i + 1].sym('.'))
        return atLine(t[i].line, QStringLiteral("jest tabela %1.%2 spoza bazy programu")
                                     .arg(t[i].text, i + 2 < t.size() ? t[i + 2].text : QString()));
    ++i;
    return QString();
}

// Table options as the program's tables have them, from I to the end or to
// the SELECT that fills the table.
QString tableOptions(const TToks& t, qsizetype i)
{
    while (i < t.size()) {
        const TTok& o = t[i];
        if (o.sym(',') || o.is("DEFAULT")) {
            ++i;
            continue;
        }
        if (isOneOf(o, {"SELECT", "AS", "IGNORE", "REPLACE"}) || o.sym('(')) return QString();
        qsizetype value = i + 1;
        if (o.is("CHARACTER") && value < t.size() && t[value].is("SET"))
            ++value;
        else if (!isOneOf(o, {"ENGINE", "CHARSET", "COLLATE", "AUTO_INCREMENT", "COMMENT", "ROW_FORMAT"}))
            return atLine(o.line,
                          QStringLiteral("jest opcja tabeli %1: program zakłada tabele tylko z opcjami "
                                         "swoich tabel (ENGINE=InnoDB, zestaw znaków, porównywanie, "
                                         "AUTO_INCREMENT, COMMENT, ROW_FORMAT)")
                              .arg(o.text));
        if (value < t.size() && t[value].sym('=')) ++value;
        if (value >= t.size())
            return atLine(o.line, QStringLiteral("jest opcja %1 bez wartości").arg(o.text));
        i = value + 1;
    }
    return QString();
}

// What no CREATE or ALTER may hold anywhere: a table's files in a folder of
// choice, partitions (which take folders too), tablespaces, another engine.
QString ddlWords(const TToks& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        const TTok& w = t[i];
        if (isOneOf(w, {"DIRECTORY", "PARTITION", "PARTITIONS", "TABLESPACE", "DISCARD", "IMPORT", "UNION",
                        "CONNECTION"}))
            return atLine(w.line,
                          QStringLiteral("jest %1 w definicji tabeli: program nie zakłada tabel z plikami "
                                         "w wybranym folderze, partycjami ani przestrzeniami tabel")
                              .arg(w.text.toUpper()));
        if (w.is("ENGINE")) {
            qsizetype v = i + 1;
            if (v < t.size() && t[v].sym('=')) ++v;
            if (v >= t.size() || t[v].sym('(') ||
                t[v].text.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive))
                return atLine(w.line, QStringLiteral("jest ENGINE=%1: tabele programu są tylko InnoDB")
                                          .arg(v < t.size() ? t[v].text : QString()));
        }
    }
    return QString();
}

QString createStatement(const TToks& t)
{
    if (const QString why = ddlWords(t); !why.isEmpty()) return why;
    qsizetype i = 1;
    if (i + 1 < t.size() && t[i].is("OR") && t[i + 1].is("REPLACE")) i += 2;
    if (i < t.size() && t[i].is("TEMPORARY")) ++i;
    if (i < t.size() && t[i].is("TABLE")) {
        ++i;
        if (i + 2 < t.size() && t[i].is("IF") && t[i + 1].is("NOT") && t[i + 2].is("EXISTS")) i += 3;
        if (const QString why = ownTable(t, i); !why.isEmpty()) return why;
        if (i < t.size() && t[i].is("LIKE")) {
            ++i;
            if (const QString why = ownTable(t, i); !why.isEmpty()) return why;
            return i == t.size() ? QString()
                                 : atLine(t[i].line, QStringLiteral("jest tekst po CREATE TABLE ... LIKE"));
        }
        if (i < t.size() && t[i].sym('(')) {
            int depth = 0;
            for (; i < t.size(); ++i) {
                if (t[i].sym('(')) ++depth;
                if (t[i].sym(')') && --depth == 0) break;
            }
            ++i;
        }
        return tableOptions(t, i);
    }
    if (i < t.size() && isOneOf(t[i], {"UNIQUE", "FULLTEXT", "SPATIAL"})) ++i;
    if (i < t.size() && t[i].is("INDEX")) {
        for (; i < t.size(); ++i)
            if (t[i].is("ON")) {
                ++i;
                return ownTable(t, i);
            }
        return atLine(t[0].line, QStringLiteral("jest CREATE INDEX bez tabeli"));
    }
    return atLine(t[0].line,
                  QStringLiteral("jest CREATE %1: program zakłada ze skryptu tylko tabele i indeksy")
                      .arg(i < t.size() ? t[i].text : QString()));
}

QString alterStatement(const TToks& t)
{
    if (const QString why = ddlWords(t); !why.isEmpty()) return why;
    qsizetype i = 1;
    while (i < t.size() && isOneOf(t[i], {"ONLINE", "IGNORE"}))
        ++i;
    if (i >= t.size() || !t[i].is("TABLE"))
        return atLine(t[0].line, QStringLiteral("jest ALTER %1: program zmienia ze skryptu tylko tabele")
                                     .arg(i < t.size() ? t[i].text : QString()));
    ++i;
    if (i + 1 < t.size() && t[i].is("IF") && t[i + 1].is("EXISTS")) i += 2;
    if (const QString why = ownTable(t, i); !why.isEmpty()) return why;
    for (const TToks& spec : splitAtCommas(t, i)) {
        if (spec.isEmpty()) continue;
        // The table's new name: in the program's database too.
        if (spec[0].is("RENAME") && spec.size() > 1 && !isOneOf(spec[1], {"COLUMN", "INDEX", "KEY"})) {
            qsizetype n = spec[1].is("TO") || spec[1].is("AS") ? 2 : 1;
            TToks named{t[0]};
            named.append(spec);
            ++n;
            if (const QString why = ownTable(named, n); !why.isEmpty()) return why;
            if (n != named.size()) return atLine(named[n].line, QStringLiteral("jest tekst po RENAME TO"));
            continue;
        }
        if (isOneOf(spec[0], {"ADD", "DROP", "MODIFY", "CHANGE", "ALTER", "RENAME", "ORDER", "CONVERT",
                              "FORCE", "ALGORITHM", "LOCK", "DISABLE", "ENABLE"}))
            continue;
        if (const QString why = tableOptions(spec, 0); !why.isEmpty()) return why;
    }
    return QString();
}

QString dropStatement(const TToks& t)
{
    qsizetype i = 1;
    if (i < t.size() && t[i].is("TEMPORARY")) ++i;
    if (i < t.size() && isOneOf(t[i], {"TABLE", "TABLES"})) {
        ++i;
        if (i + 1 < t.size() && t[i].is("IF") && t[i + 1].is("EXISTS")) i += 2;
        for (;;) {
            if (const QString why = ownTable(t, i); !why.isEmpty()) return why;
            if (i < t.size() && t[i].sym(',')) {
                ++i;
                continue;
            }
            break;
        }
        if (i < t.size() && isOneOf(t[i], {"RESTRICT", "CASCADE"})) ++i;
        return i == t.size() ? QString() : atLine(t[i].line, QStringLiteral("jest tekst po DROP TABLE"));
    }
    if (i < t.size() && t[i].is("INDEX")) {
        for (; i < t.size(); ++i)
            if (t[i].is("ON")) {
                ++i;
                return ownTable(t, i);
            }
        return atLine(t[0].line, QStringLiteral("jest DROP INDEX bez tabeli"));
    }
    return atLine(t[0].line, QStringLiteral("jest DROP %1: program usuwa ze skryptu tylko tabele i indeksy")
                                 .arg(i < t.size() ? t[i].text : QString()));
}

// The client's own commands: no server statement starts with them.
bool clientCommand(const TTok& t)
{
    return isOneOf(t, {"DELIMITER", "SOURCE",          "SYSTEM",  "USE",  "CONNECT",
                       "CHARSET",   "PAGER",           "NOPAGER", "TEE",  "NOTEE",
                       "EDIT",      "PRINT",           "PROMPT",  "QUIT", "EXIT",
                       "REHASH",    "STATUS",          "EGO",     "GO",   "WARNINGS",
                       "NOWARNING", "RESETCONNECTION", "HELP",    "CLEAR"});
}

QString recognise(const TToks& t)
{
    const TTok& first = t[0];
    // Nothing may write or read a file on the database host.
    // A name in backquotes before "(" is a call to the function of that name
    // all the same: it is compared as a word.
    for (qsizetype i = 0; i < t.size(); ++i) {
        TTok w = t[i];
        if (w.kind == TTok::Name && i + 1 < t.size() && t[i + 1].sym('(')) w.kind = TTok::Word;
        if (isOneOf(w, {"OUTFILE", "DUMPFILE", "DIRECTORY", "LOAD_FILE"}))
            return atLine(w.line, QStringLiteral("jest %1: skrypt nie czyta pliku ani nie zapisuje pliku na "
                                                 "serwerze bazy danych")
                                      .arg(w.text.toUpper()));
    }
    if (isOneOf(first, {"INSERT", "REPLACE", "UPDATE", "DELETE", "SELECT"})) return QString();
    if (first.is("SET")) return setStatement(t);
    if (first.is("CREATE")) return createStatement(t);
    if (first.is("ALTER")) return alterStatement(t);
    if (first.is("DROP")) return dropStatement(t);
    if (clientCommand(first))
        return atLine(
            first.line,
            QStringLiteral("jest %1, polecenie programu mariadb, nie serwera: program wykonuje skrypt "
                           "sam i takich poleceń nie zna (procedur i wyzwalaczy ze skryptu nie "
                           "zakłada)")
                .arg(first.text.toUpper()));
    return atLine(
        first.line,
        QStringLiteral("jest polecenie %1, które nie należy do tych, które program wykonuje ze skryptu "
                       "(INSERT, REPLACE, UPDATE, DELETE, SELECT, SET, CREATE/ALTER/DROP "
                       "TABLE, CREATE/DROP INDEX)")
            .arg(first.kind == TTok::Word || first.kind == TTok::Symbol
                     ? first.text
                     : QStringLiteral("zaczynające się od nazwy lub tekstu")));
}

} // namespace outsidesql

QString SplitOutsideSqlScript(const QString& s, QList<TOutsideStatement>& statements)
{
    using namespace outsidesql;
    statements.clear();
    const qsizetype n = s.size();
    QString text; // the open statement as the server gets it
    TToks toks;
    int line = 1, startLine = 0;
    const auto at = [&](qsizetype i) { return i < n ? s.at(i) : QChar(); };
    const auto endStatement = [&]() -> QString {
        if (!toks.isEmpty()) {
            if (const QString why = recognise(toks); !why.isEmpty()) return why;
            statements.append({text.trimmed(), startLine});
        }
        text.clear();
        toks.clear();
        return QString();
    };
    const auto token = [&](TTok::Kind kind, const QString& t) {
        if (toks.isEmpty()) startLine = line;
        toks.append({kind, t, line});
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        if (text.size() > kSqlStatementLimit)
            return atLine(
                startLine,
                QStringLiteral("zaczyna się polecenie dłuższe niż %1 MB").arg(kSqlStatementLimit >> 20));
        if (c == QLatin1Char('\n')) ++line;
        if (c.isSpace() || c.unicode() < 0x20) {
            text += c;
            ++i;
            continue;
        }
        const bool dashes = c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-');
        if (dashes) {
            const QChar after = at(i + 2);
            // "--" starts a comment before a blank or a control character;
            // otherwise the client and the server read it otherwise ("--'").
            if (!after.isNull() && after.unicode() > 0x20)
                return atLine(
                    line, QStringLiteral("jest \"--\" bez odstępu po nim: nie wiadomo, czy to komentarz"));
        }
        if (dashes || c == QLatin1Char('#')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            text += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const int from = line;
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) return atLine(from, QStringLiteral("zaczyna się komentarz /* bez zamknięcia"));
            const QStringView body = QStringView(s).mid(i + 2, end - i - 2);
            // Code to the client or the server, whichever reads it: never run.
            if (body.startsWith(QLatin1Char('!')) || body.startsWith(QLatin1String("M!")) ||
                body.contains(QLatin1String("/*!")) || body.contains(QLatin1String("/*M!")))
                return atLine(from,
                              QStringLiteral("jest komentarz wykonywalny /*! ... */: program nie wykonuje "
                                             "tekstu z komentarzy"));
            line += int(body.count(QLatin1Char('\n')));
            text += QLatin1Char(' ');
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('\\'))
            return atLine(line, QStringLiteral("jest \"\\%1\" poza cudzysłowem, polecenie programu mariadb: "
                                               "program go nie wykonuje")
                                    .arg(at(i + 1)));
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const int from = line;
            qsizetype j = i + 1;
            QString content;
            bool closed = false;
            while (j < n) {
                const QChar d = s.at(j);
                if (d == QLatin1Char('\n')) ++line;
                if (d == QLatin1Char('\\') && c != QLatin1Char('`') && j + 1 < n) {
                    if (s.at(j + 1) == QLatin1Char('\n')) ++line;
                    content += d;
                    content += s.at(j + 1);
                    j += 2;
                    continue;
                }
                if (d == c) {
                    if (at(j + 1) == c) {
                        content += d;
                        content += d;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                content += d;
                ++j;
            }
            if (!closed) return atLine(from, QStringLiteral("zaczyna się %1 bez zamknięcia").arg(c));
            if (toks.isEmpty()) startLine = from;
            toks.append({c == QLatin1Char('`') ? TTok::Name : TTok::Text, content, from});
            text += QStringView(s).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (const QString why = endStatement(); !why.isEmpty()) return why;
            ++i;
            continue;
        }
        if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(s.at(j)))
                ++j;
            token(TTok::Word, s.mid(i, j - i));
            text += QStringView(s).mid(i, j - i);
            i = j;
            continue;
        }
        token(TTok::Symbol, QString(c));
        text += c;
        ++i;
    }
    // The last statement may end without ";", as the client runs it.
    return endStatement();
}

QString ReadOutsideSqlScript(const QString& fileName, QList<TOutsideStatement>& statements, bool* readFailed)
{
    if (readFailed) *readFailed = false;
    statements.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (readFailed) *readFailed = true;
        return QString();
    }
    // Read to its end as it is now, once: what is split is what runs.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (readFailed) *readFailed = true;
        return QString();
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString notText = QStringLiteral("wiersz %1 nie jest tekstem UTF-8 (plik w innym kodowaniu, np. "
                                           "UTF-16): plik nie został wykonany");
    // No text of a script holds a NUL: UTF-16 does on every ASCII character.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return notText.arg(bytes.left(nul).count('\n') + 1);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        int number = 0;
        for (const QByteArray& line : bytes.split('\n')) {
            ++number;
            QStringDecoder one(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            (void)one.decode(line);
            if (one.hasError()) return notText.arg(number);
        }
        return notText.arg(1);
    }
    return SplitOutsideSqlScript(text, statements);
}

QString RunOutsideStatements(TDedicatedSession& session, const QList<TOutsideStatement>& statements,
                             const std::function<void()>& tick)
{
    using outsidesql::atLine;
    // The quotes are read as the grammar read them: a backslash escapes, ""
    // is a text. A script cannot change this (SET sql_mode is refused).
    session.ExecQueryNoParamCheck(QStringLiteral("SET SESSION sql_mode=''"));
    TTransactionGuard guard(&session);
    for (const TOutsideStatement& st : statements) {
        try {
            session.ExecQueryNoParamCheck(st.text);
        } catch (const EDatabaseError& e) {
            return atLine(st.line, QStringLiteral("serwer odmówił: ") + QString::fromUtf8(e.what()));
        }
        if (tick) tick();
    }
    guard.commit();
    return QString();
}
