// The device grid's context menu: copying a device, marking under the rights
// check, the INTRUX statistics page and locating the device on the tree.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyDrzewo.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "network/InfraKopia.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"
#include "tests/support/UrlRecorder.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <thread>

class GlownyMenuInfra : public MainWindowDesk
{
protected:
    // Clears the message-box answer set by a test and the messages recorded during it before the
    // base teardown, so neither carries into the next test.
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    // Uses EXPECT_NE because gtest's ASSERT macros only work in functions returning void; a failed
    // cast is reported and null is returned.
    TGlownyInfraTab* tab()
    {
        auto* t = qobject_cast<TGlownyInfraTab*>(form().TabInfrastruktura);
        EXPECT_NE(t, nullptr);
        return t;
    }
    // Fills every address column plus the name and function, so the copy tests can tell the
    // columns carried over from the ones left empty.
    int ap1()
    {
        return InsertRow(S(), "Infrastruktura",
                         {{"INF_NAZWA", "AP1"},
                          {"INF_IP", "10.0.0.1"},
                          {"INF_IP4", 1},
                          {"INF_MAC", "00:11:22:33:44:55"},
                          {"INF_MAC2", "00:11:22:33:44:56"},
                          {"INF_FUNKCJA", "sektor"}});
    }
    // Joins six columns with '|' so a whole row is compared in one EXPECT. concat_ws skips NULLs,
    // so the empty slots expected for the copy mean its addresses were stored as empty strings.
    QString row(int key)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral(
                "select concat_ws('|', INF_NAZWA, INF_IP, INF_MAC, INF_MAC2, INF_FUNKCJA, INF_IP4) from "
                "Infrastruktura where INF_INDEX=:p1"),
            {key});
    }
};

// The copy is made from the grid's current row, which is the only device once the grid is
// refreshed.
TEST_F(GlownyMenuInfra, CopyTakesAFreshKeyAndLeavesTheAddressesEmpty)
{
    const int source = ap1();
    // Without this re-read the grid would not hold the row just inserted, and the action would
    // have no device to copy.
    tab()->RefreshInfra();
    tab()->Kopiuj->trigger();
    // The copy's key is found as the largest one, since the table holds only the source and its
    // copy.
    const int copy = S()->GetQueryValueAsInteger(QStringLiteral("select max(INF_INDEX) from Infrastruktura"));
    ASSERT_NE(copy, source);
    // The name gets " (Kopia)" appended, IP and both MACs are blank, and the function "sektor" and
    // INF_IP4 = 1 are kept.
    EXPECT_EQ(row(copy), QStringLiteral("AP1 (Kopia)||||sektor|1"));
    EXPECT_EQ(row(source), QStringLiteral("AP1|10.0.0.1|00:11:22:33:44:55|00:11:22:33:44:56|sektor|1"));
    EXPECT_EQ(Data->QInfra->RecordCount(), 2) << "the grid re-read";
}

// Both copies run at once, one on a thread with its own second connection, and each must get its
// own new key.
TEST_F(GlownyMenuInfra, TwoWorkstationsCopyingAtOnceGetTwoRows)
{
    const int source = ap1();
    SecondConnection other(DatabaseName());
    int a = 0, b = 0;
    std::thread t([&] { b = CopyInfraDevice(other.session.get(), source); });
    a = CopyInfraDevice(S(), source);
    t.join();
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Infrastruktura where INF_NAZWA=:p1"),
                                    {QStringLiteral("AP1 (Kopia)")}),
        2);
    // Key 999 was never inserted, so it plays a device deleted before the copy; the result is 0,
    // not a new row.
    EXPECT_EQ(CopyInfraDevice(S(), 999), 0) << "a device gone meanwhile";
}

TEST_F(GlownyMenuInfra, MarkNeedsLevelFourAndIntruxStatisticsOpenThroughTheBrowser)
{
    // Every message box is answered with mrOk so warnings do not block the test; they are still
    // recorded.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    const int d = ap1();
    const int router = InsertRow(S(), "IntruxRouter", {{"INTRUX_NAZWA", "R1"}, {"INTRUX_IP", "192.168.5.1"}});
    // The update has no WHERE clause because only one device exists. It links the device to the
    // router whose IP becomes the statistics URL's host.
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_CZYDODACDOINTRUXA=1, INF_INDEXINTRUX=:p1"),
                   {router});
    tab()->RefreshInfra();
    // Menu items are found by caption because this menu's items are not reached through named
    // members here.
    const auto action = [this](const QString& caption) -> QAction* {
        for (QAction* a : tab()->PopupMenu2->actions())
            if (a->text() == caption) return a;
        return nullptr;
    };
    ASSERT_NE(action(QStringLiteral("Zaznacz")), nullptr);
    // A higher number means fewer rights: 5 is refused because marking needs level 4, and 1 below
    // passes.
    OperatorRightsLevel = 5;
    action(QStringLiteral("Zaznacz"))->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1) << "the rights warning";
    // With no WHERE clause this reads the only device's flag.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select INF_CZYZAZNACZONE from Infrastruktura")), 0);
    OperatorRightsLevel = 1;
    action(QStringLiteral("Zaznacz"))->trigger();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select INF_CZYZAZNACZONE from Infrastruktura")), 1);

    // Records the http URLs the program asks to open, so the statistics item is checked without a
    // browser.
    TUrlRecorder urls({QStringLiteral("http")});
    action(QStringLiteral("Statystyki Intruxa"))->trigger();
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_EQ(urls.Urls[0].toString(), QStringLiteral("http://192.168.5.1/account/stat.php?host=10.0.0.1"));
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_CZYDODACDOINTRUXA=0 where INF_INDEX=:p1"),
                   {d});
    // The grid is re-read so the item sees the cleared Intrux flag. The older recorded warning is
    // then dropped so only the new message is counted.
    tab()->RefreshInfra();
    TMD::ClearRecorded();
    action(QStringLiteral("Statystyki Intruxa"))->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Wskazane urządzenie nie jest dodane do Intruxa"));
}

TEST_F(GlownyMenuInfra, LocateOnTheTreeSelectsTheGridsDevice)
{
    const int root = InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", "Rdzeń"}});
    // INF_MIEJSCEPODLACZENIA points the leaf at the root, so the leaf sits under the root on the
    // tree.
    const int leaf =
        InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", "Liść"}, {"INF_MIEJSCEPODLACZENIA", root}});
    bringToFront();
    tab()->RefreshInfra();
    // Moves the grid cursor to the leaf; the locate item takes its device from the current grid
    // row.
    ASSERT_TRUE(Data->QInfra->Locate(QStringLiteral("INF_INDEX"), leaf));
    tab()->ZlokalizujNaDrzewie->trigger();
    auto* tree = qobject_cast<TGlownyDrzewoTab*>(form().TabDrzewo);
    EXPECT_EQ(form().PageControl1->currentWidget(), form().TabDrzewo);
    // Mode 1 is checked along with the selected key, so the tree must show the infrastructure as
    // well as select the leaf.
    EXPECT_EQ(InfraTreeMode(tree->TV), 1);
    EXPECT_EQ(InfraTreeNodeKey(tree->TV->currentItem()), leaf);
}

// "Opcje" pops the grid's menu up; the OLT item follows its setting.
TEST_F(GlownyMenuInfra, OptionsButtonPopsTheGridsMenuBelowItself)
{
    // One device keeps the grid non-empty when the menu pops up.
    ap1();
    bringToFront();
    form().PageControl1->setCurrentWidget(form().TabInfrastruktura);
    tab()->RefreshInfra();
    for (const bool olt : {false, true}) {
        // The GPON setting is written before each click so the OLT item's enabled state reflects
        // the value just set.
        WriteIniBool(0, QStringLiteral("GponAktywujOpcje"), olt);
        QTest::mouseClick(tab()->SpeedButtonEx13, Qt::LeftButton);
        // The popup becomes visible only after the event loop runs, so this waits up to 2000 ms
        // instead of checking right after the click.
        ASSERT_TRUE(QTest::qWaitFor([this] { return tab()->PopupMenu2->isVisible(); }, 2000));
        EXPECT_EQ(tab()->PokazStatusOlt->isEnabled(), olt);
        // Hidden so the next pass opens the menu anew and reads the setting again.
        tab()->PopupMenu2->hide();
    }
}
