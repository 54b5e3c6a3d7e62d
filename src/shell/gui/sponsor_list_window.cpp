/*
 * Builds the sponsor list window and keeps it in step with the program's sponsor rows. make_window
 * lays out a four-column tree, a refresh button and a note label, then starts a fetch. Each fetch
 * downloads the sponsor file from one of two base addresses, stores it converted from UTF-8 to
 * GBK, and starts a detached fill thread. The rows listener set at registration then calls
 * refresh_view, which rebuilds the tree. g_window holds the window's parts and is reset when the
 * widget is destroyed, so the listener does nothing once the window is gone.
 */
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

#include "common/addresses.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "platform/gui/widgets.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/about_windows_parts.h"
#include "shell/globals.h"
#include "shell/sponsor_list.h"
#include "shell/window_registry.h"
#include "web/decode.h"
#include "web/maker_file.h"

namespace {
std::unique_ptr<SponsorListWindow> g_window;

// Mirrors the program's rows and title into the open window (UI thread).
void refresh_view() {
    if (!g_window || !g_window->view || !g_window->sponsor_list) return;
    SponsorRows rows = sponsor_rows();
    QTreeWidget* list = g_window->sponsor_list;
    list->clear();
    QList<QTreeWidgetItem*> items;
    // Row indices run from 1 to the time column's size, and each row reads that same index from
    // all four columns.
    for (std::size_t i = 1; i <= rows.time.size(); ++i) {
        auto* item = new QTreeWidgetItem;
        const Text* cells[] = {&rows.time.at(i), &rows.amount.at(i), &rows.nickname.at(i), &rows.remark.at(i)};
        for (int column = 0; column < 4; ++column) item->setText(column, to_qstring(*cells[column]));
        items.append(item);
    }
    list->addTopLevelItems(items);
    g_window->view->setWindowTitle(to_qstring(rows.title));
}

void fetch_and_fill(const Text& base) {
    Bytes body = fetch_maker_file(MakerRoutine::kWininet, base + kSponsorFilePath);
    g_sponsor_list_text.set(utf8_to_gbk(body));
    start_detached([fill = begin_sponsor_fill()] { fill_sponsor_list_thread(fill); });
}

QWidget* make_window() {
    g_window = std::make_unique<SponsorListWindow>();
    auto* view = new QWidget(nullptr, Qt::Window);
    view->setObjectName("SponsorListWindow");
    view->setFixedSize(670, 391);

    auto* list = new QTreeWidget(view);
    list->setObjectName("sponsor_list");
    list->setGeometry(0, 0, 664, 336);
    list->setRootIsDecorated(false);
    list->setColumnCount(4);
    QStringList headers;
    for (const char* caption : {"时间", "金额", "昵称", "备注"}) headers << to_qstring(caption);
    list->setHeaderLabels(headers);
    const int widths[] = {100, 100, 150, 295};
    for (int column = 0; column < 4; ++column) list->setColumnWidth(column, widths[column]);

    make_button(g_window->refresh_button, view, QRect(591, 338, 72, 24));
    make_label(g_window->note_label, view, QRect(2, 338, 334, 24));
    g_window->refresh_button.on(ControlEvent::Clicked, on_sponsor_list_refresh_clicked);
    g_window->sponsor_list = list;
    g_window->view = view;
    // The reset on destroy makes sponsor_list_window return null and stops refresh_view once the
    // window is closed.
    QObject::connect(view, &QObject::destroyed, [] { g_window.reset(); });

    // Rows are cleared and shown empty before the first fetch, so a new window does not show rows
    // left from an earlier one.
    reset_sponsor_rows();
    refresh_view();
    on_sponsor_list_window_created();
    return view;
}
}  // namespace

SponsorListWindow* sponsor_list_window() { return g_window.get(); }

// Opening the window fetches from maker_second, while the refresh button uses maker_first.
void on_sponsor_list_window_created() { fetch_and_fill(addresses().maker_second); }

void on_sponsor_list_refresh_clicked() { fetch_and_fill(addresses().maker_first); }

void register_sponsor_list_window() {
    set_sponsor_rows_listener(refresh_view);
    register_window("SponsorListWindow", make_window);
}
