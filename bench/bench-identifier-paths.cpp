// Generated tax ids, account numbers and customer numbers through the text
// import as an operator runs it: each text in its field of a "U" line, the
// file's bytes in code page 1250 or in UTF-8 through the import's own
// splitter and reading, the stored row read back. A text the one reader
// reads must be stored whole as the reader writes it (a customer number
// taken already may be renumbered, told as such); a text it refuses must
// stop the import naming the line and the field.
//   bench-identifier-paths [--seed S] [--texts N] [--lines N] [--subscribers N] [--database NAME]
//                          [--regenerate] [--socket PATH]
// Default: seed 1, at least 1,000,000 texts, 20,000 read texts to a file (one
// import, one transaction); a refused text is imported on its own, as a test
// run. Works on a small generated database of the test server
// (ORLIX_TEST_SOCKET or --socket); the rows a file added are read back and
// deleted. Prints the texts per path and field, the faults (each with its
// text, path, expected and got, at most 50) and the rate.
#include "bench/common/BenchSupport.h"
#include "core/Columns.h"
#include "core/Query.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"
#include "tests/support/IdentifierRounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <map>

namespace {

// The surname every line carries, in the file's own code page: the file's
// bytes are read as the one it was written in, or the name comes back changed.
const QString kSurname = QStringLiteral("Zażółć");
const QByteArray kSurnameCp1250("Za\xBF\xF3\xB3\xE6");

using typed::TIdField;
using TItem = typed::TIdItem;

const char* fieldName(TIdField f)
{
    return f == TIdField::TaxId ? "U_NIP" : f == TIdField::Account ? "U_NRRACHUNKU1" : "U_NRKLIENTA";
}

struct TTally
{
    qint64 texts = 0, stored = 0, refused = 0, faults = 0;
    qint64 longer = 0; // read, but longer than the column: to be refused
};

class TImportPath
{
public:
    TImportPath(TDedicatedSession* s, const QString& dir, int linesPerFile)
        : m_s(s), m_file(dir + QStringLiteral("/identifiers.txt")), m_linesPerFile(linesPerFile)
    {
        const QString length = QStringLiteral(
            "select CHARACTER_MAXIMUM_LENGTH from information_schema.COLUMNS where TABLE_SCHEMA=database() "
            "and TABLE_NAME='Userdb' and COLUMN_NAME=:p1");
        m_taxIdLength = s->GetQueryValueAsInteger(length, {QStringLiteral("U_NIP")});
        m_accountLength = s->GetQueryValueAsInteger(length, {QStringLiteral("U_NRRACHUNKU1")});
    }

    void Add(TItem it)
    {
        // A reading longer than its column is no value the row can keep:
        // the import refuses it by the field, as a text the reader refuses.
        if (it.Read && it.Field != TIdField::Customer &&
            it.Expected.size() > (it.Field == TIdField::TaxId ? m_taxIdLength : m_accountLength)) {
            it.Read = false;
            it.Reason = QStringLiteral("\"%1\" longer than the column").arg(it.Expected);
            ++m_tally[int(it.Field)][m_refusedRuns % 2].longer;
        }
        if (!it.Read) {
            importRefused(it);
            return;
        }
        // The first file still open that holds no line of the same reading.
        size_t i = 0;
        while (i < m_open.size() && !it.Key.isEmpty() && m_open[i].Keys.contains(it.Key))
            ++i;
        if (i == m_open.size()) m_open.emplace_back();
        m_open[i].Items.push_back(it);
        if (!it.Key.isEmpty()) m_open[i].Keys.insert(it.Key);
        if (int(m_open[i].Items.size()) >= m_linesPerFile) {
            importRead(m_open[i].Items);
            m_open.erase(m_open.begin() + qsizetype(i));
        }
    }
    void Finish()
    {
        for (const TOpenFile& f : m_open)
            importRead(f.Items);
        m_open.clear();
    }
    const TTally& Tally(TIdField f, bool utf8) const { return m_tally[int(f)][utf8]; }
    qint64 Files() const { return m_files; }
    void PrintFaults() const
    {
        for (const QString& f : m_faults)
            std::printf("  %s\n", f.toUtf8().constData());
    }

private:
    struct TOpenFile
    {
        std::vector<TItem> Items;
        QSet<QString> Keys;
    };

    // A "U" line of 22 fields with the text in its own, each field followed
    // by the separator; the first name tells the line.
    QByteArray line(const TItem& it, int ordinal, bool utf8)
    {
        QStringList f(23);
        f[0] = QStringLiteral("U");
        f[1] = QString::number(++m_number);
        f[3] = QStringLiteral("L%1").arg(ordinal);
        (it.Field == TIdField::TaxId ? f[9] : it.Field == TIdField::Account ? f[10] : f[1]) = it.Text;
        QByteArray bytes = (f.mid(0, 2).join(QLatin1Char('|')) + QLatin1Char('|')).toLatin1();
        bytes += utf8 ? kSurname.toUtf8() : kSurnameCp1250;
        bytes += ('|' + f.mid(3).join(QLatin1Char('|')) + QLatin1Char('|')).toLatin1();
        return bytes;
    }
    // The escaped mark first, as the export writes it: values are read as written.
    bool write(const std::vector<TItem>& items, bool utf8)
    {
        QByteArray bytes = "E|1|\r\n";
        for (size_t i = 0; i < items.size(); ++i)
            bytes += line(items[i], int(i), utf8) + "\r\n";
        QFile f(m_file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    void fault(const TItem& it, bool utf8, const QString& expected, const QString& got)
    {
        ++m_tally[int(it.Field)][utf8].faults;
        if (m_faults.size() < 50)
            m_faults << QStringLiteral("\"%1\" %2 import %3: expected %4, got %5")
                            .arg(it.Text, QString::fromLatin1(fieldName(it.Field)),
                                 utf8 ? QStringLiteral("utf-8") : QStringLiteral("cp1250"), expected, got);
    }
    TTextImportResult import(bool write, QString& error)
    {
        TTextTransferOptions o;
        o.FileName = m_file;
        o.Write = write;
        try {
            return ImportUsersFromText(o);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        return {};
    }
    // One text the reader refuses, alone in a test run: refused naming line 2 and the field.
    void importRefused(const TItem& it)
    {
        const bool utf8 = (m_refusedRuns++ % 2) != 0;
        ++m_files;
        TTally& t = m_tally[int(it.Field)][utf8];
        ++t.texts;
        if (!write({it}, utf8)) {
            fault(it, utf8, QStringLiteral("a file written"), QStringLiteral("no file"));
            return;
        }
        QString error;
        const TTextImportResult r = import(false, error);
        const QString named =
            QStringLiteral("Wiersz 2, pole %1: ").arg(QString::fromLatin1(fieldName(it.Field)));
        if (error.startsWith(named))
            ++t.refused;
        else
            fault(it, utf8, QStringLiteral("refused: ") + named + it.Reason,
                  error.isEmpty() ? QStringLiteral("imported %1").arg(r.Imported) : error);
    }
    // Texts the readers read, a line each, in one import: every row read back and taken away.
    void importRead(const std::vector<TItem>& items)
    {
        if (items.empty()) return;
        const bool utf8 = (m_readFiles++ % 2) != 0;
        ++m_files;
        const auto all = [&](const QString& got) {
            for (const TItem& it : items) {
                ++m_tally[int(it.Field)][utf8].texts;
                fault(it, utf8, QStringLiteral("stored \"%1\"").arg(it.Expected), got);
            }
        };
        if (!write(items, utf8)) return all(QStringLiteral("no file"));
        const qint64 before =
            m_s->GetQueryValueAsInteger(QStringLiteral("select coalesce(max(U_INDEX), 0) from Userdb"));
        QString error;
        const TTextImportResult r = import(true, error);
        if (!error.isEmpty()) return all(QStringLiteral("the file refused: ") + error);
        // "nr 17 -> 41 (Zażółć L3)": the line's number was taken.
        QHash<int, QString> renumbered;
        for (const QString& one : r.Renumbered) {
            const qsizetype arrow = one.indexOf(QStringLiteral(" -> ")),
                            open = one.lastIndexOf(QStringLiteral(" L"));
            if (arrow > 0 && open > arrow)
                renumbered.insert(one.mid(open + 2, one.size() - open - 3).toInt(),
                                  one.mid(arrow + 4, one.indexOf(QLatin1Char(' '), arrow + 4) - arrow - 4));
        }
        auto q = m_s->OpenQuery(QStringLiteral("select U_IMIE, U_NAZWISKO, U_NIP, U_NRRACHUNKU1, U_NRKLIENTA "
                                               "from Userdb where U_INDEX>:p1"),
                                {before});
        std::vector<bool> seen(items.size());
        for (q->First(); !q->Eof(); q->Next()) {
            const QString ordinal = q->Fields(0)->AsString();
            const int i = ordinal.mid(1).toInt();
            if (!ordinal.startsWith(QLatin1Char('L')) || i < 0 || size_t(i) >= items.size() ||
                seen[size_t(i)])
                continue;
            seen[size_t(i)] = true;
            const TItem& it = items[size_t(i)];
            TTally& t = m_tally[int(it.Field)][utf8];
            ++t.texts;
            const int column = it.Field == TIdField::TaxId ? 2 : it.Field == TIdField::Account ? 3 : 4;
            const QString stored = q->Fields(column)->AsString();
            const QString surname = q->Fields(1)->AsString();
            const bool moved = it.Field == TIdField::Customer && renumbered.value(i) == stored;
            if (surname != kSurname)
                fault(it, utf8, QStringLiteral("surname \"%1\"").arg(kSurname),
                      QStringLiteral("\"%1\"").arg(surname));
            else if (stored == it.Expected || moved)
                ++t.stored;
            else
                fault(it, utf8, QStringLiteral("stored \"%1\"").arg(it.Expected),
                      QStringLiteral("stored \"%1\"").arg(stored));
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (!seen[i]) {
                ++m_tally[int(items[i].Field)][utf8].texts;
                fault(items[i], utf8, QStringLiteral("stored \"%1\"").arg(items[i].Expected),
                      QStringLiteral("no row"));
            }
        m_s->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX>:p1"), {before});
    }

    TDedicatedSession* m_s;
    QString m_file;
    int m_linesPerFile;
    int m_taxIdLength = 0, m_accountLength = 0;
    qint64 m_number = 100000000; // the lines' own numbers, none of the database's
    qint64 m_files = 0, m_readFiles = 0, m_refusedRuns = 0;
    std::vector<TOpenFile> m_open;
    TTally m_tally[3][2];
    QStringList m_faults;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 1;
    qint64 wanted = 1000000;
    int linesPerFile = 20000;
    TGeneratedIspBench bench("identifierpaths", 20, 0);
    const std::vector<TBenchOption> own = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("S"), QStringLiteral("the values' seed (%1)").arg(seed)},
        BenchNumber("--texts", wanted, "texts through the import at least"),
        BenchNumber("--lines", linesPerFile, "read texts to an import file")};
    if (!bench.Parse(app.arguments(), own, [&] { return wanted > 0 && linesPerFile > 0; })) return 2;
    QTemporaryDir dir;
    TDedicatedSession* s = nullptr;
    try {
        s = bench.Open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!s) return 1;
    typed::TIdentifierStream stream(seed);
    TImportPath path(s, dir.path(), linesPerFile);
    qint64 texts = 0;
    QElapsedTimer t;
    t.start();
    try {
        for (; texts < wanted; ++texts)
            path.Add(stream.Next());
        path.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    const double secs = t.elapsed() / 1000.0;
    qint64 faults = 0;
    std::printf("seed %u: %lld texts, %lld import files, %.1f s, %.0f texts/s\n", seed, texts, path.Files(),
                secs, secs > 0 ? texts / secs : 0.0);
    for (const TIdField f : {TIdField::TaxId, TIdField::Account, TIdField::Customer})
        for (const bool utf8 : {false, true}) {
            const TTally& n = path.Tally(f, utf8);
            faults += n.faults;
            std::printf(
                "import %-6s %-13s %8lld texts, %8lld stored, %8lld refused (%lld read but longer than "
                "the column), %lld faults\n",
                utf8 ? "utf-8" : "cp1250", fieldName(f), n.texts, n.stored, n.refused, n.longer, n.faults);
        }
    path.PrintFaults();
    return faults == 0 ? 0 : 1;
}
