// Text variables filled from a subscriber, a contract or a device: formats,
// the groups each kind may use, re-scanning of inserted values and the limit
// that makes every expansion end.
#include "core/DbIni.h"
#include "core/KwotaSlownie.h"
#include "core/ProgramHooks.h"
#include "core/Session.h"
#include "core/TextVariables.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QRandomGenerator>
#include <QScopeGuard>

// Binds one subscriber row, inserted by SetUp and kept in m_user, to each test's template
// expansions; tests add payments, contracts, devices, invoices or settings as they need and
// compare the text expanded for a record kind ("User", "Umowa", "Mac" or "Skrypty") and id with
// the exact string expected. The plain entry point is reached through expand, and the RTF one is
// called directly. The checks cover value formats, which tokens each kind fills, that values are
// not scanned again for tokens, and that random templates give bounded, repeatable output.
class ExpandTextVariables : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // An ASSERT failing inside LoadUpgradedSchema only returns from that helper, so the fatal
        // failure is checked here to stop SetUp before it inserts into a table that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        // The note holds a token on purpose, so tests can show that an inserted value stays text;
        // balance and subscription are stored with a dot and expected back with a comma.
        m_user = InsertRow(S(), "Userdb",
                           {{"U_NRKLIENTA", 45},
                            {"U_NAZWISKO", "Nowak"},
                            {"U_IMIE", "Anna"},
                            {"U_NIP", "5260001246"},
                            {"U_ADR_ULICA", "Lipowa"},
                            {"U_ADR_NRDOMU", "12"},
                            {"U_ADR_NRLOKALU", "3"},
                            {"U_ADR_KOD", "05-500"},
                            {"U_ADR_MIEJSCOWOSC", "Wólka"},
                            {"U_ADR_POCZTA", "Piaseczno"},
                            {"U_CZYADRESDOKORESP", 0},
                            {"U_SALDO", "-12.30"},
                            {"U_KWOTAABONAMENTU", "49.99"},
                            {"U_TEL1", "601202303"},
                            {"U_NOTATKA", "x <#NIP>"}});
    }
    // The global qualifier is needed because inside the fixture the name ExpandTextVariables means
    // the class itself, which hides the free function.
    QString expand(const QString& kind, int id, const QString& text)
    {
        return ::ExpandTextVariables(kind, id, text);
    }
    // Index of the subscriber row; it stays 0 until SetUp inserts the row.
    int m_user = 0;
};

// A customer number and the exact text the <#NRKLIENTA> token must give for it.
struct TNumberCase
{
    int Number;
    const char* Text;
};

TEST_F(ExpandTextVariables, CustomerNumberIsPaddedToFourDigits)
{
    // Numbers under four digits gain leading zeros, so 7 gives "0007", while 1234 already has four
    // and is left as it is.
    for (const TNumberCase& c : {TNumberCase{7, "0007"}, TNumberCase{45, "0045"}, TNumberCase{999, "0999"},
                                 TNumberCase{1234, "1234"}}) {
        // Each round rewrites the same row, so every expansion sees only the number set in that
        // round.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=:p1 where U_INDEX=:p2"),
                       {c.Number, m_user});
        EXPECT_EQ(expand(QStringLiteral("User"), m_user, QStringLiteral("nr <#NRKLIENTA>.")),
                  QStringLiteral("nr %1.").arg(QLatin1String(c.Text)));
    }
}

TEST_F(ExpandTextVariables, SubscriberTokensInTheirFormats)
{
    // Payments that paid nothing yet: all of each open.
    for (const auto& [amount, date] : {std::pair{"1234.5", "2024-03-05"}, std::pair{"10", "2024-01-05"}})
        S()->ExecQuery(
            QStringLiteral("insert into Oplaty set O_INDEXUSER=:p1, O_KWOTA=:p2, O_DATAWPLATY=:p3, "
                           "O_KWOTADOROZLICZENIA=:p4"),
            {m_user, amount, date, amount});
    struct TCase
    {
        const char* Template;
        QString Expected;
    };
    // Amounts come back with a decimal comma and two places, and the last payment is the one with
    // the later date: 1234.5 gives "1 234,50" with a space between thousands. The phone list ends
    // with " ; " even after its only number, and with no contract the end date is the open-end
    // text.
    const TCase cases[] = {
        {"<#USERNAZWA>", QStringLiteral("Nowak Anna")},
        {"<#SALDO>|<#ABONAMENT>", QStringLiteral("-12,30|49,99")},
        {"<#ABONAMENTSLOWNIE>", AmountInWords(Amount4::fromRaw(499900))},
        {"<#ADRES>", QStringLiteral("Lipowa 12/3, 05-500 Wólka")},
        // Town and post office differ: the postal form names the town first.
        {"<#ADRESKORESP>", QStringLiteral("Wólka, Lipowa 12/3, 05-500 Piaseczno")},
        {"<#ADRESINSTAL>", QStringLiteral("Lipowa 12/3, 05-500 Wólka")},
        {"<#TELEFONY>", QStringLiteral("601202303 ; ")},
        {"<#DATAKONCAUMOWY>", QStringLiteral("CZAS NIEOKREŚLONY")},
        {"<#OSTATNIA_WPLATA_KWOTA> z <#OSTATNIA_WPLATA_DATA>", QStringLiteral("1 234,50 z 2024-03-05")},
        {"a<#ENTER>b", QStringLiteral("a\\par b")},
        // An inserted value is never read for tokens: the note's own token stays text.
        {"<#NOTATKA>", QStringLiteral("x <#NIP>")},
        {"<#NIEZNANY> <#ip> <# NIP> < #NIP>", QStringLiteral("<#NIEZNANY> <#ip> <# NIP> < #NIP>")},
        // Device tokens mean nothing for a subscriber.
        {"<#IP> <#MAC>", QStringLiteral("<#IP> <#MAC>")},
    };
    // Streaming the template names the failing case, since the loop otherwise reports only the
    // compared strings.
    for (const TCase& c : cases)
        EXPECT_EQ(expand(QStringLiteral("User"), m_user, QString::fromUtf8(c.Template)), c.Expected)
            << c.Template;
}

TEST_F(ExpandTextVariables, ContractLengthAndOpenEnd)
{
    struct TCase
    {
        const char* Start;
        const char* End;
        const char* Months;
        const char* EndText;
    };
    // An all-zero end reads as no end: the length becomes words, and the end text gains the "na"
    // prefix. An all-zero start leaves the length empty while the end still shows. A start and end
    // one year apart give 12.
    const TCase cases[] = {
        {"2024-01-01", "2024-12-31", "12", "2024-12-31"},
        {"2024-01-01", "0000-00-00", "czas nieokreślony", "na czas nieokreślony"},
        {"2024-01-01", "2024-02-15", "2", "2024-02-15"}, // 45 days: a half, to the even 2
        {"2024-01-01", "2024-03-16", "2", "2024-03-16"}, // 75 days: 2.5, to the even 2
        {"0000-00-00", "2024-03-16", "", "2024-03-16"},
    };
    for (const TCase& c : cases) {
        // The "Umowa" kind reaches the subscriber through UM_INDEXUSER, which is why <#USERNAZWA>
        // also expands for a contract.
        const int um = InsertRow(S(), "Umowy",
                                 {{"UM_INDEXUSER", m_user},
                                  {"UM_NUMERTXT", "U/1/2024"},
                                  {"UM_DATASTART", c.Start},
                                  {"UM_DATAKONIEC", c.End}});
        EXPECT_EQ(
            expand(QStringLiteral("Umowa"), um, QStringLiteral("<#UMOWA_ILEMIESIECY>|<#UMOWA_DATAKONCA>")),
            QString::fromUtf8(c.Months) + QLatin1Char('|') + QString::fromUtf8(c.EndText))
            << c.Start << " " << c.End;
        EXPECT_EQ(expand(QStringLiteral("Umowa"), um, QStringLiteral("<#UMOWA_NUMER> <#USERNAZWA>")),
                  QStringLiteral("U/1/2024 Nowak Anna"));
        // All contracts are removed, so the next round's contract is the only one in the table.
        S()->ExecQuery(QStringLiteral("delete from Umowy"));
    }
}

TEST_F(ExpandTextVariables, SubscriberTakesTheContractWithTheLatestStart)
{
    // Of a subscriber's two contracts, the tokens must come from the one with the later start
    // date, here the second row.
    InsertRow(S(), "Umowy",
              {{"UM_INDEXUSER", m_user}, {"UM_NUMERTXT", "stara"}, {"UM_DATASTART", "2020-01-01"}});
    InsertRow(S(), "Umowy",
              {{"UM_INDEXUSER", m_user}, {"UM_NUMERTXT", "nowa"}, {"UM_DATASTART", "2024-01-01"}});
    EXPECT_EQ(expand(QStringLiteral("User"), m_user, QStringLiteral("<#UMOWA_NUMER>")),
              QStringLiteral("nowa"));
}

TEST_F(ExpandTextVariables, DeviceTokensAndPort)
{
    const int inf = InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", "Wieża 1"}, {"INF_IP", "10.0.0.1"}});
    // The "Mac" kind reaches the infrastructure name through M_INDEXMIEJSCEPODLACZENIA and the
    // subscriber through M_INDEXUSER; a port of 0 is expected to read as 80.
    const int m0 = InsertRow(S(), "Mac",
                             {{"M_INDEXUSER", m_user},
                              {"M_IP", "10.1.1.5"},
                              {"M_MAC", "AA:BB:CC:DD:EE:01"},
                              {"M_PORT", 0},
                              {"M_INDEXMIEJSCEPODLACZENIA", inf}});
    const int m1 = InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_IP", "10.1.1.6"}, {"M_PORT", 8080}});
    EXPECT_EQ(
        expand(QStringLiteral("Mac"), m0, QStringLiteral("<#IP>:<#IP_PORT> <#NAZWA_INFRA> <#USERNAZWA>")),
        QStringLiteral("10.1.1.5:80 Wieża 1 Nowak Anna"));
    // A stored port of 8080 comes out as it is.
    EXPECT_EQ(expand(QStringLiteral("Skrypty"), m1, QStringLiteral("<#IP_PORT>")), QStringLiteral("8080"));
    // Subscriber lists and router-script tokens are not expanded for devices.
    EXPECT_EQ(expand(QStringLiteral("Skrypty"), m1, QStringLiteral("<#IPALL><#IDTXT><#BLOKUJTXT>")),
              QStringLiteral("<#IPALL><#IDTXT><#BLOKUJTXT>"));
    // ... but are for the subscriber, separated by the paragraph word.
    EXPECT_EQ(expand(QStringLiteral("User"), m_user, QStringLiteral("<#IPMACALL>")),
              QStringLiteral("10.1.1.5  AA:BB:CC:DD:EE:01\\par 10.1.1.6  "));
    // An id with no subscriber row still replaces the list token, here with nothing, so only the
    // brackets remain.
    EXPECT_EQ(expand(QStringLiteral("User"), m_user + 1, QStringLiteral("[<#IPALL>]")), QStringLiteral("[]"));
}

TEST_F(ExpandTextVariables, ScriptHeaderWithoutRecordGetsTheSellerOnly)
{
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Sieć"));
    WriteIniString(0, QStringLiteral("U_Nazwa2"), QStringLiteral("Kod 'PIN' sp. z o.o."));
    // With id 0 the two seller name settings are joined by one space and the apostrophes pass
    // unchanged. <#IP> becomes empty, and <#USERNAZWA> becomes a single space, the separator
    // between two empty names.
    EXPECT_EQ(expand(QStringLiteral("Skrypty"), 0, QStringLiteral("# <#FIRMANAZWA> [<#IP>] [<#USERNAZWA>]")),
              QStringLiteral("# Sieć Kod 'PIN' sp. z o.o. [] [ ]"));
}

TEST_F(ExpandTextVariables, UnpaidDocumentListsComeFromTheProgramsHook)
{
    // The due date is set relative to today, so the invoice is ten days overdue whatever day the
    // test runs.
    const QDate due = QDate::currentDate().addDays(-10);
    InsertRow(S(), "Fv",
              {{"FV_INDEXUSER", m_user},
               {"FV_NUMERTXT", "FV/7/2025"},
               {"FV_DATAWYSTAWIENIA", due.addDays(-14).toString(Qt::ISODate)},
               {"FV_DATAPLATNOSCI", due.toString(Qt::ISODate)},
               {"FV_SUMABRUTTO", "123.45"},
               {"FV_KWOTADOZAPLATY", "123.45"},
               {"FV_KWOTADOROZLICZENIA", "123.45"}});
    // The hooks are the program's own, installed as main installs them.
    const QString t = QStringLiteral("<#ZOBOWIAZANIALISTA_TXT>|<#ZOBOWIAZANIALISTA_RTF>");
    // Splitting on the bar relies on neither list containing one; the size assert checks that.
    const QStringList parts = expand(QStringLiteral("User"), m_user, t).split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 2);
    for (const QString& list : parts) {
        EXPECT_FALSE(list.contains(QStringLiteral("<#ZOBOWIAZANIALISTA"))) << list.toStdString();
        EXPECT_TRUE(list.contains(QStringLiteral("FV FV/7/2025"))) << list.toStdString();
        EXPECT_TRUE(list.contains(QStringLiteral("RAZEM DO ROZLICZENIA: 123,45 zł"))) << list.toStdString();
    }
    EXPECT_FALSE(parts[0].contains(QStringLiteral("\\par "))) << "plain text for e-mails and SMS";
    EXPECT_TRUE(parts[1].contains(QStringLiteral("\\par "))) << "paragraphs for contracts";

    // Without the hook the token stays as it is.
    const auto saved = ProgramHooks().unpaidDocumentsRtf;
    // ProgramHooks() is shared with later tests, so the guard puts the RTF hook back on every
    // exit, including a failing ASSERT.
    auto restore = qScopeGuard([saved] { ProgramHooks().unpaidDocumentsRtf = saved; });
    ProgramHooks().unpaidDocumentsRtf = nullptr;
    // Only the RTF hook is cleared, so the TXT list still expands and only the end of the text is
    // checked.
    EXPECT_TRUE(
        expand(QStringLiteral("User"), m_user, t).endsWith(QStringLiteral("|<#ZOBOWIAZANIALISTA_RTF>")));
}

// Each token is replaced once, where the template has it: a value holding a
// token, its own or a later one, goes in as text, in plain and RTF alike.
TEST_F(ExpandTextVariables, ValuesHoldingTokensGoInAsText)
{
    // The values name tokens, including each other and the note itself, so an expander that
    // scanned its output again would loop or give different text.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_IMIE=:p2, U_NOTATKA=:p3, U_LOGIN=:p4, "
                                  "U_HASLO=:p5 where U_INDEX=:p6"),
                   {QStringLiteral("<#HASLO>"), QStringLiteral("<#NOTATKA>"), QStringLiteral("ab<#NOTATKA>"),
                    QStringLiteral("<#USERNAZWA>"), QStringLiteral("tajne"), m_user});
    // In the last case the inner <#HASLO> is replaced while the outer "<#" and ">" stay as text,
    // and "<#tajne>" is not then read as a token.
    const struct
    {
        const char* Template;
        const char* Expected;
    } cases[] = {
        {"<#USERNAZWA>", "<#HASLO> <#NOTATKA>"},
        {"<#NOTATKA>", "ab<#NOTATKA>"},
        {"<#LOGIN>/<#HASLO>", "<#USERNAZWA>/tajne"},
        {"<#HASLO><#NOTATKA><#HASLO>", "tajneab<#NOTATKA>tajne"},
        {"<#<#HASLO>>", "<#tajne>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand(QStringLiteral("User"), m_user, QString::fromUtf8(c.Template)),
                  QString::fromUtf8(c.Expected))
            << c.Template;
        // RTF gives the same strings here because none of these values has a backslash or a brace
        // to escape.
        EXPECT_EQ(ExpandTextVariablesRtf(QStringLiteral("User"), m_user, QString::fromUtf8(c.Template)),
                  QString::fromUtf8(c.Expected))
            << c.Template;
    }
}

TEST_F(ExpandTextVariables, RandomTemplatesAlwaysEnd)
{
    QStringList tokens;
    // Collects every token any kind lists, so each one is tried in every kind, also where it must
    // stay text.
    for (const char* kind : {"User", "Umowa", "Mac", "Skrypty"})
        for (const TTextVariable& v : TextVariableList(QString::fromLatin1(kind)))
            tokens << v.Token;
    tokens.removeAll(QStringLiteral("<#AKTUALNYCZAS>")); // the one value that changes between two runs
    const QStringList broken = {QStringLiteral("<#"),        QStringLiteral("<"),
                                QStringLiteral("#>"),        QStringLiteral("<#<#NIP>>"),
                                QStringLiteral("<#NOTATKA"), QStringLiteral("<<##"),
                                QStringLiteral("\\par "),    QStringLiteral("ąę'\"%_")};
    // A fixed seed makes every run build the same templates, so a failing round repeats.
    QRandomGenerator rng(20241211);
    auto piece = [&] {
        // Of the ten outcomes, 0 to 4 choose a token (half), 5 to 7 a broken fragment (three in
        // ten) and 8 and 9 plain text.
        const quint32 r = rng.bounded(10u);
        if (r < 5) return tokens.at(rng.bounded(int(tokens.size())));
        if (r < 8) return broken.at(rng.bounded(int(broken.size())));
        return QStringLiteral("txt");
    };
    auto text = [&](int pieces) {
        QString s;
        for (int i = 0; i < pieces; ++i)
            s += piece();
        return s;
    };
    const int um = InsertRow(S(), "Umowy", {{"UM_INDEXUSER", m_user}, {"UM_DATASTART", "2024-01-01"}});
    const int mac = InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_IP", "10.0.0.9"}});
    const std::pair<const char*, int> records[] = {
        {"User", m_user}, {"Umowa", um}, {"Mac", mac}, {"Skrypty", 0}};
    for (int round = 0; round < 40; ++round) {
        // The subscriber's own texts hold tokens too, some referring to themselves.
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_NOTATKA=:p1, U_NOTATKA2=:p2, U_ZMIENNATXT1=:p3"),
            {text(8).left(200), QStringLiteral("<#NOTATKA2>") + text(4).left(150), text(12).left(255)});
        // The upper bound is exclusive, so a template has 1 to 24 pieces.
        const QString t = text(int(rng.bounded(1u, 25u)));
        for (const auto& [kind, id] : records) {
            const QString k = QString::fromLatin1(kind);
            QString out;
            ASSERT_NO_THROW(out = expand(k, id, t)) << kind << " " << t.toStdString();
            // A value goes in only where the template has a token, and none
            // is longer than a note or a few list lines.
            EXPECT_LE(out.size(), t.size() * 300) << kind;
            // This holds only because <#AKTUALNYCZAS> was removed from the tokens at the start.
            EXPECT_EQ(expand(k, id, t), out) << "the same data give the same text";
        }
    }
}

// In an RTF body a value is only text: its backslash and braces are escaped,
// while the breaks of <#ENTER> and of the lists stay RTF; a plain template
// keeps the value as it is.
TEST_F(ExpandTextVariables, RtfBodyEscapesValuesButKeepsItsOwnBreaks)
{
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_NOTATKA=:p2 where U_INDEX=:p3"),
                   {QStringLiteral("Kowal{ski}"), QStringLiteral("C:\\dane\\par"), m_user});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_MAC", "AA{BB}"}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_MAC", "CC\\DD"}});
    const QString tpl = QStringLiteral("{\\rtf1 <#USERNAZWA><#ENTER><#NOTATKA>|<#MACALL>}");
    // Braces in the values become \{ and \}, and backslashes are doubled, so the note's "\par"
    // stays text. <#ENTER> and the MAC list separator still give a real "\par ".
    EXPECT_EQ(ExpandTextVariablesRtf(QStringLiteral("User"), m_user, tpl),
              QStringLiteral("{\\rtf1 Kowal\\{ski\\} Anna\\par C:\\\\dane\\\\par|AA\\{BB\\}\\par CC\\\\DD}"));
    // The plain expansion keeps the same braces and backslashes exactly as stored.
    EXPECT_EQ(expand(QStringLiteral("User"), m_user, QStringLiteral("<#USERNAZWA>|<#NOTATKA>")),
              QStringLiteral("Kowal{ski} Anna|C:\\dane\\par"));
}
