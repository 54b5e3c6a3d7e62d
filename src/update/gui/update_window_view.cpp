// The update window on the desktop: a dialog with its labels, progress bar and buttons.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"
#include "update/gui/update_window_view.h"
#include "update/update_window.h"

namespace {
QWidget* make_window() {
    // The window state that the dialog's controls and callbacks are bound to.
    UpdateWindow& w = open_update_window();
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
    // The bar is a child of the dialog, so this callback holds a pointer that lives exactly as
    // long as the view.
    w.show_progress = [bar](int percent) { bar->setValue(percent); };
    make_button(w.cancel_button, view, QRect(352, 352, 80, 32));
    make_button(w.start_button, view, QRect(448, 352, 80, 32));
    // view and close_view are set before the created handler runs, so that handler can close or
    // use the dialog.
    w.view = view;
    w.close_view = [view] { view->close(); };
    // Destroying the dialog ends the window state, which pairs each view with one
    // open_update_window.
    QObject::connect(view, &QObject::destroyed, [] { close_update_window(); });
    // Runs last, once every control and callback exists.
    on_update_window_created();
    return view;
}
}  // namespace

// The registry's factory is make_window, so the dialog is built only on the first load and raised
// on later ones.
void install_update_window() { register_window("UpdateWindow", make_window); }
