#include "platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::mutex g_spawner_mutex;
Spawner g_spawner;

void reap_later(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Waits up to ms for pid to end: false when it ended with a failure; one still running is
// handed to the reaper.
bool settled(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_later(pid);
    return true;
}

bool started(pid_t pid, const SpawnOptions& options) {
    if (options.settle_ms > 0) return settled(pid, options.settle_ms);
    reap_later(pid);
    return true;
}

// The argument and environment vectors, built before the child exists: the child of a
// process with threads may not allocate.
class ExecVectors {
public:
    ExecVectors(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options)
        : env_(options.environment) {
        argv_.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv_.push_back(const_cast<char*>(a.c_str()));
        argv_.push_back(nullptr);
        for (char** e = environ; e && *e; ++e)
            if (!overridden(*e)) envp_.push_back(*e);
        for (std::string& entry : env_) envp_.push_back(entry.data());
        envp_.push_back(nullptr);
    }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    bool overridden(const char* entry) const {
        for (const std::string& own : env_) {
            const std::size_t name = own.find('=');
            if (name != std::string::npos && std::strncmp(entry, own.c_str(), name + 1) == 0) return true;
        }
        return false;
    }
    std::vector<std::string> env_;
    std::vector<char*> argv_, envp_;
};

bool spawn_real(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    const ExecVectors vectors(program, args, options);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (!options.working_dir.empty())
        ready = ready && posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str()) == 0;
    // The caller may be any thread with any signals blocked or ignored; the new program
    // starts clean, and apart from this process's terminal session.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ready = ready && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0;
    pid_t pid = 0;
    int rc = ready ? posix_spawn(&pid, program.c_str(), &actions, &attr, vectors.argv(), vectors.envp()) : -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 && started(pid, options);
}

// A close-on-exec copy of fd numbered 3 or above (fd itself is closed), so that closing every
// descriptor from 3 on, except the kept ones, never touches the standard three.
int above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool close_from_to(unsigned first, unsigned last) {
    if (first > last) return true;
    if (::syscall(SYS_close_range, first, last, 0) == 0) return true;
    if (errno != ENOSYS) return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const unsigned end = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536 ? 65536u
                                                                                   : static_cast<unsigned>(limit.rlim_cur);
    for (unsigned fd = first; fd <= last && fd < end; ++fd) ::close(static_cast<int>(fd));
    return true;
}

// The child's side: only async-signal-safe calls (another thread of the parent may have held a
// lock at the fork). Both kept descriptors are close-on-exec and 3 or above, low below high;
// the error of a failed step goes to report, and the child ends.
[[noreturn]] void exec_in_child(int program, int report, const char* dir, char* const* argv, char* const* envp) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
    const int low = program < report ? program : report;
    const int high = program < report ? report : program;
    int error = 0;
    if (::setsid() < 0 || (dir && ::chdir(dir) != 0) || !close_from_to(3, low - 1) || !close_from_to(low + 1, high - 1) ||
        !close_from_to(high + 1, ~0u)) {
        error = errno;
    } else {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The file is started from its descriptor: which file a name leads to no longer matters.
        ::syscall(SYS_execveat, program, "", argv, envp, AT_EMPTY_PATH);
        error = errno;
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

bool spawn_file_real(int fd, const std::string& name, const std::vector<std::string>& args,
                     const SpawnOptions& options) {
    const ExecVectors vectors(name, args, options);
    const int program = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int pipe_fds[2];
    if (program < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        if (program >= 0) ::close(program);
        return false;
    }
    const int report_read = pipe_fds[0];
    const int report = above_standard(pipe_fds[1]);
    const char* dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();
    // No handler of this process may run in the child before its dispositions are reset.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = report < 0 ? -1 : ::fork();
    if (pid == 0) exec_in_child(program, report, dir, vectors.argv(), vectors.envp());
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(program);
    if (report >= 0) ::close(report);
    // The pipe closes at the exec: nothing read means the program started.
    int error = 0;
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(report_read, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report_read);
    if (pid < 0) return false;
    if (n != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    return started(pid, options);
}

Spawner stand_in() {
    std::lock_guard lock(g_spawner_mutex);
    return g_spawner;
}
}  // namespace

bool spawn_detached(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    if (Spawner spawner = stand_in()) return spawner(SpawnRequest{program, -1, args, options});
    return spawn_real(program, args, options);
}

bool spawn_file_detached(int fd, const std::string& name, const std::vector<std::string>& args,
                         const SpawnOptions& options) {
    if (Spawner spawner = stand_in()) return spawner(SpawnRequest{name, fd, args, options});
    return spawn_file_real(fd, name, args, options);
}

std::string find_in_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        // An empty or relative entry would depend on the current directory: never searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        begin = end + 1;
    }
    return {};
}

void set_spawner_for_tests(Spawner spawner) {
    std::lock_guard lock(g_spawner_mutex);
    g_spawner = std::move(spawner);
}
