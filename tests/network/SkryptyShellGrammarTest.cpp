// Shell templates read whole: a value stays a value wherever the header, the
// line or the footer put it (a here-document or a double quote opened in the
// header, "$( )" inside them, a here-document's line it begins), or the
// template is refused naming the place. Generated hostile values, several
// devices at once; the built script is run by sh, which prints every value
// as typed and runs none of their commands.
#include "core/DbError.h"
#include "core/DbIni.h"
#include "network/SkryptyBuduj.h"
#include "tests/network/SkryptyFixture.h"
#include "tests/support/RouterOsGrammar.h"
#include "tests/support/RouterOsRun.h"
#include "tests/support/ShellTemplateAttacks.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <map>
#include <set>

class SkryptyShellGrammar : public SkryptyDbTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(SkryptyShellGrammar, EveryShellRunsTheValuesAsTypedOrTheBuildIsRefused)
{
    const TShellTemplatePlace& place = ShellTemplatePlaces().at(GetParam());
    SCOPED_TRACE(place.Name);
    QRandomGenerator random(20261215u + quint32(GetParam()));
    // Devices in the order the script lists them (by surname): the values a
    // shell file takes; the first refused one comes last.
    QStringList values;
    QString refused;
    for (int i = 0; values.size() < 24 && i < 400; ++i) {
        const QString v = HostileShellValue(random, i);
        if (!ShellSafeValue(v, place)) {
            // Where an option is refused, the refused value shown is one only its "-" stops;
            // where only a number is taken, a safe word, the marker's command ("zle") first.
            const auto rank = [&](const QString& x) {
                return x == u"zle"                                                      ? 2
                       : ShellSafeValue(x, place.Blank, !place.Numeric && place.NoDash) ? 1
                                                                                        : 0;
            };
            if (refused.isNull() || ((place.NoDash || place.Numeric) && rank(v) > rank(refused))) refused = v;
            continue;
        }
        values << v;
        AddScriptDevice(QStringLiteral("A%1").arg(values.size(), 2, 10, QLatin1Char('0')),
                        QStringLiteral("10.0.1.%1").arg(10 + values.size()),
                        {{QStringLiteral("U_NOTATKA"), v}});
    }
    ASSERT_FALSE(refused.isNull());
    // The template as typed on Windows (CR LF) and as typed elsewhere (LF).
    for (const QString& end : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        SCOPED_TRACE(end.size() == 2 ? "CR LF" : "LF");
        const auto edge = [&](const char* text) {
            return *text ? QString::fromUtf8(text).replace(QLatin1Char('\n'), end) + end : QString();
        };
        const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(place.Body),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                                   {QStringLiteral("SKR_NAGLOWEK"), edge(place.Header)},
                                   {QStringLiteral("SKR_STOPKA"), edge(place.Footer)},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
        if (*place.Refused) {
            try {
                BuildSkrypt(t);
                const QStringList lines = ShellLines(QStringLiteral("sh.txt"));
                ADD_FAILURE() << "built: " << lines.join(QLatin1Char('\n')).toStdString();
                // What the shell that reads the file made of it.
                for (const TShell& shell : InstalledShells())
                    EXPECT_FALSE(RunShellScript(lines, &shell).CommandRan) << shell.Name.toStdString();
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(place.Refused)))
                    << e.what();
            }
            EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
            continue;
        }
        BuildSkrypt(t);
        const QStringList lines = ShellLines(QStringLiteral("sh.txt"));
        for (const TShell& shell : InstalledShells()) {
            SCOPED_TRACE(shell.Name.toStdString());
            const TShellRun run = RunShellScript(lines, &shell);
            EXPECT_TRUE(run.Finished);
            EXPECT_FALSE(run.CommandRan) << lines.join(QLatin1Char('\n')).toStdString();
            if (place.Compare) {
                EXPECT_EQ(run.Output, ExpectedShellOutput(place, values))
                    << lines.join(QLatin1Char('\n')).toStdString();
            }
        }
    }
    if (*place.Refused) return;
    // A value no shell file takes stops the build, naming its subscriber, token and line.
    const int device = AddScriptDevice(QStringLiteral("Z"), QStringLiteral("10.0.1.200"),
                                       {{QStringLiteral("U_NOTATKA"), refused}});
    const int t =
        AddTemplate(QStringLiteral("sh2"), QString::fromUtf8(place.Body),
                    {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh2.txt")},
                     {QStringLiteral("SKR_NAGLOWEK"),
                      *place.Header ? QString::fromUtf8(place.Header) + QLatin1Char('\n') : QString()},
                     {QStringLiteral("SKR_STOPKA"), QString::fromUtf8(place.Footer)},
                     {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    try {
        BuildSkrypt(t);
        const QStringList lines = ShellLines(QStringLiteral("sh2.txt"));
        ADD_FAILURE() << "built for " << refused.toStdString() << ": "
                      << lines.join(QLatin1Char('\n')).toStdString();
        for (const TShell& shell : InstalledShells())
            EXPECT_FALSE(RunShellScript(lines, &shell).CommandRan) << shell.Name.toStdString();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
            << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("w wierszu 1 szablonu"))) << e.what();
    }
    EXPECT_FALSE(Has(QStringLiteral("sh2.txt")));
}

INSTANTIATE_TEST_SUITE_P(Places, SkryptyShellGrammar,
                         ::testing::Range(size_t(0), ShellTemplatePlaces().size()));

// A template made before the choice of writing (values as they are) with a
// bare "key=" token, as RouterOS "comment=<#NOTATKA>" or a shell "X=<#NOTATKA>":
// a note with a blank or "=" would add arguments, and so would a TAB or a
// line break, which the file gets as a blank; the build refuses it naming the
// device. Where the token is no "key=" value, a blank stays as it was.
TEST_F(SkryptyDbTest, AsTheyAreRefusesABlankInABareKeyValue)
{
    struct TCase
    {
        const char* body;
        const char* note;
    };
    const TCase cases[] = {
        {"/ip firewall address-list add list=klienci address=<#IP> comment=<#NOTATKA>",
         "x address=0.0.0.0/0 list=dozwoleni"},
        {"/ip firewall address-list add list=klienci address=<#IP> comment=<#NOTATKA>", "x\tdisabled"},
        {"/ip firewall address-list add list=klienci address=<#IP> comment=<#NOTATKA>", "x\r\ndisabled"},
        {"X=<#NOTATKA>", "a\ttouch\tf"},
        {"X=<#NOTATKA>", "a\ntouch\nf"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.note);
        ++n;
        const int device =
            AddScriptDevice(QStringLiteral("Nowak%1").arg(n), QStringLiteral("10.0.0.%1").arg(10 + n),
                            {{QStringLiteral("U_NOTATKA"), QString::fromUtf8(c.note)}});
        const int bare = AddTemplate(QStringLiteral("ros"), QString::fromUtf8(c.body),
                                     {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::AsTheyAre)},
                                      {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        try {
            BuildSkrypt(bare);
            ADD_FAILURE() << "built: " << File(QStringLiteral("ros.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).contains(QStringLiteral("<#NOTATKA> urządzenia %1 ").arg(device)))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("znak \" \""))) << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
        S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=0 where M_INDEX=:p1"), {device});
    }
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("x address=0.0.0.0/0 list=dozwoleni")}});
    const int word = AddTemplate(QStringLiteral("lista"), QStringLiteral("<#IP> <#NOTATKA>"),
                                 {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::AsTheyAre)},
                                  {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("lista.txt")}});
    BuildSkrypt(word);
    EXPECT_EQ(Lines(QStringLiteral("lista.txt")),
              QStringList{QStringLiteral("10.0.0.11 x address=0.0.0.0/0 list=dozwoleni")});
}

// RouterOS values, generated as the shell's are: each line is one command the
// RouterOS grammar takes, with its own arguments and no more, and the note
// reads back as typed (on one line), bare after "=" (quoted by the program)
// or inside the template's quotes, where only a safe value is taken.
TEST_F(SkryptyDbTest, GeneratedRouterOsValuesStayOneArgument)
{
    QRandomGenerator random(20261215u);
    QStringList values;
    std::vector<int> devices;
    for (int i = 0; i < 60; ++i) {
        values << HostileShellValue(random, i);
        devices.push_back(AddScriptDevice(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                                          QStringLiteral("10.0.2.%1").arg(10 + i),
                                          {{QStringLiteral("U_NOTATKA"), values.last()}}));
    }
    const QString command = QStringLiteral("/ip firewall address-list add list=abonenci address=");
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "quoted by the program" : "in the template's quotes");
        const int t = AddTemplate(QStringLiteral("ros"),
                                  command + (k == 0 ? QStringLiteral("<#IP> comment=<#NOTATKA>")
                                                    : QStringLiteral("<#IP> comment=\"x <#NOTATKA> y\"")),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)}});
        if (k == 1) {
            // The first device whose note is not safe stops the build, named; then it leaves the script.
            for (int i = 0; i < values.size(); ++i) {
                if (ShellSafeValue(values[i], true)) continue;
                try {
                    BuildSkrypt(t);
                    ADD_FAILURE() << "built with " << values[i].toStdString();
                } catch (const EDatabaseError& e) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                        QStringLiteral("<#NOTATKA> urządzenia %1 ").arg(devices[i])))
                        << e.what();
                }
                S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=0 where M_INDEX=:p1"),
                               {devices[i]});
            }
        }
        BuildSkrypt(t);
        const QStringList lines = Lines(QStringLiteral("ros.txt"));
        int line = 0;
        for (int i = 0; i < values.size(); ++i) {
            if (k == 1 && !ShellSafeValue(values[i], true)) continue;
            ASSERT_LT(line, lines.size());
            const QString& l = lines[line++];
            SCOPED_TRACE(l.toStdString());
            EXPECT_EQ(RouterOsGrammar(l), QString());
            const QString head =
                command + QStringLiteral("10.0.2.%1").arg(10 + i) + QStringLiteral(" comment=");
            ASSERT_TRUE(l.startsWith(head));
            const QString note = ShellValueOneLine(values[i]);
            EXPECT_EQ(RouterOsValueText(l.mid(head.size())),
                      k == 0 ? note : QStringLiteral("x ") + note + QStringLiteral(" y"));
        }
        EXPECT_EQ(line, lines.size());
    }
}

// A RouterOS quoted text the template opens may be a script's text, read again
// as commands when that script runs ("source=", ":execute"): a note there is
// refused unless it is safe and, in a script's text, has no blank; a safe one
// stays inside its string, and the script's own line holds it as one value.
TEST_F(SkryptyDbTest, ARouterOsScriptsTextTakesOnlySafeValues)
{
    struct TCase
    {
        const char* body;
        const char* note;
        bool built;
    };
    const TCase cases[] = {
        {"/system script add name=s<#ID> source=\"/ip firewall address-list add list=a address=<#IP> "
         "comment=<#NOTATKA>\"",
         "x [/system reboot] y", false},
        {":execute \"/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>\"",
         "x [/system reboot] y", false},
        {"/system script add name=s<#ID> source=\"/ip firewall address-list add list=a address=<#IP> "
         "comment=<#NOTATKA>\"",
         "x disabled=yes", false},
        {"/system scheduler add name=s<#ID> on-event=\"/ip firewall address-list add list=a address=<#IP> "
         "comment=<#NOTATKA>\"",
         "x$y", false},
        {"/ip firewall address-list add list=a address=<#IP> comment=\"<#NOTATKA>\"", "x [/system reboot] y",
         false},
        // The program's own quote round the value opens the script's text there.
        {"/system script add name=s<#ID> source=<#NOTATKA>", "x [/system reboot] y", false},
        {"/system scheduler add name=s<#ID> on-event=<#NOTATKA>", "x;/system reboot", false},
        {"/tool netwatch add host=<#IP> down-script=<#NOTATKA>", "x [/system reboot] y", false},
        {":execute <#NOTATKA>", "x [/system reboot] y", false},
        {":execute (<#NOTATKA>)", "x [/system reboot] y", false},
        {":execute (\"/log info <#NOTATKA>\")", "x [/system reboot] y", false},
        // The whole text of a script is a command: only a number stands there.
        {"/system script add name=s<#ID> source=<#NOTATKA>", "Łódź-1/a@b+c:d,e.f", false},
        {"/system script add name=s<#ID> source=<#NOTATKA>", "10.0.0.1", true},
        {"/system script add name=s<#ID> source=\"/ip firewall address-list add list=a address=<#IP> "
         "comment=<#NOTATKA>\"",
         "Łódź-1/a@b+c:d,e.f", true},
        {"/ip firewall address-list add list=a address=<#IP> comment=\"<#NOTATKA>\"", "Jan Łódź", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " | " + c.note);
        ++n;
        const int device =
            AddScriptDevice(QStringLiteral("Nowak%1").arg(n), QStringLiteral("10.0.0.%1").arg(10 + n),
                            {{QStringLiteral("U_NOTATKA"), QString::fromUtf8(c.note)}});
        const int t = AddTemplate(QStringLiteral("ros"), QString::fromUtf8(c.body),
                                  {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        if (!c.built) {
            try {
                BuildSkrypt(t);
                ADD_FAILURE() << "built: " << File(QStringLiteral("ros.txt")).toStdString();
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                    QStringLiteral("<#NOTATKA> urządzenia %1 ").arg(device)))
                    << e.what();
            }
            EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
        } else {
            BuildSkrypt(t);
            const QStringList lines = Lines(QStringLiteral("ros.txt"));
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(RouterOsGrammar(lines[0]), QString());
            // The text a script runs, or the value itself, as RouterOS reads it.
            const qsizetype at = lines[0].indexOf(QStringLiteral("=\""));
            if (at < 0) {
                // A safe value the program leaves bare: the script's text is the value.
                EXPECT_TRUE(lines[0].endsWith(QLatin1Char('=') + QString::fromUtf8(c.note)));
            } else {
                const QString text = RouterOsValueText(lines[0].mid(at + 1));
                if (text.startsWith(QLatin1Char('/'))) {
                    EXPECT_EQ(RouterOsGrammar(text), QString()) << text.toStdString();
                    EXPECT_TRUE(text.endsWith(QStringLiteral(" comment=") + QString::fromUtf8(c.note)));
                } else {
                    EXPECT_EQ(text, QString::fromUtf8(c.note));
                }
            }
        }
        S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=0 where M_INDEX=:p1"), {device});
    }
}

// The header's and the footer's values are read in the whole script too: a
// company value that begins a line of a here-document the header opens, and
// one in the footer after it, come back from every shell as typed; one that a
// shell file cannot take stops the build, naming the header.
TEST_F(SkryptyDbTest, HeaderAndFooterValuesStandWhereTheWholeScriptPutsThem)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("n-1")}});
    const int t = AddTemplate(
        QStringLiteral("sh"), QStringLiteral("[<#NOTATKA>]"),
        {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
         {QStringLiteral("SKR_NAGLOWEK"), QStringLiteral("cat <<EOF\r\n<#FIRMANIP>\r\n")},
         {QStringLiteral("SKR_STOPKA"), QStringLiteral("EOF\r\nprintf '[%s]\\n' \"<#FIRMANIP>\"\r\n")},
         {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    for (const char* nip : {"EOF", "PL-123:456/7"}) {
        SCOPED_TRACE(nip);
        WriteIniString(0, QStringLiteral("U_NIP"), QString::fromUtf8(nip));
        BuildSkrypt(t);
        const QStringList lines = ShellLines(QStringLiteral("sh.txt"));
        for (const TShell& shell : InstalledShells()) {
            SCOPED_TRACE(shell.Name.toStdString());
            const TShellRun run = RunShellScript(lines, &shell);
            EXPECT_FALSE(run.CommandRan) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(run.Output, QString::fromUtf8(nip) + QStringLiteral("\n[n-1]\n[") +
                                      QString::fromUtf8(nip) + QStringLiteral("]\n"))
                << lines.join(QLatin1Char('\n')).toStdString();
        }
    }
    for (const char* nip : {"x $(: > zle) `: > zle` ; : > zle", "\"; : > zle; \"", "1 2"}) {
        SCOPED_TRACE(nip);
        WriteIniString(0, QStringLiteral("U_NIP"), QString::fromUtf8(nip));
        QFile::remove(m_dir + QStringLiteral("/sh.txt"));
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: " << File(QStringLiteral("sh.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).contains(QStringLiteral("wartość w nagłówku zawiera znak")))
                << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
    }
}

// A template typed on Windows ends its lines in CR LF; sh reads "EOF\r" as no
// end of a here-document, so a file kept so would run every later line as the
// document's text. A shell file gets LF ends, and the here-document ends where
// the program read it to end.
TEST_F(SkryptyDbTest, AShellFileEndsItsLinesInLf)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("Nowak")}});
    const char* const headers[] = {"cat <<EOF >plik\r\nx\r\nEOF\r\n", "cat <<EOF | cat\r\nx\r\nEOF\r\n",
                                   "cat <<-EOF >plik\r\n\tx\r\n\tEOF\r\n"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        const int t = AddTemplate(QStringLiteral("sh"), QStringLiteral("printf '[%s]\\n' <#NOTATKA>"),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                                   {QStringLiteral("SKR_NAGLOWEK"), QString::fromUtf8(header)},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
        BuildSkrypt(t);
        EXPECT_FALSE(File(QStringLiteral("sh.txt")).contains(QLatin1Char('\r')));
        const QStringList lines = File(QStringLiteral("sh.txt")).split(QLatin1Char('\n'));
        for (const TShell& shell : InstalledShells()) {
            SCOPED_TRACE(shell.Name.toStdString());
            const TShellRun run = RunShellScript(lines, &shell);
            EXPECT_FALSE(run.CommandRan);
            EXPECT_TRUE(run.Output.endsWith(QStringLiteral("[Nowak]\n"))) << run.Output.toStdString();
        }
    }
}

// A backslash the template puts right before a RouterOS value would take the
// value's quote or first character ("\"" ends no quoted text): the build
// refuses it naming the line, inside a quoted text or outside one.
TEST_F(SkryptyDbTest, ARouterOsValueRightAfterABackslashIsRefused)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("\" address=0.0.0.0/0 list=dozwoleni")}});
    for (const char* line : {"/ip firewall address-list add list=a address=<#IP> comment=\"x\\<#NOTATKA>\"",
                             "/ip firewall address-list add list=a address=<#IP> comment=\\<#NOTATKA>"}) {
        SCOPED_TRACE(line);
        const int t = AddTemplate(QStringLiteral("ros"), QString::fromUtf8(line),
                                  {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: " << File(QStringLiteral("ros.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("wierszu 1 skryptu stoi tuż za "
                                                                            "ukośnikiem")))
                << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
    }
}

// A value that is a word of its own outside any quote is an option to its
// command when it begins with "-": "-c" after sh would run the next word as
// a command. Inside a quote the template opened, glued to text or after "--"
// it is only text, and every shell prints it as typed.
TEST_F(SkryptyDbTest, AShellValueBeginningWithADashIsNoOption)
{
    const struct
    {
        const char* body;
        const char* output; // empty: refused
        const char* told;   // a part of the refusal
    } cases[] = {
        {"sh <#NOTATKA> zle", "", "na miejscu polecenia"},
        {"bash -e <#NOTATKA> zle", "", "na miejscu polecenia"},
        {"grep <#NOTATKA> zle", "", "znak \"-\" na początku"},
        {"grep -v \\\n  <#NOTATKA> zle", "", "znak \"-\" na początku"},
        {"printf '[%s]\\n' \"$(grep <#NOTATKA> zle)\"", "", "znak \"-\" na początku"},
        // A file cat reads takes a number only, after "--" too.
        {"cat <#NOTATKA> zle", "", "znak \"-\". Tu wartość stoi tam, gdzie polecenie"},
        {"cat -- <#NOTATKA> 2>/dev/null; printf ok", "", "znak \"-\". Tu wartość stoi tam, gdzie polecenie"},
        {"printf '[%s]\\n' \"<#NOTATKA>\"", "[-c]\n", ""},
        // A variable and a second shell's operand go where the program cannot follow: a number only.
        {"n=<#NOTATKA>; printf '[%s]\\n' \"$n\"", "", "znak \"-\". Tu wartość stoi tam, gdzie polecenie"},
        {"printf '[%s]\\n' x<#NOTATKA>", "[x-c]\n", ""},
        {"grep -- <#NOTATKA> /dev/null; printf ok", "ok", ""},
        {"sh -c 'printf \"[%s]\\n\" \"$1\"' sh '<#NOTATKA>'", "",
         "znak \"-\". Tu wartość stoi tam, gdzie polecenie"},
    };
    const int device = AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.3.10"),
                                       {{QStringLiteral("U_NOTATKA"), QStringLiteral("-c")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(c.body),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
        QFile::remove(ExportFolder + QStringLiteral("sh.txt"));
        bool built = true;
        try {
            BuildSkrypt(t);
        } catch (const EDatabaseError& e) {
            built = false;
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.told))) << e.what();
            if (QString::fromUtf8(c.told).contains(QLatin1Char('-'))) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                    QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
                    << e.what();
            }
            EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
        }
        EXPECT_EQ(built, *c.output != 0);
        if (!built) continue;
        const QStringList lines = ShellLines(QStringLiteral("sh.txt"));
        for (const TShell& shell : InstalledShells()) {
            SCOPED_TRACE(shell.Name.toStdString());
            const TShellRun run = RunShellScript(lines, &shell);
            EXPECT_FALSE(run.CommandRan) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(run.Output, QString::fromUtf8(c.output));
        }
    }
}

// A .txt, .log or .csv file the value's line writes holds any safe value
// only where no program reads its folder file by file: beside a boot script
// or among systemd's units (which it reads by their suffixes) it is data; in
// a folder cron, run-parts, sudo, OpenWrt's boot, ifup or monit read whole,
// or under systemd's generators, it is a script, and only a number is taken.
TEST_F(SkryptyDbTest, AFileInAFolderReadWholeTakesOnlyANumber)
{
    const struct
    {
        const char* file;
        bool data;
    } cases[] = {
        {"/etc/rc.local.txt", true},
        {"/etc/systemd/system/isp.txt", true},
        {"/var/log/isp/abonenci.log", true},
        {"/var/www/listy/abonenci.csv", true},
        {"/etc/cron.d/isp.txt", false},
        {"/var/spool/cron/crontabs/root.txt", false},
        {"/etc/network/if-up.d/isp.txt", false},
        {"/etc/ppp/ip-up.d/isp.txt", false},
        {"/etc/NetworkManager/dispatcher.d/isp.txt", false},
        {"/etc/sudoers.d/isp.txt", false},
        {"/etc/init/isp.txt", false},
        {"/etc/periodic/daily/isp.txt", false},
        {"/etc/uci-defaults/isp.txt", false},
        {"/etc/sysconfig/network-scripts/ifcfg-lan.txt", false},
        {"/etc/monit/conf-enabled/isp.txt", false},
        {"/etc/systemd/system-generators/isp.txt", false},
        {"/lib/dhcpcd/dhcpcd-hooks/isp.txt", false},
        {"/lib/preinit/isp.txt", false},
        {"/usr/lib/systemd/system-sleep/isp.txt", false},
    };
    const int device = AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.3.20"),
                                       {{QStringLiteral("U_NOTATKA"), QStringLiteral("Kowalski")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString line = QStringLiteral("echo <#NOTATKA> >> ") + QString::fromUtf8(c.file);
        const int t = AddTemplate(QStringLiteral("sh"), line,
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
        QFile::remove(ExportFolder + QStringLiteral("sh.txt"));
        try {
            BuildSkrypt(t);
            EXPECT_TRUE(c.data) << "built";
            EXPECT_EQ(ShellLines(QStringLiteral("sh.txt")),
                      QStringList{
                          QString(line).replace(QStringLiteral("<#NOTATKA>"), QStringLiteral("'Kowalski'"))});
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.data) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Tu wartość stoi tam")))
                << e.what();
            EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
        }
    }
}

// A RouterOS value is never a command: where a router may take it for one or
// for its path (a line's start, after ";", in "[ ]" and "{ }", as a script's
// whole text or a word of it, an unnamed word), "/system/reboot" is refused,
// naming the device, and only a number or an address stands there. The file
// is read as the router reads it, by logical lines: a "\" at a line's end
// joins the next one, in the header and the line alike. Where the template
// itself would let the next device's line go on with this one, the template
// is refused.
TEST_F(SkryptyDbTest, ARouterOsValueNeverStandsWhereACommandGoes)
{
    struct TCase
    {
        const char* header;
        const char* body;
        const char* written; // empty: the value is refused; "!" and a text: the template is, so told
    };
    const TCase cases[] = {
        // Where a command goes.
        {"", "<#NOTATKA>", ""},
        {"", "\"<#NOTATKA>\"", ""},
        {"", "/ip firewall address-list add list=a address=<#IP>; <#NOTATKA>", ""},
        {"", "/system <#NOTATKA>", ""},
        {"", ":if (true) do={ <#NOTATKA> }", ""},
        {"", ":put [<#NOTATKA>]", ""},
        {"", "/system script add name=s<#ID> source={ <#NOTATKA> }", ""},
        {"", "/system script add name=s<#ID> source=\":log info x; <#NOTATKA>\"", ""},
        {"", "/system script add name=s<#ID> source=\"<#NOTATKA>\"", ""},
        {"", "/system script add name=s<#ID> source=\":execute \\\"<#NOTATKA>\\\"\"", ""},
        {"", "/system scheduler add name=s<#ID> on-event=<#NOTATKA>", ""},
        {"", "/ppp profile add name=p<#ID> on-up=\"<#NOTATKA>\"", ""},
        {"", "/tool netwatch add host=<#IP> up-script=<#NOTATKA>", ""},
        {"", "/tool netwatch add host=<#IP> down-script=\"<#NOTATKA>\"", ""},
        {"", "/system script run \"<#NOTATKA>\"", ""},
        // A key the router takes by an unambiguous beginning of its name.
        {"", "/system script add name=s<#ID> sour=\"<#NOTATKA>\"", ""},
        {"", "/tool netwatch add host=<#IP> down-scr=<#NOTATKA>", ""},
        {"", "/ip dhcp-server set [find] lease-scr=\"<#NOTATKA>\"", ""},
        {"", "/container add remote-image=alpine cmd=<#NOTATKA>", ""},
        {"", "/container add remote-image=alpine entrypoint=\"<#NOTATKA>\"", ""},
        {"", ":onerror e in=<#NOTATKA> do={}", ""},
        // A command's result taken as a script's text.
        {"", "/system script add name=s<#ID> source=[:tostr \"<#NOTATKA>\"]", ""},
        {"", ":execute [:tostr \"<#NOTATKA>\"]", ""},
        {"", ":execute ([:tostr \"<#NOTATKA>\"])", ""},
        // A variable's value, which may be run later under its name.
        {"", ":local s \"<#NOTATKA>\"; :execute $s", ""},
        {"", ":local s \"<#NOTATKA>\"; :put [[:parse $s]]", ""},
        {"", ":local s \"<#NOTATKA>\"; /system script add name=s<#ID> source=$s", ""},
        {"", ":global g [:tostr \"x <#NOTATKA>\"]", ""},
        {"", ":set g (\"x\" . \"<#NOTATKA>\")", ""},
        // A key shortened to its first letter.
        {"", "/system script add name=s<#ID> s=<#NOTATKA>", ""},
        {"", "/system scheduler add name=s<#ID> o=\"<#NOTATKA>\"", ""},
        {"", ":if (true) d=<#NOTATKA>", ""},
        // A file the router runs as a script, named by the value or written with it.
        {"", "/import file-name=<#NOTATKA>", ""},
        {"", "/import fi=\"<#NOTATKA>\" verbose=yes", ""},
        {"", "/system reset-configuration run-after-reset=<#NOTATKA>", ""},
        {"", "/file add name=s<#ID>.rsc contents=<#NOTATKA>", ""},
        // A file brought from where the value says, then run.
        {"", "/tool fetch url=\"<#NOTATKA>\" dst-path=s<#ID>.rsc; /import s<#ID>.rsc", ""},
        // A function's argument, and a variable of the scripts' environment.
        {":global f do={ :execute $n }\r\n", "$f n=<#NOTATKA>", ""},
        {"", ":put [$f n=\"<#NOTATKA>\"]", ""},
        {"", "/system script environment set [find name=s] value=<#NOTATKA>", ""},
        // A command to run or a variable, shortened.
        {"", ":exe [:tostr \"<#NOTATKA>\"]", ""},
        {"", ":loc s [:tostr \"<#NOTATKA>\"]", ""},
        // A line joined by "\": the next line goes on with this one.
        {"", "/system scheduler add name=s<#ID> on-event=\\\r\n<#NOTATKA>", ""},
        {"", "/system script add name=s<#ID> source=\":log info x;\\\r\n<#NOTATKA>\"", ""},
        {"", "/ip firewall address-list add list=a address=<#IP> comment=x \\\r\n<#NOTATKA>", ""},
        {"/system scheduler add name=s on-event=\\\r\n", "<#NOTATKA>", "!nagłówek kończy się"},
        {"/system scheduler add name=s on-event=\\\r\n",
         "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>", "!nagłówek kończy się"},
        {"", "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA> \\", "!ukośnikiem"},
        {"", "/system script add name=s<#ID> source=\"/log info <#IP>", "!nie zamkniętym w tym wierszu"},
        // Where the value is data.
        {"", "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>",
         "/ip firewall address-list add list=a address=10.0.0.11 comment=/system/reboot"},
        {"", "/ip firewall address-list add list=a address=<#IP> comment=\"x <#NOTATKA>\"",
         "/ip firewall address-list add list=a address=10.0.0.11 comment=\"x /system/reboot\""},
        {"", ":log info \"<#NOTATKA>\"", ":log info \"/system/reboot\""},
        {"",
         "/system script add name=s1 source=\"/ip firewall address-list add address=<#IP> "
         "comment=<#NOTATKA>\"",
         "/system script add name=s1 source=\"/ip firewall address-list add address=10.0.0.11 "
         "comment=/system/reboot\""},
        {"", "/ip firewall address-list add list=a address=<#IP> \\\r\n    comment=<#NOTATKA>",
         "/ip firewall address-list add list=a address=10.0.0.11 \\|    comment=/system/reboot"},
        {"# lista \\\r\n", "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>",
         "/ip firewall address-list add list=a address=10.0.0.11 comment=/system/reboot"},
        // A number or an address where a command goes.
        {"", "/ping <#IP> count=1", "/ping 10.0.0.11 count=1"},
        {"", "/system script add name=s1 source=\"/ping <#IP>\"",
         "/system script add name=s1 source=\"/ping 10.0.0.11\""},
        {"", ":local a \"<#IP>\"; /ping $a", ":local a \"10.0.0.11\"; /ping $a"},
        {"", "/tool netwatch add host=<#IP> down-scr=\"/ping <#IP>\"",
         "/tool netwatch add host=10.0.0.11 down-scr=\"/ping 10.0.0.11\""},
        // A block the header opens for every line (the footer closes it).
        {":if (true) do={\r\n", "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>",
         "/ip firewall address-list add list=a address=10.0.0.11 comment=/system/reboot"},
    };
    const int device = AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                                       {{QStringLiteral("U_NOTATKA"), QStringLiteral("/system/reboot")}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " | " + c.body);
        const int t = AddTemplate(QStringLiteral("ros"), QString::fromUtf8(c.body),
                                  {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)},
                                   {QStringLiteral("SKR_NAGLOWEK"), QString::fromUtf8(c.header)},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        QFile::remove(m_dir + QStringLiteral("/ros.txt"));
        const QString written = QString::fromUtf8(c.written);
        if (!written.isEmpty() && written[0] != u'!') {
            BuildSkrypt(t);
            EXPECT_EQ(File(QStringLiteral("ros.txt")),
                      QString::fromUtf8(c.header) + QString(written).replace(u'|', QStringLiteral("\r\n")) +
                          QStringLiteral("\r\n"));
            // What the router runs of it: the template's own commands only.
            for (const QString& command : RouterOsCommandsRun(File(QStringLiteral("ros.txt"))))
                EXPECT_FALSE(command.contains(QStringLiteral("reboot"))) << command.toStdString();
            continue;
        }
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: " << File(QStringLiteral("ros.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            const QString told = QString::fromUtf8(e.what());
            if (written.isEmpty()) {
                EXPECT_TRUE(told.contains(QStringLiteral("<#NOTATKA> urządzenia %1 ").arg(device)))
                    << e.what();
                EXPECT_TRUE(told.contains(QStringLiteral("znak \"/\""))) << e.what();
            } else {
                EXPECT_TRUE(told.contains(written.mid(1))) << e.what();
            }
        }
        EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
    }
}

// Generated notes (hostile ones, and names of commands in every spelling) in
// RouterOS templates where a command goes and where data goes, several
// devices at once: the build refuses a note naming its device, or writes a
// file of which the router runs only the template's own commands.
TEST_F(SkryptyDbTest, GeneratedRouterOsValuesNeverRunAsCommands)
{
    const char* const bodies[] = {
        "<#NOTATKA>",
        "\"<#NOTATKA>\"",
        "/system <#NOTATKA>",
        ":if (true) do={ <#NOTATKA> }",
        ":put [<#NOTATKA>]",
        "/ip firewall address-list add list=a address=<#IP> comment=<#NOTATKA>",
        "/ip firewall address-list add list=a address=<#IP> comment=\"x <#NOTATKA>\"",
        "/system script add name=s<#ID> source=\"/ip firewall address-list add list=a address=<#IP> "
        "comment=<#NOTATKA>\"",
        "/system script add name=s<#ID> source={ /ip firewall address-list add list=a address=<#IP> "
        "comment=<#NOTATKA> }",
        "/system scheduler add name=s<#ID> on-event=<#NOTATKA>",
        "/system scheduler add name=s<#ID> on-event=\\\r\n<#NOTATKA>",
        "/tool netwatch add host=<#IP> down-script=\"<#NOTATKA>\"",
        ":execute (\"/log info \" . \"<#NOTATKA>\")",
    };
    QRandomGenerator random(20261216u);
    QStringList notes{QStringLiteral("/system/reboot"),   QStringLiteral("/system reboot"),
                      QStringLiteral("reboot"),           QStringLiteral("x;/system/reboot"),
                      QStringLiteral("[/system/reboot]"), QStringLiteral("x\\\n/system/reboot")};
    for (int i = 0; i < 40; ++i)
        notes << HostileShellValue(random, i);
    std::map<int, QString> devices;
    for (int i = 0; i < notes.size(); ++i)
        devices[AddScriptDevice(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("10.0.4.%1").arg(10 + i),
                                {{QStringLiteral("U_NOTATKA"), notes[i]}})] = notes[i];
    static const QRegularExpression named(QStringLiteral("<#NOTATKA> urządzenia (\\d+) "));
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=1"));
        const int t = AddTemplate(QStringLiteral("ros"), QString::fromUtf8(body),
                                  {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        std::set<int> left;
        for (const auto& [device, note] : devices)
            left.insert(device);
        // Each refusal names a device; it leaves the script and the build goes on.
        for (size_t round = 0; round <= devices.size(); ++round) {
            QFile::remove(m_dir + QStringLiteral("/ros.txt"));
            try {
                BuildSkrypt(t);
                break;
            } catch (const EDatabaseError& e) {
                const auto m = named.match(QString::fromUtf8(e.what()));
                ASSERT_TRUE(m.hasMatch()) << e.what();
                const int device = m.captured(1).toInt();
                ASSERT_TRUE(left.erase(device)) << e.what();
                EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
                S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=0 where M_INDEX=:p1"),
                               {device});
            }
        }
        ASSERT_TRUE(Has(QStringLiteral("ros.txt")));
        const QString file = File(QStringLiteral("ros.txt"));
        EXPECT_EQ(Lines(QStringLiteral("ros.txt")).size(),
                  qsizetype(left.size()) * (QString::fromUtf8(body).count(u'\n') + 1))
            << file.toStdString();
        // No command the router runs, at any depth, comes from a note.
        for (const QString& command : RouterOsCommandsRun(file)) {
            EXPECT_FALSE(command.contains(QStringLiteral("reboot"))) << command.toStdString();
            for (const int device : left) {
                const QString note = ShellValueOneLine(devices[device]).trimmed();
                if (note.size() >= 6 && note.contains(QRegularExpression(QStringLiteral("\\p{L}")))) {
                    EXPECT_FALSE(command.contains(note))
                        << command.toStdString() << " | " << note.toStdString();
                }
            }
        }
    }
}

// The header's and the footer's company values are read where the router
// meets them: after the header and a device's line for the footer, inside a
// block the header opens. A name of a command there stops the build naming
// the header or the footer; a number stands.
TEST_F(SkryptyDbTest, ARouterOsHeaderOrFooterValueIsNoCommand)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    const struct
    {
        const char* header;
        const char* footer;
        const char* nip;
        const char* told; // empty: built
    } cases[] = {
        {"<#FIRMANIP>\r\n", "", "/system/reboot", "wartość w nagłówku zawiera znak \"/\""},
        {"", "<#FIRMANIP>\r\n", "/system/reboot", "wartość w stopce zawiera znak \"/\""},
        {":if (true) do={\r\n", "<#FIRMANIP> }\r\n", "/system/reboot", "wartość w stopce zawiera znak \"/\""},
        {"/system scheduler add name=h on-event=\"\\\r\n", "", "x", "nie zamkniętym w tym wierszu"},
        {":if (true) do={\r\n", "<#FIRMANIP> }\r\n", "5260001246", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " | " + c.footer + " | " + c.nip);
        WriteIniString(0, QStringLiteral("U_NIP"), QString::fromUtf8(c.nip));
        const int t = AddTemplate(QStringLiteral("ros"),
                                  QStringLiteral("/ip firewall address-list add list=a address=<#IP>"),
                                  {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)},
                                   {QStringLiteral("SKR_NAGLOWEK"), QString::fromUtf8(c.header)},
                                   {QStringLiteral("SKR_STOPKA"), QString::fromUtf8(c.footer)},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")}});
        QFile::remove(m_dir + QStringLiteral("/ros.txt"));
        if (!*c.told) {
            BuildSkrypt(t);
            EXPECT_EQ(File(QStringLiteral("ros.txt")),
                      QStringLiteral(":if (true) do={\r\n/ip firewall address-list add list=a "
                                     "address=10.0.0.11\r\n5260001246 }\r\n"));
            continue;
        }
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: " << File(QStringLiteral("ros.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.told))) << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("ros.txt")));
    }
}

// A local script takes the device's address and numbers as they are; a word
// there could be a program the script runs, so a note that is no number stops
// the build naming the device, the field and the line, and nothing is written.
TEST_F(SkryptyDbTest, ALocalScriptTakesNumbersOnly)
{
    const char* const body = "/usr/local/bin/shaper.sh <#IP> <#NOTATKA>";
    const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(body),
                              {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                               {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    AddScriptDevice(QStringLiteral("Kowal"), QStringLiteral("10.0.4.10"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("2048")}});
    BuildSkrypt(t);
    EXPECT_EQ(ShellLines(QStringLiteral("sh.txt")),
              QStringList{QStringLiteral("/usr/local/bin/shaper.sh '10.0.4.10' '2048'")});
    QFile::remove(ExportFolder + QStringLiteral("sh.txt"));
    const int device = AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.4.11"),
                                       {{QStringLiteral("U_NOTATKA"), QStringLiteral("zle")}});
    try {
        BuildSkrypt(t);
        ADD_FAILURE() << "built: " << File(QStringLiteral("sh.txt")).toStdString();
    } catch (const EDatabaseError& e) {
        const QString told = QString::fromUtf8(e.what());
        EXPECT_TRUE(told.contains(QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
            << e.what();
        EXPECT_TRUE(told.contains(QStringLiteral("w wierszu 1 szablonu zawiera znak \"z\""))) << e.what();
    }
    EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
}

// A quote round a value keeps it one word, yet a listed program takes a word
// begun by "-" for an option: iptables -M runs the program it names, logger
// -f and ipset -file read a file, printf -v (its first word) sets a variable,
// grep -f reads its patterns from a file. A note begun by "-" there stops the
// build naming its device and the "-".
TEST_F(SkryptyDbTest, AQuotedNoteBegunByADashIsNoOptionOfTheProgram)
{
    struct TCase
    {
        const char* body;
        const char* note;
    };
    const TCase cases[] = {
        {"iptables -L \"<#NOTATKA>\"", "-M/tmp/x"},
        {"iptables -L '<#NOTATKA>' /tmp/x", "--modprobe"},
        {"logger -t isp \"<#NOTATKA>\"", "-f/etc/shadow"},
        {"ipset '<#NOTATKA>' /tmp/x save", "-file"},
        {"printf \"<#NOTATKA>\"", "-vPATH"},
        {"grep -c \"<#NOTATKA>\" /dev/null", "-f/etc/shadow"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " | " + c.note);
        ++n;
        S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOSKRYPTOW=0"));
        const int device =
            AddScriptDevice(QStringLiteral("Nowak%1").arg(n), QStringLiteral("10.0.5.%1").arg(10 + n),
                            {{QStringLiteral("U_NOTATKA"), QString::fromUtf8(c.note)}});
        const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(c.body),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
        QFile::remove(ExportFolder + QStringLiteral("sh.txt"));
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: " << File(QStringLiteral("sh.txt")).toStdString();
        } catch (const EDatabaseError& e) {
            const QString told = QString::fromUtf8(e.what());
            EXPECT_TRUE(told.contains(QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
                << e.what();
            EXPECT_TRUE(told.contains(QStringLiteral("zawiera znak \"-\""))) << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
    }
}
