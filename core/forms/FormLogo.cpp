/*
 * Builds and drives the start-up splash: a fixed 480 x 300 frameless window, masked to rounded
 * corners and alpha-blended, holding a painted logo, a fixed tagline, a step label, a thin gauge
 * and a bottom row with Label1 and the version. Begin shows the window and sets the gauge's
 * maximum. StepProgress and SetStepText update the step text, record it in the history and force a
 * repaint while visible, because start-up blocks the event loop between steps. The constructor
 * runs buildUi before it touches any label. The destructor clears the global FormLogo only when it
 * points at this instance, and every showEvent stamps SplashShownAt.
 */
#include "core/forms/FormLogo.h"

#include "core/Session.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QRegion>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

// The one splash instance, or nullptr; the destructor resets it only when it still points at the
// object being destroyed.
TFormLogo* FormLogo = nullptr;
// Set on every show, not only the first; it stays a null QDateTime until the splash has been shown
// once.
QDateTime SplashShownAt;

namespace {

constexpr int SplashWidth = 480;
constexpr int SplashHeight = 300;
constexpr int CornerSize = 28; // the rounded corners' ellipse, as the splash always had
// Applied in the constructor and again in every showEvent.
constexpr int SplashOpacity = 235;

// Renders the logo at the screen's device pixel ratio so it stays sharp: at ratio 2 a 440 x 110
// logo is an 880 x 220 pixel image that still lays out as 440 x 110. Without an application object
// the ratio is 1.
QPixmap drawLogo(int width, int height)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(width, height) * dpr);
    pm.setDevicePixelRatio(dpr);
    // The transparent fill keeps the area outside the 12-pixel rounded card see-through.
    pm.fill(Qt::transparent);

    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF r(0, 0, width, height);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0.0, QColor(0x1d, 0x4f, 0x8c));
    bg.setColorAt(1.0, QColor(0x2a, 0x9d, 0xc4));
    QPainterPath card;
    card.addRoundedRect(r, 12, 12);
    p.fillPath(card, bg);

    // Three arcs on the right: the link an operator sells.
    const QPointF centre(width - 58, height * 0.72);
    // Three concentric quarter arcs with radii 16, 30 and 44 and alpha 200, 150 and 100, so the
    // outer ones fade. Angles are in sixteenths of a degree: the arc starts at 45° and spans 90°,
    // so it covers the top quarter.
    for (int i = 0; i < 3; ++i) {
        const qreal rad = 16 + i * 14;
        QPen pen(QColor(255, 255, 255, 200 - i * 50), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(centre.x() - rad, centre.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A filled dot at the arcs' common centre.
    p.drawEllipse(centre, 5, 5);

    QFont big = p.font();
    // The text height is 42% of the logo height: 110 gives 46 pixels.
    big.setPixelSize(int(height * 0.42));
    big.setBold(true);
    p.setFont(big);
    const QFontMetricsF fm(big);
    const QString name = QStringLiteral("Orlix6");
    const QString ksef = QStringLiteral(" KSeF");
    // The cap height is centred vertically: for height 110 the baseline sits at 55 plus half the
    // cap height.
    const qreal baseline = height / 2.0 + fm.capHeight() / 2.0;
    p.setPen(Qt::white);
    p.drawText(QPointF(24, baseline), name);
    p.setPen(QColor(0xff, 0xd1, 0x66));
    // The second word starts where the first ends, measured with the same font, and is drawn in a
    // second colour.
    p.drawText(QPointF(24 + fm.horizontalAdvance(name), baseline), ksef);
    p.end();
    return pm;
}

// Creates a label as a child of parent with the given object name, point size, weight and text
// colour; the caller still has to add it to a layout.
QLabel* makeLabel(QWidget* parent, const QString& name, int pointSize, const QColor& colour,
                  bool bold = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

TFormLogo::TFormLogo(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormLogo"));
    setWindowTitle(QStringLiteral("Logo"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The child widgets must exist before the lines below set their texts.
    buildUi();

    QPainterPath rounded;
    // A radius of 14 (CornerSize / 2) matches the panel's 14-pixel border radius in the style
    // sheet; anything outside the polygon is neither drawn nor clickable.
    rounded.addRoundedRect(QRectF(0, 0, SplashWidth, SplashHeight), CornerSize / 2.0, CornerSize / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    SetAlphaBlendValue(SplashOpacity);
    SetAlphaBlend(true);

    WersjaProgramu->setText(ProgramVersion);
    FixedLine->setText(QStringLiteral("System obsługi operatora internetowego"));
    // The step label and Label1 start empty and are filled later by the caller.
    CzynnoscLabel->clear();
    Label1->clear();
}

TFormLogo::~TFormLogo()
{
    if (FormLogo == this) FormLogo = nullptr;
}

void TFormLogo::buildUi()
{
    // The same constants size the mask, so a change to them keeps the window and its mask in step.
    setFixedSize(SplashWidth, SplashHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("ThemedPanel1"));
    // The #ThemedPanel1 selector keeps the gradient and border on the panel alone instead of
    // cascading to its child labels.
    panel->setStyleSheet(QStringLiteral(
        "#ThemedPanel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e8eff7);"
        " border: 1px solid #b4c4d6; border-radius: 14px; }"
        "QProgressBar { border: none; background: #d6e0eb; border-radius: 3px; }"
        "QProgressBar::chunk { background: #2a6fb0; border-radius: 3px; }"));
    outer->addWidget(panel);

    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(20, 20, 20, 16);
    box->setSpacing(8);

    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The logo is 440 wide, which is the splash width minus the layout's 20-pixel left and right
    // margins.
    Image1->setPixmap(drawLogo(SplashWidth - 40, 110));
    Image1->setAlignment(Qt::AlignCenter);
    box->addWidget(Image1);

    FixedLine = makeLabel(panel, QStringLiteral("FixedLine"), 11, QColor(0x33, 0x44, 0x55));
    FixedLine->setAlignment(Qt::AlignCenter);
    box->addWidget(FixedLine);
    // The stretch pushes the step label, the gauge and the bottom row to the bottom, leaving the
    // logo and the tagline at the top.
    box->addStretch(1);

    CzynnoscLabel = makeLabel(panel, QStringLiteral("CzynnoscLabel"), 10, QColor(0x1d, 0x2b, 0x3a));
    box->addWidget(CzynnoscLabel);

    Gauge1 = new QProgressBar(panel);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(8);
    // The 0–100 range holds only until Begin or SetProgressMax sets the real number of steps.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    box->addWidget(Gauge1);

    auto* bottom = new QHBoxLayout;
    Label1 = makeLabel(panel, QStringLiteral("Label1"), 9, QColor(0xa0, 0x30, 0x30), true);
    WersjaProgramu = makeLabel(panel, QStringLiteral("WersjaProgramu"), 9, QColor(0x66, 0x77, 0x88));
    WersjaProgramu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Label1 takes all the spare width, so the version keeps its natural width at the right edge.
    bottom->addWidget(Label1, 1);
    bottom->addWidget(WersjaProgramu);
    box->addLayout(bottom);
}

void TFormLogo::SetStepText(const QString& text)
{
    CzynnoscLabel->setText(text);
    // Every text is recorded, duplicates included.
    m_history.append(text);
    // Start-up blocks the event loop between steps; paint now so the operator sees progress.
    if (isVisible()) {
        repaint();
        // Pending paint events are handled, but clicks and keys are not delivered during start-up.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Shows Label1 and the gauge, shows and paints the window, then sets the maximum while keeping the
// current value within it.
void TFormLogo::Begin(int steps)
{
    if (Label1) Label1->setVisible(true);
    if (Gauge1) Gauge1->setVisible(true);
    show();
    repaint();
    SetProgressMax(steps);
}

int TFormLogo::GetProgressMax() const
{
    return Gauge1->maximum();
}

void TFormLogo::SetProgressMax(int max)
{
    // A smaller maximum pulls the gauge back to it; QProgressBar alone would reset it.
    const int current = Progress();
    Gauge1->setRange(0, max);
    // For example, a value of 7 with a new maximum of 5 becomes 5; a negative maximum clamps the
    // value to 0.
    Gauge1->setValue(std::clamp(current, 0, std::max(max, 0)));
}

void TFormLogo::StepProgress(const QString& text)
{
    SetStepText(text);
    // The gauge stops at its maximum (QProgressBar ignores values out of range).
    Gauge1->setValue(std::min(Progress() + 1, Gauge1->maximum()));
    if (isVisible()) Gauge1->repaint();
}

int TFormLogo::Progress() const
{
    // A reset QProgressBar reports minimum() - 1; this turns that into the minimum, so counting
    // starts from 0.
    return std::max(Gauge1->value(), Gauge1->minimum());
}

void TFormLogo::showEvent(QShowEvent* e)
{
    SplashShownAt = QDateTime::currentDateTime();
    SetDropShadow(true);
    SetAlphaBlendValue(SplashOpacity);
    SetAlphaBlend(true);
    // The scale is relative to 96 dpi: 144 dpi gives 1.5.
    DpiScale = logicalDpiX() / 96.0;
    TFormEx::showEvent(e);
}
