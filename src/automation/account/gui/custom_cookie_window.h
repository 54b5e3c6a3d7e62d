// The user's own cookie text: a small window with one edit box and "确定".
#pragma once
#include "platform/control.h"

class QWidget;

struct CustomCookieWindow {
    Control cookie_edit{"cookie_edit"};
    Control ok_button{"ok_button", "确定"};
    QWidget* view = nullptr;
};

// The open window, or nullptr.
CustomCookieWindow* custom_cookie_window();
void on_custom_cookie_ok_clicked();
// Registers the window under "CustomCookieWindow" for the main page's button.
void register_custom_cookie_window();
