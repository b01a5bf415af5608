#include "network/SmokePingCacti.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/WorkerThreads.h"
#include "network/GlownyInfraQuery.h"
#include "network/MikrotikKonfig.h"
#include "network/NetworkHooks.h"
#include "network/PingInfra.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

namespace {

// The general part of a complete configuration; blanks inside the lines are
// what SmokePing's own sample has. The mail and web addresses are placeholders
// on the local host for the operator to change.
const char* const kGeneral[] = {
    "*** General ***",
    "owner    = Orlix6KSeF",
    "contact  = root@localhost",
    "mailhost = localhost",
    "sendmail = /usr/sbin/sendmail",
    "imgcache = /usr/local/smokeping/cache",
    "imgurl   = cache",
    "datadir  = /usr/local/smokeping/data",
    "piddir  = /usr/local/smokeping/var",
    "cgiurl   = http://0.0.0.0/smokeping.cgi",
    "smokemail = /usr/local/smokeping/etc/smokemail.dist",
    "tmail = /usr/local/smokeping/etc/tmail.dist",
    "syslogfacility = local0",
    "*** Alerts ***",
    "to   = root@localhost",
    "from = smokeping@localhost",
    "+someloss",
    "type = loss",
    "pattern = >0%,*12*,>0%,*12*,>0%",
    "comment = loss 3 times  in a row",
    "*** Database ***",
    "step     = 300",
    "pings    = 20",
    "AVERAGE  0.5   1  28800",
    "AVERAGE  0.5  12   9600",
    "    MIN  0.5  12   9600",
    "    MAX  0.5  12   9600",
    "AVERAGE  0.5 144   2400",
    "    MAX  0.5 144   2400",
    "    MIN  0.5 144   2400",
    "*** Presentation ***",
    "template = /usr/local/smokeping/etc/basepage.html.dist",
    "htmltitle = yes",
    "graphborders = no",
    "+ charts",
    "menu = Charts",
    "title = The most interesting destinations",
    "++ stddev",
    "sorter = StdDev(entries=>4)",
    "title = Top Standard Deviation",
    "menu = Std Deviation",
    "format = Standard Deviation %f",
    "++ max",
    "sorter = Max(entries=>5)",
    "title = Top Max Roundtrip Time",
    "menu = by Max",
    "format = Max Roundtrip Time %f seconds",
    "++ loss",
    "sorter = Loss(entries=>5)",
    "title = Top Packet Loss",
    "menu = Loss",
    "format = Packets Lost %f",
    "++ median",
    "sorter = Median(entries=>5)",
    "title = Top Median Roundtrip Time",
    "menu = by Median",
    "format = Median RTT %f seconds",
    "+ overview",
    "width = 600",
    "height = 50",
    "range = 10h",
    "+ detail",
    "width = 600",
    "height = 200",
    "unison_tolerance = 2",
    "\"Last 3 Hours\"    3h",
    "\"Last 30 Hours\"   30h",
    "\"Last 10 Days\"    10d",
    "\"Last 360 Days\"   360d",
    "*** Probes ***",
    "+ FPing",
    "binary = /usr/bin/fping",
};

const char* const kTargets[] = {
    "*** Targets ***",
    "probe = FPing",
    "menu = Top",
    "title = Network Latency Grapher",
    "remark = Witamy na stronie programu SmokePing - konfiguracja zbudowana przez Orlix6KSeF",
    "",
};

// A menu heading: "+ M", empty, "menu = M", "title = M", empty.
void menu(QStringList& lines, const QString& name)
{
    lines << QStringLiteral("+ ") + name << QString() << QStringLiteral("menu = ") + name
          << QStringLiteral("title = ") + name << QString();
}

// Four numbers 0..255 joined by dots (leading zeros allowed, as the ping takes them).
bool ipv4Value(const QString& text, quint32& out)
{
    if (!IsRouterIpv4(text)) return false;
    out = 0;
    for (const QString& part : text.split(QLatin1Char('.')))
        out = (out << 8) | quint32(part.toUInt());
    return true;
}

void target(QStringList& lines, const QString& name, const QString& host)
{
    lines << QStringLiteral("++ ") + name << QStringLiteral("menu = ") + name
          << QStringLiteral("title = ") + name << QStringLiteral("host = ") + host << QString();
}

// Control characters, line breaks among them, as blanks.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return text;
}

QString nowText()
{
    return NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

TSmokePingMenus ReadSmokePingMenus()
{
    TSmokePingMenus m;
    m.Infra = ReadIniString(0, QStringLiteral("SmokePingMenu"), m.Infra);
    m.Users = ReadIniString(0, QStringLiteral("SmokePingMenuUser"), m.Users);
    return m;
}

QString SmokePingSectionName(const QString& text)
{
    QString out;
    for (QChar c : ToIdentifierText(text)) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
            u == '-')
            out += c;
        else if (c.category() == QChar::Other_Control)
            out += QLatin1Char('_');
        // Anything else ("#" starts a comment, "[" and "]" a section) is left out.
    }
    return out;
}

namespace {

// Names taken within one menu; the second of a name gets "_2", the third "_3".
// Compared without case: the names are also file names and addresses.
class TUniqueNames
{
public:
    QString Take(const QString& name)
    {
        QString out = name;
        for (int n = 2; m_taken.contains(out.toLower()); ++n)
            out = name + QLatin1Char('_') + QString::number(n);
        m_taken.insert(out.toLower());
        return out;
    }

private:
    QSet<QString> m_taken;
};

} // namespace

TSmokePingMenuNames SmokePingMenuNames(const TSmokePingMenus& menus)
{
    TUniqueNames taken;
    const auto name = [&taken](const QString& setting, const QString& fallback) {
        const QString clean = SmokePingSectionName(setting);
        return taken.Take(clean.isEmpty() ? fallback : clean);
    };
    TSmokePingMenuNames out;
    out.Infra = name(menus.Infra, TSmokePingMenus().Infra);
    out.Users = name(menus.Users, TSmokePingMenus().Users);
    return out;
}

TOfficeNetworks ReadOfficeNetworks(TDedicatedSession& session)
{
    TOfficeNetworks out;
    auto q = session.OpenQuery(QStringLiteral("select SIEC_IP, SIEC_MASKA from ListaSieci"));
    for (int i = 0; i < q->RecordCount(); ++i) {
        quint32 a = 0;
        bool ok = false;
        const int prefix = q->CellText(i, 1).toInt(&ok);
        // A /31 or /32 has no network or broadcast address of its own; 0 is a row without a length.
        if (!ok || prefix < 1 || prefix > 30 || !ipv4Value(q->CellText(i, 0).trimmed(), a)) continue;
        const quint32 mask = ~quint32(0) << (32 - prefix);
        out.Networks.emplace_back(a & mask, mask);
    }
    return out;
}

QString SmokePingHost(const QString& address, const TOfficeNetworks& networks)
{
    const QString a = PingAddress(address);
    quint32 v = 0;
    if (!ipv4Value(a, v)) return QString();
    if ((v >> 24) == 0 || (v >> 24) >= 224) return QString();
    // The most specific office network decides; outside them all, the usual /24.
    quint32 mask = 0xFFFFFF00u;
    bool inOffice = false;
    for (const auto& [net, m] : networks.Networks)
        if ((v & m) == net && (!inOffice || m > mask)) {
            mask = m;
            inOffice = true;
        }
    const quint32 host = v & ~mask;
    return host == 0 || host == ~mask ? QString() : a;
}

QString SmokePingHostRefusal(const QString& address)
{
    return IsRouterIpv4(PingAddress(address)) ? QStringLiteral("nie jest adresem hosta (sieć, rozgłoszenie "
                                                               "lub adres zastrzeżony)")
                                              : QStringLiteral("nie jest adresem IPv4");
}

std::vector<TSmokePingTarget> SmokePingTargets(TSmokePingKind kind, TDedicatedSession& session,
                                               QStringList* skipped)
{
    const bool infra = kind == TSmokePingKind::Infra;
    // The key last: devices of one name keep their suffixes from one file to the next.
    auto q = session.OpenQuery(
        infra
            ? QStringLiteral("select INF_INDEX, INF_NAZWA, INF_IP from Infrastruktura where "
                             "INF_CZYZAWIESZONE<>1 and INF_CZYPASYWNE=0 and length(INF_IP)>6 "
                             "order by INF_NAZWA, INF_INDEX")
            : QStringLiteral("select M_INDEX, left(vU_NazwiskoImie, 35), M_IP from Mac left join vUserdb on "
                             "M_INDEXUSER=U_INDEX where M_CZYZAWIESZONE<>1 and length(M_IP)>6 and "
                             "M_DODAJDOSMOKEPING=1 order by vU_NazwiskoImie, M_INDEX"));
    const TOfficeNetworks networks = ReadOfficeNetworks(session);
    TUniqueNames taken;
    std::vector<TSmokePingTarget> out;
    for (int r = 0; r < q->RecordCount(); ++r) {
        const QString ip = q->CellText(r, 2);
        const QString text = infra ? q->CellText(r, 1) : q->CellText(r, 1) + QLatin1Char('.') + ip;
        const QString host = SmokePingHost(ip, networks);
        if (host.isEmpty()) {
            if (skipped)
                *skipped << QStringLiteral("SmokePing: pominięto urządzenie \"%1\" - \"%2\" %3")
                                .arg(oneLine(infra ? text : q->CellText(r, 1)), oneLine(ip),
                                     SmokePingHostRefusal(ip));
            continue;
        }
        QString name = SmokePingSectionName(text);
        if (name.isEmpty())
            name = (infra ? QStringLiteral("INF_") : QStringLiteral("M_")) + q->CellText(r, 0);
        out.push_back({q->CellText(r, 0).toInt(), taken.Take(name), host});
    }
    return out;
}

QString SmokePingTargetPath(TSmokePingKind kind, int index, TDedicatedSession& session,
                            const TSmokePingMenus& menus)
{
    const TSmokePingMenuNames m = SmokePingMenuNames(menus);
    const QString menu = kind == TSmokePingKind::Infra ? m.Infra : m.Users;
    for (const TSmokePingTarget& t : SmokePingTargets(kind, session))
        if (t.Key == index) return menu + QLatin1Char('.') + t.Name;
    // Not a target of the file (no flag, no address): the name it would have.
    const QString text =
        kind == TSmokePingKind::Infra
            ? session.GetQueryValueAsString(
                  QStringLiteral("select INF_NAZWA from Infrastruktura where INF_INDEX=:p1"), {index})
            : session.GetQueryValueAsString(
                  QStringLiteral(
                      "select concat(left(vU_NazwiskoImie, 35), :p1, M_IP) from Mac left join vUserdb "
                      "on M_INDEXUSER=U_INDEX where M_INDEX=:p2"),
                  {QStringLiteral("."), index});
    if (text.isEmpty()) return QString();
    return menu + QLatin1Char('.') + SmokePingSectionName(text);
}

// A worker's build reports through the user-interface thread, which owns the log's connection.
static void logSkipped(const QStringList& skipped)
{
    const auto* app = QCoreApplication::instance();
    const bool mainThread = app && app->thread() == QThread::currentThread();
    for (const QString& line : skipped)
        if (mainThread)
            LogEvent(line);
        else
            PostToMainThread([line] { LogEvent(line); });
}

QStringList SmokePingConfigLines(int mode, TDedicatedSession& session, const TSmokePingMenus& menus,
                                 QStringList* skipped)
{
    QStringList lines;
    if (mode == 2)
        for (const char* l : kGeneral)
            lines << QString::fromUtf8(l);
    for (const char* l : kTargets)
        lines << QString::fromUtf8(l);

    const TSmokePingMenuNames m = SmokePingMenuNames(menus);
    menu(lines, m.Infra);
    for (const TSmokePingTarget& t : SmokePingTargets(TSmokePingKind::Infra, session, skipped))
        target(lines, t.Name, t.Host);

    if (session.IsQueryEmpty(QStringLiteral("select (1) from Mac where M_CZYZAWIESZONE<>1 and length(M_IP)>6 "
                                            "and M_DODAJDOSMOKEPING=1")))
        return lines;
    menu(lines, m.Users);
    for (const TSmokePingTarget& t : SmokePingTargets(TSmokePingKind::Users, session, skipped))
        target(lines, t.Name, t.Host);
    return lines;
}

bool WriteSmokePingConfig(int mode, const QString& fileName, TDedicatedSession& session,
                          const TSmokePingMenus& menus)
{
    QStringList skipped;
    SaveCp1250OrUtf8Lines(fileName, SmokePingConfigLines(mode, session, menus, &skipped));
    logSkipped(skipped);
    return true;
}

bool WriteSmokePingConfig(int mode, const QString& fileName)
{
    return WriteSmokePingConfig(mode, fileName, *GlobalSession(), ReadSmokePingMenus());
}

QString SqlScriptLiteral(const QString& text)
{
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\'':
            out += QStringLiteral("''");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        case 26:
            out += QStringLiteral("\\Z");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('\'');
}

QStringList CactiHostsSqlLines(TDedicatedSession& session, const QString& where, QStringList* skipped)
{
    // A host Cacti already has, from an earlier run of the script or added
    // there by hand, stays as it is: the script can be run again.
    static const QString keepHost = QStringLiteral(" ON DUPLICATE KEY UPDATE `id`=`id`;");
    static const QString keepQuery = QStringLiteral(" ON DUPLICATE KEY UPDATE `host_id`=`host_id`;");
    const QString now = nowText();
    QStringList lines{QStringLiteral("-- Plik dodawania urzadzen dla Cacti ") + now, QString()};
    // Without the grid's filter nothing is known to be shown: no host rather than every device.
    if (where.trimmed().isEmpty()) return lines;
    // The filter is the grid's list of keys, made by the program, never typed.
    const TOfficeNetworks networks = ReadOfficeNetworks(session);
    auto q = session.OpenQuery(QStringLiteral("select * from Infrastruktura ") + where);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString name = q->FieldByName(col::INF_NAZWA)->AsString();
        // Cacti polls the host name as it stands: the same address rule as SmokePing's.
        const QString ip = q->FieldByName(col::INF_IP)->AsString();
        const QString host = SmokePingHost(ip, networks);
        if (host.isEmpty()) {
            if (skipped)
                *skipped << QStringLiteral("Cacti: pominięto urządzenie \"%1\" - \"%2\" %3")
                                .arg(oneLine(name), oneLine(ip), SmokePingHostRefusal(ip));
            continue;
        }
        const QString id = QString::number(q->FieldByName(col::INF_INDEX)->AsInteger() + 1000);
        const auto lit = [](const char* v) { return SqlScriptLiteral(QString::fromUtf8(v)); };
        const QStringList values{
            id,
            lit("1"),
            SqlScriptLiteral(ToIdentifierText(name)),
            SqlScriptLiteral(host),
            SqlScriptLiteral(QStringLiteral("Orlix6KSeF ") + now),
            lit("tomzu"),
            lit("1"),
            QStringLiteral("NULL"),
            QStringLiteral("NULL"),
            lit("") + QLatin1Char(',') + lit(""),
            lit(""),
            lit(""),
            lit("161"),
            lit("500"),
            lit("1"),
            lit("0"),
            lit("0"),
            lit("500"),
            lit("2"),
            lit("10"),
            lit("1"),
            // Enabled is '': Cacti 1.2.22 and later refuse NULL here.
            lit(""),
            lit("0"),
            lit("0"),
            lit("0000-00-00 00:00:00.000000"),
            lit("0000-00-00 00:00:00.000000"),
            lit(""),
            lit("9.99999"),
            lit("0.00000"),
            lit("0.00000"),
            lit("0.00000"),
            lit("0"),
            lit("0"),
            lit("100.00000"),
        };
        // A line break in a name would end the comment and start a statement.
        lines << QStringLiteral("-- ") + oneLine(name);
        lines << QStringLiteral(
                     "INSERT INTO `cacti`.`host` (`id`, `host_template_id`, `description`, `hostname`, "
                     "`notes`, "
                     "`snmp_community`, `snmp_version`, `snmp_username`, `snmp_password`, "
                     "`snmp_auth_protocol`, "
                     "`snmp_priv_passphrase`, `snmp_priv_protocol`, `snmp_context`, "
                     "`snmp_port`,`snmp_timeout`, "
                     "`availability_method`, `ping_method`, `ping_port`, `ping_timeout`, `ping_retries`, "
                     "`max_oids`, `device_threads`, `disabled`, `status`, `status_event_count`, "
                     "`status_fail_date`, `status_rec_date`, `status_last_error`, `min_time`, `max_time`,"
                     "`cur_time`, `avg_time`, `total_polls`, `failed_polls`, `availability`) VALUES (") +
                     values.join(QStringLiteral(", ")) + QLatin1Char(')') + keepHost;
        lines << QStringLiteral(
                     "INSERT INTO `cacti`.`host_snmp_query` (`host_id`, `snmp_query_id`, `sort_field`, "
                     "`title_format`, `reindex_method`) VALUES (") +
                     SqlScriptLiteral(id) + QStringLiteral(", '1', 'ifDescr', '|query_ifDescr|', '1')") +
                     keepQuery;
        lines << QString();
    }
    return lines;
}

bool WriteCactiHostsSql(const QString& fileName)
{
    QStringList skipped;
    SaveCp1250OrUtf8Lines(fileName, CactiHostsSqlLines(*GlobalSession(), MainInfraWhere, &skipped));
    logSkipped(skipped);
    return true;
}
