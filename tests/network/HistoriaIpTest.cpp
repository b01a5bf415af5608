// Who has held an IP address: the eight selects over the device tables and
// their histories, the address bound, and the window's jumps.
#include "network/forms/HistoriaIp.h"
#include "network/HistoriaIpDane.h"

#include "core/MessageBox.h"
#include "core/Query.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class HistoriaIp : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        m_saved = HistoriaIpHooks();
        HistoriaIpHooks().showUserCard = [this](int u) { m_cards << u; };
        HistoriaIpHooks().editInfraDevice = [this](int d) {
            m_edits << d;
            return m_saveEdit;
        };
        HistoriaIpHooks().infraDeviceSaved = [this] { ++m_savedCalls; };
    }
    void TearDown() override
    {
        HistoriaIpHooks() = m_saved;
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
    // Kind:key:name:hist of each row of the list, newest first.
    QStringList rows(const QString& address)
    {
        auto q = S()->OpenQuery(HistoriaIpSql(), HistoriaIpArgs(address));
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("Tabela"))->AsString() + QLatin1Char(':') +
                       q->FieldByName(QStringLiteral("U_INDEX"))->AsString() + QLatin1Char(':') +
                       q->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString() + QLatin1Char(':') +
                       q->FieldByName(QStringLiteral("Hist"))->AsString();
        return out;
    }
    // A subscriber with a device on 10.0.0.1 now, a device that held it before,
    // and a deleted infrastructure device that held the public address.
    void seed()
    {
        m_user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}, {"U_IMIE", "Jan"}});
        InsertRow(S(), "Mac",
                  {{"M_INDEXUSER", m_user},
                   {"M_IP", "10.0.0.1"},
                   {"M_MAC", "AA"},
                   {"M_DATAMODYFIKACJI", "2026-03-01 10:00:00"}});
        InsertRow(S(), "Mac_hist",
                  {{"M_INDEXOLD", 77},
                   {"M_INDEXUSER", m_user},
                   {"M_IP", "10.0.0.1"},
                   {"M_MAC", "BB"},
                   {"M_DATAMODYFIKACJI", "2025-01-01 10:00:00"}});
        m_device = InsertRow(S(), "Infrastruktura",
                             {{"INF_NAZWA", "AP Rynek"},
                              {"INF_PUBIP", "10.0.0.1"},
                              {"INF_DATAMODYFIKACJI", "2026-02-01 10:00:00"}});
        InsertRow(S(), "Infrastruktura_hist",
                  {{"INF_INDEXOLD", 555},
                   {"INF_NAZWA", "Stary AP"},
                   {"INF_IP", "10.0.0.1"},
                   {"INF_DATAMODYFIKACJI", "2025-06-01 10:00:00"}});
        InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_IP", "10.0.0.2"}});
    }
    // Answers the next input box with Text (or cancels it).
    void answerInput(const QString& text, bool accept = true)
    {
        QTimer::singleShot(0, [this, text, accept] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            m_prompt = box->windowTitle() + QLatin1Char('|') + box->labelText() + QLatin1Char('|') +
                       box->textValue();
            box->setTextValue(text);
            accept ? box->accept() : box->reject();
        });
    }

    THistoriaIpHooks m_saved;
    QList<int> m_cards, m_edits;
    bool m_saveEdit = true;
    int m_savedCalls = 0;
    int m_user = 0, m_device = 0;
    QString m_prompt;
};

TEST_F(HistoriaIp, OwnersNowAndBeforeNewestFirst)
{
    seed();
    const QString u = QString::number(m_user);
    EXPECT_EQ(rows(QStringLiteral("10.0.0.1")),
              (QStringList{"USER:" + u + ":Nowak Jan:0", "INFR:" + QString::number(m_device) + ":AP Rynek:0",
                           "INFR:555:Stary AP:1", "USER:" + u + ":Nowak Jan:1"}));
    EXPECT_EQ(rows(QStringLiteral("10.0.0.2")).size(), 1);
}

TEST_F(HistoriaIp, TypedAddressIsBoundNotSpliced)
{
    seed();
    for (const char* text : {"10.0.0.1' or '1'='1", "10.0.0.1\\", "'; drop table Mac; --"})
        EXPECT_TRUE(rows(QString::fromUtf8(text)).isEmpty()) << text;
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Mac")));
}

TEST_F(HistoriaIp, CardOfASubscriberEditorOfADeviceNothingForADeletedOne)
{
    seed();
    TFormHistoriaIp w;
    w.IpAddress = QStringLiteral("10.0.0.1");
    w.show();
    EXPECT_EQ(w.Label1->text(), QStringLiteral("10.0.0.1"));
    TQuery* q = w.Query();
    ASSERT_EQ(q->RecordCount(), 4);
    QDir().mkpath(TestOutputDir(QStringLiteral("historia-ip")));
    w.grab().save(TestOutputDir(QStringLiteral("historia-ip")) + QStringLiteral("/historia.png"));

    const auto click = [&](int row) {
        w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(row, 1));
        QTest::mouseClick(w.PokazKarteBtn, Qt::LeftButton);
    };
    click(0);
    EXPECT_EQ(m_cards, QList<int>{m_user});
    click(2); // the deleted device's history row
    EXPECT_TRUE(m_edits.isEmpty());
    EXPECT_EQ(q->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), 555);
    click(1);
    EXPECT_EQ(m_edits, QList<int>{m_device});
    EXPECT_EQ(m_savedCalls, 1);
    m_saveEdit = false;
    click(1);
    EXPECT_EQ(m_savedCalls, 1) << "not saved: nothing re-read";

    // The address label and the button ask for another address; a cancel keeps it.
    answerInput(QStringLiteral("10.0.0.2"));
    QTest::mouseClick(w.Label1, Qt::LeftButton);
    EXPECT_EQ(m_prompt, QStringLiteral("Historia własności adresu IP|Adres IP|10.0.0.1"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(q->RecordCount(), 1);
    answerInput(QStringLiteral("10.0.0.9"), false);
    QTest::mouseClick(w.ZmienAdresBtn, Qt::LeftButton);
    EXPECT_EQ(w.IpAddress, QStringLiteral("10.0.0.2"));
    answerInput(QStringLiteral("10.0.0.1' or '1'='1"));
    QTest::mouseClick(w.ZmienAdresBtn, Qt::LeftButton);
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_TRUE(TMD::Recorded().isEmpty());

    // Refresh re-reads what changed meanwhile.
    w.IpAddress = QStringLiteral("10.0.0.2");
    answerInput(QStringLiteral("10.0.0.2"));
    QTest::mouseClick(w.ZmienAdresBtn, Qt::LeftButton);
    InsertRow(S(), "Mac_hist", {{"M_INDEXUSER", m_user}, {"M_IP", "10.0.0.2"}});
    QTest::mouseClick(w.RefreshBtn, Qt::LeftButton);
    EXPECT_EQ(q->RecordCount(), 2);
    w.hide();
    EXPECT_FALSE(q->Active());
}
