#include "core/ColumnFit.h"

#include "core/AmountText.h"
#include "core/DateText.h"
#include "core/Query.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <limits>

namespace {

// The program's one reader of dates from outside; the empty date passes.
bool isDate(const QString& text)
{
    if (text == QLatin1String("0000-00-00")) return true;
    return text == text.trimmed() && ReadDateText(text).Ok();
}

bool isTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2}):(\\d{2})(:(\\d{2})(\\.\\d+)?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60 &&
           (m.captured(4).isEmpty() || m.captured(4).toInt() < 60);
}

bool isDateTime(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) return isDate(text);
    const QString date = text.left(blank), time = text.mid(blank + 1);
    if (date == QLatin1String("0000-00-00")) return time == QLatin1String("00:00:00");
    return isDate(date) && isTime(time);
}

// The range of an integer column type.
void integerRange(const QString& type, bool isUnsigned, qint64& low, quint64& high)
{
    int bits = 32;
    if (type == QLatin1String("tinyint"))
        bits = 8;
    else if (type == QLatin1String("smallint"))
        bits = 16;
    else if (type == QLatin1String("mediumint"))
        bits = 24;
    else if (type == QLatin1String("bigint"))
        bits = 64;
    if (isUnsigned) {
        low = 0;
        high = bits == 64 ? std::numeric_limits<quint64>::max() : (quint64(1) << bits) - 1;
    } else {
        low = bits == 64 ? std::numeric_limits<qint64>::min() : -(qint64(1) << (bits - 1));
        high = bits == 64 ? quint64(std::numeric_limits<qint64>::max()) : (quint64(1) << (bits - 1)) - 1;
    }
}

QString quoted(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

TColumnFit::TColumnFit(TDedicatedSession* s, const QString& table)
{
    auto q = s->OpenQuery(
        QStringLiteral("select COLUMN_NAME, DATA_TYPE, coalesce(CHARACTER_MAXIMUM_LENGTH, 0), "
                       "coalesce(CHARACTER_OCTET_LENGTH, 0), coalesce(NUMERIC_PRECISION, 0), "
                       "coalesce(NUMERIC_SCALE, 0), COLUMN_TYPE from information_schema.COLUMNS where "
                       "TABLE_SCHEMA=database() and TABLE_NAME=:p1"),
        {table});
    for (q->First(); !q->Eof(); q->Next()) {
        TColumn c;
        c.type = q->Fields(1)->AsString().toLower();
        const bool chars = c.type == QLatin1String("char") || c.type == QLatin1String("varchar");
        c.length = chars ? q->Fields(2)->AsLargeInt() : q->Fields(3)->AsLargeInt();
        c.precision = int(q->Fields(4)->AsLargeInt());
        c.scale = int(q->Fields(5)->AsLargeInt());
        c.unsignedInt = q->Fields(6)->AsString().contains(QLatin1String("unsigned"), Qt::CaseInsensitive);
        m_columns.insert(q->Fields(0)->AsString().toUpper(), c);
    }
}

QString TColumnFit::Problem(const QString& column, QString& value) const
{
    // The program names its columns as the table does: most need no upper-casing.
    auto it = m_columns.constFind(column);
    if (it == m_columns.constEnd()) it = m_columns.constFind(column.toUpper());
    if (it == m_columns.constEnd()) return QString();
    const TColumn& c = *it;
    const QString v = value.trimmed();
    if (v.isEmpty()) return QString();
    const QString& t = c.type;
    if (t == QLatin1String("char") || t == QLatin1String("varchar")) {
        if (value.size() > c.length)
            return QStringLiteral("%1 ma %2 znaków, pole mieści %3")
                .arg(quoted(value))
                .arg(value.size())
                .arg(c.length);
        return QString();
    }
    if (t.endsWith(QLatin1String("text")) || t.endsWith(QLatin1String("blob"))) {
        const qint64 bytes = value.toUtf8().size();
        if (c.length > 0 && bytes > c.length)
            return QStringLiteral("tekst ma %1 bajtów, pole mieści %2").arg(bytes).arg(c.length);
        return QString();
    }
    if (t.endsWith(QLatin1String("int"))) {
        static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
        if (!re.match(v).hasMatch()) return QStringLiteral("%1 nie jest liczbą całkowitą").arg(quoted(value));
        qint64 low = 0;
        quint64 high = 0;
        integerRange(t, c.unsignedInt, low, high);
        bool ok = false;
        const bool negative = v.startsWith(QLatin1Char('-'));
        bool fits = false;
        if (negative) {
            const qint64 n = v.toLongLong(&ok);
            fits = ok && n >= low;
        } else {
            const quint64 n = (v.startsWith(QLatin1Char('+')) ? v.mid(1) : v).toULongLong(&ok);
            fits = ok && n <= high;
        }
        if (!fits)
            return QStringLiteral("%1 nie mieści się w zakresie pola (%2..%3)")
                .arg(quoted(value))
                .arg(low)
                .arg(high);
        return QString();
    }
    if (t == QLatin1String("decimal") || t == QLatin1String("float") || t == QLatin1String("double")) {
        // The program's reader of amounts, as files write them: a decimal
        // comma (a point where it cannot group thousands), no grouping, at
        // most the decimals the column keeps: "79,995" is refused, not 80,00.
        TAmountTextRules rules;
        rules.sign = !c.unsignedInt;
        rules.grouping = false;
        rules.numberWord = !(t == QLatin1String("decimal") && c.scale == 2);
        if (t == QLatin1String("decimal")) {
            rules.maxDecimals = c.scale;
            rules.maxWholeDigits = std::max(1, c.precision - c.scale);
        } else {
            rules.maxDecimals = 4;
        }
        const TAmountRead read = ReadAmountText(v, rules);
        if (!read.ok) return read.reason;
        value = read.value.roundedTo(std::min(rules.maxDecimals, 4)).toSqlText();
        return QString();
    }
    if (t == QLatin1String("date")) {
        if (!isDate(v)) {
            // A date of the right shape that does not exist is told why.
            static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            if (!shape.match(v).hasMatch())
                return QStringLiteral("%1 nie jest datą (rrrr-mm-dd)").arg(quoted(value));
            return QStringLiteral("%1 nie jest datą (rrrr-mm-dd): %2")
                .arg(quoted(value), ReadDateText(v).Reason);
        }
        return QString();
    }
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp")) {
        if (!isDateTime(v))
            return QStringLiteral("%1 nie jest datą (rrrr-mm-dd gg:mm:ss)").arg(quoted(value));
        return QString();
    }
    if (t == QLatin1String("time")) {
        if (!isTime(v)) return QStringLiteral("%1 nie jest godziną (gg:mm:ss)").arg(quoted(value));
        return QString();
    }
    return QString();
}

QString TColumnFit::FirstMisfit(const QStringList& columns, TArgs& values) const
{
    for (qsizetype i = 0; i < columns.size() && i < qsizetype(values.size()); ++i) {
        TArg& arg = values[size_t(i)];
        if (arg.kind() != TArg::Kind::Text) continue;
        QString v = arg.textValue();
        QString problem = Problem(columns[i], v);
        if (!problem.isEmpty()) {
            // A password stays out of the message.
            if (arg.secret()) problem.replace(arg.textValue(), QStringLiteral("***"));
            return QStringLiteral("pole %1: %2").arg(columns[i], problem);
        }
        if (v != arg.textValue()) arg = arg.secret() ? TArg::Secret(TArg(v)) : TArg(v);
    }
    return QString();
}
