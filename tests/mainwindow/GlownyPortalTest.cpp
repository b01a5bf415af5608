// The customer portal from the main window, with the hooks as main sets them:
// the upload from its side button and menu item with the status shape,
// progress bar and last-upload label, the posting of portal payments from
// "vOVE v5", and the portal payments list from the menu.
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "printouts/PortalWysylka.h"
#include "printouts/forms/OplatyVoveLista.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class GlownyPortal : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        StopAndJoinWorkers();
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    void addPortalUser(int id, int customer, const QString& surname)
    {
        addUser(id, customer, surname);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_LOGIN=:p1, U_HASLO='abc', U_DATAAKTYWACJI='2020-01-01', "
                           "U_DATADEAKTYWACJI='0000-00-00' where U_INDEX=:p2"),
            {QStringLiteral("u%1").arg(id), id});
    }
};

} // namespace

TEST_F(GlownyPortal, SideButtonAndMenuUploadAndShowTheOutcome)
{
    addPortalUser(1, 101, QStringLiteral("Kowalski"));
    TFormGlowny& f = form();
    // The window's own timers rewrite the label beside the button with the
    // last posting time: held still, the label shows what the upload wrote.
    for (QTimer* t : f.findChildren<QTimer*>())
        t->stop();
    ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
    QDir().mkpath(ExportFolder);
    WriteIniString(0, QStringLiteral("vOVE_WyslijFTF"), QStringLiteral("0"));
    ASSERT_NE(f.SpeedButtonEx34, nullptr);
    ASSERT_NE(f.Shape4, nullptr);
    ASSERT_NE(f.ProgressBar1, nullptr);

    QAction* menu = f.MenuAction(QStringLiteral("&Narzędzia/vOVE"));
    ASSERT_NE(menu, nullptr);
    for (const auto& press :
         {std::function<void()>([&] { QTest::mouseClick(f.SpeedButtonEx34, Qt::LeftButton); }),
          std::function<void()>([&] { menu->trigger(); })}) {
        QFile::remove(ExportFolder + QStringLiteral("ibokdata.zip"));
        TMD::ClearRecorded();
        press();
        ASSERT_FALSE(TMD::Recorded().isEmpty());
        EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Czy chcesz uaktualnić dane na iBOKu?"));
        ASSERT_TRUE(TVoveWysylka::Wait(60000));
        StopAndJoinWorkers();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(ExportFolder + QStringLiteral("ibokdata.zip")));
        EXPECT_TRUE(f.Shape4->styleSheet().contains(QStringLiteral("#00ff00")))
            << f.Shape4->styleSheet().toStdString();
        // Sending is off: the package was only written, and the hint says so.
        EXPECT_EQ(f.Shape4->toolTip(), QStringLiteral("vOVE - pakiet zapisany, bez wysyłki FTP"));
        EXPECT_TRUE(f.SpeedButtonEx34->isEnabled());
        EXPECT_FALSE(f.ProgressBar1->isVisible());
        EXPECT_TRUE(f.Label3->isVisible());
        EXPECT_EQ(f.Label3->text(), ReadIniString(0, QStringLiteral("VoveOstatniaWysylka"), QString()));
    }
}

TEST_F(GlownyPortal, WhileRunningTheBarShowsProgress)
{
    TFormGlowny& f = form();
    f.ShowVoveStarted(3);
    EXPECT_FALSE(f.SpeedButtonEx34->isEnabled());
    EXPECT_TRUE(f.ProgressBar1->isVisible());
    EXPECT_FALSE(f.Label3->isVisible());
    EXPECT_EQ(f.Shape4->toolTip(), QStringLiteral("vOVE Upload - praca"));
    for (int i = 0; i < 5; ++i)
        f.StepVoveProgress();
    EXPECT_EQ(f.ProgressBar1->value(), 3) << "a full bar stays full";
    f.ShowVoveFinished(TPortalOutcome::Interrupted, 0);
    EXPECT_TRUE(f.Shape4->styleSheet().contains(QStringLiteral("#c0c0c0")));
    EXPECT_EQ(f.Shape4->toolTip(), QStringLiteral("vOVE Upload - przerwane"));
    EXPECT_TRUE(f.SpeedButtonEx34->isEnabled());
    f.ShowVoveFinished(TPortalOutcome::SentWithErrors, 4);
    EXPECT_EQ(f.Shape4->toolTip(), QStringLiteral("vOVE - wysyłka z błędami: 4"));
}

TEST_F(GlownyPortal, VoveV5PostsThePortalPayments)
{
    addUser(1, 101, QStringLiteral("Kowalski"));
    S()->ExecQuery(
        QStringLiteral("insert into OplatyVove (O_INDEXUSER, O_KWOTA, O_DATAWPLATY, O_DATADODANIA) values "
                       "(1, 10, '2025-03-01', '2025-03-01'), (0, 5, '2025-03-02', '2025-03-02')"));
    TFormGlowny& f = form();
    QAction* v5 = f.MenuAction(QStringLiteral("&Narzędzia/vOVE v5"));
    ASSERT_NE(v5, nullptr);
    v5->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 2);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Czy chcesz zaksięgować wpłaty dokonane na iBOKu v5?"));
    // One payment has no subscriber: success is not claimed for it.
    EXPECT_EQ(TMD::Recorded()[1].text,
              QStringLiteral("Nie udało się zaksięgować wpłat dokonanych na iBOKu: 1"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=-1")),
              1);
}

TEST_F(GlownyPortal, MenuOpensThePortalPaymentsList)
{
    TFormGlowny& f = form();
    bool shown = false;
    QTimer::singleShot(0, FormOplatyVoveLista(), [&shown] {
        shown = FormOplatyVoveLista()->isVisible();
        FormOplatyVoveLista()->reject();
    });
    f.MenuAction(QStringLiteral("Listy/Opłaty vOVE - lista"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(FormOplatyVoveLista()->windowTitle(), QStringLiteral("Opłaty vOVE - lista"));
}
