// Pixels of a window drop shadow: concentric 1-pixel outlines whose opacity rises towards
// the owner, drawn only outside the owner's area. Pure computation, no window system.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include <QImage>
#include <QRegion>

// One piece of an outline. Coordinates put pixel centres on integers (pixel (0,0) spans
// -0.5..0.5); arc angles are degrees, clockwise on screen (y grows downwards).
struct ShadowPathSegment {
    bool arc = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;           // line ends, or the arc's end points
    double cx = 0, cy = 0, r = 0, start = 0, sweep = 0;  // arc only
};

struct ShadowPath {
    std::vector<ShadowPathSegment> segments;
    double distance_to(double x, double y) const;
};

struct ShadowStyle {
    std::uint32_t colour = 0;  // 0x00BBGGRR
    int size = 3;              // outline count, also the band width on each side
    int depth = 50;            // innermost opacity while size is below 9
    int round_corners = 0;     // 1 = the owner's area has rounded corners
    int corner_radius = 5;     // width and height of that corner ellipse
};

// Blue + green*256 + red*65536 with the low 8 bits of alpha on top.
std::uint32_t make_argb_color(std::uint32_t colorref, int alpha);

// A closed rounded rectangle (a plain one for radius <= 0); radius clamped to 1..100.
ShadowPath create_round_rect_path(float x, float y, float width, float height, int radius);

// Opacity of the innermost outline actually used, and the step between outlines.
int shadow_layer_depth(const ShadowStyle& style);
int shadow_layer_step(const ShadowStyle& style);

// The owner's area inside a shadow of width x height, as per-row half-open pixel spans
// [first, last); rows outside it hold an empty span.
std::vector<std::pair<int, int>> shadow_owner_spans(int width, int height, const ShadowStyle& style);

// Everything of the shadow's rectangle except the owner's area.
QRegion shadow_band_region(int width, int height, const ShadowStyle& style);

// Whether a shadow image of this size is reasonable to allocate.
bool shadow_image_size_ok(long long width, long long height);

// Draws the outlines into a zero-filled ARGB32 premultiplied image (its size is the shadow's).
void paint_shadow_layers(QImage& image, const ShadowStyle& style);

// A new image with the shadow drawn; a null image when the size is 0 or unreasonable.
QImage render_shadow_image(int width, int height, const ShadowStyle& style);
