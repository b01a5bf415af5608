// The jumps wired into the windows: the subscriber card's "Połącz", "ONU" and
// "ONU (B)" on the card's device, and the device grid's "Pokaż status OLT".
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardUrzadzenia.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"
#include "tests/support/UrlRecorder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

// Fixture for the subscriber card: one subscriber in an upgraded schema, a live data module with
// its subscriber query open, and a recorder that catches the web addresses the buttons open.
class DeviceLinksCard : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // A failed schema load stops the setup here, before the data module is built on a broken
        // database.
        ASSERT_FALSE(HasFatalFailure());
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorId = 7;
        OperatorRightsLevel = 1;
        // Every message box answers OK at once and is recorded; the test checks at its end that
        // the record is still empty, so no warning was raised on the way.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        m_user =
            InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 501}, {"U_NAZWISKO", "Zielińska"}, {"U_IMIE", "Ola"}});
        // The subscriber query is opened over the view before the card is built, so the card has
        // the subscriber's row to read.
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        m_card = std::make_unique<TFormUser>();
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp: the card, then the data module, then the
        // globals and the message box hook.
        m_card.reset();
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        OperatorRightsLevel = 1;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    void showCard()
    {
        // The subscriber index is set before the card is shown, and the first page is chosen
        // before events run, so the devices page loads for this subscriber.
        m_card->UserIndex = m_user;
        m_card->show();
        m_card->PageControl1->setCurrentIndex(0);
        QApplication::processEvents();
    }

    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    int m_user = 0;
    // Takes the http and https addresses the buttons open; the test reads them from Urls in the
    // order they were opened.
    TUrlRecorder m_urls{{QStringLiteral("http"), QStringLiteral("https")}};
};

TEST_F(DeviceLinksCard, ConnectOpensTheDevicesPageAndOnuButtonsTheControllers)
{
    // With the GPON option on, the ONU buttons build controller addresses; the device row below
    // names the OLT, port 2 and ONU 9 on it.
    WriteIniInteger(0, QStringLiteral("GponAktywujOpcje"), 1);
    const int olt = InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", "OLT"}, {"INF_IP", "10.20.0.1"}});
    InsertRow(S(), "Mac",
              {{"M_INDEXUSER", m_user},
               {"M_IP", "10.0.0.44"},
               {"M_PORT", 8080},
               {"M_INDEXMIEJSCEPODLACZENIA", olt},
               {"M_PORTPODLACZENIADOINFRA", 2},
               {"M_NRONU", 9}});
    showCard();
    ASSERT_FALSE(Data->QMac->IsEmpty());
    // Clicked in the order Połącz, ONU, ONU (B), matching the three expected addresses: the
    // device's own IP and port, then the two controller pages with the OLT's address, the port and
    // the ONU in the path.
    QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx9, Qt::LeftButton);
    QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx47, Qt::LeftButton);
    QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx49, Qt::LeftButton);
    QStringList urls;
    for (const QUrl& u : m_urls.Urls)
        urls << u.toString();
    EXPECT_EQ(urls, (QStringList{"http://10.0.0.44:8080",
                                 "http://111.222.333.444:8080/#!/pl/olt/10.20.0.1/port/2/onu/9",
                                 "http://555.666.777.888:8080/#!/pl/olt/10.20.0.1/port/2/onu/9"}));
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

class DeviceLinksGrid : public MainWindowDesk
{
};

TEST_F(DeviceLinksGrid, ShowOltStatusOpensTheControllersPage)
{
    TUrlRecorder urls({QStringLiteral("http")});
    WriteIniInteger(0, QStringLiteral("GponAktywujOpcje"), 1);
    InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", "OLT"}, {"INF_IP", "10.20.0.7"}});
    auto* tab = qobject_cast<TGlownyInfraTab*>(form().TabInfrastruktura);
    ASSERT_NE(tab, nullptr);
    // After the refresh the grid holds the one OLT, and the command is enabled for it; its address
    // path stops at the OLT, with no port or ONU.
    tab->RefreshInfra();
    ASSERT_EQ(Data->QInfra->RecordCount(), 1);
    ASSERT_TRUE(tab->PokazStatusOlt->isEnabled());
    tab->PokazStatusOlt->trigger();
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_EQ(urls.Urls[0].toString(), QStringLiteral("http://111.222.333.444:8080/#!/pl/olt/10.20.0.7"));
}
