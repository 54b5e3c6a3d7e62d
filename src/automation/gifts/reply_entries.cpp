#include "automation/gifts/reply_entries.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Span {
    std::size_t begin = 0, end = kNone;  // end stays kNone when the right marker never came
    std::size_t field = 0;
};

// An object that holds a marker. Objects opened inside it that hold none are only counted,
// so deep nesting costs no memory.
struct Object {
    std::vector<std::size_t> first;  // per field, the span of its first direct occurrence
    std::size_t first_row = kNone;
    std::size_t plain_inside = 0;    // objects open inside this one, innermost last, holding no marker yet
};

bool matches_at(const Text& text, std::size_t i, const Text& lower_marker) {
    if (lower_marker.empty() || lower_marker.size() > text.size() - i) return false;
    for (std::size_t k = 0; k < lower_marker.size(); ++k)
        if (ascii_lower(text[i + k]) != lower_marker[k]) return false;
    return true;
}

class Scanner {
public:
    Scanner(const Text& text, const std::vector<EntryField>& fields) : text_(text) {
        for (const EntryField& f : fields) {
            lefts_.push_back(ascii_lower_text(f.left));
            rights_.push_back(ascii_lower_text(f.right));
            if (!lefts_.back().empty()) may_start_[static_cast<unsigned char>(lefts_.back()[0])] = true;
            if (!rights_.back().empty()) may_end_[static_cast<unsigned char>(rights_.back()[0])] = true;
        }
        open_.push_back(Object{std::vector<std::size_t>(fields.size(), kNone)});  // the top level
    }

    std::vector<std::vector<Text>> run() {
        if (lefts_.empty()) return {};
        bool in_string = false, escaped = false;
        for (std::size_t i = 0; i < text_.size();) {
            const std::size_t len = gbk_char_len(text_, i);
            if (!escaped) end_pending_at(i);  // an escaped quote does not end its string
            start_values_at(i);
            if (len == 2) {
                escaped = false;
            } else {
                const char c = text_[i];
                if (in_string) {
                    if (escaped) escaped = false;
                    else if (c == '\\') escaped = true;
                    else if (c == '"') in_string = false;
                } else if (c == '"') {
                    in_string = true;
                } else if (c == '{') {
                    cut_pending();
                    ++depth_;
                    ++open_.back().plain_inside;
                } else if (c == '}' && depth_ > 0) {
                    end_plain_values_at(i);
                    cut_pending();
                    --depth_;
                    if (open_.back().plain_inside > 0) --open_.back().plain_inside;
                    else close_object();
                }
            }
            i += len;
        }
        cut_pending();
        while (!open_.empty()) close_object();
        return cells();
    }

private:
    // Ends every waiting value whose right marker starts here.
    void end_pending_at(std::size_t i) {
        if (pending_.empty() || !may_end_[static_cast<unsigned char>(ascii_lower(text_[i]))]) return;
        for (std::size_t k = 0; k < pending_.size();) {
            Span& span = spans_[pending_[k]];
            if (span.begin <= i && matches_at(text_, i, rights_[span.field])) {
                span.end = i;
                if (pending_[k] == key_pending_) key_pending_ = kNone;
                pending_[k] = pending_.back();
                pending_.pop_back();
            } else {
                ++k;
            }
        }
    }

    void start_values_at(std::size_t i) {
        if (!may_start_[static_cast<unsigned char>(ascii_lower(text_[i]))]) return;
        for (std::size_t f = 0; f < lefts_.size(); ++f) {
            if (!matches_at(text_, i, lefts_[f])) continue;
            Object& object = innermost();
            if (f == 0) {
                if (key_pending_ != kNone) continue;  // part of the key text before it
                key_pending_ = add_span(i, f);
                if (object.first_row == kNone) object.first_row = rows_.size();
                rows_.push_back(std::vector<std::size_t>(lefts_.size(), kNone));
                rows_.back()[0] = key_pending_;
            } else if (object.first[f] == kNone) {
                object.first[f] = add_span(i, f);
            }
        }
    }

    Object& innermost() {
        if (open_.back().plain_inside > 0) {
            --open_.back().plain_inside;
            open_.push_back(Object{std::vector<std::size_t>(lefts_.size(), kNone)});
        }
        return open_.back();
    }

    std::size_t add_span(std::size_t i, std::size_t field) {
        spans_.push_back(Span{i + lefts_[field].size(), kNone, field});
        pending_.push_back(spans_.size() - 1);
        return spans_.size() - 1;
    }

    // The last member of an object ends at its closing brace as another ends at its comma.
    void end_plain_values_at(std::size_t i) {
        for (std::size_t k : pending_)
            if (rights_[spans_[k].field] == ",") spans_[k].end = i;
    }

    // A brace ends the object's own text here: values still waiting stay empty.
    void cut_pending() {
        pending_.clear();
        key_pending_ = kNone;
    }

    void close_object() {
        const Object& object = open_.back();
        if (object.first_row != kNone)
            for (std::size_t f = 1; f < lefts_.size(); ++f) rows_[object.first_row][f] = object.first[f];
        open_.pop_back();
    }

    std::vector<std::vector<Text>> cells() const {
        std::vector<std::vector<Text>> out;
        out.reserve(rows_.size());
        for (const std::vector<std::size_t>& row : rows_) {
            std::vector<Text> cells(row.size());
            for (std::size_t f = 0; f < row.size(); ++f) {
                if (row[f] == kNone) continue;
                const Span& span = spans_[row[f]];
                if (span.end != kNone) cells[f] = text_.substr(span.begin, span.end - span.begin);
            }
            out.push_back(std::move(cells));
        }
        return out;
    }

    const Text& text_;
    std::vector<Text> lefts_, rights_;
    std::array<bool, 256> may_start_{}, may_end_{};  // first bytes of the left and right markers
    std::vector<Object> open_;
    std::vector<Span> spans_;
    std::vector<std::size_t> pending_;  // spans of the innermost object still waiting for their right marker
    std::size_t key_pending_ = kNone;
    std::size_t depth_ = 0;  // objects open
    std::vector<std::vector<std::size_t>> rows_;  // per row, the span of each cell
};

}  // namespace

std::vector<std::vector<Text>> read_reply_entries(const Text& reply, const std::vector<EntryField>& fields) {
    return Scanner(reply, fields).run();
}
