// The retained control model: each control's state (caption, visible, enabled, colour,
// page, picture) lives here, readable at once from any thread. A view bound to it (a widget
// of the GUI part, platform/gui/widgets.h) mirrors that state on the UI thread; workers
// never touch widgets, and nothing here knows what a widget is.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "common/text.h"

enum class ControlEvent { Clicked, LeftPressed, LeftReleased, DoubleClicked };

// A control's role, named once by its window as a constant. Look-ups take only these (the
// constructor is explicit), so a misspelt role does not compile.
class ControlRole {
public:
    explicit constexpr ControlRole(const char* name) : name_(name) {}
    constexpr const char* name() const { return name_; }
    bool operator==(ControlRole other) const { return std::string_view(name_) == other.name_; }

private:
    const char* name_;
};

class Control {
public:
    explicit Control(std::string role, Text caption = {}, bool visible = true);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& role() const { return role_; }

    Text caption() const;
    void set_caption(const Text& caption);
    bool visible() const;
    void set_visible(bool visible);
    bool enabled() const;
    void set_enabled(bool enabled);
    // Text colour as a COLORREF (0x00BBGGRR); empty until set.
    std::optional<std::uint32_t> colour() const;
    void set_colour(std::uint32_t colorref);
    // Current page of a tab control.
    int page() const;
    void set_page(int page);
    // Encoded picture bytes (PNG or JPEG) of a picture control.
    Bytes picture() const;
    void set_picture(const Bytes& encoded);

    // Handlers, run on the UI thread. An event of a disabled control is dropped.
    void on(ControlEvent event, std::function<void()> handler);
    bool connected(ControlEvent event) const;
    void fire(ControlEvent event);

    // Binding to a view; apply copies the model into it (UI thread only). The view is the
    // receiver of the hand-overs from workers and goes with its QObject.
    using Apply = std::function<void(QObject*, const Control&)>;
    void bind(QObject* view, Apply apply);
    QObject* view() const;
    // A change typed by the user in the view: updates the model without re-applying it.
    void set_caption_from_view(const Text& caption);

private:
    void changed();
    void apply_now();

    const std::string role_;
    mutable std::mutex mutex_;
    Text caption_;
    bool visible_;
    bool enabled_ = true;
    std::optional<std::uint32_t> colour_;
    int page_ = 0;
    Bytes picture_;
    std::map<ControlEvent, std::function<void()>> handlers_;
    QPointer<QObject> view_;
    Apply apply_;
    std::atomic<bool> sync_pending_{false};
};

// COLORREF (0x00BBGGRR) to red, green, blue.
struct Rgb {
    int r, g, b;
};
inline Rgb colorref_to_rgb(std::uint32_t c) {
    return Rgb{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// A control of a window's layout: its role, kind, design caption, page and place.
enum class ControlKind { Label, Button, CheckBox, LineEdit, TextBox, Picture, Browser, Pages };

struct ControlSpec {
    ControlRole role;
    ControlKind kind;
    Text caption;
    int page;
    int x, y, w, h;
    bool visible = true;
};

// A window's controls by role, made once as the window is made; every window looks its
// controls up here. A role the window never made is a fault of the program (a fatal error).
class ControlSet {
public:
    ControlSet() = default;
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;

    Control& add(ControlRole role, Text caption = {}, bool visible = true);
    // Every control of a layout, with its design caption and visibility.
    void add(const std::vector<ControlSpec>& layout);
    Control& control(ControlRole role) const;

private:
    std::map<std::string, std::unique_ptr<Control>> controls_;
};
