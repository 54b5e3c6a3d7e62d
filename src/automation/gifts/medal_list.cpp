#include "automation/gifts/medal_list.h"

#include <QSignalBlocker>

#include "platform/qt_text.h"
#include "platform/ui_thread.h"

std::size_t ListRows::row_count() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::vector<ListRows::Row> ListRows::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

Text ListRows::cell(std::size_t row, std::size_t column) const {
    std::lock_guard lock(mutex_);
    if (row < 1 || row > rows_.size() || column >= rows_[row - 1].size()) return {};
    return rows_[row - 1][column];
}

std::size_t ListRows::selected_row() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void ListRows::set_rows(std::vector<Row> rows) {
    {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        selected_ = 0;
    }
    changed();
}

void ListRows::select_from_view(std::size_t row) {
    std::lock_guard lock(mutex_);
    selected_ = row <= rows_.size() ? row : 0;
}

void ListRows::bind(QTreeWidget* view) {
    {
        std::lock_guard lock(mutex_);
        view_ = view;
    }
    QObject::connect(view, &QTreeWidget::itemSelectionChanged, view, [this, view] {
        const QList<QTreeWidgetItem*> selected = view->selectedItems();
        select_from_view(selected.isEmpty() ? 0 : static_cast<std::size_t>(view->indexOfTopLevelItem(selected.front())) + 1);
    });
    apply_now();
}

void ListRows::apply_now() {
    sync_pending_.store(false);
    QTreeWidget* view;
    std::vector<Row> rows;
    std::size_t selected;
    {
        std::lock_guard lock(mutex_);
        view = view_.data();
        rows = rows_;
        selected = selected_;
    }
    if (!view) return;
    // The view shows the model; its own selection signal must not write the model back.
    QSignalBlocker block(view);
    view->clear();
    QList<QTreeWidgetItem*> items;
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), to_qstring(row[c]));
        items.append(item);
    }
    view->addTopLevelItems(items);
    if (selected >= 1 && selected <= rows.size()) view->setCurrentItem(items[static_cast<int>(selected - 1)]);
}

void ListRows::changed() {
    QPointer<QTreeWidget> view;
    {
        std::lock_guard lock(mutex_);
        view = view_;
    }
    if (!view) return;
    if (is_ui_thread()) {
        apply_now();
        return;
    }
    // Bursts from workers coalesce: the view reads the latest rows when it runs.
    if (sync_pending_.exchange(true)) return;
    post_to(view.data(), [this] { apply_now(); });
}
