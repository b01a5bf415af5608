// The main window's maintenance tools: checks and repairs of the data,
// recomputations, the opening-balance zeroing, the bulk updates, the address
// register tables and the diagnostic report. The work itself is in
// Narzedzia.cpp; here are the questions, the rights and the messages.
#include "core/Columns.h"
#include "mainwindow/forms/Glowny.h"

#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "mainwindow/Narzedzia.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "output/Email.h"
#include "registers/TerytImport.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <functional>

namespace {

void info(const QString& text)
{
    TMD::MessageDlg(text, mtInformation, mbOK);
}
void error(const QString& text)
{
    TMD::MessageDlg(text, mtError, mbOK);
}
bool ask(const QString& text, unsigned char type = mtConfirmation)
{
    return TMD::MessageDlg(text, type, mbYes | mbNo) == mrYes;
}

void refreshInfra()
{
    if (Data && Data->QInfra && Data->QInfra->Active()) RefreshQuery(Data->QInfra.get(), col::INF_INDEX);
}

const QString kBulkQuestion = QStringLiteral(
    "Zostaną zmodyfikowane masowo rekordy w bazie danych. Jeśli nie jesteś pewien wyniku działań wykonaj "
    "najpierw archiwum bazy. Kontynuować?");

} // namespace

// The report text is built elsewhere and shown as it comes, in a plain information box.
void TFormGlowny::DuplicateNumbersCommand()
{
    info(DuplicateNumbersReport());
}

// No exception is caught here, so a failure at any step skips the steps after it and reaches the
// caller. UserdbAdd is emptied before RecalcSaldoBazy runs. The wholesale address hook runs only
// when it is set. The date is written as four-digit year, month and day, and it is written only
// after the recalculation has returned.
void TFormGlowny::RecalcSaldoBazyCommand()
{
    GlobalSession()->ExecQuery(QStringLiteral("TRUNCATE TABLE UserdbAdd"));
    RecalcSaldoBazy();
    if (MainWindowHooks().updateWholesaleAddressIndex) MainWindowHooks().updateWholesaleAddressIndex();
    const QDate today = GlownyNow().date();
    WriteIniString(0, QStringLiteral("SaldoZalegleData"), today.toString(QStringLiteral("yyyy-MM-dd")));
    // The day check of the timers has nothing left to do today.
    m_timerState.dayStamp = today;
    RefreshUsers();
    info(QStringLiteral("Przeliczenie wykonane"));
}

// Nothing is posted unless the operator answers Yes.
void TFormGlowny::SettleAllPaymentsCommand()
{
    if (!ask(QStringLiteral("Czy wykonać ponowne ksiegowanie wszystkich nierozliczonych opłat klientów?")))
        return;
    SettleAllOpenPayments();
    info(QStringLiteral("Przeliczenie wykonane"));
}

// Only exceptions derived from std::exception are turned into the error box. The return inside the
// catch keeps the success message from following it.
void TFormGlowny::ClearPingInfraCommand()
{
    try {
        GlobalSession()->ExecQuery(QStringLiteral("TRUNCATE TABLE PingInfra"));
        refreshInfra();
    } catch (const std::exception&) {
        error(QStringLiteral("Błąd podczas próby wyczyszczenia tabeli"));
        return;
    }
    info(QStringLiteral("Polecenie wyczyszczenia tabeli PingInfra wykonane pomyślnie"));
}

// The result of OptimizeMysqlProc is not checked here, so any report of success or failure is left
// to it.
void TFormGlowny::OptimizeProcCommand()
{
    if (!ask(QStringLiteral("Optymalizacja tabeli `proc` wymaga dostępu do bazy `mysql`. Czy spróbować jej "
                            "optymalizacji?")))
        return;
    OptimizeMysqlProc();
}

void TFormGlowny::ForceRebuildCommand()
{
    // written stays false both when MarkRebuildAtNextStart returns false and when it throws, so
    // both cases end in the same error message.
    bool written = false;
    try {
        written = MarkRebuildAtNextStart();
    } catch (const std::exception&) {
        // Told below, as a refused write is.
    }
    if (written)
        info(QStringLiteral("Widoki i wyzwalacze (triggery) zostaną odbudowane przy uruchamianiu programu"));
    else
        error(QStringLiteral("Operacja nie powiodła się"));
}

// Close then Open re-runs each query, users first and then infrastructure. A query the data module
// lacks is skipped.
void TFormGlowny::RefreshMainWindowCommand()
{
    if (!Data) return;
    for (TQuery* q : {Data->QUserdb.get(), Data->QInfra.get()}) {
        if (!q) continue;
        q->Close();
        q->Open();
    }
}

void TFormGlowny::IndexCheckCommand()
{
    // The stopwatch starts before the try and is logged after it, so the elapsed time is recorded
    // on failure as well as on success.
    StartStopwatch();
    try {
        // The list ships in the program folder; the dump is the program's own output.
        QFile dump(ExportFolder + QStringLiteral("indexy_dump.txt"));
        // If the dump file cannot be opened, nothing is written and no error is shown; indexing
        // still goes on.
        if (dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream out(&dump);
            for (const QString& line : DumpSecondaryIndexes())
                out << line << "\r\n";
        }
        // The list ships with the program; only index statements of it run.
        QStringList lines;
        QFile list(ProgramFolder() + QStringLiteral("indexy.txt"));
        // A missing list leaves lines empty, and that empty list is still passed to
        // CreateMissingIndexes. Splitting on '\n' alone leaves any trailing '\r' on each line of a
        // CRLF file.
        if (list.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'));
        // made is the count CreateMissingIndexes returns, and it fills the "%1 were missing" part
        // of the message.
        const int made = CreateMissingIndexes(lines);
        // The list of the indexes found is a file of its own: said where it is.
        info(QStringLiteral("Polecenie indexowania tabel bazy wykonane pomyślnie. Brakowało %1 indeksów.")
                 .arg(made) +
             (dump.exists() ? QStringLiteral("\r\nLista indeksów zapisana w pliku: ") +
                                  QDir::toNativeSeparators(dump.fileName())
                            : QString()));
    } catch (const std::exception&) {
        error(QStringLiteral("Błąd podczas próby indexowania tabel bazy"));
    }
    LogElapsedTime(QStringLiteral("Odbudowa indexów"));
}

void TFormGlowny::ZeroBalancesCommand()
{
    if (!ask(QStringLiteral("Czy na pewno chcesz wyzerować salda wszystkich klientów?"))) return;
    // The order is the question, then the KSeF check, then the archive, then the deletion. Each
    // check that fails returns before anything is deleted.
    if (AnyDocumentSentToKsef()) {
        error(QStringLiteral("W bazie są dokumenty wysłane do KSeF. Zerowanie sald nie jest możliwe."));
        return;
    }
    // Every document and payment goes: a copy comes first.
    const int code = ArchiveDatabase();
    // The reason text of ArchiveDatabase's code is put into the message, and no document has been
    // touched yet at this point.
    if (code != kArchiveOk) {
        error(QStringLiteral("Archiwizacja bazy nie powiodła się (") + ArchiveCodeText(code) +
              QStringLiteral("). Salda nie zostały wyzerowane."));
        return;
    }
    // Balances are recalculated after the deletion so the stored values match the now-empty
    // documents. The event is logged before the grid refresh.
    ZeroAllDocumentsAndPayments();
    RecalcSaldoBazy();
    LogEvent(QStringLiteral("Zerowanie salda klientów: usunięto wszystkie dokumenty i wpłaty"));
    RefreshUsers();
    info(QStringLiteral("Salda zostały wyzerowane."));
}

namespace {

// The "Zapytania SQL" items: one statement after the question, then the grid.
void runBulkUpdate(TFormGlowny& form, const std::function<void()>& statement)
{
    // The grid refresh sits inside the try, so a failing refresh is reported the same way as a
    // failing statement. return error(...) is valid because error returns void.
    if (!ask(kBulkQuestion)) return;
    try {
        statement();
        form.RefreshUsers();
    } catch (const std::exception&) {
        return error(QStringLiteral("Błąd podczas próby wykonania zapytania"));
    }
    info(QStringLiteral("Zapytanie wykonane pomyślnie"));
}

} // namespace

void TFormGlowny::MarkCompaniesCommand()
{
    // One bulk statement under the shared archive warning.
    runBulkUpdate(*this, [] { MarkCompaniesWithNip(); });
}

void TFormGlowny::GtuEeCommand()
{
    runBulkUpdate(*this, [] { SetGtuEeFlags(); });
}

void TFormGlowny::FormatMacCommand()
{
    if (!ask(QStringLiteral("Czy chcesz przeformatować adresy MAC zapisane w bazie wg schematu aktualnie "
                            "wskazanego w konfiguracji programu?")))
        return;
    // The elapsed time is logged in seconds with two decimals; for example, 1534 ms becomes "1.53
    // s". The log entry and the infrastructure refresh happen only on success.
    const QDateTime start = QDateTime::currentDateTime();
    int changed = 0;
    try {
        changed = FormatStoredMacAddresses(ReadMacFormat());
    } catch (...) {
        error(QStringLiteral("Błąd podczas formatowania adresów MAC. Operacja została wycofana."));
        throw;
    }
    LogTempInsert(QStringLiteral("tFirmatMAC"),
                  QString::number(start.msecsTo(QDateTime::currentDateTime()) / 1000.0, 'f', 2) +
                      QStringLiteral(" s"));
    refreshInfra();
    info(QStringLiteral("Poprawnie przeformatowano %1 adresów MAC").arg(changed));
}

void TFormGlowny::DeleteOneOffItemsCommand()
{
    if (!ask(QStringLiteral("Czy chcesz usunąć z szablonów użytkowników pozycje jednorazowe oznaczone jako "
                            "nieaktywne?")))
        return;
    // The returned count is shown as it is, zero included.
    const int n = DeleteInactiveOneOffTemplateItems();
    info(QStringLiteral("Ilość usuniętych pozycji z szablonów użytkowników: %1").arg(n));
}

void TFormGlowny::Image1DblClick()
{
    // The handler acts only with Ctrl held and the user query present.
    if (!IsCtrlPressed() || !Data || !Data->QUserdb) return;
    if (!ask(QStringLiteral("Klikanko?"))) return;
    TQuery* q = Data->QUserdb.get();
    QList<int> users;
    // The loop walks the user grid to collect every U_INDEX, and that moves its cursor. If the
    // query is closed, the list stays empty and the update is still called with it.
    if (q->Active())
        for (q->First(); !q->Eof(); q->Next())
            users << q->FieldByName(col::U_INDEX)->AsInteger();
    try {
        UpdateBandwidthNumbers(users);
    } catch (const std::exception&) {
        // The cursor goes back to the first row whether the update fails or succeeds.
        if (q->Active()) q->First();
        return error(QStringLiteral("Błąd"));
    }
    if (q->Active()) q->First();
    RefreshUsers();
    info(QStringLiteral("Uaktualnienie OK"));
}

void TFormGlowny::TerytRemoveCommand()
{
    if (!ask(QStringLiteral("Czy chcesz usunć tabele TERYT z bazy?"))) return;
    try {
        DropTerytTables();
        // CheckTerytDatabase is inside the try, so its failure is also reported, with e.what()
        // decoded as UTF-8.
        if (Data) Data->CheckTerytDatabase();
    } catch (const std::exception& e) {
        return error(QStringLiteral("Błąd podczas próby usunięcia tabel bazy TERYT\r\n") +
                     QString::fromUtf8(e.what()));
    }
    info(QStringLiteral("Polecenie usunięcia tabel bazy TERYT wykonane pomyślnie"));
}

void TFormGlowny::TerytImportCommand()
{
    if (!ask(QStringLiteral("Czy chcesz zaimportować bazę TERYT\"?"))) return;
    const QString zip = PrivateFolder + QStringLiteral("TERYT.zip");
    // A failed download is only reported; the import still runs on whatever TERYT.zip is already
    // in the private folder.
    if (ask(QStringLiteral("Czy pobrać aktualny plik źródłowy do zaimportowania bazy TERYT?"))) {
        // No server set: the file already in the private folder is used.
        const QString url = TerytServerUrl(QStringLiteral("TERYT.zip"));
        QString why;
        if (!url.isEmpty() && !DownloadTerytFile(url, zip, &why))
            error(QStringLiteral("Nie udało się pobrać pliku TERYT.zip:\r\n") + why);
    }
    if (QFile::exists(zip)) {
        QString why;
        try {
            // The import returns a message text, and an empty text means success. An exception's
            // text is routed into the same error box.
            why = ImportTerytZip(zip, MessageBoxCallbacks());
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        if (!why.isEmpty()) error(why);
    }
    // The check runs on every path past the first question: after a missing zip, after a failed
    // import and after a successful one.
    if (Data) Data->CheckTerytDatabase();
}

// Both hooks are empty unless set from outside. DiagnosticsCommand then falls back to
// confirmReport and DefaultSupportMailbox.
std::function<bool(const QString& text)> TFormGlowny::ConfirmDiagnostics;
std::function<TSupportMailbox()> TFormGlowny::DiagnosticsMailbox;

namespace {

// The report as the operator sees it before it goes: "Wyślij" or "Anuluj".
bool confirmReport(QWidget* parent, const QString& text)
{
    // The dialog lives on the stack and runs modally. The layout, the view and the buttons belong
    // to it through their parent, so they are destroyed with it. Only "Wyślij" gives Accepted.
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("Diagnostyka"));
    auto* l = new QVBoxLayout(&d);
    auto* view = new QPlainTextEdit(text, &d);
    view->setReadOnly(true);
    view->setMinimumSize(640, 420);
    l->addWidget(view);
    auto* buttons = new QDialogButtonBox(&d);
    buttons->addButton(QStringLiteral("Wyślij"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(buttons);
    return d.exec() == QDialog::Accepted;
}

} // namespace

void TFormGlowny::DiagnosticsCommand()
{
    // Asked before the report is made: without a mailbox it could only fail
    // with a name that does not resolve.
    const TSupportMailbox mailbox = DiagnosticsMailbox ? DiagnosticsMailbox() : DefaultSupportMailbox();
    if (!SupportMailboxConfigured(mailbox)) {
        TMD::MessageDlg(SupportMailboxNotConfigured, mtWarning, mbOK);
        return;
    }
    // The report is built only after the mailbox check passes. The operator sees exactly the body
    // that is sent, and it goes to mailbox.address. The result of the send is not checked here.
    const QString body = DiagnosticsReport();
    if (!(ConfirmDiagnostics ? ConfirmDiagnostics(body) : confirmReport(this, body))) return;
    SendSupportMessageTo(mailbox, DiagnosticsSubject(), body, mailbox.address, MessageBoxCallbacks());
}
