// The portal payments list: its search (bound, the payment date as text), the
// filters and sort, the posting buttons, and its printout on paper and as PDF.
#include "printouts/forms/OplatyVoveLista.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "printouts/DrukZestawienieOplatVove.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/RowInsert.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

namespace {

// Fixture for the portal payments list: it builds on DrukFvTest's database, adds two subscribers
// to each test, and holds the list form that tests open on demand.
class OplatyVoveListaTest : public DrukFvTest
{
protected:
    void SetUp() override
    {
        DrukFvTest::SetUp();
        // If the base SetUp stopped with a fatal failure, no rows are inserted and the test body
        // is skipped by gtest.
        if (HasFatalFailure()) return;
        TMD::ClearRecorded();
        // Any message box the form shows is answered with mrOk at once, so no button click waits
        // on a dialog. TMD::Recorded() keeps the box texts for the tests to compare.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        jan = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 101);
        sean = AddSubscriber(QStringLiteral("O'Brien"), QStringLiteral("Sean"), 102);
    }
    void TearDown() override
    {
        // The form is destroyed first, while the base fixture's session and the message-box hook
        // still exist for its query and any closing message.
        list.reset();
        TMD::ClearTestHook();
        DrukFvTest::TearDown();
    }
    // Inserts one OplatyVove row and returns its key. The amount is text turned into money by M(),
    // for example "10.00". Both dates are stored as ISO text. A posted value of 1 marks the row as
    // posted, 0 as waiting.
    int portal(int user, const char* amount, const QDate& paid, const QDate& added, const QString& text = {},
               int posted = 0)
    {
        return InsertRow(S(), "OplatyVove",
                         {{"O_INDEXUSER", user},
                          {"O_KWOTA", M(amount)},
                          {"O_DATAWPLATY", paid.toString(Qt::ISODate)},
                          {"O_DATADODANIA", added.toString(Qt::ISODate)},
                          {"O_OPISPLATNOSCI", text},
                          {"O_CZYZAKSIEGOWANA", posted}});
    }
    // Each call replaces the previous form, and the unique_ptr destroys the old one. Dates are off
    // by default, so only FiltersByDatesAndUnposted limits the period.
    void open(bool withDates = false)
    {
        list = std::make_unique<TFormOplatyVoveLista>();
        list->DateFrom->SetChecked(withDates);
        list->DateTo->SetChecked(withDates);
        list->show();
    }
    void search(const QString& text)
    {
        list->Edit1->setText(text);
        // Calls the timer handler directly instead of waiting for the timer, so the query is
        // re-run before the next line reads it.
        list->TimerSzukajTimer();
    }
    // Returns the O_INDEX of every row in the order the form shows them.
    QStringList keys()
    {
        QStringList out;
        TQuery* q = list->Query();
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("O_INDEX"))->AsString();
        // Walking the query moves the form's current row, and the posting buttons depend on that
        // row. The cursor is therefore left on the first record.
        q->First();
        return out;
    }
    QString title(int column)
    {
        // The grid's header text carries the sort sign after the caption: "-" for newest first,
        // "+" for oldest first, nothing when unsorted.
        return list->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    }

    int jan = 0, sean = 0;
    std::unique_ptr<TFormOplatyVoveLista> list;
};

} // namespace

// "2025-03" finds the payments of March 2025; an apostrophe and a percent
// sign are only characters of the text searched for.
TEST_F(OplatyVoveListaTest, SearchMatchesPaymentDateAndBindsTheText)
{
    // Only this row has a March 2025 payment date, so the "2025-03" search must find this row
    // alone.
    const int march = portal(jan, "10.00", QDate(2025, 3, 5), QDate(2025, 3, 5));
    portal(jan, "20.00", QDate(2025, 4, 2), QDate(2025, 4, 2));
    // The apostrophe and the percent sign in the description show that the search text is taken as
    // plain characters, not as SQL quoting or a wildcard.
    const int obrien =
        portal(sean, "30.00", QDate(2025, 4, 3), QDate(2025, 4, 3), QStringLiteral("O'Brien 100% BLIK"));
    open();
    EXPECT_EQ(keys().size(), 3);
    search(QStringLiteral("2025-03"));
    EXPECT_EQ(keys(), QStringList{QString::number(march)});
    search(QStringLiteral("O'Brien 100%"));
    EXPECT_EQ(keys(), QStringList{QString::number(obrien)});
    search(QStringLiteral("O'Brien"));
    // The search text also matches the surname of the second subscriber, who owns only this row,
    // so the result is still one key.
    EXPECT_EQ(keys(), QStringList{QString::number(obrien)}) << "the name matches too";
    search(QString());
    // With the search cleared, all three rows count again: 10 + 20 + 30 gives "60,00 zł", with a
    // decimal comma.
    EXPECT_EQ(list->LabelSuma->text(), QStringLiteral("Pozycji 3  na kwotę 60,00 zł"));
}

TEST_F(OplatyVoveListaTest, FiltersByDatesAndUnposted)
{
    // Payment on Feb 27 and addition on Mar 2: this row is inside March only when the filter uses
    // the date added.
    const int added = portal(jan, "10.00", QDate(2025, 2, 27), QDate(2025, 3, 2));
    const int posted = portal(jan, "20.00", QDate(2025, 3, 3), QDate(2025, 3, 3), QString(), 1);
    open(true);
    list->DateFrom->SetDate(QDate(2025, 3, 1));
    list->DateTo->SetDate(QDate(2025, 3, 31));
    list->Reread();
    // Without CheckBox4 the range applies to the date added, and both rows were added in March.
    EXPECT_EQ(keys().size(), 2) << "by the date added";
    list->CheckBox4->setChecked(true);
    list->Reread();
    // CheckBox4 switches the range to the payment date, so the Feb 27 payment drops out.
    EXPECT_EQ(keys(), QStringList{QString::number(posted)}) << "by the payment date";
    list->CheckBox4->setChecked(false);
    // CheckBox1 keeps only waiting rows, so the posted row drops out and the February payment
    // comes back under the date-added range.
    list->CheckBox1->setChecked(true);
    list->Reread();
    EXPECT_EQ(keys(), QStringList{QString::number(added)});
}

// A fresh list shows the newest notices first with "-" on "Data dodania";
// two more clicks remove the sort and its sign.
TEST_F(OplatyVoveListaTest, NewestFirstThenUnsortedOnTheThirdClick)
{
    const int older = portal(jan, "10.00", QDate(2025, 3, 1), QDate(2025, 3, 1));
    // The newer row was added on Mar 9, against Mar 1 for the older one, so it must lead under the
    // default descending sort.
    const int newer = portal(jan, "20.00", QDate(2025, 3, 2), QDate(2025, 3, 9));
    open();
    EXPECT_EQ(title(0), QStringLiteral("Data dodania-"));
    EXPECT_EQ(keys(), (QStringList{QString::number(newer), QString::number(older)}));
    // Clicks cycle the sort from descending to none to ascending. The unsorted order is not
    // asserted, because no order is promised.
    list->TitleClick(0);
    EXPECT_EQ(title(0), QStringLiteral("Data dodania"));
    list->TitleClick(0);
    EXPECT_EQ(title(0), QStringLiteral("Data dodania+"));
    EXPECT_EQ(keys(), (QStringList{QString::number(older), QString::number(newer)}));
}

// "Zaksieguj" works only on a waiting row: on an empty list it would post
// every waiting payment, on a posted one report a success that was none.
TEST_F(OplatyVoveListaTest, PostButtonOnlyOnAWaitingRow)
{
    open();
    EXPECT_FALSE(list->SpeedButtonEx2->isEnabled()) << "empty list";
    const int waiting = portal(jan, "10.00", QDate(2025, 3, 1), QDate(2025, 3, 1));
    // This row is also waiting but is not the current one. Posting with this button must leave it
    // waiting.
    const int other = portal(jan, "15.00", QDate(2025, 3, 1), QDate(2025, 2, 1));
    portal(jan, "20.00", QDate(2025, 3, 2), QDate(2025, 3, 9), QString(), 1);
    // Rows were inserted after the form opened, so the query is read again before locating.
    list->Reread();
    TQuery* q = list->Query();
    // Locate moves the current row, and the button's enabled state follows it.
    ASSERT_TRUE(q->Locate(QStringLiteral("O_CZYZAKSIEGOWANA"), 1));
    EXPECT_FALSE(list->SpeedButtonEx2->isEnabled()) << "posted row";
    ASSERT_TRUE(q->Locate(QStringLiteral("O_INDEX"), waiting));
    ASSERT_TRUE(list->SpeedButtonEx2->isEnabled());
    list->SpeedButtonEx2->click();
    EXPECT_EQ(TMD::Recorded().back().text, QStringLiteral("Opłata została zaksięgowana"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select O_CZYZAKSIEGOWANA from OplatyVove where O_INDEX=:p1"), {waiting}),
              1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select O_CZYZAKSIEGOWANA from OplatyVove where O_INDEX=:p1"), {other}),
              0);
    // This button posts every waiting payment, so afterwards no row with flag 0 remains, including
    // the one the single-row button skipped.
    list->SpeedButtonEx3->click();
    EXPECT_EQ(TMD::Recorded().back().text, QStringLiteral("Wszystkie opłaty zostały zaksięgowane"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from OplatyVove where O_CZYZAKSIEGOWANA=0")),
              0);
}

// Without dates the period reads " OD ---   DO --- "; the PDF is named after
// the moment and lists the posted flag and the total.
TEST_F(OplatyVoveListaTest, PrintoutPdfWithPeriodFlagAndTotal)
{
    portal(jan, "10.00", QDate(2025, 3, 1), QDate(2025, 3, 1), QStringLiteral("BLIK"), 1);
    // One row is posted and one is waiting; the total is 10.00 + 25.50 = 35,50.
    portal(sean, "25.50", QDate(2025, 3, 2), QDate(2025, 3, 2), QStringLiteral("przelew"));
    open();
    // Fills the printout form's period and total texts without printing, so they can be checked
    // before DrukujListe.
    list->PreparePrintout();
    TFormDrukZestawienieOplatVove* form = FormDrukZestawienieOplatVove();
    EXPECT_EQ(form->PeriodText, QStringLiteral(" OD ---   DO --- "));
    EXPECT_EQ(form->TotalText, QStringLiteral("RAZEM:   Pozycji 2  na kwotę 35,50 zł"));
    // With true the list is printed to a PDF file, whose path the printout form keeps in
    // LastPdfFile.
    list->DrukujListe(true);
    const QString pdf = form->LastPdfFile;
    // The 14 digits are the print moment as yyyyMMddHHmmss; for example, 2025-04-01 12:30:05 gives
    // OPLATY_20250401123005.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/OPLATY_\\d{14}\\.pdf$")).match(pdf).hasMatch())
        << pdf.toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = flat(PdfText(pdf));
    // The expected parts use single spaces, unlike PeriodText and TotalText, because the PDF text
    // is compared after flat().
    for (const char* part : {"ZESTAWIENIE WPŁAT z zARIz", "OD --- DO ---",
                             "RAZEM: Pozycji 2 na kwotę 35,50 zł", "Zaks", "O'Brien Sean", "Kowalski Jan"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    const QString out = TestOutputDir(QStringLiteral("portal"));
    QDir().mkpath(out);
    // Older printouts are removed first because QFile::copy does not overwrite an existing file,
    // and this leaves one current copy.
    for (const QString& old : QDir(out).entryList({QStringLiteral("OPLATY_*.pdf")}))
        QFile::remove(out + QLatin1Char('/') + old);
    QFile::copy(pdf, out + QLatin1Char('/') + QFileInfo(pdf).fileName());
}

namespace {
using DrukZestawienieOplatVoveTest = OplatyVoveListaTest;
} // namespace

// An empty list still prints its header, the period and the total line as the list set them.
TEST_F(DrukZestawienieOplatVoveTest, EmptyListPrintsHeaderAndTotal)
{
    // Drives the printout form directly, giving it each input the list would set: printer, SQL,
    // arguments, period, total and print time.
    TFormDrukZestawienieOplatVove* form = FormDrukZestawienieOplatVove();
    form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
    // The condition 1=2 returns no rows but keeps the view's columns.
    form->Sql = QStringLiteral("select * from vOplatyVove where 1=2");
    form->Args = {};
    form->PeriodText = QStringLiteral(" OD 2025-03-01  DO 2025-03-31");
    form->TotalText = QStringLiteral("RAZEM:   Pozycji 0  na kwotę 0,00 zł");
    // A fixed print time makes both the file name and the printed timestamp known in advance.
    form->PrintedAt = QDateTime(QDate(2025, 4, 1), QTime(12, 30, 5));
    form->PrintDirect();
    EXPECT_TRUE(form->LastPdfFile.endsWith(QStringLiteral("/OPLATY_20250401123005.pdf")))
        << form->LastPdfFile.toStdString();
    const QString text = flat(PdfText(form->LastPdfFile));
    for (const char* part :
         {"ZESTAWIENIE WPŁAT z zARIz", "OD 2025-03-01 DO 2025-03-31", "2025-04-01 12:30:05",
          "RAZEM: Pozycji 0 na kwotę 0,00 zł", "Światłowodowa Sieć Łódź"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    // A null PrintedAt is put back so the fixed moment does not stay on the form after this test.
    form->PrintedAt = QDateTime();
}
