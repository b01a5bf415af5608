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
#include "tests/support/ShellTemplateAttacks.h"

#include <QRandomGenerator>

class SkryptyShellGrammar : public SkryptyDbTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(SkryptyShellGrammar, EveryValueComesBackFromShAsTypedOrThePlaceIsRefused)
{
    const TShellTemplatePlace& place = ShellTemplatePlaces().at(GetParam());
    SCOPED_TRACE(place.Name);
    QRandomGenerator random(20261215u + quint32(GetParam()));
    // Devices in the order the script lists them (by surname).
    QStringList values;
    for (int i = 0; i < 24; ++i) {
        values << HostileShellValue(random, i);
        AddScriptDevice(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("10.0.1.%1").arg(10 + i),
                        {{QStringLiteral("U_NOTATKA"), values.last()}});
    }
    const auto edge = [](const char* text) {
        return *text ? QString::fromUtf8(text) + QStringLiteral("\r\n") : QString();
    };
    const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(place.Body),
                              {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                               {QStringLiteral("SKR_NAGLOWEK"), edge(place.Header)},
                               {QStringLiteral("SKR_STOPKA"), edge(place.Footer)},
                               {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    if (*place.Refused) {
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built: "
                          << Lines(QStringLiteral("sh.txt")).join(QLatin1Char('\n')).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(place.Refused))) << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
        return;
    }
    BuildSkrypt(t);
    const QStringList lines = Lines(QStringLiteral("sh.txt"));
    const TShellRun run = RunShellScript(lines);
    EXPECT_TRUE(run.Finished);
    EXPECT_FALSE(run.CommandRan) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.Output, ExpectedShellOutput(place, values)) << lines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, SkryptyShellGrammar,
                         ::testing::Range(size_t(0), ShellTemplatePlaces().size()));

// A template made before the choice of writing (values as they are) with a
// bare "key=" token, as RouterOS "comment=<#NOTATKA>": a note with a blank or
// "=" would add arguments; the build refuses it naming the device. Where the
// token is no "key=" value, a blank stays as it was.
TEST_F(SkryptyDbTest, AsTheyAreRefusesABlankInABareKeyValue)
{
    const int device = AddScriptDevice(
        QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
        {{QStringLiteral("U_NOTATKA"), QStringLiteral("x address=0.0.0.0/0 list=dozwoleni")}});
    const int bare = AddTemplate(QStringLiteral("ros"),
                                 QStringLiteral("/ip firewall address-list add list=klienci address=<#IP> "
                                                "comment=<#NOTATKA>"),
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
    const int word = AddTemplate(QStringLiteral("lista"), QStringLiteral("<#IP> <#NOTATKA>"),
                                 {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::AsTheyAre)},
                                  {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("lista.txt")}});
    BuildSkrypt(word);
    EXPECT_EQ(Lines(QStringLiteral("lista.txt")),
              QStringList{QStringLiteral("10.0.0.11 x address=0.0.0.0/0 list=dozwoleni")});
}

// RouterOS values, generated as the shell's are: each line is one command the
// RouterOS grammar takes, with its own arguments and no more, and the note
// reads back as typed (on one line), bare after "=" or inside the template's
// quotes.
TEST_F(SkryptyDbTest, GeneratedRouterOsValuesStayOneArgument)
{
    QRandomGenerator random(20261215u);
    QStringList values;
    for (int i = 0; i < 40; ++i) {
        values << HostileShellValue(random, i);
        AddScriptDevice(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("10.0.2.%1").arg(10 + i),
                        {{QStringLiteral("U_NOTATKA"), values.last()}});
    }
    const QString command = QStringLiteral("/ip firewall address-list add list=abonenci address=");
    const int t = AddTemplate(QStringLiteral("ros"),
                              command + QStringLiteral("<#IP> comment=<#NOTATKA>\r\n") + command +
                                  QStringLiteral("<#IP> comment=\"x <#NOTATKA> y\""),
                              {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("ros.txt")},
                               {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::RouterOs)}});
    BuildSkrypt(t);
    const QStringList lines = Lines(QStringLiteral("ros.txt"));
    ASSERT_EQ(lines.size(), values.size() * 2);
    for (int i = 0; i < values.size(); ++i) {
        const QString ip = QStringLiteral("10.0.2.%1").arg(10 + i);
        const QString note = ShellValueOneLine(values[i]);
        for (int k = 0; k < 2; ++k) {
            const QString& l = lines[i * 2 + k];
            SCOPED_TRACE(l.toStdString());
            EXPECT_EQ(RouterOsGrammar(l), QString());
            const QString head = command + ip + QStringLiteral(" comment=");
            ASSERT_TRUE(l.startsWith(head));
            EXPECT_EQ(RouterOsValueText(l.mid(head.size())),
                      k == 0 ? note : QStringLiteral("x ") + note + QStringLiteral(" y"));
        }
    }
}

// The header's and the footer's values are read in the whole script too: a
// company value that begins a line of a here-document the header opens, and
// one in the footer after it, come back from sh as typed.
TEST_F(SkryptyDbTest, HeaderAndFooterValuesStandWhereTheWholeScriptPutsThem)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("n $(: > zle)")}});
    const int t = AddTemplate(
        QStringLiteral("sh"), QStringLiteral("[<#NOTATKA>]"),
        {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
         {QStringLiteral("SKR_NAGLOWEK"), QStringLiteral("cat <<EOF\r\n<#FIRMANIP>\r\n")},
         {QStringLiteral("SKR_STOPKA"), QStringLiteral("EOF\r\nprintf '[%s]\\n' \"<#FIRMANIP>\"\r\n")},
         {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    for (const char* nip : {"EOF", "x $(: > zle) `: > zle` ; : > zle", "\"; : > zle; \""}) {
        SCOPED_TRACE(nip);
        WriteIniString(0, QStringLiteral("U_NIP"), QString::fromUtf8(nip));
        BuildSkrypt(t);
        const QStringList lines = Lines(QStringLiteral("sh.txt"));
        const TShellRun run = RunShellScript(lines);
        EXPECT_FALSE(run.CommandRan) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.Output, QString::fromUtf8(nip) + QStringLiteral("\n[n $(: > zle)]\n[") +
                                  QString::fromUtf8(nip) + QStringLiteral("]\n"))
            << lines.join(QLatin1Char('\n')).toStdString();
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
