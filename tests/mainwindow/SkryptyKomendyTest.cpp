// The main window's two script commands with the program's hooks as main
// installs them: "Budowanie skryptów" opens the templates window and
// "Skrypty - wyślij konfigurację" builds every active template after the
// rights check and the question.
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DefinicjeGrid.h"
#include "mainwindow/forms/Glowny.h"
#include "network/forms/Skrypty.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>

class SkryptyKomendy : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // Every message box is answered with whatever m_answer holds at the moment it is shown, so
        // a test sets m_answer before triggering the command. The lambda captures this, so a later
        // change is seen.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        // Clears the recorded messages so that texts() returns only what this test shows.
        TMD::ClearRecorded();
        addUser(1, 101, QStringLiteral("Kowalski"));
        S()->ExecQuery(QStringLiteral("insert into Mac (M_INDEXUSER, M_IP, M_CZYDODACDOSKRYPTOW, "
                                      "M_DATAPODLACZENIA) values (1, '10.0.0.5', 1, '2020-01-01')"));
        // Each template's file name and output file are the same string, and the third value sets
        // its active flag. Only aktywny.txt may be built.
        for (const auto& [name, active] : {std::pair{"aktywny.txt", 1}, std::pair{"bierny.txt", 0}})
            S()->ExecQuery(
                QStringLiteral("insert into Skrypty (SKR_NAZWASZABLONU, SKR_SZABLON, SKR_PLIKWYNIKOWY, "
                               "SKR_CZYAKTYWNY) values (:p1, 'ip <#IP>', :p2, :p3)"),
                {QString::fromLatin1(name), QString::fromLatin1(name), active});
    }
    void TearDown() override
    {
        // The hook is removed before the base teardown so that later tests do not get this
        // fixture's answers.
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int m_answer = mrYes;
};

TEST_F(SkryptyKomendy, SendCommandBuildsTheActiveTemplatesAfterTheQuestion)
{
    TFormGlowny& f = form();
    QAction* send = f.MenuAction(QStringLiteral("&Opcje/Skrypty - wyślij konfigurację"));
    ASSERT_TRUE(send);
    // Answering No shows only the question and writes no file.
    m_answer = mrNo;
    send->trigger();
    EXPECT_EQ(texts(), QStringList(QStringLiteral("Czy chcesz uruchomić Budowanie skryptów?")));
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("aktywny.txt")));

    m_answer = mrYes;
    send->trigger();
    QFile out(ExportFolder + QStringLiteral("aktywny.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The <#IP> placeholder is filled with the workstation's IP, and the line ends in CRLF.
    EXPECT_EQ(out.readAll(), QByteArray("ip 10.0.0.5\r\n"));
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("bierny.txt"))) << "inactive templates wait";
    // The LogTemp row is named 'Skrypty ' with a trailing blank. The test checks only that its
    // value ends in " s".
    EXPECT_TRUE(
        S()->GetQueryValueAsString(QStringLiteral("select LT_WARTOSC from LogTemp where LT_NAZWA='Skrypty '"))
            .endsWith(QStringLiteral(" s")));

    // An operator below level 4 gets the rights warning and nothing is built.
    QFile::remove(ExportFolder + QStringLiteral("aktywny.txt"));
    TMD::ClearRecorded();
    // Higher numbers mean fewer rights: level 5 falls below the required 4.
    OperatorRightsLevel = 5;
    send->trigger();
    // Exactly one message is shown, so the refusal comes before the question is ever asked.
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().front().startsWith(QStringLiteral("Nie masz uprawnień")))
        << texts().front().toStdString();
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("aktywny.txt")));
}

TEST_F(SkryptyKomendy, BuildingCommandOpensTheTemplatesWindow)
{
    TFormGlowny& f = form();
    QStringList names;
    // trigger() returns only after the templates window closes. The zero-delay timer therefore
    // runs inside the window's loop, reads the first column of each grid row, and closes the
    // window with OK.
    QTimer::singleShot(0, [&names] {
        TFormSkrypty* w = FormSkrypty();
        for (int r = 0; r < w->DBGrid1->Grid->model()->rowCount(); ++r)
            names << w->DBGrid1->Grid->model()->index(r, 0).data().toString();
        w->OkBtnClick();
    });
    f.MenuAction(QStringLiteral("&Opcje/Budowanie skryptów"))->trigger();
    // Inactive templates are listed too, not only the active one.
    EXPECT_EQ(names, QStringList({QStringLiteral("aktywny.txt"), QStringLiteral("bierny.txt")}));
    EXPECT_FALSE(FormSkrypty()->isVisible());
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('\n')).toStdString();
}
