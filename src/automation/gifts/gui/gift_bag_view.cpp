// The widgets of the gift bag window: a plain window with the list view and its buttons.
#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include "automation/gifts/gift_bag.h"
#include "platform/qt_text.h"
#include "platform/ui_thread.h"
#include "platform/gui/widgets.h"
#include "web/json_text.h"

namespace {
constexpr int kWidth = 655;
constexpr int kHeight = 410;

struct Column {
    const char* title;
    int width;
};
const Column kColumns[] = {{"背包ID", 50}, {"物品ID", 70}, {"物品名称", 130}, {"物品数量", 70}, {"剩余时间", 100}, {"附加", 224}};

struct ButtonPlace {
    const char* role;
    int x, y, w, h;
};
// Where the original places made two buttons cover each other, the later one stands moved by
// the overlap: the first row to the right of "刷新背包" by 7 pixels, the second row down by 1.
const ButtonPlace kButtons[] = {
    {"refresh_bag_button", 1, 337, 71, 23},          {"autosend_button", 72, 337, 143, 23},
    {"send_selected_button", 215, 337, 79, 23},       {"send_all_button", 294, 337, 71, 23},
    {"send_game_centre_button", 365, 337, 88, 23},    {"close_bag_button", 527, 337, 120, 40},
    {"send_are_you_ok_button", 0, 360, 120, 23},      {"send_support_towel_button", 120, 360, 120, 23},
    {"send_latiao_by_silver_button", 240, 360, 120, 23},
};

// Keeps the window's model alive while its widgets exist; a close request from the frame
// asks the model first.
class GiftBagFrame : public QWidget {
public:
    explicit GiftBagFrame(std::shared_ptr<GiftBagWindow> model) : QWidget(nullptr, Qt::Window), model_(std::move(model)) {}
    ~GiftBagFrame() override {
        forget_gift_bag_window(model_.get());
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (model_->on_gift_bag_window_closing()) event->accept();
        else event->ignore();
    }

private:
    std::shared_ptr<GiftBagWindow> model_;
};
}  // namespace

QWidget* GiftBagWindow::build_view(const std::shared_ptr<GiftBagWindow>& window) {
    auto* frame = new GiftBagFrame(window);
    frame->setObjectName(kGiftBagWindowName);
    frame->resize(kWidth, kHeight);
    frame->move(50, 50);
    window->view_ = frame;
    window->frame_.bind(frame, [](QWidget* w, const Control& c) {
        w->setWindowTitle(to_qstring(c.caption()));
        w->setEnabled(c.enabled());
    });

    auto* list = new QTreeWidget(frame);
    list->setObjectName("gift_bag_list");
    list->setGeometry(0, 0, 648, 336);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList titles;
    for (const Column& c : kColumns) titles << to_qstring(c.title);
    list->setColumnCount(static_cast<int>(titles.size()));
    list->setHeaderLabels(titles);
    list->header()->setStretchLastSection(false);
    for (int i = 0; i < list->columnCount(); ++i) list->setColumnWidth(i, kColumns[i].width);
    window->list_view_ = list;
    GiftBagWindow* self = window.get();
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, [self, list] {
        const QList<QTreeWidgetItem*> items = list->selectedItems();
        std::optional<std::size_t> row;
        if (!items.isEmpty()) {
            const int index = list->indexOfTopLevelItem(items.front());
            if (index >= 0) row = static_cast<std::size_t>(index) + 1;
        }
        std::lock_guard lock(self->mutex_);
        self->selected_ = row;
    });

    for (const ButtonPlace& b : kButtons) make_button(window->control(b.role), frame, QRect(b.x, b.y, b.w, b.h));
    window->render_list();
    return frame;
}

void GiftBagWindow::render_list() {
    QTreeWidget* list = list_view();
    if (!list) return;
    const std::vector<GiftBagRow> rows = gift_bag_rows();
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
    std::optional<std::size_t> selected = selected_row();
    if (selected && *selected <= rows.size()) list->topLevelItem(static_cast<int>(*selected - 1))->setSelected(true);
}

void GiftBagWindow::select_row(std::optional<std::size_t> row) {
    const std::size_t count = g_gift_bag_rows.with([](const GiftBagRows& g) { return g.bag_ids.size(); });
    if (row && (*row < 1 || *row > count)) row.reset();
    {
        std::lock_guard lock(mutex_);
        selected_ = row;
    }
    run_on_ui([weak = self_] {
        if (auto window = weak.lock()) window->render_list();
    });
}
