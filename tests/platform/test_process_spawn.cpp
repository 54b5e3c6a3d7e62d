#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/paths.h"
#include "platform/process_spawn.h"
#include "support/temp_dir.h"

namespace {
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 500 && !file_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return file_exists(path);
}
}  // namespace

TEST(ProcessSpawn, StartsAProgramWhosePathAndArgumentsHoldBlanksAndQuotes) {
    TempDir dir;
    std::string folder = join_path(dir.path(), "run dir with blanks");
    std::filesystem::create_directory(folder);
    std::string program = join_path(folder, "the program");
    std::filesystem::create_symlink("/usr/bin/touch", program);
    // One argument, blanks and shell characters included: no shell ever splits or expands it.
    std::string marker = join_path(folder, "made by \"touch\"; $(x) & y");
    ASSERT_TRUE(spawn_detached(program, {marker}));
    EXPECT_TRUE(wait_for_file(marker));
}

TEST(ProcessSpawn, AMissingProgramIsAFailureAndTheStandInTakesOver) {
    TempDir dir;
    EXPECT_FALSE(spawn_detached(join_path(dir.path(), "absent")));

    std::string seen_program;
    std::vector<std::string> seen_args;
    set_spawner_for_tests([&](const std::string& p, const std::vector<std::string>& a) {
        seen_program = p;
        seen_args = a;
        return true;
    });
    EXPECT_TRUE(spawn_detached("/x/y", {"a b"}));
    set_spawner_for_tests(nullptr);
    EXPECT_EQ(seen_program, "/x/y");
    EXPECT_EQ(seen_args, std::vector<std::string>{"a b"});
}
