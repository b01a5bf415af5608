#include "tests/support/RouterOsGrammar.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The words of a command: blanks separate them outside quotes and brackets.
QString words(const QString& text, QStringList& out)
{
    QString word;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            word += c;
            if (c == QLatin1Char('\\')) {
                if (++i >= text.size()) return QStringLiteral("escape at the end");
                word += text.at(i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            }
            continue;
        }
        if (c < QLatin1Char(' ')) return QStringLiteral("control character outside quotes");
        if (c == QLatin1Char('"')) quoted = true;
        if (c == QLatin1Char('[') || c == QLatin1Char('{')) ++depth;
        if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth < 0) return QStringLiteral("closing bracket without an opening one");
        }
        if (c == QLatin1Char(' ') && depth == 0) {
            if (word.isEmpty()) return QStringLiteral("two blanks");
            out << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (quoted) return QStringLiteral("unterminated quote");
    if (depth != 0) return QStringLiteral("unbalanced brackets");
    if (!word.isEmpty()) out << word;
    return QString();
}

QString valueGrammar(const QString& value)
{
    if (value.isEmpty()) return QStringLiteral("empty value");
    if (value.startsWith(QLatin1Char('['))) {
        if (!value.endsWith(QLatin1Char(']'))) return QStringLiteral("text after a bracket");
        return RouterOsGrammar(value.mid(1, value.size() - 2));
    }
    if (value.startsWith(QLatin1Char('"'))) {
        static const QRegularExpression quoted(
            QStringLiteral(R"(^"([^"\\$]|\\[\\"$?nrt_]|\\[0-9A-F]{2})*"$)"));
        return quoted.match(value).hasMatch() ? QString() : QStringLiteral("bad quoted value ") + value;
    }
    static const QRegularExpression plain(QStringLiteral(R"(^[^\s"'$\[\]{}();=\\?#`]+$)"));
    return plain.match(value).hasMatch() ? QString() : QStringLiteral("bad plain value ") + value;
}

} // namespace

QString RouterOsGrammar(const QString& line)
{
    QStringList w;
    const QString split = words(line, w);
    if (!split.isEmpty()) return split;
    if (w.isEmpty()) return QStringLiteral("empty command");
    if (w.first() == QLatin1String(":foreach") || w.first() == QLatin1String(":if")) return QString();
    static const QRegularExpression pathWord(QStringLiteral("^[a-z][a-z-]*$"));
    // "[find dynamic]", "[find name="1_16"]": a find at the path of the command around it, with
    // flags or key=value conditions.
    if (w.first() == QLatin1String("find")) {
        for (qsizetype i = 1; i < w.size(); ++i) {
            if (pathWord.match(w.at(i)).hasMatch()) continue;
            static const QStringList findKeys{QStringLiteral("name"), QStringLiteral("comment"),
                                              QStringLiteral("list"), QStringLiteral("address")};
            const qsizetype eq = w.at(i).indexOf(QLatin1Char('='));
            if (eq <= 0 || !findKeys.contains(w.at(i).left(eq)))
                return QStringLiteral("not a flag or condition: ") + w.at(i);
            const QString value = valueGrammar(w.at(i).mid(eq + 1));
            if (!value.isEmpty()) return value;
        }
        return QString();
    }
    if (!w.first().startsWith(QLatin1Char('/')) || !pathWord.match(w.first().mid(1)).hasMatch())
        return QStringLiteral("no command path");
    qsizetype i = 1;
    while (i < w.size() && pathWord.match(w.at(i)).hasMatch() && w.at(i) != QLatin1String("add") &&
           w.at(i) != QLatin1String("set") && w.at(i) != QLatin1String("remove") &&
           w.at(i) != QLatin1String("find"))
        ++i;
    if (i >= w.size()) return QStringLiteral("no command");
    // "set" changes the item named next; without one RouterOS stops the script.
    if (w.at(i) == QLatin1String("set") && (i + 1 >= w.size() || (w.at(i + 1).contains(QLatin1Char('=')) &&
                                                                  !w.at(i + 1).startsWith(QLatin1Char('[')))))
        return QStringLiteral("set without an item");
    ++i;
    static const QRegularExpression key(QStringLiteral("^[a-z][a-z-]*$"));
    for (; i < w.size(); ++i) {
        const QString& word = w.at(i);
        if (word.startsWith(QLatin1Char('['))) {
            const QString inner = valueGrammar(word);
            if (!inner.isEmpty()) return inner;
            continue;
        }
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq <= 0 || !key.match(word.left(eq)).hasMatch()) return QStringLiteral("not key=value: ") + word;
        const QString value = valueGrammar(word.mid(eq + 1));
        if (!value.isEmpty()) return value;
    }
    return QString();
}

QString RouterOsValueText(const QString& word)
{
    if (!word.startsWith(QLatin1Char('"'))) return word;
    const QString text = word.mid(1, word.size() - 2);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) ++i;
        out += text.at(i);
    }
    return out;
}
