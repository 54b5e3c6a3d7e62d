// The widgets of the gift bag window: a plain window with the list view and its buttons.
#include <QSignalBlocker>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include "automation/gifts/gui/gift_bag_view.h"
#include "automation/gifts/gift_bag.h"
#include "platform/gui/model_frame.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"
#include "web/json_text.h"

namespace {
constexpr int kWidth = 655;
constexpr int kHeight = 410;

struct Column {
    const char* title;
    int width;
};
// Six columns, matching the six cells each row writes in render_list; the widths add up to 644,
// inside the list's 648 pixels.
const Column kColumns[] = {{"背包ID", 50}, {"物品ID", 70}, {"物品名称", 130}, {"物品数量", 70}, {"剩余时间", 100}, {"附加", 224}};

struct ButtonPlace {
    ControlRole role;
    int x, y, w, h;
};
// Where the original places made two buttons cover each other, the later one stands moved by
// the overlap: the first row to the right of "刷新背包" by 7 pixels, the second row down by 1.
const ButtonPlace kButtons[] = {
    {GiftBagRole::refresh_bag_button, 1, 337, 71, 23},          {GiftBagRole::autosend_button, 72, 337, 143, 23},
    {GiftBagRole::send_selected_button, 215, 337, 79, 23},       {GiftBagRole::send_all_button, 294, 337, 71, 23},
    {GiftBagRole::send_game_centre_button, 365, 337, 88, 23},    {GiftBagRole::close_bag_button, 527, 337, 120, 40},
    {GiftBagRole::send_are_you_ok_button, 0, 360, 120, 23},      {GiftBagRole::send_support_towel_button, 120, 360, 120, 23},
    {GiftBagRole::send_latiao_by_silver_button, 240, 360, 120, 23},
};

// Shows the rows the program keeps and its selection.
void render_list(const GiftBagWindow& window, QTreeWidget* list) {
    const std::vector<GiftBagRow> rows = gift_bag_rows();
    // Clearing and refilling would fire itemSelectionChanged, which would report no selection
    // through selected_in_view and drop the kept selection; blocking signals keeps it.
    const QSignalBlocker quiet(list);
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const GiftBagRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        const Text cells[] = {json_value_text(row.bag_id), json_value_text(row.gift_id), row.gift_name,
                              json_value_text(row.gift_num), row.corner_mark,
                              gift_bag_remark(row.gift_name)};
        for (int i = 0; i < 6; ++i) item->setText(i, to_qstring(cells[i]));
        items << item;
    }
    list->addTopLevelItems(items);
    std::optional<std::size_t> selected = window.selected_row();
    // The kept selection is 1-based: row 3 selects item index 2, and a selection of 5 with only 3
    // rows selects nothing.
    if (selected && *selected <= rows.size()) list->topLevelItem(static_cast<int>(*selected - 1))->setSelected(true);
}

ModelFrame* build_gift_bag_frame(const std::shared_ptr<GiftBagWindow>& window) {
    // The lambdas below capture the raw pointer; the shared pointer itself is handed to the
    // ModelFrame.
    GiftBagWindow* self = window.get();
    ModelFrame::Options options;
    // A close request from the frame asks the model first.
    options.closing = [self] { return self->on_gift_bag_window_closing(); };
    // Runs as the frame goes, so gift_bag_windows no longer returns this window.
    options.gone = [self] { gift_bag_windows().forget(self); };
    options.name = kGiftBagWindowName;
    auto* frame = new ModelFrame(window, options);
    frame->resize(kWidth, kHeight);
    frame->move(50, 50);
    // The model's frame control drives the window: its caption becomes the title and its enabled
    // state the widget's.
    bind_widget(window->frame(), frame, [](QWidget* w, const Control& c) {
        w->setWindowTitle(to_qstring(c.caption()));
        w->setEnabled(c.enabled());
    });

    auto* list = new QTreeWidget(frame);
    list->setObjectName("gift_bag_list");
    // 336 pixels high, so the list ends just above the first button row at y 337.
    list->setGeometry(0, 0, 648, 336);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList titles;
    for (const Column& c : kColumns) titles << to_qstring(c.title);
    list->setColumnCount(static_cast<int>(titles.size()));
    list->setHeaderLabels(titles);
    // Without stretching, the last column keeps its 224 pixels instead of filling the rest of the
    // width.
    list->header()->setStretchLastSection(false);
    for (int i = 0; i < list->columnCount(); ++i) list->setColumnWidth(i, kColumns[i].width);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, [self, list] {
        const QList<QTreeWidgetItem*> items = list->selectedItems();
        std::optional<std::size_t> row;
        if (!items.isEmpty()) {
            const int index = list->indexOfTopLevelItem(items.front());
            // Index 0 is reported as row 1; an item not at top level (index -1) reports no
            // selection.
            if (index >= 0) row = static_cast<std::size_t>(index) + 1;
        }
        self->selected_in_view(row);
    });

    for (const ButtonPlace& b : kButtons) make_button(window->control(b.role), frame, QRect(b.x, b.y, b.w, b.h));
    // The model redraws through this closure, so render_list runs with this window and this list.
    window->set_list_view(list, [self, list] { render_list(*self, list); });
    return frame;
}
}  // namespace

QWidget* create_gift_bag_window() {
    // The created handler runs after the frame has been built by build_gift_bag_frame.
    return make_model_window(gift_bag_windows(), GiftBagWindow::make(), build_gift_bag_frame,
                             [](GiftBagWindow& w) { w.on_gift_bag_window_created(); });
}

// The only list view ever set is the QTreeWidget from build_gift_bag_frame, which is what makes
// this cast hold.
QTreeWidget* gift_bag_list_view(const GiftBagWindow& window) { return static_cast<QTreeWidget*>(window.list_view()); }

void install_gift_bag() {
    // The window is registered under kGiftBagWindowName, the same name its frame carries.
    register_window(kGiftBagWindowName, create_gift_bag_window);
    install_gift_bag_button();
}
