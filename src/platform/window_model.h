// A window as the program sees it: its controls and, while one is shown, the view that shows
// them (a frame of the GUI part, platform/gui/model_frame.h, which keeps the model alive).
// Handlers and workers read and write the model only; nothing here knows what a widget is.
#pragma once
#include <memory>
#include <mutex>

#include <QObject>
#include <QPointer>

#include "platform/control.h"

// What the program asks of a window's frame on the desktop (UI thread).
class WindowFrame {
public:
    virtual ~WindowFrame() = default;
    virtual void hide() = 0;
    // Shown, not minimised, raised and active.
    virtual void bring_back() = 0;
    virtual bool shown() const = 0;
    // The window's own way of opening (as its created handler runs) and of closing.
    virtual void appear() = 0;
    virtual void close_window() = 0;
    // Hidden at once and gone once the running event has returned, without the closing
    // question.
    virtual void discard() = 0;
};

class WindowModel : public ControlSet {
public:
    // The frame showing the window, or null (none built, or already gone).
    QObject* view() const { return view_.data(); }
    WindowFrame* desktop_frame() const { return dynamic_cast<WindowFrame*>(view_.data()); }
    void set_view(QObject* view) { view_ = view; }

private:
    QPointer<QObject> view_;
};

// The one open window of a kind, from any thread: a worker that holds the result may write
// its controls even while the window closes.
template <class W>
class OpenWindow {
public:
    std::shared_ptr<W> get() const {
        std::lock_guard lock(mutex_);
        return open_.lock();
    }
    void set(const std::shared_ptr<W>& window) {
        std::lock_guard lock(mutex_);
        open_ = window;
    }
    // The window's frame goes: it is no longer the open one (a newer one is left alone).
    void forget(const W* window) {
        std::lock_guard lock(mutex_);
        if (open_.lock().get() == window) open_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<W> open_;
};
