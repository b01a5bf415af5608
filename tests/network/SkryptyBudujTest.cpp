// Template scripts built in the database: which devices take part and in
// which order, the variables and their groups, names of the files, the FTP
// upload, and what is left behind after a failure or a race of two workstations.
#include "network/SkryptyBuduj.h"
#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/NetworkHooks.h"
#include "tests/network/SkryptyFixture.h"
#include "tests/support/RouterStubs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <thread>

using BuildSkryptTest = SkryptyDbTest;

TEST_F(BuildSkryptTest, DevicesTakePartFlaggedConnectedAndActiveInSurnameOrder)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.13"));
    AddScriptDevice(QStringLiteral("Adamski"), QStringLiteral("10.0.0.11"));
    AddScriptDevice(QStringLiteral("Kowalski"), QStringLiteral("10.0.0.12"));
    // Left out: not flagged, not yet connected, a subscriber gone or not yet active.
    AddScriptDevice(QStringLiteral("Bez flagi"), QStringLiteral("10.0.0.21"), {},
                    {{QStringLiteral("M_CZYDODACDOSKRYPTOW"), 0}});
    AddScriptDevice(QStringLiteral("Przyszły"), QStringLiteral("10.0.0.22"), {},
                    {{QStringLiteral("M_DATAPODLACZENIA"), QStringLiteral("2099-01-01")}});
    AddScriptDevice(QStringLiteral("Odłączony"), QStringLiteral("10.0.0.23"),
                    {{QStringLiteral("U_DATADEAKTYWACJI"), QStringLiteral("2021-01-01")}});
    AddScriptDevice(QStringLiteral("Nieaktywny"), QStringLiteral("10.0.0.24"),
                    {{QStringLiteral("U_DATAAKTYWACJI"), QStringLiteral("0000-00-00")}});
    const int t = AddTemplate(QStringLiteral("lista"), QStringLiteral("<#IP> <#MAC>"));
    BuildSkrypt(t);
    EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")),
              QStringList({QStringLiteral("10.0.0.11 00:11:22:33:44:11"),
                           QStringLiteral("10.0.0.12 00:11:22:33:44:12"),
                           QStringLiteral("10.0.0.13 00:11:22:33:44:13")}));
    EXPECT_EQ(LogMessages(QStringLiteral("skrypt.txt.log")),
              QStringList({QStringLiteral("Budowanie skryptu"), QStringLiteral("Dodawanie funkcji"),
                           QStringLiteral("Urzadzeń dodanych do skryptu 3 "),
                           QStringLiteral("Budowanie skryptów zakończone")}));
    EXPECT_EQ(LastUse(t), QStringLiteral("2026-03-14 10:20:30"));
    const QStringList activity =
        S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX"));
    ASSERT_EQ(activity.size(), 2);
    EXPECT_TRUE(activity[0].contains(QStringLiteral(": Budowanie skryptów - Start")))
        << activity[0].toStdString();
    EXPECT_TRUE(activity[1].contains(QStringLiteral(": Budowanie skryptów - Koniec")))
        << activity[1].toStdString();
}

TEST_F(BuildSkryptTest, TemplateOptionsNarrowTheDevices)
{
    AddScriptDevice(QStringLiteral("Anders"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_POWIADAMIAJ"), 1}});
    AddScriptDevice(QStringLiteral("Borek"), QStringLiteral("10.0.0.12"),
                    {{QStringLiteral("U_POWIADAMIAJ"), 1}}, {{QStringLiteral("M_CZYZAWIESZONE"), 1}});
    AddScriptDevice(QStringLiteral("Cichy"), QStringLiteral("10.0.0.13"), {},
                    {{QStringLiteral("M_CZYZAWIESZONE"), 1}});
    AddScriptDevice(QStringLiteral("Dudek"), QStringLiteral("10.0.0.14"));
    struct TCase
    {
        int OnlyNotified;
        int SkipSuspended;
        QStringList Expected;
    };
    const TCase cases[] = {
        {0, 0, {"10.0.0.11", "10.0.0.12", "10.0.0.13", "10.0.0.14"}},
        {1, 0, {"10.0.0.11", "10.0.0.12"}},
        {0, 1, {"10.0.0.11", "10.0.0.14"}},
        {1, 1, {"10.0.0.11"}},
    };
    for (const TCase& c : cases) {
        const int t = AddTemplate(QStringLiteral("opcje"), QStringLiteral("<#IP>"),
                                  {{QStringLiteral("SKR_CZYTYLKOZALEGAJACY"), c.OnlyNotified},
                                   {QStringLiteral("SKR_CZYPOMINNIEAKTYWNE"), c.SkipSuspended}});
        BuildSkrypt(t);
        EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")), c.Expected) << c.OnlyNotified << c.SkipSuspended;
    }
}

// Each token of a template becomes its value once, where it stands, in one
// statement over all devices; a value holding a token (its own, an earlier or
// a later one) goes into the line as the text it is, and so do the header's
// and footer's values.
TEST_F(BuildSkryptTest, EachTokenIsReplacedOnceAndValuesAreNeverReadForTokens)
{
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"U_Nazwa1", "<#FIRMANIP>"}, {"U_Nazwa2", "<#HASLO>"}, {"U_NIP", "<#FIRMANAZWA>"}})
        WriteIniString(0, QString::fromLatin1(key), QString::fromLatin1(value));
    const int aut = Insert(QStringLiteral("Autoryzacja"),
                           {{QStringLiteral("AUT_NAZWA"), QStringLiteral("<#MAC_AUTORYZACJA>")}});
    // Every text of the device and its subscriber names another token.
    const struct
    {
        const char* token;
        const char* column;
        const char* value;
    } values[] = {
        {"<#MAC_LOGIN>", "M_LOGIN", "<#MAC_HASLO>"},
        {"<#MAC_HASLO>", "M_HASLO", "<#ID>"},
        {"<#PASMODOWNDZIENUSERTXT>", "U_PASMODOWNLOADDZIENTXT", "<#PASMODOWNNOCUSERTXT>"},
        {"<#PASMODOWNNOCUSERTXT>", "U_PASMODOWNLOADNOCTXT", "<#PASMODOWNDZIENUSERTXT>"},
        {"<#MAC>", "M_MAC", "<#IP>"},
        {"<#PUBIP>", "M_PUBIP", "<#MAC>"},
        {"<#PASMODOWNDZIENTXT>", "M_PASMODOWNLOADDZIENTXT", "<#SALDO>"},
        {"<#NRDOWODU>", "U_NRDOWODU", "<#BLOKUJTXT>"},
        {"<#PESEL>", "U_PESEL", "<#TELEFONY>"},
        {"<#NIP>", "U_NIP", "<#BANK>"},
        {"<#LOGIN>", "U_LOGIN", "<#NOTATKA>"},
        {"<#HASLO>", "U_HASLO", "<#USERNAZWA>"},
        {"<#NOTATKA>", "U_NOTATKA", "<#NOTATKA>"},
        {"<#NOTATKA2>", "U_NOTATKA2", "<#LOGIN>"},
        {"<#ZMIENNAUZYTKOWNIKA_1>", "U_ZMIENNATXT1", "<#ZMIENNAUZYTKOWNIKA_7>"},
        {"<#ZMIENNAUZYTKOWNIKA_7>", "U_ZMIENNATXT7", "<#ZMIENNAUZYTKOWNIKA_1>"},
    };
    TColumns user{{QStringLiteral("U_IMIE"), QStringLiteral("<#PESEL>")}},
        device{{QStringLiteral("M_INDEXAUTORYZACJA"), aut}};
    QStringList tokens{QStringLiteral("<#USERNAZWA>"), QStringLiteral("<#MAC_AUTORYZACJA>"),
                       QStringLiteral("<#FIRMANAZWA>"), QStringLiteral("<#FIRMANIP>")};
    QStringList expected{QStringLiteral("<#HASLO> <#PESEL>"), QStringLiteral("<#MAC_AUTORYZACJA>"),
                         QStringLiteral("<#FIRMANIP> <#HASLO>"), QStringLiteral("<#FIRMANAZWA>")};
    for (const auto& v : values) {
        const QString column = QString::fromLatin1(v.column);
        (column.startsWith(QLatin1String("U_")) ? user : device)
            .push_back({column, QString::fromLatin1(v.value)});
        tokens << QString::fromLatin1(v.token);
        expected << QString::fromLatin1(v.value);
    }
    // A new template writes its values as RouterOS values.
    for (QString& e : expected)
        e = RouterOsValue(e);
    AddScriptDevice(QStringLiteral("<#HASLO>"), QStringLiteral("10.0.0.11"), user, device);
    QStringList statements;
    SkryptStatementHook() = [&](const QString& sql, const TArgs&) {
        if (sql.contains(QStringLiteral("set SKRT_LINIJKA="))) statements << sql;
    };
    const auto clearHook = qScopeGuard([] { SkryptStatementHook() = nullptr; });
    // The values glued after "v=": a word the router reads as data.
    const int t =
        AddTemplate(QStringLiteral("tokeny"), QStringLiteral("v=") + tokens.join(QStringLiteral("|v=")),
                    {{QStringLiteral("SKR_NAGLOWEK"), QStringLiteral("# <#FIRMANAZWA>\r\n")},
                     {QStringLiteral("SKR_STOPKA"), QStringLiteral("# <#FIRMANIP>\r\n")}});
    BuildSkrypt(t);
    EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")),
              (QStringList{QStringLiteral("# \"<#FIRMANIP> <#HASLO>\""),
                           QStringLiteral("v=") + expected.join(QStringLiteral("|v=")),
                           QStringLiteral("# \"<#FIRMANAZWA>\"")}));
    EXPECT_EQ(statements.size(), 1) << "one pass over the template, one statement over the devices";

    // A token the table lacks stays; text around and between tokens stays as it is.
    struct TCase
    {
        const char* Template;
        int Statements;
        const char* Line;
    };
    const TCase cases[] = {
        {"<#EMAIL> n=<#NOTATKA>", 1, "<#EMAIL> n=\"<#NOTATKA>\""},
        {"bez zmiennych <# <#", 0, "bez zmiennych <# <#"},
        {"<#<#ID>>:p1", 1, "<#"},
    };
    for (const TCase& c : cases) {
        statements.clear();
        BuildSkrypt(AddTemplate(QStringLiteral("inne"), QString::fromUtf8(c.Template)));
        EXPECT_EQ(statements.size(), c.Statements) << c.Template;
        const QStringList lines = Lines(QStringLiteral("skrypt.txt"));
        ASSERT_EQ(lines.size(), 1) << c.Template;
        EXPECT_TRUE(lines.first().startsWith(QString::fromUtf8(c.Line))) << lines.first().toStdString();
    }
}

TEST_F(BuildSkryptTest, ValuesOfTheSubscriberAndTheConnectionPoint)
{
    const int inf =
        Insert(QStringLiteral("Infrastruktura"), {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP Rynek")},
                                                  {QStringLiteral("INF_IP"), QStringLiteral("10.9.0.1")},
                                                  {QStringLiteral("INF_MAC"), QStringLiteral("AA:AA")},
                                                  {QStringLiteral("INF_PORT"), QStringLiteral("8291")}});
    AddScriptDevice(QStringLiteral("Adamski"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_BLOKUJ"), 1}, {QStringLiteral("U_POWIADAMIAJ"), 1}},
                    {{QStringLiteral("M_INDEXMIEJSCEPODLACZENIA"), inf}});
    AddScriptDevice(
        QStringLiteral("Borek"), QStringLiteral("10.0.0.12"),
        {{QStringLiteral("U_POWIADAMIAJ"), 1}, {QStringLiteral("U_DATAKONCAUMOWY"), "2027-06-30"}});
    AddScriptDevice(QStringLiteral("Cichy"), QStringLiteral("10.0.0.13"));
    const int t =
        AddTemplate(QStringLiteral("wartosci"),
                    QStringLiteral("v=<#DATAKONCAUMOWY>|<#BLOKUJTXT>|<#EMAIL>|<#MAC_INFRA>/<#IP_INFRA>"
                                   "/<#NAZWA_INFRA>/<#PORT_INFRA>"));
    BuildSkrypt(t);
    EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")),
              QStringList({QStringLiteral(
                               "v=\"CZAS NIEOKREŚLONY\"|blokowani|<#EMAIL>|AA:AA/10.9.0.1/\"AP Rynek\"/8291"),
                           QStringLiteral("v=2027-06-30|powiadamiani|<#EMAIL>|\"\"/\"\"/\"\"/\"\""),
                           QStringLiteral("v=\"CZAS NIEOKREŚLONY\"|oplaceni|<#EMAIL>|\"\"/\"\"/\"\"/\"\"")}));
}

TEST_F(BuildSkryptTest, EveryTokenOverTheFixtureGivesTheGoldenFile)
{
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"U_Nazwa1", "Sieć Lokalna"},
             {"U_Nazwa2", "sp. z o.o."},
             {"U_Ulica", "Rynek"},
             {"U_NrDomu", "1"},
             {"U_NrLokalu", "2"},
             {"U_KodPocztowy", "00-001"},
             {"U_Miejscowosc", "Warszawa"},
             {"U_REGON", "123456785"},
             {"U_NIP", "5260001246"},
             {"U_NrKonta", "11 1111 1111 1111 1111 1111 1111"},
             {"U_NazwaBanku", "Bank Główny"},
             {"U_NazwaBankuSubkonta", "Bank Subkont"}})
        WriteIniString(0, QString::fromLatin1(key), QString::fromUtf8(value));
    const int aut =
        Insert(QStringLiteral("Autoryzacja"), {{QStringLiteral("AUT_NAZWA"), QStringLiteral("IP+MAC")}});
    const int prof =
        Insert(QStringLiteral("Profil"), {{QStringLiteral("PROFIL_NAZWA"), QStringLiteral("Domowy")}});
    const int intf =
        Insert(QStringLiteral("Interface"), {{QStringLiteral("INTERFACE_NAZWA"), QStringLiteral("ether2")}});
    const int inf =
        Insert(QStringLiteral("Infrastruktura"), {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP Rynek")},
                                                  {QStringLiteral("INF_IP"), QStringLiteral("10.9.0.1")},
                                                  {QStringLiteral("INF_MAC"), QStringLiteral("AA:AA")},
                                                  {QStringLiteral("INF_PORT"), QStringLiteral("8291")}});
    const TColumns full = {{QStringLiteral("U_IMIE"), QStringLiteral("Żaneta")},
                           {QStringLiteral("U_NRKLIENTA"), 45},
                           {QStringLiteral("U_ADR_ULICA"), QStringLiteral("Łąkowa")},
                           {QStringLiteral("U_ADR_NRDOMU"), QStringLiteral("12")},
                           {QStringLiteral("U_ADR_NRLOKALU"), QStringLiteral("3")},
                           {QStringLiteral("U_ADR_KOD"), QStringLiteral("05-500")},
                           {QStringLiteral("U_ADR_MIEJSCOWOSC"), QStringLiteral("Wólka")},
                           {QStringLiteral("U_ADR_POCZTA"), QStringLiteral("Wólka")},
                           {QStringLiteral("U_SALDO"), QStringLiteral("-12.30")},
                           {QStringLiteral("U_SALDOZALEGLE"), QStringLiteral("-2.00")},
                           {QStringLiteral("U_KWOTAABONAMENTU"), QStringLiteral("49.99")},
                           {QStringLiteral("U_TEL1"), QStringLiteral("601202303")},
                           {QStringLiteral("U_TEL2"), QStringLiteral("221112233")},
                           {QStringLiteral("U_NRDOWODU"), QStringLiteral("ABC123456")},
                           {QStringLiteral("U_PESEL"), QStringLiteral("80010112345")},
                           {QStringLiteral("U_NIP"), QStringLiteral("9990001122")},
                           {QStringLiteral("U_LOGIN"), QStringLiteral("zaneta")},
                           {QStringLiteral("U_HASLO"), QStringLiteral("sekret")},
                           {QStringLiteral("U_NRRACHUNKU1"), QStringLiteral("22 2222")},
                           {QStringLiteral("U_PASMOUPLOADDZIEN"), 2048},
                           {QStringLiteral("U_PASMODOWNLOADDZIEN"), 10240},
                           {QStringLiteral("U_PASMOUPLOADNOC"), 4096},
                           {QStringLiteral("U_PASMODOWNLOADNOC"), 20480},
                           {QStringLiteral("U_PASMOUPLOADDZIENTXT"), QStringLiteral("2M")},
                           {QStringLiteral("U_PASMODOWNLOADDZIENTXT"), QStringLiteral("10M")},
                           {QStringLiteral("U_PASMOUPLOADNOCTXT"), QStringLiteral("4M")},
                           {QStringLiteral("U_PASMODOWNLOADNOCTXT"), QStringLiteral("20M")},
                           {QStringLiteral("U_NOTATKA"), QStringLiteral("notatka 'cytat'")},
                           {QStringLiteral("U_NOTATKA2"), QStringLiteral("druga")},
                           {QStringLiteral("U_ZMIENNATXT1"), QStringLiteral("z1")},
                           {QStringLiteral("U_ZMIENNATXT7"), QStringLiteral("z7")},
                           {QStringLiteral("U_ZAZNACZ"), 1},
                           {QStringLiteral("U_CZYINNALOKALIZACJA"), 1},
                           {QStringLiteral("U_LOK_NAZWA"), QStringLiteral("Sklep")},
                           {QStringLiteral("U_LOK_ULICA"), QStringLiteral("Źródlana")},
                           {QStringLiteral("U_LOK_NRDOMU"), QStringLiteral("7")},
                           {QStringLiteral("U_LOK_KOD"), QStringLiteral("05-501")},
                           {QStringLiteral("U_LOK_MIEJSCOWOSC"), QStringLiteral("Ślęża")},
                           {QStringLiteral("U_LOK_POCZTA"), QStringLiteral("Ślęża")},
                           {QStringLiteral("U_CZYADRESDOKORESP"), 1},
                           {QStringLiteral("U_KOR_NAZWA"), QStringLiteral("Biuro")},
                           {QStringLiteral("U_KOR_ULICA"), QStringLiteral("Polna")},
                           {QStringLiteral("U_KOR_NRDOMU"), QStringLiteral("9")},
                           {QStringLiteral("U_KOR_KOD"), QStringLiteral("00-950")},
                           {QStringLiteral("U_KOR_MIEJSCOWOSC"), QStringLiteral("Warszawa")},
                           {QStringLiteral("U_KOR_POCZTA"), QStringLiteral("Warszawa")}};
    AddScriptDevice(QStringLiteral("Źrebiec"), QStringLiteral("10.0.0.11"), full,
                    {{QStringLiteral("M_LOGIN"), QStringLiteral("ml")},
                     {QStringLiteral("M_HASLO"), QStringLiteral("mh")},
                     {QStringLiteral("M_PUBIP"), QStringLiteral("80.1.1.1")},
                     {QStringLiteral("M_PORT"), 0},
                     {QStringLiteral("M_PORTPODLACZENIADOINFRA"), 5},
                     {QStringLiteral("M_INDEXAUTORYZACJA"), aut},
                     {QStringLiteral("M_INDEXPROFIL"), prof},
                     {QStringLiteral("M_INDEXINTERFACE"), intf},
                     {QStringLiteral("M_INDEXMIEJSCEPODLACZENIA"), inf},
                     {QStringLiteral("M_PASMOUPLOADDZIEN"), 1024},
                     {QStringLiteral("M_PASMODOWNLOADDZIEN"), 5120},
                     {QStringLiteral("M_PASMOUPLOADNOC"), 1536},
                     {QStringLiteral("M_PASMODOWNLOADNOC"), 7680},
                     {QStringLiteral("M_PASMOUPLOADDZIENTXT"), QStringLiteral("1M")},
                     {QStringLiteral("M_PASMODOWNLOADDZIENTXT"), QStringLiteral("5M")},
                     {QStringLiteral("M_PASMOUPLOADNOCTXT"), QStringLiteral("1.5M")},
                     {QStringLiteral("M_PASMODOWNLOADNOCTXT"), QStringLiteral("7.5M")}});
    // A plain subscriber: the company's account and bank, the home address, no installation address.
    AddScriptDevice(QStringLiteral("Zych"), QStringLiteral("10.0.0.12"),
                    {{QStringLiteral("U_IMIE"), QStringLiteral("Jan")},
                     {QStringLiteral("U_ADR_ULICA"), QStringLiteral("Długa")},
                     {QStringLiteral("U_ADR_NRDOMU"), QStringLiteral("1A")},
                     {QStringLiteral("U_ADR_KOD"), QStringLiteral("05-500")},
                     {QStringLiteral("U_ADR_MIEJSCOWOSC"), QStringLiteral("Piaseczno")},
                     {QStringLiteral("U_ADR_POCZTA"), QStringLiteral("Piaseczno")}},
                    {{QStringLiteral("M_PORT"), 8080}});
    // One line per token: "token=value", the dates of the build left out (checked below).
    const QStringList all = {"ID",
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
    // Two templates, each within the 2000 characters of a line.
    for (int part = 0; part < 2; ++part) {
        QString body;
        for (const QString& token : all.mid(part * 37, 37))
            body += token + QStringLiteral("=<#") + token + QStringLiteral(">\r\n");
        body += QStringLiteral("--");
        const QString file = QStringLiteral("wszystkie%1.txt").arg(part + 1);
        const int t = AddTemplate(QStringLiteral("wszystkie"), body,
                                  {{QStringLiteral("SKR_NAGLOWEK"), QStringLiteral("# <#FIRMANAZWA>\r\n")},
                                   {QStringLiteral("SKR_STOPKA"), QStringLiteral("# koniec <#FIRMANIP>")},
                                   {QStringLiteral("SKR_PLIKWYNIKOWY"), file}});
        BuildSkrypt(t);
        EXPECT_EQ(ReadBytes(m_dir + QLatin1Char('/') + file), Golden(file.toLatin1().constData()))
            << file.toStdString();
    }

    // The date and time of the build come from the server's clock.
    BuildSkrypt(AddTemplate(QStringLiteral("czas"), QStringLiteral("d=<#AKTUALNADATA> <#AKTUALNYCZAS>")));
    const QStringList lines = Lines(QStringLiteral("skrypt.txt"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^d=\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
}

TEST_F(BuildSkryptTest, FileNamesFromTheDateTheSettingOrTheDefault)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    struct TCase
    {
        const char* Name;
        const char* Output;
        int ByDate;
        const char* File;
        const char* Log;
    };
    const TCase cases[] = {
        {"dhcp/\"serwer\"", "dhcp.conf", 1, "20260314102030.txt", "dhcpserwer.log"},
        {"dhcp", "   ", 0, "skrypt.txt", "skrypt.txt.log"},
        {"dhcp", "dhcp.conf", 0, "dhcp.conf", "dhcp.conf.log"},
    };
    for (const TCase& c : cases) {
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        BuildSkrypt(AddTemplate(QString::fromUtf8(c.Name), QStringLiteral("<#IP>"),
                                {{QStringLiteral("SKR_PLIKWYNIKOWY"), QString::fromUtf8(c.Output)},
                                 {QStringLiteral("SKR_CZYNAZWAZDATY"), c.ByDate}}));
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Files, QDir::Name),
                  QStringList({QString::fromUtf8(c.File), QString::fromUtf8(c.Log)}))
            << c.Name;
        EXPECT_EQ(Lines(QString::fromUtf8(c.File)), QStringList(QStringLiteral("10.0.0.11"))) << c.Name;
    }
}

// A note or a name with a line break stays within its device's line: the
// router must not take its second half for a command of its own.
TEST_F(BuildSkryptTest, SubstitutedValuesAreOneLineAndTheTemplatesOwnBreaksStay)
{
    AddScriptDevice(
        QStringLiteral("Adamski"), QStringLiteral("10.0.0.11"),
        {{QStringLiteral("U_NOTATKA"), QStringLiteral("linia1\n/ip firewall filter remove [find]")}});
    AddScriptDevice(QStringLiteral("Borek\r\n/system reset-configuration"), QStringLiteral("10.0.0.12"),
                    {{QStringLiteral("U_NOTATKA"), QStringLiteral("tab\there\r\x0bvt \"cudzysłów\"")}});
    AddScriptDevice(QStringLiteral("Cichy"), QStringLiteral("10.0.0.13"));
    const int t = AddTemplate(
        QStringLiteral("firewall"),
        QStringLiteral("/ip firewall address-list add address=<#IP> comment=<#NOTATKA>\r\n# <#USERNAZWA>"),
        {{QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("firewall.rsc")}});
    BuildSkrypt(t);
    const QStringList lines = Lines(QStringLiteral("firewall.rsc"));
    ASSERT_EQ(lines.size(), 6) << "two lines of the template per device: "
                               << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        lines[0],
        QStringLiteral("/ip firewall address-list add address=10.0.0.11 comment=\"linia1 /ip firewall filter "
                       "remove [find]\""));
    // In the quotes the program gives it the value's own quotes are escaped: it stays one value.
    EXPECT_EQ(lines[2],
              QStringLiteral("/ip firewall address-list add address=10.0.0.12 comment=\"tab here  vt "
                             "\\\"cudzysłów\\\"\""));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("# \"Borek  /system reset-configuration")))
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("/ip firewall address-list add address=10.0.0.13 comment=\"\""));
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(i % 2 ? QStringLiteral("# ")
                                              : QStringLiteral("/ip firewall address-list add")))
            << lines[i].toStdString();
}

// The output name is a file in the export folder and in the template's FTP
// folder, never a way out of them.
TEST_F(BuildSkryptTest, AnOutputNameWithAFolderIsRefused)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    const QString parent = QFileInfo(m_dir).absolutePath();
    for (const char* name : {"../x", "../../x", "a/b.txt", "/tmp/x", "..", ".", "x\\y", "a\nb"}) {
        const QString output = QString::fromUtf8(name);
        EXPECT_FALSE(SkryptOutputNameRefusal(output).isEmpty()) << name;
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        const int t = AddTemplate(QStringLiteral("ucieczka"), QStringLiteral("<#IP>"),
                                  {{QStringLiteral("SKR_PLIKWYNIKOWY"), output}});
        try {
            BuildSkrypt(t);
            ADD_FAILURE() << "built with " << name;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("musi być samą nazwą pliku")))
                << e.Message().toStdString();
        }
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Files), QStringList(QStringLiteral("skrypt.txt.log"))) << name;
        EXPECT_FALSE(QFile::exists(parent + QStringLiteral("/x"))) << name;
        EXPECT_TRUE(LastUse(t).isEmpty() || LastUse(t).startsWith(QStringLiteral("0000"))) << name;
    }
    for (const char* name : {"", "   ", "dhcp.conf", "..conf", "skrypt z blankami.txt"})
        EXPECT_EQ(SkryptOutputNameRefusal(QString::fromUtf8(name)), QString()) << name;
}

TEST_F(BuildSkryptTest, SmokePingTemplatesWriteTheMonitoringFile)
{
    Insert(QStringLiteral("Infrastruktura"), {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP Rynek")},
                                              {QStringLiteral("INF_IP"), QStringLiteral("10.1.0.1")}});
    const int full = AddTemplate(QStringLiteral("smokeping2.txt"), QStringLiteral("<#IP>"));
    BuildSkrypt(full);
    const QByteArray whole = ReadBytes(m_dir + QStringLiteral("/smokeping.txt"));
    EXPECT_TRUE(whole.startsWith("*** General ***")) << whole.left(40).constData();
    const int targets = AddTemplate(QStringLiteral("smokeping.txt"), QStringLiteral("<#IP>"));
    BuildSkrypt(targets);
    const QByteArray part = ReadBytes(m_dir + QStringLiteral("/smokeping.txt"));
    EXPECT_TRUE(part.startsWith("*** Targets ***")) << part.left(40).constData();
    EXPECT_TRUE(whole.endsWith(part));
    EXPECT_FALSE(Has(QStringLiteral("skrypt.txt")));
    EXPECT_EQ(
        LogMessages(QStringLiteral("smokeping.log")),
        QStringList({QStringLiteral("Budowanie skryptu"), QStringLiteral("Budowanie skryptów zakończone")}));
    EXPECT_EQ(LastUse(targets), QStringLiteral("2026-03-14 10:20:30"));
}

TEST_F(BuildSkryptTest, UploadGoesIntoFoldersThatMayAlreadyExist)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    TFtpRouterStub server(QStringLiteral("skrypty/ftp/foldery"), QStringLiteral("skr"),
                          QStringLiteral("haslo"));
    QDir().mkpath(server.Root() + QStringLiteral("/firewall")); // the first folder is there already
    const int t = AddTemplate(QStringLiteral("fw"), QStringLiteral("allow <#IP>"),
                              {{QStringLiteral("SKR_CZYWYSYLAJNAFTP"), 1},
                               {QStringLiteral("SKR_IP"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("SKR_PORT"), QString::number(server.Port())},
                               {QStringLiteral("SKR_LOGIN"), QStringLiteral("skr")},
                               {QStringLiteral("SKR_HASLO"), QStringLiteral("haslo")},
                               {QStringLiteral("SKR_PODKATALOG1"), QStringLiteral("firewall")},
                               {QStringLiteral("SKR_PODKATALOG2"), QStringLiteral("nowy")},
                               {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("fw.rsc")}});
    BuildSkrypt(t);
    EXPECT_EQ(server.File(QStringLiteral("firewall/nowy/fw.rsc")), QByteArray("allow 10.0.0.11\r\n"));
    EXPECT_EQ(LogMessages(QStringLiteral("fw.rsc.log")),
              QStringList({QStringLiteral("Budowanie skryptu"), QStringLiteral("Dodawanie funkcji"),
                           QStringLiteral("Urzadzeń dodanych do skryptu 1 "),
                           QStringLiteral("Wysyłka skryptu na FTP"), QStringLiteral("Łącze z FTP: 127.0.0.1"),
                           QStringLiteral("Wysyłam fw.rsc"), QStringLiteral("Plik fw.rsc wysłany na FTP"),
                           QStringLiteral("Budowanie skryptów zakończone")}));
}

TEST_F(BuildSkryptTest, RefusedLoginIsLoggedAndTheBuildStillCompletes)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    TFtpRouterStub server(QStringLiteral("skrypty/ftp/odmowa"), QStringLiteral("skr"),
                          QStringLiteral("haslo"));
    const int t = AddTemplate(QStringLiteral("fw"), QStringLiteral("allow <#IP>"),
                              {{QStringLiteral("SKR_CZYWYSYLAJNAFTP"), 1},
                               {QStringLiteral("SKR_IP"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("SKR_PORT"), QString::number(server.Port())},
                               {QStringLiteral("SKR_LOGIN"), QStringLiteral("skr")},
                               {QStringLiteral("SKR_HASLO"), QStringLiteral("zle")}});
    BuildSkrypt(t);
    EXPECT_EQ(File(QStringLiteral("skrypt.txt")), QStringLiteral("allow 10.0.0.11\r\n"));
    EXPECT_FALSE(server.Has(QStringLiteral("skrypt.txt")));
    const QStringList log = LogMessages(QStringLiteral("skrypt.txt.log"));
    ASSERT_EQ(log.size(), 8) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log[4], QStringLiteral("Łącze z FTP: 127.0.0.1"));
    EXPECT_TRUE(log[5].startsWith(QStringLiteral("Błąd!  127.0.0.1 "))) << log[5].toStdString();
    EXPECT_EQ(log[6], QStringLiteral("Operacja przerwana"));
    EXPECT_EQ(LastUse(t), QStringLiteral("2026-03-14 10:20:30"));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS like :p1"),
                                   {QStringLiteral("%Błąd wysyłki na FTP%")}));
}

TEST_F(BuildSkryptTest, TwoWorkstationsBuildingAtOnceBothFinish)
{
    for (int i = 0; i < 30; ++i)
        AddScriptDevice(QStringLiteral("Abonent %1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("10.0.1.%1").arg(i + 10), {{QStringLiteral("U_ADR_ULICA"), "Długa"}});
    const int t =
        AddTemplate(QStringLiteral("rownolegle"), QStringLiteral("<#IP> i=<#IDTXT> a=<#ADRESINSTAL_SKR>"));
    SecondConnection other(DatabaseName());
    for (int round = 0; round < 5; ++round) {
        // Each round starts on a database without the helper functions.
        S()->ExecQuery(QStringLiteral("drop function if exists alphanum"));
        S()->ExecQuery(QStringLiteral("drop function if exists alphanum_skr"));
        std::exception_ptr otherError;
        std::thread second([&] {
            try {
                BuildSkrypt(t, *other.session);
            } catch (...) {
                otherError = std::current_exception();
            }
        });
        EXPECT_NO_THROW(BuildSkrypt(t));
        second.join();
        EXPECT_FALSE(otherError) << "round " << round;
        const QStringList lines = Lines(QStringLiteral("skrypt.txt"));
        ASSERT_EQ(lines.size(), 30);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("10.0.1.10 "))) << lines[0].toStdString();
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_FALSE(other.session->InTransaction());
    }
    // The helper function stays for the next build.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select alphanum('a b/c')")),
              QStringLiteral("a-b-c"));
}

TEST_F(BuildSkryptTest, AccountWithoutTheRightToCreateFunctionsIsToldSo)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    const int t = AddTemplate(QStringLiteral("fw"), QStringLiteral("<#IP>"));
    S()->ExecQuery(QStringLiteral("drop function if exists alphanum"));
    const QString user = QStringLiteral("skr_") + DatabaseName().right(8);
    S()->ExecQuery(QStringLiteral("drop user if exists '") + user + QStringLiteral("'@'localhost'"));
    S()->ExecQuery(QStringLiteral("create user '") + user +
                   QStringLiteral("'@'localhost' identified by 'x'"));
    auto dropUser = qScopeGuard([&] {
        S()->ExecQuery(QStringLiteral("drop user if exists '") + user + QStringLiteral("'@'localhost'"));
    });
    S()->ExecQuery(
        QStringLiteral("grant select, insert, update, delete, create temporary tables, execute on `") +
        DatabaseName() + QStringLiteral("`.* to '") + user + QStringLiteral("'@'localhost'"));
    TConnectionParams params = TestServerParams(DatabaseName());
    params.user = user;
    params.password = QStringLiteral("x");
    TDatabase db(QStringLiteral("ograniczone"), params);
    db.Open();
    TDatabase::Register(&db);
    auto unregister = qScopeGuard([&] { TDatabase::Unregister(&db); });
    std::unique_ptr<TDedicatedSession> limited(
        TDedicatedSession::CreateOnDatabase(QStringLiteral("ograniczone")));
    QString message;
    try {
        BuildSkrypt(t, *limited);
    } catch (const EDatabaseError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("CREATE ROUTINE"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("alphanum"))) << message.toStdString();
    EXPECT_TRUE(message.contains(user)) << message.toStdString();
    EXPECT_FALSE(Has(QStringLiteral("skrypt.txt")));
    EXPECT_FALSE(limited->InTransaction());
    EXPECT_TRUE(LastUse(t).isEmpty() || LastUse(t).startsWith(QStringLiteral("0000")));
    // Once an administrator made the functions, the same account builds.
    BuildSkrypt(t);
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    BuildSkrypt(t, *limited);
    EXPECT_EQ(Lines(QStringLiteral("skrypt.txt")), QStringList(QStringLiteral("10.0.0.11")));
    limited.reset();
}

TEST_F(BuildSkryptTest, LineOverTwoThousandCharactersIsAnErrorNotACut)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"),
                    {{QStringLiteral("U_NOTATKA"), QString(150, QLatin1Char('x'))}});
    const int t =
        AddTemplate(QStringLiteral("dlugi"),
                    QStringLiteral("n=") + QString(1900, QLatin1Char('-')) + QStringLiteral("<#NOTATKA>"));
    QString message;
    try {
        BuildSkrypt(t);
    } catch (const EDatabaseError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("2000 znaków"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("<#NOTATKA>"))) << message.toStdString();
    EXPECT_FALSE(Has(QStringLiteral("skrypt.txt")));
    EXPECT_TRUE(Has(QStringLiteral("skrypt.txt.log")));
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_THROW(S()->IsQueryEmpty(QStringLiteral("select 1 from Skrypt")), EDatabaseError)
        << "work table left";

    // A template longer than the line itself is refused the same way.
    const int t2 = AddTemplate(QStringLiteral("za dlugi"), QString(2100, QLatin1Char('-')));
    EXPECT_THROW(BuildSkrypt(t2), EDatabaseError);
    EXPECT_FALSE(S()->InTransaction());
}

TEST(SkryptText, LinesEndInCrLfWithHeaderAndFooterAround)
{
    struct TCase
    {
        const char* Header;
        QStringList Lines;
        const char* Footer;
        const char* Text;
    };
    const TCase cases[] = {
        {"", {}, "", ""},
        {"", {"a", "b"}, "", "a\r\nb\r\n"},
        {"# h\n", {"a"}, "# f", "# h\r\na\r\n# f\r\n"},
        // A header without its own break runs into the first line, as the operator wrote it.
        {"# h", {"a"}, "", "# ha\r\n"},
        // An empty footer line stays an empty line.
        {"", {"x\ny"}, "\r\n", "x\r\ny\r\n\r\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SkryptText(QString::fromUtf8(c.Header), c.Lines, QString::fromUtf8(c.Footer)),
                  QString::fromUtf8(c.Text))
            << c.Header << "|" << c.Footer;
}

// A stored port that is no port (0, past 65535, text) is refused by name, as
// every other sender refuses it, and nothing is tried on FTP's own 21; the
// script is still built in the export folder.
TEST_F(BuildSkryptTest, AStoredPortThatIsNoPortIsRefusedNotTriedOn21)
{
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    for (const char* port : {"0", "65536", "abc", "21x"}) {
        SCOPED_TRACE(port);
        const int t = AddTemplate(QStringLiteral("fw"), QStringLiteral("allow <#IP>"),
                                  {{QStringLiteral("SKR_CZYWYSYLAJNAFTP"), 1},
                                   {QStringLiteral("SKR_IP"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("SKR_PORT"), QString::fromUtf8(port)},
                                   {QStringLiteral("SKR_LOGIN"), QStringLiteral("skr")},
                                   {QStringLiteral("SKR_HASLO"), QStringLiteral("haslo")}});
        BuildSkrypt(t);
        EXPECT_EQ(File(QStringLiteral("skrypt.txt")), QStringLiteral("allow 10.0.0.11\r\n"));
        const QStringList log = LogMessages(QStringLiteral("skrypt.txt.log"));
        ASSERT_EQ(log.size(), 8) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log[5], QStringLiteral("Błąd!  127.0.0.1 Niepoprawny port serwera FTP 127.0.0.1: „%1” "
                                         "(dozwolony od 1 do 65535)")
                              .arg(QString::fromUtf8(port)));
        EXPECT_EQ(log[6], QStringLiteral("Operacja przerwana"));
    }
}
