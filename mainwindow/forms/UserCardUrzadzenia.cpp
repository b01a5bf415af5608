/*
 * Wires the subscriber card's device grid and its history tab to commands. The constructor builds
 * the caption-bar buttons and the grid's popup menu, and every click runs through the card's
 * RunGuarded. Commands get the current device from the data module's QMac through currentDevice,
 * which yields 0 when there is no data module, no open query or no row. Each command returns early
 * on 0 and re-reads QMac afterwards. Restore rebuilds a removed device from a row of QMac_hist or
 * QMac_hist_update under its old key, and the restore buttons follow those queries' rows through
 * HistoryShown.
 */
#include "mainwindow/forms/UserCardUrzadzenia.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/GripPanel.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/HistoriaZmianAktywnegoUrzadzenia.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/ZmienWlasciciela.h"
#include "network/MacDodajDane.h"
#include "network/forms/DeviceLinks.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Key column of the device queries; the refreshes and the locate in this file go by it.
const QString kM = col::M_INDEX;

// True only when the cell's integer value is exactly 1, so a null or any other value counts as
// unset.
bool flag(const TQuery& q, int row, const TDbColumn& name)
{
    return RowCell(q, row, name).toInt() == 1;
}

// The history row's columns a restored device takes back.
const TDbColumn kRestored[] = {col::M_INDEXTYPLACZA,
                               col::M_INDEXMIEJSCEPODLACZENIA,
                               col::M_MAC,
                               col::M_MAC2,
                               col::M_IP,
                               col::M_PORT,
                               col::M_LOGIN,
                               col::M_HASLO,
                               col::M_DATAPRZYDZIELENIAPUBIP,
                               col::M_PUBIP,
                               col::M_INDEXTYPURZADZENIA,
                               col::M_INDEXRODZAJ};

} // namespace

// Order matters: the device buttons need the card's DBGrid1 and GripPanel1, and the history
// buttons need the card's history grids and queries, so the card must have built these before it
// creates this object.
TUserCardUrzadzenia::TUserCardUrzadzenia(TFormUser* card) : QObject(card), m_card(card)
{
    setObjectName(QStringLiteral("UserCardUrzadzenia"));
    buildDeviceButtons();
    buildHistoryButtons();
    styleGrid();
}

void TUserCardUrzadzenia::buildDeviceButtons()
{
    TCardGrid* grid = m_card->DBGrid1;
    auto* panelLayout = static_cast<QVBoxLayout*>(m_card->GripPanel1->layout());
    // The caption is inserted at index 0 of the panel's vertical layout, so it sits above the
    // grid, and its horizontal layout takes the buttons left to right in the order they are
    // created.
    QWidget* caption = GridCaptionBar(QStringLiteral("Urządzenia"), m_card->GripPanel1, nullptr);
    panelLayout->insertWidget(0, caption);
    auto* bar = static_cast<QHBoxLayout*>(caption->layout());
    SpeedButtonEx8 = CaptionBarButton(bar, "SpeedButtonEx8", QStringLiteral("Dodaj"));
    SpeedButtonEx4 = CaptionBarButton(bar, "SpeedButtonEx4", QStringLiteral("Edytuj"));
    SpeedButtonEx7 = CaptionBarButton(bar, "SpeedButtonEx7", QStringLiteral("Usuń"));
    SpeedButtonEx9 = CaptionBarButton(bar, "SpeedButtonEx9", QStringLiteral("Połącz"));
    SpeedButtonEx47 = CaptionBarButton(bar, "SpeedButtonEx47", QStringLiteral("ONU"),
                                       QStringLiteral("Pokaż status ONU klienta"));
    SpeedButtonEx49 = CaptionBarButton(bar, "SpeedButtonEx49", QStringLiteral("ONU (B)"),
                                       QStringLiteral("Pokaż status ONU (B) klienta"));
    SpeedButtonEx40 = CaptionBarButton(bar, "SpeedButtonEx40", QStringLiteral("Historia"));
    SpeedButtonEx48 =
        CaptionBarButton(bar, "SpeedButtonEx48", QStringLiteral("..."), QStringLiteral("Opcje dodatkowe"));

    // One menu serves both the "..." button and a right click on the grid.
    PopupMenuUrzadzenia = new QMenu(m_card);
    PopupMenuUrzadzenia->setObjectName(QStringLiteral("PopupMenuUrzadzenia"));
    connect(PopupMenuUrzadzenia->addAction(QStringLiteral("Pokaż statystyki Intruxa")), &QAction::triggered,
            this, [this] { m_card->RunGuarded([this] { ShowIntruxStatistics(); }); });
    connect(PopupMenuUrzadzenia->addAction(QStringLiteral("Przenieś")), &QAction::triggered, this, [this] {
        m_card->RunGuarded([this] {
            // The move needs rights level 2 and a selected device; MoveDevice itself checks
            // neither.
            if (RightDenied(2) || currentDevice() == 0) return;
            MoveDevice();
        });
    });
    SetPopupMenu(SpeedButtonEx48, PopupMenuUrzadzenia);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
        // The click position is in viewport coordinates, so it is mapped through the viewport, not
        // the grid, before the menu pops up.
        PopupMenuUrzadzenia->popup(grid->viewport()->mapToGlobal(pos));
    });

    // Each button action is wrapped in the card's RunGuarded here, so a button's lambda only has
    // to name the command.
    const auto on = [this](TSpeedButtonEx* b, std::function<void()> action) {
        connect(b, &QToolButton::clicked, this, [this, action] { m_card->RunGuarded(action); });
    };
    on(SpeedButtonEx8, [this] { AddDevice(); });
    on(SpeedButtonEx4, [this] { EditDevice(); });
    on(SpeedButtonEx7, [this] { DeleteDevice(); });
    on(SpeedButtonEx9, [this] {
        // currentDevice gives 0 when there is no row, so the console and the ONU pages open only
        // for a selected device.
        if (const int m = currentDevice()) OpenDeviceConsole(kDeviceKindMac, m);
    });
    on(SpeedButtonEx47, [this] {
        if (const int m = currentDevice()) OpenGponOnuPage(QStringLiteral("ONU_A"), m);
    });
    on(SpeedButtonEx49, [this] {
        if (const int m = currentDevice()) OpenGponOnuPage(QStringLiteral("ONU_B"), m);
    });
    on(SpeedButtonEx40, [this] { ShowDeviceHistory(); });
    on(SpeedButtonEx48, [this] { PopupMenuBelow(SpeedButtonEx48); });
    connect(grid, &QTableView::doubleClicked, this,
            [this] { m_card->RunGuarded([this] { currentDevice() == 0 ? AddDevice() : EditDevice(); }); });
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { m_card->RunGuarded([this, column] { SortByColumn(column); }); });
}

void TUserCardUrzadzenia::buildHistoryButtons()
{
    // The restore buttons go into the caption bars of the history grids: SpeedButtonEx44 restores
    // from QMac_hist (removed devices), SpeedButtonEx45 from QMac_hist_update (earlier states).
    SpeedButtonEx44 = CaptionBarButton(CaptionBarOf(m_card->Pages.GridMacHist), "SpeedButtonEx44",
                                       QStringLiteral("Przywróć"));
    SpeedButtonEx45 = CaptionBarButton(CaptionBarOf(m_card->Pages.GridMacHistUpdate), "SpeedButtonEx45",
                                       QStringLiteral("Przywróć"));
    // Both start disabled and are enabled only by HistoryShown once the history queries report
    // rows.
    SpeedButtonEx44->setEnabled(false);
    SpeedButtonEx45->setEnabled(false);
    connect(SpeedButtonEx44, &QToolButton::clicked, this,
            [this] { m_card->RunGuarded([this] { Restore(false); }); });
    connect(SpeedButtonEx45, &QToolButton::clicked, this,
            [this] { m_card->RunGuarded([this] { Restore(true); }); });
    // A reset of either history query re-evaluates both buttons.
    for (TQuery* q : {m_card->QMac_hist.get(), m_card->QMac_hist_update.get()})
        connect(q, &TQuery::DataReset, this, [this] { HistoryShown(); });
}

void TUserCardUrzadzenia::styleGrid()
{
    // One callback serves both roles: each call recomputes the tints from the row, then returns
    // the background for BackgroundRole and the font colour for any other role.
    m_card->DBGrid1->SetRowStyle([this](const TQuery& q, int row, int role) -> QVariant {
        QColor background = QColor(Qt::white);
        bool tinted = false;
        // Later tints overwrite earlier ones, so for a row flagged for both scripts and MT the MT
        // colour is the one shown.
        const auto tint = [&](const QColor& c) {
            background = c;
            tinted = true;
        };
        if (flag(q, row, col::M_CZYDODACDOSKRYPTOW)) tint(BlendColors(Qt::blue, Qt::white, 2, 1));
        if (flag(q, row, col::M_CZYDODACDOMT)) tint(BlendColors(Qt::darkRed, Qt::white, 3, 1));
        if (flag(q, row, col::M_CZYDODACDOINTRUXA) && RowCell(q, row, col::M_INDEXINTRUX).toInt() != 0)
            tint(BlendColors(Qt::darkGreen, Qt::white, 2, 1));
        // The subscriber's notify or block flag yellows every row of the grid, mixed with whatever
        // tint the row already has; with no open card row this step is skipped.
        const TQuery* user =
            m_card->QUserdb->Active() && !m_card->QUserdb->IsEmpty() ? m_card->QUserdb.get() : nullptr;
        if (user && (user->FieldByName(col::U_POWIADAMIAJ)->AsInteger() == 1 ||
                     user->FieldByName(col::U_BLOKUJ)->AsInteger() == 1))
            tint(BlendColors(background, Qt::yellow, 1, 2));
        const bool suspended = flag(q, row, col::M_CZYZAWIESZONE);
        // A suspended device carrying any of the three flags has its tint blended further with
        // white; a suspended device with none of them stays untinted.
        if (suspended && (flag(q, row, col::M_CZYDODACDOSKRYPTOW) || flag(q, row, col::M_CZYDODACDOMT) ||
                          flag(q, row, col::M_CZYDODACDOINTRUXA)))
            tint(BlendColors(background, Qt::white, 3, 1));
        // An invalid QVariant leaves the grid's default background.
        if (role == Qt::BackgroundRole) return tinted ? QVariant(background) : QVariant();

        QVariant font;
        if (flag(q, row, col::M_CZYZAZNACZONE)) font = QColor(Qt::red);
        const QDate connected = RowCell(q, row, col::M_DATAPODLACZENIA).toDate();
        // A missing, year-1-or-earlier or future connection date greys the font and overrides the
        // red mark; example: a marked row dated tomorrow shows grey, not red.
        if (!connected.isValid() || connected.year() <= 1 || connected > QDate::currentDate())
            font = BlendColors(Qt::gray, Qt::white, 1, 1);
        // Suspension is checked last, so its grey wins over both earlier font choices.
        if (suspended) font = BlendColors(Qt::gray, Qt::white, 2, 3);
        return font;
    });
}

// ---------------------------------------------------------------- helpers

int TUserCardUrzadzenia::currentDevice() const
{
    // 0 covers no data module, a closed query and an empty one; callers treat 0 as no selection,
    // and a non-zero result means Data and an active, non-empty QMac.
    TQuery* q = Data ? Data->QMac.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(kM)->AsInteger();
}

void TUserCardUrzadzenia::CardShown()
{
    // GponAktywujOpcje is read at each show, so a changed setting takes effect the next time the
    // card opens.
    const bool gpon = ReadIniInteger(0, QStringLiteral("GponAktywujOpcje"), 0) != 0;
    SpeedButtonEx47->setEnabled(gpon);
    SpeedButtonEx49->setEnabled(gpon);
}

void TUserCardUrzadzenia::HistoryShown()
{
    // Each button follows its own query: rows in QMac_hist alone enable only SpeedButtonEx44.
    const auto hasRows = [](TQuery* q) { return q->Active() && !q->IsEmpty(); };
    SpeedButtonEx44->setEnabled(hasRows(m_card->QMac_hist.get()));
    SpeedButtonEx45->setEnabled(hasRows(m_card->QMac_hist_update.get()));
}

// ---------------------------------------------------------------- commands

void TUserCardUrzadzenia::SortByColumn(int column)
{
    const std::vector<TQueryColumn> columns = DeviceGridColumns();
    // Clicks outside the known columns are ignored.
    if (column < 0 || column >= int(columns.size())) return;
    // CardDeviceSortClick updates the shared sort fields, order and column; false means the click
    // changes nothing, so neither the mark nor the query is touched.
    if (!CardDeviceSortClick(columns[size_t(column)].FieldName, column, CardDeviceSortFields,
                             CardDeviceSortOrder, CardDeviceSortColumn))
        return;
    m_card->DBGrid1->SetSortMark(CardDeviceSortColumn, CardDeviceSortOrder);
    // The query is re-read by its key column so the new order applies to the open data.
    if (Data) RefreshQuery(Data->QMac.get(), kM);
}

void TUserCardUrzadzenia::AddDevice()
{
    // Adding needs rights level 4.
    if (RightDenied(4)) return;
    // Without a registered device editor hook nothing opens; QMac is re-read to the last inserted
    // row only when the editor reports success.
    if (MainWindowHooks().openDeviceEditor && MainWindowHooks().openDeviceEditor(0, m_card->UserIndex) &&
        Data)
        RefreshQueryToLastInsert(Data->QMac.get(), kM);
    // The caption of the notes tab (index 2) is recounted after every add attempt, saved or not.
    m_card->PageControl1->setTabText(2, NotesTabCaption(CountUserNotes(m_card->UserIndex)));
}

void TUserCardUrzadzenia::EditDevice()
{
    const int m = currentDevice();
    if (m == 0) return;
    // The device check comes before the rights check, so with no row no rights message is shown.
    if (RightDenied(4)) return;
    if (MainWindowHooks().openDeviceEditor && MainWindowHooks().openDeviceEditor(m, m_card->UserIndex) &&
        Data)
        RefreshQuery(Data->QMac.get(), kM);
    m_card->PageControl1->setTabText(2, NotesTabCaption(CountUserNotes(m_card->UserIndex)));
}

void TUserCardUrzadzenia::DeleteDevice()
{
    if (RightDenied(2)) return;
    const int m = currentDevice();
    if (m == 0) return;
    TQuery* q = Data->QMac.get();
    // The device is deleted only on Yes, and the log entry is written first, while the row's IP
    // and owner can still be read from QMac.
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrne urządzenie?"), mtConfirmation, mbYes | mbNo) ==
        mrYes) {
        LogEvent(QStringLiteral("Usunięcie urządzenia ID=%1 IP=%2 użytkownika nr: %3")
                     .arg(m)
                     .arg(q->FieldByName(col::M_IP)->AsString(),
                          DeviceOwnerLogText(q->FieldByName(col::M_INDEXUSER)->AsInteger())));
        GlobalSession()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {m});
    }
    // QMac is re-read even when the question was answered No.
    RefreshQuery(q, kM);
}

void TUserCardUrzadzenia::MoveDevice()
{
    TQuery* q = Data->QMac.get();
    const int m = currentDevice();
    // The IP is read before the dialog opens and is used in the log entry.
    const QString ip = q->FieldByName(col::M_IP)->AsString();
    TFormZmienWlasciciela* form = FormZmienWlasciciela();
    // The log entry and the confirmation appear only when the dialog is accepted with a non-empty
    // new owner name; the grid is re-read either way.
    if (form->exec() == QDialog::Accepted && !form->NewOwnerName.isEmpty()) {
        LogEvent(
            QStringLiteral("Przeniesienie urządzenia ID:%1 IP:%2 do %3").arg(m).arg(ip, form->NewOwnerName));
        TMD::MessageDlg(QStringLiteral("Urządzenie przeniesione do klienta ") + form->NewOwnerName +
                            QStringLiteral("  "),
                        mtInformation, mbOK);
    }
    RefreshQuery(q, kM);
}

void TUserCardUrzadzenia::ShowDeviceHistory()
{
    TFormHistoriaZmianAktywnegoUrzadzenia* form = FormHistoriaZmianAktywnegoUrzadzenia();
    // With no selected device the history window is given index 0.
    form->DeviceIndex = currentDevice();
    form->exec();
}

void TUserCardUrzadzenia::ShowIntruxStatistics()
{
    if (currentDevice() == 0) return;
    TQuery* q = Data->QMac.get();
    OpenIntruxStatistics(q->FieldByName(col::M_CZYDODACDOINTRUXA)->AsInteger() == 1,
                         q->FieldByName(col::M_INDEXINTRUX)->AsInteger(),
                         q->FieldByName(col::M_IP)->AsString());
}

void TUserCardUrzadzenia::Restore(bool earlierState)
{
    // true takes the upper grid's query (earlier states), false the lower grid's (removed
    // devices).
    TQuery* source = earlierState ? m_card->QMac_hist_update.get() : m_card->QMac_hist.get();
    if (!source->Active() || source->IsEmpty()) return;
    // M_INDEXOLD is the key the device had; the restore reuses it, so it must not already exist in
    // Mac.
    const int oldKey = source->FieldByName(col::M_INDEXOLD)->AsInteger();
    TDedicatedSession* s = GlobalSession();
    if (!s->IsQueryEmpty(QStringLiteral("select (1) from Mac where M_INDEX=:p1"), {oldKey})) {
        TMD::MessageDlg(QStringLiteral("Urządzenie istnieje w bazie. Nie można przywrócić."), mtWarning,
                        mbOK);
        return;
    }
    // QMac is re-read before the record is built.
    if (Data) RefreshQuery(Data->QMac.get(), kM);
    // The device editor's record, a new row under the old key with the history row's values.
    auto row = MakeMacRecord(0, [this] { return m_card->UserIndex; });
    // The new row is inserted with its key set explicitly to the old key instead of a fresh one.
    row->Open();
    row->Insert();
    row->FieldByName(kM)->SetAsInteger(oldKey);
    // The values come back as they were stored; an empty date stays the column's empty date.
    for (const TDbColumn& name : kRestored) {
        const QVariant v = source->FieldByName(name)->Value();
        // Null history values are skipped, so those columns keep whatever the new record gives
        // them.
        if (!v.isNull()) row->FieldByName(name)->SetValue(v);
    }
    const auto& editor = MainWindowHooks().editDeviceRow;
    // With an editor hook, a cancelled edit stops before the question is asked; without a hook
    // only the confirmation decides. Either refusal cancels the insert.
    if ((editor && !editor(*row, QStringLiteral("Przywracanie usuniętego urządzenia"))) ||
        TMD::MessageDlg(QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego "
                                       "urządzenia?"),
                        mtConfirmation, mbYes | mbNo) != mrYes) {
        row->Cancel();
        return;
    }
    // After posting, QMac is re-read and positioned on the restored key, and both history queries
    // are re-read as well.
    PostMacDevice(*row);
    if (Data) {
        RefreshQuery(Data->QMac.get(), kM);
        Data->QMac->Locate(kM, oldKey);
    }
    LogEvent(QStringLiteral("Przywrócenie urządzenia klienta: %1").arg(oldKey));
    RefreshQuery(m_card->QMac_hist.get(), kM);
    RefreshQuery(m_card->QMac_hist_update.get(), kM);
}
