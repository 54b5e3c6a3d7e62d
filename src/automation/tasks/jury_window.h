// The jury window: shows whether the account is a jury member and the days left, applies
// for membership and switches the daily voting on and off. The switch's state lives only in
// the settings file; its caption shows it. Loaded, non-modal, from the function centre.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/control.h"
#include "shell/main_window_layout.h"

class QWidget;

constexpr int kJuryWindowWidth = 386;
constexpr int kJuryWindowHeight = 150;

// The window's controls by role, with their design captions and places.
const std::vector<ControlSpec>& jury_window_layout();

class JuryWindow : public std::enable_shared_from_this<JuryWindow> {
public:
    JuryWindow();
    JuryWindow(const JuryWindow&) = delete;
    JuryWindow& operator=(const JuryWindow&) = delete;
    ~JuryWindow();

    Control& control(const std::string& role);
    QWidget* view() const;

    // Handlers (UI thread). Each may let window events run during its requests.
    void on_jury_window_created();
    void on_jury_apply_clicked();
    void toggle_jury_auto_vote();

    // Makes the window and its widgets; the window keeps the model alive until it goes.
    static QWidget* build_view(const std::shared_ptr<JuryWindow>& window);

private:
    void connect_handlers();
    void show_member(const Text& rest_days);

    std::map<std::string, std::unique_ptr<Control>> controls_;
    QPointer<QWidget> view_;
};

// The open jury window, or null.
std::shared_ptr<JuryWindow> open_jury_window();

// Makes the window, shows it and runs its created handler. Null when the window was closed
// before its status came back.
QWidget* create_jury_window();

// Registers "JuryWindow" with the window registry.
void install_jury();
