/*
 * Implements RowList's 1-based checked access. Both overloads reject an index of 0 or one past the
 * size with a fatal error that reports the index and the size. A valid index maps to vector slot
 * index - 1.
 */
#include "common/row_list.h"

#include "common/fatal.h"

namespace {
[[noreturn]] void out_of_range(std::size_t index, std::size_t size) {
    runtime_fatal(kFatalIndexOutOfRange,
                  "数组成员引用下标超出定义范围: " + int_to_text(static_cast<long long>(index)) + " / " +
                      int_to_text(static_cast<long long>(size)));
}
}  // namespace

// With 3 rows, indexes 1 to 3 reach slots 0 to 2, and both 0 and 4 stop the program.
const Text& RowList::at(std::size_t index) const {
    if (index < 1 || index > items_.size()) out_of_range(index, items_.size());
    return items_[index - 1];
}

Text& RowList::at(std::size_t index) {
    if (index < 1 || index > items_.size()) out_of_range(index, items_.size());
    return items_[index - 1];
}
