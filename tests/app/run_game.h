// Runs the riffball program as a child process for the program tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app_test {

struct RunResult {
    int exit_code = -1;  // the exit status, or minus the signal that ended the program
    std::string out;
    std::string err;
};

/// Runs the game with `args` and no standard input; its output goes through files in `scratch`.
/// XDG_DATA_HOME points into `scratch`, so no run touches a real save file.
RunResult run_game(const std::vector<std::string>& args, const std::filesystem::path& scratch);
/// The same with this process's environment less the variables named in `drop`, plus `add`
/// (NAME=value entries).
RunResult run_game(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                   const std::vector<std::string>& drop, const std::vector<std::string>& add);

std::string read_text(const std::filesystem::path& file);

}  // namespace app_test
