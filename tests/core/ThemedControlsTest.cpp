// The UI kit's own controls: auto-sizing rules, the panel's padding, the grip
// panel dragged and folded with the mouse, and the size grips.
#include "core/forms/GripPanel.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedLabel.h"
#include "core/forms/ThemedPanel.h"
#include "core/forms/ThemedSeparator.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Img = TThemedSeparatorImage;

// Builds a mouse event at a position local to the widget, derives the screen position from the
// widget's placement at that moment, and delivers it with sendEvent, so the widget's handler has
// run before this returns.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Works the other way from sendMouse: the screen point is fixed and the local point is computed
// from the widget's placement when the event is sent, so a widget that moved after the press sees
// local coordinates that reflect its new place.
void sendAtGlobal(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses on From, moves by Delta and releases, as a drag with the left button.
// The screen positions are those of a real mouse even when the widget moves meanwhile.
void drag(QWidget* w, QPoint from, QPoint delta)
{
    // The screen point of the press is taken once, so both moves and the release are measured from
    // where the mouse really started, not from where the widget is after it moved.
    const QPoint g = w->mapToGlobal(from);
    sendAtGlobal(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    // Two moves, halfway (integer division, so (0,-80) gives (0,-40)) and then the full delta, so
    // the handler sees motion during the drag and not only at its end.
    sendAtGlobal(w, QEvent::MouseMove, g + delta / 2, Qt::NoButton, Qt::LeftButton);
    sendAtGlobal(w, QEvent::MouseMove, g + delta, Qt::NoButton, Qt::LeftButton);
    // The release reports the left button as the one released and no buttons still held.
    sendAtGlobal(w, QEvent::MouseButtonRelease, g + delta, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// Each row sizes from a base of 10x10: a toolbar separator with margin 2 and no alignment becomes
// 8 wide and keeps its height, aligned top it stays 10x10, a program-list separator with margin 1
// aligned bottom becomes 8 high, a simple vertical one with margin 0 becomes 2 high, and tpiNone
// leaves the base as it is.
TEST(ThemedSeparator, AutoSizeByImageMarginAndAlignment)
{
    const struct
    {
        Img image;
        int margin;
        TAlign align;
        QSize want;
    } cases[] = {
        {Img::tpiToolbarSeparator, 2, alNone, {8, 10}},     {Img::tpiStatusSeparator, 3, alLeft, {10, 10}},
        {Img::tpiToolbarSeparator, 2, alTop, {10, 10}}, // a top-aligned line keeps its width
        {Img::tpiToolbarVSeparator, 2, alNone, {10, 10}},   {Img::tpiProgListSeparator, 1, alBottom, {10, 8}},
        {Img::tpiPlacesListSeparator, 4, alLeft, {10, 10}}, // left-aligned keeps its height
        {Img::tpiSimpleHorizontal, 2, alTop, {6, 10}},      // whatever the alignment
        {Img::tpiSimpleVertical, 0, alLeft, {10, 2}},       {Img::tpiNone, 5, alNone, {10, 10}},
    };
    // The failure message names the image, margin and alignment, because the rows are not
    // otherwise told apart.
    for (const auto& c : cases)
        EXPECT_EQ(SeparatorAutoSize(c.image, c.margin, c.align, QSize(10, 10)), c.want)
            << int(c.image) << " margin " << c.margin << " align " << c.align;

    // A separator that is never shown already resizes as soon as auto-size is turned on, and again
    // on each margin change: going to margin 5 takes it from 8 to 14 wide.
    TThemedSeparator s;
    s.SetAutoSize(true);
    EXPECT_EQ(s.width(), 8);
    s.SetMargin(5);
    EXPECT_EQ(s.width(), 14);
}

// Traced from the rows: glyph left with text 40x13, glyph 16x16, base 10x6 and spacing 4 gives
// width 10+40+16+4=70 and height 6+max(13,16)=22, and margin 2 adds 2 more (72). Glyph above gives
// width 10+max(40,16)=50 and height 6+13+16+4+2=41. With only text or only a glyph the spacing is
// left out (50x19, 26x23). An empty button is the base plus the inflates (13x8).
TEST(ButtonAutoSize, RuleForTextGlyphMarginAndSpacing)
{
    const struct
    {
        const char* name;
        QSize text, glyph, base;
        int inflateW, inflateH;
        TButtonLayout layout;
        int margin, spacing;
        QSize want;
    } cases[] = {
        {"empty non-flat", {0, 0}, {0, 0}, {10, 6}, 3, 2, blGlyphLeft, -1, 4, {13, 8}},
        {"empty flat", {0, 0}, {0, 0}, {8, 4}, 0, 0, blGlyphLeft, -1, 4, {8, 4}},
        {"text and glyph beside", {40, 13}, {16, 16}, {10, 6}, 0, 0, blGlyphLeft, -1, 4, {70, 22}},
        {"glyph right with margin", {40, 13}, {16, 16}, {10, 6}, 0, 0, blGlyphRight, 2, 4, {72, 22}},
        {"glyph above", {40, 13}, {16, 16}, {10, 6}, 0, 0, blGlyphTop, 2, 4, {50, 41}},
        {"no margin no spacing", {40, 13}, {16, 16}, {10, 6}, 0, 0, blGlyphBottom, -1, -1, {50, 35}},
        {"text only: no spacing", {40, 13}, {0, 0}, {10, 6}, 0, 0, blGlyphLeft, -1, 4, {50, 19}},
        {"glyph only: no spacing", {0, 0}, {16, 16}, {10, 6}, 0, 0, blGlyphTop, 1, 4, {26, 23}},
    };
    for (const auto& c : cases) {
        // The rule is a free function on a plain measure, so it is tested here with no widget at
        // all.
        TButtonMeasure m;
        m.Text = c.text;
        m.Glyph = c.glyph;
        m.Base = c.base;
        m.InflateWidth = c.inflateW;
        m.InflateHeight = c.inflateH;
        m.Layout = c.layout;
        m.Margin = c.margin;
        m.Spacing = c.spacing;
        EXPECT_EQ(ButtonAutoSize(m), c.want) << c.name;
    }
}

// An empty auto-sized button drops its 50x30 straight away and takes 14x9; turning it flat with
// the same inflates makes it 2 smaller on each side, 12x7.
TEST(SpeedButtonEx, AutoSizedEmptyButtonAndAlignedHeightOnly)
{
    TSpeedButtonEx b;
    b.resize(50, 30);
    b.SetAutoSizeInflateWidth(4);
    b.SetAutoSizeInflateHeight(3);
    b.SetAutoSize(true);
    EXPECT_EQ(b.size(), QSize(14, 9));
    b.SetFlat(true);
    EXPECT_EQ(b.size(), QSize(12, 7));

    // Top-aligned: only the height follows the rule.
    TSpeedButtonEx top;
    top.resize(50, 30);
    // Aligned top, auto-size sets only the height, so the width stays 50 and a width inflate of 20
    // changes nothing, while a height inflate of 2 takes the height from 6 to 8. The button is not
    // moved.
    top.SetAlign(alTop);
    top.SetAutoSize(true);
    EXPECT_EQ(top.size(), QSize(50, 6));
    top.SetAutoSizeInflateWidth(20);
    top.SetAutoSizeInflateHeight(2);
    EXPECT_EQ(top.size(), QSize(50, 8));
    EXPECT_EQ(top.pos(), QPoint(0, 0));
}

TEST(BitBtnEx, MarginAndSpacingOfMinusOneAddNothing)
{
    TBitBtnEx b(QStringLiteral("OK"));
    QPixmap strip(32, 16);
    strip.fill(Qt::red);
    // The 32-pixel strip holds 2 glyphs, so each glyph counts as 16 wide in the expected sizes.
    b.SetGlyph(strip, 2);
    b.SetMargin(-1);
    b.SetSpacing(-1);
    b.SetAutoSize(true);
    // Expected sizes are worked out from the button's own font, so the check holds whatever font
    // the platform supplies.
    const QFontMetrics fm(b.font());
    EXPECT_EQ(b.size(),
              QSize(10 + fm.horizontalAdvance(QStringLiteral("OK")) + 16, 6 + std::max(16, fm.height())));
    b.SetSpacing(4);
    EXPECT_EQ(b.width(), 10 + fm.horizontalAdvance(QStringLiteral("OK")) + 16 + 4);
}

TEST(CheckBoxEx, AutoSizeMeasuresCaptionWithTwoDots)
{
    TCheckBoxEx c(QStringLiteral("Aktywny"));
    c.SetAutoSize(true);
    const QFontMetrics fm(c.font());
    const int glyph = c.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &c);
    // The caption is measured with two dots appended, plus 6 and the style's indicator width for
    // the check box.
    EXPECT_EQ(c.width(), 6 + fm.horizontalAdvance(QStringLiteral("Aktywny..")) + glyph);
    const int before = c.width();
    // Changing the caption re-measures at once; the longer text makes the box wider.
    c.SetCaption(QStringLiteral("Aktywny dłużej"));
    EXPECT_GT(c.width(), before);
}

TEST(ThemedLabel, CaptionAlwaysBecomesTheHint)
{
    // Setting a caption turns on ShowHint and makes the caption the hint, even with AutoHint and
    // ShowHint both switched off beforehand; turning AutoHint back on then replaces a hint set by
    // hand with the caption.
    TThemedLabel l;
    l.SetAutoHint(false);
    l.SetShowHint(false);
    l.SetCaption(QStringLiteral("Adres instalacji"));
    EXPECT_TRUE(l.ShowHint());
    EXPECT_EQ(l.Hint(), QStringLiteral("Adres instalacji"));

    l.SetHint(QStringLiteral("inny"));
    l.SetAutoHint(true);
    EXPECT_EQ(l.Hint(), QStringLiteral("Adres instalacji"));

    // At 40 pixels the end ellipsis shortens the text and ends it with the single ellipsis
    // character; with tleNone the full caption is returned even though it is wider than 40.
    l.SetEllipsis(tleEnd);
    const QString shown = l.DisplayText(40);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    l.SetEllipsis(tleNone);
    EXPECT_EQ(l.DisplayText(40), QStringLiteral("Adres instalacji"));
    // A single ampersand is dropped as a mnemonic marker and a doubled one shows as a literal
    // ampersand.
    l.SetCaption(QStringLiteral("&Plik && folder"));
    EXPECT_EQ(l.DisplayText(400), QStringLiteral("Plik & folder"));

    EXPECT_STREQ(TThemedLabel::ThemeClassOf(tlsGroupBox), "GROUPBOX");
    // Styles that have no theme details throw std::logic_error, and the test pins its exact
    // message; FAIL runs only if nothing is thrown.
    try {
        TThemedLabel::ThemeClassOf(tlsNone);
        FAIL() << "no error for a style without theme details";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "TThemedLabel.GetThemeDetails() >> unknown ThemedLabelStyle!");
    }
}

TEST(ThemedPanel, PaddingPlacesChildrenAndScalesWithTheForm)
{
    TThemedPanel p;
    p.resize(200, 100);
    auto* layout = new QVBoxLayout(&p);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QLabel(QStringLiteral("x"), &p);
    layout->addWidget(child);
    int changes = 0;
    // The panel's own handler is copied before being replaced and then called from the new one, so
    // whatever the panel hooked there still runs while the test counts calls.
    const auto keep = p.Padding().OnChange;
    p.Padding().OnChange = [&] {
        ++changes;
        keep();
    };
    p.Padding().SetLeft(5);
    p.Padding().SetLeft(5);     // no change, no call
    p.Padding().SetValue(4, 9); // no such side
    // One call in all: setting a value it already has and setting an index that is no side both
    // leave OnChange uncalled.
    EXPECT_EQ(changes, 1);
    // The panel is shown and the layout activated so the child has real geometry before its
    // position is checked.
    p.show();
    layout->activate();
    EXPECT_EQ(child->x(), 5);
    EXPECT_EQ(child->y(), 0);

    // Scaling by 2/1 doubles the left padding from 5 to 10, and the child follows it.
    p.ScaleBy(2, 1);
    layout->activate();
    EXPECT_EQ(p.Padding().Left(), 10);
    EXPECT_EQ(child->x(), 10);

    // The bevels take room too.
    p.SetBevelOuter(bvRaised);
    p.SetBorderWidth(2);
    layout->activate();
    // The raised outer bevel with border width 2 takes 3 pixels on each side here, so the child
    // starts at 10+3 across and 0+3 down.
    EXPECT_EQ(child->geometry().topLeft(), QPoint(13, 3));

    // Assign copies the padding values into a separate object, which then reads the scaled 10.
    TThemedPanelPadding copy;
    copy.Assign(p.Padding());
    EXPECT_EQ(copy.Left(), 10);
}

TEST(ThemedPanel, MulDivRoundsHalfAwayFromZero)
{
    const struct
    {
        int a, b, c, want;
    } cases[] = {{5, 3, 2, 8},      {-5, 3, 2, -8}, {7, 96, 96, 7},
                 {10, 120, 96, 13}, {1, 1, 0, -1},  {3, 1, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// A 400x300 parent with no margins or spacing stacks the top-aligned grip panel, holding a label
// of minimum 50x30, above a client that keeps at least 40 and takes all spare height.
class GripPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(400, 300);
        m_layout = new QVBoxLayout(&m_parent);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_grip = new TGripPanel(&m_parent);
        m_grip->SetAlign(alTop);
        auto* inner = new QVBoxLayout(m_grip);
        inner->setContentsMargins(0, 0, 0, 0);
        m_inside = new QLabel(QStringLiteral("inside"), m_grip);
        m_inside->setMinimumSize(50, 30);
        inner->addWidget(m_inside);
        m_client = new QWidget(&m_parent);
        m_client->setMinimumHeight(40);
        m_client->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_layout->addWidget(m_grip);
        m_layout->addWidget(m_client, 1);
        // Each size reported after a sizing is appended, so a test can check how many reports
        // there were and their values.
        m_grip->OnAfterSizing = [this](TGripPanel*, int size) { m_sizings.push_back(size); };
        // The parent is shown before the size is set, because a hidden parent takes sizes
        // unchecked (see DragStopsAtWhatTheParentLeaves).
        m_parent.show();
        m_grip->SetSize(120);
        m_layout->activate();
        // Any report from setting up is dropped, so each test sees only its own sizings.
        m_sizings.clear();
    }
    // The middle of the grip strip, where a press starts a drag.
    QPoint strip() const { return m_grip->GripRect().center(); }

    QWidget m_parent;
    QVBoxLayout* m_layout = nullptr;
    TGripPanel* m_grip = nullptr;
    QLabel* m_inside = nullptr;
    QWidget* m_client = nullptr;
    std::vector<int> m_sizings;
};

TEST_F(GripPanelTest, DragBelowMinimumFoldsAndDoubleClickReopens)
{
    ASSERT_EQ(m_grip->Size(), 120);
    // Top-aligned, the strip is the bottom 7 pixels of the 120-high panel, so it starts at
    // 120-7=113.
    EXPECT_EQ(m_grip->GripRect(), QRect(0, 113, 400, 7));
    drag(m_grip, strip(), QPoint(0, -80)); // to 40: less than 50 + 7
    // Folded, the panel keeps only its 7-pixel strip; one report comes at the end of the drag, not
    // one per move.
    EXPECT_EQ(m_grip->Size(), 7);
    EXPECT_TRUE(m_grip->Collapsed());
    EXPECT_EQ(m_sizings, std::vector<int>{7});
    // The size before folding is kept so the panel can reopen at it.
    EXPECT_EQ(m_grip->RestoreSize(), 120);
    // Folded, the children hold no minimum...
    EXPECT_EQ(m_inside->minimumSize(), QSize(0, 0));

    // A double click on the strip toggles: folded, it reopens at the remembered 120 and reports
    // it.
    sendMouse(m_grip, QEvent::MouseButtonDblClick, strip(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_grip->Size(), 120);
    EXPECT_EQ(m_sizings, (std::vector<int>{7, 120}));
    // ...and get it back on opening.
    EXPECT_EQ(m_inside->minimumSize(), QSize(50, 30));

    sendMouse(m_grip, QEvent::MouseButtonDblClick, strip(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_grip->Size(), 7);
}

TEST_F(GripPanelTest, ReopensAtLeastAboveTheMinimum)
{
    // At 60 the panel is still above 50 + 7, so Collapse and Expand move between 7 and 60.
    m_grip->SetSize(60);
    m_layout->activate();
    m_grip->Collapse();
    EXPECT_EQ(m_grip->Size(), 7);
    m_grip->Expand();
    EXPECT_EQ(m_grip->Size(), 60);

    // A panel that a larger minimum folds opens at GripSize + MinSize + 1 at least.
    m_grip->SetMinSize(70); // 60 < 77: already counts as folded
    EXPECT_TRUE(m_grip->Collapsed());
    m_grip->Expand();
    // The reopened size is 7 + 70 + 1 = 78, since the remembered 60 would fold it again.
    EXPECT_EQ(m_grip->Size(), 78);
}

TEST_F(GripPanelTest, DragStopsAtWhatTheParentLeaves)
{
    // 300 high, the client keeps its 40: the panel may take 260.
    EXPECT_EQ(m_grip->LargestSize(), 260);
    // A drag far past the limit stops at 260, and that becomes the remembered size.
    drag(m_grip, strip(), QPoint(0, 500));
    EXPECT_EQ(m_grip->Size(), 260);
    m_layout->activate();
    EXPECT_EQ(m_client->height(), 40);
    EXPECT_EQ(m_sizings, std::vector<int>{260});
    EXPECT_EQ(m_grip->RestoreSize(), 260);

    m_grip->SetMaxSize(150);
    m_grip->SetSize(400);
    // SetSize is capped by the maximum size as well.
    EXPECT_EQ(m_grip->Size(), 150);

    // While the parent is not on screen (the form being built) the size is taken as given.
    m_parent.hide();
    m_grip->SetSize(400);
    // Hidden, 400 is kept even though it is above both the 150 maximum and the 260 the parent
    // leaves.
    EXPECT_EQ(m_grip->Size(), 400);
}

TEST_F(GripPanelTest, ClickWithoutMovementChangesNothing)
{
    // A press and release in the strip with no move in between reports no sizing.
    sendMouse(m_grip, QEvent::MouseButtonPress, strip(), Qt::LeftButton, Qt::LeftButton);
    sendMouse(m_grip, QEvent::MouseButtonRelease, strip(), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(m_sizings.empty());
    // A press outside the strip starts no drag.
    sendMouse(m_grip, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(m_grip->Sizing());
    sendMouse(m_grip, QEvent::MouseMove, QPoint(10, 90), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_grip, QEvent::MouseButtonRelease, QPoint(10, 90), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_grip->Size(), 120);
    EXPECT_TRUE(m_sizings.empty());
}

TEST_F(GripPanelTest, BottomAlignedStripIsOnTopAndGrowsUpwards)
{
    // Removing and re-adding the panel puts it after the client, at the bottom of the parent.
    m_layout->removeWidget(m_grip);
    m_layout->addWidget(m_grip);
    m_grip->SetAlign(alBottom);
    m_layout->activate();
    // Bottom-aligned, the strip is the top 7 pixels of the panel.
    EXPECT_EQ(m_grip->GripRect(), QRect(0, 0, 400, 7));
    drag(m_grip, strip(), QPoint(0, -30));
    // Dragging up by 30 grows it from 120 to 150, because the strip is on the panel's upper edge.
    EXPECT_EQ(m_grip->Size(), 150);
    m_layout->activate();
    EXPECT_EQ(m_grip->geometry().bottom(), 299); // the bottom edge stays
}

TEST(SizeGrips, FrameGripMovesToItsFormAndResizesIt)
{
    QWidget form;
    form.resize(300, 200);
    auto* panel = new TThemedPanel(&form);
    panel->setGeometry(10, 10, 100, 100);
    auto* grip = new TFrameSizeGrip(panel);
    // The frame grip is given the panel but places itself on the panel's top-level form.
    EXPECT_EQ(grip->parentWidget(), &form);
    form.show();
    // It sits in the form's bottom-right corner as a 14x14 square; an offset of 3 moves it 3
    // further in on both axes.
    EXPECT_EQ(grip->geometry(), QRect(300 - 14, 200 - 14, 14, 14));
    grip->SetOffset(3);
    EXPECT_EQ(grip->pos(), QPoint(300 - 17, 200 - 17));

    // The grip moves while the form grows, which is why drag sends fixed screen positions: the
    // form grows by exactly the delta, 300x200 to 340x225, and the grip follows to the new corner.
    drag(grip, QPoint(10, 10), QPoint(40, 25));
    EXPECT_EQ(form.size(), QSize(340, 225));
    EXPECT_EQ(grip->pos(), QPoint(340 - 17, 225 - 17));

    form.setMinimumSize(250, 150);
    // A shrink of 300 on each axis stops at the form's minimum size.
    drag(grip, QPoint(10, 10), QPoint(-300, -300));
    EXPECT_EQ(form.size(), QSize(250, 150));
}

TEST(SizeGrips, PanelGripKeepsToThePanelAndItsLimits)
{
    QWidget form;
    auto* panel = new TThemedPanel(&form);
    panel->setGeometry(0, 0, 120, 80);
    panel->SetBevelOuter(bvRaised);
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(2);
    auto* label = new QLabel(panel);
    auto* grip = new TPanelSizeGrip(label);
    // The panel grip is given a label but places itself on the label's panel.
    EXPECT_EQ(grip->parentWidget(), panel);
    form.show();
    EXPECT_EQ(grip->pos(), QPoint(120 - 14 - 4, 80 - 14 - 4)); // inner bevel, border, outer bevel
    grip->SetOffsetMode(omFrame);
    // In frame mode the grip ignores bevels and border and sits at 120-14 and 80-14.
    EXPECT_EQ(grip->pos(), QPoint(106, 66));

    panel->setMaximumSize(150, 90);
    // Growth stops at the panel's maximum size.
    drag(grip, QPoint(5, 5), QPoint(100, 100));
    EXPECT_EQ(panel->size(), QSize(150, 90));
}

TEST(SizeGrips, PanelGripOffsetByMode)
{
    const struct
    {
        TOffsetMode mode;
        TBevelCut inner, outer;
        int want;
    } cases[] = {{omInside, bvLowered, bvRaised, 2 + 3 + 2},
                 {omBorderAndBevel, bvLowered, bvRaised, 2 + 3},
                 {omBevel, bvLowered, bvRaised, 2},
                 {omFrame, bvLowered, bvRaised, 0},
                 {omInside, bvNone, bvNone, 3},
                 {omBevel, bvNone, bvRaised, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelGripOffset(c.mode, c.inner, c.outer, 2, 3), c.want) << c.mode;
}
