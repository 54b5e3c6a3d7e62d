// The run time's message and input boxes. The GUI part shows them as windows
// (platform/gui/dialog_windows.h); tests install a responder that answers instead. With
// neither, a box is taken as closed unanswered: Ok, No or Cancel, and no text entered.
#pragma once
#include <functional>
#include "common/text.h"

class QObject;

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Error, Question, Warning, Information };

// Results as the run time reports them.
constexpr int kMessageOk = 1;
constexpr int kMessageCancel = 2;
constexpr int kMessageYes = 5;
constexpr int kMessageNo = 6;

struct MessageBoxRequest {
    Text text;
    Text caption = "信息：";
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    QObject* owner = nullptr;  // the window the box belongs to
};

// Modal; runs on the UI thread (a worker's request is handed over and waited for).
int message_box(const MessageBoxRequest& request);

struct InputBoxRequest {
    Text prompt;
    Text title;
    bool numeric = false;  // accepts only 0-9, "-" and "."
    QObject* owner = nullptr;  // the window the box belongs to
};

// True on OK with the entered text in value; false on cancel with value unchanged.
bool input_box(const InputBoxRequest& request, Text& value);

// Tests: answer message boxes / input boxes from a script. nullptr restores real dialogs.
void set_message_box_responder(std::function<int(const MessageBoxRequest&)> responder);
// The responder returns false for cancel, or true and the text to enter.
void set_input_box_responder(std::function<bool(const InputBoxRequest&, Text&)> responder);

// The windows that show the boxes; the GUI part installs them.
void set_dialog_windows(std::function<int(const MessageBoxRequest&)> message,
                        std::function<bool(const InputBoxRequest&, Text&)> input);
