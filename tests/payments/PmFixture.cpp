#include "tests/payments/PmFixture.h"

#include "tests/support/LedgerCheck.h"

#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <QFile>

Amount4 Zl(const char* text)
{
    Amount4 a;
    if (!Amount4::tryParse(QString::fromLatin1(text), a)) ADD_FAILURE() << "not an amount: " << text;
    return a;
}

void PmTest::SetUp()
{
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetProgramFolder(QStringLiteral(ORLIX_BIN_DIR));
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbcIni));
    LoadUpgradedSchema();
    if (HasFatalFailure()) return;
    OperatorId = 1;
    CurrentPodmiotId = 0;
    SetVatRateTexts(QDate::currentDate());
    m_dir = std::make_unique<QTemporaryDir>();
    PrivateFolder = m_dir->filePath(QStringLiteral("priv")) + QLatin1Char('/');
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
    TMD::ClearRecorded();
    TMD::SetTestHook([](const TMD::Shown&) { return 0; });
}

void PmTest::TearDown()
{
    TMD::ClearTestHook();
    if (GlobalSession()) GlobalSession()->RollbackOpenTransaction();
    PrivateFolder.clear();
    RestoreOdbcIni(m_savedOdbcIni);
    DbTest::TearDown();
}

int PmTest::AddUser(int customer, const QString& account1, const QString& account2, bool active, int podmiot)
{
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_PODMIOT, U_NRRACHUNKU1, "
                       "U_NRRACHUNKU2, U_DATAAKTYWACJI, U_DATADEAKTYWACJI, U_DATAWYKLUCZENIAZBLOKAD, "
                       "U_MAXZALEGLOSC) values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, NULL)"),
        {customer, QStringLiteral("Kowalski"), QStringLiteral("Jan"), podmiot, account1, account2,
         QStringLiteral("2020-01-01"), active ? QStringLiteral("0000-00-00") : QStringLiteral("2021-01-01"),
         QStringLiteral("0000-00-00")});
    return int(S()->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
}

void PmTest::DeleteUserUncommitted(TDedicatedSession* other, int user)
{
    other->OpenQuery(QStringLiteral("select (1) from Userdb where U_INDEX=:p1 for update"), {user});
    other->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=0 where PM_INDEXUSER=:p1 and "
                                    "PM_DATAKSIEGOWANIA='0000-00-00'"),
                     {user});
    other->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {user});
}

int PmTest::AddInvoice(int user, Amount4 gross, const QDate& due)
{
    S()->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
                       "FV_SUMABRUTTO, FV_KWOTAWPLACONA, FV_KWOTADOZAPLATY, FV_KWOTAROZLICZONA, "
                       "FV_KWOTADOROZLICZENIA, FV_PODMIOT) values (:p1, :p2, :p3, :p4, :p5, 0, :p6, 0, "
                       ":p7, 1)"),
        {user, QStringLiteral("FV/%1").arg(due.toString(Qt::ISODate)), due.addDays(-14).toString(Qt::ISODate),
         due.toString(Qt::ISODate), gross, gross, gross});
    PlantedMoneyOf(user);
    return int(S()->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
}

QString PmTest::WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

TPmImportResult PmTest::Import(const QString& path, const QString& format, bool removeForeign)
{
    TPmImportRequest rq;
    rq.path = path;
    rq.format = format;
    rq.removeForeignPrefix = removeForeign;
    rq.operatorTalk = MessageBoxCallbacks();
    return ImportStatementFile(rq);
}

int PmTest::Int(const QString& sql, const TArgs& args) const
{
    return S()->GetQueryValueAsInteger(sql, args);
}

QString PmTest::Text(const QString& sql, const TArgs& args) const
{
    return S()->GetQueryValueAsString(sql, args);
}

Amount4 PmTest::Money(const QString& sql, const TArgs& args) const
{
    auto q = S()->OpenQuery(sql, args);
    return q->IsEmpty() ? Amount4{} : q->Fields(0)->AsCurrency();
}

QStringList PmTest::Shown() const
{
    QStringList out;
    for (const TMD::Shown& s : TMD::Recorded())
        out.append(s.text);
    return out;
}

const std::vector<TPmStatementFixture>& PmStatementFixtures()
{
    static const std::vector<TPmStatementFixture> fixtures = {
        {"Alior Bank", "alior_bank.txt"},
        {"Alior Bank (2)", "alior_bank_2.txt"},
        {"Alior Bank (3)", "alior_bank_3.txt"},
        {"Alior Bank (4)", "alior_bank_4.txt"},
        {"Alior Bank (5)", "alior_bank_5.txt"},
        {"Bank Pekao", "bank_pekao.txt"},
        {"Bank Pocztowy", "bank_pocztowy.txt"},
        {"Bank Pocztowy (2)", "bank_pocztowy_2.txt"},
        {"BGŻ", "bgz.txt"},
        {"BGŻ (2)", "bgz_2.txt"},
        {"BGŻ (3)", "bgz_3.txt"},
        {"BPH", "bph.txt"},
        {"BPS", "bps.txt"},
        {"BRE Bank", "bre_bank.txt"},
        {"BS", "bs.txt"},
        {"BS (10)", "bs_10.txt"},
        {"BS (11)", "bs_11.txt"},
        {"BS (12)", "bs_12.txt"},
        {"BS (13)", "bs_13.txt"},
        {"BS (14)", "bs_14.txt"},
        {"BS (15)", "bs_15.txt"},
        {"BS (2)", "bs_2.txt"},
        {"BS (3)", "bs_3.txt"},
        {"BS (4)", "bs_4.txt"},
        {"BS (5)", "bs_5.txt"},
        {"BS (6)", "bs_6.txt"},
        {"BS (7)", "bs_7.txt"},
        {"BS (8)", "bs_8.txt"},
        {"BS (9)", "bs_9.txt"},
        {"BZWBK", "bzwbk.txt"},
        {"BZWBK (2)", "bzwbk_2.txt"},
        {"BZWBK (3)", "bzwbk_3.txt"},
        {"BZWBK (4)", "bzwbk_4.txt"},
        {"BZWBK (5)", "bzwbk_5.txt"},
        {"BZWBK (6)", "bzwbk_6.txt"},
        {"Deutsche Bank", "deutsche_bank.txt"},
        {"Fortis Bank", "fortis_bank.txt"},
        {"Getin Bank", "getin_bank.txt"},
        {"ING", "ing.txt"},
        {"ING (2)", "ing_2.txt"},
        {"ING (3)", "ing_3.txt"},
        {"ING (4)", "ing_4.txt"},
        {"Kredyt Bank", "kredyt_bank.txt"},
        {"Kredyt Bank (2)", "kredyt_bank_2.txt"},
        {"mBank", "mbank.txt"},
        {"Millenium (csv)", "millenium_csv.txt"},
        {"Millenium (S3)", "millenium_s3.txt"},
        {"Millenium (S4)", "millenium_s4.txt"},
        {"PBS Bank", "pbs_bank.txt"},
        {"PKO Bank Polski", "pko_bank_polski.txt"},
        {"Raiffeisen", "raiffeisen.txt"},
        {"RAW", "raw.txt"},
    };
    return fixtures;
}
