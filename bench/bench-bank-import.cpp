// A bank statement of the synthetic ISP read, matched and posted:
//   bench-bank-import [--subscribers N] [--records R] [--register E]
//   [--register-records K] [--database NAME] [--socket PATH] [--user U]
//   [--password P]
// The database (default "orlix6_bank_<N>") is generated once with two months
// of documents and reused. The statement is a RAW file paying open documents
// by sub-account: exact, partial and over-payments, a few per cent to unknown
// accounts. Beside the import, the same rows go in by bare INSERTs plus one
// set-based matching UPDATE (rolled back): the anchor the import is measured
// against. Then the register's check of a statement against E mBank entries
// of K records each that an earlier version made (known by the text they keep, the same
// payers month after month): the first check, which takes their keys, and
// the next ones; a statement of them saved again in UTF-8 must be known.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "payments/ImportPm.h"
#include "payments/KsiegowaniePm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct TRecord
{
    QString account;
    qint64 grosz = 0;
    QString payer;
};

std::vector<TRecord> makeRecords(TDedicatedSession* s, int count)
{
    auto q = s->OpenQuery(QStringLiteral(
        "select U_NRRACHUNKU1, concat(U_NAZWISKO, ' ', U_IMIE), sum(d) from Userdb join (select FV_INDEXUSER "
        "as k, "
        "FV_KWOTADOROZLICZENIA as d from Fv where FV_KWOTADOROZLICZENIA>0 union all select PZ_INDEXUSER, "
        "PZ_KWOTADOROZLICZENIA from Pz where PZ_KWOTADOROZLICZENIA>0) o on o.k=U_INDEX where "
        "U_NRRACHUNKU1<>'' "
        "group by U_INDEX order by U_INDEX"));
    std::vector<TRecord> out;
    if (q->IsEmpty()) return out;
    TBenchRandom rnd(20250630);
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        q->SetRecNo(1 + (i % q->RecordCount()));
        TRecord r;
        r.account = q->Fields(0)->AsString();
        r.payer = q->Fields(1)->AsString();
        const qint64 open = q->Fields(2)->AsCurrency().raw / 100;
        const int kind = rnd.below(100);
        if (kind < 50)
            r.grosz = open;
        else if (kind < 75)
            r.grosz = qMax<qint64>(100, open / 2);
        else if (kind < 96)
            r.grosz = open + 1000 + rnd.below(5000);
        else {
            r.account = CompleteNrb(QStringLiteral("1050102500009999") + rnd.digits(8));
            r.grosz = 5000;
        }
        out.push_back(r);
    }
    return out;
}

QByteArray rawFile(const std::vector<TRecord>& records)
{
    QByteArray out;
    for (const TRecord& r : records)
        out += StringToCp1250(QStringLiteral("20250630|%1|%2|%3|Opłata abonamentowa\r\n")
                                  .arg(r.account)
                                  .arg(r.grosz)
                                  .arg(r.payer));
    return out;
}

// The same rows by bare multi-row INSERTs and one matching UPDATE; rolled back.
double anchor(TDedicatedSession* s, const std::vector<TRecord>& records)
{
    QElapsedTimer t;
    t.start();
    TTransactionGuard guard(s);
    TBulkInsert ins(s, QStringLiteral("PlatnosciMasowe"),
                    {"PM_DATABANK", "PM_KWOTA", "PM_ADRESWPLACAJACEGO", "PM_NUMERRACHUNKU", "PM_TYTUL",
                     "PM_DATAIMPORTU", "PM_INDEXUSER", "PM_INDEXOPLATA", "PM_DATAKSIEGOWANIA"},
                    200);
    for (const TRecord& r : records)
        ins.add({QStringLiteral("2025-06-30"), Amount4::fromRaw(r.grosz * 100), r.payer, r.account,
                 QStringLiteral("Opłata abonamentowa"), QStringLiteral("2025-06-30"), 0, 0,
                 QStringLiteral("0000-00-00")});
    ins.flush();
    // The program's own matching statement: the anchor matches as the import does.
    MatchPmRowsToUsers();
    const double secs = t.elapsed() / 1000.0;
    guard.rollback();
    return secs;
}

// An mBank statement (MT940) of the records' payers for one month.
QByteArray mbankStatement(const std::vector<TRecord>& records, int month, int count)
{
    const QString d = QDate(2023, 1, 28).addMonths(month).toString(QStringLiteral("yyMMdd"));
    QString out = QStringLiteral(":20:ST%1\r\n:60F:C%1PLN0,00\r\n").arg(d);
    for (int i = 0; i < count; ++i) {
        const TRecord& r = records[size_t(i) % records.size()];
        const QString account = QString(r.account).remove(QLatin1Char(' '));
        out += QStringLiteral(":61:%1%2CN%3,%4NTRFNONREF\r\n911-TRANSAKCJA IPH\r\n")
                   .arg(d, d.mid(2))
                   .arg(r.grosz / 100)
                   .arg(r.grosz % 100, 2, 10, QLatin1Char('0'));
        out += QStringLiteral(
                   ":86:911 TRANSAKCJA; ID IPH: XX%1; OD: %2 \r\n; TYT.: OPŁATA ABONAMENTOWA; TNR: %3\r\n")
                   .arg(account.right(12), r.payer.toUpper())
                   .arg(i + 1);
    }
    out += QStringLiteral(":62F:C%1PLN0,00\r\n:64:C%1PLN0,00\r\n").arg(d);
    return StringToCp1250(out);
}

// The entry an earlier version made of a statement: the MD5 of its lines as
// read, its text read in code page 1250, two line ends and the reading log.
void registerAsEarlierVersion(TDedicatedSession* s, const QByteArray& file, int count)
{
    const QList<QByteArray> lines = NormalisePmLines(file);
    QString text;
    for (const QByteArray& l : lines)
        text += Cp1250ToString(l) + QStringLiteral("\r\n");
    QStringList log;
    for (const QByteArray& l : lines) {
        const QString line = Cp1250ToString(l);
        if (line.startsWith(QLatin1String(":61:")))
            log << QString() << QStringLiteral("KWOTA: ") + line.mid(14, 8);
        else if (line.startsWith(QLatin1String(":86:")))
            log << QStringLiteral("OD1:") + line.section(QStringLiteral("OD: "), 1)
                << QStringLiteral("ZAPIS") + QString(53, QLatin1Char('-'));
    }
    text += QStringLiteral("\r\n\r\n") + log.join(QStringLiteral("\r\n"));
    s->ExecQuery(
        QStringLiteral(
            "insert PmMD5(PMMD5_MD5, PMMD5_SCIEZKA, PMMD5_STATUS, PMMD5_OPERATORID, PMMD5_FORMAT, "
            "PMMD5_ILOSCODCZYTANYCH, PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, "
            "PMMD5_DATAIMPORTU) values (:p1, 'wyciag.sta', 'OK', 1, 'mBank', :p2, :p3, :p4, now())"),
        {QString::fromLatin1(
             QCryptographicHash::hash(JoinPmLines(lines), QCryptographicHash::Md5).toHex().toUpper()),
         count, count, text});
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EDatabaseError(QStringLiteral("Nie można zapisać pliku ") + path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int subscribers = 20000;
    int records = 10000;
    int registerEntries = 120;
    int entryRecords = 400;
    QString database;
    TBenchServer server;
    std::vector<TBenchOption> table = {
        BenchNumber("--subscribers", subscribers, "subscribers generated"),
        BenchNumber("--records", records, "records of the statement"),
        BenchNumber("--register", registerEntries, "earlier versions' entries the check meets (0: none)"),
        BenchNumber("--register-records", entryRecords, "records of each of those statements"),
        BenchText("--database", database, "NAME", "the database (orlix6_bank_<N>)")};
    server.AddOptions(table);
    if (!ParseBenchArgs(app.arguments(), table, [&] {
            return subscribers > 0 && records > 0 && registerEntries >= 0 && entryRecords > 0;
        }))
        return 2;

    TConnectionParams params = server.Params(false);
    params.database = database.isEmpty() ? QStringLiteral("orlix6_bank_%1").arg(subscribers) : database;
    try {
        BenchEnsureDatabase(params);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        OperatorId = 1;
        if (BenchDatabaseEmpty(s) && !BenchGenerateWithHistory(s, subscribers, 2)) return 1;
        std::printf("database: %s\n", qPrintable(params.database));
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
        WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0000"));
        WriteIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
        // A rerun reads its statement again: neither the register nor the
        // rows of the last run know it (those rows would be left out).
        s->ExecQuery(QStringLiteral("delete from PmMD5"));
        s->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_DATABANK='2025-06-30'"));

        const std::vector<TRecord> recs = makeRecords(s, records);
        // Each run posts its statement: runs enough leave no document open.
        if (recs.empty()) {
            std::fprintf(stderr, "no subscriber of %s has an open document: name another --database\n",
                         qPrintable(params.database));
            return 1;
        }
        QTemporaryDir dir;
        PrivateFolder = dir.filePath(QStringLiteral("priv")) + QLatin1Char('/');
        const QString path = dir.filePath(QStringLiteral("wyciag.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(rawFile(recs)) < 0) return 1;
        f.close();

        const double bare = anchor(s, recs);

        QElapsedTimer t;
        t.start();
        TTransactionGuard tx(s);
        const int before = s->GetQueryValueAsInteger(
            QStringLiteral("select coalesce(max(PM_INDEX), 0) from PlatnosciMasowe"));
        TPmImportRequest rq;
        rq.path = path;
        rq.format = QStringLiteral("RAW");
        rq.operatorTalk = MessageBoxCallbacks();
        const TPmImportResult r = ImportStatementFile(rq);
        const double importMatch = t.elapsed() / 1000.0;
        const int matched = s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEX>:p1 and PM_INDEXUSER<>0"),
            {before});
        QElapsedTimer p;
        p.start();
        const int posted = PostAllPm();
        tx.commit();
        const double post = p.elapsed() / 1000.0;
        const double total = t.elapsed() / 1000.0;

        std::printf("subscribers: %d\n", subscribers);
        std::printf("records: %d\n", r.read);
        std::printf("matched: %d\n", matched);
        std::printf("posted: %d\n", posted);
        std::printf("anchor_s: %.2f\n", bare);
        std::printf("import_match_s: %.2f\n", importMatch);
        std::printf("import_match_ratio: %.2f\n", bare > 0 ? importMatch / bare : 0.0);
        std::printf("post_s: %.2f\n", post);
        std::printf("total_s: %.2f\n", total);

        if (registerEntries > 0) {
            for (int e = 0; e < registerEntries; ++e)
                registerAsEarlierVersion(s, mbankStatement(recs, e, entryRecords), entryRecords);
            const QString next = dir.filePath(QStringLiteral("nastepny.sta"));
            writeFile(next, mbankStatement(recs, registerEntries, entryRecords));
            QElapsedTimer c;
            c.start();
            const bool nextKnown = PmStatementRegistration(next, QStringLiteral("mBank")).registered;
            const double first = c.elapsed() / 1000.0;
            constexpr int kChecks = 5;
            c.restart();
            for (int i = 0; i < kChecks; ++i)
                PmStatementRegistration(next, QStringLiteral("mBank"));
            const double check = c.elapsed() / 1000.0 / kChecks;
            // An entry's statement saved again in UTF-8 with an empty line more.
            const QString again = dir.filePath(QStringLiteral("ponownie.sta"));
            writeFile(again, Cp1250ToUtf8(mbankStatement(recs, registerEntries / 2, entryRecords)) + "\r\n");
            c.restart();
            const bool againKnown = PmStatementRegistration(again, QStringLiteral("mBank")).registered;
            const double known = c.elapsed() / 1000.0;
            std::printf("register_entries: %d\n", registerEntries);
            std::printf("register_first_check_s: %.3f\n", first);
            std::printf("register_check_s: %.3f\n", check);
            std::printf("register_known_check_s: %.3f\n", known);
            if (nextKnown || !againKnown) {
                std::fprintf(stderr, "register: a new statement %s, one saved again %s\n",
                             nextKnown ? "known" : "new", againKnown ? "known" : "new");
                return 1;
            }
        }
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
