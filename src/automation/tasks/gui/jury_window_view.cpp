// The jury window's widgets: a plain titled window.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "automation/tasks/jury_window.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"

namespace {
// Keeps the model alive while the window exists; the widgets bound to its controls go first.
class JuryFrame : public QWidget {
public:
    explicit JuryFrame(std::shared_ptr<JuryWindow> model) : QWidget(nullptr, Qt::Window), model_(std::move(model)) {}
    ~JuryFrame() override {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    }

private:
    std::shared_ptr<JuryWindow> model_;
};
}  // namespace

QWidget* JuryWindow::build_view(const std::shared_ptr<JuryWindow>& window) {
    auto* frame = new JuryFrame(window);
    frame->setObjectName("JuryWindow");
    frame->setWindowTitle(to_qstring("自动风纪投票"));
    frame->setFixedSize(kJuryWindowWidth, kJuryWindowHeight);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    window->view_ = frame;
    for (const ControlSpec& spec : jury_window_layout()) {
        Control& c = window->control(spec.role);
        const QRect place(spec.x, spec.y, spec.w, spec.h);
        if (spec.kind == ControlKind::Button) make_button(c, frame, place);
        else make_label(c, frame, place);
    }
    window->connect_handlers();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
    }
    return frame;
}
