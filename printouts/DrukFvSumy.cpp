// The invoice printout's bands under the items: totals, the transfer form
// and the memo with the banner.
#include "core/KwotaSlownie.h"
#include "printouts/DrukFvStan.h"
#include "printouts/DrukFvUklad.h"
#include "printouts/DrukPrzelew.h"

#include <QDate>

using namespace DrukFvUklad;

void TFormDrukFv::totalsSums(TBandCanvas& c, const Invoice& inv, double& ruleY)
{
    const double w = c.width();
    const QFont& fh = FontHeading();
    const QFont& fb = Font(8.5, true);
    const double hy = 0.8, ry = 5.3;
    if (m_kind == 'P') {
        // Gross only: no VAT rows, the rule keeps its place.
        c.text(kSumBrutto.rect(hy, 3), QStringLiteral("Wart.brutto"), fh, Qt::AlignRight | Qt::AlignTop);
        c.hline(kSumsX, w, 4.4, 0.3);
        c.text(kSumOpis.rect(ry, 4), QStringLiteral("Razem PLN"), fb, Qt::AlignLeft | Qt::AlignTop);
        c.text(kSumBrutto.rect(ry, 4), FormatMoney(inv.brutto), fb, Qt::AlignRight | Qt::AlignTop);
        ruleY = kPzTotalsRuleMm;
        c.hline(kSumsX, w, ruleY, 0.3);
        return;
    }
    c.text(kSumNetto.rect(hy, 3), QStringLiteral("Wart.netto"), fh, Qt::AlignRight | Qt::AlignTop);
    c.text(kSumVat.rect(hy, 3), QStringLiteral("Kw.VAT"), fh, Qt::AlignRight | Qt::AlignTop);
    c.text(kSumBrutto.rect(hy, 3), QStringLiteral("Wart.brutto"), fh, Qt::AlignRight | Qt::AlignTop);
    c.hline(kSumsX, w, 4.4, 0.3);
    c.text(kSumOpis.rect(ry, 4), QStringLiteral("Razem PLN"), fb, Qt::AlignLeft | Qt::AlignTop);
    c.text(kSumNetto.rect(ry, 4), FormatMoney(inv.netto), fb, Qt::AlignRight | Qt::AlignTop);
    c.text(kSumVat.rect(ry, 4), FormatMoney(inv.vat), fb, Qt::AlignRight | Qt::AlignTop);
    c.text(kSumBrutto.rect(ry, 4), FormatMoney(inv.brutto), fb, Qt::AlignRight | Qt::AlignTop);
    c.text(kSumOpis.rect(ScreenPx(FvVatRowTopPx(0)) - 3.2, 3), QStringLiteral("w tym:"), fh,
           Qt::AlignLeft | Qt::AlignTop);
    const QFont& fv = Font(8);
    int i = 0;
    for (const TFvVatRow& r : inv.vatRows) {
        const double y = ScreenPx(FvVatRowTopPx(i++));
        c.text(kSumOpis.rect(y, 3.5), r.opis, fv, Qt::AlignLeft | Qt::AlignTop);
        c.text(kSumNetto.rect(y, 3.5), FormatMoney(r.netto), fv, Qt::AlignRight | Qt::AlignTop);
        c.text(kSumVat.rect(y, 3.5), FormatMoney(r.vat), fv, Qt::AlignRight | Qt::AlignTop);
        c.text(kSumBrutto.rect(y, 3.5), FormatMoney(r.brutto), fv, Qt::AlignRight | Qt::AlignTop);
    }
    ruleY = ScreenPx(FvVatRuleTopPx(int(inv.vatRows.size())));
    c.hline(kSumsX, w, ruleY, 0.3);
}

void TFormDrukFv::totalsBand(TBandCanvas& c, const Invoice& inv)
{
    const double w = c.width();
    // Right: the sums and the VAT rows.
    double ruleY = 0;
    totalsSums(c, inv, ruleY);

    // Right, under the table: the balance lines.
    if (!inv.hideBalance) {
        const TBalanceLines b = MakeBalanceLines(inv.saldo, inv.saldoZalegle, QDate::currentDate());
        const double by = std::max(ruleY + 1.5, 37.6);
        const QRectF r1(w - 110, by, 110, 3.4);
        c.text(r1, b.first, Font(7.5), Qt::AlignRight | Qt::AlignTop);
        if (!b.second.isEmpty()) {
            const double bw = TextWidthMm(Font(7.5, true), b.second) + 1.6;
            c.text(QRectF(w - bw, by + 3.7, bw, 3.4), b.second, Font(7.5, true), Qt::AlignCenter, Qt::black,
                   QColor(192, 192, 192));
        }
    }

    // Left: exemption note, value, words and the payment lines.
    double y = 0.5;
    if (m_run->zwolnienie && m_kind != 'P') {
        c.text(QRectF(0, y, kLeftWidth, 3.6),
               QStringLiteral("Podatnik zwolniony z VAT na podstawie art. 113 ust. 1 ustawy o VAT"), Font(7),
               Qt::AlignCenter, Qt::black, QColor(220, 220, 220));
    }
    y = 4.9;
    const QFont& fl = Font(8);
    const QFont& flb = Font(8, true);
    const double vx = m_kind == 'K' ? 42 : 37; // room for "Pozostało do rozliczenia:"
    c.label(0, y, m_kind == 'K' ? QStringLiteral("Wartość korekty:") : QStringLiteral("Wartość sprzedaży:"),
            fl);
    c.label(vx, y, FormatMoney(inv.brutto) + QStringLiteral(" zł"), flb);
    y += 3.9;
    y += c.memo(0, y, kLeftWidth, QStringLiteral("Słownie : ") + AmountInWords(inv.brutto), Font(7)) + 1.2;
    auto line = [&](const QString& label, const QString& value, bool bold) {
        c.label(0, y, label, bold ? flb : fl);
        c.label(vx, y, value, bold ? flb : fl);
        y += 3.6;
    };
    // A correction always states its discount difference, 0 included.
    if (m_kind == 'K' || !inv.rabat.isZero())
        line(QStringLiteral("Kwota rabatu:"), FormatMoney(inv.rabat), false);
    line(QStringLiteral("Kwota wpłacona:"), FormatMoney(inv.wplacona), false);
    line(QStringLiteral("Rozliczono saldem:"), FormatMoney(inv.rozliczona), false);
    c.label(0, y, QStringLiteral("Termin płatności:"), fl);
    c.label(vx, y, PaymentTermText(inv.issue, inv.due), flb);
    y += 3.6;
    line(QStringLiteral("Forma płatności:"), inv.forma, false);
    line(m_kind == 'K' ? QStringLiteral("Pozostało do rozliczenia:")
                       : QStringLiteral("Pozostało do zapłaty:"),
         FormatMoney(inv.doRozliczenia), true);

    c.label(0, kTotalsBandMm - 3.4, QStringLiteral("Wystawił: ") + inv.wystawil, Font(7));
}

void TFormDrukFv::transferBand(TBandCanvas& c, const Invoice& inv, double heightMm)
{
    // With the balance hidden the form asks for the document itself: a
    // correction for its gross total, a demand or an invoice for what is left to pay.
    const TFvTransfer v = FvTransferValues(inv.hideBalance, m_kind == 'K' ? inv.brutto : inv.doZaplaty,
                                           inv.saldo, inv.numer, inv.nrKlienta,
                                           m_kind == 'K'   ? QStringLiteral("KOREKTA nr ")
                                           : m_kind == 'P' ? QStringLiteral("PZ nr ")
                                                           : QStringLiteral("FAKTURA nr "));
    TTransferForm t;
    t.account = inv.account;
    t.stubRecipient = m_run->stubRecipient;
    t.recipientName = m_run->recipientName;
    t.recipientAddress = m_run->recipientAddress;
    t.amount = FormatMoney(v.amount);
    t.words = v.words;
    t.payer1 = inv.payer1;
    t.payer2 = inv.payer2;
    t.stubPayer = inv.payer1 + QLatin1Char('\n') + inv.payer2;
    t.title = v.title;
    // A correction carries the account as Code 93.
    t.barcode = m_kind == 'K' ? TTransferForm::Code93 : TTransferForm::Code128;
    DrawTransferForm(c, t, heightMm);
}

void TFormDrukFv::memoBand(TBandCanvas& c, const Invoice&, int variant, const QString& memo)
{
    const QSizeF banner(180.3, 9.9);
    if (variant == 3) {
        double h = 0;
        if (!memo.isEmpty()) {
            QString text = memo;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            h = c.memo(0, 0.5, c.width(), text, ReportFont(QStringLiteral("DejaVu Sans Mono"), 7.5),
                       Qt::AlignLeft, false);
        }
        const double top = std::max(LayoutPx(57), h + 1.5 + LayoutPx(56)) - LayoutPx(56);
        c.image(QRectF((c.width() - banner.width()) / 2, top, banner.width(), banner.height()),
                m_run->banner);
        c.extendTo(top + LayoutPx(56));
    } else {
        c.image(QRectF((c.width() - banner.width()) / 2, 0.5, banner.width(), banner.height()),
                m_run->banner);
    }
}
