#include "platform/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <mutex>

extern char** environ;

namespace {
std::mutex g_spawner_mutex;
Spawner g_spawner;

bool spawn_real(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // The caller may be any thread with any signals blocked or ignored; the new program
    // starts clean, and apart from this process's terminal session.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}
}  // namespace

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    Spawner stand_in;
    {
        std::lock_guard lock(g_spawner_mutex);
        stand_in = g_spawner;
    }
    if (stand_in) return stand_in(program, args);
    return spawn_real(program, args);
}

void set_spawner_for_tests(Spawner spawner) {
    std::lock_guard lock(g_spawner_mutex);
    g_spawner = std::move(spawner);
}
