/*
 * Builds four of the subscriber card's group boxes: name and address with the TERYT panel, contact
 * data, the installation and correspondence addresses, and the coordinates. Each constructor fills
 * the grid of its TUserGroupBox base with captions and TDbText fields made through the factory it
 * was given, so the owner decides what happens to every field created here. It then keeps the
 * buttons, labels and panels the owner wires up afterwards. Several fields get SetLink, which
 * makes them clickable, and the two icons local to this file are painted in code onto transparent
 * pixmaps.
 */
#include "mainwindow/forms/UserDaneAdres.h"

#include "core/Columns.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/forms/UserDanePodstawowe.h"

#include <QGridLayout>
#include <QIcon>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Drawn on a 16×16 transparent pixmap: a ring of radius 5 around the centre (8, 8), crossed by a
// vertical and a horizontal line running from 1 to 15, used by the coordinates button.
// Antialiasing is on because the pen width is fractional.
QIcon crossIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2E, 0x6C, 0xC0), 1.6));
    p.drawEllipse(QPointF(8, 8), 5, 5);
    p.drawLine(8, 1, 8, 15);
    p.drawLine(1, 8, 15, 8);
    return QIcon(pm);
}

// A filled circle inset one pixel, with bold 8-pixel white "GG" centred over it; the pen is
// switched off for the circle so it has no outline, then set to white for the text.
QIcon ggIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF2, 0xA9, 0x00));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("GG"));
    return QIcon(pm);
}

} // namespace

// Five rows; columns 1 and 3 take the spare width, so the address text spans columns 1 to 3 and
// leaves column 4 for its map button, while the client number and ID share row 3.
TUserNazwaBox::TUserNazwaBox(TDbTextFactory textOf, QWidget* parent)
    : TUserGroupBox(QStringLiteral("Nazwa"), std::move(textOf), parent)
{
    QGridLayout* g = grid();
    g->addWidget(caption(QStringLiteral("Nazwisko/Nazwa")), 0, 0);
    g->addWidget(text(col::U_NAZWISKO), 0, 1, 1, 4);
    g->addWidget(caption(QStringLiteral("Imię/Nazwa")), 1, 0);
    g->addWidget(text(col::U_IMIE), 1, 1, 1, 4);
    g->addWidget(caption(QStringLiteral("Adres")), 2, 0);
    TDbText* adr = text(QStringLiteral("vU_ADR_Adres"));
    adr->SetLink(QStringLiteral("Pokaż w GoogleMap"));
    g->addWidget(adr, 2, 1, 1, 3);
    ImageAdres = ImageButton(PinIcon(), QStringLiteral("Pokaż w GoogleMap"), this);
    g->addWidget(ImageAdres, 2, 4);
    g->addWidget(caption(QStringLiteral("Nr klienta")), 3, 0);
    g->addWidget(text(col::U_NRKLIENTA), 3, 1);
    g->addWidget(caption(QStringLiteral("ID")), 3, 2);
    g->addWidget(text(col::U_INDEX), 3, 3, 1, 2);
    g->addWidget(caption(QStringLiteral("TERYT (SIIS)")), 4, 0);
    // The TERYT fields sit in one lowered panel instead of the grid so the block can be
    // double-clicked as a unit; TUserDanePodstawowe filters double clicks on this panel and on its
    // direct children, and the tooltip names that action.
    PanelTeryt = new TThemedPanel(this);
    PanelTeryt->setObjectName(QStringLiteral("PanelTeryt"));
    PanelTeryt->SetThemedImage(tpiSolid);
    PanelTeryt->SetBevelOuter(bvLowered);
    auto* tl = new QVBoxLayout(PanelTeryt);
    tl->setContentsMargins(3, 2, 3, 2);
    tl->setSpacing(0);
    // A line each: the commune and the street names side by side were cut.
    const QString terytFields[] = {col::U_TER_JST, col::U_TER_SYM_UL, QStringLiteral("U_SIIS_ID2")};
    // Each text is parented to the panel and stripped of frame, fill and margin, so the three read
    // as plain lines in a single box; its minimum height of one font line plus 2 replaces the
    // taller default a TDbText sets for itself.
    for (const QString& field : terytFields) {
        TDbText* t = text(field, PanelTeryt);
        t->setFrameShape(QFrame::NoFrame);
        t->setAutoFillBackground(false);
        t->setMargin(0);
        t->setMinimumHeight(t->fontMetrics().height() + 2);
        tl->addWidget(t);
    }
    PanelTeryt->setToolTip(QStringLiteral("Dwuklik: edycja danych TERYT"));
    g->addWidget(PanelTeryt, 4, 1, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

TUserTeleadresBox::TUserTeleadresBox(TDbTextFactory textOf, QWidget* parent)
    : TUserGroupBox(QStringLiteral("Dane teleadresowe"), std::move(textOf), parent)
{
    QGridLayout* g = grid();
    // Room for the longest value each holds: an EU buyer's VAT number (the
    // Dutch, 14 characters) and a PESEL; half of the row each cut
    // "DE811569869" to "DE8115698...".
    const auto whole = [this](const QString& field, const QString& longest) {
        TDbText* t = text(field);
        // The minimum width is the sample's rendered width, plus the margin and frame on both
        // sides, plus 4 pixels of slack. A value as long as the sample therefore fits the area
        // TDbText paints into and is shown without the ellipsis it draws for text that does not
        // fit.
        t->setMinimumWidth(t->fontMetrics().horizontalAdvance(longest) + 2 * (t->margin() + t->frameWidth()) +
                           4);
        return t;
    };
    g->addWidget(caption(QStringLiteral("NIP")), 0, 0);
    g->addWidget(whole(col::U_NIP, QStringLiteral("NL123456789B01")), 0, 1);
    g->addWidget(caption(QStringLiteral("PESEL")), 0, 2);
    g->addWidget(whole(col::U_PESEL, QStringLiteral("88888888888")), 0, 3, 1, 2);
    g->addWidget(caption(QStringLiteral("Nr dowodu")), 1, 0);
    g->addWidget(text(col::U_NRDOWODU), 1, 1);
    g->addWidget(caption(QStringLiteral("GG")), 1, 2);
    TDbText* gg = text(col::U_NRGG);
    gg->SetLink(QStringLiteral("Porozmawiaj przez GG"));
    g->addWidget(gg, 1, 3);
    ImageGg = ImageButton(ggIcon(), QStringLiteral("Porozmawiaj przez GG"), this);
    g->addWidget(ImageGg, 1, 4);
    // The phones a row each: side by side a number with its prefix or a second number was cut.
    g->addWidget(caption(QStringLiteral("Telefon 1")), 2, 0);
    TDbText* tel1 = text(col::U_TEL1);
    tel1->SetLink(QStringLiteral("Wyślij SMS"));
    g->addWidget(tel1, 2, 1, 1, 4);
    g->addWidget(caption(QStringLiteral("Telefon 2")), 3, 0);
    TDbText* tel2 = text(col::U_TEL2);
    tel2->SetLink(QStringLiteral("Wyślij SMS"));
    g->addWidget(tel2, 3, 1, 1, 4);
    g->addWidget(caption(QStringLiteral("email")), 4, 0);
    TDbText* email = text(col::U_EMAIL);
    email->SetLink(QStringLiteral("Wyślij wiadomość email"));
    g->addWidget(email, 4, 1, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

TUserDodatkoweBox::TUserDodatkoweBox(TDbTextFactory textOf, QWidget* parent)
    : TUserGroupBox(QStringLiteral("Dane dodatkowe"), std::move(textOf), parent)
{
    QGridLayout* g = grid();
    // Height for three text lines plus 8 pixels. The two address texts are fixed to it and aligned
    // top-left, so a multi-line address, which TDbText paints with its line breaks, does not
    // resize the box from record to record.
    const int threeLines = fontMetrics().height() * 3 + 8;
    g->addWidget(caption(QStringLiteral("Adres instalacji")), 0, 0, Qt::AlignRight | Qt::AlignTop);
    // Under each caption in column 0 sits a flag label; the address text spans both rows in column
    // 1, and the map button stays at the top of column 2.
    LabelInnaLokalizacja = flagLabel();
    g->addWidget(LabelInnaLokalizacja, 1, 0, Qt::AlignRight | Qt::AlignTop);
    TDbText* lok = text(QStringLiteral("vU_LOK_Adres2"));
    lok->SetLink(QStringLiteral("Pokaż w GoogleMap"));
    lok->setFixedHeight(threeLines);
    lok->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(lok, 0, 1, 2, 1);
    ImageLokalizacja = ImageButton(PinIcon(), QStringLiteral("Pokaż w GoogleMap"), this);
    g->addWidget(ImageLokalizacja, 0, 2, Qt::AlignTop);
    g->addWidget(caption(QStringLiteral("Adres koresp.")), 2, 0, Qt::AlignRight | Qt::AlignTop);
    LabelAdresKoresp = flagLabel();
    g->addWidget(LabelAdresKoresp, 3, 0, Qt::AlignRight | Qt::AlignTop);
    TDbText* kor = text(QStringLiteral("vU_KOR_Adres"));
    kor->SetLink(QStringLiteral("Pokaż w GoogleMap"));
    kor->setFixedHeight(threeLines);
    kor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(kor, 2, 1, 2, 1);
    ImageKoresp = ImageButton(PinIcon(), QStringLiteral("Pokaż w GoogleMap"), this);
    g->addWidget(ImageKoresp, 2, 2, Qt::AlignTop);
    g->setColumnStretch(1, 1);
}

TUserGeolokalizacjaBox::TUserGeolokalizacjaBox(TDbTextFactory textOf, QWidget* parent)
    : TUserGroupBox(QStringLiteral("Geolokalizacja"), std::move(textOf), parent)
{
    QGridLayout* g = grid();
    // Latitude and longitude sit side by side, followed by the button whose click the owner
    // reports as the U_GEOLOK link.
    g->addWidget(text(col::U_GEOLOK_SZEROKOSC), 0, 0);
    g->addWidget(text(col::U_GEOLOK_DLUGOSC), 0, 1);
    ImageWspolrzedne = ImageButton(crossIcon(), QStringLiteral("Pokaż w GoogleMap wg współrzędnych"), this);
    g->addWidget(ImageWspolrzedne, 0, 2);
}
