/*
 * Checks that a text is an http or https address, then hands it to the test opener when one is
 * set, or else starts xdg-open, found on the PATH, detached.
 */
#include "platform/url_opener.h"

#include <QUrl>

#include <mutex>

#include "platform/process_spawn.h"
#include "platform/qt_text.h"

namespace {
std::mutex g_opener_mutex;
std::function<void(const Text&)> g_test_opener;

bool starts_with(const Text& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

bool is_web_url(const Text& text) {
    // Bytes are compared unsigned, so UTF-8 bytes above 0x7F pass and only ASCII control bytes,
    // space and DEL fail.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    if (!starts_with(text, "http://") && !starts_with(text, "https://")) return false;
    QUrl url(to_qstring(text), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool open_web_url(const Text& url) {
    if (!is_web_url(url)) return false;
    std::function<void(const Text&)> opener;
    {
        std::lock_guard lock(g_opener_mutex);
        opener = g_test_opener;
    }
    // The opener is copied under the lock and called outside it, so it may install or clear the
    // opener itself.
    if (opener) {
        opener(url);
        return true;
    }
    // The handler is started by our own spawn, so that it inherits no descriptor of ours.
    const std::string handler = find_in_path("xdg-open");
    if (handler.empty()) return false;
    return spawn_detached(handler, {to_qstring(url).toStdString()});
}

void set_url_opener_for_tests(std::function<void(const Text&)> opener) {
    std::lock_guard lock(g_opener_mutex);
    g_test_opener = std::move(opener);
}
