/*
 * Starts the riffball binary with posix_spawn, waits for it to end and returns its exit status and
 * both output streams as text. The streams go to files that are read only after the wait, so the
 * child cannot block on a full pipe however much it prints. The short run_game calls the long one
 * with XDG_DATA_HOME replaced. Both output files have fixed names and are truncated on each call,
 * so runs that overlap in time need separate scratch folders.
 */
#include "tests/app/run_game.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace app_test {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult run_game(const std::vector<std::string>& args, const fs::path& scratch) {
    return run_game(args, scratch, {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + (scratch / "xdg").string()});
}

RunResult run_game(const std::vector<std::string>& args, const fs::path& scratch, const std::vector<std::string>& drop,
                   const std::vector<std::string>& add) {
    const fs::path out_file = scratch / "stdout.txt", err_file = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool dropped = false;
        // The '=' must follow the name directly, so dropping "XDG_DATA" would leave XDG_DATA_HOME
        // in place.
        for (const std::string& name : drop)
            dropped = dropped || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                                  entry[name.size()] == '=');
        if (!dropped) env_text.emplace_back(entry);
    }
    env_text.insert(env_text.end(), add.begin(), add.end());
    std::vector<char*> env;
    // These pointers refer to the strings in env_text, which must not grow or change until the
    // spawn is done. The list ends with a null pointer, as argv does below.
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    std::vector<std::string> argv_text{RIFFBALL_BIN};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, RIFFBALL_BIN, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number and does not set errno. The result then keeps exit_code
    // -1.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << RIFFBALL_BIN << ": " << std::strerror(spawned);
        return r;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only that error is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = read_text(out_file);
    r.err = read_text(err_file);
    return r;
}

}  // namespace app_test
