// The main window's widgets: a borderless 1055 x 586 frame whose only way to close is the
// close button.
#include "shell/gui/main_window_view.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>

#include "platform/gui/browser_box.h"
#include "platform/gui/tray.h"
#include "platform/gui/widgets.h"
#include "platform/gui/window_ops.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "shell/gui/log_view.h"
#include "shell/gui/side_panel.h"
#include "shell/gui/window_shadow.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/main_window_layout.h"

namespace {
// For the start-up benchmark: the wall-clock moment the window is first shown.
void report_first_show() {
    // Prints at most once per process, and only while LANZHOU_REPORT_SHOWN is set.
    static bool reported = false;
    if (reported || !qEnvironmentVariableIsSet("LANZHOU_REPORT_SHOWN")) return;
    reported = true;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Milliseconds since the epoch: tv_sec 1000 with tv_nsec 500000000 prints "shown 1000500".
    std::printf("shown %lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fflush(stdout);
}

class MainWindowFrame : public QWidget {
public:
    // A top-level window with no system frame; the title bar drawn from the layout stands in for
    // one.
    MainWindowFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    // Every close request to the frame is refused, so it stays in place.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // showEvent also fires on each return from the tray; the static flag in report_first_show
        // limits the output to the first show.
        report_first_show();
    }
};

// The title bar's icon buttons: a picture says little to a screen reader, so each has a name.
struct IconButton {
    ControlRole role;
    QStyle::StandardPixmap icon;
    const char* name;
};
// Each role here must have a push button in the layout, since the deferred step below casts it to
// QPushButton to set the icon.
const IconButton kIconButtons[] = {
    {MainRole::side_panel_button, QStyle::SP_FileDialogListView, "自动控制中心"},
    {MainRole::page_switch_button, QStyle::SP_ArrowRight, "切换页面"},
    {MainRole::update_button, QStyle::SP_ArrowUp, "检查更新"},
    {MainRole::web_link_button, QStyle::SP_FileDialogDetailedView, "打开网页链接"},
    {MainRole::reload_login_button, QStyle::SP_BrowserReload, "刷新登录页"},
    {MainRole::minimise_button, QStyle::SP_TitleBarMinButton, "最小化"},
    {MainRole::close_button, QStyle::SP_TitleBarCloseButton, "退出"},
};

// The window on the desktop: its frame and pages, built page by page, the tray icon and
// the login page's browser.
class MainWindowView : public MainWindowDesktop {
public:
    explicit MainWindowView(MainWindow& window) : window_(window) {
        // Tray events go to the handler on this object, which lives as long as the main window
        // holds it.
        tray_.on_event([this](int code) { on_main_window_tray_event(code); });
    }

    QObject* build() override;
    void appear(bool to_tray) override {
        if (to_tray) hide_to_tray();
        else animate_window(frame_, -1, 1);
        // The shadow is set whether the window appears or goes to the tray.
        set_window_shadow(frame_);
    }
    void begin_move() override { begin_window_move(frame_); }
    void minimise() override {
        if (frame_) frame_->showMinimized();
    }
    void hide_to_tray() override {
        // With no system tray the window is minimised instead, so it never hides with no way back.
        if (!TrayIcon::available()) {
            minimise();
            return;
        }
        tray_.put("岚舟助手");
        if (frame_) frame_->hide();
    }
    void fade_out() override { animate_window(frame_, -12, 2); }
    void set_browser_address(const Text& url) override;
    void run_browser_script(const Text& script, std::function<void(const Text&)> done) override;

    TrayIcon& tray() { return tray_; }
    QWidget* frame() const { return frame_; }

private:
    void on_main_window_tray_event(int code) {
        // Only a left click restores; a minimised frame also needs showNormal after show.
        if (code != kTrayLeftClick || !frame_) return;
        frame_->show();
        if (frame_->isMinimized()) frame_->showNormal();
    }
    void build_page(int page);
    void build_controls(int page, QWidget* parent);
    Control& control(ControlRole role) { return window_.control(role); }

    MainWindow& window_;
    TrayIcon tray_;
    QWidget* frame_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // Page numbers already built, so build_page builds each page at most once.
    std::set<int> built_pages_;
    // Made on the first set_browser_address, not when the window is built.
    std::unique_ptr<BrowserBox> browser_;
};

QObject* MainWindowView::build() {
    auto* frame = new MainWindowFrame();
    frame_ = frame;
    frame->setObjectName("MainWindow");
    frame->setWindowTitle(to_qstring("岚舟助手"));
    frame->setFixedSize(kMainWindowWidth, kMainWindowHeight);
    keep_window_place(frame);

    QRect body(0, kTitleBarHeight, kMainWindowWidth, kMainWindowHeight - kTitleBarHeight);
    QStackedWidget* pages = make_pages(window_.main_tabs(), frame, body, 8);
    pages_ = pages;
    // Only the page on show is built before the window appears; the others follow as soon as
    // the event loop is idle, or at once when the program switches to one of them.
    window_.main_tabs().bind(pages, [this](QObject* w, const Control& c) {
        auto* p = static_cast<QStackedWidget*>(w);
        // An out-of-range page is ignored; otherwise its controls are built before the stack
        // switches to it.
        if (c.page() < 0 || c.page() >= p->count()) return;
        build_page(c.page());
        p->setCurrentIndex(c.page());
    });
    build_controls(kTitleBar, frame);
    QWidget* title_bar = widget_of(control(MainRole::title_bar));
    // Lowered so the title bar's buttons and labels, built after it, stay on top of it.
    title_bar->lower();
    title_bar->setAutoFillBackground(true);
    // Dragging on the bar or either of its labels moves the frameless window.
    for (ControlRole handle : {MainRole::title_bar, MainRole::title_label, MainRole::version_label})
        install_drag_fallback(widget_of(control(handle)), frame);
    for (const IconButton& b : kIconButtons) {
        QWidget* button = widget_of(control(b.role));
        button->setToolTip(to_qstring(b.name));
        button->setAccessibleName(to_qstring(b.name));
    }
    post_to_ui([this] {
        // The icon theme lookups cost as much as the rest of the title bar.
        for (const IconButton& b : kIconButtons)
            static_cast<QPushButton*>(widget_of(control(b.role)))->setIcon(frame_->style()->standardIcon(b.icon));
        // build_page skips pages already built, so a page the program has switched to in the
        // meantime is not built twice.
        for (int page = 1; page <= 4; ++page) build_page(page);
        build_page(kSidePanel);
    });
    return frame;
}

void MainWindowView::build_page(int page) {
    // Does nothing before build() has made the frame, or for a page already built.
    if (!frame_ || built_pages_.count(page)) return;
    built_pages_.insert(page);
    if (page != kSidePanel) {
        build_controls(page, pages_->widget(page));
        return;
    }
    // The side panel is not a page of the stack: make_side_panel gives it its own container on the
    // frame.
    build_controls(kSidePanel, make_side_panel(frame_, window_.side_panel()));
}

void MainWindowView::build_controls(int page, QWidget* parent) {
    // One pass over the whole layout table for each page, keeping only that page's rows.
    for (const ControlSpec& spec : main_window_layout()) {
        if (spec.page != page) continue;
        Control& c = control(spec.role);
        if (spec.kind == ControlKind::TextBox && spec.role == MainRole::log_box) {
            auto* box = new QPlainTextEdit(parent);
            box->setObjectName("log_box");
            box->setReadOnly(true);
            box->setGeometry(spec.x, spec.y, spec.w, spec.h);
            // The log box is given its own read-only widget, which the log box then fills and
            // updates.
            show_log_in(box);
        } else if (spec.kind == ControlKind::Browser) {
            // The login view is loaded into this place when the login page is first shown.
            auto* place = new QWidget(parent);
            place->setObjectName("login_browser");
            place->setGeometry(spec.x, spec.y, spec.w, spec.h);
            // The control is tied to the placeholder with a callback that does nothing, since the
            // browser itself is placed later.
            c.bind(place, [](QObject*, const Control&) {});
        } else {
            make_control(spec, c, parent);
        }
    }
}

void MainWindowView::set_browser_address(const Text& url) {
    if (!browser_) {
        // Makes sure the login page, and with it the placeholder, exists before the browser is put
        // into it.
        build_page(2);
        QWidget* place = widget_of(control(MainRole::login_browser));
        QString error;
        browser_ = create_browser_box(place, &error);
        if (!browser_) {
            append_log_line("[错误] 无法加载登录页面组件：" + from_qstring(error));
            // browser_ stays null, so the next address tries again to create the browser.
            return;
        }
        browser_->widget()->setGeometry(place->rect());
        browser_->widget()->show();
        browser_->on_address_changed = [this](const QString&) {
            // Each address change calls the login hook if one is set.
            if (const auto& loaded = window_.hooks().on_login_browser_loaded) loaded();
        };
    }
    browser_->set_address(to_qstring(url));
}

void MainWindowView::run_browser_script(const Text& script, std::function<void(const Text&)> done) {
    // Before the browser exists, the script is dropped and done is never called.
    if (!browser_) return;
    browser_->run_script(to_qstring(script), [done = std::move(done)](const QString& result) {
        if (done) done(from_qstring(result));
    });
}

MainWindowView* g_view = nullptr;  // the main window's, made once like the window
}  // namespace

void install_main_window_view() {
    // A second call keeps the first view.
    if (g_view) return;
    auto view = std::make_unique<MainWindowView>(main_window());
    g_view = view.get();
    // The main window now owns the view; g_view stays valid as long as the main window keeps it.
    main_window().set_desktop(std::move(view));
}

TrayIcon& main_window_tray() {
    install_main_window_view();
    return g_view->tray();
}

// Null before install_main_window_view or before build() has made the frame.
QWidget* main_window_widget() { return g_view ? g_view->frame() : nullptr; }
