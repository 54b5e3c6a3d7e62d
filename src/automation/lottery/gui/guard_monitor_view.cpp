// The guard monitor's widgets: a plain titled window.
#include <QPlainTextEdit>
#include <QWidget>

#include "automation/lottery/gui/guard_monitor_view.h"
#include "automation/lottery/guard_monitor.h"
#include "platform/gui/model_frame.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"

namespace {
// UI thread: adds the line after the box's last character; nothing else of it changes.
void append_to_box(QPlainTextEdit* box, const Text& line) {
    // insertPlainText, not appendPlainText: the line brings its own CR LF, and a paragraph
    // break of Qt's would double it.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(display_text(line));
    box->ensureCursorVisible();
}

ModelFrame* build_guard_monitor_frame(const std::shared_ptr<GuardMonitorWindow>& window) {
    GuardMonitorWindow* model = window.get();
    ModelFrame::Options options;
    // Closing unloads it: no longer the loaded window from here on.
    options.closing = [model] {
        model->on_guard_monitor_window_closing();
        return true;
    };
    options.gone = [model] { guard_monitors().forget(model); };
    options.name = "GuardMonitorWindow";
    options.title = "上舰监控v1";
    options.fixed_size = QSize(kGuardMonitorWidth, kGuardMonitorHeight);
    auto* frame = new ModelFrame(window, options);
    for (const ControlSpec& spec : guard_monitor_layout()) {
        Control& c = window->control(spec.role);
        if (spec.kind != ControlKind::TextBox) {
            make_control(spec, c, frame);
            continue;
        }
        // The program only appends (append_to_box); the binding mirrors the rest.
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QString::fromLatin1(spec.role.name()));
        box->setGeometry(spec.x, spec.y, spec.w, spec.h);
        box->setPlainText(display_text(c.caption()));
        bind_widget(c, box, [](QWidget* w, const Control& c) {
            w->setVisible(c.visible());
            w->setEnabled(c.enabled());
        });
        window->set_output_view([box](const Text& line) { append_to_box(box, line); });
    }
    centre_on_screen(frame);
    return frame;
}

}  // namespace

QWidget* create_guard_monitor_window() {
    return make_model_window(guard_monitors(), std::make_shared<GuardMonitorWindow>(), build_guard_monitor_frame,
                             [](GuardMonitorWindow&) {});
}

void install_guard_monitor() { register_window("GuardMonitorWindow", create_guard_monitor_window); }
