#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include <mutex>
#include <utility>

#include "platform/qt_text.h"
#include "platform/ui_thread.h"

namespace {
const char* const kOkCaption = "确定";
const char* const kCancelCaption = "取消";
const std::pair<QMessageBox::StandardButton, const char*> kButtonCaptions[] = {
    {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, kOkCaption}, {QMessageBox::Cancel, kCancelCaption}};

std::mutex g_dialog_mutex;
std::function<int(const MessageBoxRequest&)> g_message_responder;
std::function<bool(const InputBoxRequest&, Text&)> g_input_responder;

int show_message_box(const MessageBoxRequest& r) {
    QMessageBox box(r.owner);
    box.setTextFormat(Qt::PlainText);
    box.setText(to_qstring(r.text));
    box.setWindowTitle(to_qstring(r.caption));
    box.setWindowModality(Qt::ApplicationModal);
    switch (r.icon) {
        case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (r.buttons) {
        case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // Qt's own captions follow its installed translations (English without them); the boxes speak Chinese.
    for (const auto& [button, caption] : kButtonCaptions)
        if (QAbstractButton* b = box.button(button)) b->setText(to_qstring(caption));
    switch (box.exec()) {
        case QMessageBox::Yes: return kMessageYes;
        case QMessageBox::No: return kMessageNo;
        case QMessageBox::Cancel: return kMessageCancel;
        default: return r.buttons == MessageButtons::YesNo ? kMessageNo : kMessageOk;
    }
}

bool show_input_box(const InputBoxRequest& r, Text& value) {
    QInputDialog dialog(r.owner);
    dialog.setWindowTitle(to_qstring(r.title));
    dialog.setLabelText(to_qstring(r.prompt));
    dialog.setTextValue(QString());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setOkButtonText(to_qstring(kOkCaption));
    dialog.setCancelButtonText(to_qstring(kCancelCaption));
    if (r.numeric) {
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.\\-]*"), edit));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    value = from_qstring(dialog.textValue());
    return true;
}
}  // namespace

int message_box(const MessageBoxRequest& request) {
    std::function<int(const MessageBoxRequest&)> responder;
    {
        std::lock_guard lock(g_dialog_mutex);
        responder = g_message_responder;
    }
    if (responder) return responder(request);
    return call_on_ui_and_wait<int>([request] { return show_message_box(request); });
}

bool input_box(const InputBoxRequest& request, Text& value) {
    std::function<bool(const InputBoxRequest&, Text&)> responder;
    {
        std::lock_guard lock(g_dialog_mutex);
        responder = g_input_responder;
    }
    if (responder) {
        Text entered;
        if (!responder(request, entered)) return false;
        value = entered;
        return true;
    }
    struct Result {
        bool ok = false;
        Text value;
    };
    Result r = call_on_ui_and_wait<Result>([request] {
        Result out;
        out.ok = show_input_box(request, out.value);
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
