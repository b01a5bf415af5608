// The subscriber device list in the running program: "Listy" -> "Urządzenia -
// lista" and the side button "Lista urządzeń" open it, and the device grid's
// "Urządzenia" opens it on the device under the grid's cursor.
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/forms/MacLista.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Adds one subscriber with two devices. One is connected to infrastructure 7 "AP_1" and the other
// to 8 "APX1".
class MacListaMenu : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        if (HasFatalFailure()) return;
        InstallProgramHooks();
        // The company-name question is turned off, so opening the main window asks nothing.
        MainWindowHooks().askForCompanyName = nullptr;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        addUser(1, 1, QStringLiteral("Kowalski"));
        S()->ExecQuery(QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_NAZWA) values (7, 'AP_1'), "
                                      "(8, 'APX1')"));
        S()->ExecQuery(QStringLiteral(
            "insert into Mac (M_INDEXUSER, M_IP, M_IP4, M_INDEXMIEJSCEPODLACZENIA, "
            "M_DATAPODLACZENIA) values (1, '10.0.0.1', 1, 7, '2024-01-01'), (1, '10.0.0.2', 2, "
            "8, '2024-01-01')"));
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    // Opens through the command, notes what the list shows and closes it.
    struct Seen
    {
        bool shown = false;
        QString label;
        bool connectedTo = false;
        QString device;
    };
    // The timer runs inside the list's modal loop. It copies the label, the checkbox state and the
    // device name, then closes with the close button. shown stays false if no device list is the
    // active modal window.
    Seen openWith(const std::function<void()>& command)
    {
        Seen seen;
        QTimer::singleShot(0, [&seen] {
            auto* w = qobject_cast<TFormMacLista*>(QApplication::activeModalWidget());
            if (!w) return;
            seen = {true, w->LabelSuma->text(), w->CheckBoxPodlaczone->isChecked(), w->DeviceName()};
            w->ZamknijBtn->click();
        });
        command();
        return seen;
    }
};

TEST_F(MacListaMenu, MenuAndSideButtonOpenTheListOfAllDevices)
{
    TFormGlowny& f = form();
    // The menu entry sits on level 2 of the menu table.
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("Listy/Urządzenia - lista"))->level, 2);
    QAction* a = f.MenuAction(QStringLiteral("Listy/Urządzenia - lista"));
    ASSERT_NE(a, nullptr);
    // The checkbox is set on the list before it opens and is still off when the menu opens it. The
    // list then shows both devices of the one subscriber.
    FormMacLista()->CheckBoxPodlaczone->setChecked(false);
    const Seen byMenu = openWith([a] { a->trigger(); });
    EXPECT_TRUE(byMenu.shown);
    EXPECT_EQ(byMenu.label, QStringLiteral("Urządzeń: 2   Użytkowników: 1"));
    EXPECT_FALSE(byMenu.connectedTo);
    const Seen byButton = openWith([&f] { f.SpeedButtonListaUrzadzen->click(); });
    EXPECT_TRUE(byButton.shown);
    // Neither opening shows a message box.
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

TEST_F(MacListaMenu, DeviceGridOpensTheListOnItsCurrentDevice)
{
    TFormGlowny& f = form();
    auto* tab = qobject_cast<TGlownyInfraTab*>(f.TabInfrastruktura);
    ASSERT_TRUE(tab);
    f.PageControl1->setCurrentWidget(tab);
    tab->RefreshInfra();
    ASSERT_TRUE(Data->QInfra->Active());
    // With the cursor on AP_1, the list opens ticked for that device and counts only its 1 device.
    ASSERT_TRUE(Data->QInfra->Locate(QStringLiteral("INF_INDEX"), TArg(7)));
    const Seen seen = openWith([tab] { tab->SpeedButtonEx47->click(); });
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.connectedTo);
    EXPECT_EQ(seen.device, QStringLiteral("AP_1"));
    EXPECT_EQ(seen.label, QStringLiteral("Urządzeń: 1   Użytkowników: 1"));
    // The checkbox is set back to off, because the list keeps that state from one opening to the
    // next.
    FormMacLista()->CheckBoxPodlaczone->setChecked(false);
}

} // namespace
