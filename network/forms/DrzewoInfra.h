#pragma once
// The device tree: every device under the device it is connected to, its
// picture the last ping's result, optionally with the subscribers connected
// to it. The main window's tab "Drzewo" owns the tree widget, the check box
// "Pokaż użytkowników" and the timing label and passes them in; the tab adds
// the buttons, menus and dragging.
//
// Node data (Qt::UserRole of column 0): the key, > 0 a device (INF_INDEX),
// < 0 a subscriber (minus U_INDEX), 0 the placeholder child "0" of a device
// whose children are not loaded yet. The tree's mode (property
// kInfraTreeModeProperty): 0 lazy (children loaded when a node is expanded),
// 1 complete.
#include <QString>
#include <functional>

class QAbstractButton;
class QIcon;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

inline constexpr char kInfraTreeModeProperty[] = "InfraTreeMode";
// The picture number of a node (InfraTreePicture), Qt::UserRole + 1.
constexpr int kInfraTreePictureRole = 0x0100 + 1;

struct TInfraTreeView
{
    QTreeWidget* Tree = nullptr;
    QAbstractButton* ShowUsers = nullptr; // "Pokaż użytkowników"; none: no subscribers
    QLabel* TimeLabel = nullptr;          // the build's "#0 ms"; none: not shown
    bool UsersShown() const;
};

// Rebuilds the whole tree in mode 0 or 1; keeps the selected device when the
// tree had the focus. Without an active named device the tree is only cleared.
void BuildInfraTree(const TInfraTreeView& view, int mode);
// Adds the devices connected to ParentIndex under ParentNode, all the way
// down (and their subscribers when shown). Top 1: the tree is hidden and
// locked meanwhile. Nothing is touched when no device hangs there.
void AddInfraTreeChildren(const TInfraTreeView& view, QTreeWidgetItem* parentNode, int parentIndex, int top);
// Adds one node per subscriber with a device on DeviceIndex.
void AddInfraTreeUsers(const TInfraTreeView& view, QTreeWidgetItem* parentNode, int deviceIndex, int top);
// Focuses the tree and selects the first node with that key; nothing for key
// 0 or a tree that cannot take the focus.
void SelectInfraTreeNode(QTreeWidget* tree, int deviceIndex);

// The key of a node (0 for none).
int InfraTreeNodeKey(const QTreeWidgetItem* node);
// The mode of the last build (0 before any).
int InfraTreeMode(const QTreeWidget* tree);
// Loads the children of a node that still holds its placeholder (the tab's
// expansion and drop target); true when it held one.
bool ExpandInfraTreePlaceholder(const TInfraTreeView& view, QTreeWidgetItem* node);
// The pictures of the tree by number (0 Up, 1 U?, 2 Down, 3 Skip or none, 4 Err, 6 subscriber).
QIcon InfraTreeIcon(int picture);

// The main window's tree rebuilt in a mode after a device was changed
// elsewhere; the tab "Drzewo" sets it. Unset: nothing happens.
std::function<void(int mode)>& MainInfraTreeRebuild();
