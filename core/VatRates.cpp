#include "core/VatRates.h"

#include "core/Query.h"

namespace {

const QStringList kSince2015{QStringLiteral("23%"), QStringLiteral("8%"), QStringLiteral("0%"),
                             QStringLiteral("5%"),  QStringLiteral("zw"), QStringLiteral("np")};

QStringList g_texts = kSince2015;
QString g_total = QStringLiteral("RAZEM");

} // namespace

void SetVatRateTexts(const QDate& date)
{
    if (date >= QDate(2015, 1, 1) && date <= QDate(2099, 12, 31)) g_texts = kSince2015;
    g_total = QStringLiteral("RAZEM");
}

const QStringList& VatRateTexts()
{
    return g_texts;
}

const QString& VatTotalLabel()
{
    return g_total;
}

QStringList VatGroupTexts()
{
    QStringList all = g_texts;
    all << g_total;
    return all;
}

QString VatGroupSuffix(int group)
{
    static const char* const suffixes[VatGroupCount] = {"_A", "_B", "_C", "_D", "_G", "_NP"};
    return group >= 0 && group < VatGroupCount ? QString::fromLatin1(suffixes[group]) : QString();
}

int VatGroupOfRateText(const QString& rateText)
{
    for (int g = 0; g < VatGroupCount && g < g_texts.size(); ++g)
        if (g_texts.at(g) == rateText) return g;
    return -1;
}

QString UnknownVatRateReason(const QString& text)
{
    if (text.trimmed().isEmpty()) return QStringLiteral("stawka VAT jest pusta");
    return QStringLiteral("stawka VAT „%1” nie jest stawką programu (%2)")
        .arg(text, g_texts.join(QStringLiteral(", ")));
}

TVatRateText ReadVatRateText(const QString& text)
{
    // Blanks only around the text and before "%": "2 3" or "z w" is no rate.
    QString t = text.simplified().toLower();
    t.replace(QLatin1String(" %"), QLatin1String("%"));
    bool digits = !t.isEmpty();
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) digits = false;
    if (digits) t += QLatin1Char('%');
    // "zw." and "np." are the abbreviations as invoices write them.
    if (t == QLatin1String("zw.") || t == QLatin1String("np.")) t.chop(1);
    TVatRateText r;
    if (!t.isEmpty() && g_texts.contains(t))
        r.Text = t;
    else
        r.Reason = UnknownVatRateReason(text);
    return r;
}

QString ItemsOfUnknownRate(TQuery& q, const QString& nameColumn, const QString& rateColumn)
{
    QStringList named;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString rate = q.FieldByName(rateColumn)->AsString();
        if (VatGroupOfRateText(rate) < 0)
            named << QStringLiteral("„%1” (stawka VAT „%2”)")
                         .arg(q.FieldByName(nameColumn)->AsString().trimmed(), rate);
    }
    return named.join(QStringLiteral(", "));
}
