// The guard monitor's widgets: a plain titled window.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include "automation/guard_monitor.h"
#include "platform/qt_text.h"
#include "platform/widgets.h"

namespace {
// Keeps the model alive while the window exists; the widgets bound to its controls go first.
class GuardMonitorFrame : public QWidget {
public:
    // Parentless with Qt::Window, so the frame is a top-level window.
    explicit GuardMonitorFrame(std::shared_ptr<GuardMonitorWindow> model)
        : QWidget(nullptr, Qt::Window), model_(std::move(model)) {}
    ~GuardMonitorFrame() override {
        // Deletes the direct children here, before model_ is destroyed; QWidget's own base
        // destructor would delete them only after that member is gone.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
        forget_guard_monitor(model_.get());
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The model hears of the close first; accepting lets it proceed, and WA_DeleteOnClose then
        // deletes the frame.
        model_->on_guard_monitor_window_closing();
        event->accept();
    }

private:
    std::shared_ptr<GuardMonitorWindow> model_;
};
}  // namespace

QWidget* GuardMonitorWindow::build_view(const std::shared_ptr<GuardMonitorWindow>& window) {
    auto* frame = new GuardMonitorFrame(window);
    frame->setObjectName("GuardMonitorWindow");
    frame->setWindowTitle(to_qstring("上舰监控v1"));
    frame->setFixedSize(kGuardMonitorWidth, kGuardMonitorHeight);
    // Closing deletes the frame, so its destructor removes the widgets and forgets the model.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    window->view_ = frame;
    // One widget per layout entry; any kind other than Button or TextBox becomes a label.
    for (const ControlSpec& spec : guard_monitor_layout()) {
        Control& c = window->control(spec.role);
        const QRect place(spec.x, spec.y, spec.w, spec.h);
        if (spec.kind == ControlKind::Button) {
            make_button(c, frame, place);
        } else if (spec.kind == ControlKind::TextBox) {
            QPlainTextEdit* box = make_text_box(c, frame, place);
            // Each award goes at the end; keep the newest one in sight.
            QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] {
                box->moveCursor(QTextCursor::End);
                box->ensureCursorVisible();
            });
        } else {
            make_label(c, frame, place);
        }
    }
    // primaryScreen may return null, in which case the window is left where Qt places it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Subtracting half the frame's size from the area's centre puts the frame's centre on it.
        frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
    return frame;
}
