// The SIIS run and its window: the files against their golden copies, the
// empty report, a failed run, two workstations at once, and the window's
// options, foreign entities and remembered settings.
#include "registers/forms/RaportSiis.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "registers/RaportSiisDane.h"
#include "registers/RaportSiisRun.h"
#include "registers/SiisDane.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/registers/SiisFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Exercises the SIIS report run and its window against a network that SiisTest builds and SetUp
// extends with AddNetwork. The request helper turns a set of section names into a TSiisRunRequest
// for 31 Dec 2025 that appends each progress line to m_progress. Tests pass that request to
// RunSiisReport and check the written files through expectGolden, which keeps a copy under m_out
// and then compares bytes with the golden file in kSiisGolden. RaportSiisWindow drives the same
// run through TFormRaportSIIS. It swaps the registers' users-total hook for one that fills m_total
// and puts the old hook back in TearDown. Message-box texts are read back from TMD's recorded
// list, which tests clear before the action they check.
const QString kSiisGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/siis/");

// Fixture for the run tests and, through RaportSiisWindow, for the window tests. m_progress keeps
// the progress lines of the runs made with request(), in order, so tests can look for count lines
// and for the final one.
class RaportSiis : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        // After a fatal failure in the base setup, AddNetwork must not run on a half-built
        // database, so setup returns here and gtest skips the test body.
        if (HasFatalFailure()) return;
        AddNetwork();
        // Directory where expectGolden keeps each written file under its given name, so a mismatch
        // can still be inspected after the test.
        m_out = TestOutputDir(QStringLiteral("siis"));
    }
    // An empty set selects every section listed by SiisSectionOrder. A non-empty set is used
    // exactly as given, even when it names no real section.
    TSiisRunRequest request(const QSet<QString>& sections = {})
    {
        TSiisRunRequest r;
        r.ReportDate = QDate(2025, 12, 31);
        const QStringList all = SiisSectionOrder();
        // QSet has no constructor from a QStringList, so the set is built from the list's iterator
        // range.
        r.Sections = sections.isEmpty() ? QSet<QString>(all.begin(), all.end()) : sections;
        r.Folder = m_folder;
        // The lambda captures this, so the request must not outlive the fixture.
        r.Options.Progress = [this](const QString& t) { m_progress << t; };
        return r;
    }
    // The written file compared with its golden copy (of the same name unless
    // given); the test output keeps it.
    void expectGolden(const QString& name, const QString& keptAs, const QString& golden = QString())
    {
        const QByteArray bytes = ReadReportFile(m_folder + name);
        // QFile::copy will not overwrite an existing target, so a copy kept by an earlier test
        // under the same name is removed first.
        QFile::remove(m_out + QLatin1Char('/') + keptAs);
        QFile::copy(m_folder + name, m_out + QLatin1Char('/') + keptAs);
        const QByteArray expected = ReadReportFile(kSiisGolden + (golden.isEmpty() ? name : golden));
        // Stops the helper when the expected bytes are empty, so an empty golden copy can never
        // match an empty output by accident.
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        // Comparing as std::string makes gtest print both contents on a mismatch.
        EXPECT_EQ(bytes.toStdString(), expected.toStdString()) << name.toStdString();
    }
    QString m_out;
    QStringList m_progress;
};

TEST_F(RaportSiis, BothFilesMatchTheirGoldenCopies)
{
    const TSiisRunResult r = RunSiisReport(request());
    // The base network yields 31 lines over all sections. The same figure is checked below in the
    // summary progress line.
    EXPECT_EQ(r.Lines, 31);
    expectGolden(SiisFileName, SiisFileName);
    expectGolden(SiisControlFileName, SiisControlFileName);
    const QByteArray control = ReadReportFile(m_folder + SiisControlFileName);
    // The control file is checked only by its opening bytes. On failure, the first 20 bytes are
    // printed.
    EXPECT_TRUE(control.startsWith("[1]  DP,")) << control.left(20).toStdString();
    // The report file must not start with the UTF-8 byte-order mark.
    EXPECT_FALSE(ReadReportFile(m_folder + SiisFileName).startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Suma wygenerowanych wpisów: 31")));
    // Koniec has to be the last progress line, so nothing is reported after the run ends.
    EXPECT_EQ(m_progress.last(), QStringLiteral("Koniec"));
    // The run leaves a LogTemp row whose name, 'RaportSIIS ' with its trailing blank, must match
    // exactly.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from LogTemp where LT_NAZWA='RaportSIIS '")));
    // The sets are gone with the run.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vSiis")), std::exception);
}

// Rows the generated networks do not draw, each as the office may have typed
// it: locality lines with tabs, hard spaces, lone and paired line breaks,
// bars and commas out of place, fewer names or more, trailing blanks, a
// letter of more than one byte at character 21, quotes and semicolons;
// service groups equal but for trailing blanks, case or accents, and
// identifiers that differ only past their 100 characters; a node with a
// group and no user, one in a subscriber's building but for a trailing blank.
TEST_F(RaportSiis, OddAddressesAndLookalikeGroupsGiveTheKeptFiles)
{
    const qint64 M = kBandwidthMega;
    const QString pre = QStringLiteral("1002011 - 0976712 - ");
    // longSym is 7 + 100 = 107 characters long. The three rows that use it each add one letter, so
    // their identifiers differ only at character 108.
    const QString longSym = QStringLiteral("0976712") + QString(100, QLatin1Char('x'));
    struct Row
    {
        // jst and sym overwrite U_TER_JST and U_TER_SYM after the user is added, and an empty sym
        // becomes '0976712'. symUl and house go to AddUser as they stand.
        QString jst, sym, symUl, house;
    };
    const Row rows[] = {
        {pre + QStringLiteral("\tKutno ,\tłódzkie , kutnowski\t, Kutno \t| gmina"), QString(),
         QStringLiteral("20011 -\tul. Tabowa\t"), QStringLiteral("1")},
        {QStringLiteral("1002011 - 0976712 -\u00A0Kutno\u00A0, łódzkie\u00A0, kutnowski, Kutno"), QString(),
         QStringLiteral("20012 - \u00A0ul. Twarda\u00A0"), QStringLiteral("2\u00A0")},
        {pre + QStringLiteral("Ku\rtno, łódzkie\r, kutnowski, Kutno"), QString(),
         QStringLiteral("20013 - ul. Po\rwrotna"), QStringLiteral("3\r")},
        {pre + QStringLiteral("Kutno\r\n, łódzkie, kut\r\nnowski, Kutno\n"), QString(),
         QStringLiteral("20014 - ul.\r\nNowa\n"), QStringLiteral("4\r\n")},
        {QStringLiteral("1002011 - 0976712 -|Kutno, łódzkie|kutnowski, Kutno"), QString(),
         QStringLiteral("20015 - |ul. Kreskowa|"), QStringLiteral("5|a")},
        {pre + QStringLiteral("|Kutno, łódzkie"), QString(), QStringLiteral("20016"), QStringLiteral("6")},
        {pre + QStringLiteral("Kutno"), QString(), QStringLiteral("20017 - ul. Krótka"), QStringLiteral("7")},
        {pre + QStringLiteral("Kutno, łódzkie"), QString(), QStringLiteral("20017 - ul. Krótka"),
         QStringLiteral("7a")},
        {pre + QStringLiteral("Kutno,,łódzkie,kutnowski,Kutno,x,y | z"), QString(),
         QStringLiteral("20018 - ul. Przecinkowa,2"), QStringLiteral("8,1")},
        {QStringLiteral("1002011 - 0976712 -   Kutno  ,  łódzkie  ,  kutnowski  ,  Kutno     "), QString(),
         QStringLiteral("20019 - ul. Spacja   "), QStringLiteral("9  ")},
        {QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻąćŁódź, łódzkie, Łódź, Łódź"), QString(),
         QStringLiteral("ąćęłńóśźŻabianka"), QStringLiteral("10")},
        {QStringLiteral("1002011 - 0976712 ąŁódź, łódzkie"), QString(), QStringLiteral("20021 - ul. Ćma"),
         QStringLiteral("11")},
        {QString(), QString(), QStringLiteral("20001 - ul. Henryka Sienkiewicza"), QStringLiteral("12")},
        {pre + QStringLiteral("\"Kutno\"; miasto, łódzkie; \"x\", kutnowski, Kutno"), QString(),
         QStringLiteral("20020 - ul. \"Cicha\"; boczna"), QStringLiteral("13\"b;")},
        // Groups and buildings equal to the server but for trailing blanks, case or accents.
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("14")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("14 ")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("14")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15b")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15B")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15é")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15e ")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15ą")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15a")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15ss")},
        {KutnoJst(), QString(), QStringLiteral("20022 - ul. Bliźniacza"), QStringLiteral("15ß")},
        // Identifiers past 100 characters that differ only after them.
        {KutnoJst(), longSym + QLatin1Char('A'), QStringLiteral("20023 - ul. Długa"), QStringLiteral("16")},
        {KutnoJst(), longSym + QLatin1Char('B'), QStringLiteral("20023 - ul. Długa"), QStringLiteral("16")},
        {KutnoJst(), longSym + QLatin1Char('C'), QStringLiteral("20023 - ul. Długa"), QStringLiteral("17")},
    };
    // n counts rows from 1. The user's name, bandwidth, parent node and last AddUser argument all
    // follow from it.
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        // Worked cases: for n=1, (1%7+1)*9 = 18 M under m_olt with false; for n=3, 36 M under
        // m_sector; for n=4, 45 M with true; for n=7, 9 M. Bandwidths therefore range from 9 to 63
        // M.
        const int u = AddUser(QStringLiteral("Nietypowy %1").arg(n), r.symUl, r.house, (n % 7 + 1) * 9 * M,
                              n % 3 ? m_olt : m_sector, n % 4 == 0);
        // The territory fields are written raw after AddUser, so the report reads the odd text
        // exactly as typed.
        S()->ExecQuery(QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2 where U_INDEX=:p3"),
                       {r.jst, r.sym.isEmpty() ? QStringLiteral("0976712") : r.sym, u});
    }
    // A service place elsewhere whose house number ends in a blank.
    const int elsewhere = AddUser(QStringLiteral("Letnik 2"), QStringLiteral("20022 - ul. Bliźniacza"),
                                  QStringLiteral("99"), 40 * M, m_olt);
    // Flags a separate service place for this user at house '14 '. Row 16 uses that same house
    // number with its trailing blank.
    S()->ExecQuery(QStringLiteral("update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_ULICA='Bliźniacza', "
                                  "U_LOK_NRDOMU='14 ', U_LOK_KOD='99-302' where U_INDEX=:p1"),
                   {elsewhere});
    // A node with a group and no user, and one in the building of "14 " written "14".
    const int empty = SiisNode(S(), {{"W_TYPREKORDU", "WW"},
                                     {"W_IDENTYFIKATOR", "Węzeł \"Pusty\"; bez abonentów"},
                                     {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                                     {"W_TYPOBIEKTU", "szafa"},
                                     {"W_INDEXWEZLANADRZEDNEGO", m_main},
                                     {"W_ADR_ULICA", "Pusta"},
                                     {"W_ADR_NRDOMU", "30"},
                                     {"W_TER_SYM_UL", "20030 - ul. Pusta"},
                                     {"W_POL_RODZAJ", 1},
                                     {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                                     {"W_POL_PRZEPUSTOWOSC", "1000"}});
    InsertRow(S(), "GrupyInterfejsow",
              {{"GIF_INDEXWEZLA", empty},
               {"GIF_IDENTYFIKATOR", "PON Pusty"},
               {"GIF_MEDIUM", "światłowodowe"},
               {"GIF_TECHNOLOGIA", "GPON"},
               {"GIF_MAXDOWN", 1000},
               {"GIF_MAXUP", 500}});
    // The house number '15E' differs from the rows' '15b', '15B', '15é' and '15e ' only by case,
    // accent or a trailing blank.
    const int twin = SiisNode(S(), {{"W_TYPREKORDU", "WW"},
                                    {"W_IDENTYFIKATOR", "Węzeł Bliźniaczy"},
                                    {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                                    {"W_TYPOBIEKTU", "budynek mieszkalny"},
                                    {"W_INDEXWEZLANADRZEDNEGO", m_main},
                                    {"W_ADR_ULICA", "Bliźniacza"},
                                    {"W_ADR_NRDOMU", "15E"},
                                    {"W_TER_SYM_UL", "20022 - ul. Bliźniacza"},
                                    {"W_POL_RODZAJ", 1},
                                    {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                                    {"W_POL_PRZEPUSTOWOSC", "1000"}});
    InsertRow(S(), "GrupyInterfejsow",
              {{"GIF_INDEXWEZLA", twin},
               {"GIF_IDENTYFIKATOR", "PON Bliźniaczy"},
               {"GIF_MEDIUM", "światłowodowe"},
               {"GIF_TECHNOLOGIA", "GPON"},
               {"GIF_MAXDOWN", 1000},
               {"GIF_MAXUP", 500}});

    TSiisRunRequest r = request();
    QString total;
    // ShowTotal passes the total as text. The lambda keeps the last value passed, and the test
    // compares that text.
    r.Options.ShowTotal = [&total](const QString& t) { total = t; };
    RunSiisReport(r);
    EXPECT_EQ(total, QStringLiteral("36"));
    // The odd-row output has its own golden copy, compared and kept under the same file name.
    expectGolden(SiisFileName, QStringLiteral("siis_odd_rows.csv"), QStringLiteral("siis_odd_rows.csv"));
    expectGolden(SiisControlFileName, QStringLiteral("siis_odd_rows_kontrola.txt"),
                 QStringLiteral("siis_odd_rows_kontrola.txt"));
}

TEST_F(RaportSiis, NoSectionTickedWritesBothFilesEmpty)
{
    // Leaves an older report in the folder, so the test shows the empty run truncates it instead
    // of keeping the old content.
    QFile old(m_folder + SiisFileName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stary raport\r\n");
    old.close();
    TSiisRunRequest r = request();
    // A set holding only 'none' keeps request() from falling back to every section, since that
    // fallback applies only to an empty set.
    r.Sections = {QStringLiteral("none")};
    EXPECT_EQ(RunSiisReport(r).Lines, 0);
    // Both files must exist and be empty afterwards, and the summary progress line must still
    // report 0.
    EXPECT_TRUE(QFile::exists(m_folder + SiisControlFileName));
    EXPECT_EQ(ReadReportFile(m_folder + SiisFileName), QByteArray());
    EXPECT_EQ(ReadReportFile(m_folder + SiisControlFileName), QByteArray());
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Suma wygenerowanych wpisów: 0")));
}

TEST_F(RaportSiis, AFailedRunLeavesTheFilesAsTheyWere)
{
    // A successful run first gives the failing run a report whose bytes it must leave untouched.
    RunSiisReport(request());
    const QByteArray before = ReadReportFile(m_folder + SiisFileName);
    // Section Z reads a column that is no longer there.
    S()->ExecQuery(QStringLiteral("alter table Infrastruktura drop column INF_MAXDOWNLOAD"));
    // Cleared so that only the failing run's progress lines are searched.
    m_progress.clear();
    EXPECT_THROW(RunSiisReport(request()), std::exception);
    // The failing section still reports its zero count line before the exception reaches the
    // caller.
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Z Wygenerowanych wpisów: 0")));
    EXPECT_EQ(ReadReportFile(m_folder + SiisFileName), before);
    // The folder must hold exactly the two report files, listed in QDir's default name order.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), (QStringList{SiisFileName, SiisControlFileName}))
        << "no temporary file stays behind";
    // The derived sets are gone even though the run threw.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vSiisWezly")), std::exception);
}

TEST_F(RaportSiis, TwoWorkstationsRunAtOnceEachOnItsOwnSets)
{
    // A second session on the same database, standing in for another workstation.
    TOtherWorkstation other(QStringLiteral("siis_other"), DatabaseName());
    // A hand-made view of the shared schema with one of the sets' names.
    S()->ExecQuery(QStringLiteral("create view vSiis as select 1 as x"));
    // Each session builds its sets with a different report date, so the counts differ per session:
    // 7 on this one and 0 on the other.
    CreateSiisDerivedSets(S(), QDate(2025, 12, 31));
    // The other workstation's report date sees nobody active yet.
    CreateSiisDerivedSets(other.session.get(), QDate(2019, 1, 1));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 7);
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 0);
    // Dropping the other session's sets must leave this session's count at 7.
    DropSiisDerivedSets(other.session.get());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 7);
    DropSiisDerivedSets(S());

    // A whole run while the other workstation holds sets of its own.
    CreateSiisDerivedSets(other.session.get(), QDate(2019, 1, 1));
    // The other session's sets stay in place through this session's whole run, and the run must
    // not disturb their count.
    RunSiisReport(request());
    expectGolden(SiisFileName, QStringLiteral("siis_two_workstations.csv"));
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisWezly")), 7);
    DropSiisDerivedSets(other.session.get());
    // Building and dropping the per-session sets must neither drop nor replace the shared vSiis
    // view, which still returns its 1.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                  "select count(*) from information_schema.views where table_schema=database() and "
                  "table_name='vSiis'")),
              1)
        << "the shared schema's view survives";
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select x from vSiis")), 1);
}

TEST_F(RaportSiis, BuildingTheSetsLeavesAnOpenTransactionOpen)
{
    {
        // The scope ends without a commit. The empty Log check after it shows the insert was
        // rolled back, so building and dropping the sets committed nothing.
        TTransactionGuard tx(S());
        S()->ExecQuery(QStringLiteral("insert into Log (LOG_OPIS) values ('w transakcji')"));
        CreateSiisDerivedSets(S(), QDate(2025, 12, 31));
        DropSiisDerivedSets(S());
        // The caller's transaction must still be open after the sets are built and dropped.
        EXPECT_TRUE(S()->InTransaction());
    }
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS='w transakcji'")));
}

// ---------------------------------------------------------------- the window

class RaportSiisWindow : public RaportSiis
{
protected:
    void SetUp() override
    {
        RaportSiis::SetUp();
        if (HasFatalFailure()) return;
        // The hook is shared by everything in the registers module. Its previous value is saved
        // here and put back in TearDown, so later tests do not write into a destroyed fixture's
        // m_total.
        m_savedHook = RegistersHooks().showUsersTotal;
        RegistersHooks().showUsersTotal = [this](const QString& t) { m_total = t; };
        m_form = new TFormRaportSIIS();
        m_form->show();
    }
    void TearDown() override
    {
        // m_form is still null when setup stopped early, and then there is nothing to hide or
        // delete.
        if (m_form) {
            m_form->hide();
            delete m_form;
        }
        RegistersHooks().showUsersTotal = m_savedHook;
        RaportSiis::TearDown();
    }
    // Texts of the message boxes recorded since the last TMD::ClearRecorded, in the order they
    // were shown.
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    TFormRaportSIIS* m_form = nullptr;
    std::function<void(const QString&)> m_savedHook;
    QString m_total;
};

TEST_F(RaportSiisWindow, TheMenuRunWritesTheTickedSectionsWithTheWindowsOptions)
{
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Raport SIIS / SIDUSIS"));
    EXPECT_EQ(m_form->PopupMenu1->actions().size(), 8);
    // Setting all twelve boxes clears any state left from the remembered settings. Only the last
    // box ends up ticked.
    for (int box = 1; box <= 12; ++box)
        m_form->CheckBox[size_t(box)]->setChecked(box == 12); // P only
    m_form->DateTimePicker1->SetDate(QDate(2025, 12, 31));
    // These window options travel into the run request, and the P records below carry their
    // effect.
    m_form->CheckBox13->setChecked(true);
    m_form->ComboBox1->setCurrentText(QStringLiteral("10"));
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Plik z raportem wygenerowany w ") + m_folder});
    // Split on CRLF, three records that each end in CRLF give four pieces, the last one empty.
    const QStringList lines =
        QString::fromUtf8(ReadReportFile(m_folder + SiisFileName)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << "three P records and the last line end";
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P,\"Węzeł_Główny#+P+#WW-2\"")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral(",\"Tak\",\"\",\"1000\",\"900\",")));
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    // After the run the window switches to TabSheet5. There, Memo3 holds the progress lines, each
    // prefixed by two spaces and ended by a newline.
    EXPECT_EQ(m_form->PageControl1->currentWidget(), m_form->TabSheet5);
    const QString memo = m_form->Memo3->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("  Start\n")));
    EXPECT_TRUE(memo.contains(QStringLiteral("  P Wygenerowanych wpisów: 3\n")));

    // Section U reports its total to the main window.
    m_form->CheckBox[10]->setChecked(true);
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(m_total, QStringLiteral("7"));
}

TEST_F(RaportSiisWindow, WithoutTheRegisterNothingIsWritten)
{
    // With the register marked unavailable, the menu run shows its message and stops before any
    // file is written.
    Data->TerytAvailable = false;
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana")});
    EXPECT_FALSE(QFile::exists(m_folder + SiisFileName));
}

TEST_F(RaportSiisWindow, AFailingRunSaysSoAndEnablesTheMenuAgain)
{
    // Removes the same column as in the failing run test, so the window's run throws partway.
    S()->ExecQuery(QStringLiteral("alter table Infrastruktura drop column INF_MAXDOWNLOAD"));
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Błąd podczas generowania Raportu SIIS")});
    EXPECT_TRUE(
        m_form->Memo3->toPlainText().contains(QStringLiteral("  Błąd podczas generowania Raportu SIIS")));
    // The button comes back enabled after the error, just as after a successful run.
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    // No report existed before this run, and the failed run leaves none.
    EXPECT_FALSE(QFile::exists(m_folder + SiisFileName));
}

TEST_F(RaportSiisWindow, AForeignEntityWithNodesIsNotDeleted)
{
    // The fixture's foreign entity has nodes assigned, so the list holds one row and deleting it
    // is refused.
    TQuery* list = m_form->QWezlyPodmiotyObce();
    ASSERT_TRUE(list->Active());
    ASSERT_EQ(list->RecordCount(), 1);
    TMD::ClearRecorded();
    m_form->UsunPodmiot();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(
                              "Nie można usunąć podmiotu obcego do którego przypisane są węzły.")});
    EXPECT_EQ(list->RecordCount(), 1);

    // With every node unassigned, UsunPodmiot gets as far as asking for confirmation, and the
    // answer comes from m_answer.
    S()->ExecQuery(QStringLiteral("update Wezly set W_INDEXPODMIOTUOBCEGO=0"));
    m_answer = mrNo;
    m_form->UsunPodmiot();
    EXPECT_EQ(list->RecordCount(), 1) << "answered No";
    m_answer = mrYes;
    TMD::ClearRecorded();
    m_form->UsunPodmiot();
    // On an accepted delete, only the confirmation question is shown.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć wybrnany podmiot?")});
    EXPECT_EQ(list->RecordCount(), 0);
    // The deletion is logged with the entity's id, m_po, in the description.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS like :p1"),
                                   {QStringLiteral("%Usunięcie podmiotu obcego ID=%1%").arg(m_po)}));
    TMD::ClearRecorded();
    // On an empty list, both actions return without showing anything.
    m_form->UsunPodmiot();
    m_form->EdytujPodmiot();
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << "nothing to do on an empty list";
}

TEST_F(RaportSiisWindow, SettingsAreRememberedBetweenShowings)
{
    // On the first showing, the report date equals LastYearEnd of today and CheckBox17 starts
    // ticked.
    EXPECT_EQ(m_form->DateTimePicker1->Date(), LastYearEnd(QDate::currentDate()));
    EXPECT_TRUE(m_form->CheckBox17->isChecked());
    m_form->DateTimePicker1->SetDate(QDate(2024, 12, 31));
    m_form->DateTimePicker2->SetDate(QDate(2023, 6, 30));
    m_form->Edit2->setText(QStringLiteral("abc"));
    m_form->CheckBox17->setChecked(false);
    m_form->ComboBox2->setCurrentIndex(2);
    // Hiding closes the foreign-entity query and stores the settings that the new form reads back
    // when shown.
    m_form->hide();
    EXPECT_FALSE(m_form->QWezlyPodmiotyObce()->Active());
    delete m_form;
    m_form = new TFormRaportSIIS();
    m_form->show();
    EXPECT_EQ(m_form->DateTimePicker1->Date(), QDate(2024, 12, 31));
    EXPECT_EQ(m_form->DateTimePicker2->Date(), QDate(2023, 6, 30));
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("abc"));
    EXPECT_FALSE(m_form->CheckBox17->isChecked());
    EXPECT_EQ(m_form->ComboBox2->currentIndex(), 2);
    // The date is stored as ISO text under the operator's id, keyed by the form's class name plus
    // the control's name.
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("TFormRaportSIISDateTimePicker1"), QString()),
              QStringLiteral("2024-12-31"));
    // The prefix goes into file names: "/" is not taken.
    m_form->Edit2->clear();
    // The prefix is typed key by key, as a user would type it, and the '/' is refused on input.
    QTest::keyClicks(m_form->Edit2, QStringLiteral("a/b"));
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("ab"));
}

} // namespace
