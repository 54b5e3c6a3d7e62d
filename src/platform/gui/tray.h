// The tray icon of a window. Where the desktop has no tray (always so offscreen), callers
// fall back to minimising; tests may pretend one is there.
#pragma once
#include <functional>
#include <memory>

#include "common/text.h"

class QIcon;
class QSystemTrayIcon;

// Tray event codes as the program's handlers expect them.
constexpr int kTrayLeftClick = 1;
constexpr int kTrayDoubleClick = 2;
constexpr int kTrayRightClick = 3;

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    static bool available();
    // Tests: force the answer of available(); nullptr-like reset with reset_available_for_tests().
    static void set_available_for_tests(bool available);
    static void reset_available_for_tests();

    // Puts the icon with its tip (cut to 62 GBK bytes on a character boundary); putting it
    // again replaces it.
    void put(const Text& tip);
    bool shown() const { return shown_; }
    int put_count() const { return put_count_; }
    Text tip() const { return tip_; }
    void on_event(std::function<void(int code)> handler) { handler_ = std::move(handler); }
    // Delivers an event code as the tray would.
    void deliver(int code);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void(int)> handler_;
    Text tip_;
    bool shown_ = false;
    int put_count_ = 0;
};

// Cuts a GBK text to at most max bytes without splitting a double-byte character.
Text cut_gbk(const Text& text, std::size_t max);

// What the tray shows: the program's icon (a standard one should it not be built in).
QIcon tray_icon_image();
