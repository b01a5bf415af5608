// One month of a small ISP on one database, through the program's own
// functions: the invoicing run of both companies, every invoice into KSeF
// (singles, two registered offline first, the rest in the bulk output's
// packages) with its number and receipt, two corrections and a payment
// demand. Faults that only show where the subsystems meet show here. The
// files exchanged stay under build/test-output/month/.
#include "bench/common/Generator.h"
#include "bench/month/MonthCycle.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "payments/ImportPm.h"
#include "printouts/WydrukDokumentowDane.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/PublicFiles.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/XmlSchemaCheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <tuple>

namespace {

QString isoDate(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// The tax office's schema of JPK_V7M (3), its offline copy.
const QString kJpkSchema = PublicSchemaDir() + QStringLiteral("/JPK_V7M3/local/JPK_V7M_3.xsd");

// The sales rows of a JPK_V7M file: their gross (every net and VAT field
// added) and each row's "document number|KSeF number".
void ReadJpkSales(const QByteArray& xml, Amount4& gross, QStringList& rows)
{
    static const QStringList amounts = {"K_10", "K_11", "K_13", "K_15", "K_16",
                                        "K_17", "K_18", "K_19", "K_20"};
    QXmlStreamReader r(xml);
    QString number, ksef;
    bool inRow = false;
    while (!r.atEnd()) {
        r.readNext();
        const QString name = r.name().toString();
        if (r.isStartElement() && name == QLatin1String("SprzedazWiersz")) {
            inRow = true;
            number.clear();
            ksef.clear();
        } else if (r.isEndElement() && name == QLatin1String("SprzedazWiersz")) {
            inRow = false;
            rows << number + QLatin1Char('|') + ksef;
        } else if (inRow && r.isStartElement()) {
            const QString text = r.readElementText();
            if (name == QLatin1String("DowodSprzedazy")) number = text;
            if (name == QLatin1String("NrKSeF")) ksef = text;
            Amount4 a;
            if (amounts.contains(name)) {
                EXPECT_TRUE(Amount4::tryParse(text, a)) << text.toStdString();
                gross += a;
            }
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
}

// The declaration as the tax office checks it: P_37 and P_38 are the sums of
// the fields written above them, and with no input tax P_51 and P_53 follow P_38.
void ExpectDeclarationTotals(const QByteArray& xml)
{
    static const QStringList net = {"P_10", "P_11", "P_13", "P_15", "P_17", "P_19"};
    static const QStringList tax = {"P_16", "P_18", "P_20"};
    QMap<QString, qint64> fields;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name().startsWith(QLatin1String("P_"))) {
            const QString name = r.name().toString();
            fields[name] = r.readElementText().toLongLong();
        }
    }
    qint64 netSum = 0, taxSum = 0;
    for (const QString& f : net)
        netSum += fields.value(f);
    for (const QString& f : tax)
        taxSum += fields.value(f);
    EXPECT_EQ(fields.value(QStringLiteral("P_37")), netSum);
    EXPECT_EQ(fields.value(QStringLiteral("P_38")), taxSum);
    EXPECT_EQ(fields.value(QStringLiteral("P_51")), std::max<qint64>(taxSum, 0));
    EXPECT_EQ(fields.value(QStringLiteral("P_53")), std::max<qint64>(-taxSum, 0));
}

} // namespace

class MonthTest : public KsefOpsTest
{
protected:
    void SetUp() override
    {
        KsefOpsTest::SetUp();
        if (HasFatalFailure()) return;
        SetProgramFolder(QStringLiteral(ORLIX_BIN_DIR));
        ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbcIni));
        OperatorId = 1;
        issue = MonthIssueDate(QDate::currentDate());
        SetVatRateTexts(issue);
        out = TestOutputDir(QStringLiteral("month"));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ExportFolder = out + QLatin1Char('/');
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
        // Questions are answered "Tak", notices taken.
        TMD::SetTestHook([](const TMD::Shown& m) { return (m.buttons & mbYes) ? mrYes : mrOk; });

        TGeneratorOptions o;
        o.subscribers = 200;
        o.seed = 30;
        o.today = isoDate(issue.addDays(-1));
        o.secondCompanyEvery = 5;
        o.wholesaleEvery = 50;
        o.cashEvery = 40;
        GenerateIsp(S(), o);
        MonthSellerSettings();
        // KSeF blocks single sends past its limit: the month stays under it.
        m_stub.Config(
            QJsonObject{{QStringLiteral("sendLimit"), 10}, {QStringLiteral("sendBlockSeconds"), 1}});
        // The program mails only over TLS after a login.
        m_smtp = std::make_unique<TSmtpTestServer>();
        ASSERT_TRUE(m_smtp->Started()) << m_smtp->StartError().toStdString();
        MonthMailSettings(m_smtp->Port(), m_smtp->CertificatePath(), TSmtpTestServer::User,
                          TSmtpTestServer::Password);
    }
    int SingleSends() { return m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")); }
    void TearDown() override
    {
        RestoreOdbcIni(m_savedOdbcIni);
        KsefOpsTest::TearDown();
    }

    QString Upo(const QString& path, const char* field) const { return UpoField(ReadBytes(path), field); }
    Amount4 Money(const QString& sql, const TArgs& args = {}) const
    {
        return S()->OpenQuery(sql, args)->Fields(0)->AsCurrency();
    }

    // Every transfer of a known account became a payment of its subscriber for
    // its amount and day; each payment went to the subscriber's documents,
    // the most overdue first, and what is left stays open on the payment.
    void CheckBankPostings(const TMonthStatements& st, const QSet<int>& corrected)
    {
        QStringList expected, posted;
        QMap<int, QList<TMonthTransfer>> byUser;
        for (const TMonthTransfer& t : st.transfers)
            if (t.user) {
                expected << QStringLiteral("%1|%2|%3").arg(t.user).arg(isoDate(t.date), t.amount.toSqlText());
                byUser[t.user] << t;
            }
        auto q = S()->OpenQuery(QStringLiteral(
            "select PM_INDEXUSER, PM_DATABANK, PM_KWOTA, O_INDEXUSER, O_KWOTA, O_DATAWPLATY from "
            "PlatnosciMasowe left join Oplaty on O_INDEX=PM_INDEXOPLATA where "
            "PM_DATAKSIEGOWANIA<>'0000-00-00'"));
        for (; !q->Eof(); q->Next()) {
            posted << QStringLiteral("%1|%2|%3")
                          .arg(q->Fields(0)->AsInteger())
                          .arg(isoDate(q->Fields(1)->AsDate()), q->Fields(2)->AsCurrency().toSqlText());
            EXPECT_EQ(q->Fields(3)->AsInteger(), q->Fields(0)->AsInteger());
            EXPECT_EQ(q->Fields(4)->AsCurrency(), q->Fields(2)->AsCurrency());
            EXPECT_EQ(q->Fields(5)->AsDate(), q->Fields(1)->AsDate());
        }
        expected.sort();
        posted.sort();
        EXPECT_EQ(posted, expected);
        EXPECT_EQ(
            Int(QStringLiteral(
                "select count(*) from OplatyRozliczenia join Oplaty on O_INDEX=OR_INDEXOPLATY left join Fv "
                "on OR_RODZAJDOC='F' and FV_INDEX=OR_INDEXDOC left join Pz on OR_RODZAJDOC='P' and "
                "PZ_INDEX=OR_INDEXDOC left join Fvk on OR_RODZAJDOC='K' and FVK_INDEX=OR_INDEXDOC where "
                "coalesce(FV_INDEXUSER, PZ_INDEXUSER, FVK_INDEXUSER, 0)<>O_INDEXUSER")),
            0)
            << "a payment settled another subscriber's document";

        // The settlement worked out by hand for subscribers without corrections.
        for (auto it = byUser.begin(); it != byUser.end(); ++it) {
            const int user = it.key();
            if (corrected.contains(user)) continue;
            SCOPED_TRACE(user);
            struct Doc
            {
                QDate due;
                QString kind;
                int index;
                Amount4 open;
            };
            std::vector<Doc> docs;
            auto d = S()->OpenQuery(
                QStringLiteral(
                    "select FV_DATAPLATNOSCI, 'F', FV_INDEX, FV_SUMABRUTTO-FV_KWOTAWPLACONA from Fv where "
                    "FV_INDEXUSER=:p1 union all select PZ_DATAPLATNOSCI, 'P', PZ_INDEX, "
                    "PZ_SUMABRUTTO-PZ_KWOTAWPLACONA from Pz where PZ_INDEXUSER=:p2"),
                {user, user});
            for (; !d->Eof(); d->Next())
                docs.push_back({d->Fields(0)->AsDate(), d->Fields(1)->AsString(), d->Fields(2)->AsInteger(),
                                d->Fields(3)->AsCurrency()});
            std::sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) {
                return std::tie(a.due, a.index) < std::tie(b.due, b.index);
            });
            QList<TMonthTransfer> pays = it.value();
            std::stable_sort(pays.begin(), pays.end(), [](const TMonthTransfer& a, const TMonthTransfer& b) {
                return a.date < b.date;
            });
            Amount4 left;
            for (const TMonthTransfer& p : pays) {
                Amount4 rest = p.amount;
                for (Doc& doc : docs) {
                    const Amount4 x = std::min(doc.open, rest);
                    doc.open -= x;
                    rest -= x;
                }
                left += rest;
            }
            for (const Doc& doc : docs)
                EXPECT_EQ(
                    Money(doc.kind == QLatin1String("F")
                              ? QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1")
                              : QStringLiteral("select PZ_KWOTADOROZLICZENIA from Pz where PZ_INDEX=:p1"),
                          {doc.index}),
                    doc.open)
                    << doc.kind.toStdString() << doc.index;
            EXPECT_EQ(Money(QStringLiteral("select coalesce(sum(O_KWOTADOROZLICZENIA), 0) from Oplaty where "
                                           "O_INDEXUSER=:p1"),
                            {user}),
                      left);
        }
    }

    // Each subscriber's balance is payments less invoices, corrections and
    // demands (less what was paid on issue), added up here from the rows; the block flag follows a
    // document left open 14 days past its due date.
    void CheckBalances()
    {
        QMap<int, Amount4> balance;
        QMap<int, bool> blocked;
        const QDate today = QDate::currentDate();
        auto docs = S()->OpenQuery(QStringLiteral(
            "select FV_INDEXUSER, FV_SUMABRUTTO, FV_KWOTAWPLACONA, FV_KWOTADOROZLICZENIA, FV_DATAPLATNOSCI "
            "from Fv "
            "union all select FVK_INDEXUSER, FVK_SUMABRUTTO, FVK_KWOTAWPLACONA, FVK_KWOTADOROZLICZENIA, "
            "FVK_DATAPLATNOSCI from Fvk union all select PZ_INDEXUSER, PZ_SUMABRUTTO, PZ_KWOTAWPLACONA, "
            "PZ_KWOTADOROZLICZENIA, PZ_DATAPLATNOSCI from Pz"));
        for (; !docs->Eof(); docs->Next()) {
            const int user = docs->Fields(0)->AsInteger();
            // What was paid at the desk on issue is on the document, not a payment.
            balance[user] -= docs->Fields(1)->AsCurrency() - docs->Fields(2)->AsCurrency();
            if (docs->Fields(3)->AsCurrency() > Amount4{} && docs->Fields(4)->AsDate().daysTo(today) >= 14)
                blocked[user] = true;
        }
        auto pays = S()->OpenQuery(QStringLiteral("select O_INDEXUSER, O_KWOTA from Oplaty"));
        for (; !pays->Eof(); pays->Next())
            balance[pays->Fields(0)->AsInteger()] += pays->Fields(1)->AsCurrency();
        auto users = S()->OpenQuery(QStringLiteral("select U_INDEX, U_SALDO, U_BLOKUJ from Userdb"));
        int checked = 0;
        for (; !users->Eof(); users->Next(), ++checked) {
            const int user = users->Fields(0)->AsInteger();
            SCOPED_TRACE(user);
            EXPECT_EQ(users->Fields(1)->AsCurrency(), balance.value(user));
            EXPECT_EQ(users->Fields(2)->AsInteger(), blocked.value(user) ? 1 : 0);
        }
        EXPECT_EQ(checked, 200);
    }

    QDate issue;
    QString out;
    std::unique_ptr<TSmtpTestServer> m_smtp;

private:
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbcIni;
};

TEST_F(MonthTest, OneMonthOfTheOfficeHangsTogether)
{
    // 1. The run of both companies, kept.
    const TMonthRun run = MonthInvoicingRun(issue);
    ASSERT_GT(run.invoices.size(), 100);
    ASSERT_FALSE(run.demands.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FV_PODMIOT) from Fv where FV_DATAWYSTAWIENIA=:p1"),
                  {isoDate(issue)}),
              2);
    // Wholesale lines by the ten and cash customers are billed like everyone else.
    EXPECT_GT(Int(QStringLiteral("select count(*) from FvPozycje join Fv on FV_INDEX=FVP_INDEXFAKTURA where "
                                 "FVP_ILOSC=10 and FV_DATAWYSTAWIENIA=:p1"),
                  {isoDate(issue)}),
              0);
    EXPECT_GT(Int(QStringLiteral("select count(*) from Fv where FV_FORMAPLATNOSCI='gotówka' and "
                                 "FV_DATAWYSTAWIENIA=:p1"),
                  {isoDate(issue)}),
              0);

    // 2. Every invoice into KSeF: one number each, and a receipt that names it.
    TMonthKsefResult ksef = MonthSendInvoicesToKsef(run.invoices, issue);
    MonthFetchUpos(run.invoices, ksef);
    EXPECT_TRUE(ksef.problems.isEmpty()) << ksef.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ksef.offline, 2);
    EXPECT_EQ(ksef.packages, 2) << "one package per company";
    EXPECT_EQ(ksef.online + ksef.batched, run.invoices.size()) << "each invoice sent once";
    EXPECT_EQ(SingleSends(), ksef.online) << "no single send refused for the limit and sent again";
    for (int fv : run.invoices) {
        SCOPED_TRACE(fv);
        ASSERT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}), 1);
        const QString number =
            Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        EXPECT_EQ(number.size(), 35);
        ASSERT_TRUE(ksef.upoFiles.contains(fv));
        EXPECT_EQ(Upo(ksef.upoFiles.value(fv), "NumerKSeFDokumentu"), number);
    }
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FV_KSEF_NRKSEF) from FvKsef")), run.invoices.size());
    EXPECT_EQ(QSet<QString>(ksef.upoFiles.begin(), ksef.upoFiles.end()).size(), run.invoices.size())
        << "no receipt file overwritten by another invoice's";
    // The two registered offline went to KSeF as the file their links were made from.
    for (int fv : run.invoices.mid(0, 2)) {
        EXPECT_NE(
            Text(QStringLiteral("select FV_KSEF_LINKCERTOFFLINE from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                 {fv}),
            QString());
        EXPECT_EQ(Upo(ksef.upoFiles.value(fv), "TrybWysylki"), QStringLiteral("Offline"));
    }

    // 3. Two corrections and a payment demand; the corrections go to KSeF too.
    const TMonthCorrections k = MonthCorrectAndDemand(run.invoices, issue);
    EXPECT_TRUE(k.problems.isEmpty()) << k.problems.join(QLatin1Char('\n')).toStdString();
    ASSERT_GT(k.quantity, 0);
    ASSERT_GT(k.rate, 0);
    // Half the line's quantity takes half its gross back; a new rate at the same gross price changes no
    // gross.
    const QString firstLineGross = QStringLiteral(
        "select FVP_WARTOSCBRUTTO from FvPozycje where FVP_INDEXFAKTURA=:p1 order by FVP_INDEX limit 1");
    EXPECT_EQ(Text(QStringLiteral("select cast(FVK_SUMABRUTTO as char) from Fvk where FVK_INDEX=:p1"),
                   {k.quantity}),
              Text(QStringLiteral("select cast(-round((%1)/2, 2) as char)").arg(firstLineGross),
                   {k.quantityInvoice}));
    EXPECT_EQ(
        Text(QStringLiteral("select cast(FVK_SUMABRUTTO as char) from Fvk where FVK_INDEX=:p1"), {k.rate}),
        QStringLiteral("0.00"));
    EXPECT_EQ(
        Text(QStringLiteral("select cast(FVK_SUMABRUTTO_B as char) from Fvk where FVK_INDEX=:p1"), {k.rate}),
        Text(QStringLiteral("select cast((%1) as char)").arg(firstLineGross), {k.rateInvoice}));
    EXPECT_EQ(SingleSends(), ksef.online + 2);
    for (int fvk : {k.quantity, k.rate}) {
        SCOPED_TRACE(fvk);
        const QString number =
            Text(QStringLiteral("select FVK_KSEF_NRKSEF from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk});
        EXPECT_EQ(number.size(), 35);
        EXPECT_EQ(Upo(k.upoFiles.value(fvk), "NumerKSeFDokumentu"), number);
    }
    ASSERT_GT(k.demand, 0);
    EXPECT_EQ(
        Text(QStringLiteral("select cast(PZ_SUMABRUTTO as char) from Pz where PZ_INDEX=:p1"), {k.demand}),
        QStringLiteral("50.00"));

    // 4. The bank's two statements: read, matched by sub-account and posted; the same statement
    // again is refused.
    const TMonthStatements statements =
        MonthWriteStatements(run.invoices, run.demands + QList<int>{k.demand}, ExportFolder);
    ASSERT_GT(statements.transfers.size(), 50);
    const TMonthBankResult bank = MonthImportStatements(statements);
    const auto unknown = std::find_if(statements.transfers.begin(), statements.transfers.end(),
                                      [](const TMonthTransfer& t) { return t.user == 0; });
    ASSERT_NE(unknown, statements.transfers.end());
    EXPECT_EQ(bank.counterAfterPosting, UnpostedCounterText({1, unknown->amount}))
        << "the unknown account's transfer waits for the office";
    EXPECT_EQ(bank.posted, statements.transfers.size() - 1);
    EXPECT_TRUE(std::any_of(bank.messages.begin(), bank.messages.end(), [](const QString& m) {
        return m.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany."));
    })) << bank.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), statements.transfers.size())
        << "the statement read again added nothing";
    CheckBankPostings(
        statements,
        {Int(QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {k.quantityInvoice}),
         Int(QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {k.rateInvoice})});

    // 5. The next morning's start-up: balances and arrears flags from what the month left.
    ASSERT_TRUE(MonthNextMorning());
    CheckBalances();

    // 6. The tax files and the register agree with the run and the corrections, to the grosz.
    const TMonthTaxFiles tax = MonthTaxFiles(issue);
    Amount4 invoicesGross, correctionsGross;
    for (int fv : run.invoices)
        invoicesGross += Money(QStringLiteral("select FV_SUMABRUTTO from Fv where FV_INDEX=:p1"), {fv});
    for (int fvk : {k.quantity, k.rate})
        correctionsGross +=
            Money(QStringLiteral("select FVK_SUMABRUTTO from Fvk where FVK_INDEX=:p1"), {fvk});
    EXPECT_EQ(tax.registerGross, invoicesGross);
    EXPECT_EQ(tax.registerCorrectionsGross, correctionsGross);
    ASSERT_EQ(tax.jpkFiles.size(), 2);
    Amount4 jpkGross;
    QStringList jpkRows; // "document number|KSeF number"
    for (const QString& file : tax.jpkFiles) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray xml = ReadBytes(file);
        EXPECT_EQ(SchemaErrors(xml, kJpkSchema), QString());
        ExpectDeclarationTotals(xml);
        ReadJpkSales(xml, jpkGross, jpkRows);
    }
    EXPECT_EQ(jpkGross, invoicesGross + correctionsGross);
    EXPECT_EQ(jpkRows.size(), run.invoices.size() + 2) << "one sales row per invoice and correction";
    // Every document's row carries the number KSeF gave it.
    for (int fv : run.invoices)
        EXPECT_TRUE(jpkRows.contains(
            Text(QStringLiteral("select concat(FV_NUMERTXT, '|', FV_KSEF_NRKSEF) from Fv "
                                "join FvKsef on FV_KSEF_IDFAKTURY=FV_INDEX where FV_INDEX=:p1"),
                 {fv})))
            << fv;
    for (int fvk : {k.quantity, k.rate})
        EXPECT_TRUE(
            jpkRows.contains(Text(QStringLiteral("select concat(FVK_NUMERTXT, '|', FVK_KSEF_NRKSEF) from "
                                                 "Fvk join FvkKsef on FVK_KSEF_IDFAKTURY=FVK_INDEX where "
                                                 "FVK_INDEX=:p1"),
                                  {fvk})))
            << fvk;

    // The month's invoices to PDF and to every subscriber with an address.
    const TMonthBulkResult bulk = MonthBulkOutput(issue, true);
    EXPECT_TRUE(bulk.problems.isEmpty()) << bulk.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(bulk.found, run.invoices.size());
    EXPECT_EQ(bulk.printed, run.invoices.size());
    QStringList addresses;
    for (int fv : run.invoices) {
        const QString address = Text(
            QStringLiteral("select U_EMAIL from Fv join Userdb on U_INDEX=FV_INDEXUSER where FV_INDEX=:p1"),
            {fv});
        const QString pdf =
            ExportFolder + BulkPdfFileName(bkInvoice, Text(QStringLiteral("select FV_NUMERTXT from Fv where "
                                                                          "FV_INDEX=:p1"),
                                                           {fv}));
        EXPECT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
        if (!address.isEmpty()) addresses << address;
    }
    EXPECT_EQ(bulk.mailed, addresses.size());
    QStringList received;
    for (const QJsonObject& m : m_smtp->Messages())
        for (const QJsonValue& to : m.value(QStringLiteral("rcpt_tos")).toArray())
            received << to.toString();
    addresses.sort();
    received.sort();
    EXPECT_EQ(received, addresses) << "one message per invoice with an address";
}
