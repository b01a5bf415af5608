#include "ksef/KsefLimity.h"

#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <vector>

namespace {

struct TRule
{
    const char* Method;
    const char* Pattern; // the whole path, without the query string
    const TKsefLimit* Limit;
};

// The service's published limits; metadata queries and exports share one budget.
const TKsefLimit kOnlineSession{"sesja-online", 10, 30, 120};
const TKsefLimit kOnlineSend{"wysylka", 10, 30, 180};
const TKsefLimit kBatchSession{"sesja-wsadowa", 10, 20, 60};
const TKsefLimit kInvoiceStatus{"status-faktury", 30, 120, 1200};
const TKsefLimit kSessionList{"faktury-sesji", 10, 20, 200};
const TKsefLimit kSessions{"lista-sesji", 5, 10, 60};
const TKsefLimit kSessionOther{"sesja-inne", 10, 120, 1200};
const TKsefLimit kInvoiceQuery{"zapytanie-faktury", 8, 16, 20};
const TKsefLimit kExportStatus{"status-eksportu", 10, 60, 600};
const TKsefLimit kInvoiceDownload{"pobranie-faktury", 8, 16, 64};
const TKsefLimit kOther{"inne", 10, 30, 120};

// First match wins: the longer paths come before the shorter ones they extend.
const TRule kRules[] = {
    {"POST", "/sessions/online", &kOnlineSession},
    {"POST", "/sessions/online/[^/]+/close", &kOnlineSession},
    {"POST", "/sessions/online/[^/]+/invoices", &kOnlineSend},
    {"POST", "/sessions/batch", &kBatchSession},
    {"POST", "/sessions/batch/[^/]+/close", &kBatchSession},
    {"GET", "/sessions/[^/]+/invoices/[^/]+/upo", &kSessionOther},
    {"GET", "/sessions/[^/]+/invoices/failed", &kSessionList},
    {"GET", "/sessions/[^/]+/invoices/[^/]+", &kInvoiceStatus},
    {"GET", "/sessions/[^/]+/invoices", &kSessionList},
    {"GET", "/sessions", &kSessions},
    {"GET", "/sessions/.*", &kSessionOther},
    {"POST", "/invoices/query/metadata", &kInvoiceQuery},
    {"POST", "/invoices/exports", &kInvoiceQuery},
    {"GET", "/invoices/exports/[^/]+", &kExportStatus},
    {"GET", "/invoices/ksef/[^/]+", &kInvoiceDownload},
    // Public and authentication calls: limited per address only, far above an office's use.
    {"POST", "/auth/(challenge|xades-signature|ksef-token|token/redeem|token/refresh)", nullptr},
    {"GET", "/auth/[^/]+", nullptr},
    {"GET", "/security/public-key-certificates", nullptr},
};

struct TCompiledRule
{
    QByteArray Method;
    QRegularExpression Pattern;
    const TKsefLimit* Limit;
};

const std::vector<TCompiledRule>& compiledRules()
{
    static const std::vector<TCompiledRule> rules = [] {
        std::vector<TCompiledRule> out;
        for (const TRule& r : kRules)
            out.push_back({QByteArray(r.Method),
                           QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(r.Pattern))),
                           r.Limit});
        return out;
    }();
    return rules;
}

// One workstation at a time counts a NIP's requests: the check and the count
// must not let two of them into the last free place of a window. The counts
// are this database's, so the lock is too.
class TNipLock
{
public:
    TNipLock(TDedicatedSession* session, const QString& nip)
        : m_session(session), m_name(DatabaseLockPrefix(session) + QStringLiteral(".ksef.") + nip)
    {
        if (m_session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 10)"), {m_name}) != 1)
            throw EKsefError(QStringLiteral("Licznik zapytań KSeF jest zajęty przez inne stanowisko. "
                                            "Proszę spróbować ponownie."));
    }
    ~TNipLock()
    {
        try {
            m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
        } catch (...) {
            // The server frees it with the connection.
        }
    }
    TNipLock(const TNipLock&) = delete;
    TNipLock& operator=(const TNipLock&) = delete;

private:
    TDedicatedSession* m_session;
    QString m_name;
};

// The server's clock in milliseconds: the workstations' own clocks may differ.
qint64 serverNowMs(TDedicatedSession* s)
{
    return s->OpenQuery(QStringLiteral("select cast(unix_timestamp(now(3))*1000 as signed)"))
        ->Fields(0)
        ->AsLargeInt();
}

// How long until the request fits every window (ms, 0: now); Times newest first.
qint64 waitFor(const TKsefLimit& limit, const std::vector<qint64>& times, qint64 now, double scale)
{
    const std::pair<qint64, int> windows[] = {
        {1000, limit.PerSecond}, {60000, limit.PerMinute}, {3600000, limit.PerHour}};
    qint64 wait = 0;
    for (const auto& [lengthMs, allowed] : windows) {
        const qint64 span = qMax<qint64>(1, qint64(lengthMs * scale));
        if (allowed <= 0 || times.size() < size_t(allowed)) continue;
        // Free again when the oldest of the window's allowed requests leaves it.
        const qint64 oldest = times[size_t(allowed) - 1];
        if (now - oldest < span) wait = qMax(wait, oldest + span - now);
    }
    return wait;
}

// The window's progress line while a request waits for its place; cleared
// however the wait ends.
class TWaitProgress
{
public:
    void Show(const TKsefLimit& limit, const QString& nip, qint64 waitMs)
    {
        m_shown = true;
        KsefOperator().Progress(QStringLiteral("Oczekiwanie na limit zapytań KSeF (%1) dla NIP %2: %3 s...")
                                    .arg(QLatin1String(limit.Name), nip)
                                    .arg((waitMs + 999) / 1000));
    }
    ~TWaitProgress()
    {
        if (m_shown) KsefOperator().Progress(QString());
    }

private:
    bool m_shown = false;
};

QString refusal(const TKsefLimit& limit, const QString& nip, qint64 waitMs)
{
    QDateTime at = QDateTime::currentDateTime().addMSecs(waitMs);
    // The next whole minute: at that minute the request surely fits.
    if (at.time().second() != 0 || at.time().msec() != 0)
        at = at.addSecs(60 - at.time().second()).addMSecs(-at.time().msec());
    return QStringLiteral(
               "Wyczerpany limit zapytań KSeF (%1) dla NIP %2. Kolejne zapytanie można wysłać o %3.")
        .arg(QLatin1String(limit.Name), nip, at.toString(QStringLiteral("HH:mm")));
}

} // namespace

const TKsefLimit* KsefLimitFor(const QByteArray& method, const QString& path)
{
    const QString p = path.section(QLatin1Char('?'), 0, 0);
    for (const TCompiledRule& r : compiledRules())
        if (r.Method == method && r.Pattern.match(p).hasMatch()) return r.Limit;
    return &kOther;
}

void KsefPaceRequest(TDedicatedSession* s, const QString& nip, const QByteArray& method, const QString& path)
{
    const TKsefWaits& waits = KsefState().Waits;
    const double scale = waits.LimitTimeScale;
    if (scale <= 0 || nip.isEmpty()) return;
    const TKsefLimit* limit = KsefLimitFor(method, path);
    if (!limit) return;
    const QString name = QString::fromLatin1(limit->Name);
    QElapsedTimer waited;
    waited.start();
    TWaitProgress progress;
    for (;;) {
        qint64 wait = 0;
        {
            const TNipLock lock(s, nip);
            const qint64 now = serverNowMs(s);
            s->ExecQuery(
                QStringLiteral("delete from KsefLimity where KSL_NIP=:p1 and KSL_CZAS<:p2 and KSL_DO<:p3"),
                {nip, now - qint64(3600000 * scale), now});
            std::vector<qint64> times;
            auto q =
                s->OpenQuery(QStringLiteral("select KSL_CZAS from KsefLimity where KSL_NIP=:p1 and "
                                            "KSL_KLASA=:p2 order by KSL_CZAS desc limit :p3"),
                             {nip, name, qMax(limit->PerSecond, qMax(limit->PerMinute, limit->PerHour))});
            for (; !q->Eof(); q->Next())
                times.push_back(q->Fields(0)->AsLargeInt());
            const qint64 refusedUntil =
                s->OpenQuery(QStringLiteral("select coalesce(max(KSL_DO), 0) from KsefLimity where "
                                            "KSL_NIP=:p1 and KSL_KLASA=:p2"),
                             {nip, name})
                    ->Fields(0)
                    ->AsLargeInt();
            wait = qMax(waitFor(*limit, times, now, scale), refusedUntil - now);
            if (wait <= 0) {
                s->ExecQuery(
                    QStringLiteral(
                        "insert into KsefLimity (KSL_NIP, KSL_KLASA, KSL_CZAS) values (:p1, :p2, :p3)"),
                    {nip, name, now});
                return;
            }
        }
        if (waited.elapsed() + wait > qint64(waits.LimitMaxWaitSeconds) * 1000) {
            // Refused as the service itself would: the callers that stop and
            // go on later treat both alike.
            EKsefError e(refusal(*limit, nip, wait), 429);
            e.SetRetryAfterSeconds(int((wait + 999) / 1000));
            throw e;
        }
        // In steps of a second at most, the line counting down.
        progress.Show(*limit, nip, wait);
        KsefWaitForLimitMs(int(qMin<qint64>(wait, 1000)));
    }
}

void KsefKeepRetryAfter(TDedicatedSession* s, const QString& nip, const QByteArray& method,
                        const QString& path, int retryAfterSeconds)
{
    if (KsefState().Waits.LimitTimeScale <= 0 || nip.isEmpty() || retryAfterSeconds <= 0) return;
    const TKsefLimit* limit = KsefLimitFor(method, path);
    if (!limit) return;
    const TNipLock lock(s, nip);
    const qint64 now = serverNowMs(s);
    s->ExecQuery(
        QStringLiteral(
            "insert into KsefLimity (KSL_NIP, KSL_KLASA, KSL_CZAS, KSL_DO) values (:p1, :p2, :p3, :p4)"),
        {nip, QString::fromLatin1(limit->Name), now, now + qint64(retryAfterSeconds) * 1000});
}
