/*
 * Shows and hides windows (a short fade in on show) and records each request for tests under a
 * mutex. Window moves go through the system move loop where Qt has one. Otherwise
 * begin_window_move arms the single shared g_drag, and a DragFilter on the handle moves the window
 * until a button is released. PlaceKeeper marks every moved window as explicitly placed.
 */
#include "platform/gui/window_ops.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindow>

#include <mutex>

namespace {
std::mutex g_recorder_mutex;
// Called with g_recorder_mutex held, so a recorder must not call set_animation_recorder.
std::function<void(int, int)> g_recorder;

// Armed by begin_window_move when the platform has no system move: the next mouse moves
// with the left button held drag the window.
struct ManualDrag {
    // QPointer goes null if the window is destroyed mid-drag; only one window drags at a time.
    QPointer<QWidget> window;
    QPoint offset;
} g_drag;

class DragFilter : public QObject {
public:
    DragFilter(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && g_drag.window == window_) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The offset keeps the grab point under the cursor: window at (100,100), press at
            // (130,110) gives offset (30,10), and the cursor at (200,150) puts the window at
            // (170,140).
            if (me->buttons() & Qt::LeftButton) window_->move(me->globalPosition().toPoint() - g_drag.offset);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Any button release on the handle ends the drag, whichever window armed it.
            g_drag.window = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

class PlaceKeeper : public QObject {
public:
    explicit PlaceKeeper(QWidget* window) : QObject(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt gives a new native window the widget's position only when the position was set
        // explicitly; otherwise it lands wherever the platform puts new windows.
        if (event->type() == QEvent::Move && watched == parent())
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_Moved);
        return false;
    }
};
}  // namespace

void set_animation_recorder(std::function<void(int, int)> recorder) {
    std::lock_guard lock(g_recorder_mutex);
    g_recorder = std::move(recorder);
}

void animate_window(QWidget* window, int effect, int action) {
    {
        std::lock_guard lock(g_recorder_mutex);
        // Recorded before the null check, so tests see calls for a null window too.
        if (g_recorder) g_recorder(effect, action);
    }
    if (!window) return;
    if (action == 1) {
        // Starting fully transparent keeps the window from showing at full opacity before the
        // fade.
        window->setWindowOpacity(0.0);
        window->show();
        auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
        fade->setDuration(180);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The animation belongs to the window and deletes itself after its 180 ms.
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (action == 2) {
        window->hide();
    }
}

void begin_window_move(QWidget* window) {
    if (!window) return;
    QWindow* handle = window->windowHandle();
    // Without a native window, or where Qt has no system move, the manual drag takes over.
    if (handle && handle->startSystemMove()) return;
    g_drag.window = window;
    g_drag.offset = QCursor::pos() - window->pos();
}

void install_drag_fallback(QWidget* handle, QWidget* window) { handle->installEventFilter(new DragFilter(window, handle)); }

void keep_window_place(QWidget* window) {
    if (window) window->installEventFilter(new PlaceKeeper(window));
}
