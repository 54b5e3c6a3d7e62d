// The files of one install in the run directory, kept safe from a second instance of the
// program and from whatever else was put there: one install at a time per run directory, the
// partial file and the target opened only as regular files, and the program started from the very
// descriptor whose bytes were verified, while its name still leads to that file.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "common/text.h"

// The lock file's name in the run directory (GBK).
constexpr const char* kInstallLockName = "岚舟update.lock";

// An exclusive flock on the lock file of dir (made 0600 when missing, close-on-exec), taken at
// once or not at all: it keeps out installs of other processes (and of other descriptors of this
// one) into the same directory until it goes. A lock file of another owner is not taken.
class InstallLock {
public:
    explicit InstallLock(const std::string& dir);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class FileOpen { kOpened, kMissing, kNotRegular, kFailed };

// A descriptor of path opened with flags plus O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC: a link is not
// followed, a FIFO does not block, and anything but a regular file (fstat) is closed again and
// reported as kNotRegular. Closed with the object.
class RegularFile {
public:
    RegularFile(const std::string& path, int flags, mode_t mode = 0644);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    FileOpen result() const { return result_; }
    int fd() const { return fd_; }
    const struct stat& opened() const { return stat_; }  // fstat when it was opened
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int fd_ = -1;
    FileOpen result_ = FileOpen::kFailed;
    struct stat stat_ {};
};

// True while path still names the file fd was opened on, and it has the device, inode, size and
// modification time it had (verified), and no descriptor of this process can write it.
bool still_the_verified_file(const std::string& path, int fd, const struct stat& verified);

// What the item at path is when it stands in an install's way, in the words of the log (GBK):
// "符号链接", "命名管道", "目录", "其他用户的文件" or "特殊文件"; "" when there is nothing there
// or it is a regular file of this account. The link is looked at, never followed.
Text item_in_the_way(const std::string& path);
// True (and a log line naming the item and what it is) when item_in_the_way finds one.
bool log_item_in_the_way(const std::string& path);

// Gives from the name to without ever replacing what to names: a rename that refuses to
// replace, or, where the file system has none, a hard link and the removal of from.
bool rename_no_replace(const std::string& from, const std::string& to);

enum class Naming { kPossible, kUnsupported, kTaken, kFailed };
// Whether the finished download will be able to take the target's name: tried before any
// byte is fetched on the partial file (made empty for the try when missing, and removed again),
// while the target's name is free. kUnsupported when the file system has neither way, with a log
// line that says so; kTaken when something took the target's name meanwhile.
Naming check_naming(const std::string& partial, const std::string& target);

// Tests: stand in for the file system's hard link and no-replace rename (each returns 0 or -1
// with errno set, as the calls do). nullptr restores the real one.
using NamingCall = int (*)(const char* from, const char* to);
void set_naming_calls_for_tests(NamingCall link, NamingCall rename_no_replace);
