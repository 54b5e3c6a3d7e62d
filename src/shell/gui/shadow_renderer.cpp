/*
 * Renders a window's drop shadow into an ARGB image by stroking nested rounded rectangles with a
 * software anti-aliased pen. render_shadow_image checks the size, clears the image and calls
 * paint_shadow_layers. That draws up to style.size outlines, each one pixel further in and more
 * opaque, and skips the owner's area, which shadow_owner_spans gives row by row. Each outline is a
 * ShadowPath of line and arc segments from create_round_rect_path. stroke_path finds the pixels
 * near each segment, counts how many of a pixel's sample points lie on the pen and blends the
 * colour source-over by that share. shadow_band_region turns the same spans into the region
 * outside the owner.
 */
#include "shell/gui/shadow_renderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Anti-aliasing: a pixel's coverage is the share of kSamples x kSamples points in it that
// lie within half a pen width of the outline.
constexpr int kSamples = 16;
// 256 sample points per pixel, so coverage runs from 0 to 256.
constexpr int kSampleCount = kSamples * kSamples;
// A pen 1 pixel wide, centred on the outline.
constexpr double kHalfPen = 0.5;
// Limits for shadow_image_size_ok: at most 32767 on each side and 2^26 pixels in all, multiplied
// in 64 bits so the product cannot overflow.
constexpr long long kMaxSide = 32767;
constexpr long long kMaxPixels = 1LL << 26;

// Projects the point onto the line and clamps to its ends. For (0,0)-(10,0) and the point (15,3),
// t is 1.5, clamped to 1, so the distance is hypot(5,3), about 5.83. A zero-length segment is
// treated as its start point.
double line_distance(const ShadowPathSegment& s, double x, double y) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Angles are in degrees with y pointing down. For an arc with centre (5,5), r 5, start 180 and
// sweep 90, the point (5,0) has atan2 -90, so rel is 90, which lies within the sweep, and the
// distance is 0.
double arc_distance(const ShadowPathSegment& s, double x, double y) {
    double start = s.start, sweep = s.sweep;
    // A negative sweep is turned into the same arc with a positive sweep from its other end.
    if (sweep < 0) {
        start += sweep;
        sweep = -sweep;
    }
    const double from_centre = std::hypot(x - s.cx, y - s.cy);
    // A full circle has no ends; only the radial gap counts.
    if (sweep >= 360) return std::fabs(from_centre - s.r);
    double rel = std::fmod(std::atan2(y - s.cy, x - s.cx) * 180.0 / kPi - start, 360.0);
    if (rel < 0) rel += 360.0;
    if (rel <= sweep) return std::fabs(from_centre - s.r);
    // Outside the arc's angle, the nearest point is one of its two ends.
    return std::min(std::hypot(x - s.x0, y - s.y0), std::hypot(x - s.x1, y - s.y1));
}

double segment_distance(const ShadowPathSegment& s, double x, double y) {
    return s.arc ? arc_distance(s, x, y) : line_distance(s, x, y);
}

// The arc lies in the square of side d at (bx, by). make_arc(0, 0, 8, 180, 90) gives centre (4,4),
// r 4, start (0,4) and end (4,0).
ShadowPathSegment make_arc(double bx, double by, double d, double start, double sweep) {
    ShadowPathSegment a;
    a.arc = true;
    a.r = d / 2;
    a.cx = bx + a.r;
    a.cy = by + a.r;
    a.start = start;
    a.sweep = sweep;
    const double s0 = start * kPi / 180.0, s1 = (start + sweep) * kPi / 180.0;
    a.x0 = a.cx + a.r * std::cos(s0);
    a.y0 = a.cy + a.r * std::sin(s0);
    a.x1 = a.cx + a.r * std::cos(s1);
    a.y1 = a.cy + a.r * std::sin(s1);
    return a;
}

ShadowPathSegment make_line(double x0, double y0, double x1, double y1) {
    ShadowPathSegment l;
    l.x0 = x0;
    l.y0 = y0;
    l.x1 = x1;
    l.y1 = y1;
    return l;
}

// Pixels whose square can reach within half a pen width of the segment.
struct PixelBox {
    long long x0, y0, x1, y1;  // inclusive
};

// For a pixel centre px, the samples reach px ± 0.5, so pixels within one unit of the segment's
// box can be touched. x0 2.3 and x1 5.0 give pixels 2 through 6.
PixelBox segment_pixels(const ShadowPathSegment& s) {
    double x0 = std::min(s.x0, s.x1), x1 = std::max(s.x0, s.x1);
    double y0 = std::min(s.y0, s.y1), y1 = std::max(s.y0, s.y1);
    if (s.arc) {
        // Add the circle's extreme points that the arc passes.
        for (int k = 0; k < 4; ++k) {
            const double ang = 90.0 * k;
            // The angle 90k is measured from the arc's lower-angle end, so the test works for
            // either sign of sweep.
            double rel = std::fmod(ang - std::min(s.start, s.start + s.sweep), 360.0);
            if (rel < 0) rel += 360.0;
            if (rel <= std::fabs(s.sweep) || std::fabs(s.sweep) >= 360) {
                const double px = s.cx + s.r * std::cos(ang * kPi / 180.0);
                const double py = s.cy + s.r * std::sin(ang * kPi / 180.0);
                x0 = std::min(x0, px), x1 = std::max(x1, px);
                y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
        }
    }
    const double reach = kHalfPen + 0.5;
    return {static_cast<long long>(std::ceil(x0 - reach)), static_cast<long long>(std::ceil(y0 - reach)),
            static_cast<long long>(std::floor(x1 + reach)), static_cast<long long>(std::floor(y1 + reach))};
}

// Whether (x, y) lies within half a pen width of the segment; squared distances only, as
// this runs for every sample point.
bool near_segment(const ShadowPathSegment& s, double x, double y) {
    // Compared against the squared reach, so no square root is taken on the straight-line path.
    constexpr double kReach2 = kHalfPen * kHalfPen;
    if (!s.arc) {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = x - (s.x0 + t * dx), ey = y - (s.y0 + t * dy);
        return ex * ex + ey * ey <= kReach2;
    }
    // Two half-plane tests only describe angles up to 180 degrees, so a wider arc uses the full
    // distance test.
    if (std::fabs(s.sweep) > 180) return arc_distance(s, x, y) <= kHalfPen;
    const double px = x - s.cx, py = y - s.cy;
    const double d2 = px * px + py * py;
    // A ring from r-0.5 to r+0.5, with the inner radius held at 0 or more.
    const double inner = std::max(0.0, s.r - kHalfPen), outer = s.r + kHalfPen;
    // Inside the arc's angle: between the rays to its two ends (clockwise on screen).
    double ax = s.x0 - s.cx, ay = s.y0 - s.cy, bx = s.x1 - s.cx, by = s.y1 - s.cy;
    // Swapping the rays for a negative sweep lets the same two cross-product signs mean "between
    // the rays" for either direction.
    if (s.sweep < 0) std::swap(ax, bx), std::swap(ay, by);
    // Both cross products non-negative means the point lies inside the arc's angle, so only its
    // distance from the centre matters.
    if (ax * py - ay * px >= 0 && px * by - py * bx >= 0) return d2 >= inner * inner && d2 <= outer * outer;
    const double e0 = (x - s.x0) * (x - s.x0) + (y - s.y0) * (y - s.y0);
    const double e1 = (x - s.x1) * (x - s.x1) + (y - s.y1) * (y - s.y1);
    // Outside the angle, only the round caps at the two ends count.
    return std::min(e0, e1) <= kReach2;
}

// Centres of 16 equal strips across the pixel: k 0 gives -0.46875 and k 15 gives +0.46875.
double sample_offset(int k) { return -0.5 + (k + 0.5) / kSamples; }

// Samples of a pixel covered by an axis-parallel line that runs past the whole pixel: only
// one coordinate matters, so count along one side and multiply.
bool straight_coverage(const ShadowPathSegment& s, long long px, long long py, int& covered) {
    if (s.arc) return false;
    double across, along0, along1, along_here;
    if (s.y0 == s.y1) {
        across = py - s.y0, along0 = std::min(s.x0, s.x1), along1 = std::max(s.x0, s.x1), along_here = double(px);
    } else if (s.x0 == s.x1) {
        across = px - s.x0, along0 = std::min(s.y0, s.y1), along1 = std::max(s.y0, s.y1), along_here = double(py);
    } else {
        return false;
    }
    // Every sample of the pixel must project inside the segment, away from its ends.
    if (along_here + sample_offset(0) < along0 || along_here + sample_offset(kSamples - 1) > along1) return false;
    int rows = 0;
    for (int k = 0; k < kSamples; ++k) rows += std::fabs(across + sample_offset(k)) <= kHalfPen;
    covered = rows * kSamples;
    return true;
}

// Takes the shortcut only when one segment is near the pixel. Otherwise a sample near several
// segments is counted once, through the break, so a joint is not drawn darker.
int pixel_coverage(const ShadowPath& path, const std::vector<std::size_t>& candidates, long long px, long long py) {
    int covered = 0;
    if (candidates.size() == 1 && straight_coverage(path.segments[candidates[0]], px, py, covered)) return covered;
    for (int sy = 0; sy < kSamples; ++sy) {
        const double y = py + sample_offset(sy);
        for (int sx = 0; sx < kSamples; ++sx) {
            const double x = px + sample_offset(sx);
            for (std::size_t k : candidates) {
                if (near_segment(path.segments[k], x, y)) {
                    ++covered;
                    break;
                }
            }
        }
    }
    return covered;
}

// The colour is straight and dst is premultiplied: each channel is src*sa/255 + dst*(255-sa)/255,
// rounded. With sa 128 and red 255 over a transparent pixel, the result is red 128 and alpha 128.
QRgb blend_over(QRgb dst, int sa, int r, int g, int b) {
    const int inv = 255 - sa;
    auto mix = [&](int src, int d) { return (src * sa + 127) / 255 + (d * inv + 127) / 255; };
    const int oa = sa + (qAlpha(dst) * inv + 127) / 255;
    return qRgba(std::min(255, mix(r, qRed(dst))), std::min(255, mix(g, qGreen(dst))),
                 std::min(255, mix(b, qBlue(dst))), std::min(255, oa));
}

// Strokes the path with a 1-pixel anti-aliased pen, source-over, skipping the owner's area.
void stroke_path(QImage& image, const ShadowPath& path, std::uint32_t argb,
                 const std::vector<std::pair<int, int>>& owner) {
    const int alpha = static_cast<int>(argb >> 24);
    // A transparent colour or an empty path leaves the image untouched.
    if (alpha == 0 || path.segments.empty()) return;
    const int red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
    const long long width = image.width(), height = image.height();

    std::vector<PixelBox> boxes;
    long long top = height, bottom = -1;
    for (const auto& s : path.segments) {
        boxes.push_back(segment_pixels(s));
        top = std::min(top, boxes.back().y0);
        bottom = std::max(bottom, boxes.back().y1);
    }
    top = std::max(top, 0LL);
    // Only rows inside the image are visited, whatever the boxes span.
    bottom = std::min(bottom, height - 1);

    std::vector<std::size_t> row_segments, candidates;
    std::vector<std::pair<long long, long long>> runs;
    for (long long py = top; py <= bottom; ++py) {
        row_segments.clear();
        runs.clear();
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            if (py < boxes[k].y0 || py > boxes[k].y1) continue;
            row_segments.push_back(k);
            // One run per segment on this row, clamped to the image width.
            runs.emplace_back(std::max(boxes[k].x0, 0LL), std::min(boxes[k].x1, width - 1));
        }
        std::sort(runs.begin(), runs.end());
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(py)));
        // owner must have an entry for each image row; paint_shadow_layers passes spans built for
        // the same height.
        const auto skip = owner[static_cast<std::size_t>(py)];
        // Sorted runs plus this marker blend each pixel at most once per stroke, even where the
        // boxes of several segments overlap.
        long long next = 0;  // first pixel of this row not yet drawn
        for (const auto& run : runs) {
            for (long long px = std::max(run.first, next); px <= run.second; ++px) {
                // The owner span is half-open: first to second minus one is left unpainted.
                if (px >= skip.first && px < skip.second) continue;
                candidates.clear();
                for (std::size_t k : row_segments)
                    if (px >= boxes[k].x0 && px <= boxes[k].x1) candidates.push_back(k);
                const int covered = pixel_coverage(path, candidates, px, py);
                // Rounded share of the colour's alpha: alpha 200 with 128 of 256 samples gives
                // 100.
                const int sa = (alpha * covered + kSampleCount / 2) / kSampleCount;
                if (sa > 0) line[px] = blend_over(line[px], sa, red, green, blue);
            }
            next = std::max(next, run.second + 1);
        }
    }
}

}  // namespace

double ShadowPath::distance_to(double x, double y) const {
    // An empty path gives infinity.
    double best = INFINITY;
    for (const auto& s : segments) best = std::min(best, segment_distance(s, x, y));
    return best;
}

// Red is the low byte of colorref and blue is bits 16 to 23; they are reordered into ARGB.
// 0x00112233 with alpha 0x80 gives 0x80332211.
std::uint32_t make_argb_color(std::uint32_t colorref, int alpha) {
    const std::uint32_t red = colorref & 0xFF, green = (colorref >> 8) & 0xFF, blue = (colorref >> 16) & 0xFF;
    return (blue + green * 256 + red * 65536) | ((static_cast<std::uint32_t>(alpha) & 0xFF) << 24);
}

ShadowPath create_round_rect_path(float x, float y, float width, float height, int radius) {
    ShadowPath path;
    const double l = x, t = y, r = double(x) + width, b = double(y) + height;
    if (radius <= 0) {
        // Radius 0 or less gives four plain edges: top, right, bottom, left.
        path.segments = {make_line(l, t, r, t), make_line(r, t, r, b), make_line(r, b, l, b), make_line(l, b, l, t)};
        return path;
    }
    // The radius is held to 1..100 and doubled into the corner square's side.
    const double d = 2.0 * std::clamp(radius, 1, 100);
    // The corners run clockwise on screen: top-left from 180, top-right from 270, bottom-right
    // from 0, bottom-left from 90, each a quarter turn.
    const ShadowPathSegment arcs[4] = {make_arc(l, t, d, 180, 90), make_arc(r - d, t, d, 270, 90),
                                       make_arc(r - d, b - d, d, 0, 90), make_arc(l, b - d, d, 90, 90)};
    // Each arc joins the previous one with a line; closing the figure joins the last to the first.
    for (int k = 0; k < 4; ++k) {
        path.segments.push_back(arcs[k]);
        const auto& next = arcs[(k + 1) % 4];
        path.segments.push_back(make_line(arcs[k].x1, arcs[k].y1, next.x0, next.y0));
    }
    return path;
}

// From size 9 up, the depth is fixed at 150 whatever style.depth says.
int shadow_layer_depth(const ShadowStyle& style) { return style.size >= 9 ? 150 : style.depth; }

int shadow_layer_step(const ShadowStyle& style) {
    // The alpha added per layer: size 10 gives 150 / 10 = 15, so the layers run from 15 at the
    // edge to 150 at the innermost. Size 0 gives 0.
    return style.size > 0 ? shadow_layer_depth(style) / style.size : 0;
}

std::vector<std::pair<int, int>> shadow_owner_spans(int width, int height, const ShadowStyle& style) {
    // One span per row; {0,0} means the row has no owner pixels.
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(std::max(height, 0)), {0, 0});
    // The owner is the image inset by style.size on every side.
    const long long left = style.size, right = static_cast<long long>(width) - style.size;
    const long long top = style.size, bottom = static_cast<long long>(height) - style.size;
    // If the inset leaves no area, every row stays empty and the whole image is shadow.
    if (right <= left || bottom <= top) return spans;
    double a = 0, b = 0;
    // Corners are rounded only for round_corners 1 with a positive radius; the ellipse's half-axes
    // are half that radius, capped at half the owner's width and height.
    if (style.round_corners == 1 && style.corner_radius > 0) {
        a = std::min(style.corner_radius / 2.0, (right - left) / 2.0);
        b = std::min(style.corner_radius / 2.0, (bottom - top) / 2.0);
    }
    for (long long py = std::max(top, 0LL); py < std::min(bottom, static_cast<long long>(height)); ++py) {
        double first = left, last = right;  // the row's pixel centres inside are first+0.5 .. last-0.5
        if (b > 0) {
            const double yc = py + 0.5;
            double dy = 0;
            // dy is how far into the top or bottom corner band the row's centre lies, from 0 to 1;
            // dx is the ellipse's half-width at that height.
            if (yc < top + b) dy = (top + b - yc) / b;
            else if (yc > bottom - b) dy = (yc - (bottom - b)) / b;
            const double dx = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
            // Keeps just the pixels whose centres fall inside. With no corners, size 5 and width
            // 100 give {5, 95}.
            first = std::ceil(left + a - dx - 0.5);
            last = std::floor(right - a + dx - 0.5) + 1;
        }
        const long long f = std::max(static_cast<long long>(first), 0LL);
        const long long e = std::min(static_cast<long long>(last), static_cast<long long>(width));
        // A row with nothing left inside keeps {0,0}.
        if (e > f) spans[static_cast<std::size_t>(py)] = {static_cast<int>(f), static_cast<int>(e)};
    }
    return spans;
}

QRegion shadow_band_region(int width, int height, const ShadowStyle& style) {
    QRegion owner;
    const auto spans = shadow_owner_spans(width, height, style);
    int row = 0;
    while (row < height) {
        const auto span = spans[static_cast<std::size_t>(row)];
        int end = row + 1;
        while (end < height && spans[static_cast<std::size_t>(end)] == span) ++end;
        if (span.second > span.first) owner += QRect(span.first, row, span.second - span.first, end - row);
        row = end;
    }
    // The whole image minus the owner: the band the shadow is seen in.
    return QRegion(0, 0, std::max(width, 0), std::max(height, 0)).subtracted(owner);
}

bool shadow_image_size_ok(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

void paint_shadow_layers(QImage& image, const ShadowStyle& style) {
    const int width = image.width(), height = image.height();
    // A size of 0 or less draws nothing.
    if (style.size <= 0 || width <= 0 || height <= 0) return;
    const auto owner = shadow_owner_spans(width, height, style);
    const long long step = shadow_layer_step(style);
    for (long long i = 1; i <= style.size; ++i) {
        // Layer i has its top-left corner at i-1 and spans width-2i+1, so both edges fall on pixel
        // centres. For width 100, i 1 runs from 0 to 99 and i 2 from 1 to 98.
        const long long w = width - 2 * i + 1, h = height - 2 * i + 1;
        // Layers stop once the outline box would be empty.
        if (w < 1 || h < 1) break;  // a band wider than half the image has no room for more outlines
        // The alpha grows with i, so inner layers are more opaque; the value is kept to one byte.
        const int alpha = static_cast<int>((step * i) & 0xFF);
        // Each outline has the same corner radius of 4, whatever the style's corner settings.
        const auto path = create_round_rect_path(float(i - 1), float(i - 1), float(w), float(h), 4);
        stroke_path(image, path, make_argb_color(style.colour, alpha), owner);
    }
}

QImage render_shadow_image(int width, int height, const ShadowStyle& style) {
    // Sizes outside the limits give a null image instead of an allocation.
    if (!shadow_image_size_ok(width, height)) return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    // Fills the image with transparent black before the layers are stroked.
    image.fill(0);
    paint_shadow_layers(image, style);
    return image;
}
