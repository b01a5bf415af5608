// The subscriber grid's context menu: the exclusion from blocking with the
// flags counted again, marking under the rights check, the calendar entry
// and the message windows on the current subscriber, and "Dodaj grupę".
#include "billing/Salda.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/Terminarz.h"
#include "printouts/forms/WyslijEmail.h"
#include "printouts/forms/WyslijSms.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

class GlownyMenuUser : public MainWindowDesk
{
protected:
    // The program hooks are installed and the company-name prompt removed, so the menu items run
    // without stopping for input. The rights level is saved here and restored in TearDown.
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        m_level = OperatorRightsLevel;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        OperatorRightsLevel = m_level;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    // The caption is UTF-8 because many have Polish letters. ADD_FAILURE replaces ASSERT because
    // this function returns a value.
    QAction* item(const char* caption)
    {
        for (QAction* a : form().PopupMenu1->actions())
            if (a->text() == QString::fromUtf8(caption)) return a;
        ADD_FAILURE() << "no item " << caption;
        return nullptr;
    }
    // The grid re-read and on that subscriber, as the operator leaves it.
    void onRow(int id)
    {
        form().RefreshUsers();
        // ASSERT is allowed here because onRow returns void; it stops the test when the subscriber
        // is not in the re-read grid.
        ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), id));
    }
    // Reads the dataset behind the grid, while userField reads the database; comparing the two
    // shows whether the grid was read again.
    QString gridField(const char* name)
    {
        return Data->QUserdb->FieldByName(QLatin1String(name))->AsString();
    }
    QString userField(const char* column, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(column)), {id});
    }
    // Runs the item; the modal window it opens is handed to inspect, then closed.
    QString runModal(QAction* a, const std::function<void(QWidget*)>& inspect)
    {
        QString shown;
        // The single-shot fires inside the modal window's own event loop once it is up. If the
        // item opens no modal window, it runs after trigger returns, finds none and leaves the
        // result empty.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            shown = QString::fromLatin1(w->metaObject()->className());
            if (inspect) inspect(w);
            // Rejecting ends the dialog's exec, so trigger below returns and the test can go on.
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        a->trigger();
        return shown;
    }
    int m_level = 0;
};

TEST_F(GlownyMenuUser, ExclusionFromBlockingBindsItsDayAndUnblocksInTheGrid)
{
    const QDate today = QDate::currentDate();
    for (const int days : {3, 7, 10, 14}) {
        SCOPED_TRACE(days);
        // Using the day count as the key gives each pass its own subscriber.
        const int id = days;
        addUser(id, 100 + id, QStringLiteral("Dłużnik"));
        S()->ExecQuery(
            QStringLiteral("insert into Fv (FV_INDEXUSER, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
                           "FV_SUMABRUTTO, FV_KWOTADOZAPLATY, FV_KWOTADOROZLICZENIA) values (:p1, "
                           ":p2, :p3, 50, 50, 50)"),
            {id, today.addDays(-40).toString(Qt::ISODate), today.addDays(-30).toString(Qt::ISODate)});
        RecalcUserSaldoAndCache(id);
        onRow(id);
        ASSERT_EQ(gridField("U_BLOKUJ"), QStringLiteral("1")) << "30 days overdue blocks";

        const QString caption = QStringLiteral("Wyklucz z blokad na %1 dni").arg(days);
        // Level 5 is refused with the level-4 message and must leave the exclusion date empty.
        OperatorRightsLevel = 5;
        TMD::ClearRecorded();
        item(caption.toUtf8().constData())->trigger();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(4));
        EXPECT_TRUE(userField("U_DATAWYKLUCZENIAZBLOKAD", id).isEmpty()) << "the empty date";

        OperatorRightsLevel = 4;
        TMD::ClearRecorded();
        item(caption.toUtf8().constData())->trigger();
        EXPECT_TRUE(TMD::Recorded().isEmpty());
        // Example: with days = 7 the exclusion ends today + 7 days, and the start date is today.
        EXPECT_EQ(userField("U_DATAWYKLUCZENIAZBLOKAD", id), today.addDays(days).toString(Qt::ISODate));
        EXPECT_EQ(userField("U_ODKIEDYWYKLUCZONYZBLOKAD", id), today.toString(Qt::ISODate));
        // The grid was read again on the same subscriber, his flag counted anew.
        EXPECT_EQ(Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), id);
        EXPECT_EQ(gridField("U_BLOKUJ"), QStringLiteral("0"));
        // The flag is checked both in the grid and in the database, so it is counted again and
        // stored as well as re-read.
        EXPECT_EQ(userField("U_BLOKUJ", id), QStringLiteral("0"));
    }
}

TEST_F(GlownyMenuUser, MarkingNeedsLevelFourAndShowsInTheGrid)
{
    addUser(1, 101, QStringLiteral("Nowak"));
    addUser(2, 102, QStringLiteral("Wójcik"));
    onRow(2);
    // The cases run in order, each starting from the mark left by the previous one, so refused
    // rows expect the state unchanged.
    struct Case
    {
        const char* caption;
        int level;
        const char* marked; // U_ZAZNACZ of subscriber 2 afterwards
        bool warned;
    } cases[] = {
        {"Zaznacz", 5, "0", true},
        {"Zaznacz", 4, "1", false},
        {"Odznacz", 5, "1", true},
        {"Odznacz", 4, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " at level " + std::to_string(c.level));
        OperatorRightsLevel = c.level;
        TMD::ClearRecorded();
        item(c.caption)->trigger();
        ASSERT_EQ(TMD::Recorded().size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(4));
        }
        EXPECT_EQ(userField("U_ZAZNACZ", 2), QString::fromLatin1(c.marked));
        EXPECT_EQ(gridField("U_ZAZNACZ"), QString::fromLatin1(c.marked));
        EXPECT_EQ(userField("U_ZAZNACZ", 1), QStringLiteral("0")) << "only the current subscriber";
    }
    // Another workstation deletes him while he is on the grid: said so, and
    // the grid read again without him.
    for (const char* caption : {"Zaznacz", "Wyklucz z blokad na 14 dni"}) {
        SCOPED_TRACE(caption);
        onRow(2);
        // The delete runs on the test's own session, in place of another workstation, while the
        // grid still shows subscriber 2.
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=2"));
        TMD::ClearRecorded();
        item(caption)->trigger();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_TRUE(TMD::Recorded()[0].text.contains(ERowChangedMessage))
            << TMD::Recorded()[0].text.toStdString();
        // Only subscriber 1 is left, showing the grid was read again after the failed item.
        EXPECT_EQ(Data->QUserdb->RecordCount(), 1);
        // Subscriber 2 is added back so the next caption again finds him on the grid.
        addUser(2, 102, QStringLiteral("Wójcik"));
    }
}

TEST_F(GlownyMenuUser, TerminarzOpensTheSubscribersEntryThenReReadsTheGrid)
{
    addUser(7, 107, QStringLiteral("Lis"));
    onRow(7);
    int shownFor = 0;
    // The rename happens while the window is still open, so the grid showing the new name proves
    // it was read again after the window closed.
    const QString window = runModal(item("Terminarz"), [&](QWidget* w) {
        if (auto* t = qobject_cast<TFormTerminarz*>(w)) shownFor = t->UserIndex;
        // Another workstation renames him while the entry is open.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='Lisowski' where U_INDEX=7"));
    });
    EXPECT_EQ(window, QStringLiteral("TFormTerminarz"));
    EXPECT_EQ(shownFor, 7);
    EXPECT_EQ(gridField("U_NAZWISKO"), QStringLiteral("Lisowski"));
}

TEST_F(GlownyMenuUser, MessageItemsAddressTheCurrentSubscriber)
{
    addUser(3, 103, QStringLiteral("Zieliński"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_IMIE='Jan', U_TEL1='600100200', U_TEL2='600300400', "
                                  "U_EMAIL='jan@example.pl' where U_INDEX=3"));
    onRow(3);
    QString got;
    // Packs the SMS window's recipient kind, subscriber and both phones into one string for
    // comparison.
    const auto sms = [&got](QWidget* w) {
        if (auto* f = qobject_cast<TFormWyslijSms*>(w))
            got = QStringLiteral("%1|%2|%3|%4")
                      .arg(f->RecipientKind)
                      .arg(f->UserIndex)
                      .arg(f->Phone1, f->Phone2);
    };
    const auto mail = [&got](QWidget* w) {
        if (auto* f = qobject_cast<TFormWyslijEmail*>(w))
            got = QStringLiteral("%1|%2|%3").arg(f->EmailAddress, f->RecipientName).arg(f->UserIndex);
    };
    struct Case
    {
        const char* caption;
        std::function<void(QWidget*)> inspect;
        const char* window;
        const char* fields;
    } cases[] = {
        {"Wyślij SMS do użytkownika", sms, "TFormWyslijSms", "U|3|600100200|600300400"},
        {"Wyślij SMS do serwisanta", sms, "TFormWyslijSms", "S|3||"},
        {"Wyślij email do użytkownika", mail, "TFormWyslijEmail", "jan@example.pl|Zieliński Jan|3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        got.clear();
        EXPECT_EQ(runModal(item(c.caption), c.inspect), QString::fromLatin1(c.window));
        EXPECT_EQ(got, QString::fromUtf8(c.fields));
    }
}

// Both group lists add a group in the dictionaries window on its first page;
// the grid's menu pops up where the operator clicks.
TEST_F(GlownyMenuUser, AddGroupOpensTheDictionariesAndTheMenuPopsOnTheGrid)
{
    TFormGlowny& f = form();
    auto* infra = qobject_cast<TGlownyInfraTab*>(f.TabInfrastruktura);
    ASSERT_NE(infra, nullptr);
    // The same item is checked on the subscriber group list and on the device group list.
    for (QTreeWidget* list : {f.GrupyUserListView, infra->GrupyInfraListView}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QAction* add = nullptr;
        for (QAction* a : list->actions())
            if (a->text() == QStringLiteral("Dodaj grupę")) add = a;
        ASSERT_NE(add, nullptr);
        int page = -1;
        EXPECT_EQ(runModal(add,
                           [&page](QWidget* w) {
                               if (auto* d = qobject_cast<TFormDefinicje*>(w)) page = d->StartPage;
                           }),
                  QStringLiteral("TFormDefinicje"));
        // Both lists open the dictionaries window on page 0.
        EXPECT_EQ(page, 0);
    }

    addUser(1, 101, QStringLiteral("Nowak"));
    onRow(1);
    bringToFront();
    QWidget* viewport = f.DBGrid1->viewport();
    // The event is sent at point 20,10 of the viewport, with the matching global position, as a
    // mouse right-click would give.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 10), viewport->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(viewport, &e);
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.PopupMenu1->isVisible(); }, 2000));
    const QString dir = TestOutputDir(QStringLiteral("drzewo"));
    QDir().mkpath(dir);
    // The open menu is saved as an image into the test output folder.
    EXPECT_TRUE(f.PopupMenu1->grab().save(dir + QStringLiteral("/popupmenu1.png")));
    f.PopupMenu1->hide();
}
