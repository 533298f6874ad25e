// A private X server (Xvfb) for tests that open a real window. Tests skip when Xvfb is not
// installed (scripts/deps installs it) or does not come up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace test {

class XvfbDisplay {
public:
    /// Starts Xvfb on a free display number (it picks one and reports it), 640x480, 24 bits. It
    /// lasts until this is destroyed or its last client goes, whichever comes first.
    XvfbDisplay() {
        const char* binary = "/usr/bin/Xvfb";
        if (!std::filesystem::exists(binary)) {
            problem_ = "Xvfb is not installed (apt-get install xvfb)";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            problem_ = "no pipe";
            return;
        }
        // -terminate: the server ends with its last client, so a test that dies midway leaves
        // no server behind. One display serves one window's life.
        std::vector<std::string> args{binary, "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                                      "-nolisten", "tcp", "-terminate"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, binary, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            problem_ = "Xvfb does not start";
            return;
        }
        // Xvfb writes the display number and a newline once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
        if (number.empty()) {
            problem_ = "Xvfb did not report a display";
            return;
        }
        name_ = ":" + number;
    }
    ~XvfbDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    /// Why there is no display, for the skip message.
    const std::string& problem() const { return problem_; }
    /// The value for $DISPLAY, such as ":12".
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string problem_;
};

}  // namespace test
