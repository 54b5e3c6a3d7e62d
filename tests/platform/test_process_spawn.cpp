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
    set_spawner_for_tests([&](const SpawnRequest& request) {
        seen_program = request.program;
        seen_args = request.args;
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

// The file a descriptor was opened on starts, whatever its name leads to by then, with only the
// standard descriptors (the one it was started from is not handed on) and the given variables.
TEST(ProcessSpawn, AFileStartsFromItsDescriptorWhateverItsNameLeadsTo) {
    TempDir dir;
    std::string stub;
    ASSERT_TRUE(read_file_bytes(LANZHOU_STUB_PROGRAM, stub));
    dir.write("program", stub);
    ASSERT_EQ(::chmod(dir.file("program").c_str(), 0755), 0);
    const int fd = ::open(dir.file("program").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    dir.write("planted", "#!/bin/sh\ntouch \"$0.planted\"\n");
    ASSERT_EQ(::chmod(dir.file("planted").c_str(), 0755), 0);
    std::filesystem::rename(dir.file("planted"), dir.file("program"));

    SpawnOptions options;
    options.working_dir = dir.path();
    options.settle_ms = 20000;
    options.environment = {"LANZHOU_RUN_DIR=" + dir.path()};
    ScopedEnv relative("LANZHOU_RUN_DIR", "relative");
    const bool started = spawn_file_detached(fd, dir.file("program"), {"a b"}, options);
    ASSERT_TRUE(started);
    auto report = wait_for_stub_report(dir.file("program"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->descriptors, (std::vector<int>{0, 1, 2})) << report->descriptor_line;
    EXPECT_EQ(report->args, std::vector<std::string>{"a b"});
    EXPECT_EQ(report->working_dir, std::filesystem::canonical(dir.path()).string());
    EXPECT_EQ(report->run_dir_env, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir.file("program.planted")));
    ::close(fd);

    // A script would have to be opened again by a name: it does not start this way.
    const int script = ::open(dir.file("program").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(script, 0);
    EXPECT_FALSE(spawn_file_detached(script, dir.file("program"), {}, options));
    ::close(script);
    // Nor does a program that fails at once.
    const int fails = ::open("/bin/false", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fails, 0);
    EXPECT_FALSE(spawn_file_detached(fails, "false", {}, options));
    ::close(fails);
}
