// The guard monitor's widgets: a plain titled window.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include "automation/lottery/guard_monitor.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"

namespace {
// Keeps the model alive while the window exists; the widgets bound to its controls go first.
class GuardMonitorFrame : public QWidget {
public:
    explicit GuardMonitorFrame(std::shared_ptr<GuardMonitorWindow> model)
        : QWidget(nullptr, Qt::Window), model_(std::move(model)) {}
    ~GuardMonitorFrame() override {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
        forget_guard_monitor(model_.get());
    }

protected:
    void closeEvent(QCloseEvent* event) override {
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
    frame->setAttribute(Qt::WA_DeleteOnClose);
    window->view_ = frame;
    for (const ControlSpec& spec : guard_monitor_layout()) {
        Control& c = window->control(spec.role);
        const QRect place(spec.x, spec.y, spec.w, spec.h);
        if (spec.kind == ControlKind::Button) {
            make_button(c, frame, place);
        } else if (spec.kind == ControlKind::TextBox) {
            // The program only appends (append_to_view); the binding mirrors the rest.
            auto* box = new QPlainTextEdit(frame);
            box->setObjectName(QString::fromLatin1(spec.role));
            box->setGeometry(place);
            box->setPlainText(display_text(c.caption()));
            c.bind(box, [](QWidget* w, const Control& c) {
                w->setVisible(c.visible());
                w->setEnabled(c.enabled());
            });
        } else {
            make_label(c, frame, place);
        }
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
    return frame;
}

void GuardMonitorWindow::append_to_view(const Text& line) {
    auto* box = qobject_cast<QPlainTextEdit*>(control("guard_monitor_output").view());
    if (!box) return;
    // insertPlainText, not appendPlainText: the line brings its own CR LF, and a paragraph
    // break of Qt's would double it.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(display_text(line));
    box->ensureCursorVisible();
}
