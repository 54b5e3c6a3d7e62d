// The log box's view on the main page.
#include "shell/gui/log_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/gui/widgets.h"

namespace {
void show_lines(QPlainTextEdit* view, const Text& fresh) {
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
}  // namespace

void show_log_in(QPlainTextEdit* view, LogBox& box) {
    box.attach_view(view, [view](const Text& fresh) { show_lines(view, fresh); }, [view] { view->clear(); });
}
