#include "core/WholeNumberText.h"

#include "core/AmountText.h"

TWholeNumber ReadWholeNumber(const QString& field, const QString& text, const TWholeNumberForm& form)
{
    TWholeNumber r;
    const QString t = text.trimmed();
    const bool named = !field.isEmpty();
    if (t.isEmpty() && form.emptyAs) {
        r.Value = *form.emptyAs;
        return r;
    }
    if (t.isEmpty() && named) {
        r.Reason = QStringLiteral("%1: pole jest puste, a ma być liczbą całkowitą").arg(field);
        return r;
    }
    // A field takes a plain "-" only, as it always has: "+7" or a typographic
    // minus is refused, not guessed.
    if (named && (t.startsWith(QLatin1Char('+')) || t.startsWith(QChar(0x2212)))) {
        r.Reason = QStringLiteral("%1: „%2” nie jest liczbą całkowitą").arg(field, t);
        return r;
    }
    // The digits by the amount reader's grammar, with no decimals.
    TAmountTextRules rules = WholeNumberRules();
    rules.sign = form.sign;
    rules.grouping = form.grouping;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) {
        r.Reason = named ? QStringLiteral("%1: „%2” nie jest liczbą całkowitą").arg(field, t) : read.reason;
        return r;
    }
    const qint64 v = read.value.raw / Amount4::Scale;
    if (v < form.min || v > form.max) {
        if (named)
            r.Reason = QStringLiteral("%1: %2 jest poza zakresem %3..%4")
                           .arg(field)
                           .arg(v)
                           .arg(form.min)
                           .arg(form.max);
        else if (v > form.max)
            r.Reason = QStringLiteral("'%1' nie jest poprawną liczbą: najwyżej %2").arg(text).arg(form.max);
        else
            r.Reason = QStringLiteral("'%1' nie jest poprawną liczbą: najmniej %2").arg(text).arg(form.min);
        return r;
    }
    r.Value = v;
    return r;
}

TWholeNumberForm CountForm(qint64 max)
{
    TWholeNumberForm form;
    form.max = max;
    form.grouping = true;
    return form;
}

TWholeNumberForm PortForm()
{
    TWholeNumberForm form = CountForm(65535);
    form.min = 1;
    form.emptyAs = 21;
    // The router pages read digits only: "8 080" is no port there either.
    form.grouping = false;
    return form;
}

TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max)
{
    TWholeNumberForm form;
    form.min = min;
    form.max = max;
    form.sign = true;
    return ReadWholeNumber(field, text, form);
}

TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max,
                             qint64 emptyAs)
{
    TWholeNumberForm form;
    form.min = min;
    form.max = max;
    form.sign = true;
    form.emptyAs = emptyAs;
    return ReadWholeNumber(field, text, form);
}

bool NoDocumentNumber(const QString& text)
{
    const TWholeNumber n = ReadWholeNumber(QString(), text, -999999999999999999LL, 999999999999999999LL, 0);
    return n.Ok() && n.Value <= 0;
}

QString DocumentNumberSpelling(const QString& text)
{
    if (text.trimmed().isEmpty()) return text;
    const TWholeNumber n = ReadWholeNumber(QString(), text, -999999999999999999LL, 999999999999999999LL);
    return n.Ok() ? QString::number(n.Value) : text;
}
