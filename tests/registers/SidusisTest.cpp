// The SIDUSIS report: the header lines, one line per range identifier with
// its TERYT names, the wholesale variants' files, identifiers damaged by an
// import, and the run from the report window's menu.
#include "registers/Sidusis.h"
#include "core/DedicatedSession.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/TaxIdText.h"
#include "registers/forms/RaportSiis.h"
#include "tests/registers/SiisFixture.h"
#include "tests/support/TypedIdentifiers.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

const QString kSidusisGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/sidusis/");

class Sidusis : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* t : {"simc", "ulic", "PaDodane", "PaDodaneNexera"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        S()->ExecQuery(
            QStringLiteral("insert into simc values (1, '10', '02', '01', '1', '96', '1', 'Kutno', "
                           "'0976712', '0976712', '2025-01-01'), (2, '02', '06', '01', '1', '96', '1', "
                           "'Bolesławiec', '0986283', '0986283', '2025-01-01')"));
        S()->ExecQuery(
            QStringLiteral("insert into ulic values (1, '10', '02', '01', '1', '0976712', '20001', "
                           "'2025-01-01', 'ul. Henryka Sienkiewicza')"));
        m_out = TestOutputDir(QStringLiteral("sidusis"));
    }
    int addPoint(const QString& table, const QString& id, int terc, int simc, int ulic, const QString& number,
                 int bsa = 0, const QString& technology = QStringLiteral("GPON"))
    {
        return InsertRow(S(), table.toUtf8().constData(),
                         {{"PA_IDZASIEGU", id},
                          {"PA_TERC", terc},
                          {"PA_SIMC", simc},
                          {"PA_ULIC", ulic},
                          {"PA_NR_PORZADKOWY", number},
                          {"PA_SZEROKOSC_GEO", number == QLatin1String("3") ? "0" : "52.230100"},
                          {"PA_DLUGOSC_GEO", number == QLatin1String("3") ? "0" : "19.354200"},
                          {"PA_MEDIUM", "światłowodowe"},
                          {"PA_TECHNOLOGIA", technology},
                          {"PA_DOWNLINK", 1000},
                          {"PA_UPLINK", 300},
                          {"PA_RODZAJZASIEGU", number == QLatin1String("3") ? 1 : 0},
                          {"PA_RODZAJUSLUGI_H", 0},
                          {"PA_RODZAJUSLUGI_D", 1},
                          {"PA_USLUGABSA", bsa},
                          {"PA_OPERATORBSA", bsa ? "10235" : ""}});
    }
    void addPoints(const QString& table)
    {
        addPoint(table, QStringLiteral("ID_SWD_1002011_976712_20001_1"), 1002011, 976712, 20001,
                 QStringLiteral("1"));
        addPoint(table, QStringLiteral("ID_SWD_1002011_976712_20001_1"), 1002011, 976712, 20001,
                 QStringLiteral("1"));
        addPoint(table, QStringLiteral("ID_SWD_1002011_976712_99999_3"), 1002011, 976712, 99999,
                 QStringLiteral("3"));
        addPoint(table, QStringLiteral("ID_SWD_206011_986283_20002_5, róg"), 206011, 986283, 20002,
                 QStringLiteral("5"), 1);
        addPoint(table, QStringLiteral("ID_SWD_1432012_123456_10007_7"), 1432012, 123456, 10007,
                 QStringLiteral("7"));
    }
    TSidusisRequest request(const QString& table = QStringLiteral("PaDodane"))
    {
        TSidusisRequest r;
        r.Table = table;
        r.Folder = m_folder;
        r.Progress = [this](const QString& t) { m_progress << t; };
        return r;
    }
    QStringList lines(const QString& path) const
    {
        QStringList l = QString::fromUtf8(ReadReportFile(path)).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }
    QString m_out;
    QStringList m_progress;
};

TEST_F(Sidusis, TheReportMatchesItsGoldenCopyAndTheArchiveHoldsItAlone)
{
    AddNetwork();
    addPoints(QStringLiteral("PaDodane"));
    const TSidusisResult r = RunSidusisReport(request());
    EXPECT_EQ(r.Lines, 6) << "two header lines and one per identifier";
    for (const QString& name :
         {QStringLiteral("sidusis.csv"), QStringLiteral("sidusis__kopia_kontrolna_z_numeracja_linii.txt")}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(m_out + QLatin1Char('/') + name);
        QFile::copy(m_folder + name, m_out + QLatin1Char('/') + name);
        const QByteArray expected = ReadReportFile(kSidusisGolden + name);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(ReadReportFile(m_folder + name).toStdString(), expected.toStdString());
    }
    const QStringList l = lines(r.CsvPath);
    ASSERT_EQ(l.size(), 6);
    for (int i = 2; i < l.size(); ++i)
        EXPECT_EQ(l[i].split(QLatin1Char(',')).size(), 20) << l[i].toStdString();
    const QStringList noStreet = l[3].split(QLatin1Char(','));
    EXPECT_EQ(noStreet[5], QString()) << "99999: no street name";
    EXPECT_EQ(noStreet[6], QStringLiteral("99999"));
    EXPECT_EQ(noStreet[8], QString()) << "no coordinate";
    EXPECT_EQ(noStreet[14], QStringLiteral("teoretyczny"));
    const QStringList bsa = l[5].split(QLatin1Char(','));
    EXPECT_EQ(bsa[1], QStringLiteral("ID_SWD_206011_986283_20002_5__róg"))
        << "a comma or a blank inside an id becomes _";
    EXPECT_EQ(bsa[2], QStringLiteral("0206011"));
    EXPECT_EQ(bsa[3], QStringLiteral("Bolesławiec"));
    EXPECT_EQ(bsa[17], QStringLiteral("NIE"));
    EXPECT_EQ(bsa[18], QStringLiteral("P10235"));
    EXPECT_EQ(l[4].split(QLatin1Char(','))[3], QStringLiteral("brak w simc"));

    QTemporaryDir unpacked;
    ASSERT_TRUE(UnzipFileTo(r.ZipPath, unpacked.path()));
    EXPECT_EQ(QDir(unpacked.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sidusis.csv")});
    EXPECT_EQ(ReadReportFile(unpacked.path() + QStringLiteral("/sidusis.csv")), ReadReportFile(r.CsvPath));
    EXPECT_EQ(m_progress.first(), QStringLiteral("Przygotowanie danych dla 5 punktów adresowych"));
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Suma wygenerowanych wpisów: 6")));
}

// The reporting entity's tax id as people type it, generated: the DI line,
// read back by the file's own layout (CR LF lines, five unquoted fields),
// carries a Polish NIP whole as its ten digits, in the archive too, and
// nothing for an entity without one. A member state's VAT number or another
// country's id is no Polish NIP: the run stops naming it and the entity, and
// the files stay as they were.
TEST_F(Sidusis, TheEntitysGeneratedTaxIdIsWrittenWholeOrRefusedNamingIt)
{
    AddNetwork();
    addPoints(QStringLiteral("PaDodane"));
    std::mt19937 rng(20261218);
    // typed, written
    std::vector<std::pair<QString, QString>> polish = {
        {QString(), QString()},
        {QStringLiteral("brak"), QString()},
        {QStringLiteral("PL 526 104 08 28"), QStringLiteral("5261040828")},
        {QStringLiteral("526-10-40-828"), QStringLiteral("5261040828")}};
    for (int i = 0; i < 3; ++i) {
        const QString nip = typed::RandomNip(rng);
        for (const QString& form : typed::NipForms(nip))
            polish.push_back({form, nip});
    }
    QStringList foreign = {QStringLiteral("ATU12345678"), QStringLiteral("NL123456789B01"),
                           QStringLiteral("ESX1234567X"), QStringLiteral("EL123456789"),
                           QStringLiteral("CHE-123.456.789")};
    for (const auto& [code, shape] : typed::EuVatShapes()) {
        const QStringList forms = typed::EuVatForms(code, typed::RandomOfShape(shape, rng));
        foreign << forms[qsizetype(rng() % forms.size())];
    }
    for (const char* code : {"UA", "NO", "US"}) {
        const QStringList forms = typed::ForeignForms(
            QString::fromLatin1(code), typed::RandomOfShape(QStringLiteral("dddddddddd"), rng));
        foreign << forms[qsizetype(rng() % forms.size())];
    }
    const auto entityIs = [this](const QString& nip) {
        S()->ExecQuery(QStringLiteral("update Wezly set W_EX_NIP=:p1 where W_TYPREKORDU='DP'"), {nip});
    };
    for (const auto& [typedId, written] : polish) {
        SCOPED_TRACE(typedId.toStdString());
        entityIs(typedId);
        const TSidusisResult r = RunSidusisReport(request());
        const QByteArray bytes = ReadReportFile(r.CsvPath);
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        const QList<QByteArray> l = bytes.split('\n');
        ASSERT_GE(l.size(), 2);
        ASSERT_TRUE(l[0].endsWith('\r'));
        const QStringList di = QString::fromUtf8(l[0].chopped(1)).split(QLatin1Char(','));
        ASSERT_EQ(di.size(), 5) << l[0].toStdString();
        EXPECT_EQ(di[0], QStringLiteral("DI"));
        EXPECT_EQ(di[4], written);
        if (!written.isEmpty()) {
            EXPECT_EQ(ReadTaxId(di[4]).Written(), written);
        }
        QTemporaryDir unpacked;
        ASSERT_TRUE(UnzipFileTo(r.ZipPath, unpacked.path()));
        EXPECT_EQ(ReadReportFile(unpacked.path() + QStringLiteral("/sidusis.csv")), bytes);
    }
    const QByteArray before = ReadReportFile(m_folder + QStringLiteral("sidusis.csv"));
    ASSERT_FALSE(before.isEmpty());
    for (const QString& typedId : foreign) {
        SCOPED_TRACE(typedId.toStdString());
        ASSERT_TRUE(ReadTaxId(typedId).Ok()) << ReadTaxId(typedId).Reason.toStdString();
        entityIs(typedId);
        try {
            RunSidusisReport(request());
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            const QString said = QString::fromUtf8(e.what());
            EXPECT_TRUE(
                said.startsWith(QStringLiteral("DI: podmiot „")) &&
                said.contains(QStringLiteral("„%1” nie jest polskim numerem NIP").arg(typedId.trimmed())))
                << e.what();
        }
        EXPECT_EQ(ReadReportFile(m_folder + QStringLiteral("sidusis.csv")), before);
    }
}

TEST_F(Sidusis, AnEmptyTableGivesTheTwoHeaderLines)
{
    const TSidusisResult r = RunSidusisReport(request());
    EXPECT_EQ(lines(r.CsvPath), (QStringList{QStringLiteral("DI,,,,"), QStringLiteral("PO,PO_01,,,")}));
    EXPECT_EQ(lines(r.ControlPath),
              (QStringList{QStringLiteral("[1]  DI,,,,"), QStringLiteral("[2]  PO,PO_01,,,")}));
}

TEST_F(Sidusis, TheFastVariantNeedsNoRegister)
{
    addPoints(QStringLiteral("PaDodane"));
    S()->ExecQuery(QStringLiteral("drop table simc"));
    S()->ExecQuery(QStringLiteral("drop table ulic"));
    TSidusisRequest r = request();
    r.Fast = true;
    const QStringList l = lines(RunSidusisReport(r).CsvPath);
    ASSERT_EQ(l.size(), 6);
    const QStringList f = l[3].split(QLatin1Char(','));
    EXPECT_EQ(f[3], QStringLiteral("simc"));
    EXPECT_EQ(f[5], QStringLiteral("ulic"));
}

TEST_F(Sidusis, ANullTechnologyIsAnEmptyFieldAndTheLineKeepsItsTwentyFields)
{
    S()->ExecQuery(QStringLiteral("alter table PaDodane modify PA_TECHNOLOGIA varchar(30) null"));
    const int p = addPoint(QStringLiteral("PaDodane"), QStringLiteral("ID_1"), 1002011, 976712, 20001,
                           QStringLiteral("1"));
    S()->ExecQuery(QStringLiteral("update PaDodane set PA_TECHNOLOGIA=NULL where PA_INDEX=:p1"), {p});
    const QStringList f = lines(RunSidusisReport(request()).CsvPath).last().split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 20);
    EXPECT_EQ(f[11], QString());
    EXPECT_EQ(f[12], QStringLiteral("1000"));
}

TEST_F(Sidusis, DamagedIdentifiersStayInTheTableAndAreNamedNotWritten)
{
    addPoints(QStringLiteral("PaDodane"));
    const QString damaged = QStringLiteral("ID_SWD_Ko") + QChar(0xFFFD) + QStringLiteral("cielna_1");
    addPoint(QStringLiteral("PaDodane"), damaged, 1002011, 976712, 20001, QStringLiteral("9"));
    const TSidusisResult r = RunSidusisReport(request());
    EXPECT_EQ(r.Damaged, QStringList{damaged});
    EXPECT_FALSE(QString::fromUtf8(ReadReportFile(r.CsvPath)).contains(QChar(0xFFFD)));
    EXPECT_EQ(r.Lines, 6);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PaDodane")), 6);
    EXPECT_TRUE(
        m_progress.contains(QStringLiteral("Pominięty punkt z uszkodzonym identyfikatorem: ") + damaged));
}

TEST_F(Sidusis, TheNexeraListHasFilesOfItsOwn)
{
    addPoints(QStringLiteral("PaDodane"));
    addPoint(QStringLiteral("PaDodaneNexera"), QStringLiteral("ID_NEXERA_1"), 1002011, 976712, 20001,
             QStringLiteral("1"), 1);
    RunSidusisReport(request());
    const TSidusisResult n = RunSidusisReport(request(QStringLiteral("PaDodaneNexera")));
    EXPECT_EQ(n.CsvPath, m_folder + QStringLiteral("sidusis_bsaNexera.csv"));
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("sidusis_bsaNexera.csv.zip")));
    EXPECT_TRUE(
        QFile::exists(m_folder + QStringLiteral("sidusis__kopia_kontrolna_z_numeracja_linii_bsaNexera.txt")));
    EXPECT_EQ(lines(m_folder + QStringLiteral("sidusis.csv")).size(), 6)
        << "the own report is left as it was";
    EXPECT_EQ(lines(n.CsvPath).size(), 3);
}

TEST_F(Sidusis, TheMenuAsksBeforeAWholesaleListAndRefusesAnEmptyOne)
{
    TFormRaportSIIS form;
    form.show();
    TMD::ClearRecorded();
    form.RapostSIDUSISBSATAuron1->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("Tabela punktów adresowych Tauron-BSA nie zawiera danych"));
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("sidusis_bsaTauron.csv")));

    S()->ExecQuery(QStringLiteral("delete from PaDodaneTauron"));
    addPoint(QStringLiteral("PaDodaneTauron"), QStringLiteral("T1"), 1002011, 976712, 20001,
             QStringLiteral("1"), 1);
    addPoint(QStringLiteral("PaDodaneTauron"), QStringLiteral("T1"), 1002011, 976712, 20001,
             QStringLiteral("1"), 1);
    m_answer = mrNo;
    TMD::ClearRecorded();
    form.RapostSIDUSISBSATAuron1->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(
        TMD::Recorded()[0].text,
        QStringLiteral("Tabela punktów adresowych Tauron-BSA zawiera 1\r\n\r\nCzy chcesz kontunuować?"));
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("sidusis_bsaTauron.csv")));
    m_answer = mrYes;
    TMD::ClearRecorded();
    form.RapostSIDUSISBSATAuron1->trigger();
    EXPECT_EQ(TMD::Recorded().last().text, QStringLiteral("Plik z raportem wygenerowany w ") + m_folder);
    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("sidusis_bsaTauron.csv")));

    TMD::ClearRecorded();
    form.SIDUSUS1->trigger();
    EXPECT_EQ(TMD::Recorded().last().text, QStringLiteral("Plik z raportem wygenerowany w ") + m_folder);
    EXPECT_TRUE(form.SpeedButtonEx7->isEnabled());
    Data->TerytAvailable = false;
    TMD::ClearRecorded();
    form.SIDUSUS1->trigger();
    EXPECT_EQ(TMD::Recorded().last().text,
              QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana"));
    form.hide();
}

} // namespace
