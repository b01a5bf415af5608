// The invoice editor driven as an operator drives it: IssueNewFv opens it on
// a new numbered row inside one transaction, lines are added through the line
// dialog, "Zapisz" settles, recomputes the balance, logs and commits, and
// "Anuluj" leaves nothing behind.
#include "billing/forms/FvWystaw.h"
#include "billing/FvWystawDane.h"
#include "billing/Salda.h"
#include "billing/forms/FvDodajPozycje.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Texts exactly as typed into the line dialog's name, quantity and gross price fields, so amounts
// carry the decimal comma the form reads ("25,50"), not parsed numbers.
struct Line
{
    QString name;
    QString quantity;
    QString price;
};

// Drives TFormFvWystaw through its widgets. Each test gets its own TData behind the global Data, a
// renamed operator, and message boxes answered from answers and recorded for shown(). It also gets
// one editor ed that every issue() call in the test reuses, which is how the cancel test opens it
// twice.
class FvWystawTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        // When the base setup failed fatally the database is not usable, so nothing else is
        // prepared and gtest skips the test body.
        if (HasFatalFailure()) return;
        // The fixture owns the TData; the global Data only borrows it and is set back to nullptr
        // in TearDown once the object is released.
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        // Operator 1 gets a known first and last name, which the first test reads back from
        // FV_WYSTAWIL as the issuer of the saved invoice.
        S()->ExecQuery(
            QStringLiteral("update Operator set OP_IMIE='Anna', OP_NAZWISKO='Nowak' where OP_INDEX=1"));
        // Every message box goes through this hook instead of waiting for a click. It removes and
        // returns the front of answers, or gives mrOk once the queue is empty. GapInTodaysNumbers
        // queues mrYes this way to accept the offered number.
        TMD::SetTestHook(
            [this](const TMD::Shown&) { return answers.isEmpty() ? mrOk : answers.takeFirst(); });
        // Boxes recorded by an earlier test are dropped, so shown() lists only this test's texts.
        TMD::ClearRecorded();
        // One editor per test, reused by every issue() call; the zero timers queued in issue() and
        // in the settlement test take it as their context object.
        ed = FormFvWystaw();
    }
    void TearDown() override
    {
        m_data.reset();
        Data = nullptr;
        // The hook's lambda captures this, so it is removed before the fixture object goes away.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        BillingTest::TearDown();
    }

    // A subscriber with a street address and, when days >= 0, an own term and form.
    int addSubscriber(int days = -1, const QString& form = QString())
    {
        const int u = AddUser();
        // With days >= 0 the own-term flag is 1 and the term and form are stored, e.g. (21,
        // "przelew") stores 1, 21, "przelew". With the default -1 the flag and term are 0 and the
        // form is a null string. The editor then falls back to the settings' term and form, which
        // the cash test sees as "gotówka" and 0 days.
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_ADR_ULICA='Polna', U_ADR_NRDOMU='5', U_ADR_NRLOKALU='2', "
                           "U_ADR_KOD='00-950', U_ADR_POCZTA='Warszawa', U_ADR_MIEJSCOWOSC='Warszawa', "
                           "U_NIP='5260250274', "
                           "U_CZYINDYWTERMINPLATNOSCI=:p1, U_INDYWTERMINPLATNOSCI=:p2, "
                           "U_INDYWTERMINPLATNOSCIFORMA=:p3 where U_INDEX=:p4"),
            {days >= 0 ? 1 : 0, days >= 0 ? days : 0, form, u});
        return u;
    }

    // Typed key by key; letters outside ASCII go as text events.
    static void retype(QLineEdit* e, const QString& text)
    {
        // Clearing first makes the field hold only the new text, as when the operator replaces a
        // value the editor filled in itself, such as the paid amount.
        e->clear();
        // Focus makes the key events below land in this field, as the operator's typing would.
        e->setFocus();
        for (const QChar c : text) {
            // ASCII characters go as real key clicks. Any other character, such as the Polish
            // letters in "Dostęp" or "Dzierżawa", goes as a text-only event with Key_unknown,
            // since keyClick takes a single Latin-1 char.
            if (c.unicode() < 128)
                QTest::keyClick(e, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // "Dodaj", the line dialog filled and saved.
    void addLine(const Line& line)
    {
        // LineDialog gives the dialog DodajBtn will show. Filling it is queued on a zero timer
        // first because the click below does not return while the dialog is open, so the timer
        // fires inside the dialog's own event loop.
        TFormFvDodajPozycje* dlg = ed->LineDialog();
        QTimer::singleShot(0, dlg, [dlg, line] {
            retype(dlg->Nazwa, line.name);
            retype(dlg->Ilosc, line.quantity);
            retype(dlg->CenaBrutto, line.price);
            // Prices go into CenaBrutto, so lines are priced gross: a quantity of 2 at "25,50"
            // makes 51,00.
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            // Zapisz leaves the dialog open when it refuses the line. Anuluj then closes it, so
            // the click on DodajBtn returns and the script goes on instead of waiting.
            if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(ed->DodajBtn, Qt::LeftButton);
    }
    // Runs IssueNewFv with the operator's steps done once the editor shows;
    // "Anuluj" ends a script that left the editor open.
    int issue(int user, const std::function<void()>& steps)
    {
        // Queued before IssueNewFv, which shows the editor and returns only once it is closed, so
        // the zero timer runs the steps while the editor is up. With ed as the context object, the
        // timer is dropped if the editor is destroyed first.
        QTimer::singleShot(0, ed, [this, steps] {
            stepsRan = true;
            steps();
            // A script that neither saved nor cancelled, or whose save was refused, would leave
            // IssueNewFv waiting. Anuluj ends it so the call returns.
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        // Reset after queueing but before the call. The timer can fire only inside IssueNewFv, so
        // the flag its lambda sets is still seen afterwards.
        stepsRan = false;
        const int fv = IssueNewFv(user);
        // False here means the editor was never shown and IssueNewFv returned without running the
        // steps.
        EXPECT_TRUE(stepsRan);
        // Save and cancel alike must end the transaction IssueNewFv opened, by commit or by
        // rollback.
        EXPECT_FALSE(S()->InTransaction());
        // The new invoice's FV_INDEX, or 0 when nothing was saved, as the cancel and
        // refused-settlement tests expect.
        return fv;
    }
    QString fv(const char* column, int index)
    {
        // The column is cast to text so every kind compares as a string: a date reads as ISO
        // "yyyy-MM-dd" and a decimal keeps its scale, e.g. a gross of 151 reads "151.00". Only the
        // index is bound; the column name is pasted into the SQL.
        return Text(
            QStringLiteral("select cast(%1 as char) from Fv where FV_INDEX=:p1").arg(QLatin1String(column)),
            {index});
    }
    QStringList shown() const
    {
        QStringList out;
        // Texts of all boxes recorded since the last ClearRecorded, in the order they were shown.
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    QString numberText(int number, const QDate& d) const
    {
        // Month and year are unpadded, e.g. number 5 in March reads "5/3/" followed by the
        // four-digit year, which is the form FV_NUMERTXT is checked against.
        return QStringLiteral("%1/%2/%3").arg(number).arg(d.month()).arg(d.year());
    }

    std::unique_ptr<TData> m_data;
    TFormFvWystaw* ed = nullptr;
    // Answers for the message-box hook, used front first; an empty queue means mrOk.
    QList<int> answers;
    // Set by the lambda issue() queues and checked after IssueNewFv, to prove the steps ran.
    bool stepsRan = false;
};

} // namespace

// Gross lines of 1 × 100 and 2 × 25,50 sum to 151,00. With 21 days nothing is due today, so
// nothing is paid and the whole 151,00 stays to pay and to settle. The subscriber's balance falls
// to -151.
TEST_F(FvWystawTest, OwnTermOf21DaysByTransferIsDueIn21DaysAndUnpaid)
{
    const QDate today = QDate::currentDate();
    const int u = addSubscriber(21, QStringLiteral("przelew"));
    QString term, left, buyer, number;
    const int index = issue(u, [&] {
        EXPECT_EQ(ed->windowTitle(), QStringLiteral("Wystawianie nowej faktury"));
        addLine({QStringLiteral("Internet 100 Mb/s"), QStringLiteral("1"), QStringLiteral("100")});
        addLine({QStringLiteral("Telewizja"), QStringLiteral("2"), QStringLiteral("25,50")});
        // Editor texts are read inside the steps, while the widgets still show them, and compared
        // after IssueNewFv returns.
        term = ed->IloscDni->text();
        left = ed->PozostaloDoZaplaty->text();
        buyer = ed->NabywcaAdres->text();
        number = ed->NumerTxt->text();
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    EXPECT_EQ(term, QStringLiteral("21 dni"));
    EXPECT_EQ(left, QStringLiteral("151,00 zł"));
    const QString street =
        Text(QStringLiteral("select vU_ADR_UlicaPelny from vUserdb where U_INDEX=:p1"), {u});
    EXPECT_TRUE(street.endsWith(QStringLiteral("Polna"))) << street.toStdString();
    // The buyer label joins the street as the view builds it, house and flat "5/2", two blanks,
    // then postal code and town.
    EXPECT_EQ(buyer, street + QStringLiteral(" 5/2  00-950 Warszawa"));
    // The first invoice of the day on a fresh database takes number 1.
    EXPECT_EQ(number, numberText(1, today));
    EXPECT_EQ(fv("FV_DATAPLATNOSCI", index), today.addDays(21).toString(Qt::ISODate));
    EXPECT_EQ(fv("FV_DATAWYSTAWIENIA", index), today.toString(Qt::ISODate));
    EXPECT_EQ(fv("FV_FORMAPLATNOSCI", index), QStringLiteral("przelew"));
    EXPECT_EQ(fv("FV_KWOTAWPLACONA", index), QStringLiteral("0.00"));
    EXPECT_EQ(fv("FV_SUMABRUTTO", index), QStringLiteral("151.00"));
    EXPECT_EQ(fv("FV_KWOTADOZAPLATY", index), QStringLiteral("151.00"));
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", index), QStringLiteral("151.00"));
    EXPECT_EQ(fv("FV_SUMABRUTTO_A", index), QStringLiteral("151.00"));
    // Net from gross at 23%: 151,00 / 1,23 = 122,764..., stored rounded to 122.76.
    EXPECT_EQ(fv("FV_SUMANETTO_A", index), QStringLiteral("122.76"));
    EXPECT_EQ(fv("FV_NUMER", index), QStringLiteral("1"));
    EXPECT_EQ(fv("FV_NUMERTXT", index), numberText(1, today));
    EXPECT_EQ(fv("FV_WYSTAWIL", index), QStringLiteral("Anna Nowak"));
    EXPECT_EQ(fv("FV_ADR_ULICA", index), street);
    EXPECT_EQ(fv("FV_NIP", index), QStringLiteral("5260250274"));
    // The three VAT description columns, read in turn, give "23%", "np" and "RAZEM".
    EXPECT_EQ(fv("FV_OPISVAT_A", index) + fv("FV_OPISVAT_NP", index) + fv("FV_OPISVAT", index),
              QStringLiteral("23%npRAZEM"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1"), {index}), 2);
    const QString log = Text(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX desc limit 1"));
    // The newest log row must name the saved invoice's ID; the text before " : " is not checked.
    EXPECT_TRUE(log.contains(QStringLiteral(" : Wystawienie faktury ID=%1 (").arg(index)))
        << log.toStdString();
    // A clean save shows no message box at all.
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("-151"));
}

TEST_F(FvWystawTest, CashWithTermZeroIsPaidInFullAfterEveryLine)
{
    const int u = addSubscriber(); // no own term: the settings' "gotówka" and 0 days
    QStringList left, paid;
    const int index = issue(u, [&] {
        for (const Line& l :
             {Line{QStringLiteral("Instalacja"), QStringLiteral("1"), QStringLiteral("50")},
              Line{QStringLiteral("Router"), QStringLiteral("1"), QStringLiteral("149,99")}}) {
            addLine(l);
            left << ed->PozostaloDoZaplaty->text();
            paid << ed->KwotaWplacona->text();
        }
        EXPECT_EQ(ed->IloscDni->text(), QStringLiteral("0 dni"));
        EXPECT_EQ(ed->FormaPlatnosci->currentText(), QStringLiteral("gotówka"));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    EXPECT_EQ(left, (QStringList{QStringLiteral("0,00 zł"), QStringLiteral("0,00 zł")}));
    EXPECT_EQ(paid, (QStringList{QStringLiteral("50,00"), QStringLiteral("199,99")}));
    // A term of 0 puts the payment date on the issue date.
    EXPECT_EQ(fv("FV_DATAPLATNOSCI", index), fv("FV_DATAWYSTAWIENIA", index));
    EXPECT_EQ(fv("FV_FORMAPLATNOSCI", index), QStringLiteral("gotówka"));
    EXPECT_EQ(fv("FV_KWOTAWPLACONA", index), QStringLiteral("199.99"));
    EXPECT_EQ(fv("FV_KWOTADOZAPLATY", index), QStringLiteral("0.00"));
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", index), QStringLiteral("0.00"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("0"));
}

// While the invoice is due today, the paid field follows the gross sum: 80,00 after the line. A
// term button that moves the due date away resets it to 0,00. A paid amount entered above the
// gross sum is lowered to it on Return.
TEST_F(FvWystawTest, TermButtonsAndPaidAmountFollowTheDueDateRule)
{
    const int u = addSubscriber();
    QStringList paid;
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("80")});
        paid << ed->KwotaWplacona->text();
        // Dni[2] is the third term button; the expected list shows it sets 10 days.
        QTest::mouseClick(ed->Dni[2], Qt::LeftButton); // "10 dni": not due today, nothing paid
        paid << ed->KwotaWplacona->text() << ed->IloscDni->text();
        retype(ed->KwotaWplacona, QStringLiteral("500"));
        QTest::keyClick(ed->KwotaWplacona, Qt::Key_Return); // above the gross sum: the gross sum
        paid << ed->KwotaWplacona->text();
        retype(ed->KwotaWplacona, QStringLiteral("30"));
        // 30 is saved without Return, so the stored amount is the typed one. 30,00 paid leaves 80
        // - 30 = 50,00 to pay and to settle.
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); // typed and saved: kept
    });
    ASSERT_GT(index, 0);
    // In order: after the line, after the 10-day button, the term text, then after 500 with
    // Return.
    EXPECT_EQ(paid, (QStringList{QStringLiteral("80,00"), QStringLiteral("0,00"), QStringLiteral("10 dni"),
                                 QStringLiteral("80,00")}));
    EXPECT_EQ(fv("FV_DATAPLATNOSCI", index), QDate::currentDate().addDays(10).toString(Qt::ISODate));
    EXPECT_EQ(fv("FV_KWOTAWPLACONA", index), QStringLiteral("30.00"));
    EXPECT_EQ(fv("FV_KWOTADOZAPLATY", index), QStringLiteral("50.00"));
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", index), QStringLiteral("50.00"));
}

// A paid amount the column cannot hold as typed ("12,345") is refused at
// "Zapisz" with why, the editor stays open with the text, and the amount put
// right is stored as typed: never 12,35 or 0,00 without a word.
TEST_F(FvWystawTest, APaidAmountThatDoesNotReadIsRefusedAtTheSave)
{
    const int u = addSubscriber();
    bool openAfterRefusal = false;
    QString kept;
    QStringList said;
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("80")});
        // Ten days make the invoice not due today, so the paid field holds the operator's own
        // entry instead of following the gross sum.
        QTest::mouseClick(ed->Dni[2], Qt::LeftButton);
        retype(ed->KwotaWplacona, QStringLiteral("12,345"));
        // Tab leaves the field; the text must still read "12,345" afterwards (checked as kept), so
        // leaving the field does not rewrite it.
        QTest::keyClick(ed->KwotaWplacona, Qt::Key_Tab);
        // Only the boxes shown by this save matter, so earlier ones are dropped.
        TMD::ClearRecorded();
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        said = shown();
        openAfterRefusal = ed->isVisible();
        kept = ed->KwotaWplacona->text();
        // The second save, in the same open editor, uses an amount with two decimals.
        retype(ed->KwotaWplacona, QStringLiteral("12,34"));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    EXPECT_EQ(said,
              QStringList{QStringLiteral(
                  "Kwota wpłacona: '12,345' nie jest poprawną kwotą: więcej niż 2 miejsca po przecinku")});
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(kept, QStringLiteral("12,345"));
    ASSERT_GT(index, 0);
    EXPECT_EQ(fv("FV_KWOTAWPLACONA", index), QStringLiteral("12.34"));
    // 80,00 gross less 12,34 paid leaves 67,66 to settle.
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", index), QStringLiteral("67.66"));
}

// A cancelled editor leaves no invoice, line or log row, and the number it showed while open is
// offered again, so both runs get number 1.
TEST_F(FvWystawTest, CancelLeavesNoInvoiceAndTheNumberIsTakenAgain)
{
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    int numberWhileOpen = 0;
    const int cancelled = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("60")});
        addLine({QStringLiteral("Modem"), QStringLiteral("1"), QStringLiteral("99")});
        // The number the open editor shows is 1; after the cancel no Fv row holds it.
        numberWhileOpen = ed->Numer->text().toInt();
        QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
    });
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(numberWhileOpen, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like '%Wystawienie faktury%'")), 0);

    // A second run on the same editor, with one line of 60, saves under that same number.
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("60")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    EXPECT_EQ(fv("FV_NUMER", index), QStringLiteral("1"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje")), 1);
}

// Settlement on "Zapisz" failing after some of its writes: the invoice, its
// links and the amounts all go back, and the error reaches the operator.
TEST_F(FvWystawTest, SettlementFailingHalfwayLeavesNoInvoice)
{
    // Each case installs a trigger named settle_fail that fails one step of the settlement. It is
    // dropped after its case so the next case can create one under the same name.
    struct Case
    {
        const char* name;
        const char* trigger;
    };
    // The first trigger counts inserts into OplatyRozliczenia in @links and fails from the second
    // on, so one link is already written when it fails. The second trigger fails any update of
    // Oplaty, which comes after the links.
    const Case cases[] = {
        {"second link refused",
         "CREATE TRIGGER settle_fail BEFORE INSERT ON OplatyRozliczenia FOR EACH ROW BEGIN "
         "SET @links = coalesce(@links, 0) + 1; IF @links >= 2 THEN "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'second link refused'; END IF; END"},
        {"payment update after the links refused",
         "CREATE TRIGGER settle_fail BEFORE UPDATE ON Oplaty FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'payment refused'"},
    };
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    // Two open payments of 40 and 30 total 70, less than the invoice's 100. Settling therefore
    // uses both and writes two links, which the first case needs in order to reach its failure.
    const int o1 = AddOplata(u, A("40"), QDate(2025, 2, 1));
    const int o2 = AddOplata(u, A("30"), QDate(2025, 2, 2));
    RecalcUserSaldo(u);
    const Amount4 saldo = Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u});
    // The balance before any invoice; every failed case must leave it at this value.
    ASSERT_EQ(saldo, A("70"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, so a count left by the previous case cannot fail the first link.
        S()->ExecQuery(QStringLiteral("SET @links = 0"));
        S()->ExecQueryNoParamCheck(QLatin1String(c.trigger));
        // The same steps as in issue(), but IssueNewFv is called directly, since it is expected to
        // throw.
        QTimer::singleShot(0, ed, [this] {
            addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("100")});
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        // The error raised by the trigger during the save leaves IssueNewFv as an EDatabaseError.
        EXPECT_THROW(IssueNewFv(u), EDatabaseError);
        // Dropped before the checks, so the count queries and the next case run without it.
        S()->ExecQuery(QStringLiteral("DROP TRIGGER settle_fail"));
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0);
        // Both payments keep their whole open amount, so no part of the settlement survived.
        EXPECT_EQ(OplataOpen(o1), A("40"));
        EXPECT_EQ(OplataOpen(o2), A("30"));
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), saldo);
    }
    // Without the fault the same invoice goes through and is paid from both payments.
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("100")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    // With both payments applied, 100 - 40 - 30 = 30,00 stays to settle, and there are two links.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 2);
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", index), QStringLiteral("30.00"));
}

// A settlement that refuses (an invoice reaching it without a due date cannot
// be paid from open payments) takes the whole save back, as a failing one
// does, and the operator is told the invoice was not saved.
TEST_F(FvWystawTest, RefusedSettlementLeavesNothingOfTheSave)
{
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    const int o = AddOplata(u, A("40"), QDate(2025, 2, 1));
    RecalcUserSaldo(u);
    // On insert: the saved invoice reaches the table in one insert.
    S()->ExecQueryNoParamCheck(QLatin1String("CREATE TRIGGER fv_no_due BEFORE INSERT ON Fv FOR EACH ROW "
                                             "SET NEW.FV_DATAPLATNOSCI = '0000-00-00'"));
    // The trigger above replaces the due date of the inserted invoice with a zero date, so the
    // settlement run by the save sees an invoice with no due date.
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("100")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    S()->ExecQuery(QStringLiteral("DROP TRIGGER fv_no_due"));
    // A refused settlement makes IssueNewFv return 0 instead of throwing, unlike the failing one
    // in the previous test.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like '%Wystawienie faktury%'")), 0);
    EXPECT_EQ(OplataOpen(o), A("40"));
    // The open payment of 40 still stands alone in the balance.
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("40"));
    EXPECT_TRUE(
        shown().contains(QStringLiteral("Nie udało się rozliczyć faktury. Faktura nie została zapisana.")))
        << shown().join(QLatin1Char('|')).toStdString();
    // The same invoice with its due date is saved and paid.
    const int saved = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("100")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(saved, 0);
    // With the trigger gone, the payment of 40 pays part of 100, leaving 60,00.
    EXPECT_EQ(fv("FV_KWOTADOROZLICZENIA", saved), QStringLiteral("60.00"));
}

// Lines of 40 and -65 sum to -25, which Zapisz refuses with one message while keeping the editor
// open. Lowering the credit to -15 gives 25,00, and the invoice saves.
TEST_F(FvWystawTest, NegativeGrossIsRefusedAndTheEditorStaysOpen)
{
    const int u = addSubscriber(7, QStringLiteral("przelew"));
    bool openAfterSave = false;
    QStringList afterFirstSave;
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("40")});
        addLine({QStringLiteral("Korekta rozliczenia"), QStringLiteral("1"), QStringLiteral("-65")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        openAfterSave = ed->isVisible();
        afterFirstSave = shown();
        // Lowering the credit makes the invoice saveable.
        ed->Pozycje->setFocus();
        // Locate moves the current row of the editor's lines dataset to the credit line; Edytuj
        // then opens the line dialog on that row.
        ed->Dane().Lines()->Locate(QStringLiteral("FVP_NAZWAUSLUGI"), QStringLiteral("Korekta rozliczenia"));
        TFormFvDodajPozycje* dlg = ed->LineDialog();
        // Queued before the click on EdytujBtn, for the same reason as in addLine.
        QTimer::singleShot(0, dlg, [dlg] {
            retype(dlg->CenaBrutto, QStringLiteral("-15"));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
        });
        QTest::mouseClick(ed->EdytujBtn, Qt::LeftButton);
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterSave);
    EXPECT_EQ(afterFirstSave,
              QStringList{QStringLiteral("Suma wartości pozycji faktury nie może być mniejsza od zera")});
    ASSERT_GT(index, 0);
    EXPECT_EQ(fv("FV_SUMABRUTTO", index), QStringLiteral("25.00"));
    // Editing replaced the credit line instead of adding one, so there are still two lines.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1"), {index}), 2);
}

// A payment of 100 made three days before pays the invoice of 60 in full through one link. That
// leaves 40 of the payment open and a balance of +40.
TEST_F(FvWystawTest, SavingSettlesAnOpenOverpayment)
{
    const QDate today = QDate::currentDate();
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    const int payment = AddOplata(u, A("100"), today.addDays(-3));
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("60")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia where OR_INDEXOPLATY=:p1 and "
                                 "OR_INDEXDOC=:p2 and OR_RODZAJDOC='F'"),
                  {payment, index}),
              1);
    EXPECT_EQ(DocOpen('F', index), A("0"));
    EXPECT_EQ(OplataOpen(payment), A("40"));
    EXPECT_EQ(fv("FV_KWOTAROZLICZONA", index), QStringLiteral("60.00"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("40"));
}

// Another workstation commits a payment of 100,00 while an invoice of 60,00
// is being typed: the saved invoice is paid from it, as when the payment came first.
TEST_F(FvWystawTest, APaymentCommittedElsewhereWhileTypingPaysTheSavedInvoice)
{
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    // The other workstation uses the same database through its own session, so its commit does not
    // belong to the editor's transaction.
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    // Caps how long the other side waits for locks. With EXPECT_NO_THROW below, the payment must
    // commit while the editor's transaction is still open, not time out behind it.
    desk.WaitForLocksAtMost(2);
    int payment = 0;
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("60")});
        // Committed after the line is added and before Zapisz, so the payment exists only by the
        // time the save settles.
        EXPECT_NO_THROW(payment = desk.CommitPayment(u, A("100")));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    ASSERT_GT(payment, 0);
    EXPECT_EQ(DocOpen('F', index), A("0"));
    EXPECT_EQ(OplataOpen(payment), A("40"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), A("40"));
    // Nothing overdue remains once the invoice is paid from the payment.
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), A("0"));
}

// Today's invoices numbered 3, 4 and 6 leave 5 missing between them. The editor asks once whether
// to take 5, the queued mrYes accepts, and both number columns get 5. Numbers below 3 are not
// offered.
TEST_F(FvWystawTest, GapInTodaysNumbersIsOfferedAndFilled)
{
    const QDate today = QDate::currentDate();
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    for (int n : {3, 4, 6}) {
        // AddDoc makes an invoice dated today with the text number; FV_NUMER is then set to the
        // same n so both number columns agree.
        const int d = AddDoc('F', u, A("10"), today.addDays(14), numberText(n, today), today);
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=:p1 where FV_INDEX=:p2"), {n, d});
    }
    answers = {mrYes};
    const int index = issue(u, [&] {
        addLine({QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("60")});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(index, 0);
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Obecnie w numeracji dzisiejszych faktur jest luka. Czy zmienić "
                                         "numer faktury na 5 aby ją wypełnić?")});
    EXPECT_EQ(fv("FV_NUMER", index), QStringLiteral("5"));
    EXPECT_EQ(fv("FV_NUMERTXT", index), numberText(5, today));
}

// Saves images of the editor with three lines and of the line dialog, into the billing test output
// directory. The editor is cancelled at the end, so nothing is saved to the database.
TEST_F(FvWystawTest, ScreenshotWithThreeLines)
{
    const int u = addSubscriber(14, QStringLiteral("przelew"));
    const QString dir = TestOutputDir(QStringLiteral("billing"));
    issue(u, [&] {
        addLine({QStringLiteral("Dostęp do Internetu 300 Mb/s - abonament"), QStringLiteral("1"),
                 QStringLiteral("89,99")});
        addLine({QStringLiteral("Dzierżawa routera Wi-Fi"), QStringLiteral("1"), QStringLiteral("10")});
        addLine({QStringLiteral("Stały adres IP"), QStringLiteral("2"), QStringLiteral("12,30")});
        // Pending paint and layout events are processed, so the grab shows the lines just added.
        QApplication::processEvents();
        EXPECT_TRUE(ed->grab().save(QDir(dir).filePath(QStringLiteral("fv_wystaw.png"))));
        TFormFvDodajPozycje* dlg = ed->LineDialog();
        QTimer::singleShot(0, dlg, [dlg, dir] {
            QApplication::processEvents();
            EXPECT_TRUE(dlg->grab().save(QDir(dir).filePath(QStringLiteral("fv_dodaj_pozycje.png"))));
            QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        // Edytuj opens the line dialog, which the queued lambda grabs and cancels; Anuluj then
        // closes the editor so IssueNewFv returns.
        QTest::mouseClick(ed->EdytujBtn, Qt::LeftButton);
        QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
    });
}
