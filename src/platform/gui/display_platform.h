// Which of Qt's platforms the program runs on. A Wayland client cannot place its own windows
// (the side panel and the drop shadow stand by their owner), so under a Wayland session that
// also offers an X display the program runs as an X client through XWayland.
#pragma once
#include <vector>

// Whether to ask Qt for X11: an X display is named (DISPLAY) and the user chose no platform,
// neither in QT_QPA_PLATFORM nor with a -platform argument. Null stands for an unset variable.
bool wants_x11_platform(const char* qt_qpa_platform, const char* display, int argc, const char* const* argv);

// The program's arguments as QApplication takes them, with "-platform xcb" added where
// wants_x11_platform says so for the process's environment. Outlives the application.
class ApplicationArguments {
public:
    ApplicationArguments(int argc, char** argv);
    int& argc() { return argc_; }
    char** argv() { return argv_.data(); }

private:
    int argc_;
    std::vector<char*> argv_;
};
