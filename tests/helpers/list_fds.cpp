// Stands in for a program the project starts: reports the descriptors it was given and its
// arguments in "<the path it was started as>.fds", then ends. The report appears whole (it
// is written beside and renamed), so a waiting test never reads half of it.
//   line 1: the open descriptors, e.g. "0 1 2" or "0 1 2 5=socket:[1234]"
//   line 2: its working directory
//   line 3: LANZHOU_RUN_DIR as its environment gives it (empty without one)
//   then:   one line per argument after the program's own name
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::pair<int, std::string>> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 2;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd == dirfd(dir)) continue;
        char target[512] = {};
        ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
        fds.emplace_back(fd, n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string());
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());

    std::string report;
    for (const auto& [fd, target] : fds) {
        if (!report.empty()) report += ' ';
        report += std::to_string(fd);
        if (fd > 2) report += "=" + target;
    }
    report += '\n';
    char cwd[4096] = {};
    report += std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + '\n';
    const char* run_dir = std::getenv("LANZHOU_RUN_DIR");
    report += std::string(run_dir ? run_dir : "") + '\n';
    for (int i = 1; i < argc; ++i) report += std::string(argv[i]) + '\n';

    const std::string path = std::string(argv[0]) + ".fds";
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return 3;
    bool ok = std::fwrite(report.data(), 1, report.size(), f) == report.size();
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 4;
}
