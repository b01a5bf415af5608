// The main window's commands with logic of their own: deleting and
// duplicating a subscriber, the waiting room button, the logout, the help
// pages and the close request.
#include "mainwindow/forms/GlownyCommands.h"
#include "mainwindow/UserDodajRules.h"

#include "billing/Salda.h"
#include "billing/forms/OplatyDodaj.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "core/forms/Logowanie.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyTimers.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardWplaty.h"
#include "mainwindow/forms/UserDodaj.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

class GlownyCommands : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        m_editor = MainWindowHooks().openUserEditor;
        m_newUser = MainWindowHooks().openNewUser;
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        addUser(1, 101, QStringLiteral("Kowalski"));
        addUser(2, 102, QStringLiteral("Nowak"));
    }
    void TearDown() override
    {
        MainWindowHooks().openUserEditor = m_editor;
        MainWindowHooks().openNewUser = m_newUser;
        MainWindowDesk::TearDown();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int count(const QString& sql, const TArgs& args = {}) { return S()->GetQueryValueAsInteger(sql, args); }
    void selectUser(int id) { ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), TArg(id))); }
    // Copies subscriber 1 from the main window beside someone's row far above
    // (a key guessed from the table's next value would be wrong anyway) and
    // returns the key the editor was opened on, 0 when it never opened.
    int duplicateFirst()
    {
        addUser(50, 150, QStringLiteral("Zięba"));
        m_edited = 0;
        MainWindowHooks().openUserEditor = [this](int id) {
            m_edited = id;
            return true;
        };
        TFormGlowny& f = form();
        selectUser(1);
        f.Duplikuj1Click();
        return m_edited;
    }
    QString column(const char* name, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(name)), {id});
    }

    int m_answer = mrYes;
    int m_edited = 0;
    std::function<bool(int)> m_editor;
    std::function<bool()> m_newUser;
};

TEST_F(GlownyCommands, EachKindOfRecordRefusesTheDelete)
{
    const char* const kinds[] = {
        "insert into Fv (FV_INDEXUSER) values (1)",
        "insert into Fvk (FVK_INDEXUSER) values (1)",
        "insert into Mac (M_INDEXUSER) values (1)",
        "insert into Pz (PZ_INDEXUSER) values (1)",
        "insert into Oplaty (O_INDEXUSER) values (1)",
        "insert into ZleceniaSerwisowe (ZS_INDEXUSER) values (1)",
        "insert into UserFvPozycje (UFV_INDEXUSER) values (1)",
    };
    TFormGlowny& f = form();
    for (const char* insert : kinds) {
        SCOPED_TRACE(insert);
        const QString table = QString::fromLatin1(insert).section(QLatin1Char(' '), 2, 2);
        S()->ExecQuery(QLatin1String(insert));
        selectUser(1);
        TMD::ClearRecorded();
        f.SpeedButtonEx5Click();
        EXPECT_EQ(messages(),
                  (QStringList{QStringLiteral("Czy usunąć wybrnego użytkownika?"),
                               QStringLiteral("Nie można usunąć użytkownika, gdyż jego kartoteki nie "
                                              "są puste.")}));
        EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=1")), 1);
        S()->ExecQuery(QStringLiteral("delete from ") + table);
    }
}

TEST_F(GlownyCommands, DeletedSubscriberLeavesContractsAndUnassignsUnpostedBankRows)
{
    S()->ExecQuery(QStringLiteral("insert into Umowy (UM_INDEXUSER) values (1)"));
    S()->ExecQuery(QStringLiteral("insert into UserUwagi (UU_INDEXUSER) values (1)"));
    S()->ExecQuery(
        QStringLiteral("insert into PlatnosciMasowe (PM_INDEX, PM_INDEXUSER, PM_INDEXOPLATA, PM_KWOTA, "
                       "PM_DATAKSIEGOWANIA) values (1, 1, 0, 50, '0000-00-00'), (2, 1, 7, 60, "
                       "'2026-02-01'), (3, 2, 0, 70, '0000-00-00')"));
    TFormGlowny& f = form();
    selectUser(1);
    m_answer = mrNo;
    f.SpeedButtonEx5Click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=1")), 1) << "answered No";

    m_answer = mrYes;
    selectUser(1);
    f.SpeedButtonEx5Click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Umowy where UM_INDEXUSER=1")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from UserUwagi where UU_INDEXUSER=1")), 1);
    // The unposted row waits unassigned; the posted one keeps its history.
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe order by PM_INDEX")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                    {QStringLiteral("%Usunięcie użytkownika nr:101%")}),
              1);
    EXPECT_EQ(Data->QUserdb->RecordCount(), 1);
}

TEST_F(GlownyCommands, DuplicateGetsItsOwnKeyAccountAndLogin)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("1234"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_IMIE='Jan', U_LOGIN='vove00101', U_HASLO='abc123', "
                                  "U_NRRACHUNKU1='61109010140000071219812874' where U_INDEX=1"));
    S()->ExecQuery(QStringLiteral("insert into Mac (M_INDEX, M_INDEXUSER) values (1, 1)"));
    const int edited = duplicateFirst();
    ASSERT_GT(edited, 50);
    EXPECT_EQ(column("U_NAZWISKO", edited), QStringLiteral("DUPLIKAT --- Kowalski"));
    EXPECT_EQ(column("U_NRKLIENTA", edited), QStringLiteral("151"));
    EXPECT_EQ(column("U_LOGIN", edited), QStringLiteral("vove00151"));
    EXPECT_EQ(column("U_HASLO", edited).size(), 6);
    EXPECT_EQ(column("U_NRRACHUNKU1", edited), MakeVirtualAccountNrb(151));
    EXPECT_EQ(column("U_LOGIN", 1), QStringLiteral("vove00101")) << "the source is untouched";
    EXPECT_EQ(count(QStringLiteral("select M_INDEXUSER from Mac where M_INDEX=1")), edited)
        << "devices moved";
    EXPECT_EQ(Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), edited);
    EXPECT_TRUE(messages().contains(QStringLiteral("Czy chcesz zduplikować dane użytkownika Kowalski Jan ?")))
        << messages().join(QLatin1Char('|')).toStdString();
}

// Two workstations copy a subscriber at once, one of them still holding its
// copy uncommitted: the copies get two customer numbers (and two virtual
// accounts), whichever started first.
TEST_F(GlownyCommands, TwoWorkstationsCopyingAtOnceGiveTwoCustomerNumbers)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("1234"));
    addUser(50, 150, QStringLiteral("Zięba"));
    const struct
    {
        const char* rule;
        bool otherFirst;
    } cases[] = {
        {"the other workstation's copy is still open", true},
        {"the other workstation copies while this copy is open", false},
    };
    TFormGlowny& f = form();
    for (const auto& c : cases) {
        // The copies of the case before stay: deleted, their account and
        // login keys would linger in the unique indexes until purged, and a
        // copy taking the same values meanwhile waits for the other's open
        // editor (a lock wait of the server's, not of the program's rules).
        const int base = count(QStringLiteral("select max(U_NRKLIENTA) from Userdb")) + 1;
        TOtherWorkstation other(QStringLiteral("copyother"), DatabaseName());
        std::optional<TTransactionGuard> otherEditor;
        int otherCopy = 0, edited = 0;
        const auto otherCopies = [&] {
            otherEditor.emplace(other.session.get());
            otherCopy = InsertDuplicateUser(other.session.get(), 50);
        };
        if (c.otherFirst) otherCopies();
        MainWindowHooks().openUserEditor = [&](int id) {
            edited = id;
            if (!c.otherFirst) otherCopies();
            return true;
        };
        selectUser(1);
        f.Duplikuj1Click();
        ASSERT_TRUE(otherEditor.has_value()) << c.rule;
        otherEditor->commit();
        ASSERT_GT(edited, 0) << c.rule;
        const QStringList numbers{column("U_NRKLIENTA", edited), column("U_NRKLIENTA", otherCopy)};
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()),
                  (QSet<QString>{QString::number(base), QString::number(base + 1)}))
            << c.rule << ": " << numbers.join(QLatin1Char(',')).toStdString();
        EXPECT_NE(column("U_NRRACHUNKU1", edited), column("U_NRRACHUNKU1", otherCopy)) << c.rule;
    }
}

// Settings that make no virtual account: the copy is told so as a new
// subscriber is, and never keeps the source's account meanwhile.
TEST_F(GlownyCommands, ACopyWithoutAVirtualAccountIsToldAsANewSubscriberIs)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
    WriteIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("1234"));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_NRRACHUNKU1='61 1090 1014 0000 0712 1981 2874' where U_INDEX=1"));
    const int edited = duplicateFirst();
    ASSERT_GT(edited, 50);
    EXPECT_EQ(column("U_NRKLIENTA", edited), QStringLiteral("151"));
    EXPECT_EQ(column("U_NRRACHUNKU1", edited), QString());
    EXPECT_TRUE(messages().contains(VirtualAccountMissingMessage({QStringLiteral("151")})))
        << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(GlownyCommands, CancelledDuplicateLeavesNothing)
{
    S()->ExecQuery(QStringLiteral("insert into Mac (M_INDEX, M_INDEXUSER) values (1, 1)"));
    MainWindowHooks().openUserEditor = [](int) { return false; };
    TFormGlowny& f = form();
    selectUser(1);
    f.Duplikuj1Click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb")), 2);
    EXPECT_EQ(count(QStringLiteral("select M_INDEXUSER from Mac where M_INDEX=1")), 1);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), 1)
        << "back on the source row";
}

// The copy's real editor waits for the operator while another workstation
// takes a payment for the source subscriber: nothing of the source is
// locked, the payment is stored, and the copy is kept only when saved (a copy
// deleted meanwhile elsewhere is said and not made again).
TEST_F(GlownyCommands, AnOpenCopyEditorLeavesTheSourceFreeForAnotherWorkstation)
{
    enum class Close
    {
        Save,
        Cancel,
        SaveAfterTheCopyIsDeletedElsewhere
    };
    const struct
    {
        const char* rule;
        Close close;
        bool copyKept;
    } cases[] = {
        {"a saved copy stays", Close::Save, true},
        {"a cancelled copy is deleted again", Close::Cancel, false},
        {"a copy deleted elsewhere is not saved", Close::SaveAfterTheCopyIsDeletedElsewhere, false},
    };
    MainWindowHooks().openUserEditor = EditUser;
    TFormGlowny& f = form();
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>2"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
        TMD::ClearRecorded();
        TOtherWorkstation other(QStringLiteral("copypayer"), DatabaseName());
        other.WaitForLocksAtMost(2);
        int copy = 0;
        selectUser(1);
        WhileModal<TFormUserDodaj>(
            [&] { f.Duplikuj1Click(); },
            [&](TFormUserDodaj* editor) {
                copy = Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger();
                EXPECT_FALSE(S()->InTransaction()) << c.rule;
                EXPECT_NO_THROW({
                    other.CommitPayment(1, Amount4::fromInt(50));
                    other.RecountBalance(1);
                }) << c.rule;
                if (c.close == Close::SaveAfterTheCopyIsDeletedElsewhere)
                    other.session->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {copy});
                if (c.close == Close::Cancel)
                    editor->reject();
                else
                    QTest::mouseClick(editor->BitBtnZapisz, Qt::LeftButton);
            });
        ASSERT_GT(copy, 2) << c.rule;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=1")), 1) << c.rule;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=:p1"), {copy}),
                  c.copyKept ? 1 : 0)
            << c.rule;
        EXPECT_EQ(column("U_NAZWISKO", 1), QStringLiteral("Kowalski")) << c.rule;
        // Said naming the copy the other workstation deleted.
        const QStringList said = messages();
        const bool toldDeleted = std::any_of(said.begin(), said.end(), [](const QString& m) {
            return m.startsWith(QStringLiteral("Użytkownik nr ")) &&
                   m.endsWith(
                       QStringLiteral(" został w międzyczasie usunięty na innym stanowisku. Zmiany danych "
                                      "użytkownika nie zostały zapisane."));
        });
        EXPECT_EQ(toldDeleted, c.close == Close::SaveAfterTheCopyIsDeletedElsewhere)
            << c.rule << ": " << said.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        EXPECT_EQ(Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), c.copyKept ? copy : 1)
            << c.rule;
    }
}

// The copy is committed while its editor waits, so other workstations see
// it: it owes nothing (the source's debt is the source's), and what they do
// to it meanwhile is kept: a payment taken for it keeps it when the editor
// is cancelled (said), a customer number given to it elsewhere is not taken
// back by a save that did not touch it. Esc is "Anuluj".
TEST_F(GlownyCommands, ACommittedCopyIsTheOtherWorkstationsToo)
{
    enum class Other
    {
        Nothing,
        PaysTheCopy,
        RenumbersTheCopy,
        RenamesTheCopy
    };
    enum class Close
    {
        Save,
        Cancel,
        Escape
    };
    const struct
    {
        const char* rule;
        Other other;
        Close close;
        bool copyKept;
        const char* said;
    } cases[] = {
        {"a copy paid elsewhere stays when cancelled", Other::PaysTheCopy, Close::Cancel, true,
         "Nie można usunąć użytkownika, gdyż jego kartoteki nie są puste."},
        {"Esc deletes the copy again as Anuluj does", Other::Nothing, Close::Escape, false, ""},
        {"a number given elsewhere outlives the save", Other::RenumbersTheCopy, Close::Save, true, ""},
        // The copy's buyer data changed there: the save is refused, and what
        // the other workstation wrote is not deleted with the copy.
        {"a copy changed elsewhere is refused and kept", Other::RenamesTheCopy, Close::Save, true,
         "Użytkownik nr %1 został w międzyczasie zmieniony na innym stanowisku. Zmiany danych użytkownika "
         "nie "
         "zostały zapisane."},
        {"a copy changed elsewhere stays when cancelled", Other::RenamesTheCopy, Close::Cancel, true,
         "Użytkownik nr %1 został w międzyczasie zmieniony na innym stanowisku. Kopia nie została usunięta."},
    };
    // The source owes 20,00 for an invoice.
    S()->ExecQuery(QStringLiteral(
        "insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
        "FV_SUMABRUTTO, FV_KWOTAWPLACONA, FV_KWOTADOZAPLATY, FV_KWOTAROZLICZONA, "
        "FV_KWOTADOROZLICZENIA, FV_PODMIOT) values (1, 'FV 1/2025', CURDATE(), CURDATE(), 20, 0, "
        "20, 0, 20, 1)"));
    RecalcUserSaldoAndCache(1);
    ASSERT_EQ(count(QStringLiteral("select U_SALDO*100 from Userdb where U_INDEX=1")), -2000);
    MainWindowHooks().openUserEditor = EditUser;
    TFormGlowny& f = form();
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEXUSER>2"));
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>2"));
        TMD::ClearRecorded();
        TOtherWorkstation other(QStringLiteral("copyother"), DatabaseName());
        other.WaitForLocksAtMost(2);
        int copy = 0;
        int owedSeenElsewhere = -1;
        selectUser(1);
        WhileModal<TFormUserDodaj>(
            [&] { f.Duplikuj1Click(); },
            [&](TFormUserDodaj* editor) {
                copy = Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger();
                owedSeenElsewhere = other.session->GetQueryValueAsInteger(
                    QStringLiteral("select U_SALDO<>0 or U_SALDOZALEGLE<>0 from Userdb where U_INDEX=:p1"),
                    {copy});
                EXPECT_NO_THROW({
                    if (c.other == Other::PaysTheCopy) {
                        other.CommitPayment(copy, Amount4::fromInt(50));
                        other.RecountBalance(copy);
                    }
                    if (c.other == Other::RenumbersTheCopy)
                        other.session->ExecQuery(
                            QStringLiteral("update Userdb set U_NRKLIENTA=777 where U_INDEX=:p1"), {copy});
                    if (c.other == Other::RenamesTheCopy)
                        other.session->ExecQuery(
                            QStringLiteral("update Userdb set U_NAZWISKO='Nowak' where U_INDEX=:p1"), {copy});
                }) << c.rule;
                RetypeField(editor->Edit(QStringLiteral("U_IMIE")), QStringLiteral("Adam"));
                if (c.close == Close::Save)
                    QTest::mouseClick(editor->BitBtnZapisz, Qt::LeftButton);
                else if (c.close == Close::Escape)
                    QTest::keyClick(editor->Edit(QStringLiteral("U_IMIE")), Qt::Key_Escape);
                else
                    QTest::mouseClick(editor->BitBtnAnuluj, Qt::LeftButton);
            });
        ASSERT_GT(copy, 2) << c.rule;
        EXPECT_EQ(owedSeenElsewhere, 0) << c.rule;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=:p1"), {copy}),
                  c.copyKept ? 1 : 0)
            << c.rule;
        QString said = QString::fromUtf8(c.said);
        if (said.contains(QLatin1String("%1"))) said = said.arg(column("U_NRKLIENTA", copy));
        EXPECT_EQ(messages().contains(said), !said.isEmpty())
            << c.rule << ": " << messages().join(QLatin1Char('|')).toStdString();
        if (c.other == Other::RenumbersTheCopy) {
            EXPECT_EQ(column("U_NRKLIENTA", copy), QStringLiteral("777")) << c.rule;
            EXPECT_EQ(column("U_IMIE", copy), QStringLiteral("Adam")) << c.rule;
        }
        if (c.other == Other::RenamesTheCopy) {
            EXPECT_EQ(column("U_NAZWISKO", copy), QStringLiteral("Nowak")) << c.rule;
        }
        if (c.other == Other::PaysTheCopy) {
            EXPECT_EQ(count(QStringLiteral("select U_SALDO*100 from Userdb where U_INDEX=:p1"), {copy}), 5000)
                << c.rule;
        }
        EXPECT_EQ(count(QStringLiteral("select U_SALDO*100 from Userdb where U_INDEX=1")), -2000) << c.rule;
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
    }
}

// A subscriber with no records yet is deleted on this desk while another
// desk is saving his first service order or payment (it holds his row as its
// save does and commits a moment later): the delete waits for it, counts the
// records again and refuses, so no order or payment is left without its
// subscriber.
TEST_F(GlownyCommands, ADeleteRacingAnotherDesksFirstRecordKeepsTheSubscriber)
{
    const struct
    {
        const char* rule;
        const char* hold;
        const char* insert;
    } cases[] = {
        {"a service order", "select (1) from Userdb where U_INDEX=1 lock in share mode",
         "insert into ZleceniaSerwisowe (ZS_INDEXUSER, ZS_NUMERTXT) values (1, '1/1/2026')"},
        {"a payment", "select (1) from Userdb where U_INDEX=1 for update",
         "insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA) values (1, 0.01, 0.01)"},
    };
    TFormGlowny& f = form();
    for (const auto& c : cases) {
        TMD::ClearRecorded();
        TOtherWorkstation other(QStringLiteral("savingdesk"), DatabaseName());
        TTransactionGuard saving(other.session.get());
        other.session->ExecQuery(QLatin1String(c.hold));
        other.session->ExecQuery(QLatin1String(c.insert));
        std::thread commitSoon([&saving] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            saving.commit();
        });
        const auto joined = qScopeGuard([&commitSoon] {
            if (commitSoon.joinable()) commitSoon.join();
        });
        selectUser(1);
        m_answer = mrYes;
        f.SpeedButtonEx5Click();
        commitSoon.join();
        EXPECT_EQ(count(QStringLiteral("select count(*) from Userdb where U_INDEX=1")), 1) << c.rule;
        EXPECT_TRUE(messages().contains(
            QStringLiteral("Nie można usunąć użytkownika, gdyż jego kartoteki nie są puste.")))
            << c.rule << ": " << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        S()->ExecQuery(QStringLiteral("delete from ZleceniaSerwisowe"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
        RecalcUserSaldoAndCache(1);
    }
}

// "Dodawanie nowej wpłaty" opened from each of its openers (the main
// window's menu, the subscriber card's "Wpłata" and the card's payments tab)
// holds nothing while it waits: another desk's payment for the subscriber
// and the balance it computes do not wait, and "Zapisz" stores the payment.
TEST_F(GlownyCommands, EveryOpenerOfTheNewPaymentDialogHoldsNothingWhileItWaits)
{
    WriteIniBool(OperatorId, QStringLiteral("AutomatycznyWydrukKP"), false);
    TFormGlowny& f = form();
    TFormUser card;
    const struct
    {
        const char* rule;
        std::function<void()> open;
    } cases[] = {
        {"the main window's menu",
         [&] { f.MenuAction(QStringLiteral("&Baza użytkowników/Dodaj wpłatę (KP)"))->trigger(); }},
        {"the card's button", [&] { card.SpeedButtonEx5->click(); }},
        {"the card's payments tab", [&] { card.Wplaty->AddPayment(); }},
    };
    int stored = 0;
    for (const auto& c : cases) {
        TMD::ClearRecorded();
        selectUser(1);
        card.UserIndex = 1;
        TOtherWorkstation other(QStringLiteral("payingdesk"), DatabaseName());
        other.WaitForLocksAtMost(2);
        bool opened = false;
        QTimer::singleShot(0, FormOplatyDodaj(), [&] {
            TFormOplatyDodaj* dlg = FormOplatyDodaj();
            opened = dlg->isVisible();
            EXPECT_FALSE(S()->InTransaction()) << c.rule;
            EXPECT_NO_THROW({
                other.CommitPayment(1, Amount4::fromInt(30));
                other.RecountBalance(1);
            }) << c.rule;
            dlg->Kwota->setText(QStringLiteral("59,00"));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            if (dlg->isVisible()) dlg->reject();
        });
        c.open();
        stored += 2;
        EXPECT_TRUE(opened) << c.rule;
        EXPECT_FALSE(S()->InTransaction()) << c.rule;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=1")), stored) << c.rule;
        EXPECT_EQ(count(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=1 and O_KWOTA=59")),
                  stored / 2)
            << c.rule;
        EXPECT_EQ(count(QStringLiteral("select U_SALDO*100 from Userdb where U_INDEX=1")), stored / 2 * 8900)
            << c.rule << ": " << messages().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(GlownyCommands, NewSubscriberGetsPortalLoginAndKeepsTypedAccount)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("1234"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=41 where U_INDEX=2"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=11 where U_INDEX=1"));
    MainWindowHooks().openNewUser = AddNewUser;
    TFormGlowny& f = form();
    const QString typed = QStringLiteral("61109010140000071219812874");
    QTimer::singleShot(0, FormUserDodaj(), [&typed] {
        TFormUserDodaj* e = FormUserDodaj();
        RetypeField(e->Edit(QStringLiteral("U_NAZWISKO")), QStringLiteral("Lis"));
        RetypeField(e->Edit(QStringLiteral("U_NRRACHUNKU1")), typed);
        QTest::mouseClick(e->BitBtnZapisz, Qt::LeftButton);
        if (e->isVisible()) e->reject();
    });
    f.MenuAction(QStringLiteral("&Baza użytkowników/Dodaj"))->trigger();
    const int id = count(QStringLiteral("select U_INDEX from Userdb where U_NAZWISKO='Lis'"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(column("U_NRKLIENTA", id), QStringLiteral("42"));
    EXPECT_EQ(column("U_LOGIN", id), QStringLiteral("vove00042"));
    EXPECT_EQ(column("U_HASLO", id).size(), 6);
    // Kept in the one form accounts are stored in.
    EXPECT_EQ(column("U_NRRACHUNKU1", id), QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
}

TEST_F(GlownyCommands, WaitingRoomPressedTwiceReturnsToActive)
{
    TFormGlowny& f = form();
    f.SetRadioGroup1Index(0);
    QAction* waiting = f.MenuAction(QStringLiteral("&Baza użytkowników/Użytkownicy oczekujący"));
    waiting->trigger();
    EXPECT_EQ(f.RadioGroup1Index(), 3);
    waiting->trigger();
    EXPECT_EQ(f.RadioGroup1Index(), 1);
}

TEST_F(GlownyCommands, LogoutAnsweredNoKeepsWorkingAndAFailedLoginEndsWithEleven)
{
    std::vector<int> codes;
    SetProgramTerminator([&codes](int code) { codes.push_back(code); });
    TFormGlowny& f = form();
    m_answer = mrNo;
    f.Wyloguj1Click();
    EXPECT_FALSE(TFormGlowny::Closing);
    EXPECT_TRUE(Data->QUserdb->Active());
    EXPECT_TRUE(codes.empty());

    m_answer = mrYes;
    Data->StartupDone = true; // the login dialog waits for the start otherwise
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* login = qobject_cast<TFormLogowanie*>(QApplication::activeModalWidget()))
            login->AnulujBtn->click();
    });
    cancel.start(20);
    f.Wyloguj1Click();
    cancel.stop();
    EXPECT_EQ(codes, std::vector<int>{11});
    EXPECT_FALSE(LoginSucceeded);
    // The state of the operator who left was stored first.
    EXPECT_EQ(count(QStringLiteral("select count(*) from INI where I_SECTION='TFormGlowny' and "
                                   "I_IDENT='Zmaksymalizowane'")),
              1);
}

TEST_F(GlownyCommands, HelpOpensMikrotikAndSaysTheMakersPagesAreUnknown)
{
    TUrlRecorder urls({QStringLiteral("https")});
    TFormGlowny& f = form();
    f.MenuAction(QStringLiteral("Po&moc/Strona WWW - MikroTik"))->trigger();
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_EQ(urls.Urls[0].host(), QStringLiteral("mikrotik.com"));
    for (const char* page : {"Strona WWW - ORLIX", "Strona WWW - INTRUX", "FAQ", "Forum", "Changelog",
                             "Filmy instruktażowe na YT"}) {
        TMD::ClearRecorded();
        f.MenuAction(QStringLiteral("Po&moc/") + QString::fromUtf8(page))->trigger();
        EXPECT_EQ(messages(),
                  QStringList{QStringLiteral("Adres tej strony nie jest znany w tej wersji programu.")})
            << page;
    }
    EXPECT_EQ(urls.Urls.size(), 1);
}

TEST_F(GlownyCommands, CloseAskedFirstAndTheArchiveOfferedWhenSet)
{
    TFormGlowny& f = form();
    m_answer = mrNo;
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(TFormGlowny::Closing);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy na pewno chcesz zamknąć program?")});

    // With the archive offer on, "Nie" to the archive still closes.
    WriteIniBool(OperatorId, QStringLiteral("ArchPrzyZamykaniu"), true);
    TMD::ClearRecorded();
    TMD::SetTestHook([](const TMD::Shown& s) {
        return s.text.startsWith(QStringLiteral("Czy chcesz wykonać archiwizację")) ? mrNo : mrYes;
    });
    EXPECT_TRUE(f.FormCloseQuery());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[1],
              QStringLiteral("Czy chcesz wykonać archiwizację bazy MySQL\r\n Lokalizacja: ") + ArchiveFolder);
}
