// History triggers: the old version of a device or payment row is copied into
// its history table before the row is deleted or one of its tracked columns changes.
#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"

namespace {

struct THistory
{
    const char* table;
    const char* histTable;
    const char* prefix;
    QStringList copied;  // columns copied besides the key (into <P>_INDEXOLD)
    QStringList watched; // besides the key: a change of these writes an update row
};

const THistory& infra()
{
    static const THistory h{"Infrastruktura",
                            "Infrastruktura_hist",
                            "INF_",
                            {col::INF_NAZWA, col::INF_FUNKCJA, col::INF_MAC, col::INF_MAC2, col::INF_IP,
                             col::INF_PORT, col::INF_LOGIN, col::INF_HASLO, col::INF_PUBIP},
                            {col::INF_NAZWA, col::INF_FUNKCJA, col::INF_MAC, col::INF_MAC2, col::INF_IP,
                             col::INF_PORT, col::INF_LOGIN, col::INF_HASLO, col::INF_PUBIP}};
    return h;
}

const THistory& mac()
{
    static const THistory h{"Mac",
                            "Mac_hist",
                            "M_",
                            {col::M_INDEXUSER, col::M_MAC, col::M_MAC2, col::M_IP, col::M_PORT, col::M_LOGIN,
                             col::M_HASLO, col::M_DATAPRZYDZIELENIAPUBIP, col::M_PUBIP,
                             col::M_INDEXTYPURZADZENIA, col::M_INDEXTYPLACZA, col::M_INDEXRODZAJ,
                             col::M_INDEXMIEJSCEPODLACZENIA},
                            {col::M_INDEXUSER, col::M_MAC, col::M_MAC2, col::M_IP, col::M_PORT, col::M_LOGIN,
                             col::M_HASLO, col::M_DATAPRZYDZIELENIAPUBIP, col::M_PUBIP}};
    return h;
}

const THistory& oplaty()
{
    static const THistory h{
        "Oplaty",
        "Oplaty_hist",
        "O_",
        {col::O_INDEXUSER, col::O_NUMER, col::O_NUMERTXT, col::O_UWAGI, col::O_FORMAPLATNOSCI,
         col::O_INDEX_PM, col::O_KWOTA, col::O_DATAWPLATY, col::O_DATADODANIA},
        {col::O_INDEXUSER, col::O_NUMER, col::O_NUMERTXT, col::O_UWAGI, col::O_FORMAPLATNOSCI,
         col::O_INDEX_PM, col::O_KWOTA, col::O_DATAWPLATY, col::O_DATADODANIA}};
    return h;
}

QString insertOld(const THistory& h, char action)
{
    const QString p = QString::fromLatin1(h.prefix);
    QStringList cols{p + QStringLiteral("INDEXOLD")};
    QStringList vals{QStringLiteral("OLD.") + p + QStringLiteral("INDEX")};
    for (const QString& c : h.copied) {
        cols << c;
        vals << QStringLiteral("OLD.") + c;
    }
    cols << p + QStringLiteral("AKCJA");
    vals << QStringLiteral("'%1'").arg(QLatin1Char(action));
    return QStringLiteral("INSERT INTO `%1` (%2)%3VALUES (%4)")
        .arg(QLatin1String(h.histTable), cols.join(QStringLiteral(", ")), kCrLf,
             vals.join(QStringLiteral(", ")));
}

QString triggerName(const THistory& h, const char* kind)
{
    return QStringLiteral("%1_hist_on%2_trigger").arg(QLatin1String(h.table), QLatin1String(kind));
}

QString deleteTrigger(const THistory& h)
{
    return QStringLiteral("CREATE OR REPLACE TRIGGER `%1` BEFORE DELETE ON `%2`%3FOR EACH ROW%3")
               .arg(triggerName(h, "delete"), QLatin1String(h.table), kCrLf) +
           insertOld(h, 'D');
}

QString updateTrigger(const THistory& h)
{
    // "Differs" must also see a change from or to NULL (the port may be NULL).
    const QString p = QString::fromLatin1(h.prefix);
    QStringList tests{QStringLiteral("NOT (OLD.%1INDEX <=> NEW.%1INDEX)").arg(p)};
    for (const QString& c : h.watched)
        tests << QStringLiteral("NOT (OLD.%1 <=> NEW.%1)").arg(c);
    return QStringLiteral("CREATE OR REPLACE TRIGGER `%1` BEFORE UPDATE ON `%2`%3FOR EACH ROW%3BEGIN%3IF ")
               .arg(triggerName(h, "update"), QLatin1String(h.table), kCrLf) +
           tests.join(QStringLiteral(" OR ")) + QStringLiteral(" THEN") + kCrLf + insertOld(h, 'U') +
           QStringLiteral(";") + kCrLf + QStringLiteral("END IF;") + kCrLf + QStringLiteral("END");
}

} // namespace

QStringList HistoryTriggerStatements()
{
    return {deleteTrigger(infra()), deleteTrigger(mac()), deleteTrigger(oplaty()),
            updateTrigger(infra()), updateTrigger(mac()), updateTrigger(oplaty())};
}

void CreateHistoryTriggers()
{
    // Replaced in place: a change made on another workstation meanwhile is
    // recorded by the old trigger or the new one, never by none.
    for (const QString& statement : HistoryTriggerStatements())
        SchemaExecNoParamCheck(statement);
}
