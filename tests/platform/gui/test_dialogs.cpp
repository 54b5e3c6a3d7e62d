/*
 * Drives the real Qt message and input boxes from inside the test. Before each blocking call,
 * answer_when_shown queues a timer-driven poll that runs while the call under test waits. The poll
 * finds the active modal widget, records every button caption and clicks the wanted button. The
 * message box test checks that each button set shows Chinese captions and that the pressed button
 * gives its matching result constant. The input box test checks that cancelling returns false and
 * leaves the value untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

#include "platform/dialogs.h"
#include "platform/qt_text.h"

namespace {
// Once the box is up: records its buttons' captions and presses the one captioned press.
void answer_when_shown(const QString& press, QStringList& captions) {
    // The function is held through a shared pointer that it captures itself, so the copies handed
    // to later timers still reach it after answer_when_shown has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [press, &captions, poll] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            // The box isn't open yet, so look again 10 ms later; these retries run while
            // message_box or input_box is waiting for an answer.
            QTimer::singleShot(10, *poll);
            return;
        }
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->findChild<QDialogButtonBox*>()->buttons()) {
            captions << b->text();
            if (b->text() == press) chosen = b;
        }
        // When no caption matches, the box is closed instead, so the test fails on its
        // expectations rather than waiting forever.
        if (chosen) chosen->click();
        else box->close();
    };
    // With zero delay the first look happens only once control is back in the event loop, after
    // the box call below has started.
    QTimer::singleShot(0, *poll);
}

QString q(const char* gbk) { return to_qstring(gbk); }
}  // namespace

// Whatever the user's locale, the buttons speak Chinese, and each still gives its result.
TEST(DialogsTest, MessageBoxButtonsAreChineseAndAnswerAsTheirKind) {
    struct Case {
        MessageButtons buttons;
        const char* press;
        int result;
        std::vector<const char*> captions;
    } cases[] = {
        {MessageButtons::YesNo, "是", kMessageYes, {"是", "否"}},
        {MessageButtons::YesNo, "否", kMessageNo, {"是", "否"}},
        {MessageButtons::Ok, "确定", kMessageOk, {"确定"}},
        {MessageButtons::OkCancel, "取消", kMessageCancel, {"确定", "取消"}},
    };
    for (const Case& c : cases) {
        QStringList captions;
        answer_when_shown(q(c.press), captions);
        MessageBoxRequest request;
        request.text = "真的要退出嘛？？？";
        request.buttons = c.buttons;
        EXPECT_EQ(message_box(request), c.result) << c.press;
        QStringList expected;
        for (const char* caption : c.captions) expected << q(caption);
        // Only the set of captions is compared, not the order in which the buttons appear.
        EXPECT_THAT(captions, ::testing::UnorderedElementsAreArray(expected)) << c.press;
    }
}

TEST(DialogsTest, InputBoxButtonsAreChinese) {
    QStringList captions;
    answer_when_shown(q("取消"), captions);
    Text value = "kept";
    // Cancel makes input_box return false, and the value passed in keeps its earlier text.
    EXPECT_FALSE(input_box({"房间号", "输入"}, value));
    EXPECT_EQ(value, "kept");
    EXPECT_THAT(captions, ::testing::UnorderedElementsAre(q("确定"), q("取消")));
}
