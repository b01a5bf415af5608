#include "core/TaxIdText.h"

#include "core/Funkcje.h"

#include <QSet>
#include <QStringList>

namespace {

// Member states as the schema's KodUE lists them (Greece is "EL", Northern Ireland "XI").
const QSet<QString>& euCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (const QString& c :
             QStringLiteral("AT BE BG CY CZ DK EE FI FR DE EL HR HU IE IT LV LT LU MT NL PL PT "
                            "RO SK SI ES SE XI")
                 .split(QLatin1Char(' ')))
            s.insert(c);
        return s;
    }();
    return codes;
}

// Country codes the schema accepts in KodKraju.
const QSet<QString>& countryCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (const QString& c :
             QStringLiteral(
                 "AF AX AL DZ AD AO AI AQ AG AN SA AR AM AW AU AT AZ BS BH BD BB BE BZ BJ BM BT BY BO BQ BA "
                 "BW BR "
                 "BN IO BG BF BI XC CL CN HR CW CY TD ME DK DM DO DJ EG EC ER EE ET FK FJ PH FI FR TF GA GM "
                 "GH GI "
                 "GR GD GL GE GU GG GY GF GP GT GN GQ GW HT ES HN HK IN ID IQ IR IE IS IL JM JP YE JE JO KY "
                 "KH CM "
                 "CA QA KZ KE KG KI CO KM CG CD KP XK CR CU KW LA LS LB LR LY LI LT LV LU MK MG YT MO MW MV "
                 "MY ML "
                 "MT MP MA MQ MR MU MX XL FM UM MD MC MN MS MZ MM NA NR NP NL DE NE NG NI NU NF NO NC NZ PS "
                 "OM PK "
                 "PW PA PG PY PE PN PF PL GS PT PR CF CZ KR ZA RE RU RO RW EH BL KN LC MF VC SV WS AS SM SN "
                 "RS SC "
                 "SL SG SK SI SO LK PM US SZ SD SS SR SJ SH SY CH SE TJ TH TW TZ TG TK TO TT TN TR TM TV UG "
                 "UA UY "
                 "UZ VU WF VA HU VE GB VN IT TL CI BV CX IM SX CK VI VG HM CC MH FO SB ST TC ZM CV ZW AE XI")
                 .split(QLatin1Char(' ')))
            s.insert(c);
        return s;
    }();
    return codes;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool hasDigit(const QString& s)
{
    for (QChar c : s)
        if (c.isDigit()) return true;
    return false;
}

// The NIP's digits after "NIP[:]" and "PL": blanks and dashes are how people
// group them, anything else is no NIP.
TTaxId readNip(const QString& original, const QString& rest)
{
    TTaxId id;
    id.kind = TTaxId::Nip;
    id.country = QStringLiteral("PL");
    QString digits;
    for (QChar c : rest) {
        if (isDigit(c))
            digits.append(c);
        else if (c != QLatin1Char(' ') && c != QLatin1Char('-')) {
            id.Reason = QStringLiteral("„%1” nie jest numerem NIP (znak „%2”)").arg(original, c);
            return id;
        }
    }
    id.number = digits;
    if (digits.size() != 10)
        id.Reason = QStringLiteral("„%1” ma %2 cyfr, a NIP ma ich 10").arg(original).arg(digits.size());
    else if (!IsValidNip(digits))
        id.Reason = QStringLiteral("„%1” ma błędną cyfrę kontrolną").arg(original);
    // The check digit also holds on numbers no office gives (0000000000,
    // 1000000006): a NIP starts with a nonzero digit and has no "00" after it.
    else if (digits.at(0) == QLatin1Char('0') || digits.mid(1, 2) == QLatin1String("00"))
        id.Reason = QStringLiteral("„%1” nie jest numerem nadawanym jako NIP").arg(original);
    return id;
}

// Letters and digits of a number after its country code, separators left out.
QString foreignNumber(const QString& original, const QString& rest, QString& reason)
{
    QString number;
    for (QChar c : rest) {
        if (isDigit(c) || isLetter(c))
            number.append(c.toUpper());
        else if (c == QLatin1Char('+') || c == QLatin1Char('*'))
            number.append(c);
        else if (!isSeparator(c)) {
            reason =
                QStringLiteral("„%1” nie jest numerem identyfikacji podatkowej (znak „%2”)").arg(original, c);
            return QString();
        }
    }
    if (!hasDigit(number)) reason = QStringLiteral("„%1” nie ma cyfr numeru po kodzie kraju").arg(original);
    return number;
}

} // namespace

QString TTaxId::Written() const
{
    switch (kind) {
    case Nip:
    case ForeignId:
        return number;
    case VatUe:
        return code + number;
    case NoId:
        break;
    }
    return QString();
}

TTaxId ReadTaxId(const QString& text)
{
    const QString t = text.trimmed();
    TTaxId id;
    id.country = QStringLiteral("PL");
    if (!hasDigit(t)) return id; // no identifier
    // "NIP 526-104-08-28", "NIP: 5261040828": the word names a Polish NIP.
    if (t.startsWith(QLatin1String("NIP"), Qt::CaseInsensitive) && (t.size() == 3 || !isLetter(t.at(3)))) {
        QString rest = t.mid(3).trimmed();
        if (rest.startsWith(QLatin1Char(':'))) rest = rest.mid(1).trimmed();
        if (rest.startsWith(QLatin1String("PL"), Qt::CaseInsensitive)) rest = rest.mid(2);
        return readNip(text.trimmed(), rest);
    }
    if (t.size() < 2 || !isLetter(t.at(0)) || !isLetter(t.at(1))) return readNip(t, t);
    const QString code = t.left(2).toUpper();
    const QString rest = t.mid(2);
    // "PL" before a NIP is that NIP: KSeF hands the invoice to the buyer by
    // Podmiot2/NIP, and a Polish buyer is no intra-EU sale.
    if (code == QLatin1String("PL")) return readNip(t, rest);
    // Greece gives its VAT numbers the prefix EL; "GR" before one is the same
    // number, which the tax files' TIN country field does not take as GR.
    if (euCodes().contains(code) || code == QLatin1String("GR")) {
        // The letters of a VAT number after the prefix belong to it
        // (ATU12345678, NL123456789B01); separators do not.
        id.kind = TTaxId::VatUe;
        const bool greek = code == QLatin1String("EL") || code == QLatin1String("GR");
        id.code = greek ? QStringLiteral("EL") : code;
        id.number = foreignNumber(t, rest, id.Reason);
        if (id.Ok() && id.number.size() > 12)
            id.Reason = QStringLiteral("„%1” ma %2 znaków po kodzie kraju, a numer VAT UE ma ich najwyżej 12")
                            .arg(t)
                            .arg(id.number.size());
        // KodUE says EL for Greece, an address says GR.
        id.country = greek ? QStringLiteral("GR") : code;
        return id;
    }
    if (countryCodes().contains(code)) {
        // Outside the EU the number is written as its country writes it; a
        // letter right after the code is the number's own ("CHE-123.456.789").
        id.kind = TTaxId::ForeignId;
        id.code = code;
        id.country = code;
        QString number = t;
        if (!isLetter(rest.at(0))) {
            number = rest.trimmed();
            while (!number.isEmpty() && isSeparator(number.at(0)))
                number = number.mid(1).trimmed();
        }
        foreignNumber(t, number, id.Reason);
        if (id.Ok() && number.size() > 50)
            id.Reason =
                QStringLiteral("„%1” ma %2 znaków, a numer identyfikacji podatkowej ma ich najwyżej 50")
                    .arg(t)
                    .arg(number.size());
        id.number = number;
        return id;
    }
    id.kind = TTaxId::ForeignId;
    id.Reason = QStringLiteral("„%1” zaczyna się od „%2”, które nie jest kodem kraju").arg(t, t.left(2));
    return id;
}

QString TaxIdFault(const QString& field, const QString& text)
{
    const TTaxId id = ReadTaxId(text);
    return id.Ok() ? QString() : field + QLatin1Char(' ') + id.Reason;
}

bool IsCompanyNipText(const QString& text)
{
    if (text.trimmed().isEmpty()) return true;
    const TTaxId id = ReadTaxId(text);
    return id.Ok() && id.kind == TTaxId::Nip;
}
