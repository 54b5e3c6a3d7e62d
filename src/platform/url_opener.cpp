#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

#include "platform/qt_text.h"
#include "platform/ui_thread.h"

namespace {
std::mutex g_opener_mutex;
std::function<void(const Text&)> g_test_opener;

bool starts_with_ascii_ci(const Text& text, const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && ascii_lower_text(std::string_view(text).substr(0, n)) == prefix;
}
}  // namespace

bool is_web_url(const Text& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    if (!starts_with_ascii_ci(text, "http://") && !starts_with_ascii_ci(text, "https://")) return false;
    QUrl url(to_qstring(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool open_web_url(const Text& url) {
    if (!is_web_url(url)) return false;
    std::function<void(const Text&)> opener;
    {
        std::lock_guard lock(g_opener_mutex);
        opener = g_test_opener;
    }
    if (opener) {
        opener(url);
        return true;
    }
    if (!is_ui_thread()) {
        post_to_ui([url] { QDesktopServices::openUrl(QUrl(to_qstring(url), QUrl::StrictMode)); });
        return true;
    }
    return QDesktopServices::openUrl(QUrl(to_qstring(url), QUrl::StrictMode));
}

void set_url_opener_for_tests(std::function<void(const Text&)> opener) {
    std::lock_guard lock(g_opener_mutex);
    g_test_opener = std::move(opener);
}
