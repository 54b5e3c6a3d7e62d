// A stand-in for a program the project starts (tests/helpers/list_fds.cpp): it reports the
// descriptors it received, its working directory and its arguments.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct StubReport {
    std::vector<int> descriptors;
    std::string descriptor_line;  // as the stub wrote it, with the targets of those beyond 2
    std::string working_dir;
    std::string run_dir_env;  // LANZHOU_RUN_DIR in its environment
    std::vector<std::string> args;
};

// Makes path start the stub (a symbolic link to it).
void install_stub_program(const std::string& path);
// Waits for the report of the stub started as path; nothing when it did not come in time.
std::optional<StubReport> wait_for_stub_report(const std::string& path,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(60));
