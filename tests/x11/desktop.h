// The parts of a desktop a test may run beside the program on its private X server: a window
// manager, a compositing manager; and the screen as the user sees it.
#pragma once
#include <QImage>
#include <QWidget>

#include <sys/types.h>

#include <string>
#include <vector>

// Starts each named program ("openbox", "xcompmgr") on the test's display and waits until it
// owns its selection (WM_S0, _NET_WM_CM_S0); ends them, and waits for the selections to go, when
// it goes.
class Desktop {
public:
    explicit Desktop(const std::vector<std::string>& programs);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    bool ready() const { return ready_; }

private:
    std::vector<pid_t> children_;
    std::vector<std::string> selections_;
    bool ready_ = true;
};

// Whether the X selection has an owner.
bool x_selection_owned(const char* name);
// The screen read from the server's own picture of the root window.
QImage root_image();
// How many of the sample points spread over a top-level widget show on the screen image other
// than the widget's own rendering of them.
int points_unlike_widget(const QImage& screen, QWidget* window);
// A window property's 32-bit values (empty when absent).
std::vector<uint32_t> x_property(WId window, const char* name);
// The root window's, e.g. _NET_CLIENT_LIST.
std::vector<uint32_t> x_root_property(const char* name);
// The atom of a name.
uint32_t x_atom(const char* name);
// Asks the window manager, as a pager or wmctrl does, with a client message to the root
// window about a window (0 for the desktop as a whole, the root), e.g. _NET_CURRENT_DESKTOP.
void x_ask_window_manager(const char* message, uint32_t window, uint32_t data0, uint32_t data1 = 0);
// Asks for a window to be lowered below every other, as a click on a lower button does.
void x_lower(WId window);
// A window property's text, e.g. _NET_WM_NAME (empty when absent).
std::string x_text_property(WId window, const char* name);
// Pixels of the `band` pixels beyond each edge of rect that show other than the screen
// twelve pixels further out, counting only those inside `within`.
int band_pixels_shown(const QImage& screen, const QRect& rect, const QRect& within, int band = 3);
