// Contract documents: numbering per company and period, the protocol numbers,
// the default period, the editor's save in one transaction with the text
// frozen from the template, its failures rolled back, deleting, and the
// list's literal search and filters.
#include "core/Columns.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/UserZakladki.h"
#include "registers/UmowyDane.h"
#include "registers/forms/UmowaDodaj.h"
#include "registers/forms/UmowyLista.h"
#include "tests/support/ContractFixture.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RecordedRequests.h"
#include "tests/support/TypedDates.h"
#include "tests/support/WindowKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace {

// Fixture for the contract tests. f() is the contract editor form. col reads one Umowy column of
// the row with a given UM_INDEX; the name is spliced into the SQL, so an expression such as
// concat(...) also works. chooseTemplate picks the combo entry whose item data is the template id.
// save clicks "Zapisz" as the operator would.
class Umowy : public ContractDbTest
{
protected:
    TFormUmowaDodaj* f() { return FormUmowaDodaj(); }
    QString col(const char* name, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Umowy where UM_INDEX=:p1").arg(QLatin1String(name)), {id});
    }
    // findData gives -1 for an id the combo does not hold, and setCurrentIndex(-1) leaves no
    // template chosen.
    void chooseTemplate(int templ) { f()->ComboSzablon->setCurrentIndex(f()->ComboSzablon->findData(templ)); }
    void save() { QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton); }
};

// The conclusion date most tests use. Its year, 2024, is a leap year, which the period-end case
// relies on.
const QDate kMarch15(2024, 3, 15);

} // namespace

TEST_F(Umowy, NumberTextByCompanyMasksAndPeriod)
{
    AddPodmiot(1, QStringLiteral("A"));
    AddPodmiot(2, QStringLiteral("B"));
    struct TCase
    {
        TUmowaNumbering n;
        int podmiot;
        const char* text;
    };
    // Each numbering is {start mask, end mask, company flag, monthly}. Company 2 always gets its
    // abbreviation "B"; company 1 gets "A" only with the flag set. Without monthly the month drops
    // ("5/2024"). The masks wrap the bare number: "U-" + 5 + "-W".
    const TCase cases[] = {
        {{QString(), QString(), false, true}, 1, "5/3/2024"},
        {{QString(), QString(), false, true}, 2, "5/B/3/2024"},
        {{QString(), QString(), true, true}, 1, "5/A/3/2024"},
        {{QString(), QString(), false, false}, 1, "5/2024"},
        {{QStringLiteral("U-"), QStringLiteral("-W"), false, true}, 2, "U-5-W/B/3/2024"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UmowaNumberText(c.n, QStringLiteral("5"), c.podmiot, kMarch15), QString::fromUtf8(c.text));
    // The default settings give monthly numbering with no masks, so company 1 in March gets
    // "5/3/2024".
    const TUmowaNumbering defaults = ReadUmowaNumbering();
    EXPECT_TRUE(defaults.monthly);
    EXPECT_EQ(UmowaNumberText(defaults, QStringLiteral("5"), 1, kMarch15), QStringLiteral("5/3/2024"));
}

TEST_F(Umowy, ContractsAndAnnexesShareTheSequenceOfTheirCompanyAndMonth)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    for (int i = 1; i <= 3; ++i)
        AddDocument(u, i, QStringLiteral("%1/3/2024").arg(i), QDate(2024, 3, i));
    // Number 4 is taken by an annex, which shares the contracts' sequence, so company 1's March
    // holds 1–4.
    AddDocument(u, 4, QStringLiteral("4/3/2024"), QDate(2024, 3, 9), ukAneks);
    AddDocument(u, 0, QStringLiteral("PZO_123_20240310"), QDate(2024, 3, 10), ukPzo);
    AddDocument(u, 9, QStringLiteral("9/4/2024"), QDate(2024, 4, 2));
    AddDocument(u, 7, QStringLiteral("7/B/3/2024"), QDate(2024, 3, 2), ukUmowa, 0, 2);
    // A carried-over document never counts.
    S()->ExecQuery(
        QStringLiteral("insert into Umowy (UM_INDEX, UM_NUMER, UM_DATAZAWARCIA, UM_PODMIOT) values "
                       "(-3, 50, '2024-03-01', 1)"));
    // Company 1 in March 2024 holds 1, 2, 3 and the annex's 4, giving 5. The protocol's 0 and the
    // carried-over row's 50 do not count; counting the 50 would give 51. May is empty, giving 1.
    // Company 2 holds only 7, giving 8. Yearly, April's 9 counts too, giving 10.
    EXPECT_EQ(NextUmowaNumber(kMarch15, 1, true), 5);
    EXPECT_EQ(NextUmowaNumber(QDate(2024, 5, 1), 1, true), 1);
    EXPECT_EQ(NextUmowaNumber(kMarch15, 2, true), 8);
    EXPECT_EQ(NextUmowaNumber(kMarch15, 1, false), 10);
    // A number text is taken only within its company: "2/3/2024" exists for company 1 and not for
    // company 2.
    EXPECT_TRUE(UmowaNumberTaken(QStringLiteral("2/3/2024"), 1, 0));
    EXPECT_FALSE(UmowaNumberTaken(QStringLiteral("2/3/2024"), 2, 0));
}

TEST_F(Umowy, ProtocolCarriesNoNumberAndNoPeriod)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 6, QStringLiteral("6/3/2024"), kMarch15);
    S()->ExecQuery(QStringLiteral("update Umowy set UM_DATAKONIEC='2026-03-14' where UM_INDEX=:p1"), {id});
    // For each protocol kind the row is edited live: the kind is set and ApplyProtocolNumbering
    // runs before Post. The text is prefix_123_20240315, where 123 is the customer number given to
    // AddSubscriber and the date is the day passed in. The number becomes 0, and both dates are
    // cleared even though an end of 2026-03-14 was stored.
    for (const auto& [kind, text] :
         {std::pair{ukPzo, "PZO_123_20240315"}, std::pair{ukInformacja, "INF_123_20240315"}}) {
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Umowy where UM_INDEX=:p1"), {id});
        q->Edit();
        q->FieldByName(col::UM_CZYANEKS)->SetAsInteger(kind);
        ApplyProtocolNumbering(*q, kMarch15);
        q->Post();
        EXPECT_EQ(col("UM_NUMER", id), QStringLiteral("0"));
        EXPECT_EQ(col("UM_NUMERTXT", id), QString::fromLatin1(text));
        EXPECT_EQ(col("UM_DATASTART", id), QString());
        EXPECT_EQ(col("UM_DATAKONIEC", id), QString());
    }
}

TEST_F(Umowy, DefaultPeriodEndsTheDayBeforeTheMonthsAreOver)
{
    // The expected ends agree with stepping back one day and then forward the months. 2024-03-15 →
    // 03-14 → 2026-03-14. 2024-01-31 → 01-30 → February 30 clamped to 2024-02-29.
    EXPECT_EQ(UmowaPeriodEnd(kMarch15, 24), QDate(2026, 3, 14));
    EXPECT_EQ(UmowaPeriodEnd(QDate(2024, 1, 31), 1), QDate(2024, 2, 29));
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1);
    // With UmowaOkres "24" a new row ends 24 months on; with "0" it has no end date. The number is
    // 1 because the table is empty, and the title is the default.
    for (const auto& [setting, end] :
         {std::pair{"24", UmowaPeriodEnd(kMarch15, 24)}, std::pair{"0", QDate()}}) {
        SetGlobal(QStringLiteral("UmowaOkres"), QString::fromLatin1(setting));
        // UM_INDEX=0 opens an empty live query used only to insert into.
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Umowy where UM_INDEX=0"));
        q->Insert();
        FillNewUmowa(*q, u, kMarch15);
        EXPECT_EQ(q->FieldByName(col::UM_DATAKONIEC)->AsDate(), end) << setting;
        EXPECT_EQ(q->FieldByName(col::UM_NUMER)->AsInteger(), 1);
        EXPECT_EQ(q->FieldByName(col::UM_TYTUL)->AsString(),
                  QStringLiteral("O świadczenie usług dostępu do internetu"));
        // Cancel drops the insert, so the second pass again sees an empty table and number 1.
        q->Cancel();
    }
}

TEST_F(Umowy, CarriedOverDocumentIsNotEdited)
{
    // A negative index marks a document carried over by the opening balance. The editor refuses it
    // with this message and returns false.
    EXPECT_FALSE(EditUmowa(-5));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Umowa przeniesiona bilansem otwarcia. Nie możesz jej drukować ani edytować")});
}

TEST_F(Umowy, NewContractIsNumberedAndFrozenFromItsTemplateAtTheSave)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int templ = AddTemplate();
    const QDate today = QDate::currentDate();
    // A contract numbered 1 already exists this month, so the editor must propose 2.
    AddDocument(u, 1, QStringLiteral("1/%1/%2").arg(today.month()).arg(today.year()), today);
    QString shown;
    const bool saved = InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            EXPECT_EQ(f()->windowTitle(), QStringLiteral("Dodawanie nowej umowy"));
            // A new document always builds its text, even once the regenerate box is unticked.
            EXPECT_TRUE(f()->Regenerate());
            f()->CheckRegeneruj->setChecked(false);
            EXPECT_TRUE(f()->Regenerate()) << "a new document always gets its text";
            chooseTemplate(templ);
            EXPECT_EQ(f()->EditTytul->text(), QStringLiteral("Umowa o świadczenie usług"));
            shown = f()->NumberText();
            f()->grab().save(TestOutputDir(QStringLiteral("contracts")) + QStringLiteral("/UmowaDodaj.png"));
            save();
        });
    ASSERT_TRUE(saved);
    // The number shown before the save is the one stored. In the stored text the placeholders
    // ("<#") are all expanded, the number and customer are filled in, and it is a cp1250 RTF
    // document.
    EXPECT_EQ(shown, QStringLiteral("2/%1/%2").arg(today.month()).arg(today.year()));
    const int id = S()->GetQueryValueAsInteger(QStringLiteral("select max(UM_INDEX) from Umowy"));
    EXPECT_EQ(col("UM_NUMERTXT", id), shown);
    EXPECT_EQ(col("UM_OPERATORID", id), QStringLiteral("1"));
    const QString text = col("UM_TRESC", id);
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg1250")));
    EXPECT_TRUE(text.contains(QStringLiteral("Umowa nr ") + shown)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kowalski Jan")));
    EXPECT_FALSE(text.contains(QStringLiteral("<#")));
    EXPECT_TRUE(col("UM_KLIENTTXT", id).contains(QStringLiteral("Piotrkowska")))
        << col("UM_KLIENTTXT", id).toStdString();
    // Recipient and client texts are filled from the same data, and the log line names the new id
    // and customer 123.
    EXPECT_EQ(col("UM_ODBIORCATXT", id), col("UM_KLIENTTXT", id));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS like :p1"),
                                   {QStringLiteral("%Dodanie umowy ID=%1 dla użytkownika nr 123%").arg(id)}));
}

TEST_F(Umowy, CancelledNewContractLeavesNoRow)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    // Cancelling after typing must roll back whatever the editor opened: no Umowy row and no open
    // transaction.
    EXPECT_FALSE(InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            RetypeField(f()->EditOpis, QStringLiteral("do anulowania"));
            QTest::mouseClick(f()->BitBtnAnuluj, Qt::LeftButton);
        }));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Umowy")), 0);
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(Umowy, TemplateButtonOpensTheDictionariesOnTheTemplatesPage)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    int shownPage = -1;
    InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            // The zero-time timer runs inside the modal loop that the button's dialog starts.
            // There it reads the dictionaries window's StartPage and rejects it, so the click
            // returns and the editor can be cancelled.
            QTimer::singleShot(0, [&shownPage] {
                if (auto* d = qobject_cast<TFormDefinicje*>(QApplication::activeModalWidget())) {
                    shownPage = d->StartPage;
                    d->reject();
                }
            });
            QTest::mouseClick(f()->ButtonSzablon, Qt::LeftButton);
            QTest::mouseClick(f()->BitBtnAnuluj, Qt::LeftButton);
        });
    EXPECT_EQ(shownPage, 3);
}

TEST_F(Umowy, TemplateAddedThroughPlusStaysWhenTheContractIsCancelled)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    int offered = -1;
    EXPECT_FALSE(InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            // The dictionaries window writes its new template on the program's session.
            QTimer::singleShot(0, [] {
                if (auto* d = qobject_cast<TFormDefinicje*>(QApplication::activeModalWidget())) {
                    GlobalSession()->ExecQuery(
                        QStringLiteral("insert into Szablony (SZ_RODZAJ, SZ_NAZWA, SZ_TEMAT) values ('U', "
                                       "'Aneks nowy', 'Aneks')"));
                    d->reject();
                }
            });
            QTest::mouseClick(f()->ButtonSzablon, Qt::LeftButton);
            offered = f()->ComboSzablon->findText(QStringLiteral("Aneks nowy"));
            QTest::mouseClick(f()->BitBtnAnuluj, Qt::LeftButton);
        }));
    EXPECT_GE(offered, 1) << "the editor offers the new template at once";
    // The template outlives the cancelled contract: exactly one such row remains, with no Umowy
    // row and no open transaction.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Szablony where SZ_NAZWA='Aneks nowy'")),
              1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Umowy")), 0);
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(Umowy, FailedSaveIsLoggedAsAFailureNotACancel)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 1, QStringLiteral("1/3/2024"), kMarch15);
    // These two triggers make every insert and every update of Umowy fail with SQLSTATE 45000, so
    // both adding and editing fail at the save.
    S()->ExecQuery(QStringLiteral("create trigger UmowyOdmowaI before insert on Umowy for each row "
                                  "signal sqlstate '45000' set message_text = 'zapis odrzucony'"));
    S()->ExecQuery(QStringLiteral("create trigger UmowyOdmowaU before update on Umowy for each row "
                                  "signal sqlstate '45000' set message_text = 'zapis odrzucony'"));
    const struct
    {
        std::function<bool()> open;
        const char* logged;
    } cases[] = {
        {[u] { return AddUmowa(u); }, "Nieudane dodanie umowy dla użytkownika nr 123"},
        {[id] { return EditUmowa(id); }, "Nieudana edycja umowy dla użytkownika nr 123"},
    };
    // The log is emptied for each case. Exactly one log line mentioning "umowy" must remain, and
    // it must name a failed add or edit, not a cancel.
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from Log"));
        EXPECT_FALSE(InModal(f(), c.open, [&] {
            RetypeField(f()->EditOpis, QStringLiteral("zmieniony opis"));
            save();
        }));
        const QStringList log = S()->GetQueryValuesAsList(
            QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1"), {QStringLiteral("%umowy%")});
        ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.logged))) << log[0].toStdString();
    }
}

TEST_F(Umowy, ProtocolSavedFromTheEditorHasTheCustomerAndDateInItsNumber)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    ASSERT_TRUE(InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            // Choosing the PZO kind disables the number and start date, since a protocol has
            // neither, and enables the choice of the contract it belongs to.
            f()->Typ->button(ukPzo)->click();
            EXPECT_FALSE(f()->EditNumer->isEnabled());
            EXPECT_FALSE(f()->DataStart->isEnabled());
            EXPECT_TRUE(f()->ComboDoUmowy->isEnabled());
            save();
        }));
    auto q = S()->OpenQuery(QStringLiteral("select * from Umowy"));
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(col::UM_NUMER)->AsInteger(), 0);
    // A protocol saved today gets number 0 and the text PZO_123_ followed by today as yyyyMMdd,
    // with both dates empty.
    EXPECT_EQ(q->FieldByName(col::UM_NUMERTXT)->AsString(),
              QStringLiteral("PZO_123_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(q->FieldByName(col::UM_DATASTART)->AsString(), QString());
    EXPECT_EQ(q->FieldByName(col::UM_DATAKONIEC)->AsString(), QString());
}

TEST_F(Umowy, FailingSaveIsRolledBackAndShownNeverLeftOpen)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    S()->ExecQuery(QStringLiteral("create trigger UmowyOdmowa before insert on Umowy for each row "
                                  "signal sqlstate '45000' set message_text = 'zapis odrzucony'"));
    // Only the insert is refused. The save must end with no open transaction, no row, and a
    // message that starts with the editor's own wording and carries the server's text.
    EXPECT_FALSE(InModal(
        f(), [u] { return AddUmowa(u); }, [&] { save(); }));
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("Nie udało się zapisać umowy.")))
        << Messages().first().toStdString();
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("zapis odrzucony")));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Umowy")), 0);
}

TEST_F(Umowy, FailingTextWriteKeepsTheOldTextAndTheOldDocument)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int templ = AddTemplate();
    const int id = AddDocument(u, 1, QStringLiteral("1/3/2024"), kMarch15, ukUmowa, templ);
    S()->ExecQuery(
        QStringLiteral("update Umowy set UM_TRESC='stara treść', UM_OPIS='stary opis' where UM_INDEX=:p1"),
        {id});
    // This trigger refuses only an update that changes UM_TRESC, so a description change alone
    // would pass. The old description surviving proves the text and the fields are written in one
    // transaction.
    S()->ExecQuery(
        QStringLiteral("create trigger UmowyTresc before update on Umowy for each row begin if "
                       "NEW.UM_TRESC<>OLD.UM_TRESC then signal sqlstate '45000' set message_text = "
                       "'treść odrzucona'; end if; end"));
    EXPECT_FALSE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            RetypeField(f()->EditOpis, QStringLiteral("nowy opis"));
            // Changing the description makes the editor want to rebuild the text, so the save
            // reaches the refused text write.
            EXPECT_TRUE(f()->Regenerate()) << "a change asks for the text anew";
            save();
        }));
    EXPECT_EQ(col("UM_TRESC", id), QStringLiteral("stara treść"));
    EXPECT_EQ(col("UM_OPIS", id), QStringLiteral("stary opis"));
    EXPECT_FALSE(S()->InTransaction());

    // An expansion that fails writes nothing at all.
    S()->ExecQuery(QStringLiteral("drop trigger UmowyTresc"));
    {
        // Inside a transaction guard the call gets an expander that throws on an empty text. The
        // error must reach the caller, and the stored text must stay "stara treść".
        TTransactionGuard guard(S());
        EXPECT_THROW(UpdateUmowaText(id,
                                     [](int, const QString& t) -> QString {
                                         if (t.isEmpty())
                                             throw EDatabaseError(QStringLiteral("brak zmiennej"));
                                         return t;
                                     }),
                     EDatabaseError);
    }
    EXPECT_EQ(col("UM_TRESC", id), QStringLiteral("stara treść"));
}

TEST_F(Umowy, UnchangedEditWithoutRegenerationKeepsTextAndStoredPrintout)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int templ = AddTemplate();
    const int id = AddDocument(u, 1, QStringLiteral("1/3/2024"), kMarch15, ukUmowa, templ);
    S()->ExecQuery(QStringLiteral("update Umowy set UM_TRESC='zamrożona' where UM_INDEX=:p1"), {id});
    // A MagazynBlob row named "UmowaID<id>" is what HasStoredUmowaPrintout reports for this
    // contract.
    InsertRow(S(), "MagazynBlob", {{"MB_PRIV", 0}, {"MB_NAZWA", QStringLiteral("UmowaID%1").arg(id)}});
    ASSERT_TRUE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            EXPECT_EQ(f()->windowTitle(), QStringLiteral("Edycja umowy"));
            // Opening an unchanged contract does not ask for a new text. Saving it keeps both the
            // frozen text and the stored printout.
            EXPECT_FALSE(f()->Regenerate());
            EXPECT_EQ(f()->NumberText(), QStringLiteral("1/3/2024"));
            save();
        }));
    EXPECT_EQ(col("UM_TRESC", id), QStringLiteral("zamrożona"));
    EXPECT_TRUE(HasStoredUmowaPrintout(id));

    // Regenerated, the stored printout goes.
    ASSERT_TRUE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            // With regeneration ticked, the text is rebuilt from the template as RTF and the
            // stored printout is removed.
            f()->CheckRegeneruj->setChecked(true);
            save();
        }));
    EXPECT_TRUE(col("UM_TRESC", id).startsWith(QStringLiteral("{\\rtf")));
    EXPECT_FALSE(HasStoredUmowaPrintout(id));
}

TEST_F(Umowy, ConclusionInAnotherMonthRenumbers)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    AddDocument(u, 1, QStringLiteral("1/4/2024"), QDate(2024, 4, 3));
    AddDocument(u, 2, QStringLiteral("2/4/2024"), QDate(2024, 4, 4));
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    ASSERT_TRUE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            // April already holds 1 and 2. Moving contract 5/3/2024 to 20 April renumbers it to
            // April's next free number: "3/4/2024".
            f()->DataZawarcia->SetDate(QDate(2024, 4, 20));
            save();
        }));
    EXPECT_EQ(col("UM_NUMERTXT", id), QStringLiteral("3/4/2024"));
    EXPECT_EQ(col("UM_DATAZAWARCIA", id), QStringLiteral("2024-04-20"));
}

// The start date as the operator types it: saved as the day the text names,
// or refused in the field naming it and why, the window left open and the
// contract as it was. An emptied end date (a date with a tick box) is none.
TEST_F(Umowy, TypedStartDateIsSavedAsTheDayItNamesOrRefusedInTheField)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    // Each kTypedDates entry gives the typed text, the ISO date it should read as, and the reason
    // for a refusal. The dates are reset before every pass.
    for (const TTypedDate& c : kTypedDates) {
        SCOPED_TRACE(c.typed);
        S()->ExecQuery(
            QStringLiteral("update Umowy set UM_DATASTART='2024-03-15', UM_DATAKONIEC='2026-03-14' where "
                           "UM_INDEX=:p1"),
            {id});
        TMD::ClearRecorded();
        bool openAfterSave = false;
        InModal(
            f(), [id] { return EditUmowa(id); },
            [&] {
                TDateEdit* start = f()->DataStart->DateEdit();
                start->selectAll();
                QTest::keyClicks(start, QString::fromUtf8(c.typed));
                save();
                openAfterSave = f()->isVisible();
            });
        // A date whose first character is the terminator marks an entry the editor must refuse. In
        // that case the stored start stays 2024-03-15 and the window stays open.
        const bool read = *c.date != 0;
        EXPECT_EQ(col("UM_DATASTART", id), QString::fromLatin1(read ? c.date : "2024-03-15"));
        EXPECT_EQ(openAfterSave, !read);
        if (read) continue;
        const QStringList said = Messages();
        ASSERT_FALSE(said.isEmpty());
        // The refusal names the field "Data początkowa" with the typed text in quotes, followed by
        // the entry's reason.
        EXPECT_TRUE(
            said[0].startsWith(QStringLiteral("Data początkowa: „%1”").arg(QString::fromUtf8(c.typed))))
            << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.reason))) << said[0].toStdString();
    }
    ASSERT_TRUE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            // Clearing the end date's edit stores no date at all, which reads back as empty text.
            f()->DataKoniec->DateEdit()->clear();
            save();
        }));
    EXPECT_EQ(col("UM_DATAKONIEC", id), QString());
}

// A number pasted into the contract's "Numer" that does not read is refused
// naming the field, with the editor open and the other changes typed kept
// (it was saved as number 1); once it reads, all is saved.
TEST_F(Umowy, PastedNumberThatDoesNotReadIsRefusedWithTheEditorOpen)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    // Leaving the field for "Zapisz" made any of them 1 before the save saw it.
    for (const char* typed : {"12a", "7,5", "1O"}) {
        SCOPED_TRACE(typed);
        TMD::ClearRecorded();
        bool openAfterSave = false;
        QWidget* focused = nullptr;
        ASSERT_TRUE(InModal(
            f(), [id] { return EditUmowa(id); },
            [&] {
                // The description is changed together with the bad number, so the final check also
                // shows that the refusal kept the other typed changes.
                f()->EditOpis->setText(QStringLiteral("Światłowód"));
                f()->EditNumer->setText(QString::fromUtf8(typed));
                save();
                openAfterSave = f()->isVisible();
                focused = f()->focusWidget();
                // If the first save already closed the editor, there is no second save; the checks
                // after the loop then report the failure.
                if (!openAfterSave) return;
                f()->EditNumer->setText(QStringLiteral("6"));
                save();
            }));
        EXPECT_TRUE(openAfterSave);
        EXPECT_EQ(focused, f()->EditNumer);
        ASSERT_FALSE(Messages().isEmpty());
        EXPECT_EQ(Messages().first(),
                  QStringLiteral("Numer: „%1” nie jest liczbą całkowitą").arg(QString::fromUtf8(typed)));
        // Only after the number reads as 6 are both the number and the description stored. The row
        // is then put back to 5 with an empty description for the next entry.
        EXPECT_EQ(col("concat(UM_NUMER, '|', UM_OPIS)", id), QStringLiteral("6|Światłowód"));
        S()->ExecQuery(QStringLiteral("update Umowy set UM_NUMER=5, UM_OPIS='' where UM_INDEX=:p1"), {id});
    }
}

// A period button counts the end from the start as typed: a start that is no
// day is refused with its reason and the end stays as it was.
TEST_F(Umowy, PeriodButtonRefusesAStartThatIsNoDay)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    for (const TTypedDate& c : kTypedDates) {
        SCOPED_TRACE(c.typed);
        TMD::ClearRecorded();
        QDate end;
        InModal(
            f(), [id] { return EditUmowa(id); },
            [&] {
                // A far end date is set first, so an unchanged end is easy to see after a refused
                // start.
                f()->DataKoniec->SetDate(QDate(2030, 1, 1));
                TDateEdit* start = f()->DataStart->DateEdit();
                start->setFocus();
                start->selectAll();
                QTest::keyClicks(start, QString::fromUtf8(c.typed));
                // This button counts twelve months: a start of 2024-03-15 gives an end of
                // 2024-03-14 plus 12 months, which is 2025-03-14.
                f()->Okres[1]->click();
                end = f()->DataKoniec->Date();
                // The editor is rejected, so nothing is saved; only the end shown in the field
                // matters.
                f()->reject();
            });
        if (*c.date) {
            EXPECT_EQ(end,
                      QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate).addDays(-1).addMonths(12));
            continue;
        }
        EXPECT_EQ(end, QDate(2030, 1, 1)) << "the end from a day the field no longer shows";
        const QStringList said = Messages();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.reason))) << said[0].toStdString();
    }
}

TEST_F(Umowy, DeleteAsksAndTakesTheStoredPrintoutWithIt)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 1, QStringLiteral("1/3/2024"), kMarch15);
    InsertRow(S(), "MagazynBlob", {{"MB_PRIV", 0}, {"MB_NAZWA", QStringLiteral("UmowaID%1").arg(id)}});
    // Answering No keeps the row and makes DeleteUmowa return false. The recorded question has
    // exactly this wording.
    m_answer = mrNo;
    EXPECT_FALSE(DeleteUmowa(id));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Czy usunąć wybrnaną umowę?")});
    m_answer = mrYes;
    // Answering Yes removes the row and the stored printout named after its index.
    EXPECT_TRUE(DeleteUmowa(id));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Umowy")), 0);
    EXPECT_FALSE(HasStoredUmowaPrintout(id));
}

TEST_F(Umowy, SearchMatchesApostropheAndPercentLiterally)
{
    const int obrien = AddSubscriber(QStringLiteral("O'Brien"), QStringLiteral("Sean"), 1);
    const int oxbrien = AddSubscriber(QStringLiteral("OxBrien"), QStringLiteral("Sean"), 2);
    const int fifty = AddSubscriber(QStringLiteral("Rabat 50%"), QStringLiteral("Firma"), 3);
    const int five = AddSubscriber(QStringLiteral("Rabat 500"), QStringLiteral("Firma"), 4);
    for (int u : {obrien, oxbrien, fifty, five})
        AddDocument(u, u, QStringLiteral("%1/3/2024").arg(u), kMarch15);
    // The WHERE text is built from the filter and its values are put into args. The query then
    // runs with those arguments bound.
    const auto found = [this](const QString& text) {
        TUmowyListFilter filter;
        filter.SearchText = text;
        TArgs args;
        const QString where = UmowyListWhere(filter, args);
        return S()->GetQueryValuesAsList(QStringLiteral("select UM_User from vUmowyLista ") + where, args);
    };
    // The apostrophe matches as itself. "50%" finds only "Rabat 50%" and not "Rabat 500". "_" does
    // not stand for any character, so "OxBrien" is not found. The text built to close a quote and
    // add "or 1=1" matches nothing.
    EXPECT_EQ(found(QStringLiteral("O'Brien")), QStringList{QStringLiteral("O'Brien Sean")});
    EXPECT_EQ(found(QStringLiteral("50%")), QStringList{QStringLiteral("Rabat 50% Firma")});
    EXPECT_EQ(found(QStringLiteral("O_Brien")), QStringList());
    EXPECT_EQ(found(QStringLiteral("') or (1=1")), QStringList());
}

TEST_F(Umowy, ListSwallowsTheApostropheAndFindsDocumentsEndingToday)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const QDate today = QDate::currentDate();
    // "ending" ends today and "later" ends in two days. Both were concluded within the default
    // range; the third one, five years back, is outside it.
    const int ending = AddDocument(u, 1, QStringLiteral("1/x"), today.addDays(-10));
    const int later = AddDocument(u, 2, QStringLiteral("2/x"), today.addDays(-9));
    AddDocument(u, 3, QStringLiteral("3/x"), today.addYears(-5));
    S()->ExecQuery(QStringLiteral("update Umowy set UM_DATAKONIEC=CURDATE() where UM_INDEX=:p1"), {ending});
    S()->ExecQuery(
        QStringLiteral("update Umowy set UM_DATAKONIEC=CURDATE() + interval 2 day where UM_INDEX=:p1"),
        {later});
    TFormUmowyLista* list = FormUmowyLista();
    list->show();
    EXPECT_EQ(list->Query->RecordCount(), 2) << "the default range covers three years back";
    // An apostrophe typed into the search field, or pressed on the grid, never reaches the search
    // text.
    QTest::keyClicks(list->EditSzukaj, QStringLiteral("'"));
    QTest::keyClick(list->Grid, '\'');
    EXPECT_EQ(list->EditSzukaj->text(), QString());
    // With zero days ahead and "ending" ticked, only the contract ending today remains, and the
    // count label says so.
    list->SpinDni->setValue(0);
    list->CheckKonczace->setChecked(true);
    EXPECT_EQ(list->Query->RecordCount(), 1);
    EXPECT_EQ(list->CurrentKey(), ending);
    EXPECT_EQ(list->LabelIlosc->text(), QStringLiteral("Umów: 1"));
    list->grab().save(TestOutputDir(QStringLiteral("contracts")) + QStringLiteral("/UmowyLista.png"));
    list->CheckKonczace->setChecked(false);
    list->hide();
    // Hiding the list closes its query.
    EXPECT_FALSE(list->Query->Active());
}

TEST_F(Umowy, AllButtonHandsTheListedSubscribersWithAnAddressToTheMailComposer)
{
    const QDate today = QDate::currentDate();
    const int withMail = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1, 1,
                                       QStringLiteral("jan@orlix.test"));
    const int withoutMail = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 2);
    AddDocument(withMail, 1, QStringLiteral("1/x"), today.addDays(-10));
    AddDocument(withoutMail, 2, QStringLiteral("2/x"), today.addDays(-9));
    // While mail is alive, the compose-e-mail hook records each request instead of opening a
    // composer.
    RecordedRequests<TEmailRequest> mail(ProgramHooks().composeEmail);

    TFormUmowyLista* list = FormUmowyLista();
    list->show();
    ASSERT_EQ(list->Query->RecordCount(), 2);
    QPushButton* all = nullptr;
    // The "send to all" button has no name to find it by, so it is found by its tooltip.
    for (QPushButton* b : list->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("Wyślij wiadomość do wszystkich")) all = b;
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all, Qt::LeftButton);
    list->hide();

    ASSERT_EQ(mail.Asked.size(), 1u);
    const TEmailRequest& r = mail.Asked[0];
    EXPECT_TRUE(r.BulkMode);
    EXPECT_EQ(r.BulkDescription,
              QStringLiteral("Użytkownicy widoczni na liście umów ze znanym adresem email"));
    // The request is a bulk one. Its count and list queries, run with its arguments, must give
    // only the subscriber who has an address.
    EXPECT_EQ(S()->GetQueryValueAsInteger(r.BulkCountSql, r.BulkArgs), 1);
    EXPECT_EQ(S()->GetQueryValuesAsList(r.BulkListSql, r.BulkArgs), QStringList{QString::number(withMail)});
}

// Two workstations add a contract at once: the other one saves the number
// this editor shows while it is open; this save takes the next free number of
// the company and period and says so. A free number typed by hand is kept.
TEST_F(Umowy, TwoWorkstationsNeverSaveOneContractNumberTwice)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const QDate today = QDate::currentDate();
    const auto text = [&](int n) {
        return QStringLiteral("%1/%2/%3").arg(n).arg(today.month()).arg(today.year());
    };
    const struct
    {
        const char* rule;
        const char* typed;
        int saved;
    } cases[] = {
        {"the other contract is saved meanwhile", nullptr, 2},
        {"a free number typed by hand", "9", 9},
    };
    // Case one: the editor shows 1, the other workstation saves 1 meanwhile, and this save takes 2
    // and reports 1 replaced by 2. Case two: 9 is typed, the other saves 1, and 9 is kept with no
    // message.
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from Umowy"));
        TMD::ClearRecorded();
        // The other workstation is made fresh in each case; its session is used as a second
        // connection to the same database.
        TOtherWorkstation other(QStringLiteral("umother"), DatabaseName());
        QString shown;
        ASSERT_TRUE(InModal(
            f(), [u] { return AddUmowa(u); },
            [&] {
                if (c.typed) f()->EditNumer->setText(QString::fromLatin1(c.typed));
                shown = f()->NumberText();
                other.session->ExecQuery(
                    QStringLiteral("insert into Umowy set UM_INDEXUSER=:p1, UM_NUMER=1, UM_NUMERTXT=:p2, "
                                   "UM_DATAZAWARCIA=CURDATE(), UM_PODMIOT=1, UM_CZYANEKS=0"),
                    {u, text(1)});
                save();
            }))
            << c.rule;
        EXPECT_EQ(shown, text(c.typed ? 9 : 1)) << c.rule;
        EXPECT_EQ(
            S()->GetQueryValueAsString(QStringLiteral("select UM_NUMERTXT from Umowy order by UM_INDEX desc "
                                                      "limit 1")),
            text(c.saved))
            << c.rule;
        // A message is expected only when the saved text differs from the one shown. The last
        // check is that no number text is stored twice.
        const bool told = c.saved != (c.typed ? 9 : 1);
        EXPECT_EQ(Messages().contains(NumberReplacedMessage({text(1), text(c.saved)})), told)
            << c.rule << ": " << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(
            S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from (select UM_NUMERTXT from Umowy "
                                                       "group by UM_NUMERTXT having count(*)>1) d")),
            0)
            << c.rule;
    }
}

// Two stored contracts share "7/3/2024" (allowed, and found in imported
// databases): saving one unchanged keeps its number without a word; a number
// the operator changed to a taken one still gets the next free one.
TEST_F(Umowy, AnEditKeepsAStoredNumberItSharesAndSettlesOnlyAChangedOne)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int first = AddDocument(u, 7, QStringLiteral("7/3/2024"), kMarch15);
    // Two rows share "7/3/2024" and a third holds 8, so March's highest number is 8.
    AddDocument(u, 7, QStringLiteral("7/3/2024"), kMarch15);
    AddDocument(u, 8, QStringLiteral("8/3/2024"), kMarch15);
    const struct
    {
        const char* rule;
        const char* typed;
        const char* saved;
        const char* told; // the number named as taken, none when nothing is said
    } cases[] = {
        {"saved unchanged", nullptr, "7/3/2024", nullptr},
        {"changed to the number another contract has", "8", "9/3/2024", "8/3/2024"},
    };
    // Case one: the first contract saved unchanged keeps its shared 7 with no message. Case two: 8
    // is typed, but a third contract holds it, so the save stores the next free "9/3/2024" and
    // names 8/3/2024 as taken. The first row is reset to 7 before each case.
    for (const auto& c : cases) {
        S()->ExecQuery(
            QStringLiteral("update Umowy set UM_NUMER=7, UM_NUMERTXT='7/3/2024' where UM_INDEX=:p1"),
            {first});
        TMD::ClearRecorded();
        ASSERT_TRUE(InModal(
            f(), [first] { return EditUmowa(first); },
            [&] {
                if (c.typed) f()->EditNumer->setText(QString::fromLatin1(c.typed));
                save();
            }))
            << c.rule;
        EXPECT_EQ(col("UM_NUMERTXT", first), QString::fromLatin1(c.saved)) << c.rule;
        const QStringList replaced =
            Messages().filter(QStringLiteral("został w międzyczasie nadany na innym stanowisku"));
        EXPECT_EQ(replaced, c.told ? QStringList{NumberReplacedMessage(
                                         {QString::fromLatin1(c.told), QString::fromLatin1(c.saved)})}
                                   : QStringList{})
            << c.rule;
    }
}

// The company's contract numbering as another workstation meets it: free
// while "the number was replaced" waits; held past the wait, this save is
// refused, the editor opens again with what was typed, and the next "Zapisz"
// stores it.
TEST_F(Umowy, NoNumberingLockWaitsWithAMessageAndABusyOneKeepsTheEditorOpen)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const QDate today = QDate::currentDate();
    const QString taken = QStringLiteral("1/%1/%2").arg(today.month()).arg(today.year());
    TOtherWorkstation other(QStringLiteral("umlock"), DatabaseName());
    // The lock name joins the other session's database lock prefix and the numbering lock of
    // company 1. The probe tries GET_LOCK with no wait and releases at once, returning 1 only when
    // nobody holds the lock.
    const QString name = DatabaseLockPrefix(other.session.get()) + QLatin1Char('.') + UmowaNumberingLock(1);
    const auto otherGetsLock = [&] {
        const int got =
            other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name});
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
        return got;
    };
    const int wait = NumberingLockWaitSeconds;
    // A one-second wait keeps the held-lock case short; the scope guard restores the old value.
    NumberingLockWaitSeconds = 1;
    const auto restore = qScopeGuard([wait] { NumberingLockWaitSeconds = wait; });
    QStringList said;
    std::optional<int> lockWhileReplacedShown;
    // Every message shown is recorded and answered 0. When the replaced-number message appears,
    // the probe shows whether this save still holds the lock. Any other message makes the other
    // workstation release the lock it holds in the second part.
    TMD::SetTestHook([&](const TMD::Shown& m) {
        said << m.text;
        if (m.text.contains(QStringLiteral("został w międzyczasie nadany")))
            lockWhileReplacedShown = otherGetsLock();
        else // the other workstation is done with its number while this one reads
            other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
        return 0;
    });
    // When the test ends, the guard restores the fixture's hook, which answers with m_answer.
    const auto fixtureHook =
        qScopeGuard([this] { TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; }); });

    // The replaced number's message.
    ASSERT_TRUE(InModal(
        f(), [u] { return AddUmowa(u); },
        [&] {
            other.session->ExecQuery(
                QStringLiteral("insert into Umowy set UM_INDEXUSER=:p1, UM_NUMER=1, UM_NUMERTXT=:p2, "
                               "UM_DATAZAWARCIA=CURDATE(), UM_PODMIOT=1, UM_CZYANEKS=0"),
                {u, taken});
            save();
        }));
    ASSERT_TRUE(lockWhileReplacedShown.has_value()) << said.join(QLatin1Char('|')).toStdString();
    // The lock must be free while the replaced-number message waits, so the save has given it up
    // before asking.
    EXPECT_EQ(*lockWhileReplacedShown, 1);

    // The numbering held elsewhere.
    said.clear();
    // Now the other workstation takes the lock and keeps it past the one-second wait.
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name}), 1);
    QString remarksAtSecondShow;
    bool saved = false;
    // The editor is shown twice. The first save cannot get the lock and is refused with a message,
    // and the hook's release then frees the lock. The editor reopens with the remark still typed,
    // and the second save stores it once.
    const int shows = AnswerEachShowing([this] { return f(); },
                                        {[&] {
                                             f()->EditUwagi->setText(QStringLiteral("podpisana w biurze"));
                                             save();
                                         },
                                         [&] {
                                             remarksAtSecondShow = f()->EditUwagi->text();
                                             save();
                                         }},
                                        [&] { saved = AddUmowa(u); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(remarksAtSecondShow, QStringLiteral("podpisana w biurze"));
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Nie można pobrać kolejnego numeru dokumentu")))
        << said.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Umowy where UM_UWAGI='podpisana w biurze'")),
              1);
}

// The signed paper carries the number: a stored contract, annex or protocol
// opened and saved unchanged after the numbering period, the mask or the
// company in the number changed keeps its number, and nothing is said.
TEST_F(Umowy, AStoredNumberOpenedAndSavedUnchangedStaysWhateverTheNumberingBecame)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const struct
    {
        const char* document;
        int number;
        const char* text;
        QDate concluded;
        int kind;
    } documents[] = {{"a contract of March", 7, "7/3/2024", kMarch15, ukUmowa},
                     {"a contract of April with the same number", 7, "7/4/2024", QDate(2024, 4, 3), ukUmowa},
                     {"an annex", 8, "8/3/2024", kMarch15, ukAneks},
                     {"a protocol made on another day", 0, "PZO_123_20240315", kMarch15, ukPzo},
                     {"an information", 0, "INF_123_20240315", kMarch15, ukInformacja}};
    const struct
    {
        const char* change;
        const char* key;
        const char* value;
    } changes[] = {{"yearly numbering", "NumeracjaMiesieczna", "0"},
                   {"a mask", "MaskaUmowaPoczatek", "UM/"},
                   {"the company in the number", "SkrotFirmyWNumeracji", "1"}};
    std::vector<int> ids;
    for (const auto& d : documents)
        ids.push_back(AddDocument(u, d.number, QString::fromLatin1(d.text), d.concluded, d.kind));
    // For each change, the settings go back to monthly numbering with no mask and no company, and
    // then one change is applied. Each stored document is opened and saved unchanged and must keep
    // its text with no replaced-number message.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("1"));
        SetGlobal(QStringLiteral("MaskaUmowaPoczatek"), QString());
        SetGlobal(QStringLiteral("SkrotFirmyWNumeracji"), QStringLiteral("0"));
        SetGlobal(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        for (size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(documents[i].document);
            const int id = ids[i];
            TMD::ClearRecorded();
            ASSERT_TRUE(InModal(
                f(), [id] { return EditUmowa(id); },
                [&] {
                    // Only contracts and annexes show their stored number in the editor; protocols
                    // and information documents have no number field to compare.
                    if (documents[i].kind == ukUmowa || documents[i].kind == ukAneks) {
                        EXPECT_EQ(f()->NumberText(), QString::fromLatin1(documents[i].text));
                    }
                    save();
                }));
            EXPECT_EQ(col("UM_NUMERTXT", id), QString::fromLatin1(documents[i].text));
            EXPECT_EQ(Messages().filter(QStringLiteral("został w międzyczasie nadany")), QStringList{});
        }
    }
    // A number the operator types is built by the numbering of the day.
    SetGlobal(QStringLiteral("SkrotFirmyWNumeracji"), QStringLiteral("0"));
    SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("0"));
    // With yearly numbering and no company, a number typed by hand is rebuilt by today's settings:
    // 9 becomes "9/2024".
    ASSERT_TRUE(InModal(
        f(), [&] { return EditUmowa(ids[0]); },
        [&] {
            f()->EditNumer->setText(QStringLiteral("9"));
            save();
        }));
    EXPECT_EQ(col("UM_NUMERTXT", ids[0]), QStringLiteral("9/2024"));
}

// The conclusion date moved while the contract is open: to another month of a
// yearly numbering's year, or out of its month and back, the contract keeps
// the number it was signed with; moved into another period for good, it is
// numbered there.
TEST_F(Umowy, AConclusionDateMovedWithinItsPeriodKeepsTheStoredNumber)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const struct
    {
        const char* numbering;
        const char* monthly;
        const char* stored;
        std::vector<QDate> moves;
        const char* saved;
    } cases[] = {
        {"monthly, to April and back", "1", "7/3/2024", {QDate(2024, 4, 2), QDate(2024, 3, 20)}, "7/3/2024"},
        {"yearly, to April", "0", "7/2024", {QDate(2024, 4, 2)}, "7/2024"},
        {"yearly, to 2025 and back", "0", "7/2024", {QDate(2025, 1, 2), QDate(2024, 6, 1)}, "7/2024"},
        {"yearly, to 2025", "0", "7/2024", {QDate(2025, 1, 2)}, "1/2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbering);
        SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QString::fromLatin1(c.monthly));
        S()->ExecQuery(QStringLiteral("delete from Umowy"));
        // Another contract is put in the same period by turning the stored text's first character
        // into 6 ("7/3/2024" → "6/3/2024", "7/2024" → "6/2024").
        AddDocument(u, 6, QString::fromLatin1(c.stored).replace(0, 1, QLatin1Char('6')), kMarch15);
        const int id = AddDocument(u, 7, QString::fromLatin1(c.stored), kMarch15);
        ASSERT_TRUE(InModal(
            f(), [id] { return EditUmowa(id); },
            [&] {
                // Moves that end inside the original period keep the stored text. Only a move into
                // 2025 under yearly numbering renumbers, and 2025 is empty, so the result is
                // "1/2025".
                for (const QDate& m : c.moves)
                    f()->DataZawarcia->SetDate(m);
                save();
            }));
        EXPECT_EQ(col("UM_NUMERTXT", id), QString::fromLatin1(c.saved));
    }
}

// A number typed with blanks or leading zeros is the number the row keeps
// (" 7", "007" are 7): its number text spells it so, and a number another
// contract holds is found taken and replaced as "7" is, never saved as a
// second number 7 under the text " 7/3/2024" or "007/3/2024".
TEST_F(Umowy, ANumberTypedWithBlanksOrZerosIsSpelledAsStoredAndFoundTaken)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    AddDocument(u, 7, QStringLiteral("7/3/2024"), kMarch15);
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    for (const char* typed : {"7", " 7", "7 ", "007", "8 ", "008"}) {
        SCOPED_TRACE(typed);
        S()->ExecQuery(
            QStringLiteral("update Umowy set UM_NUMER=5, UM_NUMERTXT='5/3/2024' where UM_INDEX=:p1"), {id});
        ASSERT_TRUE(InModal(
            f(), [id] { return EditUmowa(id); },
            [&] {
                // Focus enters and leaves the number field before the save, so the field's own
                // handling runs as it does when the operator tabs away.
                f()->EditNumer->setFocus();
                f()->EditNumer->setText(QString::fromUtf8(typed));
                f()->EditOpis->setFocus();
                save();
            }));
        // " 7", "7 " and "007" read as 7, which is taken, so they end as 8. "8 " and "008" read as
        // a free 8. Either way the text is spelled from the stored number, "8/3/2024".
        const int number = col("UM_NUMER", id).toInt();
        EXPECT_EQ(number, 8) << "7 is taken: the next free number";
        EXPECT_EQ(col("UM_NUMERTXT", id), QStringLiteral("%1/3/2024").arg(number));
    }
}

// A company setting the program refuses ("Limit kwoty kontraktów" stored as
// "1O") is told when the contract editor opens, and the editor still shows
// the contract it opened on: "Zapisz" writes nothing of the contract shown
// before it (its dates and number went into this one).
TEST_F(Umowy, ARefusedCompanySettingStillLoadsTheContractOpened)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int first = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    const int second = AddDocument(u, 6, QStringLiteral("6/1/2025"), QDate(2025, 1, 10));
    S()->ExecQuery(QStringLiteral("update Umowy set UM_OPIS='druga' where UM_INDEX=:p1"), {second});
    // The editor is first opened on one contract and closed, so the next opening follows one that
    // held different data.
    InModal(
        f(), [first] { return EditUmowa(first); }, [&] { f()->reject(); });
    SetGlobal(QStringLiteral("LimitKwoty"), QStringLiteral("1O"));
    // The company id is set to 0 before the second contract is opened, with the refused "1O"
    // stored as the limit setting.
    CurrentPodmiotId = 0;
    TMD::ClearRecorded();
    InModal(
        f(), [second] { return EditUmowa(second); },
        [&] {
            EXPECT_EQ(f()->EditNumer->text(), QStringLiteral("6"));
            EXPECT_EQ(f()->EditOpis->text(), QStringLiteral("druga"));
            f()->EditUwagi->setText(QStringLiteral("uwaga"));
            save();
            if (f()->isVisible()) f()->reject();
        });
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("Limit kwoty kontraktów: '1O'")))
        << Messages().join(u'|').toStdString();
    // The second row keeps its own number, text, date and description and gains only the remark,
    // with none of the first contract's values.
    EXPECT_EQ(col("concat_ws('|', UM_NUMER, UM_NUMERTXT, UM_DATAZAWARCIA, UM_OPIS, UM_UWAGI)", second),
              QStringLiteral("6|6/1/2025|2025-01-10|druga|uwaga"));
}

// While the contract editor shows a refused number another workstation
// saves a contract numbered 8; the operator mends the number to 8 and saves:
// the number is found taken under the numbering lock and replaced, never
// saved twice.
TEST_F(Umowy, ANumberMendedAfterARefusalIsStillCheckedAgainstAnotherWorkstation)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
    const int id = AddDocument(u, 5, QStringLiteral("5/3/2024"), kMarch15);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    TMD::ClearRecorded();
    ASSERT_TRUE(InModal(
        f(), [id] { return EditUmowa(id); },
        [&] {
            // "8a" is refused first, and the editor stays open with the number in it.
            f()->EditNumer->setText(QStringLiteral("8a"));
            save();
            EXPECT_TRUE(f()->isVisible());
            // While the refusal is shown, the other workstation saves number 8 in the same company
            // and month.
            other.session->ExecQuery(
                QStringLiteral("insert into Umowy set UM_INDEXUSER=:p1, UM_NUMER=8, UM_NUMERTXT='8/3/2024', "
                               "UM_DATAZAWARCIA='2024-03-15', UM_PODMIOT=1"),
                {u});
            f()->EditNumer->setText(QStringLiteral("8"));
            save();
        }));
    EXPECT_EQ(Messages().value(0), QStringLiteral("Numer: „8a” nie jest liczbą całkowitą"));
    // The mended 8 is found taken when saved, so the contract becomes 9/3/2024 and exactly one row
    // keeps number 8.
    EXPECT_EQ(col("concat(UM_NUMER, '|', UM_NUMERTXT)", id), QStringLiteral("9|9/3/2024"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Umowy where UM_NUMER=8")), 1);
}
