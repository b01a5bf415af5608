#include "core/RachunkiKlientow.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/SchemaSteps.h"
#include "core/Session.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace {

// An account as its key holds it: without blanks, none when empty (the same
// as Userdb's key column of the first field).
QString keyOf(const QString& value)
{
    return QStringLiteral("nullif(replace(%1, ' ', ''), '')").arg(value);
}

// Every account of every subscriber: "k" the key, "u" the subscriber.
QString allAccounts()
{
    return QStringLiteral("select %1 as k, U_INDEX as u, U_NRKLIENTA as n from Userdb union all select %2, "
                          "U_INDEX, U_NRKLIENTA from Userdb")
        .arg(keyOf(col::U_NRRACHUNKU1.Text()), keyOf(col::U_NRRACHUNKU2.Text()));
}

QString triggerName(const char* kind)
{
    return QStringLiteral("Userdb_rachunki_on%1_trigger").arg(QLatin1String(kind));
}

// The holder of k named, as the editor names him: "Rachunek ... ma już klient
// nr N (name)." Only a subscriber who still has the number in a field
// holds it: a key row a table emptied past the triggers left names nobody. The trigger's text stays ASCII
// ("ż" is CHAR(50620), its UTF-8 bytes), so an archive's copy of it reads back word for word whatever the
// reader's code page.
QString holderMessage(const TDbColumn& field, const QString& lock)
{
    return QStringLiteral(
               "SELECT concat('Rachunek ', trim(NEW.%1), ' ma ju', CHAR(50620 USING utf8), ' klient nr ', "
               "u.U_NRKLIENTA, ' (', "
               "left(trim(concat(u.U_NAZWISKO, ' ', u.U_IMIE)), 60), ').') INTO msg FROM UserRachunki "
               "r JOIN Userdb u ON u.U_INDEX = r.URA_INDEXUSER WHERE r.URA_RACHUNEK = k AND "
               "r.URA_INDEXUSER <> NEW.U_INDEX AND k IN (%4, %5) LIMIT 1%2;%3")
        .arg(field.Text(), lock, kCrLf, keyOf(QStringLiteral("u.") + col::U_NRRACHUNKU1.Text()),
             keyOf(QStringLiteral("u.") + col::U_NRRACHUNKU2.Text()));
}

QString signalHeld(const TDbColumn& field)
{
    return QStringLiteral("SET msg = coalesce(msg, concat('Rachunek ', trim(NEW.%1), ' ma ju', CHAR(50620 "
                          "USING utf8), ' inny klient.'));%2"
                          "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = msg;%2")
        .arg(field.Text(), kCrLf);
}

// Before the row is written: a number another subscriber holds is refused
// naming him (before the first field's own key could answer unnamed). A
// plain read, so that it takes no lock on the key's gaps: a workstation that
// keeps its new subscriber open must not stop another's.
QString refuseHeld(const TDbColumn& field)
{
    return QStringLiteral("SET k = %1;%2SET msg = NULL;%2IF k IS NOT NULL THEN%2")
               .arg(keyOf(QStringLiteral("NEW.") + field.Text()), kCrLf) +
           holderMessage(field, QString()) + QStringLiteral("IF msg IS NOT NULL THEN") + kCrLf +
           signalHeld(field) + QStringLiteral("END IF;") + kCrLf + QStringLiteral("END IF;") + kCrLf;
}

// After the row is written, its accounts go into the key. One another
// workstation was saving meanwhile makes the insert wait for that save; if
// it stands, the holder is read past this one's view and named. A key row
// nobody holds any more is taken over.
QString keep(const TDbColumn& field, bool second)
{
    const QString key = keyOf(QStringLiteral("NEW.") + field.Text());
    // The same number in both fields of one subscriber is one key.
    const QString wanted = second ? QStringLiteral("k IS NOT NULL AND (k1 IS NULL OR k <> k1)")
                                  : QStringLiteral("k IS NOT NULL");
    return QStringLiteral("SET k = %1;%2%3SET dup = 0;%2IF %4 THEN%2"
                          "INSERT INTO UserRachunki (URA_RACHUNEK, URA_INDEXUSER) VALUES (k, NEW.U_INDEX);%2"
                          "IF dup = 1 THEN%2SET msg = NULL;%2")
               .arg(key, kCrLf, second ? QString() : QStringLiteral("SET k1 = k;") + kCrLf, wanted) +
           holderMessage(field, QStringLiteral(" LOCK IN SHARE MODE")) +
           QStringLiteral("IF msg IS NOT NULL THEN") + kCrLf + signalHeld(field) + QStringLiteral("END IF;") +
           kCrLf +
           QStringLiteral("UPDATE UserRachunki SET URA_INDEXUSER = NEW.U_INDEX WHERE URA_RACHUNEK = k;") +
           kCrLf + QStringLiteral("END IF;") + kCrLf + QStringLiteral("END IF;") + kCrLf;
}

QString declarations(bool handler)
{
    return QStringLiteral("DECLARE k VARCHAR(50) CHARACTER SET utf8 COLLATE utf8_polish_ci;%1"
                          "DECLARE k1 VARCHAR(50) CHARACTER SET utf8 COLLATE utf8_polish_ci;%1"
                          "DECLARE msg VARCHAR(255) CHARACTER SET utf8;%1"
                          "DECLARE dup INT DEFAULT 0;%1")
               .arg(kCrLf) +
           (handler ? QStringLiteral("DECLARE CONTINUE HANDLER FOR 1062 SET dup = 1;") + kCrLf : QString());
}

// A change that leaves both accounts as they were costs nothing more.
QString accountsChanged()
{
    return QStringLiteral("IF NOT (OLD.U_INDEX <=> NEW.U_INDEX) OR NOT (BINARY OLD.%1 <=> BINARY NEW.%1) OR "
                          "NOT (BINARY OLD.%2 <=> BINARY NEW.%2) THEN%3")
        .arg(col::U_NRRACHUNKU1.Text(), col::U_NRRACHUNKU2.Text(), kCrLf);
}

QString head(const char* name, const char* when, bool handler)
{
    return QStringLiteral("CREATE OR REPLACE TRIGGER `%1` %2 ON `Userdb`%3FOR EACH ROW%3BEGIN%3")
               .arg(triggerName(name), QLatin1String(when), kCrLf) +
           declarations(handler);
}

QStringList statements()
{
    const QString both = refuseHeld(col::U_NRRACHUNKU1) + refuseHeld(col::U_NRRACHUNKU2);
    const QString kept = keep(col::U_NRRACHUNKU1, false) + keep(col::U_NRRACHUNKU2, true);
    const QString endIf = QStringLiteral("END IF;") + kCrLf;
    return {head("checkinsert", "BEFORE INSERT", false) + both + QStringLiteral("END"),
            head("checkupdate", "BEFORE UPDATE", false) + accountsChanged() + both + endIf +
                QStringLiteral("END"),
            head("insert", "AFTER INSERT", true) + kept + QStringLiteral("END"),
            head("update", "AFTER UPDATE", true) + accountsChanged() +
                QStringLiteral("DELETE FROM UserRachunki WHERE URA_INDEXUSER = OLD.U_INDEX;") + kCrLf + kept +
                endIf + QStringLiteral("END"),
            QStringLiteral("CREATE OR REPLACE TRIGGER `%1` AFTER DELETE ON `Userdb`%2FOR EACH ROW%2"
                           "DELETE FROM UserRachunki WHERE URA_INDEXUSER = OLD.U_INDEX")
                .arg(triggerName("delete"), kCrLf)};
}

} // namespace

QStringList AccountKeyTriggerStatements()
{
    static const QStringList all = statements();
    return all;
}

void UniqueAccountsOverBothFields()
{
    TDedicatedSession* s = GlobalSession();
    // Once made, the triggers keep the table: a run again has nothing to do.
    if (SchemaTableExists(kAccountKeyTable) &&
        s->GetQueryValueAsInteger(QStringLiteral(
            "select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA=database() "
            "and EVENT_OBJECT_TABLE='Userdb' and TRIGGER_NAME like 'Userdb\\_rachunki\\_%'")) ==
            AccountKeyTriggerStatements().size())
        return;
    SchemaExec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS `UserRachunki` (`URA_RACHUNEK` VARCHAR(50) NOT NULL, "
                       "`URA_INDEXUSER` INT NOT NULL, PRIMARY KEY (`URA_RACHUNEK`), INDEX "
                       "(`URA_INDEXUSER`)) ENGINE = InnoDB COLLATE utf8_polish_ci"));
    const QStringList shared = s->GetQueryValuesAsList(
        QStringLiteral("select concat(k, :p1, group_concat(distinct n order by n separator :p2)) from (%1) a "
                       "where k is not null group by k having count(distinct u)>1 order by k")
            .arg(allAccounts()),
        {QStringLiteral(": klienci nr "), QStringLiteral(", ")});
    if (!shared.isEmpty()) {
        const QString text =
            QStringLiteral("Numer rachunku podstawowego lub dodatkowego powtarza się u kilku klientów; "
                           "popraw ich dane (unikalność zostanie włączona przy następnej aktualizacji "
                           "bazy): %1")
                .arg(shared.join(QStringLiteral("; ")));
        SchemaStatementLog().append(QStringLiteral("-- Userdb: ") + text);
        LogEvent(text);
        return;
    }
    // The triggers first: an account written meanwhile is kept by them, and
    // the table is then filled whole in one transaction.
    for (const QString& statement : AccountKeyTriggerStatements())
        SchemaExecNoParamCheck(statement);
    TTransactionGuard tr(s);
    s->ExecQuery(QStringLiteral("delete from UserRachunki"));
    s->ExecQuery(QStringLiteral("insert into UserRachunki (URA_RACHUNEK, URA_INDEXUSER) select distinct k, u "
                                "from (%1) a where k is not null")
                     .arg(allAccounts()));
    tr.commit();
}

void NormaliseStoredAccounts()
{
    TDedicatedSession* s = GlobalSession();
    struct TStored
    {
        int Index;
        QString Number;
        int Field; // 0 the first, 1 the second
        QString Text, Form;
    };
    const TDbColumn fields[] = {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2};
    std::vector<TStored> stored;
    QHash<QString, QSet<int>> holders; // an account's form: every subscriber holding it in any written form
    QStringList unreadable;
    auto q = s->OpenQuery(
        QStringLiteral("select U_INDEX, U_NRKLIENTA, %1, %2 from Userdb where %1<>:p1 or %2<>:p2 "
                       "order by U_NRKLIENTA")
            .arg(col::U_NRRACHUNKU1.Text(), col::U_NRRACHUNKU2.Text()),
        {QString(), QString()});
    for (q->First(); !q->Eof(); q->Next())
        for (int field = 0; field < 2; ++field) {
            const QString text = q->Fields(2 + field)->AsString();
            if (text.trimmed().isEmpty()) continue;
            const TAccountText a = ReadAccountNumber(text);
            if (!a.Ok()) {
                unreadable << QStringLiteral("klient nr %1: %2").arg(q->Fields(1)->AsString(), a.Reason);
                continue;
            }
            stored.push_back({q->Fields(0)->AsInteger(), q->Fields(1)->AsString(), field, text, a.Text});
            holders[a.Text].insert(stored.back().Index);
        }
    QStringList shared;
    int rewritten = 0;
    for (const TStored& a : stored) {
        if (a.Text == a.Form) continue;
        if (holders.value(a.Form).size() > 1) {
            shared << QStringLiteral("klient nr %1: %2").arg(a.Number, a.Text);
            continue;
        }
        // Only the text read above: a row another workstation changed meanwhile keeps its own.
        rewritten +=
            int(s->ExecQuery(QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2 and binary %1=:p3")
                                 .arg(fields[a.Field].Text()),
                             {a.Form, a.Index, a.Text})
                    .RowsAffected);
    }
    if (rewritten > 0)
        SchemaStatementLog().append(
            QStringLiteral("-- Userdb: numery rachunków zapisane w jednej postaci: %1").arg(rewritten));
    const auto tell = [](const QString& what, const QStringList& rows) {
        if (rows.isEmpty()) return;
        const QString text = what + rows.join(QStringLiteral("; "));
        SchemaStatementLog().append(QStringLiteral("-- Userdb: ") + text);
        LogEvent(text);
    };
    tell(QStringLiteral("Numery rachunków klientów, których nie można odczytać (popraw je): "), unreadable);
    tell(QStringLiteral("Ten sam rachunek zapisany różnie u kilku klientów; popraw ich dane: "), shared);
}
