/*
 * Builds the basic-data page of the subscriber card and shows one record on it. buildUi lays out
 * group boxes from their own files in three columns and gives each a factory that creates every
 * TDbText through text(), which records it by field name. It also copies out the widgets the card
 * needs and puts the device grid in a resizable bottom panel. ShowRecord walks the recorded texts
 * to fill values, hints, flag labels and colours from a query, and ShowServices shows only the
 * service panels switched on. Link clicks leave as LinkClicked; TERYT and TAURON double clicks
 * leave through eventFilter.
 */
#include "mainwindow/forms/UserDanePodstawowe.h"

#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/Query.h"
#include "core/forms/GripPanel.h"
#include "core/forms/ThemedPanel.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/UserDaneAdres.h"
#include "mainwindow/forms/UserDaneRozliczenia.h"
#include "mainwindow/forms/UserDaneUslugi.h"
#include "mainwindow/forms/UserZakladki.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Yields null for a missing, closed or empty query as well as for an unknown name, so every caller
// below treats all of these alike as "no value".
const TField* field(const TQuery* q, const QString& name)
{
    return q && q->Active() && !q->IsEmpty() ? q->FindField(name) : nullptr;
}

// Zero stands both for a missing field and for a stored zero; the colour and visibility checks
// below compare only with 1, so either way reads as off.
int intOf(const TQuery* q, const TDbColumn& name)
{
    const TField* f = field(q, name);
    return f ? f->AsInteger() : 0;
}

// Money fields are shown with the currency.
bool isMoney(const QString& name)
{
    return name == col::U_SALDO || name == col::U_SALDOZALEGLE || name == col::U_KWOTAABONAMENTU;
}

// "1 234,50 zł": grouped, two decimals, the decimal comma.
QString cardMoneyText(Amount4 a)
{
    // The raw value is rounded half away from zero to hundredths before formatting. With raw
    // 12345678 it becomes 123457, giving 1234 whole and 57 as the two-digit remainder. With raw
    // -12345678, the -50 and the truncating division give -123457. Sign, grouping and zero padding
    // then work on the absolute value, for example "-1 234,57 zł".
    const qint64 cents = (a.raw < 0 ? a.raw - 50 : a.raw + 50) / 100;
    const qint64 whole = (cents < 0 ? -cents : cents) / 100;
    QString digits = QString::number(whole);
    // A space goes in every three digits counted from the right, working leftwards so an insert
    // never shifts positions still to be handled: "1234567" becomes "1234 567", then "1 234 567".
    // Three digits or fewer get none.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return (cents < 0 ? QStringLiteral("-") : QString()) + digits + QLatin1Char(',') +
           QStringLiteral("%1").arg((cents < 0 ? -cents : cents) % 100, 2, 10, QLatin1Char('0')) +
           QStringLiteral(" zł");
}

} // namespace

// ---------------------------------------------------------------- TDbText

TDbText::TDbText(const QString& field, QWidget* parent) : QLabel(parent), m_field(field)
{
    setProperty("dataField", field);
    // Whatever a subscriber's field holds is shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The background takes the palette's Base colour, the one used for input fields, and auto-fill
    // paints it, so a read-only value still looks like a sunken edit box.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMargin(2);
    setMinimumHeight(fontMetrics().height() + 8);
    // A long value must not push its captions out of the panel: it is cut, the hint shows it all.
    setMinimumWidth(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Turns the text into a clickable link. The hint is kept for ShowRecord, which rebuilds the
// tooltip as hint plus value, and text selection is switched off so a press is not taken for
// selecting. Only texts marked here before buildUi's connect loop emit LinkClicked.
void TDbText::SetLink(const QString& hint)
{
    m_link = true;
    m_hint = hint;
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0x1A, 0x4F, 0xA8));
    setPalette(pal);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void TDbText::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Clicked fires only for a left-button release still inside the widget, so pressing and
    // dragging off cancels the click; the base handler runs first either way.
    if (m_link && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void TDbText::paintEvent(QPaintEvent* e)
{
    const QRect r = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // Multi-line text, and text that fits the area inside frame and margin, are left to QLabel.
    // Anything else would be clipped without a sign, so QFrame draws only the frame and the text
    // is drawn elided to that width, with the label's alignment and text colour.
    if (text().contains(QLatin1Char('\n')) || fontMetrics().horizontalAdvance(text()) <= r.width()) {
        QLabel::paintEvent(e);
        return;
    }
    // A cut value ends in an ellipsis, so the operator knows to read the hint.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

void TDbText::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton) emit DoubleClicked();
}

// ---------------------------------------------------------------- TUserDanePodstawowe

TUserDanePodstawowe::TUserDanePodstawowe(QWidget* parent) : QWidget(parent)
{
    buildUi();
}

TDbText* TUserDanePodstawowe::text(const QString& name, QWidget* parent)
{
    // Every text the boxes create passes through here, gets an object name built from its field
    // and is stored under that field name; ShowRecord fills and hints only texts stored this way.
    auto* t = new TDbText(name, parent);
    t->setObjectName(QStringLiteral("DBText_") + name);
    m_texts.insert(name, t);
    return t;
}

void TUserDanePodstawowe::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);
    root->setSpacing(4);

    // Three columns of boxes; the bank accounts run under the second and third.
    auto* columns = new QGridLayout;
    columns->setHorizontalSpacing(6);
    columns->setVerticalSpacing(4);
    root->addLayout(columns, 1);
    auto* col1 = new QVBoxLayout;
    auto* col2 = new QVBoxLayout;
    auto* col3 = new QVBoxLayout;
    for (QVBoxLayout* c : {col1, col2, col3})
        c->setSpacing(4);
    // The first column spans both grid rows, so the bank box placed at row 1 across columns 1 and
    // 2 runs under the second and third columns only; row 0 takes all spare height.
    columns->addLayout(col1, 0, 0, 2, 1);
    columns->addLayout(col2, 0, 1);
    columns->addLayout(col3, 0, 2);
    columns->setColumnStretch(0, 11);
    columns->setColumnStretch(1, 9);
    columns->setColumnStretch(2, 10);
    columns->setRowStretch(0, 1);
    // Each box gets this factory, so every text it creates goes through text() and lands in
    // m_texts, where the connect loop and ShowRecord find it.
    const TDbTextFactory textOf = [this](const QString& name, QWidget* parent) { return text(name, parent); };

    auto* nazwa = new TUserNazwaBox(textOf, this);
    ImageAdres = nazwa->ImageAdres;
    PanelTeryt = nazwa->PanelTeryt;
    col1->addWidget(nazwa);
    auto* tel = new TUserTeleadresBox(textOf, this);
    ImageGg = tel->ImageGg;
    col1->addWidget(tel);
    auto* extra = new TUserDodatkoweBox(textOf, this);
    LabelInnaLokalizacja = extra->LabelInnaLokalizacja;
    LabelAdresKoresp = extra->LabelAdresKoresp;
    ImageLokalizacja = extra->ImageLokalizacja;
    ImageKoresp = extra->ImageKoresp;
    col1->addWidget(extra);
    col1->addStretch(1);

    auto* roz = new TUserRozliczeniaBox(textOf, this);
    LabelIndywidForma = roz->LabelIndywidForma;
    LabelFirma = roz->LabelFirma;
    LabelNaliczanie = roz->LabelNaliczanie;
    LabelWydruk = roz->LabelWydruk;
    col2->addWidget(roz);
    columns->addWidget(new TUserBankBox(textOf, this), 1, 1, 1, 2);
    auto* uwagi = new TUserUwagiBox(textOf, this);
    MemoUwagi = uwagi->MemoUwagi;
    col2->addWidget(uwagi, 1);

    col3->addWidget(new TUserZaleglosciBox(textOf, this));
    col3->addWidget(new TUserPasmoBox(textOf, this));
    GroupAutoryzacja = new TUserAutoryzacjaBox(textOf, this);
    col3->addWidget(GroupAutoryzacja);
    col3->addWidget(new TUserGrupyBox(textOf, this));
    auto* geo = new TUserGeolokalizacjaBox(textOf, this);
    ImageWspolrzedne = geo->ImageWspolrzedne;
    auto* uslugi = new TUserUslugiBox(textOf, this);
    PanelInt = uslugi->PanelInt;
    PanelTv = uslugi->PanelTv;
    PanelTel = uslugi->PanelTel;
    PanelRd = uslugi->PanelRd;
    ImageTauronBsa = uslugi->ImageTauronBsa;
    auto* geoUsl = new QHBoxLayout;
    geoUsl->setSpacing(6);
    geoUsl->addWidget(geo, 3);
    geoUsl->addWidget(uslugi, 2);
    col3->addLayout(geoUsl);
    col3->addStretch(1);

    // Double clicks on the TERYT panel (and its texts) and the TAURON marker.
    for (TDbText* t : PanelTeryt->findChildren<TDbText*>())
        t->installEventFilter(this);
    PanelTeryt->installEventFilter(this);
    ImageTauronBsa->installEventFilter(this);

    // ---- device grid in its resizable panel
    GripPanel1 = new TGripPanel(this);
    GripPanel1->setObjectName(QStringLiteral("GripPanel1"));
    GripPanel1->SetAlign(alBottom);
    GripPanel1->SetMinSize(60);
    auto* gl = new QVBoxLayout(GripPanel1);
    gl->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new TCardGrid(QStringLiteral("DBGrid1"), DeviceGridColumns(), GripPanel1);
    gl->addWidget(DBGrid1);
    root->addWidget(GripPanel1);
    // Three devices at first: the card fits a laptop's screen; the operator drags it taller.
    GripPanel1->SetSize(110);

    // Runs after every box is built, so all link texts already exist in m_texts. Each emits
    // LinkClicked with its own field name, and the icon buttons below emit the name of the field
    // they sit beside, except the coordinates button, which uses U_GEOLOK.
    for (TDbText* t : m_texts) {
        if (!t->IsLink()) continue;
        connect(t, &TDbText::Clicked, this, [this, t] { emit LinkClicked(t->Field()); });
    }
    connect(ImageAdres, &QToolButton::clicked, this,
            [this] { emit LinkClicked(QStringLiteral("vU_ADR_Adres")); });
    connect(ImageLokalizacja, &QToolButton::clicked, this,
            [this] { emit LinkClicked(QStringLiteral("vU_LOK_Adres2")); });
    connect(ImageKoresp, &QToolButton::clicked, this,
            [this] { emit LinkClicked(QStringLiteral("vU_KOR_Adres")); });
    connect(ImageGg, &QToolButton::clicked, this, [this] { emit LinkClicked(col::U_NRGG); });
    connect(ImageWspolrzedne, &QToolButton::clicked, this,
            [this] { emit LinkClicked(QStringLiteral("U_GEOLOK")); });
}

// Double clicks on the TAURON marker, on the TERYT panel or on any widget whose direct parent is
// that panel become signals and are consumed, so a TERYT text's own double-click handler is not
// reached. All other events go on to the base class.
bool TUserDanePodstawowe::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == ImageTauronBsa) {
            emit TauronDoubleClicked();
            return true;
        }
        if (o == PanelTeryt ||
            (qobject_cast<QWidget*>(o) && static_cast<QWidget*>(o)->parent() == PanelTeryt)) {
            emit TerytDoubleClicked();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TUserDanePodstawowe::ShowRecord(const TQuery* q)
{
    // Each registered text is refilled, and with no usable query every value and every non-fixed
    // hint becomes empty. Windows line ends become single breaks so multi-line values paint
    // through QLabel, and the three money columns are replaced by the card's currency format.
    for (TDbText* t : m_texts) {
        const TField* f = field(q, t->Field());
        QString v = f ? f->AsString() : QString();
        v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (f && isMoney(t->Field())) v = cardMoneyText(f->AsCurrency());
        t->setText(v);
        // A value cut by a narrow field is read whole in the hint; a link's hint
        // names its action, then the value.
        if (t->IsLink())
            t->setToolTip(v.isEmpty() ? t->LinkHint() : t->LinkHint() + QLatin1Char('\n') + v);
        else if (t->property("fixedHint").isNull())
            t->setToolTip(v);
    }
    // The remarks live in a memo rather than a TDbText, so the loop above does not reach them and
    // they are set separately.
    const TField* uwagi = field(q, col::U_UWAGI);
    MemoUwagi->setPlainText(uwagi ? uwagi->AsString() : QString());

    LabelNaliczanie->setText(AutoInvoicingText(intOf(q, col::U_AUTOMATYCZNEFAKTURY)));
    LabelWydruk->setText(SalesPrintText(intOf(q, col::U_RODZAJWYDRUKUFV), GlobalRodzajWydruku));
    LabelIndywidForma->setText(YesNoText(intOf(q, col::U_CZYINDYWTERMINPLATNOSCI)));
    const int innaLok = intOf(q, col::U_CZYINNALOKALIZACJA);
    LabelInnaLokalizacja->setText(YesNoText(innaLok));
    // The installation address turns red when the record's other-location flag is 1; otherwise it
    // takes this page's text colour, which also clears the red left by an earlier record.
    if (TDbText* lok = Text(QStringLiteral("vU_LOK_Adres2"))) {
        QPalette pal = lok->palette();
        pal.setColor(QPalette::WindowText,
                     innaLok == 1 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        lok->setPalette(pal);
    }
    LabelAdresKoresp->setText(YesNoText(intOf(q, col::U_CZYADRESDOKORESP)));
    GroupAutoryzacja->setTitle(AuthorizationCaption(intOf(q, col::U_CZYPOMINNADRUKIBOK)));
    const int firma = intOf(q, col::U_CZYFIRMA);
    LabelFirma->setText(CompanyKindText(firma));
    QPalette pf = LabelFirma->palette();
    // A company flag of 1 shows red, and any other value, including a missing one, shows grey.
    pf.setColor(QPalette::WindowText, firma == 1 ? QColor(Qt::red) : QColor(Qt::gray));
    LabelFirma->setPalette(pf);

    // The balance is green from 0 up and red below.
    if (TDbText* saldo = Text(col::U_SALDO)) {
        // A missing balance counts as not negative and stays green; only a value below a zero
        // Amount4 turns red.
        const TField* f = field(q, col::U_SALDO);
        QPalette ps = saldo->palette();
        ps.setColor(QPalette::WindowText,
                    !f || f->AsCurrency() >= Amount4() ? QColor(Qt::darkGreen) : QColor(Qt::red));
        saldo->setPalette(ps);
    }
}

void TUserDanePodstawowe::ShowServices(const TQuery* q)
{
    // A service panel is shown only when its column holds exactly 1, so an empty or missing record
    // hides all four.
    const std::pair<QLabel*, TDbColumn> panels[] = {{PanelRd, col::U_USL_RADIO},
                                                    {PanelTel, col::U_USL_TELEFON},
                                                    {PanelTv, col::U_USL_TV},
                                                    {PanelInt, col::U_USL_INTERNET}};
    for (const auto& [panel, name] : panels)
        panel->setVisible(intOf(q, name) == 1);
}
