/*
 * Runs maintenance commands typed into the hidden command box on the main window.
 * install_command_box sends the avatar's double click to on_avatar_double_clicked, which toggles
 * the box. It sends Enter in the box to on_command_box_key_pressed, which logs the text, empties
 * the box, looks the text up in kCommands and runs any match. The shared flag g_keep_command_box,
 * set to 1 by "keepcmd" and cleared by a double click, decides whether the box hides after each
 * command. The help text comes from its own table, kHelpLines.
 */
#include "shell/gui/command_box.h"

#include <QWidget>

#include "common/clock.h"
#include "common/ini.h"
#include "common/paths.h"
#include "common/row_list.h"
#include "platform/codepage.h"
#include "platform/gui/widgets.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"

namespace {
// Each help name is padded with spaces to this width so the descriptions line up: "help" gets 16
// spaces, then "- " and its description.
constexpr std::size_t kHelpNameWidth = 20;

Control& command_box() { return main_window().control(MainRole::command_box); }

void show_help() {
    append_log_line(command_help_text());
    append_log_line("完成");
}

void show_cookie() { append_log_line(g_session_cookie.value()); }

void keep_box_open() {
    // The flag is set first, so hide_unless_kept leaves the box open after every later command
    // until the next double click.
    g_keep_command_box.store(1);
    command_box().set_visible(true);
    append_log_line("已开启保持命令框功能，双击头像即可关闭");
}

void save_log() {
    // The path is UTF-8 for the file system and is converted back to GBK only for the log line,
    // lossily, which affects only what is shown.
    std::string path = saved_log_path(now_local());
    Text shown = utf8_to_gbk_lossy(path);
    if (write_file_atomic(path, log_box().text())) append_log_line("保存完毕,目录：" + shown);
    else append_log_line("保存失败,目录：" + shown);
}

void go_to_login_page() {
    // Page 2 is the page that set_browser_address builds to hold the login browser.
    main_window().main_tabs().set_page(2);
    append_log_line("重新登录...");
}

[[noreturn]] void provoke_crash() {
    RowList none;
    (void)none.at(1);
    std::abort();  // at() never returns for a missing element
}

void clear_session() {
    replace_session("", "");
    append_log_line("已清空cookie");
}

void enable_ship_test() { append_log_line("[上舰奖励] 测试功能已启用"); }

// name must equal the typed text exactly; any extra space or other case finds no command.
struct Command {
    const char* name;
    void (*run)();
    // Hiding the box only for the command to show it again would take the keyboard focus
    // from it, and the next typed command would go nowhere.
    bool keeps_box = false;
};
const Command kCommands[] = {
    {"help", show_help},          {"cookie", show_cookie},   {"keepcmd", keep_box_open, true},
    {"savelog", save_log},        {"relogin", go_to_login_page}, {"crash", provoke_crash},
    {"nocookie", clear_session},  {"ship", enable_ship_test},
};

// A linear search; text with no match returns null, which the caller treats by hiding the box and
// running nothing.
const Command* find_command(const Text& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

struct HelpLine {
    const char* name;
    const char* description;
};
// Only these lines appear in the help, in this order; they are kept apart from the table that is
// run.
const HelpLine kHelpLines[] = {
    {"help", "查看常用命令"},
    {"cookie", "查看当前已登录的cookie"},
    {"keepcmd", "保持命令框不消失"},
    {"savelog", "保存本次输出日志"},
    {"relogin", "重新登陆账户，即转入初始页面"},
    {"clean", "清除所有缓存，即初始化本程序所有设置(暂无用)"},
    {"crash", "启用调试崩溃"},
    {"nocookie", "设置cookie为空"},
};

void hide_unless_kept() {
    // Only the value 1 keeps the box; any other value lets it hide.
    if (g_keep_command_box.load() != 1) command_box().set_visible(false);
}
}  // namespace

Text command_help_text() {
    Text help = " 列出常用命令：";
    for (const HelpLine& line : kHelpLines) {
        Text name = line.name;
        name.resize(kHelpNameWidth, ' ');
        help += "\r\n" + name + "- " + line.description;
    }
    return help;
}

std::string saved_log_path(const DateTime& t) { return run_file(gbk_to_utf8(datetime_file_text(t) + "vl.txt")); }

void on_command_box_key_pressed(int key_code) {
    if (key_code != kEnterKey) return;
    Control& box = command_box();
    Text command = box.caption();
    // Enter on an empty box hides it (unless kept) and only prompts for a command.
    if (command.empty()) {
        hide_unless_kept();
        append_log_line("请输入命令后回车...");
        return;
    }
    append_log_line("命令:" + command);
    box.set_caption("");
    const Command* c = find_command(command);
    // Unknown text also hides the box; only an entry marked keeps_box skips the hide, and the hide
    // comes before the run.
    if (!c || !c->keeps_box) hide_unless_kept();
    if (c) c->run();
}

void on_avatar_double_clicked() {
    // Any double click ends keepcmd, whether it opens or closes the box.
    g_keep_command_box.store(0);
    Control& box = command_box();
    bool shown = !box.visible();
    box.set_visible(shown);
    // The log invites the user to type at once: the box takes the keyboard as it opens.
    if (QWidget* view = shown ? widget_of(box) : nullptr) {
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    }
    append_log_line(shown ? "高级命令框已打开,键入help并回车检阅常用命令集" : "高级命令框已关闭");
}

void install_command_box(MainWindow& window) {
    MainWindowHooks& hooks = window.hooks();
    // Both hooks go through the window's hook table, so they work whether the widgets are built
    // yet or not.
    hooks.on(MainRole::avatar_picture, ControlEvent::DoubleClicked, on_avatar_double_clicked);
    // Enter in the line edit arrives as its click.
    hooks.on(MainRole::command_box, ControlEvent::Clicked, [] { on_command_box_key_pressed(kEnterKey); });
}
