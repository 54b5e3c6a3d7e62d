#include "shell/log_box.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>

#include "common/clock.h"
#include "platform/ui_thread.h"
#include "platform/gui/widgets.h"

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
    if (view_) view_->clear();
}

void LogBox::attach_view(QPlainTextEdit* view) {
    {
        std::lock_guard lock(mutex_);
        view_ = view;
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
    QPlainTextEdit* view;
    {
        std::lock_guard lock(mutex_);
        update_posted_ = false;
        view = view_;
        if (!view || shown_ >= text_.size()) return;
        fresh = text_.substr(shown_);  // whole lines only, so this starts on a character boundary
        shown_ = text_.size();
    }
    // A view showing its end keeps showing it after the batch, so the newest line is always
    // in sight; a user who scrolled up to read stays where they are.
    QScrollBar* bar = view->verticalScrollBar();
    const bool at_end = bar->value() >= bar->maximum();
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    Text body = fresh;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0) body.resize(body.size() - 2);
    // The document holds lines, not a trailing break: the first insert starts the text, each
    // later one starts a new block.
    if (!view->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(display_text(body));
    if (at_end) bar->setValue(bar->maximum());
}

LogBox& log_box() {
    static LogBox* box = new LogBox();  // never destroyed: workers may log while the process ends
    return *box;
}

void append_log_line(const Text& text) { log_box().append(text); }
