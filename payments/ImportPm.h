#pragma once
// Reading one bank statement file into PlatnosciMasowe: the copy and its
// normalisation, the register of files read (PmMD5), the layout's body, and
// the steps that follow (matching rows to subscribers by sub-account, the
// foreign-prefix removal, the stored log). Runs inside the caller's
// transaction; a failed read leaves none of its rows, only its register row.
#include "core/Amount4.h"
#include "core/OperatorCallbacks.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The register entries an import compares its records with, to leave out
// those an earlier statement booked (their texts are long). One run of
// imports shares them: each entry's text is read once in the run.
struct TPmEarlierFiles;
std::shared_ptr<TPmEarlierFiles> PmImportRun();

struct TPmImportRequest
{
    QString path;   // the file as the operator chose it
    QString format; // a name of PmFormatNames()
    bool removeForeignPrefix = false;
    bool onlyFailedImportsShown = false;
    // The window's message label (the counts of the read).
    std::function<void(const QString&)> showMessage;
    // Where a failed read is told; the window passes the message box.
    TOperatorCallbacks operatorTalk;
    // The run the file is read in (PmImportRun); none: the file's own.
    std::shared_ptr<TPmEarlierFiles> run;
};

struct TPmImportResult
{
    bool ok = false;        // the layout ran without an error
    bool duplicate = false; // the normalised copy was registered (see PmFileRegistration)
    int read = 0;
    int imported = 0;   // rows left in PlatnosciMasowe
    int registerId = 0; // PMMD5_INDEX of the register row
    // Why the file was not read at all (bytes no statement holds, no line the
    // layout reads): told to the operator, nothing stored, not registered.
    QString refused;
    QList<qsizetype> skipped; // lines the layout could not read (from 1)
    // Records left out as booked already from an earlier statement (their
    // lines are among skipped where the layout reads by line).
    int bookedBefore = 0;
    // Records read yet named among the lines skipped (not those booked
    // before): read is imported + skippedRecords + bookedBefore.
    int skippedRecords = 0;
};

// The largest file the import takes (bytes).
constexpr qint64 kPmMaxFileSize = 512000;

// Lines of a file: CR LF, a lone CR or a lone LF end a line; a NUL ends the text.
QList<QByteArray> NormalisePmLines(const QByteArray& content);
// The lines written back, each ended by CR LF.
QByteArray JoinPmLines(const QList<QByteArray>& lines);

TPmImportResult ImportStatementFile(const TPmImportRequest& request);

// The warning "Importuj" gives before reading a file (no format, too big,
// registered, see PmFileRegistration); empty when the file may be read.
QString PmImportRefusal(const QString& path, const QString& format);

// The status of a register entry the import list deleted while rows it
// stored may stay: it is neither listed nor asked by the register's test (its
// file may be read again), yet its text still names the records it booked,
// so that reading the file again stores none of them twice.
QString PmRemovedEntryStatus();

// Ties every unmatched row to the subscriber whose main or additional
// sub-account equals its account text: an active one first, then the newest.
void MatchPmRowsToUsers();

// Unposted rows and their sum ('0000-00-00' posting date).
struct TPmUnposted
{
    int count = 0;
    Amount4 sum;
};
TPmUnposted CountUnpostedPm();
// "Niezaksiegowanych: 2  (150,00 zł)".
QString UnpostedCounterText(const TPmUnposted& u);
// What the register keeps of a statement: the MD5 (32 upper-case hex digits)
// of its lines as the layouts read them (in code page 1250 whatever the file
// was saved in), each ended by CR LF, without a UTF-8 BOM, empty lines,
// blanks, tabs and no-break spaces at line ends and closing Ctrl-Z, so a file
// saved again by an editor or a converter is known again.
QString PmStatementMd5(const QString& path);
// The register's test, one for both import buttons: the file (MD5) was read
// without an error under any layout, or its entry under this layout stays.
struct TPmRegistration
{
    bool registered = false;
    QString format;     // the layout of the entry found
    QDateTime imported; // and when
};
TPmRegistration PmFileRegistration(const QString& md5, const QString& format);
// Asked with each MD5 the statement had: the present one first, then those
// older versions registered it by.
TPmRegistration PmFileRegistration(const QStringList& md5s, const QString& format);
// The register's test for the file at the path: by its MD5s, then by the
// text an earlier version's entry keeps of its file, for a statement that
// version registered by other bytes.
TPmRegistration PmStatementRegistration(const QString& path, const QString& format);

class TDedicatedSession;
// Held by an import of a statement (by its MD5) from the register's test to
// its commit: the same file read on two workstations at once is read once,
// the second finds the first one's register entry. Waits as a numbering
// does, then refuses (EDatabaseError) naming the reason.
class TPmStatementLock
{
public:
    TPmStatementLock(TDedicatedSession* session, const QString& md5);
    // Any statement's reading, whatever its file.
    explicit TPmStatementLock(TDedicatedSession* session);
    ~TPmStatementLock();
    TPmStatementLock(const TPmStatementLock&) = delete;
    TPmStatementLock& operator=(const TPmStatementLock&) = delete;

private:
    TDedicatedSession* m_session;
    QString m_name;
};
