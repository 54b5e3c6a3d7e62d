// Widgets bound to controls: the kit's labels, buttons, edit boxes, check boxes, picture
// boxes and page controls, made on the UI thread. Every label shows plain text.
#pragma once
#include <QRect>
#include <vector>
#include <QWidget>

#include "platform/control.h"

class QLabel;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

QLabel* make_label(Control& c, QWidget* parent, const QRect& geometry);
QPushButton* make_button(Control& c, QWidget* parent, const QRect& geometry);
QCheckBox* make_check_box(Control& c, QWidget* parent, const QRect& geometry);
QLineEdit* make_line_edit(Control& c, QWidget* parent, const QRect& geometry);
// A multi-line box whose text is the control's caption; the user's edits flow back to it.
QPlainTextEdit* make_text_box(Control& c, QWidget* parent, const QRect& geometry, bool read_only = false);
QLabel* make_picture(Control& c, QWidget* parent, const QRect& geometry);
// A page control with count empty pages; the program switches pages through the control.
QStackedWidget* make_pages(Control& c, QWidget* parent, const QRect& geometry, int count);

// Binds a widget to a control: apply copies the model into the widget (UI thread).
template <class Apply>
void bind_widget(Control& c, QWidget* widget, Apply apply) {
    c.bind(widget, [apply = std::move(apply)](QObject* view, const Control& model) {
        apply(static_cast<QWidget*>(view), model);
    });
}
// The widget bound to a control (every view of a control is one), or null.
inline QWidget* widget_of(const Control& c) { return static_cast<QWidget*>(c.view()); }
// The widget of one control of a layout, in its place; null for the kinds a window makes
// itself (a browser, pages).
QWidget* make_control(const ControlSpec& spec, Control& c, QWidget* parent);
// Every control of a layout, each bound to the window's control of its role.
void make_controls(const std::vector<ControlSpec>& layout, const ControlSet& controls, QWidget* parent);
// Shows a carriage-return/line-feed text as Qt line breaks.
QString display_text(const Text& gbk);
