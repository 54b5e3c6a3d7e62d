// The public sponsor list: the maker's sponsor file read into rows kept by the program (one
// row list per column) and the window title with the total. Fills run on workers; the open
// window's list view and title are refreshed from these rows on the UI thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/row_list.h"
#include "common/text.h"

// The sponsor file: records separated by "/-/", fields by "|".
constexpr const char* kSponsorFilePath = "/vl/donate.txt";
constexpr const char* kSponsorTitle = "总计：";

struct SponsorRecord {
    Text time, nickname, amount, remark;  // fields 0, 1, 2 and 3
};

struct SponsorParse {
    std::vector<SponsorRecord> records;
    std::size_t left_out = 0;  // records without an amount field
};

// Records in file order. Line ends around a record are not part of it; a record left empty
// by that is no record at all. A record whose remark is missing (an empty last field is
// dropped by the split) shows an empty remark; one without an amount (fewer than three
// fields) is left out and counted.
SponsorParse parse_sponsor_file(const Text& text);

// The amount as far as its text forms a decimal number: blanks, a sign, digits with an optional
// "." and fraction, and nothing more (no exponent, hex, "inf" or "nan"); 0 when it forms none
// or overflows.
float sponsor_amount(const Text& amount);
// A single-precision number as the run time writes it: six significant digits, no trailing
// zeros, exponent form from one million upward and below 0.0001.
Text float_text(float value);

// The list's rows, column by column in view order: "时间", "金额", "昵称", "备注".
struct SponsorRows {
    RowList time, amount, nickname, remark;
    Text title = kSponsorTitle;
};
SponsorRows sponsor_rows();

// Empties the rows and restores the design title (a newly created window); fills started
// before this no longer publish.
void reset_sponsor_rows();

// One fill: its own copy of the converted text, taken when the fill is started (a later fetch
// rewrites g_sponsor_list_text), and its place in the order fills were started.
struct SponsorFill {
    Text text;
    std::uint64_t ticket = 0;
};
SponsorFill begin_sponsor_fill();

// Reads the fill's text into the rows and the title, replacing the rows whole. The title
// becomes "总计：" and the total when at least one row was read, and keeps its text otherwise.
// Of fills that overlap, the one started last wins, whichever ends last.
void fill_sponsor_list(const SponsorFill& fill);
// The worker's body.
void fill_sponsor_list_thread(const SponsorFill& fill);

// Called on the UI thread after every fill (the window's view mirrors the rows).
void set_sponsor_rows_listener(void (*listener)());
