/*
 * Shows the device tree in the main window and lets a device be dragged under another device,
 * which stores the new parent in Infrastruktura.INF_MIEJSCEPODLACZENIA. A drag runs as follows:
 * startDrag records the device node in m_dragged, dragEnterEvent and dragMoveEvent check the
 * target with CanDropOn, and dropEvent hands the move to DropOn, which moves the item in the view
 * and then updates the row. The tab around the tree builds it in mode 0 the first time it is shown
 * and later rebuilds it in the current mode. Placeholder nodes are filled when they are expanded.
 * The tab also registers a global rebuild callback. Its buttons and menu items run through
 * guarded, which uses the window's TFormEx::RunGuarded when the window is a TFormEx.
 */
#include "mainwindow/forms/GlownyDrzewo.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/FormEx.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "network/forms/DeviceLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <type_traits>

bool EditInfraDeviceSaved(int infIndex)
{
    const auto& edit = MainWindowHooks().editInfraDevice;
    if (!edit) {
        EditInfraDeviceOrSay(infIndex);
        return false;
    }
    // Until the editor tells whether it saved, a closed editor counts as saved.
    const auto call = [&edit](auto index) -> bool {
        // The branch is chosen at compile time from the hook's return type, so the same code
        // compiles whether editInfraDevice returns bool or returns nothing.
        if constexpr (std::is_same_v<decltype(edit(index)), bool>)
            return edit(index);
        else
            return edit(index), true;
    };
    return call(infIndex);
}

// ---------------------------------------------------------------- the tree view

TInfraTreeWidget::TInfraTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TV"));
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree functions reach this widget only through View, so it must point back here before
    // the first build.
    View.Tree = this;
}

// Keys above zero are devices. Negative keys are subscribers (Edytuj opens the card of the negated
// key), and zero means no key. Any other node leaves m_dragged null, and startDrag then starts no
// drag.
void TInfraTreeWidget::BeginDrag(QTreeWidgetItem* node)
{
    // Only devices move: a subscriber or a placeholder has no parent column to change.
    m_dragged = node && InfraTreeNodeKey(node) > 0 ? node : nullptr;
}

bool TInfraTreeWidget::CanDropOn(const QTreeWidgetItem* target) const
{
    if (!m_dragged || !target || InfraTreeNodeKey(target) <= 0) return false;
    // The loop walks from the target up to the root. If the dragged node is the target or one of
    // its ancestors, the drop is refused: placing a node inside its own subtree would take the
    // whole branch out of the tree.
    for (const QTreeWidgetItem* n = target; n; n = n->parent())
        if (n == m_dragged) return false;
    return true;
}

void TInfraTreeWidget::DropOn(QTreeWidgetItem* target)
{
    // CanDropOn reads m_dragged, so it is checked before the pointer is cleared. Clearing it
    // before the early return means a refused drop still ends the drag.
    const bool allowed = CanDropOn(target);
    QTreeWidgetItem* dragged = m_dragged;
    m_dragged = nullptr;
    if (!allowed) return;
    // The target's children are loaded first if it still holds a placeholder, so the moved node is
    // added after its real children.
    ExpandInfraTreePlaceholder(View, target);
    QTreeWidgetItem* from = dragged->parent();
    // A top-level item has no parent, so it has to be taken with takeTopLevelItem instead of
    // takeChild.
    QTreeWidgetItem* node =
        from ? from->takeChild(from->indexOfChild(dragged)) : takeTopLevelItem(indexOfTopLevelItem(dragged));
    target->addChild(node);
    target->setExpanded(true);
    setCurrentItem(target);
    // p1 is the new parent's key and p2 is the moved device's key. The view has already changed at
    // this point; if the update throws, dropEvent catches and reports the error.
    GlobalSession()->ExecQuery(
        QStringLiteral("update Infrastruktura set INF_MIEJSCEPODLACZENIA=:p1 where INF_INDEX=:p2"),
        {InfraTreeNodeKey(target), InfraTreeNodeKey(node)});
}

void TInfraTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    BeginDrag(currentItem());
    if (!m_dragged) return;
    // QTreeWidget::startDrag runs the drag to its end before it returns, so the clear that follows
    // ends the drag on every outcome.
    QTreeWidget::startDrag(supportedActions);
    m_dragged = nullptr;
}

void TInfraTreeWidget::dragEnterEvent(QDragEnterEvent* e)
{
    // m_dragged is set only by a drag that started in this tree, so drags from other widgets are
    // ignored.
    if (m_dragged)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TInfraTreeWidget::dragMoveEvent(QDragMoveEvent* e)
{
    // Near an edge the tree scrolls a line at a time.
    const int y = e->position().toPoint().y();
    // The band is 20 px at each edge. With a viewport 300 px high, the tree scrolls up when y is
    // below 20 and scrolls down when y is above 280.
    if (y < 20)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (viewport()->height() - y < 20)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    if (CanDropOn(itemAt(e->position().toPoint()))) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TInfraTreeWidget::dropEvent(QDropEvent* e)
{
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (!CanDropOn(target)) {
        e->ignore();
        return;
    }
    // The move is ours: Qt's own drop would copy the node without its data's meaning.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    // An exception from the database update would otherwise leave the event handler; instead it is
    // shown as a window error.
    try {
        DropOn(target);
    } catch (const std::exception& ex) {
        ReportWindowError(QString::fromUtf8(ex.what()));
    }
}

// ---------------------------------------------------------------- the tab

TGlownyDrzewoTab::TGlownyDrzewoTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ThemedPanel23"));
    auto* bar = new QHBoxLayout(panel);
    bar->setContentsMargins(0, 0, 0, 0);
    root->addWidget(panel);
    // The helper places each button in the bar and returns it, so the creation and the field
    // assignment fit on one line.
    const auto add = [this, bar](QToolButton* b) {
        bar->addWidget(b);
        return b;
    };
    SpeedButtonEx39 = add(button("SpeedButtonEx39", QStringLiteral("Edytuj"), &TGlownyDrzewoTab::Edytuj));
    SpeedButtonEx38 = add(button("SpeedButtonEx38", QStringLiteral("Połącz"), &TGlownyDrzewoTab::Polacz));
    SpeedButtonEx37 =
        add(button("SpeedButtonEx37", QStringLiteral("SmokePing"), &TGlownyDrzewoTab::SmokePing));
    SpeedButtonEx46 = add(button("SpeedButtonEx46", QStringLiteral("Putty"), &TGlownyDrzewoTab::Putty));
    SpeedButtonEx48 =
        add(button("SpeedButtonEx48", QStringLiteral("Lista podłączonych urządzeń użytkowników"),
                   &TGlownyDrzewoTab::ListaUrzadzen));
    // A null handler makes button() connect nothing; this button's click is connected just below.
    SpeedButtonEx15 = add(button("SpeedButtonEx15", QStringLiteral("Raport"), nullptr));
    // The menu action is looked up by its path. Nothing happens when the main window or the action
    // is absent.
    connect(SpeedButtonEx15, &QToolButton::clicked, this, [] {
        // The same command as the device menu's "Raport".
        if (QAction* a =
                FormGlowny ? FormGlowny->MenuAction(QStringLiteral("B&aza infrastruktury/Raport")) : nullptr)
            a->trigger();
    });
    bar->addSpacing(12);
    SpeedButtonEx41 = add(button("SpeedButtonEx41", QStringLiteral("Odśwież"), &TGlownyDrzewoTab::Odswiez));
    SpeedButtonEx42 = add(button("SpeedButtonEx42", QStringLiteral("Zwiń"), &TGlownyDrzewoTab::Zwin));
    SpeedButtonEx43 = add(button("SpeedButtonEx43", QStringLiteral("Rozwiń"), &TGlownyDrzewoTab::Rozwin));
    CheckBox13 = new QCheckBox(QStringLiteral("Pokaż użytkowników"), panel);
    CheckBox13->setObjectName(QStringLiteral("CheckBox13"));
    bar->addWidget(CheckBox13);
    bar->addStretch(1);

    TV = new TInfraTreeWidget(this);
    TV->View.ShowUsers = CheckBox13;
    root->addWidget(TV, 1);

    TVPopupMenu = new QMenu(this);
    TVPopupMenu->setObjectName(QStringLiteral("TVPopupMenu"));
    connect(TVPopupMenu->addAction(QStringLiteral("Edytuj")), &QAction::triggered, this,
            [this] { guarded([this] { Edytuj(); }); });
    connect(TVPopupMenu->addAction(QStringLiteral("Połącz")), &QAction::triggered, this,
            [this] { guarded([this] { Polacz(); }); });
    TVPopupMenu->addAction(QStringLiteral("SPing")); // no action of its own
    TV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TVPopupMenu->popup(TV->viewport()->mapToGlobal(pos)); });

    // Expanding a node replaces its placeholder with the real children, so deep levels are loaded
    // only when opened.
    connect(TV, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        guarded([this, node] { ExpandInfraTreePlaceholder(TV->View, node); });
    });
    connect(CheckBox13, &QCheckBox::toggled, this, [this] {
        // The repaint shows the new check state before a build that may take time. The build keeps
        // the tree's current mode.
        CheckBox13->repaint();
        guarded([this] { Build(InfraTreeMode(TV)); });
    });
    // The callback is stored globally. The QPointer turns null once the tab is destroyed, and a
    // later call then does nothing.
    MainInfraTreeRebuild() = [tab = QPointer<TGlownyDrzewoTab>(this)](int mode) {
        if (tab) tab->Rebuild(mode);
    };
}

QToolButton* TGlownyDrzewoTab::button(const char* name, const QString& caption,
                                      void (TGlownyDrzewoTab::*handler)())
{
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(caption);
    b->setFocusPolicy(Qt::NoFocus);
    if (handler)
        connect(b, &QToolButton::clicked, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return b;
}

void TGlownyDrzewoTab::guarded(const std::function<void()>& handler)
{
    // When the top-level window is not a TFormEx, the handler runs directly, without RunGuarded.
    if (auto* form = qobject_cast<TFormEx*>(window()))
        form->RunGuarded(handler);
    else
        handler();
}

void TGlownyDrzewoTab::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only an empty tree is built here, so switching back to the tab keeps its expansion and
    // selection.
    if (TV->topLevelItemCount() == 0) guarded([this] { Build(0); });
    TV->setFocus();
}

int TGlownyDrzewoTab::SelectedId() const
{
    return InfraTreeNodeKey(TV->currentItem());
}

int TGlownyDrzewoTab::selectedDevice() const
{
    // Negative subscriber keys become 0, so the device commands do nothing on a subscriber node.
    // For example, key -12 gives 0. An empty tree also gives 0.
    return TV->topLevelItemCount() > 0 ? std::max(0, SelectedId()) : 0;
}

void TGlownyDrzewoTab::Build(int mode)
{
    BuildInfraTree(TV->View, mode);
}

void TGlownyDrzewoTab::Rebuild(int mode)
{
    // A tree that has never been shown stays empty; its first showEvent builds it.
    if (TV->topLevelItemCount() > 0) Build(mode);
}

void TGlownyDrzewoTab::Locate(int infIndex)
{
    if (auto* pages = FormGlowny ? FormGlowny->PageControl1 : nullptr) pages->setCurrentWidget(this);
    // Mode 1 is the whole tree, so the device can be found at any depth before it is selected.
    Build(1);
    SelectInfraTreeNode(TV, infIndex);
}

void TGlownyDrzewoTab::Edytuj()
{
    TV->setFocus();
    if (!TV->currentItem()) return;
    const int id = SelectedId();
    // A negative key opens the card of the subscriber with the key's absolute value, then
    // refreshes the main window's subscriber list. A positive key opens the device editor. Key 0
    // does nothing.
    if (id < 0) {
        ShowUserCard(-id);
        if (FormGlowny) FormGlowny->RefreshUsers();
    } else if (id > 0) {
        // If the editor did not save, the grid and the tree are left as they are.
        if (!EditInfraDeviceSaved(id)) return;
        if (Data && Data->QInfra && Data->QInfra->Active()) RefreshQuery(Data->QInfra.get(), col::INF_INDEX);
    } else {
        return;
    }
    // Both branches rebuild the tree in its current mode so the edited node shows its new data.
    Build(InfraTreeMode(TV));
}

void TGlownyDrzewoTab::Polacz()
{
    if (const int id = selectedDevice()) OpenDeviceConsole(kDeviceKindInfra, id);
}

void TGlownyDrzewoTab::SmokePing()
{
    if (const int id = selectedDevice()) OpenSmokePingTarget(kDeviceKindInfra, id);
}

void TGlownyDrzewoTab::Putty()
{
    // Putty gets only the device's INF_IP, read fresh from the database.
    if (const int id = selectedDevice())
        RunPutty(GlobalSession()->GetQueryValueAsString(
            QStringLiteral("select INF_IP from Infrastruktura where INF_INDEX=:p1"), {id}));
}

void TGlownyDrzewoTab::ListaUrzadzen()
{
    if (const int id = selectedDevice()) OpenDeviceListOn(id);
}

void TGlownyDrzewoTab::Odswiez()
{
    Build(InfraTreeMode(TV));
}

void TGlownyDrzewoTab::Zwin()
{
    // Turning updates off around collapseAll avoids repainting the tree for each item.
    TV->setUpdatesEnabled(false);
    TV->collapseAll();
    TV->setUpdatesEnabled(true);
}

void TGlownyDrzewoTab::Rozwin()
{
    // A mode 0 tree is first rebuilt as mode 1, the whole tree, so that expandAll reaches every
    // level.
    if (InfraTreeMode(TV) == 0) Build(1);
    TV->setUpdatesEnabled(false);
    TV->expandAll();
    TV->setUpdatesEnabled(true);
}
