#pragma once
// Generated texts of identifiers as people type them: tax ids, account
// numbers, VAT rates in every written form, and every one-character change of
// a text. Shared by the readers' tests (a fixed seed) and bench-identifiers
// (any seed). The check digits here are computed on their own, as the tax
// office and the banks define them, not by the program's functions.
#include "core/TaxIdText.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <random>

namespace typed {

// The characters a one-character change puts in: digits, the letters taken for
// them (O, l, I), separators, signs and a blank.
inline const QString kChangeAlphabet = QStringLiteral("0123456789OlIABPLEZ -.:,/%+");

inline QStringList OneCharacterChanges(const QString& text, const QString& alphabet = kChangeAlphabet)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out << QString(text).remove(i, 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        for (QChar c : alphabet)
            out << QString(text).insert(i, c);
    for (qsizetype i = 0; i < text.size(); ++i)
        for (QChar c : alphabet)
            if (c != text.at(i)) {
                QString t = text;
                t[i] = c;
                out << t;
            }
    return out;
}

inline QString DigitsOf(const QString& text)
{
    QString d;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d.append(c);
    return d;
}

// The NIP check: weights 6 5 7 2 3 4 5 6 7, sum mod 11 is the last digit.
inline int NipCheck(const QString& nineDigits)
{
    static const int w[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += w[i] * (nineDigits.at(i).unicode() - '0');
    return sum % 11;
}

inline bool NipHolds(const QString& digits)
{
    // No office gives a NIP starting with 0 or with "00" after its first digit.
    return digits.size() == 10 && NipCheck(digits.left(9)) == digits.at(9).unicode() - '0' &&
           digits.at(0) != QLatin1Char('0') && digits.mid(1, 2) != QLatin1String("00");
}

inline QString RandomNip(std::mt19937& rng)
{
    std::uniform_int_distribution<int> digit(0, 9);
    for (;;) {
        QString d = QString::number(1 + digit(rng) % 9);
        for (int i = 1; i < 9; ++i)
            d += QString::number(digit(rng));
        const int check = NipCheck(d);
        if (check < 10 && d.mid(1, 2) != QLatin1String("00")) return d + QString::number(check);
    }
}

// Every way a NIP is written on documents and in imports.
inline QStringList NipForms(const QString& d)
{
    const QString dashed = d.mid(0, 3) + QLatin1Char('-') + d.mid(3, 3) + QLatin1Char('-') + d.mid(6, 2) +
                           QLatin1Char('-') + d.mid(8, 2);
    const QString paired = d.mid(0, 3) + QLatin1Char('-') + d.mid(3, 2) + QLatin1Char('-') + d.mid(5, 2) +
                           QLatin1Char('-') + d.mid(7, 3);
    return {d,
            dashed,
            paired,
            QString(dashed).replace(QLatin1Char('-'), QLatin1Char(' ')),
            QStringLiteral("PL") + d,
            QStringLiteral("PL ") + dashed,
            QStringLiteral("pl") + d,
            QStringLiteral("NIP ") + dashed,
            QStringLiteral("NIP: ") + d,
            QStringLiteral("NIP:") + d,
            QStringLiteral("nip ") + d,
            QStringLiteral("NIP PL") + d,
            QStringLiteral("  ") + d + QStringLiteral(" "),
            QStringLiteral("nr NIP ") + dashed,
            QStringLiteral("numer NIP: ") + d,
            QStringLiteral("VAT UE PL") + d,
            QStringLiteral("VATID PL") + d,
            QStringLiteral("NIP") + d,
            QStringLiteral("Nr. NIP: PL ") + paired};
}

// Each member state's VAT number as its tax office gives it (VIES): d a digit,
// L a letter, anything else itself. Letters from A-H fit every pattern's letters.
inline const QList<QPair<QString, QString>>& EuVatShapes()
{
    static const QList<QPair<QString, QString>> shapes = {
        {"AT", "Udddddddd"},   {"BE", "0ddddddddd"},   {"BG", "ddddddddd"},    {"BG", "dddddddddd"},
        {"CY", "ddddddddL"},   {"CZ", "dddddddd"},     {"CZ", "dddddddddd"},   {"DE", "ddddddddd"},
        {"DK", "dddddddd"},    {"EE", "ddddddddd"},    {"EL", "ddddddddd"},    {"ES", "LdddddddL"},
        {"ES", "ddddddddL"},   {"FI", "dddddddd"},     {"FR", "LLddddddddd"},  {"FR", "ddddddddddd"},
        {"HR", "ddddddddddd"}, {"HU", "dddddddd"},     {"IE", "dddddddLL"},    {"IE", "dLdddddL"},
        {"IT", "ddddddddddd"}, {"LT", "ddddddddd"},    {"LT", "dddddddddddd"}, {"LU", "dddddddd"},
        {"LV", "ddddddddddd"}, {"MT", "dddddddd"},     {"NL", "dddddddddBdd"}, {"PT", "ddddddddd"},
        {"RO", "1ddddddd"},    {"SE", "dddddddddd01"}, {"SI", "dddddddd"},     {"SK", "dddddddddd"},
        {"XI", "ddddddddd"},   {"XI", "GDddd"},
    };
    return shapes;
}

inline QString RandomOfShape(const QString& shape, std::mt19937& rng)
{
    std::uniform_int_distribution<int> digit(0, 9), letter(0, 7);
    QString out;
    for (QChar c : shape)
        out += c == QLatin1Char('d')   ? QChar(u'0' + digit(rng))
               : c == QLatin1Char('L') ? QChar(u'A' + letter(rng))
                                       : c;
    return out;
}

// Every way a VAT number of the EU (code + number) is written on documents.
inline QStringList EuVatForms(const QString& code, const QString& number)
{
    QString spaced;
    for (qsizetype i = 0; i < number.size(); i += 3)
        spaced += (i ? QStringLiteral(" ") : QString()) + number.mid(i, 3);
    return {code + number,
            code + QLatin1Char(' ') + number,
            code + QLatin1Char(' ') + spaced,
            code.toLower() + number,
            code + QLatin1Char('-') + number,
            QStringLiteral("VAT UE ") + code + number,
            QStringLiteral("VATID: ") + code + number,
            QStringLiteral("USt-IdNr. ") + code + QLatin1Char(' ') + spaced,
            QStringLiteral("nr VAT ") + code + number,
            QStringLiteral("UID ") + code + number};
}

// A tax number of a country outside the EU, with its code, and its forms.
inline QStringList ForeignForms(const QString& code, const QString& number)
{
    return {code + QLatin1Char(' ') + number,
            code + number,
            code + QLatin1Char('-') + number,
            code.toLower() + QLatin1Char(' ') + number,
            QStringLiteral("VAT ") + code + QLatin1Char(' ') + number,
            QStringLiteral("TIN: ") + code + number};
}

// The label words in front of a text, left out as a reference reading
// leaves them: what is left is the id the text says.
inline QString WithoutLabels(const QString& text)
{
    static const QRegularExpression labels(QStringLiteral(
        "^\\s*(?:(?:UST-IDNR|USTIDNR|VAT-UE|VAT-EU|VAT-ID|VATID|NUMER|NIP|VAT|UID|TIN|NR|UE|EU|ID)(?![A-Z])"
        "[ :.]*)*"));
    const QString upper = text.toUpper();
    const QRegularExpressionMatch m = labels.match(upper);
    return upper.mid(m.capturedLength());
}

// ISO 7064 MOD 97-10 over the basic number with "PL" (2521) and "00" behind it.
inline QString NrbCheck(const QString& basic24)
{
    int r = 0;
    for (QChar c : basic24 + QStringLiteral("252100"))
        r = (r * 10 + (c.unicode() - '0')) % 97;
    return QStringLiteral("%1").arg(98 - r, 2, 10, QLatin1Char('0'));
}

inline QString RandomNrb(std::mt19937& rng)
{
    std::uniform_int_distribution<int> digit(0, 9);
    QString basic;
    for (int i = 0; i < 24; ++i)
        basic += QString::number(digit(rng));
    return NrbCheck(basic) + basic;
}

inline QString GroupedNrb(const QString& d26)
{
    QString out = d26.left(2);
    for (int i = 2; i < 26; i += 4)
        out += QLatin1Char(' ') + d26.mid(i, 4);
    return out;
}

inline QStringList NrbForms(const QString& d26)
{
    const QString grouped = GroupedNrb(d26);
    return {d26,
            grouped,
            QStringLiteral("PL") + d26,
            QStringLiteral("PL ") + grouped,
            QString(grouped).replace(QLatin1Char(' '), QLatin1Char('-')),
            QStringLiteral(" ") + grouped + QStringLiteral(" ")};
}

// Letters, digits and the "+" and "*" of Irish VAT numbers: what a tax id
// is made of once its separators are left out.
inline QString AlnumUpper(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('*')) out.append(c.toUpper());
    return out;
}

// Why a reading of a generated text is not the reading of that text; empty
// when it is, or when the text is refused with a reason.
inline QString TaxIdReadingFault(const QString& text, const TTaxId& r, const QString& nip)
{
    if (!r.Ok()) return r.Reason.isEmpty() ? QStringLiteral("refused without a reason") : QString();
    const QString said = AlnumUpper(WithoutLabels(text));
    switch (r.kind) {
    case TTaxId::NoId:
        return DigitsOf(text).isEmpty() ? QString() : QStringLiteral("digits read as no id");
    case TTaxId::Nip:
        // One change of a NIP never makes another NIP: the check digit or
        // the count of digits catches it.
        if (!nip.isEmpty() && r.number != nip) return QStringLiteral("another NIP ") + r.number;
        if (!NipHolds(r.number)) return QStringLiteral("a NIP that does not hold ") + r.number;
        if (r.number != DigitsOf(text)) return QStringLiteral("digits lost");
        if (said != r.number && said != QStringLiteral("PL") + r.number)
            return QStringLiteral("letters dropped");
        return QString();
    case TTaxId::VatUe:
        if (r.code + r.number == said) return QString();
        if (r.code == QLatin1String("EL") && QStringLiteral("GR") + r.number == said) return QString();
        return QStringLiteral("VAT number changed");
    case TTaxId::ForeignId:
        if (r.Written().isEmpty() || AlnumUpper(r.Written()) != said)
            return QStringLiteral("foreign number changed");
        return r.Written().startsWith(r.code) ? QString() : QStringLiteral("country lost");
    }
    return QStringLiteral("unknown kind");
}

} // namespace typed
