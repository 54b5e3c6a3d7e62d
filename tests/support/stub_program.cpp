/*
 * Helpers for tests that start a stub program. The stub is installed as a symbolic link, and its
 * report, a file named after the started path plus ".fds", is polled for and parsed.
 */
#include "support/stub_program.h"

#include <filesystem>
#include <sstream>
#include <thread>

#include "common/ini.h"
#include "common/paths.h"

void install_stub_program(const std::string& path) {
    std::filesystem::create_symlink(LANZHOU_STUB_PROGRAM, path);
}

std::optional<StubReport> wait_for_stub_report(const std::string& path, std::chrono::milliseconds timeout) {
    const std::string report_path = path + ".fds";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string bytes;
    // Polls every 20 ms until the report can be read, or gives nothing once the deadline has
    // passed.
    while (!read_file_bytes(report_path, bytes)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StubReport report;
    std::istringstream lines(bytes);
    // The first three report lines are the descriptor line, the working directory and the
    // run-directory variable. Every further line is one argument.
    std::getline(lines, report.descriptor_line);
    std::getline(lines, report.working_dir);
    std::getline(lines, report.run_dir_env);
    std::istringstream fds(report.descriptor_line);
    for (std::string fd; fds >> fd;) report.descriptors.push_back(std::stoi(fd));
    for (std::string arg; std::getline(lines, arg);) report.args.push_back(arg);
    return report;
}
