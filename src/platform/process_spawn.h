// Starting another program: directly, with an argument vector, never through a shell.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct SpawnOptions {
    std::string working_dir;  // empty keeps this process's
    // Waits up to this long for the child to settle; one that ends in that time with a failure
    // (a non-zero status or a signal) counts as not started.
    int settle_ms = 0;
    // "NAME=value" entries set in the new program's environment, over this process's own.
    std::vector<std::string> environment;
};

// Starts program (a full path) with args after its own name, in a session of its own, and
// does not wait for it (beyond options.settle_ms). The new program receives only descriptors
// 0, 1 and 2: libraries open descriptors of their own (sockets, pipes) without close-on-exec,
// so the rest are closed in the spawn itself, and it starts with no signal blocked or ignored.
// False when it could not be started. A thread of its own reaps the child.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args = {},
                    const SpawnOptions& options = {});

// As spawn_detached, but starts the very file that fd (open for reading) refers to, whatever its
// name leads to meanwhile; name is only the new program's own name (argv[0]). The descriptor is
// not handed on either. A script cannot start this way (its interpreter would have to open it by
// a name again): only a machine-code program starts.
bool spawn_file_detached(int fd, const std::string& name, const std::vector<std::string>& args = {},
                         const SpawnOptions& options = {});

// The first executable file called name in the directories of PATH; empty when there is none.
std::string find_in_path(const std::string& name);

// What a spawn is asked to start, as a test's stand-in receives it.
struct SpawnRequest {
    std::string program;  // the path started, or the name given to the started file
    int fd = -1;          // the file started (spawn_file_detached), valid during the call
    std::vector<std::string> args;
    SpawnOptions options;
};

// Tests: stands in for the real start (a test run must not start programs). nullptr restores it.
using Spawner = std::function<bool(const SpawnRequest& request)>;
void set_spawner_for_tests(Spawner spawner);
