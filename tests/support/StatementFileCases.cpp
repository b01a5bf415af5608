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
#include <optional>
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

// The mark a copy of the record carries in place of a word of its title (or
// payer): capital letters only, as long as the word, so that a fixed-width
// layout keeps its columns and an upper-casing one keeps the mark.
QString markOf(qsizetype k, qsizetype length)
{
    QString m(length, QLatin1Char('A'));
    m[0] = QLatin1Char('Q');
    m[1] = QLatin1Char('Z');
    for (qsizetype i = length - 1; i >= 2 && k > 0; --i, k /= 26)
        m[i] = QChar(u'A' + char16_t(k % 26));
    return m;
}

// Words of a stored text worth marking: runs of five or more letters.
QStringList wordsOf(const QString& text)
{
    QStringList out;
    static const QRegularExpression word(QStringLiteral("\\p{L}{5,}"));
    for (auto m = word.globalMatch(text); m.hasNext();)
        out << m.next().captured(0);
    return out;
}

// One layout's sample cut around its first stored amount: the lines before
// the record, the record, and the rest; the amount's place and a word to
// mark inside the record. Each text goes into its own copy of the record,
// which carries its own mark: the rows stored are matched to the texts by
// their marks, never by their order, and every text must come back as one
// row or as a line named.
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
        m_before = bytes.mid(lineStart, at - lineStart);
        const QByteArray afterAmount = bytes.mid(at + needle.size());
        m_sample = read(bytes);
        if (m_sample.rows.isEmpty()) throw std::runtime_error(std::string("nothing read from ") + row.file);
        const QString stored = m_sample.rows.first().title + QLatin1Char(' ') + m_sample.rows.first().payer;
        // The record: from its ":61:" line to the next ":61:" (or the
        // statement's closing tag) for a statement layout; a line or a few
        // for the others. Whichever it is, three marked copies of it must
        // come back as three rows, each with its own mark.
        std::vector<int> lengths;
        if (row.kind == kMt940) {
            static const QRegularExpression next(QStringLiteral("\\n:6[124]"));
            const auto m = next.match(QString::fromLatin1(afterAmount));
            if (!m.hasMatch()) throw std::runtime_error(std::string("no record end in ") + row.file);
            lengths.push_back(int(afterAmount.left(m.capturedStart() + 1).count('\n')));
        } else {
            for (int lines = 1; lines <= 24; ++lines)
                lengths.push_back(lines);
        }
        // A layout that cannot read its record repeated (its own numbering
        // of lines, a total) reads one file per text, still marked.
        for (const int copies : {3, 1}) {
            m_batch = copies > 1;
            for (const int lines : lengths) {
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
                // A word of the record that its row stores (in its title or payer).
                for (const bool inBefore : {true, false}) {
                    const QByteArray& part = inBefore ? m_before : m_after;
                    for (const QString& word :
                         wordsOf(m_utf8 ? QString::fromUtf8(part) : Cp1250ToString(part))) {
                        if (!stored.contains(word)) continue;
                        const QByteArray w = encoded(word);
                        const qsizetype wAt = part.indexOf(w);
                        if (wAt < 0) continue;
                        m_markInBefore = inBefore;
                        m_markAt = wAt;
                        m_markLength = word.size();
                        m_markBytes = w.size();
                        if (marksHold(copies)) return;
                    }
                }
            }
        }
        throw std::runtime_error(std::string("no marked record reads back from ") + row.file);
    }

    std::vector<TReadOutcome> readMany(const QStringList& texts)
    {
        if (m_batch) return readMarked(texts, 0);
        std::vector<TReadOutcome> out;
        for (qsizetype k = 0; k < texts.size(); ++k)
            out.push_back(readMarked(texts.mid(k, 1), k).front());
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

private:
    struct TStoredRow
    {
        QString amount, title, payer;
    };
    struct TRead
    {
        bool ok = false;
        QList<TStoredRow> rows; // in the order stored
        QList<qsizetype> skipped;
        QHash<qsizetype, QString> why;
        int failedLine = 0;
        QString message;
    };

    // Copies of the record with the sample's amount, each with its mark:
    // the sample's rows and one row per copy, each mark once.
    bool marksHold(int copies)
    {
        const QString amount = QString::fromUtf8(m_row.amount);
        const TRead r = read(file(QStringList(copies, amount), 0));
        if (!r.ok || r.skipped.size() != m_sample.skipped.size() ||
            r.rows.size() != m_sample.rows.size() + copies - 1)
            return false;
        for (const qsizetype line : r.skipped)
            if (line > m_prefixLines && line <= m_prefixLines + copies * m_lines) return false;
        const QHash<qsizetype, QList<QString>> byMark = marked(r, copies);
        for (qsizetype k = 0; k < copies; ++k)
            if (byMark.value(k).size() != 1 || byMark.value(k).first() != m_sample.rows.first().amount)
                return false;
        return true;
    }

    // The amounts stored under each mark below `count`.
    QHash<qsizetype, QList<QString>> marked(const TRead& r, qsizetype count) const
    {
        QHash<qsizetype, QList<QString>> out;
        const QRegularExpression mark(QStringLiteral("QZ([A-Z]{%1})").arg(m_markLength - 2));
        for (const TStoredRow& row : r.rows) {
            const auto m = mark.match(row.title + QLatin1Char(' ') + row.payer);
            if (!m.hasMatch()) continue;
            qsizetype k = 0;
            for (const QChar c : m.captured(1))
                k = k * 26 + (c.unicode() - u'A');
            if (k < count) out[k] << row.amount;
        }
        return out;
    }

    // The texts from mark `first` on; a read that ends is retried without
    // the record it names.
    std::vector<TReadOutcome> readMarked(const QStringList& texts, qsizetype first)
    {
        std::vector<TReadOutcome> out;
        if (texts.isEmpty()) return out;
        const TRead r = read(file(texts, first));
        if (!r.ok) {
            // A read that ends keeps no row: the record it names is refused
            // and the records before and after it are read again without it.
            const int at = r.failedLine - m_prefixLines - 1;
            const qsizetype failing = at >= 0 ? at / m_lines : -1;
            if (failing < 0 || failing >= texts.size()) {
                if (texts.size() == 1) return {{false, {}, r.message}};
                for (qsizetype k = 0; k < texts.size(); ++k) {
                    const std::vector<TReadOutcome> one = readMarked(texts.mid(k, 1), first + k);
                    out.push_back(one.front());
                }
                return out;
            }
            out = readMarked(texts.mid(0, failing), first);
            out.push_back({false, {}, r.message});
            const std::vector<TReadOutcome> after = readMarked(texts.mid(failing + 1), first + failing + 1);
            out.insert(out.end(), after.begin(), after.end());
            return out;
        }
        QHash<qsizetype, QList<QString>> byMark;
        {
            // The marks of this file are first..first+n-1.
            const QHash<qsizetype, QList<QString>> all = marked(r, first + texts.size());
            for (auto it = all.begin(); it != all.end(); ++it)
                if (it.key() >= first) byMark.insert(it.key() - first, it.value());
        }
        qsizetype markedRows = 0;
        for (const auto& amounts : std::as_const(byMark))
            markedRows += amounts.size();
        // Every row the file stored is a text's or one of the sample's own.
        if (r.rows.size() - markedRows != m_sample.rows.size() - 1)
            throw std::runtime_error(
                QStringLiteral("%1: %2 rows stored without a text's mark, the sample has %3")
                    .arg(m_format)
                    .arg(r.rows.size() - markedRows)
                    .arg(m_sample.rows.size() - 1)
                    .toStdString());
        for (qsizetype k = 0; k < texts.size(); ++k) {
            const int line = m_prefixLines + int(k) * m_lines + 1;
            int named = 0;
            for (int i = 0; i < m_lines && !named; ++i)
                if (r.skipped.contains(line + i)) named = line + i;
            const QList<QString> rows = byMark.value(k);
            if (named && rows.isEmpty()) {
                out.push_back({false, {}, r.why.value(named, QStringLiteral("pominięty"))});
            } else if (!named && rows.size() == 1) {
                Amount4 a;
                Amount4::tryParse(rows.first(), a);
                out.push_back({true, a, QString()});
            } else {
                // Neither stored nor named, stored twice, or stored and named:
                // an outcome no text may have, reported by the generator.
                out.push_back({false, {}, QString()});
            }
        }
        return out;
    }

    QString pattern(const QString& amount) const { return QString::fromUtf8(m_row.pattern).arg(amount); }
    QByteArray encoded(const QString& text) const { return m_utf8 ? text.toUtf8() : StringToCp1250(text); }

    QByteArray file(const QStringList& texts, qsizetype first) const
    {
        qsizetype marks = 1;
        for (qsizetype i = 2; i < m_markLength; ++i)
            marks *= 26;
        if (first + texts.size() > marks) throw std::runtime_error("more copies than marks");
        QByteArray out = m_prefix;
        for (qsizetype k = 0; k < texts.size(); ++k) {
            QByteArray before = m_before, after = m_after;
            (m_markInBefore ? before : after)
                .replace(m_markAt, m_markBytes, markOf(first + k, m_markLength).toLatin1());
            out += before + encoded(pattern(texts.at(k))) + after;
        }
        return WithBankBalances(out + m_suffix);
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
        auto q = m_s->OpenQuery(QStringLiteral(
            "select PM_KWOTA, PM_TYTUL, PM_ADRESWPLACAJACEGO from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            out.rows << TStoredRow{q->Fields(0)->AsString(), q->Fields(1)->AsString(),
                                   q->Fields(2)->AsString()};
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
    bool m_markInBefore = false;
    bool m_batch = true;
    qsizetype m_markAt = 0, m_markLength = 0, m_markBytes = 0;
    TRead m_sample;
};

} // namespace

QByteArray WithBankBalances(const QByteArray& statement)
{
    static const QRegularExpression opening(
        QStringLiteral("^:60[FM]:([CDF])\\d{6}[A-Z]{3}([0-9]+,[0-9]{0,2})"));
    static const QRegularExpression record(
        QStringLiteral("^:61:\\d{6}(?:\\d{4})?(RC|RD|C|D)[A-Z]?([^NSF\\r]*)"));
    static const QRegularExpression closing(
        QStringLiteral("^(:62[FM]:)[CD](\\d{6}[A-Z]{3})[0-9]+,[0-9]{0,2}"));
    QList<QByteArray> lines = statement.split('\n');
    bool open = false; // an opening balance was met and its closing not yet
    Amount4 balance;
    for (QByteArray& line : lines) {
        const QString text = QString::fromLatin1(line);
        if (const auto o = opening.match(text); o.hasMatch()) {
            Amount4 a;
            Amount4::tryParse(o.captured(2).replace(QLatin1Char(','), QLatin1Char('.')), a);
            balance = o.captured(1) == QLatin1String("D") ? -a : a;
            open = true;
        } else if (const auto r = record.match(text); r.hasMatch() && open) {
            if (const auto a = ReferenceReading(r.captured(2), formOf(kMt940))) {
                const QString mark = r.captured(1);
                try {
                    balance += mark == QLatin1String("C") || mark == QLatin1String("RD") ? *a : -*a;
                } catch (const EAmountRange&) {
                    // No bank's balance: the closing is left as it was.
                    open = false;
                }
            }
        } else if (const auto c = closing.match(text); c.hasMatch() && open) {
            const QString sql = balance.abs().roundedTo(2).toSqlText();
            const QString written = c.captured(1) + (balance.raw < 0 ? QLatin1Char('D') : QLatin1Char('C')) +
                                    c.captured(2) +
                                    sql.left(sql.size() - 2).replace(QLatin1Char('.'), QLatin1Char(','));
            line = written.toLatin1() + line.mid(c.capturedLength());
            open = false;
        }
    }
    return lines.join('\n');
}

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
