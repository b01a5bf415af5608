#include "core/TaxIdText.h"

#include "core/Funkcje.h"

#include <QHash>
#include <QRegularExpression>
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

// The NIP's digits after its labels and "PL": blanks and dashes are how people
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

// The VAT number of each member state after its prefix, separators left out,
// as the Commission's VIES checks it (EL for Greece, XI for Northern Ireland).
const QHash<QString, QRegularExpression>& vatPatterns()
{
    static const QHash<QString, QRegularExpression> patterns = [] {
        const char* const table[][2] = {
            {"AT", "U\\d{8}"},
            {"BE", "[01]\\d{9}"},
            {"BG", "\\d{9,10}"},
            {"CY", "\\d{8}[A-Z]"},
            {"CZ", "\\d{8,10}"},
            {"DE", "\\d{9}"},
            {"DK", "\\d{8}"},
            {"EE", "\\d{9}"},
            {"EL", "\\d{9}"},
            {"ES", "[A-Z]\\d{7}[A-Z0-9]|\\d{8}[A-Z]"},
            {"FI", "\\d{8}"},
            {"FR", "[0-9A-HJ-NP-Z]{2}\\d{9}"},
            {"HR", "\\d{11}"},
            {"HU", "\\d{8}"},
            {"IE", "\\d{7}[A-W][A-I]?|\\d[A-Z+*]\\d{5}[A-W]"},
            {"IT", "\\d{11}"},
            {"LT", "\\d{9}|\\d{12}"},
            {"LU", "\\d{8}"},
            {"LV", "\\d{11}"},
            {"MT", "\\d{8}"},
            {"NL", "\\d{9}B\\d{2}"},
            {"PT", "\\d{9}"},
            {"RO", "[1-9]\\d{1,9}"},
            {"SE", "\\d{10}01"},
            {"SI", "\\d{8}"},
            {"SK", "\\d{10}"},
            {"XI", "\\d{9}|\\d{12}|GD\\d{3}|HA\\d{3}"},
        };
        QHash<QString, QRegularExpression> h;
        for (const auto& row : table)
            h.insert(QString::fromLatin1(row[0]),
                     QRegularExpression(QStringLiteral("^(?:%1)$").arg(QString::fromLatin1(row[1]))));
        return h;
    }();
    return patterns;
}

// Words written before a tax id that name it and are no part of it:
// "NIP", "nr", "numer", "VAT UE", "VATID", "USt-IdNr.", "UID", "TIN" ...
// Longer words first, so "VATID" is not read as "VAT" and "ID".
const QStringList& labelWords()
{
    static const QStringList words = {
        QStringLiteral("UST-IDNR"), QStringLiteral("USTIDNR"), QStringLiteral("VAT-UE"),
        QStringLiteral("VAT-EU"),   QStringLiteral("VAT-ID"),  QStringLiteral("VATID"),
        QStringLiteral("NUMER"),    QStringLiteral("NIP"),     QStringLiteral("VAT"),
        QStringLiteral("UID"),      QStringLiteral("TIN"),     QStringLiteral("NR"),
        QStringLiteral("UE"),       QStringLiteral("EU"),      QStringLiteral("ID"),
    };
    return words;
}

// Where the id starts after the labels in front of it; a label is a whole
// word, followed by a blank, a colon, a point or the id's digits.
qsizetype afterLabels(const QString& t)
{
    qsizetype at = 0;
    for (bool more = true; more;) {
        more = false;
        for (const QString& w : labelWords()) {
            if (t.size() - at < w.size() || t.mid(at, w.size()).compare(w, Qt::CaseInsensitive) != 0)
                continue;
            const qsizetype end = at + w.size();
            if (end < t.size() && isLetter(t.at(end))) continue;
            at = end;
            while (at < t.size() && (t.at(at) == QLatin1Char(' ') || t.at(at) == QLatin1Char(':') ||
                                     t.at(at) == QLatin1Char('.')))
                ++at;
            more = true;
            break;
        }
    }
    return at;
}

// Outside the EU a letter right after the country code belongs to the number
// only where the country's numbers start so: the Swiss UID ("CHE-123.456.789")
// and the British government departments and health authorities ("GBGD001").
bool lettersOfNumber(const QString& code, const QString& rest)
{
    QString compact;
    for (QChar c : rest)
        if (!isSeparator(c)) compact.append(c.toUpper());
    static const QRegularExpression swiss(QStringLiteral("^E\\d{9}(MWST|TVA|IVA)?$"));
    static const QRegularExpression british(QStringLiteral("^(GD|HA)\\d{3}$"));
    if (code == QLatin1String("CH")) return swiss.match(compact).hasMatch();
    if (code == QLatin1String("GB")) return british.match(compact).hasMatch();
    return false;
}

} // namespace

QString TTaxId::Written() const
{
    switch (kind) {
    case Nip:
        return number;
    case ForeignId:
        // The country stays with the number: without it the digits read as a Polish NIP.
        return number.startsWith(code, Qt::CaseInsensitive) ? number : code + number;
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
    // "NIP 526-104-08-28", "nr NIP: 5261040828", "VAT UE PL5261040828": the
    // labels name the id, their letters are no country.
    const QString body = t.mid(afterLabels(t));
    if (body.size() < 2 || !isLetter(body.at(0)) || !isLetter(body.at(1))) return readNip(t, body);
    const QString code = body.left(2).toUpper();
    const QString rest = body.mid(2);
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
        if (id.Ok() && !vatPatterns().value(id.code).match(id.number).hasMatch())
            id.Reason = QStringLiteral("„%1” nie jest numerem VAT UE kraju %2 (po kodzie „%3” nie ma numeru "
                                       "zapisanego tak, jak ten kraj go nadaje)")
                            .arg(t, id.code, body.left(2));
        // KodUE says EL for Greece, an address says GR.
        id.country = greek ? QStringLiteral("GR") : code;
        return id;
    }
    id.kind = TTaxId::ForeignId;
    if (!countryCodes().contains(code)) {
        id.Reason =
            QStringLiteral("„%1” zaczyna się od „%2”, które nie jest kodem kraju").arg(t, body.left(2));
        return id;
    }
    // Outside the EU the number is written as its country writes it; a word
    // ("PESEL", "REGON", "KRS") whose first letters happen to be a country
    // code is no country.
    const bool ownLetters = !rest.isEmpty() && isLetter(rest.at(0));
    if (ownLetters && !lettersOfNumber(code, rest)) {
        qsizetype end = 0;
        while (end < body.size() && isLetter(body.at(end)))
            ++end;
        id.Reason = QStringLiteral("„%1”: „%2” nie jest kodem kraju ani oznaczeniem numeru NIP lub VAT")
                        .arg(t, body.left(end));
        return id;
    }
    id.code = code;
    id.country = code;
    QString number = body;
    if (!ownLetters) {
        number = rest.trimmed();
        while (!number.isEmpty() && isSeparator(number.at(0)))
            number = number.mid(1).trimmed();
        // The number itself starts with a digit: a word there is a label
        // or another identifier, not part of this country's number.
        if (number.isEmpty() || !isDigit(number.at(0))) {
            id.Reason = QStringLiteral("„%1”: po kodzie kraju „%2” nie ma cyfr numeru").arg(t, body.left(2));
            return id;
        }
    }
    foreignNumber(t, number, id.Reason);
    if (id.Ok() && number.size() > 50)
        id.Reason = QStringLiteral("„%1” ma %2 znaków, a numer identyfikacji podatkowej ma ich najwyżej 50")
                        .arg(t)
                        .arg(number.size());
    id.number = number.toUpper();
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

std::optional<QString> CompanyNipWritten(const QString& text)
{
    if (!IsCompanyNipText(text)) return std::nullopt;
    return ReadTaxId(text).Written();
}
