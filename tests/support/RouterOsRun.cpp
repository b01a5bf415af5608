#include "tests/support/RouterOsRun.h"

#include <QRegularExpression>

namespace {

// The text of a quoted word with its escapes undone.
QString unquoted(const QString& word)
{
    QString out;
    for (qsizetype i = 1; i + 1 < word.size(); ++i) {
        QChar c = word[i];
        if (c == u'\\' && i + 2 < word.size()) {
            c = word[++i];
            if (c == u'n')
                c = u'\n';
            else if (c == u'r')
                c = u'\r';
            else if (c == u't')
                c = u'\t';
            else if (c == u'_')
                c = u' ';
        }
        out += c;
    }
    return out;
}

// The commands of code: split at ";" and line ends outside quotes and brackets.
QList<QStringList> commandsOf(const QString& code)
{
    QList<QStringList> commands;
    QStringList words;
    QString word;
    int depth = 0;
    bool quoted = false, comment = false;
    const auto endWord = [&] {
        if (!word.isEmpty()) words << word;
        word.clear();
    };
    const auto endCommand = [&] {
        endWord();
        if (!words.isEmpty()) commands << words;
        words.clear();
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (comment) {
            if (c == u'\n' || c == u'\r') comment = false;
            continue;
        }
        if (quoted) {
            word += c;
            if (c == u'\\' && i + 1 < code.size())
                word += code[++i];
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (depth == 0 && words.isEmpty() && word.isEmpty() && c == u'#') {
            comment = true;
            continue;
        }
        if (c == u'"') quoted = true;
        if (c == u'[' || c == u'{' || c == u'(') ++depth;
        if ((c == u']' || c == u'}' || c == u')') && depth > 0) --depth;
        if (depth == 0 && (c == u';' || c == u'\n' || c == u'\r')) {
            endCommand();
            continue;
        }
        if (depth == 0 && (c == u' ' || c == u'\t')) {
            endWord();
            continue;
        }
        word += c;
    }
    endCommand();
    return commands;
}

void run(const QString& code, QStringList& out, int depth);

// A word that holds code: a block, a command's value, a script's text.
void runWord(const QString& word, bool script, QStringList& out, int depth)
{
    if (word.isEmpty() || depth > 8) return;
    if (word.startsWith(u'[') || word.startsWith(u'{') || (word.startsWith(u'(') && !script))
        run(word.mid(1, word.size() - 2), out, depth + 1);
    else if (script && word.startsWith(u'('))
        runWord(word.mid(1, word.size() - 2).trimmed(), true, out, depth + 1);
    else if (script && word.startsWith(u'"'))
        run(unquoted(word), out, depth + 1);
    else if (script)
        run(word, out, depth + 1);
}

void run(const QString& code, QStringList& out, int depth)
{
    static const QRegularExpression key(QStringLiteral("^([A-Za-z][A-Za-z0-9_-]*)=(.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression scriptKey(QStringLiteral("^(source|on-.*|.*script|do|else)$"));
    for (const QStringList& words : commandsOf(code)) {
        QStringList path;
        bool named = false;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& w = words[i];
            const auto m = key.match(w);
            if (m.hasMatch()) {
                named = true;
                runWord(m.captured(2), scriptKey.match(m.captured(1)).hasMatch(), out, depth);
                continue;
            }
            // A quoted word past the first is a message or a name: data.
            if (i > 0 && w.startsWith(u'"')) named = true;
            if (!named) path << w;
            const bool runner = i == 1 && (words[0] == u":execute" || words[0] == u":parse");
            runWord(w, runner, out, depth);
        }
        if (!path.isEmpty()) out << path.join(u' ');
    }
}

} // namespace

QStringList RouterOsCommandsRun(const QString& file)
{
    static const QRegularExpression joined(QStringLiteral("\\\\(\\r\\n|\\r|\\n)"));
    QStringList out;
    run(QString(file).replace(joined, QString()), out, 0);
    return out;
}
