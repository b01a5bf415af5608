// "Rozlicz dokument" driven as the operator drives it: what it shows of the
// document, what it returns and the three refusals (their texts with the
// blanks around them).
#include "billing/forms/RozliczDokumentKwota.h"
#include "billing/ListyAkcje.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/ListyOkna.h"
#include "core/MessageBox.h"
#include "core/forms/DateTimePicker.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kInvalid = QStringLiteral("   Podana kwota nie jest prawidłowa   ");
const QString kNegative = QStringLiteral("   Kwota nie może być ujemna   ");
const QString kTooHigh =
    QStringLiteral("   Podana kwota jest wieksza niż maksymalna kwota rozliczenia dokumentu.   ");

class RozliczDokumentKwotaTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        dlg = FormRozliczDokumentKwota();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        BillingTest::TearDown();
    }

    struct Seen
    {
        QString header, amount, form;
        QDate minDate, maxDate, date;
    };
    // Shows the dialog on the document, types `typed` (unless null) and presses "Zapisz".
    Seen run(const QString& kind, int index, const QString& typed)
    {
        dlg->DocKind = kind;
        dlg->DocIndex = index;
        Seen seen;
        QTimer::singleShot(0, dlg, [&] {
            seen.header = dlg->Naglowek->text();
            seen.amount = dlg->Kwota->text();
            seen.form = dlg->FormaPlatnosci->currentText();
            seen.minDate = dlg->DataRozliczenia->DateEdit()->minimumDate();
            seen.maxDate = dlg->DataRozliczenia->DateEdit()->maximumDate();
            seen.date = dlg->DataRozliczenia->Date();
            const QString dir = TestOutputDir(QStringLiteral("billing"));
            QDir().mkpath(dir);
            dlg->grab().save(QDir(dir).filePath(QStringLiteral("rozlicz_dokument_kwota.png")));
            if (!typed.isNull()) {
                dlg->Kwota->selectAll();
                QTest::keyClick(dlg->Kwota, Qt::Key_Backspace);
                QTest::keyClicks(dlg->Kwota, typed);
            }
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
        });
        EXPECT_EQ(dlg->exec(), QDialog::Accepted);
        return seen;
    }
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    TFormRozliczDokumentKwota* dlg = nullptr;
};

} // namespace

TEST_F(RozliczDokumentKwotaTest, InvoiceShowsItsOpenAmountDatesAndFormAndReturnsWhatIsAccepted)
{
    const int u = AddUser();
    const QDate issue = QDate::currentDate().addDays(-10);
    const int fv = AddDoc('F', u, A("150"), issue.addDays(14), QStringLiteral("FV/3/2026"), issue);
    S()->ExecQuery(QStringLiteral("update Fv set FV_FORMAPLATNOSCI='karta klubowa' where FV_INDEX=:p1"),
                   {fv});
    const Seen seen = run(QStringLiteral("F"), fv, QString());
    EXPECT_EQ(seen.header, QStringLiteral("Faktura FV/3/2026"));
    EXPECT_EQ(seen.amount, QStringLiteral("150,00"));
    // A form the list does not hold is kept.
    EXPECT_EQ(seen.form, QStringLiteral("karta klubowa"));
    EXPECT_EQ(seen.minDate, issue);
    EXPECT_EQ(seen.maxDate, QDate::currentDate());
    EXPECT_EQ(seen.date, QDate::currentDate());
    EXPECT_EQ(dlg->Amount, A("150"));
    EXPECT_EQ(dlg->SettleDate, QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(dlg->PaymentForm, QStringLiteral("karta klubowa"));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
}

TEST_F(RozliczDokumentKwotaTest, HeaderNamesEachKindOfDocument)
{
    const int u = AddUser();
    const struct
    {
        char kind;
        const char* header;
    } cases[] = {{'K', "Faktura korygująca K/1"}, {'P', "Polecenie zapłaty K/1"}};
    for (const auto& c : cases) {
        const int index = AddDoc(c.kind, u, A("10"), QDate::currentDate(), QStringLiteral("K/1"));
        EXPECT_EQ(run(QString(QLatin1Char(c.kind)), index, QString()).header, QString::fromUtf8(c.header));
        EXPECT_EQ(dlg->Amount, A("10"));
    }
}

TEST_F(RozliczDokumentKwotaTest, TypedAmountsAndTheirRefusals)
{
    const int u = AddUser();
    const int fv = AddDoc('F', u, A("150"), QDate::currentDate());
    const int fvk = AddDoc('K', u, A("-40"), QDate::currentDate());
    const struct
    {
        const char* rule;
        char kind;
        const char* typed;
        const char* amount;
        QStringList messages;
    } cases[] = {
        {"part of the open amount", 'F', "99,5", "99.5", {}},
        {"above the open amount", 'F', "200", "0", {kTooHigh}},
        {"nothing", 'F', "0", "0", {}},
        {"empty field", 'F', "", "0", {kInvalid}},
        {"a lone comma", 'F', ",", "0", {kInvalid}},
        {"negative open amount, any amount", 'K', "10", "0", {kNegative, kTooHigh}},
        {"negative open amount, its own amount", 'K', "40", "0", {kNegative, kTooHigh}},
    };
    for (const auto& c : cases) {
        TMD::ClearRecorded();
        run(QString(QLatin1Char(c.kind)), c.kind == 'F' ? fv : fvk, QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg->Amount, A(c.amount)) << c.rule;
        EXPECT_EQ(shown(), c.messages) << c.rule;
        for (const TMD::Shown& s : TMD::Recorded())
            EXPECT_EQ(s.kind, mtError) << c.rule;
    }
}

// A key the field does not drop: "1a2-,5x" is no 12,50, the reader refuses it.
TEST_F(RozliczDokumentKwotaTest, AmountFieldKeepsEveryKeyAndTheReaderRefusesWhatDoesNotRead)
{
    const int u = AddUser();
    const int fv = AddDoc('F', u, A("150"), QDate::currentDate());
    TMD::ClearRecorded();
    run(QStringLiteral("F"), fv, QStringLiteral("1a2-,5x"));
    EXPECT_EQ(dlg->Amount, A("0"));
    EXPECT_FALSE(shown().isEmpty());
}

// "Rozlicz dokument" open on an invoice of 100,00 while the other workstation
// changes or deletes it: "Zapisz" settles nothing and names the document; a
// payment the other workstation settled on it meanwhile is no change of it.
TEST_F(RozliczDokumentKwotaTest, TwoWorkstationsADocumentChangedWhileTheDialogIsOpenIsNotSettled)
{
    const QString changed = QStringLiteral("Dokument został w międzyczasie zmieniony na innym stanowisku. "
                                           "Dokument nie został rozliczony.");
    const QString deleted = QStringLiteral("Dokument został w międzyczasie usunięty na innym stanowisku. "
                                           "Dokument nie został rozliczony.");
    const struct
    {
        const char* name;
        const char* sql; // the other workstation's, :p1 the invoice
        const QString* refusal;
        int payments; // the subscriber's payments afterwards
    } cases[] = {
        {"Lowered",
         "update Fv set FV_SUMABRUTTO=80, FV_KWOTADOZAPLATY=80, FV_KWOTADOROZLICZENIA=80 where FV_INDEX=:p1",
         &changed, 0},
        {"Deleted", "delete from Fv where FV_INDEX=:p1", &deleted, 0},
        {"PaidPartlyThere",
         "update Fv set FV_KWOTAROZLICZONA=50, FV_KWOTADOROZLICZENIA=50 where FV_INDEX=:p1", nullptr, 1},
    };
    TOtherWorkstation desk(QStringLiteral("desk2"), DatabaseName());
    desk.WaitForLocksAtMost(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMD::ClearRecorded();
        const int u = AddUser();
        const int fv = AddDoc('F', u, A("100"), QDate::currentDate());
        QTimer::singleShot(0, dlg, [&] {
            EXPECT_NO_THROW(desk.session->ExecQuery(QString::fromUtf8(c.sql), {fv}));
            dlg->Kwota->selectAll();
            QTest::keyClick(dlg->Kwota, Qt::Key_Backspace);
            QTest::keyClicks(dlg->Kwota, QStringLiteral("30"));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
        });
        SettleListedDocumentWindow('F', fv, QStringLiteral("Rozliczenie faktury ID="),
                                   QStringLiteral("Nieudane rozliczenie faktury ID="));
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(shown().value(0), c.refusal ? *c.refusal
                                              : QStringLiteral("Dokument został rozliczony kwotą ") +
                                                    SettleAmountText(A("30")));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {u}), c.payments);
        // What the other workstation wrote by hand is put straight for the ledger.
        S()->ExecQuery(QStringLiteral("delete from OplatyRozliczenia"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        RecalcUserSaldoAndCache(u);
    }
}
