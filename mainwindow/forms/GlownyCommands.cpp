// The main window's commands with logic of their own: deleting and
// duplicating a subscriber, the reminders, the portal posting, the logout,
// the help pages and the close request.
#include "mainwindow/forms/GlownyCommands.h"
#include "core/Columns.h"
#include "mainwindow/UserDodajRules.h"

#include "billing/Salda.h"
#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/RowsRead.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/Logowanie.h"
#include "core/forms/UkladySiatek.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "payments/OplatyVove.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

// The kinds of rows that keep a subscriber from being deleted.
const char* const kUserRecordChecks[] = {
    "select(1) from Fv where FV_INDEXUSER=:p1",
    "select(1) from Fvk where FVK_INDEXUSER=:p1",
    "select(1) from Mac where M_INDEXUSER=:p1",
    "select(1) from Pz where PZ_INDEXUSER=:p1",
    "select(1) from Oplaty where O_INDEXUSER=:p1",
    "select(1) from ZleceniaSerwisowe where ZS_INDEXUSER=:p1",
    "select(1) from UserFvPozycje where UFV_INDEXUSER=:p1",
};

} // namespace

bool UserRecordsEmpty(TDedicatedSession* session, int userIndex)
{
    for (const char* sql : kUserRecordChecks)
        if (!session->IsQueryEmpty(QLatin1String(sql), {userIndex})) return false;
    return true;
}

bool DeleteUserRow(TDedicatedSession* session, int userIndex)
{
    TTransactionGuard tr(session);
    // The row is held first and the records are counted again under it: a
    // first order or payment another workstation was saving meanwhile (its
    // save holds the row too) is committed by then and keeps the subscriber.
    session->OpenQuery(QStringLiteral("select (1) from Userdb where U_INDEX=:p1 for update"), {userIndex});
    if (!UserRecordsEmpty(session, userIndex)) return false;
    session->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=0 where PM_INDEXUSER=:p1 and "
                                      "PM_DATAKSIEGOWANIA=:p2"),
                       {userIndex, QStringLiteral("0000-00-00")});
    session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {userIndex});
    tr.commit();
    return true;
}

int InsertDuplicateUser(TDedicatedSession* session, int sourceIndex, TVirtualAccount* account)
{
    session->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS TempUser"));
    session->ExecQuery(
        QStringLiteral(
            "CREATE TEMPORARY TABLE IF NOT EXISTS TempUser as select * from Userdb where U_INDEX=:p1"),
        {sourceIndex});
    // The key comes from the insert itself: the schema's name need not be the
    // data source's, and a key guessed ahead may be taken meanwhile. The
    // customer number is taken under the new subscribers' lock, counting
    // other workstations' uncommitted rows.
    TExecResult inserted;
    int newId = 0;
    TVirtualAccount given = TVirtualAccount::Off;
    {
        const TNumberingLock numbering(session, QString::fromLatin1(CustomerNumberingLock));
        // The copy pays and logs in as itself, never with the source's
        // accounts (neither of the two) or login (one of each per subscriber, by the table's keys):
        // those of its number, free by the number's choice. Written with the
        // row, under the lock: a row written first without them and changed
        // after would hold the keys' gaps locked while the copy's editor is
        // open, stopping other workstations' new subscribers.
        const int number = NextFreeCustomerNumber();
        const int podmiot = session->GetQueryValueAsInteger(QStringLiteral("select U_PODMIOT from TempUser"));
        const QString account = VirtualAccountsOn() ? MakeVirtualAccountNrb(number, podmiot) : QString();
        given = !VirtualAccountsOn()  ? TVirtualAccount::Off
                : IsValidNrb(account) ? TVirtualAccount::Given
                                      : TVirtualAccount::Missing;
        session->ExecQuery(
            QStringLiteral(
                "update TempUser set U_NAZWISKO=concat(:p1, U_NAZWISKO), U_NRKLIENTA=:p2, U_INDEX=0, "
                "U_LOGIN=:p3, U_HASLO=substring(rand(), 4, 6), U_NRRACHUNKU1=:p4, U_NRRACHUNKU2=:p5"),
            {QStringLiteral("DUPLIKAT --- "), number, PortalLoginOf(number),
             given == TVirtualAccount::Given ? account : QString(), QString()});
        inserted = session->ExecQuery(QStringLiteral("insert into Userdb select * from TempUser"));
        newId = int(inserted.InsertId);
        if (newId <= 0) throw EDatabaseError(QStringLiteral("Nie utworzono kopii użytkownika"));
    }
    session->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS TempUser"));
    // Committed before its editor opens, the copy is seen by other
    // workstations at once: it owes what its own documents say (nothing),
    // not the source's balance and arrears.
    RunSaldoStatement(session, newId, ReadSaldoSettings());
    if (account) *account = given;
    return newId;
}

namespace {

// Deletes a copy whose editor was not saved; true when it is gone. asMade:
// the copy as it was committed before its editor opened.
bool DropCancelledCopy(TDedicatedSession* session, int copyIndex, const TRowsRead& asMade)
{
    TTransactionGuard tr(session);
    if (session->IsQueryEmpty(QStringLiteral("select (1) from Userdb where U_INDEX=:p1 for update"),
                              {copyIndex}))
        return true;
    // Whatever was recorded for the copy meanwhile keeps it, as it keeps any
    // subscriber; so does what another workstation wrote into its row.
    if (UserRecordsEmpty(session, copyIndex)) {
        try {
            asMade.Recheck(QStringLiteral("Kopia nie została usunięta."));
        } catch (const ERowsChanged& e) {
            tr.rollback();
            TMD::MessageDlg(e.Message(), mtWarning, mbOK);
            return false;
        }
    }
    if (DeleteUserRow(session, copyIndex)) {
        tr.commit();
        return true;
    }
    tr.rollback();
    TMD::MessageDlg(QStringLiteral("Nie można usunąć użytkownika, gdyż jego kartoteki nie są puste."),
                    mtWarning, mbOK);
    return false;
}

} // namespace

// ---------------------------------------------------------------- the window's commands

void TFormGlowny::SpeedButtonEx5Click()
{
    if (RightDenied(2)) return;
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnego użytkownika?"), mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    TDedicatedSession* s = GlobalSession();
    const int id = CurrentUserIndex();
    if (!UserRecordsEmpty(s, id)) {
        TMD::MessageDlg(QStringLiteral("Nie można usunąć użytkownika, gdyż jego kartoteki nie są puste."),
                        mtWarning, mbOK);
        return;
    }
    const QString customer = q->FieldByName(col::U_NRKLIENTA)->AsString();
    if (!DeleteUserRow(s, id)) {
        TMD::MessageDlg(QStringLiteral("Nie można usunąć użytkownika, gdyż jego kartoteki nie są puste."),
                        mtWarning, mbOK);
        return;
    }
    LogEvent(QStringLiteral("Usunięcie użytkownika nr:") + customer);
    UpdateStatusBar();
    UpdateButtonCounters();
    RefreshUsers();
}

void TFormGlowny::Duplikuj1Click()
{
    if (!MainWindowHooks().openUserEditor)
        return ShowProgramPartMissing(QStringLiteral("Zapisz jako duplikat"));
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz zduplikować dane użytkownika ") +
                            q->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString() +
                            QStringLiteral(" ?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    DuplicateUser(CurrentUserIndex());
}

void TFormGlowny::DuplicateUser(int sourceIndex)
{
    TDedicatedSession* s = GlobalSession();
    TQuery* q = Data->QUserdb.get();
    int shown = sourceIndex;
    const auto failed = [] {
        TMD::MessageDlg(QStringLiteral("Błąd podczas próby zduplikowania danych użytkownika"), mtError, mbOK);
    };
    // The copy is committed before its editor opens and nothing is held while
    // the operator types: the source subscriber stays free for payments and
    // edits on other workstations. A cancelled editor deletes the copy again.
    TVirtualAccount account = TVirtualAccount::Off;
    int newId = 0;
    try {
        TTransactionGuard tr(s);
        newId = InsertDuplicateUser(s, sourceIndex, &account);
        tr.commit();
    } catch (const ENumberingBusy& e) {
        // Nothing was copied: the operator may try again in a moment.
        TMD::MessageDlg(e.Message(), mtWarning, mbOK);
        return;
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
        failed();
        return;
    }
    // The copy as committed: a copy not saved goes again only as it was made.
    TRowsRead asMade;
    asMade.Watch(QStringLiteral("Użytkownik nr %1")
                     .arg(s->GetQueryValueAsString(
                         QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"), {newId})),
                 TRowsRead::TGender::Masculine, {QStringLiteral("select * from Userdb where U_INDEX=:p1")},
                 {newId});
    RefreshUsers();
    q->Locate(col::U_INDEX, TArg(newId));
    try {
        if (MainWindowHooks().openUserEditor(newId)) {
            shown = newId;
            if (TMD::MessageDlg(
                    QStringLiteral("Czy chcesz przenieść urządzenia do zduplikowanego użytkownika ?"),
                    mtConfirmation, mbYes | mbNo) == mrYes)
                s->ExecQuery(QStringLiteral("update Mac set M_INDEXUSER=:p1 where M_INDEXUSER=:p2"),
                             {newId, sourceIndex});
            TSaldoBazy::Create(0);
            // As for a new subscriber; an account typed in the copy's editor is the operator's.
            if (account == TVirtualAccount::Missing) {
                auto copy = s->OpenQuery(
                    QStringLiteral("select U_NRKLIENTA, U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"),
                    {newId});
                if (!copy->IsEmpty() && copy->Fields(1)->AsString().size() < 10)
                    TMD::MessageDlg(VirtualAccountMissingMessage({copy->Fields(0)->AsString()}), mtWarning,
                                    mbOK);
            }
        } else if (!DropCancelledCopy(s, newId, asMade)) {
            shown = newId;
        }
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
        // The editor's save found the copy changed or deleted elsewhere: a
        // copy nobody saved is not left behind.
        shown = DropCancelledCopy(s, newId, asMade) ? sourceIndex : newId;
        failed();
    }
    RefreshUsers();
    q->Locate(col::U_INDEX, TArg(shown));
}

void TFormGlowny::PokazStanTerminarzaClick()
{
    if (!MainWindowHooks().timers.buildTerminarzList)
        return ShowProgramPartMissing(QStringLiteral("Pokaż stan terminarza"));
    const QString text = MainWindowHooks().timers.buildTerminarzList(GlownyNow().date());
    TMD::MessageDlg(text.isEmpty() ? QStringLiteral("Brak aktualnych lub spóźnionych zadań terminarza")
                                   : text,
                    mtInformation, mbOK);
}

void TFormGlowny::VoveV5Click()
{
    if (RightDenied(2)) return;
    if (!MainWindowHooks().timers.postVoveOplaty) return ShowProgramPartMissing(QStringLiteral("vOVE v5"));
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz zaksięgować wpłaty dokonane na iBOKu v5?"), mtConfirmation,
                        mbYes | mbNo) != mrYes)
        return;
    if (!MainWindowHooks().timers.postVoveOplaty(0))
        TMD::MessageDlg(QStringLiteral("Wpłaty dokonane na iBOKu są teraz niedostępne"), mtInformation, mbOK);
    else if (const int failed = LastVovePosting().Failed; failed > 0)
        // Said only when every payment made it: the others wait for the next run.
        TMD::MessageDlg(QStringLiteral("Nie udało się zaksięgować wpłat dokonanych na iBOKu: %1").arg(failed),
                        mtWarning, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Wpłaty dokonane na iBOKu zostały zaksięgowane"), mtInformation, mbOK);
}

void TFormGlowny::VoveWyslijClick()
{
    if (!MainWindowHooks().startPortalUpload) return ShowProgramPartMissing(QStringLiteral("vOVE - wyślij"));
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz uaktualnić dane na iBOKu?"), mtConfirmation,
                        mbYes | mbNo) != mrYes)
        return;
    // The worker deletes the last package itself, once it knows it will make a new one.
    if (!VoveRunning) MainWindowHooks().startPortalUpload();
}

namespace {

void paintShape(QLabel* shape, const QColor& colour, const QString& hint)
{
    shape->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(colour.name()));
    shape->setToolTip(hint);
    shape->repaint();
}

} // namespace

void TFormGlowny::ShowVoveStarted(int maximum)
{
    SpeedButtonEx34->setEnabled(false);
    paintShape(Shape4, QColor(255, 255, 0), QStringLiteral("vOVE Upload - praca"));
    ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(0);
    Label3->setVisible(false);
    ProgressBar1->setVisible(true);
}

void TFormGlowny::StepVoveProgress()
{
    // A bar already full stays full (five subscribers or fewer fill it early).
    ProgressBar1->setValue(qMin(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    ProgressBar1->repaint();
}

void TFormGlowny::ShowVoveFinished(TPortalOutcome outcome, int failures)
{
    paintShape(Shape4, PortalOutcomeColor(outcome), PortalOutcomeHint(outcome, failures));
    SpeedButtonEx34->setEnabled(true);
    ProgressBar1->setVisible(false);
    if (outcome != TPortalOutcome::Interrupted) {
        Label3->setText(ReadIniString(0, QStringLiteral("VoveOstatniaWysylka"), QString()));
        Label3->repaint();
    }
    Label3->setVisible(true);
    if (outcome == TPortalOutcome::Elsewhere)
        TMD::MessageDlg(QStringLiteral("Wysyłka danych na iBOK trwa na innym stanowisku. Spróbuj ponownie po "
                                       "jej zakończeniu."),
                        mtInformation, mbOK);
}

void TFormGlowny::OpenHelpPage(const QString& url)
{
    // The maker's and INTRUX's pages have no address known to this installation.
    if (url.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Adres tej strony nie jest znany w tej wersji programu."),
                        mtInformation, mbOK);
        return;
    }
    OpenUrl(url);
}

std::vector<std::pair<QWidget*, QTableView*>> TFormGlowny::mainGrids()
{
    std::vector<std::pair<QWidget*, QTableView*>> grids{{this, DBGrid1}};
    if (auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura))
        grids.emplace_back(this, infra->DBGrid2);
    return grids;
}

void TFormGlowny::Wyloguj1Click()
{
    // Timers and threads stand still while nobody is signed in.
    Closing = true;
    try {
        GlobalSession()->RollbackOpenTransaction();
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
    }
    SaveMainGridLayoutsThread(mainGrids());
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz się wylogować?"), mtConfirmation, mbYes | mbNo) != mrYes) {
        Closing = false;
        return;
    }
    SaveMainWindowState();
    detachGrid();
    StatusBar1->hide();
    if (!FormLogowanie) FormLogowanie = new TFormLogowanie();
    LoginSucceeded = false;
    FormLogowanie->Attempts = 1;
    FormLogowanie->LoginPressed = false;
    FormLogowanie->exec();
    if (!LoginSucceeded) {
        try {
            if (Data) Data->CloseDatasets();
        } catch (const std::exception&) {
        }
        TerminateProgram(11);
        return;
    }
    StatusBar1->show();
    // The new operator's layout, filters and timers, as after the first login.
    formShow();
}

bool TFormGlowny::FormCloseQuery()
{
    Closing = true;
    if (TMD::MessageDlg(QStringLiteral("Czy na pewno chcesz zamknąć program?"), mtConfirmation,
                        mbYes | mbNo) != mrYes) {
        Closing = false;
        return false;
    }
    // The offer of an archive, as the archive command makes it (a failure is
    // shown); the program closes whatever it gives.
    if (ReadIniBool(OperatorId, QStringLiteral("ArchPrzyZamykaniu"), false)) {
        try {
            ArchiveCommand();
        } catch (const EDatabaseError& e) {
            if (IsConnectionLostError(e)) throw;
        }
    }
    return true;
}
