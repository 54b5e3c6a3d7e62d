#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"
#include "update/update_window.h"

namespace {
std::unique_ptr<UpdateWindow> g_window;

QWidget* make_window() {
    g_window = std::make_unique<UpdateWindow>();
    UpdateWindow& w = *g_window;
    auto* view = new QDialog;
    view->setObjectName("UpdateWindow");
    view->setWindowTitle(to_qstring("自动更新模块"));
    view->resize(557, 411);
    make_label(w.prepare_label, view, QRect(24, 16, 509, 24));
    make_label(w.updating_label, view, QRect(24, 48, 509, 24));
    make_label(w.version_label, view, QRect(24, 88, 509, 24));
    make_label(w.size_label, view, QRect(24, 120, 509, 24));
    make_label(w.notes_label, view, QRect(24, 152, 509, 140))->setWordWrap(true);
    auto* bar = new QProgressBar(view);
    bar->setGeometry(24, 304, 509, 24);
    bar->setRange(0, 100);
    bar->setValue(0);
    w.progress_bar = bar;
    make_button(w.cancel_button, view, QRect(352, 352, 80, 32));
    make_button(w.start_button, view, QRect(448, 352, 80, 32));
    w.cancel_button.on(ControlEvent::Clicked, on_update_cancel_clicked);
    w.progress_timer.set_handler(on_update_progress_timer_tick);
    w.view = view;
    QObject::connect(view, &QObject::destroyed, [] {
        if (g_window) cancel_install(*g_window->job);
        g_window.reset();
    });
    on_update_window_created();
    return view;
}
}  // namespace

UpdateWindow* update_window() { return g_window.get(); }

void install_update_window() { register_window("UpdateWindow", make_window); }
