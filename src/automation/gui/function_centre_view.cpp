// The widgets of the function centre (a borderless skinned frame) and of the lottery
// settings window (a plain window).
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "automation/gui/function_centre_view.h"
#include "automation/function_centre.h"
#include "automation/function_centre_layout.h"
#include "platform/gui/model_frame.h"
#include "platform/gui/widgets.h"
#include "platform/gui/window_ops.h"
#include "shell/gui/window_shadow.h"
#include "shell/window_registry.h"

namespace {
const QColor kTitleColour(0xFB, 0x72, 0x99);
const QColor kBorderColour(0xC8, 0xC8, 0xC8);

// Effect codes passed to animate_window, one on opening and one on closing.
constexpr int kOpenEffect = -1;
constexpr int kCloseEffect = -12;

// The kit's skin: a white body, a coloured title bar and a thin border. It opens with its
// shadow, fading in, and fades out as it closes.
class SkinnedFrame : public ModelFrame {
public:
    using ModelFrame::ModelFrame;

    // The shadow is attached before the opening animation runs.
    void appear() override {
        set_window_shadow(this);
        animate_window(this, kOpenEffect, 1);
    }
    // The closing animation is started, then delete-on-close is set so close() also destroys the
    // frame.
    void close_window() override {
        animate_window(this, kCloseEffect, 2);
        setAttribute(Qt::WA_DeleteOnClose);
        close();
    }

protected:
    // Painted in order: white body, then the title bar strip kFunctionCentreTitleBarHeight pixels
    // tall across the top, then the border.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 0, width(), kFunctionCentreTitleBarHeight), kTitleColour);
        p.setPen(kBorderColour);
        // Shrunk by one pixel on the right and bottom so the one-pixel outline falls inside the
        // widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

ModelFrame* build_function_centre_frame(const std::shared_ptr<FunctionCentreWindow>& window) {
    FunctionCentreWindow* self = window.get();
    ModelFrame::Options options;
    options.name = "FunctionCentreWindow";
    options.fixed_size = QSize(kFunctionCentreWidth, kFunctionCentreHeight);
    // Frameless, so the window has no system title bar; the painted bar and the title label stand
    // in for it.
    options.flags = Qt::Window | Qt::FramelessWindowHint;
    // Only the raw pointer is captured, so this callback does not own the model; when the frame
    // goes the registry forgets it.
    options.gone = [self] { function_centres().forget(self); };
    auto* frame = new SkinnedFrame(window, options);
    make_controls(function_centre_layout(), *window, frame);

    // The cast assumes make_controls built a QLabel for the title role.
    auto* title = static_cast<QLabel*>(widget_of(window->control(FunctionCentreRole::function_centre_title_label)));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    // Enlarged by 3 points relative to the label's current font.
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    // The title bar moves the borderless window.
    window->control(FunctionCentreRole::function_centre_title_label).on(ControlEvent::LeftPressed, [frame] { begin_window_move(frame); });
    // A second drag path for the same label, in case the move begun on the press does not take
    // effect.
    install_drag_fallback(title, frame);
    // Both section headings are made bold, keeping their size.
    for (ControlRole section : {FunctionCentreRole::site_section_label, FunctionCentreRole::program_section_label}) {
        auto* label = static_cast<QLabel*>(widget_of(window->control(section)));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    centre_on_screen(frame);
    return frame;
}

// Unlike the function centre, this frame keeps default window flags and gets a title, so it has
// the system title bar and border.
ModelFrame* build_lottery_settings_frame(const std::shared_ptr<LotterySettingsWindow>& window) {
    ModelFrame::Options options;
    options.name = "LotterySettingsWindow";
    options.title = "抽奖防封设置";
    options.fixed_size = QSize(kLotterySettingsWidth, kLotterySettingsHeight);
    auto* frame = new ModelFrame(window, options);
    make_controls(lottery_settings_layout(), *window, frame);
    centre_on_screen(frame);
    return frame;
}

// The lottery settings window is one of its own at each opening.
OpenWindow<LotterySettingsWindow>& lottery_settings_windows() {
    // Created on first use and shared by every call.
    static OpenWindow<LotterySettingsWindow> open;
    return open;
}
}  // namespace

// Builds the function centre's model and frame, then runs its created handler.
QWidget* create_function_centre_window() {
    return make_model_window(function_centres(), std::make_shared<FunctionCentreWindow>(), build_function_centre_frame,
                             [](FunctionCentreWindow& w) { w.on_function_centre_window_created(); });
}

QWidget* create_lottery_settings_window() {
    return make_model_window(lottery_settings_windows(), std::make_shared<LotterySettingsWindow>(),
                             build_lottery_settings_frame,
                             [](LotterySettingsWindow& w) { w.on_lottery_settings_window_created(); });
}

// Each name maps to its creator, so the registry can open either window by name.
void install_function_centre() {
    register_window("FunctionCentreWindow", create_function_centre_window);
    register_window("LotterySettingsWindow", create_lottery_settings_window);
}
