#include "core/SchemaUpgrade.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaSteps.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/StartupProgress.h"

namespace {

const char* const kInnoDb = " ENGINE = InnoDB COLLATE utf8_polish_ci";
const QString kAutoStamp =
    QStringLiteral("TIMESTAMP NULL default CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP");

void step(TStartupProgress* splash, const QString& text)
{
    if (splash) splash->StepProgress(text);
}

void createTable(const QString& name, const QString& sql, const TArgs& args = {})
{
    if (SchemaTableExists(name)) return;
    SchemaExec(sql, args);
}

// "CREATE TABLE IF NOT EXISTS `name` (columns) ENGINE = InnoDB ..." from a column list.
QString innoDb(const QString& name, const QString& columns)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (%2)").arg(name, columns) + QLatin1String(kInnoDb);
}

// The address-register script writes this mark as its last statement: a run
// cut short (the program or its client killed) is run again to its end at the
// next upgrade, its tables being made only where missing.
bool terytScriptMarked()
{
    return SchemaTableExists(QStringLiteral("ulic")) && SchemaTableExists(QStringLiteral("wmrodz")) &&
           !GlobalSession()->IsQueryEmpty(
               QStringLiteral("select 1 from INI where I_FILENAME=:p1 and I_OPERATOR=0 and I_SECTION=:p2 and "
                              "I_IDENT=:p3"),
               {QStringLiteral("app"), QStringLiteral("Var"), QStringLiteral("StrukturaTerytUtworzona")});
}

// What the running upgrade could not do; the version is stamped only without it.
QStringList g_leftUndone;

void createTeryt()
{
    if (terytScriptMarked()) return;
    // The script ships with the program; there is no download server to fetch it from.
    const QString script = ProgramFolder() + QStringLiteral("TerytStruktura.sql");
    SchemaStatementLog().append(QStringLiteral("-- ") + script);
    QString message;
    const int result = ImportSqlFile(script, nullptr, &message);
    if (result == 0 && terytScriptMarked()) return;
    // Without the register the address lists stay empty; the version stays
    // unstamped, so the next start runs the script again.
    const QString text =
        QStringLiteral("Nie udało się utworzyć tabel rejestru adresów TERYT (%1): %2").arg(script, message);
    SchemaStatementLog().append(QStringLiteral("-- ") + text);
    LogEvent(text);
    g_leftUndone << text;
}

// The tables later versions added, in their first form; the column groups
// bring them up to date afterwards.
void createUpgradeTables()
{
    createTable(QStringLiteral("UserdbAdd"),
                innoDb(QStringLiteral("UserdbAdd"),
                       QStringLiteral(
                           "`UADD_INDEX` INT NOT NULL AUTO_INCREMENT, `UADD_INDEXUSER` INT NOT NULL, "
                           "`vU_DataOstatniejWplaty` VARCHAR(10) NOT NULL, `U_GrNazwaAll` VARCHAR(255) NOT "
                           "NULL, `UADD_DATAMODYFIKACJI` %1, PRIMARY KEY (`UADD_INDEX`), INDEX "
                           "(`UADD_INDEXUSER`)")
                           .arg(kAutoStamp)));
    createTable(QStringLiteral("Stat"),
                innoDb(QStringLiteral("Stat"),
                       QStringLiteral("`ST_INDEX` INT NOT NULL AUTO_INCREMENT, `ST_NAZWA` "
                                      "VARCHAR(100) NOT NULL, `ST_WARTOSC` VARCHAR(200) NOT "
                                      "NULL, `ST_DATAMODYFIKACJI` %1, PRIMARY KEY (`ST_INDEX`)")
                           .arg(kAutoStamp)));
    createTable(
        QStringLiteral("MTconf"),
        innoDb(QStringLiteral("MTconf"),
               QStringLiteral("`MC_INDEX` INT NOT NULL AUTO_INCREMENT, `MC_ID` VARCHAR(50) NOT NULL, "
                              "`MC_SEKCJA` VARCHAR(50) NOT NULL, `MC_P1` VARCHAR(255) NOT NULL, PRIMARY KEY "
                              "(`MC_INDEX`), INDEX (`MC_P1`)")));
    createTable(QStringLiteral("Oplaty_hist"),
                innoDb(QStringLiteral("Oplaty_hist"),
                       QStringLiteral(
                           "`O_INDEX` INT NOT NULL AUTO_INCREMENT, `O_INDEXOLD` INT NOT NULL, `O_NUMER` INT "
                           "NOT NULL, `O_NUMERTXT` VARCHAR(100) NOT NULL, `O_INDEXUSER` INT NOT NULL, "
                           "`O_UWAGI` VARCHAR(250) NOT NULL, `O_FORMAPLATNOSCI` VARCHAR(50) NOT NULL, "
                           "`O_INDEX_PM` INT NOT NULL, `O_KWOTA` DECIMAL(16,2) NOT NULL default 0, "
                           "`O_DATAWPLATY` DATE NOT NULL, `O_DATADODANIA` DATE NOT NULL, `O_OPERATORID` INT "
                           "NOT NULL, `O_AKCJA` VARCHAR(1) NOT NULL, `O_DATAMODYFIKACJI` %1, PRIMARY KEY "
                           "(`O_INDEX`), INDEX (`O_INDEXUSER`), INDEX (`O_DATAWPLATY`), INDEX "
                           "(`O_INDEXOLD`)")
                           .arg(kAutoStamp)));
    createTable(
        QStringLiteral("Multiszablon"),
        innoDb(QStringLiteral("Multiszablon"),
               QStringLiteral("`MS_INDEX` INT NOT NULL AUTO_INCREMENT, `MS_NAZWA` VARCHAR(255) NOT NULL, "
                              "`MS_OPERATORID` INT NOT NULL, `MS_DATAMODYFIKACJI` %1, PRIMARY KEY "
                              "(`MS_INDEX`), INDEX (`MS_NAZWA`)")
                   .arg(kAutoStamp)));
    createTable(QStringLiteral("MultiszablonPozycje"),
                innoDb(QStringLiteral("MultiszablonPozycje"),
                       QStringLiteral(
                           "`MSP_INDEX` INT NOT NULL AUTO_INCREMENT, `MSP_RODZAJPOZ` VARCHAR(50) NOT NULL, "
                           "`MSP_ILOSC` INT NOT NULL default 0, `MSP_INDEXSZABLONU` INT NOT NULL, "
                           "`MSP_INDEXPOZ` INT NOT NULL, `MSP_OPERATORID` INT NOT NULL, "
                           "`MSP_DATAMODYFIKACJI` %1, PRIMARY KEY (`MSP_INDEX`), INDEX "
                           "(`MSP_INDEXSZABLONU`)")
                           .arg(kAutoStamp)));
    createTable(QStringLiteral("HazardDomeny"),
                innoDb(QStringLiteral("HazardDomeny"),
                       QStringLiteral(
                           "`HD_INDEX` INT NOT NULL AUTO_INCREMENT, `HD_ADRESDOMENY` VARCHAR(255) NOT NULL, "
                           "`HD_DATAWPISU` DATETIME NOT NULL, `HD_DATAMODYFIKACJI` %1, PRIMARY KEY "
                           "(`HD_INDEX`), INDEX (`HD_ADRESDOMENY`)")
                           .arg(kAutoStamp)));
    createTable(QStringLiteral("Nota"),
                innoDb(QStringLiteral("Nota"),
                       QStringLiteral(
                           "`NO_INDEX` INT NOT NULL AUTO_INCREMENT, `NO_INDEXUSER` INT NOT NULL, "
                           "`NO_DATAWYSTAWIENIA` DATE NOT NULL, `NO_OPROCENTOWANIE` DECIMAL(16,2) NOT NULL "
                           "default 0, `NO_WYSTAWIL` VARCHAR(50) NOT NULL, `NO_DATAPLATNOSCI` DATE NOT NULL, "
                           "`NO_OPERATORID` INT NOT NULL, `NO_FORMAPLATNOSCI` VARCHAR(50) NOT NULL, "
                           "`NO_UWAGI` VARCHAR(250) NOT NULL, `NO_KWOTADOZAPLATY` DECIMAL(16,2) NOT NULL "
                           "default 0, `NO_KWOTAWPLACONA` DECIMAL(16,2) NOT NULL default 0, `NO_WYSLANA` "
                           "INT NOT NULL, `NO_NUMER` INT NOT NULL, `NO_NUMERTXT` VARCHAR(50) NOT NULL, "
                           "`NO_DATAMODYFIKACJI` %1, PRIMARY KEY (`NO_INDEX`), INDEX (`NO_INDEXUSER`), "
                           "INDEX (`NO_DATAWYSTAWIENIA`)")
                           .arg(kAutoStamp)));
    createTable(
        QStringLiteral("NotaPozycje"),
        innoDb(QStringLiteral("NotaPozycje"),
               QStringLiteral("`NOP_INDEX` INT NOT NULL AUTO_INCREMENT, `NOP_INDEXNOTA` INT NOT NULL, "
                              "`NOP_INDEXDOC` INT NOT NULL, `NOP_KWOTAROZLICZONA` DECIMAL(16,2) NOT NULL "
                              "default 0, `NOP_KWOTAODSETEK` DECIMAL(16,2) NOT NULL default 0, "
                              "`NOP_SPOZNIENIE` INT NOT NULL, `NOP_DATAPLATNOSCI` DATE NOT NULL, "
                              "`NOP_DATAROZLICZENIA` DATE NOT NULL, `NOP_NUMERDOCTXT` VARCHAR(100) NOT NULL, "
                              "`NOP_DATAMODYFIKACJI` %1, PRIMARY KEY (`NOP_INDEX`), INDEX (`NOP_INDEXNOTA`), "
                              "INDEX (`NOP_INDEXDOC`)")
                   .arg(kAutoStamp)));
    createTable(
        QStringLiteral("Podmioty"),
        innoDb(
            QStringLiteral("Podmioty"),
            QStringLiteral(
                "`P_INDEX` INT NOT NULL AUTO_INCREMENT, `P_SKROT` VARCHAR(3) NOT NULL, `P_NAZWA1` "
                "VARCHAR(255) NOT "
                "NULL, `P_NAZWA2` VARCHAR(255) NOT NULL, `P_ULICA` VARCHAR(100) NOT NULL, `P_NRDOMU` "
                "VARCHAR(50) NOT "
                "NULL, `P_NRLOKALU` VARCHAR(50) NOT NULL, `P_KODPOCZTOWY` VARCHAR(6) NOT NULL, "
                "`P_MIEJSCOWOSC` "
                "VARCHAR(100) NOT NULL, `P_POCZTA` VARCHAR(100) NOT NULL, `P_NIP` VARCHAR(50) NOT NULL, "
                "`P_REGON` "
                "VARCHAR(50) NOT NULL, `P_KODUS` VARCHAR(50) NOT NULL, `P_TELEFONEMAIL` VARCHAR(255) NOT "
                "NULL, "
                "`P_WWW` VARCHAR(255) NOT NULL, `P_IBOKWWW` VARCHAR(255) NOT NULL, `P_WOJEWODZTWO` "
                "VARCHAR(50) NOT "
                "NULL, `P_POWIAT` VARCHAR(50) NOT NULL, `P_GMINA` VARCHAR(50) NOT NULL, `P_SYMBOL` "
                "VARCHAR(3) NOT "
                "NULL, `P_EMAILJPK` VARCHAR(50) NOT NULL, `P_BANK` VARCHAR(150) NOT NULL, `P_NRKONTA` "
                "VARCHAR(50) "
                "NOT NULL, `P_BANKSUBKONTA` VARCHAR(150) NOT NULL, `P_SUBNUMERBANKU` VARCHAR(50) NOT NULL, "
                "`P_SUBNUMERKLIENTA` VARCHAR(50) NOT NULL, `P_SUBPREFIX` VARCHAR(50) NOT NULL, `P_NAZWASKR1` "
                "VARCHAR(50) NOT NULL, `P_NAZWASKR2` VARCHAR(50) NOT NULL, `P_CZYAKTYWNY` INT NOT NULL, "
                "`P_OPERATORID` INT NOT NULL, `P_DATAMODYFIKACJI` %1, PRIMARY KEY (`P_INDEX`), INDEX "
                "(`P_SKROT`)")
                .arg(kAutoStamp)));
    createTable(
        QStringLiteral("PaDodane"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS `PaDodane`(PA_INDEX INT NOT NULL AUTO_INCREMENT , PA_TERC INT NOT "
            "NULL, "
            "PA_RODZAJZASIEGU INT NOT NULL, PA_SIMC INT NOT NULL, PA_NR_PORZADKOWY VARCHAR(32) NOT NULL, "
            "PA_ULIC INT NOT NULL, PA_SZEROKOSC_GEO DECIMAL(8,6) NOT NULL, PA_PODMIOT INT NOT NULL, "
            "PA_DLUGOSC_GEO DECIMAL(8,6) NOT NULL, PA_MEDIUM VARCHAR(30) NOT NULL, PA_TECHNOLOGIA "
            "VARCHAR(30) "
            "NOT NULL, PA_IDZASIEGU VARCHAR(100) NOT NULL, PA_RODZAJUSLUGI_H INT NOT NULL, PA_RODZAJUSLUGI_D "
            "INT NOT NULL, PA_UPLINK INT NOT NULL, PA_DOWNLINK INT NOT NULL, PA_OPERATORID INT NOT NULL "
            ",PA_DATAMODYFIKACJI TIMESTAMP NULL default CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,  "
            "PRIMARY KEY (PA_INDEX), INDEX (PA_TERC), INDEX (PA_SIMC), INDEX (PA_ULIC), INDEX (PA_PODMIOT), "
            "INDEX (PA_MEDIUM), INDEX (PA_RODZAJUSLUGI_H), INDEX (PA_RODZAJUSLUGI_D), INDEX "
            "(PA_TECHNOLOGIA), "
            "INDEX (PA_RODZAJZASIEGU), INDEX (PA_IDZASIEGU)) ENGINE = InnoDB COLLATE utf8_polish_ci"));
    createTable(
        QStringLiteral("pa"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS  `pa` (`id` int(11) NOT NULL, `terc` int(11) NOT NULL, `simc` "
            "int(11) "
            "NOT NULL, `ulic` int(11) NOT NULL, `nr_porzadkowy` varchar(20) COLLATE utf8_polish_ci NOT NULL, "
            " "
            "`szerokosc_geo` decimal(17,15) NOT NULL, `dlugosc_geo` decimal(17,15) NOT NULL, `woj_txt` "
            "varchar(2) NOT NULL, PRIMARY KEY (`id`), KEY `simc` (`simc`), KEY `ulic` (`ulic`), KEY `terc` "
            "(`terc`), KEY `nr_porzadkowy` (`nr_porzadkowy`), KEY `woj_txt` (`woj_txt`)  ) ENGINE=MyISAM "
            "DEFAULT CHARSET=utf8 COLLATE=utf8_polish_ci; "));
    createTeryt();
    // Without the register its list cannot be made; what failed is already
    // in the upgrade's account of what it left undone.
    if (SchemaTableExists(QStringLiteral("terc")))
        createTable(
            QStringLiteral("pa_woj"),
            QStringLiteral(
                "create table pa_woj as select distinct concat(nazwa,:p1, woj, :p2) as woj_nazwa from "
                "terc where length(pow)=0 and (select distinct terc from pa where lpad(terc, 7, :p3) "
                "like concat(woj, :p4) limit 1 )> 0 "),
            {QStringLiteral(" ("), QStringLiteral(")"), QStringLiteral("0"), QStringLiteral("_____")});
    for (const char* t : {"PaDodaneTauron", "PaDodaneFiberhost", "PaDodaneNexera"}) {
        const QString name = QString::fromLatin1(t);
        createTable(name, QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` like PaDodane ").arg(name));
    }
    createTable(
        QStringLiteral("StatSaldo"),
        innoDb(QStringLiteral("StatSaldo"),
               QStringLiteral("`SLD_INDEX` INT NOT NULL AUTO_INCREMENT, `SLD_USERID` INT(11) NOT NULL, "
                              "`SLD_SALDO` DECIMAL(16,2) NOT NULL, `SLD_DATADODANIA` TIMESTAMP NULL default "
                              "CURRENT_TIMESTAMP, PRIMARY KEY (`SLD_INDEX`), KEY (`SLD_USERID`), KEY "
                              "(`SLD_DATADODANIA`)")));
    createTable(
        QStringLiteral("SaldoZO"),
        innoDb(QStringLiteral("SaldoZO"),
               QStringLiteral("`SZO_INDEX` INT NOT NULL AUTO_INCREMENT, `SZO_USERID` INT(11) NOT NULL, "
                              "`SZO_SALDO` DECIMAL(16,2) NOT NULL, `SZO_SALDO1` DECIMAL(16,2) NOT NULL, "
                              "`SZO_SALDO2` DECIMAL(16,2) NOT NULL, `SZO_DATADODANIA` TIMESTAMP NULL default "
                              "CURRENT_TIMESTAMP, PRIMARY KEY (`SZO_INDEX`), KEY (`SZO_USERID`)")));
    for (const char* p : {"FV", "FVK"}) {
        const QString x = QString::fromLatin1(p);
        const QString name = x == QLatin1String("FV") ? QStringLiteral("FvKsef") : QStringLiteral("FvkKsef");
        createTable(name, innoDb(name, QStringLiteral(
                                           "`%1_KSEF_INDEX` INT NOT NULL AUTO_INCREMENT, "
                                           "`%1_KSEF_IDFAKTURY` INT NOT NULL, `%1_KSEF_NRREFSESJI` "
                                           "VARCHAR(100) NOT NULL, `%1_KSEF_NRREFFAKTURY` VARCHAR(100) NOT "
                                           "NULL, `%1_KSEF_STATUS` VARCHAR(100) NOT NULL, `%1_KSEF_NRKSEF` "
                                           "VARCHAR(100) NOT NULL, `%1_KSEF_OPERATORID` INT NOT NULL, "
                                           "`%1_KSEF_DATAMODYFIKACJI` %2, PRIMARY KEY (`%1_KSEF_INDEX`), "
                                           "INDEX (`%1_KSEF_IDFAKTURY`), INDEX (`%1_KSEF_NRKSEF`), INDEX "
                                           "(`%1_KSEF_NRREFSESJI`)")
                                           .arg(x, kAutoStamp)));
    }
    createTable(QStringLiteral("Ksef"),
                innoDb(QStringLiteral("Ksef"),
                       QStringLiteral(
                           "`KSEF_INDEX` INT NOT NULL AUTO_INCREMENT, `KSEF_IDENTYFIKATOR` VARCHAR(100) NOT "
                           "NULL, `KSEF_DANE` LONGTEXT NOT NULL, `KSEF_ILOSC` INT NULL, `KSEF_NRREFSESJI` "
                           "VARCHAR(100) NOT NULL, `KSEF_NRREFFAKTURY` VARCHAR(100) NOT NULL, "
                           "`KSEF_STATUS` VARCHAR(100) NOT NULL, `KSEF_PLIK` VARCHAR(100) NOT NULL, "
                           "`KSEF_NRKSEF` VARCHAR(100) NOT NULL, `KSEF_OPERATORID` INT NOT NULL, "
                           "`KSEF_DATAMODYFIKACJI` %1, PRIMARY KEY (`KSEF_INDEX`), INDEX "
                           "(`KSEF_IDENTYFIKATOR`), INDEX (`KSEF_PLIK`), INDEX (`KSEF_NRREFSESJI`)")
                           .arg(kAutoStamp)));
    createTable(QStringLiteral("FvKsefPobrane"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS `FvKsefPobrane` LIKE Fv"));
    // Where the fetch of received invoices goes on, per company, subject type and environment.
    createTable(
        QStringLiteral("KsefSynchronizacja"),
        innoDb(QStringLiteral("KsefSynchronizacja"),
               QStringLiteral("`KSY_PODMIOT` INT NOT NULL, `KSY_TYP` INT NOT NULL, `KSY_TYPBRAMKI` INT NOT "
                              "NULL, `KSY_OD` VARCHAR(40) NOT NULL, `KSY_DATAMODYFIKACJI` %1, PRIMARY KEY "
                              "(`KSY_PODMIOT`, `KSY_TYP`, `KSY_TYPBRAMKI`)")
                   .arg(kAutoStamp)));
    // The requests sent to KSeF within the last hour, per NIP and class of
    // endpoint (server clock, ms), and until when the service refused the class
    // (KSL_DO): the service's limits, shared by the workstations.
    createTable(
        QStringLiteral("KsefLimity"),
        innoDb(QStringLiteral("KsefLimity"),
               QStringLiteral(
                   "`KSL_INDEX` BIGINT NOT NULL AUTO_INCREMENT, `KSL_NIP` VARCHAR(10) NOT NULL, "
                   "`KSL_KLASA` VARCHAR(40) NOT NULL, `KSL_CZAS` BIGINT NOT NULL, `KSL_DO` BIGINT NOT NULL "
                   "DEFAULT 0, PRIMARY KEY "
                   "(`KSL_INDEX`), KEY (`KSL_NIP`, `KSL_KLASA`, `KSL_CZAS`)")));
    createTable(QStringLiteral("MagazynBlob2"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS `MagazynBlob2` LIKE MagazynBlob"));
    createTable(
        QStringLiteral("OplatyVove"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS  `OplatyVove` (`O_INDEX` int(11) NOT NULL AUTO_INCREMENT, "
                       "`O_INDEXUSER` int(11) NOT NULL, `O_KWOTA` decimal(16,2) NOT NULL DEFAULT 0.00, "
                       "`O_DATAWPLATY` date NOT NULL, `O_OPERATORID` int(11) NOT NULL, `O_DATAMODYFIKACJI` "
                       "timestamp NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
                       "`O_DATADODANIA` date NOT NULL,  PRIMARY KEY (O_INDEX), INDEX (O_INDEXUSER), INDEX "
                       "(O_DATAWPLATY)) ENGINE = InnoDB COLLATE utf8_polish_ci"));
}

// Re-applied at every upgrade after group 59: the column types these two must keep.
void reapplyColumnTypes()
{
    for (const TSchemaStep& s :
         {SchemaChange(QStringLiteral("PaDodaneTauron"), col::PA_IDCPPC,
                       QStringLiteral("VARCHAR(15) NOT NULL"), QStringLiteral("varchar(15)|no|null|")),
          SchemaChange(QStringLiteral("Mac"), col::M_UWAGI, QStringLiteral("VARCHAR(255) NOT NULL"),
                       QStringLiteral("varchar(255)|no|null|"))}) {
        if (SchemaStepHasWork(s)) SchemaExec(s.sql, s.args);
    }
}

void runColumnGroups()
{
    for (const TSchemaGroup& g : SchemaColumnGroups()) {
        RunSchemaGroup(g);
        if (g.number == 59) reapplyColumnTypes();
    }
}

// The customer-portal folder was kept in three parts; it is one path now.
void mergePortalFolder()
{
    const QString k1 = ReadIniString(0, QStringLiteral("vOVE_Kat1"), QString());
    if (k1.isEmpty()) return;
    QString path = k1;
    const QString k2 = ReadIniString(0, QStringLiteral("vOVE_Kat2"), QString());
    if (!k2.isEmpty()) path += QLatin1Char('/') + k2;
    const QString k3 = ReadIniString(0, QStringLiteral("vOVE_Kat3"), QString());
    if (!k3.isEmpty()) path += QLatin1Char('/') + k3;
    WriteIniString(0, QStringLiteral("vOVE_Kat"), path);
    WriteIniString(0, QStringLiteral("vOVE_Kat1"), QString());
    WriteIniString(0, QStringLiteral("vOVE_Kat2"), QString());
    WriteIniString(0, QStringLiteral("vOVE_Kat3"), QString());
}

// The office marks the copies one by one: the row kept takes the marks of
// its copies, or an invoice marked paid on a newer copy would show unpaid and
// be paid again. Paid, booked, cost and the selection hold when any copy has
// them; archived only when every copy is (a copy may have been archived as
// the duplicate it is); the notes are joined. Merge and removal are one
// transaction, so a run cut short joins no note twice.
void uniqueReceivedNumbers()
{
    TDedicatedSession* s = GlobalSession();
    const QString number = col::FV_NRKSEF.Text();
    TTransactionGuard tr(s);
    const int sets = s->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from (select 1 from FvKsefPobrane group by %1 having count(*)>1) d")
            .arg(number));
    QStringList merged, assigned;
    for (const TDbColumn& c :
         {col::FV_KSEF_ZAPLACONA, col::FV_KSEF_ZAKSIEGOWANA, col::FV_KSEF_KOSZTOWA, col::FV_KSEF_ZAZNACZONA})
        merged << QStringLiteral("max(%1) as %1").arg(c.Text());
    merged << QStringLiteral("min(%1) as %1").arg(col::FV_KSEF_ARCHIWALNA.Text());
    // The notes column holds 255 characters: joined notes past it keep their
    // beginning in the row and go whole to the event log, in parts a log line holds.
    auto longNotes = s->OpenQuery(
        QStringLiteral(
            "select %1, group_concat(distinct nullif(trim(%2), :p1) order by FV_INDEX separator :p2) "
            "as notes from FvKsefPobrane group by %1 having count(*)>1 and char_length(notes)>255")
            .arg(number, col::FV_UWAGI.Text()),
        {QString(), QStringLiteral("; ")});
    for (; !longNotes->Eof(); longNotes->Next()) {
        const QString ksef = longNotes->Fields(0)->AsString();
        const QString notes = longNotes->Fields(1)->AsString();
        LogEvent(QStringLiteral("Uwagi powtórzonej faktury KSeF %1 mają po scaleniu %2 znaków: w fakturze "
                                "zostaje 255 pierwszych, całość poniżej")
                     .arg(ksef)
                     .arg(notes.size()));
        constexpr int kPart = 120;
        const int parts = int((notes.size() + kPart - 1) / kPart);
        for (int i = 0; i < parts; ++i)
            LogEvent(QStringLiteral("Uwagi faktury KSeF %1 (%2/%3): %4")
                         .arg(ksef)
                         .arg(i + 1)
                         .arg(parts)
                         .arg(notes.mid(i * kPart, kPart)));
    }
    for (const TDbColumn& c : {col::FV_KSEF_ZAPLACONA, col::FV_KSEF_ZAKSIEGOWANA, col::FV_KSEF_KOSZTOWA,
                               col::FV_KSEF_ZAZNACZONA, col::FV_KSEF_ARCHIWALNA})
        assigned << QStringLiteral("k.%1=d.%1").arg(c.Text());
    s->ExecQuery(
        QStringLiteral(
            "update FvKsefPobrane k join (select min(FV_INDEX) as kept, %1, group_concat(distinct "
            "nullif(trim(%2), :p1) order by FV_INDEX separator :p2) as notes from FvKsefPobrane "
            "group by %3 having count(*)>1) d on k.FV_INDEX=d.kept set %4, k.%2=left(ifnull(d.notes, "
            ":p3), 255)")
            .arg(merged.join(QStringLiteral(", ")), col::FV_UWAGI.Text(), number,
                 assigned.join(QStringLiteral(", "))),
        {QString(), QStringLiteral("; "), QString()});
    const qint64 removed =
        s->ExecQuery(QStringLiteral("delete d from FvKsefPobrane d join FvKsefPobrane k on k.%1=d.%1 and "
                                    "k.FV_INDEX<d.FV_INDEX")
                         .arg(number))
            .RowsAffected;
    tr.commit();
    SchemaStatementLog().append(
        QStringLiteral("-- FvKsefPobrane: usunięto powtórzone faktury: %1").arg(removed));
    if (removed > 0)
        LogEvent(QStringLiteral("Usunięto powtórzone faktury pobrane z KSeF (ten sam numer KSeF): %1; "
                                "scalono oznaczenia i uwagi w %2 fakturach")
                     .arg(removed)
                     .arg(sets));
    SchemaAddUniqueKey(QStringLiteral("FvKsefPobrane"), kReceivedNumberKey, number);
}

// One virtual account and one portal login per subscriber, held by the
// database for every path. Empty values are NULL in the key columns, so any
// number of subscribers may have none. Duplicates an older version let in are
// the office's to sort out (whose transfers go where): they are named in the
// log and the key waits for a later upgrade; the program's own paths refuse
// new duplicates meanwhile.
void uniqueSubscriberIdentities()
{
    const struct
    {
        TDbColumn key;
        const char* index;
        const char* what;
    } keys[] = {{col::U_NRRACHUNKU1_KLUCZ, "UQ_U_NRRACHUNKU1", "rachunek"},
                {col::U_LOGIN_KLUCZ, "UQ_U_LOGIN", "login do portalu"}};
    TDedicatedSession* s = GlobalSession();
    for (const auto& k : keys) {
        const QString index = QString::fromLatin1(k.index);
        if (!SchemaColumnExists(QStringLiteral("Userdb"), k.key))
            for (const TOwnGeneratedColumn& g : OwnGeneratedColumns())
                if (g.column == k.key.Text())
                    SchemaExec(QStringLiteral("ALTER TABLE `Userdb` ADD `%1` varchar(50) AS (%2) PERSISTENT")
                                   .arg(g.column, g.expression));
        // By its kind and column: a plain key of the name is no key of one holder.
        if (SchemaUniqueKeyOn(QStringLiteral("Userdb"), index, k.key.Text())) continue;
        const QStringList duplicates = s->GetQueryValuesAsList(
            QStringLiteral(
                "select concat(%1, :p1, group_concat(U_NRKLIENTA order by U_NRKLIENTA separator :p2)) "
                "from Userdb where %1 is not null group by %1 having count(*)>1 order by %1")
                .arg(k.key.Text()),
            {QStringLiteral(": klienci nr "), QStringLiteral(", ")});
        if (duplicates.isEmpty()) {
            SchemaAddUniqueKey(QStringLiteral("Userdb"), index, k.key.Text());
            continue;
        }
        const QString text =
            QStringLiteral("Ten sam %1 ma kilku klientów; popraw ich dane (unikalność zostanie "
                           "włączona przy następnej aktualizacji bazy): %2")
                .arg(QString::fromLatin1(k.what), duplicates.join(QStringLiteral("; ")));
        SchemaStatementLog().append(QStringLiteral("-- Userdb: ") + text);
        LogEvent(text);
    }
}

// A document with more than one KSeF row (two sends at once before the key):
// the row with a KSeF number stays, else the newest; every row that goes is
// written to the event log whole, so nothing KSeF gave is lost unseen.
void uniqueSentDocuments(const QString& table, const QString& prefix, const QString& key)
{
    TDedicatedSession* s = GlobalSession();
    const QString id = prefix + QStringLiteral("KSEF_IDFAKTURY");
    const QString index = prefix + QStringLiteral("KSEF_INDEX");
    const QString number = prefix + QStringLiteral("KSEF_NRKSEF");
    auto q = s->OpenQuery(
        QStringLiteral(
            "select t.%1, t.%2, t.%3, t.%4, t.%5, t.%6 from %7 t join (select %1 from %7 group by %1 "
            "having count(*)>1) d on d.%1=t.%1 order by t.%1, t.%6<>'' desc, t.%2 desc")
            .arg(id, index, prefix + QStringLiteral("KSEF_NRREFSESJI"),
                 prefix + QStringLiteral("KSEF_NRREFFAKTURY"), prefix + QStringLiteral("KSEF_STATUS"), number,
                 table));
    int removed = 0;
    int last = 0;
    for (; !q->Eof(); q->Next()) {
        const int doc = q->Fields(0)->AsInteger();
        const QString row =
            QStringLiteral("%1: dokument %2, wiersz %3, sesja %4, nr ref. %5, status %6, nr KSeF %7")
                .arg(table, QString::number(doc), q->Fields(1)->AsString(), q->Fields(2)->AsString(),
                     q->Fields(3)->AsString(), q->Fields(4)->AsString(), q->Fields(5)->AsString());
        if (doc != last) {
            last = doc;
            LogEvent(QStringLiteral("Powtórzone wiersze KSeF - pozostaje ") + row);
            continue;
        }
        LogEvent(QStringLiteral("Powtórzone wiersze KSeF - usunięto ") + row);
        s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1").arg(table, index),
                     {q->Fields(1)->AsInteger()});
        ++removed;
    }
    SchemaStatementLog().append(
        QStringLiteral("-- %1: usunięto powtórzone wiersze: %2").arg(table).arg(removed));
    SchemaAddUniqueKey(table, key, id);
}

std::vector<TSchemaGroup> buildKsefGroups()
{
    auto add = [](const char* table, const TDbColumn& column, const QString& definition) {
        return SchemaAdd(QString::fromLatin1(table), column, definition);
    };
    // Statements that each run while they have work to do.
    auto list = [](std::vector<TSchemaStep> steps) {
        TSchemaGroup g;
        g.steps = std::move(steps);
        return g;
    };
    auto single = [](TSchemaStep s) {
        TSchemaGroup g;
        g.table = s.table;
        g.guardColumn = s.object;
        g.steps.push_back(std::move(s));
        return g;
    };
    const QString vc255 = QStringLiteral("VARCHAR(255) NOT NULL");
    const QString vc20 = QStringLiteral("VARCHAR(20) NOT NULL");
    const QString vc50 = QStringLiteral("VARCHAR(50) NOT NULL");
    const QString int0 = QStringLiteral("INT NOT NULL default 0");
    const QString int2 = QStringLiteral("INT NOT NULL default 2");
    const QString int8 = QStringLiteral("INT NOT NULL default 8");
    const QString lt = QStringLiteral("LONGTEXT NOT NULL");

    std::vector<TSchemaStep> each = {add("FvKsef", col::FV_KSEF_LINKOFFLINE, vc255),
                                     add("FvKsef", col::FV_KSEF_LINKCERTOFFLINE, vc255),
                                     add("FvkKsef", col::FVK_KSEF_LINKOFFLINE, vc255),
                                     add("FvkKsef", col::FVK_KSEF_LINKCERTOFFLINE, vc255),
                                     add("Fvk", col::FVK_CZYKORDANYCHNABYWCY, int0),
                                     add("Ksef", col::KSEF_IDFAKTURY, QStringLiteral("INT NOT NULL")),
                                     add("Umowy", col::UM_TRESC2, lt),
                                     add("Szablony", col::SZ_TRESC2, lt),
                                     add("WyslaneEmail", col::EMW_INDEXUSER, int0),
                                     add("Ksef", col::KSEF_TYPBRAMKI, int2),
                                     add("Userdb", col::U_NIP2, vc20),
                                     add("Fv", col::FV_NIP2, vc20),
                                     add("Fvk", col::FVK_NIP2, vc20),
                                     add("FvkKsef", col::FVK_KSEF_TYPBRAMKI, int2),
                                     add("FvKsef", col::FV_KSEF_TYPBRAMKI, int2)};
    // The hash of the bytes a send puts on the wire, written before they go.
    const QString hash = QStringLiteral("VARCHAR(64) NOT NULL default ''");
    each.push_back(add("FvKsef", col::FV_KSEF_SKROTWYSYLKI, hash));
    each.push_back(add("FvkKsef", col::FVK_KSEF_SKROTWYSYLKI, hash));
    // The correspondence recipient of invoices and corrections.
    for (const char* tp : {"Fv:FV", "Fvk:FVK"}) {
        const QStringList parts = QString::fromLatin1(tp).split(QLatin1Char(':'));
        const QString t = parts[0], p = parts[1];
        const std::pair<TInvoiceColumn, QString> cols[] = {
            {invcol::KOR_NAZWA, QStringLiteral("VARCHAR(200) NOT NULL")},
            {invcol::KOR_ULICA, QStringLiteral("VARCHAR(80) NOT NULL")},
            {invcol::KOR_MIEJSCOWOSC, QStringLiteral("VARCHAR(80) NOT NULL")},
            {invcol::KOR_POCZTA, QStringLiteral("VARCHAR(80) NOT NULL")},
            {invcol::KOR_KOD, QStringLiteral("VARCHAR(6) NOT NULL")},
            {invcol::KOR_NRDOMU, vc20},
            {invcol::KOR_NRLOKALU, vc20},
            {invcol::CZYADRESDOKORESP, int0},
            {invcol::KOR_ROLA, int8},
            {invcol::KOR_JST, int2}};
        for (const auto& [suffix, def] : cols)
            each.push_back(SchemaAdd(t, suffix.With(p + QLatin1Char('_')), def));
    }
    for (const std::pair<TDbColumn, QString>& c : std::initializer_list<std::pair<TDbColumn, QString>>{
             {col::FV_KOR_NAZWA, QStringLiteral("VARCHAR(200) NOT NULL")},
             {col::FV_KOR_ULICA, QStringLiteral("VARCHAR(80) NOT NULL")},
             {col::FV_KOR_MIEJSCOWOSC, QStringLiteral("VARCHAR(80) NOT NULL")},
             {col::FV_KOR_POCZTA, QStringLiteral("VARCHAR(80) NOT NULL")},
             {col::FV_KOR_KOD, QStringLiteral("VARCHAR(6) NOT NULL")},
             {col::FV_KOR_NRDOMU, vc20},
             {col::FV_KOR_NRLOKALU, vc20},
             {col::FV_CZYADRESDOKORESP, int0},
             {col::FV_NRKSEF, QStringLiteral("VARCHAR(100) NOT NULL")},
             {col::FV_KSEF_TYPBRAMKI, QStringLiteral("INT NOT NULL")},
             {col::FV_NIP2, vc20},
             {col::FV_KOR_ROLA, int8},
             {col::FV_KOR_JST, int2},
             {col::FV_KSEF_ZAZNACZONA, int0},
             {col::FV_KSEF_ARCHIWALNA, int0},
             {col::FV_KSEF_KOSZTOWA, int0},
             {col::FV_KSEF_ZAPLACONA, int0},
             {col::FV_KSEF_ZAKSIEGOWANA, int0}})
        each.push_back(add("FvKsefPobrane", c.first, c.second));
    each.push_back(add("Userdb", col::U_KOR_ROLA, int8));
    each.push_back(add("Userdb", col::U_KOR_JST, int2));

    // A KOD II link signed with an RSA key runs to about 470 characters: at 255
    // the server would cut it silently and the printed code would not verify.
    for (const TDbColumn& c : {col::FV_KSEF_LINKOFFLINE, col::FV_KSEF_LINKCERTOFFLINE,
                               col::FVK_KSEF_LINKOFFLINE, col::FVK_KSEF_LINKCERTOFFLINE}) {
        each.push_back(SchemaModify(QString::fromLatin1(c.Table), c, QStringLiteral("VARCHAR(1000) NOT NULL"),
                                    QStringLiteral("varchar(1000)|no|null|")));
    }

    std::vector<TSchemaGroup> groups;
    groups.push_back(list(std::move(each)));

    TSchemaGroup g;
    g.table = QStringLiteral("MagazynBlob2");
    g.guardColumn = col::MB_INDEXUSER;
    g.steps = {add("MagazynBlob2", col::MB_INDEXUSER, QStringLiteral("INT NOT NULL")),
               SchemaAddIndex(QStringLiteral("MagazynBlob2"), {col::MB_INDEXUSER}),
               SchemaAddIndex(QStringLiteral("FvKsefPobrane"), {col::FV_NRKSEF})};
    groups.push_back(g);
    g.guardColumn = col::MB_INDEXDOC;
    g.steps = {add("MagazynBlob2", col::MB_INDEXDOC, QStringLiteral("INT NOT NULL")),
               add("MagazynBlob2", col::MB_TYPDOC, QStringLiteral("VARCHAR(10) NOT NULL")),
               SchemaAddIndex(QStringLiteral("MagazynBlob2"), {col::MB_INDEXDOC})};
    groups.push_back(g);
    // A version stored the stamp of MagazynBlob2 under a wrong prefix.
    groups.push_back(
        single(SchemaWhenPresent(QStringLiteral("MagazynBlob2"), QStringLiteral("MS_DATAMODYFIKACJI"),
                                 QStringLiteral("ALTER TABLE MagazynBlob2 DROP MS_DATAMODYFIKACJI"))));
    groups.push_back(single(add("FvKsefPobrane", col::FV_UWAGI, vc255)));
    groups.push_back(single(add("Umowy", col::UM_CZYNAIBOKU, int0)));
    g.table = QStringLiteral("OplatyVove");
    g.guardColumn = col::O_CZYZAKSIEGOWANA;
    g.steps = {add("OplatyVove", col::O_CZYZAKSIEGOWANA, int0),
               add("OplatyVove", col::O_INDEXOPLATA, QStringLiteral("INT NOT NULL")),
               add("OplatyVove", col::O_DATAKSIEGOWANIA, QStringLiteral("DATE NOT NULL")),
               add("OplatyVove", col::O_OPISPLATNOSCI, vc255),
               add("OplatyVove", col::O_PODMIOT, QStringLiteral("INT NOT NULL"))};
    groups.push_back(g);
    g.table = QStringLiteral("Multiszablon");
    g.guardColumn = col::MS_NAZWA;
    g.steps = {
        SchemaWhenPresent(QStringLiteral("Multiszablon"), QStringLiteral("MS_DATAMODYFIKACJI"),
                          QStringLiteral("ALTER TABLE Multiszablon MODIFY MS_NAZWA VARCHAR(254) NOT NULL")),
        SchemaWhenPresent(QStringLiteral("Multiszablon"), QStringLiteral("MS_DATAMODYFIKACJI"),
                          QStringLiteral("ALTER TABLE Multiszablon DROP MS_DATAMODYFIKACJI"))};
    groups.push_back(g);
    groups.push_back(
        list({add("Umowy", col::UM_KLIENTTXT, vc255), add("Umowy", col::UM_ODBIORCATXT, vc255),
              add("Skrypty", col::SKR_BLOKOWANIUP, QStringLiteral("VARCHAR(50) NOT NULL default '32k'")),
              add("Skrypty", col::SKR_BLOKOWANIDOWN, QStringLiteral("VARCHAR(50) NOT NULL default '32k'")),
              add("Fv", col::FV_KOR_IDWEW, vc50), add("Fvk", col::FVK_KOR_IDWEW, vc50),
              add("Userdb", col::U_KOR_IDWEW, vc50), add("FvKsefPobrane", col::FV_KOR_IDWEW, vc50)}));
    // How a template writes its values: a template made before the choice keeps its text
    // as it was (its values are refused when they could change the command), a new one
    // writes them as RouterOS values.
    groups.push_back(
        list({add("Skrypty", col::SKR_ZAPISWARTOSCI, QStringLiteral("INT NOT NULL DEFAULT 0")),
              SchemaModify(QStringLiteral("Skrypty"), col::SKR_ZAPISWARTOSCI.Text(),
                           QStringLiteral("INT NOT NULL DEFAULT 1"), QStringLiteral("int(11)|no|1|"))}));
    // FvKsefPobrane copies Fv as it was when the table was made; on a database
    // older than the company and tax-file columns the download would then write
    // to columns that do not exist.
    groups.push_back(
        list({add("FvKsefPobrane", col::FV_PODMIOT, QStringLiteral("INT NOT NULL default 1")),
              add("FvKsefPobrane", col::FV_GTU_MPP, int0), add("FvKsefPobrane", col::FV_GTU_EE, int0),
              add("FvKsefPobrane", col::FV_GTU_SW, int0), add("FvKsefPobrane", col::FV_GTU_TP, int0),
              add("FvKsefPobrane", col::FV_GTU_FP, int0)}));
    // Two workstations fetching at once could store one invoice twice; the
    // key keeps each KSeF number once, the oldest row of the copies staying.
    TSchemaGroup unique;
    unique.steps.push_back(SchemaCallUntilUniqueKey(QStringLiteral("FvKsefPobrane"), kReceivedNumberKey,
                                                    col::FV_NRKSEF.Text(), uniqueReceivedNumbers));
    groups.push_back(unique);
    // One KSeF row per document: the key is what makes a send's mark atomic.
    TSchemaGroup sent;
    sent.steps.push_back(SchemaCallUntilUniqueKey(
        QStringLiteral("FvKsef"), kSentInvoiceKey, col::FV_KSEF_IDFAKTURY.Text(),
        [] { uniqueSentDocuments(QStringLiteral("FvKsef"), QStringLiteral("FV_"), kSentInvoiceKey); }));
    sent.steps.push_back(SchemaCallUntilUniqueKey(
        QStringLiteral("FvkKsef"), kSentCorrectionKey, col::FVK_KSEF_IDFAKTURY.Text(),
        [] { uniqueSentDocuments(QStringLiteral("FvkKsef"), QStringLiteral("FVK_"), kSentCorrectionKey); }));
    groups.push_back(sent);
    return groups;
}

} // namespace

void UpgradeKsefSchema(TStartupProgress* splash)
{
    step(splash, QStringLiteral("Przygotowanie tabel do KSeF"));
    static const std::vector<TSchemaGroup> groups = buildKsefGroups();
    for (const TSchemaGroup& g : groups)
        RunSchemaGroup(g);
}

void UpgradeSchema(TStartupProgress* splash)
{
    TDedicatedSession* s = GlobalSession();
    if (!s || !s->Database() || !s->Database()->Connected())
        throw EDatabaseError(QStringLiteral("Schema upgrade without an open database connection"));
    SchemaStatementLog().clear();
    g_leftUndone.clear();
    if (splash) splash->SetProgressMax(splash->GetProgressMax() + 8);
    step(splash, QStringLiteral("Przygotowywanie struktury tabel"));
    // The views stay while the tables change: other workstations go on reading them.
    createUpgradeTables();
    step(splash, QStringLiteral("Dodawanie nowych pól do tabel"));
    runColumnGroups();
    mergePortalFolder();
    ClearStoredCompanyNameHint();
    UpgradeKsefSchema(splash);
    NormaliseStoredAccounts();
    uniqueSubscriberIdentities();
    UniqueAccountsOverBothFields();
    RebuildViews(splash);
    // Views of older versions that this one no longer makes.
    DropLeftoverViews(BuiltViewNames());
    // Written last: only a complete run may stamp the database.
    if (g_leftUndone.isEmpty())
        WriteIniString(0, QStringLiteral("VerQv_VerView"), ProgramVersion + ProgramBuildSuffix);
}

QStringList UpgradeLeftUndone()
{
    return g_leftUndone;
}

const QList<TOwnGeneratedColumn>& OwnGeneratedColumns()
{
    // An account is one whatever its blanks (the bank import reads it so too).
    static const QList<TOwnGeneratedColumn> columns = {
        {QStringLiteral("Userdb"), col::U_NRRACHUNKU1_KLUCZ.Text(),
         QStringLiteral("nullif(replace(`%1`, ' ', ''), '')").arg(col::U_NRRACHUNKU1.Text())},
        {QStringLiteral("Userdb"), col::U_LOGIN_KLUCZ.Text(),
         QStringLiteral("nullif(`%1`, '')").arg(col::U_LOGIN.Text())},
    };
    return columns;
}
