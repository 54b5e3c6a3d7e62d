#include "automation/account/gui/custom_cookie_window.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "automation/account/session.h"
#include "platform/dialogs.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"

namespace {
std::unique_ptr<CustomCookieWindow> g_window;

// Line breaks and blanks picked up while pasting are not part of any cookie.
Text clean_typed_cookie(const Text& typed) {
    Text out;
    for (char c : typed)
        if (c != '\r' && c != '\n') out += c;
    for (Text before; before != out;) {
        before = out;
        out = trim_spaces(out);
        while (!out.empty() && out.front() == '\t') out.erase(0, 1);
        while (!out.empty() && out.back() == '\t') out.pop_back();
    }
    return out;
}

QWidget* make_window() {
    g_window = std::make_unique<CustomCookieWindow>();
    auto* view = new QWidget(nullptr, Qt::Window);
    view->setObjectName("CustomCookieWindow");
    view->setWindowTitle(to_qstring("自定义cookie"));
    view->setFixedSize(546, 170);
    make_text_box(g_window->cookie_edit, view, QRect(6, 6, 534, 96));
    make_button(g_window->ok_button, view, QRect(218, 116, 110, 34));
    g_window->ok_button.on(ControlEvent::Clicked, on_custom_cookie_ok_clicked);
    g_window->view = view;
    QObject::connect(view, &QObject::destroyed, [] { g_window.reset(); });
    return view;
}

void tell(const Text& text) {
    MessageBoxRequest r;
    r.text = text;
    r.owner = g_window ? g_window->view : nullptr;
    message_box(r);
}
}  // namespace

CustomCookieWindow* custom_cookie_window() { return g_window.get(); }

void on_custom_cookie_ok_clicked() {
    if (!g_window) return;
    Text typed = clean_typed_cookie(g_window->cookie_edit.caption());
    if (typed.empty()) {
        tell("请输入cookie");
        return;
    }
    Text token = csrf_token_of(typed);
    if (token.empty()) {
        tell("cookie形式不正确，请将bili_jct=放在最后");
        return;
    }
    replace_session(typed, token);
    save_session();
    append_log_line("[信息] cookie已重定义并保存");
    g_window->view->close();  // deleted on close; the model goes with it
}

void register_custom_cookie_window() { register_window("CustomCookieWindow", make_window); }
