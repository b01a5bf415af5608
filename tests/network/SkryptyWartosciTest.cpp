// A template's values stay values: outside text (a subscriber's name or note,
// the company's name) that holds quotes, ";", "$(...)", backticks, brackets or
// a backslash is written as the template says (RouterOS, shell) and read back
// by the real reader as the same text; a template taking its values as they
// are refuses such a value and names the device. The choice itself comes with
// the schema upgrade: templates made before it keep their text.
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "network/SkryptyBuduj.h"
#include "tests/network/SkryptyFixture.h"
#include "tests/support/RouterOsGrammar.h"

#include <QProcess>
#include <QStringList>
#include <iterator>

namespace {

// What outside text may hold to end a value or start a command.
const char* const kHostile[] = {
    "Nowak\" ; /system reset-configuration no-defaults=yes ; :put \"x",
    "$(id) ; `id`",
    "[/system reset-configuration] {x}",
    "C:\\dane\\ \\\"",
    "Firma \"ABC\" Sp. z o.o. 'cytat' ?#=",
    "linia\n/system reset-configuration\r\n$HOME",
};

// The value as a template writes it: one line, control characters as blanks.
QString oneLine(QString v)
{
    for (QChar& c : v)
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    return v;
}

// Every token of the build, each read from the fixture's columns.
const char* const kTokens[] = {"ID",
                               "MAC_LOGIN",
                               "MAC_HASLO",
                               "MAC_AUTORYZACJA",
                               "PASMOUPDZIENUSERTXT",
                               "PASMODOWNDZIENUSERTXT",
                               "PASMOUPNOCUSERTXT",
                               "PASMODOWNNOCUSERTXT",
                               "USERNAZWA",
                               "IP",
                               "MAC_INFRA",
                               "IP_INFRA",
                               "NAZWA_INFRA",
                               "PORT_INFRA",
                               "MAC",
                               "PORTPODLACZENIA_INFRA",
                               "IP_PORT",
                               "ID_URZADZENIA",
                               "PUBIP",
                               "PASMODOWNDZIEN",
                               "PASMOUPDZIEN",
                               "PASMODOWNNOC",
                               "PASMOUPNOC",
                               "PASMODOWNDZIENTXT",
                               "PASMOUPDZIENTXT",
                               "PASMODOWNNOCTXT",
                               "PASMOUPNOCTXT",
                               "AKTUALNADATA",
                               "AKTUALNYCZAS",
                               "SALDO",
                               "SALDOZALEGLE",
                               "BLOKUJ",
                               "POWIADAMIAJ",
                               "NUMERRACHUNKU",
                               "DATAKONCAUMOWY",
                               "NRKLIENTA",
                               "ADRES",
                               "ADRESKORESP",
                               "ADRESINSTAL",
                               "TELEFONY",
                               "NRDOWODU",
                               "PESEL",
                               "NIP",
                               "BANK",
                               "LOGIN",
                               "HASLO",
                               "PASMOUPDZIENUSER",
                               "PASMODOWNDZIENUSER",
                               "ABONAMENT",
                               "FIRMANAZWA",
                               "FIRMAADRES",
                               "FIRMAREGON",
                               "FIRMANIP",
                               "PASMOUPNOCUSER",
                               "PASMODOWNNOCUSER",
                               "NOTATKA",
                               "NOTATKA2",
                               "MAC_PROFIL",
                               "MAC_INTERFACE",
                               "ZMIENNAUZYTKOWNIKA_1",
                               "ZMIENNAUZYTKOWNIKA_2",
                               "ZMIENNAUZYTKOWNIKA_3",
                               "ZMIENNAUZYTKOWNIKA_4",
                               "ZMIENNAUZYTKOWNIKA_5",
                               "ZMIENNAUZYTKOWNIKA_6",
                               "ZMIENNAUZYTKOWNIKA_7",
                               "ADRESINSTAL_SKR",
                               "PASMODOWNDZIENK",
                               "PASMOUPDZIENK",
                               "PASMODOWNNOCK",
                               "PASMOUPNOCK",
                               "PASMOUPDZIENUSERK",
                               "PASMODOWNDZIENUSERK",
                               "PASMOUPNOCUSERK",
                               "PASMODOWNNOCUSERK",
                               "IDTXT",
                               "ZAZNACZ",
                               "ZAWIESZONE",
                               "BLOKUJTXT"};

} // namespace

class SkryptyWartosci : public SkryptyDbTest, public ::testing::WithParamInterface<size_t>
{
protected:
    QString hostile() const { return QString::fromUtf8(kHostile[GetParam()]); }
    // The value in every text the tokens read: the subscriber, the device, its
    // connection point, the dictionaries and the company's settings.
    int hostileDevice()
    {
        const QString v = hostile();
        for (const char* key :
             {"U_Nazwa1", "U_Nazwa2", "U_Ulica", "U_NrDomu", "U_NrLokalu", "U_KodPocztowy", "U_Miejscowosc",
              "U_REGON", "U_NIP", "U_NrKonta", "U_NazwaBanku", "U_NazwaBankuSubkonta"})
            WriteIniString(0, QString::fromLatin1(key), v);
        const auto named = [&](const char* table, const char* column) {
            return Insert(QString::fromLatin1(table), {{QString::fromLatin1(column), v}});
        };
        const int aut = named("Autoryzacja", "AUT_NAZWA");
        const int prof = named("Profil", "PROFIL_NAZWA");
        const int intf = named("Interface", "INTERFACE_NAZWA");
        const int inf = Insert(QStringLiteral("Infrastruktura"), {{QStringLiteral("INF_NAZWA"), v},
                                                                  {QStringLiteral("INF_IP"), v},
                                                                  {QStringLiteral("INF_MAC"), v},
                                                                  {QStringLiteral("INF_PORT"), v}});
        TColumns user{{QStringLiteral("U_IMIE"), v},
                      {QStringLiteral("U_CZYINNALOKALIZACJA"), 1},
                      {QStringLiteral("U_CZYADRESDOKORESP"), 1}};
        for (const char* c : {"U_NOTATKA",
                              "U_NOTATKA2",
                              "U_NRDOWODU",
                              "U_PESEL",
                              "U_NIP",
                              "U_LOGIN",
                              "U_HASLO",
                              "U_TEL1",
                              "U_TEL2",
                              "U_NRRACHUNKU1",
                              "U_ZMIENNATXT1",
                              "U_ZMIENNATXT2",
                              "U_ZMIENNATXT3",
                              "U_ZMIENNATXT4",
                              "U_ZMIENNATXT5",
                              "U_ZMIENNATXT6",
                              "U_ZMIENNATXT7",
                              "U_ADR_ULICA",
                              "U_ADR_MIEJSCOWOSC",
                              "U_LOK_ULICA",
                              "U_LOK_MIEJSCOWOSC",
                              "U_KOR_NAZWA",
                              "U_KOR_ULICA",
                              "U_PASMOUPLOADDZIENTXT",
                              "U_PASMODOWNLOADDZIENTXT",
                              "U_PASMOUPLOADNOCTXT",
                              "U_PASMODOWNLOADNOCTXT"})
            user.push_back({QString::fromLatin1(c), v});
        TColumns device{{QStringLiteral("M_INDEXAUTORYZACJA"), aut},
                        {QStringLiteral("M_INDEXPROFIL"), prof},
                        {QStringLiteral("M_INDEXINTERFACE"), intf},
                        {QStringLiteral("M_INDEXMIEJSCEPODLACZENIA"), inf}};
        for (const char* c :
             {"M_LOGIN", "M_HASLO", "M_MAC", "M_PUBIP", "M_PORTPODLACZENIADOINFRA", "M_PASMOUPLOADDZIENTXT",
              "M_PASMODOWNLOADDZIENTXT", "M_PASMOUPLOADNOCTXT", "M_PASMODOWNLOADNOCTXT"})
            device.push_back({QString::fromLatin1(c), v});
        return AddScriptDevice(v, QStringLiteral("10.0.0.11"), user, device);
    }
    // Builds the template and returns its lines.
    QStringList build(const QString& body, TSkryptValues mode, const QString& header = QString())
    {
        const int t = AddTemplate(QStringLiteral("wartosci"), body,
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("wartosci.txt")},
                                   {QStringLiteral("SKR_NAGLOWEK"), header},
                                   {QStringLiteral("SKR_ZAPISWARTOSCI"), int(mode)}});
        BuildSkrypt(t);
        return Lines(QStringLiteral("wartosci.txt"));
    }
};

// Every token outside quotes: every line is one command the RouterOS check
// takes, with its three values and no more, and the note reads back as the
// subscriber typed it (on one line). Inside the template's own quotes, which
// a script may read again as commands, such a value stops the build, named.
TEST_P(SkryptyWartosci, RouterOsValuesStayValuesForEveryToken)
{
    hostileDevice();
    const QString command = QStringLiteral("/ip firewall address-list add list=abonenci address=10.0.0.11 ");
    QStringList lines;
    // Templates of at most 2000 characters.
    for (size_t from = 0; from < std::size(kTokens); from += 4) {
        QStringList body;
        for (size_t i = from; i < std::min(from + 4, std::size(kTokens)); ++i) {
            const QString token = QStringLiteral("<#") + QLatin1String(kTokens[i]) + QLatin1Char('>');
            body << command + QStringLiteral("comment=") + token;
        }
        lines << build(body.join(QStringLiteral("\r\n")), TSkryptValues::RouterOs,
                       QStringLiteral("/ip firewall address-list add list=firma address=10.0.0.1 "
                                      "comment=<#FIRMANAZWA>\r\n"));
    }
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& l : lines) {
        EXPECT_EQ(RouterOsGrammar(l), QString()) << l.toStdString();
        if (l.contains(QLatin1String("list=firma"))) continue;
        EXPECT_TRUE(l.startsWith(command + QStringLiteral("comment="))) << l.toStdString();
    }
    const QString note = oneLine(hostile());
    EXPECT_TRUE(lines.contains(command + QStringLiteral("comment=") + QStringLiteral("\"") +
                               QString(note)
                                   .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                   .replace(QLatin1Char('"'), QStringLiteral("\\\""))
                                   .replace(QLatin1Char('$'), QStringLiteral("\\$"))
                                   .replace(QLatin1Char('?'), QStringLiteral("\\?")) +
                               QStringLiteral("\"")));
    try {
        build(command + QStringLiteral("comment=\"x <#NOTATKA> y\""), TSkryptValues::RouterOs);
        ADD_FAILURE() << "built";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("<#NOTATKA> urządzenia")))
            << e.what();
    }
}

// A shell script: such a value, a word of its own, inside "..." or inside
// '...', stops the build naming the subscriber, the token and the template's
// line, and no file is written: another shell (sh -c, eval, ssh) could read
// it again as commands whatever quotes the first one gave it.
TEST_P(SkryptyWartosci, AShellFileRefusesTheValueNamingSubscriberTokenAndLine)
{
    const int device = hostileDevice();
    for (const char* body : {"printf '%s\\n' <#NOTATKA>", "printf '%s\\n' \"<#NOTATKA>\"",
                             "# lista\r\nprintf '%s\\n' 'a <#NOTATKA> b'"}) {
        SCOPED_TRACE(body);
        try {
            build(QString::fromUtf8(body), TSkryptValues::Shell);
            ADD_FAILURE() << "built";
        } catch (const EDatabaseError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(QStringLiteral("<#NOTATKA> urządzenia %1 (abonent ").arg(device)))
                << e.what();
            EXPECT_TRUE(text.contains(QStringLiteral(" w wierszu %1 szablonu").arg(body[0] == '#' ? 2 : 1)))
                << e.what();
        }
        EXPECT_FALSE(Has(QStringLiteral("wartosci.txt")));
    }
}

// Values taken as they are: a value that could end one or start a command
// stops the build, the device named, and no file is written.
TEST_P(SkryptyWartosci, AsTheyAreRefusesTheValueNamingTheDevice)
{
    AddScriptDevice(QStringLiteral("Adamski"), QStringLiteral("10.0.0.10"));
    const int device = hostileDevice();
    try {
        build(QStringLiteral("<#IP> <#NOTATKA>"), TSkryptValues::AsTheyAre);
        ADD_FAILURE() << "built";
    } catch (const EDatabaseError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("<#NOTATKA> urządzenia %1 ").arg(device))) << e.what();
    }
    EXPECT_FALSE(Has(QStringLiteral("wartosci.txt")));
}

INSTANTIATE_TEST_SUITE_P(Values, SkryptyWartosci, ::testing::Range(size_t(0), std::size(kHostile)));

// A value without such characters goes as it is, byte for byte: a template
// made before the choice builds what it built.
TEST_F(SkryptyDbTest, AsTheyAreKeepsAPlainValueAsItIs)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("ul. Długa 5/7, (II piętro) 50% #1")}});
    const int t = AddTemplate(QStringLiteral("lista"), QStringLiteral("<#IP> <#NOTATKA>"),
                              {{QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::AsTheyAre)}});
    BuildSkrypt(t);
    EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")),
              QStringList{QStringLiteral("10.0.0.11 ul. Długa 5/7, (II piętro) 50% #1")});
}

// The upgrade gives the templates made before it "as they are" and new ones
// RouterOS values; run again it changes nothing.
TEST_F(SkryptyDbTest, TheUpgradeKeepsOldTemplatesAndMakesNewOnesSafe)
{
    S()->ExecQuery(QStringLiteral("ALTER TABLE Skrypty DROP COLUMN SKR_ZAPISWARTOSCI"));
    const int old = AddTemplate(QStringLiteral("stary"), QStringLiteral("<#IP>"));
    for (int run = 0; run < 2; ++run) {
        UpgradeKsefSchema();
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select SKR_ZAPISWARTOSCI from Skrypty where SKR_INDEX=:p1"), {old}),
                  int(TSkryptValues::AsTheyAre))
            << run;
        const int fresh = AddTemplate(QStringLiteral("nowy"), QStringLiteral("<#IP>"));
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select SKR_ZAPISWARTOSCI from Skrypty where SKR_INDEX=:p1"), {fresh}),
                  int(TSkryptValues::RouterOs))
            << run;
    }
}

namespace {

// A value with a single quote, a line break and command substitutions, where
// a shell template may put it: sh itself prints it back as the text.
struct TShellPlace
{
    const char* name;
    const char* body; // the template; its last line prints the value between [ and ]
};

const TShellPlace kShellPlaces[] = {
    {"a word of its own", "printf '[%s]\\n' <#NOTATKA>"},
    {"after key=", "printf '[%s]\\n' klucz=<#NOTATKA>"},
    {"after a comment with an apostrophe", "# skrypt dla MikroTik'a\r\nprintf '[%s]\\n' <#NOTATKA>"},
    {"after a comment with a double quote", "# wartość \"notatki\r\nprintf '[%s]\\n' <#NOTATKA>"},
    {"after a quote inside a word", "printf '[%s]\\n' don\\'t<#NOTATKA>"},
    {"in a here-document", "cat <<EOF\r\n[<#NOTATKA>]\r\nEOF"},
    {"in a here-document with tabs", "cat <<-KONIEC\r\n\t[<#NOTATKA>]\r\n\tKONIEC"},
    {"in a quoted here-document", "cat <<'EOF'\r\n[<#NOTATKA>]\r\nEOF"},
    {"after a here-document", "cat <<EOF\r\n'\r\nEOF\r\nprintf '[%s]\\n' <#NOTATKA>"},
};

} // namespace

class SkryptyShellMiejsca : public SkryptyDbTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(SkryptyShellMiejsca, AHostileValueIsRefusedAndASafeOneComesBackFromSh)
{
    const TShellPlace& c = kShellPlaces[GetParam()];
    SCOPED_TRACE(c.name);
    const int device = AddScriptDevice(
        QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
        {{QStringLiteral("U_NOTATKA"), QStringLiteral("O'Brien\n$(echo ZLE) `echo ZLE` 'x\"")}});
    const int t = AddTemplate(QStringLiteral("sh"), QString::fromUtf8(c.body),
                              {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("sh.txt")},
                               {QStringLiteral("SKR_ZAPISWARTOSCI"), int(TSkryptValues::Shell)}});
    EXPECT_THROW(BuildSkrypt(t), EDatabaseError);
    EXPECT_FALSE(Has(QStringLiteral("sh.txt")));
    // Letters, digits and the safe signs, a delimiter and an option among them.
    const QString note = QStringLiteral("EOF-n/Łódź:Ж@x+1,2.");
    S()->ExecQuery(QStringLiteral("update Userdb join Mac on M_INDEXUSER=U_INDEX set U_NOTATKA=:p1 where "
                                  "M_INDEX=:p2"),
                   {note, device});
    BuildSkrypt(t);
    const QStringList lines = ShellLines(QStringLiteral("sh.txt"));
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), lines.join(QLatin1Char('\n'))});
    ASSERT_TRUE(sh.waitForFinished(10000));
    const QString out = QString::fromUtf8(sh.readAllStandardOutput());
    EXPECT_FALSE(out.contains(QStringLiteral("ZLE\n")) || out.contains(QStringLiteral("ZLE ZLE")))
        << "a command ran: " << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(out.contains(oneLine(note) + QStringLiteral("]\n")))
        << out.toStdString() << "\n"
        << lines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, SkryptyShellMiejsca, ::testing::Range(size_t(0), std::size(kShellPlaces)));

// RouterOS values inside a "{...}" block and after "=" with no quotes: an empty
// value and one with "#" or "}" or ";" stay one quoted value of the command.
TEST(SkryptValueRouterOs, InABlockAndAfterEqualsTheValueStaysQuoted)
{
    struct TCase
    {
        const char* before;
        const char* value;
        const char* written;
    };
    const TCase cases[] = {
        {":if ([:len \"a\"]>0) do={/ip firewall address-list add list=a address=10.0.0.1 comment=", "",
         "\"\""},
        {":if ([:len \"a\"]>0) do={/ip firewall address-list add list=a address=10.0.0.1 comment=",
         "x}; /system reboot", "\"x}; /system reboot\""},
        {"/ip firewall address-list add list=a address=10.0.0.1 comment=", "", "\"\""},
        {"/ip firewall address-list add list=a address=10.0.0.1 comment=", "#1", "\"#1\""},
        {"/ip firewall address-list add list=a address=10.0.0.1 comment=", "a #1 $x", "\"a #1 \\$x\""},
        {"# komentarz \"bez końca\r\n/ip firewall address-list add list=a address=10.0.0.1 comment=",
         "x\" ; /system reboot", "\"x\\\" ; /system reboot\""},
    };
    for (const TCase& c : cases) {
        const QString before = QString::fromUtf8(c.before);
        const QString written = SkryptValue(TSkryptValues::RouterOs, QString::fromUtf8(c.value), before);
        EXPECT_EQ(written, QString::fromUtf8(c.written)) << c.before << " | " << c.value;
        const QString line = before.mid(before.lastIndexOf(QLatin1Char('\n')) + 1) + written;
        if (!before.contains(QLatin1Char('{'))) {
            EXPECT_EQ(RouterOsGrammar(line), QString()) << line.toStdString();
        }
    }
}
