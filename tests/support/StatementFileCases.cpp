#include "tests/support/StatementFileCases.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "payments/ImportPm.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

namespace {

// clang-format off
const std::vector<TStatementFileRow> kRows = {
    {"Alior Bank", "alior_bank.txt", "|%1|", "150,00", kGrosz},
    {"Alior Bank (2)", "alior_bank_2.txt", "\"%1\"", "5,00", kSeparator},
    {"Alior Bank (3)", "alior_bank_3.txt", "|%1|", "15000", kGrosz},
    {"Alior Bank (4)", "alior_bank_4.txt", "|%1|", "150,00", kGrosz},
    {"Alior Bank (5)", "alior_bank_5.txt", "|%1|", "150,00", kGrosz},
    {"Bank Pekao", "bank_pekao.txt", "\"%1\"", "15000", kGrosz},
    {"Bank Pocztowy", "bank_pocztowy.txt", "\"%1\"", "15000", kGrosz},
    {"Bank Pocztowy (2)", "bank_pocztowy_2.txt", "C%1S", "000000000150,00", kMt940},
    {"BGŻ", "bgz.txt", "\"%1\"", "15000", kGrosz},
    {"BGŻ (2)", "bgz_2.txt", "\"%1\"", "15000", kGrosz},
    {"BGŻ (3)", "bgz_3.txt", "\"%1\"", "15000", kGrosz},
    {"BPH", "bph.txt", "\"%1\"", "15000", kGrosz},
    {"BPS", "bps.txt", "\"%1\"", "1234,56", kSeparator},
    {"BRE Bank", "bre_bank.txt", "CN%1N", "150,00", kMt940},
    {"BS", "bs.txt", "|%1|", "150.00", kZloty},
    {"BS (10)", "bs_10.txt", "\"%1\"", "12345", kGrosz},
    {"BS (11)", "bs_11.txt", "\"%1\"", "15000", kGrosz},
    {"BS (12)", "bs_12.txt", "CN%1N", "150,00", kMt940},
    {"BS (13)", "bs_13.txt", ",%1,", "15000", kGrosz},
    {"BS (14)", "bs_14.txt", "\"%1\"", "150,00", kGrosz},
    {"BS (15)", "bs_15.txt", "\"%1\"", "150,00 PLN", kGrosz},
    {"BS (2)", "bs_2.txt", "\"%1\"", "15000", kGrosz},
    {"BS (3)", "bs_3.txt", "|%1|", "10,00", kZloty},
    {"BS (4)", "bs_4.txt", "\"%1\"", "150,00", kGrosz},
    {"BS (5)", "bs_5.txt", ";%1;", "150,00", kGrosz},
    {"BS (6)", "bs_6.txt", "|%1|", "-150,00", kGroszCredit},
    {"BS (7)", "bs_7.txt", "CN%1N", "150,00", kMt940},
    {"BS (8)", "bs_8.txt", "\"%1\"", "15000", kGrosz},
    {"BS (9)", "bs_9.txt", "C%1N", "000000015000,00", kMt940},
    {"BZWBK", "bzwbk.txt", "|%1|", "150.00", kZloty},
    {"BZWBK (2)", "bzwbk_2.txt", "|%1|", "150.00", kZloty},
    {"BZWBK (3)", "bzwbk_3.txt", "|%1|", "150.00", kZloty},
    {"BZWBK (4)", "bzwbk_4.txt", "|%1|", "150.00", kZloty},
    {"BZWBK (5)", "bzwbk_5.txt", "\"%1\"", "15000", kGrosz},
    {"BZWBK (6)", "bzwbk_6.txt", "CN%1N", "150,00", kMt940},
    {"Deutsche Bank", "deutsche_bank.txt", "\"%1\"", "15000", kGrosz},
    {"Fortis Bank", "fortis_bank.txt", ";%1;", "15000", kGrosz},
    {"Getin Bank", "getin_bank.txt", "\"%1\"", "15000", kGrosz},
    {"ING", "ing.txt", "\"%1\"", "15000", kGrosz},
    {"ING (2)", "ing_2.txt", "C%1S", "000000000150,00", kMt940},
    {"ING (3)", "ing_3.txt", "\"%1\"", "15000", kGrosz},
    {"ING (4)", "ing_4.txt", "\"%1\"", "15000", kGrosz},
    {"Kredyt Bank", "kredyt_bank.txt", "\"%1\"", "15000", kGrosz},
    {"Kredyt Bank (2)", "kredyt_bank_2.txt", "\"%1\"", "15000", kGrosz},
    {"mBank", "mbank.txt", "CN%1N", "150,00", kMt940},
    {"Millenium (csv)", "millenium_csv.txt", "\"%1\"", "15000", kGrosz},
    {"Millenium (S3)", "millenium_s3.txt", "\"%1\"", "15000", kGrosz},
    {"Millenium (S4)", "millenium_s4.txt", "\"%1\"", "15000", kGrosz},
    {"PBS Bank", "pbs_bank.txt", ";%1;", "1234,56", kGrosz},
    {"PKO Bank Polski", "pko_bank_polski.txt", "\"%1\"", "15000", kGrosz},
    {"Raiffeisen", "raiffeisen.txt", ",%1,", "15000", kGrosz},
    {"RAW", "raw.txt", "|%1|", "150,00", kGrosz},
};
// clang-format on

// The grammar of each reader, as the readers' table writes it.
TNumberForm formOf(int kind)
{
    TNumberForm f;
    switch (kind) {
    case kGrosz:
    case kGroszCredit:
        f.currency = true;
        f.bareDigitsAreGrosz = true;
        if (kind == kGroszCredit) {
            f.sign = true;
            f.absolute = true;
        }
        break;
    case kSeparator:
        f.separatorRequired = true;
        break;
    case kZloty:
        f.currency = true;
        f.pointEquals = true;
        break;
    default:
        f.decimals = QStringLiteral(",");
        f.grouping = false;
        f.separatorRequired = true;
        f.emptyDecimals = true;
        break;
    }
    return f;
}

// One layout's sample cut around its first stored amount: the lines before
// the record, the record (as many lines as the layout reads for one), and
// the rest; the amount's place inside the record.
class TStatementFile
{
public:
    TStatementFile(TDedicatedSession* s, const QString& folder, const TStatementFileRow& row)
        : m_s(s), m_row(row), m_format(QString::fromUtf8(row.format)),
          m_utf8(QByteArray(row.file) == "bs_14.txt"),
          m_path(folder + QLatin1Char('/') + QString::fromUtf8(row.file))
    {
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(row.file));
        if (!src.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("no sample ") + row.file);
        const QByteArray bytes = src.readAll();
        const QByteArray needle = encoded(pattern(QString::fromUtf8(row.amount)));
        const qsizetype at = bytes.indexOf(needle);
        if (at < 0) throw std::runtime_error(std::string("no amount in ") + row.file);
        const qsizetype lineStart = bytes.lastIndexOf('\n', at) + 1;
        m_prefixLines = int(bytes.left(lineStart).count('\n'));
        m_prefix = bytes.left(lineStart);
        const QByteArray rest = bytes.mid(lineStart);
        m_before = rest.left(at - lineStart);
        const QByteArray afterAmount = rest.mid(at - lineStart + needle.size());
        // The record is as many lines as make the layout read it once per
        // copy: the shortest block whose copies each store their row.
        m_sample = read(bytes);
        if (m_sample.amounts.isEmpty())
            throw std::runtime_error(std::string("nothing read from ") + row.file);
        for (int lines = 1; lines <= 24; ++lines) {
            qsizetype end = 0;
            bool whole = true;
            for (int i = 0; i < lines && whole; ++i) {
                const qsizetype nl = afterAmount.indexOf('\n', end);
                whole = nl >= 0;
                end = nl + 1;
            }
            if (!whole) break;
            m_after = afterAmount.left(end);
            m_suffix = afterAmount.mid(end);
            m_lines = lines;
            const TRead control = read(file(QStringList(3, QString::fromUtf8(row.amount))));
            QStringList want = m_sample.amounts;
            want.insert(0, want.first());
            want.insert(0, want.first());
            if (control.ok && control.skipped.isEmpty() && control.amounts == want) {
                m_batch = true;
                return;
            }
        }
        m_batch = false;
    }

    std::vector<TReadOutcome> readMany(const QStringList& texts)
    {
        std::vector<TReadOutcome> out;
        if (texts.isEmpty()) return out;
        if (!m_batch || texts.size() == 1) {
            for (const QString& t : texts)
                out.push_back(readOne(t));
            return out;
        }
        const TRead r = read(file(texts));
        if (!r.ok) {
            // A read that ends keeps no row: the record it names is refused
            // and the records before and after it are read again without it.
            const int at = r.failedLine - m_prefixLines - 1;
            const qsizetype failing = at >= 0 ? at / m_lines : -1;
            if (failing < 0 || failing >= texts.size()) {
                for (const QString& t : texts)
                    out.push_back(readOne(t));
                return out;
            }
            out = readMany(texts.mid(0, failing));
            out.push_back({false, {}, r.message});
            const std::vector<TReadOutcome> after = readMany(texts.mid(failing + 1));
            out.insert(out.end(), after.begin(), after.end());
            return out;
        }
        qsizetype stored = 0;
        for (qsizetype k = 0; k < texts.size(); ++k) {
            const int line = m_prefixLines + int(k) * m_lines + 1;
            int named = 0;
            for (int i = 0; i < m_lines && !named; ++i)
                if (r.skipped.contains(line + i)) named = line + i;
            if (named) {
                out.push_back({false, {}, r.why.value(named, QStringLiteral("pominięty"))});
                continue;
            }
            if (stored >= r.amounts.size()) {
                out.push_back({false, {}, QString()}); // neither stored nor named: a fault
                continue;
            }
            Amount4 a;
            Amount4::tryParse(r.amounts.at(stored++), a);
            out.push_back({true, a, QString()});
        }
        return out;
    }

    bool fits(const QString& text) const
    {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return false;
        const QString p = QString::fromUtf8(m_row.pattern);
        // The characters that end the amount's place in its record.
        const QString ends = m_row.kind == kMt940 ? QStringLiteral("NSFCDR:") : p.right(1);
        for (const QChar c : ends)
            if (text.contains(c)) return false;
        if (p.startsWith(QLatin1Char('"')) && text.contains(QLatin1Char('"'))) return false;
        // A letter right after the mark is the record's funds code, not part of the amount.
        if (m_row.kind == kMt940 && !text.isEmpty() && text.at(0).isLetter()) return false;
        // Text the file's code cannot hold is not what the generator wrote.
        return m_utf8 || Cp1250ToString(StringToCp1250(text)) == text;
    }

    bool batched() const { return m_batch; }

private:
    struct TRead
    {
        bool ok = false;
        QStringList amounts; // PM_KWOTA of the rows stored, in order
        QList<qsizetype> skipped;
        QHash<qsizetype, QString> why;
        int failedLine = 0;
        QString message;
    };

    QString pattern(const QString& amount) const { return QString::fromUtf8(m_row.pattern).arg(amount); }
    QByteArray encoded(const QString& text) const { return m_utf8 ? text.toUtf8() : StringToCp1250(text); }

    QByteArray file(const QStringList& texts) const
    {
        QByteArray out = m_prefix;
        for (const QString& t : texts)
            out += m_before + encoded(pattern(t)) + m_after;
        return out + m_suffix;
    }

    TReadOutcome readOne(const QString& text)
    {
        const TRead r = read(file({text}));
        const int line = m_prefixLines + 1;
        if (r.skipped.contains(line)) return {false, {}, r.why.value(line)};
        if (!r.ok) return {false, {}, r.message};
        // The record's row is the first; the rest of the sample follows it.
        if (r.amounts.size() != m_sample.amounts.size())
            return {false, {}, QStringLiteral("zapis nie został ani zapisany, ani nazwany")};
        Amount4 a;
        Amount4::tryParse(r.amounts.first(), a);
        return {true, a, QString()};
    }

    TRead read(const QByteArray& bytes)
    {
        m_s->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        m_s->ExecQuery(QStringLiteral("delete from PmMD5"));
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write");
        f.write(bytes);
        f.close();
        TRead out;
        TPmImportRequest rq;
        rq.path = m_path;
        rq.format = m_format;
        rq.operatorTalk.message = [&out](const QString& text, unsigned char, TMsgDlgButtons) {
            out.message += text;
            return int(mrOk);
        };
        const TPmImportResult r = ImportStatementFile(rq);
        out.ok = r.ok && r.refused.isEmpty();
        out.skipped = r.skipped;
        if (!r.refused.isEmpty()) out.message = r.refused;
        auto q = m_s->OpenQuery(QStringLiteral("select PM_KWOTA from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            out.amounts << q->Fields(0)->AsString();
        const QString log = m_s->GetQueryValueAsString(
            QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        static const QRegularExpression skippedLine(QStringLiteral("Pominięto wiersz (\\d+): ([^\\r\\n]*)"));
        for (auto m = skippedLine.globalMatch(log); m.hasNext();) {
            const auto match = m.next();
            out.why.insert(match.captured(1).toLongLong(), match.captured(2));
        }
        if (!out.ok) {
            if (out.message.isEmpty()) out.message = log.right(300);
            static const QRegularExpression failed(QStringLiteral("linii (\\d+)"));
            const auto m = failed.match(out.message + log);
            out.failedLine = m.hasMatch() ? m.captured(1).toInt() : 0;
            if (out.message.isEmpty()) out.message = QStringLiteral("odczyt przerwany");
        }
        return out;
    }

    TDedicatedSession* m_s;
    TStatementFileRow m_row;
    QString m_format;
    bool m_utf8;
    QString m_path;
    QByteArray m_prefix, m_before, m_after, m_suffix;
    int m_prefixLines = 0;
    int m_lines = 1;
    bool m_batch = false;
    TRead m_sample;
};

} // namespace

const std::vector<TStatementFileRow>& StatementFileRows()
{
    return kRows;
}

std::vector<TReaderEntry> StatementFileEntryPoints(TDedicatedSession* s, const QString& folder,
                                                   const QStringList& formats)
{
    QDir().mkpath(folder);
    std::vector<TReaderEntry> out;
    for (const TStatementFileRow& row : kRows) {
        if (!formats.isEmpty() && !formats.contains(QString::fromUtf8(row.format))) continue;
        auto file = std::make_shared<TStatementFile>(s, folder, row);
        TReaderEntry e;
        e.place = row.format;
        e.reader = "ImportStatementFile";
        e.form = formOf(row.kind);
        e.read = [file](const QString& t) { return file->readMany({t}).front(); };
        e.readMany = [file](const QStringList& texts) { return file->readMany(texts); };
        e.fits = [file](const QString& t) { return file->fits(t); };
        out.push_back(std::move(e));
    }
    return out;
}
