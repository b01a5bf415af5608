// The UKE F-report on the fixture network: the whole text against its golden
// copy, the short version, where revenues and payment demands are counted,
// and a failing query that leaves no file behind.
#include "registers/RaportFxx.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "registers/forms/RaportSiis.h"
#include "tests/registers/SiisFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString kFxxGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/fxx/");

class RaportFxx : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        AddNetwork();
        // The nodes' medium and technology; the shared node has none.
        S()->ExecQuery(
            QStringLiteral("update Wezly set W_MEDIUMTRANSMISYJNEWEZLA=:p1, W_TECHNOLOGIADOSTEPOWA=:p2 "
                           "where W_INDEX=:p3"),
            {QStringLiteral("światłowodowe"), QStringLiteral("GPON"), m_main});
        const auto user = [this](const char* surname) {
            return S()->GetQueryValueAsInteger(
                QStringLiteral("select U_INDEX from Userdb where U_NAZWISKO=:p1"),
                {QString::fromUtf8(surname)});
        };
        const struct
        {
            const char* surname;
            const char* date;
            const char* net;
        } invoices[] = {{"Kowalski", "2025-03-10", "40.65"},
                        {"Kowalska", "2025-12-31", "81.30"},
                        {"Zakład \"Usługi\"", "2025-05-05", "1000.00"},
                        {"Wiejski", "2025-05-05", "100.00"},
                        {"Kowalski", "2024-12-31", "999.00"}};
        for (const auto& f : invoices)
            InsertRow(
                S(), "Fv",
                {{"FV_INDEXUSER", user(f.surname)}, {"FV_DATAWYSTAWIENIA", f.date}, {"FV_SUMANETTO", f.net}});
        InsertRow(S(), "Pz",
                  {{"PZ_INDEXUSER", user("Zakład \"Usługi\"")},
                   {"PZ_DATAWYSTAWIENIA", "2025-07-01"},
                   {"PZ_SUMABRUTTO", "123.00"},
                   {"PZ_KWOTADOZAPLATY", "123.00"},
                   {"PZ_KWOTADOROZLICZENIA", "123.00"}});
        m_out = TestOutputDir(QStringLiteral("fxx"));
    }
    TFxxRequest request(bool shortVersion = false)
    {
        TFxxRequest r;
        r.ReferenceDate = QDate(2025, 12, 31);
        r.SiisDate = QDate(2025, 12, 31);
        r.Short = shortVersion;
        r.Folder = m_folder;
        return r;
    }
    static QString valueOf(const QStringList& lines, const QString& label, int from = 0)
    {
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(label + QStringLiteral("  -->  "))) return lines[i].mid(label.size() + 7);
        return QStringLiteral("(none)");
    }
    QString m_out;
};

TEST_F(RaportFxx, TheReportMatchesItsGoldenCopy)
{
    const QString path = RunRaportFxx(request());
    EXPECT_EQ(path, m_folder + FxxFileName);
    QFile::remove(m_out + QLatin1Char('/') + FxxFileName);
    QFile::copy(path, m_out + QLatin1Char('/') + FxxFileName);
    const QByteArray expected = ReadReportFile(kFxxGolden + FxxFileName);
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray bytes = ReadReportFile(path);
    EXPECT_EQ(QString::fromUtf8(Cp1250ToUtf8(bytes)).toStdString(),
              QString::fromUtf8(Cp1250ToUtf8(expected)).toStdString());
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(bytes.startsWith("\r\nDla daty: 2025-12-31\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n----- KONIEC RAPORTU -----\r\n"));
}

TEST_F(RaportFxx, RevenuesLeaveOutNodesWithoutMediumAndPutDemandsOnThePrivateSide)
{
    QStringList lines;
    RunRaportFxx(request(), &lines);
    EXPECT_EQ(valueOf(lines, QStringLiteral("RAZEM")), QStringLiteral("7"))
        << "the user under the shared node counts";
    const int both = int(lines.indexOf(QStringLiteral("Faktury i polecenia zapłaty:")));
    ASSERT_GT(both, 0);
    // Invoices of 2025: 40,65 + 81,30 private, 1000,00 business; the village's 100,00 hangs on no medium.
    EXPECT_EQ(valueOf(lines, QStringLiteral("Przychody z usług (ogółem)")), QStringLiteral("1 121,95 zł"));
    EXPECT_EQ(valueOf(lines, QStringLiteral("Przychody z usług (konsumenci)")), QStringLiteral("121,95 zł"));
    // The business subscriber's demand of 123,00 gross is 100,00 net on the private side.
    EXPECT_EQ(valueOf(lines, QStringLiteral("Przychody z usług (ogółem)"), both),
              QStringLiteral("1 221,95 zł"));
    EXPECT_EQ(valueOf(lines, QStringLiteral("Przychody z usług (konsumenci)"), both),
              QStringLiteral("221,95 zł"));
    EXPECT_EQ(valueOf(lines, QStringLiteral("Przychody z usług (biznes)"), both),
              QStringLiteral("1 000,00 zł"));
    EXPECT_EQ(valueOf(lines, QStringLiteral("Aktywowani (ogółem)")), QStringLiteral("0 użytkowników"));
    EXPECT_EQ(valueOf(lines, QStringLiteral("Deaktywowani (konsumenci)")), QStringLiteral("1 użytkowników"));
}

TEST_F(RaportFxx, TheShortVersionHasTheTotalsOnly)
{
    QStringList lines;
    RunRaportFxx(request(true), &lines);
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Zestawienie klientów w rozbiciu na firmy i konsumentów")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Zestawienie klientów deaktywowanych - rezygnacje (2025-01-01 - 2025-12-31)")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Zestawienie przychodów z usług dostępu do sieci Internet (netto)")));
    EXPECT_FALSE(text.contains(QStringLiteral("rozbiciu na medium transmisyjne")));
    EXPECT_FALSE(text.contains(QStringLiteral("Liczba użytkowników")));
    EXPECT_FALSE(text.contains(QStringLiteral("w technologii")));
    // Every active subscriber, connected or not, matched to TERYT or not.
    EXPECT_EQ(valueOf(lines, QStringLiteral("RAZEM")), QStringLiteral("10"));
}

TEST_F(RaportFxx, AQueryFailingMidwaySaysSoAndLeavesNoFile)
{
    S()->ExecQuery(QStringLiteral("drop table Pz"));
    TFormRaportSIIS form;
    form.show();
    TMD::ClearRecorded();
    form.ZestawieniaFxx1->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Błąd podczas generowania Raportu Fxx"));
    EXPECT_FALSE(QFile::exists(m_folder + FxxFileName));
    EXPECT_TRUE(form.SpeedButtonEx7->isEnabled());
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from TmpFxx")), std::exception)
        << "the sets are dropped";
    form.hide();
}

} // namespace
