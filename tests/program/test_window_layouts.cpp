// Every window of the whole program, as install_program connects them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QStackedWidget>

#include <set>
#include <string>

#include "automation/gifts/gift_bag.h"
#include "automation/lottery/guard_monitor.h"
#include "fakes/fake_maker.h"
#include "fakes/fake_site.h"
#include "platform/dialogs.h"
#include "platform/url_opener.h"
#include "program.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/temp_dir.h"
#include "support/gui/views.h"

namespace {
// A widget counts as clickable when it is a QAbstractButton of any kind or shows the pointing-hand
// cursor, which also covers labels and pictures that act as links.
bool clickable(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || w->cursor().shape() == Qt::PointingHandCursor;
}

// Falls back to the class name when no object name is set, so unnamed widgets still give a
// readable line in the failure report.
std::string name_of(const QWidget* w) {
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

// Pairs of clickable controls that the window shows at once and that cover each other.
void find_overlaps(QWidget* window, std::set<std::string>& found) {
    std::vector<QWidget*> shown;
    // isVisibleTo(window) judges visibility only up to this window, so controls on a hidden page
    // of a stacked widget are left out.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (clickable(w) && w->isVisibleTo(window)) shown.push_back(w);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Both rectangles are mapped into the window's coordinates so that controls under
        // different parents can be compared; j starts after i, so each pair is checked once.
        const QRect a(shown[i]->mapTo(window, QPoint()), shown[i]->size());
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRect b(shown[j]->mapTo(window, QPoint()), shown[j]->size());
            if (a.intersects(b))
                found.insert(name_of(window) + ": " + name_of(shown[i]) + " / " + name_of(shown[j]));
        }
    }
}

// Each page of each page control in turn: controls of two pages of one control never show together.
void find_overlaps_on_every_page(QWidget* window, std::set<std::string>& found) {
    find_overlaps(window, found);
    // findChildren is recursive, so nested page controls are walked too, each one's pages in turn
    // while the others stay on their current page.
    for (QStackedWidget* pages : window->findChildren<QStackedWidget*>()) {
        const int kept = pages->currentIndex();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            find_overlaps(window, found);
        }
        // Restoring the remembered page leaves the window as it was before the walk.
        pages->setCurrentIndex(kept);
    }
}
}  // namespace

// Installs the whole program against the fake site and maker, with every dialog answered OK and
// every address opening swallowed, loads each registered window, then walks each visible top-level
// window.
TEST(WindowLayoutsTest, NoTwoClickableControlsOfAnyWindowCoverEachOther) {
    fixture::FakeSite site;
    fixture::FakeMaker maker;
    ScopedRunDir run;
    maker.write_hosts_ini(run.dir().path(), site.hosts_ini());
    set_message_box_responder([](const MessageBoxRequest&) { return kMessageOk; });
    set_url_opener_for_tests([](const Text&) {});
    install_program();
    main_window().load();
    as_widget(main_window())->show();
    for (const std::string& name : registered_windows()) EXPECT_TRUE(load_window(name)) << name;
    on_guard_monitor_clicked();
    QApplication::processEvents();  // pages built when idle

    std::set<std::string> found, walked;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        walked.insert(name_of(window));
        find_overlaps_on_every_page(window, found);
    }
    // Each named window must have been walked once, so the test cannot pass just because no window
    // was visible.
    for (const char* name : {"MainWindow", "FunctionCentreWindow", "LotterySettingsWindow", "AboutWindow", "MedalWindow"})
        EXPECT_EQ(walked.count(name), 1u) << name;
    EXPECT_EQ(walked.count(kGiftBagWindowName), 1u);
    // The lambda joins every overlapping pair, one per line, so a failure lists them all.
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const std::string& pair : found) all += pair + "\n";
        return all;
    }();
    // Clearing the responder keeps this test's automatic OK from reaching tests that run after it.
    set_message_box_responder(nullptr);
}
