/*
 * Builds a bank statement in the MT940 line layout from a query of payments and writes it to a
 * file in code page 1250 with CRLF line ends. Mt940Lines walks the query once from its first row.
 * It turns each payment into a :61: entry with its :86: detail lines, then closes with the summed
 * amount. WriteMt940File stores those lines and returns the path it wrote.
 */
#include "billing/OplatyMt940.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"

#include <QFile>

namespace {

// The date as six digits, year without century.
QString ShortDate(const QDate& d)
{
    // An invalid or null date is written as six zeros, so the field keeps its six characters.
    return d.isValid() ? d.toString(QStringLiteral("yyMMdd")) : QStringLiteral("000000");
}

} // namespace

QString Mt940Amount(Amount4 amount)
{
    qint64 raw = amount.raw;
    const bool negative = raw < 0;
    if (negative) raw = -raw;
    // Raw amounts carry four decimals, so adding 50 and dividing by 100 rounds the magnitude half
    // up to grosze. For example -12.3456 gives 1235 grosze, written "-000000000012,35", while
    // -0.0040 rounds to 0 and gets no minus sign.
    const qint64 grosze = (raw + 50) / 100;
    return (negative && grosze != 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(grosze / 100, 12, 10, QLatin1Char('0')) + QLatin1Char(',') +
           QStringLiteral("%1").arg(grosze % 100, 2, 10, QLatin1Char('0'));
}

QStringList Mt940Lines(TQuery& payments, const QDateTime& now)
{
    const QString t = ShortDate(now.date());
    QStringList lines{QStringLiteral(":20:1"),
                      QStringLiteral(":28C:") + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                      QStringLiteral(":60F:D") + t + QStringLiteral("PLN000000000000,00")};
    Amount4 sum;
    for (payments.First(); !payments.Eof(); payments.Next()) {
        const QString v = ShortDate(payments.FieldByName(col::O_DATAWPLATY)->AsDate());
        const Amount4 amount = payments.FieldByName(col::O_KWOTA)->AsCurrency();
        const QString number = payments.FieldByName(col::O_NUMERTXT)->AsString();
        sum += amount;
        // The entry date after the value date is the month and day of v, characters 2 to 5 of
        // yyMMdd.
        lines << QStringLiteral(":61:") + v + v.mid(2, 4) + QStringLiteral("CN") + Mt940Amount(amount) +
                     QStringLiteral("NC53ID ") + number
              << QStringLiteral(":86:C53^00OPLATA") + number + QStringLiteral("       ^34000")
              << QStringLiteral("^30") << QStringLiteral("^20Oplata")
              << QStringLiteral("^32") +
                     StripPolishLetters(payments.FieldByName(QStringLiteral("U_NazwiskoImie"))->AsString());
    }
    lines << QStringLiteral(":62F:D") + t + QStringLiteral("PLN") + Mt940Amount(sum) << QStringLiteral("-");
    return lines;
}

QString WriteMt940File(const QStringList& lines, const QString& folder)
{
    // The folder is prefixed exactly as given, so it has to end with a path separator.
    const QString path = folder + QStringLiteral("Oplaty_mt940.txt");
    // The accounting program reads the statement in code page 1250.
    RequireCp1250Lines(path, lines);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError((QStringLiteral("Nie można zapisać pliku ") + path).toStdString());
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += StringToCp1250(line) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw EInOutError((QStringLiteral("Nie można zapisać pliku ") + path).toStdString());
    return path;
}
