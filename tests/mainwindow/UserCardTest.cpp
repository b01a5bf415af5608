// The subscriber card on a fresh database: what it shows, how it follows the
// main grid, what it releases when hidden, its links, menu commands and layout.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DefinicjeGrid.h"
#include "core/forms/GripPanel.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedLabel.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/TauronBsa.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserDanePodstawowe.h"
#include "output/ReportForm.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/forms/PismoDoUzytkownikow.h"
#include "printouts/forms/PodgladRaportu.h"
#include "printouts/forms/WyslijEmail.h"
#include "printouts/forms/WyslijSms.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"
#include "tests/support/UrlRecorder.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <utility>

namespace {

using Columns = std::vector<std::pair<const char*, TArg>>;

} // namespace

// Exercises the subscriber card form against an upgraded schema holding three subscribers: a fully
// filled private one, a company in arrears with one device, and an almost empty one. SetUp sets
// the operator, workstation id and temporary export folders, clears the device-sort globals,
// installs a message hook that records each text and answers with m_answer, and opens the main
// grid query the card follows. Tests show the card through showCard, read fields through shown and
// compare with the vUserdb view through viewText. Standalone tests cover the pure label, URL and
// timing rules, and PrintoutMailTest drives EmailPrintout with injected print and send callbacks.
class UserCardTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        // The temporary directory must exist before the export and archive paths are built inside
        // it.
        ASSERT_TRUE(m_dir.isValid());
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorId = 7;
        OperatorRightsLevel = 1;
        // Layout settings are stored per workstation and operator, so a fixed id gives them a
        // known key (see the layout test).
        HostId = QStringLiteral("aa-bb-cc-dd-ee-ff");
        ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
        ArchiveFolder = m_dir.path() + QStringLiteral("/archiwum/");
        // Only the export folder is created here; the PDF commands write into it.
        QDir().mkpath(ExportFolder);
        // The device-grid sort settings are globals shared by every card, so each test starts
        // without a stored sort.
        CardDeviceSortFields = {};
        CardDeviceSortOrder = 0;
        // The hook reads m_answer at each message, so a test can switch between OK, Cancel, Yes
        // and No between commands.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();

        // The first subscriber fills every field the display tests read: address, tax number,
        // e-mail, phone, messenger number, coordinates and TERYT codes, with invoicing 1, own
        // printout kind 0 and a zero balance.
        m_u1 = addUser({{"U_NRKLIENTA", 1001},
                        {"U_NAZWISKO", "Kowalski"},
                        {"U_IMIE", "Jan"},
                        {"U_ADR_ULICA", "Lipowa"},
                        {"U_ADR_NRDOMU", "12"},
                        {"U_ADR_KOD", "00-950"},
                        {"U_ADR_MIEJSCOWOSC", "Warszawa"},
                        {"U_NIP", "5260250274"},
                        {"U_EMAIL", "jan@example.com"},
                        {"U_TEL1", "601202303"},
                        {"U_NRGG", "123456"},
                        {"U_AUTOMATYCZNEFAKTURY", 1},
                        {"U_RODZAJWYDRUKUFV", 0},
                        {"U_SALDO", 0},
                        {"U_CZYFIRMA", 0},
                        {"U_CZYPOMINNADRUKIBOK", 1},
                        {"U_USL_INTERNET", 1},
                        {"U_USL_TV", 0},
                        {"U_GEOLOK_SZEROKOSC", "52.2297"},
                        {"U_GEOLOK_DLUGOSC", "21.0122"},
                        {"U_TER_JST", "1465011"},
                        {"U_TER_SYM", "0918123"},
                        {"U_TER_SYM_UL", "12345"},
                        {"U_ZMIENNATXT2", "wartość 2"}});
        // The second is a company with balance -45.50, invoicing kind 3 and printout kind 2, both
        // services on; it is the only one given a device row.
        m_u2 = addUser({{"U_NRKLIENTA", 1002},
                        {"U_NAZWISKO", "Nowak"},
                        {"U_IMIE", "Anna"},
                        {"U_ADR_MIEJSCOWOSC", "Kraków"},
                        {"U_AUTOMATYCZNEFAKTURY", 3},
                        {"U_RODZAJWYDRUKUFV", 2},
                        {"U_SALDO", "-45.50"},
                        {"U_CZYFIRMA", 1},
                        {"U_USL_INTERNET", 1},
                        {"U_USL_TV", 1}});
        // The third has only a number and a name, so it has no device and no TERYT codes, and as
        // the last row by U_INDEX it is where the navigator's Last lands.
        m_u3 = addUser({{"U_NRKLIENTA", 1003}, {"U_NAZWISKO", "Wiśniewska"}, {"U_IMIE", "Ewa"}});
        // This device is what the card's device grid lists while the card is on the second
        // subscriber.
        S()->ExecQuery(QStringLiteral("insert into Mac set M_INDEXUSER=:p1, M_IP=:p2, M_MAC=:p3"),
                       {m_u2, QStringLiteral("10.0.0.2"), QStringLiteral("00:11:22:33:44:55")});

        // The main grid is ordered by U_INDEX, so the three subscribers lie in insertion order for
        // the navigator tests.
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        // The card is created but not shown; each test picks its subscriber through showCard.
        m_card = std::make_unique<TFormUser>();
    }
    void TearDown() override
    {
        // The card is destroyed first, while the data module whose queries it links to (see the
        // master-source checks) is still alive.
        m_card.reset();
        // The hiding test sets this hook with a lambda that captures its local string, so it must
        // not survive the test.
        MainWindowHooks().ordersListCaptionChanged = nullptr;
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        OperatorRightsLevel = 1;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }

    int addUser(const Columns& columns) { return InsertRow(S(), "Userdb", columns); }
    // UserIndex must be set before show, since the card loads its subscriber when shown;
    // processEvents lets that loading finish.
    void showCard(int userIndex)
    {
        m_card->UserIndex = userIndex;
        m_card->show();
        QApplication::processEvents();
    }
    // Returns what the basic-data page displays for a field, formatted as the operator sees it,
    // such as the balance with its currency.
    QString shown(const char* field) const
    {
        return m_card->DanePodstawowe->Text(QLatin1String(field))->text();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // Reads a column straight from the vUserdb view, so computed columns such as the joined
    // address can be compared with what the card shows.
    QString viewText(const char* column, int userIndex)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from vUserdb where U_INDEX=:p1").arg(QLatin1String(column)),
            {userIndex});
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    int m_u1 = 0, m_u2 = 0, m_u3 = 0;
    // Tests change this before a question and set it back to OK for later commands.
    int m_answer = mrOk;
};

TEST_F(UserCardTest, ShowsTheSubscribersBasicData)
{
    // One note makes the notes tab caption carry a count of 1.
    S()->ExecQuery(QStringLiteral("insert into UserUwagi set UU_INDEXUSER=:p1, UU_TRESC=:p2"),
                   {m_u1, QStringLiteral("Dzwonić po 16")});
    showCard(m_u1);
    EXPECT_EQ(m_card->windowTitle(), QStringLiteral("Karta użytkownika"));
    EXPECT_EQ(m_card->LabelUzytkownik->Caption(), QStringLiteral("Kowalski Jan"));
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Kowalski"));
    EXPECT_EQ(shown("U_IMIE"), QStringLiteral("Jan"));
    EXPECT_EQ(shown("U_NRKLIENTA"), QStringLiteral("1001"));
    // The internal index is displayed too and equals the id InsertRow returned.
    EXPECT_EQ(shown("U_INDEX"), QString::number(m_u1));
    EXPECT_EQ(shown("U_NIP"), QStringLiteral("5260250274"));
    EXPECT_EQ(shown("U_EMAIL"), QStringLiteral("jan@example.com"));
    // The address is a view column, so the expected text comes from the view; the contains check
    // confirms the street is part of it.
    EXPECT_EQ(shown("vU_ADR_Adres"), viewText("vU_ADR_Adres", m_u1));
    EXPECT_TRUE(shown("vU_ADR_Adres").contains(QStringLiteral("Lipowa")));
    // The balance has two decimals, a decimal comma and the currency.
    EXPECT_EQ(shown("U_SALDO"), QStringLiteral("0,00 zł"));

    const auto* page = m_card->DanePodstawowe;
    // Invoicing kind 1 reads as invoice, the same text AutoInvoicingText(1) gives.
    EXPECT_EQ(page->LabelNaliczanie->text(), QStringLiteral("faktura"));
    EXPECT_EQ(page->LabelWydruk->text(), QStringLiteral("z drukiem przelewu")); // global default 1
    EXPECT_EQ(page->LabelFirma->text(), QStringLiteral("OSOBA FIZYCZNA"));
    EXPECT_EQ(page->GroupAutoryzacja->title(), QStringLiteral("Autoryzacja (bez drukowania)"));
    EXPECT_EQ(page->LabelInnaLokalizacja->text(), QStringLiteral("NIE"));
    // A balance of exactly 0 is green.
    EXPECT_EQ(page->Text(QStringLiteral("U_SALDO"))->palette().color(QPalette::WindowText),
              QColor(Qt::darkGreen));
    // Only the internet panel shows, because U_USL_TV is 0 for this subscriber.
    EXPECT_FALSE(page->PanelInt->isHidden());
    EXPECT_TRUE(page->PanelTv->isHidden());

    // Collects the tab captions in order; the notes caption is padded with spaces and carries the
    // note count.
    const QStringList tabs = [&] {
        QStringList t;
        for (int i = 0; i < m_card->PageControl1->count(); ++i)
            t << m_card->PageControl1->tabText(i);
        return t;
    }();
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Dane podstawowe"), QStringLiteral("Abonament i wpłaty"),
                                 QStringLiteral(" Notatki (1) "), QStringLiteral("Płatności masowe"),
                                 QStringLiteral("Zlecenia serwisowe"), QStringLiteral("Umowy, aneksy i PZO"),
                                 QStringLiteral("Historia urządzeń"), QStringLiteral("Historia wpłat")}));
    // Index 1 is the second variable: with no stored caption it shows the default description, and
    // its value is U_ZMIENNATXT2.
    EXPECT_EQ(m_card->Pages.ZmiennaOpis[1]->text(), QStringLiteral("Opis zmiennej 2"));
    EXPECT_EQ(m_card->Pages.Zmienna[1]->text(), QStringLiteral("wartość 2"));
    // Loading the card must raise no message box; the joined texts name any that did.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(UserCardTest, DerivedLabelsOfACompanyInArrears)
{
    // Writing with operator 0 sets global values: printout kind 2, and a caption for the second
    // variable that must replace its default.
    WriteIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 2);
    WriteIniString(0, QStringLiteral("ZmiennaTxtOpis2"), QStringLiteral("Numer lokalu"));
    showCard(m_u2);
    const auto* page = m_card->DanePodstawowe;
    // Invoicing kind 3 gives the two-line text, as AutoInvoicingText(3) does.
    EXPECT_EQ(page->LabelNaliczanie->text(), QStringLiteral("polecenie zapłaty+\nfaktura z PM"));
    EXPECT_EQ(page->LabelWydruk->text(), QStringLiteral("bez nadruku"));
    EXPECT_EQ(page->LabelFirma->text(), QStringLiteral("FIRMA"));
    // A company is flagged in red, and the negative balance is red too, unlike the green zero of
    // the first subscriber.
    EXPECT_EQ(page->LabelFirma->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(page->Text(QStringLiteral("U_SALDO"))->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(page->GroupAutoryzacja->title(), QStringLiteral("Autoryzacja"));
    EXPECT_FALSE(page->PanelTv->isHidden());
    EXPECT_EQ(m_card->Pages.ZmiennaOpis[1]->text(), QStringLiteral("Numer lokalu"));
    // The device grid shows this subscriber's device.
    ASSERT_EQ(m_card->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(m_card->DBGrid1->model()->index(0, 0).data().toString(), QStringLiteral("10.0.0.2"));
}

TEST_F(UserCardTest, OpenedWithoutSubscriberShowsTheMainGridRow)
{
    // With UserIndex 0 the card takes its subscriber from the main grid's current row and writes
    // that index back into UserIndex.
    ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), TArg(m_u3)));
    showCard(0);
    EXPECT_EQ(m_card->UserIndex, m_u3);
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Wiśniewska"));
}

TEST_F(UserCardTest, NavigatorMovesTheMainGridAndTheCardFollows)
{
    // The main grid starts on the first subscriber, so NavNext has to land on the second.
    Data->QUserdb->First();
    showCard(m_u1);
    // The navigator moves the main grid query itself, and the card reloads from the new current
    // row.
    QTest::mouseClick(m_card->NavNext, Qt::LeftButton);
    EXPECT_EQ(m_card->UserIndex, m_u2);
    EXPECT_EQ(Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(), m_u2);
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Nowak"));
    EXPECT_EQ(m_card->LabelUzytkownik->Caption(), QStringLiteral("Nowak Anna"));
    EXPECT_EQ(m_card->DBGrid1->model()->rowCount(), 1); // the shared devices followed
    QTest::mouseClick(m_card->NavLast, Qt::LeftButton);
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Wiśniewska"));
    // The third subscriber has no device, so the shared device grid empties.
    EXPECT_EQ(m_card->DBGrid1->model()->rowCount(), 0);
    QTest::mouseClick(m_card->NavNext, Qt::LeftButton); // already on the last row
    EXPECT_EQ(m_card->UserIndex, m_u3);
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Wiśniewska"));
    QTest::mouseClick(m_card->NavFirst, Qt::LeftButton);
    EXPECT_EQ(shown("U_NAZWISKO"), QStringLiteral("Kowalski"));
    // NavPrior on the first row also stays put, like NavNext on the last.
    QTest::mouseClick(m_card->NavPrior, Qt::LeftButton);
    EXPECT_EQ(m_card->UserIndex, m_u1);
}

TEST_F(UserCardTest, RefreshShowsWhatChangedInTheDatabase)
{
    showCard(m_u1);
    // The change is made straight in the database, so the card does not see it until it refreshes.
    S()->ExecQuery(QStringLiteral("update Userdb set U_IMIE=:p1, U_SALDO=:p2 where U_INDEX=:p3"),
                   {QStringLiteral("Janusz"), QStringLiteral("-1.00"), m_u1});
    PlantedMoneyOf(m_u1);
    // Before the refresh the card still shows the name it loaded.
    EXPECT_EQ(shown("U_IMIE"), QStringLiteral("Jan"));
    QTest::mouseClick(m_card->SpeedButtonEx1, Qt::LeftButton);
    EXPECT_EQ(shown("U_IMIE"), QStringLiteral("Janusz"));
    // The refreshed negative balance also recolours the balance field red.
    EXPECT_EQ(m_card->DanePodstawowe->Text(QStringLiteral("U_SALDO"))->palette().color(QPalette::WindowText),
              QColor(Qt::red));
}

TEST_F(UserCardTest, HidingReleasesTheSharedDatasetsAndDropsBlankNotes)
{
    // Two blank notes, one of spaces and one empty, plus a real one for the first subscriber;
    // hiding must delete only the blank ones.
    for (const char* text : {"   ", "", "Ważna notatka"})
        S()->ExecQuery(QStringLiteral("insert into UserUwagi set UU_INDEXUSER=:p1, UU_TRESC=:p2"),
                       {m_u1, QString::fromUtf8(text)});
    // A blank note of another subscriber, which hiding must leave alone.
    S()->ExecQuery(QStringLiteral("insert into UserUwagi set UU_INDEXUSER=:p1, UU_TRESC=:p2"),
                   {m_u2, QStringLiteral(" ")});
    // An order with the zero date as its end date, which the orders-list caption below counts as
    // one.
    S()->ExecQuery(
        QStringLiteral("insert into ZleceniaSerwisowe set ZS_INDEXUSER=:p1, ZS_DATAZAKONCZENIA=:p2"),
        {m_u1, QStringLiteral("0000-00-00")});
    QString caption;
    // Hiding passes the orders list's new caption to this hook; the lambda captures a local, which
    // is why TearDown clears the hook.
    MainWindowHooks().ordersListCaptionChanged = [&](const QString& c) { caption = c; };

    showCard(m_u1);
    // While shown, the data module's device query is slaved to the card's own subscriber query.
    EXPECT_EQ(Data->QMac->MasterSource(), m_card->QUserdb.get());
    // Switching to the notes tab, index 2, is what opens the notes query here; all three notes are
    // listed before hiding.
    m_card->PageControl1->setCurrentIndex(2);
    EXPECT_TRUE(m_card->QUserUwagi->Active());
    EXPECT_EQ(m_card->Pages.GridNotatki->Grid->model()->rowCount(), 3);
    // Hiding is what triggers every release checked below.
    m_card->hide();

    EXPECT_EQ(caption, QStringLiteral("Lista zleceń (1)"));
    // Hiding resets UserIndex to 0 and closes the card's own queries.
    EXPECT_EQ(m_card->UserIndex, 0);
    EXPECT_FALSE(m_card->QUserdb->Active());
    EXPECT_FALSE(m_card->QUserUwagi->Active());
    // Each shared data-module query the card had slaved is detached again, so none keeps following
    // the card's closed query.
    for (TQuery* q : {Data->QMac.get(), Data->QOplaty.get(), Data->QUserFvPozycje.get(),
                      Data->QZlecenia.get(), Data->QUmowy.get(), Data->QPm.get()})
        EXPECT_EQ(q->MasterSource(), nullptr);
    EXPECT_EQ(m_card->DBGrid1->model()->rowCount(), 0);
    // Only the non-blank note remains for the first subscriber.
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select UU_TRESC from UserUwagi where UU_INDEXUSER=:p1"), {m_u1}),
              QStringList{QStringLiteral("Ważna notatka")});
    // Another subscriber's blank note stays.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from UserUwagi where UU_INDEXUSER=:p1"), {m_u2}),
              1);
}

// Notes are written in the grid itself: a new row is the subscriber's, dated
// today; every post records who and when; the tab counts them.
TEST_F(UserCardTest, NotesAreEditedInPlaceAndCountedInTheTabCaption)
{
    // Operator 7 is the session's operator, so its login is what the notes grid shows as the
    // author.
    S()->ExecQuery(QStringLiteral("insert into Operator set OP_INDEX=7, OP_LOGIN='jnowak'"));
    // The operators' lookup, open as after the main window's start.
    Data->QOperatorLookup->Open();
    // A scheduler entry, so the notes page's scheduler label can be checked.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_TERMINARZDATA='2026-12-20', U_TERMINARZOPIS='Zadzwonić' "
                       "where U_INDEX=:p1"),
        {m_u1});
    showCard(m_u1);
    m_card->PageControl1->setCurrentIndex(2);
    TDictionaryGrid* grid = m_card->Pages.GridNotatki;
    // The first subscriber has no notes yet, so the count starts at zero.
    EXPECT_EQ(m_card->PageControl1->tabText(2), QStringLiteral(" Notatki (0) "));
    EXPECT_EQ(m_card->Pages.LabelTerminarz->text(), QStringLiteral("Stan terminarza: 2026-12-20  Zadzwonić"));

    // Insert writes the row at once; the query finds it only if it belongs to this subscriber, is
    // dated today and carries operator 7, taking the newest such row.
    grid->Click(TNavButton::Insert);
    const int note = S()->GetQueryValueAsInteger(
        QStringLiteral(
            "select max(UU_INDEX) from UserUwagi where UU_INDEXUSER=:p1 and UU_DATADODANIA=curdate() "
            "and UU_OPERATORID=7"),
        {m_u1});
    ASSERT_GT(note, 0) << "the new row is the card's subscriber's, dated today";
    EXPECT_EQ(m_card->PageControl1->tabText(2), QStringLiteral(" Notatki (1) "));
    QAbstractItemModel* model = grid->Grid->model();
    // The date column is read-only, and the cursor starts on the text column.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable) << "the date is not typed";
    EXPECT_EQ(grid->Grid->currentIndex().column(), 1) << "the new row's editing starts on the text";

    // Typing and leaving the grid posts the row.
    S()->ExecQuery(QStringLiteral("update UserUwagi set UU_OPERATORID=0, UU_DATAMODYFIKACJI='2000-01-01' "
                                  "where UU_INDEX=:p1"),
                   {note});
    // Author and modification date were just reset in the database and re-read into the grid, so
    // the checks after posting prove the post wrote them and not the insert.
    RefreshQuery(m_card->QUserUwagi.get(), QStringLiteral("UU_INDEX"));
    // The grid posts when it loses focus, and focus moves only inside an active window, so the
    // test waits for activation first.
    m_card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_card.get()));
    grid->Grid->setFocus();
    QApplication::processEvents();
    // setData puts the notes query into edit mode; moving focus to another control afterwards is
    // what posts the row.
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("Klient prosi o kontakt")));
    EXPECT_EQ(m_card->QUserUwagi->State(), dsEdit);
    m_card->Pages.PokazKatalog->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(m_card->QUserUwagi->State(), dsBrowse);
    // The third column is 1 only if the modification time was written within the last minute.
    auto row = S()->OpenQuery(QStringLiteral("select UU_TRESC, UU_OPERATORID, UU_DATAMODYFIKACJI > now() - "
                                             "interval 1 minute from UserUwagi where UU_INDEX=:p1"),
                              {note});
    EXPECT_EQ(row->Fields(0)->AsString(), QStringLiteral("Klient prosi o kontakt"));
    EXPECT_EQ(row->Fields(1)->AsInteger(), 7);
    EXPECT_EQ(row->Fields(2)->AsInteger(), 1);
    // The author column shows the operator's login through the lookup opened above.
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("jnowak"));

    // Deleting asks first; "Anuluj" keeps the note.
    m_answer = mrCancel;
    // With Cancel answered, the confirmation text is recorded but the row stays in the table.
    grid->Click(TNavButton::Delete);
    EXPECT_EQ(TMD::Recorded().value(0).text, QStringLiteral("Usunąć rekord?"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserUwagi where UU_INDEX=:p1"),
                                          {note}),
              1);
    // With OK the row is deleted and the tab count drops back to zero.
    m_answer = mrOk;
    grid->Click(TNavButton::Delete);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserUwagi where UU_INDEX=:p1"),
                                          {note}),
              0);
    EXPECT_EQ(m_card->PageControl1->tabText(2), QStringLiteral(" Notatki (0) "));
}

TEST_F(UserCardTest, MapAndMessengerLinksGoToTheDesktop)
{
    // Records the URLs the card hands to the desktop for these schemes instead of opening them.
    TUrlRecorder web({QStringLiteral("https"), QStringLiteral("gg")});
    showCard(m_u1);
    QTest::mouseClick(m_card->DanePodstawowe->Text(QStringLiteral("vU_ADR_Adres")), Qt::LeftButton);
    QTest::mouseClick(m_card->DanePodstawowe->ImageWspolrzedne, Qt::LeftButton);
    QTest::mouseClick(m_card->DanePodstawowe->ImageGg, Qt::LeftButton);
    // The installation address is empty: nothing opens.
    QTest::mouseClick(m_card->DanePodstawowe->ImageLokalizacja, Qt::LeftButton);
    // Four clicks but exactly three URLs: the installation-address icon must add none.
    ASSERT_EQ(web.Urls.size(), 3);
    QString address = viewText("vU_ADR_Adres", m_u1);
    // Spaces become plus signs in the map link, as AddressMapUrl does.
    address.replace(QLatin1Char(' '), QLatin1Char('+'));
    EXPECT_EQ(web.Urls[0], QUrl(QStringLiteral("https://www.google.com/maps?q=") + address));
    // The coordinates appear twice, once as an N/E place and once after the @.
    EXPECT_EQ(web.Urls[1].toString(),
              QStringLiteral("https://www.google.com/maps/place/52.2297N+21.0122E/@52.2297,21.0122"));
    EXPECT_EQ(web.Urls[2].toString(), QStringLiteral("gg:123456"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(UserCardTest, CorrespondenceCommandsOpenTheirWindowsAfterTheRightsCheck)
{
    showCard(m_u1);
    // Level 5 fails the level-3 check of each of the four buttons, so each shows only the denial.
    OperatorRightsLevel = 5;
    for (QWidget* b :
         {static_cast<QWidget*>(m_card->SpeedButtonEx34), static_cast<QWidget*>(m_card->SpeedButtonEx2),
          static_cast<QWidget*>(m_card->SpeedButtonEx3), static_cast<QWidget*>(m_card->SpeedButtonEx18)}) {
        TMD::ClearRecorded();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(messages(), QStringList{RightDeniedMessage(3)}) << b->objectName().toStdString();
    }
    TMD::ClearRecorded();
    OperatorRightsLevel = 1;
    // Each opens its window modally; a timer reads what it was given and closes it.
    const auto opened = [](QWidget* control) {
        QString seen;
        QTimer::singleShot(0, [&seen] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            // The joined fields (title, recipient kind, whether a subscriber index is set, phone)
            // are checked with a single comparison.
            if (auto* sms = qobject_cast<TFormWyslijSms*>(w))
                seen = sms->windowTitle() + QLatin1Char('|') + sms->RecipientKind + QLatin1Char('|') +
                       QString::number(sms->UserIndex != 0) + QLatin1Char('|') + sms->Phone1;
            else if (auto* mail = qobject_cast<TFormWyslijEmail*>(w))
                seen = mail->windowTitle() + QLatin1Char('|') + mail->EmailAddress + QLatin1Char('|') +
                       mail->RecipientName;
            w->close();
        });
        QTest::mouseClick(control, Qt::LeftButton);
        return seen;
    };
    // Nothing answers the gateway's balance here.
    WriteIniString(0, QStringLiteral("SMSSubdomena"), QString());
    // The SMS button opens with recipient kind S and no phone number.
    EXPECT_EQ(opened(m_card->SpeedButtonEx2), QStringLiteral("Wyślij SMS|S|1|"));
    // Clicking the phone field opens recipient kind U with that field's number.
    EXPECT_EQ(opened(m_card->DanePodstawowe->Text(QStringLiteral("U_TEL1"))),
              QStringLiteral("Wyślij SMS|U|1|601202303"));
    // Clicking the e-mail field opens the mail window with the address and the subscriber's full
    // name.
    EXPECT_EQ(opened(m_card->DanePodstawowe->Text(QStringLiteral("U_EMAIL"))),
              QStringLiteral("Wiadomość email|jan@example.com|Kowalski Jan"));
    QString letter;
    // The letter window receives a where clause, with a leading space, that selects only this
    // subscriber.
    QTimer::singleShot(0, [&letter] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* l = qobject_cast<TFormPismoDoUzytkownikow*>(w))
            letter = l->windowTitle() + QLatin1Char('|') + l->UserWhere;
        if (w) w->close();
    });
    m_card->MenuItem(QStringLiteral("Pismo do użytkownika"))->trigger();
    EXPECT_EQ(letter, QStringLiteral("Pismo do użytkownika| where U_INDEX=") + QString::number(m_u1));

    // The card to the PDF printer: its file in the export folder, and the operator told which.
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), ProgramPdfPrinterName);
    TMD::ClearRecorded();
    // The card's PDF is named after the client number 1001, not the internal index.
    QTest::mouseClick(m_card->SpeedButtonEx18, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("KARTA_1001.pdf")));
    EXPECT_EQ(messages(), QStringList{PdfWrittenText(ExportFolder + QStringLiteral("KARTA_1001.pdf"))});
}

// The card as the program shows it (modal): each command that writes a PDF
// names its file, each preview it opens closes with Esc as the main menu's do.
TEST_F(UserCardTest, FilesAreNamedAndPreviewsCloseWithEscapeOverTheModalCard)
{
    ProgramHooksInstalled hooks;
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), ProgramPdfPrinterName);
    // Modality is set before showing, so the card is application modal and the Esc check below
    // tests key delivery to previews opened over it.
    m_card->setWindowModality(Qt::ApplicationModal);
    showCard(m_u1);
    ASSERT_EQ(QApplication::activeModalWidget(), m_card.get());
    const struct
    {
        const char* command;
        std::function<void()> run;
        const char* file;
    } pdfs[] = {
        {"Drukuj PDF", [this] { QTest::mouseClick(m_card->SpeedButtonEx18, Qt::LeftButton); },
         "KARTA_1001.pdf"},
        {"Lista należności do PDF",
         [this] { m_card->MenuItem(QStringLiteral("Lista należności do PDF"))->trigger(); },
         "NALEZNOSCI_1001.pdf"},
    };
    for (const auto& c : pdfs) {
        SCOPED_TRACE(c.command);
        const QString file = ExportFolder + QString::fromLatin1(c.file);
        // Removing the file first makes the existence check prove this command wrote it.
        QFile::remove(file);
        TMD::ClearRecorded();
        c.run();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(messages(), QStringList{PdfWrittenText(file)});
    }
    const struct
    {
        const char* command;
        std::function<void()> run;
    } previews[] = {
        {"Drukuj kartę użytkownika", [this] { QTest::mouseClick(m_card->SpeedButtonEx3, Qt::LeftButton); }},
        {"Lista należności", [this] { m_card->MenuItem(QStringLiteral("Lista należności"))->trigger(); }},
    };
    for (const auto& c : previews) {
        SCOPED_TRACE(c.command);
        c.run();
        QApplication::processEvents();
        QPointer<TFormPodgladRaportu> preview;
        // The visible preview is found among the top-level windows; a QPointer is used because
        // closing may delete it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormPodgladRaportu*>(w); p && p->isVisible()) preview = p;
        ASSERT_TRUE(preview) << "no preview opened";
        ASSERT_TRUE(preview->windowHandle());
        // As the window system delivers it: a window a modal one blocks gets no key.
        QTest::keyClick(preview->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        // Flushing deferred deletions makes a preview deleted on close turn the QPointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either deleted or hidden counts as closed.
        EXPECT_TRUE(!preview || !preview->isVisible()) << "Esc left the preview open";
        EXPECT_TRUE(m_card->isVisible()) << "Esc reached the card instead";
    }
}

TEST_F(UserCardTest, EditOpensTheSubscriberEditorAndEscapeKeepsTheRow)
{
    showCard(m_u1);
    // Name and modification time are captured, so an Esc in the editor can be shown to change
    // nothing.
    const QString before = S()->GetQueryValueAsString(
        QStringLiteral("select concat_ws('|', U_NAZWISKO, U_DATAMODYFIKACJI) from Userdb where U_INDEX=:p1"),
        {m_u1});
    QString shown;
    // The editor is modal; the timer records its title and presses Esc inside its event loop.
    QTimer::singleShot(0, [&shown] {
        QWidget* w = QApplication::activeModalWidget();
        shown = w ? w->windowTitle() : QString();
        if (w) QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::mouseClick(m_card->SpeedButtonEx33, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("Edycja danych użytkownika"));
    EXPECT_TRUE(m_card->isVisible());
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral(
                      "select concat_ws('|', U_NAZWISKO, U_DATAMODYFIKACJI) from Userdb where U_INDEX=:p1"),
                  {m_u1}),
              before);
    TMD::ClearRecorded();
    // With the editor hook removed the button reports the missing program part; the hook is
    // restored right away so later tests keep it.
    const auto editor = std::exchange(MainWindowHooks().openUserEditor, nullptr);
    QTest::mouseClick(m_card->SpeedButtonEx33, Qt::LeftButton);
    MainWindowHooks().openUserEditor = editor;
    EXPECT_EQ(messages(), QStringList{ProgramPartMissingText(QStringLiteral("Edycja użytkownika"))});
}

TEST_F(UserCardTest, ClearingTerytAsksThenWritesNullsWithoutLogLine)
{
    showCard(m_u1);
    // The log row count before clearing, to show that clearing adds no log entry.
    const int logs = S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log"));
    QAction* item = m_card->MenuItem(QStringLiteral("Usuń uzgodnienie TERYT użytkownika"));
    ASSERT_NE(item, nullptr);
    // Answering No keeps the codes, and only the question is recorded.
    m_answer = mrNo;
    item->trigger();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Czy usunąć uzgodnienie lokalizacji wg. TERYT dla użytkownika?")});
    EXPECT_EQ(viewText("U_TER_JST", m_u1), QStringLiteral("1465011"));
    // Answering Yes clears all three TERYT columns.
    m_answer = mrYes;
    item->trigger();
    // NULL into the NOT NULL columns: the server's non-strict mode stores them empty.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where U_INDEX=:p1 and "
                                                   "ifnull(U_TER_JST, '')='' and ifnull(U_TER_SYM, '')='' "
                                                   "and ifnull(U_TER_SYM_UL, '')=''"),
                                    {m_u1}),
        1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log")), logs);
    // The card re-reads the row, so the displayed JST code is empty too.
    EXPECT_EQ(shown("U_TER_JST"), QString());
}

TEST_F(UserCardTest, TauronOrderNeedsTerytOfTheMainGridSubscriber)
{
    Data->QUserdb->Last(); // no TERYT match
    // The TERYT check reads the main grid's current row (the third subscriber, without codes), not
    // the card's subscriber, who has them.
    showCard(m_u1);
    m_card->MenuItem(QStringLiteral("Zamówienie BSA Tauron"))->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Brak uzgodnień TERYT dla użytkownika")});
    // Level 3 fails this command's level-2 check, and the denial is the only message, so rights
    // are checked before TERYT.
    OperatorRightsLevel = 3;
    TMD::ClearRecorded();
    m_card->MenuItem(QStringLiteral("Zamówienie BSA Tauron"))->trigger();
    EXPECT_EQ(messages(), QStringList{RightDeniedMessage(2)});
}

// With TERYT codes the card opens the wholesale sheet for its subscriber,
// and its show matches the subscriber's range afresh first.
TEST_F(UserCardTest, TauronOrderOpensTheSheetAndTheShowRefreshesTheRange)
{
    // A stale stored value, which showing the card must clear when it re-matches the range.
    S()->ExecQuery(
        QStringLiteral("insert into UserdbAdd (UADD_INDEXUSER, UADD_TAURONBSA) values (:p1, 'stare')"),
        {m_u1});
    Data->QUserdb->First(); // the subscriber with TERYT codes
    showCard(m_u1);
    // After showing, the stored value is empty, which proves the show re-matched the range.
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select ifnull(UADD_TAURONBSA, '') from UserdbAdd where UADD_INDEXUSER=:p1"),
                  {m_u1}),
              QString());
    QString title, service;
    int kind = -2;
    QTimer::singleShot(0, [&] {
        if (auto* f = qobject_cast<TFormTauronBsa*>(QApplication::activeModalWidget())) {
            title = f->windowTitle();
            service = f->Edit13->text();
            kind = f->RadioGroup1->checkedId();
            // A screenshot of the sheet is saved before reject closes it.
            f->grab().save(TestOutputDir(QStringLiteral("exports")) + QStringLiteral("/TauronBsa.png"));
            f->reject();
        }
    });
    m_card->MenuItem(QStringLiteral("Zamówienie BSA Tauron"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Tauron BSA"));
    EXPECT_TRUE(service.startsWith(QStringLiteral("TAU/"))) << service.toStdString();
    EXPECT_EQ(kind, 1); // no coverage list here: a BLACK request
}

TEST_F(UserCardTest, FilesAreCopiedIntoTheSubscribersFolder)
{
    const QString store = m_dir.path() + QStringLiteral("/pliki");
    // The per-operator files root ends with a slash; each subscriber's folder is U followed by the
    // index under it.
    WriteIniString(OperatorId, QStringLiteral("KatalogNaPliki"), store + QLatin1Char('/'));
    QStringList sources;
    // Two small source files, one with a non-ASCII name, so copying must keep Polish letters in
    // file names.
    for (const char* name : {"umowa.pdf", "zdjęcie.jpg"}) {
        const QString path = m_dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
        sources << path;
    }
    TUrlRecorder files({QStringLiteral("file")});
    showCard(m_u1);
    const QString folder = store + QStringLiteral("/U%1/").arg(m_u1);
    EXPECT_EQ(UserFilesFolder(m_u1), folder);

    // Before any copy the folder does not exist, and the message shows its path.
    m_card->MenuItem(QStringLiteral("Pokaż katalog użytkownika"))->trigger();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Katalog z plikami użytkownika nie istnieje.\n") + folder});
    TMD::ClearRecorded();

    // ChooseFiles replaces the file dialog, so the copy runs on the two prepared paths.
    m_card->ChooseFiles = [&] { return sources; };
    m_card->MenuItem(QStringLiteral("Zapisz plik w katalogu użytkownika"))->trigger();
    // The copy creates the missing folder and reports the count of copied files on a new line.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Skopiowanych plików: \n2")});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("umowa.pdf")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("zdjęcie.jpg")));

    m_card->MenuItem(QStringLiteral("Pokaż katalog użytkownika"))->trigger();
    ASSERT_EQ(files.Urls.size(), 1);
    // Comparing canonical paths ignores trailing slashes and symbolic links.
    EXPECT_EQ(QDir(files.Urls[0].toLocalFile()).canonicalPath(), QDir(folder).canonicalPath());
}

TEST_F(UserCardTest, LayoutIsStoredPerWorkstationAndRestored)
{
    // Grip panel size, device sort and window height are set, then saved for this workstation and
    // operator.
    m_card->GripPanel1->SetSize(210);
    CardDeviceSortOrder = 2;
    CardDeviceSortColumn = 2;
    CardDeviceSortFields[0] = QStringLiteral("M_MAC");
    m_card->resize(m_card->width(), 640);
    m_card->SaveLayout();

    // A second card reading the layout shows that height and panel size come from storage, not
    // from the first card's widgets.
    TFormUser other;
    other.LoadLayout();
    EXPECT_EQ(other.height(), 640);
    EXPECT_EQ(other.GripPanel1->Size(), 210);
    EXPECT_EQ(CardDeviceSortOrder, 2);
    EXPECT_EQ(CardDeviceSortFields[0], QStringLiteral("M_MAC"));
    // Sort order 2 on column 2 marks that column's header with a trailing minus.
    EXPECT_EQ(other.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Podłączony do-"));

    // An unknown stored order reads as none.
    TDbIni(HostId, OperatorId)
        .WriteInteger(QStringLiteral("TFormUserDBGrid1"), QStringLiteral("FSortowanieKolejnosc"), 7);
    // Order 7 is not a known value, so the global falls back to 0 and the header loses its marker.
    other.LoadLayout();
    EXPECT_EQ(CardDeviceSortOrder, 0);
    EXPECT_EQ(other.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Podłączony do"));
}

TEST_F(UserCardTest, ShowUserCardOfZeroDoesNothingAndAShortLookLeavesTheMainGrid)
{
    // FormUser is the global card, and it must not exist before this test.
    ASSERT_EQ(FormUser, nullptr);
    // Index 0 returns without creating the card.
    ShowUserCard(0);
    EXPECT_EQ(FormUser, nullptr);

    int mainResets = 0;
    // Disconnected when the test ends: the counter lives on this stack.
    const QMetaObject::Connection counting =
        QObject::connect(Data->QUserdb.get(), &TQuery::DataReset, [&] { ++mainResets; });
    const auto stopCounting = qScopeGuard([&] { QObject::disconnect(counting); });
    QString seen;
    // ShowUserCard runs modally, so the timer reads the displayed surname and presses Esc from
    // inside it.
    QTimer::singleShot(0, [&] {
        seen = FormUser->DanePodstawowe->Text(QStringLiteral("U_NAZWISKO"))->text();
        QTest::keyClick(FormUser, Qt::Key_Escape);
    });
    ShowUserCard(m_u2);
    EXPECT_EQ(seen, QStringLiteral("Nowak"));
    // After Esc the card is hidden and released, with UserIndex back to 0.
    EXPECT_FALSE(FormUser->isVisible());
    EXPECT_EQ(FormUser->UserIndex, 0);
    // A look under seven seconds must not reset the main grid's query.
    EXPECT_EQ(mainResets, 0);
    // Deleting the card clears the global pointer, so later tests find none.
    delete FormUser;
    EXPECT_EQ(FormUser, nullptr);
}

TEST(UserCardRules, TextsOfTheDerivedLabels)
{
    // Kind 0 reads none, 1 invoice, 3 the two-line variant, and 2 as well as an unknown 9 share
    // one text.
    const std::pair<int, const char*> invoicing[] = {{1, "faktura"},
                                                     {0, "brak"},
                                                     {3, "polecenie zapłaty+\nfaktura z PM"},
                                                     {2, "polecenie zapłaty"},
                                                     {9, "polecenie zapłaty"}};
    for (const auto& [v, want] : invoicing)
        EXPECT_EQ(AutoInvoicingText(v), QString::fromUtf8(want)) << v;
    const struct
    {
        int own, global;
        const char* want;
    } prints[] = {{0, 2, "bez nadruku"},
                  {0, 1, "z drukiem przelewu"},
                  {3, 2, "z listą nierozliczonych"},
                  {0, 0, "ustawienia globalne"},
                  {1, 3, "z drukiem przelewu"}};
    // A nonzero own kind wins (own 3 or 1 beats the global), own 0 takes the global, and both 0
    // give the global-settings text.
    for (const auto& c : prints)
        EXPECT_EQ(SalesPrintText(c.own, c.global), QString::fromUtf8(c.want)) << c.own << "/" << c.global;
    // 1 reads as yes and 2 as no.
    EXPECT_EQ(YesNoText(1), QStringLiteral("TAK"));
    EXPECT_EQ(YesNoText(2), QStringLiteral("NIE"));
    EXPECT_EQ(NotesTabCaption(4), QStringLiteral(" Notatki (4) "));
}

TEST(UserCardRules, MapAddressesAndTheSevenSecondRule)
{
    // A blank address yields no URL, so the icon opens nothing.
    EXPECT_EQ(AddressMapUrl(QStringLiteral("  ")), QString());
    // Each space becomes a plus, so the double space gives two pluses.
    EXPECT_EQ(AddressMapUrl(QStringLiteral("ul. Lipowa 12  00-950 Warszawa")),
              QStringLiteral("https://www.google.com/maps?q=ul.+Lipowa+12++00-950+Warszawa"));
    // Decimal commas become dots in both the place part and the @ part.
    EXPECT_EQ(CoordinatesMapUrl(QStringLiteral("50,06"), QStringLiteral("19,94")),
              QStringLiteral("https://www.google.com/maps/place/50.06N+19.94E/@50.06,19.94"));
    const struct
    {
        double seconds;
        bool longer;
    } looks[] = {{0.5, false}, {7.0, false}, {7.01, true}, {120, true}};
    for (const auto& c : looks)
        EXPECT_EQ(UserCardShownLong(45000.25, 45000.25 + c.seconds / 86400.0), c.longer) << c.seconds;
}

// Runs EmailPrintout alone against a plain schema, with a PDF printer setting for operator 3 and a
// mail record for subscriber 12 whose attachment lives in the temporary export folder.
class PrintoutMailTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
        ASSERT_TRUE(m_dir.isValid());
        ExportFolder = m_dir.path() + QLatin1Char('/');
        OperatorId = 3;
        HostId = QStringLiteral("aa-bb-cc-dd-ee-ff");
        WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QStringLiteral("Orlix PDF"));
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        // Subscriber 12, its address, the attachment file name and the subject.
        m_mail = {12, QStringLiteral("anna@example.com"), QStringLiteral("NALEZNOSCI_1002.pdf"),
                  QStringLiteral("NALEZNOSCI 1002")};
    }
    void TearDown() override
    {
        OperatorId = 0;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    QString file() const { return ExportFolder + m_mail.FileName; }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    void writeFile(const QByteArray& content)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_dir;
    TPrintoutMail m_mail;
};

TEST_F(PrintoutMailTest, NoAddressStopsBeforePrinting)
{
    // An address of spaces counts as none.
    m_mail.Email = QStringLiteral("  ");
    bool printed = false;
    // Must fail before calling the print callback.
    EXPECT_FALSE(EmailPrintout(m_mail, MessageBoxCallbacks(), [&](const QString&) { printed = true; }));
    EXPECT_FALSE(printed);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Brak adresu email w kartotece użytkownika")});
}

TEST_F(PrintoutMailTest, FreshPrintoutIsSentAsTheOneAttachment)
{
    // A stale file of the same name; the print callback records whether it was removed before
    // printing.
    writeFile("stary wydruk");
    QString printer;
    bool staleGone = false;
    QStringList sent;
    const auto print = [&](const QString& p) {
        printer = p;
        staleGone = !QFile::exists(file());
        // The callback writes the new file, as the printer would.
        writeFile("%PDF-1.4 nowy");
    };
    const auto send = [&](const QString& to, const QString& attachment, const QString& subject, int user) {
        sent << to << attachment << subject << QString::number(user);
        return 0;
    };
    // The send callback returns 0 for success and receives the full path in the export folder as
    // the attachment.
    EXPECT_TRUE(EmailPrintout(m_mail, MessageBoxCallbacks(), print, send));
    EXPECT_EQ(printer, QStringLiteral("Orlix PDF"));
    EXPECT_TRUE(staleGone);
    EXPECT_EQ(sent, (QStringList{QStringLiteral("anna@example.com"), file(),
                                 QStringLiteral("NALEZNOSCI 1002"), QStringLiteral("12")}));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wiadomość została wysłana")});

    TMD::ClearRecorded();
    // A nonzero result from send is a failure and is reported with its own text.
    EXPECT_FALSE(EmailPrintout(m_mail, MessageBoxCallbacks(), print,
                               [](const QString&, const QString&, const QString&, int) { return 1; }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nie udało się wysłać wiadomości")});
}

TEST_F(PrintoutMailTest, MissingFileIsReportedAndNothingSent)
{
    bool sent = false;
    // The print callback writes nothing, so the attachment is missing and send is never reached.
    EXPECT_FALSE(EmailPrintout(
        m_mail, MessageBoxCallbacks(), [](const QString&) {},
        [&](const QString&, const QString&, const QString&, int) {
            sent = true;
            return 0;
        }));
    EXPECT_FALSE(sent);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nie udało się odnaleźć załącznika:\n") + file()});
}

TEST_F(UserCardTest, CardLaysOutWithoutOverlapsAndLeavesScreenshots)
{
    // Fills the long fields (other location, remarks, account, login, speeds, fee), so each panel
    // has text to lay out.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_NAZWA=:p1, U_LOK_ULICA=:p2, "
                       "U_LOK_NRDOMU=:p3, U_LOK_KOD=:p4, U_LOK_MIEJSCOWOSC=:p5, U_UWAGI=:p6, "
                       "U_NRRACHUNKU1=:p7, U_LOGIN=:p8, U_HASLO=:p9, U_PASMODOWNLOADDZIENTXT=:p10, "
                       "U_PASMOUPLOADDZIENTXT=:p11, U_KWOTAABONAMENTU=:p12 where U_INDEX=:p13"),
        {QStringLiteral("Sklep Lipa"), QStringLiteral("Ogrodowa"), QStringLiteral("7"),
         QStringLiteral("00-951"), QStringLiteral("Warszawa"),
         QStringLiteral("Klient od 2019. Router w piwnicy."),
         QStringLiteral("12 1020 1026 0000 0102 0345 6789"), QStringLiteral("jkowalski"),
         QStringLiteral("tajne123"), QStringLiteral("100M"), QStringLiteral("20M"), QStringLiteral("59.99"),
         m_u1});
    S()->ExecQuery(QStringLiteral("insert into Mac set M_INDEXUSER=:p1, M_IP=:p2, M_MAC=:p3, M_UWAGI=:p4"),
                   {m_u1, QStringLiteral("10.0.0.17"), QStringLiteral("AA:BB:CC:00:11:22"),
                    QStringLiteral("router klienta")});
    showCard(m_u1);
    // A fixed size keeps the geometry checks and screenshots comparable between runs.
    m_card->resize(990, 770);
    QApplication::processEvents();

    // No two panels of the basic data overlap and every field has room for its text.
    const QList<QGroupBox*> groups =
        m_card->DanePodstawowe->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < groups.size(); ++i)
        for (int j = i + 1; j < groups.size(); ++j)
            EXPECT_FALSE(groups[i]->geometry().intersects(groups[j]->geometry()))
                << groups[i]->title().toStdString() << " / " << groups[j]->title().toStdString();
    for (TDbText* t : m_card->DanePodstawowe->Texts()) {
        // Hidden fields have no laid-out geometry to check, so they are skipped.
        if (!t->isVisible()) continue;
        EXPECT_GE(t->width(), 40) << t->Field().toStdString();
        EXPECT_GE(t->height(), t->fontMetrics().height()) << t->Field().toStdString();
    }
    // All tab captions must fit the tab bar without scrolling.
    EXPECT_LE(m_card->PageControl1->tabBar()->sizeHint().width(), m_card->PageControl1->width());
    for (QLabel* caption : m_card->DanePodstawowe->findChildren<QLabel*>())
        if (caption->isVisible() && !qobject_cast<TDbText*>(caption) && !caption->text().isEmpty()) {
            EXPECT_GE(caption->width(), caption->minimumSizeHint().width()) << caption->text().toStdString();
        }
    // Each panel must lie fully within the page.
    const QRect page = m_card->DanePodstawowe->rect();
    for (QGroupBox* g : groups)
        EXPECT_TRUE(page.contains(g->geometry())) << g->title().toStdString();

    const QString dir = TestOutputDir(QStringLiteral("mainwindow"));
    EXPECT_TRUE(m_card->grab().save(dir + QStringLiteral("/karta_dane_podstawowe.png")));
    m_card->PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    // On the subscription tab the grip panel is expanded.
    EXPECT_FALSE(m_card->GripPanel3->Collapsed());
    EXPECT_TRUE(m_card->grab().save(dir + QStringLiteral("/karta_abonament.png")));
    m_card->PageControl1->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(m_card->grab().save(dir + QStringLiteral("/karta_notatki.png")));
    m_card->PageControl1->setCurrentIndex(5);
    QApplication::processEvents();
    EXPECT_TRUE(m_card->grab().save(dir + QStringLiteral("/karta_umowy.png")));
}

// At the size it opens with on a 1366x768 laptop the card shows phones, the
// TERYT codes, the company and an EU buyer's VAT number whole; a value still too long for its field (a
// long address) ends in an ellipsis and its hint holds it all.
TEST_F(UserCardTest, ContactTerytAndCompanyReadWholeOnALaptop)
{
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty set P_SKROT=:p1, P_NAZWA1=:p2, P_NAZWA2=:p3"),
        {QStringLiteral("PUS"), QStringLiteral("Przedsiębiorstwo Usług"), QStringLiteral("Sieciowych")});
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_TEL1=:p1, U_TEL2=:p2, U_ADR_ULICA=:p3, U_ADR_NRDOMU=:p4, "
                       "U_ADR_NRLOKALU=:p5, U_PODMIOT=(select max(P_INDEX) from Podmioty), U_NIP=:p6, "
                       "U_PESEL=:p7, U_NRDOWODU=:p8 where U_INDEX=:p9"),
        {QStringLiteral("+48 601 202 303 (dom)"), QStringLiteral("+48 22 615 40 12 w. 25"),
         QStringLiteral("Aleja Księcia Józefa Poniatowskiego Bohatera"), QStringLiteral("124A"),
         QStringLiteral("17"), QStringLiteral("NL123456789B01"), QStringLiteral("85010112345"),
         QStringLiteral("ABC123456"), m_u1});
    showCard(m_u1);
    QApplication::processEvents();
    // The frame height must leave at least 32 pixels of a 768-pixel screen.
    EXPECT_LE(m_card->frameGeometry().height(), 768 - 32);

    // Free width is the content width less both margins less the text's advance; zero or more
    // means the whole text fits.
    const auto room = [](const TDbText* t) {
        return t->contentsRect().width() - 2 * t->margin() - t->fontMetrics().horizontalAdvance(t->text());
    };
    for (const char* field : {"U_TEL1", "U_TEL2", "U_TER_JST", "U_TER_SYM_UL", "U_SIIS_ID2", "vU_Podmiot",
                              "U_NIP", "U_PESEL", "U_NRDOWODU"}) {
        const TDbText* t = m_card->DanePodstawowe->Text(QLatin1String(field));
        ASSERT_TRUE(t) << field;
        EXPECT_FALSE(t->text().isEmpty()) << field;
        EXPECT_GE(room(t), 0) << field << ": " << t->text().toStdString();
    }
    const TDbText* adr = m_card->DanePodstawowe->Text(QStringLiteral("vU_ADR_Adres"));
    // The long street name must not fit, so the field ends in an ellipsis and its tooltip repeats
    // the full text after the map hint.
    ASSERT_LT(room(adr), 0) << "the address should be too long for its field";
    EXPECT_EQ(adr->toolTip(), QStringLiteral("Pokaż w GoogleMap\n") + adr->text());
    EXPECT_TRUE(m_card->grab().save(TestOutputDir(QStringLiteral("mainwindow")) +
                                    QStringLiteral("/karta_laptop.png")));
}

// A subscriber's field that holds markup is shown as typed: the card never
// renders database text as rich text (links included).
TEST_F(UserCardTest, DatabaseTextsAreShownAsPlainText)
{
    // Markup in the surname, the e-mail and a variable field.
    const int id = addUser({{"U_NRKLIENTA", 1004},
                            {"U_NAZWISKO", "<b>x</b>"},
                            {"U_EMAIL", "<a href=\"http://evil\">kliknij</a>"},
                            {"U_ZMIENNATXT1", "<img src=\"http://evil/x.png\">"}});
    showCard(id);
    TDbText* name = m_card->DanePodstawowe->Text(QStringLiteral("U_NAZWISKO"));
    EXPECT_EQ(name->text(), QStringLiteral("<b>x</b>"));
    // Rendered as rich text the label would be one narrow bold "x".
    EXPECT_GE(name->sizeHint().width(), name->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")));
    QList<QLabel*> labels;
    // Each field label and each variable caption must use plain text format.
    for (TDbText* t : m_card->findChildren<TDbText*>())
        labels << t;
    for (QLabel* l : m_card->Pages.ZmiennaOpis)
        labels << l;
    for (QLabel* l : labels)
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

// The card's interest-note items open the generation window and the notes
// list for the card's subscriber, as the program's hooks wire them.
TEST_F(UserCardTest, InterestNoteItemsOpenTheirWindowsForTheCardsSubscriber)
{
    showCard(m_u2);
    const struct
    {
        const char* item;
        const char* window;
        const char* caption;
    } cases[] = {{"Wystaw notę odsetkową", "TFormNotyOdsetkowe", "Noty odsetkowe - generowanie"},
                 {"Lista not odsetkowych", "TFormNotaOdsetkowaLista", "Noty odsetkowe"}};
    for (const auto& c : cases) {
        QAction* item = m_card->MenuItem(QString::fromUtf8(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        QString shownClass, shownCaption, shownName;
        // Each window opens modally; the timer records its class, title and name label, then
        // rejects it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shownClass = QString::fromLatin1(dialog->metaObject()->className());
            shownCaption = dialog->windowTitle();
            if (auto* name = dialog->findChild<QLabel*>(QStringLiteral("Label10"))) shownName = name->text();
            dialog->reject();
        });
        item->trigger();
        EXPECT_EQ(shownClass, QLatin1String(c.window)) << c.item;
        // The list's caption without "- lista" and the window's name say it is the card's subscriber.
        EXPECT_EQ(shownCaption, QString::fromUtf8(c.caption)) << c.item;
        // Only the generation window's name label is checked.
        if (shownClass == QLatin1String("TFormNotyOdsetkowe")) {
            EXPECT_EQ(shownName, QStringLiteral("Nowak Anna"));
        }
        // Neither command may raise a message.
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    }
}
