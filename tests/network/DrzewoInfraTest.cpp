// The main window's tab "Drzewo": the lazy first build and expansion, the
// buttons, subscribers, editing from the tree and moving a device by dragging
// it (the drag's events sent to the tree as Qt sends them).
#include "mainwindow/forms/GlownyDrzewo.h"

#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

// The fixture inserts devices whose parent 0 makes them top-level, and finds tree nodes by key: a
// device's index, a subscriber's negative user index, or 0 for the placeholder of a branch not yet
// loaded.
class DrzewoInfra : public MainWindowDesk
{
protected:
    void TearDown() override
    {
        // The editor hook is global, so it is reset here to keep a test's lambda from outliving
        // its captures.
        MainWindowHooks().editInfraDevice = nullptr;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    int device(const char* name, int parent)
    {
        return InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", name}, {"INF_MIEJSCEPODLACZENIA", parent}});
    }
    TGlownyDrzewoTab* tab()
    {
        auto* t = qobject_cast<TGlownyDrzewoTab*>(form().TabDrzewo);
        // EXPECT instead of ASSERT because ASSERT cannot be used in a function that returns a
        // value; a tab of the wrong type is reported and null is returned.
        EXPECT_NE(t, nullptr);
        return t;
    }
    void showTab()
    {
        form().PageControl1->setCurrentWidget(form().TabDrzewo);
        // The events let the tab's show handling run, which is what builds the tree the first
        // time.
        QApplication::processEvents();
    }
    QTreeWidgetItem* node(int key)
    {
        // The iterator visits collapsed items too, so a node is found whether or not its branch is
        // open; the result is null when no node has the key.
        for (QTreeWidgetItemIterator it(tab()->TV); *it; ++it)
            if (InfraTreeNodeKey(*it) == key) return *it;
        return nullptr;
    }
    int parentOf(int dev)
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select INF_MIEJSCEPODLACZENIA from Infrastruktura where INF_INDEX=:p1"), {dev});
    }
    // A drag of Dragged over Target and, when accepted, the drop: the events
    // the tree gets from Qt's drag.
    bool drag(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
    {
        TInfraTreeWidget* tv = tab()->TV;
        // A node outside the viewport has an empty rectangle, so the tree is scrolled and laid out
        // before the drop point is taken.
        tv->scrollToItem(target);
        QApplication::processEvents(); // the tree lays its nodes out
        const QPoint at = tv->visualItemRect(target).center();
        // No real drag is started, so the dragged node is handed to the tree directly before the
        // events arrive.
        tv->BeginDrag(dragged);
        QMimeData mime;
        // The item-model mime type is set, with empty data, because the tree only takes drags of
        // that type.
        mime.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tv->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tv->viewport(), &move);
        // A refused move means the tree rejects that target; no drop is sent then, so nothing can
        // be stored.
        if (!move.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tv->viewport(), &drop);
        return drop.isAccepted();
    }
    void grab(const QString& name)
    {
        const QString dir = TestOutputDir(QStringLiteral("drzewo"));
        QDir().mkpath(dir);
        // The screenshots go to the test output directory so the tree can be looked at after the
        // run.
        form().grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_F(DrzewoInfra, FirstShowBuildsLazilyAndExpandingLoadsTheChildren)
{
    const int core = device("Rdzeń", 0);
    const int ap = device("AP", core);
    device("CPE", ap);
    // The window's timers refresh the label the tree writes its time into.
    for (QTimer* t : form().findChildren<QTimer*>())
        t->stop();
    EXPECT_EQ(tab()->TV->topLevelItemCount(), 0) << "nothing built before the tab shows";
    showTab();
    ASSERT_EQ(tab()->TV->topLevelItemCount(), 1);
    // Mode 0 is the lazy build: the root holds only a placeholder (key 0) until it is expanded,
    // and expanding replaces it with the real child and that child's whole branch.
    EXPECT_EQ(InfraTreeMode(tab()->TV), 0);
    QTreeWidgetItem* root = tab()->TV->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(InfraTreeNodeKey(root->child(0)), 0) << "the placeholder";
    EXPECT_TRUE(form().Label1->text().endsWith(QStringLiteral(" ms")));
    tab()->TV->expandItem(root);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(InfraTreeNodeKey(root->child(0)), ap);
    EXPECT_EQ(root->child(0)->childCount(), 1) << "the whole branch below";
    grab(QStringLiteral("drzewo-leniwe"));
}

TEST_F(DrzewoInfra, DragRefusedOntoItsOwnBranchOrASubscriberAndStoredOnADevice)
{
    const int a = device("A", 0);
    const int a1 = device("A1", a);
    const int a11 = device("A11", a1);
    const int b = device("B", 0);
    const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "Lis"}, {"U_IMIE", "Ewa"}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", user}, {"M_INDEXMIEJSCEPODLACZENIA", a11}});
    form();
    showTab();
    // The click is 6 pixels from the left edge so it hits the box itself; once it is checked, the
    // tree also shows subscribers, so node(-user) exists after expanding all.
    QTest::mouseClick(tab()->CheckBox13, Qt::LeftButton, {}, QPoint(6, tab()->CheckBox13->height() / 2));
    QTest::mouseClick(tab()->SpeedButtonEx43, Qt::LeftButton); // "Rozwiń"
    ASSERT_NE(node(-user), nullptr);
    // Four refused cases: onto its own descendant, onto itself, onto a subscriber, and moving a
    // subscriber; the parent in the database stays a.
    EXPECT_FALSE(drag(node(a), node(a11))) << "onto its own descendant";
    EXPECT_FALSE(drag(node(a), node(a))) << "onto itself";
    EXPECT_FALSE(drag(node(a1), node(-user))) << "onto a subscriber";
    EXPECT_FALSE(drag(node(-user), node(b))) << "a subscriber does not move";
    EXPECT_EQ(parentOf(a1), a);

    // An accepted drop is written to the database and moves the node at once; after "Odśwież"
    // rebuilds the tree from the database, the node is still under b and a is empty.
    EXPECT_TRUE(drag(node(a1), node(b)));
    EXPECT_EQ(parentOf(a1), b) << "stored at once";
    EXPECT_EQ(node(a1)->parent(), node(b));
    QTest::mouseClick(tab()->SpeedButtonEx41, Qt::LeftButton); // "Odśwież"
    ASSERT_NE(node(a1), nullptr);
    EXPECT_EQ(InfraTreeNodeKey(node(a1)->parent()), b);
    EXPECT_EQ(node(a)->childCount(), 0);
    grab(QStringLiteral("drzewo-po-przeniesieniu"));
}

TEST_F(DrzewoInfra, DropOnALazyNodeLoadsItsChildrenFirst)
{
    const int a = device("A", 0);
    const int b = device("B", 0);
    const int b1 = device("B1", b);
    form();
    showTab();
    // B has not been expanded, so its only child is the placeholder; the drop must load B1 first,
    // which is why B1 comes before the dropped node and no placeholder is left.
    ASSERT_EQ(InfraTreeNodeKey(node(b)->child(0)), 0);
    EXPECT_TRUE(drag(node(a), node(b)));
    QStringList under;
    for (int i = 0; i < node(b)->childCount(); ++i)
        under << QString::number(InfraTreeNodeKey(node(b)->child(i)));
    EXPECT_EQ(under, (QStringList{QString::number(b1), QString::number(a)}));
    EXPECT_EQ(parentOf(a), b);
}

TEST_F(DrzewoInfra, ExpandAllBuildsTheWholeTreeAndRefreshKeepsTheMode)
{
    const int a = device("A", 0);
    device("A1", a);
    form();
    showTab();
    EXPECT_EQ(InfraTreeMode(tab()->TV), 0);
    QTest::mouseClick(tab()->SpeedButtonEx43, Qt::LeftButton);
    // "Rozwiń" switches the tree to mode 1 (built whole), and "Odśwież" rebuilds it in that same
    // mode instead of going back to lazy.
    EXPECT_EQ(InfraTreeMode(tab()->TV), 1);
    EXPECT_TRUE(node(a)->isExpanded());
    QTest::mouseClick(tab()->SpeedButtonEx41, Qt::LeftButton);
    EXPECT_EQ(InfraTreeMode(tab()->TV), 1);
    QTest::mouseClick(tab()->SpeedButtonEx42, Qt::LeftButton); // "Zwiń"
    EXPECT_FALSE(node(a)->isExpanded());
}

TEST_F(DrzewoInfra, EditOpensTheCardOfASubscriberOrTheDeviceEditorAndNothingWithoutASelection)
{
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    const int a = device("A", 0);
    const int a1 = device("A1", a);
    const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "Lis"}, {"U_IMIE", "Ewa"}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", user}, {"M_INDEXMIEJSCEPODLACZENIA", a1}});
    QList<int> edited;
    MainWindowHooks().editInfraDevice = [&edited](int d) {
        edited << d;
        return true;
    };
    form();
    showTab();
    bringToFront();
    // With no current item, neither button opens an editor, a card or a message box.
    tab()->TV->setCurrentItem(nullptr);
    QTest::mouseClick(tab()->SpeedButtonEx39, Qt::LeftButton);
    QTest::mouseClick(tab()->SpeedButtonEx38, Qt::LeftButton);
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << "no selection: nothing";

    tab()->CheckBox13->setChecked(true);
    tab()->Rozwin();
    tab()->TV->setCurrentItem(node(a1));
    QTest::mouseClick(tab()->SpeedButtonEx39, Qt::LeftButton);
    // The editor hook returning true makes the tree rebuild; it keeps mode 1 and selects the
    // edited device again.
    EXPECT_EQ(edited, QList<int>{a1});
    EXPECT_EQ(InfraTreeMode(tab()->TV), 1) << "rebuilt in its mode";
    EXPECT_EQ(InfraTreeNodeKey(tab()->TV->currentItem()), a1);

    int shownCard = 0, tries = 0;
    // The subscriber card is modal, so the click below does not return until the card closes; this
    // timer polls every 20 ms, for at most 200 tries, for the card, records its UserIndex and
    // rejects it so the click can return.
    std::function<void()> closeCard = [&] {
        if (auto* card = qobject_cast<TFormUser*>(QApplication::activeModalWidget())) {
            shownCard = card->UserIndex;
            card->reject();
        } else if (++tries < 200) {
            QTimer::singleShot(20, closeCard);
        }
    };
    QTimer::singleShot(0, closeCard);
    tab()->TV->setCurrentItem(node(-user));
    QTest::mouseClick(tab()->SpeedButtonEx39, Qt::LeftButton);
    EXPECT_EQ(shownCard, user);
}
