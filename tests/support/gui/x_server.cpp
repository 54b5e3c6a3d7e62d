/*
 * Starts Xvfb in a child process and learns which display it chose through a pipe. On success,
 * DISPLAY and the Qt platform in this process point at that display.
 */
#include "support/gui/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool start_private_x_server(std::string* error) {
    int fds[2];
    // Close-on-exec keeps the pipe out of any other program this process starts.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (child == 0) {
        // The server goes when the test program goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl ran, and then no signal would ever come, so the
        // child ends at once.
        if (getppid() != parent) _exit(127);
        dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        close_range(4, ~0U, 0);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // -displayfd 3 makes Xvfb write its display number to the pipe's write end.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file, an error, or 60 seconds with no data.
    while (poll(&p, 1, 60000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *error = "Xvfb did not start";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}
