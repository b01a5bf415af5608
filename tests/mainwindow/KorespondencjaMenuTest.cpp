// The main menu's commands of writing to subscribers open the SMS window, the
// e-mail composer and the letters window over the subscribers of the main grid.
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "printouts/forms/PismoDoUzytkownikow.h"
#include "printouts/forms/WyslijEmail.h"
#include "printouts/forms/WyslijSms.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

// What the modal window the command opened was given, read by a timer that then closes it.
QString openedBy(QAction* action)
{
    // Captured by reference and filled by the timer; it stays empty if no modal window of a known
    // kind is active when the timer fires.
    QString seen;
    // A zero-delay timer can only fire once an event loop runs, so it runs inside the loop of the
    // modal window that trigger opens, while that window is still showing.
    QTimer::singleShot(0, [&seen] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* sms = qobject_cast<TFormWyslijSms*>(w))
            seen = QStringLiteral("SMS %1 %2|%3|%4")
                       .arg(sms->RecipientKind)
                       .arg(int(sms->BulkMode))
                       .arg(sms->BulkListSql, sms->Label1->text());
        else if (auto* mail = qobject_cast<TFormWyslijEmail*>(w))
            seen = QStringLiteral("EMAIL %1|%2|%3")
                       .arg(int(mail->BulkMode))
                       .arg(mail->BulkListSql, mail->Label3->text());
        else if (auto* letters = qobject_cast<TFormPismoDoUzytkownikow*>(w))
            seen = QStringLiteral("PISMO %1|%2").arg(letters->windowTitle(), letters->UserWhere);
        // Closing the modal window ends its loop so trigger can return; if nothing closed it, the
        // test would wait forever.
        if (w) w->close();
    });
    action->trigger();
    return seen;
}

} // namespace

class KorespondencjaMenu : public MainWindowDesk
{
};

TEST_F(KorespondencjaMenu, ToolsCommandsOpenTheirWindowsOverTheMainGrid)
{
    // Two subscribers give the main grid rows, so its filter over them is not empty.
    addUser(1, 1, QStringLiteral("Nowak"));
    addUser(2, 2, QStringLiteral("Wójcik"));
    TFormGlowny& f = form();
    // Every message box is answered with OK, so none can stop the run.
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    WriteIniString(0, QStringLiteral("SMSSubdomena"), QString());
    const QString where = MainUserWhereOrNone();
    // Each expected SQL below embeds this filter as it is, so the assert checks that it really
    // filters on U_INDEX.
    ASSERT_TRUE(where.contains(QStringLiteral("U_INDEX"))) << where.toStdString();
    const struct
    {
        const char* path;
        // Written as openedBy builds it, for example "SMS S 0||" for kind S, bulk mode off, and
        // empty SQL and label.
        QString seen;
    } cases[] = {
        {"&Narzędzia/Wyślij SMSy",
         QStringLiteral("SMS U 1|select U_INDEX, U_TEL1, U_TEL2 from vUserdb ") + where +
             QStringLiteral(
                 " and (Length(U_TEL1) > 8 or Length(U_TEL2) > 8) |Użytkownicy widoczni w tabeli")},
        {"&Narzędzia/Wyślij SMS - dowolny adresat", QStringLiteral("SMS S 0||")},
        {"&Narzędzia/Wyślij emaile",
         QStringLiteral("EMAIL 1|select U_INDEX, U_EMAIL from Userdb ") + where +
             QStringLiteral(
                 " and Length(U_EMAIL) > 5 |Użytkownicy widoczni w tabeli głównej programu ze znanym "
                 "adresem email")},
        {"&Narzędzia/Operacje masowe/Drukuj pismo do użytkowników",
         QStringLiteral("PISMO Pismo do użytkowników|") + where},
    };
    for (const auto& c : cases) {
        // Paths use slashes between menu levels and keep their & accelerators; UTF-8 is needed for
        // the Polish letters.
        QAction* a = f.MenuAction(QString::fromUtf8(c.path));
        ASSERT_NE(a, nullptr) << c.path;
        EXPECT_EQ(openedBy(a), c.seen) << c.path;
    }
    // The bulk modes end with the window.
    EXPECT_FALSE(FormWyslijSms()->BulkMode);
    // The windows are closed by now, so bulk mode must not carry over to their next use.
    EXPECT_FALSE(FormWyslijEmail()->BulkMode);
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    // Later tests get normal message boxes again.
    TMD::ClearTestHook();
}
