/*
 * Wraps one Qt tray icon, made on the first put, while the tip, shown flag and put count are kept
 * here so tests can read them without a tray. Tray activations become kTray codes and reach the
 * on_event handler through deliver.
 */
#include "platform/gui/tray.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

#include <atomic>

#include "platform/gui/program_icon.h"
#include "platform/qt_text.h"

namespace {
// -1 means ask Qt; 0 or 1 is the answer a test forced.
std::atomic<int> g_forced{-1};
}

// Defined here, where QSystemTrayIcon is a complete type, as the unique_ptr deleter needs it.
TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    int forced = g_forced.load();
    if (forced >= 0) return forced == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}
void TrayIcon::set_available_for_tests(bool available) { g_forced.store(available ? 1 : 0); }
void TrayIcon::reset_available_for_tests() { g_forced.store(-1); }

Text cut_gbk(const Text& text, std::size_t max) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = gbk_char_len(text, i);
        // Stops before a character that would pass max: with max 62 and a two-byte character at
        // byte 61, 61 + 2 > 62, so 61 bytes are kept.
        if (i + n > max) break;
        i += n;
        end = i;
    }
    return text.substr(0, end);
}

void TrayIcon::put(const Text& tip) {
    tip_ = cut_gbk(tip, 62);
    shown_ = true;
    ++put_count_;
    // A forced answer still records the tip but never creates a real icon.
    if (g_forced.load() >= 0 || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
                case QSystemTrayIcon::Trigger: deliver(kTrayLeftClick); break;
                case QSystemTrayIcon::DoubleClick: deliver(kTrayDoubleClick); break;
                case QSystemTrayIcon::Context: deliver(kTrayRightClick); break;
                default: break;
            }
        });
    }
    icon_->setIcon(tray_icon_image());
    icon_->setToolTip(to_qstring(tip_));
    icon_->show();
}

QIcon tray_icon_image() {
    QIcon icon = program_icon();
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : icon;
}

void TrayIcon::deliver(int code) {
    if (handler_) handler_(code);
}
