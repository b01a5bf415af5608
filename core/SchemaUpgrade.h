#pragma once
// Brings the tables, columns and views of the database up to this program
// version; writes the version stamp last. Every step is guarded and can run again.
#include <QList>
#include <QString>
#include <QStringList>

class TStartupProgress;

void UpgradeSchema(TStartupProgress* splash);
// What the last UpgradeSchema could not do (a register script that failed):
// it left the version unstamped, so the next start runs it again.
QStringList UpgradeLeftUndone();
// The KSeF-era column additions; called by UpgradeSchema.
void UpgradeKsefSchema(TStartupProgress* splash = nullptr);
// The unique key of FvKsefPobrane on the KSeF number.
inline const QString kReceivedNumberKey = QStringLiteral("UQ_FV_NRKSEF");
// The unique keys of FvKsef and FvkKsef on the document: one KSeF row each.
inline const QString kSentInvoiceKey = QStringLiteral("UQ_FV_KSEF_IDFAKTURY");
inline const QString kSentCorrectionKey = QStringLiteral("UQ_FVK_KSEF_IDFAKTURY");
// Replaces the views in place, in their order (CREATE OR REPLACE VIEW): no
// moment without a view for a workstation that reads it meanwhile.
void RebuildViews(TStartupProgress* splash = nullptr);
// The views the last RebuildViews made.
QStringList BuiltViewNames();
// Drops the views (only views) whose names begin with "v" and are not kept.
void DropLeftoverViews(const QStringList& keep);
// The history triggers of the device and payment tables.
void CreateHistoryTriggers();
// Their statements; a restore takes a trigger only when it is one of them.
QStringList HistoryTriggerStatements();
// vUserdb's vU_Aktywny over Userdb's own columns: '1' for a subscriber active
// today, else '0'. A statement for one subscriber reads Userdb with it; the
// view is parsed anew by every statement that names it.
QString UserActiveSql();

// The columns the server computes in the program's own tables (the keys that
// hold one account and one login per subscriber): the upgrade makes them, a
// restore accepts these and no other.
struct TOwnGeneratedColumn
{
    QString table, column, expression;
};
const QList<TOwnGeneratedColumn>& OwnGeneratedColumns();
