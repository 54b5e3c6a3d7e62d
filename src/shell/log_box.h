// The log box: the program's running report. The program keeps the box's exact GBK bytes
// (CR LF included); the view on the main page only displays them.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

#include "common/text.h"

class QObject;

class LogBox {
public:
    static constexpr const char* kDesignText = "[*] 岚舟助手输出日志\r\n";

    LogBox();
    // Stamps the text and appends the line whole; callable from any thread.
    void append(const Text& text);
    Text text() const;
    // The text, unless the lock cannot be had within the wait (a thread that faulted while
    // appending holds it): then nothing.
    std::optional<Text> text_within(std::chrono::milliseconds wait) const;
    std::size_t size() const;
    // Resets to the design text (tests only: the program never clears the box).
    void reset_for_tests();

    // Shows the box in a view (shell/gui/log_view.h makes one): show gets the whole text at
    // once and then each batch of later lines, on the UI thread, until view is destroyed;
    // clear empties it.
    void attach_view(QObject* view, std::function<void(const Text&)> show, std::function<void()> clear);

private:
    void view_grew();
    mutable std::timed_mutex mutex_;
    Text text_;
    QObject* view_ = nullptr;
    std::function<void(const Text&)> show_;
    std::function<void()> clear_;
    std::size_t shown_ = 0;     // bytes of text_ the view shows (UI thread)
    bool update_posted_ = false;  // guarded by mutex_
};

// The stamp "[" month "-" day "  " hh ":" mm ":" ss "]  " for one clock reading.
Text log_stamp(const DateTime& t);

LogBox& log_box();
void append_log_line(const Text& text);
