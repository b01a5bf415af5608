// The subscriber card's device side windows: moving a device to another
// subscriber and the device's change history with its restore.
#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/HistoriaZmianAktywnegoUrzadzenia.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardUrzadzenia.h"
#include "mainwindow/forms/ZmienWlasciciela.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SideWindowGrab.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Fixture on a fresh database with history triggers and its own TData. It logs in as operator 7
// with rights level 1, inserts three subscribers and one device of the first, and opens the
// subscriber card on that owner.
class DeviceSideWindows : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // A fatal failure while loading the schema ends SetUp here, instead of building the rest
        // on a missing schema.
        ASSERT_FALSE(HasFatalFailure());
        // The history tests count Mac_hist rows that appear after updates of Mac, so the triggers
        // must exist before the device is written.
        CreateHistoryTriggers();
        m_data = std::make_unique<TData>();
        // The global Data points at the fixture's TData. TearDown resets the card first, then this
        // object, and only then clears Data.
        Data = m_data.get();
        OperatorId = 7;
        OperatorRightsLevel = 1;
        // The card's device sort settings are reset so every test sees the same order.
        CardDeviceSortFields = {};
        CardDeviceSortOrder = 0;
        // Every box returns m_answer, which is mrYes unless a test changes it, and the text is
        // recorded.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        m_owner = user(501, "Zielińska", "Ola", "2020-01-01");
        m_other = user(502, "Adamczyk", "Piotr", "2020-01-01");
        // A subscriber with no activation date; the move window leaves it out of its offer.
        m_inactive = user(503, "Bąk", "Ewa", "0000-00-00");
        // The device's M_IP1 10 and M_IP4 5 are the first and last parts of 10.0.0.5.
        m_device = InsertRow(S(), "Mac",
                             {{"M_INDEXUSER", m_owner},
                              {"M_IP", "10.0.0.5"},
                              {"M_IP1", 10},
                              {"M_IP4", 5},
                              {"M_MAC", "00:11:22:33:44:55"},
                              {"M_LOGIN", "ola"}});
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        m_card = std::make_unique<TFormUser>();
        m_card->UserIndex = m_owner;
        m_card->show();
        // Lets the shown card finish its pending work before a test uses its device list.
        QApplication::processEvents();
        MainWindowHooks().editDeviceRow = nullptr;
    }
    void TearDown() override
    {
        // Cleared here as well, so a hook that captured a test's locals does not outlive that
        // test.
        MainWindowHooks().editDeviceRow = nullptr;
        m_card.reset();
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    int user(int number, const char* surname, const char* name, const char* activated)
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NRKLIENTA", number},
                          {"U_NAZWISKO", surname},
                          {"U_IMIE", name},
                          {"U_DATAAKTYWACJI", activated}});
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int owner() const
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select M_INDEXUSER from Mac where M_INDEX=:p1"),
                                           {m_device});
    }
    int logCount(const QString& like) const
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {like});
    }
    // Runs the move with Pick choosing in the window before OK.
    void move(const std::function<void(TFormZmienWlasciciela&)>& pick)
    {
        // The move's window is only finished once trigger() returns, so the choice and the OK
        // press are queued to run from inside the window's event loop.
        QTimer::singleShot(0, [pick] {
            TFormZmienWlasciciela* f = FormZmienWlasciciela();
            pick(*f);
            f->OkBtn->click();
        });
        // Action 1 of the device menu is "Przenieś", as the first test checks.
        m_card->Urzadzenia->PopupMenuUrzadzenia->actions().at(1)->trigger();
    }
    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    int m_owner = 0, m_other = 0, m_inactive = 0, m_device = 0;
    int m_answer = mrYes;
};

using ZmienWlasciciela = DeviceSideWindows;

TEST_F(ZmienWlasciciela, OffersActiveSubscribersAndMovesTheDeviceWithLogAndInformation)
{
    ASSERT_EQ(m_card->Urzadzenia->PopupMenuUrzadzenia->actions().at(1)->text(), QStringLiteral("Przenieś"));
    QStringList offered;
    QString current;
    move([&](TFormZmienWlasciciela& f) {
        for (int i = 0; i < f.ComboNowe->count(); ++i)
            offered << f.ComboNowe->itemText(i);
        current = f.LabelAktualne->text();
        SaveSideWindowGrab(f, QStringLiteral("przenoszenie-urzadzenia"));
        // Items carry the subscriber's index as data, so the target is picked by index, not by
        // text.
        f.ComboNowe->setCurrentIndex(f.ComboNowe->findData(m_other));
    });
    // Only active subscribers are offered, the current owner among them. Each item reads "number,
    // three spaces, surname name", ordered by surname, and "Bąk" with no activation date is
    // absent.
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("502   Adamczyk Piotr"), QStringLiteral("501   Zielińska Ola")}));
    EXPECT_EQ(current, QStringLiteral("Aktualne przypisanie: Zielińska Ola"));
    EXPECT_EQ(owner(), m_other);
    EXPECT_EQ(FormZmienWlasciciela()->NewOwnerName, QStringLiteral("Adamczyk Piotr"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Urządzenie przeniesione do klienta Adamczyk Piotr  ")});
    EXPECT_EQ(
        logCount(
            QStringLiteral("%Przeniesienie urządzenia ID:%1 IP:10.0.0.5 do Adamczyk Piotr%").arg(m_device)),
        1);
    // The card shows only the owner's devices, so after the move its list is empty.
    EXPECT_TRUE(Data->QMac->IsEmpty()) << "the card's device list no longer shows it";
}

TEST_F(ZmienWlasciciela, OkWithoutAChoiceChangesNothingAndLogsNothing)
{
    // With no item chosen the combo stays at -1, and OK then does nothing.
    move([](TFormZmienWlasciciela& f) { EXPECT_EQ(f.ComboNowe->currentIndex(), -1); });
    EXPECT_EQ(owner(), m_owner);
    EXPECT_TRUE(FormZmienWlasciciela()->NewOwnerName.isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(logCount(QStringLiteral("%Przeniesienie%")), 0);
}

TEST_F(ZmienWlasciciela, RightsAndAnEmptyListStopTheMoveBeforeTheWindow)
{
    // At rights level 3 the action stops with the denial message for level 2, before any window
    // opens.
    OperatorRightsLevel = 3;
    m_card->Urzadzenia->PopupMenuUrzadzenia->actions().at(1)->trigger();
    EXPECT_EQ(messages(), QStringList{RightDeniedMessage(2)});
    OperatorRightsLevel = 1;
    TMD::ClearRecorded();
    S()->ExecQuery(QStringLiteral("delete from Mac"));
    // With no device in the card's list the action shows nothing and opens no window.
    RefreshQuery(Data->QMac.get(), QStringLiteral("M_INDEX"));
    m_card->Urzadzenia->PopupMenuUrzadzenia->actions().at(1)->trigger(); // no window opens: no timer needed
    EXPECT_TRUE(messages().isEmpty());
}

using HistoriaZmianUrzadzenia = DeviceSideWindows;

TEST_F(HistoriaZmianUrzadzenia, ANeverEditedDeviceHasNoHistoryAndNoRestore)
{
    bool enabled = true;
    int rows = -1;
    QString label;
    // Queued because the history window holds the click below until it is closed.
    QTimer::singleShot(0, [&] {
        TFormHistoriaZmianAktywnegoUrzadzenia* f = FormHistoriaZmianAktywnegoUrzadzenia();
        enabled = f->PrzywrocBtn->isEnabled();
        rows = f->QMacHist->RecordCount();
        label = f->LabelId->text();
        f->ZamknijBtn->click();
    });
    // The button opens the history of the device selected in the card, which here is the only one.
    QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx40, Qt::LeftButton);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(label, QStringLiteral("ID urządzenia: %1").arg(m_device));
}

TEST_F(HistoriaZmianUrzadzenia, RestoreKeepsTheOwnerAndSelectsTheNewHistoryRow)
{
    // An earlier state, then a move to another subscriber and a new address.
    S()->ExecQuery(
        QStringLiteral(
            "update Mac set M_IP='10.0.0.9', M_IP4=9, M_MAC='AA:BB:CC:DD:EE:FF' where M_INDEX=:p1"),
        {m_device});
    S()->ExecQuery(QStringLiteral("update Mac set M_INDEXUSER=:p1 where M_INDEX=:p2"), {m_other, m_device});
    QString caption;
    QStringList shown; // the address the editor shows, each time
    // Stands in for the device editor. It receives the row in edit state already filled from the
    // chosen history state, and returning true accepts it.
    MainWindowHooks().editDeviceRow = [&](TQuery& row, const QString& c) {
        caption = c;
        EXPECT_EQ(row.State(), dsEdit);
        shown << row.FieldByName(QStringLiteral("M_IP"))->AsString();
        return true;
    };
    auto& form = *FormHistoriaZmianAktywnegoUrzadzenia();
    form.DeviceIndex = m_device;
    form.show();
    ASSERT_EQ(form.QMacHist->RecordCount(), 2);
    EXPECT_TRUE(form.PrzywrocBtn->isEnabled());
    EXPECT_EQ(form.DBGrid1->model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));
    SaveSideWindowGrab(form, QStringLiteral("historia-zmian-urzadzenia"));
    // The last history row is the oldest state, with the first owner and 10.0.0.5.
    form.QMacHist->Last(); // the first state: 10.0.0.5 of the first owner
    ASSERT_EQ(form.QMacHist->FieldByName(QStringLiteral("M_IP"))->AsString(), QStringLiteral("10.0.0.5"));
    // The restore opens the editor, then asks the question, then writes the state back.
    form.PrzywrocClick();

    EXPECT_EQ(caption, QStringLiteral("Przywracanie danych urządzenia"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("10.0.0.5")});
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie "
                                         "przywróconych danych urządzenia?")});
    auto mac = S()->OpenQuery(QStringLiteral("select * from Mac where M_INDEX=:p1"), {m_device});
    EXPECT_EQ(mac->FieldByName(QStringLiteral("M_IP"))->AsString(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(mac->FieldByName(QStringLiteral("M_IP4"))->AsInteger(), 5);
    EXPECT_EQ(mac->FieldByName(QStringLiteral("M_MAC"))->AsString(), QStringLiteral("00:11:22:33:44:55"));
    // The address fields come back from history, but the owner is kept as the current one,
    // m_other, not the owner in that history row.
    EXPECT_EQ(mac->FieldByName(QStringLiteral("M_INDEXUSER"))->AsInteger(), m_other) << "the owner stays";
    // Writing the restore adds a third history row, and the grid's selection moves to that newest
    // row, the highest M_INDEX.
    EXPECT_EQ(form.QMacHist->RecordCount(), 3);
    EXPECT_EQ(form.QMacHist->FieldByName(QStringLiteral("M_INDEX"))->AsInteger(),
              S()->GetQueryValueAsInteger(QStringLiteral("select max(M_INDEX) from Mac_hist")));
    EXPECT_EQ(logCount(QStringLiteral("%Przywrócenie danych urządzenia klienta: %1%").arg(m_device)), 1);

    // No to the question: nothing written.
    m_answer = mrNo;
    TMD::ClearRecorded();
    form.QMacHist->First();
    form.PrzywrocClick();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac_hist")), 3);
    form.hide();
}

TEST_F(HistoriaZmianUrzadzenia, CancelInTheEditorOrADeletedDeviceWritesNothing)
{
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='10.0.0.9' where M_INDEX=:p1"), {m_device});
    // The editor hook returning false is Cancel: no question is asked and the device keeps
    // 10.0.0.9.
    MainWindowHooks().editDeviceRow = [](TQuery&, const QString&) { return false; };
    auto& form = *FormHistoriaZmianAktywnegoUrzadzenia();
    form.DeviceIndex = m_device;
    form.show();
    form.PrzywrocClick();
    EXPECT_TRUE(messages().isEmpty()) << "no question after Cancel";
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select M_IP from Mac where M_INDEX=:p1"), {m_device}),
        QStringLiteral("10.0.0.9"));

    // The device is deleted while the window is still open. A restore then finds no row and says
    // so, instead of writing.
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {m_device});
    form.PrzywrocClick();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Urządzenie nie istnieje w bazie. Nie można przywrócić danych.")});
    form.hide();
}
