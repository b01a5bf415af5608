// A settled document edited to a lower (or higher) amount, through every
// window that opens its editor: the list's "Edytuj", the subscriber's
// "Pokaż faktury" and the editor's own opener. At "Zapisz" the old
// settlement goes back to its payments and the new amount is settled, so
// money the edit frees stays on the payment (the subscriber's credit) and
// nothing of the amount chain turns negative. Each case checks the whole
// ledger it leaves, not one column.
#include "billing/FvKorektaDane.h"
#include "billing/ListyAkcje.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/OplatyDane.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/FormDokument.h"
#include "billing/forms/FvDodajPozycje.h"
#include "billing/forms/FvKorektaLista.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvLista.h"
#include "billing/forms/FvUser.h"
#include "billing/forms/FvWystaw.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "billing/forms/ListyOkna.h"
#include "billing/forms/PzDodajPozycje.h"
#include "billing/forms/PzLista.h"
#include "billing/forms/PzUser.h"
#include "billing/forms/PzWystaw.h"
#include "billing/forms/UserDokumentyPanel.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/SchemaSteps.h"
#include "core/Session.h"
#include "payments/KsiegowaniePm.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

namespace {

// What the ledger breaks, one line per offending row; empty when whole:
// each document's chain (paid on issue within the gross, to pay = gross -
// paid, open within to pay, settled = to pay - open = its links, an
// invoice's also what its lowering corrections took off it), each payment's
// open amount against its links, links to nothing, the stored balances
// against the program's own recomputation, and the interest notes: for one
// invoice and payment never more amount-days charged than its late money
// and delay make.
QStringList LedgerFaults()
{
    TDedicatedSession* s = GlobalSession();
    QStringList out;
    const auto rows = [&](const QString& what, const QString& sql) {
        auto q = s->OpenQuery(sql);
        for (q->First(); !q->Eof(); q->Next())
            out << what + QStringLiteral(": ") + q->Fields(0)->AsString();
    };
    struct Kind
    {
        const char *p, *t, *k;
    };
    for (const Kind& k : {Kind{"FV", "Fv", "F"}, Kind{"PZ", "Pz", "P"}, Kind{"FVK", "Fvk", "K"}}) {
        const QString p = QLatin1String(k.p);
        const QString lowered = p == QLatin1String("FV")
                                    ? QStringLiteral(" + coalesce((select -sum(FVK_KWOTAROZLICZONA) from Fvk "
                                                     "where FVK_INDEXKORYGOWANEJ=FV_INDEX and "
                                                     "FVK_KWOTAROZLICZONA<0), 0)")
                                    : QString();
        const QString linked =
            QStringLiteral("coalesce((select sum(OR_KWOTAROZLICZONA) from OplatyRozliczenia "
                           "where OR_INDEXDOC=%1_INDEX and OR_RODZAJDOC='%2'), 0)")
                .arg(p, QLatin1String(k.k));
        // A lowering correction is settled against its invoice, not by links.
        const QString settledBy =
            p == QLatin1String("FVK")
                ? QStringLiteral("if(FVK_SUMABRUTTO<0, FVK_KWOTAROZLICZONA, %1)").arg(linked)
                : linked + lowered;
        rows(QStringLiteral("document chain"),
             QStringLiteral("select concat_ws('/', '%2', %1_INDEX, %1_SUMABRUTTO, %1_KWOTAWPLACONA, "
                            "%1_KWOTADOZAPLATY, %1_KWOTAROZLICZONA, %1_KWOTADOROZLICZENIA, %3) from %4 where "
                            "%1_KWOTADOZAPLATY<>%1_SUMABRUTTO-%1_KWOTAWPLACONA or "
                            "%1_KWOTAROZLICZONA<>%1_KWOTADOZAPLATY-%1_KWOTADOROZLICZENIA or "
                            "%1_KWOTAROZLICZONA<>%3 or (%1_SUMABRUTTO>=0 and (%1_KWOTAWPLACONA<0 or "
                            "%1_KWOTAWPLACONA>%1_SUMABRUTTO or %1_KWOTADOROZLICZENIA<0 or "
                            "%1_KWOTADOROZLICZENIA>%1_KWOTADOZAPLATY)) or (%1_SUMABRUTTO<0 and "
                            "(%1_KWOTAWPLACONA>0 or %1_KWOTAWPLACONA<%1_SUMABRUTTO or "
                            "%1_KWOTADOROZLICZENIA>0 or %1_KWOTADOROZLICZENIA<%1_KWOTADOZAPLATY))")
                 .arg(p, QLatin1String(k.t), settledBy, QLatin1String(k.t)));
    }
    rows(QStringLiteral("payment"),
         QStringLiteral(
             "select concat_ws('/', O_INDEX, O_KWOTA, O_KWOTADOROZLICZENIA, l) from (select O_INDEX, "
             "O_KWOTA, O_KWOTADOROZLICZENIA, coalesce((select sum(OR_KWOTAROZLICZONA) from "
             "OplatyRozliczenia where OR_INDEXOPLATY=O_INDEX), 0) as l from Oplaty) o where "
             "O_KWOTADOROZLICZENIA<>O_KWOTA-l or (O_KWOTA>=0 and (O_KWOTADOROZLICZENIA<0 or "
             "O_KWOTADOROZLICZENIA>O_KWOTA)) or (O_KWOTA<0 and l<>0)"));
    rows(QStringLiteral("link to nothing"),
         QStringLiteral(
             "select OR_INDEX from OplatyRozliczenia left join Oplaty on O_INDEX=OR_INDEXOPLATY "
             "left join Fv on OR_RODZAJDOC in ('F', '') and FV_INDEX=OR_INDEXDOC left join Fvk on "
             "OR_RODZAJDOC='K' and FVK_INDEX=OR_INDEXDOC left join Pz on OR_RODZAJDOC='P' and "
             "PZ_INDEX=OR_INDEXDOC where O_INDEX is null or coalesce(FV_INDEX, FVK_INDEX, PZ_INDEX) "
             "is null"));
    // A pair charged by one note keeps what it charged then (a delay made
    // shorter since takes nothing back); charged again, never past its due.
    rows(QStringLiteral("interest charged twice"),
         QStringLiteral(
             "select concat_ws('/', d, o, c, owed) from (select NOP_INDEXDOC as d, O_INDEX as o, "
             "sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE) as c, count(distinct NOP_INDEXNOTA) as notes, "
             "coalesce((select sum(OR_KWOTAROZLICZONA*OR_SPOZNIENIE) from OplatyRozliczenia where "
             "OR_INDEXDOC=NOP_INDEXDOC and OR_RODZAJDOC='F' and OR_INDEXOPLATY=O_INDEX), 0) as owed "
             "from NotaPozycje join Oplaty on O_INDEX=NOP_INDEXOPLATY or (NOP_INDEXPM<>0 and "
             "O_INDEX_PM=NOP_INDEXPM) group by NOP_INDEXDOC, O_INDEX) n where notes>1 and c>owed"));
    // The balances as stored, then as the program computes them (taken back).
    const auto balances = [&] {
        QStringList b;
        auto q = s->OpenQuery(QStringLiteral("select concat_ws('/', U_INDEX, U_SALDO, U_SALDOZALEGLE) from "
                                             "Userdb order by U_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            b << q->Fields(0)->AsString();
        return b;
    };
    const QStringList stored = balances();
    QStringList computed;
    {
        TTransactionGuard probe(s);
        auto users = s->OpenQuery(QStringLiteral("select U_INDEX from Userdb"));
        std::vector<int> all;
        for (users->First(); !users->Eof(); users->Next())
            all.push_back(users->Fields(0)->AsInteger());
        for (const int u : all)
            RecalcUserSaldo(u);
        computed = balances();
    }
    if (stored != computed)
        out << QStringLiteral("balances stored ") + stored.join(QLatin1Char(' ')) +
                   QStringLiteral(", computed ") + computed.join(QLatin1Char(' '));
    return out;
}

// The documents edited: an invoice, a payment demand, a correction raising
// its invoice and one lowering it.
enum class Doc
{
    Invoice,
    Demand,
    Raising,
    Lowering
};

// The windows the editor is opened from.
enum class Path
{
    List,        // the document list's "Edytuj"
    Subscriber,  // "Pokaż faktury" (a demand: the subscriber's demands)
    EditorOpener // the editor's opener itself (EditFvCorrection for a correction)
};

struct Case
{
    Doc doc;
    Path path;
    bool paid;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& i)
{
    static const char* docs[] = {"Invoice", "Demand", "RaisingCorrection", "LoweringCorrection"};
    static const char* paths[] = {"List", "Subscriber", "Editor"};
    return std::string(docs[int(i.param.doc)]) + paths[int(i.param.path)] +
           (i.param.paid ? "Paid" : "Unpaid");
}

void Retype(QLineEdit* e, const QString& text)
{
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, text);
}

// Documents and payments made by the program's own rules, a subscriber
// and the editors' data module.
class LedgerTest : public BillingTest
{
public:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        OperatorRightsLevel = 3;
        user = AddUser();
    }
    void TearDown() override
    {
        m_data.reset();
        Data = nullptr;
        OperatorRightsLevel = 0;
        TMD::ClearTestHook();
        BillingTest::TearDown();
    }

    // An invoice (of today unless told) with one line at the gross price given.
    int invoice(const char* price, const QDate& due = QDate(), const QDate& issue = QDate())
    {
        const QDate today = QDate::currentDate();
        const int fv = AddDoc('F', user, A("0"), due.isValid() ? due : today.addDays(14),
                              QStringLiteral("FV/1"), issue.isValid() ? issue : today);
        S()->ExecQuery(QStringLiteral("update Fv set FV_FORMAPLATNOSCI='przelew', FV_OPISVAT_A='23%' where "
                                      "FV_INDEX=:p1"),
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
        const int pz = AddDoc('P', user, A("0"), today.addDays(14), QStringLiteral("PZ/1"), today);
        S()->ExecQuery(QStringLiteral("update Pz set PZ_FORMAPLATNOSCI='przelew' where PZ_INDEX=:p1"), {pz});
        S()->ExecQuery(QStringLiteral("insert into PzPozycje (PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, "
                                      "PZP_JEDNMIARY, PZP_SYMBOL, PZP_CENABRUTTO, PZP_RABAT) values (:p1, "
                                      "'Internet', 1, 'szt.', '', :p2, 0)"),
                       {pz, A(price)});
        PrzeliczPZP(Int(QStringLiteral("select max(PZP_INDEX) from PzPozycje")));
        PrzeliczPolaPz(pz, false);
        RecalcUserSaldoAndCache(user);
        return pz;
    }
    // A correction of the invoice whose one line is after the correction at `after`, settled.
    int correction(int fv, const char* after)
    {
        const int k = CreateCorrectionFromFv(fv, false);
        EXPECT_GT(k, 0);
        S()->ExecQuery(
            QStringLiteral("update FvkPozycje set FVKP_CENABRUTTO_PO=:p1 where FVKP_INDEXFAKTURA=:p2"),
            {A(after), k});
        PrzeliczFVKP(
            Int(QStringLiteral("select FVKP_INDEX from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {k}));
        PrzeliczPolaFvk(k);
        S()->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {k, fv});
        EXPECT_TRUE(SettleDocument(QStringLiteral("K"), k));
        RecalcUserSaldoAndCache(user);
        return k;
    }
    int pay(const char* amount, const QDate& paid = QDate::currentDate())
    {
        const int o = AddOplata(user, A(amount), paid);
        EXPECT_TRUE(SettleOplata(o, user));
        RecalcUserSaldoAndCache(user);
        return o;
    }
    Amount4 balance() const
    {
        return Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {user});
    }
    void expectWholeLedger() const
    {
        const QStringList faults = LedgerFaults();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    // The editor's steps once it shows: the one line's gross price (after the
    // correction, for a correction) retyped, then "Zapisz".
    void scriptEditor(Doc doc, const QString& price)
    {
        QTimer::singleShot(0, [this, doc, price] {
            ran = true;
            if (doc == Doc::Invoice) {
                TFormFvWystaw* ed = FormFvWystaw();
                TFormFvDodajPozycje* dlg = ed->LineDialog();
                QTimer::singleShot(0, dlg, [dlg, price] {
                    Retype(dlg->CenaBrutto, price);
                    QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                });
                ed->Pozycje->setFocus();
                QTest::mouseClick(ed->EdytujBtn, Qt::LeftButton);
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
                if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
            } else if (doc == Doc::Demand) {
                TFormPzWystaw* ed = FormPzWystaw();
                TFormPzDodajPozycje* dlg = ed->LineDialog();
                QTimer::singleShot(0, dlg, [dlg, price] {
                    Retype(dlg->CenaBrutto, price);
                    QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                });
                ed->Pozycje->setFocus();
                QTest::mouseClick(ed->EdytujBtn, Qt::LeftButton);
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
                if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
            } else {
                TFormFvKorektaWystaw* ed = FormFvKorektaWystaw();
                TFormFvkKorygujPozycje* dlg = ed->LineDialog();
                QTimer::singleShot(0, dlg, [dlg, price] {
                    Retype(dlg->Po.CenaBrutto, price);
                    QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                });
                QTest::mouseClick(ed->KorygujBtn, Qt::LeftButton);
                QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
                if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
            }
        });
    }

    // Opens the editor of the document from the path's window.
    void openEditor(Doc doc, Path path, int key)
    {
        const char kind = doc == Doc::Invoice ? 'F' : doc == Doc::Demand ? 'P' : 'K';
        if (path == Path::List) {
            if (kind == 'F') {
                TFormFvLista list;
                list.show();
                ASSERT_EQ(list.CurrentKey(), key);
                list.Edytuj();
            } else if (kind == 'P') {
                TFormPzLista list;
                list.show();
                ASSERT_EQ(list.CurrentKey(), key);
                list.Edytuj();
            } else {
                TFormFvKorektaLista list;
                list.show();
                ASSERT_EQ(list.CurrentKey(), key);
                list.Edytuj();
            }
        } else if (path == Path::Subscriber) {
            if (kind == 'P') {
                TFormPzUser w;
                w.UserIndex = user;
                w.show();
                w.Edytuj();
            } else {
                TFormFvUser w;
                w.UserIndex = user;
                w.show();
                if (kind == 'F') {
                    ASSERT_EQ(w.Faktury->Key(), key);
                    w.EdytujFakture();
                } else {
                    ASSERT_EQ(w.Korekty->Key(), key);
                    w.EdytujKorekte();
                }
            }
        } else if (kind == 'K') {
            EXPECT_TRUE(EditFvCorrection(key));
        } else {
            EXPECT_TRUE(EditListedDocumentWindow(kind, key, user, QStringLiteral("Edycja")));
        }
    }

    // The document's paid/to pay/settled/open, as "paid/toPay/settled/open".
    QString chain(char kind, int key) const
    {
        const QString p = kind == 'F'   ? QStringLiteral("FV")
                          : kind == 'P' ? QStringLiteral("PZ")
                                        : QStringLiteral("FVK");
        const QString t = kind == 'F'   ? QStringLiteral("Fv")
                          : kind == 'P' ? QStringLiteral("Pz")
                                        : QStringLiteral("Fvk");
        return Text(
            QStringLiteral("select concat_ws('/', %1_SUMABRUTTO, %1_KWOTAWPLACONA, %1_KWOTADOZAPLATY, "
                           "%1_KWOTAROZLICZONA, %1_KWOTADOROZLICZENIA) from %2 where %1_INDEX=:p1")
                .arg(p, t),
            {key});
    }
    std::unique_ptr<TData> m_data;
    int user = 0;
    bool ran = false;
};

class SettledDocumentEditTest : public LedgerTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(SettledDocumentEditTest, FreedMoneyStaysWithItsPayment)
{
    const Case c = GetParam();
    int key = 0, fv = 0, o = 0;
    char kind = 'F';
    QString newPrice;
    switch (c.doc) {
    case Doc::Invoice:
        key = fv = invoice("123");
        if (c.paid) o = pay("123");
        newPrice = QStringLiteral("60");
        break;
    case Doc::Demand:
        kind = 'P';
        key = demand("123");
        if (c.paid) o = pay("123");
        newPrice = QStringLiteral("60");
        break;
    case Doc::Raising:
        kind = 'K';
        fv = invoice("100");
        pay("100");
        key = correction(fv, "150");
        if (c.paid) o = pay("50");
        newPrice = QStringLiteral("120");
        break;
    case Doc::Lowering:
        kind = 'K';
        fv = invoice("173");
        if (c.paid) o = pay("173");
        key = correction(fv, "103");
        newPrice = QStringLiteral("143");
        break;
    }
    expectWholeLedger();

    scriptEditor(c.doc, newPrice);
    openEditor(c.doc, c.path, key);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << TMD::Recorded().value(0).text.toStdString();

    // gross/paid on issue/to pay/settled/open
    switch (c.doc) {
    case Doc::Invoice:
    case Doc::Demand:
        EXPECT_EQ(chain(kind, key), c.paid ? QStringLiteral("60.00/0.00/60.00/60.00/0.00")
                                           : QStringLiteral("60.00/0.00/60.00/0.00/60.00"));
        if (c.paid) {
            EXPECT_EQ(OplataOpen(o), A("63"));
        }
        EXPECT_EQ(balance(), c.paid ? A("63") : A("-60"));
        break;
    case Doc::Raising:
        EXPECT_EQ(chain(kind, key), c.paid ? QStringLiteral("20.00/0.00/20.00/20.00/0.00")
                                           : QStringLiteral("20.00/0.00/20.00/0.00/20.00"));
        if (c.paid) {
            EXPECT_EQ(OplataOpen(o), A("30"));
        }
        EXPECT_EQ(balance(), c.paid ? A("30") : A("-20"));
        break;
    case Doc::Lowering:
        // It takes 30,00 instead of 70,00 off its invoice, settled against it.
        EXPECT_EQ(chain(kind, key), QStringLiteral("-30.00/0.00/-30.00/-30.00/0.00"));
        EXPECT_EQ(chain('F', fv), c.paid ? QStringLiteral("173.00/0.00/173.00/173.00/0.00")
                                         : QStringLiteral("173.00/0.00/173.00/30.00/143.00"));
        if (c.paid) {
            EXPECT_EQ(OplataOpen(o), A("30"));
        }
        EXPECT_EQ(balance(), c.paid ? A("30") : A("-143"));
        break;
    }
    expectWholeLedger();
}

std::vector<Case> AllCases()
{
    std::vector<Case> out;
    for (Doc d : {Doc::Invoice, Doc::Demand, Doc::Raising, Doc::Lowering})
        for (Path p : {Path::List, Path::Subscriber, Path::EditorOpener})
            for (bool paid : {true, false})
                out.push_back({d, p, paid});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, SettledDocumentEditTest, ::testing::ValuesIn(AllCases()), CaseName);

// Attacks beside the table: a document two payments settled lowered below
// the older one, a lowered invoice raised again, a correction of an edited
// invoice. The money each frees stays with the payments, oldest spent first.
TEST_F(LedgerTest, ADocumentOfTwoPaymentsLoweredBelowTheOlderOne)
{
    const int fv = invoice("123");
    const int older = AddOplata(user, A("60"), QDate::currentDate().addDays(-2));
    const int newer = AddOplata(user, A("63"), QDate::currentDate().addDays(-1));
    SettleUserOplaty(user);
    RecalcUserSaldoAndCache(user);
    ASSERT_EQ(DocOpen('F', fv), A("0"));
    scriptEditor(Doc::Invoice, QStringLiteral("50"));
    openEditor(Doc::Invoice, Path::EditorOpener, fv);
    EXPECT_EQ(chain('F', fv), QStringLiteral("50.00/0.00/50.00/50.00/0.00"));
    EXPECT_EQ(OplataOpen(older), A("10"));
    EXPECT_EQ(OplataOpen(newer), A("63"));
    EXPECT_EQ(balance(), A("73"));
    expectWholeLedger();
}

TEST_F(LedgerTest, ALoweredInvoiceRaisedAgainTakesTheFreedMoneyBack)
{
    const int fv = invoice("123");
    const int o = pay("123");
    scriptEditor(Doc::Invoice, QStringLiteral("60"));
    openEditor(Doc::Invoice, Path::List, fv);
    ASSERT_EQ(OplataOpen(o), A("63"));
    scriptEditor(Doc::Invoice, QStringLiteral("150"));
    openEditor(Doc::Invoice, Path::Subscriber, fv);
    EXPECT_EQ(chain('F', fv), QStringLiteral("150.00/0.00/150.00/123.00/27.00"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(balance(), A("-27"));
    expectWholeLedger();
}

TEST_F(LedgerTest, ACorrectionOfAnEditedInvoiceFreesOnlyWhatItTakesOff)
{
    const int fv = invoice("123");
    const int o = pay("123");
    scriptEditor(Doc::Invoice, QStringLiteral("60"));
    openEditor(Doc::Invoice, Path::EditorOpener, fv);
    ASSERT_EQ(OplataOpen(o), A("63"));
    const int k = correction(fv, "40");
    EXPECT_EQ(chain('K', k), QStringLiteral("-20.00/0.00/-20.00/-20.00/0.00"));
    EXPECT_EQ(chain('F', fv), QStringLiteral("60.00/0.00/60.00/60.00/0.00"));
    EXPECT_EQ(OplataOpen(o), A("83"));
    // Edited again: the correction's settlement against its invoice follows.
    scriptEditor(Doc::Lowering, QStringLiteral("55"));
    openEditor(Doc::Lowering, Path::List, k);
    EXPECT_EQ(chain('K', k), QStringLiteral("-5.00/0.00/-5.00/-5.00/0.00"));
    EXPECT_EQ(OplataOpen(o), A("68"));
    EXPECT_EQ(balance(), A("68"));
    expectWholeLedger();
}

// A correction edited across zero: the raising one's payment is freed and
// the invoice lowered; the lowering one gives its invoice back and is paid.
TEST_F(LedgerTest, ACorrectionEditedAcrossZeroSettlesByItsNewSign)
{
    int fv = invoice("100");
    const int first = pay("100");
    int k = correction(fv, "150");
    const int second = pay("50");
    scriptEditor(Doc::Raising, QStringLiteral("80"));
    openEditor(Doc::Raising, Path::EditorOpener, k);
    EXPECT_EQ(chain('K', k), QStringLiteral("-20.00/0.00/-20.00/-20.00/0.00"));
    EXPECT_EQ(chain('F', fv), QStringLiteral("100.00/0.00/100.00/100.00/0.00"));
    EXPECT_EQ(OplataOpen(first) + OplataOpen(second), A("70"));
    EXPECT_EQ(balance(), A("70"));
    expectWholeLedger();

    fv = invoice("173");
    const int third = pay("173");
    k = correction(fv, "143");
    ASSERT_EQ(OplataOpen(first) + OplataOpen(second) + OplataOpen(third), A("100"));
    scriptEditor(Doc::Lowering, QStringLiteral("193"));
    openEditor(Doc::Lowering, Path::List, k);
    EXPECT_EQ(chain('K', k), QStringLiteral("20.00/0.00/20.00/20.00/0.00"));
    EXPECT_EQ(chain('F', fv), QStringLiteral("173.00/0.00/173.00/173.00/0.00"));
    EXPECT_EQ(OplataOpen(first) + OplataOpen(second) + OplataOpen(third), A("50"));
    EXPECT_EQ(balance(), A("50"));
    expectWholeLedger();
}

// An invoice an earlier editor left paid -63,00 on issue (gross 60,00, to
// pay and settled 123,00): "Zaksięguj ponownie wszystkie" brings the paid
// amount within the gross and the 63,00 back to the payment.
TEST_F(LedgerTest, ResettlingAllRepairsAPaidAmountLeftOutsideTheGross)
{
    const int fv = invoice("123");
    const int o = pay("123");
    S()->ExecQuery(QStringLiteral("update FvPozycje set FVP_CENABRUTTO=60 where FVP_INDEXFAKTURA=:p1"), {fv});
    PrzeliczFVPDokumentu(fv);
    S()->ExecQuery(
        QStringLiteral("update Fv set FV_SUMABRUTTO=60, FV_SUMABRUTTO_A=60, FV_KWOTAWPLACONA=-63 where "
                       "FV_INDEX=:p1"),
        {fv});
    ASSERT_EQ(chain('F', fv), QStringLiteral("60.00/-63.00/123.00/123.00/0.00"));
    ASSERT_TRUE(ResettleUserOplaty(user));
    EXPECT_EQ(chain('F', fv), QStringLiteral("60.00/0.00/60.00/60.00/0.00"));
    EXPECT_EQ(OplataOpen(o), A("63"));
    EXPECT_EQ(balance(), A("63"));
    expectWholeLedger();
}

// Interest after a command that makes an invoice's links again. Invoice
// 2 000,00 due 2025-01-10, 1 000,00 of it paid from the bank on 2025-03-11
// (60 days late) and charged by a note; after the command a second
// generation charges only what the late money is due beyond what the first
// note charged (in amount × days), and a genuinely new late payment of the
// same day is charged once more. A command that would leave the note
// charging more lateness than the links show is refused while the note
// stands, and changes nothing.
struct Relink
{
    const char* name;
    std::function<void(class InterestTest&)> command;
    int amountDays;    // charged for the first payment in all, in złoty × days
    bool kept = false; // refused: it would take away lateness the note charged
};

class InterestTest : public LedgerTest
{
public:
    void SetUp() override
    {
        LedgerTest::SetUp();
        if (HasFatalFailure()) return;
        fv = invoice("2000", QDate(2025, 1, 10), QDate(2025, 1, 1));
        pm = int(
            S()->ExecQuery(QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                                          "PM_DATAIMPORTU, PM_DATAKSIEGOWANIA) values (:p1, 1000, "
                                          "'2025-03-11', CURDATE(), '0000-00-00')"),
                           {user})
                .InsertId);
        ASSERT_TRUE(PostPmRow(pm));
        RecalcUserSaldoAndCache(user);
    }
    int payment() const
    {
        return Int(QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM=:p1"), {pm});
    }
    TNotyInput input() const
    {
        TNotyInput in;
        in.from = QDate(2025, 1, 1);
        in.to = QDate::currentDate();
        in.rateText = QStringLiteral("7,5");
        in.issueDate = QDate::currentDate();
        in.dueDate = QDate::currentDate().addDays(14);
        in.paymentForm = QStringLiteral("przelew");
        in.minimumText = QStringLiteral("0");
        in.userIndex = user;
        return in;
    }
    // What the notes charged the invoice, in złoty × days.
    int chargedAmountDays() const
    {
        return Int(
            QStringLiteral("select coalesce(sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE), 0) from NotaPozycje "
                           "where NOP_INDEXDOC=:p1"),
            {fv});
    }
    void editPayment(const QDate& paid, const char* amount)
    {
        const int o = payment();
        ASSERT_TRUE(EditListedPayment(o, [&] {
            TOplataDane d;
            d.Load(o);
            const TOplataDane before = d;
            d.DataWplaty = paid;
            d.Kwota = A(amount);
            return SaveEditedOplata(d, before);
        }));
    }
    void editInvoice(const std::function<void()>& change)
    {
        ASSERT_TRUE(EditListedDocument(
            'F', fv, user,
            [&] {
                change();
                return true;
            },
            QStringLiteral("Edycja faktury ID=")));
    }
    void moveDue(const QDate& due)
    {
        editInvoice([&] {
            S()->ExecQuery(QStringLiteral("update Fv set FV_DATAPLATNOSCI=:p1 where FV_INDEX=:p2"),
                           {due.toString(Qt::ISODate), fv});
        });
    }
    void reprice(const char* price)
    {
        editInvoice([&] {
            S()->ExecQuery(
                QStringLiteral("update FvPozycje set FVP_CENABRUTTO=:p1 where FVP_INDEXFAKTURA=:p2"),
                {A(price), fv});
            PrzeliczFVPDokumentu(fv);
            PrzeliczPolaFv(fv, false);
        });
    }
    int fv = 0, pm = 0;
};

class InterestAfterRelinkTest : public InterestTest, public ::testing::WithParamInterface<Relink>
{
};

// A database whose note lines do not name their payment yet: the upgrade
// gives each line whose link is still there its payment and bank row, so
// posting the row again charges nothing twice; a line whose link is gone
// keeps 0 and is still known by its invoice and settlement date.
TEST_F(InterestTest, LinesMadeBeforeTheUpgradeLearnTheirPayment)
{
    ASSERT_EQ(GenerateInterestNotes(input()).notes.size(), 1u);
    S()->ExecQuery(
        QStringLiteral("alter table NotaPozycje drop column NOP_INDEXOPLATY, drop column NOP_INDEXPM"));
    const TSchemaGroup* group = nullptr;
    for (const TSchemaGroup& g : SchemaColumnGroups())
        if (g.table == QLatin1String("NotaPozycje") && g.guardColumn == col::NOP_INDEXPM.Text()) group = &g;
    ASSERT_NE(group, nullptr);
    RunSchemaGroup(*group);
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from NotaPozycje where NOP_INDEXOPLATY=:p1 and NOP_INDEXPM=:p2"),
            {payment(), pm}),
        1);
    RunSchemaGroup(*group); // again: nothing left to do, nothing changed
    // The line knows its bank row: unposting it would leave the note
    // charging a payment that is not there, refused while the note stands.
    EXPECT_THROW(UnpostPmRow(pm), ENoteKept);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    // A line of a payment long gone, from before the column.
    S()->ExecQuery(QStringLiteral("update NotaPozycje set NOP_INDEXOPLATY=0, NOP_INDEXPM=0"));
    ASSERT_TRUE(ResettleUserOplaty(user));
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    expectWholeLedger();
}

TEST_P(InterestAfterRelinkTest, TheSameLatePaymentIsChargedOnlyWhatItOwesMore)
{
    const TNotyResult first = GenerateInterestNotes(input());
    ASSERT_EQ(first.notes.size(), 1u);
    ASSERT_EQ(chargedAmountDays(), 60000);
    // 60/365 × 7,5 % × 1 000,00
    EXPECT_EQ(
        Money(QStringLiteral("select NO_KWOTADOZAPLATY from Nota where NO_INDEX=:p1"), {first.notes[0]}),
        A("12.33"));

    if (GetParam().kept)
        EXPECT_THROW(GetParam().command(*this), ENoteKept);
    else
        GetParam().command(*this);
    ASSERT_FALSE(HasFatalFailure());
    expectWholeLedger();
    const TNotyResult second = GenerateInterestNotes(input());
    EXPECT_EQ(chargedAmountDays(), GetParam().amountDays);
    EXPECT_EQ(second.notes.size(), GetParam().amountDays > 60000 ? 1u : 0u);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty()) << "charged a third time";

    // A new late payment of the same day: what it pays of the invoice, as late.
    const int before = chargedAmountDays();
    const int o = AddOplata(user, A("500"), QDate(2025, 3, 11));
    ASSERT_TRUE(SettleOplata(o, user));
    RecalcUserSaldoAndCache(user);
    const int owed = Int(QStringLiteral("select coalesce(sum(OR_KWOTAROZLICZONA*OR_SPOZNIENIE), 0) from "
                                        "OplatyRozliczenia where OR_INDEXOPLATY=:p1 and OR_INDEXDOC=:p2"),
                         {o, fv});
    GenerateInterestNotes(input());
    EXPECT_EQ(chargedAmountDays() - before, owed);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());

    // The office deletes the first note, made on what the command changed,
    // and generates again: the invoice is charged what its late money owes
    // now (to the grosz), once.
    DeleteNota(first.notes[0]);
    GenerateInterestNotes(input());
    const Amount4 owedNow =
        Money(QStringLiteral("select sum(OR_KWOTAROZLICZONA*OR_SPOZNIENIE) from "
                             "OplatyRozliczenia where OR_INDEXDOC=:p1 and OR_SPOZNIENIE>0"),
              {fv});
    const Amount4 chargedNow =
        Money(QStringLiteral(
                  "select sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE) from NotaPozycje where NOP_INDEXDOC=:p1"),
              {fv});
    EXPECT_LE(chargedNow, owedNow);
    EXPECT_LT(owedNow - chargedNow, A("1"));
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    expectWholeLedger();
}

const Relink kRelinks[] = {
    {"ResettleAll", [](InterestTest& t) { ASSERT_TRUE(ResettleUserOplaty(t.user)); }, 60000},
    {"ResettleOne", [](InterestTest& t) { ASSERT_TRUE(ResettleOplata(t.payment(), t.user)); }, 60000},
    {"UnpostAndPostAgain",
     [](InterestTest& t) {
         ASSERT_TRUE(UnpostPmRow(t.pm));
         ASSERT_TRUE(PostPmRow(t.pm));
     },
     60000, true},
    {"PaymentADayLaterThenResettleAll",
     [](InterestTest& t) {
         t.editPayment(QDate(2025, 3, 12), "1000");
         ASSERT_TRUE(ResettleUserOplaty(t.user));
     },
     61000},
    {"PaymentADayEarlier", [](InterestTest& t) { t.editPayment(QDate(2025, 3, 10), "1000"); }, 60000, true},
    {"PaymentRaised", [](InterestTest& t) { t.editPayment(QDate(2025, 3, 11), "1200"); }, 72000},
    {"PaymentLowered", [](InterestTest& t) { t.editPayment(QDate(2025, 3, 11), "700"); }, 60000, true},
    {"DueDateLater", [](InterestTest& t) { t.moveDue(QDate(2025, 1, 20)); }, 60000, true},
    {"DueDateEarlier", [](InterestTest& t) { t.moveDue(QDate(2025, 1, 5)); }, 65000},
    {"InvoiceLoweredBelowThePayment", [](InterestTest& t) { t.reprice("800"); }, 60000, true},
    {"InvoiceRaised", [](InterestTest& t) { t.reprice("2500"); }, 60000},
    {"LoweringCorrection", [](InterestTest& t) { t.correction(t.fv, "1900"); }, 60000},
    {"CorrectionBelowThePayment", [](InterestTest& t) { t.correction(t.fv, "500"); }, 60000},
};

INSTANTIATE_TEST_SUITE_P(EveryRelinkingCommand, InterestAfterRelinkTest, ::testing::ValuesIn(kRelinks),
                         [](const ::testing::TestParamInfo<Relink>& i) { return std::string(i.param.name); });

// The amount paid on issue typed in the editor of a settled document: raised
// to the gross, the document needs no payment and the payment's money is
// free again; lowered to 0, the payment settles what is now to pay. Nothing
// of the chain goes negative, whichever it was before.
struct PaidTyped
{
    const char* name;
    Doc doc;
    const char* paidBefore; // on issue, before the payment settles the rest
    const char* typed;
    const char* chainAfter; // gross/paid/to pay/settled/open
    const char* paymentOpen;
    const char* balance;
};

class PaidTypedTest : public LedgerTest, public ::testing::WithParamInterface<PaidTyped>
{
};

TEST_P(PaidTypedTest, TheSettlementFollowsThePaidAmount)
{
    const PaidTyped c = GetParam();
    const char kind = c.doc == Doc::Invoice ? 'F' : 'P';
    const int key = c.doc == Doc::Invoice ? invoice("123") : demand("123");
    if (kind == 'F') {
        S()->ExecQuery(QStringLiteral("update Fv set FV_KWOTAWPLACONA=:p1 where FV_INDEX=:p2"),
                       {A(c.paidBefore), key});
        PrzeliczPolaFv(key, false);
    } else {
        S()->ExecQuery(QStringLiteral("update Pz set PZ_KWOTAWPLACONA=:p1 where PZ_INDEX=:p2"),
                       {A(c.paidBefore), key});
        PrzeliczPolaPz(key, false);
    }
    RecalcUserSaldoAndCache(user);
    const int o = pay("100");
    expectWholeLedger();

    QTimer::singleShot(0, [this, c] {
        ran = true;
        TFormDokument* ed = c.doc == Doc::Invoice ? static_cast<TFormDokument*>(FormFvWystaw())
                                                  : static_cast<TFormDokument*>(FormPzWystaw());
        Retype(ed->KwotaWplacona, QString::fromLatin1(c.typed));
        QTest::keyClick(ed->KwotaWplacona, Qt::Key_Tab);
        QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
        if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(EditListedDocumentWindow(kind, key, user, QStringLiteral("Edycja")));
    ASSERT_TRUE(ran);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(chain(kind, key), QString::fromLatin1(c.chainAfter));
    EXPECT_EQ(OplataOpen(o), A(c.paymentOpen));
    EXPECT_EQ(balance(), A(c.balance));
    expectWholeLedger();
}

const PaidTyped kPaidTyped[] = {
    {"InvoiceRaisedToTheGross", Doc::Invoice, "23", "123", "123.00/123.00/0.00/0.00/0.00", "100", "100"},
    {"InvoiceLoweredToZero", Doc::Invoice, "23", "0", "123.00/0.00/123.00/100.00/23.00", "0", "-23"},
    {"InvoiceRaisedPastTheGross", Doc::Invoice, "23", "500", "123.00/123.00/0.00/0.00/0.00", "100", "100"},
    {"InvoiceTypedNegative", Doc::Invoice, "23", "-50", "123.00/0.00/123.00/100.00/23.00", "0", "-23"},
    {"DemandRaisedToTheGross", Doc::Demand, "23", "123", "123.00/123.00/0.00/0.00/0.00", "100", "100"},
    {"DemandLoweredToZero", Doc::Demand, "23", "0", "123.00/0.00/123.00/100.00/23.00", "0", "-23"},
};

INSTANTIATE_TEST_SUITE_P(InTheEditor, PaidTypedTest, ::testing::ValuesIn(kPaidTyped),
                         [](const ::testing::TestParamInfo<PaidTyped>& i) {
                             return std::string(i.param.name);
                         });

// An edit cancelled with Esc after its lines and paid amount changed: the
// document, its payment, links and balance stay exactly as they were.
class CancelledEditTest : public LedgerTest, public ::testing::WithParamInterface<Doc>
{
};

TEST_P(CancelledEditTest, NothingMoves)
{
    const Doc doc = GetParam();
    int key = 0;
    char kind = 'F';
    if (doc == Doc::Invoice) {
        key = invoice("123");
    } else if (doc == Doc::Demand) {
        kind = 'P';
        key = demand("123");
    } else {
        kind = 'K';
        key = correction(invoice("100"), "150");
    }
    const int o = pay("200");
    const auto picture = [&] {
        return Text(QStringLiteral("select concat_ws('|', (select group_concat(concat_ws('/', OR_INDEX, "
                                   "OR_INDEXDOC, OR_KWOTAROZLICZONA) order by OR_INDEX) from "
                                   "OplatyRozliczenia), (select concat_ws('/', O_KWOTADOROZLICZENIA) from "
                                   "Oplaty where O_INDEX=:p1), (select concat_ws('/', U_SALDO, "
                                   "U_SALDOZALEGLE) from Userdb where U_INDEX=:p2))"),
                    {o, user}) +
               chain(kind, key);
    };
    const QString before = picture();
    QTimer::singleShot(0, [this, doc] {
        ran = true;
        QDialog* ed = nullptr;
        if (doc == Doc::Invoice) {
            TFormFvWystaw* f = FormFvWystaw();
            ed = f;
            TFormFvDodajPozycje* dlg = f->LineDialog();
            QTimer::singleShot(0, dlg, [dlg] {
                Retype(dlg->CenaBrutto, QStringLiteral("60"));
                QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            });
            f->Pozycje->setFocus();
            QTest::mouseClick(f->EdytujBtn, Qt::LeftButton);
            Retype(f->KwotaWplacona, QStringLiteral("10"));
            QTest::keyClick(f->KwotaWplacona, Qt::Key_Tab);
        } else if (doc == Doc::Demand) {
            TFormPzWystaw* f = FormPzWystaw();
            ed = f;
            TFormPzDodajPozycje* dlg = f->LineDialog();
            QTimer::singleShot(0, dlg, [dlg] {
                Retype(dlg->CenaBrutto, QStringLiteral("60"));
                QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            });
            f->Pozycje->setFocus();
            QTest::mouseClick(f->EdytujBtn, Qt::LeftButton);
            Retype(f->KwotaWplacona, QStringLiteral("10"));
            QTest::keyClick(f->KwotaWplacona, Qt::Key_Tab);
        } else {
            TFormFvKorektaWystaw* f = FormFvKorektaWystaw();
            ed = f;
            TFormFvkKorygujPozycje* dlg = f->LineDialog();
            QTimer::singleShot(0, dlg, [dlg] {
                Retype(dlg->Po.CenaBrutto, QStringLiteral("120"));
                QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
            });
            QTest::mouseClick(f->KorygujBtn, Qt::LeftButton);
        }
        QTest::keyClick(ed, Qt::Key_Escape);
        if (ed->isVisible()) ed->reject();
    });
    if (kind == 'K')
        EXPECT_FALSE(EditFvCorrection(key));
    else
        EXPECT_FALSE(EditListedDocumentWindow(kind, key, user, QStringLiteral("Edycja")));
    ASSERT_TRUE(ran);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(picture(), before);
    expectWholeLedger();
}

std::string DocName(const ::testing::TestParamInfo<Doc>& i)
{
    static const char* names[] = {"Invoice", "Demand", "Correction", "Lowering"};
    return names[int(i.param)];
}

INSTANTIATE_TEST_SUITE_P(EscAfterChanges, CancelledEditTest,
                         ::testing::Values(Doc::Invoice, Doc::Demand, Doc::Raising), DocName);

// Interest after one payment paid two invoices and only one of them moved.
// Invoice A 1 000,00 due 2025-01-10, B 1 000,00 due 2025-01-20, one payment
// of 1 500,00 of 2025-03-11: A 60 days late, 500,00 of B 50 days late.
class SplitPaymentInterestTest : public LedgerTest
{
public:
    void SetUp() override
    {
        LedgerTest::SetUp();
        if (HasFatalFailure()) return;
        a = invoice("1000", QDate(2025, 1, 10), QDate(2025, 1, 1));
        b = invoice("1000", QDate(2025, 1, 20), QDate(2025, 1, 1));
        o = pay("1500", QDate(2025, 3, 11));
    }
    TNotyInput input() const
    {
        TNotyInput in;
        in.from = QDate(2025, 1, 1);
        in.to = QDate::currentDate();
        in.rateText = QStringLiteral("7,5");
        in.issueDate = QDate::currentDate();
        in.dueDate = QDate::currentDate().addDays(14);
        in.paymentForm = QStringLiteral("przelew");
        in.minimumText = QStringLiteral("0");
        in.userIndex = user;
        return in;
    }
    int charged(int fv) const
    {
        return Int(
            QStringLiteral("select coalesce(sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE), 0) from NotaPozycje "
                           "where NOP_INDEXDOC=:p1"),
            {fv});
    }
    void moveDue(int fv, const QDate& due)
    {
        ASSERT_TRUE(EditListedDocument(
            'F', fv, user,
            [&] {
                S()->ExecQuery(QStringLiteral("update Fv set FV_DATAPLATNOSCI=:p1 where FV_INDEX=:p2"),
                               {due.toString(Qt::ISODate), fv});
                return true;
            },
            QStringLiteral("Edycja faktury ID=")));
    }
    int a = 0, b = 0, o = 0;
};

TEST_F(SplitPaymentInterestTest, OnlyTheMovedInvoiceIsChargedItsExtraDays)
{
    ASSERT_EQ(GenerateInterestNotes(input()).notes.size(), 1u);
    ASSERT_EQ(charged(a), 60000);
    ASSERT_EQ(charged(b), 25000);
    moveDue(b, QDate(2025, 1, 15)); // 5 days more on B's 500,00
    GenerateInterestNotes(input());
    EXPECT_EQ(charged(a), 60000);
    EXPECT_EQ(charged(b), 27500);
    moveDue(a, QDate(2025, 1, 8)); // 2 days more on A's 1 000,00
    GenerateInterestNotes(input());
    EXPECT_EQ(charged(a), 62000);
    EXPECT_EQ(charged(b), 27500);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    expectWholeLedger();
}

// "Zaksięguj ponownie wszystkie" after B's due date moved before A's: the
// payment would pay B first and leave 500,00 of what the note charged on A
// with no link, so it is refused while that note stands. The note deleted,
// it goes, and B is not charged again for the extra days charged already.
TEST_F(SplitPaymentInterestTest, MoneyMovedToTheOtherInvoiceIsNotChargedTwice)
{
    const TNotyResult made = GenerateInterestNotes(input());
    ASSERT_EQ(made.notes.size(), 1u);
    const int first = made.notes[0];
    moveDue(b, QDate(2025, 1, 5));
    EXPECT_THROW(ResettleUserOplaty(user), ENoteKept);
    GenerateInterestNotes(input());
    EXPECT_EQ(charged(a), 60000);
    EXPECT_EQ(charged(b), 25000 + 500 * 15);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    // The first note deleted, settled again and generated again: B 1 000,00
    // 65 days late, A 500,00 60 days, each charged what its late money owes
    // now, to the grosz.
    DeleteNota(first);
    ASSERT_TRUE(ResettleUserOplaty(user));
    GenerateInterestNotes(input());
    EXPECT_EQ(charged(a), 500 * 60);
    EXPECT_LE(charged(b), 65000);
    EXPECT_GE(charged(b), 64999);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    // A payment of the same day for what A still owes is new late money.
    pay("500", QDate(2025, 3, 11));
    GenerateInterestNotes(input());
    EXPECT_EQ(charged(a), 60000);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    expectWholeLedger();
}

// The first note deleted after the payment's date was corrected: generated
// again, the invoice is charged what the payment owes now, once.
TEST_F(InterestTest, ANoteDeletedAfterThePaymentDateMovedIsMadeAgainOnce)
{
    const TNotyResult first = GenerateInterestNotes(input());
    ASSERT_EQ(first.notes.size(), 1u);
    editPayment(QDate(2025, 3, 21), "1000");
    ASSERT_TRUE(ResettleUserOplaty(user));
    DeleteNota(first.notes[0]);
    GenerateInterestNotes(input());
    EXPECT_EQ(chargedAmountDays(), 70000);
    EXPECT_TRUE(GenerateInterestNotes(input()).notes.empty());
    expectWholeLedger();
}

// Two runs over date ranges that cut one payment's links to the invoice in
// two (a part settled on the payment's day, the rest later), then a run over
// everything: the pair is charged once.
TEST_F(InterestTest, RangesCuttingAPairInTwoChargeItOnce)
{
    // The one link cut in two rows of one pair, settled on two days.
    const int link =
        Int(QStringLiteral("select OR_INDEX from OplatyRozliczenia where OR_INDEXDOC=:p1"), {fv});
    S()->ExecQuery(QStringLiteral("insert into OplatyRozliczenia (OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                                  "OR_KWOTAROZLICZONA, OR_DATADODANIA, OR_SPOZNIENIE, OR_OPERATORID, "
                                  "OR_DATAPLATNOSCIDOC, OR_NUMERDOCTXT, OR_DATAROZLICZENIA) select "
                                  "OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, 400, CURDATE(), OR_SPOZNIENIE, "
                                  "OR_OPERATORID, OR_DATAPLATNOSCIDOC, OR_NUMERDOCTXT, OR_DATAROZLICZENIA "
                                  "from OplatyRozliczenia where OR_INDEX=:p1"),
                   {link});
    S()->ExecQuery(QStringLiteral("update OplatyRozliczenia set OR_KWOTAROZLICZONA=600, "
                                  "OR_DATADODANIA='2025-03-11' where OR_INDEX=:p1"),
                   {link});
    TNotyInput early = input();
    early.to = QDate(2025, 3, 31);
    TNotyInput late = input();
    late.from = QDate(2025, 4, 1);
    GenerateInterestNotes(early);
    GenerateInterestNotes(late);
    GenerateInterestNotes(input());
    EXPECT_EQ(chargedAmountDays(), 60000);
    expectWholeLedger();
}

// A bank row posted to the wrong subscriber and charged there, then (its
// note deleted) unposted and posted to the right one: the right subscriber's
// invoice is charged its own late money in full.
TEST_F(InterestTest, ABankRowMovedToAnotherSubscriberChargesItsInvoiceInFull)
{
    ASSERT_EQ(GenerateInterestNotes(input()).notes.size(), 1u);
    // The wrong subscriber's note charges the row's lateness: the row stays
    // posted until the office deletes the note, as its late money goes.
    EXPECT_THROW(UnpostPmRow(pm), ENoteKept);
    DeleteNota(Int(QStringLiteral("select NOP_INDEXNOTA from NotaPozycje where NOP_INDEXDOC=:p1"), {fv}));
    const int other = AddUser();
    user = other;
    const int fv2 = invoice("2000", QDate(2025, 1, 10), QDate(2025, 1, 1));
    ASSERT_TRUE(UnpostPmRow(pm));
    S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"),
                   {other, pm});
    ASSERT_TRUE(PostPmRow(pm));
    // Both balances as the program left them: the row's unposting and posting keep them.
    expectWholeLedger();
    TNotyInput in = input();
    in.userIndex = other;
    ASSERT_EQ(GenerateInterestNotes(in).notes.size(), 1u);
    EXPECT_EQ(Int(QStringLiteral("select sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE) from NotaPozycje where "
                                 "NOP_INDEXDOC=:p1"),
                  {fv2}),
              60000);
    expectWholeLedger();
}

// "Zaksięguj ponownie bieżącą" and "... wszystkie" on a subscriber whose
// invoice a correction lowered (paid by a payment, or partly on issue, or a
// correction of that correction lowering it further): with nothing else
// changed, re-settling leaves every amount as it was and the ledger whole.
struct Resettle
{
    const char* name;
    bool all;
    const char* paidOnIssue;
    bool second; // a further correction of the corrected invoice
};

class ResettleBesideCorrectionTest : public LedgerTest, public ::testing::WithParamInterface<Resettle>
{
};

TEST_P(ResettleBesideCorrectionTest, NothingMoves)
{
    const Resettle c = GetParam();
    const int fv = invoice("173");
    S()->ExecQuery(QStringLiteral("update Fv set FV_KWOTAWPLACONA=:p1 where FV_INDEX=:p2"),
                   {A(c.paidOnIssue), fv});
    PrzeliczPolaFv(fv, false);
    RecalcUserSaldoAndCache(user);
    const int o = pay("200");
    const int k = correction(fv, "103");
    const int k2 = c.second ? correction(fv, "83") : 0;
    expectWholeLedger();
    const auto picture = [&] {
        return chain('F', fv) + QLatin1Char('|') + chain('K', k) + QLatin1Char('|') +
               (k2 ? chain('K', k2) : QString()) + QLatin1Char('|') + OplataOpen(o).toSqlText() +
               QLatin1Char('|') + balance().toSqlText();
    };
    const QString before = picture();
    if (c.all)
        ASSERT_TRUE(ResettleUserOplaty(user));
    else
        ASSERT_TRUE(ResettleOplata(o, user));
    EXPECT_EQ(picture(), before);
    expectWholeLedger();
}

const Resettle kResettles[] = {
    {"OnePaid", false, "0", false},           {"AllPaid", true, "0", false},
    {"OnePartlyOnIssue", false, "50", false}, {"AllPartlyOnIssue", true, "50", false},
    {"OneCorrectedTwice", false, "0", true},  {"AllCorrectedTwice", true, "0", true},
};

INSTANTIATE_TEST_SUITE_P(LoweringCorrection, ResettleBesideCorrectionTest, ::testing::ValuesIn(kResettles),
                         [](const ::testing::TestParamInfo<Resettle>& i) {
                             return std::string(i.param.name);
                         });

// The paid-on-issue amount typed in the correction editor of a settled
// correction: a raising one paid on issue frees its payment; a lowering one
// paid out on issue no longer takes its amount off the invoice, whose
// payment settles it again. The ledger stays whole either way.
TEST_F(LedgerTest, ThePaidAmountTypedInTheCorrectionEditor)
{
    const int fv = invoice("100");
    pay("100");
    const int raising = correction(fv, "150");
    const int o = pay("50");
    const auto type = [this](const QString& text) {
        QTimer::singleShot(0, [this, text] {
            ran = true;
            TFormFvKorektaWystaw* ed = FormFvKorektaWystaw();
            Retype(ed->KwotaWplacona, text);
            QTest::keyClick(ed->KwotaWplacona, Qt::Key_Tab);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
    };
    type(QStringLiteral("50"));
    EXPECT_TRUE(EditFvCorrection(raising));
    ASSERT_TRUE(ran);
    EXPECT_EQ(chain('K', raising), QStringLiteral("50.00/50.00/0.00/0.00/0.00"));
    EXPECT_EQ(OplataOpen(o), A("50"));
    EXPECT_EQ(balance(), A("50"));
    expectWholeLedger();

    const int fv2 = invoice("173");
    pay("123"); // with the 50,00 freed above: 173,00
    const int lowering = correction(fv2, "103");
    ASSERT_EQ(balance(), A("70"));
    ran = false;
    type(QStringLiteral("-70"));
    EXPECT_TRUE(EditFvCorrection(lowering));
    ASSERT_TRUE(ran);
    EXPECT_EQ(chain('K', lowering), QStringLiteral("-70.00/-70.00/0.00/0.00/0.00"));
    EXPECT_EQ(chain('F', fv2), QStringLiteral("173.00/0.00/173.00/173.00/0.00"));
    expectWholeLedger();
}

// A correction of a correction (the invoice corrected twice, the second one
// taking a further 40,00 off) edited to take only 20,00 off: the money it
// gives back stays with the payment, the first correction keeps its 30,00.
TEST_F(LedgerTest, ACorrectionOfACorrectionEditedFreesOnlyItsOwnPart)
{
    const int fv = invoice("173");
    const int o = pay("173");
    const int first = correction(fv, "143");
    const int second = correction(fv, "103");
    ASSERT_EQ(chain('K', second), QStringLiteral("-40.00/0.00/-40.00/-40.00/0.00"));
    ASSERT_EQ(OplataOpen(o), A("70"));
    for (const Path path : {Path::List, Path::EditorOpener}) {
        scriptEditor(Doc::Lowering, path == Path::List ? QStringLiteral("123") : QStringLiteral("113"));
        openEditor(Doc::Lowering, path, second);
    }
    EXPECT_EQ(chain('K', first), QStringLiteral("-30.00/0.00/-30.00/-30.00/0.00"));
    EXPECT_EQ(chain('K', second), QStringLiteral("-30.00/0.00/-30.00/-30.00/0.00"));
    EXPECT_EQ(chain('F', fv), QStringLiteral("173.00/0.00/173.00/173.00/0.00"));
    EXPECT_EQ(OplataOpen(o), A("60"));
    EXPECT_EQ(balance(), A("60"));
    expectWholeLedger();
}

// Two workstations generate notes for the subscriber at once, before any
// note and after the payment's date was corrected a day later: together
// they charge the late payment once, the extra day once.
class InterestTwoDesksTest : public InterestTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(InterestTwoDesksTest, TheLatePaymentIsChargedOnce)
{
    const bool corrected = GetParam();
    if (corrected) {
        ASSERT_EQ(GenerateInterestNotes(input()).notes.size(), 1u);
        editPayment(QDate(2025, 3, 12), "1000");
        ASSERT_TRUE(ResettleUserOplaty(user));
    }
    TOtherWorkstation desk(QStringLiteral("NotyObok"), DatabaseName());
    TNotyResult theirs;
    std::thread second;
    // The other workstation starts while this run holds its notes uncommitted.
    const TNotyResult ours = GenerateInterestNotes(input(), [&](int n) {
        if (n != 10) return;
        TNotyInput in = input();
        in.session = desk.session.get();
        second = std::thread([in, &theirs] { theirs = GenerateInterestNotes(in); });
        QTest::qWait(300);
    });
    second.join();
    EXPECT_EQ(ours.notes.size(), 1u);
    EXPECT_TRUE(theirs.notes.empty()) << "charged on both workstations";
    EXPECT_EQ(chargedAmountDays(), corrected ? 61000 : 60000);
    expectWholeLedger();
}

INSTANTIATE_TEST_SUITE_P(AtOnce, InterestTwoDesksTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "AfterADayMore" : "First");
                         });

// A negative invoice (its line a refund) whose paid amount is typed on the
// wrong side of zero or past its sum: "Zapisz" refuses the sum below zero,
// and what was typed goes back with the editor's transaction.
TEST_F(LedgerTest, ARefusedSaveOfANegativeInvoiceKeepsItAsItWas)
{
    const int fv = invoice("-50");
    const QString before = chain('F', fv);
    ASSERT_EQ(before, QStringLiteral("-50.00/0.00/-50.00/0.00/-50.00"));
    for (const char* typed : {"500", "-500"}) {
        TMD::ClearRecorded();
        QTimer::singleShot(0, [this, typed] {
            ran = true;
            TFormFvWystaw* ed = FormFvWystaw();
            Retype(ed->KwotaWplacona, QString::fromLatin1(typed));
            QTest::keyClick(ed->KwotaWplacona, Qt::Key_Tab);
            QTest::mouseClick(ed->ZapiszBtn, Qt::LeftButton);
            if (ed->isVisible()) QTest::mouseClick(ed->AnulujBtn, Qt::LeftButton);
        });
        EXPECT_FALSE(EditListedDocumentWindow('F', fv, user, QStringLiteral("Edycja")));
        ASSERT_TRUE(ran);
        ASSERT_FALSE(TMD::Recorded().isEmpty());
        EXPECT_EQ(TMD::Recorded().value(0).text,
                  QStringLiteral("Suma wartości pozycji faktury nie może być mniejsza od zera"));
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(chain('F', fv), before) << typed;
        expectWholeLedger();
    }
}

} // namespace
