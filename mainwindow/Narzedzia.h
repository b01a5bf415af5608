#pragma once
// The maintenance tools' work on the database, without windows: the checks
// and repairs the main window's "Funkcje pomocnicze" and "Techniczne" menus
// run, each on the shared session.
#include <QString>
#include <QStringList>

class TDedicatedSession;

// The text of "Sprawdź duplikaty numeracji dokumentów": the header, then one
// block per document kind, each followed by an empty line.
QString DuplicateNumbersReport();

// Settles again every subscriber with an unsettled payment amount; how many.
int SettleAllOpenPayments();

// Makes the next start rebuild views and triggers; true only when both
// settings read back as written (an operator above level 1 writes nothing).
bool MarkRebuildAtNextStart();

// OPTIMIZE TABLE `mysql`.`proc` on the session (none: the shared one); it is
// back on its own database on every path, errors go on to the caller.
void OptimizeMysqlProc(TDedicatedSession* session = nullptr);

// ---- the index check
// The secondary indexes of the current database as CREATE statements,
// unique ones first, each list ordered by table and index.
QStringList DumpSecondaryIndexes();
// Only "CREATE [UNIQUE] INDEX name ON table (columns);" passes.
bool IsIndexStatement(const QString& line);
// Runs the index lines of the list; a line that fails (the index exists) is
// skipped. Returns how many indexes were made.
int CreateMissingIndexes(const QStringList& lines);

// ---- opening balances
// True while any invoice or correction is with KSeF (numbered or offline).
bool AnyDocumentSentToKsef();
// Empties the document and payment tables (the caller archived first and
// recomputes balances afterwards).
void ZeroAllDocumentsAndPayments();

// ---- "Zapytania SQL"
// Rows changed.
qint64 MarkCompaniesWithNip();
// The GTU "EE" flag of invoices from 2020-10-01 on, KSeF-sent invoices left as they are.
qint64 SetGtuEeFlags();

// ---- "Usuń nieaktywne pozycje jednorazowe…": how many were deleted.
int DeleteInactiveOneOffTemplateItems();

// ---- MAC addresses and bandwidth numbers: changed rows only, one transaction
// (rolled back as a whole on an error, which goes on to the caller).
struct TMacFormat
{
    QString separator = QStringLiteral(":");
    int letters = 0; // 1: upper case
};
// LiteryMAC and SeparatorMAC of the settings.
TMacFormat ReadMacFormat();
int FormatStoredMacAddresses(const TMacFormat& format);
// The four bandwidth numbers from their texts for the given subscribers.
int UpdateBandwidthNumbers(const QList<int>& userIndexes);

// ---- the address register tables
void DropTerytTables();

// ---- the diagnostic report
// Archive command lines stored by earlier installations carry the password:
// the values of "-p…" and "--password=…" become "*****".
QString MaskPasswords(const QString& commandLine);
// The report's lines joined by CR LF, passwords masked.
QString DiagnosticsReport();
// "[Diagnostyka] " + the seller's name, without Polish letters.
QString DiagnosticsSubject();
