// The rows of a list view with columns, kept by the program: workers replace them from any
// thread, the bound view mirrors them on the UI thread, and the user's selection flows back
// here, so nothing ever reads a widget.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include <QObject>
#include <QPointer>

#include "common/text.h"

class ListRows {
public:
    using Row = std::vector<Text>;

    ListRows() = default;
    ListRows(const ListRows&) = delete;
    ListRows& operator=(const ListRows&) = delete;

    std::size_t row_count() const;
    std::vector<Row> rows() const;
    // Row counted from 1, column from 0; "" outside the rows or columns.
    Text cell(std::size_t row, std::size_t column) const;
    // The selected row counted from 1; 0 when none is.
    std::size_t selected_row() const;

    // Replacing or clearing the rows drops the selection.
    void set_rows(std::vector<Row> rows);
    void clear() { set_rows({}); }
    // The user's selection, reported by the view (UI thread); a row outside the rows selects none.
    void select_from_view(std::size_t row);

    // Binds the view and fills it; apply copies the rows and the selection into it (UI
    // thread). The view reports the user's selection through select_from_view.
    using Apply = std::function<void(QObject* view, const std::vector<Row>& rows, std::size_t selected)>;
    void bind(QObject* view, Apply apply);

private:
    void changed();
    void apply_now();

    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::size_t selected_ = 0;
    QPointer<QObject> view_;
    Apply apply_;
    std::atomic<bool> sync_pending_{false};
};
