// The jury window's widgets: a plain titled window.
#include <QPointer>
#include <QWidget>

#include "automation/tasks/gui/jury_window_view.h"
#include "automation/tasks/jury_window.h"
#include "platform/gui/model_frame.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"

namespace {
ModelFrame* build_jury_frame(const std::shared_ptr<JuryWindow>& window) {
    ModelFrame::Options options;
    options.name = "JuryWindow";
    options.title = "自动风纪投票";
    options.fixed_size = QSize(kJuryWindowWidth, kJuryWindowHeight);
    auto* frame = new ModelFrame(window, options);
    make_controls(jury_window_layout(), *window, frame);
    window->connect_handlers();
    centre_on_screen(frame);
    return frame;
}
}  // namespace

QWidget* create_jury_window() {
    // A click served while the first opening waits for its status finds that window.
    if (auto open = open_jury_window())
        if (WindowFrame* frame = open->desktop_frame(); frame && frame->shown()) return static_cast<QWidget*>(open->view());

    auto window = std::make_shared<JuryWindow>();
    ModelFrame* frame = build_jury_frame(window);
    window->set_view(frame);
    QPointer<QWidget> view = frame;
    jury_windows().set(window);
    view->show();
    window->on_jury_window_created();
    if (!view || view->isHidden()) return nullptr;  // closed while the status was on its way
    return view.data();
}

void install_jury() { register_window("JuryWindow", create_jury_window); }
