// What a real MikroTik router would accept: every line of a build read by a
// RouterOS grammar check, devices whose lines the router would refuse left
// out and named, and the same inventory giving the same bytes every time.
#include "core/DataModule.h"
#include "core/DialogPL.h"
#include "core/Query.h"
#include "network/MikrotikKonfig.h"
#include "tests/network/MikrotikIsp.h"

#include <QRegularExpression>

namespace {

// One RouterOS command line as the console reads it: "/path... command"
// followed by key=value words, where a value is a plain word or a quoted
// text with its escapes, and "[...]" holds another command; the removal
// headers of a full build (":foreach", ":if") only need balanced brackets and
// quotes. Returns what is wrong, empty for a line the router takes.
QString routerOsGrammar(const QString& line);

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
        return routerOsGrammar(value.mid(1, value.size() - 2));
    }
    if (value.startsWith(QLatin1Char('"'))) {
        static const QRegularExpression quoted(
            QStringLiteral(R"(^"([^"\\$]|\\[\\"$?nrt_]|\\[0-9A-F]{2})*"$)"));
        return quoted.match(value).hasMatch() ? QString() : QStringLiteral("bad quoted value ") + value;
    }
    static const QRegularExpression plain(QStringLiteral(R"(^[^\s"'$\[\]{}();=\\?#`]+$)"));
    return plain.match(value).hasMatch() ? QString() : QStringLiteral("bad plain value ") + value;
}

QString routerOsGrammar(const QString& line)
{
    QStringList w;
    const QString split = words(line, w);
    if (!split.isEmpty()) return split;
    if (w.isEmpty()) return QStringLiteral("empty command");
    if (w.first() == QLatin1String(":foreach") || w.first() == QLatin1String(":if")) return QString();
    static const QRegularExpression pathWord(QStringLiteral("^[a-z][a-z-]*$"));
    if (!w.first().startsWith(QLatin1Char('/')) || !pathWord.match(w.first().mid(1)).hasMatch())
        return QStringLiteral("no command path");
    qsizetype i = 1;
    while (i < w.size() && pathWord.match(w.at(i)).hasMatch() && w.at(i) != QLatin1String("add") &&
           w.at(i) != QLatin1String("set") && w.at(i) != QLatin1String("remove") &&
           w.at(i) != QLatin1String("find"))
        ++i;
    if (i >= w.size()) return QStringLiteral("no command");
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

QStringList allLines(const TMikrotikSections& s)
{
    return QStringList() << s.Arp << s.Queue << s.Dhcp << s.Lists << s.Hazard << s.Nat << s.Pppoe << s.Address
                         << s.QueuesDay << s.QueuesNight;
}

} // namespace

TEST(MikrotikAkceptacjaGrammar, TheCheckItselfTellsGoodLinesFromBad)
{
    const std::pair<const char*, bool> cases[] = {
        {"/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 comment=orlix4sql_15",
         true},
        {"/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]", true},
        {"/ppp secret add name=\"a b\" password=\"x\\\"y\" service=pppoe comment=orlix4sql_1", true},
        {"/ppp secret add remote-address= name=a comment=orlix4sql_1", false},
        {"/ppp secret add name=jan(kowalski) comment=orlix4sql_1", false},
        {"/ppp secret add name=a b comment=orlix4sql_1", false},
        {"/queue simple add max-limit=\"a b\"/10M comment=orlix4sql_1", false},
    };
    for (const auto& [line, good] : cases)
        EXPECT_EQ(routerOsGrammar(QString::fromUtf8(line)).isEmpty(), good) << line;
}

class MikrotikAkceptacja : public MikrotikIspTest
{
protected:
    void SetUp() override
    {
        MikrotikIspTest::SetUp();
        if (HasFatalFailure()) return;
        MakeIsp(21);
    }
    TMikrotikSections build(bool full)
    {
        SelectRouter(Router);
        return BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), full);
    }
    void device(int subscriber, int index, const char* ip, const char* mac, const TColumns& extra = {})
    {
        TColumns c{{QStringLiteral("M_INDEX"), index},
                   {QStringLiteral("M_INDEXINTERFACE"), Ether2},
                   {QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}};
        c.insert(c.end(), extra.begin(), extra.end());
        AddDevice(subscriber, Router, QString::fromUtf8(ip), QString::fromUtf8(mac), c);
    }
};

TEST_F(MikrotikAkceptacja, DevicesTheRouterWouldRefuseAreLeftOutAndNamed)
{
    // Only subscriber 2 is blocked, and the router's block limit lacks its upload half.
    S()->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=4"));
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_BLOKOWANIUP=''"));
    for (int u : {5, 6})
        Insert(QStringLiteral("Userdb"),
               {{QStringLiteral("U_INDEX"), u},
                {QStringLiteral("U_DATAAKTYWACJI"), QStringLiteral("2020-01-01")},
                {QStringLiteral("U_DATADEAKTYWACJI"), QStringLiteral("0000-00-00")}});
    const TColumns pppoe{{QStringLiteral("M_INDEXAUTORYZACJA"), Pppoe}};
    device(5, 40, "10.0.0.40,10.0.0.41", "00:1A:2B:3C:4D:70");
    device(5, 41, "10.0.0.42", "00:1A:2B:3C:4D:7");
    device(6, 42, "10.0.0.43", "00:1A:2B:3C:4D:72",
           {pppoe[0], {QStringLiteral("M_LOGIN"), QStringLiteral("wisniewska\u4e2d")}});
    device(6, 43, "10.0.0.2", "00:1A:2B:3C:4D:73");
    device(6, 44, "10.0.0.44", "00:1a:2b:3c:4d:5f");
    // Sound, but with characters the console reads as syntax.
    device(6, 45, "10.0.0.45", "00:1A:2B:3C:4D:75",
           {pppoe[0],
            {QStringLiteral("M_LOGIN"), QStringLiteral("jan(kowalski)")},
            {QStringLiteral("M_HASLO"), QStringLiteral("a b$c")}});

    const TMikrotikSections s = build(true);
    EXPECT_EQ(
        s.Refused,
        (QStringList{
            QStringLiteral("Abonent 2, urządzenie 17: niepoprawny limit pasma \"/128k\""),
            QStringLiteral("Abonent 5, urządzenie 40: niepoprawny adres IP \"10.0.0.40,10.0.0.41\""),
            QStringLiteral("Abonent 5, urządzenie 41: niepoprawny adres MAC \"00:1A:2B:3C:4D:7\""),
            QStringLiteral("Abonent 6, urządzenie 42: login PPPoE wisniewska\u4e2d (po zamianie na stronę "
                           "kodową 1250) ma już urządzenie 18"),
            QStringLiteral("Abonent 6, urządzenie 43: adres IP 10.0.0.2 ma już urządzenie 15"),
            QStringLiteral("Abonent 6, urządzenie 44: adres MAC 00:1a:2b:3c:4d:5f ma już urządzenie 16"),
        }));
    const QStringList lines = allLines(s);
    for (const char* gone : {"_17", "_40", "_41", "_42", "_43", "_44"})
        for (const QString& l : lines)
            EXPECT_FALSE(l.endsWith(QLatin1String(gone))) << l.toStdString();
    // The first holder of an address or MAC keeps it.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 comment=orlix4sql_15")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("/ppp secret add caller-id=00:1A:2B:3C:4D:75 remote-address=10.0.0.45 "
                                      "name=\"jan(kowalski)\" password=\"a b\\$c\" service=pppoe "
                                      "comment=orlix4sql_45")));
    for (const QString& l : lines)
        EXPECT_TRUE(routerOsGrammar(l).isEmpty()) << routerOsGrammar(l).toStdString() << "\n"
                                                  << l.toStdString();

    // Built again: the same lines in the same order.
    const TMikrotikSections again = build(true);
    EXPECT_EQ(allLines(again), lines);
    EXPECT_EQ(again.Refused, s.Refused);
}

TEST_F(MikrotikAkceptacja, AParentQueueTheRouterWouldRefuseIsLeftOut)
{
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT=''"));
    const TMikrotikSections s = build(false);
    EXPECT_EQ(s.Refused, QStringList{QStringLiteral("Kolejka global: niepoprawne pasmo łącza \"/10M\"")});
    for (const QString& l : allLines(s)) {
        EXPECT_FALSE(l.contains(QStringLiteral("global"))) << l.toStdString();
        EXPECT_TRUE(routerOsGrammar(l).isEmpty()) << l.toStdString();
    }
}

TEST_F(MikrotikAkceptacja, APppoeAccountWithoutAnAddressHasNoEmptyRemoteAddress)
{
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='' where M_INDEX=18"));
    const TMikrotikSections s = build(false);
    EXPECT_EQ(s.Pppoe,
              QStringList{QStringLiteral("/ppp secret add caller-id=00:1A:2B:3C:4D:61 name=wisniewska "
                                         "password=k0t3k profile=abonent service=pppoe "
                                         "comment=orlix4sql_18")});
    EXPECT_TRUE(s.Refused.isEmpty()) << s.Refused.join('\n').toStdString();
}
