#include "network/MikrotikKonfig.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "network/HazardDomeny.h"
#include "network/MikrotikLogi.h"
#include "network/MikrotikWysylka.h"
#include "network/NetworkHooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringBuilder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

const QString kTag = QStringLiteral(" comment=orlix4sql_");
// The rebuild after the upgrade: the setting, and a router's own step once it has one.
const QString kRebuild = QStringLiteral("MikroTikPrzebudowa_4_23");

QString routerRebuildKey(int router)
{
    return kRebuild + QLatin1Char('_') + QString::number(router);
}
const QString kMtZeroDate = QStringLiteral("0000-00-00");

// The tagged-object removal that heads a section of a full build.
QString removeTagged(const char* path)
{
    const QString p = QLatin1String(path);
    return QStringLiteral(":foreach i in=[") + p + QStringLiteral(" find] do={:if (\".\" . [:find [") + p +
           QStringLiteral(" get $i comment] \"orlix4sql\"] . \".\"!=\"..\") do={") + p +
           QStringLiteral(" remove $i}}");
}

QString removeList(const char* list)
{
    return QStringLiteral("/ip firewall address-list remove [/ip firewall address-list find list=\"") +
           QLatin1String(list) + QStringLiteral("\"]");
}

// Of a bandwidth text the build needs only whether it is empty or "0".
enum class TRateText : quint8
{
    Empty,
    Zero,
    Set
};

// A bandwidth value: the number times the factor, rounded half to even; 0 without a text.
qint64 scaled(TRateText text, qint64 number, double factor)
{
    return text == TRateText::Set ? qint64(std::nearbyint(double(number) * factor)) : 0;
}

// "up/down" or "user_index" in one allocation: tens of thousands per build.
QString numberPair(qint64 a, char sep, qint64 b)
{
    char buf[48];
    char* end = std::to_chars(buf, buf + 21, a).ptr;
    *end++ = sep;
    end = std::to_chars(end, end + 21, b).ptr;
    return QString::fromLatin1(buf, end - buf);
}

// The columns of one device row the build reads, by their names without the prefix.
struct TDeviceRow
{
    int Index = 0;
    int User = 0;
    QString Ip, Mac, Login, Password, PubIp;
    int Interface = 0, Auth = 0, Profile = 0, Wan = 0;
    bool AuthZero = false; // the authorisation key text is "0" or "brak"
    bool Suspended = false;
    qint64 DayDown = 0, DayUp = 0, NightDown = 0, NightUp = 0;
    TRateText DayDownTxt{}, DayUpTxt{}, NightDownTxt{}, NightUpTxt{};
    // The subscriber's values (subscriber devices only).
    int Blokuj = 0, Powiadamiaj = 0;
    bool Arrears = false;
    qint64 UDayDown = 0, UDayUp = 0, UNightDown = 0, UNightUp = 0;
    TRateText UDayDownTxt{}, UDayUpTxt{}, UNightDownTxt{}, UNightUpTxt{};
};

// Reads rows by column position, looked up once per query. The columns read
// are whole numbers and texts, whose server form is the value itself: the
// cells are taken as they came, without the field conversions (a router's
// thousands of rows times some thirty columns).
class TRowReader
{
public:
    TRowReader(TQuery& q, const QString& prefix) : m_q(q), m_prefix(prefix) {}
    int col(const char* name) const
    {
        TField* f = m_q.FindField(m_prefix + QLatin1String(name));
        return f ? f->Index() : -1;
    }
    QString text(int row, int c) const { return c < 0 ? QString() : QString::fromUtf8(m_q.Cell(row, c)); }
    QByteArray raw(int row, int c) const { return c < 0 ? QByteArray() : m_q.Cell(row, c); }
    qint64 number(int row, int c) const
    {
        if (c < 0) return 0;
        const QByteArray t = m_q.Cell(row, c);
        // The server's plain digits are read here, some twenty columns of every row; the rest as before.
        if (t.isEmpty() || t.size() > 18) return t.toLongLong();
        qint64 value = 0;
        for (const char ch : t) {
            if (ch < '0' || ch > '9') return t.toLongLong();
            value = value * 10 + (ch - '0');
        }
        return value;
    }
    TRateText rate(int row, int c) const
    {
        const QByteArray t = raw(row, c);
        return t.isEmpty() ? TRateText::Empty : t == "0" ? TRateText::Zero : TRateText::Set;
    }

private:
    TQuery& m_q;
    QString m_prefix;
};

std::vector<TDeviceRow> readDevices(TQuery& q, const QString& prefix, bool subscriber)
{
    TRowReader r(q, prefix);
    const int cIndex = r.col("INDEX"), cUser = r.col("INDEXUSER"), cIp = r.col("IP"), cMac = r.col("MAC"),
              cLogin = r.col("LOGIN"), cPass = r.col("HASLO"), cPub = r.col("PUBIP"),
              cIf = r.col("INDEXINTERFACE"), cAuth = r.col("INDEXAUTORYZACJA"), cProf = r.col("INDEXPROFIL"),
              cWan = r.col("INDEXWAN"), cSusp = r.col("CZYZAWIESZONE"), cDd = r.col("PASMODOWNLOADDZIEN"),
              cDu = r.col("PASMOUPLOADDZIEN"), cNd = r.col("PASMODOWNLOADNOC"), cNu = r.col("PASMOUPLOADNOC"),
              cDdT = r.col("PASMODOWNLOADDZIENTXT"), cDuT = r.col("PASMOUPLOADDZIENTXT"),
              cNdT = r.col("PASMODOWNLOADNOCTXT"), cNuT = r.col("PASMOUPLOADNOCTXT");
    TRowReader u(q, QStringLiteral("U_"));
    const int uIndex = u.col("INDEX"), uBlok = u.col("BLOKUJ"), uPow = u.col("POWIADAMIAJ"),
              uMax = u.col("MAXZALEGLOSC"), uDd = u.col("PASMODOWNLOADDZIEN"),
              uDu = u.col("PASMOUPLOADDZIEN"), uNd = u.col("PASMODOWNLOADNOC"), uNu = u.col("PASMOUPLOADNOC"),
              uDdT = u.col("PASMODOWNLOADDZIENTXT"), uDuT = u.col("PASMOUPLOADDZIENTXT"),
              uNdT = u.col("PASMODOWNLOADNOCTXT"), uNuT = u.col("PASMOUPLOADNOCTXT");
    // Where the statement flags the devices active today, only those.
    const int cActive = r.col("AKTYWNE");
    std::vector<TDeviceRow> rows;
    rows.reserve(size_t(q.RecordCount()));
    for (int i = 0; i < q.RecordCount(); ++i) {
        if (cActive >= 0 && r.raw(i, cActive) != "1") continue;
        TDeviceRow& d = rows.emplace_back();
        d.Index = int(r.number(i, cIndex));
        d.Ip = r.text(i, cIp);
        d.Mac = r.text(i, cMac);
        d.Login = r.text(i, cLogin);
        d.Password = r.text(i, cPass);
        d.PubIp = r.text(i, cPub);
        d.Interface = int(r.number(i, cIf));
        const QByteArray auth = r.raw(i, cAuth);
        d.AuthZero = auth == "0" || auth == "brak";
        d.Auth = auth.toInt();
        d.Profile = int(r.number(i, cProf));
        d.Wan = int(r.number(i, cWan));
        d.Suspended = r.number(i, cSusp) == 1;
        d.DayDown = r.number(i, cDd);
        d.DayUp = r.number(i, cDu);
        d.NightDown = r.number(i, cNd);
        d.NightUp = r.number(i, cNu);
        d.DayDownTxt = r.rate(i, cDdT);
        d.DayUpTxt = r.rate(i, cDuT);
        d.NightDownTxt = r.rate(i, cNdT);
        d.NightUpTxt = r.rate(i, cNuT);
        if (subscriber) {
            d.User = int(u.number(i, uIndex));
            if (d.User == 0) d.User = int(r.number(i, cUser));
            d.Blokuj = int(u.number(i, uBlok));
            d.Powiadamiaj = int(u.number(i, uPow));
            d.Arrears = u.number(i, uMax) > 0;
            d.UDayDown = u.number(i, uDd);
            d.UDayUp = u.number(i, uDu);
            d.UNightDown = u.number(i, uNd);
            d.UNightUp = u.number(i, uNu);
            d.UDayDownTxt = u.rate(i, uDdT);
            d.UDayUpTxt = u.rate(i, uDuT);
            d.UNightDownTxt = u.rate(i, uNdT);
            d.UNightUpTxt = u.rate(i, uNuT);
        }
    }
    return rows;
}

bool isRate(QStringView text)
{
    qsizetype digits = text.size();
    if (digits > 0 && QLatin1String("kKMG").contains(text.back())) --digits;
    if (digits == 0) return false;
    for (qsizetype i = 0; i < digits; ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) return false;
    return true;
}

// A pair of rates as max-limit takes it: "up/down".
bool isLimit(QStringView pair)
{
    const qsizetype at = pair.indexOf(QLatin1Char('/'));
    return at > 0 && pair.indexOf(QLatin1Char('/'), at + 1) < 0 && isRate(pair.left(at)) &&
           isRate(pair.mid(at + 1));
}

// An address as a key: "10.0.0.5" and "10.0.0.05" are one address to the router.
// The value of the word "key=" on a line as the build writes it: plain up to
// the next space, or quoted with the escapes RouterOsValue makes; empty without it.
QString lineValue(const QString& line, QLatin1String key)
{
    const qsizetype at = line.indexOf(QLatin1Char(' ') + key + QLatin1Char('='));
    if (at < 0) return QString();
    qsizetype i = at + key.size() + 2;
    if (i >= line.size() || line.at(i) != QLatin1Char('"')) {
        const qsizetype end = line.indexOf(QLatin1Char(' '), i);
        return line.mid(i, end < 0 ? -1 : end - i);
    }
    QString out;
    for (++i; i < line.size() && line.at(i) != QLatin1Char('"'); ++i) {
        QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            c = line.at(++i);
            if (c == QLatin1Char('r'))
                c = QLatin1Char('\r');
            else if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
            else if (c.isLetterOrNumber() && i + 1 < line.size()) {
                c = QChar(line.mid(i, 2).toUShort(nullptr, 16));
                ++i;
            }
        }
        out += c;
    }
    return out;
}

QString ipKey(const QString& ip)
{
    bool padded = false;
    for (qsizetype i = 0; i + 1 < ip.size() && !padded; ++i)
        padded = ip.at(i) == QLatin1Char('0') && (i == 0 || ip.at(i - 1) == QLatin1Char('.')) &&
                 ip.at(i + 1) != QLatin1Char('.');
    if (!padded) return ip;
    QStringList parts = ip.split(QLatin1Char('.'));
    for (QString& p : parts)
        p = QString::number(p.toInt());
    return parts.join(QLatin1Char('.'));
}

QString quoted(const QString& v)
{
    return QStringLiteral(" \"") + v + QLatin1Char('"');
}

const QString kBadIp = QStringLiteral("niepoprawny adres IP");
const QString kBadMac = QStringLiteral("niepoprawny adres MAC");
const QString kBadLimit = QStringLiteral("niepoprawny limit pasma");
// Separates the parts of a refusal's once-key: device and reason.
const QChar kSep(0x1f);

// What RouterOS holds once: a value within a scope (interface, DHCP server,
// list) of a section. The parts are kept apart, so a key costs no new text.
struct TKey
{
    const char* section; // also the MTconf section of the line
    QString scope, value;
    bool operator==(const TKey& o) const
    {
        return qstrcmp(section, o.section) == 0 && scope == o.scope && value == o.value;
    }
};

size_t qHash(const TKey& k, size_t seed = 0)
{
    return qHashMulti(seed, QLatin1String(k.section), k.scope, k.value);
}

class TBuilder
{
public:
    TBuilder(const TMikrotikRouter& r, TMikrotikSections& s) : m_r(r), m_s(s)
    {
        // The four dictionaries in one round trip: a send builds every router in turn. The
        // interfaces come in the order of their names, the global queue's target list.
        auto q = GlobalSession()->OpenQuery(QStringLiteral(
            "select 0, INTERFACE_INDEX, INTERFACE_NAZWA from Interface union all select 1, AUT_INDEX, "
            "AUT_NAZWA from Autoryzacja union all select 2, PROFIL_INDEX, PROFIL_NAZWA from Profil union all "
            "select 3, WAN_INDEX, WAN_NAZWA from Wan order by 1, 3, 2"));
        for (int i = 0; i < q->RecordCount(); ++i) {
            const int key = q->CellText(i, 1).toInt();
            const QString name = q->CellText(i, 2);
            switch (q->CellText(i, 0).toInt()) {
            case 0:
                m_interfaces.insert(key, name);
                m_interfaceOrder.push_back(key);
                break;
            case 1:
                if (name.toLower() == QLatin1String("pppoe")) m_pppoeAuth.insert(key);
                break;
            case 2:
                m_profiles.insert(key, name);
                break;
            default:
                m_wans.insert(key, name);
            }
        }
        m_down = r.CorrDown / 100.0;
        m_up = r.CorrUp / 100.0;
        m_blockLimit = r.BlockUp + QLatin1Char('/') + r.BlockDown;
        m_blockOk = isLimit(m_blockLimit);
        m_blockSet =
            DigitsOnly(r.BlockUp) != QLatin1String("0") && DigitsOnly(r.BlockDown) != QLatin1String("0");
        m_maskBits = CidrMaskBits(r.PubMask);
        m_maskOk = m_maskBits >= 0;
    }

    QString Parent;
    bool NoLimits = false;

    // The names of these interfaces in the order of their names, joined by commas.
    QString InterfaceNames(const QSet<int>& used) const
    {
        QStringList names;
        for (int key : m_interfaceOrder)
            if (used.contains(key)) names << m_interfaces.value(key);
        return names.join(QLatin1Char(','));
    }

    // A setting of the router that would make the router refuse a line: named once, first.
    void routerRefusal(const QString& setting, const QString& why)
    {
        const QString text = setting + QStringLiteral(": ") + why;
        m_refused.push_back({-1, {text, text}});
    }

    void subscriberDevices(const std::vector<TDeviceRow>& all)
    {
        struct TQueued
        {
            const TDeviceRow* d;
            int ordinal;
            QString dayLimit, nightLimit;
            bool own, ipOk;
        };
        std::vector<TQueued> rows;
        rows.reserve(all.size());
        // Every device leaves up to three lines in the queue lists and three keyed ones.
        for (QStringList* list : {&m_s.Queue, &m_s.QueuesDay, &m_s.QueuesNight})
            list->reserve(list->size() + qsizetype(all.size()));
        m_keyed.reserve(m_keyed.size() + 3 * all.size());
        constexpr TRateText kEmpty = TRateText::Empty;
        for (const TDeviceRow& d : all) {
            const double night = d.Arrears ? 1.0 : m_r.CorrNight / 100.0;
            qint64 dayDown, dayUp, nightDown, nightUp;
            bool own = false;
            const bool anyDay = d.UDayDownTxt != kEmpty || d.UDayUpTxt != kEmpty;
            // An empty night text is "as by day", times the night factor: RouterOS reads a
            // max-limit of 0 as no limit at all, which the night file would give every night.
            const auto atNight = [night](TRateText nightTxt, qint64 nightValue, TRateText dayTxt,
                                         qint64 dayValue, double factor) {
                return nightTxt == kEmpty ? scaled(dayTxt, dayValue, factor * night)
                                          : scaled(nightTxt, nightValue, factor);
            };
            if (anyDay) {
                dayDown = scaled(d.UDayDownTxt, d.UDayDown, m_down);
                dayUp = scaled(d.UDayUpTxt, d.UDayUp, m_up);
                nightDown = atNight(d.UNightDownTxt, d.UNightDown, d.UDayDownTxt, d.UDayDown, m_down);
                nightUp = atNight(d.UNightUpTxt, d.UNightUp, d.UDayUpTxt, d.UDayUp, m_up);
            } else {
                dayDown = scaled(d.DayDownTxt, d.DayDown, m_down);
                dayUp = scaled(d.DayUpTxt, d.DayUp, m_up);
                nightDown = atNight(d.NightDownTxt, d.NightDown, d.DayDownTxt, d.DayDown, m_down);
                nightUp = atNight(d.NightUpTxt, d.NightUp, d.DayUpTxt, d.DayUp, m_up);
                own = true;
            }
            if ((d.UDayDownTxt == kEmpty || d.UDayUpTxt == kEmpty) && d.DayDownTxt != kEmpty &&
                d.DayUpTxt != kEmpty)
                own = true;
            QString dayLimit = numberPair(dayUp, '/', dayDown);
            QString nightLimit = numberPair(nightUp, '/', nightDown);
            if (!NoLimits && d.Blokuj == 1 && m_blockSet) {
                if (m_blockOk) {
                    dayLimit = nightLimit = m_blockLimit;
                    own = false;
                } else if (!m_blockReported) {
                    // The blocked keep their own limits and their "blokuj" entry.
                    m_blockReported = true;
                    routerRefusal(QStringLiteral("Limit pasma blokady"), kBadLimit + quoted(m_blockLimit));
                }
            }
            const int ordinal = m_ordinal++;
            const QString id = QString::number(d.Index);
            const bool ipOk = d.Ip.isEmpty() || IsRouterIpv4(d.Ip);
            deviceLines(d, names(d), id, ordinal, ipOk);
            if (!d.Ip.isEmpty() && m_r.Blocks) {
                const char* list = d.Suspended          ? "zawieszone"
                                   : d.Blokuj == 1      ? "blokuj"
                                   : d.Powiadamiaj == 1 ? "powiadamiaj"
                                                        : nullptr;
                if (list && !ipOk) {
                    refuse(d, ordinal, "list", id, kBadIp, kBadIp + quoted(d.Ip));
                } else if (list) {
                    keyed(&m_s.Lists,
                          QStringLiteral("/ip firewall address-list add address=") % RouterOsValue(d.Ip) %
                              QStringLiteral(" list=") % QLatin1String(list) % kTag % id,
                          {"list", QLatin1String(list), ipKey(d.Ip)}, d, ordinal, id);
                }
            }
            rows.push_back({&d, ordinal, std::move(dayLimit), std::move(nightLimit), own, ipOk});
        }

        // Devices of one subscriber share a queue unless they have bandwidth of their own.
        QStringList targets;
        bool refusedTarget = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TQueued& q = rows[i];
            const TDeviceRow& d = *q.d;
            const QString name = numberPair(d.User, '_', d.Index);
            const bool bad = !q.ipOk;
            if (bad) report(d, q.ordinal, kBadIp, kBadIp + quoted(d.Ip));
            const QString target =
                d.Ip.isEmpty() || bad ? QString() : RouterOsValue(d.Ip + QStringLiteral("/32"));
            const bool sameNext = i + 1 < rows.size() && rows[i + 1].d->User == d.User;
            if (sameNext && !q.own) {
                if (!target.isEmpty()) targets << target;
                refusedTarget = refusedTarget || bad;
            } else if (sameNext) {
                queue(d, q.ordinal, q.dayLimit, q.nightLimit, target, name, bad);
            } else if (targets.isEmpty()) {
                queue(d, q.ordinal, q.dayLimit, q.nightLimit, target, name, refusedTarget || bad);
                refusedTarget = false;
            } else {
                if (!target.isEmpty()) targets << target;
                queue(d, q.ordinal, q.dayLimit, q.nightLimit, targets.join(QLatin1Char(',')), name,
                      refusedTarget || bad);
                targets.clear();
                refusedTarget = false;
            }
        }
    }

    void infrastructureDevice(const TDeviceRow& d)
    {
        // Every infrastructure value takes the download correction.
        const QString dayLimit =
            numberPair(scaled(d.DayUpTxt, d.DayUp, m_down), '/', scaled(d.DayDownTxt, d.DayDown, m_down));
        const QString id = QStringLiteral("INF_") + QString::number(d.Index);
        const int ordinal = m_ordinal++;
        const bool ipOk = d.Ip.isEmpty() || IsRouterIpv4(d.Ip);
        deviceLines(d, names(d), id, ordinal, ipOk);
        if (d.Ip.isEmpty() || !m_r.SendQueues) return;
        if (!ipOk) {
            refuse(d, ordinal, "queue", id, kBadIp, kBadIp + quoted(d.Ip));
        } else if (!isLimit(dayLimit)) {
            refuse(d, ordinal, "queue", id, kBadLimit, kBadLimit + quoted(dayLimit));
        } else {
            m_s.Queue << QStringLiteral("/queue simple add max-limit=") + RouterOsValue(dayLimit) + Parent +
                             QStringLiteral(" target=") + RouterOsValue(d.Ip + QStringLiteral("/32")) +
                             QStringLiteral(" name=") + id + kTag + id;
        }
    }

    // Lines with a key RouterOS holds once: of two devices the one whose line
    // is stored (the router has it) keeps it, else the first; the other's line
    // is refused. Then the refusals, in device order.
    void settle()
    {
        QHash<TKey, qsizetype> first;
        first.reserve(qsizetype(m_keyed.size()));
        std::vector<std::vector<qsizetype>> clashes;
        QHash<qsizetype, size_t> clashOf; // first holder -> its clash
        for (qsizetype i = 0; i < qsizetype(m_keyed.size()); ++i) {
            auto at = first.find(m_keyed[size_t(i)].key);
            if (at == first.end()) {
                first.insert(m_keyed[size_t(i)].key, i);
                continue;
            }
            auto c = clashOf.find(at.value());
            if (c == clashOf.end()) {
                c = clashOf.insert(at.value(), clashes.size());
                clashes.push_back({at.value()});
            }
            clashes[c.value()].push_back(i);
        }
        std::vector<char> refused(m_keyed.size(), 0);
        const QSet<QString> stored = storedOf(clashes);
        for (const std::vector<qsizetype>& c : clashes) {
            qsizetype holder = c.front();
            for (qsizetype i : c)
                if (stored.contains(m_keyed[size_t(i)].text)) {
                    holder = i;
                    break;
                }
            for (qsizetype i : c)
                if (i != holder) {
                    refused[size_t(i)] = 1;
                    clash(m_keyed[size_t(i)], TBuilder::holder(*m_keyed[size_t(holder)].d));
                }
        }
        // An object whose line is refused now stays on the router as stored, and with it
        // its key: a line taking that key would stop the script at it, send after send.
        const QHash<TKey, QString> kept = keptKeys();
        for (size_t i = 0; i < m_keyed.size() && !kept.isEmpty(); ++i) {
            const auto at = kept.constFind(m_keyed[i].key);
            if (refused[i] || at == kept.cend()) continue;
            refused[i] = 1;
            clash(m_keyed[i], at.value());
        }
        QHash<QStringList*, qsizetype> added;
        for (const TKeyed& k : m_keyed)
            ++added[k.list];
        for (auto a = added.cbegin(); a != added.cend(); ++a)
            a.key()->reserve(a.key()->size() + a.value());
        for (size_t i = 0; i < m_keyed.size(); ++i)
            if (!refused[i]) m_keyed[i].list->append(std::move(m_keyed[i].text));
        m_keyed.clear();

        std::stable_sort(m_refused.begin(), m_refused.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QSet<int> devices;
        for (auto& [ordinal, refusal] : m_refused) {
            if (ordinal >= 0) devices.insert(ordinal);
            m_s.Refused.push_back(std::move(refusal));
        }
        m_s.RefusedDevices = int(devices.size());
        m_refused.clear();
    }

private:
    // What a device's lines take from the dictionaries; empty where nothing was found.
    struct TNames
    {
        QString Interface, Wan;
        bool Pppoe = false;
    };

    TNames names(const TDeviceRow& d) const
    {
        TNames n;
        n.Interface = m_interfaces.value(d.Interface);
        n.Wan = m_wans.value(d.Wan);
        n.Pppoe = !d.AuthZero && m_pppoeAuth.contains(d.Auth);
        return n;
    }

    // A line waiting for the uniqueness of its key to be settled.
    struct TKeyed
    {
        QStringList* list;
        QString text;
        TKey key;
        const TDeviceRow* d;
        int ordinal;
        QString id;
    };

    void keyed(QStringList* list, QString text, TKey key, const TDeviceRow& d, int ordinal, const QString& id)
    {
        m_keyed.push_back({list, std::move(text), std::move(key), &d, ordinal, id});
    }

    bool sent(const char* section) const
    {
        const QLatin1String s(section);
        if (s == QLatin1String("arp")) return m_r.SendArp;
        if (s == QLatin1String("dhcp")) return m_r.SendDhcp;
        if (s == QLatin1String("queue")) return m_r.SendQueues;
        if (s == QLatin1String("pppoe")) return m_r.SendPppoe;
        if (s == QLatin1String("list")) return m_r.Blocks;
        return m_r.PubIp; // pubip, address
    }

    // What is stored for an object whose line is refused now stays, on the router too.
    void keep(const char* section, const QString& id)
    {
        if (sent(section)) m_s.Kept.insert(QLatin1String(section) + QStringLiteral(" orlix4sql_") + id);
    }

    static QString who(const TDeviceRow& d)
    {
        return d.User ? QStringLiteral("Abonent %1, urządzenie %2").arg(d.User).arg(d.Index)
                      : QStringLiteral("Infrastruktura, urządzenie INF_%1").arg(d.Index);
    }

    // Once per device and reason: a MAC that stops both its ARP and lease line is named once.
    void report(const TDeviceRow& d, int ordinal, const QString& reason, const QString& what)
    {
        const QString once = QString::number(ordinal) + kSep + reason;
        if (m_reported.contains(once)) return;
        m_reported.insert(once);
        m_refused.push_back({ordinal, {reason, who(d) + QStringLiteral(": ") + what}});
    }

    void refuse(const TDeviceRow& d, int ordinal, const char* section, const QString& id,
                const QString& reason, const QString& what)
    {
        report(d, ordinal, reason, what);
        keep(section, id);
    }

    // The PPPoE, ARP, DHCP and public-address lines, alike for both kinds of
    // device, each only when its section goes to this router.
    void deviceLines(const TDeviceRow& d, const TNames& n, const QString& id, int ordinal, bool ipOk)
    {
        const bool hasIp = !d.Ip.isEmpty();
        if (n.Pppoe && m_r.SendPppoe) {
            // The script travels in code page 1250: a login is what is left of it there.
            const QByteArray login = StringToCp1250(d.Login);
            const qsizetype loginMisfit = Cp1250Misfit(d.Login);
            if (!ipOk) {
                refuse(d, ordinal, "pppoe", id, kBadIp, kBadIp + quoted(d.Ip));
            } else if (m_r.MacToPppoe && !IsRouterMac(d.Mac)) {
                refuse(d, ordinal, "pppoe", id, kBadMac, kBadMac + quoted(d.Mac));
            } else if (loginMisfit >= 0 || Cp1250Misfit(d.Password) >= 0) {
                // Left without a letter 1250 lacks, the secret would not be the subscriber's.
                const QString what =
                    loginMisfit >= 0
                        ? QStringLiteral(
                              "login PPPoE %1 zawiera znak \"%2\", którego nie ma w stronie kodowej 1250")
                              .arg(d.Login, d.Login.mid(loginMisfit,
                                                        d.Login.at(loginMisfit).isHighSurrogate() ? 2 : 1))
                        : QStringLiteral("hasło PPPoE zawiera znak, którego nie ma w stronie kodowej 1250");
                refuse(d, ordinal, "pppoe", id, QStringLiteral("znak spoza strony kodowej 1250"), what);
            } else if (login.isEmpty()) {
                refuse(d, ordinal, "pppoe", id, QStringLiteral("brak loginu PPPoE"),
                       QStringLiteral("brak loginu PPPoE"));
            } else {
                const QString callerId = m_r.MacToPppoe
                                             ? QStringLiteral(" caller-id=") + RouterOsValue(d.Mac.toUpper())
                                             : QString();
                // An empty remote-address is refused: without an address the pool of the profile gives one.
                const QString remote =
                    hasIp ? QStringLiteral(" remote-address=") + RouterOsValue(d.Ip) : QString();
                const QString profile =
                    m_profiles.contains(d.Profile)
                        ? QStringLiteral(" profile=") + RouterOsValue(m_profiles.value(d.Profile))
                        : QString();
                keyed(&m_s.Pppoe,
                      QStringLiteral("/ppp secret add") + callerId + remote + QStringLiteral(" name=") +
                          RouterOsValue(d.Login) + QStringLiteral(" password=") + RouterOsValue(d.Password) +
                          profile + QStringLiteral(" service=pppoe") + kTag + id,
                      {"pppoe", QString(), QString::fromLatin1(login)}, d, ordinal, id);
            }
        }
        if (hasIp && !n.Pppoe && (m_r.SendArp || m_r.SendDhcp)) {
            const bool macOk = ipOk && IsRouterMac(d.Mac);
            const QString why = !ipOk                   ? kBadIp + quoted(d.Ip)
                                : !macOk                ? kBadMac + quoted(d.Mac)
                                : n.Interface.isEmpty() ? QStringLiteral("brak interfejsu")
                                                        : QString();
            if (!why.isEmpty()) {
                const QString reason = !ipOk ? kBadIp : !macOk ? kBadMac : why;
                for (const char* section : {"arp", "dhcp"})
                    if (sent(section)) refuse(d, ordinal, section, id, reason, why);
            } else {
                const QString ip = RouterOsValue(d.Ip);
                const QString mac = d.Mac.toUpper();
                const QString iface = RouterOsValue(n.Interface);
                if (m_r.SendArp)
                    keyed(&m_s.Arp,
                          QStringLiteral("/ip arp add address=") % ip % QStringLiteral(" mac-address=") %
                              mac % QStringLiteral(" interface=") % iface % kTag % id,
                          {"arp", n.Interface, ipKey(d.Ip)}, d, ordinal, id);
                if (m_r.SendDhcp)
                    keyed(&m_s.Dhcp,
                          QStringLiteral("/ip dhcp-server lease add address=") % ip %
                              QStringLiteral(" mac-address=") % mac % QStringLiteral(" server=") % iface %
                              kTag % id,
                          {"dhcp", n.Interface, mac}, d, ordinal, id);
            }
        }
        if (hasIp && m_r.PubIp && !d.PubIp.isEmpty()) {
            if (!ipOk || !IsRouterIpv4(d.PubIp)) {
                const QString reason = ipOk ? QStringLiteral("niepoprawny publiczny adres IP") : kBadIp;
                for (const char* section : {"pubip", "address"})
                    refuse(d, ordinal, section, id, reason, reason + quoted(ipOk ? d.PubIp : d.Ip));
                return;
            }
            const QString ip = RouterOsValue(d.Ip);
            const QString pub = RouterOsValue(d.PubIp);
            m_s.Nat << QStringLiteral("/ip firewall nat add action=src-nat chain=srcnat src-address=") + ip +
                           QStringLiteral(" to-addresses=") + pub + kTag + id;
            m_s.Nat << QStringLiteral("/ip firewall nat add action=dst-nat chain=dstnat dst-address=") + pub +
                           QStringLiteral(" to-addresses=") + ip + kTag + id;
            if (!m_maskOk) {
                if (!m_maskReported) {
                    m_maskReported = true;
                    routerRefusal(QStringLiteral("Maska publicznych adresów IP"),
                                  m_r.PubMask.isEmpty()
                                      ? QStringLiteral("brak maski")
                                      : QStringLiteral("niepoprawna maska") + quoted(m_r.PubMask));
                }
                keep("address", id);
            } else if (n.Wan.isEmpty()) {
                refuse(d, ordinal, "address", id, QStringLiteral("brak interfejsu WAN"),
                       QStringLiteral("brak interfejsu WAN"));
            } else {
                keyed(&m_s.Address,
                      QStringLiteral("/ip address add address=") +
                          RouterOsValue(d.PubIp + QLatin1Char('/') + QString::number(m_maskBits)) +
                          QStringLiteral(" interface=") + RouterOsValue(n.Wan) + kTag + id,
                      {"address", n.Wan, ipKey(d.PubIp)}, d, ordinal, id);
            }
        }
    }

    void queue(const TDeviceRow& d, int ordinal, const QString& dayLimit, const QString& nightLimit,
               const QString& target, const QString& name, bool refusedTarget)
    {
        // A queue without any address would limit nothing on the router.
        if (target.isEmpty()) {
            if (refusedTarget) keep("queue", name);
            return;
        }
        const QString limit = !isLimit(dayLimit) ? dayLimit : !isLimit(nightLimit) ? nightLimit : QString();
        if (!limit.isEmpty()) {
            refuse(d, ordinal, "queue", name, kBadLimit, kBadLimit + quoted(limit));
            return;
        }
        // Each line in one piece: thousands of them per router.
        const auto line = [&](const QString& command, const QString& limit) {
            return QString(command % RouterOsValue(limit) % Parent % QLatin1String(" target=") % target %
                           QLatin1String(" name=") % name % kTag % name);
        };
        m_s.Queue << line(QStringLiteral("/queue simple add max-limit="), dayLimit);
        // RouterOS's "set" changes the item it is given: the queue goes by its name.
        const QString set =
            QStringLiteral("/queue simple set [find name=\"") % name % QStringLiteral("\"] max-limit=");
        m_s.QueuesDay << line(set, dayLimit);
        m_s.QueuesNight << line(set, nightLimit);
    }

    static QString holder(const TDeviceRow& d)
    {
        return d.User ? QStringLiteral("urządzenie %1 (abonent %2)").arg(d.Index).arg(d.User)
                      : QStringLiteral("urządzenie INF_%1").arg(d.Index);
    }

    // The keys the stored lines of the objects kept hold on the router, each with its holder.
    QHash<TKey, QString> keptKeys() const
    {
        QHash<TKey, QString> out;
        QStringList objects;
        for (const QString& k : m_s.Kept)
            if (!k.startsWith(QLatin1String("queue "))) objects << k;
        constexpr qsizetype kChunk = 400;
        for (qsizetype from = 0; from < objects.size(); from += kChunk) {
            TArgs args{m_r.Index};
            QString marks;
            for (qsizetype i = from; i < qMin(objects.size(), from + kChunk); ++i) {
                marks += (marks.isEmpty() ? QStringLiteral(":p") : QStringLiteral(",:p")) +
                         QString::number(args.size() + 1);
                args.push_back(objects.at(i));
            }
            auto q = GlobalSession()->OpenQuery(
                QStringLiteral("select MC_SEKCJA, MC_ID, MC_P1 from MTconf where MC_INDEXMT=:p1 and "
                               "concat(MC_SEKCJA, ' ', MC_ID) in (%1)")
                    .arg(marks),
                args);
            for (int i = 0; i < q->RecordCount(); ++i) {
                const QString section = q->CellText(i, 0);
                const QString line = q->CellText(i, 2);
                const QString address =
                    lineValue(line, QLatin1String("address")).section(QLatin1Char('/'), 0, 0);
                TKey key{nullptr, QString(), QString()};
                if (section == QLatin1String("arp"))
                    key = {"arp", lineValue(line, QLatin1String("interface")), ipKey(address)};
                else if (section == QLatin1String("dhcp"))
                    key = {"dhcp", lineValue(line, QLatin1String("server")),
                           lineValue(line, QLatin1String("mac-address"))};
                else if (section == QLatin1String("list"))
                    key = {"list", lineValue(line, QLatin1String("list")), ipKey(address)};
                else if (section == QLatin1String("pppoe"))
                    key = {"pppoe", QString(),
                           QString::fromLatin1(StringToCp1250(lineValue(line, QLatin1String("name"))))};
                else if (section == QLatin1String("address"))
                    key = {"address", lineValue(line, QLatin1String("interface")), ipKey(address)};
                if (!key.section || key.value.isEmpty()) continue;
                // The tag's number: "16" or "INF_3", as the build names devices.
                const QString id = q->CellText(i, 1).section(QLatin1Char('_'), 1);
                out.insert(key,
                           QStringLiteral("urządzenie %1 (pominięte, router zachowuje jego poprzedni wpis)")
                               .arg(id));
            }
        }
        return out;
    }

    // The refusal of a line whose key another device's line holds.
    void clash(const TKeyed& lost, const QString& holderText)
    {
        const TDeviceRow& d = *lost.d;
        const QString& scope = lost.key.scope;
        const QLatin1String s(lost.key.section);
        QString reason, what;
        if (s == QLatin1String("arp")) {
            reason = QStringLiteral("adres IP zajęty na interfejsie");
            what = QStringLiteral("adres IP %1 na interfejsie %2").arg(d.Ip, scope);
        } else if (s == QLatin1String("dhcp")) {
            reason = QStringLiteral("adres MAC zajęty na serwerze DHCP");
            what = QStringLiteral("adres MAC %1 na serwerze DHCP %2").arg(d.Mac, scope);
        } else if (s == QLatin1String("list")) {
            reason = QStringLiteral("adres IP zajęty na liście adresów");
            what = QStringLiteral("adres IP %1 na liście %2").arg(d.Ip, scope);
        } else if (s == QLatin1String("pppoe")) {
            reason = QStringLiteral("login PPPoE zajęty");
            what = QStringLiteral("login PPPoE %1 (po zamianie na stronę kodową 1250)").arg(d.Login);
        } else {
            reason = QStringLiteral("publiczny adres IP zajęty na interfejsie WAN");
            what = QStringLiteral("publiczny adres IP %1 na interfejsie %2").arg(d.PubIp, scope);
        }
        m_refused.push_back(
            {lost.ordinal,
             {reason, who(d) + QStringLiteral(": ") + what + QStringLiteral(" ma już ") + holderText}});
        keep(lost.key.section, lost.id);
    }

    // Which of the lines in a clash the router has: one look at the stored configuration, only then.
    QSet<QString> storedOf(const std::vector<std::vector<qsizetype>>& clashes) const
    {
        QSet<QString> out;
        QStringList texts;
        for (const auto& c : clashes)
            for (qsizetype i : c)
                texts << m_keyed[size_t(i)].text;
        constexpr qsizetype kChunk = 400;
        for (qsizetype from = 0; from < texts.size(); from += kChunk) {
            TArgs args{m_r.Index};
            QString marks;
            // A line whose send stopped or went unconfirmed may be on the router as well: the
            // router refuses the other holder's line while it has it.
            for (const QString& prefix : {QString(), MikrotikUnknownMark})
                for (qsizetype i = from; i < qMin(texts.size(), from + kChunk); ++i) {
                    marks += (marks.isEmpty() ? QStringLiteral(":p") : QStringLiteral(",:p")) +
                             QString::number(args.size() + 1);
                    args.push_back(prefix + texts.at(i));
                }
            // The table compares without regard to case; the router does not.
            for (const QString& line : GlobalSession()->GetQueryValuesAsList(
                     QStringLiteral("select MC_P1 from MTconf where MC_INDEXMT=:p1 and MC_P1 in (%1)")
                         .arg(marks),
                     args))
                out.insert(line.startsWith(MikrotikUnknownMark) ? line.mid(MikrotikUnknownMark.size())
                                                                : line);
        }
        return out;
    }

    const TMikrotikRouter& m_r;
    TMikrotikSections& m_s;
    QHash<int, QString> m_interfaces, m_profiles, m_wans;
    std::vector<int> m_interfaceOrder; // by name, as the server orders them
    QSet<int> m_pppoeAuth;             // the authorisations named "pppoe"
    double m_down = 1, m_up = 1;
    QString m_blockLimit;
    int m_maskBits = -1;
    bool m_blockOk = false, m_blockSet = false, m_blockReported = false, m_maskOk = false,
         m_maskReported = false;
    // Devices in build order; the refusals with the ordinal of their device (-1: the router's).
    int m_ordinal = 0;
    std::vector<TKeyed> m_keyed;
    std::vector<std::pair<int, TMikrotikRefusal>> m_refused;
    QSet<QString> m_reported;
};

bool isPlain(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '"':
    case '\'':
    case ';':
    case '$':
    case '[':
    case ']':
    case '{':
    case '}':
    case '(':
    case ')':
    case '\\':
    case '=':
    case '?':
    case '#':
    case '`':
        return false;
    default:
        return c.unicode() >= 0x20;
    }
}

} // namespace

QString RouterOsValue(const QString& value)
{
    bool plain = true;
    for (QChar c : value)
        if (!isPlain(c)) {
            plain = false;
            break;
        }
    if (plain) return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '$':
            out += QStringLiteral("\\$");
            break;
        case '?':
            out += QStringLiteral("\\?");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

bool IsRouterIpv4(const QString& text)
{
    // Read in place: the build asks it several times for every device.
    int parts = 0, digits = 0, value = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == QLatin1Char('.')) {
            if (digits == 0 || value > 255 || ++parts > 4) return false;
            digits = value = 0;
            continue;
        }
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9' || ++digits > 3) return false;
        value = value * 10 + (c - u'0');
    }
    return parts == 4;
}

bool IsRouterMac(const QString& text)
{
    if (text.size() != 17) return false;
    bool nonZero = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i % 3 == 2) {
            if (c != QLatin1Char(':')) return false;
            continue;
        }
        if (!isxdigit(c.unicode() < 0x80 ? c.toLatin1() : 'x')) return false;
        if (c != QLatin1Char('0')) nonZero = true;
    }
    return nonZero;
}

bool IsRouterRate(const QString& text)
{
    return isRate(text);
}

QStringList TMikrotikSections::RefusedTexts() const
{
    QStringList out;
    for (const TMikrotikRefusal& r : Refused)
        out << r.Text;
    return out;
}

QString MikrotikRefusalMessage(const QString& routerName, const std::vector<TMikrotikRefusal>& refused)
{
    // Thousands of devices with one fault make one group, not a page per device.
    constexpr int kShown = 5;
    QStringList reasons;
    QHash<QString, QStringList> byReason;
    for (const TMikrotikRefusal& r : refused) {
        if (!byReason.contains(r.Reason)) reasons << r.Reason;
        byReason[r.Reason] << r.Text;
    }
    QString text = routerName + QStringLiteral(": wiersze pominięte w konfiguracji MikroTik (router by ich "
                                               "nie przyjął)");
    for (const QString& reason : reasons) {
        const QStringList& texts = byReason.value(reason);
        text += QStringLiteral("\r\n\r\n") + reason + QStringLiteral(" - liczba: ") +
                QString::number(texts.size());
        for (qsizetype i = 0; i < qMin<qsizetype>(kShown, texts.size()); ++i)
            text += QStringLiteral("\r\n  ") + texts.at(i);
        if (texts.size() > kShown)
            text +=
                QStringLiteral("\r\n  ... i %1 kolejnych (w dzienniku zdarzeń)").arg(texts.size() - kShown);
    }
    return text;
}

TMikrotikRouter MikrotikRouterFromRow(const TQuery& row)
{
    auto s = [&](const TDbColumn& n) { return row.FieldByName(n)->AsString(); };
    auto i = [&](const TDbColumn& n) { return row.FieldByName(n)->AsInteger(); };
    TMikrotikRouter r;
    r.Index = i(col::MIKROTIK_INDEX);
    r.Name = s(col::MIKROTIK_NAZWA);
    r.Ip = s(col::MIKROTIK_IP);
    r.Port = s(col::MIKROTIK_PORT);
    r.Login = s(col::MIKROTIK_LOGIN);
    r.Password = s(col::MIKROTIK_HASLO);
    r.Infra = i(col::MIKROTIK_CZYDOLACZINFRA) == 1;
    r.Blocks = i(col::MIKROTIK_CZYBLOKADY) == 1;
    r.PubIp = i(col::MIKROTIK_CZYPUBIP) == 1;
    r.CorrUp = i(col::MIKROTIK_KORPASMAUP);
    r.CorrDown = i(col::MIKROTIK_KORPASMADOWN);
    r.CorrNight = i(col::MIKROTIK_KORPASMANOCTERMINOWI);
    r.BlockUp = s(col::MIKROTIK_BLOKOWANIUP);
    r.BlockDown = s(col::MIKROTIK_BLOKOWANIDOWN);
    r.LinkUp = s(col::MIKROTIK_LACZEUPTXT);
    r.LinkDown = s(col::MIKROTIK_LACZEDOWNTXT);
    r.QueueType = s(col::MIKROTIK_TYPKOLEJKIGLOWNEJ);
    r.PubMask = s(col::MIKROTIK_MASKAPUBIP);
    r.SendArp = i(col::MIKROTIK_WYSLIJARP) == 1;
    r.SendDhcp = i(col::MIKROTIK_WYSLIJDHCP) == 1;
    r.SendQueues = i(col::MIKROTIK_WYSLIJKOLEJKI) == 1;
    r.SendPppoe = i(col::MIKROTIK_WYSLIJPPPOE) == 1;
    r.MacToPppoe = i(col::MIKROTIK_WYSLIJMACDOPPPOE) == 1;
    r.SendHazard = i(col::MIKROTIK_WYSLIJHAZARD) == 1;
    r.ScriptAdd = s(col::MIKROTIK_SKRYPTADD);
    return r;
}

int MikrotikRebuildStep(int routerIndex)
{
    const int pending = ReadIniInteger(0, kRebuild, 0);
    return pending < 1 ? 0 : ReadIniInteger(0, routerRebuildKey(routerIndex), pending);
}

TMikrotikSections BuildMikrotikSections(const TMikrotikRouter& r, bool full)
{
    TDedicatedSession* s = GlobalSession();
    TMikrotikSections out;

    if (MikrotikRebuildStep(r.Index) == 1) {
        // Once after the upgrade: every object of these kinds goes, tagged or not.
        out.Queue << QStringLiteral(":foreach i in=[/queue simple find] do={/queue simple remove $i;}");
        out.Dhcp << QStringLiteral("/ip dhcp-server lease remove [/ip dhcp-server lease find]");
        out.Arp << QStringLiteral("/ip arp remove [/ip arp find]");
        out.Pppoe << QStringLiteral("/ppp secret remove [/ppp secret find]");
    }
    if (full) {
        out.Queue << removeTagged("/queue simple");
        out.Arp << removeTagged("/ip arp");
        out.Dhcp << removeTagged("/ip dhcp-server lease");
        out.Lists << removeList("zawieszone") << removeList("powiadamiaj") << removeList("blokuj");
        out.Nat << removeTagged("/ip firewall nat");
        out.Pppoe << removeTagged("/ppp secret");
        out.Address << removeTagged("/ip address");
    }

    TBuilder b(r, out);
    b.NoLimits = ReadIniBool(0, QStringLiteral("NieOgraniczajPasmaMT"), false);

    // Alive until the lines are settled.
    std::vector<TDeviceRow> subscribers, infrastructure;
    QSet<int> used; // the interfaces of the router's devices, active or not
    {
        auto q = s->OpenQuery(
            // Only the columns the build reads: the two tables have some 170 between them, and
            // every cell of a router's thousands of rows would travel and be kept. The devices of
            // subscribers not active today come too, flagged: the global queue covers their
            // interfaces, and a second statement for those alone read the router's rows again.
            QStringLiteral(
                "select M_INDEX, M_INDEXUSER, M_IP, M_MAC, M_LOGIN, M_HASLO, M_PUBIP, M_INDEXINTERFACE, "
                "M_INDEXAUTORYZACJA, M_INDEXPROFIL, M_INDEXWAN, M_CZYZAWIESZONE, M_PASMODOWNLOADDZIEN, "
                "M_PASMOUPLOADDZIEN, M_PASMODOWNLOADNOC, M_PASMOUPLOADNOC, M_PASMODOWNLOADDZIENTXT, "
                "M_PASMOUPLOADDZIENTXT, M_PASMODOWNLOADNOCTXT, M_PASMOUPLOADNOCTXT, U_INDEX, U_BLOKUJ, "
                "U_POWIADAMIAJ, U_MAXZALEGLOSC, U_PASMODOWNLOADDZIEN, U_PASMOUPLOADDZIEN, "
                "U_PASMODOWNLOADNOC, U_PASMOUPLOADNOC, U_PASMODOWNLOADDZIENTXT, U_PASMOUPLOADDZIENTXT, "
                "U_PASMODOWNLOADNOCTXT, U_PASMOUPLOADNOCTXT, ((U_DATADEAKTYWACJI > CURDATE() or "
                "U_DATADEAKTYWACJI=:p1) and (U_DATAAKTYWACJI <= CURDATE() and U_DATAAKTYWACJI<>:p2) and "
                "(M_DATAPODLACZENIA<=CURDATE() and M_DATAPODLACZENIA<>:p3)) as M_AKTYWNE from Mac left join "
                "Userdb on U_INDEX=M_INDEXUSER where M_CZYDODACDOMT=1 and M_INDEXMT=:p4 order by "
                "M_INDEXUSER, M_INDEX"),
            {kMtZeroDate, kMtZeroDate, kMtZeroDate, r.Index});
        MikrotikTimingLine(QStringLiteral("MTStartPetli "));
        subscribers = readDevices(*q, QStringLiteral("M_"), true);
        const int cInterface = q->FieldByName(col::M_INDEXINTERFACE)->Index();
        for (int i = 0; i < q->RecordCount(); ++i) {
            const QByteArray cell = q->Cell(i, cInterface);
            if (!cell.isNull()) used.insert(cell.toInt());
        }
    }
    if (r.Infra)
        for (const QString& k : s->GetQueryValuesAsList(
                 QStringLiteral("select distinct INF_INDEXINTERFACE from Infrastruktura where "
                                "INF_CZYDODACDOMT=1 and INF_INDEXMT=:p1"),
                 {r.Index}))
            used.insert(k.toInt());
    const QString interfaces = b.InterfaceNames(used);
    if (!(r.LinkUp == QLatin1String("0") && r.LinkDown == QLatin1String("0"))) {
        const QString limit = r.LinkUp + QLatin1Char('/') + r.LinkDown;
        const QString why = !isLimit(limit) ? QStringLiteral("niepoprawne pasmo łącza \"") + limit + '"'
                            : r.QueueType.isEmpty() ? QStringLiteral("brak typu kolejki")
                            : interfaces.isEmpty()  ? QStringLiteral("brak interfejsów")
                                                    : QString();
        if (!why.isEmpty()) {
            // The router would stop at this first queue line; the queues go without a parent.
            b.routerRefusal(QStringLiteral("Kolejka global"), why);
        } else {
            const QString t = r.QueueType;
            out.Queue << QStringLiteral("/queue simple add max-limit=") + RouterOsValue(limit) +
                             QStringLiteral(" name=global priority=7/7 queue=") +
                             RouterOsValue(t + QLatin1Char('/') + t) + QStringLiteral(" target=") +
                             RouterOsValue(interfaces) + QStringLiteral(" total-queue=") + RouterOsValue(t) +
                             QStringLiteral(" comment=orlix4sql_0");
            b.Parent = QStringLiteral(" parent=global");
        }
    }

    b.subscriberDevices(subscribers);

    if (r.SendHazard) {
        const THazardUpdate refresh = UpdateHazardDomains();
        // A domain without a confirmed address goes into the list by its name; one line per address or name.
        auto q = s->OpenQuery(QStringLiteral(
            "select min(HD_INDEX), if(HD_IP='' or HD_IP='0.0.0.0' or left(HD_IP, 1)='?', HD_ADRESDOMENY, "
            "HD_IP) as HD_ADRES from HazardDomeny where HD_INDEX>0 group by HD_ADRES having HD_ADRES<>'' "
            "order by HD_ADRES"));
        if (q->RecordCount() == 0) {
            // The list is emptied only to be refilled: without entries the router keeps the
            // list it has, or the office would stop blocking what the law requires.
            out.HazardLeftOut =
                refresh.Changed ? QStringLiteral("kopia rejestru jest pusta") : refresh.Reason;
        } else {
            out.Hazard << removeList("hazard");
            for (int i = 0; i < q->RecordCount(); ++i)
                out.Hazard << QStringLiteral("/ip firewall address-list add address=") +
                                  RouterOsValue(q->CellText(i, 1)) +
                                  QStringLiteral(" list=hazard comment=orlix4sql_") + q->CellText(i, 0);
        }
    } else {
        // The list is off for this router: what the system put there goes. The register's
        // copy stays whole for the routers that do send it.
        out.Hazard << removeList("hazard");
    }

    if (r.Infra) {
        auto q =
            s->OpenQuery(QStringLiteral("select * from Infrastruktura where INF_CZYDODACDOMT=1 and "
                                        "INF_CZYZAWIESZONE <> 1 and (INF_DATADODANIADOBAZY <= CURDATE() and "
                                        "INF_DATADODANIADOBAZY<>:p1) and INF_INDEXMT=:p2 order by INF_INDEX"),
                         {kMtZeroDate, r.Index});
        infrastructure = readDevices(*q, QStringLiteral("INF_"), false);
        for (const TDeviceRow& d : infrastructure) {
            b.infrastructureDevice(d);
            // The window stays painted; the operator's input waits for the end of the build.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    b.settle();
    return out;
}

TMikrotikSendOutcome SendMikrotikConfig(bool full)
{
    TQuery* q = Data ? Data->QMTRouter.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return TMikrotikSendOutcome::NotSent;
    if (GlobalSession()->InTransaction()) return TMikrotikSendOutcome::NotSent;
    const TMikrotikRouter r = MikrotikRouterFromRow(*q);
    if (r.Ip.isEmpty() || r.Login.isEmpty() || r.Password.isEmpty()) {
        LogEvent(r.Name + QStringLiteral(" MikroTik - konfiguracja nie została wysłana: brak adresu IP, "
                                         "loginu lub hasła routera"));
        return TMikrotikSendOutcome::NotSent;
    }
    // Every record of the device at this address: two records naming one
    // device would otherwise send to it at once and interleave.
    const auto oneAtATime = MikrotikAddressLocks(r.Ip, r.Index, [&r] {
        if (NetworkHooks().sendStatusText)
            NetworkHooks().sendStatusText(QStringLiteral("Konfigurację MT routera ") + r.Name +
                                          QStringLiteral(" wysyła inne stanowisko - oczekiwanie..."));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (!full && MikrotikFullSendDue(r.Index)) {
        // The last full send was refused or never confirmed: only a full one restores the router.
        LogEvent(r.Name + QStringLiteral(" MikroTik - wysyłana pełna konfiguracja: stan routera nieznany po "
                                         "poprzedniej wysyłce"));
        full = true;
    }
    if (r.SendArp || r.SendDhcp || r.SendQueues || r.SendPppoe) {
        QString report;
        CheckMikrotikDevices(r.Index, report);
        if (report.size() > 100) NetworkHooks().sendOperatorTalk.Message(report, mtWarning, mbOK);
    }
    MikrotikBuildStarted();
    LogEvent(r.Name + QStringLiteral(" Budowanie konfiguracji MT"));
    PrepareMikrotikFtp(SharedFtpClient(), r);
    TMikrotikSections sections = BuildMikrotikSections(r, full);
    if (!sections.Refused.empty()) {
        for (const TMikrotikRefusal& refusal : sections.Refused)
            LogEvent(r.Name + QStringLiteral(" MikroTik - pominięto: ") + refusal.Text);
        NetworkHooks().sendOperatorTalk.Message(MikrotikRefusalMessage(r.Name, sections.Refused), mtWarning,
                                                mbOK);
    }
    if (!sections.HazardLeftOut.isEmpty()) {
        const QString text = r.Name + QStringLiteral(": lista domen hazardowych nie została wysłana (") +
                             sections.HazardLeftOut +
                             QStringLiteral("). Router zachowuje swoją dotychczasową listę \"hazard\".");
        LogEvent(r.Name + QStringLiteral(" MikroTik - lista \"hazard\" nie została wysłana: ") +
                 sections.HazardLeftOut);
        NetworkHooks().sendOperatorTalk.Message(text, mtWarning, mbOK);
    }
    return SendMikrotikSections(r, sections, full, SharedFtpClient());
}

QString MikrotikSendLockName(int routerIndex)
{
    return DatabaseLockPrefix(GlobalSession()) + QStringLiteral(".mikrotik.") + QString::number(routerIndex);
}

std::vector<std::unique_ptr<TWaitingLock>> MikrotikAddressLocks(const QString& address, int ownRouter,
                                                                const std::function<void()>& waiting)
{
    TDedicatedSession* s = GlobalSession();
    // Compared here, not with SQL trim(): that takes off spaces only, and a
    // tab, a line end or a no-break space pasted with an address leaves it
    // naming the same device.
    const QString device = address.trimmed();
    QList<int> routers;
    for (const QString& router : s->GetQueryValuesAsList(
             QStringLiteral("select concat(MIKROTIK_INDEX, ':', coalesce(MIKROTIK_IP, '')) from MTRouter"))) {
        const qsizetype colon = router.indexOf(QLatin1Char(':'));
        if (router.mid(colon + 1).trimmed() == device) routers << router.left(colon).toInt();
    }
    if (ownRouter > 0 && !routers.contains(ownRouter)) routers << ownRouter;
    std::sort(routers.begin(), routers.end());
    std::vector<std::unique_ptr<TWaitingLock>> locks;
    for (int router : routers)
        locks.push_back(std::make_unique<TWaitingLock>(s, MikrotikSendLockName(router), waiting));
    if (routers.isEmpty())
        locks.push_back(std::make_unique<TWaitingLock>(
            s, DatabaseLockPrefix(s) + QStringLiteral(".mikrotik.") + device, waiting));
    return locks;
}

void MikrotikSendCommand(bool full)
{
    if (RightDenied(4)) return;
    if (GlobalSession()->IsQueryEmpty(
            QStringLiteral("select (1) from MTRouter where MIKROTIK_CZYAKTYWNY=1"))) {
        // Said, not skipped without a word: the operator has something to put right.
        const QString text =
            QStringLiteral("Konfiguracja MikroTik nie została wysłana: brak aktywnego routera "
                           "MikroTik. Dodaj router w konfiguracji programu (zakładka MikroTik) "
                           "i zaznacz go jako aktywny.");
        LogEvent(QStringLiteral("MikroTik - konfiguracja nie została wysłana: brak aktywnego routera"));
        NetworkHooks().sendOperatorTalk.Message(text, mtWarning, mbOK);
        return;
    }
    // A router still owing its sends after the upgrade gets full ones, whatever was chosen.
    if (ReadIniInteger(0, kRebuild, 0) >= 1) full = true;
    if (NetworkHooks().sendOperatorTalk.Message(
            full ? QStringLiteral("Czy chcesz wysłać pełną konfigurację MikroTik?")
                 : QStringLiteral("Czy chcesz wysłać różnicową konfigurację MikroTik?"),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TQuery* q = Data->QMTRouter.get();
    if (q->Active())
        RefreshQuery(q, col::MIKROTIK_INDEX);
    else
        q->Open();
    const int current = q->IsEmpty() ? 0 : q->FieldByName(col::MIKROTIK_INDEX)->AsInteger();
    std::vector<std::pair<int, int>> steps; // active router, its rebuild step after this pass
    QStringList failures;
    for (q->First(); !q->Eof(); q->Next()) {
        if (q->FieldByName(col::MIKROTIK_CZYAKTYWNY)->AsInteger() != 1) continue;
        const int router = q->FieldByName(col::MIKROTIK_INDEX)->AsInteger();
        int step = MikrotikRebuildStep(router);
        // Only a send the router confirmed moves its step on: the wipe-all lines of step 1
        // must have run there, whatever the other routers did.
        const TMikrotikSendOutcome outcome = SendMikrotikConfig(full);
        if (outcome == TMikrotikSendOutcome::Sent && step >= 1) step = step == 1 ? 2 : 0;
        // The status bar shows what fits of the reason: the operator gets it whole, with the
        // router it came from (a refusal names no address).
        if (outcome == TMikrotikSendOutcome::Failed || outcome == TMikrotikSendOutcome::Refused)
            failures << q->FieldByName(col::MIKROTIK_NAZWA)->AsString() + QStringLiteral(": ") +
                            MikrotikLastSendStatus();
        steps.emplace_back(router, step);
    }
    q->Locate(col::MIKROTIK_INDEX, current);
    if (!failures.isEmpty())
        NetworkHooks().sendOperatorTalk.Message(failures.join(QStringLiteral("\n\n")), mtError, mbOK);
    if (ReadIniInteger(0, kRebuild, 0) >= 1) {
        int pending = 0;
        for (const auto& [router, step] : steps) {
            WriteIniInteger(0, routerRebuildKey(router), step);
            pending = qMax(pending, step);
        }
        // The setting names the step of the routers that have no step of their own yet.
        WriteIniInteger(0, kRebuild, pending);
        if (pending == 0) {
            TDbIni global(QStringLiteral("app"), 0);
            QStringList keys;
            global.ReadSection(QStringLiteral("Var"), keys);
            for (const QString& key : keys)
                if (key.startsWith(kRebuild + QLatin1Char('_'))) global.DeleteKey(QStringLiteral("Var"), key);
        }
    }
}
