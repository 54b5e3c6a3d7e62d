// The main window's widgets: a borderless 1055 x 586 frame whose only way to close is the
// close button.
#include <QCloseEvent>
#include <QShowEvent>

#include <cstdio>
#include <ctime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QWidget>

#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "platform/gui/widgets.h"
#include "platform/gui/window_ops.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/main_window_layout.h"
#include "shell/gui/side_panel.h"

namespace {
// For the start-up benchmark: the wall-clock moment the window is first shown.
void report_first_show() {
    static bool reported = false;
    if (reported || !qEnvironmentVariableIsSet("LANZHOU_REPORT_SHOWN")) return;
    reported = true;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::printf("shown %lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fflush(stdout);
}

class MainWindowFrame : public QWidget {
public:
    MainWindowFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        report_first_show();
    }
};

// The title bar's icon buttons: a picture says little to a screen reader, so each has a name.
struct IconButton {
    const char* role;
    QStyle::StandardPixmap icon;
    const char* name;
};
const IconButton kIconButtons[] = {
    {"side_panel_button", QStyle::SP_FileDialogListView, "自动控制中心"},
    {"page_switch_button", QStyle::SP_ArrowRight, "切换页面"},
    {"update_button", QStyle::SP_ArrowUp, "检查更新"},
    {"web_link_button", QStyle::SP_FileDialogDetailedView, "打开网页链接"},
    {"reload_login_button", QStyle::SP_BrowserReload, "刷新登录页"},
    {"minimise_button", QStyle::SP_TitleBarMinButton, "最小化"},
    {"close_button", QStyle::SP_TitleBarCloseButton, "退出"},
};
}  // namespace

void MainWindow::build_view() {
    auto* frame = new MainWindowFrame();
    view_ = frame;
    frame->setObjectName("MainWindow");
    frame->setWindowTitle(to_qstring("岚舟助手"));
    frame->setFixedSize(kMainWindowWidth, kMainWindowHeight);
    keep_window_place(frame);

    QRect body(0, kTitleBarHeight, kMainWindowWidth, kMainWindowHeight - kTitleBarHeight);
    QStackedWidget* pages = make_pages(main_tabs(), frame, body, 8);
    pages_ = pages;
    // Only the page on show is built before the window appears; the others follow as soon as
    // the event loop is idle, or at once when the program switches to one of them.
    main_tabs().bind(pages, [this](QWidget* w, const Control& c) {
        auto* p = static_cast<QStackedWidget*>(w);
        if (c.page() < 0 || c.page() >= p->count()) return;
        build_page(c.page());
        p->setCurrentIndex(c.page());
    });
    build_controls(kTitleBar, frame);
    QWidget* title_bar = control("title_bar").view();
    title_bar->lower();
    title_bar->setAutoFillBackground(true);
    for (const char* handle : {"title_bar", "title_label", "version_label"})
        install_drag_fallback(control(handle).view(), frame);
    for (const IconButton& b : kIconButtons) {
        QWidget* button = control(b.role).view();
        button->setToolTip(to_qstring(b.name));
        button->setAccessibleName(to_qstring(b.name));
    }
    post_to_ui([this] {
        // The icon theme lookups cost as much as the rest of the title bar.
        for (const IconButton& b : kIconButtons)
            static_cast<QPushButton*>(control(b.role).view())->setIcon(view_->style()->standardIcon(b.icon));
        for (int page = 1; page <= 4; ++page) build_page(page);
        build_page(kSidePanel);
    });
}

void MainWindow::build_page(int page) {
    if (!view_ || built_pages_.count(page)) return;
    built_pages_.insert(page);
    if (page != kSidePanel) {
        build_controls(page, static_cast<QStackedWidget*>(pages_)->widget(page));
        return;
    }
    build_controls(kSidePanel, make_side_panel(view_, side_panel()));
}

void MainWindow::build_controls(int page, QWidget* parent) {
    for (const ControlSpec& spec : main_window_layout()) {
        if (spec.page != page) continue;
        Control& c = control(spec.role);
        QRect rect(spec.x, spec.y, spec.w, spec.h);
        switch (spec.kind) {
            case ControlKind::Label: make_label(c, parent, rect); break;
            case ControlKind::Button: {
                make_button(c, parent, rect);
                break;
            }
            case ControlKind::CheckBox: make_check_box(c, parent, rect); break;
            case ControlKind::LineEdit: make_line_edit(c, parent, rect); break;
            case ControlKind::TextBox:
                if (spec.role == std::string("log_box")) {
                    auto* box = new QPlainTextEdit(parent);
                    box->setObjectName("log_box");
                    box->setReadOnly(true);
                    box->setGeometry(rect);
                    log_box().attach_view(box);
                } else {
                    make_text_box(c, parent, rect);
                }
                break;
            case ControlKind::Picture: make_picture(c, parent, rect); break;
            case ControlKind::Browser: {
                // The login view is loaded into this place when the login page is first shown.
                auto* place = new QWidget(parent);
                place->setObjectName("login_browser");
                place->setGeometry(rect);
                c.bind(place, [](QWidget*, const Control&) {});
                break;
            }
            case ControlKind::Pages: break;
        }
    }
}
