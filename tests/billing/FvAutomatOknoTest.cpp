// The window of the automatic run driven as an operator drives it.
#include "billing/forms/FvAutomat.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/forms/DateTimePicker.h"
#include "tests/billing/FvAutomatFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Drives TFormFvAutomat through its widgets; each message box the window raises is answered
// through the TMD test hook, so no person has to click it.
class FvAutomatWindowTest : public FvAutomatTestBase
{
protected:
    void SetUp() override
    {
        FvAutomatTestBase::SetUp();
        if (HasFatalFailure()) return;
        // Every message is answered Yes, so the window's questions neither block the test nor stop
        // the run; a test that needs other answers installs its own hook.
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        TMD::ClearRecorded();
        // The payment-form box is filled from FormyPlatnosci, so the two forms the tests pick must
        // exist before any window is built.
        S()->ExecQuery(
            QStringLiteral("insert into FormyPlatnosci (FP_NAZWA) values ('gotówka'), ('przelew')"));
        // The window reads the subscriber filter and order from these globals, matching what
        // Input() hands the run directly.
        MainUserWhere = QStringLiteral(" WHERE U_INDEX > 0 ");
        MainUserOrderBy = QStringLiteral(" order by U_INDEX");
    }
    void TearDown() override
    {
        // Hook, recorded messages and globals are reset before the base tear-down, so the next
        // test starts without this one's answers or filter.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainUserWhere.clear();
        MainUserOrderBy.clear();
        FvAutomatTestBase::TearDown();
    }
};

TEST_F(FvAutomatWindowTest, InputsRulesAndTheRun)
{
    // Remembered values stored before the window opens: 7 days between issue and due date, and
    // suffix kind 1, which the checks below expect the window to load.
    WriteIniString(0, QStringLiteral("TFormFvAutomatDni"), QStringLiteral("7"));
    WriteIniInteger(0, QStringLiteral("TFormFvAutomatRadioGroup1"), 1);
    const int u = Billed(1);
    Item(u, QStringLiteral("Internet"), "61.50");

    TFormFvAutomat w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Automatyczne generowanie dokumentów"));
    EXPECT_EQ(w.DateTimePicker1->Date(), today);
    // The issue date cannot be set later than today.
    EXPECT_EQ(w.DateTimePicker1->DateEdit()->maximumDate(), today);
    EXPECT_EQ(w.DateTimePicker2->Date(), today.addDays(7));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("7 dni"));
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("przelew"));
    EXPECT_EQ(w.ComboBox2->currentText(), QStringLiteral("FIR"));
    EXPECT_EQ(w.ComboBox3->currentText(), QStringLiteral("wszystkie"));
    EXPECT_TRUE(w.CheckBox2->isChecked());
    EXPECT_EQ(w.RadioGroup1Index(), 1);
    EXPECT_FALSE(w.Gauge1->isVisible());

    // Typing does not change the combos; Enter moves on from the payment form.
    w.ComboBox3->setFocus();
    QTest::keyClick(w.ComboBox3, Qt::Key_Down);
    QTest::keyClick(w.ComboBox2, Qt::Key_Down);
    EXPECT_EQ(w.ComboBox3->currentIndex(), 0);
    EXPECT_EQ(w.ComboBox2->currentIndex(), 0);
    w.ComboBox1->setFocus();
    QTest::keyClick(w.ComboBox1, Qt::Key_Return);
    EXPECT_FALSE(w.ComboBox1->hasFocus());

    // The dates keep their order and the day count follows.
    w.DateTimePicker1->SetDate(today.addDays(-20));
    // The day count is due minus issue: the issue is today-20 and the due date is still today+7,
    // so 27 days.
    EXPECT_EQ(w.Label4->text(), QStringLiteral("27 dni"));
    // A due date before the issue date drags the issue date back to it, leaving 0 days; the next
    // two lines check the reverse, where a later issue date pushes the due date forward.
    w.DateTimePicker2->SetDate(today.addDays(-30));
    EXPECT_EQ(w.DateTimePicker1->Date(), today.addDays(-30));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("0 dni"));
    w.DateTimePicker2->SetDate(today.addDays(-16));
    w.DateTimePicker1->SetDate(today.addDays(-2));
    EXPECT_EQ(w.DateTimePicker2->Date(), today.addDays(-2));
    // Final dates are issue today-2 and due today+12, so the run stores 14 days, checked later as
    // r.days.
    w.DateTimePicker2->SetDate(today.addDays(12));

    // The suffix controls follow the box.
    QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
    // Unticking CheckBox2 disables both the suffix kind and its text, and ticking it again enables
    // them.
    EXPECT_FALSE(w.RadioGroup1->isEnabled());
    EXPECT_FALSE(w.Edit1->isEnabled());
    QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(w.Edit1->isEnabled());
    // Suffix kind 2 appends the typed text, so the line becomes "Internet abonament"; ticking
    // CheckBox1 sets FV_GTU_EE to 1 on the invoice.
    w.RadioButtons[2]->setChecked(true);
    QTest::keyClicks(w.Edit1, QStringLiteral("abonament"));
    w.ComboBox1->setCurrentText(QStringLiteral("gotówka"));
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton);

    const QString dir = TestOutputDir(QStringLiteral("fvautomat"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // The screenshot is only written to the test output directory; no check reads it back.
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(QStringLiteral("fvautomat.png"))));

    // OK runs and hides the window; with the hook answering Yes, the invoice is committed with the
    // dates, form and GTU mark chosen above.
    QTest::mouseClick(w.OkBtn, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(Count(QStringLiteral("Fv")), 1);
    EXPECT_EQ(
        Text(QStringLiteral("select concat_ws('|', FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI, "
                            "FV_GTU_EE) from Fv")),
        QStringLiteral("%1|%2|gotówka|1")
            .arg(today.addDays(-2).toString(Qt::ISODate), today.addDays(12).toString(Qt::ISODate)));
    EXPECT_EQ(Text(QStringLiteral("select FVP_NAZWAUSLUGI from FvPozycje")),
              QStringLiteral("Internet abonament"));
    // At least two messages were shown, and the last one is the run's summary.
    ASSERT_GE(TMD::Recorded().size(), 2);
    EXPECT_TRUE(TMD::Recorded().last().text.startsWith(QStringLiteral("Wygenerowano i rozliczono 1 faktur")));

    // What was typed comes back next time.
    const TFvAutomatRemembered r = ReadFvAutomatRemembered();
    EXPECT_EQ(r.days, 14);
    EXPECT_EQ(r.paymentForm, QStringLiteral("gotówka"));
    EXPECT_EQ(r.suffixKind, 2);
    EXPECT_EQ(r.suffixText, QStringLiteral("abonament"));
    EXPECT_TRUE(r.gtuEE);
    // Showing the window again reloads the remembered values, among them the 14 days.
    w.show();
    EXPECT_EQ(w.Label4->text(), QStringLiteral("14 dni"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("abonament"));
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("gotówka"));
    // Cancel hides the window without a run, so the invoice count stays at 1.
    QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Count(QStringLiteral("Fv")), 1);
}

} // namespace

// While the run is on (its questions on screen, its progress letting events
// through) "Wykonaj" and "Anuluj" are off: a second click starts no second run
// inside the first one's transaction.
TEST_F(FvAutomatWindowTest, ASecondWykonajWhileTheRunIsOnDoesNothing)
{
    const int u = Billed(1);
    Item(u, QStringLiteral("Internet"), "61.50");
    TFormFvAutomat w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QList<bool> okOnAtAQuestion, cancelOnAtAQuestion;
    // The hook runs while a question is on screen: it records whether both buttons are enabled and
    // clicks OK once more, which must not start a nested run.
    TMD::SetTestHook([&](const TMD::Shown&) {
        okOnAtAQuestion << w.OkBtn->isEnabled();
        cancelOnAtAQuestion << w.CancelBtn->isEnabled();
        w.OkBtn->click();
        return mrYes;
    });
    QTest::mouseClick(w.OkBtn, Qt::LeftButton);
    ASSERT_FALSE(okOnAtAQuestion.isEmpty());
    EXPECT_FALSE(okOnAtAQuestion.contains(true));
    EXPECT_FALSE(cancelOnAtAQuestion.contains(true));
    // A single invoice and a single summary show that the extra clicks did nothing.
    EXPECT_EQ(Count(QStringLiteral("Fv")), 1);
    int closing = 0;
    for (const TMD::Shown& s : TMD::Recorded())
        if (s.text.startsWith(QStringLiteral("Wygenerowano i rozliczono"))) ++closing;
    EXPECT_EQ(closing, 1);
    // Once the run is over the button can be used again.
    EXPECT_TRUE(w.OkBtn->isEnabled());
}

// The run issues for the company chosen in the box, told by its key: one
// without a short name, and one sharing another's, bill their own subscribers.
TEST_F(FvAutomatWindowTest, TheRunIssuesForTheCompanyChosenInTheBox)
{
    // Company 3 has no short name and company 4 repeats company 1's, so the box can tell them
    // apart only by key.
    AddPodmiot(3, QString());
    AddPodmiot(4, QStringLiteral("FIR"));
    for (const int company : {3, 4})
        Item(Billed(1, company), QStringLiteral("Internet"), "61.50");
    TFormFvAutomat w;
    // The same window is reopened for each company, 4 before 3, and each run must add exactly one
    // invoice under the chosen key.
    for (const int company : {4, 3}) {
        SCOPED_TRACE(company);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The box holds one entry per company in key order, so index company-1 selects that
        // company.
        ASSERT_EQ(w.ComboBox2->count(), 4);
        w.ComboBox2->setCurrentIndex(company - 1);
        QTest::mouseClick(w.OkBtn, Qt::LeftButton);
        EXPECT_EQ(Text(QStringLiteral("select count(*) from Fv where FV_PODMIOT=:p1"), {company}),
                  QStringLiteral("1"));
    }
    EXPECT_EQ(Count(QStringLiteral("Fv")), 2);
}
