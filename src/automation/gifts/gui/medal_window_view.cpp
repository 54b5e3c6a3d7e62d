// The medal window's widgets: a plain window with the list view and two buttons.
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>


#include "automation/gifts/gui/medal_window_view.h"
#include "automation/gifts/medal_window.h"
#include "platform/gui/model_frame.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"
#include "shell/window_registry.h"

namespace {
// The frame's fixed size, passed as fixed_size in build_medal_frame; the list and the button row
// below it are placed inside it by absolute geometry.
constexpr int kWidth = 783;
constexpr int kHeight = 401;

// One list column: its header caption and starting width in pixels; kColumns holds
// kMedalColumnCount of them, and cell c of each row is shown under column c.
struct Column {
    const char* caption;
    int width;
};
const Column kColumns[kMedalColumnCount] = {
    {"ID", 50},         {"勋章名", 70},    {"勋章等级", 70}, {"今日亲密度", 130},
    {"亲密度", 130}, {"主播昵称", 100}, {"获取时间", 160}, {"佩戴状态", 64},
};

// A list view whose left press reaches the program after the view has moved its selection,
// as the kit's list does; a press on empty space selects nothing.
class MedalListView : public QTreeWidget {
public:
    MedalListView(Control& control, QWidget* parent) : QTreeWidget(parent), control_(control) {}

protected:
    // The base handler runs first, so the view's selection, and through bind_rows the model's
    // selected row, is already updated when the program hears of the press; other buttons still
    // move the selection but fire nothing.
    void mousePressEvent(QMouseEvent* event) override {
        QTreeWidget::mousePressEvent(event);
        if (event->button() != Qt::LeftButton) return;
        // clearSelection emits itemSelectionChanged, which reports row 0 (none) to the model
        // before the press fires.
        if (!itemAt(event->position().toPoint())) clearSelection();
        
        control_.fire(ControlEvent::LeftPressed);
    }

private:
    Control& control_;
};

// The list view mirrors the rows; the user's selection flows back to them.
void bind_rows(ListRows& rows, QTreeWidget* view) {
    // Turns the view's 0-based index into the model's 1-based row: selecting the third item
    // reports 3, an empty selection reports 0.
    QObject::connect(view, &QTreeWidget::itemSelectionChanged, view, [&rows, view] {
        const QList<QTreeWidgetItem*> selected = view->selectedItems();
        rows.select_from_view(selected.isEmpty() ? 0 : static_cast<std::size_t>(view->indexOfTopLevelItem(selected.front())) + 1);
    });
    // Runs on the UI thread whenever the rows change and rebuilds every item from scratch.
    rows.bind(view, [](QObject* v, const std::vector<ListRows::Row>& all, std::size_t selected) {
        auto* view = static_cast<QTreeWidget*>(v);
        // The view shows the model; its own selection signal must not write the model back.
        QSignalBlocker block(view);
        view->clear();
        QList<QTreeWidgetItem*> items;
        for (const ListRows::Row& row : all) {
            auto* item = new QTreeWidgetItem;
            for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), to_qstring(row[c]));
            items.append(item);
        }
        view->addTopLevelItems(items);
        // set_rows drops the selection to 0, so after a refresh no item is reselected; only a
        // selection within 1..size is restored.
        if (selected >= 1 && selected <= all.size()) view->setCurrentItem(items[static_cast<int>(selected - 1)]);
    });
}

QTreeWidget* make_medal_list(MedalWindow& window, QWidget* parent) {
    Control& c = window.control(MedalRole::medal_list);
    auto* list = new MedalListView(c, parent);
    list->setObjectName("medal_list");
    list->setGeometry(0, 0, 777, 336);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(static_cast<int>(kMedalColumnCount));
    // Columns keep the widths from kColumns instead of the last one stretching to fill the view.
    list->header()->setStretchLastSection(false);
    QStringList headers;
    for (const Column& col : kColumns) headers << to_qstring(col.caption);
    list->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(kMedalColumnCount); ++i) list->setColumnWidth(i, kColumns[i].width);
    // The widget follows its control's visible and enabled state.
    bind_widget(c, list, [](QWidget* w, const Control& c) {
        w->setVisible(c.visible());
        w->setEnabled(c.enabled());
    });
    bind_rows(window.rows(), list);
    return list;
}

ModelFrame* build_medal_frame(const std::shared_ptr<MedalWindow>& window) {
    ModelFrame::Options options;
    options.name = "MedalWindow";
    options.title = "勋章操作v2";
    options.fixed_size = QSize(kWidth, kHeight);
    // Captures the raw pointer, not the shared_ptr, so this callback holds no ownership of the
    // model; when the frame goes the registry forgets it.
    options.gone = [w = window.get()] { medal_windows().forget(w); };
    auto* frame = new ModelFrame(window, options);
    make_medal_list(*window, frame);
    make_button(window->control(MedalRole::medal_refresh_button), frame, QRect(0, 336, 120, 39));
    make_button(window->control(MedalRole::medal_wear_button), frame, QRect(120, 336, 120, 40));
    // Centred only after the list and both buttons exist, so the frame is placed at its final
    // fixed size.
    centre_on_screen(frame);
    return frame;
}
}  // namespace

// Makes a new model, builds its frame through build_medal_frame, then runs the created handler,
// whose reset starts the first fetch.
QWidget* create_medal_window() {
    return make_model_window(medal_windows(), std::make_shared<MedalWindow>(), build_medal_frame,
                             [](MedalWindow& w) { w.on_medal_window_created(); });
}

void install_medals() { register_window("MedalWindow", create_medal_window); }
