// The dictionaries and templates window: nameless rows, the group deletion
// guards, network information, pages, the template editor and its RTF, the
// second RTF body; driven as an operator does.
#include "mainwindow/forms/Definicje.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DefinicjeGrid.h"
#include "mainwindow/DefinicjeRules.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "platform/NetworkAdapter.h"
#include "platform/Rtf.h"
#include "tests/support/DeskSession.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RtfSupport.h"
#include "tests/support/TestDb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

// Drives the dictionaries and templates window, and the rules behind it, against a test database
// loaded with the upgraded schema. The DefinicjeRules tests call the group-in-use checks and the
// second-RTF store directly. DefinicjeKinds reads the template kind table without a database. The
// DefinicjeWindow fixture seeds rows, answers every message box with m_answer while recording its
// text, and keeps one form that open() shows on a chosen page and close() hides. Its tests click
// navigator buttons and press keys as an operator would, then compare the stored rows and the
// recorded messages.
class DefinicjeRules : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
    }
};

TEST_F(DefinicjeRules, GroupInUseInAnyOfTheTenSlots)
{
    // Each slot number is a separate column, U_GRUPA1 to U_GRUPA10 and INF_GRUPA1 to INF_GRUPA10,
    // so every one of the ten is tried in turn.
    for (int slot = 1; slot <= 10; ++slot) {
        // Both tables are emptied on each pass, so only the current slot holds a group and an
        // earlier pass cannot make the check succeed.
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Infrastruktura"));
        S()->ExecQuery(
            QStringLiteral("insert into Userdb (U_NAZWISKO, U_GRUPA%1) values ('X', 7)").arg(slot));
        S()->ExecQuery(
            QStringLiteral("insert into Infrastruktura (INF_NAZWA, INF_GRUPA%1) values ('X', 8)").arg(slot));
        // User group 7 and infrastructure group 8 sit in the same slot number, so the crossed
        // checks prove each function reads only its own table.
        EXPECT_TRUE(UserGroupInUse(7)) << slot;
        EXPECT_FALSE(UserGroupInUse(8)) << slot;
        EXPECT_TRUE(InfraGroupInUse(8)) << slot;
        EXPECT_FALSE(InfraGroupInUse(7)) << slot;
    }
}

TEST_F(DefinicjeRules, SecondRtfOverTheLimitIsRefusedWhole)
{
    // The backslash is doubled once for C++ and once for the SQL literal, so the stored body is
    // {\rtf1 stary}, which the later comparison expects.
    S()->ExecQuery(
        QStringLiteral("insert into Szablony (SZ_INDEX, SZ_NAZWA, SZ_RODZAJ, SZ_TRESC2) values (1, 'Umowa', "
                       "'U', '{\\\\rtf1 stary}')"));
    auto stored = [this] {
        return S()->GetQueryValueAsString(QStringLiteral("select SZ_TRESC2 from Szablony where SZ_INDEX=1"));
    };
    // The opening "{\rtf1 " is 7 bytes and the closing brace 1, so 7 + (limit - 8) + 1 gives
    // exactly kAdditionalRtfLimit bytes; the assertion pins that sum.
    const QByteArray body = "{\\rtf1 " + QByteArray(kAdditionalRtfLimit - 8, 'x') + "}";
    ASSERT_EQ(body.size(), kAdditionalRtfLimit);
    // One trailing space makes the body limit + 1 bytes. The store must refuse it without touching
    // the column.
    EXPECT_FALSE(StoreAdditionalRtf(1, body + " "));
    EXPECT_EQ(stored(), QStringLiteral("{\\rtf1 stary}")) << "nothing stored, the old body kept";
    EXPECT_TRUE(StoreAdditionalRtf(1, body));
    EXPECT_EQ(stored(), QString::fromLatin1(body)) << "whole, closing brace included";
    // Removal leaves an empty string in SZ_TRESC2, not the old body.
    RemoveAdditionalRtf(1);
    EXPECT_EQ(stored(), QString());
    EXPECT_TRUE(AdditionalRtfTooLongMessage().contains(QStringLiteral("70000")));
}

TEST(DefinicjeKinds, OrderLettersAndEditors)
{
    QString letters, rich, subject;
    // Builds three strings with one character per kind, in table order, so the order, the rich
    // flag and the subject label are each checked in one comparison.
    for (const TTemplateKind& k : TemplateKinds()) {
        letters += k.Letter;
        rich += k.Rich ? QLatin1Char('R') : QLatin1Char('-');
        subject += k.SubjectLabel.isEmpty() ? QLatin1Char('-') : k.SubjectLabel.at(0);
    }
    // Kinds U, W and P use the rich editor. E, U, W and P carry a subject label starting with T;
    // S, M and N have none.
    EXPECT_EQ(letters, QStringLiteral("SEUWPMN"));
    EXPECT_EQ(rich, QStringLiteral("--RRR--"));
    EXPECT_EQ(subject, QStringLiteral("-TTTT--"));
    EXPECT_EQ(TemplateKinds()[1].SubjectLabel, QStringLiteral("Temat:"));
    EXPECT_EQ(TemplateKindIndex(QStringLiteral("P")), 4);
    // A letter missing from the table falls back to index 0, the S kind.
    EXPECT_EQ(TemplateKindIndex(QStringLiteral("?")), 0);
    // Fourteen deletions, one for each of the window's fourteen grids.
    EXPECT_EQ(NamelessRowDeletions().size(), 14);
}

// ---------------------------------------------------------------- the window

class DefinicjeWindow : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // Every message box is answered with m_answer instead of waiting for a click, and its text
        // is recorded for recorded().
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        // The signed-in administrator session lives until TearDown resets it.
        m_session.emplace(AdminSignedIn());
        // The form reads the global Data, so it is created before any form and deleted after it.
        Data = new TData();
        // Bloki (1) is held by Kowalski in the seventh user slot and Klatki (2) by AP in the tenth
        // infrastructure slot, so each group dictionary has one group in use and one free. LAN has
        // prefix 24 and is active; Zapas has no prefix and is inactive.
        S()->ExecQuery(
            QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA) values (1, 'Bloki'), (2, 'Domy')"));
        S()->ExecQuery(QStringLiteral(
            "insert into GrupyInf (GRI_INDEX, GRI_NAZWA) values (1, 'Maszty'), (2, 'Klatki')"));
        S()->ExecQuery(QStringLiteral("insert into Userdb (U_NAZWISKO, U_GRUPA7) values ('Kowalski', 1)"));
        S()->ExecQuery(
            QStringLiteral("insert into Infrastruktura (INF_NAZWA, INF_GRUPA10) values ('AP', 2)"));
        S()->ExecQuery(
            QStringLiteral("insert into ListaSieci (SIEC_INDEX, SIEC_NAZWA, SIEC_IP, SIEC_MASKA, "
                           "SIEC_CZYAKTYWNA) values (1, 'LAN', '192.168.1.0', '24', 1), (2, 'Zapas', "
                           "'10.0.0.0', '', 0)"));
        S()->ExecQuery(
            QStringLiteral("insert into Taryfy (TAR_NAZWA, TAR_PASMODOWNLOADDZIENTXT) values ('Dom 10', "
                           "'10M')"));
        S()->ExecQuery(
            QStringLiteral("insert into Szablony (SZ_INDEX, SZ_NAZWA, SZ_RODZAJ, SZ_TRESC) values (1, "
                           "'Przypomnienie', 'S', 'Dzień dobry <#IMIE>')"));
    }
    void TearDown() override
    {
        // The form is deleted before Data, while the queries its grids show still exist.
        delete m_form;
        // ChooseFile is static, so a stub left by one test would answer the next test's file
        // dialog.
        TFormDefinicje::ChooseFile = nullptr;
        delete Data;
        Data = nullptr;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        m_session.reset();
        DbTest::TearDown();
    }
    // One form is kept across calls, so reopening tests see the same widgets and state. StartPage
    // is set before show because the page is chosen when the window is shown.
    TFormDefinicje& open(int page)
    {
        if (!m_form) m_form = new TFormDefinicje();
        m_form->StartPage = page;
        m_form->show();
        m_form->activateWindow();
        (void)QTest::qWaitForWindowActive(m_form, 500);
        QTest::qWait(10);
        return *m_form;
    }
    void close()
    {
        m_form->hide();
        QTest::qWait(10);
    }
    int count(const QString& sql) { return S()->GetQueryValueAsInteger(sql); }
    // Texts of the message boxes shown since the last TMD::ClearRecorded, in order.
    QStringList recorded()
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    // OK by default, so confirmations go ahead unless a test sets mrCancel.
    int m_answer = mrOk;
    std::optional<TScopedSession> m_session;
    TFormDefinicje* m_form = nullptr;
};

TEST_F(DefinicjeWindow, UnboundWhileHiddenAndEveryGridBoundWhenShown)
{
    m_form = new TFormDefinicje();
    TFormDefinicje& f = *m_form;
    // A form that was only constructed has opened none of Data's queries.
    EXPECT_FALSE(Data->QTaryfy->Active()) << "nothing is read while the window is hidden";
    open(0);
    // All 14 grids get a model and an active query only once the window is shown.
    ASSERT_EQ(f.Grids().size(), 14u);
    for (TDictionaryGrid* g : f.Grids()) {
        ASSERT_TRUE(g->Grid->model()) << g->objectName().toStdString();
        EXPECT_TRUE(g->Query()->Active());
        EXPECT_EQ(g->Button(TNavButton::Post)->toolTip(), QStringLiteral("Zapisz"));
    }
    EXPECT_EQ(f.GridUslugi->PickLists.at(QStringLiteral("USL_STAWKAVAT_TXT")),
              (QStringList{"23%", "8%", "0%", "5%", "zw", "np"}));
    EXPECT_EQ(f.GridTaryfy->PickLists.at(QStringLiteral("TAR_PASMOUPLOADNOCTXT")).first(),
              QStringLiteral("512k"));
    // Hiding the window detaches every grid's model again.
    close();
    for (TDictionaryGrid* g : f.Grids())
        EXPECT_FALSE(g->Grid->model());
}

TEST_F(DefinicjeWindow, NamelessTariffGoneAfterClosingNamedOneKept)
{
    TFormDefinicje& f = open(1);
    // Insert stores a row with an empty name at once, which the count right after it shows.
    f.GridTaryfy->Button(TNavButton::Insert)->click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Taryfy where TAR_NAZWA=''")), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // leaves the name editor empty
    // Closing removes rows whose trimmed name is empty, leaving only the seeded Dom 10.
    close();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Taryfy where Trim(TAR_NAZWA)=''")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Taryfy")), 1);

    open(1);
    // The second round gives the new row a name. The first Return ends the cell edit and the
    // second, on the grid, posts the row. The two tariffs remain after closing.
    f.GridTaryfy->Button(TNavButton::Insert)->click();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Firma 50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // ends the cell edit
    QApplication::processEvents();
    QTest::keyClick(f.GridTaryfy->Grid, Qt::Key_Return); // "Zapisz"
    EXPECT_EQ(Data->QTaryfy->State(), dsBrowse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Taryfy where TAR_NAZWA='Firma 50'")), 1);
    close();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Taryfy")), 2);
}

// The tariff dictionary saves only a bandwidth the editors that take the
// tariff accept; any other is refused with their words and the row waits,
// as typed, to be put right.
TEST_F(DefinicjeWindow, ATariffBandwidthTheEditorsRefuseIsRefusedAtTheSave)
{
    TFormDefinicje& f = open(1);
    const struct
    {
        const char* typed;
        bool stored;
    } cases[] = {{"10m", false}, {"abc", false}, {"1,5M", true}, {"512 k", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TMD::ClearRecorded();
        const QString typed = QString::fromUtf8(c.typed);
        ASSERT_TRUE(Data->QTaryfy->Locate(col::TAR_NAZWA, QStringLiteral("Dom 10")));
        f.GridTaryfy->Button(TNavButton::Edit)->click();
        ASSERT_EQ(Data->QTaryfy->State(), dsEdit);
        Data->QTaryfy->FieldByName(col::TAR_PASMODOWNLOADDZIENTXT)->SetAsString(typed);
        // A refused value keeps the query in dsEdit. Exactly one message is shown, and it contains
        // the refusal text for the Pasmo Download Dzień column.
        f.GridTaryfy->Button(TNavButton::Post)->click();
        const QString stored = S()->GetQueryValueAsString(
            QStringLiteral("select TAR_PASMODOWNLOADDZIENTXT from Taryfy where TAR_NAZWA='Dom 10'"));
        if (c.stored) {
            EXPECT_EQ(Data->QTaryfy->State(), dsBrowse);
            EXPECT_EQ(stored, typed);
            EXPECT_TRUE(recorded().isEmpty()) << recorded().join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(Data->QTaryfy->State(), dsEdit) << "the row waits to be put right";
            EXPECT_NE(stored, typed);
            ASSERT_EQ(recorded().size(), 1);
            EXPECT_TRUE(
                recorded().first().contains(BandwidthRefusal(typed, QStringLiteral("Pasmo Download Dzień"))))
                << recorded().first().toStdString();
            // Cancel returns the query to browse so the next case can press Edit again.
            f.GridTaryfy->Button(TNavButton::Cancel)->click();
        }
    }
}

TEST_F(DefinicjeWindow, EnterEditsThenSaves)
{
    TFormDefinicje& f = open(0);
    // Domy is picked because no user holds it, though only editing matters here.
    ASSERT_TRUE(Data->QGrupy->Locate(QStringLiteral("GR_NAZWA"), TArg(QStringLiteral("Domy"))));
    f.GridGrupy->Grid->setFocus();
    // Return on a browsing grid starts the edit and moves focus into the cell editor.
    QTest::keyClick(f.GridGrupy->Grid, Qt::Key_Return);
    EXPECT_EQ(Data->QGrupy->State(), dsEdit);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, f.GridGrupy->Grid);
    // Ctrl+A selects the old name so the typed text replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Domy jednorodzinne"));
    // Return inside the editor commits only the cell; the row stays in dsEdit until Return on the
    // grid posts it.
    QTest::keyClick(editor, Qt::Key_Return); // ends the cell edit only
    QApplication::processEvents();
    EXPECT_EQ(Data->QGrupy->State(), dsEdit);
    QTest::keyClick(f.GridGrupy->Grid, Qt::Key_Return);
    // The save shows no message at all.
    EXPECT_EQ(recorded(), QStringList());
    EXPECT_EQ(Data->QGrupy->State(), dsBrowse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Grupy where GR_NAZWA='Domy jednorodzinne'")), 1);
}

// A row typed and not yet stored survives every way the window closes: Enter
// landing on the window ("Zamknij" is its default button), the title bar's
// close, "Zamknij" itself; the post button says it is not stored meanwhile.
TEST_F(DefinicjeWindow, TypedRowIsStoredWhicheverWayTheWindowCloses)
{
    struct Case
    {
        const char* way;
        // True leaves the name in the editor only. False presses Tab, so the name reaches the row
        // and the query is in dsEdit.
        bool cellStillOpen; // the name is still in the cell's editor, not in the row
        std::function<void(TFormDefinicje&)> closeIt;
    };
    const Case cases[] = {
        {"Enter outside the cell, editor open", true,
         [](TFormDefinicje& f) { QTest::keyClick(&f, Qt::Key_Return); }},
        {"Enter outside the cell, cell left", false,
         [](TFormDefinicje& f) { QTest::keyClick(&f, Qt::Key_Return); }},
        {"title bar close, editor open", true, [](TFormDefinicje& f) { f.close(); }},
        {"Zamknij, editor open", true,
         [](TFormDefinicje& f) { f.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); }},
    };
    // Each case gets its own numbered name, so each count checks only the row that case typed.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const QString name = QStringLiteral("Internet 300/%1").arg(++n);
        TFormDefinicje& f = open(0);
        QToolButton* post = f.GridUslugi->Button(TNavButton::Post);
        f.GridUslugi->Button(TNavButton::Insert)->click();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && f.GridUslugi->Grid->isAncestorOf(editor));
        QTest::keyClicks(editor, name);
        // Post is enabled while the name is still only in the cell editor, not yet in the row.
        EXPECT_TRUE(post->isEnabled()) << "the row is changed from the first key";
        if (!c.cellStillOpen) {
            QTest::keyClick(editor, Qt::Key_Tab);
            QApplication::processEvents();
            ASSERT_EQ(Data->QUslugi->State(), dsEdit);
            EXPECT_TRUE(post->isEnabled());
        }
        c.closeIt(f);
        QTest::qWait(10);
        // Every way of closing hides the window silently and stores the typed row once.
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(recorded(), QStringList());
        EXPECT_EQ(count(QStringLiteral("select count(*) from Uslugi where USL_NAZWAUSLUGI='%1'").arg(name)),
                  1);
    }
    // The blank rows Insert created along the way are all gone after the closes.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Uslugi where Trim(USL_NAZWAUSLUGI)=''")), 0);
}

TEST_F(DefinicjeWindow, GroupInUseIsNotDeletedUnusedOneIsAfterConfirmation)
{
    TFormDefinicje& f = open(0);
    struct Case
    {
        TDictionaryGrid* grid;
        TQuery* q;
        const char *nameField, *used, *unused, *table, *message;
    } cases[] = {{f.GridGrupy, Data->QGrupy.get(), "GR_NAZWA", "Bloki", "Domy", "Grupy", kUserGroupInUse},
                 {f.GridGrupyInf, Data->QGrupyInf.get(), "GRI_NAZWA", "Klatki", "Maszty", "GrupyInf",
                  kInfraGroupInUse}};
    for (const Case& c : cases) {
        TMD::ClearRecorded();
        // Deleting a group that is still held shows only the in-use message; no confirmation is
        // asked and both rows remain.
        ASSERT_TRUE(c.q->Locate(QLatin1String(c.nameField), TArg(QString::fromUtf8(c.used))));
        c.grid->Button(TNavButton::Delete)->click();
        EXPECT_EQ(recorded(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 2);

        TMD::ClearRecorded();
        // For the free group the confirmation is shown. Cancel keeps the row; the same click
        // answered with OK deletes it.
        m_answer = mrCancel;
        ASSERT_TRUE(c.q->Locate(QLatin1String(c.nameField), TArg(QString::fromUtf8(c.unused))));
        c.grid->Button(TNavButton::Delete)->click();
        EXPECT_EQ(recorded(), QStringList{QStringLiteral("Usunąć rekord?")});
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 2);
        // m_answer is back at OK before the next case starts.
        m_answer = mrOk;
        c.grid->Button(TNavButton::Delete)->click();
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 1);
    }
}

TEST_F(DefinicjeWindow, NetworkInformationLabels)
{
    TFormDefinicje& f = open(1);
    auto labels = [&f] {
        QStringList out;
        for (QLabel* l : f.NetworkLabels)
            out << l->text();
        return out;
    };
    // All six labels are empty until a network row is chosen.
    EXPECT_EQ(labels(), QStringList(6, QString())) << "cleared on opening";
    // A click on the first network's row.
    QTableView* grid = f.GridListaSieci->Grid;
    // Clicking a cell of the first row moves the query to LAN.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    EXPECT_EQ(labels(), (QStringList{"192.168.1.0/24", "192.168.1.0 - 192.168.1.255", "C", "256",
                                     "255.255.255.0", "11111111.11111111.11111111.00000000"}));
    EXPECT_TRUE(f.CheckSiecAktywna->isChecked());
    // Moving the query by Locate, without a click, also refreshes the labels and the active check
    // box.
    ASSERT_TRUE(Data->QListaSieci->Locate(QStringLiteral("SIEC_NAZWA"), TArg(QStringLiteral("Zapas"))));
    // Zapas has no prefix, so every label is cleared, and its SIEC_CZYAKTYWNA of 0 unchecks the
    // box.
    EXPECT_EQ(labels(), QStringList(6, QString())) << "no prefix length";
    EXPECT_FALSE(f.CheckSiecAktywna->isChecked());
}

TEST_F(DefinicjeWindow, StartPageThenBackToTheFirst)
{
    TFormDefinicje& f = open(3);
    EXPECT_EQ(f.PageControl1->currentIndex(), 3);
    close();
    // Closing resets StartPage, so a later show opens on the first page.
    EXPECT_EQ(f.StartPage, 0);
    f.show();
    QTest::qWait(10);
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
}

TEST_F(DefinicjeWindow, KindSToUShowsTheRichEditorWithTheSameText)
{
    TFormDefinicje& f = open(3);
    // The seeded template is kind S, a plain-text kind without a subject, so only the plain editor
    // shows.
    EXPECT_TRUE(f.Memo->isVisible());
    EXPECT_FALSE(f.RichEdit->isVisible());
    EXPECT_FALSE(f.SubjectPanel->isVisible());
    EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Dzień dobry <#IMIE>"));

    // Button indices follow the TemplateKinds order S, E, U, so button 1 is E and button 2 is U.
    f.RodzajSzablonu->button(1)->click(); // E
    EXPECT_TRUE(f.SubjectPanel->isVisible());
    EXPECT_EQ(f.SubjectLabel->text(), QStringLiteral("Temat:"));
    // For E the subject field's tooltip lists the text variables; for U it is empty and the label
    // reads Tytuł:.
    EXPECT_TRUE(f.SubjectEdit->toolTip().startsWith(QStringLiteral("Zmienne: <#Y> - rok;")));

    f.RodzajSzablonu->button(2)->click(); // U
    EXPECT_FALSE(f.Memo->isVisible());
    EXPECT_TRUE(f.RichEdit->isVisible());
    EXPECT_EQ(f.SubjectLabel->text(), QStringLiteral("Tytuł:"));
    EXPECT_TRUE(f.SubjectEdit->toolTip().isEmpty());
    // Switching to a rich kind carries the plain text into the rich editor.
    EXPECT_EQ(f.RichEdit->toPlainText(), QStringLiteral("Dzień dobry <#IMIE>"));
    // Closing posts the pending edit, so the new kind is stored.
    close(); // saves the open edit
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select SZ_RODZAJ from Szablony where SZ_INDEX=1")),
              QStringLiteral("U"));
}

TEST_F(DefinicjeWindow, RtfTemplateKeepsItsFormattingAfterReopening)
{
    S()->ExecQuery(QStringLiteral("update Szablony set SZ_RODZAJ='U' where SZ_INDEX=1"));
    TFormDefinicje& f = open(3);
    // The stub stands in for the file dialog, checks the caption and filter it is given, and
    // returns the test RTF.
    TFormDefinicje::ChooseFile = [](const QString& caption, const QString& filter) {
        EXPECT_EQ(caption, QStringLiteral("Wybierz plik RTF"));
        EXPECT_TRUE(filter.contains(QStringLiteral("*.rtf")));
        return RtfDataPath(QStringLiteral("richedit_pl.rtf"));
    };
    // Action 1 loads the chosen RTF into SZ_TRESC and posts the row at once.
    f.RichMenu->actions().at(1)->trigger(); // "Wczytaj plik RTF"
    EXPECT_EQ(Data->QSzablony->State(), dsBrowse) << "the row is posted";
    EXPECT_TRUE(LooksLikeRtf(
        S()->GetQueryValueAsString(QStringLiteral("select SZ_TRESC from Szablony where SZ_INDEX=1"))));
    close();

    open(3);
    // The reference document is read from the same file, and the reopened rich editor must
    // describe the same formatted content.
    QTextDocument golden;
    ReadRtf(ReadRtfData(QStringLiteral("richedit_pl.rtf")), &golden);
    EXPECT_EQ(DescribeRichDocument(*f.RichEdit->document()), DescribeRichDocument(golden));
}

TEST_F(DefinicjeWindow, SecondRtfFileOverTheLimitIsRefused)
{
    TFormDefinicje& f = open(3);
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("duzy.rtf"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is the limit plus 8 bytes, more than the second body may hold.
    file.write("{\\rtf1 " + QByteArray(kAdditionalRtfLimit, 'x') + "}");
    file.close();
    TFormDefinicje::ChooseFile = [&big](const QString&, const QString&) { return big; };
    // Action 2 adds a second RTF body. An oversized file is refused with the too-long message and
    // SZ_TRESC2 stays empty.
    f.RichMenu->actions().at(2)->trigger();
    EXPECT_EQ(recorded(), QStringList{AdditionalRtfTooLongMessage()});
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select SZ_TRESC2 from Szablony where SZ_INDEX=1")),
              QString());

    TMD::ClearRecorded();
    TFormDefinicje::ChooseFile = [](const QString&, const QString&) {
        return RtfDataPath(QStringLiteral("richedit_pl.rtf"));
    };
    f.RichMenu->actions().at(2)->trigger();
    EXPECT_EQ(recorded(), QStringList{QStringLiteral("Plik został dodany do szablonu.")});
    // An accepted file is stored byte for byte, read as Latin-1.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select SZ_TRESC2 from Szablony where SZ_INDEX=1")),
              QString::fromLatin1(ReadRtfData(QStringLiteral("richedit_pl.rtf"))));
    TMD::ClearRecorded();
    // Action 3 removes the second body and reports it.
    f.RichMenu->actions().at(3)->trigger();
    EXPECT_EQ(recorded(), QStringList{QStringLiteral("Dodatkowy plik szablonu został usunięty")});
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select SZ_TRESC2 from Szablony where SZ_INDEX=1")),
              QString());

    TMD::ClearRecorded();
    {
        // Without the picker the operator is told of the program's fault; with it the token lands at the
        // caret.
        const auto picker = std::exchange(MainWindowHooks().pickTextVariable, nullptr);
        f.MemoMenu->actions().at(0)->trigger();
        MainWindowHooks().pickTextVariable = picker;
    }
    EXPECT_EQ(recorded(), QStringList{ProgramPartMissingText(QStringLiteral("Wstaw zmienną tekstową"))});
    ASSERT_TRUE(MainWindowHooks().pickTextVariable) << "the program wires the picker";
    // A stub picker returns the token <#SALDO>. The cursor is moved to the end so the token is
    // appended after the existing text.
    const auto picker = std::exchange(MainWindowHooks().pickTextVariable, [](const QString&, QString* token) {
        *token = QStringLiteral("<#SALDO>");
        return true;
    });
    f.Memo->setPlainText(QStringLiteral("Saldo: "));
    f.Memo->moveCursor(QTextCursor::End);
    f.MemoMenu->actions().at(0)->trigger();
    MainWindowHooks().pickTextVariable = picker;
    EXPECT_EQ(f.Memo->toPlainText(), QStringLiteral("Saldo: <#SALDO>"));
}

TEST_F(DefinicjeWindow, Screenshots)
{
    // Twelve services, with prices 10 to 120; every fourth one (4, 8, 12) is marked as one-time.
    for (int i = 1; i <= 12; ++i)
        S()->ExecQuery(
            QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_SYMBOL, USL_JEDNMIARY, "
                           "USL_STAWKAVAT_TXT, USL_CENABRUTTO, USL_CZYJEDNORAZOWA) values (:p1, :p2, "
                           "'szt.', '23%', :p3, :p4)"),
            {QStringLiteral("Usługa %1").arg(i), QStringLiteral("U%1").arg(i), 10.0 * i, int(i % 4 == 0)});
    // Each entry is a table name and its column prefix, so every small dictionary gets two rows.
    for (const char* t : {"TypUrzadzenia:TU", "RodzajUrzadzenia:RU", "TypLacza:TL", "Wan:WAN",
                          "Profil:PROFIL", "Interface:INTERFACE", "Autoryzacja:AUT"}) {
        const QStringList p = QString::fromLatin1(t).split(QLatin1Char(':'));
        S()->ExecQuery(
            QStringLiteral("insert into %1 (%2_NAZWA) values ('Pierwszy'), ('Drugi')").arg(p[0], p[1]));
    }
    S()->ExecQuery(
        QStringLiteral("insert into FormyPlatnosci (FP_NAZWA, FP_ILOSCDNI) values ('Przelew', 14)"));
    // One template of each other kind except W, so the template list shows the variety.
    S()->ExecQuery(
        QStringLiteral("insert into Szablony (SZ_NAZWA, SZ_RODZAJ) values ('Umowa', 'U'), ('Mail', 'E'), "
                       "('Skrypt', 'M'), ('Pismo', 'P'), ('Router', 'N')"));
    TFormDefinicje& f = open(0);
    const QString dir = TestOutputDir(QStringLiteral("definicje"));
    // Locating LAN and Umowa fills the network labels and shows the rich editor in the pictures.
    ASSERT_TRUE(Data->QListaSieci->Locate(QStringLiteral("SIEC_NAZWA"), TArg(QStringLiteral("LAN"))));
    ASSERT_TRUE(Data->QSzablony->Locate(QStringLiteral("SZ_NAZWA"), TArg(QStringLiteral("Umowa"))));
    for (int page = 0; page < 4; ++page) {
        f.PageControl1->setCurrentIndex(page);
        // The pause lets the page change repaint before the grab.
        QTest::qWait(30);
        EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/strona%1.png").arg(page)));
    }
}

TEST_F(DefinicjeWindow, OpenedFromTheMenuAndTheSideButton)
{
    QTemporaryDir folder;
    // A temporary program folder and one stub network adapter are set before the main window
    // starts, and both are reset at the end.
    SetProgramFolder(folder.path());
    SetAdapterSource([] {
        return std::vector<TAdapterInfo>{{QStringLiteral("00:1a:2b:3c:4d:5e"), true, false}};
    });
    auto* glowny = new TFormGlowny();
    FormGlowny = glowny;
    ShowMainWindowStarted(*glowny);
    TFormDefinicje* shown = nullptr;
    // The window is opened modally and blocks the trigger, so a timer fires inside that modal
    // loop, records the active modal widget and accepts it; shown stays null if no TFormDefinicje
    // became modal.
    auto arm = [&shown] {
        shown = nullptr;
        QTimer::singleShot(50, [&shown] {
            shown = qobject_cast<TFormDefinicje*>(QApplication::activeModalWidget());
            if (shown) shown->accept();
        });
    };
    QAction* a = glowny->MenuAction(QStringLiteral("&Opcje/Definicje i szablony"));
    ASSERT_TRUE(a);
    arm();
    a->trigger();
    EXPECT_TRUE(shown);
    QPushButton* side = nullptr;
    // The side button is found by its caption; if several match, the last one wins.
    for (QPushButton* b : glowny->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Definicje i szablony")) side = b;
    ASSERT_TRUE(side);
    arm();
    side->click();
    EXPECT_TRUE(shown);
    // Opening by either route shows no message.
    EXPECT_TRUE(recorded().isEmpty());
    delete glowny;
    FormGlowny = nullptr;
    SetAdapterSource({});
    SetProgramFolder(QString());
}

// A number cell takes the text as the program reads amounts: what does not
// read is refused with why, the cell opens again with the text to be put
// right, and nothing is stored meanwhile (the session's empty sql_mode would
// have cut "1O9,00" to 1 and "3O" days to 3).
TEST_F(DefinicjeWindow, ANumberCellThatDoesNotReadIsRefusedAndStaysOpen)
{
    S()->ExecQuery(
        QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_JEDNMIARY, USL_SYMBOL, USL_CENABRUTTO, "
                       "USL_STAWKAVAT, USL_STAWKAVAT_TXT, USL_OPERATORID) values ('Internet', 'szt.', "
                       "'I', 79.00, 23, '23', 1)"));
    S()->ExecQuery(
        QStringLiteral("insert into FormyPlatnosci (FP_NAZWA, FP_ILOSCDNI, FP_DATADODANIA, "
                       "FP_OPERATORID, FP_DATAMODYFIKACJI) values ('Przelew 7', 7, '2025-01-01', 1, "
                       "'2025-01-01')"));
    const struct
    {
        int page;
        const char* caption;
        const char* select;
        const char* typed;
        const char* refusal;
        const char* mended;
        const char* stored;
    } cases[] = {
        {0, "Cena brutto", "select USL_CENABRUTTO from Uslugi where USL_NAZWAUSLUGI='Internet'", "1O9,00",
         "Cena brutto: '1O9,00' nie jest poprawną kwotą: „O” nie jest cyfrą", "80,5", "80,5"},
        {0, "Cena brutto", "select USL_CENABRUTTO from Uslugi where USL_NAZWAUSLUGI='Internet'", "79,995",
         "Cena brutto: '79,995' nie jest poprawną kwotą: więcej niż 2 miejsca po przecinku", "1 234,50 zł",
         "1234,5"},
        {1, "Dni", "select FP_ILOSCDNI from FormyPlatnosci where FP_NAZWA='Przelew 7'", "3O",
         "Dni: '3O' nie jest poprawną liczbą: „O” nie jest cyfrą", "30", "30"},
        // The dictionary's own rules: no days before the issue, no emptied cell stored as 0.
        {1, "Dni", "select FP_ILOSCDNI from FormyPlatnosci where FP_NAZWA='Przelew 7'", "-14",
         "Dni: '-14' nie może być mniejsze niż 0", "14", "14"},
        {1, "Dni", "select FP_ILOSCDNI from FormyPlatnosci where FP_NAZWA='Przelew 7'", "",
         "Dni: pole jest puste, a ma być liczbą", "21", "21"},
        {0, "Cena brutto", "select USL_CENABRUTTO from Uslugi where USL_NAZWAUSLUGI='Internet'", "",
         "Cena brutto: pole jest puste, a ma być liczbą", "81", "81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TFormDefinicje& f = open(c.page);
        TDictionaryGrid* grid = c.page == 0 ? f.GridUslugi : f.GridFormyPlatnosci;
        // The column is found by its caption, so the test does not depend on column order.
        auto* model = static_cast<TQueryModel*>(grid->Grid->model());
        int column = -1;
        for (int i = 0; i < model->columnCount(); ++i)
            if (model->Columns()[size_t(i)].Caption == QString::fromUtf8(c.caption)) column = i;
        ASSERT_GE(column, 0);
        const QString before = S()->GetQueryValueAsString(QString::fromUtf8(c.select));
        ASSERT_TRUE(grid->Query()->Locate(
            (c.page == 0 ? col::USL_NAZWAUSLUGI : col::FP_NAZWA).Text(),
            TArg(c.page == 0 ? QStringLiteral("Internet") : QStringLiteral("Przelew 7"))));
        // RecNo counts from 1 and model rows from 0, hence the minus one.
        const QModelIndex cell = model->index(grid->Query()->RecNo() - 1, column);
        grid->Grid->setCurrentIndex(cell);
        grid->Grid->setFocus();
        grid->Grid->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->Grid->indexWidget(cell));
        ASSERT_TRUE(editor);
        editor->selectAll();
        // Selecting all and pressing Delete empties the cell before the text is typed, so the
        // empty case really leaves it empty.
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        TMD::ClearRecorded();
        QTest::keyClick(editor, Qt::Key_Return);
        // The refusal and the cell opened again come from the event loop: on a slow
        // (instrumented) build one turn of it within a fixed pause is not enough.
        const auto refusedAndReopened = [&] {
            return QTest::qWaitFor(
                [&] { return !recorded().isEmpty() && grid->Grid->indexWidget(cell) != nullptr; }, 10000);
        };
        EXPECT_TRUE(refusedAndReopened());
        EXPECT_EQ(recorded(), QStringList{QString::fromUtf8(c.refusal)});
        // A refused text leaves the stored value as it was before the edit.
        EXPECT_EQ(S()->GetQueryValueAsString(QString::fromUtf8(c.select)), before);
        editor = qobject_cast<QLineEdit*>(grid->Grid->indexWidget(cell));
        ASSERT_TRUE(editor && grid->Grid->isAncestorOf(editor)) << "the cell is open again";
        // The reopened editor still holds the refused text as typed.
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed));
        // "Zapisz" stores nothing while the cell holds a text that does not read.
        TMD::ClearRecorded();
        grid->Button(TNavButton::Post)->click();
        EXPECT_TRUE(refusedAndReopened());
        EXPECT_EQ(recorded().size(), 1);
        EXPECT_EQ(S()->GetQueryValueAsString(QString::fromUtf8(c.select)), before);
        editor = qobject_cast<QLineEdit*>(grid->Grid->indexWidget(cell));
        ASSERT_TRUE(editor && grid->Grid->isAncestorOf(editor));
        editor->selectAll();
        // insert() replaces the selection with the mended text in one step.
        editor->insert(QString::fromUtf8(c.mended)); // "zł" has no key of Qt Test
        TMD::ClearRecorded();
        grid->Button(TNavButton::Post)->click();
        QTest::qWait(20);
        EXPECT_EQ(recorded(), QStringList());
        // The mended text is stored and read back in the column's own form, so "1 234,50 zł"
        // returns as 1234,5.
        EXPECT_EQ(S()->GetQueryValueAsString(QString::fromUtf8(c.select)), QString::fromUtf8(c.stored));
        close();
    }
}
