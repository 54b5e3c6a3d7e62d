#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/ini.h"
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

TEST(ProcessSpawn, StartsInTheGivenDirectoryAndAChildThatFailsAtOnceIsNoStart) {
    TempDir dir;
    SpawnOptions options;
    options.working_dir = dir.path();
    options.settle_ms = 20000;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", "pwd > where"}, options));
    // The wait ends when the child does, long before the settle time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_TRUE(wait_for_file(dir.file("where")));
    std::string where;
    read_file_bytes(dir.file("where"), where);
    EXPECT_EQ(where, std::filesystem::canonical(dir.path()).string() + "\n");

    EXPECT_FALSE(spawn_detached("/bin/sh", {"-c", "exit 3"}, options));
    EXPECT_FALSE(spawn_detached("/bin/sh", {"-c", "kill -9 $$"}, options));
    // Still running when the settle time is over: started.
    options.settle_ms = 100;
    EXPECT_TRUE(spawn_detached("/bin/sh", {"-c", "sleep 2"}, options));
}
