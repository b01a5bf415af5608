/*
 * Recomputes the stored values of document lines, and the sums of their document headers, in the
 * database through the global session. Line recalculation reads a line's price, quantity, discount
 * and rate label, works the values out in ComputeLineValues and writes them back. The same values
 * can also be computed in SQL for many invoice lines at once, or built as a select expression.
 * Header recalculation sums the lines per VAT group in one query, derives VAT as gross minus net,
 * and adds the paid, to-pay and open amounts. Updates are built as SET text with positional :p
 * parameters, so arguments must be pushed in the same order as the placeholders.
 */
#include "billing/Przeliczenia.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/VatRates.h"

#include <QDate>

namespace {

// Holds, per VAT group, the net and gross sums of the lines, indexed like VatRateTexts, plus the
// discount sum.
struct TGroupSums
{
    Amount4 net[VatGroupCount];
    Amount4 gross[VatGroupCount];
    Amount4 discount;
};

// Writes the group sums, totals and discount sum; returns the gross total.
Amount4 groupSumsAssignments(const TDocumentKind& t, const TGroupSums& s, QString& set, TArgs& args)
{
    // Each group writes net, VAT and gross as three placeholders, pushed in that order, and VAT is
    // gross minus net, so net plus VAT equals gross. The totals are the sums of the group sums,
    // and the text ends without a comma so amountChainAssignments can continue it with ", ".
    Amount4 totalNet, totalGross;
    for (int g = 0; g < VatGroupCount; ++g) {
        const QString sfx = VatGroupSuffix(g);
        set += QStringLiteral("%1=:p, %2=:p, %3=:p, ")
                   .arg(t.Col(invcol::SUMANETTO) + sfx, t.Col(invcol::SUMAVAT) + sfx,
                        t.Col(invcol::SUMABRUTTO) + sfx);
        args.push_back(s.net[g]);
        args.push_back(s.gross[g] - s.net[g]);
        args.push_back(s.gross[g]);
        totalNet += s.net[g];
        totalGross += s.gross[g];
    }
    set += QStringLiteral("%1=:p, %2=:p, %3=:p, %4=:p")
               .arg(t.Col(invcol::SUMANETTO), t.Col(invcol::SUMAVAT), t.Col(invcol::SUMABRUTTO),
                    t.Col(invcol::RABATSUMA));
    args.push_back(totalNet);
    args.push_back(totalGross - totalNet);
    args.push_back(totalGross);
    args.push_back(s.discount);
    return totalGross;
}

// The paid-on-issue rule of a new document.
Amount4 paidOnIssue(TQuery& head, const TDocumentKind& t, Amount4 grossSum)
{
    // A new document counts as paid in full on issue only when its payment date equals its issue
    // date and its form passes IsCashPaymentForm; otherwise nothing is paid.
    const QDate issue = head.FieldByName(t.Col(doccol::DATAWYSTAWIENIA))->AsDate();
    const QDate due = head.FieldByName(t.Col(doccol::DATAPLATNOSCI))->AsDate();
    const QString form = head.FieldByName(t.Col(doccol::FORMAPLATNOSCI))->AsString();
    return issue == due && IsCashPaymentForm(form) ? grossSum : Amount4{};
}

// Paid amount, amount to pay and open amount, written with the sums.
void amountChainAssignments(const TDocumentKind& t, Amount4 grossSum, Amount4 paid, Amount4 settled,
                            QString& set, TArgs& args)
{
    // Example: a gross of 123,00, paid 0 and settled 23,00 give 123,00 to pay and 100,00 still
    // open.
    const Amount4 toPay = grossSum - paid;
    set += QStringLiteral(", %1=:p, %2=:p, %3=:p")
               .arg(t.Col(doccol::KWOTAWPLACONA), t.Col(doccol::KWOTADOZAPLATY),
                    t.Col(doccol::KWOTADOROZLICZENIA));
    args.push_back(paid);
    args.push_back(toPay);
    args.push_back(toPay - settled);
}

void writeHeader(const TDocumentKind& t, const QString& set, TArgs args, int index)
{
    // The index is pushed last because the where clause's placeholder follows all those of the SET
    // text. args is taken by value, so the caller's list is left unchanged.
    args.push_back(index);
    GlobalSession()->ExecQuery(
        QStringLiteral("update %1 set %2 where %3=:p").arg(QLatin1String(t.Table), set, t.Col(doccol::INDEX)),
        args);
}

Amount4 currency(TQuery& q, int i)
{
    // Reads the column by position, so callers depend on the order of the select list.
    return q.Fields(i)->AsCurrency();
}

} // namespace

bool IsCashPaymentForm(const QString& form)
{
    // This is a case-sensitive prefix test: "gotówka" counts as cash, "Gotówka" does not.
    return form.startsWith(QLatin1String("got"));
}

TLineValues ComputeLineValues(Amount4 grossPrice, Amount4 quantity, Amount4 discountPercent,
                              const QString& rateText)
{
    // Example with a factor of 1,23: a gross price of 123, quantity 2 and discount 10 give a gross
    // value of 221,40, net value 180,00, VAT 41,40, discount amount 24,60 and net price 100,00.
    TLineValues v;
    v.factor = VatRateFactor(rateText);
    const long double p = grossPrice.toLongDouble();
    const long double q = quantity.toLongDouble();
    const long double d = discountPercent.toLongDouble();
    const long double f = v.factor.toLongDouble();
    v.netPrice = Amount4::fromLongDouble(p / f);
    v.grossValue = Amount4::fromLongDouble(p * q * (1.0L - d / 100.0L));
    v.netValue = Amount4::fromLongDouble(v.grossValue.toLongDouble() / f);
    // VAT is the difference of the two rounded values and is never rounded on its own, so net
    // value plus VAT equals gross value.
    v.vat = v.grossValue - v.netValue;
    v.discountAmount = Amount4::fromLongDouble(p * q * (d / 100.0L));
    return v;
}

void PrzeliczFVP(int fvpIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto q =
        s->OpenQuery(QStringLiteral("select FVP_CENABRUTTO, FVP_ILOSC, FVP_RABAT, FVP_STAWKAVAT_TXT from "
                                    "FvPozycje where FVP_INDEX=:p1"),
                     {fvpIndex});
    // A line that no longer exists is left alone without an error.
    if (q->IsEmpty()) return;
    const TLineValues v =
        ComputeLineValues(currency(*q, 0), currency(*q, 1), currency(*q, 2), q->Fields(3)->AsString());
    s->ExecQuery(
        QStringLiteral("update FvPozycje set FVP_STAWKAVAT=:p1, FVP_CENANETTO=:p2, FVP_WARTOSCBRUTTO=:p3, "
                       "FVP_WARTOSCNETTO=:p4, FVP_KWOTAVAT=:p5, FVP_RABATKWOTA=:p6 where FVP_INDEX=:p7"),
        {v.factor, v.netPrice, v.grossValue, v.netValue, v.vat, v.discountAmount, fvpIndex});
}

void PrzeliczFVKP(int fvkpIndex)
{
    TDedicatedSession* s = GlobalSession();
    // A line whose after-side inputs are still those of before keeps the
    // stored values: invoices of a run or a template were rounded once in
    // SQL, and recomputing here could move net and VAT by 0.01 apart.
    const TExecResult kept = s->ExecQuery(
        QStringLiteral("update FvkPozycje set FVKP_STAWKAVAT_PO=FVKP_STAWKAVAT, "
                       "FVKP_CENANETTO_PO=FVKP_CENANETTO, FVKP_WARTOSCBRUTTO_PO=FVKP_WARTOSCBRUTTO, "
                       "FVKP_WARTOSCNETTO_PO=FVKP_WARTOSCNETTO, FVKP_KWOTAVAT_PO=FVKP_KWOTAVAT, "
                       "FVKP_RABATKWOTA_PO=FVKP_RABATKWOTA where FVKP_INDEX=:p1 and "
                       "FVKP_CENABRUTTO_PO<=>FVKP_CENABRUTTO and FVKP_ILOSC_PO<=>FVKP_ILOSC and "
                       "FVKP_RABAT_PO<=>FVKP_RABAT and FVKP_STAWKAVAT_TXT_PO<=>FVKP_STAWKAVAT_TXT"),
        {fvkpIndex});
    // Stops when the copy matched the line. Otherwise the after-inputs differ from the
    // before-inputs, and the after-values are computed from them below.
    if (kept.RowsAffected > 0) return;
    auto q = s->OpenQuery(QStringLiteral("select FVKP_CENABRUTTO_PO, FVKP_ILOSC_PO, FVKP_RABAT_PO, "
                                         "FVKP_STAWKAVAT_TXT_PO from FvkPozycje where FVKP_INDEX=:p1"),
                          {fvkpIndex});
    if (q->IsEmpty()) return;
    const TLineValues v =
        ComputeLineValues(currency(*q, 0), currency(*q, 1), currency(*q, 2), q->Fields(3)->AsString());
    s->ExecQuery(QStringLiteral("update FvkPozycje set FVKP_STAWKAVAT_PO=:p1, FVKP_CENANETTO_PO=:p2, "
                                "FVKP_WARTOSCBRUTTO_PO=:p3, FVKP_WARTOSCNETTO_PO=:p4, FVKP_KWOTAVAT_PO=:p5, "
                                "FVKP_RABATKWOTA_PO=:p6 where FVKP_INDEX=:p7"),
                 {v.factor, v.netPrice, v.grossValue, v.netValue, v.vat, v.discountAmount, fvkpIndex});
}

void PrzeliczPZP(int pzpIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto q = s->OpenQuery(
        QStringLiteral("select PZP_CENABRUTTO, PZP_ILOSC, PZP_RABAT from PzPozycje where PZP_INDEX=:p1"),
        {pzpIndex});
    if (q->IsEmpty()) return;
    // Demand lines carry no VAT: only the gross value and discount amount are written, computed in
    // double from the stored numbers. For example, 50 * 3 with a 10 discount gives 135 and 15.
    const double p = q->Fields(0)->AsFloat();
    const double n = q->Fields(1)->AsFloat();
    const double d = q->Fields(2)->AsFloat();
    s->ExecQuery(
        QStringLiteral("update PzPozycje set PZP_WARTOSCBRUTTO=:p1, PZP_RABATKWOTA=:p2 where PZP_INDEX=:p3"),
        {p * n * (1 - d / 100), p * n * (d / 100), pzpIndex});
}

void PrzeliczUFV(int ufvIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto q =
        s->OpenQuery(QStringLiteral("select UFV_CENABRUTTO, UFV_ILOSC, UFV_RABAT, UFV_STAWKAVAT_TXT from "
                                    "UserFvPozycje where UFV_INDEX=:p1"),
                     {ufvIndex});
    if (q->IsEmpty()) return;
    const TLineValues v =
        ComputeLineValues(currency(*q, 0), currency(*q, 1), currency(*q, 2), q->Fields(3)->AsString());
    s->ExecQuery(QStringLiteral(
                     "update UserFvPozycje set UFV_STAWKAVAT=:p1, UFV_CENANETTO=:p2, UFV_WARTOSCBRUTTO=:p3, "
                     "UFV_WARTOSCNETTO=:p4, UFV_KWOTAVAT=:p5, UFV_RABATKWOTA=:p6 where UFV_INDEX=:p7"),
                 {v.factor, v.netPrice, v.grossValue, v.netValue, v.vat, v.discountAmount, ufvIndex});
}

void PrzeliczFVPDokumentu(int fvIndex)
{
    PrzeliczFVPWhere(QStringLiteral("FVP_INDEXFAKTURA=:p"), {fvIndex});
}

void PrzeliczFVPWhere(const QString& condition, const TArgs& args)
{
    const QStringList& t = VatRateTexts();
    // The first six parameters map rate texts 0, 1 and 3 of VatRateTexts to the factors 1,23, 1,08
    // and 1,05 (raw amounts have four decimals), and any other text gets factor 1. The caller's
    // args follow them, so the condition's placeholders come after these six.
    TArgs all{t.value(0), Amount4::fromRaw(12300), t.value(1), Amount4::fromRaw(10800),
              t.value(3), Amount4::fromRaw(10500)};
    all.insert(all.end(), args.begin(), args.end());
    // The net columns read FVP_STAWKAVAT and FVP_WARTOSCBRUTTO as just assigned, because a
    // single-table update assigns from left to right. Moving an assignment ahead of the one it
    // uses would make it read the old value.
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "update FvPozycje set FVP_STAWKAVAT=if(FVP_STAWKAVAT_TXT=:p1, :p2, if(FVP_STAWKAVAT_TXT=:p3, "
            ":p4, if(FVP_STAWKAVAT_TXT=:p5, :p6, 1))), FVP_CENANETTO=FVP_CENABRUTTO/FVP_STAWKAVAT, "
            "FVP_WARTOSCBRUTTO=FVP_CENABRUTTO * FVP_ILOSC * (1 - FVP_RABAT/100), "
            "FVP_WARTOSCNETTO=FVP_WARTOSCBRUTTO/FVP_STAWKAVAT, "
            "FVP_KWOTAVAT=FVP_WARTOSCBRUTTO-FVP_WARTOSCNETTO, "
            "FVP_RABATKWOTA=FVP_CENABRUTTO * FVP_ILOSC * (FVP_RABAT/100) where ") +
            condition,
        all);
}

QString FvpLineValuesSelect(const QString& price, const QString& quantity, const QString& discount,
                            const QString& label, TArgs& args)
{
    const auto money = [](const QString& e) {
        return QStringLiteral("cast(") + e + QStringLiteral(" as decimal(16,2))");
    };
    // Each expression is cast to two decimals, and the label is substituted three times into the
    // factor, each comparison having its own placeholder.
    const QString factor = money(QStringLiteral("if(%1=:p, :p, if(%1=:p, :p, if(%1=:p, :p, 1)))").arg(label));
    const QString gross = money(price + QStringLiteral(" * ") + quantity + QStringLiteral(" * (1 - ") +
                                discount + QStringLiteral("/100)"));
    const QString net = money(gross + QStringLiteral("/") + factor);
    // The factor occurs four times (stored, net price, net value, VAT), its values each time.
    const QStringList& t = VatRateTexts();
    // Four rounds of six values are appended after the caller's args, so price, quantity, discount
    // and label must not carry placeholders of their own.
    for (int i = 0; i < 4; ++i)
        args.insert(args.end(), {t.value(0), Amount4::fromRaw(12300), t.value(1), Amount4::fromRaw(10800),
                                 t.value(3), Amount4::fromRaw(10500)});
    // The columns in order are: factor, net price, gross value, net value, VAT as gross minus net,
    // and discount amount.
    return QStringList{factor,
                       money(price + QStringLiteral("/") + factor),
                       gross,
                       net,
                       gross + QStringLiteral(" - ") + net,
                       money(price + QStringLiteral(" * ") + quantity + QStringLiteral(" * (") + discount +
                             QStringLiteral("/100)"))}
        .join(QStringLiteral(", "));
}

// Net and gross per VAT group, then the discount: the leading columns of a sums query.
static TGroupSums readGroupSums(TQuery& q)
{
    // Columns 2g and 2g+1 are group g's net and gross sums, and the discount follows at 2 *
    // VatGroupCount, matching the select lists of PrzeliczPolaFv and PrzeliczPolaFvk.
    TGroupSums s;
    for (int g = 0; g < VatGroupCount; ++g) {
        s.net[g] = currency(q, 2 * g);
        s.gross[g] = currency(q, 2 * g + 1);
    }
    s.discount = currency(q, 2 * VatGroupCount);
    return s;
}

void PrzeliczPolaFv(int fvIndex, bool isNew)
{
    const TDocumentKind& t = DocumentKind('F');
    // One pass over the lines: net and gross per group label, and the discounts.
    QString sums;
    TArgs args;
    for (int g = 0; g < VatGroupCount; ++g) {
        sums += QStringLiteral("coalesce(sum(if(FVP_STAWKAVAT_TXT=:p, FVP_WARTOSCNETTO, 0)),0), "
                               "coalesce(sum(if(FVP_STAWKAVAT_TXT=:p, FVP_WARTOSCBRUTTO, 0)),0), ");
        // Group g's label is pushed twice, once for its net sum and once for its gross sum.
        args.push_back(VatRateTexts().value(g));
        args.push_back(VatRateTexts().value(g));
    }
    args.push_back(fvIndex);
    // The left join keeps an invoice with no lines as one row whose sums coalesce to 0, while an
    // invoice that does not exist yields no row.
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1coalesce(sum(FVP_RABATKWOTA),0), FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
            "FV_FORMAPLATNOSCI, FV_KWOTAWPLACONA, FV_KWOTAROZLICZONA from Fv left join FvPozycje on "
            "FVP_INDEXFAKTURA=FV_INDEX where FV_INDEX=:p group by FV_INDEX")
            .arg(sums),
        args);
    if (q->IsEmpty()) return;
    const TGroupSums s = readGroupSums(*q);
    QString set;
    TArgs out;
    const Amount4 gross = groupSumsAssignments(t, s, set, out);
    // An edited invoice keeps its stored paid amount; only a new one gets the paid-on-issue rule,
    // and here it is not clamped.
    const Amount4 paid =
        isNew ? paidOnIssue(*q, t, gross) : q->FieldByName(col::FV_KWOTAWPLACONA)->AsCurrency();
    amountChainAssignments(t, gross, paid, q->FieldByName(col::FV_KWOTAROZLICZONA)->AsCurrency(), set, out);
    writeHeader(t, set, out, fvIndex);
}

void PrzeliczPolaFvk(int fvkIndex)
{
    const TDocumentKind& t = DocumentKind('K');
    // A line whose rate changes moves between groups: its before-values leave
    // the old rate's group and its after-values enter the new rate's group.
    QString sums;
    TArgs args;
    for (int g = 0; g < VatGroupCount; ++g) {
        // An unchanged line adds the same amount to both sums and so contributes 0 to its group.
        // With no lines both sums are NULL, and coalesce gives 0.
        sums += QStringLiteral("coalesce(sum(if(FVKP_STAWKAVAT_TXT_PO=:p, FVKP_WARTOSCNETTO_PO, 0)) - "
                               "sum(if(FVKP_STAWKAVAT_TXT=:p, FVKP_WARTOSCNETTO, 0)),0), "
                               "coalesce(sum(if(FVKP_STAWKAVAT_TXT_PO=:p, FVKP_WARTOSCBRUTTO_PO, 0)) - "
                               "sum(if(FVKP_STAWKAVAT_TXT=:p, FVKP_WARTOSCBRUTTO, 0)),0), ");
        for (int i = 0; i < 4; ++i)
            args.push_back(VatRateTexts().value(g));
    }
    args.push_back(fvkIndex);
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1coalesce(sum(FVKP_RABATKWOTA_PO - FVKP_RABATKWOTA),0), FVK_KWOTAWPLACONA, "
            "FVK_KWOTAROZLICZONA from Fvk left join FvkPozycje on FVKP_INDEXFAKTURA=FVK_INDEX where "
            "FVK_INDEX=:p group by FVK_INDEX")
            .arg(sums),
        args);
    if (q->IsEmpty()) return;
    const TGroupSums s = readGroupSums(*q);
    QString set;
    TArgs out;
    const Amount4 gross = groupSumsAssignments(t, s, set, out);
    const Amount4 settled = q->FieldByName(col::FVK_KWOTAROZLICZONA)->AsCurrency();
    // Clamped before the chain, so that amount to pay and open amount agree.
    const Amount4 paid = ClampPaidAmount('K', q->FieldByName(col::FVK_KWOTAWPLACONA)->AsCurrency(), gross);
    amountChainAssignments(t, gross, paid, settled, set, out);
    writeHeader(t, set, out, fvkIndex);
}

void PrzeliczPolaPz(int pzIndex, bool isNew)
{
    const TDocumentKind& t = DocumentKind('P');
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select coalesce(sum(PZP_WARTOSCBRUTTO),0), coalesce(sum(PZP_RABATKWOTA),0), "
            "PZ_DATAWYSTAWIENIA, PZ_DATAPLATNOSCI, PZ_FORMAPLATNOSCI, PZ_KWOTAWPLACONA, "
            "PZ_KWOTAROZLICZONA from Pz left join PzPozycje on PZP_INDEXPZ=PZ_INDEX where PZ_INDEX=:p1 "
            "group by PZ_INDEX"),
        {pzIndex});
    if (q->IsEmpty()) return;
    const Amount4 gross = currency(*q, 0);
    const Amount4 settled = q->FieldByName(col::PZ_KWOTAROZLICZONA)->AsCurrency();
    Amount4 paid = isNew ? paidOnIssue(*q, t, gross) : q->FieldByName(col::PZ_KWOTAWPLACONA)->AsCurrency();
    // A demand note's paid amount is clamped whether the note is new or edited.
    paid = ClampPaidAmount('P', paid, gross);
    // A demand note has no VAT groups: its gross sum and discount sum are written directly,
    // followed by the same amount chain.
    QString set = QStringLiteral("PZ_SUMABRUTTO=:p, PZ_RABATSUMA=:p");
    TArgs out{gross, currency(*q, 1)};
    amountChainAssignments(t, gross, paid, settled, set, out);
    writeHeader(t, set, out, pzIndex);
}

Amount4 ClampPaidAmount(char kind, Amount4 paid, Amount4 grossSum)
{
    const Amount4 zero;
    // A correction with zero or negative gross keeps paid between the gross and 0: with a gross of
    // -50, a paid amount of -80 becomes -50 and a paid amount of 10 becomes 0.
    if (kind == 'K' && grossSum <= zero) {
        if (paid < grossSum) paid = grossSum;
        if (paid > zero) paid = zero;
        return paid;
    }
    // A negative gross on any other kind of document leaves paid as it is.
    if (grossSum < zero) return paid;
    // Otherwise paid is held between 0 and the gross: with a gross of 100, 120 becomes 100 and -5
    // becomes 0. A correction with a positive gross also ends up here.
    if (paid > grossSum) paid = grossSum;
    if (paid < zero) paid = zero;
    return paid;
}
