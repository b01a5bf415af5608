// Delimited layouts with quoted fields: the twelve transfer-record files (one
// incoming transfer per line, the same field order) and the sixteen exports
// whose fields are each their own.
#include "core/Funkcje.h"
#include "core/RachunkiBankowe.h"
#include "payments/FormatyPmDelimited.h"

namespace {

using F = QStringList;
using Map = std::function<void(TPmReadContext&, const F&, TPmRow&)>;

constexpr TPmSplitter kBlank = TPmSplitter::QuotedBlank;
constexpr TPmSplitter kDropped = TPmSplitter::QuotedDropped;

QString fieldAt(const F& fields, int n)
{
    return PmField(fields, n);
}

// Fields joined by single blanks.
QString spaced(const F& x, std::initializer_list<int> fields)
{
    QStringList parts;
    for (int n : fields)
        parts.append(fieldAt(x, n));
    return parts.join(QLatin1Char(' '));
}

void logAccount(TPmReadContext& ctx, const F&, const TPmRow& r)
{
    ctx.Log.append(QStringLiteral("Zaimportowano operacje dla rachunku: ") + r.account);
}

TPmLayout quotedLayout(const char* name, char delimiter, TPmSplitter splitter, std::vector<int> counts,
                       Map map)
{
    TPmLayout l;
    l.name = QString::fromUtf8(name);
    l.delimiter = QLatin1Char(delimiter);
    l.splitter = splitter;
    l.counts = std::move(counts);
    l.map = std::move(map);
    l.after = logAccount;
    return l;
}

// ---- transfer records: F2 date, F3 grosz, the account field, F8 payer, F12 title

TPmLayout transfer(const char* name, TPmSplitter splitter, std::vector<int> counts, int accountField)
{
    return quotedLayout(name, ',', splitter, std::move(counts),
                        [accountField](TPmReadContext&, const F& x, TPmRow& r) {
                            r.date = PmDateYmd(fieldAt(x, 2));
                            r.amount = PmGroszDigits(fieldAt(x, 3));
                            r.payer = fieldAt(x, 8);
                            r.account = PmGrouped(fieldAt(x, accountField));
                            r.title = fieldAt(x, 12);
                        });
}

TPmLayout getin()
{
    TPmLayout l = transfer("Getin Bank", kBlank, {15}, 7);
    l.accept = [](const F& x) { return fieldAt(x, 1) == QLatin1String("111"); };
    return l;
}

TPmLayout raiffeisen()
{
    TPmLayout l = transfer("Raiffeisen", kDropped, {16}, 7);
    l.split = [](const QString& line) { return line.startsWith(QLatin1String("110")); };
    return l;
}

TPmLayout pko()
{
    TPmLayout l = transfer("PKO Bank Polski", kBlank, {16, 17}, 7);
    l.adjust = [](F& x) {
        if (x.size() >= 16) x[15] = DigitsOnly(x[15]);
    };
    l.unstored = [](const TPmReadContext&, const F& x) {
        return fieldAt(x, 16).size() > 15
                   ? QString()
                   : QStringLiteral("pole F16 '%1' nie jest subkontem; zapis nie został zapisany")
                         .arg(fieldAt(x, 16));
    };
    const Map base = l.map;
    l.map = [base](TPmReadContext& ctx, const F& x, TPmRow& r) {
        base(ctx, x, r);
        // The bank part from the recipient's account, the sixteen digits from F16.
        const QString a = fieldAt(x, 7);
        const QString d = fieldAt(x, 16);
        r.account = CompleteNrb(a.mid(2, 4) + QLatin1Char(' ') + a.mid(6, 4) + QLatin1Char(' ') +
                                d.mid(0, 4) + QLatin1Char(' ') + d.mid(4, 4) + QLatin1Char(' ') +
                                d.mid(8, 4) + QLatin1Char(' ') + d.mid(12, 4));
    };
    return l;
}

// ---- the exports of their own layout

// Lines are read and logged; rows are left out while the import list shows only failed imports.
QString unlessOnlyFailedShown(const TPmReadContext& ctx, const F&)
{
    return ctx.OnlyFailedImportsShown
               ? QStringLiteral("lista importów pokazuje tylko nieudane importy; zapis nie został zapisany")
               : QString();
}

TPmLayout bs15()
{
    TPmLayout l = quotedLayout("BS (15)", ',', kBlank, {8}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 4);
        r.amount = PmGroszDigits(fieldAt(x, 5));
        r.payer = fieldAt(x, 7);
        r.account = PmGrouped(fieldAt(x, 3));
        r.title = fieldAt(x, 8);
    });
    l.unstored = unlessOnlyFailedShown;
    return l;
}

TPmLayout ing4()
{
    TPmLayout l = quotedLayout("ING (4)", ',', kBlank, {9}, [](TPmReadContext& ctx, const F& x, TPmRow& r) {
        r.date = PmDateYmd(fieldAt(x, 6));
        r.amount = PmGroszDigits(fieldAt(x, 5));
        r.payer = fieldAt(x, 9);
        r.account = PmRebuilt(ctx, fieldAt(x, 4));
        r.title = fieldAt(x, 7);
    });
    l.skipLines = 1;
    return l;
}

const QChar kMisfit(0xFFFD);

// This bank writes UTF-8, and a line that is not is refused; its texts are
// kept to code page 1250 as every layout's are. A character that code page
// lacks stays as U+FFFD until the fields are read, so that a number never
// loses a digit ("1５0,00" is no 10,00); a Unicode blank is a blank.
QString decodeWebLine(const QByteArray& line)
{
    // A byte that is no UTF-8 is a damaged statement: read, it would vanish
    // from a payer's name or stand for a digit of an amount.
    if (!QByteArrayView(line).isValidUtf8())
        throw EPmReadError(
            QStringLiteral("wiersz zawiera bajty, które nie są tekstem UTF-8, w którym bank zapisuje "
                           "ten wyciąg (plik uszkodzony albo zapisany w innym kodowaniu)"));
    QString t = QString::fromUtf8(line);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.unicode() < 0x80 || c == kMisfit) continue;
        if (c.category() == QChar::Separator_Space && c != QChar(0x00A0)) {
            t[i] = QLatin1Char(' ');
            continue;
        }
        const qsizetype n = c.isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
        if (Cp1250Misfit(t.mid(i, n)) >= 0) t.replace(i, n, kMisfit);
    }
    return DecodeWebText(t.toUtf8().replace("\xEF\xBF\xBD", "\x01")).replace(QChar(1), kMisfit);
}

// A text field drops what code page 1250 lacks, as it always has.
QString textAt(const F& x, int n)
{
    return fieldAt(x, n).remove(kMisfit);
}

TPmLayout bs14()
{
    TPmLayout l = quotedLayout("BS (14)", ',', kBlank, {12, 13}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 2);
        r.amount = PmGroszDigits(fieldAt(x, 5));
        r.payer = textAt(x, 3);
        r.account = PmGrouped(PmAccountDigits(fieldAt(x, 11)));
        r.title = textAt(x, 4);
    });
    // The heading line gives way to the line after it.
    l.takeNext = [](const QString& line) { return line.startsWith(QLatin1String("LP")); };
    l.decode = decodeWebLine;
    return l;
}

// "Millenium (csv)" and "(S4)": the same fields, only the date's place differs.
TPmLayout millennium(const char* name, char delimiter, TPmSplitter splitter, int dateField)
{
    return quotedLayout(name, delimiter, splitter, {12}, [dateField](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, dateField);
        r.amount = PmGroszDigits(fieldAt(x, 6));
        r.payer = fieldAt(x, 10);
        r.account = PmGrouped(fieldAt(x, 12));
        r.title = fieldAt(x, 11);
    });
}

TPmLayout pekao()
{
    TPmLayout l =
        quotedLayout("Bank Pekao", ',', kBlank, {19}, [](TPmReadContext& ctx, const F& x, TPmRow& r) {
            r.date = PmDateYmd(fieldAt(x, 5));
            r.amount = PmGroszDigits(fieldAt(x, 4));
            r.payer = spaced(x, {7, 8, 9, 10});
            r.account = PmRebuilt(ctx, fieldAt(x, 13));
            r.title = spaced(x, {15, 16, 17, 18});
        });
    l.unstored = unlessOnlyFailedShown;
    return l;
}

TPmLayout alior2()
{
    TPmLayout l =
        quotedLayout("Alior Bank (2)", ';', kBlank, {12}, [](TPmReadContext&, const F& x, TPmRow& r) {
            r.date = PmDateYmd(fieldAt(x, 2));
            r.amount = PmGroszSeparator(fieldAt(x, 10));
            r.payer = fieldAt(x, 3);
            // F5 by position: the account in characters 10-35, the title from 37 without the last character.
            const QString t = fieldAt(x, 5);
            r.account = PmGrouped(t.mid(9, 26));
            r.title = t.mid(36, std::max<qsizetype>(0, t.size() - 37));
        });
    l.takeNext = [](const QString& line) { return !line.startsWith(QLatin1Char('2')); };
    return l;
}

TPmLayout bps()
{
    return quotedLayout("BPS", ';', kBlank, {8}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = PmDateYmd(fieldAt(x, 3));
        r.amount = PmGroszSeparator(fieldAt(x, 6));
        r.payer = fieldAt(x, 7);
        r.account = PmGrouped(fieldAt(x, 5));
        r.title = fieldAt(x, 8);
    });
}

TPmLayout bph()
{
    return quotedLayout("BPH", ',', kBlank, {12}, [](TPmReadContext& ctx, const F& x, TPmRow& r) {
        r.date = PmDateYmd(fieldAt(x, 7));
        r.amount = PmGroszDigits(fieldAt(x, 6));
        r.payer = fieldAt(x, 10);
        r.account = PmRebuilt(ctx, fieldAt(x, 4));
        r.title = fieldAt(x, 9);
    });
}

// "Kredyt Bank" rebuilds the sub-account from F7, "(2)" groups F7 as it stands.
TPmLayout kredyt(const char* name, bool rebuilt)
{
    return quotedLayout(name, ',', kBlank, {9}, [rebuilt](TPmReadContext& ctx, const F& x, TPmRow& r) {
        r.date = PmDateYmd(fieldAt(x, 3));
        r.amount = PmGroszDigits(fieldAt(x, 4));
        r.payer = fieldAt(x, 6);
        r.account = rebuilt ? PmRebuilt(ctx, fieldAt(x, 7)) : PmGrouped(fieldAt(x, 7));
        r.title = fieldAt(x, 9);
    });
}

// "ING" and "ING (3)": the same fields, 20 or 18 of them.
TPmLayout ing(const char* name, int count)
{
    return quotedLayout(name, ',', kDropped, {count}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 5);
        r.amount = PmGroszDigits(fieldAt(x, 2));
        r.payer = spaced(x, {10, 11, 12, 13});
        r.account = PmGrouped(fieldAt(x, 1));
        r.title = spaced(x, {14, 15, 16, 17});
    });
}

TPmLayout millenniumS3()
{
    return quotedLayout("Millenium (S3)", ',', kDropped, {10}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 7);
        r.amount = PmGroszDigits(fieldAt(x, 6));
        r.payer = fieldAt(x, 9);
        r.account = PmGrouped(fieldAt(x, 4));
        r.title = fieldAt(x, 10);
    });
}

TPmLayout bs2()
{
    TPmLayout l = quotedLayout("BS (2)", ',', kBlank, {18}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 5);
        r.amount = PmGroszDigits(fieldAt(x, 2));
        r.payer = spaced(x, {10, 11, 12});
        r.account = PmGrouped(fieldAt(x, 1));
        r.title = fieldAt(x, 14) + fieldAt(x, 15);
    });
    l.logEvenFields = true;
    return l;
}

TPmLayout bs4()
{
    TPmLayout l = quotedLayout("BS (4)", ',', kBlank, {6}, [](TPmReadContext&, const F& x, TPmRow& r) {
        r.date = fieldAt(x, 1);
        r.amount = PmGroszDigits(fieldAt(x, 2));
        r.payer = fieldAt(x, 4);
        r.account = PmGrouped(fieldAt(x, 6));
        r.title = fieldAt(x, 3);
    });
    l.logEvenFields = true;
    // This layout's failure ends the read without a message.
    l.start = [](TPmReadContext& ctx) {
        ctx.Silent = true;
        return true;
    };
    return l;
}

} // namespace

void RegisterQuotedFormats(std::vector<TPmFormat>& out)
{
    for (TPmLayout l : {transfer("BS (10)", kBlank, {16}, 6),
                        transfer("BS (11)", kBlank, {16, 17}, 7),
                        transfer("BZWBK (5)", kBlank, {18}, 7),
                        transfer("Deutsche Bank", kBlank, {22}, 7),
                        getin(),
                        transfer("Bank Pocztowy", kDropped, {15, 16}, 7),
                        transfer("BS (8)", kDropped, {15, 16}, 6),
                        raiffeisen(),
                        pko(),
                        transfer("BGŻ", kBlank, {18}, 7),
                        transfer("BGŻ (2)", kBlank, {16}, 7),
                        transfer("BGŻ (3)", kBlank, {16}, 16),
                        bs15(),
                        ing4(),
                        bs14(),
                        millennium("Millenium (csv)", '|', kBlank, 3),
                        pekao(),
                        alior2(),
                        bps(),
                        bph(),
                        kredyt("Kredyt Bank", true),
                        kredyt("Kredyt Bank (2)", false),
                        ing("ING (3)", 18),
                        ing("ING", 20),
                        millenniumS3(),
                        millennium("Millenium (S4)", ',', kDropped, 4),
                        bs2(),
                        bs4()})
        out.push_back(MakeDelimitedFormat(std::move(l)));
}
