// The script templates window: a new template posted at once and dropped when
// it is left without a name, editing through the fields and the variable
// picker, inactive templates grey and still built on demand, and the
// scripts bar setting kept on closing.
#include "network/forms/Skrypty.h"

#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DefinicjeGrid.h"
#include "core/forms/QueryModel.h"
#include "network/NetworkHooks.h"
#include "tests/network/SkryptyFixture.h"
#include "tests/support/WindowKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Fixture for the template window tests: every message box is answered with mrOk so none waits for
// a user, and the variable picker hook is saved before a test replaces it and put back afterwards.
class SkryptyOkno : public SkryptyDbTest
{
protected:
    void SetUp() override
    {
        SkryptyDbTest::SetUp();
        // Stops here if the database fixture failed, so no hook is installed over a setup that
        // never finished.
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        // Keeps the picker as the test started with it, since several tests overwrite or clear
        // NetworkHooks().pickTextVariable.
        m_picker = NetworkHooks().pickTextVariable;
    }
    void TearDown() override
    {
        // Hides a window a test left open before the picker is restored and the database fixture
        // is torn down.
        if (m_form && m_form->isVisible()) m_form->hide();
        NetworkHooks().pickTextVariable = m_picker;
        SkryptyDbTest::TearDown();
    }
    TFormSkrypty& open()
    {
        // The form from FormSkrypty() is shown and given a short wait so pending events run before
        // the test drives it; m_form is what TearDown hides.
        m_form = FormSkrypty();
        m_form->show();
        QTest::qWait(10);
        return *m_form;
    }
    int count(const QString& where = QStringLiteral("1"))
    {
        // The condition is appended raw to the SQL; the default "1" counts every template row.
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Skrypty where ") + where);
    }
    QString column(const char* name, int index)
    {
        // The column name is spliced into the select list, so it may be an expression (the port
        // test reads concat(...)); only the index is bound as :p1.
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Skrypty where SKR_INDEX=:p1").arg(QLatin1String(name)), {index});
    }
    void clickNavigator(TFormSkrypty& f, TNavButton b)
    {
        // Clicks the grid's navigator button as a user would, so the form's own handlers for
        // insert, post, cancel and refresh run.
        QTest::mouseClick(f.DBGrid1->Button(b), Qt::LeftButton);
    }
    void grab(TFormSkrypty& f, const char* name)
    {
        // Saves a picture of the window under the skrypty test output folder for visual checking.
        f.grab().save(TestOutputDir(QStringLiteral("skrypty")) + QLatin1Char('/') + QLatin1String(name));
    }

    // Set by open(); null until a test opens the window.
    TFormSkrypty* m_form = nullptr;
    // Picker hook value at SetUp, restored in TearDown.
    std::function<bool(const QString&, QString*)> m_picker;
};

TEST_F(SkryptyOkno, NewTemplateIsPostedAtOnceAndDroppedWithoutAName)
{
    TFormSkrypty& f = open();
    // Navigator tooltip texts are compared literally, as the grid sets them.
    EXPECT_EQ(f.DBGrid1->Button(TNavButton::Insert)->toolTip(), QStringLiteral("Dodaj"));
    EXPECT_EQ(f.DBGrid1->Button(TNavButton::Last)->toolTip(), QStringLiteral("Oststni rekord"));
    clickNavigator(f, TNavButton::Insert);
    // Insert writes the row to the table at once, so the defaults below can be read back from the
    // database.
    ASSERT_EQ(count(), 1) << "posted at once";
    const int index = f.QSkrypty->FieldByName(QStringLiteral("SKR_INDEX"))->AsInteger();
    EXPECT_EQ(column("SKR_PORT", index), QStringLiteral("21"));
    EXPECT_EQ(column("SKR_CZYAKTYWNY", index), QStringLiteral("1"));
    EXPECT_EQ(column("SKR_CZYWYSYLAJNAFTP", index), QStringLiteral("0"));
    EXPECT_EQ(column("SKR_OPERATORID", index), QStringLiteral("7"));
    // A new template writes its values as RouterOS values; the window shows the choice.
    EXPECT_EQ(column("SKR_ZAPISWARTOSCI", index), QString::number(int(TSkryptValues::RouterOs)));
    EXPECT_EQ(f.DBComboBoxZapis->currentData().toInt(), int(TSkryptValues::RouterOs));
    // After the immediate post the record is left in edit, ready for the user's typing.
    EXPECT_EQ(f.QSkrypty->State(), dsEdit);
    // Focus can only be checked when the window is active; an inactive window under test never
    // holds focus.
    EXPECT_TRUE(f.DBEdit4->hasFocus() || !f.isActiveWindow());
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    // OK on a row whose name was never filled deletes that row, leaving the table empty.
    EXPECT_EQ(count(), 0) << "a template without a name goes with the window";
}

TEST_F(SkryptyOkno, FieldsAndPickedVariablesAreSaved)
{
    // The picker answers "<#IP>" only when asked with kind "Skrypty", so the expected memo text
    // also proves which kind WstawZmienna asks for.
    NetworkHooks().pickTextVariable = [](const QString& kind, QString* token) {
        *token = kind == QLatin1String("Skrypty") ? QStringLiteral("<#IP>") : QStringLiteral("?");
        return true;
    };
    TFormSkrypty& f = open();
    clickNavigator(f, TNavButton::Insert);
    const int index = f.QSkrypty->FieldByName(QStringLiteral("SKR_INDEX"))->AsInteger();
    QTest::keyClicks(f.DBEdit4, QStringLiteral("dhcp"));
    QTest::keyClicks(f.DBEdit7, QStringLiteral("dhcp.conf"));
    QTest::mouseClick(f.DBCheckBox4, Qt::LeftButton);
    // A DHCP table is no script: its values go as they are.
    f.DBComboBoxZapis->setCurrentIndex(f.DBComboBoxZapis->findData(int(TSkryptValues::AsTheyAre)));
    // setCurrentIndex alone does not emit activated in Qt, so the signal is sent by hand to run
    // the form's handler for a user's choice.
    emit f.DBComboBoxZapis->activated(f.DBComboBoxZapis->currentIndex());
    QTest::keyClicks(f.DBMemo2, QStringLiteral("host "));
    // The token goes in at the cursor, after the "host " typed just before.
    f.WstawZmienna(f.DBMemo2);
    EXPECT_EQ(f.DBMemo2->toPlainText(), QStringLiteral("host <#IP>"));
    clickNavigator(f, TNavButton::Post);
    EXPECT_EQ(column("SKR_NAZWASZABLONU", index), QStringLiteral("dhcp"));
    EXPECT_EQ(column("SKR_PLIKWYNIKOWY", index), QStringLiteral("dhcp.conf"));
    // Set by the click on DBCheckBox4 above.
    EXPECT_EQ(column("SKR_CZYPOMINNIEAKTYWNE", index), QStringLiteral("1"));
    EXPECT_EQ(column("SKR_ZAPISWARTOSCI", index), QString::number(int(TSkryptValues::AsTheyAre)));
    EXPECT_EQ(column("SKR_SZABLON", index), QStringLiteral("host <#IP>"));
    // An edit left pending when the window closes is kept.
    QTest::keyClicks(f.DBEdit6, QStringLiteral("serwer DHCP"));
    // DBEdit6 is still being edited when OK is clicked; closing posts it rather than dropping it.
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    EXPECT_EQ(column("SKR_OPIS", index), QStringLiteral("serwer DHCP"));
    EXPECT_EQ(count(), 1);
}

TEST_F(SkryptyOkno, AnOutputNameWithAFolderIsRefusedOnSaving)
{
    TFormSkrypty& f = open();
    clickNavigator(f, TNavButton::Insert);
    const int index = f.QSkrypty->FieldByName(QStringLiteral("SKR_INDEX"))->AsInteger();
    QTest::keyClicks(f.DBEdit4, QStringLiteral("dhcp"));
    // A path with "..": the output name must be a bare file name.
    QTest::keyClicks(f.DBEdit7, QStringLiteral("../../dhcp.conf"));
    TMD::ClearRecorded();
    clickNavigator(f, TNavButton::Post);
    // Exactly one message, its text naming the refused value.
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(
        TMD::Recorded().front().text,
        QStringLiteral("Plik wynikowy \"../../dhcp.conf\" musi być samą nazwą pliku, bez folderu (bez \"/\", "
                       "\"\\\" i \"..\")."));
    // Both name and output file are still empty, so the refusal wrote neither field.
    EXPECT_EQ(column("SKR_NAZWASZABLONU", index), QString()) << "nothing of the edit saved";
    EXPECT_EQ(column("SKR_PLIKWYNIKOWY", index), QString());
    // Made a bare name, the template saves.
    f.DBEdit7->selectAll();
    QTest::keyClicks(f.DBEdit7, QStringLiteral("dhcp.conf"));
    TMD::ClearRecorded();
    clickNavigator(f, TNavButton::Post);
    EXPECT_TRUE(TMD::Recorded().empty());
    EXPECT_EQ(column("SKR_NAZWASZABLONU", index), QStringLiteral("dhcp"));
    EXPECT_EQ(column("SKR_PLIKWYNIKOWY", index), QStringLiteral("dhcp.conf"));
}

TEST_F(SkryptyOkno, WithoutThePickerInsertingAVariableSaysSoAndLeavesTheTemplate)
{
    // With no picker installed the window cannot offer variables.
    NetworkHooks().pickTextVariable = nullptr;
    TFormSkrypty& f = open();
    clickNavigator(f, TNavButton::Insert);
    QTest::keyClicks(f.DBMemo2, QStringLiteral("host "));
    TMD::ClearRecorded();
    f.WstawZmienna(f.DBMemo2);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    // The message names the missing part by its action, and the memo keeps exactly what was typed.
    EXPECT_EQ(TMD::Recorded().front().text, ProgramPartMissingText(QStringLiteral("Wstaw zmienną tekstową")));
    EXPECT_EQ(f.DBMemo2->toPlainText(), QStringLiteral("host "));
}

TEST_F(SkryptyOkno, InactiveTemplateIsGreyAndStillBuiltOnDemand)
{
    // One device with an IP and two templates, the second made inactive and given an output file
    // so it can be built.
    AddScriptDevice(QStringLiteral("Nowak"), QStringLiteral("10.0.0.11"));
    AddTemplate(QStringLiteral("aktywny"), QStringLiteral("a <#IP>"));
    const int inactive = AddTemplate(QStringLiteral("bierny"), QStringLiteral("b <#IP>"),
                                     {{QStringLiteral("SKR_CZYAKTYWNY"), 0},
                                      {QStringLiteral("SKR_PLIKWYNIKOWY"), QStringLiteral("bierny.txt")}});
    TFormSkrypty& f = open();
    const QAbstractItemModel* m = f.DBGrid1->Grid->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("bierny"));
    // The inactive row is drawn grey while the active row sets no foreground colour at all.
    EXPECT_EQ(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    EXPECT_FALSE(m->index(0, 0).data(Qt::ForegroundRole).isValid());
    grab(f, "okno.png");

    // Moves the dataset to the inactive template so the build button acts on it.
    ASSERT_TRUE(f.QSkrypty->Locate(QStringLiteral("SKR_INDEX"), inactive));
    EXPECT_EQ(f.DBEdit7->text(), QStringLiteral("bierny.txt"));
    TMD::ClearRecorded();
    QTest::mouseClick(f.SpeedButtonEx6, Qt::LeftButton);
    // The <#IP> token is replaced by the device's address and the line ends in CR LF; being
    // inactive does not stop a build asked for by hand.
    EXPECT_EQ(File(QStringLiteral("bierny.txt")), QStringLiteral("b 10.0.0.11\r\n"));
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded().front().text, QStringLiteral("Zakończono budowanie skryptu"));
    // This field is only right if the window re-read the record after the build.
    EXPECT_EQ(f.DBText1->text(), QStringLiteral("2026-03-14 10:20:30")) << "re-read after the build";
    // The build logs its duration under the name 'Skrypt ', the value ending in " ms".
    EXPECT_TRUE(
        S()->GetQueryValueAsString(QStringLiteral("select LT_WARTOSC from LogTemp where LT_NAZWA='Skrypt '"))
            .endsWith(QStringLiteral(" ms")));
}

TEST_F(SkryptyOkno, ScriptsBarSettingIsStoredOnClosing)
{
    // Starts with the bar shown, so the checkbox must open checked.
    WriteIniBool(OperatorId, QStringLiteral("PokazPasekSkrypty"), true);
    std::vector<bool> shown;
    // Collects every call so the test can check the bar is told exactly once.
    NetworkHooks().showScriptsBar = [&shown](bool show) { shown.push_back(show); };
    TFormSkrypty& f = open();
    EXPECT_TRUE(f.CheckBox1->isChecked());
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    // Reading with default true proves a false was actually stored.
    EXPECT_FALSE(ReadIniBool(OperatorId, QStringLiteral("PokazPasekSkrypty"), true));
    EXPECT_EQ(shown, std::vector<bool>{false});
    // Without a bar (the hook unset) only the setting changes.
    NetworkHooks().showScriptsBar = nullptr;
    open();
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    // Default false here, so only a stored true passes.
    EXPECT_TRUE(ReadIniBool(OperatorId, QStringLiteral("PokazPasekSkrypty"), false));
}

// The template's FTP port is read at the save as the router pages read one:
// 1..65535, refused naming the field with nothing of the edit written; an
// emptied field keeps FTP's own 21.
TEST_F(SkryptyOkno, PortIsReadAtTheSave)
{
    // Shared suffix of the out-of-range message; values 0 and 65536 hit each end of 1..65535.
    const QString range = QStringLiteral(" jest poza zakresem 1..65535");
    const struct
    {
        const char* typed;
        // Expected stored text; nullptr means the save must be refused.
        const char* stored; // nullptr: refused
        QString message;
    } cases[] = {
        {"99999", nullptr, QStringLiteral("Port: 99999") + range},
        {"0", nullptr, QStringLiteral("Port: 0") + range},
        {"2l", nullptr, QStringLiteral("Port: „2l” nie jest liczbą całkowitą")},
        {"80,5", nullptr, QStringLiteral("Port: „80,5” nie jest liczbą całkowitą")},
        {"-21", nullptr, QStringLiteral("Port: „-21” nie jest liczbą całkowitą")},
        {"", "21", QString()},
        {" 2121 ", "2121", QString()},
        {"65535", "65535", QString()},
        {"65536", nullptr, QStringLiteral("Port: 65536") + range},
        {"021", "21", QString()},
        {"2 1", nullptr, QStringLiteral("Port: „2 1” nie jest liczbą całkowitą")},
        {"+21", nullptr, QStringLiteral("Port: „+21” nie jest liczbą całkowitą")},
        {"\xef\xbc\x92\xef\xbc\x91", nullptr, QStringLiteral("Port: „２１” nie jest liczbą całkowitą")},
    };
    TFormSkrypty& f = open();
    clickNavigator(f, TNavButton::Insert);
    const int index = f.QSkrypty->FieldByName(QStringLiteral("SKR_INDEX"))->AsInteger();
    QTest::keyClicks(f.DBEdit4, QStringLiteral("fw"));
    clickNavigator(f, TNavButton::Post);
    // Each case resets the row to port 2100 with an empty description and refreshes, so every case
    // starts from the same stored record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        S()->ExecQuery(QStringLiteral("update Skrypty set SKR_PORT='2100', SKR_OPIS='' where SKR_INDEX=:p1"),
                       {index});
        clickNavigator(f, TNavButton::Refresh);
        ASSERT_EQ(f.DBEdit1->text(), QStringLiteral("2100"));
        // The raw bytes are decoded with fromUtf8 before typing, so the non-ASCII case reaches the
        // field as characters.
        RetypeField(f.DBEdit1, QString::fromUtf8(c.typed));
        // A description typed with the port shows whether a refused save drops the whole edit, not
        // just the port.
        QTest::keyClicks(f.DBEdit6, QStringLiteral("opis"));
        TMD::ClearRecorded();
        clickNavigator(f, TNavButton::Post);
        if (c.stored) {
            EXPECT_TRUE(TMD::Recorded().empty());
            // Surrounding spaces are trimmed and leading zeros dropped: " 2121 " stores 2121,
            // "021" stores 21, and an emptied field stores 21.
            EXPECT_EQ(column("SKR_PORT", index), QString::fromLatin1(c.stored));
            EXPECT_EQ(column("SKR_OPIS", index), QStringLiteral("opis"));
        } else {
            ASSERT_EQ(TMD::Recorded().size(), 1);
            EXPECT_EQ(TMD::Recorded().front().text, c.message);
            EXPECT_EQ(column("SKR_PORT", index), QStringLiteral("2100")) << "nothing of the edit saved";
            EXPECT_EQ(column("SKR_OPIS", index), QString());
            // Cancel drops the refused edit before the next case rewrites the row.
            clickNavigator(f, TNavButton::Cancel);
        }
    }
    // A port stored by an earlier version and left alone does not stop the
    // save of the rest: the upload refuses it by name.
    S()->ExecQuery(QStringLiteral("update Skrypty set SKR_PORT='abc', SKR_OPIS='' where SKR_INDEX=:p1"),
                   {index});
    // The stored port 'abc' is refreshed into the field but not retyped, so only the description
    // changes.
    clickNavigator(f, TNavButton::Refresh);
    QTest::keyClicks(f.DBEdit6, QStringLiteral("opis"));
    TMD::ClearRecorded();
    clickNavigator(f, TNavButton::Post);
    EXPECT_TRUE(TMD::Recorded().empty());
    // One query reads both columns: the old port stays as stored and the description is saved
    // beside it.
    EXPECT_EQ(column("concat(SKR_PORT, '|', SKR_OPIS)", index), QStringLiteral("abc|opis"));
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
}
