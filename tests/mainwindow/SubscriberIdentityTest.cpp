// One virtual account and one portal login per subscriber on every path that
// makes or changes a subscriber: the editor, the copy, the text import and
// the bulk edit, alone and with another workstation at work; the database's
// keys, and the upgrade that adds them to a database with duplicates.
#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/TaxIdText.h"
#include "mainwindow/EdycjaMasowaUserRules.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"
#include "mainwindow/UserDodajRules.h"
#include "mainwindow/forms/GlownyCommands.h"
#include "mainwindow/forms/UserDodaj.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RowInsert.h"
#include "tests/support/WindowKeys.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// A "U" line of the text transfer: number, surname, "Jan", the login and the account.
QString userLine(int number, const QString& surname, const QString& login = {}, const QString& account = {})
{
    QStringList f(24);
    f[0] = QStringLiteral("U");
    f[1] = QString::number(number);
    f[2] = surname;
    f[3] = QStringLiteral("Jan");
    f[10] = account;
    f[11] = login;
    return f.join(QLatin1Char('|'));
}

class SubscriberIdentity : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        TMD::ClearRecorded();
        WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
        WriteIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
        // Subscribers 1 to 14 with the account and login of their numbers,
        // number 9 vacant; then 15, renumbered 9 in the editor, kept his own.
        for (int n = 1; n <= 14; ++n)
            if (n != 9) add(n, n, QStringLiteral("Abonent%1").arg(n));
        m_renumbered = add(15, 15, QStringLiteral("Przenumerowany"));
        S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=9 where U_INDEX=:p1"), {m_renumbered});
        m_dir2 = TestOutputDir(QStringLiteral("identity"));
        QDir().mkpath(m_dir2);
    }
    // A bank row not booked yet: subscriber 14's payment to the account.
    int unbookedTransferOf14(const QString& account)
    {
        return InsertRow(S(), "PlatnosciMasowe",
                         {{"PM_INDEXUSER", 0},
                          {"PM_INDEXOPLATA", 0},
                          {"PM_KWOTA", QStringLiteral("59.99")},
                          {"PM_DATABANK", QStringLiteral("2026-12-01")},
                          {"PM_DATAIMPORTU", QStringLiteral("2026-12-02")},
                          {"PM_DATAKSIEGOWANIA", QStringLiteral("0000-00-00")},
                          {"PM_NUMERRACHUNKU", account},
                          {"PM_TYTUL", QStringLiteral("Abonament 14")},
                          {"PM_ADRESWPLACAJACEGO", QStringLiteral("Abonent14")},
                          {"PM_ZAZNACZONA", 0},
                          {"PM_OPERATORID", 1},
                          {"PM_DATAMODYFIKACJI", QStringLiteral("2026-12-02 10:00:00")}});
    }
    void TearDown() override
    {
        EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    // A subscriber with the account and login of the number he was made with.
    int add(int number, int madeAs, const QString& name)
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NRKLIENTA", number},
                          {"U_NAZWISKO", name},
                          {"U_NRRACHUNKU1", MakeVirtualAccountNrb(madeAs)},
                          {"U_LOGIN", PortalLoginOf(madeAs)},
                          {"U_HASLO", QStringLiteral("123456")}});
    }
    QString column(const char* name, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(name)), {id});
    }
    int newest() { return S()->GetQueryValueAsInteger(QStringLiteral("select max(U_INDEX) from Userdb")); }
    // Values of the column that more than one subscriber has.
    QString shared(const char* name)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select group_concat(v) from (select %1 as v from Userdb where length(%1)>0 "
                           "group by %1 having count(*)>1) d")
                .arg(QLatin1String(name)));
    }
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    QString importFile(const QString& name, const QStringList& lines)
    {
        const QString path = m_dir2 + QLatin1Char('/') + name;
        SaveCp1250Lines(path, lines);
        return path;
    }
    // Runs the steps inside the subscriber editor's modal loop; they close it.
    bool inEditor(const std::function<bool()>& open, const std::function<void()>& steps)
    {
        TFormUserDodaj* f = FormUserDodaj();
        QTimer::singleShot(0, f, [f, steps] {
            steps();
            if (f->isVisible()) QTimer::singleShot(0, f, [f] { f->reject(); });
        });
        return open();
    }
    static void save() { QTest::mouseClick(FormUserDodaj()->BitBtnZapisz, Qt::LeftButton); }
    static QLineEdit* edit(const char* field) { return FormUserDodaj()->Edit(QString::fromLatin1(field)); }

    int m_renumbered = 0;
    QString m_dir2;
};

// Every path that makes a subscriber passes over number 15, whose account and
// login the renumbered subscriber kept: the new one gets 16 with the account
// and login of 16, and no two subscribers share either.
TEST_F(SubscriberIdentity, EveryPathThatMakesASubscriberPassesOverANumberWhoseAccountAndLoginWereKept)
{
    const int first =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=1"));
    const struct
    {
        const char* path;
        std::function<int()> make;
    } cases[] = {
        {"the editor",
         [this] {
             EXPECT_TRUE(inEditor([] { return AddNewUser(); },
                                  [] {
                                      EXPECT_EQ(edit("U_NRKLIENTA")->text(), QStringLiteral("16"));
                                      RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowy"));
                                      save();
                                  }));
             return newest();
         }},
        {"the copy",
         [&] {
             TTransactionGuard tr(S());
             const int id = InsertDuplicateUser(S(), first);
             tr.commit();
             return id;
         }},
        {"the text import of a line numbered 15 with the login of 15",
         [this] {
             TTextTransferOptions o;
             o.FileName = importFile(QStringLiteral("piętnasty.txt"),
                                     {userLine(15, QStringLiteral("Nowy"), QStringLiteral("vove00015"))});
             const TTextImportResult r = ImportUsersFromText(o);
             EXPECT_EQ(r.Renumbered, QStringList{QStringLiteral("nr 15 -> 16 (Nowy Jan)")});
             return r.LastUserId;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {m_renumbered});
        TMD::ClearRecorded();
        const int id = c.make();
        ASSERT_GT(id, m_renumbered);
        EXPECT_EQ(column("U_NRKLIENTA", id), QStringLiteral("16"));
        EXPECT_EQ(column("U_LOGIN", id), QStringLiteral("vove00016"));
        EXPECT_EQ(column("U_NRRACHUNKU1", id), MakeVirtualAccountNrb(16));
        EXPECT_EQ(column("U_LOGIN", m_renumbered), QStringLiteral("vove00015")) << "kept";
        EXPECT_EQ(column("U_NRRACHUNKU1", m_renumbered), MakeVirtualAccountNrb(15)) << "kept";
        EXPECT_EQ(shared("U_LOGIN"), QString());
        EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
    }
}

// A deleted subscriber's number is not given again while bank rows not
// booked yet carry the account it makes: the bank import would match his
// transfers to the new holder. Every path that makes a subscriber passes over
// it (the editor's offer, the copy, the text import of a line with that
// number and of one renumbered past the highest); once the rows are booked
// the number is free again.
TEST_F(SubscriberIdentity, ANumberWhoseAccountUnbookedTransfersCarryIsNotGivenAgain)
{
    // 14, the highest, deleted; 15 is the renumbered subscriber's.
    const int gone =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=14"));
    ASSERT_TRUE(DeleteUserRow(S(), gone));
    const int transfer = unbookedTransferOf14(MakeVirtualAccountNrb(14));
    const int first =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=1"));
    const auto import = [this](int number) {
        TTextTransferOptions o;
        o.FileName = importFile(QStringLiteral("czternasty.txt"), {userLine(number, QStringLiteral("Nowy"))});
        return ImportUsersFromText(o).LastUserId;
    };
    const struct
    {
        const char* path;
        std::function<int(const QString& offered)> make;
    } paths[] = {
        {"the editor",
         [this](const QString& offered) {
             EXPECT_TRUE(inEditor([] { return AddNewUser(); },
                                  [&] {
                                      EXPECT_EQ(edit("U_NRKLIENTA")->text(), offered);
                                      RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowy"));
                                      save();
                                  }));
             return newest();
         }},
        {"the copy",
         [&](const QString&) {
             TTransactionGuard tr(S());
             const int id = InsertDuplicateUser(S(), first);
             tr.commit();
             return id;
         }},
        {"the text import of a line numbered 14", [&](const QString&) { return import(14); }},
        {"the text import of a line renumbered past the highest", [&](const QString&) { return import(3); }},
    };
    for (const bool booked : {false, true}) {
        S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_DATAKSIEGOWANIA=:p1 where PM_INDEX=:p2"),
                       {booked ? QStringLiteral("2026-12-03") : QStringLiteral("0000-00-00"), transfer});
        const int expected = booked ? 14 : 16;
        // Line by line the import asks past every transaction.
        EXPECT_EQ(IdentitiesTakenElsewhere(14, MakeVirtualAccountNrb(14), QString(), QString()).Number,
                  !booked);
        for (const auto& p : paths) {
            SCOPED_TRACE(std::string(p.path) + (booked ? ", booked" : ", not booked"));
            S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {m_renumbered});
            TMD::ClearRecorded();
            const int id = p.make(QString::number(expected));
            ASSERT_GT(id, m_renumbered);
            EXPECT_EQ(column("U_NRKLIENTA", id), QString::number(expected));
            EXPECT_EQ(column("U_NRRACHUNKU1", id), MakeVirtualAccountNrb(expected));
            EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
        }
    }
}

// A bank row not booked yet holds the number whose account it carries however
// the row spells the account (grouped as the statement gives it, or as typed
// at a correction: digits only, blanks anywhere); a row of another account,
// or of these digits in another order, holds nothing. Every way of asking
// answers alike.
TEST_F(SubscriberIdentity, AnUnbookedTransferHoldsTheNumberWhateverBlanksItsAccountHas)
{
    const int gone =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=14"));
    ASSERT_TRUE(DeleteUserRow(S(), gone));
    const QString grouped = MakeVirtualAccountNrb(14);
    const QString digits = QString(grouped).remove(QLatin1Char(' '));
    ASSERT_EQ(digits.size(), 26);
    const int transfer = unbookedTransferOf14(grouped);
    const struct
    {
        const char* spelled;
        QString stored;
        bool holds;
    } cases[] = {
        {"grouped", grouped, true},
        {"digits only", digits, true},
        {"a leading blank", QLatin1Char(' ') + digits, true},
        {"blanks between the first digits",
         digits.left(1) + QStringLiteral("  ") + digits.mid(1, 1) + QLatin1Char(' ') + digits.mid(2), true},
        {"blanks at the end", grouped + QStringLiteral("  "), true},
        {"another account", MakeVirtualAccountNrb(99), false},
        {"the first two digits swapped", digits.mid(1, 1) + digits.left(1) + digits.mid(2),
         digits[0] == digits[1]},
        {"a digit short", digits.left(25), false},
        {"a digit more", digits + QLatin1Char('0'), false},
        // Marks the column's comparison passes over, as a pasted or read text may carry.
        {"after a byte-order mark", QChar(0xFEFF) + grouped, true},
        {"a byte-order mark, then a blank", QChar(0xFEFF) + QLatin1Char(' ') + digits, true},
        {"a zero-width space after the first digit", digits.left(1) + QChar(0x200B) + digits.mid(1), true},
        {"a zero-width space before a blank",
         digits.left(1) + QChar(0x200B) + QLatin1Char(' ') + digits.mid(1), true},
        {"a non-breaking space inside", digits.left(2) + QChar(0xA0) + digits.mid(2), false},
        {"a tab before", QLatin1Char('\t') + digits, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelled);
        S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_NUMERRACHUNKU=:p1 where PM_INDEX=:p2"),
                       {c.stored, transfer});
        EXPECT_EQ(IdentitiesTakenElsewhere(14, grouped, QString(), QString()).Number, c.holds);
        EXPECT_EQ(IdentitiesTakenElsewhere(99999, QString(), QString(), QString(), 14, grouped).Wanted,
                  c.holds);
        EXPECT_EQ(CustomerNumberFreeForNew(14, 0), !c.holds);
        TIdentitiesHeld held;
        held.AskNumber(14);
        held.AskLogin(PortalLoginOf(14));
        held.AskAccount(grouped);
        held.Read();
        const auto taken = held.Taken(14, grouped, QString(), QString());
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->Number, c.holds);
    }
}

// The editor's renumber keeps the account and login the subscriber pays to
// and logs in with; a new subscriber typed with the number they came from is
// refused, naming the one who holds them.
TEST_F(SubscriberIdentity, TheEditorKeepsARenumberedSubscribersAccountAndRefusesHisOldNumberToANewOne)
{
    const int id = add(16, 16, QStringLiteral("Szesnasty"));
    ASSERT_TRUE(inEditor([id] { return EditUser(id); },
                         [] {
                             RetypeField(edit("U_NRKLIENTA"), QStringLiteral("17"));
                             save();
                         }));
    EXPECT_EQ(column("U_NRKLIENTA", id), QStringLiteral("17"));
    EXPECT_EQ(column("U_LOGIN", id), QStringLiteral("vove00016"));
    EXPECT_EQ(column("U_NRRACHUNKU1", id), MakeVirtualAccountNrb(16));

    TMD::ClearRecorded();
    EXPECT_FALSE(inEditor([] { return AddNewUser(); },
                          [] {
                              RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowy"));
                              RetypeField(edit("U_NRKLIENTA"), QStringLiteral("16"));
                              save();
                          }));
    EXPECT_TRUE(shown().contains(
        QStringLiteral(
            "Numer klienta 16 nie może być nadany nowemu klientowi. Rachunek %1 ma już klient nr 17 "
            "(Szesnasty).")
            .arg(MakeVirtualAccountNrb(16))))
        << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where U_NRKLIENTA=16")),
              0);
}

// A login or an account typed in the editor that another subscriber has is
// refused, naming him; one the office has yet to sort out does not lock the
// rest of the subscriber's data.
// A tax id another subscriber holds is seen in every form the reader keeps,
// a non-EU id with its own blanks and dashes too.
TEST_F(SubscriberIdentity, ATaxIdAnotherHoldsIsSeenInEveryWrittenForm)
{
    const int holder =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=3"));
    const int other =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=2"));
    for (const char* typed : {"NIP 526-104-08-28", "ATU12345678", "GB123 4567 89", "US12-3456789"}) {
        SCOPED_TRACE(typed);
        const TTaxId id = ReadTaxId(QString::fromUtf8(typed));
        ASSERT_TRUE(id.Ok());
        S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1 where U_INDEX=:p2"),
                       {id.Written(), holder});
        EXPECT_TRUE(NipTaken(QString::fromUtf8(typed), other));
        EXPECT_FALSE(NipTaken(QString::fromUtf8(typed), holder));
    }
}

TEST_F(SubscriberIdentity, TheEditorRefusesAnAccountOrLoginAnotherHasNamingHim)
{
    const int id =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=2"));
    const struct
    {
        const char* field;
        QString typed, refusal;
    } cases[] = {
        {"U_LOGIN", QStringLiteral("vove00003"),
         QStringLiteral("Login vove00003 do portalu ma już klient nr 3 (Abonent3).")},
        {"U_NRRACHUNKU1", MakeVirtualAccountNrb(15),
         QStringLiteral("Rachunek %1 ma już klient nr 9 (Przenumerowany).").arg(MakeVirtualAccountNrb(15))},
        // "Dodatkowy": the bank import matches it as the first.
        {"U_NRRACHUNKU2", MakeVirtualAccountNrb(3),
         QStringLiteral("Rachunek %1 ma już klient nr 3 (Abonent3).").arg(MakeVirtualAccountNrb(3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TMD::ClearRecorded();
        inEditor([id] { return EditUser(id); },
                 [&] {
                     RetypeField(edit(c.field), c.typed);
                     save();
                     EXPECT_TRUE(FormUserDodaj()->isVisible()) << "the editor stays open";
                 });
        EXPECT_TRUE(shown().contains(c.refusal)) << shown().join(QLatin1Char('|')).toStdString();
        EXPECT_NE(column(c.field, id), c.typed);
    }
    // A duplicate an older version let in: the rest of the row is still saved.
    S()->ExecQuery(QStringLiteral("alter table Userdb drop index UQ_U_LOGIN"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN='vove00003' where U_INDEX=:p1"), {id});
    ASSERT_TRUE(inEditor([id] { return EditUser(id); },
                         [] {
                             RetypeField(edit("U_NAZWISKO"), QStringLiteral("Zmieniony"));
                             save();
                         }));
    EXPECT_EQ(column("U_NAZWISKO", id), QStringLiteral("Zmieniony"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN='vove00002' where U_INDEX=:p1"), {id});
}

// Two lines of one number in a text file, and a line with another's login:
// each subscriber gets an account and a login of his own, and the operator
// is told whose the file's values were.
TEST_F(SubscriberIdentity, TextImportGivesEachLineItsOwnAccountAndLogin)
{
    TTextTransferOptions o;
    o.FileName = importFile(QStringLiteral("dwa.txt"),
                            {userLine(20, QStringLiteral("Pierwszy"), QStringLiteral("vove00020")),
                             userLine(20, QStringLiteral("Drugi"), QStringLiteral("vove00020")),
                             userLine(30, QStringLiteral("Trzeci"), QStringLiteral("vove00003"))});
    const TTextImportResult r = ImportUsersFromText(o);
    ASSERT_EQ(r.Imported, 3);
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select group_concat(concat_ws(':', U_NRKLIENTA, U_LOGIN, "
                                 "U_NRRACHUNKU1=:p1, U_NRRACHUNKU1=:p2, "
                                 "U_NRRACHUNKU1=:p3) order by U_INDEX) from Userdb where U_NRKLIENTA>=20"),
                  {MakeVirtualAccountNrb(20), MakeVirtualAccountNrb(21), MakeVirtualAccountNrb(30)}),
              QStringLiteral("20:vove00020:1:0:0,21:vove00021:0:1:0,30:vove00030:0:0:1"));
    EXPECT_EQ(r.Renumbered, QStringList{QStringLiteral("nr 20 -> 21 (Drugi Jan)")});
    EXPECT_EQ(r.IdentitiesReplaced, QStringList{QStringLiteral(
                                        "nr 30: Login vove00003 do portalu ma już klient nr 3 (Abonent3).")});
    EXPECT_EQ(shared("U_LOGIN"), QString());
    EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
}

// Whoever holds a line's account or login, another subscriber or an earlier
// line of the file, however its blanks or letters are written, and also one
// another workstation is saving just then: the line gets the account and
// login of its own number, and the operator reads whose the file's were.
TEST_F(SubscriberIdentity, TextImportTellsWhoseAccountOrLoginALineCarried)
{
    const QString own = QStringLiteral("61 1090 1014 0000 0712 1981 2874");
    const QString compactOwn = QString(own).remove(QLatin1Char(' '));
    const QString compactOfThree = QString(MakeVirtualAccountNrb(3)).remove(QLatin1Char(' '));
    const auto line = [](int number, const char* surname, const QString& account, const QString& login) {
        return userLine(number, QString::fromUtf8(surname), login, account);
    };
    const struct
    {
        const char* rule;
        QStringList lines;
        bool otherSaving; // another workstation is saving number 60 with login "jan.kowalski"
        QStringList replaced;
        QString lastAccount, lastLogin; // of the file's last subscriber
    } cases[] = {
        {"two lines of the file with one account of their own, blanks apart",
         {line(30, "Pierwszy", own, QString()), line(31, "Drugi", compactOwn, QString())},
         false,
         // Named in the one form the account reader keeps.
         {QStringLiteral("nr 31: Rachunek %1 ma już klient nr 30 (Pierwszy Jan).").arg(own)},
         MakeVirtualAccountNrb(31),
         QString()},
        {"an earlier line carrying the account a later line's number makes",
         {line(50, "Pierwszy", MakeVirtualAccountNrb(51), QString()),
          line(51, "Drugi", QString(), QString())},
         false,
         {},
         MakeVirtualAccountNrb(52),
         QString()},
        {"an account a subscriber in the database has, written without blanks",
         {line(32, "Trzeci", compactOfThree, QStringLiteral("vove00032"))},
         false,
         {QStringLiteral("nr 32: Rachunek %1 ma już klient nr 3 (Abonent3).").arg(MakeVirtualAccountNrb(3))},
         MakeVirtualAccountNrb(32),
         QStringLiteral("vove00032")},
        {"two lines with one login in other letters and a trailing blank",
         // The mark of a file whose values are read as written, blanks and all.
         {QStringLiteral("E|1|"), line(33, "Anna", QString(), QStringLiteral("anna.nowak")),
          line(34, "Ania", QString(), QStringLiteral("Anna.Nowak "))},
         false,
         {QStringLiteral("nr 34: Login Anna.Nowak  do portalu ma już klient nr 33 (Anna Jan).")},
         MakeVirtualAccountNrb(34),
         QStringLiteral("vove00034")},
        {"a login only the server's collation finds equal to one in the database",
         {line(35, "Łucki", QString(), QStringLiteral("ŁUCJA"))},
         false,
         {QStringLiteral("nr 35: Login ŁUCJA do portalu ma już klient nr 14 (Abonent14).")},
         MakeVirtualAccountNrb(35),
         QStringLiteral("vove00035")},
        {"a login another workstation is saving",
         {line(36, "Szósty", QString(), QStringLiteral("jan.kowalski")), QStringLiteral("X|koniec|")},
         true,
         {QStringLiteral(
             "nr 36: Login jan.kowalski do portalu ma już klient nr 60 (zapisywany teraz na innym "
             "stanowisku).")},
         MakeVirtualAccountNrb(36),
         QStringLiteral("vove00036")},
    };
    const int fourteen =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=14"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN='łucja' where U_INDEX=:p1"), {fourteen});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {m_renumbered});
        TOtherWorkstation other(QStringLiteral("identityimport"), DatabaseName());
        std::optional<TTransactionGuard> otherEditor;
        if (c.otherSaving) {
            otherEditor.emplace(other.session.get());
            other.session->ExecQuery(QStringLiteral(
                "insert into Userdb set U_NRKLIENTA=60, U_NAZWISKO='Obcy', U_LOGIN='jan.kowalski'"));
        }
        TTextTransferOptions o;
        o.FileName = importFile(QStringLiteral("tozsamosc.txt"), c.lines);
        // The other's save ends before the balances are recounted over every row.
        o.Progress = [&](int done, int total) {
            if (done == total) otherEditor.reset();
        };
        const TTextImportResult r = ImportUsersFromText(o);
        EXPECT_EQ(r.IdentitiesReplaced, c.replaced);
        EXPECT_EQ(column("U_NRRACHUNKU1", r.LastUserId), c.lastAccount);
        EXPECT_EQ(column("U_LOGIN", r.LastUserId), c.lastLogin);
        EXPECT_EQ(shared("U_LOGIN"), QString());
        EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
    }
}

// A file of 400 subscribers is asked about block by block: a clash in the
// middle of a block, with a subscriber, another workstation's unsaved row or
// an earlier line, is told with the line that carried it, as one line alone.
TEST_F(SubscriberIdentity, TextImportNamesAClashInTheMiddleOfABlockWithItsLine)
{
    const QString own = QStringLiteral("61 1090 1014 0000 0712 1981 2874");
    const auto line = [](int number, const QString& account, const QString& login) {
        return userLine(number, QStringLiteral("Nowy"), login, account);
    };
    const struct
    {
        const char* rule;
        int at;     // the line (from 0) that carries the clash; line k is numbered 100 + k
        int number; // the number it carries
        QString account, login;
        bool otherSaving; // another workstation is saving number 60 with login "jan.kowalski"
        QStringList replaced, renumbered;
        QString stored; // the line's login as stored; its account is that of its number
    } cases[] = {
        {"a login a subscriber has",
         137,
         237,
         QString(),
         QStringLiteral("vove00003"),
         false,
         {QStringLiteral("nr 237: Login vove00003 do portalu ma już klient nr 3 (Abonent3).")},
         {},
         QStringLiteral("vove00237")},
        {"a login another workstation is saving, in the second block",
         300,
         400,
         QString(),
         QStringLiteral("jan.kowalski"),
         true,
         {QStringLiteral("nr 400: Login jan.kowalski do portalu ma już klient nr 60 (zapisywany teraz na "
                         "innym stanowisku).")},
         {},
         QStringLiteral("vove00400")},
        {"an account an earlier line of the block has",
         200,
         300,
         own,
         QString(),
         false,
         {QStringLiteral("nr 300: Rachunek %1 ma już klient nr 120 (Nowy Jan).").arg(own)},
         {},
         QString()},
        {"a number a subscriber has",
         137,
         5,
         QString(),
         QString(),
         false,
         {},
         {QStringLiteral("nr 5 -> 237 (Nowy Jan)")},
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {m_renumbered});
        QStringList lines;
        for (int k = 0; k < 400; ++k)
            lines << (k == c.at ? line(c.number, c.account, c.login)
                      : k == 20 ? line(120, own, QString())
                                : line(100 + k, QString(), QString()));
        TOtherWorkstation other(QStringLiteral("blockclash"), DatabaseName());
        std::optional<TTransactionGuard> otherEditor;
        if (c.otherSaving) {
            otherEditor.emplace(other.session.get());
            other.session->ExecQuery(QStringLiteral(
                "insert into Userdb set U_NRKLIENTA=60, U_NAZWISKO='Obcy', U_LOGIN='jan.kowalski'"));
        }
        TTextTransferOptions o;
        o.FileName = importFile(QStringLiteral("bloki.txt"), lines);
        o.Progress = [&](int done, int total) {
            if (done == total) otherEditor.reset();
        };
        const TTextImportResult r = ImportUsersFromText(o);
        EXPECT_EQ(r.Imported, 400);
        EXPECT_EQ(r.IdentitiesReplaced, c.replaced);
        EXPECT_EQ(r.Renumbered, c.renumbered);
        const int given = c.number == 5 ? 237 : c.number; // the number the clashing line was stored with
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select group_concat(U_LOGIN) from Userdb where U_NAZWISKO='Nowy' and "
                                     "U_NRKLIENTA=:p1"),
                      {given}),
                  c.stored);
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_NRKLIENTA=:p1"), {given}),
                  MakeVirtualAccountNrb(given));
        EXPECT_EQ(
            S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where U_NAZWISKO='Nowy' "
                                                       "and U_NRKLIENTA between 100 and 499")),
            400);
        EXPECT_EQ(shared("U_LOGIN"), QString());
        EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
    }
}

// Spellings of one login the server's collation finds equal, carried by
// lines of one block while another workstation saves that login: each line
// is told whose it is; none waits on the other's row nor takes it.
TEST_F(SubscriberIdentity, TextImportTellsEverySpellingOfALoginSavedElsewhereWithinABlock)
{
    const QStringList spellings{QStringLiteral("JAN.KOWALSKI"), QStringLiteral("Jan.Kowalski"),
                                QStringLiteral("jan.kowalski ")};
    QStringList lines;
    for (int k = 0; k < 300; ++k)
        lines << userLine(100 + k, QStringLiteral("Nowy"),
                          k >= 120 && k < 120 + spellings.size() ? spellings[k - 120] : QString());
    TOtherWorkstation other(QStringLiteral("spellings"), DatabaseName());
    std::optional<TTransactionGuard> otherEditor(other.session.get());
    other.session->ExecQuery(
        QStringLiteral("insert into Userdb set U_NRKLIENTA=60, U_NAZWISKO='Obcy', U_LOGIN='jan.kowalski'"));
    // A line that went on to write the login would wait on the other's row.
    S()->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=3"));
    TTextTransferOptions o;
    o.FileName = importFile(QStringLiteral("pisownia.txt"), lines);
    o.Progress = [&](int done, int total) {
        if (done == total) otherEditor.reset();
    };
    TTextImportResult r;
    EXPECT_NO_THROW(r = ImportUsersFromText(o));
    S()->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=default"));
    EXPECT_EQ(r.Imported, 300);
    EXPECT_EQ(r.IdentitiesReplaced.size(), spellings.size())
        << r.IdentitiesReplaced.join(u'\n').toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Userdb where U_LOGIN='jan.kowalski'")),
              0);
}

// A number of the second block taken by another workstation once its rows
// were written: the run is settled again line by line, the first block's
// rows once, the line that lost its number renumbered once, every line told once.
TEST_F(SubscriberIdentity, TextImportSettledAgainAfterItsSecondBlockWritesEveryRowOnce)
{
    QStringList lines;
    for (int k = 0; k < 600; ++k)
        lines << userLine(100 + k, QStringLiteral("Nowy"));
    TOtherWorkstation other(QStringLiteral("secondblock"), DatabaseName());
    TTextTransferOptions o;
    o.FileName = importFile(QStringLiteral("dwa_bloki.txt"), lines);
    QList<int> told;
    int total = 0;
    o.Progress = [&](int done, int all) {
        told << done;
        total = all;
        if (done == 301)
            other.session->ExecQuery(
                QStringLiteral("insert into Userdb set U_NRKLIENTA=350, U_NAZWISKO='Obcy'"));
    };
    const TTextImportResult r = ImportUsersFromText(o);
    EXPECT_EQ(r.Imported, 600);
    // The line that lost its number takes the next free one; the lines after
    // it whose numbers were thereby taken follow, each told once.
    ASSERT_FALSE(r.Renumbered.isEmpty());
    EXPECT_EQ(r.Renumbered.first(), QStringLiteral("nr 350 -> 351 (Nowy Jan)"));
    EXPECT_EQ(QSet<QString>(r.Renumbered.begin(), r.Renumbered.end()).size(), r.Renumbered.size());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), total);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end(), std::less_equal<int>())) << "a line told twice";
    EXPECT_EQ(told.size(), total);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral(
            "select count(*) from Userdb where U_NAZWISKO='Nowy' and U_NRKLIENTA between 100 and 1000")),
        600);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where U_NRKLIENTA=350")), 1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from (select U_NRKLIENTA from Userdb group by U_NRKLIENTA "
                                 "having count(*)>1) d")),
              0);
    EXPECT_EQ(shared("U_LOGIN"), QString());
    EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
}

// What another workstation does to the numbers while a file is imported
// counts as it stands when the line is written: a number given up meanwhile
// is kept by the line, one taken meanwhile is not.
TEST_F(SubscriberIdentity, TextImportSettlesANumberAsItStandsWhenTheLineIsWritten)
{
    const struct
    {
        const char* rule;
        const char* meanwhile; // by the other workstation, committed, once the import began
        int number;
        QStringList renumbered;
    } cases[] = {
        {"the number's holder deleted", "delete from Userdb where U_NRKLIENTA=12", 12, {}},
        {"a subscriber of the number saved",
         "insert into Userdb set U_NRKLIENTA=41, U_NAZWISKO='Obcy'",
         41,
         {QStringLiteral("nr 41 -> 42 (Kolejny Jan)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TOtherWorkstation other(QStringLiteral("numbersmeanwhile"), DatabaseName());
        TTextTransferOptions o;
        o.FileName =
            importFile(QStringLiteral("wtrakcie.txt"), {userLine(40, QStringLiteral("Pierwszy")),
                                                        userLine(c.number, QStringLiteral("Kolejny"))});
        o.Progress = [&](int done, int) {
            if (done == 2) other.session->ExecQuery(QString::fromLatin1(c.meanwhile));
        };
        const TTextImportResult r = ImportUsersFromText(o);
        ASSERT_EQ(r.Imported, 2);
        EXPECT_EQ(r.Renumbered, c.renumbered);
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Userdb where U_NRKLIENTA=:p1"), {c.number}),
                  1);
        EXPECT_EQ(shared("U_LOGIN"), QString());
        EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_NRKLIENTA>=40"));
    }
}

// "Dostęp do portalu" over a subscriber whose number's login a renumbered one
// kept: nothing changes and the operator reads whose it is.
TEST_F(SubscriberIdentity, BulkPortalAccessRefusesALoginAnotherKeptNamingHim)
{
    const int blank =
        InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 15}, {"U_NAZWISKO", QStringLiteral("Bez loginu")}});
    for (const bool onlyMissing : {true, false}) {
        SCOPED_TRACE(onlyMissing);
        TBulkEditOptions o;
        o.portalAccess = true;
        o.portalOnlyMissing = onlyMissing;
        const QString where = QStringLiteral(" WHERE U_INDEX in (%1) ").arg(blank);
        try {
            RunBulkEdit(S(), o, 5, where);
            ADD_FAILURE() << "the login of another was given";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Nie zmieniono danych: login do portalu, który dostaliby klienci, ma "
                                     "już inny klient.\r\n15: login vove00015 ma już klient nr 9 "
                                     "(Przenumerowany)"));
        }
        EXPECT_EQ(column("U_LOGIN", blank), QString());
    }
    // Elsewhere the bulk edit gives the number's login as before.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=16 where U_INDEX=:p1"), {blank});
    TBulkEditOptions o;
    o.portalAccess = true;
    RunBulkEdit(S(), o, 5, QStringLiteral(" WHERE U_INDEX in (%1) ").arg(blank));
    EXPECT_EQ(column("U_LOGIN", blank), QStringLiteral("vove00016"));
}

// The keys hold for a path nobody has written yet: a second holder of an
// account or a login is refused by the database; any number may have none.
TEST_F(SubscriberIdentity, TheDatabaseRefusesASecondHolderAndAllowsManyWithNone)
{
    for (int i = 0; i < 2; ++i)
        InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 40 + i}, {"U_NAZWISKO", QStringLiteral("Pusty")}});
    const struct
    {
        const char* column;
        QString value;
    } cases[] = {{"U_LOGIN", QStringLiteral("vove00003")}, {"U_NRRACHUNKU1", MakeVirtualAccountNrb(3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_THROW(S()->ExecQuery(QStringLiteral("insert into Userdb (U_NRKLIENTA, %1) values (50, :p1)")
                                        .arg(QLatin1String(c.column)),
                                    {c.value}),
                     EDatabaseError);
        EXPECT_THROW(
            S()->ExecQuery(
                QStringLiteral("update Userdb set %1=:p1 where U_NRKLIENTA=40").arg(QLatin1String(c.column)),
                {c.value}),
            EDatabaseError);
    }
}

// Two workstations make subscribers at once: another's copy, still open in
// its editor, holds 16 with the account and login of 16; a copy made here
// meanwhile gets 17 with its own, and the login another workstation is
// saving counts as taken for any path that looks.
TEST_F(SubscriberIdentity, TwoWorkstationsMakingSubscribersAtOnceGetTheirOwnAccountsAndLogins)
{
    const int first =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=1"));
    TOtherWorkstation other(QStringLiteral("identityother"), DatabaseName());
    other.WaitForLocksAtMost(5);
    std::optional<TTransactionGuard> otherEditor;
    otherEditor.emplace(other.session.get());
    const int otherCopy = InsertDuplicateUser(other.session.get(), first);
    EXPECT_EQ(SubscriberIdentityClash(S(), QString(), QStringLiteral("vove00016"), 0),
              QStringLiteral(
                  "Login vove00016 do portalu ma już klient nr 16 (zapisywany teraz na innym stanowisku)."));
    int copy = 0;
    {
        TTransactionGuard tr(S());
        copy = InsertDuplicateUser(S(), first);
        tr.commit();
    }
    otherEditor->commit();
    EXPECT_EQ(column("U_NRKLIENTA", otherCopy), QStringLiteral("16"));
    EXPECT_EQ(column("U_LOGIN", otherCopy), QStringLiteral("vove00016"));
    EXPECT_EQ(column("U_NRRACHUNKU1", otherCopy), MakeVirtualAccountNrb(16));
    EXPECT_EQ(column("U_NRKLIENTA", copy), QStringLiteral("17"));
    EXPECT_EQ(column("U_LOGIN", copy), QStringLiteral("vove00017"));
    EXPECT_EQ(column("U_NRRACHUNKU1", copy), MakeVirtualAccountNrb(17));
    EXPECT_EQ(shared("U_LOGIN"), QString());
    EXPECT_EQ(shared("U_NRRACHUNKU1"), QString());
}

// A database an older version let duplicates into: the upgrade names them in
// the log and leaves them to the office, without the key; once the office
// has sorted them out the next upgrade adds it.
TEST_F(SubscriberIdentity, TheUpgradeNamesDuplicatesAndAddsTheKeyOnceTheyAreGone)
{
    for (const char* key : {"UQ_U_LOGIN", "UQ_U_NRRACHUNKU1"})
        S()->ExecQuery(QStringLiteral("alter table Userdb drop index %1").arg(QLatin1String(key)));
    DropAccountKeyTriggers(S());
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_LOGIN='vove00003', U_NRRACHUNKU1=:p1 where U_NRKLIENTA=4"),
        {MakeVirtualAccountNrb(3)});
    UpgradeSchema(nullptr);
    EXPECT_FALSE(SchemaIndexNamed(QStringLiteral("Userdb"), QStringLiteral("UQ_U_LOGIN")));
    EXPECT_FALSE(SchemaIndexNamed(QStringLiteral("Userdb"), QStringLiteral("UQ_U_NRRACHUNKU1")));
    EXPECT_EQ(column("U_LOGIN", S()->GetQueryValueAsInteger(
                                    QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=4"))),
              QStringLiteral("vove00003"))
        << "left for the office";
    const auto logged = [this](const QString& text) {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QLatin1Char('%') + text + QLatin1Char('%')});
    };
    EXPECT_EQ(logged(QStringLiteral(
                  "Ten sam login do portalu ma kilku klientów; popraw ich dane (unikalność "
                  "zostanie włączona przy następnej aktualizacji bazy): vove00003: klienci nr 3, 4")),
              1);
    EXPECT_EQ(logged(QStringLiteral("Ten sam rachunek ma kilku klientów")), 1);

    S()->ExecQuery(
        QStringLiteral("update Userdb set U_LOGIN='vove00004', U_NRRACHUNKU1=:p1 where U_NRKLIENTA=4"),
        {MakeVirtualAccountNrb(4)});
    UpgradeSchema(nullptr);
    EXPECT_TRUE(SchemaIndexNamed(QStringLiteral("Userdb"), QStringLiteral("UQ_U_LOGIN")));
    EXPECT_TRUE(SchemaIndexNamed(QStringLiteral("Userdb"), QStringLiteral("UQ_U_NRRACHUNKU1")));
    SchemaStatementLog().clear();
    UpgradeSchema(nullptr);
    EXPECT_FALSE(SchemaStatementLog().join(QLatin1Char('\n')).contains(QStringLiteral("UQ_U_")))
        << "a second run changes nothing";
}

// Spellings of subscriber 3's login and account: the program's refusal and
// the database's key see the same ones as his (the login as the portal's
// collation compares it, the account whatever its blanks), so the operator
// gets the program's message, never the server's.
TEST_F(SubscriberIdentity, TheProgramAndTheKeyTellTheSameSpellingsApart)
{
    const int id =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=2"));
    const QString account = MakeVirtualAccountNrb(3);
    QString dashed = account;
    dashed.replace(QLatin1Char(' '), QLatin1Char('-'));
    const struct
    {
        const char* column;
        QString typed;
        bool his;
    } cases[] = {
        {"U_LOGIN", QStringLiteral("VOVE00003"), true},
        {"U_LOGIN", QStringLiteral("Vove00003"), true},
        {"U_LOGIN", QStringLiteral("vove00003 "), true},
        {"U_LOGIN", QStringLiteral("vove000003"), false},
        {"U_NRRACHUNKU1", QString(account).remove(QLatin1Char(' ')), true},
        {"U_NRRACHUNKU1", account + QLatin1Char(' '), true},
        {"U_NRRACHUNKU1", dashed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const bool login = QLatin1String(c.column) == QLatin1String("U_LOGIN");
        const QString refusal =
            SubscriberIdentityClash(S(), login ? QString() : c.typed, login ? c.typed : QString(), id);
        EXPECT_EQ(!refusal.isEmpty(), c.his) << refusal.toStdString();
        if (c.his) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("klient nr 3 (Abonent3)"))) << refusal.toStdString();
        }
        bool keyRefused = false;
        try {
            S()->ExecQuery(
                QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(QLatin1String(c.column)),
                {c.typed, id});
        } catch (const EDatabaseError&) {
            keyRefused = true;
        }
        EXPECT_EQ(keyRefused, c.his);
        S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN=:p1, U_NRRACHUNKU1=:p2 where U_INDEX=:p3"),
                       {PortalLoginOf(2), MakeVirtualAccountNrb(2), id});
    }
}

// Accounts an older version kept as typed ("PL", dashes, no blanks) are
// stored by the upgrade in the one form the account reader gives, so the keys
// compare one text. An account two subscribers hold in different forms, and
// one that does not read, stay as they are and are named for the office; a
// second run rewrites nothing.
TEST_F(SubscriberIdentity, TheUpgradeStoresAccountsInTheirOneFormAndNamesWhatItCannot)
{
    const auto idOf = [this](int n) {
        return S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=:p1"),
                                           {n});
    };
    const QString compact3 =
        QStringLiteral("PL") + QString(MakeVirtualAccountNrb(3)).remove(QLatin1Char(' '));
    const QString own7 = QStringLiteral("pl") + QString(MakeVirtualAccountNrb(7)).remove(QLatin1Char(' '));
    const QString other = QStringLiteral("27 1140 2004 0000 3002 0135 5387");
    const QString wrong = QStringLiteral("61 1090 1014 0000 0712 1981 2875");
    const struct
    {
        int number;
        const char* column;
        QString stored;
    } before[] = {
        {4, "U_NRRACHUNKU2", compact3},
        {5, "U_NRRACHUNKU2", QString(other).replace(QLatin1Char(' '), QLatin1Char('-'))},
        {6, "U_NRRACHUNKU2", wrong},
        {7, "U_NRRACHUNKU1", own7},
    };
    for (const auto& b : before)
        S()->ExecQuery(
            QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(QLatin1String(b.column)),
            {b.stored, idOf(b.number)});
    const auto logged = [this](const char* text) {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QStringLiteral("%%1%").arg(QString::fromUtf8(text))});
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        SchemaStatementLog().clear();
        UpgradeSchema(nullptr);
        EXPECT_EQ(column("U_NRRACHUNKU2", idOf(4)), compact3) << "held by subscriber 3 as well: left";
        EXPECT_EQ(column("U_NRRACHUNKU2", idOf(5)), other);
        EXPECT_EQ(column("U_NRRACHUNKU2", idOf(6)), wrong);
        EXPECT_EQ(column("U_NRRACHUNKU1", idOf(7)), MakeVirtualAccountNrb(7));
        EXPECT_EQ(
            logged("Ten sam rachunek zapisany różnie u kilku klientów; popraw ich dane: klient nr 4: PL"),
            run);
        EXPECT_EQ(logged("Numery rachunków klientów, których nie można odczytać (popraw je): klient nr 6: "
                         "numer rachunku „61 1090 1014 0000 0712 1981 2875” ma błędne cyfry kontrolne"),
                  run);
        EXPECT_EQ(SchemaStatementLog().filter(QStringLiteral("zapisane w jednej postaci")).size(),
                  run == 1 ? 1 : 0)
            << "a second run rewrites nothing";
    }
    // One account now whatever way it is written: the key refuses another holder.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU2=:p1 where U_INDEX=:p2"),
                                {other, idOf(8)}),
                 EDatabaseError);
}

// An upgrade run again over duplicates the office has not sorted out yet
// neither fails nor names them more than once a run.
TEST_F(SubscriberIdentity, TheUpgradeRunAgainOverDuplicatesNamesThemOnceARun)
{
    for (const char* key : {"UQ_U_LOGIN", "UQ_U_NRRACHUNKU1"})
        S()->ExecQuery(QStringLiteral("alter table Userdb drop index %1").arg(QLatin1String(key)));
    DropAccountKeyTriggers(S());
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_LOGIN='vove00003', U_NRRACHUNKU1=:p1 where U_NRKLIENTA=4"),
        {MakeVirtualAccountNrb(3)});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_NO_THROW(UpgradeSchema(nullptr));
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Log where LOG_OPIS like '%ma kilku klientów%'")),
                  2 * run);
    }
    EXPECT_FALSE(SchemaIndexNamed(QStringLiteral("Userdb"), QStringLiteral("UQ_U_LOGIN")));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_LOGIN='vove00004', U_NRRACHUNKU1=:p1 where U_NRKLIENTA=4"),
        {MakeVirtualAccountNrb(4)});
    UpgradeSchema(nullptr);
}

// "Generuj" in the editor of a subscriber renumbered into 15 makes the
// account of 15, which the subscriber renumbered 15 → 9 kept: the save is
// refused naming him, and the subscriber keeps his own account.
TEST_F(SubscriberIdentity, TheEditorsGenerateButtonCannotTakeAnAccountAnotherKept)
{
    const int id = add(16, 16, QStringLiteral("Szesnasty"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=15 where U_INDEX=:p1"), {id});
    TMD::ClearRecorded();
    inEditor([id] { return EditUser(id); },
             [] {
                 QTest::mouseClick(FormUserDodaj()->ButtonGeneruj, Qt::LeftButton);
                 EXPECT_EQ(edit("U_NRRACHUNKU1")->text(), MakeVirtualAccountNrb(15));
                 save();
                 EXPECT_TRUE(FormUserDodaj()->isVisible()) << "the editor stays open";
             });
    EXPECT_TRUE(shown().contains(
        QStringLiteral("Rachunek %1 ma już klient nr 9 (Przenumerowany).").arg(MakeVirtualAccountNrb(15))))
        << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(column("U_NRRACHUNKU1", id), MakeVirtualAccountNrb(16));
}

// Two subscribers of one customer number (an older version let that in)
// would both get that number's login from "Dostęp do portalu": the operator
// is told in the program's words who they are, and nothing changes.
TEST_F(SubscriberIdentity, BulkPortalAccessOverTwoOfOneNumberNamesThem)
{
    const int a = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 40}, {"U_NAZWISKO", QStringLiteral("Pierwszy")}});
    const int b = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 40}, {"U_NAZWISKO", QStringLiteral("Drugi")}});
    TBulkEditOptions o;
    o.portalAccess = true;
    o.portalOnlyMissing = true;
    try {
        RunBulkEdit(S(), o, 5, QStringLiteral(" WHERE U_INDEX in (%1, %2) ").arg(a).arg(b));
        ADD_FAILURE() << "one login given to two";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Nie zmieniono danych")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("vove00040"))) << e.Message().toStdString();
    }
    EXPECT_EQ(column("U_LOGIN", a), QString());
    EXPECT_EQ(column("U_LOGIN", b), QString());
}

} // namespace
