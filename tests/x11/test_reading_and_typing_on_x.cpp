// What a user reads and types on a real display: the about window's text, the command box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "platform/gui/program_font.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/command_box.h"
#include "shell/log_box.h"
#include "shell/main_window.h"
#include "shell/gui/program_entry.h"
#include "shell/window_registry.h"
#include "support/temp_dir.h"
#include "x11/desktop.h"
#include "x11/x_window.h"
#include "support/gui/views.h"
#include "shell/gui/window_display.h"

namespace {
// Keys as the user types them: to whichever widget holds the keyboard focus.
void type(const char* keys) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QTest::keyClicks(target, QString::fromLatin1(keys));
    QTest::keyClick(target, Qt::Key_Return);
}

// The main window shown and holding the keyboard, its command box opened by a double click on
// the avatar.
void open_command_box(QLineEdit** box) {
    MainWindow& w = main_window();
    install_command_box(w);
    w.load();
    QWidget* view = as_widget(w);
    view->show();
    view->activateWindow();
    w.main_tabs().set_page(4);
    ASSERT_TRUE(wait_until([&] { return view->isActiveWindow(); }, 20000)) << "the window did not get the keyboard";
    w.control(MainRole::avatar_picture).fire(ControlEvent::DoubleClicked);
    *box = static_cast<QLineEdit*>(as_widget(w.control(MainRole::command_box)));
    ASSERT_TRUE(wait_until([&] { return (*box)->isVisible(); }, 20000));
}
}  // namespace

TEST(ReadingAndTypingOnX, TheCommandBoxKeepsTheKeyboardAfterKeepcmd) {
    QLineEdit* box = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_command_box(&box));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return box->hasFocus(); }, 20000));

    type("keepcmd");
    EXPECT_TRUE(wait_until([&] { return box->hasFocus(); }, 5000)) << "the box lost the keyboard";
    type("ship");
    EXPECT_NE(log_box().text().find("]  命令:ship\r\n"), Text::npos) << "the next command went nowhere";
    EXPECT_TRUE(box->isVisible());
}

// The log invites the user to type a command as the box opens: the keys typed next, with no
// click, reach it.
TEST(ReadingAndTypingOnX, TheCommandBoxTakesTheKeyboardAsItOpens) {
    QLineEdit* box = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_command_box(&box));
    EXPECT_TRUE(wait_until([&] { return box->hasFocus(); }, 20000)) << "the open box has no keyboard focus";
    type("help");
    EXPECT_NE(log_box().text().find("]  命令:help\r\n"), Text::npos) << "the typed command went nowhere";
}

// A window without a title of its own is named after the program, e.g. in a taskbar.
TEST(ReadingAndTypingOnX, AWindowWithoutATitleIsNamedAfterTheProgram) {
    ScopedRunDir run;
    prepare_run_time(nullptr);
    QWidget untitled;
    untitled.show();
    ASSERT_TRUE(wait_until([&] { return x_viewable(untitled.winId()); }, 20000));
    EXPECT_EQ(x_text_property(untitled.winId(), "_NET_WM_NAME"), u8"岚舟助手");
}

// Whatever face draws the introduction (Qt's default with its fallback, the program's own), the
// link that follows it covers none of its glyphs.
TEST(ReadingAndTypingOnX, TheAboutLinkCoversNoGlyphOfTheIntroduction) {
    install_about_windows();
    for (bool program_font : {false, true}) {
        if (program_font) use_simplified_chinese_font();
        ASSERT_TRUE(load_window("AboutWindow"));
        QWidget* window = open_widget("AboutWindow");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(wait_until([&] { return window->isVisible(); }, 20000));
        QWidget* link = as_widget(about_window()->details_link);
        QWidget* intro = as_widget(about_window()->intro_label);
        const QRect place = link->geometry();

        // The window without the link: every pixel under the link's rectangle is background.
        link->hide();
        const QImage shown = window->grab().toImage();
        link->show();
        const QRgb background = shown.pixel(window->width() - 2, window->height() / 2);
        int inked = 0, ink_left = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                if (shown.valid(x, y) && shown.pixel(x, y) != background) ++inked;
            for (int x = intro->x(); x < place.left(); ++x)
                if (shown.pixel(x, y) != background) ink_left = std::max(ink_left, x);
        }
        EXPECT_EQ(inked, 0) << "the link at " << place.x() << "," << place.y() << " covers the introduction";
        // It follows the text: the introduction's last glyph ends just left of it.
        EXPECT_GT(ink_left, place.left() - 16) << "the link stands apart from the text's end";

        window->close();
        ASSERT_TRUE(wait_until([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return open_widget("AboutWindow") == nullptr;
        }, 20000));
    }
}
