// Purchase invoices received from KSeF: the fetch period and KSeF's date
// texts, both subject types paged to their ends with no number stored twice,
// the export packages, and the list window with its edit dialog and printed
// list, driven against the stand-in.
#include "ksef/forms/KsefPobrane.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefLimity.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/forms/KsefPobraneEdycja.h"
#include "printouts/DrukListaPobraneKsef.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/WindowKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

// Fixture for the window tests: SetUp makes company 1 the settings' company with kNip1 as its NIP,
// and TearDown puts back the received-invoice waits and the window's clock hook so no later test
// inherits them.
class KsefPobrane : public KsefOpsTest
{
protected:
    void SetUp() override
    {
        KsefOpsTest::SetUp();
        if (HasFatalFailure()) return;
        // Both wait values are zeroed so fetches and export polls do not pause here; a test that
        // needs a time budget sets ExportBudgetMs itself, and TearDown restores
        // default-constructed values.
        KsefReceivedWaits() = TKsefReceivedWaits{0, 0};
        // Company 1 as the settings keep it (its row mirrors them), first in the company box.
        WriteIniString(0, QStringLiteral("U_Skrot"), QStringLiteral("ORX"));
        // P_INDEX=1 with kNip1 bound as :p1, so fetches for this row use company 1's NIP and the
        // box can find it by the short name written just above.
        S()->ExecQuery(QStringLiteral("insert into Podmioty set P_INDEX=1, P_SKROT='ORX', P_NIP=:p1, "
                                      "P_CZYAKTYWNY=1"),
                       {QString::fromLatin1(kNip1)});
    }
    void TearDown() override
    {
        // Now is a static hook shared by every window, so leaving a fixed clock here would freeze
        // the period text in later tests.
        KsefReceivedWaits() = TKsefReceivedWaits{};
        TFormKsefPobrane::Now = nullptr;
        KsefOpsTest::TearDown();
    }
    // Invoices of company 1 in both roles: Sold issued by us, Bought issued to us.
    void SeedReceived(int sold, int bought)
    {
        // Sold invoices name kNip1 as issuer and a foreign buyer, so they are the company's own
        // sales and must never reach the list.
        if (sold) {
            const QByteArray xml =
                PurchaseXml(QStringLiteral("SPR"), QString::fromLatin1(kNip1), QStringLiteral("1111111111"));
            // SeedMany returns the numbers it created; checking the count stops the test early if
            // any seed was refused.
            ASSERT_EQ(m_stub.SeedMany(xml, sold).size(), sold);
        }
        if (bought) {
            ASSERT_EQ(m_stub.SeedMany(PurchaseXml(QStringLiteral("ZAK")), bought).size(), bought);
        }
    }
    // Counts rows of every company, not only company 1.
    int Rows() const { return Int(QStringLiteral("select count(*) from FvKsefPobrane")); }
};

TEST(KsefReceivedRules, FetchPeriodStartsThirtyDaysBackButNeverBeforeKsef)
{
    // KsefStartDate is global state; the old value is saved here and put back after the loop.
    const QString saved = KsefStartDate;
    KsefStartDate = QStringLiteral("2026-02-01");
    const struct
    {
        QDateTime now;
        QDateTime from;
    } cases[] = {{QDateTime(QDate(2026, 2, 15), QTime(12, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0))},
                 {QDateTime(QDate(2026, 3, 20), QTime(9, 30)), QDateTime(QDate(2026, 2, 18), QTime(9, 30))},
                 {QDateTime(QDate(2026, 3, 3), QTime(0, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0))}};
    // Traced: 15.02 minus 30 days is 16.01, before the start, so it is raised to 01.02 00:00;
    // 20.03 09:30 minus 30 days is 18.02 09:30 and stays; 03.03 00:00 minus 30 days lands exactly
    // on 01.02 00:00.
    for (const auto& c : cases) {
        const TKsefPeriod p = KsefFetchPeriod(c.now);
        EXPECT_EQ(p.From, c.from) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(p.To, c.now);
    }
    KsefStartDate = saved;
    // The filters keep the subject type given, use DateType 0 and restrict results to the
    // permanent-storage high-water mark.
    const TKsefInvoiceQueryFilters f = KsefQueryFilters(2, cases[0].from, cases[0].now);
    EXPECT_EQ(f.SubjectType, 2);
    EXPECT_EQ(f.DateRange.DateType, 0);
    EXPECT_TRUE(f.DateRange.RestrictToPermanentStorageHwmDate);
}

TEST(KsefReceivedRules, DateTextsOfKsefReadAsIsoDates)
{
    const std::pair<const char*, const char*> cases[] = {{"1.02.2026 10:00:00", "2026-02-01"},
                                                         {"01.02.2026 10:00:00", "2026-02-01"},
                                                         {"28.12.2025 23:59:59", "2025-12-28"},
                                                         {"2026-02-01T10:00:00.123+01:00", "2026-02-01"},
                                                         {"2026-03-05", "2026-03-05"}};
    // Both the dd.MM.yyyy forms, with one or two day digits, and ISO texts with fractions and an
    // offset give only their date part as yyyy-MM-dd.
    for (const auto& [text, iso] : cases)
        EXPECT_EQ(KsefReceivedDate(QString::fromLatin1(text)), QString::fromLatin1(iso)) << text;
}

// A company that sent 600 invoices and received 30: the 30 arrive, with one
// query, and the list, its sums and its printout hold them alone.
TEST_F(KsefPobrane, ReceivedInvoicesArriveOnceAndShowInTheListWithoutTheCompanysOwn)
{
    SeedReceived(600, 30);
    // The box opens on ORX because SetUp wrote that short name into the settings.
    TFormKsefPobrane w;
    w.show();
    EXPECT_EQ(w.ComboPodmiot->currentText(), QStringLiteral("ORX"));
    EXPECT_TRUE(w.LabelKsef->text().startsWith(QStringLiteral("KSeF: Wersja: ")))
        << w.LabelKsef->text().toStdString();
    // Recorded messages are cleared before each click so Texts() holds only what that click
    // showed.
    TMD::ClearRecorded();
    QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Pobranych faktur: 30")});
    EXPECT_EQ(Rows(), 30);
    // All 30 rows must be distinct numbers of company 1 dated today, with gross 2051, gate type 2
    // and a ZAK/ number.
    EXPECT_EQ(
        Int(QStringLiteral("select count(distinct FV_NRKSEF) from FvKsefPobrane where FV_PODMIOT=1 and "
                           "FV_DATAWYSTAWIENIA=CURDATE() and FV_SUMABRUTTO=2051 and FV_KSEF_TYPBRAMKI=2 and "
                           "FV_NUMERTXT like 'ZAK/%'")),
        30);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")), 1)
        << "no query spent on the company's own sales";
    // The fetch appends each stored invoice to this log, closing it with a "\r\n---\r\n"
    // separator, so the count of separators equals the invoices stored.
    QFile runLog(PrivateFolder + QStringLiteral("_listafaktur.txt"));
    ASSERT_TRUE(runLog.open(QIODevice::ReadOnly));
    EXPECT_EQ(runLog.readAll().count("\r\n---\r\n"), 30);
    // Two own sales stored by an earlier version of the fetch stay out of the list.
    for (int i = 1; i <= 2; ++i)
        S()->ExecQuery(
            QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                           "FV_NAZWISKO, FV_NIP, FV_SUMANETTO, FV_SUMABRUTTO, FV_SUMAVAT, "
                           "FV_KSEF_TYPBRAMKI, FV_PODMIOT) values (:p1, :p2, CURDATE(), 'Orlix', "
                           ":p3, 1000, 1230, 230, 2, 1)"),
            {QStringLiteral("OWN-%1").arg(i), QStringLiteral("SPR/OLD/%1").arg(i),
             QString::fromLatin1(kNip1)});
    // TimerSzukajTimer runs the search the typing timer would; the two rows inserted above carry
    // company 1's own NIP, so 30 of the 32 rows are listed.
    w.TimerSzukajTimer();
    EXPECT_EQ(w.Query()->RecordCount(), 30);
    // The gross total is 30 × 2051 = 61 530,00 zł; the net part between the checked ends is left
    // unchecked.
    EXPECT_TRUE(w.LabelSuma->text().startsWith(QStringLiteral("Pozycji 30 ; Suma netto ")))
        << w.LabelSuma->text().toStdString();
    EXPECT_TRUE(w.LabelSuma->text().endsWith(QStringLiteral(" Suma brutto 61 530,00 zł")))
        << w.LabelSuma->text().toStdString();

    TMD::ClearRecorded();
    // A second fetch finds every number already stored, so it reports 0 and the table keeps 30
    // fetched rows plus the 2 inserted ones.
    QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Pobranych faktur: 0")});
    EXPECT_EQ(Rows(), 32);

    // The search text is a value: an apostrophe finds nothing and breaks nothing.
    w.Edit1->setText(QStringLiteral("ZAK/1'"));
    // The apostrophe must reach the query as part of the searched value; no stored number contains
    // it, so the list is empty and no error is shown.
    w.TimerSzukajTimer();
    EXPECT_EQ(w.Query()->RecordCount(), 0);
    w.Edit1->setText(QStringLiteral("ZAK/2"));
    w.TimerSzukajTimer();
    EXPECT_EQ(w.Query()->RecordCount(), 11) << "ZAK/2 and ZAK/20..ZAK/29";
    // The window is saved as an image in the test output folder for inspection.
    const QString dir = TestOutputDir(QStringLiteral("ksef-windows"));
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(QStringLiteral("ksef_pobrane.png"))));

    // Another company's list is empty.
    w.ComboPodmiot->setCurrentIndex(1);
    // Item 1 of the box is a company with no stored rows.
    w.TimerSzukajTimer();
    EXPECT_EQ(w.Query()->RecordCount(), 0);

    // A fetch for another company leaves the program on the company it was on:
    // what is written afterwards must not land in the other's temporary copy.
    const struct
    {
        int listed, current;
    } fetches[] = {{1, 1}, {0, 2}};
    for (const auto& f : fetches) {
        SCOPED_TRACE(f.current);
        // The first pass lists item 1 while company 1 is current, the second lists item 0 while
        // company 2 is current, so in both the fetched company differs from the current one.
        w.ComboPodmiot->setCurrentIndex(f.listed);
        SetCurrentPodmiot(f.current);
        ASSERT_EQ(CurrentPodmiotId, f.current);
        TMD::ClearRecorded();
        QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
        // Either count may be reported; what matters is that exactly one message appears and the
        // current company is unchanged.
        ASSERT_EQ(Texts().size(), 1);
        EXPECT_TRUE(Texts().first().startsWith(QStringLiteral("Pobranych faktur")))
            << Texts().first().toStdString();
        EXPECT_EQ(CurrentPodmiotId, f.current);
    }
    // Company 1 is made current again for the fixture's teardown.
    SetCurrentPodmiot(1);
}

TEST_F(KsefPobrane, PackagesAreSavedPerSubjectTypeAndNothingReadyIsReportedWithoutAFolder)
{
    SeedReceived(2, 3);
    TFormKsefPobrane w;
    w.show();
    const QDateTime now = QDateTime::currentDateTime();
    // The clock is fixed so the period in the message, 30 days back to now, can be built exactly.
    TFormKsefPobrane::Now = [now] { return now; };
    const QString period = QStringLiteral("za okres: (%1 - %2)")
                               .arg(now.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")),
                                    now.toString(QStringLiteral("yyyy-MM-dd")));

    // KSeF still preparing the packages when the time allowed is over: the message says so.
    m_stub.Config(QJsonObject{{QStringLiteral("exportPendingPolls"), 1000}});
    // KSeF stays pending for 1000 polls while the budget is 1000 ms, so both packages run out of
    // time and each message names 1 s.
    KsefReceivedWaits().ExportBudgetMs = 1000;
    TMD::ClearRecorded();
    QTest::mouseClick(w.PaczkaBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(),
              QStringList{QStringLiteral("Pobranych paczek: 0\r\n") + period +
                          QStringLiteral("\r\nKSeF nie przygotował w ciągu 1 s paczki faktur sprzedaży - "
                                         "spróbuj ponownie później.\r\nKSeF nie przygotował w ciągu 1 s "
                                         "paczki faktur zakupu - spróbuj ponownie później.")});
    // A timed-out export writes no file.
    EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("_Paczka1.zip")));

    // After a single pending poll both packages are ready: one for sales, one for purchases,
    // numbered 1 and 2.
    m_stub.Config(QJsonObject{{QStringLiteral("exportPendingPolls"), 1}});
    TMD::ClearRecorded();
    QTest::mouseClick(w.PaczkaBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Pobranych paczek: 2\r\n") + period +
                                   QStringLiteral("\r\ndo katalogu: ") + Out()});
    for (const char* name : {"_Paczka1.zip", "_Paczka2.zip"})
        EXPECT_TRUE(ReadBytes(Out() + QLatin1String(name)).startsWith("PK")) << name;

    // At rights level 2 the click shows only the refusal message and no export message.
    OperatorRightsLevel = 2;
    TMD::ClearRecorded();
    QTest::mouseClick(w.PaczkaBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{RightDeniedMessage(1)});
}

TEST_F(KsefPobrane, DrukujFetchesWithTheRowsCompanyAndTellsWhatStoppedIt)
{
    // Bought by company 2 from a stranger: only company 2's client may fetch it.
    const QString number = m_stub.Seed(
        PurchaseXml(QStringLiteral("DLA-ABC/1"), QStringLiteral("5260001246"), QString::fromLatin1(kNip2)));
    QString result;
    // Subject type 2 with company 2's number succeeds: result stays empty and the invoice is
    // written as an HTML page named after its number in Out().
    const QString page = KsefInvoicePage(2, number, result);
    EXPECT_EQ(result, QString());
    EXPECT_EQ(page, Out() + number + QStringLiteral(".xml.html"));
    EXPECT_TRUE(ReadBytes(page).contains("DLA-ABC/1"));

    // The same number on a row of company 1: the window says why nothing opens.
    S()->ExecQuery(QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                                  "FV_NAZWISKO, FV_SUMANETTO, FV_SUMABRUTTO, FV_PODMIOT) values (:p1, "
                                  "'DLA-ABC/1', CURDATE(), 'Obcy', 100, 123, 1)"),
                   {number});
    TFormKsefPobrane w;
    w.show();
    ASSERT_EQ(w.Query()->RecordCount(), 1);
    TMD::ClearRecorded();
    // Drukuj fetches with the row's company 1, which cannot see this invoice, so the window
    // reports that the number does not exist in KSeF.
    w.Drukuj();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Faktura o numerze ") + number +
                                   QStringLiteral(" nie istnieje w KSeF")});
}

TEST_F(KsefPobrane, FlagsAndNoteAreEditedArchivedRowsHiddenAndTheListPrinted)
{
    // Inserts a row of company 1 dated daysBack days ago and returns its FV_INDEX from
    // LastInsertId.
    const auto add = [this](const QString& number, int daysBack) {
        const QString date = QDate::currentDate().addDays(-daysBack).toString(Qt::ISODate);
        S()->ExecQuery(
            QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                           "FV_NAZWISKO, FV_SUMANETTO, FV_SUMABRUTTO, FV_PODMIOT) values (:p1, :p2, "
                           ":p3, 'Dostawca Sp. z o.o.', 100, 123, 1)"),
            {QStringLiteral("KSEF-") + number, number, date});
        return int(S()->LastInsertId());
    };
    const int a = add(QStringLiteral("A/1"), 1);
    add(QStringLiteral("B/1"), 2);
    TFormKsefPobrane w;
    w.show();
    ASSERT_EQ(w.Query()->RecordCount(), 2);
    // The list is newest first, so A/1 from yesterday is the current row.
    EXPECT_EQ(w.CurrentKey(), a) << "newest first";

    TFormKsefPobraneEdycja* d = FormKsefPobraneEdycja();
    // Index is set before show; the label then shows row a's number.
    d->Index = a;
    d->show();
    EXPECT_EQ(d->LabelNumer->text(), QStringLiteral("A/1"));
    // The number is the seller's text: never shown as markup.
    EXPECT_EQ(d->LabelNumer->textFormat(), Qt::PlainText);
    RetypeField(d->EditUwagi, QStringLiteral("zapłacić do 20."));
    // On the box itself: a stretched check box does not take clicks beside its caption.
    for (QCheckBox* box : {d->CheckKosztowa, d->CheckArchiwalna})
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // Saving closes the dialog and writes the note and both ticked flags to row a.
    QTest::mouseClick(d->ZapiszBtn, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    // Order is note, cost flag, paid flag, archived flag; paid stays 0 as it was never clicked.
    EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', FV_UWAGI, FV_KSEF_KOSZTOWA, FV_KSEF_ZAPLACONA, "
                                  "FV_KSEF_ARCHIWALNA) from FvKsefPobrane where FV_INDEX=:p1"),
                   {a}),
              QStringLiteral("zapłacić do 20.|1|0|1"));

    // After rereading, archived A/1 is hidden and only B/1 remains.
    w.Reread();
    EXPECT_EQ(w.Query()->RecordCount(), 1) << "archived rows stay out";
    // Ticking the archived box brings A/1 back, the click placed on the box itself as above.
    QTest::mouseClick(w.CheckArchiwalne, Qt::LeftButton, {}, QPoint(6, w.CheckArchiwalne->height() / 2));
    EXPECT_EQ(w.Query()->RecordCount(), 2);

    TFormDrukListaPobraneKsef* print = FormDrukListaPobraneKsef();
    // The last document is cleared so the check below proves this click built a new one.
    print->LastDocument.reset();
    QTest::mouseClick(w.DrukujListeBtn, Qt::LeftButton);
    ASSERT_TRUE(print->LastDocument);
    EXPECT_EQ(print->LastDocument->pageCount(), 1);
    // The printed period runs from three months before today to today.
    EXPECT_EQ(print->PeriodText,
              QStringLiteral("Od daty ") + QDate::currentDate().addMonths(-3).toString(Qt::ISODate) +
                  QStringLiteral(" do daty ") + QDate::currentDate().toString(Qt::ISODate));

    // Every shown question is answered Yes, so Usun's confirmation goes through.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    // Row a is made current because Usun deletes the current row.
    w.Query()->Locate(QStringLiteral("FV_INDEX"), a);
    w.Usun();
    // The row is removed from the table and the list drops to B/1 alone.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(w.Query()->RecordCount(), 1);
}

} // namespace

TEST_F(KsefPobrane, WaitForTheQueriesWindowShowsOnTheKsefLineAndThenItsTextComesBack)
{
    SeedReceived(0, 5);
    // A minute lasts 3 s (long enough to outlast a slow start of the window); another
    // workstation of the office spent the minute's sixteen queries.
    KsefState().Waits.LimitTimeScale = 0.05;
    // A second workstation with its own session on the same database, so its requests count
    // against the same per-NIP limit.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    for (int i = 0; i < 16; ++i)
        KsefPaceRequest(other.session.get(), QString::fromLatin1(kNip1), "POST",
                        QStringLiteral("/invoices/query/metadata"));
    // The other workstation's 16 metadata queries for kNip1 leave none for this minute, so the
    // click must wait for the next one.
    TFormKsefPobrane w;
    w.show();
    const QString before = w.LabelKsef->text();
    ASSERT_TRUE(before.startsWith(QStringLiteral("KSeF: Wersja: "))) << before.toStdString();
    // What the line shows while the click waits (the wait keeps timers going).
    QStringList shown;
    // Every 10 ms the probe records the KSeF line; it runs because the wait keeps the event loop
    // and its timers going.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Only changes are recorded, so each distinct text appears once in a row.
        if (shown.isEmpty() || shown.last() != w.LabelKsef->text()) shown << w.LabelKsef->text();
    });
    probe.start();
    TMD::ClearRecorded();
    QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
    probe.stop();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Pobranych faktur: 5")});
    const QString waiting =
        QStringLiteral("Oczekiwanie na limit zapytań KSeF (zapytanie-faktury) dla NIP 9999999999: ");
    // At least one recorded text is the waiting line with its seconds left, ending " s...".
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& t) {
        return t.startsWith(waiting) && t.endsWith(QStringLiteral(" s..."));
    })) << shown.join(QStringLiteral(" | ")).toStdString();
    // After the fetch the line shows its text from before the wait.
    EXPECT_EQ(w.LabelKsef->text(), before);
    EXPECT_FALSE(KsefOperator().progress) << "the window's line is not left in the operations' hands";
}

TEST(KsefReceivedRules, SumsOfKsefReadAsWrittenOrTheInvoiceIsLeftOut)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1230.5", "1230.5"}, {"2051", "2051"}, {"-12.34", "-12.34"},  {"1000000", "1000000"},
        {"12,34", nullptr},   {"abc", nullptr}, {"12.345", nullptr},   {"1 230.50", nullptr},
        {"1e+06", nullptr},   {"", nullptr},    {"1.230,50", nullptr},
    };
    // Accepted texts use a dot and at most two decimals, with an optional minus; commas, spaces,
    // exponents, three decimals and empty text are refused.
    for (const auto& [text, value] : cases) {
        const TAmountRead r = KsefAmountRead(QString::fromLatin1(text));
        EXPECT_EQ(r.ok, value != nullptr) << text;
        if (r.ok) {
            // The expected value is parsed from its own text with Amount4::tryParse, so the
            // comparison is of exact amounts.
            Amount4 want;
            ASSERT_TRUE(Amount4::tryParse(QString::fromLatin1(value), want));
            EXPECT_EQ(r.value, want) << text;
        }
    }
}

// The list is of the company chosen in the box, told by its key: one without
// a short name and one sharing another's list their own invoices.
TEST_F(KsefPobrane, TheListHoldsTheInvoicesOfTheCompanyChosenInTheBox)
{
    // Companies 3 and 5 have no short name and company 4 shares ORX with company 1, so names
    // cannot tell them apart.
    S()->ExecQuery(QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values "
                                  "(3, '', 1), (4, 'ORX', 1), (5, '', 1)"));
    // Company k received k invoices.
    int number = 0;
    // Company k gets k rows, numbers 1 to 15 in total.
    for (int company = 1; company <= 5; ++company)
        for (int i = 0; i < company; ++i) {
            ++number;
            S()->ExecQuery(
                QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                               "FV_NAZWISKO, FV_NIP, FV_SUMANETTO, FV_SUMABRUTTO, FV_SUMAVAT, "
                               "FV_KSEF_TYPBRAMKI, FV_PODMIOT) values (:p1, :p2, CURDATE(), 'Dostawca', "
                               "'7777777777', 100, 123, 23, 2, :p3)"),
                {QStringLiteral("KSEF-%1").arg(number), QStringLiteral("ZAK/%1").arg(number), company});
        }
    TFormKsefPobrane w;
    w.show();
    // The box lists all five companies.
    ASSERT_EQ(w.ComboPodmiot->count(), 5);
    // Item i is company i + 1; 0 to 3 and 2 to 4 keep the shown name.
    for (const int item : {0, 3, 2, 4, 1}) {
        SCOPED_TRACE(item);
        w.ComboPodmiot->setCurrentIndex(item);
        w.TimerSzukajTimer();
        // Company i + 1 has i + 1 rows, so moving between items with the same name must still
        // change the count.
        EXPECT_EQ(w.Query()->RecordCount(), item + 1);
    }
}
