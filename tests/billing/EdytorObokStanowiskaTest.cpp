// Every document editor open while another workstation pays for the same
// subscriber and recomputes his balance: the editor keeps no transaction and
// no lock, so the other workstation never waits; "Zapisz" then writes the
// document and settles it against the money committed meanwhile, "Anuluj"
// leaves no row and no number, and a document changed, deleted or sent to
// KSeF meanwhile is not overwritten.
#include "billing/FvKorektaDane.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/FormDokument.h"
#include "billing/forms/FvDodajPozycje.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvWystaw.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "billing/forms/ListyOkna.h"
#include "billing/forms/PozycjaDokumentu.h"
#include "billing/forms/PzDodajPozycje.h"
#include "billing/forms/PzWystaw.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/WindowKeys.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The editor's opener, and what it edits.
enum class Path
{
    NewInvoice,
    NewDemand,
    ListedInvoice,
    ListedDemand,
    NewCorrection,
    EditedCorrection
};

struct Case
{
    const char* name;
    Path path;
};

const Case kPaths[] = {
    {"NewInvoice", Path::NewInvoice},       {"NewDemand", Path::NewDemand},
    {"ListedInvoice", Path::ListedInvoice}, {"ListedDemand", Path::ListedDemand},
    {"NewCorrection", Path::NewCorrection}, {"EditedCorrection", Path::EditedCorrection},
};

class EditorBesideAnotherWorkstation : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorRightsLevel = 3;
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        user = AddUser();
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCI=14, "
                           "U_INDYWTERMINPLATNOSCIFORMA='przelew' where U_INDEX=:p1"),
            {user});
        desk = std::make_unique<TOtherWorkstation>(QStringLiteral("desk2"), DatabaseName());
        desk->WaitForLocksAtMost(2);
    }
    void TearDown() override
    {
        desk.reset();
        m_data.reset();
        Data = nullptr;
        OperatorRightsLevel = 0;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        BillingTest::TearDown();
    }

    // An invoice of today with one line at the gross price, numbered 1.
    int invoice(const char* price)
    {
        const QDate today = QDate::currentDate();
        const int fv =
            AddDoc('F', user, A("0"), today.addDays(14), DocumentNumberText('F', 1, 1, today), today);
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=1, FV_FORMAPLATNOSCI='przelew', "
                                      "FV_OPISVAT_A='23%' where FV_INDEX=:p1"),
                       {fv});
        S()->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                                      "FVP_JEDNMIARY, FVP_SYMBOL, FVP_CENABRUTTO, FVP_RABAT, "
                                      "FVP_STAWKAVAT_TXT) values (:p1, 'Internet', 1, 'szt.', '', :p2, 0, "
                                      "'23%')"),
                       {fv, A(price)});
        PrzeliczFVPDokumentu(fv);
        PrzeliczPolaFv(fv, false);
        RecalcUserSaldoAndCache(user);
        return fv;
    }
    int demand(const char* price)
    {
        const QDate today = QDate::currentDate();
        const int pz =
            AddDoc('P', user, A("0"), today.addDays(14), DocumentNumberText('P', 1, 1, today), today);
        S()->ExecQuery(
            QStringLiteral("update Pz set PZ_NUMER=1, PZ_FORMAPLATNOSCI='przelew' where PZ_INDEX=:p1"), {pz});
        S()->ExecQuery(QStringLiteral("insert into PzPozycje (PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, "
                                      "PZP_JEDNMIARY, PZP_SYMBOL, PZP_CENABRUTTO, PZP_RABAT) values (:p1, "
                                      "'Internet', 1, 'szt.', '', :p2, 0)"),
                       {pz, A(price)});
        PrzeliczPZP(Int(QStringLiteral("select max(PZP_INDEX) from PzPozycje")));
        PrzeliczPolaPz(pz, false);
        RecalcUserSaldoAndCache(user);
        return pz;
    }
    // A correction of the invoice, saved as made (nothing changed yet).
    int correction(int fv)
    {
        const int k = CreateCorrectionFromFv(fv, false);
        EXPECT_GT(k, 0);
        S()->ExecQuery(QStringLiteral("update Fvk set FVK_NUMERTXT=:p1 where FVK_INDEX=:p2"),
                       {DocumentNumberText('K', 1, 1, QDate::currentDate()), k});
        PrzeliczPolaFvk(k);
        S()->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {k, fv});
        EXPECT_TRUE(SettleDocument(QStringLiteral("K"), k));
        RecalcUserSaldoAndCache(user);
        return k;
    }

    TFormDokument* editorOf(Path p) const
    {
        switch (p) {
        case Path::NewInvoice:
        case Path::ListedInvoice:
            return FormFvWystaw();
        case Path::NewDemand:
        case Path::ListedDemand:
            return FormPzWystaw();
        default:
            return FormFvKorektaWystaw();
        }
    }
    // "Dodaj" in an invoice or demand editor, the line dialog filled and saved.
    void addLine(Path p, const char* price)
    {
        TFormPozycjaDokumentu* dlg = p == Path::NewInvoice || p == Path::ListedInvoice
                                         ? static_cast<TFormPozycjaDokumentu*>(FormFvWystaw()->LineDialog())
                                         : static_cast<TFormPozycjaDokumentu*>(FormPzWystaw()->LineDialog());
        QPushButton* add = p == Path::NewInvoice || p == Path::ListedInvoice ? FormFvWystaw()->DodajBtn
                                                                             : FormPzWystaw()->DodajBtn;
        QTimer::singleShot(0, dlg, [dlg, price] {
            RetypeField(dlg->Nazwa, QStringLiteral("Abonament"));
            RetypeField(dlg->Ilosc, QStringLiteral("1"));
            RetypeField(dlg->CenaBrutto, QString::fromLatin1(price));
            QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(add, Qt::LeftButton);
    }

    // Opens the path's editor on `key` (the corrected invoice for a new
    // correction) with `steps` run once it shows; "Anuluj" ends a script
    // that left it open. Returns the saved document's key, or 0.
    int run(Path p, int key, const std::function<void(TFormDokument*)>& steps)
    {
        TFormDokument* ed = editorOf(p);
        bool ran = false;
        QTimer script;
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, ed, [&] {
            ran = true;
            steps(ed);
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        script.start(0);
        int saved = 0;
        switch (p) {
        case Path::NewInvoice:
            saved = IssueNewFv(user);
            break;
        case Path::NewDemand:
            saved = IssueNewPz(user);
            break;
        case Path::ListedInvoice:
            saved = EditListedDocumentWindow('F', key, user, QStringLiteral("Edycja faktury")) ? key : 0;
            break;
        case Path::ListedDemand:
            saved = EditListedDocumentWindow('P', key, user, QStringLiteral("Edycja polecenia zapłaty")) ? key
                                                                                                         : 0;
            break;
        case Path::NewCorrection:
            saved = StartFvCorrection(key, false);
            break;
        case Path::EditedCorrection:
            saved = EditFvCorrection(key) ? key : 0;
            break;
        }
        EXPECT_TRUE(ran);
        EXPECT_FALSE(S()->InTransaction());
        return saved;
    }
    // What the path edits, made beforehand.
    int prepare(Path p)
    {
        switch (p) {
        case Path::ListedInvoice:
        case Path::NewCorrection:
            return invoice("60");
        case Path::ListedDemand:
            return demand("60");
        case Path::EditedCorrection:
            return correction(invoice("60"));
        default:
            return 0;
        }
    }
    // The other workstation's payment of 100,00 and its recount of the
    // balance, each within its 2 s lock wait.
    void otherDeskPays(int& payment)
    {
        EXPECT_NO_THROW(payment = desk->CommitPayment(user, A("100")));
        EXPECT_NO_THROW(desk->RecountBalance(user));
    }
    Amount4 arrears() const
    {
        return Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {user});
    }
    int count(const char* table) const
    {
        return Int(QStringLiteral("select count(*) from ") + QLatin1String(table));
    }

    std::unique_ptr<TData> m_data;
    int user = 0;
    std::unique_ptr<TOtherWorkstation> desk;
};

// While the editor is open no transaction is open at this workstation and
// the other one pays and recounts without waiting; the saved document meets
// that payment: what it leaves to pay is paid from the 100,00.
TEST_F(EditorBesideAnotherWorkstation, TheOtherDeskPaysWhileTheEditorIsOpenAndTheSaveMeetsThePayment)
{
    for (const Case& c : kPaths) {
        SCOPED_TRACE(c.name);
        for (const char* t :
             {"OplatyRozliczenia", "Oplaty", "FvkPozycje", "Fvk", "FvPozycje", "Fv", "PzPozycje", "Pz"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        RecalcUserSaldoAndCache(user);
        const int key = prepare(c.path);
        int payment = 0;
        bool openTransaction = true;
        const int saved = run(c.path, key, [&](TFormDokument* ed) {
            if (c.path == Path::NewInvoice || c.path == Path::NewDemand) addLine(c.path, "60");
            openTransaction = S()->InTransaction();
            otherDeskPays(payment);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        });
        EXPECT_FALSE(openTransaction);
        ASSERT_GT(saved, 0);
        ASSERT_GT(payment, 0);
        EXPECT_TRUE(TMD::Recorded().isEmpty() || TMD::Recorded().value(0).text.startsWith(
                                                     QStringLiteral("Zatwierdzasz dokument z zerową")))
            << TMD::Recorded().value(0).text.toStdString();
        TMD::ClearRecorded();
        // Every invoice or demand of 60,00 is paid; a correction that changes
        // nothing leaves its invoice to the payment.
        const char kind = c.path == Path::NewDemand || c.path == Path::ListedDemand ? 'P' : 'F';
        const int paidDoc =
            c.path == Path::NewCorrection || c.path == Path::EditedCorrection
                ? Int(QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"), {saved})
                : saved;
        EXPECT_EQ(DocOpen(kind, paidDoc), A("0"));
        EXPECT_EQ(OplataOpen(payment), A("40"));
        EXPECT_EQ(arrears(), A("0"));
        EXPECT_EQ(count(kind == 'P' ? "Pz" : "Fv"), 1);
    }
}

// "Anuluj" after lines were added: no row, no line, and the number the
// editor proposed is the next one still.
TEST_F(EditorBesideAnotherWorkstation, CancelLeavesNoRowAndNoNumber)
{
    for (const Case& c : kPaths) {
        if (c.path != Path::NewInvoice && c.path != Path::NewDemand && c.path != Path::NewCorrection)
            continue;
        SCOPED_TRACE(c.name);
        const int key = prepare(c.path);
        const char kind = c.path == Path::NewDemand ? 'P' : c.path == Path::NewCorrection ? 'K' : 'F';
        const int docs = Int(QStringLiteral("select (select count(*) from Fv) + (select count(*) from Fvk) + "
                                            "(select count(*) from Pz)"));
        const int lines =
            Int(QStringLiteral("select (select count(*) from FvPozycje) + (select count(*) from "
                               "FvkPozycje) + (select count(*) from PzPozycje)"));
        int proposed = 0;
        const int saved = run(c.path, key, [&](TFormDokument* ed) {
            if (c.path != Path::NewCorrection) addLine(c.path, "60");
            proposed = Int(QStringLiteral("select %1_NUMER from %2")
                               .arg(QLatin1String(kind == 'F'   ? "FV"
                                                  : kind == 'P' ? "PZ"
                                                                : "FVK"),
                                    QLatin1String(kind == 'F'   ? "Fv"
                                                  : kind == 'P' ? "Pz"
                                                                : "Fvk")) +
                           QStringLiteral(" order by 1 desc limit 1"));
            QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        EXPECT_EQ(saved, 0);
        EXPECT_GT(proposed, 0);
        EXPECT_EQ(Int(QStringLiteral("select (select count(*) from Fv) + (select count(*) from Fvk) + "
                                     "(select count(*) from Pz)")),
                  docs);
        EXPECT_EQ(Int(QStringLiteral("select (select count(*) from FvPozycje) + (select count(*) from "
                                     "FvkPozycje) + (select count(*) from PzPozycje)")),
                  lines);
        TNumberReservation next(kind, QDate::currentDate(), 1);
        EXPECT_EQ(next.Number(), proposed);
    }
}

// The listed invoice changed, deleted or sent to KSeF on the other
// workstation while its editor was open: "Zapisz" refuses with why and the
// line the editor added is not written.
TEST_F(EditorBesideAnotherWorkstation, ADocumentChangedMeanwhileIsNotOverwritten)
{
    struct Change
    {
        const char* name;
        const char* sql; // run by the other workstation, :p1 the invoice
        QString refusal;
    };
    const QString changed = QStringLiteral("Dokument został w międzyczasie zmieniony na innym stanowisku. "
                                           "Zmiany dokumentu nie zostały zapisane.");
    const Change changes[] = {
        {"HeaderChanged", "update Fv set FV_UWAGI='Zmiana obok' where FV_INDEX=:p1", changed},
        {"LineChanged", "update FvPozycje set FVP_NAZWAUSLUGI='Inna' where FVP_INDEXFAKTURA=:p1", changed},
        {"LineAdded",
         "insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, FVP_CENABRUTTO) values (:p1, "
         "'Obok', 1, 0)",
         changed},
        {"Deleted", "delete from Fv where FV_INDEX=:p1",
         QStringLiteral("Dokument został w międzyczasie usunięty na innym stanowisku. Zmiany dokumentu nie "
                        "zostały zapisane.")},
        {"SentToKsef", "insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS) values (:p1, 'OFFLINE')",
         QStringLiteral("Nie można edytować faktury po wysłaniu jej do KSeF")},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const int fv = invoice("60");
        const int linesBefore =
            Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1"), {fv});
        QString refusal;
        QTimer script;
        script.setSingleShot(true);
        TFormFvWystaw* ed = FormFvWystaw();
        QObject::connect(&script, &QTimer::timeout, ed, [&] {
            addLine(Path::ListedInvoice, "40");
            EXPECT_NO_THROW(desk->session->ExecQuery(QString::fromUtf8(c.sql), {fv}));
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        script.start(0);
        try {
            EditListedDocumentWindow('F', fv, user, QStringLiteral("Edycja faktury"));
        } catch (const EDatabaseError& e) {
            refusal = e.Message();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_FALSE(S()->InTransaction());
        // What the other workstation left, without the editor's line.
        const int linesNow =
            Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1"), {fv});
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvPozycje where FVP_INDEXFAKTURA=:p1 and "
                                     "FVP_NAZWAUSLUGI='Abonament'"),
                      {fv}),
                  0);
        if (QLatin1String(c.name) == QLatin1String("HeaderChanged")) {
            EXPECT_EQ(Text(QStringLiteral("select FV_UWAGI from Fv where FV_INDEX=:p1"), {fv}),
                      QStringLiteral("Zmiana obok"));
            EXPECT_EQ(linesNow, linesBefore);
        }
        if (QLatin1String(c.name) == QLatin1String("Deleted")) {
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEX=:p1"), {fv}), 0);
            // The other workstation deletes its lines too, as the list does.
            S()->ExecQuery(QStringLiteral("delete from FvPozycje where FVP_INDEXFAKTURA=:p1"), {fv});
        }
        S()->ExecQuery(QStringLiteral("delete from FvKsef"));
    }
}

// Both desks open a new document and are given the same number; the other
// one saves first. "Zapisz" here asks the duplicate question, and the
// answer "Tak" writes the document under the next free number; a demand,
// never asked about, takes the next free number at the write.
TEST_F(EditorBesideAnotherWorkstation, TheNumberTheOtherDeskSavedMeanwhileIsNotWrittenTwice)
{
    const struct
    {
        Path path;
        const char* table;
        const char* prefix;
        const char* question;
    } cases[] = {
        {Path::NewInvoice, "Fv", "FV",
         "Obecnie w numeracji faktur są zdublowane numery dokumentów. Czy zmienić numer faktury na "
         "najbliższy "
         "wolny?"},
        // The correction's question goes on to name the number taken.
        {Path::NewCorrection, "Fvk", "FVK",
         "Obecnie w numeracji korekt są zdublowane numery dokumentów: numer "},
        {Path::NewDemand, "Pz", "PZ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString question = c.question ? QString::fromUtf8(c.question) : QString();
        const auto asked = [question](const QString& text) {
            return !question.isEmpty() &&
                   (text == question || (question.endsWith(QLatin1Char(' ')) && text.startsWith(question)));
        };
        TMD::SetTestHook([asked](const TMD::Shown& m) { return asked(m.text) ? mrYes : mrOk; });
        TMD::ClearRecorded();
        const int key = prepare(c.path);
        // The other desk's correction is of another invoice: one of the same
        // invoice made meanwhile refuses this one whatever its number.
        const int otherFv = c.path == Path::NewCorrection
                                ? AddDoc('F', user, A("0"), QDate::currentDate(), QStringLiteral("FV obok"))
                                : 0;
        const QString table = QLatin1String(c.table), p = QLatin1String(c.prefix);
        QString taken;
        const int saved = run(c.path, key, [&](TFormDokument* ed) {
            if (c.path != Path::NewCorrection) addLine(c.path, "60");
            // The draft's number, written by the other desk as its own document's.
            auto draft = S()->OpenQuery(
                QStringLiteral("select %1_NUMER, %1_NUMERTXT from %2 order by %1_INDEX desc limit 1")
                    .arg(p, table));
            ASSERT_FALSE(draft->IsEmpty());
            taken = draft->Fields(1)->AsString();
            const QString columns =
                table == QLatin1String("Fvk") ? QStringLiteral(", FVK_INDEXKORYGOWANEJ") : QString();
            EXPECT_NO_THROW(desk->session->ExecQuery(
                QStringLiteral("insert into %2 (%1_INDEXUSER, %1_PODMIOT, %1_DATAWYSTAWIENIA, %1_NUMER, "
                               "%1_NUMERTXT%3) values (:p1, 1, CURDATE(), :p2, :p3%4)")
                    .arg(p, table, columns, columns.isEmpty() ? QString() : QStringLiteral(", :p4")),
                columns.isEmpty() ? TArgs{user, draft->Fields(0)->AsInteger(), taken}
                                  : TArgs{user, draft->Fields(0)->AsInteger(), taken, otherFv}));
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        });
        ASSERT_GT(saved, 0);
        EXPECT_FALSE(taken.isEmpty());
        QStringList shown, questions;
        for (const TMD::Shown& m : TMD::Recorded()) {
            shown << m.text;
            if (asked(m.text)) questions << m.text;
        }
        if (c.question) {
            ASSERT_EQ(questions.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
            if (c.path == Path::NewCorrection) {
                EXPECT_TRUE(questions[0].contains(taken)) << questions[0].toStdString();
            }
        }
        EXPECT_EQ(Int(QStringLiteral("select count(*) from %2 where %1_NUMERTXT=:p1").arg(p, table), {taken}),
                  1);
        EXPECT_NE(
            Text(QStringLiteral("select %1_NUMERTXT from %2 where %1_INDEX=:p1").arg(p, table), {saved}),
            taken);
    }
}

// A row the editor was built from — the invoice a new correction corrects,
// the subscriber a new document is for — changed or deleted on the other
// workstation while the editor waits: "Zapisz" writes nothing and names the
// row; the subscriber's balance is what the documents left standing say.
TEST_F(EditorBesideAnotherWorkstation, ARowTheEditorWasBuiltFromChangedMeanwhileRefusesTheSave)
{
    const QString invoiceGone =
        QStringLiteral("Faktura %1 została w międzyczasie usunięta na innym stanowisku. "
                       "Korekta nie została zapisana.");
    const QString invoiceChanged = QStringLiteral("Faktura %1 została w międzyczasie zmieniona na innym "
                                                  "stanowisku. Korekta nie została zapisana.");
    const QString userGone = QStringLiteral("Użytkownik nr %1 został w międzyczasie usunięty na innym "
                                            "stanowisku. Dokument nie został zapisany.");
    const QString userChanged = QStringLiteral("Użytkownik nr %1 został w międzyczasie zmieniony na innym "
                                               "stanowisku. Dokument nie został zapisany.");
    struct Change
    {
        const char* name;
        Path path;
        // The other workstation's statements: :p1 the invoice (or the subscriber for a new invoice or
        // demand).
        std::vector<const char*> sql;
        const QString* refusal; // nullptr: saved
        const char* saldo;      // the subscriber's balance afterwards
        int corrections;        // Fvk rows afterwards
    };
    const Change changes[] = {
        // The invoice of 123,00, paid, deleted there (its payment opened again first).
        {"CorrectedInvoiceDeleted",
         Path::NewCorrection,
         {"delete from OplatyRozliczenia", "update Oplaty set O_KWOTADOROZLICZENIA=O_KWOTA",
          "delete from FvPozycje where FVP_INDEXFAKTURA=:p1", "delete from Fv where FV_INDEX=:p1"},
         &invoiceGone,
         "123",
         0},
        // Lowered there to 100,00: this correction would say 123,00 -> 60,00.
        {"CorrectedInvoiceLowered",
         Path::NewCorrection,
         {"update FvPozycje set FVP_CENABRUTTO=100, FVP_WARTOSCBRUTTO=100 where FVP_INDEXFAKTURA=:p1",
          "update Fv set FV_SUMABRUTTO=100 where FV_INDEX=:p1"},
         &invoiceChanged,
         nullptr,
         0},
        // Corrected there meanwhile: two corrections would both start from 123,00.
        {"CorrectedInvoiceCorrectedThere",
         Path::NewCorrection,
         {"insert into Fvk (FVK_INDEXUSER, FVK_PODMIOT, FVK_INDEXKORYGOWANEJ, FVK_NUMERTXT, FVK_SUMABRUTTO) "
          "select FV_INDEXUSER, 1, FV_INDEX, 'FVK obok', -23 from Fv where FV_INDEX=:p1"},
         &invoiceChanged,
         nullptr,
         1},
        {"CorrectedInvoiceBuyerChanged",
         Path::NewCorrection,
         {"update Fv set FV_NIP='5260250274' where FV_INDEX=:p1"},
         &invoiceChanged,
         nullptr,
         0},
        // A remark is no part of what a correction is made from.
        {"CorrectedInvoiceRemarkOnly",
         Path::NewCorrection,
         {"update Fv set FV_UWAGI='Uwaga obok' where FV_INDEX=:p1"},
         nullptr,
         "63",
         1},
        {"SubscriberDeletedInvoice",
         Path::NewInvoice,
         {"delete from Userdb where U_INDEX=:p1"},
         &userGone,
         nullptr,
         0},
        {"SubscriberDeletedDemand",
         Path::NewDemand,
         {"delete from Userdb where U_INDEX=:p1"},
         &userGone,
         nullptr,
         0},
        {"SubscriberRenamed",
         Path::NewInvoice,
         {"update Userdb set U_NAZWISKO='Nowak' where U_INDEX=:p1"},
         &userChanged,
         nullptr,
         0},
        // His balance written there is no change of the buyer the invoice copies.
        {"SubscriberBalanceOnly",
         Path::NewInvoice,
         {"update Userdb set U_SALDO=U_SALDO-1 where U_INDEX=:p1"},
         nullptr,
         "-60",
         0},
    };
    int customer = 700;
    const auto clear = [this] {
        for (const char* t :
             {"OplatyRozliczenia", "Oplaty", "FvkPozycje", "Fvk", "FvPozycje", "Fv", "PzPozycje", "Pz"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        RecalcUserSaldoAndCache(user);
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        clear();
        user = AddUser(1, ++customer);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCI=14, "
                           "U_INDYWTERMINPLATNOSCIFORMA='przelew' where U_INDEX=:p1"),
            {user});
        TMD::ClearRecorded();
        const bool correction = c.path == Path::NewCorrection;
        int fv = 0;
        QString number;
        if (correction) {
            fv = invoice("123");
            const int paid = AddOplata(user, A("123"), QDate::currentDate());
            ASSERT_TRUE(SettleOplata(paid, user));
            RecalcUserSaldoAndCache(user);
            number = Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fv});
        }
        QString refusal;
        int saved = 0;
        try {
            saved = run(c.path, fv, [&](TFormDokument* ed) {
                if (correction) {
                    TFormFvkKorygujPozycje* dlg = FormFvKorektaWystaw()->LineDialog();
                    QTimer::singleShot(0, dlg, [dlg] {
                        RetypeField(dlg->Po.CenaBrutto, QStringLiteral("60"));
                        QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                        if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
                    });
                    QTest::mouseClick(FormFvKorektaWystaw()->KorygujBtn, Qt::LeftButton);
                } else {
                    addLine(c.path, "60");
                }
                for (const char* sql : c.sql)
                    EXPECT_NO_THROW(
                        desk->session->ExecQuery(QString::fromUtf8(sql), {correction ? fv : user}));
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            });
        } catch (const EDatabaseError& e) {
            refusal = e.Message();
        }
        EXPECT_FALSE(S()->InTransaction());
        const QString named = correction ? number : QString::number(customer);
        EXPECT_EQ(refusal, c.refusal ? c.refusal->arg(named) : QString());
        EXPECT_EQ(saved > 0, c.refusal == nullptr);
        EXPECT_EQ(count("Fvk"), c.corrections);
        if (!correction) {
            EXPECT_EQ(count(c.path == Path::NewDemand ? "Pz" : "Fv"), c.refusal ? 0 : 1);
        }
        if (c.saldo) {
            RecalcUserSaldoAndCache(user);
            EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {user}),
                      A(c.saldo));
        }
    }
    clear();
}

} // namespace

namespace {

// Beside the rows an editor was built from: a line changed while its header
// stays, an earlier correction deleted or changed, a payment settled (no
// change), a subscriber gone before the editor even opened. The other
// workstation's statements bind the document (or the corrected invoice) or,
// where `onUser`, the subscriber.
TEST_F(EditorBesideAnotherWorkstation, WhatTheOtherDeskChangedBesideTheOpenedRowsDecidesTheSave)
{
    const QString docChanged = QStringLiteral("Dokument został w międzyczasie zmieniony na innym stanowisku. "
                                              "Zmiany dokumentu nie zostały zapisane.");
    const QString invoiceChanged = QStringLiteral("Faktura %1 została w międzyczasie zmieniona na innym "
                                                  "stanowisku. Korekta nie została zapisana.");
    // Gone before the editor read him: named by his key, as no customer number is left to read.
    const QString userGone = QStringLiteral("Użytkownik ID=%1 został w międzyczasie usunięty na innym "
                                            "stanowisku. Dokument nie został zapisany.");
    struct Probe
    {
        const char* name;
        Path path;
        bool earlierCorrection; // the invoice has a saved correction before the editor opens
        bool onUser;
        std::vector<const char*> before; // the other desk's, before the editor opens
        std::vector<const char*> during; // the other desk's, while the editor is open
        const QString* refusal;          // nullptr: saved
    };
    const Probe probes[] = {
        {"InvoiceLineQuantityOnly",
         Path::ListedInvoice,
         false,
         false,
         {},
         {"update FvPozycje set FVP_ILOSC=2 where FVP_INDEXFAKTURA=:p1"},
         &docChanged},
        {"InvoiceLineVatRateOnly",
         Path::ListedInvoice,
         false,
         false,
         {},
         {"update FvPozycje set FVP_STAWKAVAT_TXT='8%' where FVP_INDEXFAKTURA=:p1"},
         &docChanged},
        {"InvoiceLineAddedThere",
         Path::ListedInvoice,
         false,
         false,
         {},
         {"insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, FVP_CENABRUTTO) "
          "values (:p1, 'Router', 1, 10)"},
         &docChanged},
        {"DemandLineOnly",
         Path::ListedDemand,
         false,
         false,
         {},
         {"update PzPozycje set PZP_CENABRUTTO=90 where PZP_INDEXPZ=:p1"},
         &docChanged},
        {"CorrectionLineOnly",
         Path::EditedCorrection,
         false,
         false,
         {},
         {"update FvkPozycje set FVKP_ILOSC=3 where FVKP_INDEXFAKTURA=:p1"},
         &docChanged},
        {"EarlierCorrectionDeletedThere",
         Path::NewCorrection,
         true,
         false,
         {},
         {"delete from FvkPozycje where FVKP_INDEXFAKTURA in (select FVK_INDEX from Fvk where "
          "FVK_INDEXKORYGOWANEJ=:p1)",
          "delete from Fvk where FVK_INDEXKORYGOWANEJ=:p1",
          "update Fv set FV_INDEXKOREKTA=0 where FV_INDEX=:p1"},
         &invoiceChanged},
        {"EarlierCorrectionLineChangedThere",
         Path::NewCorrection,
         true,
         false,
         {},
         {"update FvkPozycje set FVKP_CENABRUTTO_PO=50 where FVKP_INDEXFAKTURA in (select FVK_INDEX from Fvk "
          "where FVK_INDEXKORYGOWANEJ=:p1)"},
         &invoiceChanged},
        // The list still showed him: the editor opens on nobody.
        {"SubscriberGoneBeforeTheEditorOpened",
         Path::NewInvoice,
         false,
         true,
         {"delete from Userdb where U_INDEX=:p1"},
         {},
         &userGone},
        {"SubscriberGoneBeforeTheDemandEditorOpened",
         Path::NewDemand,
         false,
         true,
         {"delete from Userdb where U_INDEX=:p1"},
         {},
         &userGone},
    };
    int customer = 900;
    const auto clear = [this] {
        for (const char* t :
             {"OplatyRozliczenia", "Oplaty", "FvkPozycje", "Fvk", "FvPozycje", "Fv", "PzPozycje", "Pz"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        for (auto q = S()->OpenQuery(QStringLiteral("select U_INDEX from Userdb")); !q->Eof(); q->Next())
            RecalcUserSaldoAndCache(q->Fields(0)->AsInteger());
    };
    for (const Probe& c : probes) {
        SCOPED_TRACE(c.name);
        clear();
        user = AddUser(1, ++customer);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCI=14, "
                           "U_INDYWTERMINPLATNOSCIFORMA='przelew' where U_INDEX=:p1"),
            {user});
        TMD::ClearRecorded();
        // A correction of a corrected invoice is asked about first.
        TMD::SetTestHook([](const TMD::Shown& m) {
            return m.text.startsWith(QStringLiteral("Wybrany dokument był już wcześniej korygowany")) ? mrYes
                                                                                                      : mrOk;
        });
        int key = prepare(c.path);
        if (c.earlierCorrection) correction(key);
        const QString number = Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {key});
        const int docs = Int(QStringLiteral("select (select count(*) from Fv) + (select count(*) from Fvk) + "
                                            "(select count(*) from Pz)"));
        const auto other = [&](const std::vector<const char*>& sql) {
            for (const char* one : sql)
                EXPECT_NO_THROW(desk->session->ExecQuery(QString::fromUtf8(one), {c.onUser ? user : key}));
        };
        other(c.before);
        const int docsThere = Int(QStringLiteral("select (select count(*) from Fv) + (select count(*) from "
                                                 "Fvk) + (select count(*) from Pz)"));
        QString refusal;
        int saved = 0;
        try {
            saved = run(c.path, key, [&](TFormDokument* ed) {
                if (c.path == Path::NewInvoice || c.path == Path::NewDemand) addLine(c.path, "60");
                other(c.during);
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            });
        } catch (const EDatabaseError& e) {
            refusal = e.Message();
        }
        EXPECT_FALSE(S()->InTransaction());
        const QString named = c.onUser ? QString::number(user) : number;
        EXPECT_EQ(refusal, !c.refusal                                 ? QString()
                           : c.refusal->contains(QLatin1String("%1")) ? c.refusal->arg(named)
                                                                      : *c.refusal)
            << TMD::Recorded().value(0).text.toStdString();
        EXPECT_EQ(saved > 0, c.refusal == nullptr);
        if (c.refusal) {
            // Nothing of the save: no document beyond the other desk's, no log line.
            EXPECT_LE(Int(QStringLiteral("select (select count(*) from Fv) + (select count(*) from Fvk) + "
                                         "(select count(*) from Pz)")),
                      std::max(docs, docsThere));
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXUSER not in (select U_INDEX "
                                         "from Userdb)")),
                      0);
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Pz where PZ_INDEXUSER not in (select U_INDEX "
                                         "from Userdb)")),
                      0);
            // A refused new document took no number: the period's first is free still.
            if (c.path == Path::NewInvoice || c.path == Path::NewDemand) {
                TNumberReservation next(c.path == Path::NewInvoice ? 'F' : 'P', QDate::currentDate(), 1);
                EXPECT_EQ(next.Number(), 1);
            }
        }
    }
    clear();
}

} // namespace
