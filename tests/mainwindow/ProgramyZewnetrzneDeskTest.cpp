// The update check, the desktop's warnings and the linked-connections command
// as the program wires them (InstallProgramHooks) and the operator reaches them.
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "platform/CheckForUpdates.h"
#include "platform/ProgramyZewnetrzne.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ProgramyZewnetrzneDesk : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        m_savedAddress = UpdateServerAddress();
    }
    void TearDown() override
    {
        UpdateServerAddress() = m_savedAddress;
        MainWindowDesk::TearDown();
    }
    QString m_savedAddress;
};

} // namespace

TEST_F(ProgramyZewnetrzneDesk, TheHelpMenusUpdateCheckPutsTheNewVersionInTheCaption)
{
    const QString root = m_dir.filePath(QStringLiteral("www"));
    QDir().mkpath(root + QStringLiteral("/orlix6"));
    QFile v6(root + QStringLiteral("/orlix6/v6.txt"));
    ASSERT_TRUE(v6.open(QIODevice::WriteOnly));
    v6.write("6.15.001\r\n6\r\n");
    v6.close();
    THttpStub web(root, THttpStub::Tls);
    UpdateServerAddress() = web.Url() + QStringLiteral("/orlix6/");

    TFormGlowny& f = form();
    bringToFront();
    f.MenuAction(QStringLiteral("Po&moc/Sprawdź dostępność aktualizacji"))->trigger();
    // The check's worker answers; the window does not wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.TimerAktualizacja->isActive(); }, 15000));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Orlix6 KSeF (v6.14)   Dostępna jest aktualizacja 6.15.001"));
    EXPECT_TRUE(QFile::exists(PrivateFolder + QStringLiteral("v.txt")));
    // Pressed again while the text is shown, the caption returns to the plain one.
    f.MenuAction(QStringLiteral("Po&moc/Sprawdź dostępność aktualizacji"))->trigger();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Orlix6 KSeF (v6.14) "));
}

TEST_F(ProgramyZewnetrzneDesk, WithoutAnUpdateServerTheCaptionStaysPlain)
{
    UpdateServerAddress().clear();
    TFormGlowny& f = form();
    bringToFront();
    f.TimerAktualizacjaTimer();
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.TimerAktualizacja->isActive(); }, 15000));
    // The timer's check ran (it waits its longer interval now) and found nothing to say.
    EXPECT_EQ(f.TimerAktualizacja->interval(), 180000);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Orlix6 KSeF (v6.14) "));
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    // The operator who asks from the menu is told what the build lacks.
    f.MenuAction(QStringLiteral("Po&moc/Sprawdź dostępność aktualizacji"))->trigger();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Orlix6 KSeF (v6.14) "));
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, UpdateServerNotConfigured);
    EXPECT_TRUE(TMD::Recorded()[0].text.contains(QStringLiteral("ORLIX_UPDATE_SERVER")));
}

TEST_F(ProgramyZewnetrzneDesk, LinkedConnectionsCommandReportsItsEnd)
{
    TFormGlowny& f = form();
    TMD::ClearRecorded();
    f.MenuAction(
         QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Aktywuj pokazywanie lokalizacji sieciowych"))
        ->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(
        TMD::Recorded()[0].text,
        QStringLiteral("Polecenie wykonane pomyślnie. Może być wymagane ponowne uruchomienie aplikacji"));
    EXPECT_EQ(TMD::Recorded()[0].kind, mtInformation);
}

TEST_F(ProgramyZewnetrzneDesk, TheDesktopsWarningsAreTheProgramsMessageBox)
{
    form();
    TMD::ClearRecorded();
    EXPECT_FALSE(OpenUrl(QString()));
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Błąd wywołania"));
    EXPECT_EQ(TMD::Recorded()[0].kind, mtWarning);
}
