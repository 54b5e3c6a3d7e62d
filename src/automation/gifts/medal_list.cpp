/*
 * Keeps a list's rows and 1-based selection under one mutex so workers can replace them from any
 * thread. set_rows swaps the rows, drops the selection and calls changed, which applies at once on
 * the UI thread or posts one coalesced apply to the bound view otherwise. apply_now copies the
 * state under the lock and calls the bound apply outside it; the view reports selections back
 * through select_from_view.
 */
#include "automation/gifts/medal_list.h"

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
    // Row 0 and rows past the end are out of range, as is a column past that row's width: all give
    // "".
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
    // Called after the lock is released, because apply_now locks the same non-recursive mutex
    // again.
    changed();
}

void ListRows::select_from_view(std::size_t row) {
    std::lock_guard lock(mutex_);
    // A row beyond the current rows, e.g. 5 when only 3 exist, is stored as 0.
    selected_ = row <= rows_.size() ? row : 0;
}

void ListRows::bind(QObject* view, Apply apply) {
    {
        std::lock_guard lock(mutex_);
        view_ = view;
        apply_ = std::move(apply);
    }
    // Fills the view at once so it shows the rows held before binding.
    apply_now();
}

void ListRows::apply_now() {
    // Cleared before the rows are copied, so a change made after this copy posts a fresh apply
    // rather than being lost.
    sync_pending_.store(false);
    QObject* view;
    Apply apply;
    std::vector<Row> rows;
    std::size_t selected;
    {
        std::lock_guard lock(mutex_);
        view = view_.data();
        apply = apply_;
        rows = rows_;
        selected = selected_;
    }
    // Called outside the lock; nothing happens until both a view and an apply are bound.
    if (view && apply) apply(view, rows, selected);
}

void ListRows::changed() {
    QPointer<QObject> view;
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
