// Service orders: the number per month or year, the new order written at
// once and gone again on "Anuluj", the checks at "Zapisz", the technician's
// SMS, the list's limit and literal search, and the technician's e-mail refusals.
#include "core/Columns.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/forms/DateTimePicker.h"
#include "registers/ZleceniaDane.h"
#include "registers/forms/RegistersHooks.h"
#include "registers/forms/ZleceniaLista.h"
#include "registers/forms/ZlecenieDodaj.h"
#include "tests/support/ContractFixture.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RecordedRequests.h"
#include "tests/support/WindowKeys.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <optional>

namespace {

class Zlecenia : public ContractDbTest
{
protected:
    void SetUp() override
    {
        ContractDbTest::SetUp();
        if (HasFatalFailure()) return;
        // The technician has phone 600100200, which the SMS tests expect as the recipient, and an
        // empty OP_EMAIL, so the mail test reaches the missing-address refusal.
        m_technician = InsertRow(S(), "Operator",
                                 {{"OP_LOGIN", "serwis"},
                                  {"OP_AKTYWNY", "A"},
                                  {"OP_NAZWISKO", "Serwisant"},
                                  {"OP_IMIE", "Tomasz"},
                                  {"OP_TELEFON", "600100200"},
                                  {"OP_EMAIL", ""}});
        // Off by default so that saving an order sends no technician SMS; the one test that checks
        // the SMS sets it to 1 itself.
        SetGlobal(QStringLiteral("SMSOtwarcieZleceniaSerwisant"), QStringLiteral("0"));
    }
    void TearDown() override
    {
        // Clears the SMS hook, which a test may set to a lambda capturing its own locals, so no
        // later test reaches it after that test's frame is gone.
        RegistersHooks().sendSms = nullptr;
        ContractDbTest::TearDown();
    }
    // Shorthand for the order editor that AddZlecenie and EditZlecenie show modally; tests pass it
    // to InModal and drive its widgets.
    TFormZlecenieDodaj* f() { return FormZlecenieDodaj(); }
    // Inserts an order row directly. The number text is always built in the monthly form, e.g.
    // number 7 registered 2024-03-02 gives "7/3/2024", even where a test later reads it under
    // yearly numbering.
    int AddOrder(int user, int number, const QDate& registered, const TRowValues& more = {})
    {
        TRowValues v{{"ZS_INDEXUSER", user},
                     {"ZS_NUMER", number},
                     {"ZS_NUMERTXT",
                      QStringLiteral("%1/%2/%3").arg(number).arg(registered.month()).arg(registered.year())},
                     {"ZS_DATAREJESTRACJI", registered.toString(Qt::ISODate)},
                     {"ZS_ZAKRES", "Wymiana routera"}};
        // Extra columns from more are appended after the defaults built above.
        v.insert(v.end(), more.begin(), more.end());
        return InsertRow(S(), "ZleceniaSerwisowe", v);
    }
    // Selects the fixture technician by the operator index stored as item data in the Wykonał
    // combo; if it is not listed, findData gives -1 and nothing stays selected.
    void chooseTechnician() { f()->ComboWykonal->setCurrentIndex(f()->ComboWykonal->findData(m_technician)); }
    // Operator index of the technician row inserted in SetUp, set anew for each test.
    int m_technician = 0;
};

} // namespace

TEST_F(Zlecenia, NumberFollowsTheMonthOrTheYearOfRegistration)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    AddOrder(u, 1, QDate(2024, 3, 2));
    AddOrder(u, 2, QDate(2024, 3, 9));
    AddOrder(u, 7, QDate(2024, 2, 9));
    // Each case pairs a registration date and numbering mode with the number text it must produce.
    struct TCase
    {
        QDate date;
        bool monthly;
        const char* text;
    };
    // Stored orders are 1 and 2 in March 2024 and 7 in February 2024. Monthly for March 15 takes
    // the next after 2, giving "3/3/2024"; April has none, giving "1/4/2024"; yearly for 2024
    // takes the next after the highest, 7, giving "8/2024" with no month.
    const TCase cases[] = {{QDate(2024, 3, 15), true, "3/3/2024"},
                           {QDate(2024, 4, 1), true, "1/4/2024"},
                           {QDate(2024, 3, 15), false, "8/2024"}};
    // The next free number is turned into text and passed through ZlecenieNumberText with the same
    // date and mode, so both numbering and spelling are checked at once.
    for (const TCase& c : cases)
        EXPECT_EQ(
            ZlecenieNumberText(QString::number(NextZlecenieNumber(c.date, c.monthly)), c.date, c.monthly),
            QString::fromLatin1(c.text));
    // The text of the second stored order is reported as taken.
    EXPECT_TRUE(ZlecenieNumberTaken(QStringLiteral("2/3/2024"), 0));
}

TEST_F(Zlecenia, CancelledNewOrderLeavesNoRow)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // -1 marks that the modal body never ran, so a skipped check fails against 0 instead of
    // passing.
    int rowsWhileOpen = -1;
    EXPECT_FALSE(InModal(
        f(), [u] { return AddZlecenie(u); },
        [&] {
            EXPECT_EQ(f()->windowTitle(), QStringLiteral("Dodawanie nowego zlecenia"));
            // Counted while the editor is still open, to show that opening a new order writes no
            // row.
            rowsWhileOpen =
                S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ZleceniaSerwisowe"));
            // Anuluj closes the editor, and InModal then reports no save.
            QTest::mouseClick(f()->BitBtnAnuluj, Qt::LeftButton);
        }));
    EXPECT_EQ(rowsWhileOpen, 0) << "nothing is written before \"Zapisz\"";
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ZleceniaSerwisowe")), 0);
}

TEST_F(Zlecenia, ClosedOrderNeedsItsTechnicianAndTheTechnicianGetsTheFiveLines)
{
    // Turns the technician SMS on for this test only; the hook set next is cleared in TearDown.
    SetGlobal(QStringLiteral("SMSOtwarcieZleceniaSerwisant"), QStringLiteral("1"));
    QStringList sent;
    // Records each SMS as phone, text and user index instead of sending it.
    RegistersHooks().sendSms = [&sent](const QString& phone, const QString& text, int user) {
        sent << phone << text << QString::number(user);
    };
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // Two subscriber phones, which the order text later joins with a space as "601 602".
    S()->ExecQuery(QStringLiteral("update Userdb set U_TEL1='601', U_TEL2='602' where U_INDEX=:p1"), {u});
    QStringList refusals;
    bool openAfterRefusal = false;
    QString number;
    ASSERT_TRUE(InModal(
        f(), [u] { return AddZlecenie(u); },
        [&] {
            // Read before any save: with no orders stored, the proposed number is 1 in the current
            // month.
            number = f()->NumberText();
            // The first save, with an empty scope, is refused with the scope message.
            QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            // The scope has a CRLF inside; the expected order text carries it as a bare LF.
            f()->MemoZakres->setPlainText(QStringLiteral("Wymiana routera\r\nna nowy"));
            // Marking the order finished makes the technician required, so this second save is
            // refused for the missing technician.
            f()->DataZakonczenia->SetChecked(true);
            QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            // A refused save must leave the editor open for correction.
            openAfterRefusal = f()->isVisible();
            // Both refusals shown so far, in the order they appeared.
            for (const TMD::Shown& s : TMD::Recorded())
                refusals << s.text;
            // After the technician refusal, focus sits on the Wykonał combo.
            EXPECT_EQ(f()->focusWidget(), f()->ComboWykonal);
            // With the technician chosen, the third save is accepted and closes the editor.
            chooseTechnician();
            QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
        }));
    EXPECT_EQ(refusals, QStringList({QStringLiteral("Proszę uzupełnić zakres zlecenia"),
                                     QStringLiteral("Proszę wpisać osobę która wykonała zlecenie")}));
    EXPECT_TRUE(openAfterRefusal);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(number, QStringLiteral("1/%1/%2").arg(today.month()).arg(today.year()));
    auto q = S()->OpenQuery(QStringLiteral("select * from ZleceniaSerwisowe"));
    ASSERT_EQ(q->RecordCount(), 1);
    const int id = q->FieldByName(col::ZS_INDEX)->AsInteger();
    EXPECT_EQ(q->FieldByName(col::ZS_WYKONAL)->AsInteger(), m_technician);
    EXPECT_EQ(q->FieldByName(col::ZS_DATAZAKONCZENIA)->AsDate(), today);
    // The accepting operator stored is 1, not the technician chosen above.
    EXPECT_EQ(q->FieldByName(col::ZS_PRZYJAL)->AsInteger(), 1);
    const QString text = MakeZlecenieText(id);
    // Lines of the order text: number with registration date in parentheses, surname and name,
    // address, both phones, and the scope.
    EXPECT_EQ(text, number + QStringLiteral(" (") + today.toString(Qt::ISODate) +
                        QStringLiteral(")\r\nKowalski Jan\r\n") +
                        S()->GetQueryValueAsString(
                            QStringLiteral("select vU_ADR_Adres from vUserdb where U_INDEX=:p1"), {u}) +
                        QStringLiteral("\r\n601 602\r\nWymiana routera\nna nowy\r\n"));
    // Exactly five CRLF line ends; the bare LF inside the scope does not count.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 5);
    // The SMS goes to the technician's phone, carries the whole order text, and passes user index
    // 0 rather than the subscriber's.
    EXPECT_EQ(sent, QStringList({QStringLiteral("600100200"), text, QStringLiteral("0")}));
}

TEST_F(Zlecenia, ListStopsAtItsLimitAndSearchesLiterally)
{
    // A percent sign in the surname checks that the search treats it literally and not as a LIKE
    // wildcard.
    const int u = AddSubscriber(QStringLiteral("Rabat 50%"), QStringLiteral("Firma"), 1);
    // A surname that "Rabat 50%" would also match if % acted as a wildcard.
    const int v = AddSubscriber(QStringLiteral("Rabat 500"), QStringLiteral("Firma"), 2);
    AddOrder(v, 1, QDate::currentDate());
    // Bulk-inserts 16400 orders for the first subscriber from MariaDB's seq_1_to_16400 sequence
    // table, giving 16401 orders in all.
    S()->ExecQuery(QStringLiteral("insert into ZleceniaSerwisowe (ZS_INDEXUSER, ZS_NUMER, ZS_NUMERTXT, "
                                  "ZS_DATAREJESTRACJI, ZS_ZAKRES) select :p1, seq, seq, CURDATE(), 'x' from "
                                  "seq_1_to_16400"),
                   {u});
    TFormZleceniaLista* list = FormZleceniaLista();
    list->show();
    // The list loads only kZleceniaListLimit rows, while its label still counts every order,
    // 16401.
    EXPECT_EQ(list->Query->RecordCount(), kZleceniaListLimit);
    EXPECT_EQ(list->LabelIlosc->text(), QStringLiteral("Zleceń 16401"));
    list->hide();

    TZleceniaListFilter filter;
    filter.SearchText = QStringLiteral("Rabat 500");
    TArgs args;
    // ZleceniaListWhere returns the where clause and fills args with the values it binds, so the
    // search text goes in as a parameter.
    const QString where = ZleceniaListWhere(filter, args);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vZleceniaLista ") + where, args), 1);
    filter.SearchText = QStringLiteral("Rabat 50%");
    const QString literal = ZleceniaListWhere(filter, args);
    // 16400: only the orders of "Rabat 50%" match, not the one of "Rabat 500", so % is taken as a
    // plain character.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vZleceniaLista ") + literal, args),
        16400);
}

TEST_F(Zlecenia, TechnicianMailNeedsATechnicianAndHisAddress)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // An order with no technician assigned.
    const int none = AddOrder(u, 1, QDate::currentDate());
    // An order assigned to the fixture technician, whose e-mail is empty.
    const int noAddress = AddOrder(u, 2, QDate::currentDate(), {{"ZS_WYKONAL", m_technician}});
    SendZlecenieToTechnician(none);
    SendZlecenieToTechnician(noAddress);
    // Each send gives its own refusal, in call order: no technician first, then no address.
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("Nie przypisano serwisanta wykonującego zlecenie"),
                                       QStringLiteral("Brak adresu email serwisanta")}));
}

TEST_F(Zlecenia, DeleteAsksFirst)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const int id = AddOrder(u, 1, QDate::currentDate());
    // m_answer is what the fixture's message-box hook returns; answering No must leave the order
    // in place.
    m_answer = mrNo;
    EXPECT_FALSE(DeleteZlecenie(id));
    m_answer = mrYes;
    EXPECT_TRUE(DeleteZlecenie(id));
    // The first recorded message is the question asked before the refused delete.
    EXPECT_EQ(Messages().first(), QStringLiteral("Czy usunąć wybrnane zlecenie usługi?"));
    // After Yes the only order is gone.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ZleceniaSerwisowe")), 0);
}

TEST_F(Zlecenia, SmsButtonOpensTheSmsWindowForTheTechnicianWithTheOrder)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const QDate today = QDate::currentDate();
    AddOrder(u, 7, today, {{"ZS_WYKONAL", m_technician}});
    // Gives the subscriber a separate installation location, which the order text is expected to
    // carry.
    S()->ExecQuery(QStringLiteral("update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_MIEJSCOWOSC='Łódź', "
                                  "U_LOK_ULICA='Piotrkowska', U_LOK_NRDOMU='5' where U_INDEX=:p1"),
                   {u});
    const QString installation = S()->GetQueryValueAsString(
        QStringLiteral("select vU_LOK_Adres2 from vUserdb where U_INDEX=:p1"), {u});
    // Checks that the view built an installation address at all before the SMS text is compared
    // with it.
    ASSERT_TRUE(installation.contains(QStringLiteral("Piotrkowska"))) << installation.toStdString();
    // Captures the SMS window requests made through ProgramHooks().showSms instead of opening a
    // window.
    RecordedRequests<TSmsRequest> sms(ProgramHooks().showSms);

    TFormZleceniaLista* list = FormZleceniaLista();
    list->show();
    ASSERT_EQ(list->Query->RecordCount(), 1);
    QPushButton* button = nullptr;
    // The button is found by its tool tip; if several matched, the last one would be clicked.
    for (QPushButton* b : list->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("SMS do serwisanta")) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    list->hide();

    // One click must ask for exactly one SMS window.
    ASSERT_EQ(sms.Asked.size(), 1u);
    const TSmsRequest& r = sms.Asked[0];
    // Recipient kind "S" with the technician's phone, while UserIndex is still the subscriber's.
    EXPECT_EQ(r.RecipientKind, QStringLiteral("S"));
    EXPECT_EQ(r.UserIndex, u);
    EXPECT_EQ(r.Phone1, QStringLiteral("600100200"));
    // Number 7 spelled monthly for today, which the text must start with, followed by the
    // registration date in parentheses.
    const QString number = QStringLiteral("7/%1/%2").arg(today.month()).arg(today.year());
    EXPECT_TRUE(
        r.Text.startsWith(number + QStringLiteral(" (") + today.toString(Qt::ISODate) + QLatin1Char(')')))
        << r.Text.toStdString();
    EXPECT_TRUE(r.Text.contains(QStringLiteral("Wymiana routera"))) << r.Text.toStdString();
    // The installation address stands as a whole line between CRLFs.
    EXPECT_TRUE(r.Text.contains(QStringLiteral("\r\n") + installation + QStringLiteral("\r\n")))
        << r.Text.toStdString();
}

// Two workstations add an order at once. The other one's order with the
// number this editor shows is saved meanwhile, or still open (uncommitted) in
// its editor: this save takes the next free number and says so. A free number
// typed by hand is kept. No number is ever stored twice.
TEST_F(Zlecenia, TwoWorkstationsNeverSaveOneOrderNumberTwice)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const QDate today = QDate::currentDate();
    // Monthly number text for today, e.g. n = 2 in March 2024 gives "2/3/2024".
    const auto text = [&](int n) {
        return QStringLiteral("%1/%2/%3").arg(n).arg(today.month()).arg(today.year());
    };
    // rule names the case in failure output; otherCommits false keeps the other insert in an open
    // transaction; typed is a number entered by hand, null to keep the proposed one; saved is the
    // number expected in the stored text.
    const struct
    {
        const char* rule;
        bool otherCommits;
        const char* typed;
        int saved;
    } cases[] = {
        {"the other order is saved meanwhile", true, nullptr, 2},
        {"the other order is still open in its editor", false, nullptr, 2},
        {"a free number typed by hand", true, "7", 7},
    };
    for (const auto& c : cases) {
        // Each case starts with no orders, so the editor proposes number 1.
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        TMD::ClearRecorded();
        // A second connection to the same database plays the other workstation, rebuilt for each
        // case.
        TOtherWorkstation other(QStringLiteral("zsother"), DatabaseName());
        std::optional<TTransactionGuard> otherEditor;
        // With a transaction open on the other session, its insert below stays uncommitted until
        // the commit at the end of the case.
        if (!c.otherCommits) otherEditor.emplace(other.session.get());
        QString shown;
        ASSERT_TRUE(InModal(
            f(), [u] { return AddZlecenie(u); },
            [&] {
                if (c.typed) f()->EditNumer->setText(QString::fromLatin1(c.typed));
                shown = f()->NumberText();
                f()->MemoZakres->setPlainText(QStringLiteral("Nasze"));
                // The other workstation takes number 1 after this editor has shown its number and
                // before Zapisz.
                other.session->ExecQuery(
                    QStringLiteral("insert into ZleceniaSerwisowe set ZS_INDEXUSER=:p1, ZS_NUMER=1, "
                                   "ZS_NUMERTXT=:p2, ZS_DATAREJESTRACJI=CURDATE(), ZS_ZAKRES='Inne'"),
                    {u, text(1)});
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            }))
            << c.rule;
        // The shown number is what the editor held before the conflict: 1 proposed, or 7 typed.
        EXPECT_EQ(shown, text(c.typed ? 7 : 1)) << c.rule;
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select ZS_NUMERTXT from ZleceniaSerwisowe where ZS_ZAKRES='Nasze'")),
                  text(c.saved))
            << c.rule;
        // A message is expected only when the saved number differs from the shown one: 2 against 1
        // in the first two cases, none for the typed 7.
        const bool told = c.saved != (c.typed ? 7 : 1);
        EXPECT_EQ(Messages().contains(NumberReplacedMessage({text(1), text(c.saved)})), told)
            << c.rule << ": " << Messages().join(QLatin1Char('|')).toStdString();
        // The other's insert is committed before duplicates are counted, so its row 1 is counted
        // against ours.
        if (otherEditor) otherEditor->commit();
        // No number text may appear on more than one row.
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from (select ZS_NUMERTXT from ZleceniaSerwisowe group by ZS_NUMERTXT "
                      "having count(*)>1) d")),
                  0)
            << c.rule;
    }
}

// The order editor waits for the operator while another workstation edits
// the subscriber's orders: this desk holds no transaction and no row, so the
// other does not wait; an order deleted elsewhere meanwhile is said at
// "Zapisz" and not written again.
TEST_F(Zlecenia, AnOpenOrderEditorHoldsNothingWhileItWaits)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const struct
    {
        const char* rule;
        bool existing;
        bool deletedElsewhere;
        bool save;
        int ordersAfter; // beside the other workstation's
    } cases[] = {
        {"a new order saved", false, false, true, 1},
        {"a new order cancelled", false, false, false, 0},
        {"an order edited and saved", true, false, true, 1},
        {"an order deleted elsewhere is not written again", true, true, true, 0},
    };
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        TMD::ClearRecorded();
        // An existing order is number 5 with the technician as acceptor; for a new order, own
        // stays 0.
        const int own = c.existing ? AddOrder(u, 5, QDate::currentDate(), {{"ZS_PRZYJAL", m_technician}}) : 0;
        TOtherWorkstation other(QStringLiteral("zsdesk"), DatabaseName());
        // The other workstation's lock waits are kept short, so a lock held by this desk would
        // show as an exception in its update below instead of a long stall.
        other.WaitForLocksAtMost(2);
        // The other workstation's own order, number 9, is left out of the counts below by its
        // index.
        const int others = InsertRow(
            other.session.get(), "ZleceniaSerwisowe",
            {{"ZS_INDEXUSER", u}, {"ZS_NUMER", 9}, {"ZS_NUMERTXT", "9/1/2020"}, {"ZS_ZAKRES", "Inne"}});
        const bool saved = InModal(
            f(), [&] { return c.existing ? EditZlecenie(own) : AddZlecenie(u); },
            [&] {
                // No transaction is open while the editor waits for the operator.
                EXPECT_FALSE(S()->InTransaction()) << c.rule;
                f()->MemoZakres->setPlainText(QStringLiteral("Nasze"));
                chooseTechnician();
                // Updates every order of the subscriber, including the one being edited, and must
                // not fail on any lock from this desk.
                EXPECT_NO_THROW(other.session->ExecQuery(
                    QStringLiteral(
                        "update ZleceniaSerwisowe set ZS_UWAGI='sprawdzone' where ZS_INDEXUSER=:p1"),
                    {u}))
                    << c.rule;
                // Deleting the edited order before Zapisz: the save must report the changed row
                // and write nothing.
                if (c.deletedElsewhere)
                    other.session->ExecQuery(
                        QStringLiteral("delete from ZleceniaSerwisowe where ZS_INDEX=:p1"), {own});
                QTest::mouseClick(c.save ? f()->BitBtnZapisz : f()->BitBtnAnuluj, Qt::LeftButton);
            });
        // The editor reports a save exactly in the two cases that leave one own order.
        EXPECT_EQ(saved, c.ordersAfter == 1) << c.rule;
        // Whatever the outcome, no transaction is left open afterwards.
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        // Counts the own orders, all but the other workstation's.
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from ZleceniaSerwisowe where ZS_INDEX<>:p1"), {others}),
                  c.ordersAfter)
            << c.rule;
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from ZleceniaSerwisowe where ZS_ZAKRES='Nasze'")),
                  c.save && !c.deletedElsewhere ? 1 : 0)
            << c.rule;
        // The changed-row message, after the fixed save-failure prefix, appears only when the
        // order was deleted elsewhere.
        EXPECT_EQ(
            Messages().contains(QStringLiteral("Nie udało się zapisać zlecenia.\r\n") + ERowChangedMessage),
            c.deletedElsewhere)
            << c.rule << ": " << Messages().join(QLatin1Char('|')).toStdString();
    }
}

// A new order typed while another workstation deletes its subscriber (who
// had no order yet, so the delete was allowed): "Zapisz" writes no order for
// a subscriber who is gone, and says why. Esc leaves the editor as "Anuluj"
// does: nothing written, nothing held.
TEST_F(Zlecenia, ANewOrderIsNotWrittenForASubscriberDeletedMeanwhile)
{
    const struct
    {
        const char* rule;
        bool deletedElsewhere;
        bool escape;
        const char* said;
    } cases[] = {
        {"a subscriber deleted elsewhere gets no order", true, false,
         "Nie udało się zapisać zlecenia.\r\nUżytkownik został usunięty na innym stanowisku."},
        {"Esc cancels as Anuluj does", false, true, ""},
    };
    for (const auto& c : cases) {
        TMD::ClearRecorded();
        // A fresh subscriber each case, with no orders yet, so the other workstation can delete
        // it.
        const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Ewa"), 1);
        TOtherWorkstation other(QStringLiteral("zsdesk"), DatabaseName());
        other.WaitForLocksAtMost(2);
        const bool saved = InModal(
            f(), [&] { return AddZlecenie(u); },
            [&] {
                EXPECT_FALSE(S()->InTransaction()) << c.rule;
                f()->MemoZakres->setPlainText(QStringLiteral("Nasze"));
                chooseTechnician();
                if (c.deletedElsewhere) {
                    // The delete must go through from the other session without waiting on this
                    // desk.
                    EXPECT_NO_THROW(
                        other.session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {u}))
                        << c.rule;
                }
                // Esc is sent to the multi-line scope memo, and the editor must still treat it as
                // Anuluj.
                if (c.escape)
                    QTest::keyClick(f()->MemoZakres, Qt::Key_Escape);
                else
                    QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            });
        EXPECT_FALSE(saved) << c.rule;
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from ZleceniaSerwisowe where ZS_INDEXUSER=:p1"), {u}),
                  0)
            << c.rule;
        const QString said = QString::fromUtf8(c.said);
        // The deleted-subscriber case shows exactly one message; Esc shows none.
        EXPECT_EQ(Messages(), said.isEmpty() ? QStringList() : QStringList{said})
            << c.rule << ": " << Messages().join(QLatin1Char('|')).toStdString();
    }
}

// Duplicates exist in imported databases: an order saved without a change to
// its number keeps the number it shares, without a word; a number the
// operator changed to a taken one still gets the next free one.
TEST_F(Zlecenia, AnEditKeepsAStoredNumberItSharesAndSettlesOnlyAChangedOne)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const QDate march(2024, 3, 15);
    const TRowValues taken{{"ZS_PRZYJAL", m_technician}};
    // Two orders share 7/3/2024 and one holds 8/3/2024, as in an imported database.
    const int first = AddOrder(u, 7, march, taken);
    AddOrder(u, 7, march, taken);
    AddOrder(u, 8, march, taken);
    const struct
    {
        const char* rule;
        const char* typed;
        const char* saved;
        const char* told; // the number named as taken, none when nothing is said
    } cases[] = {
        {"saved unchanged", nullptr, "7/3/2024", nullptr},
        {"changed to the number another order has", "8", "9/3/2024", "8/3/2024"},
    };
    for (const auto& c : cases) {
        // Resets the first order to 7 before each case, because the second case moves it to 9.
        S()->ExecQuery(QStringLiteral("update ZleceniaSerwisowe set ZS_NUMER=7, ZS_NUMERTXT='7/3/2024' where "
                                      "ZS_INDEX=:p1"),
                       {first});
        TMD::ClearRecorded();
        ASSERT_TRUE(InModal(
            f(), [first] { return EditZlecenie(first); },
            [&] {
                // Typing 8 collides with the third order; the next free number in March 2024 after
                // 7, 7 and 8 is 9.
                if (c.typed) f()->EditNumer->setText(QString::fromLatin1(c.typed));
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            }))
            << c.rule;
        EXPECT_EQ(
            S()->GetQueryValueAsString(
                QStringLiteral("select ZS_NUMERTXT from ZleceniaSerwisowe where ZS_INDEX=:p1"), {first}),
            QString::fromLatin1(c.saved))
            << c.rule;
        // Only the replaced-number messages are compared, so any other message does not matter.
        const QStringList replaced =
            Messages().filter(QStringLiteral("został w międzyczasie nadany na innym stanowisku"));
        EXPECT_EQ(replaced, c.told ? QStringList{NumberReplacedMessage(
                                         {QString::fromLatin1(c.told), QString::fromLatin1(c.saved)})}
                                   : QStringList{})
            << c.rule;
    }
}

namespace {

// The order numbering's lock as another workstation asks for it: 1 when free
// (taken and given back at once), 0 when this workstation holds it.
int otherGetsOrderLock(TDedicatedSession* other)
{
    // The lock name is the other session's database prefix, a dot and the numbering lock name.
    const QString name = DatabaseLockPrefix(other) + QLatin1Char('.') + QLatin1String(ZlecenieNumberingLock);
    // GET_LOCK with timeout 0 answers at once: 1 if acquired, 0 if another session holds it.
    const int got = other->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name});
    // DO discards the result, so the release runs whether the lock was got or not, leaving the
    // other session holding nothing.
    other->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
    return got;
}

} // namespace

// While "the number was replaced" waits for the operator, another
// workstation saving its order gets the numbering at once.
TEST_F(Zlecenia, NoNumberingLockIsHeldWhileTheReplacedNumberMessageWaits)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const QDate today = QDate::currentDate();
    // Number 1 this month, which the other workstation takes after the editor has proposed it.
    const QString taken = QStringLiteral("1/%1/%2").arg(today.month()).arg(today.year());
    TOtherWorkstation other(QStringLiteral("zslock"), DatabaseName());
    std::optional<int> lockWhileShown;
    // Runs on each message shown; at the replaced-number message it probes the numbering lock from
    // the other session, then answers 0.
    TMD::SetTestHook([&](const TMD::Shown& m) {
        if (m.text.contains(QStringLiteral("został w międzyczasie nadany")))
            lockWhileShown = otherGetsOrderLock(other.session.get());
        return 0;
    });
    // Puts back the fixture's hook, answering with m_answer, when the test leaves by any path.
    const auto fixtureHook =
        qScopeGuard([this] { TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; }); });
    ASSERT_TRUE(InModal(
        f(), [u] { return AddZlecenie(u); },
        [&] {
            f()->MemoZakres->setPlainText(QStringLiteral("Nasze"));
            other.session->ExecQuery(
                QStringLiteral("insert into ZleceniaSerwisowe set ZS_INDEXUSER=:p1, ZS_NUMER=1, "
                               "ZS_NUMERTXT=:p2, ZS_DATAREJESTRACJI=CURDATE(), ZS_ZAKRES='Inne'"),
                {u, taken});
            QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
        }));
    // A value proves the replaced-number message was shown at all.
    ASSERT_TRUE(lockWhileShown.has_value()) << Messages().join(QLatin1Char('|')).toStdString();
    // 1 means the lock was free while the message waited for the operator.
    EXPECT_EQ(*lockWhileShown, 1);
}

// Another workstation holds the numbering past the wait: this save is
// refused with the numbering's words, the editor opens again with the order
// as typed, and the next "Zapisz" stores it.
TEST_F(Zlecenia, ANumberingLockHeldElsewhereKeepsTheOrderOpenWithWhatWasTyped)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // Shortens the numbering lock wait to 1 for this test and restores the old value on leaving.
    const int wait = NumberingLockWaitSeconds;
    NumberingLockWaitSeconds = 1;
    const auto restore = qScopeGuard([wait] { NumberingLockWaitSeconds = wait; });
    TOtherWorkstation other(QStringLiteral("zsbusy"), DatabaseName());
    // Builds the lock name directly from the database prefix and ".nrZS".
    const QString name = DatabaseLockPrefix(other.session.get()) + QStringLiteral(".nrZS");
    // The other workstation takes the numbering lock before this editor saves.
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name}), 1);
    QStringList said;
    // The first message shown, the refusal, also releases the lock, so the next save can take a
    // number.
    TMD::SetTestHook([&](const TMD::Shown& m) {
        said << m.text;
        // The other workstation is done with its number while this one reads.
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
        return 0;
    });
    const auto fixtureHook =
        qScopeGuard([this] { TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; }); });
    QString scopeAtSecondShow;
    bool saved = false;
    // AnswerEachShowing runs one lambda for each showing of the editor, starting it with the last
    // lambda, and the count of showings is compared below.
    const int shows =
        AnswerEachShowing([this] { return f(); },
                          {[&] {
                               f()->MemoZakres->setPlainText(QStringLiteral("Wymiana ONT u klienta"));
                               QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                           },
                           [&] {
                               // The second showing must still hold the scope typed in the first.
                               scopeAtSecondShow = f()->MemoZakres->toPlainText();
                               QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                           }},
                          [&] { saved = AddZlecenie(u); });
    EXPECT_TRUE(saved);
    // Two showings: the refused save and the accepted one.
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(scopeAtSecondShow, QStringLiteral("Wymiana ONT u klienta"));
    ASSERT_FALSE(said.isEmpty());
    // The refusal names the numbering, not the order fields.
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Nie można pobrać kolejnego numeru dokumentu")))
        << said.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                  "select count(*) from ZleceniaSerwisowe where ZS_ZAKRES='Wymiana ONT u klienta'")),
              1);
}

// An order opened and saved unchanged after the numbering period changed
// keeps its number, and nothing is said; a number typed is built anew.
TEST_F(Zlecenia, AStoredNumberOpenedAndSavedUnchangedStaysWhateverTheNumberingBecame)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const TRowValues taken{{"ZS_PRZYJAL", m_technician}};
    // Both orders are stored with monthly texts, 7/3/2024 and 7/4/2024.
    const int march = AddOrder(u, 7, QDate(2024, 3, 15), taken);
    const int april = AddOrder(u, 7, QDate(2024, 4, 3), taken);
    // Under yearly numbering both are 7 in 2024 and so share a number; saved unchanged, each still
    // keeps its own text and no message is shown.
    for (const char* monthly : {"0", "1"}) {
        SCOPED_TRACE(monthly);
        SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QString::fromLatin1(monthly));
        for (const auto& order : {std::pair{march, "7/3/2024"}, std::pair{april, "7/4/2024"}}) {
            const int id = order.first;
            const char* text = order.second;
            TMD::ClearRecorded();
            ASSERT_TRUE(InModal(
                f(), [id] { return EditZlecenie(id); },
                [&] {
                    // The editor shows the stored text as it is, whatever the numbering setting.
                    EXPECT_EQ(f()->NumberText(), QString::fromLatin1(text));
                    QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                }));
            EXPECT_EQ(
                S()->GetQueryValueAsString(
                    QStringLiteral("select ZS_NUMERTXT from ZleceniaSerwisowe where ZS_INDEX=:p1"), {id}),
                QString::fromLatin1(text));
            EXPECT_EQ(Messages().filter(QStringLiteral("został w międzyczasie nadany")), QStringList{});
        }
    }
    // Under yearly numbering, typing 9 builds the yearly text "9/2024", replacing the monthly one.
    SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("0"));
    ASSERT_TRUE(InModal(
        f(), [march] { return EditZlecenie(march); },
        [&] {
            f()->EditNumer->setText(QStringLiteral("9"));
            QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
        }));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select ZS_NUMERTXT from ZleceniaSerwisowe where ZS_INDEX=:p1"), {march}),
              QStringLiteral("9/2024"));
}

// "Pobrana kwota" is read by the program as typed: a text that is no amount
// is refused naming the field with the order still open, never handed to the
// server to make a number of it.
TEST_F(Zlecenia, TheCollectedAmountIsReadAsTypedOrRefusedNamingTheField)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // Comma or dot as the decimal mark, blanks or dots as grouping, and empty as zero are read;
    // the escaped non-ASCII characters, a lone sign or separator, a letter O among digits, and
    // three decimals are refused.
    const struct
    {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"12,50", "12.50"},      {"12.5", "12.50"},         {"", "0.00"},
        {"12,", "12.00"},        {"-5,00", "-5.00"},        {"1 500,00", "1500.00"},
        {"1.500,00", "1500.00"}, {"\u0661\u0662", nullptr}, {"-", nullptr},
        {",", nullptr},          {"1O", nullptr},           {"12,345", nullptr},
        {"12.345", nullptr},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        // Each case starts with no orders, so at most one row can hold the amount.
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        TMD::ClearRecorded();
        QStringList said;
        bool openAfterSave = false;
        QWidget* focus = nullptr;
        InModal(
            f(), [u] { return AddZlecenie(u); },
            [&] {
                f()->MemoZakres->setPlainText(QStringLiteral("Wymiana routera"));
                f()->EditKwota->setText(typed);
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                openAfterSave = f()->isVisible();
                focus = f()->focusWidget();
                for (const TMD::Shown& s : TMD::Recorded())
                    said << s.text;
                // A refused case still has the editor open; cancelling it lets InModal return.
                if (openAfterSave) QTest::mouseClick(f()->BitBtnAnuluj, Qt::LeftButton);
            });
        // Cast to char so the decimal is compared as stored, e.g. 12.50 rather than 12.5.
        const QString stored = S()->GetQueryValueAsString(QStringLiteral(
            "select cast(ZS_KWOTAPOBRANA as char) from ZleceniaSerwisowe where ZS_ZAKRES='Wymiana routera'"));
        if (c.stored) {
            EXPECT_EQ(stored.toStdString(), c.stored) << c.typed;
            EXPECT_TRUE(said.isEmpty()) << c.typed << ": " << said.join(u'|').toStdString();
            continue;
        }
        EXPECT_TRUE(openAfterSave) << c.typed;
        // With no row written, the query yields an empty string.
        EXPECT_EQ(stored.toStdString(), "") << c.typed << ": nothing is written";
        ASSERT_EQ(said.size(), 1) << c.typed << ": " << said.join(u'|').toStdString();
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Pobrana kwota: '") + typed + QLatin1Char('\'')))
            << said.first().toStdString();
        // After the refusal, focus is put on the amount field.
        EXPECT_EQ(focus, f()->EditKwota) << c.typed;
    }
}

// An order number pasted that does not read is refused naming the field with
// the order open and its scope kept; leaving the field for "Zapisz" made it
// 1 before. Once it reads, the order is saved with what was typed.
TEST_F(Zlecenia, APastedNumberThatDoesNotReadIsRefusedWithTheOrderOpen)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // A decimal, a letter O among digits, and plain letters: none reads as an integer.
    for (const char* typed : {"7,5", "1O", "abc"}) {
        SCOPED_TRACE(typed);
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        TMD::ClearRecorded();
        bool openAfterSave = false;
        QWidget* focus = nullptr;
        InModal(
            f(), [u] { return AddZlecenie(u); },
            [&] {
                f()->MemoZakres->setPlainText(QStringLiteral("Wymiana routera"));
                // Focus is put in the number field first, so the click on Zapisz also takes focus
                // out of it.
                f()->EditNumer->setFocus();
                f()->EditNumer->setText(QString::fromUtf8(typed));
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                openAfterSave = f()->isVisible();
                focus = f()->focusWidget();
                // If the save was accepted, there is no second attempt, and the checks below fail.
                if (!openAfterSave) return;
                // Once the field reads 4, the next save stores it with the scope kept.
                f()->EditNumer->setText(QStringLiteral("4"));
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
            });
        EXPECT_TRUE(openAfterSave);
        EXPECT_EQ(focus, f()->EditNumer);
        ASSERT_FALSE(Messages().isEmpty());
        EXPECT_EQ(
            Messages().first(),
            QStringLiteral("Numer zlecenia: „%1” nie jest liczbą całkowitą").arg(QString::fromUtf8(typed)));
        // The single row must hold number 4 and the scope typed before the refusal.
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select concat(ZS_NUMER, '|', ZS_ZAKRES) from "
                                                            "ZleceniaSerwisowe")),
                  QStringLiteral("4|Wymiana routera"));
    }
}

// An order number typed with blanks or leading zeros is the number the row
// keeps: its number text spells it so, and a number another order holds is
// found taken as "7" is, never saved as a second number 7 under " 7/...".
TEST_F(Zlecenia, ANumberTypedWithBlanksOrZerosIsSpelledAsStoredAndFoundTaken)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    const QDate today = QDate::currentDate();
    // The monthly text for 7 this month, held by the row the typed number collides with.
    const QString seven = ZlecenieNumberText(QStringLiteral("7"), today, true);
    for (const char* typed : {"7", " 7", "007"}) {
        SCOPED_TRACE(typed);
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        // Number 7 is taken this month before each case.
        S()->ExecQuery(QStringLiteral("insert into ZleceniaSerwisowe set ZS_INDEXUSER=:p1, ZS_NUMER=7, "
                                      "ZS_NUMERTXT=:p2, ZS_DATAREJESTRACJI=:p3, ZS_ZAKRES='Antena'"),
                       {u, seven, today.toString(Qt::ISODate)});
        TMD::ClearRecorded();
        InModal(
            f(), [u] { return AddZlecenie(u); },
            [&] {
                f()->MemoZakres->setPlainText(QStringLiteral("Wymiana routera"));
                f()->EditNumer->setFocus();
                f()->EditNumer->setText(QString::fromUtf8(typed));
                QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton);
                // If the save was refused, the editor is rejected so InModal returns, and the
                // count below then fails.
                if (f()->isVisible()) f()->reject();
            });
        auto q = S()->OpenQuery(QStringLiteral(
            "select ZS_NUMER, ZS_NUMERTXT from ZleceniaSerwisowe where ZS_ZAKRES='Wymiana routera'"));
        ASSERT_EQ(q->RecordCount(), 1) << Messages().join(u'|').toStdString();
        const int number = q->Fields(0)->AsInteger();
        // Any spelling of 7 is found taken, so another number is given.
        EXPECT_NE(number, 7) << "7 is taken";
        // The stored text is spelled from the integer, so " 7" or "007" never appears in it.
        EXPECT_EQ(q->Fields(1)->AsString(), ZlecenieNumberText(QString::number(number), today, true));
    }
}
