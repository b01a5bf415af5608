// MT940-style statements: a ":61:" tag opens each booked operation and the
// details follow as sub-fields. Four layouts read the file's lines and look a
// fixed number of lines ahead; four join the file into one text, cut a record
// from each ":61:" line to the next ":61:", ":62" or ":64:" line and walk it
// with a tag table.
#include "core/Funkcje.h"
#include "core/RachunkiBankowe.h"
#include "payments/FormatyPm.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

const QString kImported = QStringLiteral("Zaimportowano operacje dla rachunku: ");

QString separatorR()
{
    return QStringLiteral("R") + QString(53, QLatin1Char('-'));
}

// Characters from..from+count-1 (0-based) of a text; nothing past its end.
QString at(const QString& text, qsizetype from, qsizetype count = -1)
{
    if (from < 0 || from >= text.size()) return QString();
    return text.mid(from, count);
}

// The statement's yymmdd as "yyyy-mm-dd".
QString dateOf20(const QString& yymmdd)
{
    return PmDateYmd(QStringLiteral("20") + yymmdd);
}

// The text before the first stop (without it), or up to and including it.
QString upTo(const QString& text, QChar stop, bool including)
{
    const qsizetype i = text.indexOf(stop);
    if (i < 0) return text;
    return text.left(including ? i + 1 : i);
}

bool isStoredCode(const QString& code)
{
    static const QStringList codes = {QStringLiteral("911"), QStringLiteral("910"), QStringLiteral("976"),
                                      QStringLiteral("977"), QStringLiteral("978")};
    return codes.contains(code);
}

// The amount text of a record, read when the row is written (so a debit
// whose window holds no amount is still counted): the comma is mandatory and
// fewer than two decimals are allowed ("150," is 150,00, "150,5" is 150,50).
Amount4 groszOf(const QString& amount)
{
    if (amount.isEmpty()) throw EPmReadError(QStringLiteral("Brak kwoty w zapisie"));
    return PmStatementAmount(amount, Mt940AmountRules());
}

// ---------------------------------------------------------------- read line by line

// The line after a record's last: the next ":61:" or ":62" (or the file's
// end). A record's details are looked for only before it: a record that lacks
// one must not take the next record's sub-account and title.
qsizetype recordEnd(const TPmReadContext& ctx, qsizetype i)
{
    const qsizetype n = ctx.Lines().size();
    for (qsizetype j = i + 1; j < n; ++j) {
        const QString line = ctx.Line(j);
        if (line.startsWith(QLatin1String(":61:")) || line.startsWith(QLatin1String(":62"))) return j;
    }
    return n;
}

// Line j of the record that ends before `end`; empty past it.
QString recordLine(const TPmReadContext& ctx, qsizetype j, qsizetype end)
{
    return j < end ? ctx.Line(j) : QString();
}

void bs12(TPmReadContext& ctx)
{
    const qsizetype n = ctx.Lines().size();
    QString date;
    for (qsizetype i = 0; i < n; ++i) {
        const QString line = ctx.Line(i);
        if (line.startsWith(QLatin1String(":60F:F"))) {
            date = dateOf20(DigitsOnly(at(line, 6, 6)));
            ctx.Log << QString() << QStringLiteral("Data: ") + date;
            continue;
        }
        if (!line.startsWith(QLatin1String(":61:"))) continue;
        ctx.LineNo = i + 1; // a failure names the record's first line
        if (i + 10 >= n) throw EPmReadError(QStringLiteral("Brak wierszy szczegółów zapisu"));
        QString amount;
        if (!PmReadRecord(ctx, i + 1, [&] { amount = PmAmountNtoN(line); })) {
            ++ctx.Read;
            continue;
        }
        ctx.Log << QStringLiteral("KWOTA: ") + amount;
        QString account, title, payer[3];
        bool found = false;
        const qsizetype end = std::min(i + 11, recordEnd(ctx, i));
        for (qsizetype j = i + 1; j < end; ++j) {
            const QString d = ctx.Line(j);
            if (d.startsWith(QLatin1String("<23za:"))) {
                account = PmGrouped(DigitsOnly(at(d, 5, 32)));
                found = true;
                ctx.Log << QStringLiteral("SUBKONTO: ") + account;
            } else if (d.startsWith(QLatin1String("<20"))) {
                title = at(d, 3, 50);
                ctx.Log << QStringLiteral("TYTUL:") + title;
            } else {
                for (int p = 0; p < 3; ++p)
                    if (d.startsWith(QStringLiteral("<2%1").arg(7 + p))) {
                        payer[p] = at(d, 3, 50);
                        ctx.Log << QStringLiteral("OD%1:").arg(p + 1) + payer[p];
                    }
            }
        }
        ++ctx.Read;
        if (found)
            PmReadRecord(ctx, i + 1, [&] {
                ctx.AddRow(TPmRow{date, groszOf(amount),
                                  payer[0] + QLatin1Char(' ') + payer[1] + QLatin1Char(' ') + payer[2],
                                  account, title});
                ctx.Log << kImported + account;
            });
        else
            ctx.Skip(i + 1, QStringLiteral("zapis bez subkonta (<23za:); nie został zapisany"));
        ctx.Log << QStringLiteral("ZAPIS") + QString(53, QLatin1Char('-'));
    }
}

// "BS (9)", "ING (2)", "Bank Pocztowy (2)": the credit letter in character 15.
struct TLineStatement
{
    QString dateTag;  // the log-only statement date: ":61:" or ":60F:"
    int dateFrom;     // 0-based start of its yymmdd
    qsizetype first;  // first line examined
    qsizetype spare;  // lines at the end never examined
    qsizetype needed; // lines the record must have after it
    QString (*amountRule)(const QString&);
    // Account, title and payer of the record at line i.
    void (*details)(TPmReadContext&, qsizetype, QString&, QString&, QString&);
};

void bs9Details(TPmReadContext& ctx, qsizetype i, QString& account, QString& title, QString& payer)
{
    const qsizetype last = std::min(i + 9, recordEnd(ctx, i) - 1);
    for (qsizetype j = i + 1; j <= last; ++j) {
        const QString d = ctx.Line(j);
        const QString rest = at(d, 3);
        if (d.startsWith(QLatin1String("<61")))
            account = DigitsOnly(at(d, 3, 26));
        else if (d.startsWith(QLatin1String("<20")))
            title = rest;
        else if (d.startsWith(QLatin1String("<21")) || d.startsWith(QLatin1String("<22")))
            title += rest;
        else if (d.startsWith(QLatin1String("<27")))
            payer = rest;
        else if (d.startsWith(QLatin1String("<28")))
            payer += rest;
    }
    ctx.Log << QStringLiteral("SUBKONTO: ") + account << QStringLiteral("TYTUŁ: ") + title
            << QStringLiteral("OD: ") + payer;
}

void ing2Details(TPmReadContext& ctx, qsizetype i, QString& account, QString& title, QString& payer)
{
    const qsizetype end = recordEnd(ctx, i);
    title = at(recordLine(ctx, i + 4, end), 2) + QLatin1Char(' ') + at(recordLine(ctx, i + 3, end), 2, 60);
    ctx.Log << QStringLiteral("TYTUŁ: ") + title;
    const QString p = recordLine(ctx, i + 8, end);
    payer = at(p, 22, p.size() - 23);
    ctx.Log << QStringLiteral("OD: ") + payer;
    for (qsizetype j = i + 10; j <= i + 15; ++j) {
        const QString d = recordLine(ctx, j, end);
        if (!d.startsWith(QLatin1String("~38"))) continue;
        account = DigitsOnly(at(d, 5, 26));
        ctx.Log << QStringLiteral("SUBKONTO: ") + account;
    }
}

void pocztowy2Details(TPmReadContext& ctx, qsizetype i, QString& account, QString& title, QString& payer)
{
    const qsizetype end = recordEnd(ctx, i);
    account = DigitsOnly(at(recordLine(ctx, i + 7, end), 4, 26));
    ctx.Log << QStringLiteral("SUBKONTO: ") + account;
    title = at(recordLine(ctx, i + 2, end), 2) + QLatin1Char(' ') + at(recordLine(ctx, i + 3, end), 2, 60);
    ctx.Log << QStringLiteral("TYTUŁ: ") + title;
    payer = at(recordLine(ctx, i + 6, end), 2);
    ctx.Log << QStringLiteral("OD: ") + payer;
}

void readLineStatement(TPmReadContext& ctx, const TLineStatement& s)
{
    const qsizetype n = ctx.Lines().size();
    for (qsizetype i = 0; i < std::min<qsizetype>(11, n); ++i) {
        const QString line = ctx.Line(i);
        if (line.startsWith(s.dateTag))
            ctx.Log << QString()
                    << QStringLiteral("Data wyciągu: ") + dateOf20(DigitsOnly(at(line, s.dateFrom, 6)))
                    << QString();
    }
    for (qsizetype i = s.first; i < n - s.spare; ++i) {
        const QString line = ctx.Line(i);
        if (!line.startsWith(QLatin1String(":61:"))) continue;
        ctx.LineNo = i + 1;
        ++ctx.Read;
        ctx.Log << line << QString();
        const QString date = dateOf20(at(line, 4, 6));
        ctx.Log << QStringLiteral("DATA KSIĘGOWANIA: ") + date;
        if (i + s.needed >= n) throw EPmReadError(QStringLiteral("Brak wierszy szczegółów zapisu"));
        const QString credit = at(line, 14, 1);
        QString amount;
        const bool amountRead = PmReadRecord(ctx, i + 1, [&] {
            // A debit's amount is never stored: only a credit's must read.
            // The rule gets the rest of the line: a window of fixed width
            // would hand it a longer amount cut short.
            if (credit == QLatin1String("C")) {
                amount = s.amountRule(at(line, 14));
                return;
            }
            try {
                amount = s.amountRule(at(line, 14));
            } catch (const EPmReadError&) {
                // Logged empty; the debit stays out of the rows as any debit does.
            }
        });
        if (!amountRead) continue;
        ctx.Log << QStringLiteral("KWOTA: ") + amount;
        ctx.Log << QStringLiteral("KOD TRNSAKCJI: ") + credit;
        QString account, title, payer;
        s.details(ctx, i, account, title, payer);
        if (credit == QLatin1String("C"))
            PmReadRecord(ctx, i + 1, [&] {
                ctx.AddRow(TPmRow{date, groszOf(amount), payer, PmGrouped(account), title});
                ctx.Log << kImported + PmGrouped(account);
            });
        else
            ctx.Skip(
                i + 1,
                QStringLiteral("zapis ze znakiem '%1' nie jest uznaniem; nie został zapisany").arg(credit));
        ctx.Log << separatorR() << QString();
    }
    // A record in the last lines, with no room for its details, is named:
    // a file cut there must not look read whole.
    for (qsizetype i = std::max(s.first, n - s.spare); i < n; ++i)
        if (ctx.Line(i).startsWith(QLatin1String(":61:")))
            ctx.SkipUnread(i + 1, QStringLiteral("zapis :61: bez wierszy szczegółów"));
}

// ---------------------------------------------------------------- read as one text

struct TRecordValues
{
    QString date; // the booking date rows of the record get
    Amount4 amount;
    QString credit, code, account, title, payer;
    bool accountFound = false;
    bool ended = false; // its closing sub-field was met
    QString twice;      // a sole sub-field met again: whose account is unknown
};

struct TTextStatement;
using TTagAction = void (*)(TPmReadContext&, const TTextStatement&, const QString& rec, qsizetype k,
                            TRecordValues&);
// A tag either runs its action or takes the text after it: up to 200
// characters from `from` after the tag's start, cut at `stop` (kept when
// `keepStop`), logged after `label`. `read` says where the tag counts: the
// ":61:" that opens the record is read there only; a sub-field the bank
// writes once per record is read the first time only, in whatever order the
// bank put the sub-fields, so the same characters later (a payer's text the
// title's cut let through) never replace it. The account's sub-field is
// the bank's once; met again (a title holding "; ID IPH: ..." that the cut
// let through) the record cannot tell whose payment it is and stores nothing.
enum class TTagRead
{
    Opening,
    Each,
    Once,
    Sole
};

struct TTag
{
    const char* tag;
    TTagRead read;
    TTagAction action = nullptr;
    QString TRecordValues::*text = nullptr;
    int from = 0;
    char stop = 0;
    bool keepStop = false;
    const char* label = "";
};

struct TTextStatement
{
    enum class ReadAt
    {
        Found,
        Cut,
        Walked
    } readAt;
    // The statement date scan: the tag, how far into the text it may begin, the log label.
    const char* dateTag;
    qsizetype dateWithin;
    const char* dateLabel;
    bool dateBlankAfter;    // an empty line after the date's log line
    bool bookingFromRecord; // else the last statement date found
    bool blankAfterRecord;  // an empty line after the separator
    bool storedAtEndTag;    // stored and closed only when its "<29" was met
    std::vector<TTag> tags;
    // Stores the record (false: the record is not stored at its end).
    bool (*store)(const TRecordValues&);
    QString (*storedAccount)(const TPmReadContext&, const TRecordValues&);
};

QString joinedText(const TPmReadContext& ctx)
{
    QString t;
    for (qsizetype i = 0; i < ctx.Lines().size(); ++i)
        t += ctx.Line(i).remove(QLatin1Char('\r'));
    return t;
}

void storeRecord(TPmReadContext& ctx, const TTextStatement& s, const TRecordValues& v)
{
    const QString account = s.storedAccount(ctx, v);
    ctx.AddRow(TPmRow{v.date, v.amount, v.payer, account, v.title});
    ctx.Log << kImported + account;
}

// Runs the tag at k; returns where the walk goes on: past a text taken (up
// to its stop), so nothing inside the payer's text is read as a tag.
qsizetype runTag(TPmReadContext& ctx, const TTextStatement& s, const TTag& tag, const QString& rec,
                 qsizetype k, TRecordValues& v)
{
    if (tag.action) {
        tag.action(ctx, s, rec, k, v);
        return k + 1;
    }
    QString& value = v.*tag.text;
    // A blank between a code and its text is the writer's choice: the text
    // starts right after the code, without that blank when there is one.
    qsizetype from = k + tag.from;
    const qsizetype codeEnd = k + qsizetype(qstrlen(tag.tag));
    if (from > codeEnd) from = at(rec, codeEnd, 1) == QLatin1String(" ") ? codeEnd + 1 : codeEnd;
    const QString window = at(rec, from, 200);
    const qsizetype stopAt = window.indexOf(QLatin1Char(tag.stop));
    value = upTo(window, QLatin1Char(tag.stop), tag.keepStop);
    ctx.Log << QString::fromUtf8(tag.label) + value;
    return std::max(k + 1, from + (stopAt < 0 ? window.size() : stopAt));
}

// Where each line of the file starts in the joined text. A field's tag
// begins a line; the same characters inside a line are the text of a
// sub-field (a title the payer typed), never a record or a tag.
class TLineStarts
{
public:
    explicit TLineStarts(const TPmReadContext& ctx)
    {
        qsizetype at = 0;
        for (qsizetype i = 0; i < ctx.Lines().size(); ++i) {
            m_starts.push_back(at);
            at += ctx.Line(i).remove(QLatin1Char('\r')).size();
        }
    }
    qsizetype Count() const { return qsizetype(m_starts.size()); }
    qsizetype At(qsizetype line) const { return m_starts[size_t(line)]; }
    bool Starts(qsizetype position) const
    {
        return std::binary_search(m_starts.begin(), m_starts.end(), position);
    }

private:
    std::vector<qsizetype> m_starts;
};

// Line i of the joined text begins with the tag.
bool lineBegins(const QString& t, const TLineStarts& lines, qsizetype i, QLatin1String tag)
{
    return QStringView(t).sliced(lines.At(i)).startsWith(tag);
}

// Line i is a balance line as the bank writes it: ":62F:", ":62M:" or
// ":64:", the mark C or D and the date (a line cut right after the mark
// still closes). A title wrapped onto a line that happens to start ":62" or
// ":64:" is no balance and does not end a record.
bool balanceLine(const QString& t, const TLineStarts& lines, qsizetype i)
{
    const qsizetype end = i + 1 < lines.Count() ? lines.At(i + 1) : t.size();
    const QStringView line = QStringView(t).sliced(lines.At(i), end - lines.At(i));
    qsizetype tagEnd = 0;
    for (const QLatin1String tag : {QLatin1String(":62F:"), QLatin1String(":62M:"), QLatin1String(":64:")})
        if (line.startsWith(tag)) tagEnd = tag.size();
    if (tagEnd == 0 || line.size() <= tagEnd) return false;
    if (line.size() == tagEnd + 1)
        return line.at(tagEnd) == QLatin1Char('C') || line.at(tagEnd) == QLatin1Char('D');
    if (line.size() < tagEnd + 7) return false;
    if (line.at(tagEnd) != QLatin1Char('C') && line.at(tagEnd) != QLatin1Char('D')) return false;
    for (qsizetype d = tagEnd + 1; d < tagEnd + 7; ++d)
        if (!line.at(d).isDigit()) return false;
    return true;
}

QList<qsizetype> checkBalances(TPmReadContext& ctx, const QString& t, const TLineStarts& lines);
bool codeStored(const TRecordValues& v);

// Why a record read whole stores no row, for the list of lines passed over.
QString unstored(const TTextStatement& s, const TRecordValues& v)
{
    if (!v.twice.isEmpty())
        return QStringLiteral("pole '%1' dwa razy w zapisie; nie wiadomo, czyja to wpłata – zapis nie został "
                              "zapisany")
            .arg(v.twice);
    if (s.store == codeStored && !isStoredCode(v.code))
        return QStringLiteral("kod operacji '%1' nie jest wpłatą; zapis nie został zapisany").arg(v.code);
    if (s.storedAtEndTag && !v.ended) return QStringLiteral("zapis bez pola <29; nie został zapisany");
    if (v.credit != QLatin1String("C"))
        return QStringLiteral("zapis ze znakiem '%1' nie jest uznaniem; nie został zapisany").arg(v.credit);
    return QStringLiteral("zapis bez subkonta (<23za:); nie został zapisany");
}

void readTextStatement(TPmReadContext& ctx, const TTextStatement& s, const QString& firstLog = QString())
{
    const QString t = joinedText(ctx);
    const TLineStarts lines(ctx);
    const QList<qsizetype> unframed = checkBalances(ctx, t, lines);
    if (!firstLog.isNull()) ctx.Log << firstLog + t.left(100) + QStringLiteral("......");
    const QString dateTag = QString::fromLatin1(s.dateTag);
    QString statementDate;
    for (qsizetype p = t.indexOf(dateTag); p >= 0 && p < s.dateWithin; p = t.indexOf(dateTag, p + 1)) {
        if (!lines.Starts(p)) continue;
        statementDate = dateOf20(DigitsOnly(at(t, p + 6, 6)));
        ctx.Log << QString() << QString::fromUtf8(s.dateLabel) + statementDate;
        if (s.dateBlankAfter) ctx.Log << QString();
    }
    const qsizetype n = lines.Count();
    qsizetype endLine = 0; // the line that ends the record being cut
    for (qsizetype i = 0; i < n; ++i) {
        if (!lineBegins(t, lines, i, QLatin1String(":61:"))) continue;
        const qsizetype p = lines.At(i);
        if (s.readAt == TTextStatement::ReadAt::Found) ++ctx.Read;
        // The record: up to and including the first character of the next
        // line that begins ":61:" or a balance; none without one.
        if (endLine <= i) {
            endLine = i + 1;
            while (endLine < n && !lineBegins(t, lines, endLine, QLatin1String(":61:")) &&
                   !balanceLine(t, lines, endLine))
                ++endLine;
        }
        // A record passed over before it counts as read is named, not counted.
        const auto skip = [&ctx, &s](qsizetype line, const QString& why) {
            if (s.readAt == TTextStatement::ReadAt::Found)
                ctx.Skip(line, why);
            else
                ctx.SkipUnread(line, why);
        };
        if (endLine >= n) {
            // A file cut inside its last record: named, never stored half read.
            skip(i + 1, QStringLiteral("zapis :61: bez zakończenia (:61:, :62 ani :64: po nim)"));
            continue;
        }
        if (unframed.contains(i + 1)) {
            skip(i + 1, QStringLiteral("zapis :61: po saldzie końcowym, bez salda początkowego przed nim; "
                                       "saldo banku go nie potwierdza – nie został zapisany"));
            continue;
        }
        const QString rec = t.mid(p, lines.At(endLine) - p + 1);
        if (s.readAt == TTextStatement::ReadAt::Cut) ++ctx.Read;
        ctx.Log << rec << QString();
        QString date = statementDate;
        if (s.bookingFromRecord) {
            date = dateOf20(at(rec, 4, 6));
            ctx.Log << QStringLiteral("DATA KSIĘGOWANIA: ") + date;
        }
        TRecordValues v;
        v.date = date;
        const QStringView view(rec);
        bool walked = false;
        const bool read = PmReadRecord(ctx, i + 1, [&] {
            std::vector<bool> done(s.tags.size(), false);
            for (qsizetype k = 0; k < rec.size();) {
                qsizetype next = k + 1;
                for (size_t j = 0; j < s.tags.size(); ++j) {
                    const TTag& tag = s.tags[j];
                    // The opening ":61:" is the record's first characters; a
                    // field's tag (":86:") begins a line; a once-only
                    // sub-field met again is text, not the record's own.
                    if ((tag.read == TTagRead::Opening) != (k == 0)) continue;
                    if (tag.tag[0] == ':' && !lines.Starts(p + k)) continue;
                    if (!view.sliced(k).startsWith(QLatin1String(tag.tag))) continue;
                    if (done[j]) {
                        if (tag.read == TTagRead::Sole) v.twice = QString::fromLatin1(tag.tag);
                        continue;
                    }
                    done[j] = tag.read == TTagRead::Once || tag.read == TTagRead::Sole;
                    next = runTag(ctx, s, tag, rec, k, v);
                    break;
                }
                k = next;
            }
            walked = true;
            if (s.readAt == TTextStatement::ReadAt::Walked) ++ctx.Read;
            if (v.twice.isEmpty() && s.store(v))
                storeRecord(ctx, s, v);
            else
                ctx.Skip(i + 1, unstored(s, v));
        });
        if (!read && !walked && s.readAt == TTextStatement::ReadAt::Walked) ++ctx.Read;
        if (!s.storedAtEndTag || v.ended) {
            ctx.Log << separatorR();
            if (s.blankAfterRecord) ctx.Log << QString();
        }
    }
}

// ---- tag actions

// The ":61:" sub-fields by their grammar: value date (yymmdd), the entry
// date (mmdd) that many banks add, the mark (C, D, RC, RD), the funds code
// letter that some add, then the amount with a decimal comma. Banks differ
// in the optional parts, so nothing is taken from a fixed position.
struct TField61
{
    QString mark;
    QString grosz; // the amount as written ("150,00", "150,"); empty when it has none
};

TField61 field61(const QString& rec, qsizetype k)
{
    auto digitsAt = [&rec](qsizetype from, qsizetype count) {
        if (from + count > rec.size()) return false;
        for (qsizetype i = from; i < from + count; ++i)
            if (!rec.at(i).isDigit()) return false;
        return true;
    };
    qsizetype i = k + 4;
    if (!digitsAt(i, 6))
        throw EPmReadError(QStringLiteral("Zapis :61: nie zaczyna się datą waluty"), at(rec, k, 35));
    i += 6;
    if (digitsAt(i, 4)) i += 4;
    TField61 f;
    const QString two = at(rec, i, 2);
    if (two == QLatin1String("RC") || two == QLatin1String("RD"))
        f.mark = two;
    else if (two.startsWith(QLatin1Char('C')) || two.startsWith(QLatin1Char('D')))
        f.mark = two.left(1);
    else
        throw EPmReadError(QStringLiteral("Zapis :61: nie ma znaku C/D po dacie"), at(rec, k, 35));
    i += f.mark.size();
    if (i < rec.size() && rec.at(i).isLetter()) ++i; // funds code
    QString whole, cents;
    int commas = 0;
    const qsizetype amountAt = i;
    for (; i < rec.size() && (rec.at(i).isDigit() || rec.at(i) == QLatin1Char(',')); ++i) {
        if (rec.at(i) == QLatin1Char(','))
            ++commas;
        else
            (commas ? cents : whole) += rec.at(i);
    }
    // The amount ends where the transaction type (N, S, F) begins; any other
    // character there, a second comma or a third grosz digit means the
    // amount is damaged, not shorter.
    const bool typeNext = i >= rec.size() || QStringLiteral("NSF").contains(rec.at(i));
    if ((!whole.isEmpty() || !cents.isEmpty()) && (commas > 1 || cents.size() > 2 || !typeNext)) {
        const QString text = upTo(at(rec, amountAt, 20), QLatin1Char('N'), false);
        throw EPmReadError(QStringLiteral("'%1' nie jest poprawną kwotą").arg(text), text);
    }
    f.grosz = at(rec, amountAt, i - amountAt);
    return f;
}

// The amount as the statement writes it: "1234,50", "-20,00".
QString writtenAmount(Amount4 a)
{
    return a.roundedTo(2).toSqlText().chopped(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

struct TBalance
{
    qsizetype line; // from 1
    Amount4 amount;
};

// A balance line at line i ("tag", the mark, yymmdd, the currency, the
// amount); nothing when the line is no balance of the tag. A line that
// begins as one but whose amount does not read refuses the statement: its
// check cannot be made.
std::optional<TBalance> balanceOf(TPmReadContext& ctx, qsizetype i, bool opening)
{
    const QString line = ctx.Line(i).remove(QLatin1Char('\r'));
    // BS statements write "F" where the opening balance's mark stands; read
    // as a credit balance: a wrong guess can only refuse a statement.
    static const QRegularExpression head(QStringLiteral("^:6([02])([FM]):([CDF])\\d{6}"));
    static const QRegularExpression whole(
        QStringLiteral("^:6[02][FM]:[CDF]\\d{6}[A-Z]{3}([0-9]+,[0-9]{0,2})\\s*$"));
    const auto h = head.match(line);
    if (!h.hasMatch() || (h.captured(1) == QLatin1String("0")) != opening) return std::nullopt;
    if (!opening && h.captured(3) == QLatin1String("F")) return std::nullopt;
    const auto m = whole.match(line);
    Amount4 amount;
    try {
        if (!m.hasMatch()) throw EPmReadError(QString());
        amount = PmStatementAmount(m.captured(1), Mt940AmountRules());
    } catch (const EPmReadError&) {
        ctx.LineNo = i + 1;
        ctx.LineFields.clear();
        throw EPmReadError(QStringLiteral("saldo %1 '%2' nie daje się odczytać; bez niego wyciągu nie można "
                                          "sprawdzić. Wyciąg nie został zaimportowany.")
                               .arg(opening ? QStringLiteral("początkowe") : QStringLiteral("końcowe"), line),
                           line);
    }
    if (h.captured(3) == QLatin1String("D")) amount = -amount;
    return TBalance{i + 1, amount};
}

// A ":86:" line follows the ":61:" line at i before any other tag begins a
// line: the bank writes the details of each record it books.
bool detailsFollow(const QString& t, const TLineStarts& lines, qsizetype i)
{
    for (qsizetype j = i + 1; j < lines.Count(); ++j) {
        if (lineBegins(t, lines, j, QLatin1String(":86:"))) return true;
        if (lineBegins(t, lines, j, QLatin1String(":"))) return false;
    }
    return false;
}

// The first record without its ":86:" balanced by an opposite record of the
// same amount: the pair a title can forge unseen by the balances. The marks
// each amount is met with are gathered once: a long statement is not
// compared record by record.
template <class TRecords> qsizetype pairedBareRecord(const TRecords& records)
{
    constexpr int kCredit = 1, kDebit = 2;
    QHash<qint64, int> marks;
    for (const auto& r : records)
        marks[r.amount.raw] |= r.credit ? kCredit : kDebit;
    for (const auto& b : records)
        if (b.bare && (marks.value(b.amount.raw) & (b.credit ? kDebit : kCredit))) return b.line;
    return 0;
}

// The bank's balances vouch for its records: the credits less the debits of
// the ":61:" lines take each statement's opening balance (":60F:"/":60M:")
// to its closing one (":62F:"/":62M:"), and a statement opens at the balance
// the last one of its account (":25:") closed at. A record forged in a title
// the bank wrapped so that ":61:" begins a line breaks that, and the file is
// refused whole rather than read without it. A record whose amount does not
// read is left out of the sum (its line is named as the read skips it): a
// real one then breaks the balance too. What no pair of balances frames is
// not checked: a file with no balance lines. A forged closing cannot move a
// record after it: the bank's own closing balance then stands without its
// opening and refuses the file, and in a file cut before it the records
// after a closing are not stored (below). A statement opened
// and never closed is a cut file (a closing cut after its mark is no
// closing): its records are refused, as a record forged in a title before
// the cut reads there as well as the bank's.
// The sum cannot tell a forged credit balanced by a forged debit, nor a
// forged account line that takes the bank's closing for a statement of its
// own; what a title holds lacks the rest of a record and a statement: a
// record without the ":86:" the statement's other records have, whose
// amount an opposite record of the statement carries (a bank's own fee
// without details books on), an account or an opening after a closing with
// no ":20:" of a new statement between refuse the file as well. A page break
// (":62M:" then ":60M:" at the same balance) needs no ":20:": the opening
// must equal the closing before it. Records after a closing and before the
// next opening no balance vouches for (a file cut after a forged closing):
// their lines are returned, and none of them is stored.
QList<qsizetype> checkBalances(TPmReadContext& ctx, const QString& t, const TLineStarts& lines)
{
    QList<qsizetype> unframed;
    bool pageClosed = false; // the last closing was ":62M:", no ":25:" since
    std::optional<TBalance> open;
    QString account;                       // ":25:" of the statement open
    QHash<QString, TBalance> lastClosings; // the last closing of each account
    qsizetype lastClosingLine = 0;         // the last closing of the file
    bool headed = true;                    // a ":20:" since the last closing
    QString unheadedTag;                   // ":25:" or an opening met without it
    qsizetype unheaded = 0;                // its line
    Amount4 sum;
    int records = 0;
    bool recordMet = false; // a ":61:" line in the statement open
    struct TRecordAmount
    {
        qsizetype line;
        Amount4 amount;
        bool credit;
        bool bare; // no ":86:" of its own
    };
    QList<TRecordAmount> amounts; // the statement's records read
    bool detailed = false;        // a record of the statement has its ":86:"
    QStringList unread;           // lines of the statement's records whose amount does not read
    const auto refuse = [&ctx](qsizetype line, const QString& why) {
        ctx.LineNo = line;
        ctx.LineFields.clear();
        throw EPmReadError(why);
    };
    const auto notHeaded = [&](qsizetype line, const QString& tag) {
        if (headed || unheaded) return;
        unheaded = line;
        unheadedTag = tag;
    };
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        if (lineBegins(t, lines, i, QLatin1String(":20:"))) {
            headed = true;
        } else if (lineBegins(t, lines, i, QLatin1String(":25:"))) {
            notHeaded(i + 1, QStringLiteral("rachunek :25:"));
            pageClosed = false;
            account = ctx.Line(i).remove(QLatin1Char('\r')).mid(4).trimmed();
        } else if (const auto o = balanceOf(ctx, i, true)) {
            if (open)
                refuse(o->line,
                       QStringLiteral("saldo początkowe, a wyciąg od wiersza %1 nie ma jeszcze salda "
                                      "końcowego. Wyciąg nie został zaimportowany.")
                           .arg(open->line));
            const auto last = lastClosings.constFind(account);
            if (last != lastClosings.constEnd() && o->amount != last->amount)
                refuse(o->line,
                       QStringLiteral("saldo początkowe %1 inne niż saldo końcowe %2 wyciągu z wiersza "
                                      "%3 tego rachunku. Wyciąg nie został zaimportowany.")
                           .arg(writtenAmount(o->amount), writtenAmount(last->amount))
                           .arg(last->line));
            if (!pageClosed || !lineBegins(t, lines, i, QLatin1String(":60M:")))
                notHeaded(o->line, QStringLiteral("saldo początkowe"));
            open = o;
            sum = Amount4{};
            records = 0;
            recordMet = false;
            amounts.clear();
            detailed = false;
            unread.clear();
        } else if (lineBegins(t, lines, i, QLatin1String(":61:"))) {
            if (!open) {
                if (lastClosingLine) unframed << i + 1;
                continue;
            }
            recordMet = true;
            const bool bare = !detailsFollow(t, lines, i);
            if (!bare) detailed = true;
            Amount4 a;
            bool credit = false;
            try {
                const TField61 f = field61(t, lines.At(i));
                a = groszOf(f.grosz);
                credit = f.mark == QLatin1String("C") || f.mark == QLatin1String("RD");
            } catch (const EPmReadError&) {
                unread << QString::number(i + 1);
                continue;
            }
            try {
                sum += credit ? a : -a;
            } catch (const EAmountRange&) {
                refuse(i + 1,
                       QStringLiteral("zapisy :61: wyciągu od wiersza %1 razem przekraczają zakres kwoty. "
                                      "Wyciąg nie został zaimportowany.")
                           .arg(open->line));
            }
            amounts.append({i + 1, a, credit, bare});
            ++records;
        } else if (const auto c = balanceLine(t, lines, i) ? balanceOf(ctx, i, false) : std::nullopt) {
            if (!open)
                refuse(c->line, QStringLiteral("saldo końcowe bez salda początkowego przed nim. Wyciąg nie "
                                               "został zaimportowany."));
            Amount4 difference;
            try {
                difference = c->amount - (open->amount + sum);
            } catch (const EAmountRange&) {
                refuse(c->line, QStringLiteral("wyciąg od wiersza %1 nie zgadza się z saldami banku: różnica "
                                               "przekracza zakres kwoty. Wyciąg nie został zaimportowany.")
                                    .arg(open->line));
            }
            if (!difference.isZero())
                refuse(c->line,
                       QStringLiteral("wyciąg od wiersza %1 nie zgadza się z saldami banku: saldo początkowe "
                                      "%2, zapisy :61: (%3) razem %4, saldo końcowe %5, różnica %6%7. Wyciąg "
                                      "nie został zaimportowany.")
                           .arg(open->line)
                           .arg(writtenAmount(open->amount))
                           .arg(records)
                           .arg(writtenAmount(sum), writtenAmount(c->amount), writtenAmount(difference),
                                unread.isEmpty() ? QString()
                                                 : QStringLiteral("; nie odczytano kwoty zapisu w linii ") +
                                                       unread.join(QStringLiteral(", "))));
            if (const qsizetype bare = detailed ? pairedBareRecord(amounts) : 0)
                refuse(bare,
                       QStringLiteral("zapis :61: bez pola :86: przed następnym zapisem lub saldem; mógł "
                                      "powstać z tytułu przelewu zawiniętego przez bank. Wyciąg nie "
                                      "został zaimportowany."));
            if (unheaded)
                refuse(unheaded, QStringLiteral("%1 po saldzie końcowym z wiersza %2 bez pola :20: nowego "
                                                "wyciągu; mogło powstać z tytułu przelewu zawiniętego przez "
                                                "bank. Wyciąg nie został zaimportowany.")
                                     .arg(unheadedTag)
                                     .arg(lastClosingLine));
            lastClosings.insert(account, *c);
            lastClosingLine = c->line;
            pageClosed = lineBegins(t, lines, i, QLatin1String(":62M:"));
            headed = false;
            open.reset();
        }
    }
    if (open && recordMet)
        refuse(open->line,
               QStringLiteral("saldo początkowe bez salda końcowego po nim: plik jest ucięty, zapisów "
                              ":61: wyciągu nie można sprawdzić. Wyciąg nie został zaimportowany."));
    return unframed;
}

void amountLogged(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k,
                  TRecordValues& v)
{
    const TField61 f = field61(rec, k);
    v.amount = groszOf(f.grosz);
    ctx.Log << QStringLiteral("KWOTA: ") + f.grosz;
    v.credit = f.mark;
    ctx.Log << QStringLiteral("KOD TRNSAKCJI: ") + v.credit;
}

void amountOnly(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k, TRecordValues& v)
{
    const TField61 f = field61(rec, k);
    v.amount = groszOf(f.grosz);
    v.credit = f.mark;
    ctx.Log << f.grosz;
}

void bzwbkAccount(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k,
                  TRecordValues& v)
{
    v.account = DigitsOnly(at(rec, k + 3, 26));
    v.accountFound = true;
    ctx.Log << QStringLiteral("SUBKONTO: ") + v.account;
}

void mbankCode(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k, TRecordValues& v)
{
    v.code = DigitsOnly(v.code + RemoveSpaces(at(rec, k + 4, 4)));
    ctx.Log << QStringLiteral("KOD TRNSAKCJI: ") + v.code;
}

void mbankAccount(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k,
                  TRecordValues& v)
{
    v.account = CompleteNrb(ctx.BankNumber + ctx.ClientId + at(rec, k + 7, 12));
    v.accountFound = true;
    ctx.Log << QStringLiteral("SUBKONTO: ") + v.account;
}

void bs7Amount(TPmReadContext& ctx, const TTextStatement& s, const QString& rec, qsizetype k,
               TRecordValues& v)
{
    amountOnly(ctx, s, rec, k, v);
    ctx.Log << v.credit;
}

void bs7Account(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k, TRecordValues& v)
{
    const QString digits = DigitsOnly(at(rec, k + 6, 31));
    v.account = digits;
    v.accountFound = true;
    ctx.Log << QStringLiteral("SUBKONTO:") + digits;
}

// A record is stored only when its "<29" sub-field was met, once, with the
// values of the whole record: the account sub-field follows the title, so a
// "<29" or "<23za:" a payer wrote into the title never stores a row of its own.
void bs7End(TPmReadContext&, const TTextStatement&, const QString&, qsizetype, TRecordValues& v)
{
    v.ended = true;
}

void breCode(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k, TRecordValues& v)
{
    v.code = at(rec, k + 4, 3);
    ctx.Log << v.code;
}

void breAccount(TPmReadContext& ctx, const TTextStatement&, const QString& rec, qsizetype k, TRecordValues& v)
{
    v.account = DigitsOnly(at(rec, k + 7, 12));
    v.accountFound = true;
    ctx.Log << v.account;
}

bool creditStored(const TRecordValues& v)
{
    return v.credit == QLatin1String("C");
}

bool endedCreditStored(const TRecordValues& v)
{
    return v.ended && v.credit == QLatin1String("C") && v.accountFound;
}

// A payment's operation code on a debit books nothing: a debit is never a
// payment received.
bool codeStored(const TRecordValues& v)
{
    return isStoredCode(v.code) && v.credit == QLatin1String("C");
}

QString groupedAccount(const TPmReadContext&, const TRecordValues& v)
{
    return PmGrouped(v.account);
}

QString accountAsIs(const TPmReadContext&, const TRecordValues& v)
{
    return v.account;
}

QString rebuiltAccount(const TPmReadContext& ctx, const TRecordValues& v)
{
    return PmRebuilt(ctx, v.account);
}

const TTextStatement kBzwbk6{
    TTextStatement::ReadAt::Found,
    ":60F:",
    1500,
    "Data wyciągu: ",
    true,
    true,
    true,
    false,
    {{":61:", TTagRead::Opening, amountLogged},
     {">38", TTagRead::Each, bzwbkAccount},
     {":86:>20", TTagRead::Each, nullptr, &TRecordValues::title, 8, '>', false, "TYTUŁ: "},
     {">32", TTagRead::Each, nullptr, &TRecordValues::payer, 3, '>', false, "OD: "}},
    creditStored,
    groupedAccount};

const TTextStatement kMbank{
    TTextStatement::ReadAt::Found,
    ":60F:",
    1500,
    "Data wyciągu: ",
    true,
    true,
    true,
    false,
    {{":61:", TTagRead::Opening, amountLogged},
     {":86:", TTagRead::Once, mbankCode},
     {"IPH: XX", TTagRead::Sole, mbankAccount},
     {"TYT.:", TTagRead::Once, nullptr, &TRecordValues::title, 6, ';', false, "TYTUŁ: "},
     {"OD:", TTagRead::Once, nullptr, &TRecordValues::payer, 3, ';', false, "OD: "}},
    codeStored,
    accountAsIs};

const TTextStatement kBs7{TTextStatement::ReadAt::Cut,
                          ":60F:F",
                          1500,
                          "Data: ",
                          false,
                          false,
                          false,
                          true,
                          {{":61:", TTagRead::Opening, bs7Amount},
                           {"<23za:", TTagRead::Each, bs7Account},
                           {"<20", TTagRead::Each, nullptr, &TRecordValues::title, 3, '<', true, "TYTUL:"},
                           {"<27", TTagRead::Each, nullptr, &TRecordValues::payer, 3, '<', true, "OD:"},
                           {"<29", TTagRead::Each, bs7End}},
                          endedCreditStored,
                          groupedAccount};

const TTextStatement kBre{TTextStatement::ReadAt::Walked,
                          ":20:ST",
                          50,
                          "Data: ",
                          false,
                          false,
                          false,
                          false,
                          {{":61:", TTagRead::Opening, amountOnly},
                           {":86:", TTagRead::Once, breCode},
                           {"IPH: XX", TTagRead::Sole, breAccount},
                           {"TYT.:", TTagRead::Once, nullptr, &TRecordValues::title, 6, ';', true},
                           {"; OD:", TTagRead::Once, nullptr, &TRecordValues::payer, 6, ';', true}},
                          codeStored,
                          rebuiltAccount};

} // namespace

namespace {

// The amount in a window, by the ":61:" grammar: digits, at most one comma
// and two grosz after it, then the transaction type (N, S, F) or the window's
// end. A window whose amount breaks that is no amount: it is refused, not
// read as the digits it happens to hold.
QString windowDigits(const QString& collected, int marks)
{
    QString digits;
    qsizetype i = 0;
    while (i < collected.size()) {
        // The mark letters before an amount (C, D, R, the funds code, N);
        // anything else there ("-", a blank) is no amount of this grammar.
        while (i < collected.size() && !collected.at(i).isDigit() && collected.at(i) != QLatin1Char(',')) {
            if (!collected.at(i).isLetter())
                throw EPmReadError(QStringLiteral("'%1' nie jest poprawną kwotą").arg(collected.mid(i)),
                                   collected.mid(i));
            ++i;
        }
        // More letters before the digits than the window's marks: a letter
        // stands in an amount's place ("NO50,00" for "N150,00"), refused
        // rather than read as the digits after it.
        if (i < collected.size() && i > marks)
            throw EPmReadError(QStringLiteral("'%1' nie jest poprawną kwotą").arg(collected), collected);
        const qsizetype start = i;
        int commas = 0, grosz = 0;
        for (; i < collected.size() && (collected.at(i).isDigit() || collected.at(i) == QLatin1Char(','));
             ++i) {
            if (collected.at(i) == QLatin1Char(','))
                ++commas;
            else if (commas)
                ++grosz;
        }
        if (i == start) break;
        const QString run = collected.mid(start, i - start);
        const bool typeNext = i == collected.size() || QStringLiteral("NSF").contains(collected.at(i));
        if (commas > 1 || grosz > 2 || run.startsWith(QLatin1Char(',')) || !typeNext)
            throw EPmReadError(QStringLiteral("'%1' nie jest poprawną kwotą").arg(collected.mid(start)),
                               collected.mid(start));
        digits = run;
        // What follows the amount is the transaction type, no second amount.
        break;
    }
    return digits;
}

} // namespace

QString PmAmountNtoN(const QString& text)
{
    QString collected;
    bool on = false;
    for (const QChar c : text) {
        if (!on) {
            if (c != QLatin1Char('N')) continue;
            on = true;
        } else if (c == QLatin1Char('N') && collected.size() >= 4) {
            break;
        }
        collected += c;
    }
    // The window opens at the funds code: the amount follows it at once.
    return windowDigits(collected, 1);
}

QString PmAmountCtoEnd(const QString& text)
{
    const qsizetype c = text.indexOf(QLatin1Char('C'));
    // The mark and the funds code ("CN") before the amount.
    return c < 0 ? QString() : windowDigits(text.mid(c), 2);
}

QString PmAmountCtoS(const QString& text)
{
    // The window from the first "C" to an "S" after at least four characters
    // (or the end): one amount, never digits gathered from several windows.
    QString piece;
    bool on = false;
    for (const QChar c : text) {
        if (!on) {
            if (c != QLatin1Char('C')) continue;
            on = true;
        } else if (c == QLatin1Char('S') && piece.size() >= 4) {
            return windowDigits(piece + c, 2);
        }
        piece += c;
    }
    return on ? windowDigits(piece, 2) : QString();
}

void RegisterStatementFormats(std::vector<TPmFormat>& out)
{
    out.push_back({QStringLiteral("BS (12)"), bs12});
    out.push_back(
        {QStringLiteral("BS (9)"), [](TPmReadContext& ctx) {
             readLineStatement(ctx, {QStringLiteral(":61:"), 4, 0, 0, 1, PmAmountCtoEnd, bs9Details});
         }});
    out.push_back(
        {QStringLiteral("ING (2)"), [](TPmReadContext& ctx) {
             readLineStatement(ctx, {QStringLiteral(":60F:"), 6, 1, 10, 15, PmAmountCtoS, ing2Details});
         }});
    out.push_back(
        {QStringLiteral("Bank Pocztowy (2)"), [](TPmReadContext& ctx) {
             readLineStatement(ctx, {QStringLiteral(":60F:"), 6, 1, 0, 7, PmAmountCtoS, pocztowy2Details});
         }});
    out.push_back(
        {QStringLiteral("BZWBK (6)"), [](TPmReadContext& ctx) { readTextStatement(ctx, kBzwbk6); }});
    out.push_back({QStringLiteral("mBank"), [](TPmReadContext& ctx) { readTextStatement(ctx, kMbank); }});
    out.push_back({QStringLiteral("BS (7)"), [](TPmReadContext& ctx) { readTextStatement(ctx, kBs7); }});
    out.push_back({QStringLiteral("BRE Bank"), [](TPmReadContext& ctx) {
                       readTextStatement(ctx, kBre, QStringLiteral("Odczyt pliku: "));
                   }});
}
