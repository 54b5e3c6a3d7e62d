// The log box's lines after its design line, each without its stamp. Every line must carry
// the stamp of the fake clock's reading (a line without it is reported).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/log_box.h"

inline std::vector<Text> unstamped_log_lines(const DateTime& when) {
    const Text stamp = log_stamp(when);
    std::vector<Text> lines;
    for (const Text& line : split_text(log_box().text().substr(std::strlen(LogBox::kDesignText)), "\r\n")) {
        if (line.empty()) continue;
        EXPECT_EQ(line.compare(0, stamp.size(), stamp), 0) << line;
        lines.push_back(line.substr(stamp.size()));
    }
    return lines;
}
