// The medal window's widgets: a plain window with the list view and two buttons.
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>


#include "automation/gifts/medal_window.h"
#include "platform/qt_text.h"
#include "platform/gui/widgets.h"

namespace {
constexpr int kWidth = 783;
constexpr int kHeight = 401;

struct Column {
    const char* caption;
    int width;
};
const Column kColumns[kMedalColumnCount] = {
    {"ID", 50},         {"勋章名", 70},    {"勋章等级", 70}, {"今日亲密度", 130},
    {"亲密度", 130}, {"主播昵称", 100}, {"获取时间", 160}, {"佩戴状态", 64},
};

// The window keeps its model alive; its widgets, bound to the model, go first.
class MedalFrame : public QWidget {
public:
    explicit MedalFrame(std::shared_ptr<MedalWindow> window) : QWidget(nullptr, Qt::Window), window_(std::move(window)) {}
    ~MedalFrame() override {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
        forget_medal_window(window_.get());
    }

private:
    std::shared_ptr<MedalWindow> window_;
};

// A list view whose left press reaches the program after the view has moved its selection,
// as the kit's list does; a press on empty space selects nothing.
class MedalListView : public QTreeWidget {
public:
    MedalListView(Control& control, QWidget* parent) : QTreeWidget(parent), control_(control) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QTreeWidget::mousePressEvent(event);
        if (event->button() != Qt::LeftButton) return;
        if (!itemAt(event->position().toPoint())) clearSelection();
        
        control_.fire(ControlEvent::LeftPressed);
    }

private:
    Control& control_;
};

QTreeWidget* make_medal_list(MedalWindow& window, QWidget* parent) {
    Control& c = window.control("medal_list");
    auto* list = new MedalListView(c, parent);
    list->setObjectName("medal_list");
    list->setGeometry(0, 0, 777, 336);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(static_cast<int>(kMedalColumnCount));
    list->header()->setStretchLastSection(false);
    QStringList headers;
    for (const Column& col : kColumns) headers << to_qstring(col.caption);
    list->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(kMedalColumnCount); ++i) list->setColumnWidth(i, kColumns[i].width);
    c.bind(list, [](QWidget* w, const Control& c) {
        w->setVisible(c.visible());
        w->setEnabled(c.enabled());
    });
    window.rows().bind(list);
    return list;
}
}  // namespace

QWidget* MedalWindow::build_view(const std::shared_ptr<MedalWindow>& window) {
    auto* frame = new MedalFrame(window);
    frame->setObjectName("MedalWindow");
    frame->setWindowTitle(to_qstring("勋章操作v2"));
    frame->setFixedSize(kWidth, kHeight);
    window->view_ = frame;
    make_medal_list(*window, frame);
    make_button(window->control("medal_refresh_button"), frame, QRect(0, 336, 120, 39));
    make_button(window->control("medal_wear_button"), frame, QRect(120, 336, 120, 40));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        frame->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    return frame;
}
