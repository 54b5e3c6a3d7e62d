// The message and input boxes as windows on the desktop, in the run time's captions.
#include "platform/gui/dialog_windows.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include <utility>

#include "platform/dialogs.h"
#include "platform/qt_text.h"

namespace {
const char* const kOkCaption = "确定";
const char* const kCancelCaption = "取消";
// Captions are applied only to the buttons a box actually has. Ok and Cancel share their captions
// with the input box.
const std::pair<QMessageBox::StandardButton, const char*> kButtonCaptions[] = {
    {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, kOkCaption}, {QMessageBox::Cancel, kCancelCaption}};

int show_message_box(const MessageBoxRequest& r) {
    // qobject_cast yields null when owner is not a widget, and the box then has no parent.
    QMessageBox box(qobject_cast<QWidget*>(r.owner));
    box.setTextFormat(Qt::PlainText);
    box.setText(to_qstring(r.text));
    box.setWindowTitle(to_qstring(r.caption));
    // Application modality blocks input to every window of the program, not only to the owner.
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
    // Any result other than Yes, No or Cancel becomes No for a Yes/No box and Ok for the other
    // kinds.
    switch (box.exec()) {
        case QMessageBox::Yes: return kMessageYes;
        case QMessageBox::No: return kMessageNo;
        case QMessageBox::Cancel: return kMessageCancel;
        default: return r.buttons == MessageButtons::YesNo ? kMessageNo : kMessageOk;
    }
}

bool show_input_box(const InputBoxRequest& r, Text& value) {
    QInputDialog dialog(qobject_cast<QWidget*>(r.owner));
    dialog.setWindowTitle(to_qstring(r.title));
    dialog.setLabelText(to_qstring(r.prompt));
    // The field always starts empty; nothing is prefilled from value.
    dialog.setTextValue(QString());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setOkButtonText(to_qstring(kOkCaption));
    dialog.setCancelButtonText(to_qstring(kCancelCaption));
    if (r.numeric) {
        // The validator only limits the characters that can be typed: "-1.2.3" still passes, so
        // the caller must parse and check the text.
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.\\-]*"), edit));
    }
    // On cancel, value is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    value = from_qstring(dialog.textValue());
    return true;
}
}  // namespace

void install_dialog_windows() { set_dialog_windows(show_message_box, show_input_box); }
