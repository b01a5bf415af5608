// The payment call window: the subscriber it is opened for, the template
// chosen (none refused, the operator's last one, blank once it is gone, the
// editor behind "+"), and the letter table whose RTF body keeps a
// subscriber's braces and backslashes as text.
#include "billing/forms/Wezwanie.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"
#include "core/Session.h"
#include "platform/Rtf.h"
#include "printouts/DrukWezwanieDoZaplaty.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/LedgerCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QWidget>

namespace {

class WezwanieTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        m_savedDefinicje = ProgramHooks().showDefinicje;
        user = AddUser(1, 4);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_SALDO=-40, U_SALDOZALEGLE=25 where "
                           "U_INDEX=:p2"),
            {QStringLiteral("Nowak {x}\\"), user});
        PlantedMoneyOf(user);
        addTemplate("Pierwsze", "{\\rtf1\\ansi {\\b Pilne:} <#USERNAZWA>\\par}");
        addTemplate("Drugie", "Bez zmiennych");
    }
    void TearDown() override
    {
        ProgramHooks().showDefinicje = m_savedDefinicje;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("TFormPodgladRaportu")) w->close();
        TMD::ClearTestHook();
        BillingTest::TearDown();
    }
    void addTemplate(const char* name, const char* body)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Szablony (SZ_RODZAJ, SZ_NAZWA, SZ_TEMAT, SZ_TRESC) values ('W', "
                           ":p1, 'Wezwanie', :p2)"),
            {QString::fromLatin1(name), QString::fromLatin1(body)});
    }
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int user = 0;
    std::function<void(int)> m_savedDefinicje;
};

TEST_F(WezwanieTest, WithoutATemplateItSaysSoAndPrintsNothing)
{
    TFormWezwanie w;
    w.UserIndex = user;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Wezwanie do zapłaty"));
    EXPECT_EQ(w.ComboBox1->currentText(), QString());
    EXPECT_EQ(w.ComboBox1->count(), 2);
    EXPECT_EQ(w.LabelSaldo->text(), QStringLiteral("-40,00 zł"));
    EXPECT_EQ(w.LabelSaldoZalegle->text(), QStringLiteral("25,00 zł"));
    EXPECT_TRUE(w.LabelSaldoZalegle->font().bold());
    FormDrukWezwanieDoZaplaty()->LastDocument.reset();
    w.OkBtnClick();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Nie wybrano szablonu")});
    EXPECT_EQ(FormDrukWezwanieDoZaplaty()->LastDocument, nullptr);
    EXPECT_TRUE(w.isVisible());
    w.hide();
}

TEST_F(WezwanieTest, EachOperatorKeepsHisLastTemplateUntilItIsGone)
{
    TFormWezwanie w;
    w.UserIndex = user;
    w.show();
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("Pierwsze")));
    w.OkBtnClick();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    ASSERT_NE(FormDrukWezwanieDoZaplaty()->LastDocument, nullptr);
    EXPECT_EQ(FormDrukWezwanieDoZaplaty()->LastDocument->title, QStringLiteral("WEZWANIE_%1").arg(user));
    w.show();
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("Pierwsze"));
    w.hide();
    // Another operator has his own choice.
    const int me = OperatorId;
    OperatorId = me + 1;
    w.show();
    EXPECT_EQ(w.ComboBox1->currentText(), QString());
    w.hide();
    OperatorId = me;
    // Renamed in the editor, the template is no choice any more.
    S()->ExecQuery(QStringLiteral("update Szablony set SZ_NAZWA='Nowe' where SZ_NAZWA='Pierwsze'"));
    w.show();
    EXPECT_EQ(w.ComboBox1->currentText(), QString());
    w.OkBtnClick();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Nie wybrano szablonu")});
    w.hide();
}

TEST_F(WezwanieTest, PlusOpensThePaymentCallTemplatesAndForgetsADeletedOne)
{
    std::vector<int> pages;
    ProgramHooks().showDefinicje = [&](int page) {
        pages.push_back(page);
        S()->ExecQuery(QStringLiteral("delete from Szablony where SZ_NAZWA='Drugie'"));
        addTemplate("Trzecie", "x");
    };
    TFormWezwanie w;
    w.UserIndex = user;
    w.show();
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("Drugie")));
    w.SpeedButtonEx12Click();
    EXPECT_EQ(pages, std::vector<int>{3});
    EXPECT_EQ(w.ComboBox1->currentText(), QString());
    EXPECT_GE(w.ComboBox1->findText(QStringLiteral("Trzecie")), 0);
    w.hide();
}

TEST_F(WezwanieTest, TheLettersRtfBodyKeepsTheSubscribersDataAsText)
{
    FillPaymentCallTemp(user, QStringLiteral("Pierwsze"));
    const QString body = Text(QStringLiteral("select T_TRESC from Temp"));
    EXPECT_EQ(Text(QStringLiteral("select T_TYTUL from Temp")), QStringLiteral("Wezwanie"));
    QTextDocument doc;
    ReadRtf(body, &doc);
    EXPECT_EQ(doc.toPlainText().trimmed(), QStringLiteral("Pilne: Nowak {x}\\ Jan"));
    // The template's own formatting is still there.
    const QTextFragment first = doc.begin().begin().fragment();
    EXPECT_EQ(first.text(), QStringLiteral("Pilne:"));
    EXPECT_TRUE(first.charFormat().font().bold());
    // A template without variables goes in as it is; an unknown one gives an empty letter.
    FillPaymentCallTemp(user, QStringLiteral("Drugie"));
    EXPECT_EQ(Text(QStringLiteral("select T_TRESC from Temp")), QStringLiteral("Bez zmiennych"));
    FillPaymentCallTemp(user, QStringLiteral("Brak"));
    EXPECT_EQ(Text(QStringLiteral("select concat(T_TRESC, '|', T_TYTUL) from Temp")), QStringLiteral("|"));
}

} // namespace
