// Interest notes: the interest the database computes, the minimum, the note
// numbers and keys, only invoices and only the subscribers asked for, a late
// settlement charged once, one transaction for the whole run (an error
// leaves nothing, two workstations never share a number) and the refusal of
// a rate that is no number; then the generation window as the operator uses it.
#include "billing/forms/NotyOdsetkowe.h"
#include "billing/ListyAkcje.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/OplatyDane.h"
#include "billing/Rozliczenia.h"
#include "billing/forms/BillingHooks.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "payments/KsiegowaniePm.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

class NotyOdsetkoweTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        user = AddUser(1, 4);
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        BillingTest::TearDown();
    }
    // A payment of Amount made on Paid and settled against the document by
    // the program; its link is dated Added, as if the settlement had been
    // made that day (the notes pick links by that date).
    void settleLate(int who, int doc, char kind, Amount4 amount, const QDate& paid, const QDate& added)
    {
        const int o = AddOplata(who, amount, paid);
        EXPECT_TRUE(SettleDocument(QString(QLatin1Char(kind)), doc));
        S()->ExecQuery(
            QStringLiteral("update OplatyRozliczenia set OR_DATADODANIA=:p1 where OR_INDEXOPLATY=:p2"),
            {added.toString(Qt::ISODate), o});
    }
    // An invoice of the subscriber due Late days before Added, when Amount of
    // it (all of it unless Gross says more) was paid and settled.
    int lateInvoice(int who, const char* amount, int late, const QDate& added = QDate(2025, 2, 10),
                    const char* gross = nullptr)
    {
        const int fv = AddDoc('F', who, A(gross ? gross : amount), added.addDays(-late));
        settleLate(who, fv, 'F', A(amount), added, added);
        return fv;
    }
    // Every document, payment and note gone: a case of a table starts afresh.
    void clearLedger()
    {
        for (const char* t : {"NotaPozycje", "Nota", "OplatyRozliczenia", "Oplaty", "Fv", "Fvk", "Pz"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
    }
    TNotyInput input(int who) const
    {
        TNotyInput in;
        in.from = QDate(2025, 1, 1);
        in.to = QDate(2025, 2, 28);
        in.rateText = QStringLiteral("7,5");
        in.issueDate = QDate(2025, 3, 10);
        in.dueDate = QDate(2025, 3, 24);
        in.paymentForm = QStringLiteral("przelew");
        in.minimumText = QStringLiteral("5");
        in.userIndex = who;
        return in;
    }
    int notes() const { return Int(QStringLiteral("select count(*) from Nota")); }
    int lines() const { return Int(QStringLiteral("select count(*) from NotaPozycje")); }
    void addNote(int who, int number, const QDate& issued)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Nota (NO_INDEXUSER, NO_DATAWYSTAWIENIA, NO_NUMER, NO_NUMERTXT) "
                           "values (:p1, :p2, :p3, :p4)"),
            {who, issued.toString(Qt::ISODate), number, QStringLiteral("old %1").arg(number)});
    }
    int user = 0;
};

TEST_F(NotyOdsetkoweTest, InterestIsTheDatabasesRoundedDaysShareOfTheYearlyRate)
{
    lateInvoice(user, "1000.00", 73);
    const TNotyResult r = GenerateInterestNotes(input(user));
    ASSERT_EQ(r.refusal, QString());
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.lines, 1);
    const int note = r.notes[0];
    EXPECT_EQ(
        Money(QStringLiteral("select NOP_KWOTAODSETEK from NotaPozycje where NOP_INDEXNOTA=:p1"), {note}),
        A("15.00"));
    EXPECT_EQ(
        Text(QStringLiteral("select concat_ws('|', NO_INDEXUSER, NO_KWOTADOZAPLATY, NO_KWOTAWPLACONA, "
                            "NO_OPROCENTOWANIE, NO_NUMERTXT, NO_TERMINDNI, NO_WYSTAWIL, NO_FORMAPLATNOSCI, "
                            "NO_DATAPLATNOSCI, NO_UWAGI) from Nota where NO_INDEX=:p1"),
             {note}),
        QStringLiteral("%1|15.00|0.00|7.50|1/3/2025|14|1|przelew|2025-03-24|Za okres od : 2025-01-01 do "
                       "2025-02-28")
            .arg(user));
    // The line keeps what was late: the settlement, its delay and the invoice's dates.
    EXPECT_EQ(
        Text(QStringLiteral("select concat_ws('|', NOP_KWOTAROZLICZONA, NOP_SPOZNIENIE, NOP_DATAPLATNOSCI, "
                            "NOP_DATAROZLICZENIA, NOP_DATADOC) from NotaPozycje")),
        QStringLiteral("1000.00|73|2024-11-29|2025-02-10|2025-01-01"));
}

TEST_F(NotyOdsetkoweTest, InterestBelowTheMinimumMakesNoNote)
{
    // 332,67 × 73/365 × 7,5 % = 4,99
    lateInvoice(user, "332.67", 73);
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
    EXPECT_EQ(notes(), 0);
    EXPECT_EQ(lines(), 0);
    TNotyInput in = input(user);
    in.minimumText = QStringLiteral("4,99");
    EXPECT_EQ(GenerateInterestNotes(in).notes.size(), 1u);
    EXPECT_EQ(Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota")), A("4.99"));
}

TEST_F(NotyOdsetkoweTest, NumbersFollowTheMonthOrTheYear)
{
    const struct
    {
        const char* monthly;
        const char* expected;
    } cases[] = {{"1", "3/3/2025"}, {"0", "3/2025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monthly);
        clearLedger();
        SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QString::fromLatin1(c.monthly));
        // Two notes of March (and, for the year, one of January numbered 1 too).
        addNote(user, 1, QDate(2025, 3, 2));
        addNote(user, 2, QDate(2025, 3, 5));
        addNote(user, 1, QDate(2025, 1, 5));
        addNote(user, 9, QDate(2024, 3, 5));
        lateInvoice(user, "1000.00", 73);
        const TNotyResult r = GenerateInterestNotes(input(user));
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_EQ(Text(QStringLiteral("select NO_NUMERTXT from Nota where NO_INDEX=:p1"), {r.notes[0]}),
                  QString::fromLatin1(c.expected));
        // The key follows the highest one there is.
        EXPECT_EQ(r.notes[0], Int(QStringLiteral("select max(NO_INDEX) from Nota")));
    }
}

TEST_F(NotyOdsetkoweTest, OnlyInvoicesAreChargedNeverDemandsOrCorrections)
{
    const QDate paid(2025, 2, 10);
    const int pz = AddDoc('P', user, A("1000"), paid.addDays(-73));
    settleLate(user, pz, 'P', A("1000"), paid, paid);
    const int fvk = AddDoc('K', user, A("1000"), paid.addDays(-73));
    settleLate(user, fvk, 'K', A("1000"), paid, paid);
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
    // Outside the period and on time count neither.
    lateInvoice(user, "1000.00", 73, QDate(2025, 3, 1));
    lateInvoice(user, "1000.00", 0);
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
    EXPECT_EQ(notes(), 0);
}

TEST_F(NotyOdsetkoweTest, OneSubscriberOrTheMainGridsOnly)
{
    const int other = AddUser(1, 5);
    lateInvoice(user, "1000.00", 73);
    lateInvoice(other, "2000.00", 73);
    TNotyResult r = GenerateInterestNotes(input(user));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(Int(QStringLiteral("select NO_INDEXUSER from Nota")), user);

    TNotyInput all = input(0);
    all.mainUserIdList = QStringLiteral(" in (%1,0) ").arg(other);
    r = GenerateInterestNotes(all);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(Int(QStringLiteral("select NO_INDEXUSER from Nota where NO_INDEX=:p1"), {r.notes[0]}), other);
    EXPECT_EQ(Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {r.notes[0]}),
              A("30.00"));
    // A grid not read yet selects nobody.
    all.mainUserIdList.clear();
    lateInvoice(user, "500.00", 73);
    EXPECT_TRUE(GenerateInterestNotes(all).notes.empty());
}

TEST_F(NotyOdsetkoweTest, ALateSettlementIsChargedOnceUntilItsNoteIsDeleted)
{
    const int fv = lateInvoice(user, "1000.00", 73, QDate(2025, 2, 10), "1400.00");
    const TNotyResult first = GenerateInterestNotes(input(user));
    ASSERT_EQ(first.notes.size(), 1u);
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
    // A new late settlement of the same invoice is charged alone.
    settleLate(user, fv, 'F', A("400.00"), QDate(2025, 2, 10), QDate(2025, 2, 20));
    const TNotyResult second = GenerateInterestNotes(input(user));
    ASSERT_EQ(second.notes.size(), 1u);
    EXPECT_EQ(
        Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {second.notes[0]}),
        A("6.00"));
    DeleteNota(first.notes[0]);
    const TNotyResult again = GenerateInterestNotes(input(user));
    ASSERT_EQ(again.notes.size(), 1u);
    EXPECT_EQ(
        Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {again.notes[0]}),
        A("15.00"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Usunięcie Noty ID=%1%").arg(first.notes[0])}),
              1);
}

// A note charges lateness the links showed when it was made: a change that
// would leave it charging more than they show is refused, naming the notes
// to delete first, and changes nothing; once they are deleted it goes.
TEST_F(NotyOdsetkoweTest, AChangeTakingAwayChargedLatenessIsRefusedNamingItsNote)
{
    const int fv = lateInvoice(user, "1000.00", 73, QDate(2025, 2, 10), "1400.00");
    const int first = Int(QStringLiteral("select max(O_INDEX) from Oplaty"));
    const TNotyResult one = GenerateInterestNotes(input(user));
    ASSERT_EQ(one.notes.size(), 1u);
    settleLate(user, fv, 'F', A("400.00"), QDate(2025, 2, 10), QDate(2025, 2, 20));
    const TNotyResult two = GenerateInterestNotes(input(user));
    ASSERT_EQ(two.notes.size(), 1u);
    const auto number = [this](int note) {
        return Text(QStringLiteral("select NO_NUMERTXT from Nota where NO_INDEX=:p1"), {note});
    };
    const auto refusal = [](const std::function<void()>& change) {
        try {
            change();
        } catch (const ENoteKept& e) {
            return e.Message();
        }
        return QString();
    };
    const QString deleteInvoice =
        refusal([&] { DeleteListedDocument('F', fv, user, QStringLiteral("Usunięcie faktury ID=")); });
    EXPECT_EQ(
        deleteInvoice,
        QStringLiteral("Nie można usunąć dokumentu, gdyż noty odsetkowe %1, %2 naliczają odsetki za "
                       "spóźnienie wpłat, którego po tej zmianie by nie było. Najpierw należy usunąć te "
                       "noty.")
            .arg(number(one.notes[0]), number(two.notes[0])));
    // Only the note of the payment that goes stands in the way.
    EXPECT_EQ(refusal([&] { DeleteListedPayment(first); }),
              QStringLiteral("Nie można usunąć wpłaty, gdyż nota odsetkowa %1 nalicza odsetki za spóźnienie "
                             "wpłat, którego po tej zmianie by nie było. Najpierw należy usunąć notę.")
                  .arg(number(one.notes[0])));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 2);
    EXPECT_EQ(Money(QStringLiteral("select sum(OR_KWOTAROZLICZONA) from OplatyRozliczenia")), A("1400.00"));
    EXPECT_TRUE(NotesBeyondLateness(user).isEmpty());

    DeleteNota(one.notes[0]);
    EXPECT_TRUE(DeleteListedPayment(first));
    EXPECT_EQ(
        refusal([&] { DeleteListedDocument('F', fv, user, QStringLiteral("Usunięcie faktury ID=")); }),
        QStringLiteral("Nie można usunąć dokumentu, gdyż nota odsetkowa %1 nalicza odsetki za spóźnienie "
                       "wpłat, którego po tej zmianie by nie było. Najpierw należy usunąć notę.")
            .arg(number(two.notes[0])));
    DeleteNota(two.notes[0]);
    EXPECT_TRUE(DeleteListedDocument('F', fv, user, QStringLiteral("Usunięcie faktury ID=")));
}

TEST_F(NotyOdsetkoweTest, AnErrorDuringTheRunLeavesNoNoteAndNoLine)
{
    lateInvoice(user, "1000.00", 73);
    for (const int failing : {3, 6, 10, 11}) {
        SCOPED_TRACE(failing);
        EXPECT_THROW(GenerateInterestNotes(input(user),
                                           [failing](int n) {
                                               if (n == failing) throw std::runtime_error("przerwane");
                                           }),
                     std::runtime_error);
        EXPECT_EQ(notes(), 0);
        EXPECT_EQ(lines(), 0);
        EXPECT_FALSE(S()->InTransaction());
    }
    // Nothing was left held: the next run makes the note with the first number.
    const TNotyResult r = GenerateInterestNotes(input(user));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(Text(QStringLiteral("select NO_NUMERTXT from Nota")), QStringLiteral("1/3/2025"));
}

TEST_F(NotyOdsetkoweTest, TwoWorkstationsAtOnceGetDistinctNumbersAndKeys)
{
    const int other = AddUser(1, 5);
    lateInvoice(user, "1000.00", 73);
    lateInvoice(other, "1000.00", 73);
    TOtherWorkstation desk(QStringLiteral("NotyDrugie"), DatabaseName());
    TNotyResult theirs;
    std::thread second;
    TNotyInput mine = input(user);
    // The other workstation starts while this run holds its notes uncommitted.
    const TNotyResult ours = GenerateInterestNotes(mine, [&](int n) {
        if (n != 10) return;
        TNotyInput in = input(other);
        in.session = desk.session.get();
        second = std::thread([in, &theirs] { theirs = GenerateInterestNotes(in); });
        QTest::qWait(300);
    });
    second.join();
    ASSERT_EQ(ours.notes.size(), 1u);
    ASSERT_EQ(theirs.notes.size(), 1u);
    EXPECT_NE(ours.notes[0], theirs.notes[0]);
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select NO_NUMERTXT from Nota order by NO_NUMER")),
              (QStringList{QStringLiteral("1/3/2025"), QStringLiteral("2/3/2025")}));
    EXPECT_EQ(lines(), 2);
}

TEST_F(NotyOdsetkoweTest, ARateOrMinimumThatIsNoNumberIsRefusedInPolish)
{
    lateInvoice(user, "1000.00", 73);
    const struct
    {
        const char* rate;
        const char* minimum;
        const char* refusal;
    } cases[] = {{"7,,5", "5", "Stopa roczna oprocentowania: \"7,,5\" nie jest poprawną liczbą."},
                 {"7,5", "5x", "Minimalna kwota Noty: \"5x\" nie jest poprawną liczbą."},
                 {"", "5", "Stopa roczna oprocentowania: \"\" nie jest poprawną liczbą."}};
    for (const auto& c : cases) {
        TNotyInput in = input(user);
        in.rateText = QString::fromLatin1(c.rate);
        in.minimumText = QString::fromLatin1(c.minimum);
        int steps = 0;
        const TNotyResult r = GenerateInterestNotes(in, [&steps](int) { ++steps; });
        EXPECT_EQ(r.refusal, QString::fromUtf8(c.refusal));
        EXPECT_EQ(steps, 0);
    }
    EXPECT_EQ(notes(), 0);
    EXPECT_EQ(ParseNotaNumber(QStringLiteral("7,5")), A("7.5"));
    EXPECT_EQ(ParseNotaNumber(QStringLiteral("12,")), A("12"));
    EXPECT_EQ(ParseNotaNumber(QStringLiteral("10,005")), std::nullopt) << "three decimals, never 10,01";
    EXPECT_EQ(ParseNotaNumber(QStringLiteral("1O")), std::nullopt);
}

// ---------------------------------------------------------------- the window

class NotyOdsetkoweOknoTest : public NotyOdsetkoweTest
{
protected:
    void SetUp() override
    {
        NotyOdsetkoweTest::SetUp();
        m_savedList = BillingHooks().interestNotesList;
        BillingHooks().interestNotesList = [this](int u) { listed.push_back(u); };
    }
    void TearDown() override
    {
        BillingHooks().interestNotesList = m_savedList;
        NotyOdsetkoweTest::TearDown();
    }
    std::vector<int> listed;
    std::function<void(int)> m_savedList;
};

TEST_F(NotyOdsetkoweOknoTest, DatesHoldTogetherAndRatesKeepEveryKey)
{
    TFormNotyOdsetkowe w;
    w.UserIndex = user;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Noty odsetkowe - generowanie"));
    EXPECT_EQ(w.Label10->text(), QStringLiteral("Kowalski Jan"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("7,5"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("5"));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("14 dni"));
    const QDate today = QDate::currentDate();
    w.DateTimePicker1->SetDate(today.addDays(-30));
    w.DateTimePicker2->SetDate(today.addDays(-40));
    EXPECT_EQ(w.DateTimePicker1->Date(), today.addDays(-40));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("0 dni"));
    w.DateTimePicker2->SetDate(today.addDays(-33));
    w.DateTimePicker1->SetDate(today.addDays(-35));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("2 dni"));
    w.DateTimePicker1->SetDate(today.addDays(-31));
    EXPECT_EQ(w.DateTimePicker2->Date(), today.addDays(-31));
    w.DateTimePicker3->SetDate(QDate(2025, 5, 1));
    w.DateTimePicker4->SetDate(QDate(2025, 4, 1));
    EXPECT_EQ(w.DateTimePicker3->Date(), QDate(2025, 4, 1));
    w.DateTimePicker3->SetDate(QDate(2025, 6, 1));
    EXPECT_EQ(w.DateTimePicker4->Date(), QDate(2025, 6, 1));

    w.Edit1->clear();
    w.Edit1->setFocus();
    QTest::keyClicks(w.Edit1, QStringLiteral("8a.,5'"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("8a.,5'")) << "every key stays, for the run to refuse";
    w.Edit2->clear();
    emit w.Edit2->editingFinished();
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("0"));
    w.hide();
    EXPECT_EQ(w.UserIndex, 0);
}

TEST_F(NotyOdsetkoweOknoTest, RunMakesTheNotesRemembersTheInputsAndOpensTheList)
{
    lateInvoice(user, "1000.00", 73, QDate::currentDate().addDays(-10));
    TFormNotyOdsetkowe w;
    w.UserIndex = user;
    w.show();
    w.Edit1->setText(QStringLiteral("10"));
    w.OkBtnClick();
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(listed, std::vector<int>{user});
    EXPECT_EQ(Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota")), A("20.00"));
    // Opened again, the window offers what was used.
    w.show();
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("10"));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("TFormNotyOdsetkoweEdit1"), QString()), QStringLiteral("10"));
}

TEST_F(NotyOdsetkoweOknoTest, ARateThatIsNoNumberIsRefusedAndTheWindowStays)
{
    lateInvoice(user, "1000.00", 73, QDate::currentDate().addDays(-10));
    TFormNotyOdsetkowe w;
    w.UserIndex = user;
    w.show();
    w.Edit1->setText(QStringLiteral("7,,5"));
    w.OkBtnClick();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("Stopa roczna oprocentowania: \"7,,5\" nie jest poprawną liczbą."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(notes(), 0);
    w.hide();
}

} // namespace

namespace {

// Rates as operators type them, every key kept: a point is the decimal
// comma; a text that is no number is refused naming the field, never read as
// the digits left ("12a" is no 12 %); the note carries the rate typed.
TEST_F(NotyOdsetkoweOknoTest, ARateIsReadAsTypedOrRefusedNamingTheField)
{
    const struct
    {
        const char* typed;
        const char* stored; // NO_OPROCENTOWANIE; nullptr: refused
        const char* interest;
    } cases[] = {{"11.25", "11.25", "22.50"}, {"7,5", "7.50", "15.00"},  {"2.5.0", nullptr, nullptr},
                 {"10,,5", nullptr, nullptr}, {"12a", nullptr, nullptr}, {"1O", nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        clearLedger();
        TMD::ClearRecorded();
        lateInvoice(user, "1000.00", 73, QDate::currentDate().addDays(-10));
        TFormNotyOdsetkowe w;
        w.UserIndex = user;
        w.show();
        w.Edit1->clear();
        w.Edit1->setFocus();
        QTest::keyClicks(w.Edit1, QString::fromLatin1(c.typed));
        EXPECT_EQ(w.Edit1->text(), QString::fromLatin1(c.typed));
        w.OkBtnClick();
        if (!c.stored) {
            ASSERT_EQ(TMD::Recorded().size(), 1);
            EXPECT_EQ(TMD::Recorded()[0].text,
                      QStringLiteral("Stopa roczna oprocentowania: \"%1\" nie jest poprawną liczbą.")
                          .arg(QString::fromLatin1(c.typed)));
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(notes(), 0);
            w.hide();
            continue;
        }
        EXPECT_TRUE(TMD::Recorded().isEmpty());
        EXPECT_EQ(Money(QStringLiteral("select NO_OPROCENTOWANIE from Nota")), A(c.stored));
        EXPECT_EQ(Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota")), A(c.interest));
    }
}

// Two payments of one invoice that look alike (same day, amount and delay)
// are two late settlements: each is charged once, the second too.
TEST_F(NotyOdsetkoweTest, ALookAlikeSecondSettlementIsChargedToo)
{
    const int fv = lateInvoice(user, "1000.00", 73, QDate(2025, 2, 10), "2000.00");
    ASSERT_EQ(GenerateInterestNotes(input(user)).notes.size(), 1u);
    settleLate(user, fv, 'F', A("1000.00"), QDate(2025, 2, 10), QDate(2025, 2, 10));
    const TNotyResult second = GenerateInterestNotes(input(user));
    ASSERT_EQ(second.notes.size(), 1u);
    EXPECT_EQ(
        Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {second.notes[0]}),
        A("15.00"));
    // Each line names its own link; nothing is left to charge.
    EXPECT_EQ(Int(QStringLiteral("select count(distinct NOP_INDEXROZLICZENIA) from NotaPozycje where "
                                 "NOP_INDEXROZLICZENIA in (select OR_INDEX from OplatyRozliczenia)")),
              2);
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
    // A line made before the lines named their link still keeps its look-alike from a second charge.
    S()->ExecQuery(QStringLiteral("update NotaPozycje set NOP_INDEXROZLICZENIA=0"));
    EXPECT_TRUE(GenerateInterestNotes(input(user)).notes.empty());
}

} // namespace

namespace {

// The same money settled again by each command that deletes an invoice's
// links and makes new ones: invoice 2 000,00 due 2025-01-10, 1 000,00 of it
// paid from the bank on 2025-03-11 (60 days late) and charged once; after the
// command a second generation charges nothing. A genuinely new payment of the
// same day (as late) is charged alone, 500,00 of it, once.
class InterestChargedOnceTest : public NotyOdsetkoweTest
{
protected:
    TNotyInput sinceJanuary() const
    {
        TNotyInput in = input(user);
        in.to = QDate::currentDate();
        in.minimumText = QStringLiteral("1");
        return in;
    }
    int bankPayment(const char* amount, const QDate& paid)
    {
        return int(S()->ExecQuery(QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, "
                                                 "PM_DATABANK, PM_DATAIMPORTU, PM_DATAKSIEGOWANIA) values "
                                                 "(:p1, :p2, :p3, CURDATE(), '0000-00-00')"),
                                  {user, A(amount), paid.toString(Qt::ISODate)})
                       .InsertId);
    }
    // A correction lowering the invoice by 100,00, settled.
    int lowering(int fv)
    {
        const int k = AddDoc('K', user, A("-100.00"), QDate(2025, 1, 10));
        S()->ExecQuery(QStringLiteral("update Fvk set FVK_INDEXKORYGOWANEJ=:p1 where FVK_INDEX=:p2"),
                       {fv, k});
        EXPECT_TRUE(SettleDocument(QStringLiteral("K"), k));
        return k;
    }
    Amount4 charged(int note) const
    {
        return Money(
            QStringLiteral("select sum(NOP_KWOTAROZLICZONA) from NotaPozycje where NOP_INDEXNOTA=:p1"),
            {note});
    }
};

} // namespace

TEST_F(InterestChargedOnceTest, SettlingTheSameMoneyAgainNeverChargesItTwice)
{
    struct Path
    {
        const char* name;
        std::function<void(int fv, int pm, int o)> again;
    };
    const Path paths[] = {
        {"Zaksięguj ponownie wszystkie", [this](int, int, int) { ASSERT_TRUE(ResettleUserOplaty(user)); }},
        {"Zaksięguj ponownie bieżącą", [this](int, int, int o) { ASSERT_TRUE(ResettleOplata(o, user)); }},
        // Unposted, the row would leave the note charging lateness no payment
        // shows: refused while the note stands, the row stays posted.
        {"bank row unposted while its note stands",
         [](int, int pm, int) {
             EXPECT_THROW(UnpostPmRow(pm), ENoteKept);
             EXPECT_FALSE(PostPmRow(pm));
         }},
        // The row's "Koryguj" on a desk that showed it unposted took it off
        // its subscriber after another desk posted it: the payment is still
        // his, so are his note's refusal and his balance.
        {"bank row moved off its payment, unposted while its note stands",
         [this](int, int pm, int) {
             S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=0 where PM_INDEX=:p1"),
                            {pm});
             EXPECT_THROW(UnpostPmRow(pm), ENoteKept);
             S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"),
                            {user, pm});
         }},
        {"invoice saved unchanged from the list",
         [this](int fv, int, int) {
             ASSERT_TRUE(EditListedDocument(
                 'F', fv, user, [] { return true; }, QStringLiteral("Edycja faktury ID=")));
         }},
        {"lowering correction", [this](int fv, int, int) { lowering(fv); }},
        {"correction settled again from its list",
         [this](int fv, int, int) { EXPECT_EQ(ResettleCorrections({lowering(fv)}), 1); }},
        {"payment saved unchanged",
         [](int, int, int o) {
             TOplataDane d;
             d.Load(o);
             ASSERT_TRUE(SaveEditedOplata(d, d));
         }},
    };
    const QDate paid(2025, 3, 11);
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        for (const char* t :
             {"NotaPozycje", "Nota", "OplatyRozliczenia", "Oplaty", "Fv", "Fvk", "PlatnosciMasowe"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        const int fv = AddDoc('F', user, A("2000.00"), QDate(2025, 1, 10));
        const int pm = bankPayment("1000.00", paid);
        ASSERT_TRUE(PostPmRow(pm));
        const int o = Int(QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM=:p1"), {pm});
        ASSERT_EQ(DocOpen('F', fv), A("1000.00"));
        const TNotyResult first = GenerateInterestNotes(sinceJanuary());
        ASSERT_EQ(first.notes.size(), 1u);
        ASSERT_EQ(charged(first.notes[0]), A("1000.00"));

        p.again(fv, pm, o);
        ASSERT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia where OR_INDEXDOC=:p1 and "
                                     "OR_SPOZNIENIE=60"),
                      {fv}),
                  1)
            << "the same late payment is linked again";
        EXPECT_TRUE(GenerateInterestNotes(sinceJanuary()).notes.empty());

        const int second = AddOplata(user, A("500.00"), paid);
        ASSERT_TRUE(SettleOplata(second, user));
        const TNotyResult next = GenerateInterestNotes(sinceJanuary());
        ASSERT_EQ(next.notes.size(), 1u);
        EXPECT_EQ(charged(next.notes[0]), A("500.00"));
        // 60/365 × 7,5 % × 500,00, as the database computes and rounds it
        EXPECT_EQ(
            Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {next.notes[0]}),
            A("6.16"));
        EXPECT_TRUE(GenerateInterestNotes(sinceJanuary()).notes.empty());
    }
}
