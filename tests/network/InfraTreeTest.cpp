// The device tree on a tree widget of its own: what hangs where, the texts
// and pictures from the ping rows, the subscribers, the lazy mode against
// the complete one, and the selection kept across a rebuild.
#include "network/DrzewoInfraDane.h"
#include "network/forms/DrzewoInfra.h"

#include "core/MessageBox.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// "key:text:picture" of every node, children indented by two blanks.
QStringList Shape(const QTreeWidget* tree)
{
    // Walks depth first, so each child's line comes right after its parent's and before the
    // parent's next sibling; the key, text and picture of a node are joined by colons.
    QStringList out;
    // A std::function rather than a plain lambda, because the walk has to call itself for the
    // children.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* n, int depth) {
        out << QString(depth * 2, QLatin1Char(' ')) + QString::number(InfraTreeNodeKey(n)) +
                   QLatin1Char(':') + n->text(0) + QLatin1Char(':') +
                   n->data(0, kInfraTreePictureRole).toString();
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

} // namespace

class InfraTree : public DbTest
{
protected:
    // Each test starts from the upgraded schema. The message-box hook answers mrOk to whatever the
    // code under test shows, so no dialog waits for a click. The three widgets are children of
    // m_window, so showing the window later gives the tree a window that can hold focus.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        auto* box = new QVBoxLayout(&m_window);
        m_tree = new QTreeWidget(&m_window);
        m_users = new QCheckBox(QStringLiteral("Pokaż użytkowników"), &m_window);
        m_label = new QLabel(&m_window);
        box->addWidget(m_tree);
        box->addWidget(m_users);
        box->addWidget(m_label);
        // m_view bundles the tree, the subscriber check box and the timing label that
        // BuildInfraTree and the expand calls work on.
        m_view = {m_tree, m_users, m_label};
    }
    void TearDown() override
    {
        // The hook set in SetUp is cleared here so that it does not outlive this test.
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
    // Inserts an Infrastruktura row hung under parent and returns its key; the tests pass 0 for a
    // root and 1 in suspended to leave a device out.
    int device(const char* name, int parent, int suspended = 0)
    {
        return InsertRow(
            S(), "Infrastruktura",
            {{"INF_NAZWA", name}, {"INF_MIEJSCEPODLACZENIA", parent}, {"INF_CZYZAWIESZONE", suspended}});
    }
    void ping(int dev, int time, const char* status)
    {
        InsertRow(S(), "PingInfra", {{"PI_INDEXINFRA", dev}, {"PI_CZAS", time}, {"PI_STATUS", status}});
    }
    int user(const char* surname, const char* name)
    {
        // Static, so customer numbers keep growing across all tests of one run and never repeat.
        static int no = 0;
        return InsertRow(S(), "Userdb", {{"U_NRKLIENTA", ++no}, {"U_NAZWISKO", surname}, {"U_IMIE", name}});
    }
    // Links one MAC row of owner to device dev; three rows for one owner still give a single
    // subscriber node.
    void mac(int owner, int dev, int suspended = 0)
    {
        InsertRow(
            S(), "Mac",
            {{"M_INDEXUSER", owner}, {"M_INDEXMIEJSCEPODLACZENIA", dev}, {"M_CZYZAWIESZONE", suspended}});
    }
    // Expands one placeholder at a time and restarts the walk, because expanding changes the tree
    // under the iterator. It stops only after a full pass expands nothing, so placeholders that an
    // expansion itself added are opened too.
    void expandAll()
    {
        for (bool again = true; again;) {
            again = false;
            for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
                if (ExpandInfraTreePlaceholder(m_view, *it)) {
                    again = true;
                    break;
                }
        }
    }

    QWidget m_window;
    QTreeWidget* m_tree = nullptr;
    QCheckBox* m_users = nullptr;
    QLabel* m_label = nullptr;
    TInfraTreeView m_view;
};

// The text carries the time in parentheses only with a ping row and a time of zero or more: {12,
// "Up"} gives "(12) R", {-1, "Down"} and a missing row give plain "R". A status outside the listed
// ones still shows its time, here "(5) R", and gets picture -1.
TEST_F(InfraTree, TextsAndPicturesFollowThePingRows)
{
    const struct
    {
        int time;
        const char* status; // nullptr: no ping row
        const char* text;
        int picture;
    } cases[] = {
        {12, "Up", "(12) R", 0}, {0, "Up", "(0) R", 0}, {-1, "Down", "R", 2}, {-3, "U?", "R", 1},
        {-3, "Skip", "R", 3},    {-2, "Err", "R", 4},   {0, nullptr, "R", 3}, {5, "dziwny", "(5) R", -1},
    };
    for (const auto& c : cases) {
        TInfraTreeDevice d;
        d.Name = QStringLiteral("R");
        d.HasPing = c.status != nullptr;
        // fromLatin1 of nullptr yields an empty string, so the case without a ping row still
        // builds a device.
        d.Status = QString::fromLatin1(c.status);
        d.Time = c.time;
        EXPECT_EQ(InfraTreeNodeText(d), QLatin1String(c.text)) << c.status;
        EXPECT_EQ(InfraTreePicture(d), c.picture) << c.status;
    }
    TInfraTreeUser u{1, 2, QStringLiteral("Brzęczyszczykiewicz Grzegorz Kazimierz")};
    // The subscriber text is cut to 25 characters: the 19 of the surname, one blank and "Grzeg".
    EXPECT_EQ(InfraTreeUserText(u), QStringLiteral("Brzęczyszczykiewicz Grzeg"));
}

TEST_F(InfraTree, CompleteTreeHangsDevicesUnderTheirParentsAndLeavesSuspendedBranchesOut)
{
    // "Wyłączony" is suspended, so it and "Pod wyłączonym" below it are missing from the shape;
    // "Sierota" points at key 9999, which no row has, and is missing as well.
    const int core = device("Rdzeń", 0);
    const int ap = device("AP Rynek", core);
    const int off = device("Wyłączony", core, 1);
    device("Pod wyłączonym", off);
    const int cpe = device("CPE", ap);
    device("Sierota", 9999); // its parent does not exist
    ping(core, 12, "Up");
    ping(ap, -1, "Down");
    // Mode 1 builds the whole tree at once; the lazy test below uses mode 0.
    BuildInfraTree(m_view, 1);
    EXPECT_EQ(Shape(m_tree), (QStringList{QString::number(core) + ":(12) Rdzeń:0",
                                          "  " + QString::number(ap) + ":AP Rynek:2",
                                          "    " + QString::number(cpe) + ":CPE:3"}));
    EXPECT_EQ(InfraTreeMode(m_tree), 1);
    // The label shows the build time ending in " ms", and the same text is stored in LogTemp under
    // TV1, read back here to compare.
    EXPECT_TRUE(m_label->text().endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select LT_WARTOSC from LogTemp where LT_NAZWA=:p1"),
                                         {QStringLiteral("TV1")}),
              m_label->text());
}

TEST_F(InfraTree, SubscribersShownOncePerOwnerUnderEachDeviceBelowARoot)
{
    const int core = device("Rdzeń", 0);
    const int ap = device("AP", core);
    const int kowalski = user("Kowalski", "Jan");
    const int nowak = user("Nowak", "Anna");
    for (int i = 0; i < 3; ++i)
        mac(kowalski, ap);
    mac(nowak, ap, 1); // suspended: left out
    mac(nowak, core);  // on a root: the tree shows subscribers from the first level down
    m_users->setChecked(true);
    BuildInfraTree(m_view, 1);
    // Kowalski's three MACs on AP give one node, keyed by the negated user key so it cannot be
    // mistaken for a device key.
    EXPECT_EQ(Shape(m_tree),
              (QStringList{QString::number(core) + ":Rdzeń:3", "  " + QString::number(ap) + ":AP:3",
                           "    " + QString::number(-kowalski) + ":Kowalski Jan:6"}));
    m_users->setChecked(false);
    BuildInfraTree(m_view, 1);
    // With the box unchecked only the two device nodes remain.
    EXPECT_EQ(Shape(m_tree).size(), 2);
}

TEST_F(InfraTree, ExpandingEveryPlaceholderOfTheLazyTreeGivesTheCompleteTree)
{
    const int a = device("A", 0);
    const int b = device("B", 0);
    device("A1", a);
    const int a2 = device("A2", a);
    device("A2x", a2);
    device("B1", b);
    const int c = device("C", 0);
    const int owner = user("Lis", "Ewa");
    mac(owner, a2);
    m_users->setChecked(true);
    BuildInfraTree(m_view, 1);
    const QStringList complete = Shape(m_tree);
    // The lazy build shows only roots; A and B each get one placeholder child "0:0:-1" (key 0,
    // text "0", picture -1), while C, having no children, gets none.
    BuildInfraTree(m_view, 0);
    EXPECT_EQ(InfraTreeMode(m_tree), 0);
    EXPECT_EQ(Shape(m_tree),
              (QStringList{QString::number(a) + ":A:3", "  0:0:-1", QString::number(b) + ":B:3", "  0:0:-1",
                           QString::number(c) + ":C:3"}));
    expandAll();
    EXPECT_EQ(Shape(m_tree), complete);
    // A node without a placeholder is left alone.
    EXPECT_FALSE(ExpandInfraTreePlaceholder(m_view, m_tree->topLevelItem(0)));
    // Filling C directly in mode 1 adds nothing, since no device names C as its parent.
    AddInfraTreeChildren(m_view, m_tree->topLevelItem(2), c, 1);
    EXPECT_EQ(m_tree->topLevelItem(2)->childCount(), 0) << "nothing hangs on C";
}

TEST_F(InfraTree, SelectedDeviceStaysSelectedAcrossARebuild)
{
    const int a = device("A", 0);
    const int a1 = device("A1", a);
    const int b = device("B", 0);
    SelectInfraTreeNode(m_tree, a1);
    EXPECT_EQ(m_tree->currentItem(), nullptr) << "a hidden tree cannot take the focus";
    m_window.show();
    m_window.activateWindow();
    // Selecting needs an active window; otherwise the tree cannot take focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    BuildInfraTree(m_view, 1);
    SelectInfraTreeNode(m_tree, a1);
    ASSERT_EQ(InfraTreeNodeKey(m_tree->currentItem()), a1);
    ASSERT_TRUE(m_tree->hasFocus());
    // The rebuild replaces the items, so the current item checked next is a new item that carries
    // a1's key.
    BuildInfraTree(m_view, 1);
    ASSERT_NE(m_tree->currentItem(), nullptr);
    EXPECT_EQ(InfraTreeNodeKey(m_tree->currentItem()), a1);
    EXPECT_TRUE(m_tree->currentItem()->isSelected());
    SelectInfraTreeNode(m_tree, 0);
    EXPECT_EQ(InfraTreeNodeKey(m_tree->currentItem()), a1) << "key 0 selects nothing";
    SelectInfraTreeNode(m_tree, b);
    EXPECT_EQ(InfraTreeNodeKey(m_tree->currentItem()), b);
}

TEST_F(InfraTree, WithoutANamedActiveDeviceTheTreeIsOnlyCleared)
{
    // A device without a name and a suspended one are the only rows, so nothing qualifies: the old
    // item is removed, yet the label keeps "x", because no timing is written when nothing is
    // built.
    device("", 0);
    device("Wyłączony", 0, 1);
    new QTreeWidgetItem(m_tree, {QStringLiteral("stary")});
    m_label->setText(QStringLiteral("x"));
    BuildInfraTree(m_view, 1);
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    EXPECT_EQ(m_label->text(), QStringLiteral("x"));
}
