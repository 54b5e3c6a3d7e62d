#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "common/ini.h"
#include "common/paths.h"
#include "platform/process_spawn.h"
#include "support/scoped_env.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

TEST(ProcessSpawn, TheProgramGetsItsArgumentsWholeAndOnlyTheStandardDescriptors) {
    TempDir dir;
    std::string folder = join_path(dir.path(), "run dir with blanks");
    std::filesystem::create_directory(folder);
    std::string program = join_path(folder, "the program");
    install_stub_program(program);
    // Descriptors opened without close-on-exec, as libraries do.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int file = ::open(program.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // Blanks and shell characters: no shell ever splits or expands an argument.
    const std::vector<std::string> args = {"made by \"touch\"; $(x) & y", "", "a b"};
    bool started = spawn_detached(program, args);
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(file);
    ASSERT_TRUE(started);
    auto report = wait_for_stub_report(program);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->descriptors, (std::vector<int>{0, 1, 2})) << report->descriptor_line;
    EXPECT_EQ(report->args, args);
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

TEST(ProcessSpawn, FindsAProgramOnlyInAbsoluteSearchDirectories) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    std::filesystem::create_directory(dir.file("bin/tool.d"));
    install_stub_program(dir.file("bin/tool"));
    dir.write("bin/plain", "not executable");
    ScopedEnv path("PATH", (":relative:" + dir.file("bin")).c_str());
    EXPECT_EQ(find_in_path("tool"), dir.file("bin/tool"));
    EXPECT_EQ(find_in_path("plain"), "");
    EXPECT_EQ(find_in_path("tool.d"), "");  // a directory
    EXPECT_EQ(find_in_path("bin/tool"), "");
    EXPECT_EQ(find_in_path("absent"), "");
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
    // The child has ended: its file is there.
    std::string where;
    read_file_bytes(dir.file("where"), where);
    EXPECT_EQ(where, std::filesystem::canonical(dir.path()).string() + "\n");

    EXPECT_FALSE(spawn_detached("/bin/sh", {"-c", "exit 3"}, options));
    EXPECT_FALSE(spawn_detached("/bin/sh", {"-c", "kill -9 $$"}, options));
    // Still running when the settle time is over: started.
    options.settle_ms = 100;
    EXPECT_TRUE(spawn_detached("/bin/sh", {"-c", "sleep 2"}, options));
}
