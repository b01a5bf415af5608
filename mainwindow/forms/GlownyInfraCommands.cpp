// The commands of "Baza infrastruktury", which the device grid's buttons share.
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/forms/InfraDodaj.h"

#include <QLineEdit>
#include <QTabWidget>

namespace {

// qobject_cast returns null when the widget is not a TGlownyInfraTab; callers then do nothing.
TGlownyInfraTab* infraTab(QWidget* tab)
{
    return qobject_cast<TGlownyInfraTab*>(tab);
}

void treeChanged()
{
    // The hook is optional; listeners hear about a tree change only when one is registered.
    if (MainWindowHooks().infraTreeChanged) MainWindowHooks().infraTreeChanged();
}

} // namespace

void TFormGlowny::SpeedButtonEx12Click()
{
    // AddInfraDevice is given a Yes/No question callback. A returned id of 0 means nothing was
    // added, so the grid is simply refreshed. Otherwise the grid moves to the new row and the tree
    // is told.
    const int id = AddInfraDevice([](const QString& question) {
        return TMD::MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
    });
    TQuery* q = Data ? Data->QInfra.get() : nullptr;
    if (!q || !q->Active()) return;
    if (id == 0) {
        RefreshQuery(q, col::INF_INDEX);
        return;
    }
    RefreshQueryToLastInsert(q, col::INF_INDEX);
    treeChanged();
}

void TFormGlowny::SpeedButtonEx11Click()
{
    if (TGlownyInfraTab* tab = infraTab(TabInfrastruktura)) tab->EditDevice();
}

void TFormGlowny::SpeedButtonEx10Click()
{
    TQuery* q = Data ? Data->QInfra.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return;
    const int id = q->FieldByName(col::INF_INDEX)->AsInteger();
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrne urządzenie?"), mtConfirmation, mbYes | mbNo) ==
        mrYes) {
        TDedicatedSession* s = GlobalSession();
        // The device is deleted only when no Mac row names it as its connection point; otherwise a
        // warning is shown instead.
        if (s->IsQueryEmpty(QStringLiteral("select(1) from Mac where M_INDEXMIEJSCEPODLACZENIA=:p1"), {id})) {
            LogEvent(QStringLiteral("Usunięcie urządzenia infrastruktury ID=%1").arg(id));
            s->ExecQuery(QStringLiteral("delete from Infrastruktura where INF_INDEX=:p1"), {id});
            treeChanged();
        } else {
            TMD::MessageDlg(
                QStringLiteral(
                    "Nie można usunąć urządzenia, gdyż przypisane są do niego urządzenia klientów"),
                mtWarning, mbOK);
        }
    }
    // The grid is refreshed in every case, including after the user answers No.
    RefreshQuery(q, col::INF_INDEX);
}

void TFormGlowny::SzukajInfraClick()
{
    TGlownyInfraTab* tab = infraTab(TabInfrastruktura);
    if (!tab) return;
    PageControl1->setCurrentWidget(tab);
    // The search box gets the focus with its text selected, so typing replaces the previous
    // search.
    tab->Edit2->setFocus();
    tab->Edit2->selectAll();
}
