// The widgets of the function centre (a borderless skinned frame) and of the lottery
// settings window (a plain window).
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <functional>

#include "automation/function_centre.h"
#include "automation/function_centre_layout.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "platform/gui/window_ops.h"

namespace {
const QColor kTitleColour(0xFB, 0x72, 0x99);
const QColor kBorderColour(0xC8, 0xC8, 0xC8);

// A window that keeps its model alive: the controls are bound to its widgets, so the
// widgets go first.
class ModelFrame : public QWidget {
public:
    ModelFrame(std::shared_ptr<void> model, Qt::WindowFlags flags, std::function<void()> on_destroy = {})
        : QWidget(nullptr, flags), model_(std::move(model)), on_destroy_(std::move(on_destroy)) {}
    ~ModelFrame() override {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
        if (on_destroy_) on_destroy_();
    }

private:
    std::shared_ptr<void> model_;
    std::function<void()> on_destroy_;
};

// The kit's skin: a white body, a coloured title bar and a thin border.
class SkinnedFrame : public ModelFrame {
public:
    using ModelFrame::ModelFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 0, width(), kFunctionCentreTitleBarHeight), kTitleColour);
        p.setPen(kBorderColour);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

void build_controls(const std::vector<ControlSpec>& layout, const std::function<Control&(const std::string&)>& control,
                    QWidget* parent) {
    for (const ControlSpec& spec : layout) {
        Control& c = control(spec.role);
        QRect rect(spec.x, spec.y, spec.w, spec.h);
        switch (spec.kind) {
            case ControlKind::Label: make_label(c, parent, rect); break;
            case ControlKind::Button: make_button(c, parent, rect); break;
            case ControlKind::CheckBox: make_check_box(c, parent, rect); break;
            case ControlKind::LineEdit: make_line_edit(c, parent, rect); break;
            default: break;
        }
    }
}

void centre_on_screen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}
}  // namespace

QWidget* FunctionCentreWindow::build_view(const std::shared_ptr<FunctionCentreWindow>& window) {
    FunctionCentreWindow* self = window.get();
    auto* frame = new SkinnedFrame(window, Qt::Window | Qt::FramelessWindowHint, [self] { forget_function_centre(self); });
    frame->setObjectName("FunctionCentreWindow");
    frame->setFixedSize(kFunctionCentreWidth, kFunctionCentreHeight);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    window->view_ = frame;
    build_controls(function_centre_layout(), [self](const std::string& role) -> Control& { return self->control(role); },
                   frame);

    auto* title = static_cast<QLabel*>(window->control("function_centre_title_label").view());
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    // The title bar moves the borderless window.
    window->control("function_centre_title_label").on(ControlEvent::LeftPressed, [frame] { begin_window_move(frame); });
    install_drag_fallback(title, frame);
    for (const char* section : {"site_section_label", "program_section_label"}) {
        auto* label = static_cast<QLabel*>(window->control(section).view());
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    centre_on_screen(frame);
    return frame;
}

QWidget* LotterySettingsWindow::build_view(const std::shared_ptr<LotterySettingsWindow>& window) {
    LotterySettingsWindow* self = window.get();
    auto* frame = new ModelFrame(window, Qt::Window);
    frame->setObjectName("LotterySettingsWindow");
    frame->setWindowTitle(to_qstring("抽奖防封设置"));
    frame->setFixedSize(kLotterySettingsWidth, kLotterySettingsHeight);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    build_controls(lottery_settings_layout(), [self](const std::string& role) -> Control& { return self->control(role); },
                   frame);
    centre_on_screen(frame);
    return frame;
}
