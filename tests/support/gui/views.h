// The widgets that show the program's windows and controls, for the tests that look at them.
#pragma once
#include <memory>

#include <QWidget>

#include "platform/control.h"
#include "platform/gui/widgets.h"
#include "platform/window_model.h"
#include "shell/main_window.h"

inline QWidget* as_widget(const Control& c) { return widget_of(c); }
inline QWidget* as_widget(const MainWindow& w) { return static_cast<QWidget*>(w.view()); }
inline QWidget* as_widget(const WindowModel& w) { return static_cast<QWidget*>(w.view()); }
template <class W>
QWidget* as_widget(const W* w) {
    return w ? as_widget(*w) : nullptr;
}
template <class W>
QWidget* as_widget(const std::shared_ptr<W>& w) {
    return w ? as_widget(*w) : nullptr;
}
