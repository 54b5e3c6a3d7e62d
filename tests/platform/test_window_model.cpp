// What the core's windows do where no GUI part is installed (the fuzz targets, these tests).
#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <type_traits>

#include "platform/dialogs.h"
#include "platform/window_model.h"
#include "shell/window_registry.h"

// A role is a constant of its window: a text is never taken for one.
static_assert(!std::is_convertible_v<const char*, ControlRole>);

TEST(WindowModel, WithoutWindowsABoxIsTakenAsClosedUnanswered) {
    const std::pair<MessageButtons, int> cases[] = {
        {MessageButtons::Ok, kMessageOk}, {MessageButtons::OkCancel, kMessageCancel}, {MessageButtons::YesNo, kMessageNo}};
    for (const auto& [buttons, answer] : cases) {
        MessageBoxRequest ask;
        ask.buttons = buttons;
        EXPECT_EQ(message_box(ask), answer);
    }
    Text value = "kept";
    EXPECT_FALSE(input_box(InputBoxRequest{}, value));
    EXPECT_EQ(value, "kept");
}

TEST(WindowModel, WithoutADisplayARegisteredWindowIsMadeOnceAndShownNowhere) {
    int made = 0;
    register_window("ModelOnlyWindow", [&made] {
        ++made;
        return new QObject;
    });
    EXPECT_TRUE(load_window("ModelOnlyWindow", true));
    QPointer<QObject> open = open_window("ModelOnlyWindow");
    ASSERT_TRUE(open);
    wait_for_window(open);  // returns at once: nothing is shown
    EXPECT_TRUE(load_window("ModelOnlyWindow"));
    EXPECT_EQ(made, 1);
    delete open.data();
    EXPECT_TRUE(load_window_hidden("ModelOnlyWindow"));
    EXPECT_EQ(made, 2);
    delete open_window("ModelOnlyWindow");
}

TEST(WindowModel, TheOpenWindowIsForgottenOnlyByItsOwnFrame) {
    struct Window : WindowModel {
        Window() { add(ControlRole("a_button"), "caption"); }
    };
    OpenWindow<Window> open;
    auto first = std::make_shared<Window>();
    auto second = std::make_shared<Window>();
    open.set(first);
    open.set(second);
    open.forget(first.get());  // the older frame goes late
    EXPECT_EQ(open.get(), second);
    EXPECT_EQ(second->control(ControlRole("a_button")).caption(), "caption");
    EXPECT_EQ(second->desktop_frame(), nullptr);
    open.forget(second.get());
    EXPECT_EQ(open.get(), nullptr);
    auto third = std::make_shared<Window>();
    open.set(third);
    third.reset();  // nothing holds it: no frame keeps it
    EXPECT_EQ(open.get(), nullptr);
}
