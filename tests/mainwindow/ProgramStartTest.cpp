// Two runs of the program's start on one database, logged in as an operator
// does: what the first run leaves on close is what the second shows.
#include "mainwindow/forms/ProgramStart.h"

#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/FormLogo.h"
#include "core/forms/GripPanel.h"
#include "core/forms/Logowanie.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/Konfiguracja.h"
#include "mainwindow/forms/KonfiguracjaPola.h"
#include "mainwindow/forms/User.h"
#include "platform/NetworkAdapter.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

// The grid's columns as "1" shown and "0" hidden, for the failure reports.
static std::string ShownMask(const QHeaderView* h)
{
    std::string mask;
    for (int c = 0; c < h->count(); ++c)
        mask += h->isSectionHidden(c) ? '0' : '1';
    return mask;
}

class ProgramStartTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolder(m_dir.path());
        ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbc));
        SetAdapterSource([] {
            return std::vector<TAdapterInfo>{{QStringLiteral("00:1a:2b:3c:4d:5e"), true, false}};
        });
        // "Zakończ" is answered "Tak", as the operator ending the day does.
        TMD::SetTestHook([](const TMD::Shown& shown) {
            return shown.text == QStringLiteral("Czy na pewno chcesz zamknąć program?") ? mrYes : mrOk;
        });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        SetProgramTerminator(nullptr);
        SetAdapterSource({});
        SetProgramFolder(QString());
        RestoreOdbcIni(m_savedOdbc);
        LoginSucceeded = false;
        DbTest::TearDown();
    }

    int run(const std::function<void()>& work, const std::function<bool(QWidget*)>& answer = {})
    {
        return RunProgramAsOperator(work, answer);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbc;
};

TEST_F(ProgramStartTest, LayoutSurvivesARestart)
{
    bool firstStartDefault = false;
    std::string firstMask, secondMask;
    EXPECT_EQ(run([&] {
                  QHeaderView* h = FormGlowny->DBGrid1->horizontalHeader();
                  firstMask = ShownMask(h);
                  // First start: the default set of columns ("P" and "B" hidden, the number shown).
                  firstStartDefault = !h->isSectionHidden(0) && h->isSectionHidden(10) &&
                                      h->isSectionHidden(11) && !h->isSectionHidden(12) &&
                                      h->isSectionHidden(24);
                  h->setSectionHidden(2, true);   // "Ulica"
                  h->setSectionHidden(10, false); // "P"
                  FormUser->GripPanel1->SetSize(170);
                  FormUser->GripPanel3->SetSize(150);
                  FormUser->resize(FormUser->width(), 620);
              }),
              0);
    EXPECT_TRUE(firstStartDefault) << firstMask;

    bool columns = false;
    int devicePanel = 0, templatePanel = 0, cardHeight = 0;
    EXPECT_EQ(run([&] {
                  QHeaderView* h = FormGlowny->DBGrid1->horizontalHeader();
                  secondMask = ShownMask(h);
                  columns = h->isSectionHidden(2) && !h->isSectionHidden(10) && h->isSectionHidden(11) &&
                            !h->isSectionHidden(0);
                  devicePanel = FormUser->GripPanel1->Size();
                  templatePanel = FormUser->GripPanel3->Size();
                  cardHeight = FormUser->height();
              }),
              0);
    EXPECT_TRUE(columns) << secondMask;
    EXPECT_EQ(devicePanel, 170);
    EXPECT_EQ(templatePanel, 150);
    EXPECT_EQ(cardHeight, 620);
    // The program closed its connection on exit: the stored mask is read from another.
    SecondConnection other(DatabaseName());
    EXPECT_EQ(other.session
                  ->GetQueryValueAsString(QStringLiteral(
                      "select I_VALUE from INI where I_SECTION='Var' and I_IDENT='KolumnyGrid1'"))
                  .left(12),
              QStringLiteral("110111111110"));
}

// A new operator's first day: log in, "Zakończ", "Tak". The program ends with
// 0 and leaves its state, the logout line and the database's identifier,
// which the next start keeps.
TEST_F(ProgramStartTest, EndOfTheDayLeavesStateAndKeepsTheDatabaseIdentifier)
{
    QString firstId;
    EXPECT_EQ(run([&] { firstId = DatabaseUniqueId; }), 0);
    EXPECT_TRUE(firstId.startsWith(QStringLiteral("LID_"))) << firstId.toStdString();
    const QStringList asked = [] {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }();
    EXPECT_TRUE(asked.contains(QStringLiteral("Czy na pewno chcesz zamknąć program?")));
    {
        SecondConnection other(DatabaseName());
        EXPECT_EQ(other.session->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from INI where I_SECTION='TFormGlowny' and "
                                     "I_IDENT='Zmaksymalizowane'")),
                  1);
        EXPECT_EQ(other.session->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from INI where I_SECTION='TFormGlownyDBGrid1' and "
                                     "I_IDENT='FSortowanieKolejnosc'")),
                  1);
        EXPECT_EQ(other.session->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                      {QStringLiteral("%Wylogowanie z systemu operatora admin%")}),
                  1);
    }
    QString secondId;
    DatabaseUniqueId.clear();
    EXPECT_EQ(run([&] { secondId = DatabaseUniqueId; }), 0);
    EXPECT_EQ(secondId, firstId);
}

// "Zakończ" closes the database while the window's timers would run on. A
// tick due then (the first vOVE check comes 3 s after the start, the
// keep-alive, the refreshes, the searches) would read the closed database and
// end a clean close with the critical "lost connection" box and exit 10.
// Every timer but the start steps is made due at once; after the close none
// runs.
TEST_F(ProgramStartTest, ClosingStopsEveryTimerBeforeTheDatabaseCloses)
{
    std::vector<int> exits;
    SetProgramTerminator([&exits](int code) { exits.push_back(code); });
    QList<QPointer<QTimer>> timers;
    EXPECT_EQ(run([&] {
                  for (QTimer* t : FormGlowny->findChildren<QTimer*>()) {
                      if (t == FormGlowny->TimerBudujOkna || t == FormGlowny->TimerOtworzTabele ||
                          t == FormGlowny->TimerPoStarcie)
                          continue;
                      t->start(0);
                      timers << t;
                  }
              }),
              0);
    EXPECT_GE(timers.size(), 10);
    int stillRunning = 0;
    for (const QPointer<QTimer>& t : timers)
        if (t && t->isActive()) ++stillRunning;
    EXPECT_EQ(stillRunning, 0) << "timers left to tick on the closed database";
    EXPECT_TRUE(exits.empty()) << "ended with " << exits.front();
    for (const TMD::Shown& s : TMD::Recorded())
        EXPECT_FALSE(s.text.contains(QStringLiteral("Utracono połączenie"))) << s.text.toStdString();
}

// A new office's first start: the settings window opens for the company data
// before the device grid has its columns, and is saved. The next start shows
// the device grid with every column and every device.
TEST_F(ProgramStartTest, DeviceGridShowsItsColumnsAfterTheFirstStartsSettings)
{
    ProgramHooksInstalled hooks; // the company-name question as main asks it
    for (const char* name : {"AP-Rynek", "Switch-Blok", "OLT-Centrum"})
        InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", QString::fromUtf8(name)}});

    bool saved = false;
    EXPECT_EQ(run([] {},
                  [&](QWidget* modal) {
                      auto* settings = qobject_cast<TFormKonfiguracja*>(modal);
                      if (!settings) return false;
                      if (!saved) {
                          saved = true;
                          qobject_cast<QLineEdit*>(settings->Fields->Field(QStringLiteral("U_Nazwa1")))
                              ->setText(QStringLiteral("Sieć Osiedlowa"));
                          settings->OkBtn->click();
                      }
                      return true;
                  }),
              0);
    EXPECT_TRUE(saved) << "the first start asked for no company data";

    int shownColumns = -1, columns = -1, rows = -1;
    EXPECT_EQ(run([&] {
                  auto* grid = FormGlowny->findChild<QTableView*>(QStringLiteral("DBGrid2"));
                  if (!grid || !grid->model()) return;
                  columns = grid->horizontalHeader()->count();
                  shownColumns = 0;
                  for (int c = 0; c < columns; ++c)
                      if (!grid->horizontalHeader()->isSectionHidden(c)) ++shownColumns;
                  rows = grid->model()->rowCount();
              }),
              0);
    EXPECT_EQ(columns, 13);
    EXPECT_EQ(shownColumns, 13);
    EXPECT_EQ(rows, 3);
}
