/*
 * Routes fatal errors. A terminate handler turns an escaped exception into runtime_fatal with code
 * 2, and the unhandled-fatal notice prints the error to stderr and, when shown on the UI thread of
 * a QApplication, in an error box.
 */
#include "platform/gui/fatal_notice.h"

#include <QApplication>

#include <cstdio>
#include <exception>

#include "common/fatal.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/ui_thread.h"

namespace {
constexpr int kFatalEscapedException = 2;

void on_terminate() {
    Text text = "未处理的异常";
    // current_exception is null when terminate is reached without an active exception. Only the
    // fixed text then goes out, as it also does for exceptions not derived from std::exception.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text += Text(": ") + ex.what();
        } catch (...) {
        }
    }
    runtime_fatal(kFatalEscapedException, text);
}

void tell_unhandled(int code, const Text& text) {
    const Text line = "错误代码：" + int_to_text(code) + "，错误文本：" + text;
    // The text is held as GBK and converted so that stderr receives UTF-8.
    std::fprintf(stderr, "%s\n", gbk_to_utf8(line).c_str());
    std::fflush(stderr);
    // A QCoreApplication alone cannot show widgets, so only a QApplication gets the box.
    if (!is_ui_thread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    MessageBoxRequest box;
    box.text = line;
    box.icon = MessageIcon::Error;
    message_box(box);
}
}  // namespace

void install_fatal_error_routes() {
    set_unhandled_fatal_notice(tell_unhandled);
    std::set_terminate(on_terminate);
}
