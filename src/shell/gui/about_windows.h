// The informational windows and links: the about window (donate pictures, the public sponsor
// list, following the author, the maker's site), the donate window, the sponsor list window,
// the change-log window, and the main window's survey, web-link and change-log buttons.
// Every handler here runs on the UI thread except the sponsor list's fill.
#pragma once
#include <QPointer>

#include "common/text.h"
#include "platform/control.h"

class QWidget;
class QTreeWidget;
class QPlainTextEdit;

// The author's account, followed from the about window.
constexpr const char* kAuthorUid = "73510864";
constexpr const char* kWebAddressFilePath = "/vl/52web.txt";

// The open about window's controls (nullptr when it is not open).
struct AboutWindow {
    Control title_label{"title_label", "岚舟B站挂机助手"};
    Control intro_label{"intro_label",
                        "岚舟助手是一个免费的哔哩哔哩挂机助手，允许用户方便安全地对个人账号进行软件代挂操作，"
                        "您的赞助将帮助岚舟助手更好地发展，支持稳定高速的数据更新服务，"};
    Control details_link{"details_link", "点击此处查阅更多详情。"};
    Control apology_label{"apology_label", "由于软件完全由作者个人进行维护更新，请谅解部分地方做得不到位"};
    Control donate_button{"donate_button", "捐赠通道"};
    Control sponsor_list_button{"sponsor_list_button", "赞助公示"};
    Control server_status_button{"server_status_button", "服务器状态"};
    Control follow_button{"follow_button", "在B站上关注作者"};
    Control disclaimer_title{"disclaimer_title", "免责声明"};
    Control disclaimer_label{"disclaimer_label", "软件仅供技术交流，请勿用于商业及非法用途，如产生法律纠纷与本人无关"};
    QPointer<QWidget> view;
};
AboutWindow* about_window();

void on_about_donate_clicked();
void on_about_sponsor_list_clicked();
void on_about_server_status_clicked();
void on_about_follow_clicked();
void on_about_details_link_pressed();

struct SponsorListWindow {
    Control refresh_button{"refresh_button", "刷新"};
    Control note_label{"note_label", "若有漏写错写请联系我进行修改，金额小于1元将不再贴出"};
    QPointer<QTreeWidget> sponsor_list;
    QPointer<QWidget> view;
};
SponsorListWindow* sponsor_list_window();

// Fetch the sponsor file (second host on creation, first host on refresh) into
// g_sponsor_list_text, then start the fill on a worker.
void on_sponsor_list_window_created();
void on_sponsor_list_refresh_clicked();

// The built-in release notes: 56 lines joined by CR LF, none after the last.
const Text& release_notes_text();

struct ChangelogWindow {
    Control changelog_box{"changelog_box"};
    QPointer<QPlainTextEdit> box;
    QPointer<QWidget> view;
};
ChangelogWindow* changelog_window();

void on_changelog_button_clicked();
void on_changelog_window_created();
void on_changelog_window_resized();

void on_survey_button_clicked();
void on_web_link_clicked();

// Registers the four windows and connects the main window's survey, web-link and change-log
// buttons; called once before the main window loads.
void install_about_windows();
