#include "automation/account/session.h"

#include "automation/account/user_info.h"
#include "common/addresses.h"
#include "common/settings_file.h"
#include "platform/codepage.h"
#include "platform/protect.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "web/fields.h"

namespace {
// A value that cannot be protected is stored empty, never in the clear.
void save_value(const char* key, const Text& value) {
    write_setting("cookie", key, value.empty() ? Text() : protect_text(value).value_or(Text()));
}

Text load_value(const char* key) {
    Text stored = read_setting("cookie", key);
    if (stored.empty()) return stored;
    return unprotect_text(stored).value_or(Text());
}
}  // namespace

Text csrf_token_of(const Text& cookie) { return text_after_last(cookie, "bili_jct="); }

void save_session() {
    save_value("cookie", g_session_cookie.value());
    save_value("key", g_csrf_token.get());
}

namespace {
Text saved_session_line() {
    return "Cookies已加密保存至程序当前目录中" + Text(SettingsFile::name) + "，密钥：" +
           utf8_to_gbk_lossy(protection_key_path());
}
}  // namespace

void load_saved_session() { replace_session(load_value("cookie"), load_value("key")); }

void on_login_browser_loaded() {
    main_window().run_browser_script("document.cookie;", [](const Text& cookie) {
        Text token = csrf_token_of(cookie);
        replace_session(cookie, token);
        if (token.empty()) return;  // not logged in yet
        MainWindow& w = main_window();
        // A page that finished late, or a capture still running when the user left the login
        // page, must not pull the user back to the cookie page.
        if (w.main_tabs().page() != 2) return;
        w.main_tabs().set_page(3);
        w.control(MainRole::cookie_box).set_caption("\r\n这是你登录后取得的cookies：\r\n" + cookie + "\r\n\r\nKEY=" + token);
    });
}

void on_save_cookie_clicked() {
    save_session();
    append_log_line(saved_session_line());
    main_window().main_tabs().set_page(4);
    start_detached(fetch_user_info_thread);
}

void on_cookie_back_clicked() {
    MainWindow& w = main_window();
    w.main_tabs().set_page(1);
    w.control(MainRole::cookie_box).set_caption("");
    w.control(MainRole::cookie_note_box).set_caption("");
}

void on_skip_login_clicked() { main_window().main_tabs().set_page(4); }

void on_reload_login_page_clicked() {
    MainWindow& w = main_window();
    if (w.main_tabs().page() == 2) w.set_browser_address(addresses().login_page());
}

void on_start_page_switch_pressed() {
    Control& tabs = main_window().main_tabs();
    tabs.set_page(tabs.page() == 1 ? 4 : 1);
}

void install_session_handlers(MainWindow& window) {
    MainWindowHooks& hooks = window.hooks();
    hooks.on_login_browser_loaded = on_login_browser_loaded;
    hooks.on(MainRole::save_cookie_button, ControlEvent::Clicked, on_save_cookie_clicked);
    hooks.on(MainRole::cookie_back_button, ControlEvent::Clicked, on_cookie_back_clicked);
    hooks.on(MainRole::skip_login_button, ControlEvent::Clicked, on_skip_login_clicked);
    hooks.on(MainRole::reload_login_button, ControlEvent::Clicked, on_reload_login_page_clicked);
    hooks.on(MainRole::page_switch_button, ControlEvent::LeftPressed, on_start_page_switch_pressed);
    startup_hooks().load_saved_session = load_saved_session;
}
