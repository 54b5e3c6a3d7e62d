/*
 * Keeps each control's state behind its own mutex and pushes changes out to a bound view. Setters
 * store a value under the lock and, only when it differs, call changed() after releasing the lock.
 * changed() runs the bound apply at once on the UI thread; from other threads it posts one
 * apply_now to the view, and later changes ride on that post. ControlSet owns the controls, keyed
 * by role name.
 */
#include "platform/control.h"


#include "common/fatal.h"
#include "platform/ui_thread.h"

Control::Control(std::string role, Text caption, bool visible)
    : role_(std::move(role)), caption_(std::move(caption)), visible_(visible) {}

// Each getter copies its field under the lock, so a reader on any thread gets a whole value even
// while a worker is setting it.
Text Control::caption() const {
    std::lock_guard lock(mutex_);
    return caption_;
}
bool Control::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}
bool Control::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}
std::optional<std::uint32_t> Control::colour() const {
    std::lock_guard lock(mutex_);
    return colour_;
}
int Control::page() const {
    std::lock_guard lock(mutex_);
    return page_;
}
Bytes Control::picture() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

// The lock is released before changed(), because apply_now takes mutex_ again and the apply
// function reads the control through its locking getters. A std::mutex cannot be taken twice by
// one thread.
#define LANZHOU_SETTER(name, field, type)      \
    void Control::name(type value) {           \
        {                                      \
            std::lock_guard lock(mutex_);      \
            if (field == value) return;        \
            field = value;                     \
        }                                      \
        changed();                             \
    }
LANZHOU_SETTER(set_caption, caption_, const Text&)
LANZHOU_SETTER(set_visible, visible_, bool)
LANZHOU_SETTER(set_enabled, enabled_, bool)
LANZHOU_SETTER(set_page, page_, int)
LANZHOU_SETTER(set_picture, picture_, const Bytes&)
#undef LANZHOU_SETTER

void Control::set_colour(std::uint32_t colorref) {
    {
        std::lock_guard lock(mutex_);
        if (colour_ == colorref) return;
        colour_ = colorref;
    }
    changed();
}

QObject* Control::view() const {
    std::lock_guard lock(mutex_);
    return view_.data();
}

void Control::set_caption_from_view(const Text& caption) {
    std::lock_guard lock(mutex_);
    caption_ = caption;
}

void Control::on(ControlEvent event, std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handlers_[event] = std::move(handler);
}

bool Control::connected(ControlEvent event) const {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(event);
    return it != handlers_.end() && it->second;
}

void Control::fire(ControlEvent event) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return;
        auto it = handlers_.find(event);
        if (it == handlers_.end()) return;
        handler = it->second;
    }
    // The handler runs outside the lock, so it may call this control's setters or on() without
    // deadlocking.
    if (handler) handler();
}

void Control::bind(QObject* view, Apply apply) {
    {
        // Views are bound on the UI thread while workers may already write the model.
        std::lock_guard lock(mutex_);
        view_ = view;
        apply_ = std::move(apply);
    }
    // Applied once at binding, so the view shows whatever state workers set before it existed.
    apply_now();
}

void Control::apply_now() {
    // Cleared before the state is read, so a change made while apply runs sets the flag again and
    // posts a fresh apply instead of being lost.
    sync_pending_.store(false);
    Apply apply;
    QObject* view;
    {
        std::lock_guard lock(mutex_);
        apply = apply_;
        view = view_.data();
    }
    if (view && apply) apply(view, *this);
}

void Control::changed() {
    QPointer<QObject> view;
    {
        std::lock_guard lock(mutex_);
        // An unbound control only stores its state; bind applies all of it later.
        if (!apply_) return;
        view = view_;
    }
    if (is_ui_thread()) {
        apply_now();
        return;
    }
    // Bursts from workers coalesce: the view reads the latest model state when it runs.
    if (sync_pending_.exchange(true)) return;
    // view_ is a QPointer, so a view that has been destroyed reads as null and nothing is posted.
    if (view) post_to(view.data(), [this] { apply_now(); });
}

Control& ControlSet::add(ControlRole role, Text caption, bool visible) {
    auto& slot = controls_[role.name()];
    // A second add of the same role replaces the control held for it, destroying the earlier one.
    slot = std::make_unique<Control>(role.name(), std::move(caption), visible);
    return *slot;
}

void ControlSet::add(const std::vector<ControlSpec>& layout) {
    for (const ControlSpec& spec : layout) add(spec.role, spec.caption, spec.visible);
}

Control& ControlSet::control(ControlRole role) const {
    auto it = controls_.find(role.name());
    // Roles are compared by their name text, so two ControlRole constants with the same name find
    // the same control.
    if (it == controls_.end()) runtime_fatal(3, std::string("unknown control ") + role.name());
    return *it->second;
}
