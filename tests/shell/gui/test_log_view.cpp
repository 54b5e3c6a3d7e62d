#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <thread>

#include "shell/gui/log_view.h"
#include "shell/log_box.h"
#include "support/fake_clock.h"

TEST(LogBox, TheViewShowsTheLinesWorkersWrite) {
    ScopedFakeClock clock;
    LogBox box;
    QPlainTextEdit view;
    show_log_in(&view, box);
    std::thread worker([&box] { box.append("来自工作线程"); });
    worker.join();
    box.append("界面线程");
    QApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), QString::fromUtf8(u8"[*] 岚舟助手输出日志\n[10-3  09:05:07]  来自工作线程\n[10-3  09:05:07]  界面线程"));
    // The program keeps its own bytes; the view's line ends are not read back.
    EXPECT_NE(box.text().find("\r\n"), Text::npos);
    box.attach_view(nullptr, {}, {});
}
