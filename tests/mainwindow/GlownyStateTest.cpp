// The main window as the operator left it: what the close stores and the
// next show restores, for both grids, and the stored values that must not be
// taken as they are.
#include "mainwindow/forms/Glowny.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/Logowanie.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "tests/support/LaptopScreen.h"
#include "tests/support/MainWindowDesk.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class GlownyState : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        addUser(1, 101, QStringLiteral("Kowalski"));
        addUser(2, 102, QStringLiteral("Nowak"));
        for (int i = 1; i <= 3; ++i)
            S()->ExecQuery(
                QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_NAZWA, INF_IP) values (:p1, "
                               ":p2, :p3)"),
                {i, QStringLiteral("Router %1").arg(i), QStringLiteral("10.0.0.%1").arg(i)});
    }
    TGlownyInfraTab* infra() { return qobject_cast<TGlownyInfraTab*>(form().TabInfrastruktura); }
    TDbIni op() { return TDbIni(QStringLiteral("app"), OperatorId); }
    TDbIni ws() { return TDbIni(HostId, OperatorId); }
};

TEST_F(GlownyState, BothGridsComeBackAsLeft)
{
    TFormGlowny& f = form();
    ASSERT_NE(infra(), nullptr);
    infra()->TitleClick(1);
    ASSERT_TRUE(Data->QInfra->Locate(QStringLiteral("INF_INDEX"), TArg(2)));
    ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), TArg(2)));
    f.SaveMainWindowState();
    const TInfraSort sort = infra()->InfraSort;
    ASSERT_EQ(sort.Order, 1);

    closeForm();
    TFormGlowny& again = form();
    EXPECT_EQ(infra()->InfraSort.Fields, sort.Fields);
    EXPECT_EQ(infra()->InfraSort.Column, sort.Column);
    EXPECT_EQ(infra()->InfraSort.Order, 1);
    EXPECT_EQ(Data->QInfra->FieldByName(QStringLiteral("INF_INDEX"))->AsInteger(), 2);
    EXPECT_EQ(again.CurrentUserIndex(), 2);

    // The device filters come back too.
    infra()->CheckBox17->setChecked(true);
    infra()->ComboBox2->setCurrentIndex(2);
    infra()->RadioGroup2->button(2)->click();
    again.SaveMainWindowState();
    closeForm();
    form();
    EXPECT_TRUE(infra()->CheckBox17->isChecked());
    EXPECT_FALSE(infra()->CheckBox3->isChecked());
    EXPECT_EQ(infra()->ComboBox2->currentIndex(), 2);
    EXPECT_EQ(infra()->RadioGroup2->checkedId(), 2);
}

TEST_F(GlownyState, StoredSortOrderOutsideTheCycleReadsAsUnsorted)
{
    TDbIni o = op();
    o.WriteInteger(QStringLiteral("TFormGlownyDBGrid1"), QStringLiteral("FSortowanieKolejnosc"), 3);
    o.WriteInteger(QStringLiteral("TFormGlownyDBGrid2"), QStringLiteral("FSortowanieKolejnosc2"), 3);
    TFormGlowny& f = form();
    EXPECT_EQ(f.UserSort.Order, 0);
    EXPECT_EQ(infra()->InfraSort.Order, 0);
}

TEST_F(GlownyState, MaskOneColumnShortKeepsTheDesignedColumns)
{
    // Everything hidden, but for a grid of 24 columns: another version's mask.
    WriteIniString(OperatorId, QStringLiteral("KolumnyGrid1"), QString(24, QLatin1Char('0')));
    TFormGlowny& f = form();
    QHeaderView* h = f.DBGrid1->horizontalHeader();
    ASSERT_EQ(h->count(), 25);
    EXPECT_FALSE(h->isSectionHidden(0));
    EXPECT_FALSE(h->isSectionHidden(1));
    EXPECT_TRUE(h->isSectionHidden(10)) << "the designed first-start set";

    // The same mask at full length is the operator's own.
    closeForm();
    WriteIniString(OperatorId, QStringLiteral("KolumnyGrid1"),
                   QStringLiteral("0") + QString(24, QLatin1Char('1')));
    TFormGlowny& again = form();
    EXPECT_TRUE(again.DBGrid1->horizontalHeader()->isSectionHidden(0));
    EXPECT_FALSE(again.DBGrid1->horizontalHeader()->isSectionHidden(10));
}

TEST_F(GlownyState, ResetOfLayoutsOnlyForThisWorkstation)
{
    WriteIniString(OperatorId, QStringLiteral("ResetSiatek"), QStringLiteral("AA-BB-CC-DD-EE-FF"));
    form();
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("ResetSiatek"), QString()),
              QStringLiteral("AA-BB-CC-DD-EE-FF"));
    closeForm();
    WriteIniString(OperatorId, QStringLiteral("ResetSiatek"), HostId);
    form();
    EXPECT_TRUE(ReadIniString(OperatorId, QStringLiteral("ResetSiatek"), QString()).isEmpty());
}

TEST_F(GlownyState, ClosingMaximisedKeepsTheLastSizeAndPlace)
{
    TFormGlowny& f = form();
    TDbIni w = ws();
    w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("SzerokoscOkna"), 1111);
    f.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.isMaximized(); }, 2000));
    ASSERT_TRUE(f.isMaximized());
    f.SaveMainWindowState();
    EXPECT_TRUE(ws().ReadBool(QStringLiteral("TFormGlowny"), QStringLiteral("Zmaksymalizowane"), false));
    EXPECT_EQ(ws().ReadInteger(QStringLiteral("TFormGlowny"), QStringLiteral("SzerokoscOkna"), 0), 1111);
}

TEST_F(GlownyState, ShowingHorizontalLinesFollowsTheSwitch)
{
    WriteIniBool(OperatorId, QStringLiteral("PokazPoziomeLinieTabel"), true);
    EXPECT_TRUE(form().DBGrid1->showGrid());
    EXPECT_TRUE(infra()->DBGrid2->showGrid());
    closeForm();
    WriteIniBool(OperatorId, QStringLiteral("PokazPoziomeLinieTabel"), false);
    EXPECT_FALSE(form().DBGrid1->showGrid());
}

// Where no window manager maximizes it, the main window opens at its saved or
// first size: it is fitted to the screen, its status bar on it.
TEST_F(GlownyState, UnmaximizedItFitsTheScreenWithItsStatusBarOnIt)
{
    const QSize saved[] = {{1280, 800}, {1920, 1200}};
    for (const QSize& size : saved) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        TDbIni w = ws();
        w.WriteBool(QStringLiteral("TFormGlowny"), QStringLiteral("Zmaksymalizowane"), false);
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("SzerokoscOkna"), size.width());
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("WysokoscOkna"), size.height());
        TFormGlowny& f = form();
        QTest::qWait(20);
        ASSERT_FALSE(f.isMaximized());
        const QRect screen = f.screen()->availableGeometry();
        EXPECT_LE(f.frameGeometry().bottom(), screen.bottom());
        EXPECT_GE(f.frameGeometry().top(), screen.top());
        const QRect bar(f.StatusBar1->mapToGlobal(QPoint(0, 0)), f.StatusBar1->size());
        EXPECT_LE(bar.bottom(), screen.bottom());
        EXPECT_GE(f.width(), f.minimumWidth());
        closeForm();
    }
}

// The window as the program opens it on a 1366x768 laptop: the saved layout
// applied before the show, then restored from maximized. However large the
// saved size, the frame stays on the screen and the status bar with it.
TEST_F(GlownyState, OnALaptopScreenTheSavedLayoutKeepsTheStatusBarOnIt)
{
    if (!OnLaptopScreen())
        return RunOnLaptopScreen("GlownyState.OnALaptopScreenTheSavedLayoutKeepsTheStatusBarOnIt");
    struct TCase
    {
        const char* rule;
        bool maximized;
        QSize size;
        QPoint pos;
    };
    const TCase cases[] = {
        {"saved unmaximized 1280x800 at 30,30", false, {1280, 800}, {30, 30}},
        {"saved unmaximized 1600x1000 at 0,0", false, {1600, 1000}, {0, 0}},
        {"saved unmaximized 1600x1000 off the screen", false, {1600, 1000}, {2000, 900}},
        {"saved maximized, 1280x800 normal", true, {1280, 800}, {30, 30}},
        {"saved maximized, 1600x1000 normal", true, {1600, 1000}, {30, 30}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TDbIni w = ws();
        w.WriteBool(QStringLiteral("TFormGlowny"), QStringLiteral("Zmaksymalizowane"), c.maximized);
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("SzerokoscOkna"), c.size.width());
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("WysokoscOkna"), c.size.height());
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("PozycjaXOkna"), c.pos.x());
        w.WriteInteger(QStringLiteral("TFormGlowny"), QStringLiteral("PozycjaYOkna"), c.pos.y());
        m_form = new TFormGlowny();
        FormGlowny = m_form;
        RestoreMainWindowLayout(m_form);
        ShowMainWindowStarted(*m_form);
        TFormGlowny& f = *m_form;
        auto onScreen = [&f](const char* when) {
            QTest::qWait(50);
            const QRect screen = f.screen()->availableGeometry();
            EXPECT_EQ(screen.size(), QSize(1366, 768));
            const QRect fr = f.frameGeometry();
            EXPECT_TRUE(screen.contains(fr))
                << when << ": " << fr.x() << "," << fr.y() << " " << fr.width() << "x" << fr.height();
            const QRect bar(f.StatusBar1->mapToGlobal(QPoint(0, 0)), f.StatusBar1->size());
            EXPECT_TRUE(f.StatusBar1->isVisible()) << when;
            EXPECT_TRUE(screen.contains(bar)) << when;
        };
        EXPECT_EQ(f.isMaximized(), c.maximized);
        onScreen("opened");
        if (f.isMaximized()) {
            f.showNormal();
            onScreen("restored from maximized");
        }
        closeForm();
    }
}
