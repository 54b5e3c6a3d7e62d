/*
 * Checks the drop shadow drawn around a frameless window, first as bare pixels and then as a live
 * window that follows its owner. The pixel tests call the renderer directly (make_argb_color,
 * create_round_rect_path, render_shadow_image, shadow_band_region) with ShadowStyle values from
 * style(), and read single pixels against per-outline opacities that rise by a fixed step from the
 * outer edge inwards. The window tests give a real frameless QWidget a shadow through
 * set_window_shadow, then track the shadow's geometry, visibility, image and mask through moves,
 * state changes, removal and forced compositing support. Both halves share the globals
 * g_shadow_depth, g_shadow_round_corners and g_shadow_corner_radius, which set_window_shadow
 * overwrites and SetUp puts back.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "shell/gui/shadow_renderer.h"
#include "shell/gui/window_shadow.h"

namespace {

// Reads the 32-bit word straight from the scan line, so tests compare the premultiplied value
// exactly as the renderer stored it; nothing checks bounds, so x and y must lie inside the image.
QRgb raw(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }
int alpha_at(const QImage& image, int x, int y) { return qAlpha(raw(image, x, y)); }

// The defaults (black, square corners, radius 5) match what WindowShadowTest::SetUp puts in the
// globals, so a pixel test and a window test with the same size and depth expect the same pixels.
ShadowStyle style(int size, int depth, std::uint32_t colour = 0, int round = 0, int radius = 5) {
    ShadowStyle s;
    s.size = size;
    s.depth = depth;
    s.colour = colour;
    s.round_corners = round;
    s.corner_radius = radius;
    return s;
}

// ---- pixels ----

TEST(ShadowPixels, MakeArgbColorReordersAndKeepsLowAlphaBits) {
    // Each case maps a low-byte-red colour and an alpha to ARGB. The bytes swap ends: 0x00123456
    // becomes 0x..563412. Only the alpha's low 8 bits survive: 48 gives 0x30, 256 gives 0x00, -16
    // gives 0xF0 and 300 gives 0x2C.
    struct Case { std::uint32_t colorref; int alpha; std::uint32_t argb; };
    const Case cases[] = {{0x00000000, 16, 0x10000000u}, {0x000000FF, 48, 0x30FF0000u}, {0x00FF0000, 16, 0x100000FFu},
                          {0x00123456, 256, 0x00563412u}, {0x00000000, -16, 0xF0000000u}, {0x00000000, 300, 0x2C000000u}};
    for (const auto& c : cases) EXPECT_EQ(make_argb_color(c.colorref, c.alpha), c.argb) << std::hex << c.colorref << " " << c.alpha;
}

TEST(ShadowPixels, RoundRectPathShapes) {
    // A radius of 0 or below gives four straight segments, so the corners stay sharp.
    for (int radius : {0, -1}) {
        const auto path = create_round_rect_path(2, 3, 10, 6, radius);
        ASSERT_EQ(path.segments.size(), 4u);
        for (const auto& s : path.segments) EXPECT_FALSE(s.arc);
        EXPECT_DOUBLE_EQ(path.distance_to(2, 3), 0.0);    // a sharp corner
        EXPECT_DOUBLE_EQ(path.distance_to(12, 9), 0.0);
        // The rectangle spans y 3 to 9, so y 6 lies 3 from both the top and the bottom edge.
        EXPECT_DOUBLE_EQ(path.distance_to(7, 6), 3.0);    // the middle, 3 from top and bottom
    }
    const auto round = create_round_rect_path(0, 0, 20, 10, 4);
    EXPECT_NEAR(round.distance_to(0, 4), 0.0, 1e-9);        // where the top-left arc meets the left edge
    EXPECT_NEAR(round.distance_to(4, 0), 0.0, 1e-9);
    // The arc's centre is (4,4), so the corner (0,0) sits sqrt(32) from the centre and sqrt(32)-4
    // from the arc itself.
    EXPECT_NEAR(round.distance_to(0, 0), std::sqrt(32.0) - 4, 1e-9);  // the cut-off corner
    EXPECT_NEAR(round.distance_to(20, 10), std::sqrt(32.0) - 4, 1e-9);
    EXPECT_NEAR(round.distance_to(10, 0), 0.0, 1e-9);
    // Radius 150 on a 400-square comes out as an arc of radius 100: the radius is clamped, not
    // passed through.
    const auto clamped = create_round_rect_path(0, 0, 400, 400, 150);
    ASSERT_TRUE(clamped.segments[0].arc);
    EXPECT_DOUBLE_EQ(clamped.segments[0].r, 100.0);
}

// The defaults around a 1055 x 586 owner.
TEST(ShadowPixels, DefaultShadowOfMainWindowSize) {
    // 1061 x 592 is the 1055 x 586 owner grown by 3 on every side. Depth 50 over 3 outlines gives
    // an integer step of 16, so the rows from the outside in carry 16, 32 and 48, and row 3 is the
    // owner area, which stays 0.
    const QImage image = render_shadow_image(1061, 592, style(3, 50));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const int expect[] = {16, 32, 48, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw(image, 530, i), qRgba(0, 0, 0, expect[i])) << "row " << i;
        EXPECT_EQ(alpha_at(image, 530, 591 - i), expect[i]) << "bottom row " << i;
        EXPECT_EQ(alpha_at(image, i, 296), expect[i]) << "column " << i;
        EXPECT_EQ(alpha_at(image, 1060 - i, 296), expect[i]) << "right column " << i;
    }
    // Each outline's straight runs, away from its arcs, carry exactly its own opacity.
    int wrong = 0;
    // Ring i lies at offset i-1 from each edge. The loops start at i+4 and stop 5 short of the far
    // edge to skip the radius-4 arcs at the corners, where coverage is partial.
    for (int i = 1; i <= 3; ++i) {
        for (int y = i + 4; y <= 592 - i - 5; ++y) wrong += (alpha_at(image, i - 1, y) != 16 * i) + (alpha_at(image, 1061 - i, y) != 16 * i);
        for (int x = i + 4; x <= 1061 - i - 5; ++x) wrong += (alpha_at(image, x, i - 1) != 16 * i) + (alpha_at(image, x, 592 - i) != 16 * i);
    }
    EXPECT_EQ(wrong, 0);
    // The owner area runs from 3 to 3+1055-1 = 1057 across and from 3 to 3+586-1 = 588 down; no
    // pixel there may be painted at all.
    int painted_inside = 0;
    for (int y = 3; y <= 588; ++y)
        for (int x = 3; x <= 1057; ++x) painted_inside += raw(image, x, y) != 0;
    EXPECT_EQ(painted_inside, 0);
    EXPECT_EQ(alpha_at(image, 0, 0), 0);  // outside the radius-4 arc
    // Only the outermost arc grazes (1,1), so its alpha falls strictly between 0 and that ring's
    // 16.
    const int corner = alpha_at(image, 1, 1);  // grazed by the outermost arc only
    EXPECT_GT(corner, 0);
    EXPECT_LT(corner, 16);
    // The four corners mirror each other.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(raw(image, x, y), raw(image, 1060 - x, y)) << x << "," << y;
            EXPECT_EQ(raw(image, x, y), raw(image, x, 591 - y)) << x << "," << y;
        }
}

// The step is depth divided by size. Above size 8 the depth becomes 150: size 9 gives 150/9 = 16
// and size 10 gives 15. Depth 300 gives steps of 100, and ring 3's 300 keeps only its low byte,
// 44.
TEST(ShadowPixels, OutlineOpacitiesFollowSizeAndDepth) {
    struct Case { int size; int depth; std::vector<int> alphas; };
    const Case cases[] = {
        {3, 50, {16, 32, 48}},
        {4, 50, {12, 24, 36, 48}},
        {8, 50, {6, 12, 18, 24, 30, 36, 42, 48}},
        {9, 50, {16, 32, 48, 64, 80, 96, 112, 128, 144}},            // depth forced to 150
        {10, 50, {15, 30, 45, 60, 75, 90, 105, 120, 135, 150}},
        {3, 255, {85, 170, 255}},
        {3, 300, {100, 200, 44}},                                     // 300 keeps its low 8 bits
        {3, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const QImage image = render_shadow_image(80, 60, style(c.size, c.depth));
        // Ring i+1 is row i, counted from the top; row size is the first row of the owner area and
        // must be empty.
        for (int i = 0; i < c.size; ++i) EXPECT_EQ(alpha_at(image, 40, i), c.alphas[i]) << c.size << "/" << c.depth << " ring " << i + 1;
        EXPECT_EQ(alpha_at(image, 40, c.size), 0) << c.size << "/" << c.depth;
    }
}

// The colour is premultiplied by alpha: red at alpha 16 is stored as (16,0,0,16), and white at
// depth 255 (step 85) as 85 in every channel.
TEST(ShadowPixels, ColourIsPremultiplied) {
    QImage red = render_shadow_image(60, 40, style(3, 50, 0x000000FF));
    EXPECT_EQ(raw(red, 30, 0), qRgba(16, 0, 0, 16));
    EXPECT_EQ(raw(red, 30, 2), qRgba(48, 0, 0, 48));
    QImage white = render_shadow_image(60, 40, style(3, 255, 0x00FFFFFF));
    EXPECT_EQ(raw(white, 30, 0), qRgba(85, 85, 85, 85));
}

// The round flag and radius change only the excluded owner area, never the outlines, which always
// keep radius 4.
TEST(ShadowPixels, RoundCornersOnlyShapeTheOwnerArea) {
    const QImage square = render_shadow_image(60, 40, style(3, 50, 0, 0, 5));
    const QImage round5 = render_shadow_image(60, 40, style(3, 50, 0, 1, 5));
    const QImage round20 = render_shadow_image(60, 40, style(3, 50, 0, 1, 20));
    // Square: the owner area starts at (3,3) and is never painted.
    EXPECT_EQ(alpha_at(square, 3, 3), 0);
    EXPECT_EQ(alpha_at(square, 56, 36), 0);
    // Round: the corner pixel is outside the owner area and the innermost arc reaches it.
    EXPECT_GT(alpha_at(round5, 3, 3), 0);
    EXPECT_GT(alpha_at(round5, 56, 36), 0);
    EXPECT_EQ(alpha_at(round5, 5, 3), 0);
    EXPECT_EQ(alpha_at(round5, 4, 4), 0);
    // A round flag other than 1 means square.
    EXPECT_EQ(render_shadow_image(60, 40, style(3, 50, 0, 2, 5)), square);
    // The outlines keep radius 4 whatever the corner setting: the band is the same.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(raw(round5, x, y), raw(square, x, y));
            EXPECT_EQ(raw(round20, x, y), raw(square, x, y));
        }
    // The band region follows the same owner area.
    EXPECT_FALSE(shadow_band_region(60, 40, style(3, 50, 0, 0, 5)).contains(QPoint(3, 3)));
    EXPECT_TRUE(shadow_band_region(60, 40, style(3, 50, 0, 1, 5)).contains(QPoint(3, 3)));
    EXPECT_TRUE(shadow_band_region(60, 40, style(3, 50, 0, 1, 20)).contains(QPoint(4, 4)));
    // Even with radius 20 the band never reaches the middle of the owner area.
    EXPECT_FALSE(shadow_band_region(60, 40, style(3, 50, 0, 1, 20)).contains(QPoint(30, 20)));
}

TEST(ShadowPixels, BandRegionExcludesTheOwnerRect) {
    const QRegion band = shadow_band_region(1061, 592, style(3, 50));
    // The band is the whole image minus the owner rectangle, so its rectangles' areas must add up
    // to exactly 1061*592 - 1055*586.
    EXPECT_FALSE(band.intersects(QRect(3, 3, 1055, 586)));
    EXPECT_TRUE(band.contains(QRect(0, 0, 1061, 3)));
    EXPECT_TRUE(band.contains(QRect(1058, 0, 3, 592)));
    long long area = 0;
    for (const QRect& r : band) area += static_cast<long long>(r.width()) * r.height();
    EXPECT_EQ(area, 1061LL * 592 - 1055LL * 586);
}

TEST(ShadowPixels, OddSizesGiveNoImageOrStayInBounds) {
    // A zero or negative side, or these very large sizes, yield a null image rather than an
    // allocation attempt.
    EXPECT_TRUE(render_shadow_image(0, 10, style(3, 50)).isNull());
    EXPECT_TRUE(render_shadow_image(10, -5, style(3, 50)).isNull());
    EXPECT_TRUE(render_shadow_image(40000, 10, style(3, 50)).isNull());
    EXPECT_TRUE(render_shadow_image(20000, 20000, style(3, 50)).isNull());
    // A band wider than half the image: the outlines that fit, no owner area.
    const QImage narrow = render_shadow_image(10, 12, style(50, 50));
    ASSERT_FALSE(narrow.isNull());
    EXPECT_EQ(alpha_at(narrow, 5, 0), 3);  // depth forced to 150, step 150/50
    // Size 0 draws no outline at all.
    const QImage none = render_shadow_image(10, 12, style(0, 50));
    EXPECT_EQ(alpha_at(none, 5, 0), 0);
}

// ---- the shadow window ----

class WindowShadowTest : public ::testing::Test {
protected:
    // Each test starts from the default globals, because set_window_shadow writes them and several
    // tests read them back.
    void SetUp() override {
        g_shadow_depth = 50;
        g_shadow_round_corners = 0;
        g_shadow_corner_radius = 5;
        owner = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        owner->setGeometry(100, 80, 1055, 586);
        owner->show();
    }
    // Clears any forced compositing answer so it cannot leak into later tests.
    void TearDown() override { set_shadow_windows_supported(std::nullopt); }

    // Where the shadow must sit: the owner's current geometry grown by s on each side, e.g.
    // (100,80,1055,586) with s = 3 gives (97,77,1061,592).
    QRect grown(int s = 3) const { return owner->geometry().adjusted(-s, -s, s, s); }
    // Counts the owner's direct children with this object name, which shows that a second call
    // attaches no second follower.
    int followers() const {
        return owner->findChildren<QObject*>(QStringLiteral("Nivra.WndShadow.Proc"), Qt::FindDirectChildrenOnly).size();
    }

    std::unique_ptr<QWidget> owner;
};

// A call with no options uses black, size 3 and depth 50 around the SetUp owner.
TEST_F(WindowShadowTest, DefaultsAroundTheOwner) {
    ASSERT_TRUE(set_window_shadow(owner.get()));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(get_or_create_shadow_window(owner.get()), shadow);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), QRect(97, 77, 1061, 592));
    EXPECT_EQ(shadow->colour(), 0u);
    EXPECT_EQ(shadow->shadow_size(), 3);
    EXPECT_TRUE(shadow->isWindow());
    EXPECT_TRUE(shadow->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(shadow->image().size(), QSize(1061, 592));
    // Row 2 is the innermost ring, which carries the full 3 * 16 = 48.
    EXPECT_EQ(alpha_at(shadow->image(), 530, 2), 48);
    // Never over the owner.
    EXPECT_FALSE(shadow->mask().intersects(QRect(3, 3, 1055, 586)));
    EXPECT_TRUE(shadow->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(window_shadow_follows(owner.get()));
    EXPECT_EQ(g_shadow_depth, 50);
    EXPECT_EQ(g_shadow_round_corners, 0);
    EXPECT_EQ(g_shadow_corner_radius, 5);
}

TEST_F(WindowShadowTest, FollowsMoveResizeHideShowAndStates) {
    ASSERT_TRUE(set_window_shadow(owner.get()));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    owner->move(300, 200);
    // grown() reads the owner's geometry after each change, so each check compares against the new
    // position or size.
    EXPECT_EQ(shadow->geometry(), grown());
    owner->resize(400, 300);
    EXPECT_EQ(shadow->geometry(), grown());
    // The image is rebuilt for the new size: 400 x 300 grown by 3 on each side gives 406 x 306,
    // and column 405 is the outermost ring, 16.
    EXPECT_EQ(shadow->image().size(), QSize(406, 306));
    EXPECT_EQ(alpha_at(shadow->image(), 405, 150), 16);

    owner->hide();
    EXPECT_FALSE(shadow->isVisible());
    owner->move(50, 60);  // followed even while hidden, shown again only with the owner
    EXPECT_FALSE(shadow->isVisible());
    owner->show();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown());

    // Maximised and minimised both hide the shadow; showNormal brings it back at the grown
    // geometry.
    owner->showMaximized();
    EXPECT_FALSE(shadow->isVisible());
    owner->showNormal();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown());

    owner->showMinimized();
    EXPECT_FALSE(shadow->isVisible());
    owner->showNormal();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown());
}

TEST_F(WindowShadowTest, ShadowGoesWithTheOwner) {
    ASSERT_TRUE(set_window_shadow(owner.get()));
    // A QPointer turns null once the object is destroyed, so this proves the shadow is deleted
    // together with its owner.
    QPointer<ShadowWindow> shadow = window_shadow_of(owner.get());
    ASSERT_FALSE(shadow.isNull());
    owner.reset();
    EXPECT_TRUE(shadow.isNull());
}

TEST_F(WindowShadowTest, HiddenOwnerGetsItsShadowWhenShown) {
    owner->hide();
    // The optional arguments run colour, size, depth, round flag, radius. Size 5 with depth 50
    // gives a step of 10, stored as premultiplied red (10,0,0,10).
    ASSERT_TRUE(set_window_shadow(owner.get(), 0x0000FF, 5));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->isVisible());
    owner->show();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown(5));
    EXPECT_EQ(raw(shadow->image(), 500, 0), qRgba(10, 0, 0, 10));  // step 50/5, red
}

TEST_F(WindowShadowTest, SecondCallUpdatesWithoutSecondFollower) {
    ASSERT_TRUE(set_window_shadow(owner.get()));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    // Size 4 makes the step 50/4 = 12, and the same shadow object takes the new colour, geometry
    // and image.
    ASSERT_TRUE(set_window_shadow(owner.get(), 0x0000FF, 4));
    EXPECT_EQ(window_shadow_of(owner.get()), shadow);
    EXPECT_EQ(followers(), 1);
    EXPECT_EQ(shadow->colour(), 0x0000FFu);
    EXPECT_EQ(shadow->geometry(), grown(4));
    EXPECT_EQ(raw(shadow->image(), 500, 0), qRgba(12, 0, 0, 12));

    // Removal leaves the owner as before the first call.
    EXPECT_FALSE(set_window_shadow(owner.get(), std::nullopt, 0));
    EXPECT_EQ(window_shadow_of(owner.get()), nullptr);
    EXPECT_EQ(followers(), 0);
    EXPECT_FALSE(window_shadow_follows(owner.get()));
    owner->move(10, 10);
    owner->hide();
    owner->show();
    EXPECT_EQ(window_shadow_of(owner.get()), nullptr);
}

TEST_F(WindowShadowTest, OptionsGivenAsZeroDifferFromNotGiven) {
    // Depth: given 0 draws invisible outlines, not given means 50.
    ASSERT_TRUE(set_window_shadow(owner.get(), std::nullopt, std::nullopt, 0));
    EXPECT_EQ(g_shadow_depth, 0);
    EXPECT_EQ(alpha_at(window_shadow_of(owner.get())->image(), 530, 2), 0);
    ASSERT_TRUE(set_window_shadow(owner.get()));
    EXPECT_EQ(g_shadow_depth, 50);
    EXPECT_EQ(alpha_at(window_shadow_of(owner.get())->image(), 530, 2), 48);
    // Radius: given 0 stays 0; round flag and radius are overwritten by every call.
    ASSERT_TRUE(set_window_shadow(owner.get(), std::nullopt, std::nullopt, std::nullopt, 1, 0));
    EXPECT_EQ(g_shadow_round_corners, 1);
    EXPECT_EQ(g_shadow_corner_radius, 0);
    // A missing radius falls back to 5 and a missing round flag to 0, so each call overwrites both
    // globals.
    ASSERT_TRUE(set_window_shadow(owner.get(), std::nullopt, std::nullopt, std::nullopt, 1));
    EXPECT_EQ(g_shadow_corner_radius, 5);
    EXPECT_TRUE(window_shadow_of(owner.get())->mask().contains(QPoint(3, 3)));
    ASSERT_TRUE(set_window_shadow(owner.get()));
    EXPECT_EQ(g_shadow_round_corners, 0);
    EXPECT_FALSE(window_shadow_of(owner.get())->mask().contains(QPoint(3, 3)));
    // Size: every given value below 1 removes.
    for (int size : {0, -1, -1000}) {
        ASSERT_TRUE(set_window_shadow(owner.get()));
        EXPECT_FALSE(set_window_shadow(owner.get(), std::nullopt, size)) << size;
        EXPECT_EQ(window_shadow_of(owner.get()), nullptr) << size;
    }
}

TEST_F(WindowShadowTest, RemovalOnWindowWithoutShadowStillSetsTheGlobals) {
    // Even when there is nothing to remove, the depth, round flag and radius given are still
    // stored.
    EXPECT_FALSE(set_window_shadow(owner.get(), std::nullopt, 0, 77, 1, 9));
    EXPECT_EQ(window_shadow_of(owner.get()), nullptr);
    EXPECT_FALSE(window_shadow_follows(owner.get()));
    EXPECT_EQ(g_shadow_depth, 77);
    EXPECT_EQ(g_shadow_round_corners, 1);
    EXPECT_EQ(g_shadow_corner_radius, 9);
}

TEST_F(WindowShadowTest, NoWindowSetsOnlyTheDepth) {
    g_shadow_round_corners = 1;
    g_shadow_corner_radius = 9;
    // With no window only the depth is stored. A child widget, which is not a top-level window,
    // also gets no shadow and resets the depth to 50; the two null calls below only have to
    // return.
    EXPECT_FALSE(set_window_shadow(nullptr, std::nullopt, std::nullopt, 33));
    EXPECT_EQ(g_shadow_depth, 33);
    EXPECT_EQ(g_shadow_round_corners, 1);
    EXPECT_EQ(g_shadow_corner_radius, 9);
    QWidget child(owner.get());
    EXPECT_FALSE(set_window_shadow(&child));
    EXPECT_EQ(g_shadow_depth, 50);
    EXPECT_EQ(window_shadow_of(&child), nullptr);
    update_shadow_position(nullptr);
    render_shadow_bitmap(nullptr, 10, 10);
}

// Where the desktop does not composite, the shadow window exists but never shows; once a
// compositing manager runs, the owner's next move brings it, and it goes again without one.
TEST_F(WindowShadowTest, ShownOnlyWhileTheDesktopComposites) {
    // Forcing the answer to false leaves the shadow created and following but hidden through a
    // move, hide and show.
    set_shadow_windows_supported(false);
    EXPECT_TRUE(set_window_shadow(owner.get()));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(window_shadow_follows(owner.get()));
    owner->move(5, 5);
    owner->hide();
    owner->show();
    EXPECT_FALSE(shadow->isVisible());

    set_shadow_windows_supported(true);
    // The owner's move checks support again, so the shadow appears here and goes again after the
    // next forced false.
    owner->move(20, 20);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown());
    set_shadow_windows_supported(false);
    owner->move(30, 30);
    EXPECT_FALSE(shadow->isVisible());

    EXPECT_FALSE(set_window_shadow(owner.get(), std::nullopt, 0));
    EXPECT_EQ(window_shadow_of(owner.get()), nullptr);
    EXPECT_FALSE(window_shadow_follows(owner.get()));
}

TEST_F(WindowShadowTest, AbsurdSizeHidesTheShadowInsteadOfOverflowing) {
    // A size of 1 << 30 would overflow the grown width as an int; the shadow is still created but
    // stays hidden, and a sane size shows it again at the right place.
    ASSERT_TRUE(set_window_shadow(owner.get(), std::nullopt, 1 << 30));
    ShadowWindow* shadow = window_shadow_of(owner.get());
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->isVisible());
    ASSERT_TRUE(set_window_shadow(owner.get(), std::nullopt, 2));
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), grown(2));
}

}  // namespace
