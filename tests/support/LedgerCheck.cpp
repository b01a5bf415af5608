#include "tests/support/LedgerCheck.h"

#include "billing/Salda.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"

#include <mutex>
#include <set>

namespace {

std::mutex g_watchMutex;
std::set<int> g_recomputed; // 0: every subscriber
QString g_plantedHere;      // rules the running test declared planted

void recordRecompute(int userIndex)
{
    std::lock_guard lock(g_watchMutex);
    g_recomputed.insert(userIndex);
}

// Rows of one rule shown at most: the first few say what broke.
constexpr int kShown = 5;

struct TDocTable
{
    const char* table;
    const char* prefix;
    const char* kinds; // OR_RODZAJDOC values of its links
};

const TDocTable kDocs[] = {
    {"Fv", "FV", "'F', ''"},
    {"Fvk", "FVK", "'K'"},
    {"Pz", "PZ", "'P'"},
};

// A document of positive gross: 0 <= paid at issue <= gross, to pay = gross -
// paid, 0 <= open <= to pay, settled = to pay - open. What is settled came
// from its links, and for an invoice also from the corrections that lowered
// it: such a correction settles itself against its invoice (its settled
// amount negative, no links of its own). A negative document is read with
// the signs reversed.
QString documentRule(const TDocTable& d)
{
    const QString p = QString::fromLatin1(d.prefix);
    const bool invoice = p == QLatin1String("FV");
    const QString lowered =
        invoice
            ? QStringLiteral("left join (select FVK_INDEXKORYGOWANEJ k, sum(FVK_KWOTAROZLICZONA) s from Fvk "
                             "where FVK_SUMABRUTTO<0 group by FVK_INDEXKORYGOWANEJ) c on c.k=FV_INDEX ")
            : QString();
    const QString fromCorrections = invoice ? QStringLiteral(" - coalesce(c.s, 0)") : QString();
    return QStringLiteral(
               "select concat('%1 ', %2_INDEX, ' (abonent ', %2_INDEXUSER, '): brutto ', %2_SUMABRUTTO, "
               "', wpłacono przy wystawieniu ', %2_KWOTAWPLACONA, ', do zapłaty ', %2_KWOTADOZAPLATY, "
               "', otwarte ', %2_KWOTADOROZLICZENIA, ', rozliczono ', %2_KWOTAROZLICZONA, "
               "', powiązania ', coalesce(l.s, 0)%5) from %1 "
               "left join (select OR_INDEXDOC k, sum(OR_KWOTAROZLICZONA) s from OplatyRozliczenia "
               "where OR_RODZAJDOC in (%3) group by OR_INDEXDOC) l on l.k=%2_INDEX %6"
               "where not (sign(%2_SUMABRUTTO)*%2_KWOTAWPLACONA between 0 and abs(%2_SUMABRUTTO) "
               "and %2_KWOTADOZAPLATY = %2_SUMABRUTTO - %2_KWOTAWPLACONA "
               "and if(%2_SUMABRUTTO<0, -1, 1)*%2_KWOTADOROZLICZENIA between 0 and "
               "if(%2_SUMABRUTTO<0, -1, 1)*%2_KWOTADOZAPLATY "
               "and %2_KWOTAROZLICZONA = %2_KWOTADOZAPLATY - %2_KWOTADOROZLICZENIA "
               "and if(%2_SUMABRUTTO<0, coalesce(l.s, 0) = 0, "
               "%2_KWOTAROZLICZONA = coalesce(l.s, 0)%7)) limit %4")
        .arg(QString::fromLatin1(d.table), p, QString::fromLatin1(d.kinds))
        .arg(kShown)
        .arg(invoice ? QStringLiteral(", ', z korekt ', -coalesce(c.s, 0)") : QString(), lowered,
             fromCorrections);
}

// A payment: 0 <= open <= amount and open = amount - its links. A payout
// (negative amount) pays nothing: no links, and its open amount is none or,
// as older rows keep it, the whole payout.
const QString kPaymentRule = QStringLiteral(
    "select concat('Oplaty ', O_INDEX, ' (abonent ', O_INDEXUSER, '): kwota ', O_KWOTA, ', otwarte ', "
    "O_KWOTADOROZLICZENIA, ', powiązania ', coalesce(l.s, 0)) from Oplaty "
    "left join (select OR_INDEXOPLATY k, sum(OR_KWOTAROZLICZONA) s from OplatyRozliczenia group by "
    "OR_INDEXOPLATY) l on l.k=O_INDEX "
    "where not if(O_KWOTA<0, O_KWOTADOROZLICZENIA in (0, O_KWOTA) and coalesce(l.s, 0) = 0, "
    "O_KWOTADOROZLICZENIA between 0 and O_KWOTA and O_KWOTADOROZLICZENIA = O_KWOTA - coalesce(l.s, 0)) "
    "limit %1");

// A link names an existing payment and an existing document of the same
// subscriber.
const QString kLinkRule = QStringLiteral(
    "select concat('OplatyRozliczenia ', OR_INDEX, ': wpłata ', OR_INDEXOPLATY, ' dokument ', "
    "OR_RODZAJDOC, ' ', OR_INDEXDOC, ' kwota ', OR_KWOTAROZLICZONA, "
    "if(O_INDEX is null, ' - brak wpłaty', ''), "
    "if(coalesce(FV_INDEXUSER, FVK_INDEXUSER, PZ_INDEXUSER) is null, ' - brak dokumentu', ''), "
    "if(O_INDEXUSER <> coalesce(FV_INDEXUSER, FVK_INDEXUSER, PZ_INDEXUSER), ' - inny abonent', '')) "
    "from OplatyRozliczenia left join Oplaty on O_INDEX=OR_INDEXOPLATY "
    "left join Fv on OR_RODZAJDOC in ('F', '') and FV_INDEX=OR_INDEXDOC "
    "left join Fvk on OR_RODZAJDOC='K' and FVK_INDEX=OR_INDEXDOC "
    "left join Pz on OR_RODZAJDOC='P' and PZ_INDEX=OR_INDEXDOC "
    "where O_INDEX is null or coalesce(FV_INDEXUSER, FVK_INDEXUSER, PZ_INDEXUSER) is null "
    "or O_INDEXUSER <> coalesce(FV_INDEXUSER, FVK_INDEXUSER, PZ_INDEXUSER) limit %1");

// Interest notes charge an invoice's late money for no more days than its
// payments were late: amount-days charged by all note lines of the invoice
// never exceed those of its present links, and for one invoice and one
// payment (a bank row posted again being the same payment) neither. A period
// closing removes invoices and links up to its date and keeps the notes: a
// line of an invoice it removed has no links left to be measured by.
const QString kNotesMeasured = QStringLiteral(
    "(NOP_INDEXDOC in (select FV_INDEX from Fv) or NOP_DATADOC > coalesce((select max(I_VALUE) from INI "
    "where I_IDENT='ZamkniecieOkresu'), '0000-00-00'))");
const QString kInterestRule = QStringLiteral(
    "select concat('NotaPozycje faktury ', n.k, ': naliczono ', n.dni, ' kwotodni, spóźnienie wpłat ', "
    "coalesce(l.dni, 0), ' kwotodni') from (select NOP_INDEXDOC k, "
    "sum(NOP_SPOZNIENIE*NOP_KWOTAROZLICZONA) dni from NotaPozycje where %2 group by NOP_INDEXDOC) n "
    "left join (select OR_INDEXDOC k, sum(OR_SPOZNIENIE*OR_KWOTAROZLICZONA) dni from OplatyRozliczenia "
    "where OR_RODZAJDOC in ('F', '') and OR_SPOZNIENIE>0 group by OR_INDEXDOC) l on l.k=n.k "
    "where n.dni > coalesce(l.dni, 0) limit %1");
const QString kInterestPairRule = QStringLiteral(
    "select concat('NotaPozycje faktury ', n.k, ' i wpłaty ', n.w, ': naliczono ', n.dni, "
    "' kwotodni, spóźnienie wpłaty ', coalesce(l.dni, 0), ' kwotodni') from (select NOP_INDEXDOC k, "
    "if(NOP_INDEXPM>0, concat('PM', NOP_INDEXPM), concat('O', NOP_INDEXOPLATY)) w, "
    "sum(NOP_SPOZNIENIE*NOP_KWOTAROZLICZONA) dni from NotaPozycje where (NOP_INDEXOPLATY>0 or NOP_INDEXPM>0) "
    "and %2 group by 1, 2) n left join (select OR_INDEXDOC k, if(O_INDEX_PM>0, concat('PM', O_INDEX_PM), "
    "concat('O', OR_INDEXOPLATY)) w, sum(OR_SPOZNIENIE*OR_KWOTAROZLICZONA) dni from OplatyRozliczenia "
    "join Oplaty on O_INDEX=OR_INDEXOPLATY where OR_RODZAJDOC in ('F', '') and OR_SPOZNIENIE>0 "
    "group by 1, 2) l on l.k=n.k and l.w=n.w where n.dni > coalesce(l.dni, 0) limit %1");

int tablesPresent(TDedicatedSession* s, const QString& names)
{
    return s->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from information_schema.tables where table_schema=database() and "
                       "table_name in (%1)")
            .arg(names));
}

void collect(TDedicatedSession* s, const QString& sql, QStringList& out)
{
    out += s->GetQueryValuesAsList(sql, {}, false, true);
}

// The balance rule run over every subscriber inside a transaction that is
// rolled back: whatever it would write differently from what is stored is a
// balance some path left stale.
void balanceFaults(TDedicatedSession* s, QStringList& out)
{
    std::set<int> watched;
    {
        std::lock_guard lock(g_watchMutex);
        watched = g_recomputed;
    }
    if (watched.empty()) return;
    QString which;
    if (!watched.count(0)) {
        QStringList keys;
        for (int k : watched)
            keys << QString::number(k);
        which = QStringLiteral(" and U_INDEX in (%1)").arg(keys.join(QStringLiteral(", ")));
    }
    s->ExecQuery(QStringLiteral("drop temporary table if exists LedgerStored"));
    s->ExecQuery(QStringLiteral("start transaction"));
    try {
        s->ExecQuery(
            QStringLiteral("create temporary table LedgerStored engine=memory as select U_INDEX as k, "
                           "U_SALDO as saldo, U_SALDOZALEGLE as zalegle, U_MAXZALEGLOSC as dni "
                           "from Userdb"));
        SetSaldoObserver(nullptr);
        RunSaldoStatement(s, 0, TSaldoSettings{});
        collect(
            s,
            QStringLiteral("select concat('Userdb ', U_INDEX, ': saldo zapisane ', saldo, ', z dokumentów ', "
                           "U_SALDO, '; zaległe zapisane ', zalegle, ', z dokumentów ', U_SALDOZALEGLE, "
                           "'; dni zapisane ', coalesce(dni, '-'), ', z dokumentów ', "
                           "coalesce(U_MAXZALEGLOSC, '-')) from Userdb join LedgerStored on k=U_INDEX "
                           "where (saldo<>U_SALDO or zalegle<>U_SALDOZALEGLE or not (dni <=> "
                           "U_MAXZALEGLOSC))%1 limit %2")
                .arg(which)
                .arg(kShown),
            out);
    } catch (...) {
        s->ExecQuery(QStringLiteral("rollback"));
        s->ExecQuery(QStringLiteral("drop temporary table if exists LedgerStored"));
        throw;
    }
    s->ExecQuery(QStringLiteral("rollback"));
    s->ExecQuery(QStringLiteral("drop temporary table if exists LedgerStored"));
}

// The rules the running test declared its own rows break.
QString plantedRules()
{
    std::lock_guard lock(g_watchMutex);
    return g_plantedHere;
}

} // namespace

void StartLedgerWatch()
{
    {
        std::lock_guard lock(g_watchMutex);
        g_recomputed.clear();
        g_plantedHere.clear();
    }
    SetSaldoObserver(recordRecompute);
}

void PlantedLedger(const char* rules, const char* why)
{
    (void)why;
    std::lock_guard lock(g_watchMutex);
    g_plantedHere += QString::fromLatin1(rules);
}

QStringList LedgerFaults(TDedicatedSession* s)
{
    QStringList out;
    if (tablesPresent(s, QStringLiteral("'Fv', 'Fvk', 'Pz', 'Oplaty', 'OplatyRozliczenia', 'Userdb'")) < 6)
        return out;
    const QString planted = plantedRules();
    const auto holds = [&](char rule) { return !planted.contains(QLatin1Char(rule)); };
    if (holds('D'))
        for (const TDocTable& d : kDocs)
            collect(s, documentRule(d), out);
    if (holds('P')) collect(s, kPaymentRule.arg(kShown), out);
    if (holds('L')) collect(s, kLinkRule.arg(kShown), out);
    if (holds('N') && tablesPresent(s, QStringLiteral("'NotaPozycje', 'INI'")) == 2) {
        collect(s, kInterestRule.arg(kShown).arg(kNotesMeasured), out);
        // The payment of each line, where the schema keeps it.
        if (s->GetQueryValueAsInteger(QStringLiteral(
                "select count(*) from information_schema.columns where table_schema=database() "
                "and table_name='NotaPozycje' and column_name in ('NOP_INDEXOPLATY', "
                "'NOP_INDEXPM')")) == 2)
            collect(s, kInterestPairRule.arg(kShown).arg(kNotesMeasured), out);
    }
    if (holds('B')) balanceFaults(s, out);
    return out;
}
