// The bulk edit of the subscribers shown in the main grid: the statement
// the options make, what it does to the rows, the template line of a
// service, one transaction for both, and the window from the menu.
#include "mainwindow/forms/EdycjaMasowaUser.h"

#include "core/DataModule.h"
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/TypedBandwidths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Builds options with only the given bandwidth row ticked: its new text, whether to change only
// where the old value matches, and that old text.
TBulkEditOptions bandwidthOption(size_t row, const char* newText, bool onlyIf, const char* oldText = "")
{
    TBulkEditOptions o;
    o.bandwidth[row] = {true, QString::fromUtf8(newText), onlyIf, QString::fromUtf8(oldText)};
    return o;
}
} // namespace

TEST(EdycjaMasowaUserRules, RefusesTextsThatGiveNoBandwidth)
{
    // Each case names the rule, the options and the expected refusal, an empty one meaning
    // accepted; the messages call row 0 "Pasmo Download Dzień", row 1 "Pasmo Upload Dzień" and row
    // 3 "Pasmo Upload Noc".
    const struct
    {
        const char* rule;
        TBulkEditOptions options;
        QString refusal;
    } cases[] = {
        {"a suffix without digits", bandwidthOption(0, "k", false),
         QStringLiteral("Nieprawidłowa wartość pasma \"k\" w opcji \"Pasmo Download Dzień\". Proszę wpisać "
                        "liczbę, a po niej k lub M (np. 512k, 20M).")},
        {"an empty new value", bandwidthOption(3, "", false),
         QStringLiteral(
             "Nieprawidłowa wartość pasma \"\" w opcji \"Pasmo Upload Noc\". Proszę wpisać liczbę, "
             "a po niej k lub M (np. 512k, 20M).")},
        {"an old value of \"Jeśli jest\" too", bandwidthOption(1, "20M", true, "M"),
         QStringLiteral("Nieprawidłowa wartość pasma \"M\" w opcji \"Pasmo Upload Dzień\". Proszę wpisać "
                        "liczbę, a po niej k lub M (np. 512k, 20M).")},
        {"an old value unticked does not count", bandwidthOption(2, "512k", false, "k"), QString()},
        {"plain numbers are bandwidths", bandwidthOption(2, "1000", true, "512"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BulkEditRefusal(c.options), c.refusal) << c.rule;
    // Ticking the print kind without choosing a kind is refused on its own.
    TBulkEditOptions kind;
    kind.printKind = true;
    EXPECT_EQ(BulkEditRefusal(kind), QStringLiteral("Proszę wybrać rodzaj wydruku dokumentów użytkownika."));
}

// The database evaluates the assignments left to right: the text of a
// conditional bandwidth goes before its number, every value is bound.
TEST(EdycjaMasowaUserRules, StatementKeepsTheOrderTheConditionsNeed)
{
    // Row 0 changes only where it was 10M, to 20M; row 3 is an unconditional 1M; TV and group are
    // ticked as well.
    TBulkEditOptions o = bandwidthOption(0, "20M", true, "10M");
    o.bandwidth[3] = {true, QStringLiteral("1M"), false, QString()};
    o.tv = true;
    o.group = true;
    // Operator 7; the where clause is appended unchanged at the end.
    const TBulkStatement st = BulkEditUpdate(o, 7, 3, QStringLiteral(" WHERE U_INDEX in (1,0) "));
    const QString& sql = st.sql;
    EXPECT_TRUE(sql.startsWith(QStringLiteral("update Userdb set U_OPERATORID=:p1 ")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" WHERE U_INDEX in (1,0) ")));
    EXPECT_LT(sql.indexOf(QStringLiteral("U_PASMODOWNLOADDZIENTXT=(select")),
              sql.indexOf(QStringLiteral("U_PASMODOWNLOADDZIEN=(select")));
    // The unconditional row puts its number before its text, the reverse of the conditional row.
    EXPECT_LT(sql.indexOf(QStringLiteral("U_PASMOUPLOADNOC=")),
              sql.indexOf(QStringLiteral("U_PASMOUPLOADNOCTXT=")));
    EXPECT_LT(sql.indexOf(QStringLiteral("U_GRUPA1=")), sql.indexOf(QStringLiteral("U_GRUPA2=")));
    EXPECT_FALSE(sql.contains(QStringLiteral("20M"))) << "texts are bound";
    // Operator, old, text, old, number, then the night upload's number and text, then 10 x 11 group values.
    ASSERT_EQ(st.args.size(), 1u + 4u + 2u + 110u);
    // Worked: p1 is the operator 7, p2 the old 10M as 10·1048576 = 10485760, p3 the text "20M", p5
    // 20·1048576 = 20971520, p6 1M as 1048576 and p7 its text.
    EXPECT_EQ(st.args[0].intValue(), 7);
    EXPECT_EQ(st.args[1].intValue(), 10485760);
    EXPECT_EQ(st.args[2].textValue(), QStringLiteral("20M"));
    EXPECT_EQ(st.args[4].intValue(), 20971520);
    EXPECT_EQ(st.args[5].intValue(), 1048576);
    EXPECT_EQ(st.args[6].textValue(), QStringLiteral("1M"));
    // Each placeholder must appear followed by a blank, a comma or a bracket, so that :p1 is not
    // taken as found inside :p10 or :p117.
    for (qsizetype p = 1; p <= qsizetype(st.args.size()); ++p)
        EXPECT_TRUE(sql.contains(QStringLiteral(":p%1 ").arg(p)) ||
                    sql.contains(QStringLiteral(":p%1,").arg(p)) ||
                    sql.contains(QStringLiteral(":p%1)").arg(p)))
            << "placeholder " << p;
}

TEST(EdycjaMasowaUserRules, TemplateLineTakesTheFactorFromTheRateText)
{
    const struct
    {
        const char* rate;
        const char* gross;
        const char* factor;
        const char* net;
    } cases[] = {{"23%", "123.00", "1.2300", "100.0000"},
                 {"8%", "54.00", "1.0800", "50.0000"},
                 {"zw", "40.00", "1.0000", "40.0000"}};
    // Worked: at "23%" the factor is 1.23 and 123.00 / 1.23 gives the net 100; at "8%" 54.00 /
    // 1.08 = 50; "zw" gives factor 1, so the net equals the gross 40.
    for (const auto& c : cases) {
        Amount4 gross;
        ASSERT_TRUE(Amount4::tryParse(QLatin1String(c.gross), gross));
        const TBulkTemplateLine l = BulkTemplateLine(QStringLiteral("Internet"), QStringLiteral("usł."),
                                                     QLatin1String(c.rate), {}, gross);
        EXPECT_EQ(l.factor.toSqlText(), QLatin1String(c.factor)) << c.rate;
        EXPECT_EQ(l.netPrice.toSqlText(), QLatin1String(c.net)) << c.rate;
        EXPECT_EQ(l.netValue.toSqlText(), QLatin1String(c.net)) << c.rate;
        EXPECT_EQ(l.grossValue, gross) << c.rate;
    }
}

// Fixture for running the bulk edit against the database; every message box answers m_answer,
// which a test can change between runs.
class EdycjaMasowaUser : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
    }
    // Adds a subscriber and, when extra is not empty, applies it as a set clause to that row
    // alone.
    void user(int id, int nr, const char* name, const char* extra = "")
    {
        addUser(id, nr, QString::fromUtf8(name));
        if (*extra)
            S()->ExecQuery(QStringLiteral("update Userdb set %1 where U_INDEX=:p1").arg(QLatin1String(extra)),
                           {id});
    }
    QString value(const char* column, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(column)), {id});
    }
    // The ten group slots U_GRUPA1 to U_GRUPA10 of a subscriber, joined with commas.
    QString groupSlots(int id)
    {
        QStringList s;
        for (int k = 1; k <= 10; ++k)
            s << value(QStringLiteral("U_GRUPA%1").arg(k).toLatin1().constData(), id);
        return s.join(QLatin1Char(','));
    }
    // Checks that the options are accepted, then runs the edit as operator 5 over the given rows;
    // the default list covers subscribers 1 to 3 and ends with 0.
    void run(const TBulkEditOptions& o, const char* where = " WHERE U_INDEX in (1,2,3,0) ")
    {
        ASSERT_TRUE(BulkEditRefusal(o).isEmpty());
        RunBulkEdit(S(), o, 5, QLatin1String(where));
    }
    int m_answer = mrYes;
};

TEST_F(EdycjaMasowaUser, ConditionalBandwidthChangesOnlyTheOldValue)
{
    // Subscriber 1 has 10M and subscriber 2 has 5M, so only 1 matches the old value.
    user(1, 101, "Kowalski", "U_PASMODOWNLOADDZIEN=10485760, U_PASMODOWNLOADDZIENTXT='10M'");
    user(2, 102, "Nowak", "U_PASMODOWNLOADDZIEN=5242880, U_PASMODOWNLOADDZIENTXT='5M'");
    run(bandwidthOption(0, "20M", true, "10M"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIEN", 1), QStringLiteral("20971520"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIENTXT", 1), QStringLiteral("20M"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIEN", 2), QStringLiteral("5242880"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIENTXT", 2), QStringLiteral("5M"));
    // The operator stamp goes on every row of the where clause, even where the condition left the
    // bandwidth alone.
    EXPECT_EQ(value("U_OPERATORID", 2), QStringLiteral("5")) << "every shown subscriber is stamped";

    // Unconditional: 512k becomes 512·1024 = 524288 on subscriber 2 as well.
    run(bandwidthOption(0, "512k", false));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIEN", 2), QStringLiteral("524288"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIENTXT", 2), QStringLiteral("512k"));
}

TEST_F(EdycjaMasowaUser, TypedBandwidthIsStoredAsItsNumberOrRefusedNamingTheOption)
{
    user(1, 101, "Kowalski", "U_PASMOUPLOADNOC=1024, U_PASMOUPLOADNOCTXT='1k'");
    // Each typed text is either stored as its bit count together with the text itself, or refused
    // with a message naming the Upload Noc option.
    for (const TTypedBandwidth& c : kTypedBandwidths) {
        const TBulkEditOptions o = bandwidthOption(3, c.Typed, false);
        // The bulk edit sets a value: an empty one is no bandwidth to set.
        if (c.Bits == kBandwidthRefused || !*c.Typed) {
            EXPECT_EQ(BulkEditRefusal(o),
                      QStringLiteral("Nieprawidłowa wartość pasma \"%1\" w opcji \"Pasmo "
                                     "Upload Noc\". Proszę wpisać liczbę, a po niej k lub "
                                     "M (np. 512k, 20M).")
                          .arg(QString::fromUtf8(c.Typed)));
            continue;
        }
        run(o);
        EXPECT_EQ(value("U_PASMOUPLOADNOC", 1), QString::number(c.Bits)) << c.Typed;
        EXPECT_EQ(value("U_PASMOUPLOADNOCTXT", 1), QString::fromUtf8(c.Typed));
    }
}

TEST_F(EdycjaMasowaUser, GroupGoesIntoTheFirstFreeSlotAndLeavesFromEverySlot)
{
    // Group 3's name holds an apostrophe and is bound as a parameter; the edit must still find the
    // group by that name.
    S()->ExecQuery(
        QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA) values (1, 'A'), (2, 'B'), (3, :p1)"),
        {QStringLiteral("Klub O'Neill")});
    user(1, 101, "Kowalski", "U_GRUPA1=1, U_GRUPA2=2");
    user(2, 102, "Nowak", "U_GRUPA1=3");
    user(3, 103, "Wiśniewski", "U_GRUPA2=3, U_GRUPA4=3, U_GRUPA5=1");
    user(4, 104, "Poza", "");
    TBulkEditOptions o;
    o.group = true;
    o.groupName = QStringLiteral("Klub O'Neill");
    // Only 1 and 2 are edited: 1 holds groups 1 and 2, so group 3 lands in slot 3; 2 already has 3
    // in slot 1 and is unchanged; 4 is outside the where clause.
    run(o, " WHERE U_INDEX in (1,2,0) ");
    EXPECT_EQ(groupSlots(1), QStringLiteral("1,2,3,0,0,0,0,0,0,0"));
    EXPECT_EQ(groupSlots(2), QStringLiteral("3,0,0,0,0,0,0,0,0,0")) << "a member stays as it was";
    EXPECT_EQ(groupSlots(4), QStringLiteral("0,0,0,0,0,0,0,0,0,0")) << "not shown";

    // Removal clears every slot holding the group: subscriber 3 loses it from slots 2 and 4 and
    // keeps group 1 in slot 5.
    o.groupRemove = true;
    run(o, " WHERE U_INDEX in (3,0) ");
    EXPECT_EQ(groupSlots(3), QStringLiteral("0,0,0,0,1,0,0,0,0,0"));
}

TEST_F(EdycjaMasowaUser, PortalAccessOnlyWhereMissing)
{
    user(1, 101, "Kowalski", "U_LOGIN='jan', U_HASLO='tajne1'");
    // Subscriber 2 has an empty login and password, so only it gets new ones: a login from the
    // customer number padded to five digits, 42 giving "vove00042", and a six-character password.
    user(2, 42, "Nowak", "U_LOGIN='', U_HASLO=''");
    TBulkEditOptions o;
    o.portalAccess = true;
    run(o);
    EXPECT_EQ(value("U_LOGIN", 1), QStringLiteral("jan"));
    EXPECT_EQ(value("U_HASLO", 1), QStringLiteral("tajne1"));
    EXPECT_EQ(value("U_LOGIN", 2), QStringLiteral("vove00042"));
    EXPECT_EQ(value("U_HASLO", 2).size(), 6);

    // With "only missing" off, subscriber 1's login and password are replaced as well, 101 giving
    // "vove00101".
    o.portalOnlyMissing = false;
    run(o);
    EXPECT_EQ(value("U_LOGIN", 1), QStringLiteral("vove00101"));
    EXPECT_NE(value("U_HASLO", 1), QStringLiteral("tajne1"));
}

TEST_F(EdycjaMasowaUser, FlagsOfTheOtherOptions)
{
    user(1, 101, "Kowalski", "U_EMAIL='a@b.pl', U_USL_TV=0, U_USL_TELEFON=1, U_CZYINDYWTERMINPLATNOSCI=1");
    user(2, 102, "Nowak", "U_EMAIL='', U_CZYKORESPSERYJNA=0");
    TBulkEditOptions o;
    o.mailing = true;
    o.invoiceDocument = true;
    o.invoiceDocumentKind = 2;
    o.clearIndividualTerm = true;
    o.printKind = true;
    o.printKindIndex = 3;
    o.tv = true;
    o.phone = true;
    o.phoneClear = true;
    run(o);
    // Mailing sets serial correspondence to 1 where an email is present and to 0 where it is
    // empty; the invoice kind 2 and the print kind 3 are written as given; the individual term is
    // cleared; TV is set and the phone service is cleared.
    const struct
    {
        const char* column;
        int id;
        const char* want;
    } cases[] = {
        {"U_CZYKORESPSERYJNA", 1, "1"},    {"U_CZYKORESPSERYJNA", 2, "0"},
        {"U_AUTOMATYCZNEFAKTURY", 2, "2"}, {"U_CZYINDYWTERMINPLATNOSCI", 1, "0"},
        {"U_RODZAJWYDRUKUFV", 1, "3"},     {"U_USL_TV", 1, "1"},
        {"U_USL_TELEFON", 1, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.column, c.id), QLatin1String(c.want)) << c.column << " of " << c.id;
}

TEST_F(EdycjaMasowaUser, TemplateLineForEveryShownSubscriber)
{
    user(1, 101, "Kowalski");
    user(2, 102, "Nowak");
    user(3, 103, "Poza");
    S()->ExecQuery(QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_JEDNMIARY, USL_CENABRUTTO, "
                                  "USL_STAWKAVAT_TXT) values (:p1, 'usł.', 123.00, '23%')"),
                   {QStringLiteral("Pakiet 'Max'")});
    TBulkEditOptions o;
    o.templateItem = true;
    o.serviceName = QStringLiteral("Pakiet 'Max'");
    // Subscriber 3 is outside the where clause and gets no line.
    run(o, " WHERE U_INDEX in (1,2,0) ");
    auto q =
        S()->OpenQuery(QStringLiteral("select UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_ILOSC, UFV_STAWKAVAT, "
                                      "UFV_CENANETTO, UFV_WARTOSCNETTO, UFV_WARTOSCBRUTTO, UFV_KWOTAVAT, "
                                      "UFV_OPERATORID from UserFvPozycje order by UFV_INDEXUSER"));
    ASSERT_EQ(q->RecordCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QStringList row;
        for (int c = 0; c < q->FieldCount(); ++c)
            row << q->CellText(r, c);
        // Each row holds the subscriber, the service name, quantity 1, the factor as the cell text
        // 1,23, a net price and net value of 100, gross 123, VAT 23 and operator 5.
        EXPECT_EQ(row.join(QLatin1Char('|')).toStdString(),
                  QStringLiteral("%1|Pakiet 'Max'|1|1,23|100|100|123|23|5").arg(r + 1).toStdString());
    }
}

TEST_F(EdycjaMasowaUser, FailingTemplateInsertTakesTheUpdateBack)
{
    user(1, 101, "Kowalski", "U_USL_TV=0");
    S()->ExecQuery(
        QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_CENABRUTTO, USL_STAWKAVAT_TXT) values "
                       "('TV', 30, '8%')"));
    // The trigger makes every insert into the template lines fail, so the update run with it has
    // to be taken back.
    S()->ExecQuery(QStringLiteral("create trigger RefuseTemplate before insert on UserFvPozycje for each row "
                                  "signal sqlstate '45000' set message_text = 'refused'"));
    TBulkEditOptions o;
    o.tv = true;
    o.templateItem = true;
    o.serviceName = QStringLiteral("TV");
    EXPECT_THROW(RunBulkEdit(S(), o, 5, QStringLiteral(" WHERE U_INDEX in (1,0) ")), EDatabaseError);
    // The TV flag and the operator stamp keep their old values, and no transaction is left open.
    EXPECT_EQ(value("U_USL_TV", 1), QStringLiteral("0"));
    EXPECT_EQ(value("U_OPERATORID", 1), QStringLiteral("0"));
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(EdycjaMasowaUser, ABandwidthTextLongerThanItsColumnIsRefusedBeforeAnythingChanges)
{
    user(1, 101, "Kowalski", "U_PASMODOWNLOADDZIENTXT='10M'");
    TBulkEditOptions o = bandwidthOption(0, "20M", false);
    // Blanks after a bandwidth still give its number; the column holds 50 characters.
    o.bandwidth[0].newText = QStringLiteral("20M ") + QString(60, QLatin1Char(' '));
    o.tv = true;
    // The text passes the bandwidth check, so only the length check can stop it.
    ASSERT_TRUE(BulkEditRefusal(o).isEmpty()) << "the text still gives a number";
    const QString expected =
        QStringLiteral("Opcja \"Pasmo Download Dzień\", pole U_PASMODOWNLOADDZIENTXT: \"") +
        o.bandwidth[0].newText + QStringLiteral("\" ma 64 znaków, pole mieści 50.");
    // Worked: "20M " plus 60 blanks is 64 characters against the column's 50; the run throws the
    // same message.
    EXPECT_EQ(BulkEditMisfit(S(), o), expected);
    try {
        RunBulkEdit(S(), o, 5, QStringLiteral(" WHERE U_INDEX in (1,0) "));
        ADD_FAILURE() << "ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    // Nothing was written: the text, the TV flag and the operator stamp are as before.
    EXPECT_EQ(value("U_PASMODOWNLOADDZIENTXT", 1), QStringLiteral("10M"));
    EXPECT_EQ(value("U_USL_TV", 1), QStringLiteral("0"));
    EXPECT_EQ(value("U_OPERATORID", 1), QStringLiteral("0"));
}

TEST_F(EdycjaMasowaUser, WindowFromTheMenuAsksAndRecomputesBalancesEitherWay)
{
    user(1, 101, "Kowalski", "U_USL_TV=0");
    user(2, 102, "Nowak", "U_USL_TV=0");
    TFormGlowny& f = form();
    // The grid's where clause holds both subscribers, in either order.
    ASSERT_TRUE(MainUserWhere.contains(QStringLiteral("1,2")) ||
                MainUserWhere.contains(QStringLiteral("2,1")));
    QAction* command = f.MenuAction(QStringLiteral("&Narzędzia/Operacje masowe/Edytuj bazę użytkowników"));
    ASSERT_NE(command, nullptr);
    // Level 1, refused to weaker operators as every guarded command of the menu.
    EXPECT_EQ(
        f.MenuTable().find(QStringLiteral("&Narzędzia/Operacje masowe/Edytuj bazę użytkowników"))->level, 1);
    OperatorRightsLevel = 1;

    // Queues the driver before triggering: the timer fires inside the modal window's event loop,
    // drives the active modal window, then rejects it if still shown so the trigger returns; drive
    // is taken by reference, which holds because it fires during the trigger.
    const auto runWindow = [&](const std::function<void(TFormEdycjaMasowaUser&)>& drive) {
        QTimer::singleShot(0, [&drive] {
            if (auto* w = qobject_cast<TFormEdycjaMasowaUser*>(QApplication::activeModalWidget())) {
                drive(*w);
                if (w->isVisible()) w->reject();
            }
        });
        command->trigger();
    };
    // A stale balance shows whether the balances were recomputed.
    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=999 where U_INDEX=1"));
    // Answered No: the question is asked once and the TV flag stays 0, but the stale balance of
    // 999 becomes 0, so the balances are recomputed even when the change is declined.
    m_answer = mrNo;
    TMD::ClearRecorded();
    QString typed;
    runWindow([&typed](TFormEdycjaMasowaUser& w) {
        w.CheckBoxTv->setChecked(true);
        // The editor's keys: letters other than k and M are not taken.
        QTest::keyClicks(w.EditNowe[0], QStringLiteral("1x0M'"));
        typed = w.EditNowe[0]->text();
        w.OkBtn->click();
    });
    // Typed "1x0M'" ends as "10M": the x and the apostrophe are dropped by the editor.
    EXPECT_EQ(typed, QStringLiteral("10M"));
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("Czy chcesz dokonać zmian w danych użytkowników widocznych "
                             "obecnie w tabeli głównej programu?"));
    EXPECT_EQ(value("U_USL_TV", 1), QStringLiteral("0"));
    EXPECT_EQ(value("U_SALDO", 1), QStringLiteral("0"));

    // An unconvertible text is refused before the question.
    TMD::ClearRecorded();
    runWindow([](TFormEdycjaMasowaUser& w) {
        w.CheckBoxPasmo[0]->setChecked(true);
        w.EditNowe[0]->setText(QStringLiteral("k"));
        w.OkBtn->click();
        // Unticked after the click, so the bad row does not carry into the next run of the same
        // window.
        w.CheckBoxPasmo[0]->setChecked(false);
    });
    // Only the refusal came up; the question was never asked.
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(QStringLiteral("Nieprawidłowa wartość pasma \"k\"")));

    m_answer = mrYes;
    int current = 0;
    // The grid is put on subscriber 2 to check that the edit leaves the current row there.
    ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), TArg(2)));
    runWindow([](TFormEdycjaMasowaUser& w) {
        w.CheckBoxTv->setChecked(true);
        w.OkBtn->click();
    });
    current = Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger();
    EXPECT_EQ(value("U_USL_TV", 1), QStringLiteral("1"));
    EXPECT_EQ(value("U_USL_TV", 2), QStringLiteral("1"));
    EXPECT_EQ(current, 2) << "the grid keeps its row";
    // The window is still reachable after the run, so its TV tick is cleared for whatever uses it
    // next.
    FormEdycjaMasowaUser()->CheckBoxTv->setChecked(false);
}
