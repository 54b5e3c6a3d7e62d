// The jury window: shows whether the account is a jury member and the days left, applies
// for membership and switches the daily voting on and off. The switch's state lives only in
// the settings file; its caption shows it. Loaded, non-modal, from the function centre.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/window_model.h"
#include "shell/main_window_layout.h"

// The jury window's controls by role.
struct JuryRole {
    static constexpr ControlRole jury_status_label{"jury_status_label"};
    static constexpr ControlRole jury_apply_button{"jury_apply_button"};
    static constexpr ControlRole jury_vote_button{"jury_vote_button"};
    static constexpr ControlRole jury_requirement_label{"jury_requirement_label"};
    static constexpr ControlRole jury_vote_rule_label{"jury_vote_rule_label"};
};


constexpr int kJuryWindowWidth = 386;
constexpr int kJuryWindowHeight = 150;

// The window's controls by role, with their design captions and places.
const std::vector<ControlSpec>& jury_window_layout();

class JuryWindow : public WindowModel, public std::enable_shared_from_this<JuryWindow> {
public:
    JuryWindow();
    JuryWindow(const JuryWindow&) = delete;
    JuryWindow& operator=(const JuryWindow&) = delete;
    ~JuryWindow();

    // Handlers (UI thread). Each may let window events run during its requests.
    void on_jury_window_created();
    void on_jury_apply_clicked();
    void toggle_jury_auto_vote();

    // Connects the buttons once the window is held by a shared pointer (its frame's).
    void connect_handlers();

private:
    void show_member(const Text& rest_days);
};

// The open jury window, or null; its opening sets it.
OpenWindow<JuryWindow>& jury_windows();
std::shared_ptr<JuryWindow> open_jury_window();
