// Corrective invoices made as the operator makes them: StartFvCorrection
// opens the correction editor on a new correction of an invoice inside one
// transaction, lines are corrected through "Korekta pozycji", "Zapisz"
// settles, points the invoice to its correction and commits, "Anuluj" leaves
// nothing. The files for KSeF of corrections made this way pass the schema.
#include "billing/FvKorektaDane.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/FakturaKorektaXml.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/PublicFiles.h"
#include "tests/support/WindowKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// One invoice line as the text addInvoice inserts: name and rate go in as UTF-8 text, and quantity
// and gross price are passed through A before binding. Unit, symbol and discount are fixed in the
// insert.
struct InvoiceLine
{
    const char* name;
    const char* quantity;
    const char* grossPrice;
    const char* rate;
};

// Each test queues its operator steps on a zero-delay timer before calling the blocking
// StartFvCorrection or EditFvCorrection, so the steps run inside the editor's own event loop.
// Message boxes never wait for a click: the hook answers them from `answers` and records their
// texts for `shown()`.
class FvKorektaTest : public BillingTest
{
protected:
    // The base fixture prepares the database first. The later steps write rows and build the
    // editor, so they depend on it.
    void SetUp() override
    {
        BillingTest::SetUp();
        // If the base setup failed fatally, the rest is skipped, because every later step needs
        // its database.
        if (HasFatalFailure()) return;
        // The global Data points at this fixture's TData for as long as the test runs. TearDown
        // releases it before clearing the pointer.
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        // Operator 1 gets the name that the zero-correction test expects to find as FVK_WYSTAWIL,
        // "Anna Nowak".
        S()->ExecQuery(
            QStringLiteral("update Operator set OP_IMIE='Anna', OP_NAZWISKO='Nowak' where OP_INDEX=1"));
        // Answers are taken from the front of the queue. For example, answers = {mrNo} gives No to
        // the first box, and mrOk to every box after it.
        TMD::SetTestHook(
            [this](const TMD::Shown&) { return answers.isEmpty() ? mrOk : answers.takeFirst(); });
        TMD::ClearRecorded();
        // Level 3 is the one that is allowed to correct. The refusal test sets 4 and expects
        // RightDeniedMessage(3).
        OperatorRightsLevel = 3;
        // The scripts act on `ed` while StartFvCorrection runs, so they rely on it being the
        // editor that call shows.
        ed = FormFvKorektaWystaw();
    }
    // The AutoConfirm timer is stopped first, so a test that started it cannot carry an automatic
    // save into the next test.
    void TearDown() override
    {
        ed->AutoConfirm->stop();
        m_data.reset();
        Data = nullptr;
        OperatorRightsLevel = 0;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        BillingTest::TearDown();
    }

    // A subscriber and his invoice FV/7/2024 of 2024-03-01 with the lines given.
    int addInvoice(const std::vector<InvoiceLine>& lines, int* user = nullptr)
    {
        const int u = AddUser();
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_NAZWISKO='Kowalski', U_IMIE='Jan', U_ADR_ULICA='Polna', "
                           "U_ADR_NRDOMU='5', U_ADR_NRLOKALU='2', U_ADR_KOD='00-950', "
                           "U_ADR_POCZTA='Warszawa', U_ADR_MIEJSCOWOSC='Warszawa', U_NIP='5260250274' "
                           "where U_INDEX=:p1"),
            {u});
        // The invoice row gets the number text FV/7/2024 and the date 2024-03-01. A correction
        // copies these as FVK_NUMERTXTKORYGOWANEJ and FVK_DATAKORYGOWANEJ.
        const int fv =
            AddDoc('F', u, A("0"), QDate(2024, 3, 15), QStringLiteral("FV/7/2024"), QDate(2024, 3, 1));
        // The buyer fields here are what a correction copies into its header. The VAT descriptions
        // tie rate texts to groups: 23% is _A, 8% is _B and np is _NP, which are the groups the
        // sums checks read.
        S()->ExecQuery(
            QStringLiteral("update Fv set FV_NUMER=7, FV_NAZWISKO='Kowalski', FV_IMIE='Jan', "
                           "FV_ADR_ULICA='Polna', FV_ADR_NRDOMU='5', FV_ADR_NRLOKALU='2', "
                           "FV_ADR_KOD='00-950', FV_ADR_MIEJSCOWOSC='Warszawa', FV_NIP='5260250274', "
                           "FV_FORMAPLATNOSCI='przelew', FV_OPISVAT_A='23%', FV_OPISVAT_B='8%', "
                           "FV_OPISVAT_C='0%', FV_OPISVAT_D='5%', FV_OPISVAT_G='zw', "
                           "FV_OPISVAT_NP='np', FV_OPISVAT='RAZEM' where FV_INDEX=:p1"),
            {fv});
        // Each line is one unit of 'szt.' with zero discount. Only name, quantity, gross price and
        // rate text vary.
        for (const InvoiceLine& l : lines)
            S()->ExecQuery(
                QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                               "FVP_JEDNMIARY, FVP_SYMBOL, FVP_CENABRUTTO, FVP_RABAT, "
                               "FVP_STAWKAVAT_TXT) values (:p1, :p2, :p3, 'szt.', '', :p4, 0, :p5)"),
                {fv, QString::fromUtf8(l.name), A(l.quantity), A(l.grossPrice), QString::fromUtf8(l.rate)});
        // The stored line and invoice values filled here are the ones a correction copies as its
        // before-values. For example, 123 gross at 23% is stored as 100.00 net and 23.00 VAT.
        PrzeliczFVPDokumentu(fv);
        PrzeliczPolaFv(fv, false);
        // Issued: the subscriber's balance follows, as after the invoice editor.
        RecalcUserSaldo(u);
        // The subscriber index is handed back only when a caller asks for it.
        if (user) *user = u;
        return fv;
    }
    // This is the common invoice: 1 × 123.00 gross at 23%, which is 100.00 net and 23.00 VAT, all
    // in group A.
    int addInvoice123(int* user = nullptr) { return addInvoice({{"Internet", "1", "123", "23%"}}, user); }

    // StartFvCorrection with the operator's steps once the editor shows;
    // "Anuluj" ends a script that left the editor open.
    int correct(int fv, bool zeroAfter, const std::function<void()>& steps)
    {
        // `ran` becomes true only if the timer fired, which means the editor's loop ran. A refused
        // call returns before that and leaves it false.
        bool ran = false;
        // Its own timer: a script for an editor that never opened must not
        // run in the next one.
        QTimer script;
        // Single-shot with 0 ms, so the timer fires on the first event-loop pass. That pass is the
        // shown editor's loop.
        script.setSingleShot(true);
        // `ed` is the receiver context, and `steps` is copied into the slot. `ran` is captured by
        // reference, which is valid because `script` dies before `ran` does.
        QObject::connect(&script, &QTimer::timeout, ed, [this, steps, &ran] {
            ran = true;
            // The title is taken before the steps run, so it shows how the editor opened:
            // "Wystawianie nowej korekty" for a new correction.
            caption = ed->windowTitle();
            steps();
            // A script that neither saved nor cancelled still has to close the editor, or
            // StartFvCorrection would not return.
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        script.start(0);
        // This call blocks until the editor closes. The tests read its result as the new
        // correction's FVK_INDEX, and as 0 when nothing was created: refused, cancelled or
        // answered No.
        const int k = StartFvCorrection(fv, zeroAfter);
        // Saved, cancelled or refused, every path must leave the session with no open transaction.
        EXPECT_FALSE(S()->InTransaction());
        stepsRan = ran;
        return k;
    }
    // "Koryguj" on the current line with the after-values filled by `fill`.
    void korygujLine(const std::function<void(TFormFvkKorygujPozycje*)>& fill)
    {
        TFormFvkKorygujPozycje* dlg = ed->LineDialog();
        QTimer::singleShot(0, dlg, [dlg, fill] {
            fill(dlg);
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(ed->KorygujBtn, Qt::LeftButton);
    }
    // The column text is spliced in with arg, so any SQL expression works here (the buyer test
    // passes a concat_ws). The cast makes numbers compare as text, such as "-100.00".
    QString fvk(const QString& column, int index)
    {
        return Text(QStringLiteral("select cast(%1 as char) from Fvk where FVK_INDEX=:p1").arg(column),
                    {index});
    }
    // net / VAT / gross of one group ("_A") or of the total ("").
    QString sums(int k, const char* group)
    {
        const QString g = QString::fromLatin1(group);
        return fvk(QStringLiteral("FVK_SUMANETTO") + g, k) + QLatin1Char('/') +
               fvk(QStringLiteral("FVK_SUMAVAT") + g, k) + QLatin1Char('/') +
               fvk(QStringLiteral("FVK_SUMABRUTTO") + g, k);
    }
    // Returns the texts of all messages recorded since the last ClearRecorded, in the order they
    // were shown.
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    // Owned here, and exposed through the global Data from SetUp until TearDown.
    std::unique_ptr<TData> m_data;
    TFormFvKorektaWystaw* ed = nullptr;
    // Queued answers for the message hook. Once the queue is empty, boxes get mrOk.
    QList<int> answers;
    QString caption;
    // Set by `correct`. It is false when the editor never opened, as with a refusal or a No to the
    // question.
    bool stepsRan = false;
};

} // namespace

// The line dialog is opened and cancelled, so the zero correction saves exactly as it was
// proposed. Screenshots of both windows go to the billing output folder.
TEST_F(FvKorektaTest, ZeroCorrectionTakesTheWholeInvoiceBack)
{
    int u = 0;
    const int fv = addInvoice123(&u);
    QString numberShown, reasonShown, before;
    const QString dir = TestOutputDir(QStringLiteral("billing"));
    QDir().mkpath(dir);
    const int k = correct(fv, true, [&] {
        // The screenshot is taken while the editor is shown, before anything is changed.
        EXPECT_TRUE(ed->grab().save(QDir(dir).filePath(QStringLiteral("fv_korekta_wystaw.png"))));
        TFormFvkKorygujPozycje* dlg = ed->LineDialog();
        // Queued before the Koryguj click, so it runs inside the line dialog's loop. Anuluj leaves
        // the line as the zero correction set it.
        QTimer::singleShot(0, dlg, [dlg, dir] {
            EXPECT_TRUE(dlg->grab().save(QDir(dir).filePath(QStringLiteral("fvk_koryguj_pozycje.png"))));
            QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(ed->KorygujBtn, Qt::LeftButton);
        // The shown values are read after the dialog closes and before Zapisz, so they are the
        // values the editor proposed.
        numberShown = ed->NumerTxt->text();
        reasonShown = ed->PowodKorekty->currentText();
        before = ed->NumerKorygowanej->text();
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    EXPECT_EQ(caption, QStringLiteral("Wystawianie nowej korekty"));
    // This is the text of the first correction dated today. No other correction exists in this
    // test.
    const QString number = DocumentNumberText('K', 1, 1, QDate::currentDate());
    EXPECT_EQ(numberShown, number);
    EXPECT_EQ(fvk(QStringLiteral("FVK_NUMERTXT"), k), number);
    EXPECT_EQ(before, QStringLiteral("FV/7/2024"));
    EXPECT_EQ(reasonShown, QStringLiteral("Omyłkowo naliczone należności"));
    EXPECT_EQ(fvk(QStringLiteral("FVK_POWODKOREKTY"), k), QStringLiteral("Omyłkowo naliczone należności"));
    // 123 gross at 23% is 100.00 net and 23.00 VAT. A zero correction negates all three, in group
    // A and in the total.
    EXPECT_EQ(sums(k, "_A"), QStringLiteral("-100.00/-23.00/-123.00"));
    EXPECT_EQ(sums(k, ""), QStringLiteral("-100.00/-23.00/-123.00"));
    EXPECT_EQ(fvk(QStringLiteral("FVK_DATAKORYGOWANEJ"), k), QStringLiteral("2024-03-01"));
    EXPECT_EQ(fvk(QStringLiteral("FVK_WYSTAWIL"), k), QStringLiteral("Anna Nowak"));
    // Saving points the invoice at its correction.
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv}), k);
    // The newest log row must name the correction that was just saved.
    const QString log = Text(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX desc limit 1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Wystawienie korekty ID=%1").arg(k))) << log.toStdString();
    // A plain save shows no message at all.
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
}

TEST_F(FvKorektaTest, LineCorrectionsGiveTheDifferencesPerGroup)
{
    // Every case corrects the single 1 × 123 at 23% line of a fresh invoice, then checks groups A,
    // B and the total.
    const struct
    {
        const char* rule;
        std::function<void(TFormFvkKorygujPozycje*)> fill;
        const char* groupA;
        const char* groupB;
        const char* total;
    } cases[] = {
        {"nothing changed", [](TFormFvkKorygujPozycje*) {}, "0.00/0.00/0.00", "0.00/0.00/0.00",
         "0.00/0.00/0.00"},
        {"half the quantity",
         [](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.Ilosc, QStringLiteral("0,5")); },
         "-50.00/-11.50/-61.50", "0.00/0.00/0.00", "-50.00/-11.50/-61.50"},
        // The old rate's group loses the line, the new one's gains it.
        {"rate 23% to 8%",
         [](TFormFvkKorygujPozycje* d) { d->Po.StawkaVat->setCurrentIndex(d->Po.StawkaVat->findText("8%")); },
         "-100.00/-23.00/-123.00", "113.89/9.11/123.00", "13.89/-13.89/0.00"},
        {"price to zero",
         [](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.CenaBrutto, QStringLiteral("0")); },
         "-100.00/-23.00/-123.00", "0.00/0.00/0.00", "-100.00/-23.00/-123.00"},
    };
    // Each case uses a new invoice, so the cases never meet the question asked of an invoice that
    // was already corrected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const int fv = addInvoice123();
        QString reason;
        // zeroAfter is false, so the after-values start as the invoice's own and only `fill`
        // changes them.
        const int k = correct(fv, false, [&] {
            reason = ed->PowodKorekty->currentText();
            korygujLine(c.fill);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        });
        ASSERT_GT(k, 0);
        // The reason proposed for a line correction differs from the one for a zero correction,
        // "Omyłkowo naliczone należności".
        EXPECT_EQ(reason, QStringLiteral("Pomyłka w wartości sprzedaży"));
        EXPECT_EQ(sums(k, "_A"), QString::fromLatin1(c.groupA));
        EXPECT_EQ(sums(k, "_B"), QString::fromLatin1(c.groupB));
        EXPECT_EQ(sums(k, ""), QString::fromLatin1(c.total));
        // The before-values stay as the invoice had them.
        EXPECT_EQ(
            Text(QStringLiteral("select concat(FVKP_ILOSC, '/', FVKP_WARTOSCBRUTTO, '/', FVKP_STAWKAVAT_TXT) "
                                "from FvkPozycje where FVKP_INDEXFAKTURA=:p1"),
                 {k}),
            QStringLiteral("1.000/123.00/23%"));
    }
}

// After one saved correction, a second one must ask first. No must return before the editor opens
// and create nothing. Yes must go on to number 2.
TEST_F(FvKorektaTest, SecondCorrectionAsksAndNoCreatesNothing)
{
    const int fv = addInvoice123();
    const int first = correct(fv, false, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    ASSERT_GT(first, 0);
    const QString question =
        QStringLiteral("Wybrany dokument był już wcześniej korygowany. Należy zachować spójności "
                       "ilościowo wartościową pozycji. Czy kontynuować?");
    // The hook answers the "already corrected" question with No.
    answers = {mrNo};
    EXPECT_EQ(correct(fv, false, [] {}), 0);
    EXPECT_FALSE(stepsRan);
    // Exactly one message, the question itself, is shown before the refusal.
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk")), 1);

    TMD::ClearRecorded();
    answers = {mrYes};
    const int second = correct(fv, true, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    ASSERT_GT(second, 0);
    EXPECT_EQ(shown(), QStringList{question});
    // The first correction, of the same day, holds number 1.
    EXPECT_EQ(fvk(QStringLiteral("FVK_NUMER"), second), QStringLiteral("2"));
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv}), second);
}

TEST_F(FvKorektaTest, FurtherCorrectionsStartFromTheLatestCorrection)
{
    const int fv = addInvoice123();
    // The first correction halves the quantity: 0,5 × 123 = 61.50 gross, so the difference is
    // −50.00/−11.50/−61.50.
    const int half = correct(fv, false, [&] {
        korygujLine([](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.Ilosc, QStringLiteral("0,5")); });
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(half, 0);
    EXPECT_EQ(sums(half, ""), QStringLiteral("-50.00/-11.50/-61.50"));

    answers = {mrYes};
    // The second correction saves unchanged. Starting from the first one's after-values, it adds
    // nothing.
    const int untouched = correct(fv, false, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    ASSERT_GT(untouched, 0);
    EXPECT_EQ(sums(untouched, ""), QStringLiteral("0.00/0.00/0.00"));

    answers = {mrYes};
    const int zero = correct(fv, true, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    ASSERT_GT(zero, 0);
    // Only what the first correction left is taken back: 123.00 in all.
    EXPECT_EQ(sums(zero, "_A"), QStringLiteral("-50.00/-11.50/-61.50"));
    // Across all three corrections, −61.50 + 0.00 − 61.50 = −123.00: together they take back the
    // whole invoice.
    EXPECT_EQ(Text(QStringLiteral("select cast(sum(FVK_SUMABRUTTO) as char) from Fvk")),
              QStringLiteral("-123.00"));
    // The before-values are the latest correction's after-values (0.5 units, 61.50), not the
    // invoice's original 1 and 123.00.
    EXPECT_EQ(
        Text(QStringLiteral("select concat(FVKP_ILOSC, '/', FVKP_WARTOSCBRUTTO, '/', FVKP_ILOSC_PO, '/', "
                            "FVKP_WARTOSCBRUTTO_PO) from FvkPozycje where FVKP_INDEXFAKTURA=:p1"),
             {zero}),
        QStringLiteral("0.500/61.50/0.000/0.00"));
    // The line still refers to the invoice's own line, not to a line of an earlier correction.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkPozycje where FVKP_INDEXFAKTURA=:p1 and "
                                 "FVKP_INDEXPOZYCJIKORYGOWANEJ=(select FVP_INDEX from FvPozycje where "
                                 "FVP_INDEXFAKTURA=:p2)"),
                  {zero, fv}),
              1);
    // The header names the invoice, not the latest correction, and the invoice points at the
    // newest correction.
    EXPECT_EQ(fvk(QStringLiteral("FVK_NUMERTXTKORYGOWANEJ"), zero), QStringLiteral("FV/7/2024"));
    EXPECT_EQ(fvk(QStringLiteral("FVK_INDEXKORYGOWANEJ"), zero), QString::number(fv));
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv}), zero);
}

TEST_F(FvKorektaTest, AnUntouchedLineKeepsItsStoredValues)
{
    // 50.35 at 23 %: the invoice's net 40.93 was rounded once; a fresh
    // computation would give 40.94 and a correction of +0.01 / -0.01.
    const int fv = addInvoice({{"Internet", "1", "50.35", "23%"}});
    const int k = correct(fv, false, [&] {
        korygujLine([](TFormFvkKorygujPozycje*) {});
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    EXPECT_EQ(sums(k, "_A"), QStringLiteral("0.00/0.00/0.00"));
    EXPECT_EQ(sums(k, ""), QStringLiteral("0.00/0.00/0.00"));
    // Before and after both keep the stored 40.93 net and 9.42 VAT (together 50.35). An untouched
    // line is copied, not recomputed.
    EXPECT_EQ(
        Text(QStringLiteral("select concat(FVKP_WARTOSCNETTO, '/', FVKP_KWOTAVAT, '|', FVKP_WARTOSCNETTO_PO, "
                            "'/', FVKP_KWOTAVAT_PO) from FvkPozycje where FVKP_INDEXFAKTURA=:p1"),
             {k}),
        QStringLiteral("40.93/9.42|40.93/9.42"));
}

TEST_F(FvKorektaTest, CorrectionDatedIntoAnotherMonthTakesThatMonthsNextNumber)
{
    const QDate today = QDate::currentDate();
    // The first day of the previous month.
    const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
    // Yesterday, or the 2nd when today is the 1st. Either way it falls in the current month.
    const QDate sameMonth = today.addDays(today.day() > 1 ? -1 : 1);
    const struct
    {
        const char* rule;
        QDate date;
        int number;
    } cases[] = {
        {"a day of the same month keeps the number", sameMonth, 1},
        {"the first moved into last month is its first", lastMonth, 1},
        {"the second moved there follows it", lastMonth.addDays(5), 2},
    };
    // The cases run in order within one test. The second last-month correction finds the first and
    // so takes 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const int fv = addInvoice123();
        const int k = correct(fv, false, [&] {
            // The date is set before Zapisz, so the number is taken for that date's month.
            ed->DataWystawienia->SetDate(c.date);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        });
        ASSERT_GT(k, 0);
        EXPECT_EQ(fvk(QStringLiteral("FVK_DATAWYSTAWIENIA"), k), c.date.toString(Qt::ISODate));
        EXPECT_EQ(fvk(QStringLiteral("FVK_NUMER"), k), QString::number(c.number));
        EXPECT_EQ(fvk(QStringLiteral("FVK_NUMERTXT"), k), DocumentNumberText('K', c.number, 1, c.date));
    }
    // Two corrections share number 1 but sit in different months, so all three texts differ.
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FVK_NUMERTXT) from Fvk")), 3);
}

TEST_F(FvKorektaTest, RefusedWithoutRightsUnknownInvoiceOrCancelLeavesNothing)
{
    const int fv = addInvoice123();
    // Level 4 is below the required 3. The refusal message names the level that is needed.
    OperatorRightsLevel = 4;
    EXPECT_EQ(correct(fv, false, [] {}), 0);
    EXPECT_FALSE(stepsRan);
    EXPECT_EQ(shown(), QStringList{RightDeniedMessage(3)});

    // Nothing to copy: rolled back with a message instead of an empty editor.
    OperatorRightsLevel = 3;
    TMD::ClearRecorded();
    // No invoice of this test has this index.
    EXPECT_EQ(correct(987654, false, [] {}), 0);
    EXPECT_FALSE(stepsRan);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    // Only one message, an error, and the editor does not open.
    EXPECT_EQ(TMD::Recorded()[0].kind, mtError);

    TMD::ClearRecorded();
    // Cancelling inside the editor leaves no correction rows and no pointer on the invoice.
    EXPECT_EQ(correct(fv, true, [&] { QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton); }), 0);
    EXPECT_TRUE(stepsRan);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkPozycje")), 0);
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv}), 0);
    EXPECT_TRUE(shown().isEmpty());
    // The number of the cancelled correction is given out again.
    const int k = correct(fv, true, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    EXPECT_EQ(fvk(QStringLiteral("FVK_NUMER"), k), QStringLiteral("1"));
}

// With AutoConfirm running, the editor saves the proposed zero correction without any steps from
// the test. The timer must be stopped once the editor closes.
TEST_F(FvKorektaTest, AutoConfirmSavesWithoutTheOperator)
{
    const int fv = addInvoice123();
    ed->AutoConfirm->start();
    const int k = StartFvCorrection(fv, true);
    ASSERT_GT(k, 0);
    EXPECT_FALSE(ed->AutoConfirm->isActive());
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(sums(k, ""), QStringLiteral("-100.00/-23.00/-123.00"));
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv}), k);
}

// Each case makes one more field valid than the case before it, so the message named is the first
// failing field in the dialog's order: name, quantity, price, discount. The dialog must stay open
// after every refusal.
TEST_F(FvKorektaTest, LineDialogRefusesInOrderAndStaysOpen)
{
    const int fv = addInvoice123();
    const struct
    {
        const char* rule;
        const char* name;
        const char* quantity;
        const char* price;
        const char* discount;
        const char* message;
    } cases[] = {
        {"empty name", "", "-1", "-5", "100", "Proszę uzupełnić pole z nazwą pozycji"},
        {"negative quantity", "X", "-1", "-5", "100", "Ilość nie może mieć wartości ujemnej"},
        {"negative price", "X", "0", "-5", "100", "Cena nie może mieć wartości ujemnej"},
        {"discount of 100", "X", "0", "0", "100", "Nieprawidłowa wartość rabatu"},
        {"negative discount", "X", "0", "0", "-1", "Nieprawidłowa wartość rabatu"},
    };
    std::vector<std::pair<QStringList, bool>> seen;
    QString header, focus, clamped;
    correct(fv, false, [&] {
        TFormFvkKorygujPozycje* dlg = ed->LineDialog();
        // Captures are by reference. That is valid because `correct` blocks until the dialog and
        // the editor have closed.
        QTimer::singleShot(0, dlg, [&, dlg] {
            header = dlg->NumerDokumentu->text();
            focus = dlg->focusWidget() == dlg->Po.CenaBrutto ? QStringLiteral("price") : QString();
            for (const auto& c : cases) {
                // Cleared before each click, so `seen` holds only that click's messages.
                TMD::ClearRecorded();
                dlg->Po.Nazwa->setText(QString::fromUtf8(c.name));
                dlg->Po.Ilosc->setText(QString::fromLatin1(c.quantity));
                dlg->Po.CenaBrutto->setText(QString::fromLatin1(c.price));
                dlg->Po.Rabat->setText(QString::fromLatin1(c.discount));
                QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                seen.push_back({shown(), dlg->isVisible()});
            }
            // Leaving the discount field above 99.99 takes it down to 99,99.
            RetypeField(dlg->Po.Rabat, QStringLiteral("150"));
            QTest::keyClick(dlg->Po.Rabat, Qt::Key_Return);
            clamped = dlg->Po.Rabat->text();
            QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(ed->KorygujBtn, Qt::LeftButton);
    });
    // A dialog that had closed early would not have run the remaining cases.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, QStringList{QString::fromUtf8(cases[i].message)}) << cases[i].rule;
        EXPECT_TRUE(seen[i].second) << cases[i].rule;
    }
    // The dialog's header shows the correction's own number text, the first one of today.
    EXPECT_EQ(header, DocumentNumberText('K', 1, 1, QDate::currentDate()));
    // The dialog opens with focus on the gross price field.
    EXPECT_EQ(focus, QStringLiteral("price"));
    EXPECT_EQ(clamped, QStringLiteral("99,99"));
}

TEST_F(FvKorektaTest, ALineAtNpKeepsItsRate)
{
    // A line with rate np: the correction must offer np and keep it on the line.
    const int fv = addInvoice({{"Usługa poza krajem", "1", "100", "np"}});
    QStringList offered;
    const int k = correct(fv, false, [&] {
        korygujLine([&](TFormFvkKorygujPozycje* d) {
            for (int i = 0; i < d->Po.StawkaVat->count(); ++i)
                offered << d->Po.StawkaVat->itemText(i);
            RetypeField(d->Po.Ilosc, QStringLiteral("2"));
        });
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    EXPECT_TRUE(offered.contains(QStringLiteral("np"))) << offered.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(
        Text(QStringLiteral("select FVKP_STAWKAVAT_TXT_PO from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {k}),
        QStringLiteral("np"));
    // 2 × 100 after minus 1 × 100 before gives +100.00 net and gross with 0 VAT, all in group NP.
    EXPECT_EQ(sums(k, "_NP"), QStringLiteral("100.00/0.00/100.00"));
}

TEST_F(FvKorektaTest, BuyerDataCorrectionTakesTheWholeCurrentAddress)
{
    int u = 0;
    const int fv = addInvoice123(&u);
    // The subscriber moved: town and post office differ, so a mixed address shows.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_NAZWISKO='Kowalska', U_ADR_ULICA='Leśna', U_ADR_NRDOMU='9', "
                       "U_ADR_NRLOKALU='', U_ADR_KOD='05-500', U_ADR_MIEJSCOWOSC='Józefosław', "
                       "U_ADR_POCZTA='Piaseczno', U_NIP='1234563218' where U_INDEX=:p1"),
        {u});
    QString reasonAfterTick, reasonAfterUntick;
    // The box is ticked, unticked and ticked again. Saving happens with it ticked, so the buyer
    // data correction applies.
    const int k = correct(fv, false, [&] {
        QTest::mouseClick(ed->KorektaDanychNabywcy, Qt::LeftButton);
        reasonAfterTick = ed->PowodKorekty->currentText();
        QTest::mouseClick(ed->KorektaDanychNabywcy, Qt::LeftButton);
        reasonAfterUntick = ed->PowodKorekty->currentText();
        QTest::mouseClick(ed->KorektaDanychNabywcy, Qt::LeftButton);
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    EXPECT_EQ(reasonAfterTick, QStringLiteral("Korekta danych nabywcy"));
    // Unticking leaves the reason that ticking set; it does not restore the earlier reason.
    EXPECT_EQ(reasonAfterUntick, QStringLiteral("Korekta danych nabywcy"));
    // The expected street is read from the view's full street column instead of being built here.
    const QString street =
        Text(QStringLiteral("select vU_ADR_UlicaPelny from vUserdb where U_INDEX=:p1"), {u});
    // The header takes the subscriber's current data. The town field gets the post office
    // Piaseczno rather than Józefosław, the flat number stays empty, and the flag is 1.
    EXPECT_EQ(
        fvk(QStringLiteral("concat_ws('|', FVK_NAZWISKO, FVK_ADR_ULICA, FVK_ADR_NRDOMU, FVK_ADR_NRLOKALU, "
                           "FVK_ADR_KOD, FVK_ADR_MIEJSCOWOSC, FVK_NIP, FVK_CZYKORDANYCHNABYWCY)"),
            k),
        QStringLiteral("Kowalska|%1|9||05-500|Piaseczno|1234563218|1").arg(street));
    // A buyer data correction changes no amounts.
    EXPECT_EQ(sums(k, ""), QStringLiteral("0.00/0.00/0.00"));
}

TEST_F(FvKorektaTest, EditingAnExistingCorrectionSettlesAgainOrRollsBack)
{
    int u = 0;
    const int fv = addInvoice123(&u);
    const int k = correct(fv, false, [&] { QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton); });
    ASSERT_GT(k, 0);
    // The script is queued on `ed` before the blocking EditFvCorrection(k) and runs inside the
    // edit editor's loop. `save` is copied into it.
    auto edit = [&](bool save) {
        QTimer::singleShot(0, ed, [&, save] {
            caption = ed->windowTitle();
            korygujLine([](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.Ilosc, QStringLiteral("0")); });
            QTest::mouseClick(save ? ed->ZapiszBtn : ed->AnulujBtn, Qt::LeftButton);
        });
        return EditFvCorrection(k);
    };
    // Cancelling the edit returns false and leaves the saved correction unchanged, with its sums
    // still zero.
    EXPECT_FALSE(edit(false));
    EXPECT_EQ(caption, QStringLiteral("Edycja korekty"));
    EXPECT_EQ(sums(k, ""), QStringLiteral("0.00/0.00/0.00"));
    EXPECT_FALSE(S()->InTransaction());
    // Saving the edit with quantity 0 takes the whole 123.00 back.
    EXPECT_TRUE(edit(true));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Text(QStringLiteral("select concat(FVKP_ILOSC_PO, '/', FVKP_WARTOSCBRUTTO_PO) from FvkPozycje "
                                  "where FVKP_INDEXFAKTURA=:p1"),
                   {k}),
              QStringLiteral("0.000/0.00"));
    // The whole line now comes back: −100.00 net, −23.00 VAT, −123.00 gross.
    EXPECT_EQ(sums(k, ""), QStringLiteral("-100.00/-23.00/-123.00"));
    // Settled again: against its invoice, so nothing of it stays open.
    EXPECT_EQ(fvk(QStringLiteral("FVK_KWOTADOROZLICZENIA"), k), QStringLiteral("0.00"));
    EXPECT_FALSE(S()->InTransaction());
}

// A correction to zero frees the payment of its invoice while another
// workstation commits a new invoice of 50,00: once saved, the freed money pays it.
TEST_F(FvKorektaTest, MoneyFreedByANewCorrectionPaysAnInvoiceCommittedElsewhereMeanwhile)
{
    int u = 0;
    const int fv = addInvoice123(&u);
    // A payment of 123 settled against the invoice leaves nothing open on the invoice.
    const int o = AddOplata(u, A("123"), QDate(2024, 3, 10));
    ASSERT_TRUE(SettleOplata(o, u));
    ASSERT_EQ(DocOpen('F', fv), A("0"));
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    int other = 0;
    const int k = correct(fv, true, [&] {
        // The other workstation commits while this correction's transaction is open.
        // EXPECT_NO_THROW requires that commit to finish before Zapisz is pressed.
        EXPECT_NO_THROW(other = desk.CommitInvoice(u, A("50")));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    ASSERT_GT(other, 0);
    // The 123 freed by the zero correction pays the new 50.00 invoice in full and leaves 73 open
    // on the payment, with nothing overdue.
    EXPECT_EQ(DocOpen('F', other), A("0"));
    EXPECT_EQ(OplataOpen(o), A("73"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), A("0"));
}

// An existing correction open in its editor holds none of the subscriber's
// rows: another workstation commits an invoice for him at once (no lock
// wait), and the money the correction frees pays it when the edit is saved.
TEST_F(FvKorektaTest, AnOpenCorrectionEditorLetsAnotherWorkstationWriteAndMeetsItsInvoice)
{
    int u = 0;
    const int fv = addInvoice123(&u);
    const int o = AddOplata(u, A("123"), QDate(2024, 3, 10));
    ASSERT_TRUE(SettleOplata(o, u));
    const int k = correct(fv, false, [&] {
        // Quantity 0 on the only line takes the whole 123 back.
        korygujLine([](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.Ilosc, QStringLiteral("0")); });
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    ASSERT_GT(k, 0);
    // The first save already returns all 123 to the payment.
    ASSERT_EQ(OplataOpen(o), A("123"));
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    int other = 0;
    // Queued on `ed` before EditFvCorrection blocks, so the commit happens while the edit editor
    // is open.
    QTimer::singleShot(0, ed, [&] {
        EXPECT_NO_THROW(other = desk.CommitInvoice(u, A("50")));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(EditFvCorrection(k));
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_GT(other, 0);
    // Saved again, the correction still takes back the full 123.00. Of the freed money, 50 pays
    // the other invoice and 73 stays on the payment.
    EXPECT_EQ(sums(k, ""), QStringLiteral("-100.00/-23.00/-123.00"));
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(DocOpen('F', other), A("0"));
    EXPECT_EQ(OplataOpen(o), A("73"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u}), A("0"));
}

// FA (3) files of corrections made through the editor pass the official schema.
TEST_F(FvKorektaTest, FilesForKsefOfEditedCorrectionsPassTheSchema)
{
    const QString dir = TestOutputDir(QStringLiteral("corrections"));
    QDir().mkpath(dir);
    // The files are written into the test's own folder. The previous setting is put back at the
    // end.
    const QString saved = ExportFolder;
    ExportFolder = dir + QLatin1Char('/');
    // Seller settings written to the ini before any file is produced.
    const std::pair<const char*, const char*> seller[] = {
        {"U_NIP", "526-000-12-46"},
        {"U_Nazwa1", "Orlix Net"},
        {"U_Nazwa2", "Sp. z o.o."},
        {"U_Ulica", "ul. Polna"},
        {"U_NrDomu", "1"},
        {"U_KodPocztowy", "00-001"},
        {"U_Miejscowosc", "Warszawa"},
        {"U_NrKonta", "11 1020 3040 0000 0102 0304 0506"},
    };
    OperatorRightsLevel = 1; // the company settings are written by an administrator
    for (const auto& [key, value] : seller)
        WriteIniString(0, QString::fromLatin1(key), QString::fromUtf8(value));
    OperatorRightsLevel = 3;
    // The cases are: quantity change, rate change, zero correction, buyer data correction, and a
    // zero correction of an invoice that has a KSeF number.
    const struct
    {
        const char* name;
        bool zero;
        bool buyer;
        bool ksefNumber;
        std::function<void(TFormFvkKorygujPozycje*)> fill;
    } cases[] = {
        {"quantity", false, false, false, [](TFormFvkKorygujPozycje* d) { RetypeField(d->Po.Ilosc, "0,5"); }},
        {"rate", false, false, false,
         [](TFormFvkKorygujPozycje* d) {
             d->Po.StawkaVat->setCurrentIndex(d->Po.StawkaVat->findText("8%"));
         }},
        {"zero", true, false, false, nullptr},
        {"buyer", false, true, false, nullptr},
        {"ksef", true, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int u = 0;
        const int fv = addInvoice123(&u);
        // The invoice gets a KSeF number, and the correction's file must carry it.
        if (c.ksefNumber)
            S()->ExecQuery(
                QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF) values (:p1, :p2)"),
                {fv, QStringLiteral("5260001246-20240301-0123456789AB-CD")});
        if (c.buyer)
            S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='Kowalska' where U_INDEX=:p1"), {u});
        // Line cases change the only line, the buyer case ticks the buyer data box, and zero cases
        // save what was proposed.
        const int k = correct(fv, c.zero, [&] {
            if (c.fill) korygujLine(c.fill);
            if (c.buyer) QTest::mouseClick(ed->KorektaDanychNabywcy, Qt::LeftButton);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        });
        ASSERT_GT(k, 0);
        // A buyer data correction is written by its own writer.
        const QString written = c.buyer ? WriteKsefFvkBuyerXml(k) : WriteKsefFvkXml(k);
        const QString path = dir + QStringLiteral("/KOR_%1.xml").arg(QLatin1String(c.name));
        // QFile::rename does not overwrite, so an earlier run's file is removed first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(written, path)) << written.toStdString();
        // xmllint runs from the source directory. Because --nonet forbids network fetches, the
        // schema's imports must resolve locally. Exit code 0 means the file is valid, and stderr
        // is printed when it fails.
        QProcess lint;
        lint.setWorkingDirectory(QStringLiteral(ORLIX_SOURCE_DIR));
        lint.start(QStringLiteral("xmllint"),
                   {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                    PublicSchemaDir() + QStringLiteral("/FA3/local/schemat_FA(3)_v1-0E.xsd"), path});
        // Allows up to 60 seconds for validation.
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
        // If the file cannot be opened, this yields an empty array, so the checks below fail
        // instead of crashing.
        const QByteArray xml = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Every file must be marked as a correction.
        EXPECT_TRUE(xml.contains("<RodzajFaktury>KOR</RodzajFaktury>"));
        if (c.ksefNumber) {
            EXPECT_TRUE(xml.contains("5260001246-20240301-0123456789AB-CD"));
        }
    }
    ExportFolder = saved;
}

// The correction's number is typed as the invoice's is: digits only, 0 or
// nothing becomes 1 on leaving the field, the text follows it, and a number
// another correction of the month carries is offered the next free one. The
// question names the number; "Nie" writes nothing and the editor stays open.
TEST_F(FvKorektaTest, TheNumberIsTypedAsInTheInvoiceEditor)
{
    const QDate today = QDate::currentDate();
    // A correction of today already holds number 1 and its text, so typing 1 collides with it.
    S()->ExecQuery(
        QStringLiteral("insert into Fvk (FVK_NUMER, FVK_NUMERTXT, FVK_PODMIOT, FVK_DATAWYSTAWIENIA) "
                       "values (1, :p1, 1, CURDATE())"),
        {DocumentNumberText('K', 1, 1, today)});
    const struct
    {
        const char* rule;
        const char* typed;
        QList<int> answers;
        int stored;    // 0: nothing written
        int taken;     // the number the duplicate question names, 0: not asked
        int saves = 1; // "Zapisz" pressed again while the editor stays open
    } cases[] = {
        {"a number typed", "2", {}, 2, 0},
        // Asked of the gap and of the number 1 in use: "No" to the gap keeps
        // the number, "No" to the duplicate keeps the correction unwritten.
        {"nothing left becomes 1, another correction's: No writes nothing", "", {mrNo, mrNo}, 0, 1},
        {"another correction's number: No writes nothing", "1", {mrNo, mrNo}, 0, 1},
        {"another correction's number: Yes takes the next free", "2", {mrYes}, 3, 2},
        // Today's corrections are 1..3: the gap question offers 4 each time.
        {"No keeps the editor open, Yes at the next Zapisz takes the next free",
         "1",
         {mrNo, mrNo, mrNo, mrYes},
         4,
         1,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const int fv = addInvoice123();
        answers = c.answers;
        TMD::ClearRecorded();
        bool openAfterSave = false;
        // Every case makes a zero correction, so only the number decides what happens.
        const int k = correct(fv, true, [&] {
            QWidget* field = ed->Numer;
            // Ctrl+A then Backspace empties the field, and the keys are typed as an operator would
            // type them.
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            // Zapisz is pressed up to `saves` times, stopping once the editor has closed.
            for (int i = 0; i < c.saves && ed->isVisible(); ++i)
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            // True when a No kept the editor open after the last Zapisz.
            openAfterSave = ed->isVisible();
        });
        // Every queued answer was used, so each one was asked for exactly once.
        EXPECT_EQ(shown().size(), c.answers.size()) << shown().join(QLatin1Char('|')).toStdString();
        if (c.taken) {
            ASSERT_FALSE(shown().isEmpty());
            // The last question names the number that is in use, such as today's K text for 1.
            EXPECT_TRUE(shown().last().contains(DocumentNumberText('K', c.taken, 1, today)))
                << shown().last().toStdString();
        }
        // Nothing was written. The taken number's text still belongs to one row only, and the
        // invoice has no correction.
        if (c.stored == 0) {
            EXPECT_EQ(k, 0);
            EXPECT_TRUE(openAfterSave);
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk where FVK_NUMERTXT=:p1"),
                          {DocumentNumberText('K', c.taken, 1, today)}),
                      1);
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fv}),
                      0);
            // A case that wrote nothing skips the checks of a stored correction.
            continue;
        }
        ASSERT_GT(k, 0) << shown().join(QLatin1Char('|')).toStdString();
        // A save that went through closed the editor.
        EXPECT_FALSE(openAfterSave);
        EXPECT_EQ(fvk(QStringLiteral("FVK_NUMER"), k), QString::number(c.stored));
        EXPECT_EQ(fvk(QStringLiteral("FVK_NUMERTXT"), k), DocumentNumberText('K', c.stored, 1, today));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fv}), 1);
    }
}

// A typed number that does not read keeps its keys and is refused naming the
// field: "3x" is no 3.
TEST_F(FvKorektaTest, ATypedNumberThatDoesNotReadIsRefusedAndNothingIsStored)
{
    const int fv = addInvoice123();
    TMD::ClearRecorded();
    QString left;
    // The field holds "3x". Zapisz must refuse it with a message naming the typed text, leave the
    // keys in the field and store nothing.
    const int k = correct(fv, true, [&] {
        QWidget* field = ed->Numer;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("3x"));
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        left = ed->Numer->text();
    });
    // 0 because `correct` cancels the editor that stayed open.
    EXPECT_EQ(k, 0);
    EXPECT_EQ(left, QStringLiteral("3x"));
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_TRUE(shown().first().contains(QStringLiteral("3x")))
        << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk")), 0);
}

TEST_F(FvKorektaTest, ANumberTextInUseIsShownInRed)
{
    const int fv = addInvoice123();
    QString free;
    // Nothing carries the proposed text yet, so it is not marked. The editor is then cancelled and
    // nothing is written.
    correct(fv, false, [&] { free = ed->NumerTxt->styleSheet(); });
    // Another workstation's correction already carries the text this one gets.
    S()->ExecQuery(
        QStringLiteral("insert into Fvk (FVK_NUMER, FVK_NUMERTXT, FVK_PODMIOT, FVK_DATAWYSTAWIENIA) "
                       "values (0, :p1, 1, CURDATE())"),
        {DocumentNumberText('K', 1, 1, QDate::currentDate())});
    QString taken, number;
    correct(fv, false, [&] {
        taken = ed->NumerTxt->styleSheet();
        number = ed->NumerTxt->text();
    });
    EXPECT_FALSE(free.contains(QStringLiteral("red")));
    EXPECT_EQ(number, DocumentNumberText('K', 1, 1, QDate::currentDate()));
    // The proposed text matches an existing row's text, and the field is shown in red.
    EXPECT_TRUE(taken.contains(QStringLiteral("red")));
}
