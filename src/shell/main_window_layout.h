// The main window's controls by role: kind, caption, page and place. Page -1 is the title
// bar, -2 the side panel; pages 1 to 4 are pages of main_tabs.
#pragma once
#include <vector>

#include "common/text.h"

enum class ControlKind { Label, Button, CheckBox, LineEdit, TextBox, Picture, Browser, Pages };

struct ControlSpec {
    const char* role;
    ControlKind kind;
    Text caption;
    int page;
    int x, y, w, h;
    bool visible = true;
};

constexpr int kTitleBar = -1;
constexpr int kSidePanel = -2;
constexpr int kMainWindowWidth = 1055;
constexpr int kMainWindowHeight = 586;
constexpr int kTitleBarHeight = 36;
constexpr int kSidePanelWidth = 280;

const std::vector<ControlSpec>& main_window_layout();
