/*
 * Shows the built-in release notes in a text box that fills its own top-level window, registered
 * under the name "ChangelogWindow". on_changelog_button_clicked asks load_window for that name,
 * make_window builds a fresh ChangelogWindow record and its view, and on_changelog_window_created
 * sizes the box to the view and puts the joined notes into it. The record lives in g_window until
 * Qt destroys the view, which resets it, so changelog_window() returns null while no such window
 * exists. The resize handler keeps the box the same size as the view.
 */
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QWidget>

#include <iterator>
#include <memory>

#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/about_windows_parts.h"
#include "shell/window_registry.h"

namespace {
// Each entry becomes one line of the shown text, and the empty entries leave the blank lines
// between releases.
const char* const kReleaseNotes[] = {
    "1.5.0 - 19.10.1",
    "增加 上舰奖励测试",
    "恢复礼物抽奖服务器",
    "",
    "1.4.2 - 19.9.15",
    "增加 小黑屋检测",
    "大幅减少了弹窗概率",
    "删除很多无用线程",
    "",
    "1.4.0 - 19.9.14",
    "增加 勋章今日亲密度",
    "日常修复BUG",
    "这个版本在代码上优化了很多逻辑，但并不是很确定有无实际效果",
    "",
    "1.3.3 - 19.9.10",
    "增加 抽奖的自动开启",
    "增加 静默启动(可能会有bug)",
    "",
    "1.3.1 - 19.8.13",
    "修复 姥爷用户无法通过挂机获取经验问题",
    "移除 绝版礼物赠送功能",
    "",
    "1.3.0 - 19.8.9",
    "增加 最小化到托盘",
    "增加 部分绝版礼物赠送",
    "增加 退出软件提示",
    "",
    "1.2.0 - 19.8.1",
    "修复 部分数组的判断问题",
    "修改 关于界面",
    "增加 登陆界面跳过按钮",
    "增加 崩溃记录并自动重启",
    "增加 风纪委员投票",
    "",
    "1.1.1 - 19.7.30 - 7.49PM",
    "紧急修复 主界面错误问题",
    "",
    "1.1.0 - 19.7.28",
    "增加 我的勋章功能",
    "增加 自定义cookie功能",
    "增加 礼物服务器功能",
    "增加 过期礼物自动赠送功能",
    "增加 赠送选中礼物功能",
    "增加 配置文件的读写",
    "修复 点击我的勋章错误显示的问题",
    "修复 右上角铅笔按钮没效果的问题",
    "删除 礼物界面UI",
    "",
    "1.0.2 - 19.7.27",
    "增加 支持自动更新",
    "修复 cookie失效检测",
    "修复 挂机逻辑优化        ",
    "修改 功能中心",
    "增加 支持自动登录",
    "增加 银瓜子换硬币",
    "增加 配置文件",
};

// Null whenever no change-log window exists, which is why each handler below checks it before
// touching the view or the box.
std::unique_ptr<ChangelogWindow> g_window;

// The box always covers the window, also after the user resizes it.
class ChangelogView : public QWidget {
public:
    // No parent, so the notes open in a window of their own instead of inside the main window.
    ChangelogView() : QWidget(nullptr, Qt::Window) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Runs after the base handler has taken the new size, so the view's width and height here
        // are already the new ones.
        on_changelog_window_resized();
    }
};

QWidget* make_window() {
    // A new record for each window built; the destroyed hook below is what clears it again.
    g_window = std::make_unique<ChangelogWindow>();
    auto* view = new ChangelogView;
    view->setObjectName("ChangelogWindow");
    view->setWindowTitle(to_qstring("更新日志"));
    view->resize(444, 563);
    // The notes are the program's own text: shown, not edited.
    QPlainTextEdit* box = make_text_box(g_window->changelog_box, view, QRect(0, 0, 444, 563), true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g_window->box = box;
    g_window->view = view;
    // Once the view goes away, the record and its widget pointers go with it, and
    // changelog_window() returns null.
    QObject::connect(view, &QObject::destroyed, [] { g_window.reset(); });
    // Runs only after box and view are stored in the record; the handler returns at once if either
    // is still missing.
    on_changelog_window_created();
    return view;
}
}  // namespace

const Text& release_notes_text() {
    // Built on the first call and kept for the program's life. Entries "a", "" and "b" join to
    // "a\r\n\r\nb", with no break after the last entry.
    static const Text text = [] {
        Text joined;
        for (std::size_t i = 0; i < std::size(kReleaseNotes); ++i) {
            if (i > 0) joined += "\r\n";
            joined += kReleaseNotes[i];
        }
        return joined;
    }();
    return text;
}

ChangelogWindow* changelog_window() { return g_window.get(); }

void on_changelog_button_clicked() { load_window("ChangelogWindow"); }

void on_changelog_window_created() {
    // Does nothing unless a window is open and both of its widgets still exist.
    if (!g_window || !g_window->view || !g_window->box) return;
    g_window->box->setGeometry(0, 0, g_window->view->width(), g_window->view->height());
    g_window->changelog_box.set_caption(release_notes_text());
}

void on_changelog_window_resized() {
    if (!g_window || !g_window->view || !g_window->box) return;
    g_window->box->resize(g_window->view->width(), g_window->view->height());
}

void register_changelog_window() { register_window("ChangelogWindow", make_window); }
