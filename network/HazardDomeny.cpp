/*
 * Keeps the HazardDomeny table in step with the register's web service. UpdateHazardDomains first
 * checks the marker row's time and the register's modification date, then downloads and parses the
 * list and removes duplicates by registrable domain. When the setting asks for it, each domain is
 * resolved and its address is vetted by THazardAddressFilter. Finally, under a database lock, a
 * fresh table is filled in chunks and renamed into place. Every statement of that last stage
 * passes through exec, so HazardStatementHook sees it first. Each download is also written to a
 * file under PrivateFolder.
 */
#include "network/HazardDomeny.h"

#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "platform/HttpGet.h"
#include "platform/PublicSuffix.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QScopeGuard>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// This is the marker row: HD_ADRESDOMENY holds this word, HD_INDEX holds 0, and HD_DATAWPISU holds
// the time of the last successful refresh, which the age check reads.
const QString kUpdateRow = QStringLiteral("Aktualizacja");
// Marks an address one refresh has seen and the next must confirm.
const QString kUnconfirmed = QStringLiteral("?");
// A domain that does not answer at once gets two more, longer chances.
constexpr int kResolveTimeoutMs = 500;
constexpr int kResolveTries = 3;
// Rows per INSERT statement.
constexpr int kDomainChunk = 500;

// The hourglass for the length of a call, on the user-interface thread only.
class TWaitCursor
{
public:
    // The cursor changes only when a GUI application exists and the caller is on its thread. From
    // a console tool or a worker thread, the same calls leave the cursor alone.
    TWaitCursor()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        m_on = app && app->thread() == QThread::currentThread();
        if (m_on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Only an override this object set is restored, which keeps the override stack balanced when
    // calls nest.
    ~TWaitCursor()
    {
        if (m_on) QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool m_on = false;
};

// Only text that QHostAddress reads as IPv4 passes. An IPv6 or malformed address returns false and
// leaves out unchanged.
bool ipv4(const QString& text, quint32& out)
{
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol) return false;
    out = a.toIPv4Address();
    return true;
}

// The disk copy is made only when the file opens. The body is returned either way, so callers
// never depend on the file.
QByteArray fetch(const QString& path, const QString& saveAs)
{
    const QByteArray body = HttpGet(HazardRegisterUrl() + path, 30000);
    QFile f(PrivateFolder + saveAs);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(body);
    return body;
}

// Turns "yyyy-MM-ddTHH:mm:ss" into "yyyy-MM-dd HH:mm:ss", the form the SQL statements and the
// later date parsing use.
QString isoToSql(const QString& iso)
{
    return QString(iso.trimmed()).replace(QLatin1Char('T'), QLatin1Char(' '));
}

// One row of the new table. Lp becomes HD_INDEX, and Ip is either empty, confirmed, or "?"
// followed by an address still waiting for confirmation.
struct TListedDomain
{
    int Lp;
    QString Domain;
    QString Entered;
    QString Ip;
};

// Every statement of a refresh, through the test hook first.
void exec(TDedicatedSession* s, const QString& sql, const TArgs& args = {})
{
    if (HazardStatementHook()) HazardStatementHook()(sql);
    s->ExecQuery(sql, args);
}

// One multi-row INSERT per chunk, every value bound.
void insertRows(TDedicatedSession* s, const QString& table, const std::vector<TListedDomain>& rows)
{
    // With 1201 rows, this sends three statements of 500, 500 and 201 rows. A full chunk binds
    // 2000 values.
    for (size_t from = 0; from < rows.size(); from += kDomainChunk) {
        const size_t to = qMin(rows.size(), from + kDomainChunk);
        QString sql = QStringLiteral("insert into ") + table +
                      QStringLiteral(" (HD_INDEX, HD_ADRESDOMENY, HD_DATAWPISU, HD_IP) values ");
        TArgs args;
        args.reserve((to - from) * 4);
        int n = 0;
        for (size_t i = from; i < to; ++i) {
            if (i > from) sql += QLatin1Char(',');
            // Placeholder numbers start again at 1 in each statement and follow the push order:
            // row k of a chunk uses p(4k+1) to p(4k+4).
            sql += QStringLiteral("(:p%1,:p%2,:p%3,:p%4)").arg(n + 1).arg(n + 2).arg(n + 3).arg(n + 4);
            n += 4;
            args.push_back(rows[i].Lp);
            args.push_back(rows[i].Domain);
            args.push_back(rows[i].Entered);
            args.push_back(rows[i].Ip);
        }
        exec(s, sql, args);
    }
}

} // namespace

// A function-local static, so tests can assign the hook through the returned reference at any
// time. An empty hook is skipped by exec.
THazardStatementHook& HazardStatementHook()
{
    static THazardStatementHook hook;
    return hook;
}

QString HazardRegisterUrl()
{
    QString url =
        ReadIniString(0, QStringLiteral("RejestrHazardowyAdres"), QStringLiteral("https://hazard.mf.gov.pl"));
    // Trailing slashes are cut because the paths fetch appends already begin with "/".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

TDnsServer HazardResolver()
{
    // Both settings are read on every call, so a changed resolver takes effect at the next lookup.
    return {ReadIniString(0, QStringLiteral("DnsSerwerAdres"), QStringLiteral("8.8.8.8")),
            ReadIniInteger(0, QStringLiteral("DnsSerwerPort"), 53)};
}

// Reads the document as a flat stream. A PozycjaRejestru start resets the current entry and takes
// its Lp attribute, with 0 when the attribute is missing or not a number. AdresDomeny and
// DataWpisu count only inside an entry, at any depth. At the entry's end it is kept only with a
// positive number and a non-empty domain. A malformed document ends the loop, and the entries read
// so far are returned.
std::vector<THazardEntry> ParseHazardRegister(const QByteArray& xml)
{
    std::vector<THazardEntry> out;
    QXmlStreamReader r(xml);
    THazardEntry cur;
    bool inEntry = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (name == QLatin1String("PozycjaRejestru")) {
                inEntry = true;
                cur = {};
                bool ok = false;
                cur.Lp = r.attributes().value(QLatin1String("Lp")).toInt(&ok);
                if (!ok) cur.Lp = 0;
            } else if (inEntry && name == QLatin1String("AdresDomeny")) {
                cur.Domain = r.readElementText().trimmed();
            } else if (inEntry && name == QLatin1String("DataWpisu")) {
                cur.Entered = isoToSql(r.readElementText());
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("PozycjaRejestru")) {
            inEntry = false;
            if (cur.Lp > 0 && !cur.Domain.isEmpty()) out.push_back(cur);
        }
    }
    return out;
}

QString HazardBaseDomain(const QString& domain)
{
    return RegistrableDomain(domain);
}

THazardAddressFilter::THazardAddressFilter()
{
    // Never routed on the Internet, or not the owner's to hand out.
    static const char* const reserved[] = {
        "0.0.0.0/8",    "10.0.0.0/8",     "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
        "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "224.0.0.0/4", "240.0.0.0/4"};
    // The address is masked, so a row whose host bits are set is stored as its network. Prefix 0
    // has its own case because shifting a 32-bit value by 32 is undefined. For example, prefix 12
    // gives mask 0xFFF00000. Prefixes outside 0 to 32 and non-IPv4 text are dropped silently.
    auto add = [this](const QString& address, int prefix) {
        quint32 a = 0;
        if (prefix < 0 || prefix > 32 || !ipv4(address, a)) return;
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        m_networks.emplace_back(a & mask, mask);
    };
    for (const char* r : reserved) {
        const QString net = QLatin1String(r);
        add(net.section(QLatin1Char('/'), 0, 0), net.section(QLatin1Char('/'), 1).toInt());
    }
    TDedicatedSession* s = GlobalSession();
    auto nets = s->OpenQuery(QStringLiteral("select SIEC_IP, SIEC_MASKA from ListaSieci"));
    for (int i = 0; i < nets->RecordCount(); ++i) {
        bool ok = false;
        // SIEC_MASKA is read as a number of prefix bits. Text that is not an integer is skipped.
        const int prefix = nets->CellText(i, 1).toInt(&ok);
        // 0 is a row without a prefix length, not the whole Internet.
        if (ok && prefix > 0) add(nets->CellText(i, 0), prefix);
    }
    // The union collects the addresses of subscribers (private and public), of devices (private
    // and public), and of routers, without duplicates.
    QStringList own = s->GetQueryValuesAsList(
        QStringLiteral("select M_IP from Mac union select M_PUBIP from Mac union select INF_IP from "
                       "Infrastruktura union select INF_PUBIP from Infrastruktura union select MIKROTIK_IP "
                       "from MTRouter"));
    // The resolver's host joins the list. If it is a name rather than an IPv4 address, it fails
    // ipv4 below and is dropped.
    own << HazardResolver().Host;
    for (const QString& o : own) {
        quint32 a = 0;
        if (ipv4(o.trimmed(), a)) m_own.push_back(a);
    }
    // Sorted so that Allowed can use a binary search.
    std::sort(m_own.begin(), m_own.end());
}

// Non-IPv4 text is refused first. Then a match with any stored network refuses, and then an exact
// own address. For example, a network of prefix 24 has mask 0xFFFFFF00, so every address sharing
// its first three octets is refused.
bool THazardAddressFilter::Allowed(const QString& address) const
{
    quint32 a = 0;
    if (!ipv4(address, a)) return false;
    for (const auto& [net, mask] : m_networks)
        if ((a & mask) == net) return false;
    return !std::binary_search(m_own.begin(), m_own.end(), a);
}

// Returns the first DataModyfikacji element's time. A body without that element, including a
// failed download, gives the fixed default instead. A value that does not parse throws
// EDatabaseError.
QDateTime GetRegisterModificationDate()
{
    TWaitCursor cursor;
    QDateTime result(QDate(2017, 1, 1), QTime(0, 0));
    const QByteArray body =
        fetch(QStringLiteral("/api/Register/ModificationDate"), QStringLiteral("domeny_dm.txt"));
    QXmlStreamReader r(body);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("DataModyfikacji")) continue;
        const QString text = isoToSql(r.readElementText());
        // left(19) keeps exactly "yyyy-MM-dd HH:mm:ss" and drops fractional seconds or a zone
        // suffix. The result is read as local time.
        const QDateTime when = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!when.isValid())
            throw EDatabaseError(QStringLiteral("'%1' nie jest poprawną datą i czasem").arg(text),
                                 QStringLiteral("EConvertError"));
        return when;
    }
    return result;
}

QString ResolveHostAddress(const QString& domain)
{
    const QString a = LookupARecord(domain, HazardResolver(), kResolveTimeoutMs, kResolveTries);
    return a.isEmpty() ? QStringLiteral("0.0.0.0") : a;
}

std::atomic<int> HazardLockWaitSeconds{60};

QString HazardLockName(TDedicatedSession* session)
{
    return DatabaseLockPrefix(session) + QStringLiteral(".hazard");
}

QString HazardUpdateMessage(const THazardUpdate& outcome)
{
    return outcome.Changed ? QStringLiteral("Zakończono aktualizację listy domen")
                           : QStringLiteral("Lista domen nie została zmieniona: ") + outcome.Reason;
}

THazardUpdate UpdateHazardDomains()
{
    // Every early return logs its reason and reports Changed false. The table is not touched.
    const auto unchanged = [](const QString& reason) {
        LogEvent(QStringLiteral("Lista domen \"Hazard\" nie została zmieniona: ") + reason);
        return THazardUpdate{false, reason};
    };
    StartStopwatch();
    TWaitCursor cursor;
    LogEvent(QStringLiteral("Sprawdzenie bazy blokowanych domen \"Hazard\""));
    TDedicatedSession* s = GlobalSession();
    auto last = s->OpenQuery(QStringLiteral("select HD_DATAWPISU from HazardDomeny where HD_ADRESDOMENY=:p1"),
                             {kUpdateRow});
    // Without a marker row, or when its time is unreadable, both checks are skipped and the
    // register is downloaded straight away.
    if (!last->IsEmpty()) {
        const QDateTime when = last->Fields(0)->AsQDateTime();
        if (when.isValid()) {
            // The age first: within three hours the register is not even asked.
            if (QDateTime::currentDateTime() < when.addSecs(3 * 3600))
                return unchanged(QStringLiteral("ostatnia aktualizacja była mniej niż 3 godziny temu"));
            // Only a modification strictly later than the marker's time lets the refresh go on. A
            // thrown conversion error reaches the caller.
            if (!(GetRegisterModificationDate() > when))
                return unchanged(QStringLiteral("rejestr nie zmienił się od ostatniej aktualizacji"));
        }
    }
    // The marker query's result is released before the long download.
    last.reset();

    const QByteArray body = fetch(QStringLiteral("/api/Register"), QStringLiteral("DomenyHazard.txt"));
    LogElapsedTime(QStringLiteral("DomenyHazard_1"));
    const std::vector<THazardEntry> entries = ParseHazardRegister(body);
    // An empty or unreadable answer leaves the table as it is.
    if (entries.empty())
        return unchanged(QStringLiteral("rejestr nie odpowiedział lub jego odpowiedź jest pusta albo "
                                        "nieczytelna"));

    // One row per domain reduced to its last two labels; the first entry's number stays.
    std::vector<TListedDomain> rows;
    // Keys are stored in lower case, so two spellings of one domain count once.
    QHash<QString, size_t> seen;
    QHash<int, bool> numbers;
    for (const THazardEntry& e : entries) {
        const QString domain = HazardBaseDomain(e.Domain);
        if (seen.contains(domain.toLower()) || numbers.contains(e.Lp)) continue;
        seen.insert(domain.toLower(), rows.size());
        numbers.insert(e.Lp, true);
        rows.push_back({e.Lp, domain, e.Entered, QString()});
    }
    LogElapsedTime(QStringLiteral("DomenyHazard_2"));
    if (ReadIniBool(0, QStringLiteral("DomenyHazardoweIP"), false)) {
        // What the last refresh resolved, to be confirmed by this one.
        QHash<QString, QString> before;
        auto previous =
            s->OpenQuery(QStringLiteral("select HD_ADRESDOMENY, HD_IP from HazardDomeny where HD_INDEX>0"));
        for (int i = 0; i < previous->RecordCount(); ++i) {
            QString ip = previous->CellText(i, 1);
            // A stored "?" is removed, so an address that was still unconfirmed last time counts
            // as seen. The same answer now confirms it.
            if (ip.startsWith(kUnconfirmed)) ip.remove(0, 1);
            before.insert(previous->CellText(i, 0).toLower(), ip);
        }
        previous.reset();
        const THazardAddressFilter filter;
        QStringList names;
        for (const TListedDomain& r : rows)
            names << r.Domain;
        // Answers are matched to rows by position. value() gives an empty string for any position
        // past the end of the list.
        const QStringList addresses =
            LookupARecords(names, HazardResolver(), kResolveTimeoutMs, kResolveTries);
        std::vector<TListedDomain> kept;
        kept.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            TListedDomain row = rows[i];
            const QString a = addresses.value(qsizetype(i));
            // A domain without an answer keeps an empty address: the router list takes it by name.
            if (!a.isEmpty() && a != QLatin1String("0.0.0.0")) {
                if (filter.Allowed(a))
                    row.Ip = before.value(row.Domain.toLower()) == a ? a : kUnconfirmed + a;
                else
                    // Only the address is not the owner's to choose: the name stays blocked.
                    LogEvent(QStringLiteral("Domena ") + row.Domain + QStringLiteral(" wskazuje adres ") + a +
                             QStringLiteral(": adres pominięty, blokowana nazwa"));
            }
            kept.push_back(std::move(row));
        }
        rows = std::move(kept);
    }
    LogElapsedTime(QStringLiteral("DomenyHazard_3"));

    // The marker goes in with number 0 and the time of this refresh. The next call's three-hour
    // check reads that time.
    rows.push_back({0, kUpdateRow,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString()});
    // The new list is built beside the old one and swapped in by one rename:
    // a refresh that fails half-way (or a second workstation's at the same
    // time) leaves the old list whole for the routers.
    const QString fresh = QStringLiteral("HazardDomeny_nowe"), old = QStringLiteral("HazardDomeny_stare");
    const QString lock = HazardLockName(s);
    // GET_LOCK gives 1 only when the named lock was taken within the wait. A timeout or any other
    // result returns without changing anything.
    if (s->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, :p2)"),
                                  {lock, int(HazardLockWaitSeconds)}) != 1)
        return unchanged(QStringLiteral("listę aktualizuje w tej chwili inne stanowisko"));
    // The guard releases the lock on every exit after this point, including a thrown database
    // error. An error from the release itself is swallowed, so it never escapes the guard while
    // another exception is on its way out.
    const auto unlock = qScopeGuard([s, lock] {
        try {
            s->GetQueryValueAsString(QStringLiteral("select RELEASE_LOCK(:p1)"), {lock});
        } catch (...) {
            // A lost connection has given the lock back already.
        }
    });
    // Tables left by an earlier interrupted refresh are dropped first. The lock is held, so no
    // other refresh is using them.
    exec(s, QStringLiteral("DROP TABLE IF EXISTS ") + fresh + QStringLiteral(", ") + old);
    // LIKE copies HazardDomeny's columns and indexes, so the table renamed into place has the same
    // structure.
    exec(s, QStringLiteral("CREATE TABLE ") + fresh + QStringLiteral(" LIKE HazardDomeny"));
    insertRows(s, fresh, rows);
    // The inserted 0 took the next automatic number.
    exec(s, QStringLiteral("update ") + fresh + QStringLiteral(" set HD_INDEX=:p1 where HD_ADRESDOMENY=:p2"),
         {0, kUpdateRow});
    // A RENAME TABLE naming two pairs happens as one step in MySQL, so readers see either the old
    // list or the new one.
    exec(s, QStringLiteral("RENAME TABLE HazardDomeny TO ") + old + QStringLiteral(", ") + fresh +
                QStringLiteral(" TO HazardDomeny"));
    exec(s, QStringLiteral("DROP TABLE ") + old);
    LogElapsedTime(QStringLiteral("DomenyHazard_End"));
    return {true, QString()};
}
