#include "core/RunLocks.h"

#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QCryptographicHash>
#include <memory>
#include <mutex>

namespace {

// The reader's connection, opened on first use and again when the issuer's
// database or a dropped connection asks for it.
class TUncommittedReader
{
public:
    template <class F> auto read(TDedicatedSession* issuer, F&& ask)
    {
        std::lock_guard lock(m_mutex);
        const TConnectionParams& p = issuer->Database()->Params();
        const QString key = p.socket + QLatin1Char('|') + p.host + QLatin1Char('|') +
                            QString::number(p.port) + QLatin1Char('|') + p.user + QLatin1Char('|') +
                            p.database;
        if (m_key != key || !m_db || !m_db->Connected()) open(p, key);
        try {
            return ask(*m_session);
        } catch (const EDatabaseError& e) {
            if (!IsConnectionLostError(e)) throw;
        }
        open(p, key); // the server dropped the idle connection: once more on a new one
        return ask(*m_session);
    }

    ~TUncommittedReader() { close(); }

private:
    void close()
    {
        m_session.reset();
        if (m_db) TDatabase::Unregister(m_db.get());
        m_db.reset();
        m_key.clear();
    }
    void open(const TConnectionParams& p, const QString& key)
    {
        close();
        auto db = std::make_unique<TDatabase>(QStringLiteral("NumeracjaOdczyt"), p);
        db->Open();
        TDatabase::Register(db.get());
        m_db = std::move(db);
        m_session.reset(TDedicatedSession::CreateOnDatabase(m_db->DatabaseName()));
        m_session->ExecQuery(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
        m_key = key;
    }

    std::mutex m_mutex;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TDedicatedSession> m_session;
    QString m_key;
};

TUncommittedReader& uncommittedReader()
{
    static TUncommittedReader reader;
    return reader;
}

} // namespace

int UncommittedQueryInteger(TDedicatedSession* issuer, const QString& sql, const TArgs& args)
{
    return uncommittedReader().read(
        issuer, [&](TDedicatedSession& s) { return s.GetQueryValueAsInteger(sql, args); });
}

QList<qint64> SharedUncommittedQueryIntegers(const QString& sql, const TArgs& args)
{
    return uncommittedReader().read(GlobalSession(), [&](TDedicatedSession& s) {
        QList<qint64> out;
        auto q = s.OpenQuery(sql, args);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsLargeInt();
        return out;
    });
}

int SharedQueryInteger(const QString& sql, const TArgs& args)
{
    return GlobalSession()->GetQueryValueAsInteger(sql, args);
}

int SharedUncommittedQueryInteger(const QString& sql, const TArgs& args)
{
    return UncommittedQueryInteger(GlobalSession(), sql, args);
}

int NumberingLockWaitSeconds = 10;

TNumberingLock::TNumberingLock(TDedicatedSession* session, const QString& word)
    : m_session(session), m_name(DatabaseLockPrefix(session) + QLatin1Char('.') + word)
{
    const QVariant got =
        m_session->OpenQuery(QStringLiteral("select GET_LOCK(:p1, :p2)"), {m_name, NumberingLockWaitSeconds})
            ->Fields(0)
            ->Value();
    if (got.isNull() || got.toInt() != 1)
        throw ENumberingBusy(
            QStringLiteral("Nie można pobrać kolejnego numeru dokumentu: numeracja jest zajęta przez "
                           "inne stanowisko. Proszę spróbować ponownie."));
}

TNumberingLock::~TNumberingLock()
{
    try {
        m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
    } catch (...) {
    }
}

QString DatabaseLockPrefix(TDedicatedSession* s)
{
    const QString db = s->Database()->Params().database;
    if (db.size() <= 24) return db;
    return QString::fromLatin1(
        QCryptographicHash::hash(db.toUtf8(), QCryptographicHash::Md5).toHex().left(24));
}

QString FvAutomatLockName()
{
    return LoadDatabaseUniqueId() + QStringLiteral("fvautomat");
}

QString PmAutomatLockName()
{
    return LoadDatabaseUniqueId() + QStringLiteral("pmautomat");
}

TNamedLock::TNamedLock(TDedicatedSession* session, QString (*name)()) : m_session(session), m_nameOf(name) {}

TNamedLock::~TNamedLock()
{
    try {
        Release();
    } catch (...) {
    }
}

const QString& TNamedLock::name()
{
    if (m_name.isEmpty()) m_name = m_nameOf();
    return m_name;
}

bool TNamedLock::Free()
{
    const QVariant v =
        m_session->OpenQuery(QStringLiteral("select IS_FREE_LOCK(:p1)"), {name()})->Fields(0)->Value();
    return !v.isNull() && v.toInt() == 1;
}

bool TNamedLock::Take(bool testFirst)
{
    if (testFirst && !Free()) return false;
    const QVariant got =
        m_session->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 1)"), {name()})->Fields(0)->Value();
    m_held = !got.isNull() && got.toInt() == 1;
    return m_held;
}

void TNamedLock::Release()
{
    if (!m_held) return;
    m_held = false;
    m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
}

TFvAutomatLock::TFvAutomatLock(TDedicatedSession* session)
    : TNamedLock(session ? session : GlobalSession(), &FvAutomatLockName)
{
}

TPmPostingLock::TPmPostingLock(TDedicatedSession* session) : TNamedLock(session, &PmAutomatLockName) {}

TWaitingLock::TWaitingLock(TDedicatedSession* session, QString name, const std::function<void()>& waiting)
    : m_session(session), m_name(std::move(name))
{
    for (;;) {
        const QVariant got =
            m_session->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 1)"), {m_name})->Fields(0)->Value();
        if (got.isNull()) throw EDatabaseError(QStringLiteral("Nie można pobrać blokady %1").arg(m_name));
        if (got.toInt() == 1) return;
        if (waiting) waiting();
    }
}

TWaitingLock::~TWaitingLock()
{
    try {
        m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
    } catch (...) {
    }
}

TSettledNumber SettleNumber(const QString& current, const std::function<bool(const QString&)>& taken,
                            const std::function<int()>& next, const std::function<QString(int)>& textOf,
                            int& number)
{
    TSettledNumber out;
    out.Given = current;
    if (!taken(current)) return out;
    out.Taken = current;
    for (number = next(); taken(out.Given = textOf(number));)
        ++number;
    return out;
}

bool NumberKeptByEdit(const TQuery& q, const TDbColumn& numberText)
{
    if (q.State() != dsEdit) return false;
    const TField* f = q.FieldByName(numberText);
    return f->AsString() == QString::fromUtf8(q.Cell(q.RecNo() - 1, f->Index()));
}

QString NumberReplacedMessage(const TSettledNumber& n)
{
    return QStringLiteral("Numer %1 został w międzyczasie nadany na innym stanowisku.\r\nDokument zapisano z "
                          "numerem %2.")
        .arg(n.Taken, n.Given);
}
