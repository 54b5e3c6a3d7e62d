#include "common/addresses.h"
#include "platform/dialogs.h"
#include "platform/url_opener.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/about_windows_parts.h"
#include "shell/main_window.h"
#include "web/maker_file.h"

void on_survey_button_clicked() {
    MessageBoxRequest message;
    message.text = "问卷调查不定时开放，点击确定将进入问卷页面";
    message.owner = main_window().view();
    message_box(message);
    open_web_url(addresses().survey_page);
}

void on_web_link_clicked() {
    Bytes body = fetch_maker_file(MakerRoutine::kWininet, addresses().maker_second + kWebAddressFilePath);
    // The address comes from the network: only a web address is handed to the browser.
    // A line end or blank around it (a file saved by an editor) is not part of it.
    Text address = body.substr(0, body.find('\0'));
    const char* blanks = " \t\r\n";
    std::size_t begin = address.find_first_not_of(blanks);
    if (begin == Text::npos) return;
    address = address.substr(begin, address.find_last_not_of(blanks) - begin + 1);
    open_web_url(address);
}

void install_about_windows() {
    register_about_and_donate_windows();
    register_sponsor_list_window();
    register_changelog_window();
    MainWindowHooks& hooks = main_window().hooks();
    hooks.on(MainRole::survey_button, ControlEvent::Clicked, on_survey_button_clicked);
    hooks.on(MainRole::web_link_button, ControlEvent::Clicked, on_web_link_clicked);
    hooks.on(MainRole::changelog_button, ControlEvent::Clicked, on_changelog_button_clicked);
}
