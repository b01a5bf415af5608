/*
 * Draws the two-part transfer form on a band canvas and builds the recipient lines it shows.
 * DrawTransferForm works in millimetres from the band's top left. It draws a dashed cut line, then
 * a 51 mm stub at the left edge and a 125 mm main part flush with the right edge, each a red frame
 * of pink captioned boxes stacked downward with a running y. The main part ends with a barcode of
 * the account's digits and bottom boxes stretched to the frame's bottom.
 */
#include "printouts/DrukPrzelew.h"

#include "core/DbIni.h"
#include "output/ReportForm.h"
#include "platform/Code128.h"
#include "printouts/DrukFvUklad.h"
#include "printouts/PrintCode93Image.h"

#include <QPainter>
#include <algorithm>

using namespace DrukFvUklad;

void DrawTransferForm(TBandCanvas& c, const TTransferForm& t, double heightMm)
{
    const QFont& cap = Font(5.5);
    const QFont& val = Font(8);
    const QFont& valb = Font(8.5, true);
    const QColor frame(200, 40, 40);
    const QColor field(255, 240, 240);

    // The cut line across the page.
    for (double x = 0; x < c.width(); x += 2.0)
        c.hline(x, x + 1.0, 1.2, 0.15);
    const double top = 3.0;
    // Frames run from 3 mm down to 2.1 mm above the band's bottom: a 100 mm band gives h = 94.9,
    // ending at 97.9.
    const double h = heightMm - 5.1;

    // A captioned field: caption above, value inside the box.
    auto fieldBox = [&](double x, double y, double w, double bh, const QString& caption, const QString& value,
                        const QFont& f, int align = Qt::AlignLeft) {
        // Each field takes a 2.3 mm caption strip plus bh of box. Its value is inset 0.8 mm on
        // each side and wrapped, and an empty value leaves the box blank.
        c.text(QRectF(x, y, w, 2.3), caption, cap, Qt::AlignLeft | Qt::AlignTop);
        c.box(QRectF(x, y + 2.3, w, bh), field, 0.2, frame);
        if (!value.isEmpty())
            c.text(QRectF(x + 0.8, y + 2.3, w - 1.6, bh), value, f,
                   align | Qt::AlignVCenter | Qt::TextWordWrap);
    };

    // Stub (51 mm).
    const double sx = 0, sw = 51;
    c.box(QRectF(sx, top, sw, h), QColor(), 0.3, frame);
    double y = top + 1.0;
    fieldBox(sx + 1.5, y, sw - 3, 4.2, QStringLiteral("Nr rachunku odbiorcy"), t.account, Font(6));
    // Each step is the 2.3 mm caption plus the box plus a 0.8 mm gap: 2.3 + 4.2 + 0.8 = 7.3, and
    // after the recipient 2.3 + 13 + 0.8 = 16.1.
    y += 7.3;
    fieldBox(sx + 1.5, y, sw - 3, 13, QStringLiteral("Odbiorca"), t.stubRecipient, Font(6));
    y += 16.1;
    fieldBox(sx + 1.5, y, sw - 3, 4.2, QStringLiteral("Kwota"),
             t.amount.isEmpty() ? QString() : t.amount + QStringLiteral(" PLN"), valb, Qt::AlignRight);
    y += 7.3;
    fieldBox(sx + 1.5, y, sw - 3, 8.2, QStringLiteral("Zleceniodawca"), t.stubPayer, Font(6));
    y += 11.3;
    fieldBox(sx + 1.5, y, sw - 3, 8.2, QStringLiteral("Tytuł"), t.title, Font(6));
    y += 11.3;
    c.text(QRectF(sx + 1.5, y, 24, 2.3), QStringLiteral("Stempel"), cap, Qt::AlignLeft | Qt::AlignTop);
    c.text(QRectF(sx + 27, y, 22.5, 2.3), QStringLiteral("Opłata"), cap, Qt::AlignLeft | Qt::AlignTop);
    // The stamp and fee boxes reach 1 mm above the frame's bottom, whatever the band height.
    c.box(QRectF(sx + 1.5, y + 2.3, 24, top + h - y - 3.3), field, 0.2, frame);
    c.box(QRectF(sx + 27, y + 2.3, 22.5, top + h - y - 3.3), field, 0.2, frame);

    // Main part (125 mm).
    const double mx = c.width() - 125, mw = 125;
    // Anchored to the right edge: on a 180 mm band mx = 55, which leaves 4 mm between the stub and
    // the main part.
    c.box(QRectF(mx, top, mw, h), QColor(), 0.3, frame);
    const double fx = mx + 2, fw = mw - 4;
    y = top + 1.0;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nazwa odbiorcy"), t.recipientName, val);
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nazwa odbiorcy cd."), t.recipientAddress, val);
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nr rachunku odbiorcy"), t.account, valb);
    y += 6.9;
    // W / P boxes, currency and amount.
    c.box(QRectF(fx, y + 2.3, 4.2, 4.2), field, 0.2, frame);
    c.text(QRectF(fx, y + 2.3, 4.2, 4.2), QStringLiteral("W"), val, Qt::AlignCenter);
    c.box(QRectF(fx + 5, y + 2.3, 4.2, 4.2), field, 0.2, frame);
    c.text(QRectF(fx + 5, y + 2.3, 4.2, 4.2), QStringLiteral("P"), val, Qt::AlignCenter);
    fieldBox(fx + 12, y, 14, 4.2, QStringLiteral("Waluta"), QStringLiteral("PLN"), valb, Qt::AlignCenter);
    fieldBox(fx + 29, y, fw - 29, 4.2, QStringLiteral("Kwota"), t.amount, valb, Qt::AlignRight);
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nr rachunku zleceniodawcy (przelew) / kwota słownie (wpłata)"),
             t.words, FitFont(t.words, 7.5, false, fw - 2));
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nazwa zleceniodawcy"), t.payer1, val);
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Nazwa zleceniodawcy cd."), t.payer2, val);
    y += 6.9;
    fieldBox(fx, y, fw, 4.2, QStringLiteral("Tytułem"), t.title, val);
    y += 7.2;
    // The optional line takes 3.6 mm only when present, and moves the barcode and the bottom boxes
    // down.
    if (!t.underTitle.isEmpty()) {
        c.text(QRectF(fx, y, fw, 3.4), t.underTitle, val, Qt::AlignHCenter | Qt::AlignTop);
        y += 3.6;
    }
    // The account above the bottom box.
    const QString digits = QString(t.account).remove(QLatin1Char(' '));
    // Both barcodes carry the account with its spaces removed and are centred in a 6.5 mm strip.
    // The Code 93 one is drawn through a callback that holds its own copies of the digits and the
    // switch.
    if (t.barcode == TTransferForm::Code93) {
        const double cw = std::min(fw, kBarcodeW * 1.3);
        const bool on = t.barcodesOn;
        c.picture(QRectF(fx + (fw - cw) / 2, y, cw, 6.5), QSize(kBarcodePxW, 37),
                  [digits, on](QPainter& p) { DrawCode93Barcode(p, 0, 0, digits, 35, false, on); });
    } else {
        // A null image draws nothing. Otherwise each pixel takes 0.25 mm, up to the field width,
        // so a 300 px code is 75 mm wide.
        const QImage code = RenderCode128B(digits, 1, 20);
        if (!code.isNull()) {
            const double cw = std::min(fw, code.width() * 0.25);
            c.image(QRectF(fx + (fw - cw) / 2, y, cw, 6.5), code, true, false);
        }
    }
    y += 7.3;
    const double bh = top + h - y - 1.0;
    c.box(QRectF(fx, y, 62, bh), field, 0.2, frame);
    c.text(QRectF(fx + 1, y + bh - 2.6, 60, 2.4), QStringLiteral("Pieczęć , data i podpis(y) zleceniodawcy"),
           cap, Qt::AlignLeft | Qt::AlignBottom);
    c.box(QRectF(fx + 64, y, 45, bh), field, 0.2, frame);
    c.text(QRectF(fx + 65, y + bh - 2.6, 43, 2.4), QStringLiteral("Opłatę pokrywa zleceniodawca"), cap,
           Qt::AlignLeft | Qt::AlignBottom);
    // The form code fills what is left of the 121 mm field width after 111 mm, here 10 mm.
    c.text(QRectF(fx + 111, y, fw - 111, bh), QStringLiteral("06"), Font(9, true), Qt::AlignCenter);
}

TTransferRecipient ReadTransferRecipient(const TSellerHeader& seller)
{
    QString n1 = ReadIniString(0, QStringLiteral("U_Nazwa1Skr"), QString());
    QString n2 = ReadIniString(0, QStringLiteral("U_Nazwa2Skr"), QString());
    if (n1.isEmpty() && n2.isEmpty()) {
        n1 = seller.lines[0];
        n2 = seller.lines[1];
    }
    TTransferRecipient r;
    r.name = n1 + QLatin1Char(' ') + n2;
    r.address = seller.lines[2] + QLatin1Char(' ') + seller.lines[3];
    r.stub = n1 + QLatin1Char('\n') + n2 + QLatin1Char('\n') + seller.lines[2] + QLatin1Char('\n') +
             seller.lines[3];
    return r;
}
