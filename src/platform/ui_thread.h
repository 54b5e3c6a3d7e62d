// The UI thread, hand-over of work to it, the event pump and detached workers.
#pragma once
#include <functional>
#include <future>
#include <memory>

class QObject;

// Records the calling thread as the UI thread (after QApplication exists).
void init_ui_thread();
bool is_ui_thread();

// Runs fn on the UI thread later, in order with other posted work.
void post_to_ui(std::function<void()> fn);
// Runs fn later on the thread of receiver (the UI thread for every widget), unless receiver is
// gone by then. Every hand-over goes through here, so that the thread sanitizer sees what Qt's
// own event queue orders: what the poster wrote comes before what fn reads.
void post_to(QObject* receiver, std::function<void()> fn);
// Runs fn now when called on the UI thread, otherwise posts it.
void run_on_ui(std::function<void()> fn);

// Lets pending window events run; does nothing off the UI thread. Tests may add a hook
// that runs at every pump (to inject a click or a tick at that point).
void pump_events();
void set_pump_hook(std::function<void()> hook);

// Starts fn on a new thread that is never joined. An exception escaping it reaches the
// program's fatal error.
void start_detached(std::function<void()> fn);

// Runs fn on the UI thread and waits for its result (at once when already there). The
// caller must hold no lock the UI thread may need.
template <class R>
R call_on_ui_and_wait(std::function<R()> fn) {
    if (is_ui_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> result = task->get_future();
    post_to_ui([task] { (*task)(); });
    return result.get();
}
