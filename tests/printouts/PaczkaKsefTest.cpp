// Output 7: the FA (3) files KSeF still lacks, zipped flat under a name the
// batch send reads the company from.
#include "printouts/PaczkaKsef.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/FakturaXmlPula.h"
#include "tests/printouts/BulkFixture.h"
#include "tests/support/PublicFiles.h"
#include "tests/support/XmlSchemaCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <zip.h>

namespace {

// Each XML file packed in these tests is validated against this FA(3) schema file.
const QString kSchema = PublicSchemaDir() + QStringLiteral("/FA3/local/schemat_FA(3)_v1-0E.xsd");

// Reads one entry of a zip file with libzip. Returns an empty array if the archive cannot be
// opened, the entry is missing, or the read fails.
QByteArray EntryBytes(const QString& zipPath, const QString& entry)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z) return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, entry.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, entry.toUtf8().constData(), 0)) {
            out.resize(qsizetype(st.size));
            // The buffer is sized from zip_stat, then shrunk to the bytes actually read. A failed
            // zip_fread returns -1, which is clamped to 0 and leaves the array empty.
            out.resize(qsizetype(qMax<zip_int64_t>(0, zip_fread(f, out.data(), st.size))));
            zip_fclose(f);
        }
    }
    // The archive is only read, so it is closed with zip_discard, which writes nothing back.
    zip_discard(z);
    return out;
}

// Whole file content, or an empty array when the file cannot be opened.
QByteArray ReadBytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// KsefStartDate is a global. Each test sets it to 2025-01-01 and restores it afterwards, so
// invoices issued earlier count as issued before the KSeF start.
class PaczkaKsefTest : public BulkTest
{
protected:
    void SetUp() override
    {
        BulkTest::SetUp();
        m_savedStart = KsefStartDate;
        KsefStartDate = QStringLiteral("2025-01-01");
    }
    void TearDown() override
    {
        KsefStartDate = m_savedStart;
        BulkTest::TearDown();
    }
    // The subscriber is created on the first call and shared by all later invoices.
    // PoolWritesEveryInvoiceAsItsOwnWriterDoes uses m_user directly, so Invoice must run first.
    // Each invoice has one line: Abonament, 123, at 23%.
    int Invoice(const QString& number, const QDate& issue)
    {
        if (!m_user) m_user = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 501);
        return AddInvoice(
            m_user, number,
            {{QStringLiteral("Abonament"), Amount4::fromInt(123), {}, QStringLiteral("23%"), {}}}, issue);
    }
    // Puts a row for the invoice into FvKsef carrying the given KSeF number and no status.
    void KsefNumber(int fv, const QString& number)
    {
        S()->ExecQuery(
            QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF) values (:p1, :p2)"),
            {fv, number});
    }
    int m_user = 0;
    QString m_savedStart;
};

TEST_F(PaczkaKsefTest, NameCarriesDateTimeAndTwoCompanyDigitsAndNeverOverwrites)
{
    // This moment appears in the name as "20260305_090703".
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 7, 3));
    // Company 7 is written with two digits, as "_07".
    const QString first = KsefPackagePath(ExportFolder, bkInvoice, 7, now);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KSeF_Fv_[0-9]{8}_[0-9]{6}_07\\.zip$"))
                    .match(QFileInfo(first).fileName())
                    .hasMatch())
        << first.toStdString();
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("KSeF_Fv_20260305_090703_07.zip"));
    // Corrections take the "Fvk" prefix where invoices take "Fv", and company 12 keeps its two
    // digits.
    EXPECT_EQ(QFileInfo(KsefPackagePath(ExportFolder, bkCorrection, 12, now)).fileName(),
              QStringLiteral("KSeF_Fvk_20260305_090703_12.zip"));
    // A second run in the same second keeps the prefix and the company before ".zip".
    WriteEmptyZip(first);
    const QString second = KsefPackagePath(ExportFolder, bkInvoice, 7, now);
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFileInfo(second).fileName().startsWith(QStringLiteral("KSeF_Fv_20260305_090703")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("_07.zip"))) << second.toStdString();
    // Three digits would name another company to the reader.
    EXPECT_THROW(KsefPackagePath(ExportFolder, bkInvoice, 100, now), EBulkCriteriaError);
}

TEST_F(PaczkaKsefTest, PacksWhatKsefLacksAndEveryFileValidates)
{
    const int fresh = Invoice(QStringLiteral("1/03/2025"), QDate(2025, 3, 1));
    const int fifteen = Invoice(QStringLiteral("2/03/2025"), QDate(2025, 3, 2));
    // A 15-digit value is not taken as a KSeF number: this invoice is still packed.
    KsefNumber(fifteen, QStringLiteral("123456789012345"));
    const int registered = Invoice(QStringLiteral("3/03/2025"), QDate(2025, 3, 3));
    // This longer, dash-separated value counts as a KSeF number, so the invoice is left out with
    // "ma już numer KSeF".
    KsefNumber(registered, QStringLiteral("9999999999-20250303-8BEF280C8D35-4D"));
    Invoice(QStringLiteral("1/12/2024"), QDate(2024, 12, 20)); // before the start date

    const TBulkSql sql = BuildBulkSql(AllOf(bkInvoice, boKsef));
    TBulkRun run = RunOf(sql);
    // All four invoices are found. Leaving some out happens inside BuildKsefPackage and is
    // recorded in LeftOut.
    ASSERT_EQ(run.FoundCount, 4);
    // Company 1 gives the "_01.zip" ending checked below.
    const QString package = BuildKsefPackage(S(), sql, 1, run);
    ASSERT_FALSE(package.isEmpty()) << run.Problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(package).fileName().endsWith(QStringLiteral("_01.zip")));
    const QStringList entries = ZipEntries(package);
    // Entries sit flat in the zip, each named KSeF_FV_ followed by the invoice key and ".xml".
    EXPECT_EQ(entries, (QStringList{QStringLiteral("KSeF_FV_%1.xml").arg(fresh),
                                    QStringLiteral("KSeF_FV_%1.xml").arg(fifteen)}));
    EXPECT_EQ(run.DoneCount, 2);
    // Written, not sent: KSeF gets the package in a later step.
    EXPECT_EQ(run.SentCount, 0);
    EXPECT_EQ(run.SavedCount, 2);
    EXPECT_EQ(run.SavedPath, package);
    EXPECT_EQ(run.FailedFiles, 0);
    // Four found, two saved: the two left out are named with the reason.
    EXPECT_EQ(run.Problems, QStringList());
    QStringList leftOut = run.LeftOut;
    // Only the set of reasons is asserted, not the order they were added in, so the list is
    // sorted.
    leftOut.sort();
    EXPECT_EQ(leftOut,
              (QStringList{QStringLiteral("KSeF - pominięto dokument 1/12/2024: wystawiony przed datą "
                                          "rozpoczęcia KSeF"),
                           QStringLiteral("KSeF - pominięto dokument 3/03/2025: ma już numer KSeF")}));
    for (const QString& entry : entries) {
        const QByteArray xml = EntryBytes(package, entry);
        ASSERT_FALSE(xml.isEmpty()) << entry.toStdString();
        // An empty string from SchemaErrors means the entry validates.
        EXPECT_EQ(SchemaErrors(xml, kSchema), QString()) << entry.toStdString();
    }
}

TEST_F(PaczkaKsefTest, PoolWritesEveryInvoiceAsItsOwnWriterDoes)
{
    // The basis of the exempt line.
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), true);
    Invoice(QStringLiteral("1/03/2025"), QDate(2025, 3, 1));
    // Three lines at 23%, 8% and exempt ("zw"); the written file must hold three FaWiersz
    // elements.
    const int lines =
        AddInvoice(m_user, QStringLiteral("2/03/2025"),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(123), {}, QStringLiteral("23%"), {}},
                    {QStringLiteral("Router"), Amount4::fromInt(10), {}, QStringLiteral("8%"), {}},
                    {QStringLiteral("Instalacja"), Amount4::fromInt(50), {}, QStringLiteral("zw"), {}}});
    const int single = Invoice(QStringLiteral("3/03/2025"), QDate(2025, 3, 3));
    // A key 1000 past the last invoice matches no invoice row. The writer leaves both its Path and
    // its Error empty.
    const int missing = single + 1000;
    // Only Index is filled in. The writer sets Path and Error on each element in place.
    std::vector<TKsefXmlFile> files{
        {lines, {}, {}, {}, {}}, {missing, {}, {}, {}, {}}, {single, {}, {}, {}, {}}};
    WriteKsefXmlFiles('F', ExportFolder, files, {});
    // The writing time is the one thing two writings differ in.
    auto body = [](const QByteArray& xml) {
        // Removes the content of DataWytworzeniaFa, which keeps its opening tag, so two writings
        // made at different moments compare equal.
        return QString::fromUtf8(xml).remove(QRegularExpression(QStringLiteral("<DataWytworzeniaFa>[^<]*")));
    };
    const Fa3::TSellerSettings seller = Fa3::ReadSellerSettings();
    // Only the two existing invoices are compared, each against the single-invoice writer using
    // the same seller settings.
    for (const TKsefXmlFile& f : {files[0], files[2]}) {
        SCOPED_TRACE(f.Index);
        EXPECT_EQ(f.Error, QString());
        ASSERT_EQ(f.Path, ExportFolder + QStringLiteral("KSeF_FV_%1.xml").arg(f.Index));
        QFile written(f.Path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(body(written.readAll()), body(Fa3::InvoiceDocument(S(), f.Index, seller)));
    }
    EXPECT_EQ(QString::fromUtf8(ReadBytesOf(files[0].Path)).count(QStringLiteral("<FaWiersz>")), 3);
    EXPECT_EQ(files[1].Path, QString());
    EXPECT_EQ(files[1].Error, QString());
    // Nothing half-written is left beside the files.
    EXPECT_EQ(QDir(ExportFolder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

TEST_F(PaczkaKsefTest, NothingToSendGivesAnEmptyPackageAndDemandsNothing)
{
    // Both invoices predate the 2025-01-01 start, so nothing qualifies for the package.
    Invoice(QStringLiteral("1/12/2024"), QDate(2024, 12, 1));
    Invoice(QStringLiteral("2/12/2024"), QDate(2024, 12, 2));
    const TBulkSql sql = BuildBulkSql(AllOf(bkInvoice, boKsef));
    TBulkRun run = RunOf(sql);
    const QString package = BuildKsefPackage(S(), sql, 1, run);
    // Even with nothing to send, an empty zip is written as a file.
    ASSERT_TRUE(QFileInfo(package).isFile());
    EXPECT_EQ(ZipEntries(package), QStringList());
    EXPECT_EQ(run.DoneCount, 0);
    EXPECT_EQ(run.SentCount, 0);
    EXPECT_EQ(run.SavedCount, 0);

    const TBulkSql demands = BuildBulkSql(AllOf(bkDemand, boKsef));
    TBulkRun none = RunOf(demands);
    // Demands take no KSeF package at all: the result is an empty string, not an empty zip.
    EXPECT_EQ(BuildKsefPackage(S(), demands, 1, none), QString());
}

TEST_F(PaczkaKsefTest, AbortLeavesNoPackage)
{
    Invoice(QStringLiteral("1/03/2025"), QDate(2025, 3, 1));
    const TBulkSql sql = BuildBulkSql(AllOf(bkInvoice, boKsef));
    TBulkRun run = RunOf(sql);
    // The abort callback answers true at once, so the run stops, returns no path and leaves no
    // KSeF_Fv_ zip in m_outDir.
    run.AbortRequested = [] { return true; };
    EXPECT_EQ(BuildKsefPackage(S(), sql, 1, run), QString());
    EXPECT_TRUE(QDir(m_outDir).entryList({QStringLiteral("KSeF_Fv_*.zip")}).isEmpty());
}

// A company without NIP or address: the package is refused before any file
// is written, naming what is missing; nothing goes to KSeF.
TEST_F(PaczkaKsefTest, CompanyWithoutNipOrAddressGetsNoPackage)
{
    Invoice(QStringLiteral("1/03/2025"), QDate(2025, 3, 1));
    // Clears the company's NIP, street and house number. The message names the last two as one
    // item, "Ulica / Nr domu".
    for (const char* key : {"U_NIP", "U_Ulica", "U_NrDomu"})
        SetGlobal(QString::fromLatin1(key), QString());
    const TBulkSql sql = BuildBulkSql(AllOf(bkInvoice, boKsef));
    TBulkRun run = RunOf(sql);
    // Snapshot of ExportFolder, used to show that the refusal wrote no file.
    const QStringList before = QDir(ExportFolder).entryList(QDir::Files);
    try {
        BuildKsefPackage(S(), sql, 1, run);
        // Reached only if BuildKsefPackage returned without throwing.
        ADD_FAILURE() << "a package was built";
    } catch (const EBulkCriteriaError& e) {
        // The missing items are joined with ", ", and a CRLF separates the two sentences.
        EXPECT_EQ(e.Message(), QStringLiteral("W danych firmy brakuje: NIP, Ulica / Nr domu. Uzupełnij je w "
                                              "konfiguracji programu (Firma).\r\nPlik FA(3) nie został "
                                              "zapisany, a dokument nie został wysłany do KSeF."));
    }
    EXPECT_EQ(QDir(ExportFolder).entryList(QDir::Files), before);
    EXPECT_EQ(run.SavedCount, 0);
}

// A document whose send has started (under way, in a package not yet read, an
// answer never came) may already be in KSeF: it stays out of a new package,
// named. One KSeF refused goes in again.
TEST_F(PaczkaKsefTest, LeavesOutDocumentsWhoseSendStartedAndTakesRefusedOnes)
{
    // One FvKsef state: the status text, the session reference, and whether the invoice is
    // expected in the package.
    struct Case
    {
        const char* status;
        const char* session;
        bool packed;
    };
    const Case cases[] = {
        {"Wysyłanie do KSeF", "", false},
        {"Wysłano w paczce", "20260301-SB-1111111111-AAAAAAAAAA-01", false},
        {"Nieznany wynik wysyłki", "20260301-SO-1111111111-AAAAAAAAAA-02", false},
        {"Nieznany wynik ponownej wysyłki", "20260301-SO-1111111111-AAAAAAAAAA-03", false},
        {"Przetwarzanie", "20260301-SO-1111111111-AAAAAAAAAA-04", false},
        {"Błąd weryfikacji semantyki dokumentu faktury", "20260301-SO-1111111111-AAAAAAAAAA-05", true},
        {"Duplikat faktury", "20260301-SO-1111111111-AAAAAAAAAA-06", true},
        // Taken by KSeF, its number not read yet: the row says no status.
        {"", "20260301-SO-1111111111-AAAAAAAAAA-07", false},
    };
    QStringList expectedEntries, expectedLeftOut;
    int day = 0;
    for (const Case& c : cases) {
        // The day doubles as the invoice number and issue day; for example, case 1 is "1/03/2025"
        // issued on 2025-03-01.
        ++day;
        const QString number = QStringLiteral("%1/03/2025").arg(day);
        const int fv = Invoice(number, QDate(2025, 3, day));
        // The KSeF number is stored empty, so only the status and the session reference decide
        // whether the invoice is packed.
        S()->ExecQuery(
            QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, FV_KSEF_NRREFSESJI, "
                           "FV_KSEF_NRKSEF) values (:p1, :p2, :p3, '')"),
            {fv, QString::fromUtf8(c.status), QString::fromUtf8(c.session)});
        if (c.packed)
            expectedEntries << QStringLiteral("KSeF_FV_%1.xml").arg(fv);
        else
            expectedLeftOut << QStringLiteral("KSeF - pominięto dokument %1: jego wysyłka do KSeF już się "
                                              "zaczęła%2")
                                   .arg(number, *c.status
                                                    ? QStringLiteral(" (%1)").arg(QString::fromUtf8(c.status))
                                                    : QString());
    }
    const TBulkSql sql = BuildBulkSql(AllOf(bkInvoice, boKsef));
    TBulkRun run = RunOf(sql);
    const QString package = BuildKsefPackage(S(), sql, 1, run);
    ASSERT_FALSE(package.isEmpty()) << run.Problems.join(QLatin1Char('\n')).toStdString();
    QStringList entries = ZipEntries(package);
    // Both sides are sorted because only the set of entries and reasons is asserted.
    entries.sort();
    expectedEntries.sort();
    EXPECT_EQ(entries, expectedEntries);
    QStringList leftOut = run.LeftOut;
    leftOut.sort();
    expectedLeftOut.sort();
    EXPECT_EQ(leftOut, expectedLeftOut);
}
