/*
 * Routes message and input boxes to a test responder when one is set, otherwise to the installed
 * windows run on the UI thread, otherwise to a fixed closed answer. Setters replace the callbacks
 * under one mutex. Each box copies them under that mutex and calls them after releasing it, so a
 * setter running meanwhile leaves the call in progress untouched.
 */
#include "platform/dialogs.h"

#include <mutex>
#include <utility>

#include "platform/ui_thread.h"

namespace {
std::mutex g_dialog_mutex;
std::function<int(const MessageBoxRequest&)> g_message_responder, g_message_window;
std::function<bool(const InputBoxRequest&, Text&)> g_input_responder, g_input_window;

// Where no window can be shown (no GUI part installed), the box is taken as closed unanswered.
int closed_answer(const MessageBoxRequest& r) {
    // Ok gives kMessageOk (1), YesNo gives kMessageNo (6), and OkCancel gives kMessageCancel (2).
    if (r.buttons == MessageButtons::Ok) return kMessageOk;
    return r.buttons == MessageButtons::YesNo ? kMessageNo : kMessageCancel;
}
}  // namespace

int message_box(const MessageBoxRequest& request) {
    std::function<int(const MessageBoxRequest&)> responder, window;
    {
        std::lock_guard lock(g_dialog_mutex);
        responder = g_message_responder;
        window = g_message_window;
    }
    // A responder wins over a window and runs on the calling thread.
    if (responder) return responder(request);
    if (!window) return closed_answer(request);
    // The request and window are captured by copy, so the UI thread works on its own copies.
    return call_on_ui_and_wait<int>([request, window] { return window(request); });
}

bool input_box(const InputBoxRequest& request, Text& value) {
    std::function<bool(const InputBoxRequest&, Text&)> responder, window;
    {
        std::lock_guard lock(g_dialog_mutex);
        responder = g_input_responder;
        window = g_input_window;
    }
    if (responder) {
        // The responder writes into a local, so value stays unchanged when it answers false.
        Text entered;
        if (!responder(request, entered)) return false;
        value = entered;
        return true;
    }
    if (!window) return false;
    // Bundles the answer and the entered text so one UI-thread call returns both.
    struct Result {
        bool ok = false;
        Text value;
    };
    Result r = call_on_ui_and_wait<Result>([request, window] {
        Result out;
        out.ok = window(request, out.value);
        return out;
    });
    if (r.ok) value = r.value;
    return r.ok;
}

void set_message_box_responder(std::function<int(const MessageBoxRequest&)> responder) {
    std::lock_guard lock(g_dialog_mutex);
    g_message_responder = std::move(responder);
}

void set_input_box_responder(std::function<bool(const InputBoxRequest&, Text&)> responder) {
    std::lock_guard lock(g_dialog_mutex);
    g_input_responder = std::move(responder);
}

void set_dialog_windows(std::function<int(const MessageBoxRequest&)> message,
                        std::function<bool(const InputBoxRequest&, Text&)> input) {
    std::lock_guard lock(g_dialog_mutex);
    // Both windows are replaced under the same lock as the reads, so no box copies one window from
    // an earlier install and the other from a later one.
    g_message_window = std::move(message);
    g_input_window = std::move(input);
}
