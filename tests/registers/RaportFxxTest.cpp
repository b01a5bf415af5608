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

TEST_F(RaportFxx, PlacesOfOneNameInTwoDistrictsAreCountedApartAtEveryLevel)
{
    // Two villages named alike, in two districts of two provinces: each level
    // groups under the units above it, so neither count swallows the other.
    const struct
    {
        const char* surname;
        const char* jst;
        const char* sym;
    } villages[] = {
        {"Wiejska", "1002032 - 0123456 - Nowa Wieś, łódzkie, łęczycki, Grabów | gmina wiejska, wieś",
         "0123456"},
        {"Wiejski II", "1404042 - 0654321 - Nowa Wieś, mazowieckie, płocki, Bodzanów | gmina wiejska, wieś",
         "0654321"},
        {"Wiejski III", "1404042 - 0654321 - Nowa Wieś, mazowieckie, płocki, Bodzanów | gmina wiejska, wieś",
         "0654321"}};
    for (const auto& v : villages) {
        const int u = AddUser(QString::fromUtf8(v.surname), QStringLiteral("20001 - ul. Główna"),
                              QStringLiteral("1"), 10 * 1024 * 1024, m_olt);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_ADR_MIEJSCOWOSC=:p3 "
                           "where U_INDEX=:p4"),
            {QString::fromUtf8(v.jst), QString::fromLatin1(v.sym), QStringLiteral("Nowa Wieś"), u});
    }
    QStringList lines;
    RunRaportFxx(request(), &lines);
    const auto block = [&lines](const char* title) {
        QStringList out;
        int i = int(lines.indexOf(QString::fromUtf8(title)));
        if (i < 0) return out;
        for (i += 2; i < lines.size() && !lines[i].isEmpty(); ++i)
            out << lines[i];
        return out;
    };
    const QString a = QStringLiteral("  -->  ");
    const auto joined = [&a](std::initializer_list<const char*> parts) {
        QStringList p;
        for (const char* s : parts)
            p << QString::fromUtf8(s);
        return p.join(a);
    };
    EXPECT_TRUE(
        block("Zestawienie klientów w rozbiciu na województwa").contains(joined({"mazowieckie", "2"})));
    const QStringList districts = block("Zestawienie klientów w rozbiciu na powiaty");
    EXPECT_TRUE(districts.contains(joined({"łódzkie", "łęczycki", "1"})))
        << districts.join('\n').toStdString();
    EXPECT_TRUE(districts.contains(joined({"mazowieckie", "płocki", "2"})))
        << districts.join('\n').toStdString();
    const QStringList communes = block("Zestawienie klientów w rozbiciu na gminy");
    EXPECT_TRUE(communes.contains(joined({"łódzkie", "łęczycki", "Grabów", "1"})));
    EXPECT_TRUE(communes.contains(joined({"mazowieckie", "płocki", "Bodzanów", "2"})));
    const QStringList places = block("Zestawienie klientów w rozbiciu na miejscowości");
    EXPECT_TRUE(places.contains(joined({"łódzkie", "łęczycki", "Grabów", "Nowa Wieś", "1"})))
        << places.join('\n').toStdString();
    EXPECT_TRUE(places.contains(joined({"mazowieckie", "płocki", "Bodzanów", "Nowa Wieś", "2"})))
        << places.join('\n').toStdString();
    // Ordered by province, district, commune, then the place.
    EXPECT_LT(places.indexOf(joined({"łódzkie", "łęczycki", "Grabów", "Nowa Wieś", "1"})),
              places.indexOf(joined({"mazowieckie", "płocki", "Bodzanów", "Nowa Wieś", "2"})));
    const QStringList byTechnology =
        block("Zestawienie klientów w rozbiciu na miejscowości i tchnologię dostępu");
    EXPECT_TRUE(byTechnology.contains(joined({"Nowa Wieś", "GPON", "1"})))
        << byTechnology.join('\n').toStdString();
    EXPECT_TRUE(byTechnology.contains(joined({"Nowa Wieś", "GPON", "2"})))
        << byTechnology.join('\n').toStdString();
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
