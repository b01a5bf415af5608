// One month of a small ISP on one database, through the program's own
// functions: the invoicing run of both companies, every invoice into KSeF
// (singles, two registered offline first, the rest in the bulk output's
// packages) with its number and receipt, two corrections and a payment
// demand. Faults that only show where the subsystems meet show here. The
// files exchanged stay under build/test-output/month/.
#include "bench/common/Generator.h"
#include "bench/month/MonthCycle.h"
#include "core/DbIni.h"
#include "core/DialogPL.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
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
        o.today = iso(issue.addDays(-1));
        o.secondCompanyEvery = 5;
        o.wholesaleEvery = 50;
        o.cashEvery = 40;
        GenerateIsp(S(), o);
        // KSeF blocks single sends past its limit: the month stays under it.
        m_stub.Config(
            QJsonObject{{QStringLiteral("sendLimit"), 10}, {QStringLiteral("sendBlockSeconds"), 1}});
    }
    int SingleSends() { return m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")); }
    void TearDown() override
    {
        RestoreOdbcIni(m_savedOdbcIni);
        KsefOpsTest::TearDown();
    }

    QString Upo(const QString& path, const char* field) const { return UpoField(ReadBytes(path), field); }

    QDate issue;
    QString out;

private:
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbcIni;
};

TEST_F(MonthTest, InvoicesOfTheRunReachKsefAndCorrectionsFollow)
{
    // 1. The run of both companies, kept.
    const TMonthRun run = MonthInvoicingRun(issue);
    ASSERT_GT(run.invoices.size(), 100);
    ASSERT_FALSE(run.demands.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FV_PODMIOT) from Fv where FV_DATAWYSTAWIENIA=:p1"),
                  {iso(issue)}),
              2);
    // Wholesale lines by the ten and cash customers are billed like everyone else.
    EXPECT_GT(Int(QStringLiteral("select count(*) from FvPozycje join Fv on FV_INDEX=FVP_INDEXFAKTURA where "
                                 "FVP_ILOSC=10 and FV_DATAWYSTAWIENIA=:p1"),
                  {iso(issue)}),
              0);
    EXPECT_GT(Int(QStringLiteral("select count(*) from Fv where FV_FORMAPLATNOSCI='gotówka' and "
                                 "FV_DATAWYSTAWIENIA=:p1"),
                  {iso(issue)}),
              0);

    // 2. Every invoice into KSeF: one number each, and a receipt that names it.
    const TMonthKsefResult ksef = MonthSendInvoicesToKsef(run.invoices, issue);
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
}
