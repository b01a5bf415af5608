#include "tests/support/ReaderCases.h"

#include "billing/FvKorektaDane.h"
#include "billing/ImportSzablonow.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/OplatyDane.h"
#include "billing/Pozycje.h"
#include "billing/SaldaPlik.h"
#include "billing/forms/OplataDowolnaKwota.h"
#include "billing/forms/RozliczDokumentKwota.h"
#include "core/AmountText.h"
#include "core/ColumnFit.h"
#include "core/Columns.h"
#include "core/DateText.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"
#include "core/forms/DefinicjeGrid.h"
#include "ksef/KsefPobraneDane.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"
#include "mainwindow/ImportOrlix3.h"
#include "mainwindow/forms/Definicje.h"
#include "network/MacDodajDane.h"
#include "payments/FormatyPm.h"
#include "registers/ZleceniaDane.h"

#include <QDate>
#include <QRegularExpression>
#include <memory>
#include <random>
#include <set>

namespace {

// ------------------------------------------------------------ the reference

bool blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool asciiDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The whole part under grouping `g` (null: none, ' ': blanks): its digits, or nothing.
std::optional<QString> wholeDigits(QStringView w, QChar g)
{
    if (g.isNull()) {
        if (w.isEmpty() || !asciiDigits(w)) return std::nullopt;
        return w.toString();
    }
    QStringList parts;
    QString cur;
    for (const QChar c : w) {
        if (g == QLatin1Char(' ') ? blank(c) : c == g) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    if (parts.size() < 2) return std::nullopt;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (!asciiDigits(p) || p.isEmpty()) return std::nullopt;
        if (i == 0 ? p.size() > 3 : p.size() != 3) return std::nullopt;
    }
    return parts.join(QString());
}

struct TMeaning
{
    QString whole, frac; // digits, trailing and leading zeros left as written
    bool bare = false;   // digits alone
};

QString normalised(const TMeaning& m)
{
    QString w = m.whole, f = m.frac;
    while (w.size() > 1 && w.startsWith(QLatin1Char('0')))
        w.remove(0, 1);
    while (f.endsWith(QLatin1Char('0')))
        f.chop(1);
    return w + QLatin1Char('.') + f;
}

} // namespace

std::optional<Amount4> ReferenceReading(const QString& text, const TNumberForm& form)
{
    QString t = text.trimmed();
    if (form.currency)
        for (const QString& w : {QStringLiteral("zł"), QStringLiteral("PLN")})
            if (t.endsWith(w, Qt::CaseInsensitive)) {
                t = t.chopped(w.size()).trimmed();
                break;
            }
    if (t.isEmpty()) {
        if (form.emptyIsZero && text.trimmed().isEmpty()) return Amount4{};
        return std::nullopt;
    }
    bool negative = false;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        if (!form.sign || (form.minusOnly && t[0] == QLatin1Char('+'))) return std::nullopt;
        negative = t[0] == QLatin1Char('-');
        t.remove(0, 1);
    }
    // Every pair of a decimal separator and a grouping the grammar allows.
    const QChar comma = QLatin1Char(','), point = QLatin1Char('.');
    std::vector<QChar> decimalsTried{QChar()};
    for (const QChar d : form.decimals)
        decimalsTried.push_back(d);
    std::vector<TMeaning> meanings;
    for (const QChar d : decimalsTried) {
        // Blanks group thousands, and the point does where it is not the
        // decimal separator; the comma groups only before a decimal point
        // ("1,234.56") unless the writer uses either separator.
        std::vector<QChar> groups{QChar()};
        if (form.grouping) {
            groups.push_back(QLatin1Char(' '));
            if (form.decimals.contains(point) && d != point) groups.push_back(point);
            if (form.decimals.contains(comma) && d != comma && (form.pointEquals || d == point))
                groups.push_back(comma);
        }
        for (const QChar g : groups) {
            QStringView whole = t, frac;
            if (!d.isNull()) {
                if (t.count(d) != 1) continue;
                const qsizetype at = t.indexOf(d);
                whole = QStringView(t).first(at);
                frac = QStringView(t).sliced(at + 1);
                if (!asciiDigits(frac)) continue;
                if (frac.isEmpty() && !form.emptyDecimals) continue;
            } else if (form.separatorRequired) {
                continue;
            }
            const std::optional<QString> w = wholeDigits(whole, g);
            if (!w) continue;
            meanings.push_back({*w, frac.toString(), d.isNull() && g.isNull()});
        }
    }
    std::set<QString> distinct;
    for (const TMeaning& m : meanings)
        distinct.insert(normalised(m));
    if (distinct.size() != 1) return std::nullopt;
    const TMeaning& m = meanings.front();
    qsizetype fracWritten = m.frac.size();
    for (const TMeaning& o : meanings)
        fracWritten = std::min(fracWritten, o.frac.size());
    if (fracWritten > form.maxDecimals) return std::nullopt;
    QString w = m.whole;
    while (w.size() > 1 && w.startsWith(QLatin1Char('0')))
        w.remove(0, 1);
    if (form.maxWholeDigits > 0 && w.size() > form.maxWholeDigits) return std::nullopt;
    if (w.size() > 14) return std::nullopt; // beyond what an amount holds
    qint64 raw = w.toLongLong() * Amount4::Scale;
    const QString f = (m.frac + QStringLiteral("0000")).left(4);
    raw += f.toLongLong();
    if (m.bare && form.bareDigitsAreGrosz) raw = w.toLongLong() * (Amount4::Scale / 100);
    if (form.maxWhole > 0 && raw / Amount4::Scale > form.maxWhole) return std::nullopt;
    if (negative) raw = -raw;
    if (form.absolute && raw < 0) raw = -raw;
    return Amount4::fromRaw(raw);
}

QStringList WrittenForms(Amount4 value, int decimals, const TNumberForm& form)
{
    const bool negative = value.raw < 0;
    const qint64 abs = negative ? -value.raw : value.raw;
    const QString whole = QString::number(abs / Amount4::Scale);
    const QString frac =
        QStringLiteral("%1").arg(abs % Amount4::Scale, 4, 10, QLatin1Char('0')).left(decimals);
    auto grouped = [&](QChar g) {
        QString out = whole;
        for (qsizetype i = out.size() - 3; i > 0; i -= 3)
            out.insert(i, g);
        return out;
    };
    QStringList bodies;
    const bool comma = form.decimals.contains(QLatin1Char(','));
    const bool point = form.decimals.contains(QLatin1Char('.'));
    if (form.bareDigitsAreGrosz && decimals <= 2) {
        bodies << QString::number(abs / 100);
    } else if (decimals == 0 && !form.separatorRequired) {
        bodies << whole;
        if (form.grouping && whole.size() > 3) bodies << grouped(QLatin1Char(' '));
    }
    if (decimals > 0 || form.separatorRequired || form.bareDigitsAreGrosz) {
        const QString f = decimals > 0 ? frac : QStringLiteral("00").left(std::max(1, form.maxDecimals));
        if (comma) bodies << whole + QLatin1Char(',') + f;
        // A point before three decimals could group thousands: no form of that.
        if (point && !(form.grouping && f.size() == 3)) bodies << whole + QLatin1Char('.') + f;
        if (form.grouping && whole.size() > 3) {
            if (comma) bodies << grouped(QLatin1Char(' ')) + QLatin1Char(',') + f;
            if (comma && point) bodies << grouped(QLatin1Char('.')) + QLatin1Char(',') + f;
            if (comma && point && f.size() != 3) bodies << grouped(QLatin1Char(',')) + QLatin1Char('.') + f;
        }
    }
    QStringList out;
    for (const QString& b : bodies) {
        const QString s = negative ? QLatin1Char('-') + b : b;
        out << s;
        if (form.sign && !form.minusOnly && !negative) out << QLatin1Char('+') + b;
        if (form.currency) out << s + QStringLiteral(" zł") << s + QStringLiteral("PLN");
    }
    return out;
}

QStringList OneCharacterChanges(const QString& text)
{
    static const QString alphabet = QStringLiteral("0123456789Ol,. -+a");
    QStringList out;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        for (const QChar c : alphabet)
            out << QString(text).insert(i, c);
        if (i == text.size()) break;
        out << QString(text).remove(i, 1);
        for (const QChar c : alphabet)
            if (c != text[i]) out << QString(text).replace(i, 1, c);
    }
    return out;
}

namespace {

TReadOutcome fromRefusal(const QString& refusal, Amount4 value)
{
    return {refusal.isEmpty(), value, refusal};
}

template <typename F> TReadOutcome catching(F&& f)
{
    try {
        return {true, f(), QString()};
    } catch (const std::exception& e) {
        return {false, {}, QString::fromUtf8(e.what())};
    }
}

TNumberForm typedMoney(bool emptyIsZero)
{
    TNumberForm f;
    f.sign = true;
    f.currency = true;
    f.maxWholeDigits = 14;
    f.emptyIsZero = emptyIsZero;
    return f;
}

TNumberForm quantity()
{
    TNumberForm f = typedMoney(true);
    f.currency = false;
    f.maxDecimals = 3;
    f.maxWholeDigits = 13; // decimal(16,3)
    return f;
}

TNumberForm statement()
{
    TNumberForm f;
    f.currency = true;
    return f;
}

TReadOutcome lineNumber(const QString& text, int which)
{
    TLineInput in{QStringLiteral("Abonament"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")};
    (which == 0 ? in.quantity : which == 1 ? in.price : in.discount) = text;
    TLineNumbers n;
    const QString refusal = ReadLineNumbers(in, n);
    return fromRefusal(refusal, which == 0 ? n.quantity : which == 1 ? n.price : n.discount);
}

std::vector<TReaderEntry> buildEntries()
{
    std::vector<TReaderEntry> e;
    const QString price = QStringLiteral("Cena brutto");
    e.push_back({"Pozycja faktury i PZ: Ilość", "ReadLineNumbers", quantity(),
                 [](const QString& t) { return lineNumber(t, 0); }, QStringLiteral("Ilość")});
    e.push_back({"Pozycja faktury i PZ: Cena brutto", "ReadLineNumbers", typedMoney(true),
                 [](const QString& t) { return lineNumber(t, 1); }, price});
    e.push_back({"Pozycja faktury i PZ: Rabat", "ReadLineNumbers", typedMoney(true),
                 [](const QString& t) { return lineNumber(t, 2); }, QStringLiteral("Rabat")});
    TNumberForm correction = typedMoney(true);
    correction.nonNegative = true;
    e.push_back({"Korekta pozycji: Cena brutto", "ReadLineNumbers", correction,
                 [](const QString& t) {
                     const QString refusal = CheckCorrectionLineInput(
                         {QStringLiteral("Abonament"), QStringLiteral("1"), t, QStringLiteral("0")});
                     // A price the rules of a correction refuse (below zero) is refused, not read otherwise.
                     TReadOutcome r = lineNumber(t, 1);
                     if (!refusal.isEmpty()) r = {false, {}, refusal};
                     return r;
                 },
                 QStringLiteral("Cena")});
    e.push_back({"Pozycja szablonu: Koszt brutto", "ReadTypedMoney", typedMoney(true),
                 [](const QString& t) {
                     Amount4 v;
                     const QString refusal = ReadTypedMoney(QStringLiteral("Koszt brutto"), t, v);
                     return fromRefusal(refusal, v);
                 },
                 QStringLiteral("Koszt brutto")});
    e.push_back({"Dokument: Kwota wpłacona", "ReadPaidText", typedMoney(true),
                 [](const QString& t) {
                     Amount4 v;
                     const QString refusal = ReadPaidText(t, v);
                     return fromRefusal(refusal, v);
                 },
                 QStringLiteral("Kwota wpłacona")});
    e.push_back({"Kasa: wpłata", "ReadOplataAmount", typedMoney(false),
                 [](const QString& t) {
                     Amount4 v;
                     const QString refusal = ReadOplataAmount(t, Amount4::fromInt(100000000000000), v);
                     return fromRefusal(refusal, v);
                 },
                 QString()});
    {
        TNumberForm f = typedMoney(true);
        f.emptyDecimals = true;
        e.push_back({"Zlecenie serwisowe: Pobrana kwota", "ReadZlecenieKwota", f,
                     [](const QString& t) {
                         Amount4 v;
                         const TZlecenieRefusal r = ReadZlecenieKwota(t, v);
                         return fromRefusal(r.Message, v);
                     },
                     QStringLiteral("Pobrana kwota")});
    }
    {
        TNumberForm f = typedMoney(false);
        f.sign = false;
        e.push_back({"Rozliczenie dokumentu: kwota", "CheckSettleAmount", f,
                     [](const QString& t) {
                         QString told;
                         const Amount4 v = CheckSettleAmount(t, Amount4::fromInt(100000000000000),
                                                             [&](const QString& m) { told = m; });
                         return fromRefusal(told, v);
                     },
                     QString()});
    }
    e.push_back({"Plik sald otwarcia: saldo", "ParseBalanceLine", typedMoney(false),
                 [](const QString& t) {
                     TBalanceLine line;
                     QString why;
                     if (!ParseBalanceLine(QStringLiteral("501|") + t + QStringLiteral("|"), line, &why))
                         return TReadOutcome{false, {}, why.isEmpty() ? QStringLiteral("?") : why};
                     return TReadOutcome{true, line.balance, QString()};
                 },
                 QString()});
    {
        TNumberForm f;
        f.grouping = false;
        f.emptyDecimals = true;
        f.emptyIsZero = true;
        f.maxWholeDigits = 14;
        e.push_back(
            {"Opłata dowolną kwotą: kwota", "TransferFormAmount", f,
             [](const QString& t) {
                 const std::optional<Amount4> v = TransferFormAmount(t);
                 return TReadOutcome{bool(v), v.value_or(Amount4{}), v ? QString() : QStringLiteral("?")};
             },
             QString()});
        f.emptyIsZero = false;
        f.maxWholeDigits = 0;
        e.push_back(
            {"Noty odsetkowe: stopa i kwota minimalna", "ParseNotaNumber", f,
             [](const QString& t) {
                 const std::optional<Amount4> v = ParseNotaNumber(t);
                 return TReadOutcome{bool(v), v.value_or(Amount4{}), v ? QString() : QStringLiteral("?")};
             },
             QString()});
    }
    for (const int decimals : {2, 3}) {
        TNumberForm f;
        f.sign = true;
        f.maxDecimals = decimals;
        f.maxWholeDigits = 16 - decimals;
        e.push_back(
            {decimals == 2 ? "Import szablonów (RAW, CSV): cena, rabat" : "Import szablonów (RAW): ilość",
             "ReadTemplateImportNumber", f,
             [decimals](const QString& t) {
                 const std::optional<Amount4> v = ReadTemplateImportNumber(t, decimals);
                 return TReadOutcome{bool(v), v.value_or(Amount4{}), v ? QString() : QStringLiteral("?")};
             },
             QString()});
    }
    for (const int decimals : {2, 3}) {
        TNumberForm f;
        f.decimals = QStringLiteral(",");
        f.grouping = false;
        f.sign = true;
        f.maxDecimals = decimals;
        f.maxWholeDigits = 16 - decimals;
        e.push_back({decimals == 2 ? "Przeniesienie tekstowe, wiersz A: cena, koszt"
                                   : "Przeniesienie tekstowe, wiersz A: ilość",
                     "ReadTextTransferNumber", f,
                     [decimals](const QString& t) {
                         return catching([&] {
                             return ReadTextTransferNumber(
                                 t, decimals == 2 ? col::UFV_CENABRUTTO : col::UFV_ILOSC, decimals, 7);
                         });
                     },
                     decimals == 2 ? QStringLiteral("Wiersz 7, pole UFV_CENABRUTTO")
                                   : QStringLiteral("Wiersz 7, pole UFV_ILOSC")});
    }
    {
        TNumberForm f = statement();
        f.bareDigitsAreGrosz = true;
        e.push_back({"Wyciągi: kwota w groszach lub jak zapisana (RAW, Alior Bank, BS (4/5/14/15), ING, ...)",
                     "PmGroszDigits", f,
                     [](const QString& t) { return catching([&] { return PmGroszDigits(t); }); }, QString()});
        f.sign = true;
        f.absolute = true;
        e.push_back({"Wyciągi: uznania z minusem (BS (6))", "PmGroszDigits", f,
                     [](const QString& t) {
                         return catching([&] { return PmGroszDigits(t, TPmSign::MinusIsCredit); });
                     },
                     QString()});
    }
    {
        TNumberForm f;
        f.separatorRequired = true;
        e.push_back({"Wyciągi: separator dziesiętny wymagany (Alior Bank (2), BPS)", "PmGroszSeparator", f,
                     [](const QString& t) { return catching([&] { return PmGroszSeparator(t); }); },
                     QString()});
    }
    {
        TNumberForm f = statement();
        f.pointEquals = true;
        e.push_back({"Wyciągi: złote z przecinkiem albo kropką (BS, BS (3), BZWBK)", "PmZloty", f,
                     [](const QString& t) { return catching([&] { return PmZloty(t); }); }, QString()});
    }
    {
        TNumberForm f;
        f.decimals = QStringLiteral(",");
        f.grouping = false;
        f.separatorRequired = true;
        f.emptyDecimals = true;
        e.push_back({"Wyciągi MT940 (mBank, BS (7/9/12), BZWBK (6), ING (2), ...)", "Mt940AmountRules", f,
                     [](const QString& t) {
                         return catching([&] { return PmStatementAmount(t, Mt940AmountRules()); });
                     },
                     QString()});
    }
    {
        TNumberForm f;
        f.maxDecimals = 0;
        f.maxWhole = 2147483647;
        e.push_back({"Liczby całkowite: dni, prędkości list hurtowych", "ReadWholeNumber", f,
                     [](const QString& t) {
                         const TWholeNumber r = ReadWholeNumber(QString(), t, CountForm());
                         return TReadOutcome{r.Ok(), Amount4::fromInt(r.Value), r.Reason};
                     },
                     QString()});
    }
    {
        TNumberForm f;
        f.decimals = QString();
        f.grouping = false;
        f.maxDecimals = 0;
        f.emptyIsZero = true;
        f.maxWhole = 65535;
        e.push_back({"Urządzenie klienta: Port", "ReadMacPort", f,
                     [](const QString& t) {
                         const TWholeNumber r = ReadMacPort(t);
                         return TReadOutcome{r.Ok(), Amount4::fromInt(r.Value), r.Reason};
                     },
                     QStringLiteral("Port")});
    }
    {
        TNumberForm f;
        f.decimals = QStringLiteral(",");
        f.grouping = false;
        f.sign = true;
        f.emptyIsZero = true;
        f.maxWholeDigits = 14;
        e.push_back(
            {"Import z poprzedniej generacji, szablony i bilans otwarcia: kwoty (eksport_q4Szablon.txt, "
             "eksport_q4.txt)",
             "ReadPreviousGenerationNumber", f,
             [](const QString& t) {
                 const TAmountRead r = ReadPreviousGenerationNumber(t);
                 return TReadOutcome{r.ok, r.value, r.reason};
             },
             QString()});
    }
    {
        TNumberForm f;
        f.decimals = QStringLiteral(".");
        f.grouping = false;
        f.sign = true;
        e.push_back({"Faktury pobrane z KSeF: kwoty", "KsefAmountRead", f,
                     [](const QString& t) {
                         const TAmountRead r = KsefAmountRead(t);
                         return TReadOutcome{r.ok, r.value, r.reason};
                     },
                     QString()});
    }
    for (const bool down : {true, false}) {
        // One of the pair stays a fixed speed: the other is generated.
        TNumberForm f;
        f.maxDecimals = 0;
        f.maxWhole = 2147483647;
        e.push_back({down ? "Listy hurtowe (Tauron, POPC): prędkość pobierania"
                          : "Listy hurtowe (Tauron, POPC): prędkość wysyłania",
                     "ReadSpeedPairText", f,
                     [down](const QString& t) {
                         const TSpeedRead r = ReadSpeedPairText(down ? t + QStringLiteral("/300")
                                                                     : QStringLiteral("1000/") + t);
                         if (r.ok && (down ? r.up != 300 : r.down != 1000))
                             return TReadOutcome{true, Amount4::fromInt(-1), QString()};
                         return TReadOutcome{r.ok, Amount4::fromInt(down ? r.down : r.up), r.reason};
                     },
                     QString()});
    }
    {
        // Speeds in thousands: the reading is compared in thousands.
        TNumberForm f;
        f.maxDecimals = 0;
        f.maxWhole = 2147483;
        e.push_back(
            {"Import z poprzedniej generacji, urządzenia: pasma (eksport_q4Mac.txt)",
             "ReadPreviousGenerationSpeed", f,
             [](const QString& t) {
                 const TWholeNumber r = ReadPreviousGenerationSpeed(t);
                 return TReadOutcome{r.Ok(), Amount4::fromRaw(r.Value * (Amount4::Scale / 1000)), r.Reason};
             },
             QString()});
    }
    return e;
}

// What a dictionary cell puts in its row: the column's value, or the refusal
// (or the note of a clamped value) the operator is shown.
struct TDictionaryCell
{
    std::unique_ptr<TQuery> query;
    std::unique_ptr<TDictionaryModel> model;
    TReadOutcome read(const QString& text)
    {
        model->setData(model->index(0, 0), text);
        TReadOutcome r;
        if (!model->Refusal.isEmpty())
            r = {false, {}, model->Refusal};
        else if (!model->Note.isEmpty())
            r = {false, {}, model->Note};
        else
            r = {true, query->Fields(0)->AsCurrency(), QString()};
        if (query->State() != dsBrowse) query->Cancel();
        return r;
    }
};

TReaderEntry dictionaryCell(TDedicatedSession* s, const char* place, const TDbColumn& column,
                            const QString& caption, const char* table, const TDbColumn& key, int row,
                            TNumberForm form)
{
    auto cell = std::make_shared<TDictionaryCell>();
    cell->query = s->OpenLiveQuery(QStringLiteral("select %1, %2 from %3 where %2=:p1")
                                       .arg(column.Text(), key.Text(), QLatin1String(table)),
                                   {row});
    cell->model = std::make_unique<TDictionaryModel>(cell->query.get());
    cell->model->SetColumns({{column.Text(), caption, {}}});
    cell->model->Ranges = DictionaryNumberRanges();
    return {place, "TDictionaryModel::setData (ReadAmountText)", form,
            [cell](const QString& t) { return cell->read(t); }, caption};
}

// An import's value checked against its column and rewritten as the server
// reads it; the test reads the rewritten text as the server does.
TReaderEntry columnFit(TDedicatedSession* s, const char* place, const char* table, const TDbColumn& column,
                       TNumberForm form)
{
    auto fit = std::make_shared<TColumnFit>(s, QLatin1String(table));
    const QString name = column.Text();
    return {place, "TColumnFit", form,
            [fit, name](const QString& t) {
                TArgs v{t};
                const QString misfit = fit->FirstMisfit({name}, v);
                if (!misfit.isEmpty()) return TReadOutcome{false, {}, misfit};
                QString sql = v[0].textValue().trimmed();
                if (sql.startsWith(QLatin1Char('+'))) sql.remove(0, 1);
                Amount4 value;
                if (!sql.isEmpty() && !Amount4::tryParse(sql, value))
                    return TReadOutcome{false, {}, QStringLiteral("serwer nie odczyta „%1”").arg(sql)};
                return TReadOutcome{true, value, QString()};
            },
            QStringLiteral("pole ") + name};
}

Amount4 generatedValue(std::mt19937& rng, const TNumberForm& form, int& decimals)
{
    decimals = form.maxDecimals == 0 ? 0 : int(rng() % (form.maxDecimals + 1));
    if (form.bareDigitsAreGrosz || form.separatorRequired) decimals = std::max(decimals, 1);
    // Digits alone are grosz of a 32-bit field: at most 21 474 836,47. Other
    // values reach the whole digits the entry point holds, so that a digit
    // added goes past its column.
    const int most = form.bareDigitsAreGrosz ? 7 : form.maxWholeDigits > 0 ? form.maxWholeDigits : 14;
    const int digits = rng() % 4 == 0 ? most : 1 + int(rng() % most);
    qint64 whole = 0;
    for (int i = 0; i < digits; ++i)
        whole = whole * 10 + qint64(rng() % 10);
    if (form.maxWhole > 0) whole %= form.maxWhole;
    qint64 frac = 0;
    for (int i = 0; i < 4; ++i)
        frac = frac * 10 + (i < decimals ? qint64(rng() % 10) : 0);
    qint64 raw = whole * Amount4::Scale + frac;
    if (form.sign && !form.absolute && !form.nonNegative && rng() % 2) raw = -raw;
    return Amount4::fromRaw(raw);
}

QString describe(const TReadOutcome& r)
{
    return r.ok ? r.value.toSqlText() : QStringLiteral("odmowa „%1”").arg(r.refusal);
}

} // namespace

const std::vector<TReaderEntry>& ReaderEntryPoints()
{
    static const std::vector<TReaderEntry> entries = buildEntries();
    return entries;
}

std::vector<TReaderEntry> DbReaderEntryPoints(TDedicatedSession* s)
{
    const int service = int(
        s->ExecQuery(QStringLiteral("insert into Uslugi (USL_NAZWAUSLUGI, USL_JEDNMIARY, USL_SYMBOL, "
                                    "USL_CENABRUTTO, USL_RABAT, USL_STAWKAVAT, USL_STAWKAVAT_TXT, "
                                    "USL_OPERATORID) values ('Internet', 'szt.', 'I', 79, 5, 23, '23%', 1)"))
            .InsertId);
    const int form = int(s->ExecQuery(QStringLiteral("insert into FormyPlatnosci (FP_NAZWA, FP_ILOSCDNI, "
                                                     "FP_OPERATORID) values ('Przelew 7', 7, 1)"))
                             .InsertId);
    std::vector<TReaderEntry> e;
    TNumberForm price = typedMoney(false);
    e.push_back(dictionaryCell(s, "Słowniki, towary i usługi: Cena brutto", col::USL_CENABRUTTO,
                               QStringLiteral("Cena brutto"), "Uslugi", col::USL_INDEX, service, price));
    TNumberForm discount = price;
    discount.maxWhole = 99;
    discount.nonNegative = true;
    e.push_back(dictionaryCell(s, "Słowniki, towary i usługi: Rabat", col::USL_RABAT, QStringLiteral("Rabat"),
                               "Uslugi", col::USL_INDEX, service, discount));
    TNumberForm days;
    days.maxDecimals = 0;
    days.sign = true;
    days.nonNegative = true;
    days.maxWhole = 3650;
    e.push_back(dictionaryCell(s, "Słowniki, formy płatności: Dni", col::FP_ILOSCDNI, QStringLiteral("Dni"),
                               "FormyPlatnosci", col::FP_INDEX, form, days));
    TNumberForm filed;
    filed.grouping = false;
    filed.sign = true;
    filed.emptyIsZero = true;
    filed.maxWholeDigits = 14;
    e.push_back(columnFit(s, "Import z poprzedniej generacji, usługi: cena (eksport_q4Uslugi.txt)", "Uslugi",
                          col::USL_CENABRUTTO, filed));
    TNumberForm whole = filed;
    whole.maxDecimals = 0;
    whole.maxWholeDigits = 0;
    whole.maxWhole = 2147483647;
    e.push_back(columnFit(s, "Import z poprzedniej generacji: liczby całkowite pól (eksport_q4.txt, ...)",
                          "Userdb", col::U_GRUPA1, whole));
    return e;
}

TGeneratorRun RunReaderGenerator(quint32 seed, int values, int maxFaults)
{
    return RunReaderGenerator(ReaderEntryPoints(), seed, values, maxFaults);
}

TGeneratorRun RunReaderGenerator(const std::vector<TReaderEntry>& entries, quint32 seed, int values,
                                 int maxFaults)
{
    TGeneratorRun run;
    std::mt19937 rng(seed);
    // A few texts of each entry point that fails, so that one does not hide the others.
    int ofEntry = 0;
    auto fault = [&](const TReaderEntry& e, const QString& text, const QString& what) {
        if (run.faults.size() < maxFaults && ofEntry++ < 3)
            run.faults << QStringLiteral("%1 [%2]: '%3' -> %4")
                              .arg(QString::fromUtf8(e.place), QString::fromUtf8(e.reader), text, what);
    };
    for (const TReaderEntry& e : entries) {
        ofEntry = 0;
        for (int n = 0; n < values; ++n) {
            int decimals = 0;
            const Amount4 value = generatedValue(rng, e.form, decimals);
            Amount4 want = value;
            if (e.form.absolute && want.raw < 0) want = -want;
            // The value's forms and every one-character change of them, read
            // together where the entry reads many texts at once.
            QStringList texts;
            std::vector<bool> isForm;
            for (const QString& form : WrittenForms(value, decimals, e.form)) {
                if (e.fits && !e.fits(form)) continue;
                texts << form;
                isForm.push_back(true);
                for (const QString& changed : OneCharacterChanges(form)) {
                    if (e.fits && !e.fits(changed)) continue;
                    texts << changed;
                    isForm.push_back(false);
                }
            }
            std::vector<TReadOutcome> outcomes;
            if (e.readMany) {
                outcomes = e.readMany(texts);
            } else {
                outcomes.reserve(size_t(texts.size()));
                for (const QString& t : std::as_const(texts))
                    outcomes.push_back(e.read(t));
            }
            for (qsizetype i = 0; i < texts.size(); ++i) {
                ++run.texts;
                const QString& text = texts.at(i);
                const TReadOutcome& r = outcomes.at(size_t(i));
                if (isForm[size_t(i)]) {
                    if (r.ok && r.value == want) ++run.read;
                    // A desk payment or a settlement refuses zero by its own rule.
                    else if (!r.ok && value.isZero() && e.names.isEmpty())
                        ++run.refused;
                    else
                        fault(e, text, QStringLiteral("%1, a nie %2").arg(describe(r), want.toSqlText()));
                    continue;
                }
                const std::optional<Amount4> ref = ReferenceReading(text, e.form);
                if (!r.ok) {
                    ++run.refused;
                    if (r.refusal.isEmpty() || (!e.names.isEmpty() && !r.refusal.contains(e.names)))
                        fault(e, text, QStringLiteral("odmowa bez nazwy miejsca: „%1”").arg(r.refusal));
                } else if (ref && *ref == r.value) {
                    ++run.read;
                } else {
                    fault(e, text,
                          QStringLiteral("%1, a wzorzec: %2")
                              .arg(describe(r), ref ? ref->toSqlText() : QStringLiteral("odmowa")));
                }
            }
        }
    }
    return run;
}

TGeneratorRun RunDateGenerator(quint32 seed, int values, int maxFaults)
{
    TGeneratorRun run;
    std::mt19937 rng(seed);
    static const QString alphabet = QStringLiteral("0123456789Ol-./ a");
    const auto digitsAt = [](const QString& t, std::initializer_list<int> at) {
        for (const int i : at)
            if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return false;
        return true;
    };
    // The reference: "rrrr-mm-dd" (and for a typed field "dd.mm.rrrr") of a day the calendar has.
    auto reference = [&](const QString& typed, bool dotted) -> QDate {
        const QString t = typed.trimmed();
        if (t.size() != 10) return {};
        if (t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-') && digitsAt(t, {0, 1, 2, 3, 5, 6, 8, 9}))
            return QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
        if (dotted && t[2] == QLatin1Char('.') && t[5] == QLatin1Char('.') &&
            digitsAt(t, {0, 1, 3, 4, 6, 7, 8, 9}))
            return QDate(t.mid(6, 4).toInt(), t.mid(3, 2).toInt(), t.left(2).toInt());
        return {};
    };
    // A file's date field, and a date field of a window (DateEdit), which takes the Polish form too.
    const struct
    {
        const char* place;
        TDateText (*read)(const QString&);
        bool dotted;
    } readers[] = {{"data z pliku [ReadDateText]", ReadDateText, false},
                   {"pole daty okna [ReadTypedDateText]", ReadTypedDateText, true}};
    for (int n = 0; n < values; ++n) {
        const QDate day = QDate(1990, 1, 1).addDays(qint64(rng() % 40000));
        for (const auto& reader : readers) {
            QStringList forms{day.toString(Qt::ISODate)};
            if (reader.dotted) forms << day.toString(QStringLiteral("dd.MM.yyyy"));
            for (const QString& written : forms) {
                QStringList texts{written};
                for (qsizetype i = 0; i <= written.size(); ++i) {
                    for (const QChar c : alphabet)
                        texts << QString(written).insert(i, c);
                    if (i == written.size()) break;
                    texts << QString(written).remove(i, 1);
                    for (const QChar c : alphabet)
                        if (c != written[i]) texts << QString(written).replace(i, 1, c);
                }
                for (const QString& t : texts) {
                    ++run.texts;
                    const TDateText d = reader.read(t);
                    const QDate want = t == written ? day : reference(t, reader.dotted);
                    if (!d.Ok()) {
                        ++run.refused;
                        if (t == written || d.Reason.isEmpty())
                            if (run.faults.size() < maxFaults)
                                run.faults << QStringLiteral("%1 '%2' -> odmowa")
                                                  .arg(QString::fromUtf8(reader.place), t);
                    } else if (d.Date == want) {
                        ++run.read;
                    } else if (run.faults.size() < maxFaults) {
                        run.faults << QStringLiteral("%1 '%2' -> %3")
                                          .arg(QString::fromUtf8(reader.place), t,
                                               d.Date.toString(Qt::ISODate));
                    }
                }
            }
        }
    }
    return run;
}

namespace {

// The rate grammar: a whole percent (no leading zero) with or without "%"
// and blanks before it, or "zw" / "np" with or without the point; the rate
// when the program has it, else nothing.
QString referenceRate(const QString& text)
{
    static const QRegularExpression percent(QStringLiteral("^(0|[1-9][0-9]*)[ ]*%?$"));
    const QString t = text.trimmed().toLower();
    QString r;
    if (const QRegularExpressionMatch m = percent.match(t); m.hasMatch())
        r = m.captured(1) + QLatin1Char('%');
    else if (t == QLatin1String("zw") || t == QLatin1String("zw.") || t == QLatin1String("np") ||
             t == QLatin1String("np."))
        r = t.left(2);
    return VatRateTexts().contains(r) ? r : QString();
}

// A CSV rate: a fraction of one whose percent is whole, else the rate grammar.
QString referenceCsvRate(const QString& text)
{
    static const QRegularExpression fraction(QStringLiteral("^0([.,]([0-9]{1,4}))?$"));
    const QRegularExpressionMatch m = fraction.match(text.trimmed());
    if (!m.hasMatch()) return referenceRate(text);
    const QString digits = m.captured(2).leftJustified(4, QLatin1Char('0'));
    if (!digits.endsWith(QLatin1String("00"))) return QString();
    return referenceRate(QString::number(digits.left(2).toInt()));
}

} // namespace

TGeneratorRun RunRateGenerator(int maxFaults)
{
    TGeneratorRun run;
    const struct
    {
        const char* place;
        TVatRateText (*read)(const QString&);
        QString (*reference)(const QString&);
        bool fraction;
    } readers[] = {
        {"stawka VAT: okna pozycji, słowniki, importy RAW, tekstowy i z poprzedniej generacji "
         "[ReadVatRateText]",
         ReadVatRateText, referenceRate, false},
        {"stawka VAT: import szablonów CSV [ReadTemplateCsvRate]", ReadTemplateCsvRate, referenceCsvRate,
         true},
    };
    for (const auto& reader : readers) {
        for (const QString& rate : VatRateTexts()) {
            QStringList forms;
            if (rate.endsWith(QLatin1Char('%'))) {
                const QString n = rate.chopped(1);
                forms << rate << n << n + QStringLiteral(" %");
                if (reader.fraction)
                    forms << QStringLiteral("0.%1").arg(n.toInt(), 2, 10, QLatin1Char('0'))
                          << QStringLiteral("0,%1").arg(n.toInt(), 2, 10, QLatin1Char('0'));
            } else {
                forms << rate << rate.toUpper() << rate + QLatin1Char('.');
            }
            for (const QString& form : forms) {
                QStringList texts{form};
                texts << OneCharacterChanges(form);
                for (const QString& t : texts) {
                    ++run.texts;
                    const TVatRateText got = reader.read(t);
                    const QString want = t == form ? rate : reader.reference(t);
                    if (!got.Ok()) {
                        ++run.refused;
                        if ((t == form || got.Reason.isEmpty()) && run.faults.size() < maxFaults)
                            run.faults << QStringLiteral("%1 '%2' -> odmowa")
                                              .arg(QString::fromUtf8(reader.place), t);
                    } else if (got.Text == want) {
                        ++run.read;
                    } else if (run.faults.size() < maxFaults) {
                        run.faults << QStringLiteral("%1 '%2' -> %3, a wzorzec: %4")
                                          .arg(QString::fromUtf8(reader.place), t, got.Text,
                                               want.isEmpty() ? QStringLiteral("odmowa") : want);
                    }
                }
            }
        }
    }
    return run;
}
