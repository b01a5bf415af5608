// "Narzędzia" -> "Raport SIIS / SIDUSIS" in the running program: the report
// window opens modally at level 1, its SIIS run writes into the export
// folder, and the users' total reaches the main window's label.
#include "core/DataModule.h"
#include "core/DialogPL.h"
#include "core/Session.h"
#include "mainwindow/Glowny.h"
#include "mainwindow/InstallHooks.h"
#include "mainwindow/MainWindowHooks.h"
#include "registers/RaportSiis.h"
#include "registers/RaportSiisRun.h"
#include "registers/RegistersHooks.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

using RaportSiisMenu = MainWindowDesk;

TEST_F(RaportSiisMenu, TheToolsMenuOpensTheReportWindowWhoseRunWritesTheFile)
{
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    TFormGlowny& f = form();
    // The report window checks the register itself when it is shown.
    Data->TerytAvailable = false;
    const QString savedFolder = ExportFolder;
    ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
    QDir().mkpath(ExportFolder);
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("&Narzędzia/Raport SIIS / SIDUSIS"))->level, 1);
    // The caption holds a "/": the item is looked up in its menu by caption.
    QAction* tools = f.MenuAction(QStringLiteral("&Narzędzia"));
    ASSERT_TRUE(tools && tools->menu());
    QAction* command = nullptr;
    for (QAction* a : tools->menu()->actions())
        if (a->text() == QStringLiteral("Raport SIIS / SIDUSIS")) command = a;
    ASSERT_NE(command, nullptr);

    TMD::SetTestHook([](const TMD::Shown&) { return 0; });
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormRaportSIIS*>(QApplication::activeModalWidget());
        if (!w) return;
        shown = true;
        for (int box = 1; box <= 12; ++box)
            w->CheckBox[size_t(box)]->setChecked(box == 1);
        w->RaportSIIS1->trigger();
        w->OkBtn->click();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(QFile::exists(ExportFolder + SiisFileName));
    EXPECT_TRUE(QFile::exists(ExportFolder + SiisControlFileName));
    ASSERT_FALSE(TMD::Recorded().isEmpty());
    EXPECT_EQ(TMD::Recorded().last().text, QStringLiteral("Plik z raportem wygenerowany w ") + ExportFolder);

    RegistersHooks().showUsersTotal(QStringLiteral("42"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("42"));
    TMD::ClearTestHook();
    ExportFolder = savedFolder;
}

} // namespace
