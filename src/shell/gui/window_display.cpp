/*
 * Installs the widget behaviour behind the window registry. Made windows are deleted when closed,
 * and a modal request runs QDialog::exec for dialogs. Raising also shows and activates the window.
 * wait spins a local event loop until the window is destroyed or, for a dialog, finished.
 */
#include "shell/gui/window_display.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "shell/window_registry.h"

void install_window_display() {
    WindowDisplay d;
    d.made = [](QObject* w) { static_cast<QWidget*>(w)->setAttribute(Qt::WA_DeleteOnClose); };
    d.show = [](QObject* w, bool modal) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && modal) dialog->exec();
        else static_cast<QWidget*>(w)->show();
    };
    d.raise = [](QObject* o) {
        auto* w = static_cast<QWidget*>(o);
        w->show();
        w->raise();
        w->activateWindow();
    };
    d.wait = [](QObject* o) {
        QPointer<QWidget> open = static_cast<QWidget*>(o);
        QEventLoop loop;
        QObject::connect(open, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (auto* dialog = qobject_cast<QDialog*>(open.data()))
            QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        // The loop is not entered for a hidden or already destroyed window, since no quit would
        // ever arrive.
        if (open && open->isVisible()) loop.exec();
    };
    set_window_display(std::move(d));
}

QWidget* open_widget(const std::string& name) { return static_cast<QWidget*>(open_window(name)); }
