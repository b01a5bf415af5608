// A voivodeship's address points, from the published file to the table:
//   bench-teryt [--rows N] [--other-rows N] [--runs R] [--database NAME] [--socket PATH] [--user U]
//               [--password P]
// Default: a generated "address_points.zip" whose mazowieckie file (14.csv)
// has 1,000,000 lines in the published layout, the other fifteen only their
// header. Each run converts it into the download server's 14.csv.sql.zip and
// imports that into an office holding no point of 14 (first import); then a
// next release of the file (about 1 % of the points changed, 0.5 % gone and
// 0.5 % new, so the numbers after them move) is converted and imported over
// it (re-import), as "Z plików lokalnych" does. Prints each run and the
// medians of conversion_s, first_import_s, reimport_s and
// conversion_plus_reimport_s (goal < 60).
// --other-rows gives łódzkie (10) that many points, loaded before and kept
// (their conversion is then timed too). The conversion cuts a file of over
// 2,000,000 lines into parts and only the last part is imported.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "platform/ZipArchive.h"
#include "registers/TerytImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString kWoj = QStringLiteral("14");
const QString kOtherWoj = QStringLiteral("10");
const QByteArray kHeader = "TERYT,GMINA,SIMC,MIEJSCOWOSC,ULIC,ULICA,NUMER,SZEROKOSC,DLUGOSC\r\n";

quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// One published line of point i of a voivodeship; a changed point has
// another house number and latitude.
QByteArray pointLine(const QByteArray& woj, int i, bool changed)
{
    static const char* streets[] = {"ul. Tadeusza Kościuszki",
                                    "ul. Długa",
                                    "al. Jerozolimskie",
                                    "\"ul. Marszałkowska, Śródmieście\"",
                                    "ul. Łąkowa",
                                    "pl. Zamkowy"};
    const int street = i / 40;
    QByteArray line = woj;
    line += QByteArray::number(1 + street / 2000 % 42).rightJustified(2, '0');
    line += QByteArray::number(1 + street / 200 % 10).rightJustified(2, '0');
    line += QByteArray::number(1 + street % 3);
    line += i % 11 == 0 ? ",Mińsk Mazowiecki," : ",Warszawa,";
    line += QByteArray::number(900000 + street / 10).rightJustified(7, '0');
    line += street % 9 == 0 ? ",Janów," : ",Warszawa,";
    if (street % 10 == 0)
        line += "99999,,";
    else
        line += QByteArray::number(10000 + street % 80000).rightJustified(5, '0') + ',' +
                streets[street % 6] + ',';
    QByteArray number = QByteArray::number(i % 40 + 1);
    if (i % 7 == 0) number += 'A';
    if (i % 13 == 0) number += "/2";
    if (i % 501 == 0) number = "\"" + number + "\"\"B\"";
    if (changed) number += 'C';
    line += number + ',';
    const int lat = 52000000 + int(mix(quint32(i)) % 1000000) + (changed ? 17 : 0);
    const int lon = 21000000 + int(mix(quint32(i) ^ 0x5555U) % 1000000);
    line += QByteArray::number(lat / 1000000) + '.' +
            QByteArray::number(lat % 1000000).rightJustified(6, '0') + "000000000,";
    line += QByteArray::number(lon / 1000000) + '.' +
            QByteArray::number(lon % 1000000).rightJustified(6, '0') + "000000000\r\n";
    return line;
}

// The lines of a voivodeship's file and the number of points in it.
QByteArray pointsFile(const QByteArray& woj, int rows, int release, qint64* points)
{
    QByteArray text = kHeader;
    text.reserve(qsizetype(rows) * 110);
    *points = 0;
    for (int i = 0; i < rows; ++i) {
        const quint32 h = mix(quint32(i) * 2654435761U) % 200;
        if (release == 1 && h == 0) continue; // gone
        if (release == 1 && h == 1) {         // new before it
            text += pointLine(woj, i + 7, true);
            ++*points;
        }
        text += pointLine(woj, i, release == 1 && (h == 2 || h == 3));
        ++*points;
    }
    return text;
}

// "address_points.zip" of the sixteen files in folder.
bool writeRelease(const QString& folder, int rows, int otherRows, int release, qint64* points)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int k = 1; k <= 16; ++k) {
        const QByteArray nn = QByteArray::number(2 * k).rightJustified(2, '0');
        qint64 n = 0;
        const QByteArray text = nn == kWoj.toLatin1()        ? pointsFile(nn, rows, release, points)
                                : nn == kOtherWoj.toLatin1() ? pointsFile(nn, otherRows, 0, &n)
                                                             : kHeader;
        const QString name = folder + QLatin1Char('/') + QString::fromLatin1(nn) + QStringLiteral(".csv");
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return false;
        files << name;
    }
    TZipArchiver zip;
    zip.CreateArchive(folder + QStringLiteral("/address_points.zip"), files);
    for (const QString& f : files)
        QFile::remove(f);
    return true;
}

// Converts the release's zip, puts the voivodeship's archive in the private
// folder; the seconds the conversion took.
double convert(const QString& folder, const QString& nn)
{
    QDir(folder + QStringLiteral("/sql")).removeRecursively();
    QElapsedTimer t;
    t.start();
    ConvertAddressPointsZip(folder, {});
    const double s = MsSince(t) / 1000.0;
    const QString archive = nn + QStringLiteral(".csv.sql.zip");
    QFile::remove(PrivateFolder + archive);
    if (!QFile::copy(folder + QStringLiteral("/sql/") + archive, PrivateFolder + archive))
        throw std::runtime_error("no converted archive");
    return s;
}

// Imports the voivodeship from the private folder; its seconds.
double importPoints(const QString& nn)
{
    QStringList log;
    TTerytImport imp;
    imp.Operation = kTerytLocal;
    imp.Log = [&log](const QString& text) { log << text; };
    imp.Append = [&log](const QString& text) { log.last() += text; };
    QElapsedTimer t;
    t.start();
    imp.Run({nn});
    const double s = MsSince(t) / 1000.0;
    if (!log.filter(QStringLiteral("Błąd")).isEmpty())
        throw std::runtime_error(log.join(QLatin1Char('\n')).toStdString());
    return s;
}

qint64 pointsOf(TDedicatedSession* s, const QString& nn)
{
    return s->GetQueryValueAsInteger(QStringLiteral("select count(*) from pa where woj_txt=:p1"), {nn});
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 1000000, otherRows = 0, runs = 3;
    QString database = QStringLiteral("orlix6_bench_teryt");
    TBenchServer server;
    std::vector<TBenchOption> options{
        BenchNumber("--rows", rows, "address points of mazowieckie"),
        BenchNumber("--other-rows", otherRows, "address points of łódzkie, loaded before"),
        BenchNumber("--runs", runs, "runs, the medians taken"),
        BenchText("--database", database, "NAME", "the database, made anew")};
    server.AddOptions(options);
    if (!ParseBenchArgs(app.arguments(), options,
                        [&] { return rows > 0 && otherRows >= 0 && runs > 0 && BenchMayDrop(database); }))
        return 2;
    QTemporaryDir work;
    const QString savedPrivate = PrivateFolder;
    try {
        TConnectionParams params = server.Params(false);
        params.database = database;
        BenchEnsureDatabase(params, true);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        BenchCreateSchema(ProgramFolder());
        PrivateFolder = work.filePath(QStringLiteral("priv")) + QLatin1Char('/');
        QDir().mkpath(PrivateFolder);

        const QString first = work.filePath(QStringLiteral("release0"));
        const QString next = work.filePath(QStringLiteral("release1"));
        qint64 firstPoints = 0, nextPoints = 0;
        if (!writeRelease(first, rows, otherRows, 0, &firstPoints) ||
            !writeRelease(next, rows, otherRows, 1, &nextPoints))
            throw std::runtime_error("cannot write the generated files");
        std::printf("lines: %d\npoints_first: %lld\npoints_next: %lld\n", rows, (long long)firstPoints,
                    (long long)nextPoints);
        qint64 otherPoints = 0;
        if (otherRows > 0) {
            convert(first, kOtherWoj);
            importPoints(kOtherWoj);
            otherPoints = pointsOf(s, kOtherWoj);
        }
        std::printf("other_points: %lld\n", (long long)otherPoints);

        std::vector<double> conv, firstImport, reimport, total;
        for (int r = 0; r < runs; ++r) {
            s->ExecQuery(QStringLiteral("delete from pa where woj_txt=:p1"), {kWoj});
            // Without the holes the delete left, as an office that never had 14.
            s->ExecQuery(QStringLiteral("optimize table pa"));
            convert(first, kWoj);
            firstImport.push_back(importPoints(kWoj));
            if (pointsOf(s, kWoj) != firstPoints) throw std::runtime_error("first import: wrong point count");
            conv.push_back(convert(next, kWoj));
            reimport.push_back(importPoints(kWoj));
            if (pointsOf(s, kWoj) != nextPoints) throw std::runtime_error("re-import: wrong point count");
            if (pointsOf(s, kOtherWoj) != otherPoints)
                throw std::runtime_error("re-import: the other voivodeship changed");
            // The whole table in one number: runs and versions compared.
            std::printf("pa_checksum: %s\n",
                        qPrintable(s->GetQueryValueAsString(QStringLiteral(
                            "select sum(crc32(concat_ws('|', id, terc, simc, ulic, nr_porzadkowy, "
                            "szerokosc_geo, dlugosc_geo, woj_txt))) from pa"))));
            total.push_back(conv.back() + reimport.back());
            std::printf("run %d: conversion_s %.2f first_import_s %.2f reimport_s %.2f\n", r + 1, conv.back(),
                        firstImport.back(), reimport.back());
            std::fflush(stdout);
        }
        std::printf("conversion_s: %.2f\n", MedianOf(conv));
        std::printf("first_import_s: %.2f\n", MedianOf(firstImport));
        std::printf("reimport_s: %.2f\n", MedianOf(reimport));
        std::printf("conversion_plus_reimport_s: %.2f\n", MedianOf(total));
        PrivateFolder = savedPrivate;
        db.Close();
        BenchDropDatabase(params);
    } catch (const std::exception& e) {
        PrivateFolder = savedPrivate;
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
