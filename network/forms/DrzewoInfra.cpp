/*
 * Builds the infrastructure tree widget from the rows returned by ReadInfraTreeDevices and
 * ReadInfraTreeUsers. TTreeRows indexes the devices by their parent, and AddSubtree walks that
 * index recursively to create the nodes. BuildInfraTree builds either the whole tree (mode 1) or
 * only the top-level devices, each with a placeholder child "0" (mode 0).
 * ExpandInfraTreePlaceholder later swaps that placeholder for the full subtree. TTreeLock hides
 * and freezes the tree during bulk inserts, and icons are painted once per picture number and then
 * cached.
 */
#include "network/forms/DrzewoInfra.h"

#include "core/ActivityLog.h"
#include "network/DrzewoInfraDane.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <optional>

namespace {

// Hidden and without painting while nodes are added, so the tree paints once.
class TTreeLock
{
public:
    // Records whether the tree was already hidden, so the destructor does not show a tree that
    // someone else hid.
    explicit TTreeLock(QTreeWidget* tree) : m_tree(tree), m_wasHidden(tree->isHidden())
    {
        m_tree->setUpdatesEnabled(false);
        if (!m_wasHidden) m_tree->hide();
    }
    ~TTreeLock()
    {
        if (!m_wasHidden) m_tree->show();
        m_tree->setUpdatesEnabled(true);
    }
    TTreeLock(const TTreeLock&) = delete;
    TTreeLock& operator=(const TTreeLock&) = delete;

private:
    QTreeWidget* m_tree;
    bool m_wasHidden;
};

// The devices and subscribers of one read, by the device they hang on.
struct TTreeRows
{
    std::vector<TInfraTreeDevice> devices;
    // Top-level devices hang under parent 0. Within a parent the positions keep the order of
    // ReadInfraTreeDevices.
    QHash<int, QList<int>> children; // parent -> positions in devices, by name
    QHash<int, QList<TInfraTreeUser>> users;
    bool withUsers = false;

    // Devices are read and indexed in the constructor; subscribers are read only by readUsers.
    explicit TTreeRows(bool showUsers) : devices(ReadInfraTreeDevices()), withUsers(showUsers)
    {
        for (int i = 0; i < int(devices.size()); ++i)
            children[devices[size_t(i)].Parent].append(i);
    }
    void readUsers()
    {
        // Subscribers are grouped by device, and none are read when they are not shown.
        if (!withUsers) return;
        for (TInfraTreeUser& u : ReadInfraTreeUsers(-1))
            users[u.Device].append(std::move(u));
    }
};

QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, int key,
                         int picture)
{
    // A null parent attaches the node to the tree's top level.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, text);
    node->setData(0, Qt::UserRole, key);
    node->setData(0, kInfraTreePictureRole, picture);
    // A negative picture, such as the placeholder's -1, leaves the node without an icon.
    if (picture >= 0) node->setIcon(0, InfraTreeIcon(picture));
    return node;
}

QTreeWidgetItem* DeviceNode(QTreeWidgetItem* parent, QTreeWidget* tree, const TInfraTreeDevice& d)
{
    return NewNode(parent, tree, InfraTreeNodeText(d), d.Index, InfraTreePicture(d));
}

void UserNodes(QTreeWidgetItem* parent, const QList<TInfraTreeUser>& users)
{
    for (const TInfraTreeUser& u : users)
        NewNode(parent, nullptr, InfraTreeUserText(u), -u.UserIndex, kInfraTreeUserPicture);
}

// The devices under parentIndex and everything below them; the subscribers
// of each device added under it after its devices.
void AddSubtree(TTreeRows& rows, QTreeWidgetItem* parentNode, int parentIndex)
{
    for (int i : rows.children.value(parentIndex)) {
        const TInfraTreeDevice& d = rows.devices[size_t(i)];
        QTreeWidgetItem* node = DeviceNode(parentNode, nullptr, d);
        // Child devices are added before the device's own subscribers, so subscribers come last
        // under each node.
        if (rows.children.contains(d.Index)) AddSubtree(rows, node, d.Index);
        // A device whose user count is 0 gets no subscriber nodes, even when subscribers are
        // shown.
        if (rows.withUsers && d.Users > 0) UserNodes(node, rows.users.value(d.Index));
    }
}

QPixmap Picture(int picture)
{
    // A 16×16 transparent pixmap, so only the drawn shape shows.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture == kInfraTreeUserPicture) { // a person: head and shoulders
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
        return pm;
    }
    struct
    {
        QColor fill;
        const char* mark;
    } const looks[] = {{QColor(40, 170, 40), "\u2191"},
                       {QColor(235, 190, 0), "?"},
                       {QColor(210, 30, 30), "\u2193"},
                       {QColor(165, 165, 165), "-"},
                       {QColor(255, 128, 0), "!"}};
    // InfraTreeIcon lets through only pictures 0 to 4 and the subscriber picture, which returned
    // earlier, so the index stays inside looks.
    const auto& look = looks[picture];
    p.setPen(QPen(look.fill.darker(150), 1));
    p.setBrush(look.fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QString::fromUtf8(look.mark));
    return pm;
}

} // namespace

bool TInfraTreeView::UsersShown() const
{
    // No check box means subscribers are not shown.
    return ShowUsers && ShowUsers->isChecked();
}

QIcon InfraTreeIcon(int picture)
{
    // A function-local cache: each picture number is painted once and then reused.
    static QHash<int, QIcon> cache;
    // A negative picture, 5, or anything above the subscriber picture gives a null icon.
    if (picture < 0 || picture == 5 || picture > kInfraTreeUserPicture) return {};
    auto it = cache.find(picture);
    if (it == cache.end()) it = cache.insert(picture, QIcon(Picture(picture)));
    return *it;
}

int InfraTreeNodeKey(const QTreeWidgetItem* node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : 0;
}

int InfraTreeMode(const QTreeWidget* tree)
{
    return tree->property(kInfraTreeModeProperty).toInt();
}

void BuildInfraTree(const TInfraTreeView& view, int mode)
{
    QTreeWidget* tree = view.Tree;
    if (!InfraTreeHasDevices()) {
        tree->clear();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // The current device is remembered only while the tree has the focus; otherwise the key is 0,
    // which SelectInfraTreeNode ignores.
    const int remembered = tree->hasFocus() ? InfraTreeNodeKey(tree->currentItem()) : 0;
    {
        TTreeLock lock(tree);
        tree->clear();
        // The mode is stored on the widget so InfraTreeMode can report it later.
        tree->setProperty(kInfraTreeModeProperty, mode);
        TTreeRows rows(view.UsersShown());
        // Subscribers are read only in mode 1; in mode 0 they are read when a node is expanded.
        if (mode == 1) rows.readUsers();
        for (int i : rows.children.value(0)) {
            const TInfraTreeDevice& d = rows.devices[size_t(i)];
            QTreeWidgetItem* node = DeviceNode(nullptr, tree, d);
            // A device with no children gets no placeholder, so it shows no expand arrow.
            if (!rows.children.contains(d.Index)) continue;
            if (mode == 1)
                AddSubtree(rows, node, d.Index);
            else
                NewNode(node, nullptr, QStringLiteral("0"), 0, -1);
        }
    }
    // Runs after the lock has gone out of scope, so the tree is visible again when
    // SelectInfraTreeNode checks isVisible.
    SelectInfraTreeNode(tree, remembered);
    const QString text = QString::number(elapsed.elapsed()) + QStringLiteral(" ms");
    if (view.TimeLabel) view.TimeLabel->setText(text);
    // The build time is logged under "TV0" or "TV1" according to the mode.
    LogTempInsert(QStringLiteral("TV") + QString::number(mode), text);
}

void AddInfraTreeChildren(const TInfraTreeView& view, QTreeWidgetItem* parentNode, int parentIndex, int top)
{
    // Each call reads all the devices again to find the subtree.
    TTreeRows rows(view.UsersShown());
    // Returns before subscribers are read when nothing hangs under parentIndex.
    if (!rows.children.contains(parentIndex)) return;
    rows.readUsers();
    std::optional<TTreeLock> lock;
    // The lock exists only for top 1 and is released when the function returns.
    if (top == 1) lock.emplace(view.Tree);
    AddSubtree(rows, parentNode, parentIndex);
}

void AddInfraTreeUsers(const TInfraTreeView& view, QTreeWidgetItem* parentNode, int deviceIndex, int top)
{
    const std::vector<TInfraTreeUser> users = ReadInfraTreeUsers(deviceIndex);
    if (users.empty()) return;
    std::optional<TTreeLock> lock;
    if (top == 1) lock.emplace(view.Tree);
    // UserNodes takes a QList, so the vector is copied into one.
    UserNodes(parentNode, QList<TInfraTreeUser>(users.begin(), users.end()));
}

bool ExpandInfraTreePlaceholder(const TInfraTreeView& view, QTreeWidgetItem* node)
{
    // A node counts as unloaded only when it has exactly one child and that child's key is 0.
    if (!node || node->childCount() != 1 || InfraTreeNodeKey(node->child(0)) != 0) return false;
    // takeChild detaches the placeholder, and delete frees it.
    delete node->takeChild(0);
    AddInfraTreeChildren(view, node, InfraTreeNodeKey(node), 1);
    return true;
}

void SelectInfraTreeNode(QTreeWidget* tree, int deviceIndex)
{
    // Key 0, or a tree that is hidden, disabled or cannot take the focus, leaves the selection
    // alone.
    if (deviceIndex == 0 || !tree->isVisible() || !tree->isEnabled() || tree->focusPolicy() == Qt::NoFocus)
        return;
    tree->setFocus();
    // Walks the tree in pre-order and stops at the first node with the key; children not loaded
    // yet in mode 0 are not searched.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (InfraTreeNodeKey(*it) != deviceIndex) continue;
        tree->setCurrentItem(*it);
        tree->scrollToItem(*it);
        return;
    }
}

std::function<void(int mode)>& MainInfraTreeRebuild()
{
    // A single static instance shared by every caller; it stays empty until the tab assigns it.
    static std::function<void(int)> rebuild;
    return rebuild;
}
