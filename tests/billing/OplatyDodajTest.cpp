// Payments at the desk as the operator makes them: the payment dialog shown
// by AddOplata and EditOplata with nothing held while it waits, the payout and zero
// refusals, numbering on a date change, and what editing, deleting and
// re-settling do to the links between payments and documents.
#include "billing/forms/OplatyDodaj.h"
#include "billing/Numeracja.h"
#include "billing/OplatyDane.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/TypedDates.h"
#include "tests/support/WindowKeys.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class OplatyDodajTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        OperatorRightsLevel = 0;
        WriteIniBool(OperatorId, QStringLiteral("AutomatycznyWydrukKP"), false);
        TMD::SetTestHook(
            [this](const TMD::Shown&) { return answers.isEmpty() ? mrOk : answers.takeFirst(); });
        TMD::ClearRecorded();
        dlg = FormOplatyDodaj();
        dlg->LastPaymentForm.clear();
        dlg->LastPaymentDate = QDate();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        BillingTest::TearDown();
    }

    // Runs Steps on the dialog once it shows; "Anuluj" closes it when the steps left it open.
    void onDialog(const std::function<void()>& steps)
    {
        QTimer::singleShot(0, dlg, [this, steps] {
            shownAmount = dlg->Kwota->text();
            shownForm = dlg->FormaPlatnosci->currentText();
            shownDate = dlg->DataWplaty->Date();
            steps();
            if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
    }
    void typeAmount(const QString& amount)
    {
        dlg->Kwota->setText(amount);
        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
    }
    int payments(int user)
    {
        return Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {user});
    }
    int lastPayment(int user)
    {
        return Int(QStringLiteral("select max(O_INDEX) from Oplaty where O_INDEXUSER=:p1"), {user});
    }
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    TFormOplatyDodaj* dlg = nullptr;
    QList<int> answers;
    QString shownAmount, shownForm;
    QDate shownDate;
};

} // namespace

TEST(OplatyDodajReguly, ProposedAmountAndCloseCheck)
{
    EXPECT_EQ(ProposedOplataAmount(A("-150.00"), A("59.00")), A("150.00")); // the debt
    EXPECT_EQ(ProposedOplataAmount(A("20.00"), A("59.00")), A("59.00"));    // the subscription
    EXPECT_EQ(ProposedOplataAmount(A("0"), A("59.00")), A("59.00"));
    struct Case
    {
        const char* amount;
        const char* saldo;
        const char* refusal;
    } cases[] = {
        {"0", "0", "Wpłata musi mieć wartość wiekszą od zera."},
        {"-50", "30", "Wypłata przekracza wartość aktualnej nadpłaty na koncie klienta."},
        {"-50", "50", ""},
        {"-50", "-10", "Wypłata przekracza wartość aktualnej nadpłaty na koncie klienta."},
        {"10", "-100", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckOplataClose(A(c.amount), A(c.saldo)), QString::fromUtf8(c.refusal)) << c.amount;
    const QDate today(2026, 3, 10);
    EXPECT_EQ(OplataDateNotInFuture(QDate(2026, 3, 11), today), today);
    EXPECT_EQ(OplataDateNotInFuture(QDate(2026, 3, 1), today), QDate(2026, 3, 1));
}

TEST_F(OplatyDodajTest, DebtIsProposedAndTheNewPaymentPaysTheInvoice)
{
    const int u = AddUser(1, 7);
    const int fv = AddDoc('F', u, A("150.00"), QDate(2025, 1, 15));
    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=-150, U_KWOTAABONAMENTU=59 where U_INDEX=:p1"),
                   {u});
    const QString dir = TestOutputDir(QStringLiteral("billing"));
    QDir().mkpath(dir);
    onDialog([&] {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Dodawanie nowej wpłaty"));
        EXPECT_TRUE(dlg->grab().save(QDir(dir).filePath(QStringLiteral("oplaty_dodaj.png"))));
        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
    });
    ::AddOplata(u);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(shownAmount, QStringLiteral("150,00"));
    EXPECT_EQ(shownForm, QStringLiteral("gotówka"));
    const int o = lastPayment(u);
    ASSERT_GT(o, 0);
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}), A("150.00"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o}),
              OplataNumberText(1, 1, QDate::currentDate()));
    EXPECT_EQ(Text(QStringLiteral("select O_UWAGI from Oplaty where O_INDEX=:p1"), {o}),
              QStringLiteral("Opłata za internet"));
}

// An invoicing run commits its invoice on another workstation while the
// payment dialog is open (its transaction already reading): once saved, the
// payment pays the run's invoice instead of staying as credit beside it.
TEST_F(OplatyDodajTest, TwoWorkstationsARunsInvoiceCommittedWhileThePaymentIsTypedGetsPaid)
{
    const int u = AddUser(1, 7);
    TOtherWorkstation run(QStringLiteral("runother"), DatabaseName());
    int fv = 0;
    onDialog([&] {
        run.session->ExecQuery(
            QStringLiteral(
                "insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
                "FV_SUMABRUTTO, FV_KWOTAWPLACONA, FV_KWOTADOZAPLATY, FV_KWOTAROZLICZONA, "
                "FV_KWOTADOROZLICZENIA, FV_PODMIOT) values (:p1, 'FV 1/2025', CURDATE(), CURDATE(), "
                "59, 0, 59, 0, 59, 1)"),
            {u});
        fv = int(run.session->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
        typeAmount(QStringLiteral("59,00"));
    });
    ::AddOplata(u);
    const int o = lastPayment(u);
    ASSERT_GT(o, 0);
    ASSERT_GT(fv, 0);
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(DocOpen('F', fv), A("0"));
}

// "Dodawanie nowej wpłaty" waits for the operator while another workstation
// works on the same subscriber: nothing is locked (its payment and the
// balance computed after it do not wait), and "Zapisz" writes against what
// is committed then: a number taken meanwhile is replaced and said, a
// subscriber deleted meanwhile is said and nothing is stored.
TEST_F(OplatyDodajTest, TwoWorkstationsTheNewPaymentDialogHoldsNothingWhileItWaits)
{
    enum class Other
    {
        Pays,
        PaysWithTheProposedNumber,
        DeletesTheSubscriber
    };
    const struct
    {
        const char* rule;
        Other other;
        bool save;
        int stored; // this desk's payments stored
        const char* said;
    } cases[] = {
        {"saved beside the other payment", Other::Pays, true, 1, ""},
        {"cancelled beside the other payment", Other::Pays, false, 0, ""},
        {"a number taken meanwhile is replaced", Other::PaysWithTheProposedNumber, true, 1,
         "Numer %1 został w międzyczasie nadany na innym stanowisku.\r\nDokument zapisano z numerem %2."},
        {"a subscriber deleted meanwhile gets nothing", Other::DeletesTheSubscriber, true, 0,
         "Użytkownik został usunięty na innym stanowisku. Wpłata nie została zapisana."},
    };
    int customer = 20;
    for (const auto& c : cases) {
        const int u = AddUser(1, ++customer);
        RecalcUserSaldoAndCache(u);
        TMD::ClearRecorded();
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        desk.WaitForLocksAtMost(2);
        int others = 0;
        QString proposed;
        onDialog([&] {
            EXPECT_FALSE(S()->InTransaction()) << c.rule;
            proposed = dlg->Dane.NumerTxt;
            if (c.other == Other::DeletesTheSubscriber) {
                desk.session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {u});
            } else {
                EXPECT_NO_THROW({
                    const int o = desk.CommitPayment(u, A("30"));
                    if (c.other == Other::PaysWithTheProposedNumber)
                        desk.session->ExecQuery(
                            QStringLiteral("update Oplaty set O_NUMER=:p1, O_NUMERTXT=:p2 where O_INDEX=:p3"),
                            {dlg->Dane.Numer, proposed, o});
                    desk.RecountBalance(u);
                    others = 1;
                }) << c.rule;
            }
            if (c.save) typeAmount(QStringLiteral("59,00"));
        });
        ::AddOplata(u);
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        EXPECT_EQ(payments(u), others + c.stored) << c.rule;
        const QString said = QString::fromUtf8(c.said);
        const QString expected =
            c.other == Other::PaysWithTheProposedNumber
                ? said.arg(proposed, Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"),
                                          {lastPayment(u)}))
                : said;
        EXPECT_EQ(shown(), expected.isEmpty() ? QStringList() : QStringList{expected}) << c.rule;
        if (c.stored) {
            const int o = lastPayment(u);
            EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}), A("59"))
                << c.rule;
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_NUMERTXT=:p1"),
                          {Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o})}),
                      1)
                << c.rule;
            EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("89"))
                << c.rule;
        }
    }
}

TEST_F(OplatyDodajTest, SecondNewPaymentKeepsTheFirstOnesFormAndDate)
{
    S()->ExecQuery(QStringLiteral("insert into FormyPlatnosci (FP_NAZWA) values ('gotówka'), ('przelew')"));
    const int u = AddUser(1, 8);
    const QDate first = QDate::currentDate().addDays(-1);
    onDialog([&] {
        dlg->FormaPlatnosci->setCurrentIndex(dlg->FormaPlatnosci->findText(QStringLiteral("przelew")));
        dlg->DataWplaty->SetDate(first);
        typeAmount(QStringLiteral("20"));
    });
    ::AddOplata(u);
    onDialog([&] { typeAmount(QStringLiteral("30")); });
    ::AddOplata(u);
    EXPECT_EQ(shownForm, QStringLiteral("przelew"));
    EXPECT_EQ(shownDate, first);
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1 and O_FORMAPLATNOSCI='przelew' "
                           "and O_DATAWPLATY=:p2"),
            {u, first.toString(Qt::ISODate)}),
        2);
}

TEST_F(OplatyDodajTest, ZeroTooLargePayoutAndUnreadableAmountsAreRefusedAndTheDialogStays)
{
    const int u = AddUser(1, 9);
    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=30 where U_INDEX=:p1"), {u});
    bool openAfterZero = false, openAfterPayout = false;
    bool openAfterDecimals = false, openAfterCommas = false;
    onDialog([&] {
        typeAmount(QStringLiteral("0"));
        openAfterZero = dlg->isVisible();
        typeAmount(QStringLiteral("-50"));
        openAfterPayout = dlg->isVisible();
        // Typed amounts that are no amount of money: said why, never stored as another one.
        typeAmount(QStringLiteral("79,995"));
        openAfterDecimals = dlg->isVisible();
        typeAmount(QStringLiteral("7,9,00"));
        openAfterCommas = dlg->isVisible();
    });
    ::AddOplata(u);
    EXPECT_TRUE(openAfterZero);
    EXPECT_TRUE(openAfterPayout);
    EXPECT_TRUE(openAfterDecimals);
    EXPECT_TRUE(openAfterCommas);
    EXPECT_EQ(
        shown(),
        (QStringList{
            QStringLiteral("Wpłata musi mieć wartość wiekszą od zera."),
            QStringLiteral("Wypłata przekracza wartość aktualnej nadpłaty na koncie klienta."),
            QStringLiteral("'79,995' nie jest poprawną kwotą: więcej niż 2 miejsca po przecinku"),
            QStringLiteral("'7,9,00' nie jest poprawną kwotą: więcej niż jeden separator dziesiętny „,”")}));
    // Cancelled: the row the dialog inserted is gone, and so is its number.
    EXPECT_EQ(payments(u), 0);
    EXPECT_FALSE(S()->InTransaction());

    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=50 where U_INDEX=:p1"), {u});
    onDialog([&] { typeAmount(QStringLiteral("-50")); });
    ::AddOplata(u);
    const int o = lastPayment(u);
    ASSERT_GT(o, 0);
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}), A("-50"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o}),
              OplataNumberText(1, 1, QDate::currentDate()));
}

// The receipt's number typed key by key: every key stays in the field (none
// is dropped to make "2O21" number 221) and a text that is no number is
// refused naming the field with the dialog open, never stored as number 1.
TEST_F(OplatyDodajTest, ATypedNumberThatIsNoNumberIsRefusedAndTheDialogStays)
{
    const int u = AddUser(1, 9);
    QStringList open, left;
    onDialog([&] {
        for (const char* typed : {"1O", "99999999999", "7,5", "2O21"}) {
            RetypeField(dlg->Numer, QString::fromUtf8(typed));
            typeAmount(QStringLiteral("10"));
            if (dlg->isVisible()) open << QString::fromUtf8(typed);
            left << dlg->Numer->text();
        }
    });
    ::AddOplata(u);
    const QStringList typed{QStringLiteral("1O"), QStringLiteral("99999999999"), QStringLiteral("7,5"),
                            QStringLiteral("2O21")};
    EXPECT_EQ(open, typed);
    EXPECT_EQ(left, typed);
    EXPECT_EQ(
        shown(),
        (QStringList{QStringLiteral("Numer: '1O' nie jest poprawną liczbą: „O” nie jest cyfrą"),
                     QStringLiteral("Numer: '99999999999' nie jest poprawną liczbą: najwyżej 2147483647"),
                     QStringLiteral("Numer: '7,5' nie jest poprawną liczbą: liczba musi być całkowita"),
                     QStringLiteral("Numer: '2O21' nie jest poprawną liczbą: „O” nie jest cyfrą")}));
    EXPECT_EQ(payments(u), 0);
}

// The amount typed key by key: a letter O for a zero stays in the field and
// is refused, never read as 19,00; a minus sign (U+2212) is the minus it is,
// a payment of -50,00, never 50,00.
TEST_F(OplatyDodajTest, ATypedAmountKeepsEveryKeyAndIsReadAsTyped)
{
    const int u = AddUser(1, 9);
    QString left;
    onDialog([&] {
        RetypeField(dlg->Kwota, QStringLiteral("1O9,00"));
        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        left = dlg->Kwota->text();
    });
    ::AddOplata(u);
    EXPECT_EQ(left, QStringLiteral("1O9,00"));
    ASSERT_EQ(shown().size(), 1) << shown().join(u'|').toStdString();
    EXPECT_NE(shown().value(0).indexOf(QStringLiteral("1O9,00")), -1) << shown().value(0).toStdString();
    EXPECT_EQ(payments(u), 0);

    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=50 where U_INDEX=:p1"), {u});
    onDialog([&] {
        RetypeField(dlg->Kwota, QStringLiteral("\u221250"));
        EXPECT_EQ(dlg->Kwota->text(), QStringLiteral("\u221250"));
        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
    });
    ::AddOplata(u);
    const int o = lastPayment(u);
    ASSERT_GT(o, 0);
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}), A("-50"));
}

// "Edycja wpłaty": a payment of 10,00 is corrected to 59,00 while another
// workstation commits an invoice of 59,00: the other workstation does not
// wait, and the saved payment pays the invoice.
TEST_F(OplatyDodajTest, TwoWorkstationsAnInvoiceCommittedWhileAPaymentIsEditedGetsPaid)
{
    const int u = AddUser(1, 8);
    const int o = AddOplata(u, A("10"), QDate::currentDate().addDays(-3));
    RecalcUserSaldoAndCache(u);
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    int fv = 0;
    onDialog([&] {
        EXPECT_NO_THROW(fv = desk.CommitInvoice(u, A("59")));
        typeAmount(QStringLiteral("59,00"));
    });
    EXPECT_TRUE(EditOplata(o));
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_GT(fv, 0);
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), A("0"));
}

// "Edycja wpłaty" open with only a remark typed while the other workstation
// changes or deletes the payment: "Zapisz" writes nothing back and says which
// payment changed; a settlement of the payment meanwhile is no change of it.
TEST_F(OplatyDodajTest, TwoWorkstationsAPaymentChangedWhileItsDialogIsOpenIsNotWrittenBack)
{
    struct Case
    {
        const char* name;
        const char* sql; // the other workstation's, :p1 the payment
        const char* refusal;
        const char* amountAfter;
    } cases[] = {
        {"AmountChanged", "update Oplaty set O_KWOTA=150, O_KWOTADOROZLICZENIA=150 where O_INDEX=:p1",
         "Wpłata %1 została w międzyczasie zmieniona na innym stanowisku. Zmiany wpłaty nie zostały "
         "zapisane.",
         "150.00"},
        {"DateChanged", "update Oplaty set O_DATAWPLATY=O_DATAWPLATY - interval 1 day where O_INDEX=:p1",
         "Wpłata %1 została w międzyczasie zmieniona na innym stanowisku. Zmiany wpłaty nie zostały "
         "zapisane.",
         "100.00"},
        {"Deleted", "delete from Oplaty where O_INDEX=:p1",
         "Wpłata %1 została w międzyczasie usunięta na innym stanowisku. Zmiany wpłaty nie zostały zapisane.",
         nullptr},
        {"SettledOnly", "update Oplaty set O_KWOTADOROZLICZENIA=40 where O_INDEX=:p1", nullptr, "100.00"},
    };
    const int u = AddUser(1, 21);
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMD::ClearRecorded();
        const int o = AddOplata(u, A("100"), QDate::currentDate().addDays(-3));
        const QString number = Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o});
        const QString name = number.isEmpty() ? QStringLiteral("ID=%1").arg(o) : number;
        onDialog([&] {
            dlg->Uwagi->setPlainText(QStringLiteral("Uwaga z okienka"));
            EXPECT_NO_THROW(desk.session->ExecQuery(QString::fromUtf8(c.sql), {o}));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
        });
        const bool saved = EditOplata(o);
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(saved, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(shown().contains(QString::fromUtf8(c.refusal).arg(name)))
                << shown().join('|').toStdString();
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_UWAGI='Uwaga z okienka'")), 0);
        }
        if (c.amountAfter)
            EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}),
                      A(c.amountAfter));
        else
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {o}), 0);
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
    }
    RecalcUserSaldoAndCache(u);
}

TEST_F(OplatyDodajTest, MonthChangeRenumbersAndFutureDateGoesBackToToday)
{
    const int u = AddUser(1, 10);
    const QDate today = QDate::currentDate();
    const QDate lastMonth = today.addMonths(-1);
    // Two payments already numbered in last month.
    for (int n : {1, 2})
        S()->ExecQuery(
            QStringLiteral("insert into Oplaty (O_INDEXUSER, O_NUMER, O_NUMERTXT, O_KWOTA, O_DATAWPLATY, "
                           "O_PODMIOT, O_KWOTADOROZLICZENIA) values (:p1, :p2, :p3, 10, :p4, 1, 10)"),
            {u, n, OplataNumberText(n, 1, lastMonth), lastMonth.toString(Qt::ISODate)});
    PlantedMoneyOf(u);
    TOplataDane o;
    o.ProposeNew(u, QString(), QDate());
    EXPECT_EQ(o.Numer, 1);
    o.SetDate(lastMonth);
    EXPECT_EQ(o.Numer, 3);
    EXPECT_EQ(o.NumerTxt, OplataNumberText(3, 1, lastMonth));
    EXPECT_EQ(payments(u), 2) << "nothing is written before \"Zapisz\"";
    EXPECT_FALSE(o.NumberTaken());
    o.SetNumber(2);
    EXPECT_TRUE(o.NumberTaken()); // shown red
    o.SetDate(today.addDays(3));
    EXPECT_EQ(o.DataWplaty, today);
    EXPECT_EQ(o.Numer, 1);
}

TEST_F(OplatyDodajTest, LoweredAmountWithdrawsFromTheNewestLinks)
{
    const int u = AddUser(1, 11);
    const int older = AddDoc('F', u, A("40.00"), QDate(2025, 1, 15), QStringLiteral("FV/1/2025"));
    const int newer = AddDoc('F', u, A("40.00"), QDate(2025, 2, 15), QStringLiteral("FV/2/2025"));
    const int o = AddOplata(u, A("100.00"), QDate(2025, 3, 1));
    ASSERT_TRUE(SettleOplata(o, u));
    ASSERT_EQ(OplataOpen(o), A("20.00"));
    onDialog([&] {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edycja wpłaty"));
        typeAmount(QStringLiteral("30"));
    });
    EditOplata(o);
    EXPECT_FALSE(S()->InTransaction());
    // 80 linked, 30 left: the newer invoice gives back all, the older 10.
    EXPECT_EQ(DocOpen('F', newer), A("40.00"));
    EXPECT_EQ(DocOpen('F', older), A("10.00"));
    EXPECT_EQ(OplataOpen(o), A("0"));
}

TEST_F(OplatyDodajTest, DateChangeMovesTheLinksAndTheirLateness)
{
    const int u = AddUser(1, 12);
    const QDate due = QDate::currentDate().addDays(-30);
    AddDoc('F', u, A("50.00"), due);
    const QDate paid = QDate::currentDate().addDays(-20);
    const int o = AddOplata(u, A("50.00"), paid);
    ASSERT_TRUE(SettleOplata(o, u));
    ASSERT_EQ(
        Int(QStringLiteral("select OR_SPOZNIENIE from OplatyRozliczenia where OR_INDEXOPLATY=:p1"), {o}), 10);
    const QDate moved = QDate::currentDate().addDays(-25);
    onDialog([&] {
        dlg->DataWplaty->SetDate(moved);
        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
    });
    EditOplata(o);
    EXPECT_EQ(
        Text(QStringLiteral("select OR_DATAROZLICZENIA from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
             {o}),
        moved.toString(Qt::ISODate));
    EXPECT_EQ(
        Int(QStringLiteral("select OR_SPOZNIENIE from OplatyRozliczenia where OR_INDEXOPLATY=:p1"), {o}), 5);
}

// "Data wpłaty" as the operator types it: the payment is dated the day the
// text names, or the field refuses it naming why, the dialog stays and the
// payment keeps its day.
TEST_F(OplatyDodajTest, TypedPaymentDateIsTheDayItNamesOrRefusedInTheField)
{
    const int u = AddUser(1, 13);
    const int o = AddOplata(u, A("50.00"), QDate(2025, 5, 5));
    for (const TTypedDate& c : kTypedDates) {
        SCOPED_TRACE(c.typed);
        S()->ExecQuery(QStringLiteral("update Oplaty set O_DATAWPLATY='2025-05-05' where O_INDEX=:p1"), {o});
        TMD::ClearRecorded();
        bool openAfterSave = false;
        onDialog([&] {
            TDateEdit* paid = dlg->DataWplaty->DateEdit();
            paid->selectAll();
            QTest::keyClicks(paid, QString::fromUtf8(c.typed));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            openAfterSave = dlg->isVisible();
        });
        EditOplata(o);
        const bool read = *c.date != 0;
        EXPECT_EQ(Text(QStringLiteral("select O_DATAWPLATY from Oplaty where O_INDEX=:p1"), {o}),
                  QString::fromLatin1(read ? c.date : "2025-05-05"));
        EXPECT_EQ(openAfterSave, !read);
        if (read) continue;
        ASSERT_FALSE(shown().isEmpty());
        EXPECT_TRUE(
            shown()[0].startsWith(QStringLiteral("Data wpłaty: „%1”").arg(QString::fromUtf8(c.typed))))
            << shown()[0].toStdString();
        EXPECT_TRUE(shown()[0].contains(QString::fromUtf8(c.reason))) << shown()[0].toStdString();
    }
}

TEST_F(OplatyDodajTest, FailedSettlementAfterAnEditLeavesThePaymentAsItWas)
{
    const int u = AddUser(1, 13);
    AddDoc('F', u, A("100.00"), QDate(2025, 1, 15));
    const int o = AddOplata(u, A("30.00"), QDate(2025, 3, 1));
    ASSERT_TRUE(SettleOplata(o, u));
    // The raised amount would need a new link, which the server refuses.
    S()->ExecQuery(QStringLiteral("create trigger OrRefuse before insert on OplatyRozliczenia for each row "
                                  "signal sqlstate '45000' set message_text='odmowa'"));
    onDialog([&] { typeAmount(QStringLiteral("100")); });
    EditOplata(o);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {o}), A("30.00"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_TRUE(
        shown().join(QLatin1Char('|')).contains(QStringLiteral("Zmiany wpłaty nie zostały zapisane")));
    // The log line carries the operator and the workstation around the text.
    EXPECT_TRUE(
        Text(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX desc limit 1"))
            .contains(QStringLiteral("Błąd księgowania po edycji wpłaty ID:%1 dla użytkownika nr 13 na kwotę "
                                     "100.00")
                          .arg(o)));
}

TEST_F(OplatyDodajTest, DeletingABankPostedPaymentFreesItsLine)
{
    const int u = AddUser(1, 14);
    const int fv = AddDoc('F', u, A("60.00"), QDate(2025, 1, 15));
    const int o = AddOplata(u, A("60.00"), QDate(2025, 3, 1));
    ASSERT_TRUE(SettleOplata(o, u));
    S()->ExecQuery(
        QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_INDEXOPLATA, PM_KWOTA, PM_DATABANK, "
                       "PM_DATAIMPORTU, PM_DATAKSIEGOWANIA) values (:p1, :p2, 60, '2025-03-01', "
                       "'2025-03-01', '2025-03-01')"),
        {u, o});
    const int pm = Int(QStringLiteral("select last_insert_id()"));
    S()->ExecQuery(QStringLiteral("update Oplaty set O_INDEX_PM=:p1 where O_INDEX=:p2"), {pm, o});
    answers = {mrYes};
    DeleteOplata(o);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {o}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia where OR_INDEXOPLATY=:p1"), {o}), 0);
    EXPECT_EQ(
        Int(QStringLiteral("select coalesce(PM_INDEXOPLATA, 0) from PlatnosciMasowe where PM_INDEX=:p1"),
            {pm}),
        0);
    EXPECT_TRUE(Text(QStringLiteral("select coalesce(PM_DATAKSIEGOWANIA, '') from PlatnosciMasowe where "
                                    "PM_INDEX=:p1"),
                     {pm})
                    .startsWith(QStringLiteral("0000"), Qt::CaseInsensitive) ||
                Text(QStringLiteral("select coalesce(PM_DATAKSIEGOWANIA, '') from PlatnosciMasowe where "
                                    "PM_INDEX=:p1"),
                     {pm})
                    .isEmpty());
    EXPECT_EQ(DocOpen('F', fv), A("60.00"));
}

TEST_F(OplatyDodajTest, ResettleAllSpreadsThePaymentsAgainOldestFirst)
{
    const int u = AddUser(1, 15);
    const int a = AddDoc('F', u, A("50.00"), QDate(2025, 1, 15));
    const int b = AddDoc('F', u, A("50.00"), QDate(2025, 2, 15));
    const int o = AddOplata(u, A("70.00"), QDate(2025, 3, 1));
    // A link written by hand to the newer invoice only.
    S()->ExecQuery(QStringLiteral("insert into OplatyRozliczenia (OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                                  "OR_KWOTAROZLICZONA) values (:p1, :p2, 'F', 50)"),
                   {o, b});
    S()->ExecQuery(
        QStringLiteral("update Fv set FV_KWOTADOROZLICZENIA=0, FV_KWOTAROZLICZONA=50 where FV_INDEX=:p1"),
        {b});
    S()->ExecQuery(QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA=20 where O_INDEX=:p1"), {o});
    EXPECT_TRUE(ResettleUserOplaty(u));
    EXPECT_EQ(DocOpen('F', a), A("0"));
    EXPECT_EQ(DocOpen('F', b), A("30.00"));
    EXPECT_EQ(OplataOpen(o), A("0"));
}

// Two desks save new payments of one company in the same second: the other
// desk's payment carrying the number proposed here is written but not yet
// committed (it is still being settled) when "Zapisz" here writes. The
// number is not given twice; the payment here takes the next one and says so.
TEST_F(OplatyDodajTest, TwoWorkstationsANumberWrittenButUncommittedElsewhereIsNotGivenTwice)
{
    const int other = AddUser(1, 51);
    const int u = AddUser(1, 52);
    RecalcUserSaldoAndCache(other);
    RecalcUserSaldoAndCache(u);
    TOplataDane o;
    o.ProposeNew(u, QString(), QDate());
    o.Kwota = A("59");
    const QString proposed = o.NumerTxt;
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    TTransactionGuard deskSave(desk.session.get());
    desk.session->ExecQuery(
        QStringLiteral("insert into Oplaty (O_INDEXUSER, O_NUMER, O_NUMERTXT, O_KWOTA, O_KWOTADOROZLICZENIA, "
                       "O_DATAWPLATY, O_DATADODANIA, O_FORMAPLATNOSCI, O_PODMIOT) values (:p1, :p2, :p3, "
                       "30, 30, CURDATE(), CURDATE(), 'gotówka', 1)"),
        {other, o.Numer, proposed});
    // The other desk commits a moment later, as its settlement ends; this
    // desk's settlement may wait for it meanwhile, as it would for real.
    std::thread commitSoon([&deskSave] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        deskSave.commit();
    });
    const auto joined = qScopeGuard([&commitSoon] {
        if (commitSoon.joinable()) commitSoon.join();
    });
    const TNewOplataSaved saved = StoreNewOplata(o);
    EXPECT_TRUE(saved.Stored);
    EXPECT_EQ(saved.Number.Taken, proposed);
    EXPECT_EQ(saved.Number.Given, o.NumerTxt);
    commitSoon.join();
    ASSERT_FALSE(desk.session->InTransaction());
    desk.RecountBalance(other);
    RecalcUserSaldoAndCache(u);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_NUMERTXT=:p1 and O_INDEXUSER=:p2"),
                  {proposed, other}),
              1)
        << "the other desk's payment keeps its number";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_NUMERTXT=:p1"), {proposed}), 1);
    EXPECT_EQ(Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o.Index}),
              OplataNumberText(2, 1, QDate::currentDate()));
}

// The same in "Edycja wpłaty": a payment of last month moved to this month
// takes this month's next number, which another desk's payment has already
// written but not committed yet: the edit does not give it twice.
TEST_F(OplatyDodajTest, TwoWorkstationsAnEditMovedToAnotherMonthDoesNotTakeAnUncommittedNumber)
{
    const int other = AddUser(1, 54);
    const int u = AddUser(1, 55);
    const QDate today = QDate::currentDate();
    const QDate lastMonth = today.addMonths(-1);
    const int paid = AddOplata(u, A("40"), lastMonth);
    S()->ExecQuery(
        QStringLiteral("update Oplaty set O_NUMER=1, O_NUMERTXT=:p1, O_PODMIOT=1 where O_INDEX=:p2"),
        {OplataNumberText(1, 1, lastMonth), paid});
    ASSERT_TRUE(SettleOplata(paid, u));
    RecalcUserSaldoAndCache(other);
    RecalcUserSaldoAndCache(u);
    TOplataDane o;
    o.Load(paid);
    const TOplataDane before = o;
    o.SetDate(today);
    const QString proposed = o.NumerTxt;
    ASSERT_EQ(proposed, OplataNumberText(1, 1, today));
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    TTransactionGuard deskSave(desk.session.get());
    desk.session->ExecQuery(
        QStringLiteral(
            "insert into Oplaty (O_INDEXUSER, O_NUMER, O_NUMERTXT, O_KWOTA, O_KWOTADOROZLICZENIA, "
            "O_DATAWPLATY, O_DATADODANIA, O_FORMAPLATNOSCI, O_PODMIOT) values (:p1, 1, :p2, 30, 30, "
            "CURDATE(), CURDATE(), 'gotówka', 1)"),
        {other, proposed});
    std::thread commitSoon([&deskSave] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        deskSave.commit();
    });
    const auto joined = qScopeGuard([&commitSoon] {
        if (commitSoon.joinable()) commitSoon.join();
    });
    EXPECT_TRUE(SaveEditedOplata(o, before));
    commitSoon.join();
    desk.RecountBalance(other);
    RecalcUserSaldoAndCache(u);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_NUMERTXT=:p1 and O_INDEXUSER=:p2"),
                  {proposed, other}),
              1)
        << "the other desk's payment keeps its number";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_NUMERTXT=:p1"), {proposed}), 1);
    EXPECT_EQ(Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {paid}),
              OplataNumberText(2, 1, today));
}

// The subscriber is moved to another company on another desk while the new
// payment's dialog is open: the payment is the company's of now, numbered in
// its numbering, and the operator is told the number it got.
TEST_F(OplatyDodajTest, TwoWorkstationsACompanyChangedMeanwhileTakesThePayment)
{
    AddPodmiot(2, QStringLiteral("B"));
    const int u = AddUser(1, 53);
    RecalcUserSaldoAndCache(u);
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    QString proposed;
    onDialog([&] {
        proposed = dlg->Dane.NumerTxt;
        EXPECT_NO_THROW(
            desk.session->ExecQuery(QStringLiteral("update Userdb set U_PODMIOT=2 where U_INDEX=:p1"), {u}));
        typeAmount(QStringLiteral("59,00"));
    });
    ::AddOplata(u);
    ASSERT_EQ(payments(u), 1);
    const int o = lastPayment(u);
    EXPECT_EQ(Int(QStringLiteral("select O_PODMIOT from Oplaty where O_INDEX=:p1"), {o}), 2);
    const QString given = OplataNumberText(1, 2, QDate::currentDate());
    EXPECT_EQ(Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX=:p1"), {o}), given);
    EXPECT_NE(proposed, given);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().front().contains(given)) << shown().front().toStdString();
}

// A payout typed while another desk changes the balance: checked at "Zapisz"
// against the balance of then, not the one the dialog opened with; Esc is
// "Anuluj". Nothing is held while the dialog waits in any case.
TEST_F(OplatyDodajTest, TwoWorkstationsAPayoutIsCheckedAgainstTheBalanceOfItsSave)
{
    const struct
    {
        const char* rule;
        const char* otherPays; // committed elsewhere while the dialog is open
        const char* typed;
        bool escape;
        int stored;
        const char* said;
    } cases[] = {
        {"a payment elsewhere makes room for the payout", "50", "-60,00", false, 1, ""},
        {"a payout elsewhere leaves too little", "-20", "-20,00", false, 0,
         "Wypłata przekracza wartość aktualnej nadpłaty na koncie klienta."},
        {"Esc cancels as Anuluj does", "50", "", true, 0, ""},
    };
    int customer = 60;
    for (const auto& c : cases) {
        const int u = AddUser(1, ++customer);
        const int credit = AddOplata(u, A("30"), QDate::currentDate().addDays(-2));
        ASSERT_TRUE(SettleOplata(credit, u));
        RecalcUserSaldoAndCache(u);
        ASSERT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("30"))
            << c.rule;
        TMD::ClearRecorded();
        TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
        desk.WaitForLocksAtMost(2);
        const int before = payments(u);
        onDialog([&] {
            EXPECT_FALSE(S()->InTransaction()) << c.rule;
            EXPECT_NO_THROW({
                const int o = desk.CommitPayment(u, A(c.otherPays));
                if (A(c.otherPays).raw < 0)
                    desk.session->ExecQuery(QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA=0 where "
                                                           "O_INDEX=:p1"),
                                            {o});
                desk.RecountBalance(u);
            }) << c.rule;
            if (c.escape)
                QTest::keyClick(dlg->Kwota, Qt::Key_Escape);
            else
                typeAmount(QString::fromUtf8(c.typed));
        });
        ::AddOplata(u);
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        EXPECT_EQ(payments(u), before + 1 + c.stored) << c.rule;
        const QString said = QString::fromUtf8(c.said);
        EXPECT_EQ(shown(), said.isEmpty() ? QStringList() : QStringList{said}) << c.rule;
        if (c.escape) {
            EXPECT_TRUE(Text(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX desc limit 1"))
                            .contains(QStringLiteral("Anulowane dodanie wpłaty")))
                << c.rule;
        }
    }
}
