// The main window's status bar and its two counting buttons: the counts, the
// red and blinking captions, the panels an operator's level may see.
#include "mainwindow/forms/Glowny.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/support/MainWindowDesk.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class GlownyStatusBar : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        addUser(1, 101, QStringLiteral("Kowalski"));
        addUser(2, 102, QStringLiteral("Nowak"));
    }
    void addOrders(int open)
    {
        for (int i = 0; i < open; ++i)
            S()->ExecQuery(QStringLiteral("insert into ZleceniaSerwisowe (ZS_INDEXUSER, ZS_DATAZAKONCZENIA) "
                                          "values (1, '0000-00-00')"));
        // A finished order does not count.
        S()->ExecQuery(
            QStringLiteral("insert into ZleceniaSerwisowe (ZS_INDEXUSER, ZS_DATAZAKONCZENIA) values "
                           "(1, '2020-01-01')"));
    }
};

TEST_F(GlownyStatusBar, OpenOrdersMakeTheButtonRedAndBlinking)
{
    addOrders(3);
    TFormGlowny& f = quietForm();
    f.UpdateButtonCounters();
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń (3)"));
    EXPECT_TRUE(f.SpeedButtonEx29->styleSheet().contains(QStringLiteral("color: red")));

    f.TimerMruganiePrzyciskow->start();
    f.TimerMruganiePrzyciskowTimer();
    EXPECT_TRUE(f.SpeedButtonEx29->text().isEmpty());
    EXPECT_EQ(f.TimerMruganiePrzyciskow->interval(), 400);
    f.TimerMruganiePrzyciskowTimer();
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń (3)"));
    EXPECT_EQ(f.TimerMruganiePrzyciskow->interval(), 600);
    EXPECT_EQ(f.SpeedButtonEx9->text(), QStringLiteral("Poczekalnia"))
        << "the waiting room is empty: no blink";
    for (int i = 2; i < 16; ++i)
        f.TimerMruganiePrzyciskowTimer();
    EXPECT_FALSE(f.TimerMruganiePrzyciskow->isActive()) << "eight blinks, then it stops";
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń (3)"));
}

TEST_F(GlownyStatusBar, NoOpenOrderLeavesThePlainCaption)
{
    addOrders(0);
    TFormGlowny& f = quietForm();
    f.UpdateButtonCounters();
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń"));
    EXPECT_FALSE(f.SpeedButtonEx29->styleSheet().contains(QStringLiteral("red")));
    f.TimerMruganiePrzyciskowTimer();
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń"));
}

TEST_F(GlownyStatusBar, WaitingRoomCountStaysRedWhileItIsShown)
{
    S()->ExecQuery(QStringLiteral("update Userdb set U_POCZEKALNIA=1 where U_INDEX=2"));
    TFormGlowny& f = quietForm();
    f.SetRadioGroup1Index(3);
    f.UpdateStatusBar();
    EXPECT_EQ(f.SpeedButtonEx9->text(), QStringLiteral("Poczekalnia (1)"));
    EXPECT_TRUE(f.SpeedButtonEx9->styleSheet().contains(QStringLiteral("color: red")));
    EXPECT_TRUE(f.SpeedButtonEx9->styleSheet().contains(QStringLiteral("bold")));
}

TEST_F(GlownyStatusBar, PanelsByLevelAndSettings)
{
    WriteIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QStringLiteral("2026-03-01 10:00"));
    WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QStringLiteral("2026-03-02 11:00"));
    WriteIniString(0, QStringLiteral("aptestmysql_time"), QStringLiteral("12 ms"));
    WriteIniString(0, QStringLiteral("Powiadomienia"), QStringLiteral("5"));
    TFormGlowny& f = quietForm();
    f.UpdateStatusBar();
    EXPECT_EQ(f.StatusPanels[0]->text(), QStringLiteral("  Użytkownicy: 2"));
    EXPECT_EQ(f.StatusPanels[4]->text(), QStringLiteral("Saldo: 0,00 zł  Abo: 0,00 zł  Koszt: 0,00 zł"));
    EXPECT_EQ(f.StatusPanels[3]->text(), QStringLiteral("Intrux: 2026-03-01 10:00    MT: 2026-03-02 11:00 "));
    // No ping rows: only the monitoring time.
    EXPECT_EQ(f.StatusPanels[6]->text(), QStringLiteral("Aptest: 12 ms"));
    EXPECT_EQ(NotifyAfterDays, 5);
    EXPECT_EQ(BlockAfterDays, 14);

    OperatorRightsLevel = 2;
    f.UpdateStatusBar();
    EXPECT_TRUE(f.StatusPanels[0]->text().isEmpty());
    EXPECT_TRUE(f.StatusPanels[4]->text().isEmpty());
    EXPECT_EQ(f.StatusPanels[2]->text(), QStringLiteral("admin (2)"));
    OperatorRightsLevel = 1;

    WriteIniBool(OperatorId, QStringLiteral("StatystykiDolnegoPaska"), false);
    f.UpdateStatusBar();
    EXPECT_TRUE(f.StatusPanels[0]->text().isEmpty());
    EXPECT_TRUE(f.StatusPanels[1]->text().isEmpty());
}

TEST_F(GlownyStatusBar, StartShowsTheAliasAndThePortalPosting)
{
    WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), QStringLiteral("2026-03-05 08:30:15"));
    Data->Alias = QStringLiteral("ORLIX4SQL");
    TFormGlowny& f = quietForm();
    EXPECT_EQ(f.StatusPanels[5]->text(), QStringLiteral("Alias: ORLIX4SQL"));
    EXPECT_EQ(f.Label3->text(), QStringLiteral("vOVE 2026-03-05 08:30"));
}
