#pragma once
// Rules the device editors share without their windows: the free ports of a
// connection point, the lists they offer, the name check at "Zapisz", the
// node's file folder, the tariff's target columns, and the transaction an
// infrastructure device is edited in.
#include "core/OperatorCallbacks.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TDedicatedSession;
class TQuery;
class TTransactionGuard;

// The most ports a free-port list offers (a parent with more offers 1..1024).
extern const int kMaxOfferedPorts;

// "0", then 1..portCount (at most kMaxOfferedPorts) without the occupied
// ones; with allPorts every port is offered.
QStringList FreePortList(const QList<int>& occupied, int portCount, bool allPorts);
// The free ports of parentIndex for the infrastructure device ownIndex (its
// own port stays free); logs the time taken as LogTemp row "tWolnePorty".
QStringList ReadInfraFreePorts(int parentIndex, int ownIndex);
// The same for the subscriber device ownIndex (M_INDEX) on the point.
QStringList ReadMacFreePorts(int parentIndex, int ownIndex);

// The port counts the infrastructure editor offers, "Medium" and "Technologia".
QStringList InfraPortCountItems();
QStringList InfraMediumItems();
QStringList InfraTechnologyItems();

// The message that keeps the editor open at "Zapisz"; empty when it may close.
QString InfraNameCheck(const QString& name);

// The node's folder of files: the operator's KatalogNaPliki (default the
// archive folder) + "W" + node + "/".
QString NodeFilesFolder(int nodeIndex);

// The bandwidth texts a tariff writes for a target kind ("U", "I", "M"), in
// the order upload-day, download-day, upload-night, download-night; empty for
// any other kind.
QStringList TariffTargetColumns(const QString& kind);
// The tariff's own texts in the same order.
QStringList TariffTextColumns();

// The transaction an infrastructure device is edited in: begun on the
// shared session at the first change when none is open, ended by the
// editor's caller. A transaction someone else holds is left to them.
class TInfraEditTransaction
{
public:
    explicit TInfraEditTransaction(TDedicatedSession* session = nullptr);
    ~TInfraEditTransaction();
    TInfraEditTransaction(const TInfraEditTransaction&) = delete;
    TInfraEditTransaction& operator=(const TInfraEditTransaction&) = delete;

    // Starts one when the session has none; true when this edit holds one now.
    bool Begin();
    bool Active() const;
    void Commit();
    void Rollback();

private:
    TDedicatedSession* session() const;
    TDedicatedSession* m_session;
    std::unique_ptr<TTransactionGuard> m_guard;
};

// Ends the editing of the record. Saved: posts an edited or new record and
// commits, true; a refused post or commit rolls everything back, shows the
// error and gives false, so no transaction stays open to stop the main
// window's timers. Not saved: cancels and rolls back, false.
bool FinishInfraEdit(TQuery& record, TInfraEditTransaction& transaction, bool save,
                     const TOperatorCallbacks& op);
