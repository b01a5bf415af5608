// The main window as the operator left it: read at the show, written at the
// close. Sizes and column masks are kept per workstation and operator, rows,
// sort and filters per operator on every workstation.
#include "mainwindow/forms/Glowny.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/GridColumnRows.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/GripPanel.h"
#include "core/forms/UkladySiatek.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/GlownyPaskiRouterow.h"
#include "mainwindow/forms/GlownyUserGrid.h"
#include "mainwindow/forms/MainWindowHooks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Each control's entry lives in a section named kSection plus the control's object name, for
// example "TFormGlownyCheckBox1", under one key such as Checked or ItemIndex.
const QString kSection = QStringLiteral("TFormGlowny");
const QString kUserGridSection = QStringLiteral("TFormGlownyDBGrid1");
const QString kGrid2Section = QStringLiteral("TFormGlownyDBGrid2");

// The per-workstation store is opened with HostId instead, as TDbIni(HostId, OperatorId).
TDbIni OperatorStore()
{
    return TDbIni(QStringLiteral("app"), OperatorId);
}

// 1 ascending, 2 descending; anything else stored reads as unsorted.
int SortOrder(int stored)
{
    return stored == 1 || stored == 2 ? stored : 0;
}

// A box with no stored entry reads as unchecked.
void ReadChecked(const TDbIni& op, QCheckBox* box)
{
    box->setChecked(op.ReadBool(kSection + box->objectName(), QStringLiteral("Checked"), false));
}

// The stored index is clamped to the combo's items. For example, a stored 7 in a three-item combo
// gives 2. A lowest of -1 lets a stored "no selection" survive.
void ReadItemIndex(const TDbIni& op, QComboBox* combo, const QString& name, int lowest = 0)
{
    combo->setCurrentIndex(
        qBound(lowest, op.ReadInteger(kSection + name, QStringLiteral("ItemIndex"), 0), combo->count() - 1));
}

void WriteChecked(TDbIni& op, const QCheckBox* box)
{
    op.WriteBool(kSection + box->objectName(), QStringLiteral("Checked"), box->isChecked());
}

void WriteItemIndex(TDbIni& op, const QString& name, int index)
{
    op.WriteInteger(kSection + name, QStringLiteral("ItemIndex"), index);
}

// The keys carry the suffix: "FSortowaniePole2[1]" to "[4]" for the device grid and
// "FSortowaniePole[1]" for the user grid, whose suffix is empty. Only slot 1 defaults to the field
// already in the sort; slots 2 to 4 default to empty.
template <class Sort>
void ReadSort(const TDbIni& op, const QString& section, const QString& suffix, Sort& sort, int defaultOrder)
{
    const QString first = sort.Fields[0];
    for (int n = 1; n <= 4; ++n)
        sort.Fields[size_t(n - 1)] = op.ReadString(
            section, QStringLiteral("FSortowaniePole%1[%2]").arg(suffix).arg(n), n == 1 ? first : QString());
    sort.Column = op.ReadInteger(section, QStringLiteral("FSortowanieKolumna") + suffix, 0);
    sort.Order =
        SortOrder(op.ReadInteger(section, QStringLiteral("FSortowanieKolejnosc") + suffix, defaultOrder));
}

// Writes the same keys ReadSort reads. The order is written as it stands, and ReadSort turns any
// value other than 1 or 2 back into 0.
template <class Sort>
void WriteSort(TDbIni& op, const QString& section, const QString& suffix, const Sort& sort)
{
    for (int n = 1; n <= 4; ++n)
        op.WriteString(section, QStringLiteral("FSortowaniePole%1[%2]").arg(suffix).arg(n),
                       sort.Fields[size_t(n - 1)]);
    op.WriteInteger(section, QStringLiteral("FSortowanieKolumna") + suffix, sort.Column);
    op.WriteInteger(section, QStringLiteral("FSortowanieKolejnosc") + suffix, sort.Order);
}

// One list serves both the load and the save, so the two touch the same five boxes.
QList<QCheckBox*> InfraChecks(TGlownyInfraTab* tab)
{
    return {tab->CheckBox3, tab->CheckBox4, tab->CheckBox11, tab->CheckBox15, tab->CheckBox17};
}

// The device tab's sort and filters, read before its grid first opens.
void LoadInfraTabState(QWidget* widget)
{
    // Any other widget is ignored. This function is installed as loadInfraGridState at the end of
    // LoadMainWindowState.
    auto* tab = qobject_cast<TGlownyInfraTab*>(widget);
    if (!tab) return;
    const TDbIni op = OperatorStore();
    // The sort is reset first, so slot 1's default comes from a fresh TInfraSort and not from the
    // previous sort.
    tab->InfraSort = TInfraSort();
    // The device grid starts unsorted until the operator sorts it.
    ReadSort(op, kGrid2Section, QStringLiteral("2"), tab->InfraSort, 0);
    // The grid opens once, after all of them are set.
    for (QCheckBox* box : InfraChecks(tab)) {
        // The blocker lasts for one box only, so no box's change signal fires while its stored
        // state is set.
        const QSignalBlocker quiet(box);
        ReadChecked(op, box);
    }
    const int radio =
        op.ReadInteger(kSection + QStringLiteral("RadioGroup2"), QStringLiteral("ItemIndex"), 0);
    // A stored index with no button of that id leaves the group as it is.
    if (QAbstractButton* b = tab->RadioGroup2->button(radio)) {
        const QSignalBlocker quiet(tab->RadioGroup2);
        b->setChecked(true);
    }
    // This blocker lives to the end of the function, covering the combo's index change.
    const QSignalBlocker quiet(tab->ComboBox2);
    ReadItemIndex(op, tab->ComboBox2, QStringLiteral("ComboBox2"));
}

void SaveInfraTabState(TGlownyInfraTab* tab)
{
    TDbIni op = OperatorStore();
    // With no dataset, or no current row, 0 is stored, which restoreInfraRow takes as nothing to
    // restore.
    TQuery* q = Data ? Data->QInfra.get() : nullptr;
    op.WriteInteger(kGrid2Section, QStringLiteral("Rekord2"),
                    q && q->Active() && !q->IsEmpty() ? q->FieldByName(col::INF_INDEX)->AsInteger() : 0);
    WriteSort(op, kGrid2Section, QStringLiteral("2"), tab->InfraSort);
    for (QCheckBox* box : InfraChecks(tab))
        WriteChecked(op, box);
    // checkedId() is -1 when no button is checked, and that is stored as 0.
    WriteItemIndex(op, QStringLiteral("RadioGroup2"), qMax(0, tab->RadioGroup2->checkedId()));
    WriteItemIndex(op, QStringLiteral("ComboBox2"), tab->ComboBox2->currentIndex());
    SaveListViewChecks(tab->GrupyInfraListView);
    SaveListViewChecks(tab->WezlyListView);
}

} // namespace

void TFormGlowny::LoadMainWindowState()
{
    // ResetSiatek holds a workstation id. Only the named workstation resets its grid layouts, and
    // it clears the request only after the reset succeeds, so a failed reset is tried again at the
    // next start.
    if (ReadIniString(OperatorId, QStringLiteral("ResetSiatek"), QString()) == HostId &&
        ResetMainGridLayouts())
        WriteIniString(OperatorId, QStringLiteral("ResetSiatek"), QString());
    // A stored layout of another column count belongs to another version of
    // the grid: the designed columns are shown instead.
    // The subscriber columns shown on a first start are the rows' own choice.
    const QString defaultMask = GridDefaultMask(UserGridRows());
    // The mask needs as many characters as UserGridRows has rows. For example, with 30 rows a
    // stored mask of 28 is replaced by the default, and m_loadLayout turns false.
    m_columnMask1 = ReadIniString(OperatorId, QStringLiteral("KolumnyGrid1"), defaultMask);
    m_loadLayout = m_columnMask1.size() == int(UserGridRows().size());
    if (!m_loadLayout) m_columnMask1 = defaultMask;
    const TDbIni ws(HostId, OperatorId);
    // A panel with no stored height keeps its current size.
    for (TGripPanel* panel : gripPanels())
        panel->SetSize(
            ws.ReadInteger(kSection + panel->objectName(), QStringLiteral("Wysokosc"), panel->Size()));

    const TDbIni op = OperatorStore();
    UserSort = TUserSort();
    // The user grid defaults to order 1, ascending.
    ReadSort(op, kUserGridSection, QString(), UserSort, 1);

    // Restoring the controls must not re-query on every one of them.
    m_restoring = true;
    // The destructor clears m_restoring on every way out of this function, an exception from a
    // read included.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_restoring};
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox5, CheckBox6, CheckBox7, CheckBox10, CheckBox14,
                           CheckBox19, CheckBox16})
        ReadChecked(op, box);
    SetRadioGroup1Index(
        op.ReadInteger(kSection + QStringLiteral("RadioGroup1"), QStringLiteral("ItemIndex"), 0));
    ReadItemIndex(op, ComboBox1, QStringLiteral("ComboBox1"));
    for (QCheckBox* box : {CheckBox21, CheckBox22, CheckBox23})
        ReadChecked(op, box);
    ReadItemIndex(op, ComboBox4, QStringLiteral("ComboBox4"));
    WczytajSortowanieUser();
    ReadChecked(op, CheckBox20);
    // ComboBox3 may hold -1, since the save writes its currentIndex() unchanged.
    ReadItemIndex(op, ComboBox3, QStringLiteral("ComboBox3"), -1);

    // Display switches of this workstation.
    const bool lines = ReadIniBool(OperatorId, QStringLiteral("PokazPoziomeLinieTabel"), false);
    DBGrid1->setShowGrid(lines);
    if (auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura)) infra->DBGrid2->setShowGrid(lines);
    // Router bars of the device tab; a non-zero skip stops the MikroTik state poll.
    m_timerState.showIntruxBar = ReadIniBool(OperatorId, QStringLiteral("PokazPasekIntrux"), false);
    m_timerState.showMikrotikBar = ReadIniBool(OperatorId, QStringLiteral("PokazPasekMT"), false);
    // This is the value passed to ShowBars as mikrotikTag.
    m_timerState.mikrotikStatusSkip =
        ReadIniInteger(OperatorId, QStringLiteral("PokazPasekMTStatusPomin"), 0);
    if (auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura))
        infra->Paski->ShowBars(m_timerState.showIntruxBar, m_timerState.showMikrotikBar,
                               ReadIniBool(OperatorId, QStringLiteral("PokazPasekSkrypty"), false),
                               m_timerState.mikrotikStatusSkip);
    // The device tab reads its part when its grid opens.
    MainWindowHooks().loadInfraGridState = LoadInfraTabState;
}

// Rekord2 is the INF_INDEX written by SaveInfraTabState, and 0 means no row. The dataset must
// already be open.
void TFormGlowny::restoreInfraRow()
{
    TQuery* q = Data ? Data->QInfra.get() : nullptr;
    if (!q || !q->Active()) return;
    const int row = OperatorStore().ReadInteger(kGrid2Section, QStringLiteral("Rekord2"), 0);
    if (row != 0) q->Locate(col::INF_INDEX, TArg(row));
}

void TFormGlowny::SaveMainWindowState()
{
    // All or nothing: a failure leaves the state of the last good close.
    TTransactionGuard tr(GlobalSession());
    TDbIni ws(HostId, OperatorId);
    ws.WriteBool(kSection, QStringLiteral("Zmaksymalizowane"), isMaximized());
    // Size and position are written only for a normal window, so a maximised close keeps the last
    // normal geometry for the next restore.
    if (!isMaximized()) {
        ws.WriteInteger(kSection, QStringLiteral("SzerokoscOkna"), width());
        ws.WriteInteger(kSection, QStringLiteral("WysokoscOkna"), height());
        ws.WriteInteger(kSection, QStringLiteral("PozycjaXOkna"), x());
        ws.WriteInteger(kSection, QStringLiteral("PozycjaYOkna"), y());
    }
    ws.WriteInteger(kSection + QStringLiteral("GripPanel2"), QStringLiteral("Szerokosc"),
                    GripPanel2->width());
    for (TGripPanel* panel : gripPanels())
        ws.WriteInteger(kSection + panel->objectName(), QStringLiteral("Wysokosc"), panel->Size());
    // KolumnyGrid1 is written to the same operator store that LoadMainWindowState reads it from.
    WriteIniString(OperatorId, QStringLiteral("KolumnyGrid1"), ColumnMask(DBGrid1));
    auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura);
    // Grid 2's mask is written only once the grid has a model. Until then the stored mask stays as
    // it was.
    if (infra && infra->DBGrid2->model())
        WriteIniString(OperatorId, QStringLiteral("KolumnyGrid2"), ColumnMask(infra->DBGrid2));

    TDbIni op = OperatorStore();
    // The user grid's current row, stored per operator.
    op.WriteInteger(kUserGridSection, QStringLiteral("Rekord"), CurrentUserIndex());
    WriteSort(op, kUserGridSection, QString(), UserSort);
    WriteItemIndex(op, QStringLiteral("RadioGroup1"), RadioGroup1Index());
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox5, CheckBox6, CheckBox7, CheckBox10, CheckBox14,
                           CheckBox19, CheckBox16})
        WriteChecked(op, box);
    WriteItemIndex(op, QStringLiteral("ComboBox1"), ComboBox1->currentIndex());
    WriteChecked(op, CheckBox20);
    WriteItemIndex(op, QStringLiteral("ComboBox3"), ComboBox3->currentIndex());
    for (QCheckBox* box : {CheckBox21, CheckBox22, CheckBox23})
        WriteChecked(op, box);
    WriteItemIndex(op, QStringLiteral("ComboBox4"), ComboBox4->currentIndex());
    SaveListViewChecks(GrupyUserListView);
    // The device tab's state is written inside the same transaction as the rest.
    if (infra) SaveInfraTabState(infra);
    tr.commit();
}
