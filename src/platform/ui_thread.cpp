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
std::mutex g_hook_mutex;
std::function<void()> g_pump_hook;
}  // namespace

void init_ui_thread() { g_ui_thread.store(std::this_thread::get_id()); }

bool is_ui_thread() { return std::this_thread::get_id() == g_ui_thread.load(); }

void post_to_ui(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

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
