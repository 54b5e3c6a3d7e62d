#include "shell/gui/program_entry.h"

#include <unistd.h>

#include <QApplication>

#include <cstdlib>

#include "common/clock.h"
#include "common/paths.h"
#include "platform/gui/dialog_windows.h"
#include "shell/gui/main_window_view.h"
#include "shell/gui/window_display.h"
#include "platform/gui/fatal_notice.h"
#include "platform/gui/program_font.h"
#include "platform/gui/program_icon.h"
#include "platform/program_end.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "shell/globals.h"
#include "shell/main_window.h"

void prepare_run_time(const char* argv0) {
    init_ui_thread();
    install_fatal_error_routes();
    install_dialog_windows();
    install_window_display();
    install_main_window_view();
    use_simplified_chinese_font();
    QApplication::setWindowIcon(program_icon());
    // What names a window that has no title of its own, e.g. in a taskbar.
    QApplication::setApplicationDisplayName(to_qstring("岚舟助手"));
    init_paths(argv0);
    if (::chdir(run_dir().c_str()) != 0) {
        // The run directory is used by absolute path everywhere; a failed chdir changes nothing.
    }
}

void start_gdiplus() {
    // Nothing to start here: the shadow is drawn by our own renderer. The token only marks
    // that the start ran once.
    if (g_gdiplus_token.load() == 0) g_gdiplus_token.store(1);
}

int run_startup() {
    g_gift_server_search_busy.store(0);
    g_in_black_room.store(0);
    g_version_text.set("1.5.0");
    g_build_number.store(10013);
    g_double_watch_busy.store(0);
    std::srand(static_cast<unsigned>(tick_ms()));
    main_window().load();
    return 0;
}

int program_entry() {
    init_global_arrays();
    on_program_end(free_globals);
    start_gdiplus();
    run_startup();
    if (!main_window().loaded()) return 0;
    return QApplication::exec();
}
