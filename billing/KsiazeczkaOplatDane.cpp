#include "billing/KsiazeczkaOplatDane.h"

#include "core/DedicatedSession.h"

#include <QtGlobal>
#include <cmath>

namespace {

// The recurring items valid on the form's date; no item counts 0.
const QString kMonthSum = QStringLiteral(
    "coalesce((select sum(UFV_WARTOSCBRUTTO) from UserFvPozycje where UFV_CZYJEDNORAZOWA<>1 and "
    "UFV_INDEXUSER "
    "= KO_INDEXUSER and (UFV_DATASTART <= KO_DATA or UFV_DATASTART=0 ) and (UFV_DATAEND >= KO_DATA or "
    "UFV_DATAEND=0) and (UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)), 0)");

// Pairs swap places (1↔2, 3↔4 ...), so the forms print as 2, 1, 4, 3 ...
const QString kSwapPairs =
    QStringLiteral("KO_SORTOWANIE=if(KO_SORTOWANIE % 2 = 0, KO_SORTOWANIE - 1, KO_SORTOWANIE + 1)");

} // namespace

void CreateBookletTable(TDedicatedSession* s)
{
    s->ExecQuery(
        QStringLiteral(
            "CREATE TEMPORARY TABLE IF NOT EXISTS `KsiazeczkaOplat` (`KO_INDEX` INT NOT NULL "
            "AUTO_INCREMENT ,`KO_INDEXUSER` INT NOT NULL default 0,`KO_TYTUL` VARCHAR (200) NOT NULL "
            "default :p1,`KO_KWOTA` DECIMAL(16,2) NOT NULL default 0 , `KO_DATA` DATE NOT NULL "
            "default 0, `KO_SORTOWANIE` INT NOT NULL default 0, `KO_ODRYWANIE` INT NOT NULL default "
            "0, `KO_OPERATORID` INT NOT NULL default 0 ,`KO_DATAMODYFIKACJI` TIMESTAMP NULL default "
            "CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP ,PRIMARY KEY (KO_INDEX) ,INDEX "
            "(KO_INDEXUSER)) ENGINE = InnoDB COLLATE utf8_polish_ci"),
        {QString()});
    s->ExecQuery(QStringLiteral("TRUNCATE `KsiazeczkaOplat`"));
}

void DropBookletTable(TDedicatedSession* s)
{
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `KsiazeczkaOplat`"));
}

QString BookletOneUserWhere(int userIndex)
{
    return QStringLiteral(" where U_INDEX=") + QString::number(userIndex);
}

QString BookletMainGridWhere(const QString& mainUserWhere, int podmiot)
{
    const QString where =
        mainUserWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : mainUserWhere;
    return where + QStringLiteral(" and U_PODMIOT=") + QString::number(podmiot);
}

int BookletFormCount(TDedicatedSession* s, const QString& userWhere, int months)
{
    return s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb ") + userWhere) * months;
}

void FillBookletTable(TDedicatedSession* s, const TBookletRequest& r)
{
    CreateBookletTable(s);
    TTransactionGuard guard(s);
    const QString start = r.start.toString(Qt::ISODate);
    for (int i = 0; i < r.months; ++i)
        s->ExecQuery(
            QStringLiteral("insert into KsiazeczkaOplat (KO_INDEXUSER, KO_DATA, KO_SORTOWANIE, "
                           "KO_ODRYWANIE) select U_INDEX as KO_INDEXUSER, DATE_ADD(:p1, INTERVAL :p2 "
                           "MONTH) as KO_DATA, :p3 as KO_SORTOWANIE, :p4 as KO_ODRYWANIE from vUserdb ") +
                r.userWhere,
            {start, i, i + 1, i + 1});
    s->ExecQuery(
        QStringLiteral("update KsiazeczkaOplat set KO_TYTUL=concat(:p1, day(last_day(KO_DATA)), :p2, "
                       "month(KO_DATA), :p3, year(KO_DATA), :p4), ") +
            kSwapPairs + QStringLiteral(", KO_KWOTA=") + kMonthSum,
        {QStringLiteral(" (1-"), QStringLiteral("."), QStringLiteral("."), QStringLiteral(")")});
    if (r.noPeriod) {
        s->ExecQuery(QStringLiteral("update KsiazeczkaOplat set KO_TYTUL=:p1"), {QString()});
    } else {
        // The first month from the start day on: the day itself is not counted.
        s->ExecQuery(QStringLiteral("update KsiazeczkaOplat set KO_TYTUL=concat(:p0, day(KO_DATA),:p1, "
                                    "day(last_day(KO_DATA)), :p2, month(KO_DATA), :p3, year(KO_DATA), :p4), "
                                    "KO_KWOTA=if(day(KO_DATA) <> 1 ,(") +
                         kMonthSum +
                         QStringLiteral("*((day(last_day(KO_DATA)) - day(KO_DATA))/30)), KO_KWOTA) where "
                                        "KO_DATA=:p5 and KO_ODRYWANIE=1"),
                     {QStringLiteral(" ("), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("."),
                      QStringLiteral(")"), start});
    }
    s->ExecQuery(QStringLiteral(
        "update KsiazeczkaOplat set KO_KWOTA=KO_KWOTA+(select coalesce(sum(UFV_WARTOSCBRUTTO), 0) from "
        "UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and UFV_INDEXUSER = KO_INDEXUSER and (UFV_DATASTART <= "
        "last_day(KO_DATA) or UFV_DATASTART=0 ) and (UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)) where "
        "KO_ODRYWANIE=1 "));
    s->ExecQuery(QStringLiteral(
        "update KsiazeczkaOplat set KO_KWOTA=KO_KWOTA+(select coalesce(sum(UFV_WARTOSCBRUTTO), 0) from "
        "UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and UFV_INDEXUSER = KO_INDEXUSER and UFV_DATASTART >= "
        "date_sub(KO_DATA, interval day(KO_DATA)-1 day)  and UFV_DATASTART <= last_day(KO_DATA) and "
        "(UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)) where KO_ODRYWANIE>1 "));
    s->ExecQuery(QStringLiteral("delete from KsiazeczkaOplat where KO_KWOTA <= 0"));
    guard.commit();
}

void FillTransferFormsTable(TDedicatedSession* s, int userIndex, int count, Amount4 amount,
                            const QDate& start)
{
    CreateBookletTable(s);
    TTransactionGuard guard(s);
    for (int i = 0; i < count; ++i)
        s->ExecQuery(
            QStringLiteral("insert into KsiazeczkaOplat (KO_INDEXUSER, KO_DATA, KO_SORTOWANIE, "
                           "KO_ODRYWANIE) select U_INDEX as KO_INDEXUSER, DATE_ADD(:p1, INTERVAL :p2 "
                           "MONTH) as KO_DATA, :p3 as KO_SORTOWANIE, :p4 as KO_ODRYWANIE from Userdb "
                           "where U_INDEX=:p5"),
            {start.toString(Qt::ISODate), i, i + 1, i + 1, userIndex});
    s->ExecQuery(QStringLiteral("update KsiazeczkaOplat set KO_TYTUL=:p1, ") + kSwapPairs +
                     QStringLiteral(", KO_KWOTA=:p2"),
                 {QString(), amount});
    guard.commit();
}

int BookletMonthsForContract(const QDate& contractEnd, const QDate& today)
{
    if (!contractEnd.isValid() || contractEnd <= today) return 12;
    const double months = double(today.daysTo(contractEnd)) / 30.0;
    // Halves go to the even neighbour (2,5 gives 2).
    const int rounded = int(std::nearbyint(months));
    return qBound(1, rounded, 48);
}

QDate BookletStartForActivation(const QDate& contractEnd, const QDate& activation, const QDate& today)
{
    if (contractEnd.isValid() && contractEnd > today) return today;
    if (activation.isValid() && std::abs(activation.daysTo(today)) < 30) return activation;
    return today;
}
