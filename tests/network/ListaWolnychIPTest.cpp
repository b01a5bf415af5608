// The free IP list: the host range of a network against the addresses the
// devices hold, and the window the device editors pick from.
#include "network/forms/ListaWolnychIP.h"
#include "network/ListaWolnychIPDane.h"

#include "core/MessageBox.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// A /30 has two hosts, a host address stands for its network, and /31 or /32 give none. An empty
// prefix, an address of three octets and prefix 33 all give an empty list.
TEST(ListaWolnychIPRange, HostsOfTheNetworkNotInUse)
{
    const QSet<QString> none;
    const struct
    {
        const char *ip, *prefix;
        QStringList hosts;
    } cases[] = {
        {"10.0.0.0", "30", {"10.0.0.1", "10.0.0.2"}},
        {"10.0.0.2", "30", {"10.0.0.1", "10.0.0.2"}}, // a host address names its network
        {"10.0.0.0", "31", {}},
        {"10.0.0.0", "32", {}},
        {"10.0.0.0", "", {}},
        {"10.0.0", "24", {}},
        {"10.0.0.0", "33", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeHostAddresses(QLatin1String(c.ip), QLatin1String(c.prefix), none), c.hosts)
            << c.ip << "/" << c.prefix;
    const QStringList c29 =
        FreeHostAddresses(QStringLiteral("192.168.1.8"), QStringLiteral("29"),
                          {QStringLiteral("192.168.1.9"), QStringLiteral("192.168.1.12")});
    EXPECT_EQ(c29, (QStringList{"192.168.1.10", "192.168.1.11", "192.168.1.13", "192.168.1.14"}));
    // A /8 would hold 16,777,214 hosts, but the list stops at kFreeIpListLimit.
    EXPECT_EQ(FreeHostAddresses(QStringLiteral("10.0.0.0"), QStringLiteral("8"), none).size(),
              kFreeIpListLimit)
        << "a large network stops at the limit";
}

class ListaWolnychIP : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        // Every message box is answered with mrOk, so none can block a test.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    void network(const char* name, const char* ip, const char* prefix, int active = 1)
    {
        // The prefix is stored as text in SIEC_MASKA, and an empty one makes a network unusable
        // for the list.
        InsertRow(
            S(), "ListaSieci",
            {{"SIEC_NAZWA", name}, {"SIEC_IP", ip}, {"SIEC_MASKA", prefix}, {"SIEC_CZYAKTYWNA", active}});
    }
};

TEST_F(ListaWolnychIP, AddressesOfEveryDeviceColumnAreTakenAsExactTexts)
{
    network("LAN", "10.0.0.0", "29");
    InsertRow(S(), "Mac", {{"M_IP", "10.0.0.1"}, {"M_PUBIP", "10.0.0.2"}});
    InsertRow(S(), "Infrastruktura", {{"INF_IP", "10.0.0.3"}, {"INF_PUBIP", "10.0.0.4"}});
    InsertRow(S(), "Mac", {{"M_IP", "10.0.0.5:80"}}); // with a port: another text
    EXPECT_EQ(FreeIpAddresses(QStringLiteral("LAN")), (QStringList{"10.0.0.5", "10.0.0.6"}));
    EXPECT_TRUE(FreeIpAddresses(QStringLiteral("nie ma")).isEmpty());
}

TEST_F(ListaWolnychIP, WindowListsActiveNetworksAndHandsTheChosenAddressBack)
{
    network("Zeta", "10.1.0.0", "30");
    network("Alfa", "10.0.0.0", "30");
    network("Wyłączona", "10.2.0.0", "30", 0);
    network("Bez maski", "10.3.0.0", "");
    InsertRow(S(), "Mac", {{"M_IP", "10.1.0.1"}});
    TFormListaWolnychIP w;
    // The action runs from the event loop once exec has started; if the window is still open
    // afterwards, the test fails and rejects it so that exec returns. SelectedIp is preset so each
    // run proves what it writes.
    const auto run = [&w](const std::function<void()>& act) {
        // A failed check inside still closes the window.
        QTimer::singleShot(0, &w, [&w, act] {
            act();
            if (w.isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                w.reject();
            }
        });
        w.SelectedIp = QStringLiteral("stare");
        w.exec();
    };
    run([&] {
        // Only the two active networks with a mask are listed, sorted by name.
        EXPECT_EQ(w.ComboBox1->count(), 2);
        EXPECT_EQ(w.ComboBox1->itemText(0), QStringLiteral("Alfa"));
        EXPECT_EQ(w.ComboBox1->itemText(1), QStringLiteral("Zeta"));
        EXPECT_EQ(w.ListBox1->count(), 0);
        w.ComboBox1->setCurrentIndex(1);
        ASSERT_EQ(w.ListBox1->count(), 1);
        EXPECT_EQ(w.ListBox1->item(0)->text(), QStringLiteral("10.1.0.2"));
        EXPECT_EQ(w.Label2->text(), QStringLiteral("1"));
        QApplication::processEvents(); // the list lays its items out
        const QPoint at = w.ListBox1->visualItemRect(w.ListBox1->item(0)).center();
        // A click followed by a double-click on the free address chooses it and closes the window.
        QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.ListBox1->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(w.SelectedIp, QStringLiteral("10.1.0.2"));
    EXPECT_FALSE(w.isVisible());

    run([&] {
        EXPECT_EQ(w.ListBox1->count(), 0) << "the list starts empty at every show";
        w.ComboBox1->setCurrentIndex(0);
        EXPECT_EQ(w.ListBox1->count(), 2);
        // Choosing with no row selected hands back an empty address.
        QTest::mouseClick(w.WybierzBtn, Qt::LeftButton);
    });
    EXPECT_EQ(w.SelectedIp, QString()) << "nothing selected";

    run([&] {
        w.ComboBox1->setCurrentIndex(0);
        w.ListBox1->setCurrentRow(1);
        QTest::mouseClick(w.AnulujBtn, Qt::LeftButton);
    });
    EXPECT_EQ(w.SelectedIp, QString());

    run([&] {
        w.ComboBox1->setCurrentIndex(0);
        w.ListBox1->setCurrentRow(1);
        QTest::mouseClick(w.WybierzBtn, Qt::LeftButton);
    });
    EXPECT_EQ(w.SelectedIp, QStringLiteral("10.0.0.2"));
}
