// The column groups of the schema upgrade, in the order the versions added
// them. Column definitions here and in sql/orlix6.sql must stay identical:
// a database brought up by these groups has to end with the columns of a new
// one (the schema tests compare the two).
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/SchemaSteps.h"

namespace {

using Step = TSchemaStep;

// Column definitions shared by the add() steps. kInt0 and kInt1 differ from kInt only by a
// default, so a column added with kInt1 is 1 in every row already in the table, and inserts that
// leave it out also get 1.
const QString kInt = QStringLiteral("INT NOT NULL");
const QString kInt0 = QStringLiteral("INT NOT NULL default 0");
const QString kInt1 = QStringLiteral("INT NOT NULL default 1");
const QString kDate = QStringLiteral("DATE NOT NULL");
// DECIMAL(16,2) holds 16 digits with 2 after the point, so the largest value has 14 whole digits,
// e.g. 99999999999999.99; columns added with it start at 0.
const QString kMoney0 = QStringLiteral("DECIMAL(16,2) NOT NULL default 0");

// Text column of at most n characters with no default; vc(50) gives "VARCHAR(50) NOT NULL".
QString vc(int n)
{
    return QStringLiteral("VARCHAR(%1) NOT NULL").arg(n);
}

// RunSchemaGroup treats the group as new while guard is absent from table, and only then lets its
// FirstRun steps run. The guard does not have to be a column the steps add to that table: group 31
// checks MTRouter for a column that it adds to Infrastruktura.
TSchemaGroup group(int number, const char* table, const TDbColumn& guard, std::vector<Step> steps)
{
    TSchemaGroup g;
    g.number = number;
    g.table = QString::fromLatin1(table);
    g.guardColumn = guard;
    g.steps = std::move(steps);
    return g;
}

// Adds the column only while the table lacks it. Any :p1 in definition is bound from args.
// RunSchemaGroup joins this ADD with the adds right next to it on the same table, appending their
// args in step order.
Step add(const char* table, const TDbColumn& column, const QString& definition, TArgs args = {})
{
    return SchemaAdd(QString::fromLatin1(table), column, definition, std::move(args));
}

// The step has work while SchemaColumnShape differs from shape, the lower-cased
// "type|null|default|extra" that SHOW COLUMNS reports once the change is made. A shape that never
// equals what the server reports keeps the step pending, so its group runs again at every upgrade.
// A missing column is left alone.
Step modify(const char* table, const TDbColumn& column, const char* definition, const char* shape)
{
    return SchemaModify(QString::fromLatin1(table), column, QString::fromLatin1(definition),
                        QString::fromLatin1(shape));
}

// Same condition and shape as modify(), but the SQL is CHANGE with the column name given twice, so
// the name stays as it is.
Step change(const char* table, const TDbColumn& column, const char* definition, const char* shape)
{
    return SchemaChange(QString::fromLatin1(table), column, QString::fromLatin1(definition),
                        QString::fromLatin1(shape));
}

// Drops the column only while it exists, so a rerun after the drop does nothing.
Step dropColumn(const char* table, const char* column)
{
    return SchemaDropColumn(QString::fromLatin1(table), QString::fromLatin1(column));
}

// Adds an unnamed index over the columns in the order given. The step counts as done once any
// index on the table starts with the first column, so index("Userdb", {A, B}) is skipped when an
// index led by A already exists, even if that index covers A alone.
Step index(const char* table, QStringList columns)
{
    return SchemaAddIndex(QString::fromLatin1(table), columns);
}

// Groups are pushed in ascending number. Within a group, steps run in the order listed, so a copy
// or a drop has to come after the add it depends on.
std::vector<TSchemaGroup> buildGroups()
{
    std::vector<TSchemaGroup> g;
    // The first change of UM_NUMER is undone by group 4; it belongs to the group's first run only.
    Step numerUnsigned =
        SchemaFirstRun(QStringLiteral("ALTER TABLE `Umowy` MODIFY `UM_NUMER` INT UNSIGNED NOT NULL"));
    // Guard is UM_NUMERTXT. numerUnsigned comes first, so it has no batch to flush, and it runs
    // only while UM_NUMERTXT is absent. The five adds that follow go out as three ALTERs, one each
    // for Umowy, PmMD5 and Uslugi, because adds in a row on one table share a statement.
    g.push_back(
        group(1, "Umowy", col::UM_NUMERTXT,
              {numerUnsigned, add("Umowy", col::UM_NUMERTXT, vc(50)),
               add("PmMD5", col::PMMD5_ILOSCODCZYTANYCH, kInt),
               add("PmMD5", col::PMMD5_ILOSCZAIMPORTOWANYCH, kInt), add("Uslugi", col::USL_OPERATORID, kInt),
               add("Uslugi", col::USL_DATAMODYFIKACJI,
                   QStringLiteral("TIMESTAMP NULL default CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"))}));
    // The two new rate columns go out in one ALTER. The modify shapes end in an empty Extra, e.g.
    // "varchar(50)|no|64k|", which is how a plain default without ON UPDATE is reported.
    g.push_back(group(
        2, "MTRouter", col::MIKROTIK_LACZEUPTXT,
        {add("MTRouter", col::MIKROTIK_LACZEUPTXT, QStringLiteral("VARCHAR(50) NOT NULL default '1M'")),
         add("MTRouter", col::MIKROTIK_LACZEDOWNTXT, QStringLiteral("VARCHAR(50) NOT NULL default '10M'")),
         modify("MTRouter", col::MIKROTIK_BLOKOWANIUP, "VARCHAR(50) NOT NULL default '64k'",
                "varchar(50)|no|64k|"),
         modify("MTRouter", col::MIKROTIK_BLOKOWANIDOWN, "VARCHAR(50) NOT NULL default '128k'",
                "varchar(50)|no|128k|")}));
    // The copy is not an addition, so the pending ADD of UM_DATAZAWARCIA is flushed first and the
    // column exists when the update reads UM_DATAZWARCIA. Both the copy and the drop run only
    // while UM_DATAZWARCIA exists, so once it is dropped neither one runs again.
    g.push_back(group(3, "Umowy", col::UM_DATAZAWARCIA,
                      {add("Umowy", col::UM_DATAZAWARCIA, kDate),
                       SchemaWhenPresent(QStringLiteral("Umowy"), QStringLiteral("UM_DATAZWARCIA"),
                                         QStringLiteral("update Umowy set UM_DATAZAWARCIA=UM_DATAZWARCIA")),
                       dropColumn("Umowy", "UM_DATAZWARCIA")}));
    // A NOT NULL column with no default reports a NULL Default, which cellText turns into "null",
    // so the shape here is "int(11)|no|null|". The index step removes whatever index is named
    // UM_NUMER, and only while one exists.
    g.push_back(group(4, "Umowy", col::UM_TRESC,
                      {add("Umowy", col::UM_TRESC, QStringLiteral("TEXT NOT NULL")),
                       add("Umowy", col::UM_TYTUL, vc(255)),
                       modify("Umowy", col::UM_NUMER, "INT NOT NULL", "int(11)|no|null|"),
                       SchemaDropIndex(QStringLiteral("Umowy"), col::UM_NUMER),
                       modify("Szablony", col::SZ_TRESC, "LONGTEXT NOT NULL", "longtext|no|null|")}));
    // One add only: once the column exists the group has no work and is skipped.
    g.push_back(group(5, "Umowy", col::UM_CZYNIEAKTYWNA, {add("Umowy", col::UM_CZYNIEAKTYWNA, kInt0)}));
    // Each modify runs alone, after the ZS_NUMERTXT add has been flushed. A modify whose column
    // already has the given shape is skipped.
    g.push_back(
        group(6, "ZleceniaSerwisowe", col::ZS_NUMERTXT,
              {add("ZleceniaSerwisowe", col::ZS_NUMERTXT, vc(50)),
               modify("ZleceniaSerwisowe", col::ZS_NUMER, "INT NOT NULL", "int(11)|no|null|"),
               modify("ZleceniaSerwisowe", col::ZS_ZAKRES, "MEDIUMTEXT NOT NULL", "mediumtext|no|null|"),
               modify("ZleceniaSerwisowe", col::ZS_UWAGI, "MEDIUMTEXT NOT NULL", "mediumtext|no|null|"),
               modify("ZleceniaSerwisowe", col::ZS_DATAREJESTRACJI, "DATE NOT NULL", "date|no|null|"),
               modify("ZleceniaSerwisowe", col::ZS_DATAZAKONCZENIA, "DATE NOT NULL", "date|no|null|")}));
    // The drop flushes the pending add first, so these are two statements. OP_NAZWA is dropped
    // only while it exists.
    g.push_back(group(7, "Operator", col::OP_TELEFON,
                      {add("Operator", col::OP_TELEFON, vc(70)), dropColumn("Operator", "OP_NAZWA")}));
    g.push_back(group(8, "Userdb", col::U_POCZEKALNIA, {add("Userdb", col::U_POCZEKALNIA, kInt0)}));
    // The guard USL_RABAT is the second of three adds. The three tables alternate, so each add
    // becomes its own ALTER.
    g.push_back(
        group(9, "Uslugi", col::USL_RABAT,
              {add("ZleceniaSerwisowe", col::ZS_PRZYJAL, kInt), add("Uslugi", col::USL_RABAT, kMoney0),
               add("PmMD5", col::PMMD5_LOGIMPORTU, QStringLiteral("LONGTEXT NOT NULL"))}));
    g.push_back(group(10, "Operator", col::OP_EMAIL, {add("Operator", col::OP_EMAIL, vc(70))}));
    g.push_back(
        group(11, "Infrastruktura", col::INF_POMINPING, {add("Infrastruktura", col::INF_POMINPING, kInt0)}));
    g.push_back(group(12, "UserFvPozycje", col::UFV_CZYJEDNORAZOWA,
                      {add("UserFvPozycje", col::UFV_CZYJEDNORAZOWA, kInt0)}));
    // Both updates are FirstRun, so they run only in the start that adds O_DATADODANIA and never
    // overwrite dates entered later. MySQL assigns single-table SET items left to right, so
    // OR_SPOZNIENIE is computed from the new OR_DATAROZLICZENIA. A payment due on the 10th and
    // settled on the 13th gives a delay of 3; one settled on the 9th gives 0.
    g.push_back(group(
        13, "Oplaty", col::O_DATADODANIA,
        {add("Oplaty", col::O_DATADODANIA, kDate),
         SchemaFirstRun(QStringLiteral("update Oplaty set O_DATADODANIA=O_DATAWPLATY")),
         SchemaFirstRun(QStringLiteral("update OplatyRozliczenia set OR_DATAROZLICZENIA=OR_DATADODANIA, "
                                       "OR_SPOZNIENIE=if(OR_DATAROZLICZENIA<=OR_DATAPLATNOSCIDOC, 0, "
                                       "datediff(OR_DATAROZLICZENIA, OR_DATAPLATNOSCIDOC))"))}));
    g.push_back(group(14, "ZleceniaSerwisowe", col::ZS_ZAZNACZONE,
                      {add("ZleceniaSerwisowe", col::ZS_ZAZNACZONE, kInt0)}));
    // The seven Userdb adds go out as one ALTER before the copy. The copy fills U_KOR_NAZWA from
    // U_KOR_ADRESPELNY, and only then is that column dropped; both steps run only while
    // U_KOR_ADRESPELNY is there.
    g.push_back(
        group(15, "Userdb", col::U_KOR_NAZWA,
              {add("Userdb", col::U_KOR_NAZWA, vc(200)), add("Userdb", col::U_KOR_ULICA, vc(80)),
               add("Userdb", col::U_KOR_MIEJSCOWOSC, vc(80)), add("Userdb", col::U_KOR_POCZTA, vc(80)),
               add("Userdb", col::U_KOR_KOD, vc(6)), add("Userdb", col::U_KOR_NRDOMU, vc(20)),
               add("Userdb", col::U_KOR_NRLOKALU, vc(20)),
               SchemaWhenPresent(QStringLiteral("Userdb"), QStringLiteral("U_KOR_ADRESPELNY"),
                                 QStringLiteral("update Userdb set `U_KOR_NAZWA` = `U_KOR_ADRESPELNY`")),
               SchemaWhenPresent(QStringLiteral("Userdb"), QStringLiteral("U_KOR_ADRESPELNY"),
                                 QStringLiteral("ALTER TABLE Userdb DROP `U_KOR_ADRESPELNY`"))}));
    // The four INT columns on Mac_hist have no default and go out in one ALTER; the first of them
    // is the guard.
    g.push_back(group(16, "Mac_hist", col::M_INDEXTYPURZADZENIA,
                      {add("Mac_hist", col::M_INDEXTYPURZADZENIA, kInt),
                       add("Mac_hist", col::M_INDEXTYPLACZA, kInt), add("Mac_hist", col::M_INDEXRODZAJ, kInt),
                       add("Mac_hist", col::M_INDEXMIEJSCEPODLACZENIA, kInt)}));
    // The router's stored lines are removed and compared by MC_INDEXMT: without
    // an index every send reads the lines of all routers.
    g.push_back(group(17, "MTconf", col::MC_INDEXMT,
                      {add("MTconf", col::MC_INDEXMT, kInt), index("MTconf", {col::MC_INDEXMT}),
                       index("Userdb", {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2})}));
    // Router send flags default to 1 except PPPoE, so routers already in MTRouter have ARP, DHCP
    // and queues on after the upgrade. The Umowy adds form one ALTER and the MTRouter adds a
    // second one.
    g.push_back(group(18, "Umowy", col::UM_CZYANEKS,
                      {add("Umowy", col::UM_CZYANEKS, kInt0), add("Umowy", col::UM_ANEKSOPIS, vc(255)),
                       add("MTRouter", col::MIKROTIK_WYSLIJARP, kInt1),
                       add("MTRouter", col::MIKROTIK_WYSLIJDHCP, kInt1),
                       add("MTRouter", col::MIKROTIK_WYSLIJKOLEJKI, kInt1),
                       add("MTRouter", col::MIKROTIK_WYSLIJPPPOE, kInt0)}));
    // Both adds merge into one ALTER, so the guard column and the second column appear together.
    g.push_back(group(19, "FvkPozycje", col::FVKP_STAWKAVAT_TXT_PO,
                      {add("FvkPozycje", col::FVKP_STAWKAVAT_TXT_PO, vc(30)),
                       add("FvkPozycje", col::FVKP_STAWKAVAT_TXT, vc(30))}));
    g.push_back(group(20, "MTRouter", col::MIKROTIK_WYSLIJMACDOPPPOE,
                      {add("MTRouter", col::MIKROTIK_WYSLIJMACDOPPPOE, kInt0)}));
    {
        // Six FvkPozycje columns get the same money shape, each checked and run on its own. Then
        // come two adds on different tables; the first of them is the guard.
        std::vector<Step> steps;
        for (const TDbColumn& c : {col::FVKP_STAWKAVAT, col::FVKP_RABAT, col::FVKP_RABATKWOTA,
                                   col::FVKP_STAWKAVAT_PO, col::FVKP_RABAT_PO, col::FVKP_RABATKWOTA_PO})
            steps.push_back(
                modify("FvkPozycje", c, "DECIMAL(16,2) NOT NULL default 0", "decimal(16,2)|no|0.00|"));
        steps.push_back(add("FvkPozycje", col::FVKP_INDEXPOZYCJIKORYGOWANEJ, kInt0));
        steps.push_back(add("Fvk", col::FVK_DATAKORYGOWANEJ, kDate));
        g.push_back(group(21, "FvkPozycje", col::FVKP_INDEXPOZYCJIKORYGOWANEJ, std::move(steps)));
    }
    g.push_back(
        group(22, "Skrypty", col::SKR_CZYPOMINNIEAKTYWNE,
              {add("Skrypty", col::SKR_CZYPOMINNIEAKTYWNE, kInt0), add("Skrypty", col::SKR_CZYAKTYWNY, kInt0),
               modify("Skrypty", col::SKR_PLIKWYNIKOWY, "VARCHAR(255) NOT NULL", "varchar(255)|no|null|")}));
    // EMW_TRESC is set here and again in group 24. Whichever runs second finds the shape already
    // "mediumtext|no|null|" and does nothing.
    g.push_back(group(
        23, "IntruxRouter", col::INTRUX_CZYAKTYWNY,
        {add("IntruxRouter", col::INTRUX_CZYAKTYWNY, kInt1), add("MTRouter", col::MIKROTIK_CZYAKTYWNY, kInt1),
         add("Userdb", col::U_CZYPOMINNADRUKIBOK, kInt0),
         modify("WyslaneEmail", col::EMW_TRESC, "MEDIUMTEXT NOT NULL", "mediumtext|no|null|")}));
    // Each index step is skipped when its table already has an index led by that column, e.g. a
    // Mac index starting with M_IP.
    g.push_back(group(24, "ListaSieci", col::SIEC_CZYAKTYWNA,
                      {add("ListaSieci", col::SIEC_CZYAKTYWNA, kInt1),
                       modify("WyslaneEmail", col::EMW_TRESC, "MEDIUMTEXT NOT NULL", "mediumtext|no|null|"),
                       index("Mac", {col::M_IP}), index("Mac", {col::M_MAC}), index("Mac", {col::M_MAC2}),
                       index("Infrastruktura", {col::INF_IP}), index("Infrastruktura", {col::INF_MAC}),
                       index("Infrastruktura", {col::INF_MAC2})}));
    // The group stays pending while M_DODAJDOSMOKEPING is missing, even if FV_UWAGI, the guard,
    // exists; the two adds are separate statements.
    g.push_back(group(25, "Fv", col::FV_UWAGI,
                      {add("Fv", col::FV_UWAGI, vc(255)), add("Mac", col::M_DODAJDOSMOKEPING, kInt0)}));
    g.push_back(group(26, "ZleceniaSerwisowe", col::ZS_TERMINARZDATA,
                      {add("ZleceniaSerwisowe", col::ZS_TERMINARZDATA, kDate)}));
    g.push_back(group(27, "Infrastruktura", col::INF_ILOSCDOSTEPNYCHPORTOW,
                      {add("Infrastruktura", col::INF_ILOSCDOSTEPNYCHPORTOW, kInt0)}));
    g.push_back(
        group(28, "Mac", col::M_PORTPODLACZENIADOINFRA, {add("Mac", col::M_PORTPODLACZENIADOINFRA, kInt0)}));
    g.push_back(group(29, "Infrastruktura", col::INF_MIEJSCEPODLACZENIA,
                      {add("Infrastruktura", col::INF_MIEJSCEPODLACZENIA, kInt0),
                       index("Infrastruktura", {col::INF_MIEJSCEPODLACZENIA})}));
    // Guard U_GEOLOK_SZEROKOSC is the last column added, so a start that stops partway leaves the
    // group counted as new. The W_TYPREKORDU default is bound as :p1. Only adds in a row on one
    // table share an ALTER, such as the run on Wezly or the last three on Userdb.
    g.push_back(group(30, "Userdb", col::U_GEOLOK_SZEROKOSC,
                      {add("Mac", col::M_NRONU, kInt0),
                       add("Wezly", col::W_TYPREKORDU, QStringLiteral("VARCHAR(10) NOT NULL default :p1"),
                           {QStringLiteral("WW")}),
                       add("Wezly", col::W_EX_NAZWAPODMIOTU, vc(250)),
                       add("Wezly", col::W_INDEXPODMIOTUOBCEGO, kInt),
                       add("Wezly", col::W_EX_REGON, vc(50)),
                       add("Wezly", col::W_EX_NIP, vc(50)),
                       add("Wezly", col::W_EX_KRS, vc(50)),
                       add("Wezly", col::W_EX_RPT, vc(50)),
                       add("Wezly", col::W_EX_WOJEWODZTWO, vc(100)),
                       add("Wezly", col::W_EX_POWIAT, vc(100)),
                       add("Wezly", col::W_EX_GMINA, vc(100)),
                       add("Wezly", col::W_EX_KONTAKTIMIE, vc(100)),
                       add("Wezly", col::W_EX_KONTAKTNAZWISKO, vc(100)),
                       add("Wezly", col::W_EX_EMAIL, vc(100)),
                       add("Wezly", col::W_EX_TELEFON, vc(100)),
                       add("Wezly", col::W_PODSTAWAKORZYSTANIA, vc(100)),
                       add("Userdb", col::U_ODKIEDYWYKLUCZONYZBLOKAD, kDate),
                       add("UserFvPozycje", col::UFV_OPIS, vc(255)),
                       add("Mac", col::M_CZYURZADZENIEKLIENTA, kInt0),
                       add("Infrastruktura", col::INF_PORTPODLACZENIADOINFRA, kInt0),
                       add("Infrastruktura", col::INF_NUMERPOZWOLENIA, vc(100)),
                       add("Wezly", col::W_NUMERPOZWOLENIA, vc(100)),
                       add("IntruxRouter", col::INTRUX_CZYPLIKMONITORINGU, kInt0),
                       add("Infrastruktura", col::INF_CZYINTRUXMONITORING, kInt0),
                       add("Userdb", col::U_CZYFIRMA, kInt0),
                       add("Userdb", col::U_GEOLOK_DLUGOSC, QStringLiteral("DECIMAL(16,4) NOT NULL")),
                       add("Userdb", col::U_GEOLOK_SZEROKOSC, QStringLiteral("DECIMAL(16,4) NOT NULL"))}));
    // Group 31 has a guard column that MTRouter never gets: it runs at every upgrade.
    g.push_back(group(
        31, "MTRouter", col::INF_ZAPASOWE,
        {add("Uslugi", col::USL_CZYJEDNORAZOWA, kInt0), dropColumn("PingInfra", "PI_DATAMODYFIKACJI"),
         add("PingInfra", col::PI_MODYFIKACJA, QStringLiteral("DATETIME NOT NULL")),
         add("PingInfra", col::PI_ODKIEDYDOWN, QStringLiteral("DATETIME NOT NULL")),
         add("Infrastruktura", col::INF_DODAJDOMONITORINGU, kInt0),
         add("Infrastruktura", col::INF_MONITORINGPOWIADOMUP, kInt0),
         add("Infrastruktura", col::INF_MONITORINGSMS, kInt0),
         add("MTRouter", col::MIKROTIK_MASKAPUBIP, vc(10)), add("Infrastruktura", col::INF_ZAPASOWE, kInt0),
         modify("PingInfra", col::PI_MODYFIKACJA,
                "TIMESTAMP NULL default CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
                "timestamp|yes|current_timestamp()|on update current_timestamp()"),
         SchemaCall([] {
             // Writes 1 only while reading the key yields the -1 passed as default. Any value
             // already stored, 0 included, is kept. As a SchemaCall with a guard that is never
             // added, this runs at every upgrade, after the batches before it have been flushed.
             if (ReadIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), -1) == -1)
                 WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 1);
         })}));
    // Widens group 30's DECIMAL(16,4) coordinates to seven decimals with default 0. The shape
    // writes the default as the server prints it, "0.0000000".
    g.push_back(group(32, "Userdb", col::U_CZYPOMINACWYDRUKSALDA,
                      {modify("Userdb", col::U_GEOLOK_DLUGOSC, "DECIMAL(16,7) NOT NULL default 0",
                              "decimal(16,7)|no|0.0000000|"),
                       modify("Userdb", col::U_GEOLOK_SZEROKOSC, "DECIMAL(16,7) NOT NULL default 0",
                              "decimal(16,7)|no|0.0000000|"),
                       add("Userdb", col::U_CZYPOMINACWYDRUKSALDA, kInt0)}));
    // Drops and indexes alternate, so each runs as its own statement. The guard PM_NAAKTYWNEGO is
    // added last, after both Userdb drops.
    g.push_back(
        group(33, "PlatnosciMasowe", col::PM_NAAKTYWNEGO,
              {dropColumn("Userdb", "U_IDPOMOCNICZE1"), index("PlatnosciMasowe", {col::PM_DATAIMPORTU}),
               index("PlatnosciMasowe", {col::PM_DATAKSIEGOWANIA}),
               index("PlatnosciMasowe", {col::PM_DATABANK}), index("PmMD5", {col::PMMD5_DATAIMPORTU}),
               dropColumn("Userdb", "U_IDPOMOCNICZE2"), add("PlatnosciMasowe", col::PM_NAAKTYWNEGO, kInt1)}));
    g.push_back(
        group(34, "MTRouter", col::MIKROTIK_WYSLIJHAZARD,
              {add("HazardDomeny", col::HD_IP, vc(20)), add("MTRouter", col::MIKROTIK_WYSLIJHAZARD, kInt0)}));
    // The guard is MC_P2, which is added after the modify, so a first start widens MC_P1 and then
    // adds MC_P2.
    g.push_back(group(35, "MTconf", col::MC_P2,
                      {modify("MTconf", col::MC_P1, "VARCHAR(1000) NOT NULL", "varchar(1000)|no|null|"),
                       add("MTconf", col::MC_P2, vc(255))}));
    g.push_back(group(36, "Userdb", col::U_ZMIENNATXT3,
                      {add("Userdb", col::U_ZMIENNATXT1, vc(255)), add("Userdb", col::U_ZMIENNATXT2, vc(255)),
                       add("Userdb", col::U_ZMIENNATXT3, vc(255))}));
    g.push_back(
        group(37, "Operator", col::OP_CZYSTATYSTYKI, {add("Operator", col::OP_CZYSTATYSTYKI, kInt1)}));
    g.push_back(
        group(38, "Userdb", col::U_ZMIENNATXT7,
              {add("Userdb", col::U_ZMIENNATXT4, vc(255)), add("Userdb", col::U_ZMIENNATXT5, vc(255)),
               add("Userdb", col::U_ZMIENNATXT6, vc(255)), add("Userdb", col::U_ZMIENNATXT7, vc(255))}));
    // The guard is added last. The four Fv GTU flags in a row form one ALTER and the four Fvk ones
    // another; the PODMIOT adds alternate tables and run one by one. Every existing row gets 1 in
    // its PODMIOT column, and MIKROTIK_TYPKOLEJKIGLOWNEJ gets its default through :p1.
    g.push_back(group(39, "IntruxRouter", col::INTRUX_CZYPASMODLAKAZDEGOIP,
                      {add("NotaPozycje", col::NOP_DATADOC, kDate),
                       add("Nota", col::NO_TERMINDNI, kInt),
                       add("MTRouter", col::MIKROTIK_TYPKOLEJKIGLOWNEJ,
                           QStringLiteral("VARCHAR(255) NOT NULL default :p1"), {QStringLiteral("sfq")}),
                       add("Userdb", col::U_PODMIOT, kInt1),
                       add("Fv", col::FV_PODMIOT, kInt1),
                       add("Fvk", col::FVK_PODMIOT, kInt1),
                       add("Pz", col::PZ_PODMIOT, kInt1),
                       add("Oplaty", col::O_PODMIOT, kInt1),
                       add("Umowy", col::UM_PODMIOT, kInt1),
                       add("PlatnosciMasowe", col::PM_PODMIOT, kInt1),
                       add("Podmioty", col::P_DRUKUJZWOLNIENIEVAT, kInt0),
                       add("UserFvPozycje", col::UFV_GTU, kInt0),
                       add("FvPozycje", col::FVP_GTU, kInt0),
                       add("Uslugi", col::USL_GTU, kInt0),
                       add("FvkPozycje", col::FVKP_GTU, kInt0),
                       add("Fv", col::FV_GTU_MPP, kInt0),
                       add("Fv", col::FV_GTU_EE, kInt0),
                       add("Fv", col::FV_GTU_SW, kInt0),
                       add("Fv", col::FV_GTU_TP, kInt0),
                       add("Fvk", col::FVK_GTU_MPP, kInt0),
                       add("Fvk", col::FVK_GTU_EE, kInt0),
                       add("Fvk", col::FVK_GTU_SW, kInt0),
                       add("Fvk", col::FVK_GTU_TP, kInt0),
                       add("Fv", col::FV_GTU_FP, kInt0),
                       add("Fvk", col::FVK_GTU_FP, kInt0),
                       add("IntruxRouter", col::INTRUX_CZYPASMODLAKAZDEGOIP, kInt0)}));
    g.push_back(group(40, "Wezly", col::W_EX_WWWCENNIK, {add("Wezly", col::W_EX_WWWCENNIK, vc(100))}));
    g.push_back(
        group(41, "UserFvPozycje", col::UFV_GRUPAUSLUG, {add("UserFvPozycje", col::UFV_GRUPAUSLUG, kInt0)}));
    g.push_back(group(42, "Uslugi", col::USL_GRUPAUSLUG, {add("Uslugi", col::USL_GRUPAUSLUG, kInt0)}));
    // The statistics keep sums of money: two decimals, not the whole-number DECIMAL(0)
    // that cut 1234.56 to 1235.
    g.push_back(group(43, "Userdb", col::U_ZAZNACZONY_TEMP,
                      {index("Stat", {col::ST_NAZWA}), index("Stat", {col::ST_DATAMODYFIKACJI}),
                       add("Userdb", col::U_ZAZNACZONY_TEMP, kInt0),
                       change("Stat", col::ST_WARTOSC, "DECIMAL(16,2) NOT NULL", "decimal(16,2)|no|null|")}));
    // The add is flushed before the index step, so ST_DATA exists when ADD INDEX runs.
    g.push_back(group(44, "Stat", col::ST_DATA,
                      {add("Stat", col::ST_DATA, QStringLiteral("DATE NOT NULL default 0")),
                       index("Stat", {col::ST_DATA})}));
    // The widening runs until the shape matches "varchar(150)|no|null|" and is skipped after that.
    g.push_back(group(45, "MTRouter", col::MIKROTIK_SKRYPTADD,
                      {modify("Wezly", col::W_EX_WWWCENNIK, "VARCHAR(150) NOT NULL", "varchar(150)|no|null|"),
                       add("MTRouter", col::MIKROTIK_SKRYPTADD, QStringLiteral("TEXT NOT NULL"))}));
    // The three deletes are FirstRun, so they run only in the start that adds W_POL_NRPROJEKTOWUE.
    // They remove MagazynBlob rows whose name starts with the bound prefix, Wezly rows whose
    // W_WLASNOSCSTRUKTURY matches the bound value, and every GrupyInterfejsow row. Once the guard
    // exists they never repeat.
    g.push_back(
        group(46, "Wezly", col::W_POL_NRPROJEKTOWUE,
              {add("Wezly", col::W_EX_CZYPOZAPL, kInt0),
               add("Wezly", col::W_GEO_SZEROKOSC, QStringLiteral("DECIMAL(16,7) NOT NULL default 0")),
               add("Wezly", col::W_GEO_DLUGOSC, QStringLiteral("DECIMAL(16,7) NOT NULL default 0")),
               add("Wezly", col::W_USLUGITRANSMISJI, vc(200)),
               add("Wezly", col::W_CZYODUZYMZNACZENIU, kInt0),
               add("Wezly", col::W_NRPROJEKTOWUE, vc(250)),
               add("Wezly", col::W_CZYZWIEKSZENIEINTERFACEOW, kInt0),
               add("Wezly", col::W_INTERFACEETHERNET, vc(200)),
               add("Wezly", col::W_CZYUDOSTETHERNET, kInt0),
               add("Wezly", col::W_PE_TYP, vc(100)),
               add("Wezly", col::W_PE_CZYPDU, kInt0),
               add("Wezly", col::W_PE_RODZAJUSLUGPDU, vc(200)),
               add("Wezly", col::W_MEDIUMTRANSMISYJNEWEZLA, vc(200)),
               add("Wezly", col::W_CZYUSLUGIBSA, kInt0),
               add("Wezly", col::W_TECHNOLOGIADOSTEPOWA, vc(200)),
               add("Wezly", col::W_POL_PUNKTYZALAMANIA, vc(250)),
               add("Wezly", col::W_POL_WLOKNAILOSC, kInt0),
               add("Wezly", col::W_POL_WLOKNAZAJETE, kInt0),
               add("Wezly", col::W_POL_WLOKNADOUDOSTEPNIENIA, kInt0),
               add("Wezly", col::W_POL_NRPROJEKTOWUE, vc(250)),
               change("Wezly", col::W_POL_PRZEPUSTOWOSC, "VARCHAR(100) NOT NULL", "varchar(100)|no|null|"),
               SchemaFirstRun(QStringLiteral("DELETE FROM `MagazynBlob` WHERE `MB_NAZWA` LIKE :p1"),
                              {QStringLiteral("TFormGlownyDBGrid2%")}),
               SchemaFirstRun(QStringLiteral("DELETE FROM `Wezly` WHERE `W_WLASNOSCSTRUKTURY` LIKE :p1"),
                              {QStringLiteral("Węzeł obcy")}),
               SchemaFirstRun(QStringLiteral("DELETE FROM `GrupyInterfejsow` where 1"))}));
    // U_USL_INTERNET defaults to 1 and the other three to 0, so existing subscribers start with
    // only that flag on; all four go out in one ALTER.
    g.push_back(group(47, "Userdb", col::U_USL_RADIO,
                      {add("Userdb", col::U_USL_INTERNET, kInt1), add("Userdb", col::U_USL_TV, kInt0),
                       add("Userdb", col::U_USL_TELEFON, kInt0), add("Userdb", col::U_USL_RADIO, kInt0)}));
    // Steps keep their order, so W_POL_PUNKTYZALAMANIA, added in group 46, is widened before the
    // Infrastruktura add.
    g.push_back(
        group(48, "Infrastruktura", col::INF_CZYPASYWNE,
              {modify("Wezly", col::W_POL_PUNKTYZALAMANIA, "VARCHAR(999) NOT NULL", "varchar(999)|no|null|"),
               add("Infrastruktura", col::INF_CZYPASYWNE, kInt0)}));
    g.push_back(group(49, "UserdbAdd", col::vU_KwotaOstatniejWplaty,
                      {add("UserdbAdd", col::vU_KwotaOstatniejWplaty, kMoney0)}));
    g.push_back(group(50, "Infrastruktura", col::INF_PIT_MEDIUM_PO,
                      {add("Infrastruktura", col::INF_PIT_MEDIUM_PO, vc(200))}));
    g.push_back(group(51, "Infrastruktura", col::INF_PIT_TECHNOLOGIA_PO,
                      {add("Infrastruktura", col::INF_PIT_TECHNOLOGIA_PO, vc(200))}));
    g.push_back(group(52, "UserFvPozycje", col::UFV_KOSZTBRUTTO,
                      {add("UserFvPozycje", col::UFV_KOSZTBRUTTO, kMoney0)}));
    g.push_back(group(53, "Userdb", col::U_KOSZT, {add("Userdb", col::U_KOSZT, kMoney0)}));
    g.push_back(group(54, "Mac", col::M_CZYHTTPS, {add("Mac", col::M_CZYHTTPS, kInt0)}));
    g.push_back(
        group(55, "Infrastruktura", col::INF_CZYHTTPS, {add("Infrastruktura", col::INF_CZYHTTPS, kInt0)}));
    g.push_back(
        group(56, "PaDodaneTauron", col::PA_POWIAT,
              {add("PaDodaneTauron", col::PA_IDCPPC, kInt0), add("PaDodaneTauron", col::PA_POWIAT, vc(50))}));
    // The three columns go out in one ALTER; the guard PA_ULICA is the last of them.
    g.push_back(group(57, "PaDodaneTauron", col::PA_ULICA,
                      {add("PaDodaneTauron", col::PA_GMINA, vc(100)),
                       add("PaDodaneTauron", col::PA_MIEJSCOWOSC, vc(100)),
                       add("PaDodaneTauron", col::PA_ULICA, vc(100))}));
    g.push_back(group(58, "PaDodaneTauron", col::PA_UWAGI, {add("PaDodaneTauron", col::PA_UWAGI, vc(100))}));
    g.push_back(
        group(59, "UserdbAdd", col::UADD_TAURONBSA, {add("UserdbAdd", col::UADD_TAURONBSA, vc(100))}));
    g.push_back(group(60, "Uslugi", col::USL_KOSZTBRUTTO, {add("Uslugi", col::USL_KOSZTBRUTTO, kMoney0)}));
    g.push_back(group(61, "Wezly", col::W_POL_INDEXPODLKABLOWEJ,
                      {add("Wezly", col::W_POL_INDEXPODLKABLOWEJ, kInt0)}));
    g.push_back(
        group(62, "Wezly", col::W_POL_INDEXPODLBEZPRZ, {add("Wezly", col::W_POL_INDEXPODLBEZPRZ, kInt0)}));
    g.push_back(group(63, "Userdb", col::U_WSPGEORECZNIE, {add("Userdb", col::U_WSPGEORECZNIE, kInt0)}));
    g.push_back(group(64, "Podmioty", col::P_LIMITKWOTY, {add("Podmioty", col::P_LIMITKWOTY, kMoney0)}));
    g.push_back(
        group(65, "Podmioty", col::P_KWOTAKONTRAKTOW, {add("Podmioty", col::P_KWOTAKONTRAKTOW, kMoney0)}));
    g.push_back(
        group(66, "PaDodane", col::PA_USLUGABSA,
              {add("PaDodane", col::PA_USLUGABSA, kInt0), add("PaDodane", col::PA_OPERATORBSA, vc(20))}));
    // Groups 67 to 69 share this definition and each binds its own default to :p1. The add follows
    // the USLUGABSA add on the same table, so both go out in one ALTER carrying that single
    // argument.
    const QString operatorBsa = QStringLiteral("VARCHAR(20) NOT NULL default :p1");
    g.push_back(group(67, "PaDodaneTauron", col::PA_USLUGABSA,
                      {add("PaDodaneTauron", col::PA_USLUGABSA, kInt1),
                       add("PaDodaneTauron", col::PA_OPERATORBSA, operatorBsa, {QStringLiteral("10235")})}));
    g.push_back(group(68, "PaDodaneNexera", col::PA_USLUGABSA,
                      {add("PaDodaneNexera", col::PA_USLUGABSA, kInt1),
                       add("PaDodaneNexera", col::PA_OPERATORBSA, operatorBsa, {QStringLiteral("12808")})}));
    g.push_back(
        group(69, "PaDodaneFiberhost", col::PA_USLUGABSA,
              {add("PaDodaneFiberhost", col::PA_USLUGABSA, kInt1),
               add("PaDodaneFiberhost", col::PA_OPERATORBSA, operatorBsa, {QStringLiteral("2221")})}));
    // The four IntruxRouter adds go out as one ALTER; the guard is the last of them.
    g.push_back(group(70, "IntruxRouter", col::INTRUX_CZYOGRANICZAWARYJ,
                      {add("IntruxRouter", col::INTRUX_PASMOAWARIADOWN, vc(20)),
                       add("IntruxRouter", col::INTRUX_PASMOAWARIAUP, vc(20)),
                       add("IntruxRouter", col::INTRUX_POLACZENIAAWARIA, kInt0),
                       add("IntruxRouter", col::INTRUX_CZYOGRANICZAWARYJ, kInt0)}));
    // The settlement link a note line charges: a second link that looks the
    // same (invoice, date, amount, delay) is a payment of its own. 0 for lines
    // made before the column.
    g.push_back(group(71, "NotaPozycje", col::NOP_INDEXROZLICZENIA,
                      {add("NotaPozycje", col::NOP_INDEXROZLICZENIA, kInt0),
                       index("NotaPozycje", {col::NOP_INDEXROZLICZENIA})}));
    // The payment a note line charges, and the bank statement row it was
    // posted from: what earlier notes charged is known by invoice and payment
    // whatever the link, its date or its delay became since. Lines whose link
    // is still there learn their payment; older ones keep 0 and are known by
    // their invoice and settlement date.
    g.push_back(
        group(72, "NotaPozycje", col::NOP_INDEXPM,
              {add("NotaPozycje", col::NOP_INDEXOPLATY, kInt0), add("NotaPozycje", col::NOP_INDEXPM, kInt0),
               SchemaFirstRun(
                   QStringLiteral("update NotaPozycje join OplatyRozliczenia on "
                                  "OR_INDEX=NOP_INDEXROZLICZENIA and OR_INDEXDOC=NOP_INDEXDOC join Oplaty "
                                  "on O_INDEX=OR_INDEXOPLATY set NOP_INDEXOPLATY=O_INDEX, "
                                  "NOP_INDEXPM=O_INDEX_PM where NOP_INDEXOPLATY=0"))}));
    // The key of a bank statement's text in the register of files read: the
    // import finds an entry of the same statement by it. NULL until the
    // import takes it of an entry made before.
    g.push_back(group(73, "PmMD5", col::PMMD5_TEKSTMD5,
                      {add("PmMD5", col::PMMD5_TEKSTMD5, QStringLiteral("VARCHAR(32) NULL DEFAULT NULL")),
                       index("PmMD5", {col::PMMD5_TEKSTMD5})}));
    return g;
}

} // namespace

// The vector is built on the first call and kept for the program's life. C++ initialises the local
// static once, even when several threads call at the same time, and every caller gets the same
// vector.
const std::vector<TSchemaGroup>& SchemaColumnGroups()
{
    static const std::vector<TSchemaGroup> groups = buildGroups();
    return groups;
}
