// The session: capture from the login page or the user's own cookie text, the check page,
// saving and loading it (protected) in the settings file, and the login pages' buttons.
#pragma once
#include "common/text.h"

class MainWindow;

void save_session();
void load_saved_session();

// The token is the text after the last "bili_jct=", up to the end of the cookie text.
Text csrf_token_of(const Text& cookie);

void on_login_browser_loaded();
void on_save_cookie_clicked();
void on_cookie_back_clicked();
void on_skip_login_clicked();
void on_reload_login_page_clicked();
void on_start_page_switch_pressed();

// Connects the handlers above to the main window and registers CustomCookieWindow.
void install_session_handlers(MainWindow& window);
