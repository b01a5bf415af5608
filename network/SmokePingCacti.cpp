#include "network/SmokePingCacti.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "network/GlownyInfraQuery.h"
#include "network/NetworkHooks.h"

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

void target(QStringList& lines, const QString& name, const QString& host)
{
    lines << QStringLiteral("++ ") + name << QStringLiteral("menu = ") + name
          << QStringLiteral("title = ") + name << QStringLiteral("host = ") + host << QString();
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

QStringList SmokePingConfigLines(int mode, TDedicatedSession& session, const TSmokePingMenus& menus)
{
    QStringList lines;
    if (mode == 2)
        for (const char* l : kGeneral)
            lines << QString::fromUtf8(l);
    for (const char* l : kTargets)
        lines << QString::fromUtf8(l);

    menu(lines, ToIdentifierText(menus.Infra));
    auto infra = session.OpenQuery(
        QStringLiteral("select * from Infrastruktura where INF_CZYZAWIESZONE<>1 and INF_CZYPASYWNE=0 and "
                       "length(INF_IP)>6 order by INF_NAZWA"));
    for (infra->First(); !infra->Eof(); infra->Next())
        target(lines, ToIdentifierText(infra->FieldByName(QStringLiteral("INF_NAZWA"))->AsString()),
               infra->FieldByName(QStringLiteral("INF_IP"))->AsString());

    if (session.IsQueryEmpty(QStringLiteral("select (1) from Mac where M_CZYZAWIESZONE<>1 and length(M_IP)>6 "
                                            "and M_DODAJDOSMOKEPING=1")))
        return lines;
    menu(lines, ToIdentifierText(menus.Users));
    auto users = session.OpenQuery(QStringLiteral(
        "select * from Mac left join vUserdb on M_INDEXUSER=U_INDEX where M_CZYZAWIESZONE<>1 and "
        "length(M_IP)>6 and M_DODAJDOSMOKEPING=1 order by vU_NazwiskoImie"));
    for (users->First(); !users->Eof(); users->Next()) {
        const QString ip = users->FieldByName(QStringLiteral("M_IP"))->AsString();
        const QString name = users->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString().left(35);
        target(lines, ToIdentifierText(name + QLatin1Char('.') + ip), ip);
    }
    return lines;
}

bool WriteSmokePingConfig(int mode, const QString& fileName, TDedicatedSession& session,
                          const TSmokePingMenus& menus)
{
    SaveCp1250Lines(fileName, SmokePingConfigLines(mode, session, menus));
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

QStringList CactiHostsSqlLines(TDedicatedSession& session, const QString& where)
{
    const QString now = nowText();
    QStringList lines{QStringLiteral("-- Plik dodawania urzadzen dla Cacti ") + now, QString()};
    // Without the grid's filter nothing is known to be shown: no host rather than every device.
    if (where.trimmed().isEmpty()) return lines;
    // The filter is the grid's list of keys, made by the program, never typed.
    auto q = session.OpenQuery(QStringLiteral("select * from Infrastruktura ") + where);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString name = q->FieldByName(QStringLiteral("INF_NAZWA"))->AsString();
        const QString id = QString::number(q->FieldByName(QStringLiteral("INF_INDEX"))->AsInteger() + 1000);
        const auto lit = [](const char* v) { return SqlScriptLiteral(QString::fromUtf8(v)); };
        const QStringList values{
            id,
            lit("1"),
            SqlScriptLiteral(ToIdentifierText(name)),
            SqlScriptLiteral(q->FieldByName(QStringLiteral("INF_IP"))->AsString()),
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
            QStringLiteral("NULL"),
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
        lines << QStringLiteral("-- ") + QString(name)
                                             .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                             .replace(QLatin1Char('\n'), QLatin1Char(' '));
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
                     values.join(QStringLiteral(", ")) + QStringLiteral(");");
        lines << QStringLiteral(
                     "INSERT INTO `cacti`.`host_snmp_query` (`host_id`, `snmp_query_id`, `sort_field`, "
                     "`title_format`, `reindex_method`) VALUES (") +
                     SqlScriptLiteral(id) + QStringLiteral(", '1', 'ifDescr', '|query_ifDescr|', '1');");
        lines << QString();
    }
    return lines;
}

bool WriteCactiHostsSql(const QString& fileName)
{
    SaveCp1250Lines(fileName, CactiHostsSqlLines(*GlobalSession(), MainInfraWhere));
    return true;
}
