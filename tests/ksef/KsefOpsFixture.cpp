#include "tests/ksef/KsefOpsFixture.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/ScrambleText.h"
#include "core/Session.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "tests/support/RowInsert.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

// Defined here rather than in the header, which only forward-declares TData; destroying the
// unique_ptr m_data needs the complete type.
KsefOpsTest::KsefOpsTest() = default;
KsefOpsTest::~KsefOpsTest() = default;

void KsefOpsTest::SetUp()
{
    DbTest::SetUp();
    // A fatal assertion inside the base SetUp only returns from that function, so this check stops
    // the fixture from building on a broken database.
    if (HasFatalFailure()) return;
    LoadUpgradedSchema();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_tmp.isValid());
    // KSeF state is released here and again in TearDown, so no session or wait setting passes from
    // one test to the next.
    KsefReleaseState();
    // The program's own count of the service's limits goes with the stand-in's
    // limits, which stay off unless a test turns them on.
    KsefState().Waits.LimitTimeScale = 0;
    // CurrentPodmiotId and OperatorId are not saved; TearDown sets both back to 0. Only the rights
    // level is saved for restoring.
    CurrentPodmiotId = 0;
    OperatorId = 3;
    m_savedRights = OperatorRightsLevel;
    OperatorRightsLevel = 0;
    m_savedPrivate = PrivateFolder;
    m_savedExport = ExportFolder;
    m_savedStart = KsefStartDate;
    // qgetenv gives a null array when the variable is unset; TearDown uses isNull to choose
    // between unsetting and restoring it.
    m_savedBaseUrl = qgetenv("ORLIX_KSEF_BASE_URL");
    QDir(m_tmp.path()).mkpath(QStringLiteral("priv"));
    PrivateFolder = m_tmp.filePath(QStringLiteral("priv")) + QLatin1Char('/');
    // The suite's name too: two suites of one test name run side by side
    // under ctest and must not clear each other's files.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // For example, suite KsefPaczkaNieaktualna and test NothingChanged give
    // ksef-ops/KsefPaczkaNieaktualna/NothingChanged.
    m_out = TestOutputDir(QStringLiteral("ksef-ops/") + QString::fromUtf8(test->test_suite_name()) +
                          QLatin1Char('/') + QString::fromUtf8(test->name()));
    // Files from an earlier run are removed first, so the folder holds only this run's exchange;
    // mkpath then creates it again.
    QDir(m_out).removeRecursively();
    QDir().mkpath(m_out);
    // The trailing separator lets tests append bare file names, as in Out() + "reczna_1.zip".
    m_out += QLatin1Char('/');
    ExportFolder = m_out;
    // Never today's rule: the tests choose the day KSeF 2.0 started.
    KsefStartDate = QStringLiteral("2026-02-01");
    // Data points at the fixture-owned TData for the test's length; TearDown resets the object and
    // then clears the pointer.
    m_data = std::make_unique<TData>();
    Data = m_data.get();
    // Saved before any test replaces the operations' message callback, and restored in TearDown.
    m_savedOperator = KsefOperator();
    // Every shown message is answered with mrOk so no dialog waits for input; ClearRecorded
    // empties the list that Texts reads.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TMD::ClearRecorded();

    const std::pair<const char*, const char*> seller[] = {{"U_NIP", "999-999-99-99"},
                                                          {"U_Nazwa1", "Orlix Net"},
                                                          {"U_Nazwa2", "Sp. z o.o."},
                                                          {"U_Ulica", "ul. Polna"},
                                                          {"U_NrDomu", "1"},
                                                          {"U_KodPocztowy", "00-001"},
                                                          {"U_Miejscowosc", "Warszawa"},
                                                          {"U_NrKonta", "11 1020 3040 0000 0102 0304 0506"},
                                                          {"U_NazwaBanku", "Bank Główny"}};
    // The seller's data go into settings under the first argument 0, which is the same key the
    // seller account test later rewrites for U_NrKonta.
    for (const auto& [key, value] : seller)
        WriteIniString(0, QString::fromLatin1(key), QString::fromUtf8(value));
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty set P_INDEX=2, P_SKROT=:p1, P_NAZWA1=:p2, P_NAZWA2=:p3, "
                       "P_NIP=:p4, P_ULICA=:p5, P_NRDOMU=:p6, P_KODPOCZTOWY=:p7, P_MIEJSCOWOSC=:p8, "
                       "P_CZYAKTYWNY=1"),
        {QStringLiteral("ABC"), QStringLiteral("ABC Światłowody"), QStringLiteral("Sp. j."),
         QString::fromLatin1(kNip2), QStringLiteral("ul. Leśna"), QStringLiteral("7"),
         QStringLiteral("30-001"), QStringLiteral("Kraków")});

    m_pki = std::make_unique<TTestPki>(m_tmp.path());
    // The CA must exist before IssueSeal, since every seal is issued by it.
    m_pki->MakeCa();
    m_online = IssueSeal(QStringLiteral("pieczec"), QString::fromLatin1(kNip1), QStringLiteral("rsa"));
    m_offline = IssueSeal(QStringLiteral("offline"), QString::fromLatin1(kNip1), QStringLiteral("rsa"), true);
    // Stored through StorePair, so a failed store fails the test at SetUp.
    StorePair(true, m_online);
    StorePair(false, m_offline);
    m_stub.Start(m_tmp.path(), m_pki->CaCrt());
    m_stub.Config(QJsonObject{{QStringLiteral("permittedNips"), QJsonArray{QString::fromLatin1(kNip2)}}});
    qputenv("ORLIX_KSEF_BASE_URL", m_stub.BaseUrl().toUtf8());
}

void KsefOpsTest::TearDown()
{
    KsefReleaseState();
    KsefOperator() = m_savedOperator;
    m_stub.Stop();
    if (m_savedBaseUrl.isNull())
        qunsetenv("ORLIX_KSEF_BASE_URL");
    else
        qputenv("ORLIX_KSEF_BASE_URL", m_savedBaseUrl);
    TMD::ClearTestHook();
    m_data.reset();
    Data = nullptr;
    PrivateFolder = m_savedPrivate;
    ExportFolder = m_savedExport;
    KsefStartDate = m_savedStart;
    CurrentPodmiotId = 0;
    OperatorId = 0;
    OperatorRightsLevel = m_savedRights;
    // The base TearDown runs last, after every global has been put back.
    DbTest::TearDown();
}

TTestCert KsefOpsTest::IssueSeal(const QString& name, const QString& nip, const QString& keyType,
                                 bool offline, const QString& serialHex)
{
    // The NIP goes into organizationIdentifier, for example kNip1 gives VATPL-9999999999. An
    // offline seal gets nonRepudiation key usage and an online one gets digitalSignature.
    return m_pki->Issue(
        name, QStringLiteral("/C=PL/O=Orlix Net/organizationIdentifier=VATPL-%1/CN=Orlix Net").arg(nip),
        keyType, QString::fromUtf8(kPassword), true, serialHex,
        offline ? QStringLiteral("nonRepudiation") : QStringLiteral("digitalSignature"));
}

void KsefOpsTest::StorePair(bool online, const TTestCert& cert)
{
    // ASSERT here only returns from StorePair; a caller outside SetUp carries on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(StoreKsefCertificatePair(online, cert));
}

void KsefOpsTest::OpenClient(int company)
{
    QString text;
    KsefInit(1, company, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Wersja: "))) << text.toStdString();
    // The same text is reused; KsefOpenSession's report replaces what KsefInit gave.
    KsefOpenSession(text);
    // Matches a stamp such as 2026-02-01 12:00:00.
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    // Anchored at both ends, so the report must be exactly three CRLF-separated lines: the session
    // number and the two token expiries.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^Nr sesji: \\S+\r\nRefreshToken\\.ValidUntil: ") + stamp +
                                   QStringLiteral("\r\nAccessToken\\.ValidUntil: ") + stamp +
                                   QLatin1Char('$'))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

int KsefOpsTest::insert(const QString& table, const std::vector<std::pair<QString, TArg>>& cols)
{
    QStringList names, marks;
    TArgs args;
    for (const auto& [name, value] : cols) {
        names << name;
        // The mark is built before the value is appended, so the first column gets :p1. For
        // example, columns {A,B} give "insert into T (A,B) values (:p1,:p2)".
        marks << QStringLiteral(":p%1").arg(marks.size() + 1);
        args.push_back(value);
    }
    S()->ExecQuery(
        QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(',')), args);
    // The id is read straight after the insert and passed to NotePlantedRow.
    const int id = int(S()->LastInsertId());
    NotePlantedRow(S(), table, names, id);
    return id;
}

int KsefOpsTest::AddUser(int clientNumber, int company)
{
    return insert(QStringLiteral("Userdb"),
                  {{QStringLiteral("U_NRKLIENTA"), clientNumber},
                   {QStringLiteral("U_PODMIOT"), company},
                   {QStringLiteral("U_NAZWISKO"), QStringLiteral("Abonent %1").arg(clientNumber)}});
}

int KsefOpsTest::AddFv(int company, const QString& number, const QString& issueDate)
{
    // The client number is 1000 plus the current Userdb row count, so two existing rows give 1002.
    // It stays distinct while rows are only added.
    const int user = AddUser(1000 + Int(QStringLiteral("select count(*) from Userdb")), company);
    // FV_NUMER is always 1; invoices differ by FV_NUMERTXT. The totals are 100.00 net plus 23.00
    // VAT, giving 123.00 gross.
    const int fv =
        insert(QStringLiteral("Fv"), {{QStringLiteral("FV_INDEXUSER"), user},
                                      {QStringLiteral("FV_NUMER"), 1},
                                      {QStringLiteral("FV_NUMERTXT"), number},
                                      {QStringLiteral("FV_PODMIOT"), company},
                                      {QStringLiteral("FV_DATAWYSTAWIENIA"), issueDate},
                                      {QStringLiteral("FV_DATAPLATNOSCI"), issueDate},
                                      {QStringLiteral("FV_FORMAPLATNOSCI"), QStringLiteral("przelew")},
                                      {QStringLiteral("FV_NAZWISKO"), QStringLiteral("Firma Odbiorca")},
                                      {QStringLiteral("FV_NIP"), QString::fromLatin1(kBuyerNip)},
                                      {QStringLiteral("FV_ADR_ULICA"), QStringLiteral("ul. Długa")},
                                      {QStringLiteral("FV_ADR_NRDOMU"), QStringLiteral("5")},
                                      {QStringLiteral("FV_ADR_KOD"), QStringLiteral("00-950")},
                                      {QStringLiteral("FV_ADR_MIEJSCOWOSC"), QStringLiteral("Warszawa")},
                                      {QStringLiteral("FV_SUMANETTO_A"), QStringLiteral("100.00")},
                                      {QStringLiteral("FV_SUMAVAT_A"), QStringLiteral("23.00")},
                                      {QStringLiteral("FV_SUMABRUTTO"), QStringLiteral("123.00")},
                                      {QStringLiteral("FV_KWOTADOZAPLATY"), QStringLiteral("123.00")},
                                      {QStringLiteral("FV_KWOTADOROZLICZENIA"), QStringLiteral("123.00")}});
    // This single line matches the header totals: 1 × 100.00 net at 23% gives 123.00 gross.
    insert(QStringLiteral("FvPozycje"),
           {{QStringLiteral("FVP_INDEXFAKTURA"), fv},
            {QStringLiteral("FVP_NAZWAUSLUGI"), QStringLiteral("Abonament internetowy")},
            {QStringLiteral("FVP_JEDNMIARY"), QStringLiteral("mies.")},
            {QStringLiteral("FVP_ILOSC"), QStringLiteral("1")},
            {QStringLiteral("FVP_CENANETTO"), QStringLiteral("100.00")},
            {QStringLiteral("FVP_WARTOSCNETTO"), QStringLiteral("100.00")},
            {QStringLiteral("FVP_WARTOSCBRUTTO"), QStringLiteral("123.00")},
            {QStringLiteral("FVP_STAWKAVAT_TXT"), QStringLiteral("23%")}});
    return fv;
}

int KsefOpsTest::AddFvk(int fv, const QString& number, bool buyerData)
{
    // The subscriber and the company are taken from the corrected invoice, so the correction
    // belongs to the same ones.
    const int user = Int(QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {fv});
    const int company = Int(QStringLiteral("select FV_PODMIOT from Fv where FV_INDEX=:p1"), {fv});
    std::vector<std::pair<QString, TArg>> cols = {
        {QStringLiteral("FVK_INDEXUSER"), user},
        {QStringLiteral("FVK_NUMER"), 1},
        {QStringLiteral("FVK_NUMERTXT"), number},
        {QStringLiteral("FVK_PODMIOT"), company},
        {QStringLiteral("FVK_INDEXKORYGOWANEJ"), fv},
        {QStringLiteral("FVK_DATAWYSTAWIENIA"), QStringLiteral("2026-03-10")},
        {QStringLiteral("FVK_DATAPLATNOSCI"), QStringLiteral("2026-03-24")},
        {QStringLiteral("FVK_FORMAPLATNOSCI"), QStringLiteral("przelew")},
        {QStringLiteral("FVK_NAZWISKO"), QStringLiteral("Firma Odbiorca")},
        {QStringLiteral("FVK_NIP"), QString::fromLatin1(kBuyerNip)},
        {QStringLiteral("FVK_ADR_ULICA"), QStringLiteral("ul. Długa")},
        {QStringLiteral("FVK_ADR_NRDOMU"), QStringLiteral("5")},
        {QStringLiteral("FVK_ADR_KOD"), QStringLiteral("00-950")},
        {QStringLiteral("FVK_ADR_MIEJSCOWOSC"), QStringLiteral("Warszawa")}};
    // A buyer's data correction gets the flag, a reason and a zero gross total, and no line rows.
    if (buyerData) {
        cols.push_back({QStringLiteral("FVK_CZYKORDANYCHNABYWCY"), 1});
        cols.push_back({QStringLiteral("FVK_POWODKOREKTY"), QStringLiteral("Korekta danych nabywcy")});
        cols.push_back({QStringLiteral("FVK_SUMABRUTTO"), QStringLiteral("0.00")});
        return insert(QStringLiteral("Fvk"), cols);
    }
    // Quantity 1.000 becomes 0.500, so net falls 100.00 to 50.00. That gives -50.00 net, -11.50
    // VAT at 23% and -61.50 gross.
    cols.push_back({QStringLiteral("FVK_POWODKOREKTY"), QStringLiteral("Pomyłka w ilości")});
    cols.push_back({QStringLiteral("FVK_SUMANETTO_A"), QStringLiteral("-50.00")});
    cols.push_back({QStringLiteral("FVK_SUMAVAT_A"), QStringLiteral("-11.50")});
    cols.push_back({QStringLiteral("FVK_SUMABRUTTO"), QStringLiteral("-61.50")});
    cols.push_back({QStringLiteral("FVK_KWOTADOZAPLATY"), QStringLiteral("-61.50")});
    cols.push_back({QStringLiteral("FVK_KWOTADOROZLICZENIA"), QStringLiteral("-61.50")});
    const int k = insert(QStringLiteral("Fvk"), cols);
    // Each _PO column holds the value after correction beside the one before it.
    insert(QStringLiteral("FvkPozycje"),
           {{QStringLiteral("FVKP_INDEXFAKTURA"), k},
            {QStringLiteral("FVKP_NAZWAUSLUGI"), QStringLiteral("Abonament internetowy")},
            {QStringLiteral("FVKP_NAZWAUSLUGI_PO"), QStringLiteral("Abonament internetowy")},
            {QStringLiteral("FVKP_JEDNMIARY"), QStringLiteral("mies.")},
            {QStringLiteral("FVKP_JEDNMIARY_PO"), QStringLiteral("mies.")},
            {QStringLiteral("FVKP_ILOSC"), QStringLiteral("1.000")},
            {QStringLiteral("FVKP_ILOSC_PO"), QStringLiteral("0.500")},
            {QStringLiteral("FVKP_CENANETTO"), QStringLiteral("100.00")},
            {QStringLiteral("FVKP_CENANETTO_PO"), QStringLiteral("100.00")},
            {QStringLiteral("FVKP_CENABRUTTO"), QStringLiteral("123.00")},
            {QStringLiteral("FVKP_CENABRUTTO_PO"), QStringLiteral("123.00")},
            {QStringLiteral("FVKP_WARTOSCNETTO"), QStringLiteral("100.00")},
            {QStringLiteral("FVKP_WARTOSCNETTO_PO"), QStringLiteral("50.00")},
            {QStringLiteral("FVKP_STAWKAVAT_TXT"), QStringLiteral("23%")},
            {QStringLiteral("FVKP_STAWKAVAT_TXT_PO"), QStringLiteral("23%")}});
    return k;
}

QStringList KsefOpsTest::Texts() const
{
    QStringList out;
    // The texts come back in the order the hook recorded them.
    for (const TMD::Shown& s : TMD::Recorded())
        out << s.text;
    return out;
}

QString KsefOpsTest::Text(const QString& sql, const TArgs& args) const
{
    // Reads the first value of the query on the test's session S().
    return S()->GetQueryValueAsString(sql, args);
}

int KsefOpsTest::Int(const QString& sql, const TArgs& args) const
{
    return S()->GetQueryValueAsInteger(sql, args);
}
