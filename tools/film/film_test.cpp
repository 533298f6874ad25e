// The film tool: two runs of the same film give the same file, and the file is a clip the game
// plays (size, rate, length, sound); a bad command line is refused.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/video/video_clip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Gives the tool's exit code, or -1 when it cannot be started or is ended by a signal, so a crash
// matches neither the 0 nor the 2 the tests look for.
int run_film(std::vector<std::string> args) {
    args.insert(args.begin(), FILM);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn; the
    // null after them marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, FILM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TempFolder {
    // The process id keeps test programs that run side by side out of one another's folder.
    fs::path path = fs::temp_directory_path() / ("riffball-film-test-" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(Film, TwoRunsOfTheSameFilmGiveTheSameFileAndTheGameCanPlayIt) {
    TempFolder dir;
    const std::vector<std::string> film = {"--content", CONTENT_DIR, "--scene", "5", "--seconds", "1"};
    auto with_out = [&](const std::string& name) {
        std::vector<std::string> a = film;
        a.push_back("--out");
        a.push_back((dir.path / name).string());
        return a;
    };
    ASSERT_EQ(run_film(with_out("a.mp4")), 0);
    ASSERT_EQ(run_film(with_out("b.mp4")), 0);
    const std::string a = bytes_of(dir.path / "a.mp4"), b = bytes_of(dir.path / "b.mp4");
    // Two files that could not be read would both come back empty and compare as equal, so the
    // size is checked first.
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "the two files differ";
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path() << " was left behind";

    std::string error;
    auto clip = rt::read_video_clip(dir.path / "a.mp4", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->width, 1280);
    EXPECT_EQ(clip->height, 720);
    EXPECT_NEAR(clip->frame_rate, 30, 1e-6);
    EXPECT_NEAR(clip->length, 1, 1e-6);
    EXPECT_TRUE(clip->has_sound);
    auto sound = clip->sound(error);
    ASSERT_TRUE(sound) << error;
    // The tolerance is wider here because AAC is coded in blocks of 1024 samples, about 21 ms at
    // 48 kHz, so the sound need not end exactly on the second.
    EXPECT_NEAR(sound->length, 1, 0.05);
}

TEST(Film, ABadCommandLineIsRefused) {
    TempFolder dir;
    const std::string out = (dir.path / "x.mp4").string();
    // In order: nothing to film, an unknown plan, no length, a negative length, no output file, a
    // shipped plan given a length, an odd width, and a content folder without scenes/.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--plan", "no_such_film", "--out", out},
        {"--scene", "5", "--out", out},
        {"--scene", "5", "--seconds", "-1", "--out", out},
        {"--scene", "5", "--seconds", "1"},
        {"--plan", "tutorial", "--seconds", "3", "--out", out},
        {"--scene", "5", "--seconds", "1", "--size", "641x360", "--out", out},
        {"--scene", "5", "--seconds", "1", "--content", dir.path.string(), "--out", out},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        // 2 is the code for a refused command line; a film that fails while it is being made ends
        // with 1.
        EXPECT_EQ(run_film(args), 2) << line;
        EXPECT_FALSE(fs::exists(out)) << line;
    }
}

}  // namespace
