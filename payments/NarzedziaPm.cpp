#include "payments/NarzedziaPm.h"

#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "payments/ImportPm.h"
#include "payments/KsiegowaniePm.h"

#include <QDateTime>
#include <QScopeGuard>
#include <vector>

namespace {

// The main grid's condition; every subscriber when the grid has set none.
QString userWhere()
{
    return MainUserWhere.trimmed().isEmpty() ? QStringLiteral(" where 1=1 ") : MainUserWhere;
}

const QString kDefaultSubBankNumber = QStringLiteral("00000000");

// "12 (Kowalski Jan)": the other subscriber whose main account is this one,
// blanks apart (as the table's key compares them); empty when none.
QString accountHolder(TDedicatedSession* s, const QString& account, int ownIndex)
{
    return s->GetQueryValueAsString(
        QStringLiteral(
            "select concat(U_NRKLIENTA, :p1, trim(concat(U_NAZWISKO, :p2, U_IMIE)), :p3) from Userdb "
            "where U_INDEX<>:p4 and replace(U_NRRACHUNKU1, :p5, :p6)=:p7 limit 1"),
        {QStringLiteral(" ("), QStringLiteral(" "), QStringLiteral(")"), ownIndex, QStringLiteral(" "),
         QString(), QString(account).remove(QLatin1Char(' '))});
}

void tick(const TPmToolProgress& progress, int done, int total)
{
    if (progress && done % 10 == 0) progress(done, total);
}

} // namespace

QString SubAccountBankNumberRefusal()
{
    auto q =
        GlobalSession()->OpenQuery(QStringLiteral("select distinct U_PODMIOT from Userdb ") + userWhere());
    QString refusal;
    for (q->First(); !q->Eof() && refusal.isEmpty(); q->Next()) {
        SetCurrentPodmiot(q->Fields(0)->AsInteger());
        if (ReadIniString(0, QStringLiteral("U_Sub_NrBanku"), kDefaultSubBankNumber) == kDefaultSubBankNumber)
            refusal = QStringLiteral(
                "Nie wygenerowano subkont: numer rozliczeniowy banku ma wartość domyślną 00000000.\r\n"
                "Wpisz numer rozliczeniowy banku prowadzącego subkonta w Konfiguracja → Dane firmy → "
                "Subkonta dla płatności masowych → \"Numer rozliczeniowy banku (8 cyfr)\".");
    }
    SetCurrentPodmiot(1);
    return refusal;
}

int GenerateSubAccounts(bool onlyEmpty, const TPmToolProgress& progress)
{
    TDedicatedSession* s = GlobalSession();
    auto q =
        s->OpenQuery(QStringLiteral("select U_NRKLIENTA, U_NRRACHUNKU1, U_INDEX, U_PODMIOT from Userdb ") +
                     userWhere() + (onlyEmpty ? QStringLiteral(" and U_NRRACHUNKU1='' ") : QString()) +
                     QStringLiteral(" order by U_PODMIOT"));
    const int total = q->RecordCount();
    int written = 0, done = 0;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    struct THeld
    {
        int user;
        QString account, number;
    };
    std::vector<THeld> held;
    const auto write = [&](int user, const QString& account) {
        s->ExecQuery(
            QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1, U_DATAMODYFIKACJI=:p2 where U_INDEX=:p3"),
            {account, now, user});
        ++written;
    };
    for (q->First(); !q->Eof(); q->Next()) {
        const QString account = MakeVirtualAccountNrb(q->Fields(0)->AsInteger());
        // "Błąd" or a short number must not overwrite a subscriber's account;
        // nor may one another subscriber holds (renumbered from this number,
        // he kept it).
        if (IsValidNrb(account)) {
            if (accountHolder(s, account, q->Fields(2)->AsInteger()).isEmpty())
                write(q->Fields(2)->AsInteger(), account);
            else
                held.push_back({q->Fields(2)->AsInteger(), account, q->Fields(0)->AsString()});
        }
        tick(progress, ++done, total);
    }
    // A holder later in the list may have been given his own number's
    // account meanwhile, freeing the one he held: such rows get theirs now.
    // What stays held is named in the log and the row keeps what it had.
    for (bool progressed = true; progressed && !held.empty();) {
        progressed = false;
        std::vector<THeld> still;
        for (const THeld& h : held) {
            if (accountHolder(s, h.account, h.user).isEmpty()) {
                write(h.user, h.account);
                progressed = true;
            } else {
                still.push_back(h);
            }
        }
        held.swap(still);
    }
    for (const THeld& h : held)
        LogEvent(QStringLiteral("Nie nadano subkonta %1 klientowi nr %2: ma je już klient nr %3")
                     .arg(h.account, h.number, accountHolder(s, h.account, h.user)));
    SetCurrentPodmiot(1);
    return written;
}

int FormatSubAccounts(const TPmToolProgress& progress)
{
    TDedicatedSession* s = GlobalSession();
    auto q = s->OpenQuery(
        QStringLiteral("select U_NRKLIENTA, U_NRRACHUNKU1, U_NRRACHUNKU2, U_INDEX from Userdb ") +
        userWhere());
    const int total = q->RecordCount();
    int written = 0, done = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        const int user = q->Fields(3)->AsInteger();
        for (int col = 1; col <= 2; ++col) {
            const QString formatted = FormatNrb(q->Fields(col)->AsString());
            if (formatted.trimmed().isEmpty()) continue;
            // Another spelling of an account another subscriber has (dashes
            // instead of blanks) stays as typed for the office to sort out.
            const QString holder = col == 1 ? accountHolder(s, formatted, user) : QString();
            if (!holder.isEmpty()) {
                LogEvent(QStringLiteral("Nie sformatowano subkonta %1 klienta nr %2: ma je już klient nr %3")
                             .arg(q->Fields(col)->AsString(), q->Fields(0)->AsString(), holder));
                continue;
            }
            s->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU%1=:p1 where U_INDEX=:p2").arg(col),
                         {formatted, user});
            ++written;
        }
        tick(progress, ++done, total);
    }
    return written;
}

int SwapSubAccounts()
{
    TDedicatedSession* s = GlobalSession();
    s->ExecQuery(
        QStringLiteral("create temporary table if not exists Temp (`TEMP_INDEX` INT NOT NULL, `TEMP_P1` "
                       "VARCHAR(100) NOT NULL, KEY (TEMP_INDEX) )"));
    s->ExecQuery(QStringLiteral("delete from Temp where 1"));
    const auto cleanUp = qScopeGuard([s] { s->ExecQuery(QStringLiteral("delete from Temp where 1")); });
    TTransactionGuard tr(s);
    s->ExecQuery(
        QStringLiteral("insert into Temp (TEMP_INDEX, TEMP_P1) select U_INDEX, U_NRRACHUNKU1 from Userdb ") +
        userWhere());
    // One main account per subscriber: a swap that would give one account to
    // two subscribers is refused whole, naming them; duplicates the swap does
    // not touch are left to the office.
    const QStringList clashes = s->GetQueryValuesAsList(
        QStringLiteral(
            "select concat(min(v), :p1, group_concat(concat(:p2, U_NRKLIENTA, :p3, "
            "trim(concat(U_NAZWISKO, :p4, U_IMIE)), :p5) order by U_NRKLIENTA separator :p6)) from (select "
            "U_NRKLIENTA, U_NAZWISKO, U_IMIE, TEMP_INDEX, if(TEMP_INDEX is null, U_NRRACHUNKU1, "
            "U_NRRACHUNKU2) as v from Userdb left join Temp on TEMP_INDEX=U_INDEX) d where "
            "length(replace(v, :p7, :p8))>0 group by replace(v, :p9, :p10) having count(*)>1 and "
            "count(TEMP_INDEX)>0 order by 1 limit 20"),
        {QStringLiteral(": "), QStringLiteral("nr "), QStringLiteral(" ("), QStringLiteral(" "),
         QStringLiteral(")"), QStringLiteral(", "), QStringLiteral(" "), QString(), QStringLiteral(" "),
         QString()});
    if (!clashes.isEmpty())
        throw EDatabaseError(QStringLiteral("Nie zamieniono subkont: ten sam rachunek podstawowy mieliby "
                                            "klienci:\r\n") +
                             clashes.join(QStringLiteral("\r\n")));
    // The accounts are emptied first: two subscribers swapping crossed
    // accounts pass through no state in which both have one.
    for (const QString& set :
         {QStringLiteral("U_NRRACHUNKU1=''"), QStringLiteral("U_NRRACHUNKU1=U_NRRACHUNKU2"),
          QStringLiteral("U_NRRACHUNKU2=TEMP_P1")})
        s->ExecQuery(QStringLiteral("update Userdb join Temp on TEMP_INDEX=U_INDEX set ") + set);
    const int swapped = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Temp"));
    tr.commit();
    return swapped;
}

int DeleteSubAccounts()
{
    TDedicatedSession* s = GlobalSession();
    s->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1, U_NRRACHUNKU2=:p2 ") + userWhere(),
                 {QString(), QString()});
    LogEvent(QStringLiteral("Usunięcie numerów subkont użytkowników"));
    return s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb ") + userWhere());
}

void CorrectPmAccount(int pmIndex, const QString& account)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard guard(s);
    // The window showed the row unposted; posted since on another workstation
    // (the card's "Zaksięguj"), its payment is its subscriber's: the row must
    // not name another one.
    const TPmRowHeld held = LockPmRow(s, pmIndex);
    if (!held.exists || held.posted)
        throw EDatabaseError(PmRowChangedText(pmIndex, QStringLiteral("Nie zmieniono jej rachunku")));
    s->ExecQuery(
        QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=0, PM_NUMERRACHUNKU=:p1 where PM_INDEX=:p2"),
        {account, pmIndex});
    // The import's own matching: a blank account matches nobody there too.
    MatchPmRowsToUsers();
    guard.commit();
}

bool UnassignPmRow(int pmIndex)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard guard(s);
    const TPmRowHeld held = LockPmRow(s, pmIndex);
    if (!held.exists || held.posted) return false;
    s->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=0 where PM_INDEX=:p1"), {pmIndex});
    guard.commit();
    return true;
}

void DeletePmImport(int registerIndex)
{
    TDedicatedSession* s = GlobalSession();
    const QString path = s->GetQueryValueAsString(
        QStringLiteral("select PMMD5_SCIEZKA from PmMD5 where PMMD5_INDEX=:p1"), {registerIndex});
    LogEvent(QStringLiteral("Usunięcie pozycji listy importów płatności masowych ID=%1 %2")
                 .arg(registerIndex)
                 .arg(path));
    // A read without an error left its rows, which stay: its entry stays
    // unlisted and unknown to the register, its text telling the next reading
    // of the file which records are booked already. A failed read left none.
    s->ExecQuery(QStringLiteral("update PmMD5 set PMMD5_STATUS=:p1, PMMD5_MD5='', PMMD5_TEKSTMD5='' where "
                                "PMMD5_INDEX=:p2 and PMMD5_STATUS=:p3 and PMMD5_ILOSCZAIMPORTOWANYCH>0"),
                 {PmRemovedEntryStatus(), registerIndex, QStringLiteral("OK")});
    s->ExecQuery(QStringLiteral("delete from PmMD5 where PMMD5_INDEX=:p1 and PMMD5_STATUS<>:p2"),
                 {registerIndex, PmRemovedEntryStatus()});
}
