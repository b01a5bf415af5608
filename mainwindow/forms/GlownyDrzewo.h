#pragma once
// The main window's tab "Drzewo": the device tree (network/DrzewoInfra) with
// its buttons, its menu, lazy loading on expansion and moving a device under
// another one by dragging it. The tree's build is network's; the tab adds
// the commands and the dragging.
#include "network/forms/DrzewoInfra.h"

#include <QTreeWidget>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;

// The tree view TV: a drag starts on a device node only and may end on
// another device that is not the dragged one or below it; the drop stores
// the new parent at once. The pointer near the top or bottom edge scrolls.
class TInfraTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TInfraTreeWidget(QWidget* parent = nullptr);

    // The view the tree functions work on (set by the tab).
    TInfraTreeView View;
    // The node being dragged; null outside a drag from this tree.
    QTreeWidgetItem* Dragged() const { return m_dragged; }
    // Takes Node as dragged (startDrag does this for a real drag; tests too).
    void BeginDrag(QTreeWidgetItem* node);
    // Whether the dragged node may go under Target.
    bool CanDropOn(const QTreeWidgetItem* target) const;
    // Moves the dragged node under Target and stores the new parent.
    void DropOn(QTreeWidgetItem* target);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QTreeWidgetItem* m_dragged = nullptr;
};

class TGlownyDrzewoTab : public QWidget
{
    Q_OBJECT
public:
    explicit TGlownyDrzewoTab(QWidget* parent = nullptr);

    TInfraTreeWidget* TV = nullptr;
    QCheckBox* CheckBox13 = nullptr; // "Pokaż użytkowników"
    QToolButton *SpeedButtonEx39 = nullptr, *SpeedButtonEx38 = nullptr, *SpeedButtonEx37 = nullptr,
                *SpeedButtonEx46 = nullptr, *SpeedButtonEx48 = nullptr, *SpeedButtonEx15 = nullptr,
                *SpeedButtonEx41 = nullptr, *SpeedButtonEx42 = nullptr, *SpeedButtonEx43 = nullptr;
    QMenu* TVPopupMenu = nullptr;
    // The main window's label for the build's time.
    void SetTimeLabel(QLabel* label) { TV->View.TimeLabel = label; }

    // The selected node's key (0 for none).
    int SelectedId() const;
    // BuildInfraTree on the tab's tree.
    void Build(int mode);
    // After a device changed elsewhere: rebuilt in Mode when already built
    // (a tree not shown yet builds at its first show).
    void Rebuild(int mode);
    // "Zlokalizuj na Drzewie infrastruktury": this tab, the whole tree, the device selected.
    void Locate(int infIndex);

    void Edytuj();
    void Polacz();
    void SmokePing();
    void Putty();
    void ListaUrzadzen();
    void Odswiez();
    void Zwin();
    void Rozwin();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QToolButton* button(const char* name, const QString& caption, void (TGlownyDrzewoTab::*handler)());
    void guarded(const std::function<void()>& handler);
    // The selected device for the device commands; 0 without one.
    int selectedDevice() const;
};

// The device editor on a device; true when it saved (an editor that cannot
// tell counts as saved). Unset: the missing-part error and false.
bool EditInfraDeviceSaved(int infIndex);
