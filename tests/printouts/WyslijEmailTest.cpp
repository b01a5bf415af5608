// The e-mail composer: bulk sending with each recipient's variables, the
// serial-correspondence condition, templates from the insert menu and the
// single message. The raw message stays as build/test-output/correspondence/email.eml.
#include "printouts/forms/WyslijEmail.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "tests/printouts/KorespondencjaFixture.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SmtpTestServer.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class WyslijEmail : public KorespondencjaTest
{
protected:
    void SetUp() override
    {
        KorespondencjaTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_server.Started()) << m_server.StartError().toStdString();
        m_server.WriteMailSettings();
    }
    // Three subscribers with addresses; the second one without serial correspondence.
    void AddThree()
    {
        for (int i = 1; i <= 3; ++i) {
            const int u = AddPerson(QStringLiteral("Klient%1").arg(i), QStringLiteral("Jan"), i,
                                    QStringLiteral("600100200"), {}, QStringLiteral("k%1@orlix.test").arg(i));
            S()->ExecQuery(QStringLiteral("update Userdb set U_CZYKORESPSERYJNA=:p1 where U_INDEX=:p2"),
                           {i == 2 ? 0 : 1, u});
        }
    }
    TFormWyslijEmail* Bulk()
    {
        TFormWyslijEmail* w = FormWyslijEmail();
        w->BulkMode = true;
        w->BulkCountSql =
            QStringLiteral("select count(*) from Userdb where U_INDEX>:p1 and Length(U_EMAIL) > 5");
        w->BulkListSql =
            QStringLiteral("select U_INDEX, U_EMAIL from Userdb where U_INDEX>:p1 and Length(U_EMAIL) > 5");
        w->BulkArgs = {0};
        w->BulkDescription =
            QStringLiteral("Użytkownicy widoczni w tabeli głównej programu ze znanym adresem email");
        return w;
    }
    TSmtpTestServer m_server;
};

QString attachmentNames(const QJsonObject& m)
{
    QStringList names;
    for (const QJsonValue& p : m[QStringLiteral("parts")].toArray())
        if (!p.toObject()[QStringLiteral("filename")].toString().isEmpty())
            names << p.toObject()[QStringLiteral("filename")].toString();
    return names.join(QLatin1Char(';'));
}

} // namespace

TEST_F(WyslijEmail, BulkSendsEveryRecipientHisOwnVariablesAndTheExistingAttachments)
{
    AddThree();
    const QString file = ExportFolder + QStringLiteral("cennik.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("cennik 2025\n");
    f.close();

    TFormWyslijEmail* w = Bulk();
    w->show();
    EXPECT_FALSE(w->CheckBox1->isHidden());
    EXPECT_EQ(w->Label3->text(), w->BulkDescription);
    w->Edit1->setText(QStringLiteral("Cennik <#Y> dla <#NRKLIENTA>"));
    w->Memo2->setPlainText(QStringLiteral("Dzień dobry, klient nr <#NRKLIENTA>."));
    // A named attachment that is missing stops its message (the mail tests show it); here every file is
    // there.
    w->Edit2->setText(file + QStringLiteral(";"));
    w->SendClick();
    w->hide();
    w->BulkMode = false;

    EXPECT_EQ(Shown(), QStringList({QStringLiteral("Czy chcesz wysłać wiadomość do użytkowników widocznych w "
                                                   "tabeli? (3 adresatów)"),
                                    QStringLiteral("Wysłano poprawnie 3 wiadomości\rBłąd wysyłki zgłosiło 0 "
                                                   "wiadomości")}));
    const QList<QJsonObject> messages = m_server.Messages();
    ASSERT_EQ(messages.size(), 3);
    const QString year = QString::number(QDate::currentDate().year());
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& m = messages[i];
        const QString number = QStringLiteral("000%1").arg(i + 1);
        EXPECT_EQ(RecipientsOf(m), QStringList{QStringLiteral("k%1@orlix.test").arg(i + 1)});
        EXPECT_EQ(m[QStringLiteral("subject")].toString(),
                  QStringLiteral("[Admin] Cennik ") + year + QStringLiteral(" dla ") + number);
        EXPECT_TRUE(
            BodyOf(m).startsWith(QStringLiteral("Dzień dobry, klient nr ") + number + QLatin1Char('.')));
        EXPECT_EQ(attachmentNames(m), QStringLiteral("cennik.txt"));
    }
    const QString raw = ExportFolder + QStringLiteral("email.eml");
    QFile out(raw);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(m_server.RawMessages().value(0));
    out.close();
    KeepInCorrespondence(raw, QStringLiteral("email.eml"));
}

TEST_F(WyslijEmail, SerialCorrespondenceConditionNarrowsEachSendingAndStaysInTheStatements)
{
    AddThree();
    TFormWyslijEmail* w = Bulk();
    w->show();
    w->CheckBox1->setChecked(true);
    EXPECT_EQ(w->Label3->text(), w->BulkDescription + QStringLiteral(" i opcją korespondencji seryjnej"));
    w->SendClick();
    w->SendClick();
    w->hide();
    w->BulkMode = false;
    // Appended twice, the result the same: the subscriber without the option gets nothing.
    EXPECT_EQ(w->BulkListSql.count(QStringLiteral(" and U_CZYKORESPSERYJNA = 1")), 2);
    EXPECT_EQ(
        Shown().count(QStringLiteral("Wysłano poprawnie 2 wiadomości\rBłąd wysyłki zgłosiło 0 wiadomości")),
        2);
    QStringList to;
    for (const QJsonObject& m : m_server.Messages())
        to << RecipientsOf(m);
    EXPECT_EQ(to, QStringList({"k1@orlix.test", "k3@orlix.test", "k1@orlix.test", "k3@orlix.test"}));
    w->CheckBox1->setChecked(false);
}

TEST_F(WyslijEmail, TemplateReplacesTheSubjectAndAppendsToTheBody)
{
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", "E"},
               {"SZ_NAZWA", "Awaria"},
               {"SZ_TEMAT", "Awaria sieci"},
               {"SZ_TRESC", "Usuwamy awarię."}});
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", "P"}, {"SZ_NAZWA", "Pismo"}, {"SZ_TEMAT", "x"}, {"SZ_TRESC", "y"}});
    TFormWyslijEmail* w = FormWyslijEmail();
    w->RecipientName = QStringLiteral("Nowak Jan");
    w->show();
    w->Edit1->setText(QStringLiteral("Stary temat"));
    w->Memo2->setPlainText(QStringLiteral("Szanowni Państwo. "));
    QStringList captions;
    QAction* templ = nullptr;
    for (QAction* a : w->InsertMenu->actions()) {
        if (a->isSeparator()) continue;
        captions << a->text();
        if (a->text() == QLatin1String("Awaria")) templ = a;
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("Wstaw zmienną tekstową"), QStringLiteral("Awaria")}));
    ASSERT_NE(templ, nullptr);
    templ->trigger();
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("Awaria sieci"));
    EXPECT_EQ(w->Memo2->toPlainText(), QStringLiteral("Szanowni Państwo. Usuwamy awarię."));
    EXPECT_TRUE(w->CheckBox1->isHidden());
    EXPECT_EQ(w->Label3->text(), QStringLiteral("Nowak Jan"));
    w->hide();
}

TEST_F(WyslijEmail, SingleMessageAsksThenSendsAndCloses)
{
    const int u = AddPerson(QStringLiteral("Nowak"), QStringLiteral("Jan"), 5, {}, {},
                            QStringLiteral("jan@orlix.test"));
    TEmailRequest r;
    r.EmailAddress = QStringLiteral("jan@orlix.test");
    r.RecipientName = QStringLiteral("Nowak Jan");
    r.UserIndex = u;
    TFormWyslijEmail* w = FormWyslijEmail();
    w->EmailAddress = r.EmailAddress;
    w->RecipientName = r.RecipientName;
    w->UserIndex = r.UserIndex;
    w->show();
    w->Edit1->setText(QStringLiteral("Dla <#USERNAZWA>"));
    w->Memo2->setPlainText(QStringLiteral("Saldo klienta <#NRKLIENTA>"));
    w->SendClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Shown(), QStringList({QStringLiteral("Czy chcesz wysłać wiadomość do użytkownika Nowak Jan ?"),
                                    QStringLiteral("Wiadomość została wysłana")}));
    const QList<QJsonObject> messages = m_server.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] Dla Nowak Jan"));
    EXPECT_TRUE(BodyOf(messages[0]).startsWith(QStringLiteral("Saldo klienta 0005")));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")), 1);
}

// With the default mail mode the message only goes to the desktop mail
// program's composer: the window says so, the row says so, and a run over
// many subscribers is refused before anything opens.
TEST_F(WyslijEmail, DesktopMailModeSaysHandedAndRefusesBulkRuns)
{
    AddThree();
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 0);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("xdg-args"));
    qputenv("ORLIX_XDG_EMAIL", ORLIX_SOURCE_DIR "/tests/printouts/smtp/fake_xdg_email.sh");
    qputenv("ORLIX_TEST_XDG_OUT", out.toLocal8Bit());
    qputenv("ORLIX_TEST_XDG_EXIT", "0");

    TFormWyslijEmail* w = Bulk();
    w->show();
    w->Edit1->setText(QStringLiteral("Awaria"));
    w->SendClick();
    w->hide();
    w->BulkMode = false;
    EXPECT_EQ(Shown(),
              QStringList{QStringLiteral(
                  "Wiadomości SMS i wysyłka do wielu adresatów wychodzą tylko bezpośrednio z programu. "
                  "Ustaw w konfiguracji (Wysyłanie poczty) opcję „Bezpośrednio z ORLIX'a” i dane "
                  "serwera SMTP.")});
    EXPECT_FALSE(QFile::exists(out)) << "no composer for a run";

    TMD::ClearRecorded();
    w->EmailAddress = QStringLiteral("k1@orlix.test");
    w->RecipientName = QStringLiteral("Klient1 Jan");
    w->UserIndex = 0;
    w->show();
    w->Edit1->setText(QStringLiteral("Awaria"));
    w->SendClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Shown(),
              QStringList({QStringLiteral("Czy chcesz wysłać wiadomość do użytkownika Klient1 Jan ?"),
                           QStringLiteral("Wiadomość przekazano do programu pocztowego")}));
    EXPECT_TRUE(QFile::exists(out)) << "the composer was handed the message";
    EXPECT_TRUE(m_server.Messages().isEmpty());
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select EMW_TEMAT from WyslaneEmail")),
              QStringList{QStringLiteral("[Wiadomość przekazano do programu pocztowego] [Admin] Awaria")});
    qunsetenv("ORLIX_XDG_EMAIL");
    qunsetenv("ORLIX_TEST_XDG_OUT");
    qunsetenv("ORLIX_TEST_XDG_EXIT");
}
