#include "shell/log_box.h"

#include <QObject>

#include "common/clock.h"
#include "platform/ui_thread.h"

Text log_stamp(const DateTime& t) {
    return "[" + int_to_text(t.month) + "-" + int_to_text(t.day) + "  " + int_to_text_padded(t.hour, 2) + ":" +
           int_to_text_padded(t.minute, 2) + ":" + int_to_text_padded(t.second, 2) + "]  ";
}

LogBox::LogBox() : text_(kDesignText) {}

void LogBox::append(const Text& text) {
    bool post = false;
    {
        // One clock reading and the append under the one lock: lines go in whole and their
        // stamps never go backwards in the box.
        std::lock_guard lock(mutex_);
        text_ += log_stamp(now_local());
        text_ += text;
        text_ += "\r\n";
        if (view_ && !update_posted_) {
            update_posted_ = true;
            post = true;
        }
    }
    if (post) post_to_ui([this] { view_grew(); });
}

Text LogBox::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::optional<Text> LogBox::text_within(std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_, std::defer_lock);
    // Against the system clock: the steady-clock wait goes through pthread_mutex_clocklock, which
    // the thread sanitizer does not see, so it reports every later unlock as a fault.
    if (!lock.try_lock_until(std::chrono::system_clock::now() + wait)) return std::nullopt;
    return text_;
}

std::size_t LogBox::size() const {
    std::lock_guard lock(mutex_);
    return text_.size();
}

void LogBox::reset_for_tests() {
    std::lock_guard lock(mutex_);
    text_ = kDesignText;
    shown_ = 0;
    if (view_ && clear_) clear_();
}

void LogBox::attach_view(QObject* view, std::function<void(const Text&)> show, std::function<void()> clear) {
    {
        std::lock_guard lock(mutex_);
        view_ = view;
        show_ = std::move(show);
        clear_ = std::move(clear);
        shown_ = 0;
        update_posted_ = false;
    }
    if (view) {
        QObject::connect(view, &QObject::destroyed, [this] {
            std::lock_guard lock(mutex_);
            view_ = nullptr;
        });
        view_grew();
    }
}

void LogBox::view_grew() {
    Text fresh;
    std::function<void(const Text&)> show;
    {
        std::lock_guard lock(mutex_);
        update_posted_ = false;
        if (!view_ || !show_ || shown_ >= text_.size()) return;
        show = show_;
        fresh = text_.substr(shown_);  // whole lines only, so this starts on a character boundary
        shown_ = text_.size();
    }
    show(fresh);
}

LogBox& log_box() {
    static LogBox* box = new LogBox();  // never destroyed: workers may log while the process ends
    return *box;
}

void append_log_line(const Text& text) { log_box().append(text); }
