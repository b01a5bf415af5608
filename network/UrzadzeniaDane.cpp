#include "network/UrzadzeniaDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/WezlyDane.h"

#include <QElapsedTimer>
#include <QSet>

const int kMaxOfferedPorts = 1024;

QStringList FreePortList(const QList<int>& occupied, int portCount, bool allPorts)
{
    const QSet<int> taken(occupied.begin(), occupied.end());
    QStringList ports{QStringLiteral("0")};
    const int last = qMin(portCount, kMaxOfferedPorts);
    for (int port = 1; port <= last; ++port)
        if (allPorts || !taken.contains(port)) ports << QString::number(port);
    return ports;
}

namespace {

// The free ports of parentIndex: the ports the two statements list as taken
// (each bound with the point and the editor's own device) are left out.
QStringList readFreePorts(const QString& macSql, const QString& infraSql, int parentIndex, int ownIndex)
{
    QElapsedTimer clock;
    clock.start();
    const bool gpon = ReadIniBool(0, QStringLiteral("GponAktywujOpcje"), false);
    TDedicatedSession* s = GlobalSession();
    QList<int> occupied;
    const QStringList lines = s->GetQueryValuesAsList(macSql, {parentIndex, ownIndex}) +
                              s->GetQueryValuesAsList(infraSql, {parentIndex, ownIndex});
    for (const QString& line : lines)
        occupied << line.toInt();
    const int count = s->GetQueryValueAsInteger(
        QStringLiteral(
            "select coalesce(INF_ILOSCDOSTEPNYCHPORTOW, 0) from Infrastruktura where INF_INDEX=:p1"),
        {parentIndex});
    const QStringList ports = FreePortList(occupied, count, gpon);
    LogTempInsert(QStringLiteral("tWolnePorty"), QStringLiteral("%1 ms").arg(clock.elapsed()));
    return ports;
}

} // namespace

QStringList ReadInfraFreePorts(int parentIndex, int ownIndex)
{
    return readFreePorts(
        QStringLiteral(
            "select distinct M_PORTPODLACZENIADOINFRA from Mac where M_INDEXMIEJSCEPODLACZENIA=:p1"),
        QStringLiteral("select distinct INF_PORTPODLACZENIADOINFRA from Infrastruktura "
                       "where INF_MIEJSCEPODLACZENIA=:p1 and INF_INDEX<>:p2"),
        parentIndex, ownIndex);
}

QStringList ReadMacFreePorts(int parentIndex, int ownIndex)
{
    return readFreePorts(QStringLiteral("select distinct M_PORTPODLACZENIADOINFRA from Mac where "
                                        "M_INDEXMIEJSCEPODLACZENIA=:p1 and M_INDEX<>:p2"),
                         QStringLiteral("select distinct INF_PORTPODLACZENIADOINFRA from Infrastruktura "
                                        "where INF_MIEJSCEPODLACZENIA=:p1"),
                         parentIndex, ownIndex);
}

QStringList InfraPortCountItems()
{
    return {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),  QStringLiteral("4"),
            QStringLiteral("5"),  QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("12"),
            QStringLiteral("16"), QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"),
            QStringLiteral("32"), QStringLiteral("48")};
}

QStringList InfraMediumItems()
{
    return WezlyMediaTransmisyjne();
}

QStringList InfraTechnologyItems()
{
    // The node's list writes the WiFi items with an en dash; the device keeps the hyphen.
    QStringList out = WezlyTechnologieDostepowe();
    for (QString& s : out)
        if (s.startsWith(QStringLiteral("WiFi – "))) s.replace(4, 3, QStringLiteral(" - "));
    return out;
}

QString InfraNameCheck(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Pole z nazwą urządzenia nie może być puste") : QString();
}

QString NodeFilesFolder(int nodeIndex)
{
    QString base = ReadIniString(OperatorId, QStringLiteral("KatalogNaPliki"), ArchiveFolder);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + QLatin1Char('W') + QString::number(nodeIndex) + QLatin1Char('/');
}

QStringList TariffTargetColumns(const QString& kind)
{
    // In the order of TariffTextColumns.
    if (kind == QLatin1String("U"))
        return {col::U_PASMOUPLOADDZIENTXT, col::U_PASMODOWNLOADDZIENTXT, col::U_PASMOUPLOADNOCTXT,
                col::U_PASMODOWNLOADNOCTXT};
    if (kind == QLatin1String("I"))
        return {col::INF_PASMOUPLOADDZIENTXT, col::INF_PASMODOWNLOADDZIENTXT, col::INF_PASMOUPLOADNOCTXT,
                col::INF_PASMODOWNLOADNOCTXT};
    if (kind == QLatin1String("M"))
        return {col::M_PASMOUPLOADDZIENTXT, col::M_PASMODOWNLOADDZIENTXT, col::M_PASMOUPLOADNOCTXT,
                col::M_PASMODOWNLOADNOCTXT};
    return {};
}

QStringList TariffTextColumns()
{
    return {col::TAR_PASMOUPLOADDZIENTXT, col::TAR_PASMODOWNLOADDZIENTXT, col::TAR_PASMOUPLOADNOCTXT,
            col::TAR_PASMODOWNLOADNOCTXT};
}

// ---------------------------------------------------------------- the transaction

TInfraEditTransaction::TInfraEditTransaction(TDedicatedSession* session) : m_session(session) {}

TInfraEditTransaction::~TInfraEditTransaction() = default;

TDedicatedSession* TInfraEditTransaction::session() const
{
    return m_session ? m_session : GlobalSession();
}

bool TInfraEditTransaction::Begin()
{
    if (Active()) return true;
    m_guard.reset();
    if (session()->InTransaction()) return false;
    m_guard = std::make_unique<TTransactionGuard>(session());
    return true;
}

bool TInfraEditTransaction::Active() const
{
    // A transaction taken back by someone else (sign-out) is no longer ours.
    return m_guard && session()->InTransaction();
}

void TInfraEditTransaction::Commit()
{
    if (!m_guard) return;
    auto guard = std::move(m_guard);
    if (session()->InTransaction()) guard->commit();
}

void TInfraEditTransaction::Rollback()
{
    if (!m_guard) return;
    auto guard = std::move(m_guard);
    if (session()->InTransaction()) guard->rollback();
}

bool FinishInfraEdit(TQuery& record, TInfraEditTransaction& transaction, bool save,
                     const TOperatorCallbacks& op)
{
    const bool editing = record.State() == dsEdit || record.State() == dsInsert;
    if (!save) {
        if (editing) record.Cancel();
        transaction.Rollback();
        return false;
    }
    try {
        if (editing) record.Post();
        transaction.Commit();
        return true;
    } catch (const std::exception& e) {
        if (record.State() == dsEdit || record.State() == dsInsert) record.Cancel();
        try {
            transaction.Rollback();
        } catch (const std::exception&) {
            // The connection that refused the commit may refuse the rollback too;
            // its transaction is gone with it either way.
            GlobalSession()->RollbackOpenTransaction();
        }
        const auto* db = dynamic_cast<const EDatabaseError*>(&e);
        op.Message(db ? db->Message() : QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}
