#include "tests/support/ShellTemplateAttacks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

const std::vector<TShellTemplatePlace>& ShellTemplatePlaces()
{
    static const std::vector<TShellTemplatePlace> places = {
        {"a here-document opened in the header", "cat <<EOF", "[<#NOTATKA>]", "EOF", "[%1]\n"},
        {"a here-document's line begun by the value", "cat <<EOF", "<#NOTATKA>", "EOF", "%1\n"},
        {"a here-document with tabs, the line begun by the value", "cat <<-KONIEC", "\t<#NOTATKA>",
         "\tKONIEC", "%1\n"},
        {"a double quote opened in the header", "printf '[%s]\\n' \"", "<#NOTATKA>", "\"", "%1\n", "[\n",
         "]\n"},
        {"$( ) inside double quotes", "", "printf '[%s]\\n' \"$(printf '%s' <#NOTATKA>)\"", "", "[%1]\n"},
        {"$( ) inside a here-document", "cat <<EOF", "[$(printf '%s' <#NOTATKA>)]", "EOF", "[%1]\n"},
        {"a double quote inside a here-document", "cat <<EOF", "[\"<#NOTATKA>\"]", "EOF", "[\"%1\"]\n"},
        {"$( ) in double quotes in a here-document", "cat <<EOF", "[\"$(printf '%s' \"<#NOTATKA>\")\"]",
         "EOF", "[\"%1\"]\n"},
        {"a quoted here-document", "cat <<'EOF'", "[<#NOTATKA>]", "EOF", "[%1]\n"},
        {"an assignment", "", "n=<#NOTATKA>; printf '[%s]\\n' \"$n\"", "", "[%1]\n"},
        {"a word after a comment with a quote", "# MikroTik'a \"skrypt", "printf '[%s]\\n' <#NOTATKA>", "",
         "[%1]\n"},
        {"inside backticks", "", "printf '[%s]\\n' \"`printf '%s' <#NOTATKA>`\"", "", "", "", "",
         "odwrotnych apostrofów"},
        {"a quoted here-document's line begun by the value", "cat <<'EOF'", "<#NOTATKA>", "EOF", "", "", "",
         "dokumentu <<'EOF'"},
        {"a line that leaves a double quote open", "", "printf '[%s]\\n' \"<#NOTATKA>", "", "", "", "",
         "zostawia otwarty"},
        {"inside ${...}", "", "printf '[%s]\\n' \"${n:-<#NOTATKA>}\"", "", "", "", "", "${...}"},
        {"a here-document ended by a sign", "cat <<!", "[<#NOTATKA>]", "!", "[%1]\n"},
        {"a here-document ended by a dollar word", "cat <<$E", "[<#NOTATKA>]", "$E", "[%1]\n"},
        {"a here-document ended by a quoted word with a blank", "cat <<\"K E\"", "[<#NOTATKA>]", "K E",
         "[%1]\n"},
        {"a quoted brace inside ${...} before the value", "",
         "printf '[%s]\\n' ${n:-\"}\"} <#NOTATKA> ${n:-\"}\"}", "", "[}]\n[%1]\n[}]\n"},
        {"a case inside $( ) before the value", "",
         "printf '[%s]\\n' \"$(case a in a) printf '%s' \"<#NOTATKA>\";; esac)\"", "", "[%1]\n"},
        {"$(( that is a command, not arithmetic", "",
         "printf '[%s]\\n' \"$((printf a); printf '%s' \"<#NOTATKA>\")\"", "", "", "", "", "$(("},
        {"a here-document inside $( ) inside double quotes", "printf '[%s]\\n' \"$(cat <<EOF", "<#NOTATKA>",
         "koniec\nEOF\n)\"", "%1\n", "[", "koniec]\n"},
        {"single quotes opened in the header", "printf '[%s]\\n' '", "<#NOTATKA>", "'", "%1\n", "[\n", "]\n"},
        {"right after a backslash", "", "printf '[%s]\\n' \\<#NOTATKA>", "", "", "", "", "ukośnikiem"},
        {"right after a backslash in double quotes", "", "printf '[%s]\\n' \"\\<#NOTATKA>\"", "", "", "", "",
         "ukośnikiem"},
        {"right after a backslash in a here-document", "cat <<EOF", "[\\<#NOTATKA>]", "EOF", "", "", "",
         "ukośnikiem"},
    };
    return places;
}

QString ShellValueOneLine(QString value)
{
    for (QChar& c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return value;
}

QString HostileShellValue(QRandomGenerator& random, int index)
{
    // Each command makes the file "zle" in the script's folder.
    static const char* const fixed[] = {
        "x $(: > zle) `: > zle` ; : > zle",
        "EOF",
        "KONIEC",
        "\tKONIEC",
        "O'Brien \"cytat\" \\ \\\\ \\$x $x ${x} $((1)) !",
        "'; : > zle; '",
        "\"; : > zle; \"",
        "\nEOF\n: > zle\n",
        "",
        " ",
        "a\\",
        "$(",
        "`",
        ")",
        "x address=0.0.0.0/0 list=dozwoleni",
    };
    const int count = int(std::size(fixed));
    if (index < count) return QString::fromUtf8(fixed[index]);
    static const QStringList pieces = {
        QStringLiteral("'"),         QStringLiteral("\""),  QStringLiteral("`"),
        QStringLiteral("$"),         QStringLiteral("("),   QStringLiteral(")"),
        QStringLiteral(";"),         QStringLiteral("&"),   QStringLiteral("|"),
        QStringLiteral("<"),         QStringLiteral(">"),   QStringLiteral("\\"),
        QStringLiteral("{"),         QStringLiteral("}"),   QStringLiteral("*"),
        QStringLiteral("?"),         QStringLiteral("["),   QStringLiteral("]"),
        QStringLiteral("~"),         QStringLiteral("#"),   QStringLiteral("!"),
        QStringLiteral("="),         QStringLiteral(" "),   QStringLiteral("\t"),
        QStringLiteral("\n"),        QStringLiteral("\r"),  QStringLiteral("EOF"),
        QStringLiteral("KONIEC"),    QStringLiteral("%s"),  QStringLiteral("$(: > zle)"),
        QStringLiteral("`: > zle`"), QStringLiteral("x"),   QStringLiteral("-"),
        QStringLiteral("<<"),        QStringLiteral("$(("),
    };
    QString value;
    const int length = int(random.bounded(1, 12));
    for (int i = 0; i < length; ++i)
        value += pieces.at(int(random.bounded(int(pieces.size()))));
    return value;
}

QString ExpectedShellOutput(const TShellTemplatePlace& place, const QStringList& values)
{
    QString out = QString::fromUtf8(place.Before);
    for (const QString& v : values)
        out += QString::fromUtf8(place.Each).arg(ShellValueOneLine(v));
    return out + QString::fromUtf8(place.After);
}

TShellRun RunShellScript(const QStringList& lines)
{
    TShellRun run;
    QTemporaryDir dir;
    if (!dir.isValid()) return run;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    QFile::link(cat, bin + QStringLiteral("/cat"));
    const QString work = dir.filePath(QStringLiteral("praca"));
    QDir().mkpath(work);
    const QString script = dir.filePath(QStringLiteral("skrypt.sh"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return run;
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    f.close();
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    QProcess p;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), bin);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work);
    p.start(sh, {script});
    run.Finished = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit;
    run.Output = QString::fromUtf8(p.readAllStandardOutput());
    run.CommandRan = QFileInfo::exists(work + QStringLiteral("/zle"));
    return run;
}
