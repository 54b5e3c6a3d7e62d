#include "shell/gui/window_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "platform/gui/desktop_watch.h"
#include "platform/gui/helper_window.h"

int g_shadow_depth = 50;
int g_shadow_round_corners = 0;
int g_shadow_corner_radius = 5;

namespace {

std::optional<bool> g_supported_override;

bool shadow_windows_supported() {
    if (g_supported_override) return *g_supported_override;
    return desktop_composites();
}

// Holds the owner's shadow window: the shadow has no parent of its own, so that it names no
// owner to the window system, and goes with this child of the owner.
class ShadowLink : public QObject {
public:
    ShadowLink(QWidget* owner, ShadowWindow* shadow) : QObject(owner), shadow_(shadow) {
        setObjectName(QStringLiteral("Nivra.WndShadow"));
    }
    ~ShadowLink() override { delete shadow_.data(); }
    ShadowWindow* shadow() const { return shadow_.data(); }

private:
    QPointer<ShadowWindow> shadow_;
};

ShadowLink* link_of(QWidget* owner) {
    for (QObject* child : owner->children())
        if (auto* link = dynamic_cast<ShadowLink*>(child)) return link;
    return nullptr;
}

// Stands in for the owner's window procedure: follows every move, size change, state
// change, show and hide of the owner, and each new native window Qt makes for it; and what
// the desktop does to the owner's frame behind Qt's back (hiding, iconifying, restacking it,
// a workspace switch) or to the desktop (a compositing manager starting or ending). Its
// presence marks the owner as followed.
class ShadowFollower : public QObject {
public:
    explicit ShadowFollower(QWidget* owner) : QObject(owner) {
        setObjectName(QStringLiteral("Nivra.WndShadow.Proc"));
        on_desktop_change(this, [this] {
            if (auto* followed = qobject_cast<QWidget*>(parent())) update_shadow_position(followed);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) return false;
        auto* owner = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:    // a window manager raises what it activates
        case QEvent::WindowStateChange:  // a minimise or maximise need not move or resize
            update_shadow_position(owner);
            break;
        case QEvent::Show:
            update_shadow_position(owner, true);
            break;
        case QEvent::Hide:
            // Qt tells of a minimise by a hide of its own making, while the window may well stay
            // on screen: only a real hide settles the question.
            update_shadow_position(owner, event->spontaneous() ? std::nullopt : std::optional<bool>(false));
            break;
        case QEvent::WinIdChange:  // Qt made the owner a new native window
            if (owner->internalWinId()) update_shadow_position(owner);
            break;
        default:
            break;
        }
        return false;
    }
};

ShadowFollower* follower_of(QWidget* owner) {
    for (QObject* child : owner->children())
        if (auto* f = dynamic_cast<ShadowFollower*>(child)) return f;
    return nullptr;
}

ShadowStyle style_of(const ShadowWindow* shadow) {
    ShadowStyle style;
    style.colour = shadow->colour();
    style.size = shadow->shadow_size();
    style.depth = g_shadow_depth;
    style.round_corners = g_shadow_round_corners;
    style.corner_radius = g_shadow_corner_radius;
    return style;
}

bool same_style(const ShadowStyle& a, const ShadowStyle& b) {
    return a.colour == b.colour && a.size == b.size && a.depth == b.depth && a.round_corners == b.round_corners &&
           a.corner_radius == b.corner_radius;
}

void remove_shadow(QWidget* owner) {
    delete link_of(owner);
    if (ShadowFollower* follower = follower_of(owner)) {
        owner->removeEventFilter(follower);
        // It may be on the stack when a removal comes from inside an owner event.
        follower->setParent(nullptr);
        follower->deleteLater();
    }
}

}  // namespace

ShadowWindow::ShadowWindow() {
    setObjectName(QStringLiteral("Nivra.WndShadow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    make_helper_window(this);
}

bool ShadowWindow::shows(int width, int height, const ShadowStyle& style) const {
    return !image_.isNull() && image_.width() == width && image_.height() == height && same_style(drawn_style_, style);
}

void ShadowWindow::show_image(QImage image, const ShadowStyle& style) {
    image_ = std::move(image);
    drawn_style_ = style;
    // Only the band is ever part of the window: where translucency is unavailable the
    // shadow would otherwise paint over its owner, and clicks there reach the owner.
    setMask(shadow_band_region(image_.width(), image_.height(), style));
    update();
}

void ShadowWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
}

ShadowWindow* window_shadow_of(QWidget* owner) {
    ShadowLink* link = owner ? link_of(owner) : nullptr;
    return link ? link->shadow() : nullptr;
}

bool window_shadow_follows(QWidget* owner) { return owner && follower_of(owner); }

void set_shadow_windows_supported(std::optional<bool> supported) { g_supported_override = supported; }

ShadowWindow* get_or_create_shadow_window(QWidget* owner) {
    if (!owner) return nullptr;
    if (ShadowWindow* existing = window_shadow_of(owner)) return existing;
    return (new ShadowLink(owner, new ShadowWindow()))->shadow();
}

void draw_shadow_layers(ShadowWindow* shadow, QImage& image, int width, int height) {
    if (!shadow || image.width() != width || image.height() != height) return;
    paint_shadow_layers(image, style_of(shadow));
}

void render_shadow_bitmap(QWidget* owner, int width, int height) {
    ShadowWindow* shadow = window_shadow_of(owner);
    if (!shadow) return;
    if (width == 0 || height == 0) {
        width = shadow->width();
        height = shadow->height();
    }
    if (!shadow_image_size_ok(width, height)) return;
    const ShadowStyle style = style_of(shadow);
    // A plain move keeps the pixels; redraw only what changed.
    if (shadow->shows(width, height, style)) return;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(0);
    draw_shadow_layers(shadow, image, width, height);
    shadow->show_image(std::move(image), style);
}

void update_shadow_position(QWidget* owner, std::optional<bool> shown) {
    ShadowWindow* shadow = window_shadow_of(owner);
    if (!shadow) return;
    // On X the shadow follows what the server shows of the owner's frame, whatever Qt
    // believes of the window's state: a minimise nobody carried out leaves the window on
    // screen, and a window manager hides, iconifies and restacks frames behind Qt's back.
    const std::optional<TopLevelOnScreen> on_screen = top_level_on_screen(owner);
    const bool owner_shown = shown ? *shown : owner->isVisible();
    const bool seen = owner_shown && (on_screen ? on_screen->seen : !owner->isMinimized());
    const bool maximised = on_screen ? on_screen->maximised : owner->isMaximized();
    if (!seen || maximised || !shadow_windows_supported()) {
        shadow->hide();
        return;
    }
    const qreal ratio = on_screen ? std::max<qreal>(owner->devicePixelRatioF(), 1.0) : 1.0;
    // The band's width in the frame's own pixels.
    const long long s = std::llround(shadow->shadow_size() * ratio);
    const QRect frame = on_screen ? on_screen->frame : owner->frameGeometry();
    if (frame.width() <= 0 || frame.height() <= 0) return;
    const long long width = frame.width() + 2 * s, height = frame.height() + 2 * s;
    if (!shadow_image_size_ok(width, height)) {  // no sane window can follow such a band
        shadow->hide();
        return;
    }
    const QRect place(static_cast<int>(frame.x() - s), static_cast<int>(frame.y() - s), static_cast<int>(width),
                      static_cast<int>(height));
    if (!on_screen) shadow->setGeometry(place);
    else place_helper_window(shadow, place);
    render_shadow_bitmap(owner, qRound(place.width() / ratio), qRound(place.height() / ratio));
    if (!shadow->isVisible()) {
        shadow->show();
        if (on_screen) place_helper_window(shadow, place);
    }
    // A newly shown window, and an owner the window manager raised, would leave it elsewhere.
    stack_below_owner(shadow, owner);
}

bool set_window_shadow(QWidget* window, std::optional<std::uint32_t> colour, std::optional<int> size,
                       std::optional<int> depth, std::optional<int> round_corners, std::optional<int> radius) {
    g_shadow_depth = depth.value_or(50);
    if (!window || !window->isWindow()) return false;
    g_shadow_round_corners = round_corners.value_or(0);
    g_shadow_corner_radius = radius.value_or(5);

    if (size && *size < 1) {
        remove_shadow(window);
        return false;
    }
    if (ShadowWindow* shadow = get_or_create_shadow_window(window)) {
        shadow->set_colour(colour.value_or(0));
        shadow->set_shadow_size(size.value_or(3));
    }
    update_shadow_position(window);
    if (!follower_of(window)) window->installEventFilter(new ShadowFollower(window));
    return true;
}
