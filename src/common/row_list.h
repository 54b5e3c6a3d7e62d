// A text list whose elements are counted from 1, as the program's routines count rows.
// Access outside the list raises the program's fatal error instead of reading past it.
// Thread safety is the owner's: each group of lists is guarded by its owner's lock.
#pragma once
#include <cstddef>
#include <vector>
#include "common/text.h"

class RowList {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void append(Text value) { items_.push_back(std::move(value)); }
    // 1-based checked access.
    const Text& at(std::size_t index) const;
    Text& at(std::size_t index);
    const std::vector<Text>& items() const { return items_; }

private:
    std::vector<Text> items_;
};

// The fatal error code of a list index out of range.
constexpr int kFatalIndexOutOfRange = 1;
