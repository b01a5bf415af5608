// The wholesale operator's sheets: the coverage range of a subscriber, the
// sheet prefilled from the subscriber, the registers and the coverage list,
// the workbooks read back cell by cell, and their delivery by mail, by the
// desktop mail client or not at all.
#include "mainwindow/forms/TauronBsa.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/TauronBsaIndex.h"
#include "registers/TauronBsaDane.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestDb.h"
#include "tests/support/XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Column A, B, C of each row of the first sheet, joined by ";" as written.
// The first sheet's rows, cell by cell, without the empty cells at a row's end.
QList<QStringList> sheetCells(const QString& file)
{
    // ReadXlsxBack fills error when it cannot read the workbook. An empty result fails the test
    // with that text and returns no rows, so callers fail on a size check instead of reading
    // sheets[0].
    QString error;
    const QList<TXlsxSheet> sheets = ReadXlsxBack(file, &error);
    EXPECT_FALSE(sheets.isEmpty()) << error.toStdString();
    if (sheets.isEmpty()) return {};
    QList<QStringList> rows;
    // Rows are numbered from 1 as in cell names. Every row up to maxRow adds an entry, even an
    // empty one, so index i of the result is sheet row i+1.
    for (int r = 1; r <= sheets[0].maxRow; ++r) {
        QStringList cells;
        // Column letters come from 'A' + c, so only single-letter columns are addressed; with
        // maxColumn 3, row 1 reads A1, B1 and C1. A cell the reader did not return comes back
        // empty from value().
        for (int c = 0; c < sheets[0].maxColumn; ++c)
            cells << sheets[0].cells.value(QStringLiteral("%1%2").arg(QChar('A' + c)).arg(r));
        // Only the empty tail is dropped; empty cells in the middle stay, so later columns keep
        // their positions.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells;
    }
    return rows;
}

// Gives the expected rows from TauronBsaRows the same trailing trim that sheetCells applies to the
// written ones, so both sides compare without their empty tails.
QStringList trimmed(QStringList cells)
{
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// Joins the cells with ';', e.g. {"1.2.", "RPT"} becomes "1.2.;RPT". A ';' inside a cell cannot be
// told apart here, so the semicolon test compares sheetCells instead.
QStringList sheetRows(const QString& file)
{
    QStringList rows;
    for (const QStringList& cells : sheetCells(file))
        rows << cells.join(QLatin1Char(';'));
    return rows;
}

} // namespace

// Loads the upgraded schema and seeds territorial names, address points, coverage-list rows and
// subscribers 7 and 8. It also replaces the globals ExportFolder, MainUserWhere and OperatorId
// with test values, and TearDown restores them.
class TauronBsa : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // The three globals are saved before being overwritten; without this, later tests in the
        // same process would keep the test folder, filter and operator.
        m_export = ExportFolder;
        m_where = MainUserWhere;
        m_operator = OperatorId;
        // The trailing slash is needed because the tests build paths as ExportFolder plus a bare
        // file name.
        ExportFolder = TestOutputDir(QStringLiteral("exports")) + QLatin1Char('/');
        // This filter decides which subscribers the black list covers; the list tests expect one
        // row for each id it names.
        MainUserWhere = QStringLiteral(" WHERE U_INDEX in (7,8,0) ");
        // Operator 42 is matched by OP_INDEX, so the fault sheet's phone row must read 500600700
        // and not the 999 of the row whose OP_OPERATORID is 42.
        OperatorId = 42;
        // The phone is the operator's by key; another row was only changed by operator 42.
        InsertRow(S(), "Operator",
                  {{"OP_INDEX", 42}, {"OP_OPERATORID", 1}, {"OP_TELEFON", QStringLiteral("500600700")}});
        InsertRow(S(), "Operator",
                  {{"OP_INDEX", 3}, {"OP_OPERATORID", 42}, {"OP_TELEFON", QStringLiteral("999")}});

        // These are three levels sharing woj 12: voivodeship (woj only), district (woj and pow)
        // and commune (woj, pow and gmi). Label22 and the black-list rows show them as
        // "MAŁOPOLSKIE", "krakowski" and "Skała".
        InsertRow(S(), "terc",
                  {{"id", 1}, {"woj", QStringLiteral("12")}, {"nazwa", QStringLiteral("MAŁOPOLSKIE")}});
        InsertRow(S(), "terc",
                  {{"id", 2},
                   {"woj", QStringLiteral("12")},
                   {"pow", QStringLiteral("06")},
                   {"nazwa", QStringLiteral("krakowski")}});
        InsertRow(S(), "terc",
                  {{"id", 3},
                   {"woj", QStringLiteral("12")},
                   {"pow", QStringLiteral("06")},
                   {"gmi", QStringLiteral("05")},
                   {"nazwa", QStringLiteral("Skała")}});
        // This address point serves subscriber 8. Its simc is the number 123, matched against the
        // subscriber's "0000123", and ulic is 0 for an address without a street. Its coordinates
        // appear cut to six decimals without rounding: 19.812345678 becomes 19.812345.
        InsertRow(S(), "simc",
                  {{"id", 1}, {"sym", QStringLiteral("0000123")}, {"nazwa", QStringLiteral("Wola Wielka")}});
        InsertRow(S(), "pa",
                  {{"id", 1},
                   {"woj_txt", QStringLiteral("12")},
                   {"simc", 123},
                   {"ulic", 0},
                   {"nr_porzadkowy", QStringLiteral("5")},
                   {"dlugosc_geo", QStringLiteral("19.812345678")},
                   {"szerokosc_geo", QStringLiteral("50.212345678")}});
        // This is the coverage-list entry that subscriber 7 matches by TERC, SIMC, ULIC and house
        // number; "12A" matches the subscriber's "12a". It supplies range 12/3 and CPPC 555.
        // Downlink 300 gives Label20, and the remark "zasięg kat. B" gives the "B" of Label26.
        InsertRow(S(), "PaDodaneTauron",
                  {{"PA_TERC", 1206053},
                   {"PA_SIMC", 456},
                   {"PA_ULIC", 12345},
                   {"PA_NR_PORZADKOWY", QStringLiteral("12A")},
                   {"PA_IDZASIEGU", QStringLiteral("12/3")},
                   {"PA_IDCPPC", 555},
                   {"PA_GMINA", QStringLiteral("Skała")},
                   {"PA_MIEJSCOWOSC", QStringLiteral("Skała")},
                   {"PA_ULICA", QStringLiteral("Polna")},
                   {"PA_DOWNLINK", 300},
                   {"PA_UWAGI", QStringLiteral("zasięg kat. B")}});
        // 7: in the coverage list (house number in lower case); 8: a village outside it.
        user(7, "1206053 Skała", "0000456", "12345Polna", "12a", "+48 601 002 003");
        // Subscriber 8 has no street symbol, which is why its sheet shows "brak ulicy" and its
        // black-list row has empty street columns.
        user(8, "1206053 Skała", "0000123", "", "5", "602003004");
    }
    void TearDown() override
    {
        ExportFolder = m_export;
        MainUserWhere = m_where;
        OperatorId = m_operator;
        DbTest::TearDown();
    }
    // Every subscriber starts with the range "stare", so a test can tell whether the index update
    // rewrote it or left it alone.
    void user(int id, const char* jst, const char* sym, const char* symUl, const char* nr, const char* tel)
    {
        InsertRow(S(), "Userdb",
                  {{"U_INDEX", id},
                   {"U_NRKLIENTA", id},
                   {"U_NAZWISKO", QStringLiteral("Nowak%1").arg(id)},
                   {"U_IMIE", QStringLiteral("Jan")},
                   {"U_ADR_NRDOMU", QString::fromUtf8(nr)},
                   {"U_ADR_NRLOKALU", QStringLiteral("2")},
                   {"U_TEL1", QString::fromUtf8(tel)},
                   {"U_TER_JST", QString::fromUtf8(jst)},
                   {"U_TER_SYM", QString::fromUtf8(sym)},
                   {"U_TER_SYM_UL", QString::fromUtf8(symUl)},
                   {"U_DATAAKTYWACJI", QStringLiteral("2020-01-01")}});
        InsertRow(S(), "UserdbAdd", {{"UADD_INDEXUSER", id}, {"UADD_TAURONBSA", QStringLiteral("stare")}});
    }
    // The reporting entity's record the regulator's reports read.
    void reportingEntity(const QString& rpt)
    {
        // W_EX_RPT fills order row 1.2. It is written trimmed, so " 12345 " appears as "12345".
        InsertRow(S(), "Wezly",
                  {{"W_TYPREKORDU", QStringLiteral("DP")},
                   {"W_EX_NAZWAPODMIOTU", QStringLiteral("Orlix Sp. z o.o.")},
                   {"W_EX_RPT", rpt}});
    }
    // Reads the stored coverage range for one subscriber. An empty result means the update wrote
    // an empty value over "stare".
    QString range(int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select UADD_TAURONBSA from UserdbAdd where UADD_INDEXUSER=:p1"), {id});
    }
    // The full index update runs first so the range fields come from the index. Saved settings are
    // loaded next, then the subscriber's data. Finally the addresses and dates are fixed: date 1
    // gives order row 2.13 ("2026-03-02"), and date 2 with the time gives fault row 2.3
    // ("2026-03-01 09:30", seconds dropped).
    TTauronBsaSheet filled(int id)
    {
        UpdateTauronBsaIndexAll();
        TTauronBsaSheet s;
        ReadTauronBsaSettings(s);
        FillTauronBsaFromSubscriber(s, id);
        s.Edit16 = QStringLiteral("biuro@orlix.test");
        s.Edit18 = QStringLiteral("zamowienia@operator.test");
        s.Edit19 = QStringLiteral("black@operator.test");
        s.DateTimePicker1 = QDate(2026, 3, 2);
        s.DateTimePicker2 = QDate(2026, 3, 1);
        s.DateTimePicker3 = QTime(9, 30, 15);
        return s;
    }
    QString m_export, m_where;
    int m_operator = 0;
};

// The house number matches whatever its case; one subscriber or all of them.
TEST_F(TauronBsa, TheRangeIsFoundForOneAndForAll)
{
    // Updating one subscriber leaves the other's value untouched, as the check on 8 shows.
    UpdateTauronBsaIndex(7);
    EXPECT_EQ(range(7), QStringLiteral("12/3"));
    EXPECT_EQ(range(8), QStringLiteral("stare")); // not asked for
    // Subscriber 8 has no coverage-list match, so its "stare" is replaced by an empty range.
    UpdateTauronBsaIndex(8);
    EXPECT_EQ(range(8), QString());
    // The reset makes the next call prove it writes again, rather than finding values left by the
    // previous step.
    S()->ExecQuery(QStringLiteral("update UserdbAdd set UADD_TAURONBSA='stare'"));
    // Id 0 updates every subscriber: 7 gets its range and 8 gets an empty one.
    UpdateTauronBsaIndex(0);
    EXPECT_EQ(range(7), QStringLiteral("12/3"));
    EXPECT_EQ(range(8), QString());
    S()->ExecQuery(QStringLiteral("update UserdbAdd set UADD_TAURONBSA='stare'"));
    UpdateTauronBsaIndexAll();
    EXPECT_EQ(range(7), QStringLiteral("12/3"));
}

TEST_F(TauronBsa, ASubscriberInTheListGetsAnOrderOneOutsideABlackRequest)
{
    // Subscriber 7 is a hit. The order number pads the id to four digits (7 becomes "TAU/0007").
    // The phone keeps only its digits ("+48 601 002 003" becomes "48601002003"). Edit5 keeps the
    // JST code without the name that follows it.
    const TTauronBsaSheet hit = filled(7);
    EXPECT_EQ(hit.RadioGroup1, 0);
    EXPECT_EQ(hit.Edit13, QStringLiteral("TAU/0007"));
    EXPECT_EQ(hit.Edit3, QStringLiteral("12/3"));
    EXPECT_EQ(hit.Edit2, QStringLiteral("555"));
    EXPECT_EQ(hit.Label20, QStringLiteral("(max download: 300 Mbit/s)"));
    EXPECT_EQ(hit.Label26, QStringLiteral("B"));
    EXPECT_EQ(hit.Edit8, QStringLiteral("Polna"));
    EXPECT_EQ(hit.Edit12, QStringLiteral("48601002003"));
    EXPECT_EQ(hit.Edit5, QStringLiteral("1206053"));
    EXPECT_TRUE(hit.ImageOpaque);

    // Subscriber 8 is a miss. It gets the other radio choice and no range, and its street field
    // reads "brak ulicy". Label22 joins voivodeship, district, commune, locality, an empty street
    // and the coordinates with " - ", hence the doubled space.
    const TTauronBsaSheet miss = filled(8);
    EXPECT_EQ(miss.RadioGroup1, 1);
    EXPECT_EQ(miss.Edit3, QString());
    EXPECT_EQ(miss.Edit4, QStringLiteral("Skała"));
    EXPECT_EQ(miss.Edit6, QStringLiteral("Wola Wielka"));
    EXPECT_EQ(miss.Edit8, QStringLiteral("brak ulicy"));
    EXPECT_EQ(miss.Label22,
              QStringLiteral("MAŁOPOLSKIE - krakowski - Skała - Wola Wielka -  - 19.812345 - 50.212345"));
    EXPECT_FALSE(miss.ImageOpaque);
}

TEST_F(TauronBsa, OrderAndFaultSheetsReadBackAsTheirRows)
{
    // Without this record, order row 1.2 would be empty and sending would first ask the office.
    reportingEntity(QStringLiteral("RPT-123"));
    TTauronBsaSheet s = filled(7);
    s.Edit1 = QStringLiteral("UR/1");
    s.Edit20 = QStringLiteral("brak sygnału");
    TRecordingOperator r;
    // Neither mailed nor composed: the workbooks alone are checked here.
    s.CheckBox3 = true;
    // PATH points at an empty folder, so no desktop mail client can be found and started while the
    // files are written.
    QTemporaryDir noPrograms;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", noPrograms.path().toUtf8());
    // The guard restores PATH even when an ASSERT leaves the test early.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    // Kind 0 is the order and kind 3 the fault report; each writes its own workbook.
    for (int kind : {0, 3}) {
        SCOPED_TRACE(kind);
        const TTauronBsaMail m = TauronBsaMail(s, kind);
        // Removing the file first ensures the read-back sees this run's workbook and not one left
        // by an earlier run.
        QFile::remove(m.file);
        // A return of 2 is the saved-only outcome; 0 means mailed, and -1 means the file could not
        // be written.
        EXPECT_EQ(SendTauronBsaForm(s, kind, 7, r.op()), 2);
        // The expected rows come from the same builder the form uses, with the operator phone the
        // fault sheet needs.
        const QList<QStringList> expected = TauronBsaRows(s, kind, QStringLiteral("500600700"));
        const QList<QStringList> written = sheetCells(m.file);
        // This is an ASSERT so the loop below never indexes past the written rows.
        ASSERT_EQ(written.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(written[i], trimmed(expected[i])) << i;
    }
    const QList<QStringList> order = TauronBsaRows(s, 0, QString());
    EXPECT_EQ(order.value(2), (QStringList{"1.2.", "RPT", "RPT-123"}));
    EXPECT_EQ(order.value(8), (QStringList{"2.2.", "ID Budynku", "12/3"}));
    EXPECT_EQ(order.value(19),
              (QStringList{"2.13.", "Preferowany termin realizacji zamówienia", "2026-03-02"}));
    // Row 2 of the fault report carries the phone looked up for OperatorId 42.
    const QList<QStringList> fault = TauronBsaRows(s, 3, QStringLiteral("500600700"));
    EXPECT_EQ(fault.value(2), (QStringList{"1.2.", "Numer telefonu przedstawiciela OK", "500600700"}));
    EXPECT_EQ(fault.value(12),
              (QStringList{"2.3.", "Data i godzina wystąpienia awarii", "2026-03-01 09:30"}));
    // The building id's "/" does not open a folder in the fault file's name either.
    EXPECT_EQ(TauronBsaMail(s, 3).file, ExportFolder + QStringLiteral("AwariaTauron12_3_Skala.xlsx"));
    // The order file takes the building id with "/" replaced by "_". The fault file also appends
    // the locality without diacritics: "Skała" becomes "Skala".
    EXPECT_EQ(TauronBsaMail(s, 0).file, ExportFolder + QStringLiteral("ZamTauron12_3.xlsx"));
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("AwariaTauron12_3_Skala.xlsx")));
}

// A ";" typed into a free-text field stays in its cell: the sheet's columns
// after it do not move, in the fault report, the order and the BLACK row.
TEST_F(TauronBsa, ASemicolonTypedIntoAFieldStaysInItsCell)
{
    TTauronBsaSheet s = filled(7);
    s.CheckBox3 = true; // saved and composed, never mailed
    s.Edit20 = QStringLiteral("brak sygnału; dioda LOS miga");
    s.Edit21 = QStringLiteral("dzwonić po 16;00");
    s.Edit14 = QStringLiteral("pilne; klient czeka");
    s.Street = QStringLiteral("Długa;Krótka");
    QTemporaryDir noPrograms;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", noPrograms.path().toUtf8());
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    // Each case gives a kind, a row index into sheetCells (0 is the sheet's first row) and that
    // row's expected cells.
    const struct
    {
        int kind;
        int row;
        QStringList cells;
    } cases[] = {
        {3, 20, {"2.11.", "Opis awarii", "brak sygnału; dioda LOS miga"}},
        {3, 21, {"2.12.", "Uwagi", "dzwonić po 16;00"}},
        {0, 31, {"2.25.", "Uwagi", "pilne; klient czeka"}},
        {1,
         1,
         {"", "", "", "", "", s.Voivodeship, s.District, s.Commune, s.Terc, s.Locality, s.Simc,
          "Długa;Krótka", s.Ulic, s.Edit9, s.Latitude, s.Longitude, "1"}},
    };
    TRecordingOperator r;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells.join(QLatin1Char('|')).toStdString());
        const QString file = TauronBsaMail(s, c.kind).file;
        QFile::remove(file);
        // This is an ASSERT because a failed save would leave no file to read back.
        ASSERT_EQ(SendTauronBsaForm(s, c.kind, 7, r.op()), 2);
        const QList<QStringList> written = sheetCells(file);
        // This guard ensures written[c.row] exists before it is compared.
        ASSERT_GT(written.size(), c.row);
        EXPECT_EQ(written[c.row], c.cells);
    }
}

TEST_F(TauronBsa, TheBlackListHasARowForEveryShownSubscriberAndIsOnlySaved)
{
    // Kind 2 is the black-list summary. Subscriber 8, outside the coverage list, only decides the
    // sheet's fields; the rows come from every subscriber MainUserWhere selects.
    TTauronBsaSheet s = filled(8);
    TRecordingOperator r;
    const QString file = ExportFolder + QStringLiteral("ZamTauronBlackZestawienie.xlsx");
    QFile::remove(file);
    EXPECT_EQ(SendTauronBsaForm(s, 2, 8, r.op()), 2);
    const QStringList rows = sheetRows(file);
    // There is a header plus one row each for subscribers 7 and 8, in that order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Lp;ID CPPC;ID Budynku;")));
    // The row for 8 leaves the first five columns empty. Latitude comes before longitude, the
    // street name and ULIC are empty, and the last column is 1.
    EXPECT_EQ(rows[2],
              QStringLiteral(
                  ";;;;;MAŁOPOLSKIE;krakowski;Skała;1206053;Wola Wielka;0000123;;;5;50.212345;19.812345;1"));
    // The only message is the saved-file notice: kind 2 is written to disk and neither mailed nor
    // composed, although CheckBox3 is not set.
    EXPECT_EQ(r.texts(),
              QStringList{QStringLiteral("Plik ") + file + QStringLiteral(" został zapisany na dysku")});
}

// Each row of the list is its own subscriber's, in the coverage list or not.
TEST_F(TauronBsa, TheBlackListRowOfEachSubscriberCarriesItsOwnNames)
{
    // These rows add names for subscriber 5's voivodeship, district, commune and locality. They
    // also add a locality name for 0000456, a street name for ULIC 12345 and an address point for
    // 7's address, so each row can show its own names.
    InsertRow(S(), "terc",
              {{"id", 4}, {"woj", QStringLiteral("02")}, {"nazwa", QStringLiteral("DOLNOŚLĄSKIE")}});
    InsertRow(S(), "terc",
              {{"id", 5},
               {"woj", QStringLiteral("02")},
               {"pow", QStringLiteral("64")},
               {"nazwa", QStringLiteral("Wrocław")}});
    InsertRow(S(), "terc",
              {{"id", 6},
               {"woj", QStringLiteral("02")},
               {"pow", QStringLiteral("64")},
               {"gmi", QStringLiteral("01")},
               {"nazwa", QStringLiteral("Wrocław")}});
    InsertRow(S(), "simc",
              {{"id", 2}, {"sym", QStringLiteral("0986283")}, {"nazwa", QStringLiteral("Wrocław")}});
    InsertRow(S(), "simc",
              {{"id", 3}, {"sym", QStringLiteral("0000456")}, {"nazwa", QStringLiteral("Skała")}});
    InsertRow(S(), "ulic",
              {{"id", 1},
               {"woj", QStringLiteral("12")},
               {"pow", QStringLiteral("06")},
               {"gmi", QStringLiteral("05")},
               {"sym_ul", QStringLiteral("12345")},
               {"nazwa", QStringLiteral("ul. Polna")}});
    InsertRow(S(), "pa",
              {{"id", 2},
               {"woj_txt", QStringLiteral("12")},
               {"simc", 456},
               {"ulic", 12345},
               {"nr_porzadkowy", QStringLiteral("12A")},
               {"dlugosc_geo", QStringLiteral("19.9")},
               {"szerokosc_geo", QStringLiteral("50.3")}});
    // 5 in Wrocław, outside the list, comes first; 7 in the list after it.
    user(5, "0264011 Wrocław", "0986283", "", "3", "603004005");
    // The filter now selects 5 and 7 and leaves 8 out.
    MainUserWhere = QStringLiteral(" WHERE U_INDEX in (5,7,0) ");
    TTauronBsaSheet s = filled(5);
    TRecordingOperator r;
    const QString file = ExportFolder + QStringLiteral("ZamTauronBlackZestawienie.xlsx");
    QFile::remove(file);
    EXPECT_EQ(SendTauronBsaForm(s, 2, 5, r.op()), 2);
    const QStringList rows = sheetRows(file);
    ASSERT_EQ(rows.size(), 3);
    // Subscriber 5 has no address point, so its coordinate columns stay empty while its names come
    // from its own codes.
    EXPECT_EQ(rows[1], QStringLiteral(";;;;;DOLNOŚLĄSKIE;Wrocław;Wrocław;0264011;Wrocław;0986283;;;3;;;1"));
    // Subscriber 7's street name comes from the ulic table ("ul. Polna"), not the coverage list's
    // "Polna". The house number is written as the subscriber typed it ("12a"). The coordinate 50.3
    // is padded to "50.300000".
    EXPECT_EQ(rows[2], QStringLiteral(";;;;;MAŁOPOLSKIE;krakowski;Skała;1206053;Skała;0000456;ul. "
                                      "Polna;12345;12a;50.300000;19.900000;1"));
}

// Row 1.2 comes from the reporting entity; without it the office is asked first.
TEST_F(TauronBsa, AnOrderWithoutTheRptNumberIsMailedOnlyWhenTheOfficeSaysSo)
{
    // The local SMTP server records each delivered message, so a test can check that nothing, or
    // exactly what, was sent.
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    TTauronBsaSheet s = filled(7);
    TRecordingOperator r;
    // Answering No to the RPT question still saves the file, so the call returns 2 and nothing is
    // delivered.
    r.answer = mrNo;
    EXPECT_EQ(SendTauronBsaForm(s, 0, 7, r.op()), 2);
    const QString file = ExportFolder + QStringLiteral("ZamTauron12_3.xlsx");
    EXPECT_EQ(r.texts(),
              (QStringList{QStringLiteral("Brak numeru RPT w danych podmiotu raportującego (dane "
                                          "do raportów UKE): wiersz 1.2 \"RPT\" zamówienia jest "
                                          "pusty.\r\nCzy mimo to wysłać zamówienie?"),
                           QStringLiteral("Plik ") + file + QStringLiteral(" został zapisany na dysku")}));
    EXPECT_TRUE(server.Messages().isEmpty());
    // Row 1.2 has only its number and label, because the empty value cell is trimmed away.
    EXPECT_EQ(sheetRows(file).value(2), QStringLiteral("1.2.;RPT"));

    reportingEntity(QStringLiteral(" 12345 "));
    // Clearing shown ensures the second send is checked only for its own messages.
    r.shown.clear();
    // Once the number is present there is no question: the order is mailed and the call returns 0.
    EXPECT_EQ(SendTauronBsaForm(s, 0, 7, r.op()), 0) << r.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(r.texts().join(QLatin1Char('\n')).contains(QStringLiteral("RPT")))
        << "no question with the number";
    // Two messages arrive: one for the recipient and one blind copy for the sender.
    EXPECT_EQ(server.Messages().size(), 2);
    EXPECT_EQ(sheetRows(file).value(2), QStringLiteral("1.2.;RPT;12345"));
}

// The window keeps the addresses it was given; nothing else supplies them.
TEST_F(TauronBsa, TheAddressesAreTheOnesTheOfficeGaveLast)
{
    // A value under the older default-address key is not read into either address field.
    WriteIniString(0, QStringLiteral("TauEmailDomyslny"), QStringLiteral("stary@operator.test"));
    TTauronBsaSheet s;
    ReadTauronBsaSettings(s);
    EXPECT_EQ(s.Edit18, QString());
    EXPECT_EQ(s.Edit19, QString());
    s.Edit18 = QStringLiteral("zamowienia@operator.test");
    s.Edit19 = QStringLiteral("black@operator.test");
    // The two addresses survive a write and read of the settings unchanged.
    WriteTauronBsaSettings(s);
    TTauronBsaSheet again;
    ReadTauronBsaSettings(again);
    EXPECT_EQ(again.Edit18, QStringLiteral("zamowienia@operator.test"));
    EXPECT_EQ(again.Edit19, QStringLiteral("black@operator.test"));
}

TEST_F(TauronBsa, AnOrderIsMailedWithTheSenderInBlindCopy)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    // The office's way of sending is set to 1 here; the checks below show it is unchanged after
    // each send.
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 1);
    TTauronBsaSheet s = filled(7);
    s.CheckBox2 = true;
    TRecordingOperator r;
    EXPECT_EQ(SendTauronBsaForm(s, 0, 7, r.op()), 0) << r.texts().join(QLatin1Char('\n')).toStdString();
    const QString file = ExportFolder + QStringLiteral("ZamTauron12_3.xlsx");
    EXPECT_EQ(r.texts().last(), QStringLiteral("Plik ") + file +
                                    QStringLiteral(" został wysłany na adres zamowienia@operator.test"));
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), -1), 1);
    // The recipient and the sender's blind copy each get their own message.
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    QStringList rcpt;
    for (const QJsonObject& m : messages)
        for (const QJsonValue& v : m[QStringLiteral("rcpt_tos")].toArray())
            rcpt << v.toString();
    // The recipient's copy comes first, followed by the sender's address from Edit16.
    EXPECT_EQ(rcpt,
              (QStringList{QStringLiteral("zamowienia@operator.test"), QStringLiteral("biuro@orlix.test")}));
    // The leading "!" keeps the office's subject prefix off.
    EXPECT_EQ(messages[0][QStringLiteral("headers")][QStringLiteral("Subject")].toString(),
              QStringLiteral("Zamowienie testowe BSA_$$12/3$$"));
    // The attachment's file name appears in the recorded message.
    const QString raw = QJsonDocument(messages[0]).toJson();
    EXPECT_TRUE(raw.contains(QStringLiteral("ZamTauron12_3.xlsx")));

    // "Zbuduj wiadomość" hands this one message to the desktop client and
    // leaves the office's way of sending as it was.
    s.CheckBox1 = true;
    // With CheckBox1 set, the message goes to the desktop client, so the server still holds only
    // the two earlier messages.
    SendTauronBsaForm(s, 0, 7, r.op());
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), -1), 1);
    EXPECT_EQ(server.Messages().size(), 2);
}

TEST_F(TauronBsa, ThunderbirdGetsComposeAndTheOneArgument)
{
    // A fake thunderbird script on PATH appends each argument it receives to args.txt, one per
    // line.
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("args.txt"));
    QFile script(bin.filePath(QStringLiteral("thunderbird")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> %1; done\n").arg(log).toUtf8());
    script.close();
    // Without the owner-execute bit the shell script could not be run as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The fake folder is put first on PATH so it is found before any real client.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    TTauronBsaSheet s = filled(8);
    s.CheckBox3 = true;
    TRecordingOperator r;
    // CheckBox3 means saved and composed, never mailed, so the call returns 2 and still starts the
    // client.
    EXPECT_EQ(SendTauronBsaForm(s, 1, 8, r.op()), 2);
    // The client is not waited for: this loop polls up to 100 × 50 ms = 5 s for the log, then
    // allows 100 ms more for the script to finish writing.
    for (int i = 0; i < 100 && !QFile::exists(log); ++i)
        QThread::msleep(50);
    QThread::msleep(100);
    qputenv("PATH", path);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // There are exactly two arguments. One is -compose; the other is a single string holding to,
    // subject, body and attachment. The subject joins the locality, the empty street and house
    // number 5 with "_".
    EXPECT_EQ(args, (QStringList{
                        QStringLiteral("-compose"),
                        QStringLiteral("to='black@operator.test',subject='!Zamowienie CZARNE_Wola Wielka__5',"
                                       "body=' ',attachment='") +
                            ExportFolder + QStringLiteral("ZamTauronBlack.xlsx'")}));
}

TEST_F(TauronBsa, AnUnwritableFolderSendsNothing)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started());
    server.WriteMailSettings();
    TTauronBsaSheet s = filled(7);
    // /dev/null is not a folder, so the workbook cannot be written under it.
    ExportFolder = QStringLiteral("/dev/null/orlix/");
    TRecordingOperator r;
    // The result -1 comes with a single message naming the file, and no mail is sent.
    EXPECT_EQ(SendTauronBsaForm(s, 0, 7, r.op()), -1);
    ASSERT_EQ(r.shown.size(), 1);
    EXPECT_TRUE(r.shown[0].text.contains(QStringLiteral("/dev/null/orlix/ZamTauron12_3.xlsx")));
    EXPECT_TRUE(server.Messages().isEmpty());
}
