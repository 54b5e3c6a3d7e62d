/*
 * Turns the sponsor file text into per-column rows and a title with the total, and publishes them
 * into one shared row set guarded by a mutex. Every fill and every reset takes a ticket from the
 * same counter. Publishing compares tickets, so only the newest started fill or reset is kept.
 * After each publish the registered listener is posted to the UI thread, which reads the rows back
 * through sponsor_rows.
 */
#include "shell/sponsor_list.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/ui_thread.h"
#include "shell/globals.h"

namespace {
std::mutex g_rows_mutex;
SponsorRows g_rows;
// Compared against a fill's ticket under g_rows_mutex; a fill whose ticket is lower is dropped.
std::uint64_t g_published = 0;  // ticket of the fill (or reset) whose rows are shown
// Starts at 0 and is pre-incremented, so the first ticket handed out is 1.
std::atomic<std::uint64_t> g_tickets{0};
std::atomic<void (*)()> g_listener{nullptr};

// Only CR and LF are removed, at both ends; spaces and tabs stay, so "\r\na|b|c\n" becomes
// "a|b|c".
Text strip_line_ends(const Text& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == '\r' || text[begin] == '\n')) ++begin;
    while (end > begin && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    return text.substr(begin, end - begin);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void notify() {
    // The listener is loaded once. While none is set, nothing is posted.
    if (void (*listener)() = g_listener.load()) post_to_ui(listener);
}
}  // namespace

SponsorParse parse_sponsor_file(const Text& text) {
    SponsorParse out;
    for (const Text& piece : split_text(text, "/-/")) {
        Text record = strip_line_ends(piece);
        if (record.empty()) continue;
        std::vector<Text> fields = split_text(record, "|");
        // "a|b" splits into two fields: there is no amount, so the record is counted in left_out
        // and not kept.
        if (fields.size() < 3) {
            ++out.left_out;
            continue;
        }
        out.records.push_back(SponsorRecord{fields[0], fields[1], fields[2], fields.size() > 3 ? fields[3] : Text()});
    }
    return out;
}

float sponsor_amount(const Text& amount) {
    std::size_t i = 0, n = amount.size();
    while (i < n && (amount[i] == ' ' || amount[i] == '\t')) ++i;
    Text number;
    if (i < n && (amount[i] == '+' || amount[i] == '-')) {
        if (amount[i] == '-') number += '-';
        ++i;
    }
    std::size_t digits = 0;
    // digits counts integer and fraction digits together, so "12.", ".5" and "-3" all form a
    // number, while "-" or "." alone do not.
    for (; i < n && is_digit(amount[i]); ++i, ++digits) number += amount[i];
    if (i < n && amount[i] == '.') {
        number += '.';
        for (++i; i < n && is_digit(amount[i]); ++i, ++digits) number += amount[i];
    }
    // For example, " -12.5x" collects "-12.5" and stops at "x"; "abc" collects nothing and gives
    // 0.
    if (digits == 0) return 0.0f;
    float value = 0.0f;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // A value too large for float makes from_chars report an error, so it gives 0 and never
    // infinity.
    if (error != std::errc() || !std::isfinite(value)) return 0.0f;
    return value;
}

Text float_text(float value) {
    if (value == 0.0f) return "0";  // also for -0
    char buffer[64];
    // General format with 6 significant digits gives, for example, 1234567 as "1.23457e+06" and
    // 12.5 as "12.5".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (error != std::errc()) return "0";
    return Text(buffer, end);
}

SponsorRows sponsor_rows() {
    std::lock_guard lock(g_rows_mutex);
    return g_rows;
}

void reset_sponsor_rows() {
    {
        std::lock_guard lock(g_rows_mutex);
        g_rows = SponsorRows{};
        // The reset takes a fresh ticket, so every fill started before it has a lower ticket and
        // returns without publishing.
        g_published = ++g_tickets;
    }
    notify();
}

// The text is copied here, on the starting thread, so a later fetch that rewrites
// g_sponsor_list_text does not change this fill.
SponsorFill begin_sponsor_fill() { return SponsorFill{g_sponsor_list_text.get(), ++g_tickets}; }

void fill_sponsor_list(const SponsorFill& fill) {
    SponsorParse parsed = parse_sponsor_file(fill.text);

    SponsorRows rows;
    float sum = 0.0f;
    for (const SponsorRecord& r : parsed.records) {
        rows.time.append(r.time);
        rows.amount.append(r.amount);
        rows.nickname.append(r.nickname);
        rows.remark.append(r.remark);
        // The sum is kept in float, adding each amount in file order; an unreadable amount adds 0.
        sum += sponsor_amount(r.amount);
    }
    {
        std::lock_guard lock(g_rows_mutex);
        // For example, fill A gets ticket 2 and fill B ticket 3. If B publishes first, g_published
        // becomes 3, and A then returns here because 2 < 3.
        if (fill.ticket < g_published) return;  // a later fill or a new window already showed its rows
        // With no records, the previous title is read here under the lock and kept.
        rows.title = parsed.records.empty() ? g_rows.title : kSponsorTitle + float_text(sum);
        g_rows = std::move(rows);
        g_published = fill.ticket;
    }
    // The listener is posted after the lock is released, so the UI callback reading sponsor_rows
    // does not contend with this publish.
    notify();
}

void fill_sponsor_list_thread(const SponsorFill& fill) { fill_sponsor_list(fill); }

void set_sponsor_rows_listener(void (*listener)()) { g_listener.store(listener); }
