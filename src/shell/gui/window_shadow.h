// A soft drop shadow for a frameless top-level window: a second, translucent, click-through
// window one band of a few pixels wider on every side, below the owner, that follows it.
// It shows only where the desktop composites translucent windows; elsewhere the owner has none.
#pragma once
#include <cstdint>
#include <optional>

#include <QImage>
#include <QWidget>

#include "shell/gui/shadow_renderer.h"

// Shared by every shadow; each set_window_shadow call overwrites them.
extern int g_shadow_depth;          // innermost opacity while the size is below 9
extern int g_shadow_round_corners;  // 1 = the owner's area has rounded corners
extern int g_shadow_corner_radius;  // width and height of that corner ellipse

// The shadow's own window: unknown to the window manager and masked to the band around the
// owner. It goes when the owner goes.
class ShadowWindow : public QWidget {
    Q_OBJECT
public:
    ShadowWindow();

    std::uint32_t colour() const { return colour_; }  // 0x00BBGGRR
    void set_colour(std::uint32_t colour) { colour_ = colour; }
    int shadow_size() const { return size_; }
    void set_shadow_size(int size) { size_ = size; }

    const QImage& image() const { return image_; }
    bool shows(int width, int height, const ShadowStyle& style) const;
    void show_image(QImage image, const ShadowStyle& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t colour_ = 0;
    int size_ = 3;
    QImage image_;
    ShadowStyle drawn_style_;
};

// Attaches, updates or (with a given size below 1) removes the shadow of a top-level window.
// Options not given: colour 0 (black), size 3, depth 50, square corners, radius 5; a given 0
// is used as 0. True when a shadow is attached or updated; false for a null or non-window
// widget and after a removal.
bool set_window_shadow(QWidget* window, std::optional<std::uint32_t> colour = std::nullopt,
                       std::optional<int> size = std::nullopt, std::optional<int> depth = std::nullopt,
                       std::optional<int> round_corners = std::nullopt, std::optional<int> radius = std::nullopt);

// The owner's shadow window, made (hidden) when it has none; null for no owner.
ShadowWindow* get_or_create_shadow_window(QWidget* owner);

// Hides the shadow while the owner is hidden, maximised or minimised, or while the desktop
// does not composite; otherwise places it around and below the owner, redraws it and shows
// it. Without a flag the owner's own visibility counts.
void update_shadow_position(QWidget* owner, std::optional<bool> shown = std::nullopt);

// Redraws the shadow at the given size (0 takes the shadow window's own size).
void render_shadow_bitmap(QWidget* owner, int width, int height);

// Draws the outlines for this shadow into a zero-filled width x height ARGB32 premultiplied
// image, with the shadow's colour and size and the shared depth and corner settings.
void draw_shadow_layers(ShadowWindow* shadow, QImage& image, int width, int height);

// The owner's current shadow window (null when none), and whether the owner is followed.
ShadowWindow* window_shadow_of(QWidget* owner);
bool window_shadow_follows(QWidget* owner);

// Platform seam: whether shadow windows can be shown (desktop_composites). No value restores
// the platform's own answer.
void set_shadow_windows_supported(std::optional<bool> supported);
