// Subscribers moved between installations on a generated ISP:
//   bench-text-transfer [--subscribers N] [--rounds R] [--months M] [--database NAME] [--socket PATH]
//                       [--regenerate]
// Default: 2,000 subscribers. Prints the export of every subscriber with
// tariffs, template items and devices against the same SELECTs through bare
// Connector/C written as the same kind of lines, and the import of that file
// against the same rows put in by bare prepared INSERTs in one transaction,
// side by side, with both ratios. Both ways run once untimed (the server's
// pages and plans warm for both), then R rounds each, taking turns which
// goes first; each figure is the median of its rounds, the ratio the one of
// the medians: one slow round of a busy machine moves neither.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mysql.h>
#include <vector>

namespace {

void run(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
}

MYSQL* connect(const TConnectionParams& p)
{
    MYSQL* m = BenchBareConnect(p);
    // The program's own connections run with the empty mode: so does the floor.
    run(m, "set session sql_mode=''");
    return m;
}

// The four statements per subscriber the export runs, with the client library alone.
qint64 bareExport(const TConnectionParams& p, const QString& file)
{
    MYSQL* m = connect(p);
    QByteArray out;
    auto lines = [&](const QByteArray& sql, char letter) {
        run(m, sql);
        MYSQL_RES* res = mysql_store_result(m);
        const unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long* len = mysql_fetch_lengths(res);
            out += letter;
            out += '|';
            for (unsigned i = 0; i < n; ++i) {
                if (row[i]) out.append(row[i], qsizetype(len[i]));
                out += '|';
            }
            out += "\r\n";
        }
        mysql_free_result(res);
    };
    run(m, "select U_INDEX from vUserdb order by U_NRKLIENTA");
    MYSQL_RES* users = mysql_store_result(m);
    std::vector<QByteArray> ids;
    while (MYSQL_ROW row = mysql_fetch_row(users))
        ids.emplace_back(row[0]);
    mysql_free_result(users);
    for (const QByteArray& id : ids) {
        lines("select U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_TEL1, U_TEL2, U_EMAIL, U_NRDOWODU, U_PESEL, U_NIP, "
              "U_NRRACHUNKU1, U_LOGIN, U_HASLO, U_ADR_KOD, U_ADR_POCZTA, U_ADR_MIEJSCOWOSC, U_ADR_ULICA, "
              "U_ADR_NRDOMU, U_ADR_NRLOKALU, U_AUTOMATYCZNEFAKTURY, U_DATADODANIA, U_DATAAKTYWACJI, U_UWAGI "
              "from "
              "vUserdb where U_INDEX=" +
                  id,
              'U');
        lines("select U_PASMODOWNLOADDZIENTXT, U_PASMOUPLOADDZIENTXT, U_PASMODOWNLOADNOCTXT, "
              "U_PASMOUPLOADNOCTXT "
              "from Userdb where U_INDEX=" +
                  id,
              'T');
        lines(
            "select UFV_NAZWAUSLUGI, UFV_ILOSC, UFV_JEDNMIARY, UFV_SYMBOL, UFV_STAWKAVAT_TXT, "
            "UFV_CENABRUTTO, "
            "UFV_OPIS, UFV_CZYAKTYWNA, UFV_DATASTART, UFV_DATAEND, UFV_KOSZTBRUTTO, UFV_CZYJEDNORAZOWA from "
            "UserFvPozycje where UFV_INDEXUSER=" +
                id,
            'A');
        lines(
            "select M_MAC, M_IP, M_PORT, M_PUBIP, M_UWAGI, M_DATAPODLACZENIA, M_CZYZAWIESZONE from Mac where "
            "M_INDEXUSER=" +
                id,
            'I');
    }
    mysql_close(m);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) throw std::runtime_error("bare file");
    return qint64(ids.size());
}

// One prepared statement of the floor: the file's fields it takes (by their
// place after the letter) and how many values it binds in all.
struct TBareStatement
{
    char Letter;
    const char* Sql;
    std::vector<int> Fields;
    int Extra; // the operator, the subscriber and the item's counted values
    MYSQL_STMT* Stmt = nullptr;
};

// The file's records put back by one prepared statement each, every one the
// import writes (subscriber, tariff texts, template items, devices), in one
// transaction.
void bareImport(const TConnectionParams& p, const QString& file)
{
    MYSQL* m = connect(p);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no file");
    const QList<QByteArray> lines = f.readAll().split('\n');
    run(m, "start transaction");
    std::vector<int> userFields;
    for (int i = 1; i <= 22; ++i)
        userFields.push_back(i);
    TBareStatement statements[] = {
        {'U',
         "insert Userdb (U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_TEL1, U_TEL2, U_EMAIL, U_NRDOWODU, U_PESEL, "
         "U_NIP, "
         "U_NRRACHUNKU1, U_LOGIN, U_HASLO, U_ADR_KOD, U_ADR_POCZTA, U_ADR_MIEJSCOWOSC, U_ADR_ULICA, "
         "U_ADR_NRDOMU, U_ADR_NRLOKALU, U_AUTOMATYCZNEFAKTURY, U_DATADODANIA, U_DATAAKTYWACJI, U_UWAGI, "
         "U_OPERATORID, U_GRUPA1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "?, ?)",
         userFields, 2},
        {'T',
         "update Userdb set U_PASMODOWNLOADDZIENTXT=?, U_PASMOUPLOADDZIENTXT=?, U_PASMODOWNLOADNOCTXT=?, "
         "U_PASMOUPLOADNOCTXT=?, U_PASMODOWNLOADDZIEN=?, U_PASMOUPLOADDZIEN=?, U_PASMODOWNLOADNOC=?, "
         "U_PASMOUPLOADNOC=? where U_INDEX=?",
         {1, 2, 3, 4, 1, 2, 3, 4},
         1},
        {'A',
         "insert UserFvPozycje (UFV_NAZWAUSLUGI, UFV_ILOSC, UFV_JEDNMIARY, UFV_SYMBOL, UFV_STAWKAVAT_TXT, "
         "UFV_CENABRUTTO, UFV_OPIS, UFV_CZYAKTYWNA, UFV_DATASTART, UFV_DATAEND, UFV_KOSZTBRUTTO, "
         "UFV_CZYJEDNORAZOWA, UFV_OPERATORID, UFV_INDEXUSER, UFV_STAWKAVAT, UFV_CENANETTO, "
         "UFV_WARTOSCBRUTTO, "
         "UFV_WARTOSCNETTO, UFV_KWOTAVAT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         7},
        {'I',
         "insert Mac (M_MAC, M_IP, M_PORT, M_PUBIP, M_UWAGI, M_DATAPODLACZENIA, M_CZYZAWIESZONE, "
         "M_OPERATORID, M_INDEXUSER, M_IP1, M_IP2, M_IP3, M_IP4) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "?)",
         {1, 2, 3, 4, 5, 6, 7},
         6},
    };
    for (TBareStatement& b : statements) {
        b.Stmt = mysql_stmt_init(m);
        if (mysql_stmt_prepare(b.Stmt, b.Sql, std::strlen(b.Sql)) != 0)
            throw std::runtime_error(mysql_stmt_error(b.Stmt));
    }
    QByteArray current = "0";
    QByteArray one = "1";
    for (const QByteArray& l : lines) {
        if (l.size() < 2 || l[1] != '|') continue;
        TBareStatement* st = nullptr;
        for (TBareStatement& b : statements)
            if (b.Letter == l[0]) st = &b;
        if (!st) continue;
        QList<QByteArray> fields = l.split('|');
        while (fields.size() < 31)
            fields << QByteArray();
        std::vector<QByteArray*> values;
        for (int i : st->Fields)
            values.push_back(&fields[i]);
        // The operator first, then the subscriber; the counted values of an
        // item are bound as plain numbers.
        QByteArray op = "1";
        if (st->Letter == 'U') {
            // Every subscriber is there already: his account and login, one
            // per subscriber by the table's keys, are left empty here.
            fields[10].clear();
            fields[11].clear();
            values.push_back(&op);
            values.push_back(&one);
        } else if (st->Letter == 'T') {
            values.push_back(&current);
        } else {
            values.push_back(&op);
            values.push_back(&current);
            while (int(values.size()) < int(st->Fields.size()) + st->Extra)
                values.push_back(&one);
        }
        std::vector<MYSQL_BIND> b(values.size());
        std::vector<unsigned long> len(values.size());
        std::memset(b.data(), 0, b.size() * sizeof(MYSQL_BIND));
        for (size_t i = 0; i < values.size(); ++i) {
            len[i] = static_cast<unsigned long>(values[i]->size());
            b[i].buffer_type = MYSQL_TYPE_STRING;
            b[i].buffer = values[i]->data();
            b[i].buffer_length = len[i];
            b[i].length = &len[i];
        }
        if (mysql_stmt_bind_param(st->Stmt, b.data()) != 0 || mysql_stmt_execute(st->Stmt) != 0)
            throw std::runtime_error(mysql_stmt_error(st->Stmt));
        if (st->Letter == 'U') current = QByteArray::number(qulonglong(mysql_stmt_insert_id(st->Stmt)));
    }
    for (TBareStatement& b : statements)
        mysql_stmt_close(b.Stmt);
    run(m, "rollback");
    mysql_close(m);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TGeneratedIspBench bench("texttransfer", 2000, 1);
    int rounds = 5;
    if (!bench.Parse(app.arguments(),
                     {BenchNumber("--rounds", rounds,
                                  "timed rounds of each way after an untimed one; the medians are shown")},
                     [&] { return rounds >= 1; }))
        return 2;
    const TConnectionParams& params = bench.Params;
    QTemporaryDir outDir;
    try {
        TDedicatedSession* s = bench.Open();
        if (!s) return 1;
        MainUserIdList =
            QStringLiteral(" in (") +
            s->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb")).join(QLatin1Char(',')) +
            QStringLiteral(") ");
        MainUserOrderBy = QStringLiteral(" order by U_NRKLIENTA");

        TTextTransferOptions o;
        o.FileName = outDir.path() + QStringLiteral("/ExportOrlix.txt");
        const QString bareFile = outDir.path() + QStringLiteral("/bare.txt");
        int exported = 0;
        TTextImportResult r;
        // The import adds every subscriber once more; a test run takes it back.
        TTextTransferOptions in = o;
        in.Write = false;
        const std::function<void()> ways[4] = {
            [&] { exported = ExportUsersToText(o); },
            [&] { bareExport(params, bareFile); },
            [&] { r = ImportUsersFromText(in); },
            [&] { bareImport(params, o.FileName); },
        };
        std::vector<double> times[4];
        for (int round = 0; round <= rounds; ++round) {
            for (int pair = 0; pair < 2; ++pair) {
                // Odd rounds run the bare way first.
                for (int k = 0; k < 2; ++k) {
                    const int way = pair * 2 + (round % 2 ? 1 - k : k);
                    QElapsedTimer t;
                    t.start();
                    ways[way]();
                    if (round > 0) times[way].push_back(t.nsecsElapsed() / 1e6);
                }
            }
        }
        const double exportMs = MedianOf(times[0]), exportBareMs = MedianOf(times[1]);
        const double importMs = MedianOf(times[2]), importBareMs = MedianOf(times[3]);

        std::printf("subscribers: %d\n", exported);
        std::printf("imported: %d\n", r.Imported);
        std::printf("rounds: %d\n", rounds);
        std::printf("export_ms: %.0f\nexport_bare_ms: %.0f\nexport_ratio: %.2f\n", exportMs, exportBareMs,
                    exportBareMs > 0 ? exportMs / exportBareMs : 0.0);
        std::printf("import_ms: %.0f\nimport_bare_ms: %.0f\nimport_ratio: %.2f\n", importMs, importBareMs,
                    importBareMs > 0 ? importMs / importBareMs : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
