#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "common/fatal.h"

namespace {
std::atomic<std::thread::id> g_ui_thread{};

#if defined(__SANITIZE_THREAD__)
// Stands for Qt's event queue, which the thread sanitizer cannot see into. A post holds it
// while Qt stores the call, and the call takes it before it reads anything and again as it
// goes, so whatever the poster wrote is ordered before the call's reads and its release.
std::recursive_mutex g_event_queue;

struct OrderedCall {
    explicit OrderedCall(std::function<void()> f) : fn(std::move(f)) {}
    OrderedCall(OrderedCall&& other) noexcept : fn(std::move(other.fn)) {}
    OrderedCall(const OrderedCall& other) : fn(other.fn) {}
    ~OrderedCall() { std::lock_guard lock(g_event_queue); }
    void operator()() {
        { std::lock_guard lock(g_event_queue); }
        fn();
    }
    std::function<void()> fn;
};
#endif
std::mutex g_hook_mutex;
std::function<void()> g_pump_hook;
}  // namespace

void init_ui_thread() { g_ui_thread.store(std::this_thread::get_id()); }

bool is_ui_thread() { return std::this_thread::get_id() == g_ui_thread.load(); }

void post_to(QObject* receiver, std::function<void()> fn) {
    if (!receiver) return;
#if defined(__SANITIZE_THREAD__)
    std::lock_guard lock(g_event_queue);
    QMetaObject::invokeMethod(receiver, OrderedCall(std::move(fn)), Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
#endif
}

void post_to_ui(std::function<void()> fn) { post_to(QCoreApplication::instance(), std::move(fn)); }

void run_on_ui(std::function<void()> fn) {
    if (is_ui_thread()) fn();
    else post_to_ui(std::move(fn));
}

void pump_events() {
    if (!is_ui_thread()) return;
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_pump_hook;
    }
    if (hook) hook();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void set_pump_hook(std::function<void()> hook) {
    std::lock_guard lock(g_hook_mutex);
    g_pump_hook = std::move(hook);
}

void start_detached(std::function<void()> fn) {
    std::thread([fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception& e) {
            runtime_fatal(2, Text("线程异常: ") + e.what());
        } catch (...) {
            runtime_fatal(2, "线程异常");
        }
    }).detach();
}
