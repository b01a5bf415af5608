#include "billing/ImportSzablonow.h"

#include "core/ActivityLog.h"
#include "core/Amount4.h"
#include "core/AmountText.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/ImportedText.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <optional>
#include <vector>

namespace {

const QString kInsertHead = QStringLiteral(
    "insert UserFvPozycjeTemp (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_CENABRUTTO, UFV_ILOSC, UFV_STAWKAVAT_TXT, "
    "UFV_JEDNMIARY, UFV_RABAT, UFV_SYMBOL, UFV_OPERATORID, UFV_CZYAKTYWNA, UFV_CZYJEDNORAZOWA, UFV_OPIS) "
    "values ");

const QString kNoSubscriber =
    QStringLiteral("UFV_INDEXUSER=0 or not exists (select 1 from Userdb where U_INDEX=UFV_INDEXUSER)");

QString orDefault(const QString& value, const char* fallback)
{
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The row of one item: the twelve columns of the statement's head.
QString itemRow(const QStringList& v)
{
    QStringList quoted;
    for (const QString& value : v)
        quoted << TemplateSqlText(value);
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QStringLiteral("),");
}

// What one line gave: an item, nothing (a line of another shape, skipped as
// ever), or the fields whose numbers do not read ("cena: „abc”").
struct TLineItem
{
    bool taken = false;
    QStringList row;
    QStringList unreadable;
};

bool readNumber(const QString& text, QString& sql, int decimals)
{
    const std::optional<Amount4> read = ReadTemplateImportNumber(text, decimals);
    if (!read) return false;
    sql = read->toSqlText();
    return true;
}

// At most the decimals the column keeps: "79,995" is refused, not stored as 80,00.
void number(TLineItem& item, const QString& field, const QString& text, QString& out, int decimals = 2)
{
    if (!readNumber(text, out, decimals))
        item.unreadable << field + QStringLiteral(": „") + text + QStringLiteral("”");
}

// The partner's CSV gives a rate as a fraction of one ("0.23", "0,08"); it is
// the percent the program reads only when it is a whole percent, so "0.085"
// (8,5 %) and "0.5" (50 %) stay what they are and are refused by name.
QString csvRateText(const QString& text)
{
    static const QRegularExpression fraction(QStringLiteral("^0(?:[.,](\\d{1,4}))?$"));
    const QRegularExpressionMatch m = fraction.match(text.trimmed());
    if (!m.hasMatch()) return text;
    const int hundredths = m.captured(1).leftJustified(4, QLatin1Char('0')).toInt();
    if (hundredths % 100 != 0) return text;
    return QString::number(hundredths / 100) + QLatin1Char('%');
}

// The program's one reading of a rate; the stored text is the rate as the
// program writes it ("23" and "23 %" become "23%").
void rate(TLineItem& item, const QString& typed, const TVatRateText& r, QString& out)
{
    if (r.Ok())
        out = r.Text;
    else
        item.unreadable << QStringLiteral("stawka VAT: „") + typed + QStringLiteral("”");
}

// A RAW line of nine fields.
TLineItem rawItem(TDedicatedSession* s, const QStringList& f)
{
    TLineItem item;
    if (f.size() != 9) return item;
    QString user = f[1];
    if (user.isEmpty() && !f[0].isEmpty())
        user = s->GetQueryValueAsString(
            QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=:p1 order by U_INDEX desc"), {f[0]});
    if (user.isEmpty()) return item;
    item.taken = true;
    QString price, quantity, discount, vat;
    rate(item, f[5], ReadVatRateText(orDefault(f[5], "23%")), vat);
    number(item, QStringLiteral("cena"), orDefault(f[3], "0"), price);
    // A decimal comma as in the price and the discount: "1,5" is one and a half.
    number(item, QStringLiteral("ilość"), orDefault(f[4], "1"), quantity, 3);
    number(item, QStringLiteral("rabat"), orDefault(f[7], "0"), discount);
    item.row = {user,
                orDefault(f[2], "Usługa"),
                price,
                quantity,
                vat,
                orDefault(f[6], "szt."),
                discount,
                f[8],
                QString::number(OperatorId),
                QStringLiteral("1"),
                QStringLiteral("1"),
                QStringLiteral("Zaimportowana z pliku dnia ") + now()};
    return item;
}

// A CSV line of eleven fields; the subscriber is the customer number until matched.
TLineItem csvItem(const QStringList& f)
{
    TLineItem item;
    if (f.size() != 11) return item;
    if (f[8].isEmpty() || f[4].size() <= 2) return item;
    item.taken = true;
    QString vat, price;
    rate(item, f[4], ReadTemplateCsvRate(f[4]), vat);
    number(item, QStringLiteral("cena"), orDefault(f[5], "0"), price);
    item.row = {f[8],
                orDefault(f[3], "Usługa"),
                price,
                QStringLiteral("1"),
                vat,
                QStringLiteral("szt."),
                QStringLiteral("0"),
                QStringLiteral("TV(A)"),
                QString::number(OperatorId),
                QStringLiteral("1"),
                QStringLiteral("1"),
                QStringLiteral("Zaimportowana z pliku dnia: ") + now() + QStringLiteral("\r\n") +
                    QStringLiteral("Opis: ") + f[10] + QStringLiteral(" (ID:") + f[1] + QLatin1Char(')')};
    return item;
}

// The partner's list is read strictly: a byte that is no character names its
// line and nothing of the file is taken (Refusal set), where dropping it
// would store a name or a number with a piece missing.
QStringList fileLines(const QString& fileName, bool csv, QString& refusal, bool& unbroken)
{
    unbroken = false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QString text;
    if (csv) {
        const TImportedText read = ReadImportedWebFile(bytes);
        if (!read.Ok()) {
            refusal = read.Reason;
            return {};
        }
        text = read.Text;
    } else {
        text = Cp1250ToString(bytes);
    }
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    unbroken = !lines.isEmpty() && !lines.last().isEmpty();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void dropTemp(TDedicatedSession* s)
{
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS UserFvPozycjeTemp"));
}

// Steps inside the transaction: the statement, matching, cleaning, completion, the move.
int loadItems(TDedicatedSession* s, const QString& statement, bool csv)
{
    s->ExecQueryNoParamCheck(statement);
    if (csv)
        s->ExecQuery(
            QStringLiteral("update UserFvPozycjeTemp set UFV_INDEXUSER=coalesce((select U_INDEX from "
                           "Userdb where U_NRKLIENTA=UFV_INDEXUSER order by U_INDEX desc limit 1), 0)"));
    const int rejected = s->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from UserFvPozycjeTemp where ") + kNoSubscriber);
    const int x =
        s->GetQueryValueAsInteger(QStringLiteral("select coalesce(max(UFV_INDEX), 0) from UserFvPozycje"));
    s->ExecQuery(QStringLiteral("delete from UserFvPozycjeTemp where UFV_CENABRUTTO=0 or ") + kNoSubscriber);
    // The template editor's values: the discount taken off the gross value, VAT out of it.
    s->ExecQuery(
        QStringLiteral(
            "update UserFvPozycjeTemp set UFV_RABAT=UFV_RABAT+0, UFV_STAWKAVAT=1+(UFV_STAWKAVAT_TXT+0)/100, "
            "UFV_GRUPAUSLUG=10, UFV_CENANETTO=UFV_CENABRUTTO/UFV_STAWKAVAT, "
            "UFV_WARTOSCBRUTTO=UFV_CENABRUTTO*UFV_ILOSC*(100-UFV_RABAT)/100, "
            "UFV_WARTOSCNETTO=UFV_WARTOSCBRUTTO/UFV_STAWKAVAT, "
            "UFV_KWOTAVAT=UFV_WARTOSCBRUTTO-UFV_WARTOSCNETTO, "
            "UFV_RABATKWOTA=UFV_CENABRUTTO*UFV_ILOSC*UFV_RABAT/100, UFV_DATAMODYFIKACJI=now(), "
            "UFV_INDEX=UFV_INDEX+:p1 order by UFV_INDEX desc"),
        {x});
    s->ExecQuery(QStringLiteral("insert UserFvPozycje select * from UserFvPozycjeTemp order by UFV_INDEX"));
    return rejected;
}

} // namespace

TVatRateText ReadTemplateCsvRate(const QString& text)
{
    return ReadVatRateText(csvRateText(text));
}

std::optional<Amount4> ReadTemplateImportNumber(const QString& text, int decimals)
{
    TAmountTextRules rules;
    rules.sign = true;
    rules.maxDecimals = decimals;
    // The columns are decimal(16,2) and decimal(16,3): the server would store
    // a longer number as their largest.
    rules.maxWholeDigits = 16 - decimals;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return std::nullopt;
    return read.value;
}

QStringList SplitTemplateFields(const QString& line, QChar separator, bool quoted)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // The partner's quotes only hide separators: they are left out, and a
        // separator between two of them is read as a blank. A quote never
        // closed ("24\"") hides nothing: taken for an opening it would make
        // blanks of the separators after it, and the line, short of fields,
        // would go without a word.
        if (quoted && c == QLatin1Char('"')) {
            if (inQuotes || line.indexOf(QLatin1Char('"'), i + 1) >= 0) inQuotes = !inQuotes;
            continue;
        }
        if (c == separator) {
            if (inQuotes) {
                field += QLatin1Char(' ');
                continue;
            }
            if (fields.size() < 30)
                fields << field;
            else
                fields[29] = field;
            field.clear();
            continue;
        }
        field += c;
    }
    return fields;
}

bool OpenQuotedField(const QString& record, QChar separator)
{
    bool inQuotes = false, fromFieldStart = false, fieldStart = true;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record[i];
        if (c == QLatin1Char('"')) {
            if (inQuotes && i + 1 < record.size() && record[i + 1] == QLatin1Char('"')) {
                ++i;
            } else {
                if (!inQuotes) fromFieldStart = fieldStart;
                inQuotes = !inQuotes;
            }
            fieldStart = false;
            continue;
        }
        fieldStart = c == separator && !inQuotes;
    }
    // A quote opened inside a field's text ("24\"") stays on its line, as ever.
    return inQuotes && fromFieldStart;
}

QString TemplateSqlText(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    v.replace(QChar(0), QStringLiteral("\\0"));
    // Line breaks as escapes, so the statement's own lines never split a value.
    v.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

TTemplateImportResult ImportTemplateItems(const QString& fileName, const QString& format,
                                          const TOperatorCallbacks& op)
{
    TTemplateImportResult r;
    TDedicatedSession* s = GlobalSession();
    const bool csv = format == QLatin1String("CSV");
    StartStopwatch();
    const int c0 = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserFvPozycje"));
    QString refusal;
    bool unbroken = false;
    const QStringList lines = fileLines(fileName, csv, refusal, unbroken);
    if (!refusal.isEmpty()) {
        r.report = QStringLiteral("Import przerwany: nie dodano żadnej pozycji.");
        op.Message(QStringLiteral("Nie można odczytać pliku ") + fileName + QStringLiteral(":\r\n") +
                       refusal + QStringLiteral(".\r\n\r\nImport przerwany, nic nie zostało dodane."),
                   mtError, mbOK);
        return r;
    }

    QString error;
    std::optional<TTransactionGuard> guard;
    // The records: a line each, but a CSV field opened by a quote takes its
    // line breaks with it up to the closing quote.
    struct TRecord
    {
        int line = 0; // where it starts, from 1
        QString text;
        bool open = false;
    };
    std::vector<TRecord> records;
    for (int i = 0; i < lines.size(); ++i) {
        if (csv && !records.empty() && records.back().open) {
            TRecord& last = records.back();
            last.text += QStringLiteral("\r\n") + lines.at(i);
            last.open = OpenQuotedField(last.text, QLatin1Char(';'));
            continue;
        }
        records.push_back({i + 1, lines.at(i), csv && OpenQuotedField(lines.at(i), QLatin1Char(';'))});
    }
    if (!records.empty()) {
        QStringList statement{kInsertHead};
        for (size_t i = 0; i < records.size(); ++i) {
            const TRecord& record = records[i];
            const QString& line = record.text;
            if (record.open) {
                r.unreadable << QStringLiteral(
                                    "Wiersz %1: cudzysłów otwarty w tym wierszu nie został zamknięty "
                                    "do końca pliku")
                                    .arg(record.line);
                continue;
            }
            const QStringList f = csv ? SplitTemplateFields(line + QLatin1Char(';'), QLatin1Char(';'), true)
                                      : SplitTemplateFields(line, QLatin1Char('|'), false);
            // The last line without its break and short of fields was cut:
            // named with the lines that do not read, never left out unsaid.
            const qsizetype whole = csv ? 11 : 9;
            if (unbroken && i == records.size() - 1 && f.size() < whole) {
                r.unreadable << QStringLiteral("Wiersz %1: wiersz urwany (pól %2 zamiast %3)")
                                    .arg(record.line)
                                    .arg(f.size())
                                    .arg(whole);
                continue;
            }
            const TLineItem item = csv ? csvItem(f) : rawItem(s, f);
            if (!item.taken) continue;
            if (!item.unreadable.isEmpty()) {
                r.unreadable << QStringLiteral("Wiersz %1: ").arg(record.line) +
                                    item.unreadable.join(QStringLiteral(", "));
                continue;
            }
            statement << itemRow(item.row);
            ++r.taken;
        }
        // A number that does not read is never stored as another one: the
        // import stops, or goes on without those lines when the operator says so.
        if (!r.unreadable.isEmpty() &&
            op.Message(QStringLiteral("Nie można odczytać liczb w wierszach pliku ") + fileName +
                           QStringLiteral(":\r\n") + r.unreadable.join(QStringLiteral("\r\n")) +
                           QStringLiteral("\r\n\r\nCzy zaimportować pozostałe pozycje bez tych wierszy?\r\n"
                                          "(Nie - import zostanie przerwany, nic nie zostanie dodane)"),
                       mtConfirmation, mbYes | mbNo) != mrYes) {
            r.taken = 0;
            r.report = QStringLiteral("Import przerwany: nie dodano żadnej pozycji.");
            return r;
        }
        statement.last().chop(statement.size() > 1 ? 1 : 0);
        SaveCp1250OrUtf8Lines(fileName + QStringLiteral(".sql"), statement);
        LogElapsedTime(QStringLiteral("IPS(Budowa)"));
        StartStopwatch();
        if (r.taken > 0) {
            try {
                dropTemp(s);
                s->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS UserFvPozycjeTemp like "
                                            "UserFvPozycje"));
                guard.emplace(s);
                r.rejected = loadItems(s, statement.join(QStringLiteral("\r\n")), csv);
            } catch (const std::exception& e) {
                // Nothing of a broken import stays, whatever the operator answers later.
                guard.reset();
                error = QString::fromUtf8(e.what());
            }
        }
    }

    const int n =
        guard ? s->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserFvPozycje")) - c0 : 0;
    r.report = QStringLiteral("Zaimportowanych pozycji: ") + QString::number(n) + QStringLiteral("     ") +
               QStringLiteral("\r\n") + QStringLiteral("odrzucono pozycji nieprzypisanych ") +
               QString::number(r.rejected) + QStringLiteral("     ");
    if (!r.unreadable.isEmpty())
        r.report += QStringLiteral("\r\nPominięte wiersze z nieczytelnymi liczbami: ") +
                    QString::number(r.unreadable.size()) + QStringLiteral("\r\n") +
                    r.unreadable.join(QStringLiteral("\r\n"));
    if (!error.isEmpty()) {
        op.Message(QStringLiteral("Błąd podczas importu pozycji szablonów z pliku ") + fileName +
                       QStringLiteral(". Żadna pozycja nie została dodana.\r\n\r\n") + error,
                   mtError, mbOK);
    } else if (guard) {
        LogEvent(QStringLiteral("Import ") + QString::number(n) +
                 QStringLiteral(" pozycji szablonów z pliku (") + format + QStringLiteral(") ") + fileName);
        LogEvent(QStringLiteral("odrzucono prawidłowych pozycji nieprzypisanych ") +
                 QString::number(r.rejected));
        LogElapsedTime(QStringLiteral("IPS(Wykonanie)"));
        if (op.Message(r.report + QStringLiteral("\r\n\r\n") +
                           QStringLiteral("Czy chcesz zapisać rezultat importu w bazie danych?     "),
                       mtConfirmation, mbYes | mbNo) == mrYes) {
            guard->commit();
            r.kept = true;
            r.added = n;
        }
    } else {
        LogElapsedTime(QStringLiteral("IPS(Wykonanie)"));
        op.Message(r.report, mtInformation, mbOK);
    }
    guard.reset();
    try {
        dropTemp(s);
    } catch (...) {
    }
    return r;
}
