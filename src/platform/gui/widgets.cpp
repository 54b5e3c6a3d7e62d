/*
 * Builds one Qt widget per control, names it by the control's role and places it, wires user input
 * back into the control as events or caption changes, and registers through bind_widget an apply
 * step that copies the control's state into the widget. make_control picks the builder by kind,
 * and make_controls runs it over a whole layout. Labels and pictures have no click signals of
 * their own, so a MouseForwarder filter turns their mouse presses into control events.
 */
#include "platform/gui/widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "platform/qt_text.h"

namespace {
// Forwards mouse presses and double clicks of a widget to its control. The control's own
// dispatcher drops them while it is disabled (a filter still sees a disabled widget's presses).
class MouseForwarder : public QObject {
public:
    MouseForwarder(Control& c, QObject* parent) : QObject(parent), control_(c) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the left button counts; other buttons pass through with no control event.
        if (event->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) control_.fire(ControlEvent::LeftPressed);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) control_.fire(ControlEvent::LeftReleased);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) control_.fire(ControlEvent::DoubleClicked);
        }
        // The base filter returns false, so the widget still gets the event after it is forwarded.
        return QObject::eventFilter(watched, event);
    }

private:
    Control& control_;
};

// Runs at the end of every apply step; without a colour the palette is left as it is.
void apply_common(QWidget* w, const Control& c) {
    w->setVisible(c.visible());
    w->setEnabled(c.enabled());
    if (auto colour = c.colour()) {
        Rgb rgb = colorref_to_rgb(*colour);
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor(rgb.r, rgb.g, rgb.b));
        p.setColor(QPalette::ButtonText, QColor(rgb.r, rgb.g, rgb.b));
        w->setPalette(p);
    }
}

void place(QWidget* w, const Control& c, const QRect& geometry) {
    // The role becomes the object name, so a widget can be found by its role.
    w->setObjectName(QString::fromLatin1(c.role().c_str()));
    w->setGeometry(geometry);
}
}  // namespace

QString display_text(const Text& gbk) {
    QString s = to_qstring(gbk);
    // "a\r\nb" becomes "a\nb"; a lone "\r" is kept.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

QLabel* make_label(Control& c, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    place(label, c, geometry);
    // The filter is a child of the label and is deleted with it.
    label->installEventFilter(new MouseForwarder(c, label));
    bind_widget(c, label, [](QWidget* w, const Control& c) {
        static_cast<QLabel*>(w)->setText(display_text(c.caption()));
        apply_common(w, c);
    });
    return label;
}

QPushButton* make_button(Control& c, QWidget* parent, const QRect& geometry) {
    auto* button = new QPushButton(parent);
    place(button, c, geometry);
    // Fires as soon as the button goes down, before any release.
    QObject::connect(button, &QPushButton::pressed, [&c] { c.fire(ControlEvent::LeftPressed); });
    // A release counts only over the button after a press on it, as Qt's clicked does.
    QObject::connect(button, &QPushButton::clicked, [&c] {
        c.fire(ControlEvent::LeftReleased);
        c.fire(ControlEvent::Clicked);
    });
    bind_widget(c, button, [](QWidget* w, const Control& c) {
        static_cast<QPushButton*>(w)->setText(display_text(c.caption()));
        apply_common(w, c);
    });
    return button;
}

QCheckBox* make_check_box(Control& c, QWidget* parent, const QRect& geometry) {
    auto* box = new QCheckBox(parent);
    place(box, c, geometry);
    // Qt emits clicked only for user clicks, not for a state set in code, so an apply step never
    // fires Clicked.
    QObject::connect(box, &QCheckBox::clicked, [&c] { c.fire(ControlEvent::Clicked); });
    bind_widget(c, box, [](QWidget* w, const Control& c) {
        static_cast<QCheckBox*>(w)->setText(display_text(c.caption()));
        apply_common(w, c);
    });
    return box;
}

QLineEdit* make_line_edit(Control& c, QWidget* parent, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    place(edit, c, geometry);
    // textEdited comes only from the user, not from setText, so the apply step below does not echo
    // back into the control.
    QObject::connect(edit, &QLineEdit::textEdited,
                     [&c](const QString& text) { c.set_caption_from_view(from_qstring(text)); });
    QObject::connect(edit, &QLineEdit::returnPressed, [&c] { c.fire(ControlEvent::Clicked); });
    bind_widget(c, edit, [](QWidget* w, const Control& c) {
        auto* e = static_cast<QLineEdit*>(w);
        QString text = to_qstring(c.caption());
        // Setting only on a change keeps an apply after the user's own edit from resetting the
        // cursor.
        if (e->text() != text) e->setText(text);
        apply_common(w, c);
    });
    return edit;
}

QPlainTextEdit* make_text_box(Control& c, QWidget* parent, const QRect& geometry, bool read_only) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(read_only);
    place(box, c, geometry);
    // Shared by the two lambdas below and freed when the box is destroyed.
    auto* applying = new bool(false);
    QObject::connect(box, &QObject::destroyed, [applying] { delete applying; });
    // textChanged also fires for setPlainText; the applying flag drops that echo, so only user
    // edits update the caption.
    QObject::connect(box, &QPlainTextEdit::textChanged, [&c, box, applying] {
        if (*applying) return;
        Text text = from_qstring(box->toPlainText());
        // Turns the box's line feeds back into the caption's form: "a\nb" is stored as "a\r\nb".
        c.set_caption_from_view(replace_all(text, "\n", "\r\n"));
    });
    bind_widget(c, box, [applying](QWidget* w, const Control& c) {
        auto* e = static_cast<QPlainTextEdit*>(w);
        QString text = display_text(c.caption());
        // Both sides are compared in line-feed form, since display_text has already converted the
        // caption.
        if (e->toPlainText() != text) {
            *applying = true;
            e->setPlainText(text);
            *applying = false;
        }
        apply_common(w, c);
    });
    return box;
}

QLabel* make_picture(Control& c, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setScaledContents(true);
    place(label, c, geometry);
    label->installEventFilter(new MouseForwarder(c, label));
    bind_widget(c, label, [](QWidget* w, const Control& c) {
        auto* l = static_cast<QLabel*>(w);
        Bytes bytes = c.picture();
        QPixmap pixmap;
        // An empty or unreadable picture leaves a null pixmap, which clears what the label showed.
        if (!bytes.empty()) pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
        l->setPixmap(pixmap);
        apply_common(w, c);
    });
    return label;
}

QStackedWidget* make_pages(Control& c, QWidget* parent, const QRect& geometry, int count) {
    auto* pages = new QStackedWidget(parent);
    place(pages, c, geometry);
    for (int i = 0; i < count; ++i) pages->addWidget(new QWidget(pages));
    bind_widget(c, pages, [](QWidget* w, const Control& c) {
        auto* p = static_cast<QStackedWidget*>(w);
        // An index outside the pages is ignored: with 3 pages, page 5 leaves the current page
        // shown.
        if (c.page() >= 0 && c.page() < p->count()) p->setCurrentIndex(c.page());
        apply_common(w, c);
    });
    return pages;
}

QWidget* make_control(const ControlSpec& spec, Control& c, QWidget* parent) {
    const QRect rect(spec.x, spec.y, spec.w, spec.h);
    switch (spec.kind) {
        case ControlKind::Label: return make_label(c, parent, rect);
        case ControlKind::Button: return make_button(c, parent, rect);
        case ControlKind::CheckBox: return make_check_box(c, parent, rect);
        case ControlKind::LineEdit: return make_line_edit(c, parent, rect);
        case ControlKind::TextBox: return make_text_box(c, parent, rect);
        case ControlKind::Picture: return make_picture(c, parent, rect);
        case ControlKind::Browser:
        // Null for these kinds; the window builds them itself.
        case ControlKind::Pages: break;
    }
    return nullptr;
}

void make_controls(const std::vector<ControlSpec>& layout, const ControlSet& controls, QWidget* parent) {
    // The widgets are owned by parent through Qt parenting, so the returned pointers are not
    // needed.
    for (const ControlSpec& spec : layout) make_control(spec, controls.control(spec.role), parent);
}
