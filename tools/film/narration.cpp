/*
 * Turns the lines of a plan into one mono voice track as long as the film, and a list of when each
 * line is heard. Each line goes through the speech program into a temporary WAV file, is read
 * back, trimmed of silence, brought to the film's rate and a common loudness, and added at its
 * place in the track. The first line that fails ends the work with the error set.
 */
#include "narration.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "runtime/audio/audio_source.h"

extern char** environ;

namespace film {

namespace {

// The voice of the game's call-outs, a little slower: these are explanations.
bool speak(const std::string& espeak, const std::string& words, const std::filesystem::path& wav, std::string& error) {
    std::vector<std::string> args = {espeak, "-v", "en-us", "-s", "145", "-p", "40", "-a", "170", "-g", "3",
                                     "-w", wav.string(), words};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up on PATH, so a bare name will do. No shell is involved, so
    // apostrophes and quotes in the words need no escaping.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot run " + espeak + " (install espeak-ng: scripts/deps)";
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = espeak + " failed for \"" + words + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool speak_narration(const Plan& plan, const std::string& espeak, Narration& out, std::string& error) {
    out.voice.assign(static_cast<size_t>(std::llround(plan.seconds * Narration::rate)), 0.0f);
    out.spoken.clear();
    const std::filesystem::path wav =
        std::filesystem::temp_directory_path() / ("riffball_film_" + std::to_string(getpid()) + ".wav");
    for (const Line& line : plan.narration) {
        std::string problem;
        const bool said = speak(espeak, line.words, wav, problem);
        auto clip = said ? rt::read_audio_clip(wav, problem) : nullptr;
        std::error_code ignored;
        // Removed after each line, so that one line's speech cannot be taken for the next one's.
        std::filesystem::remove(wav, ignored);
        // A failed run leaves the clip null and the problem set; an empty problem means the file
        // was read but held no samples.
        if (!clip || clip->samples.empty()) {
            error = problem.empty() ? espeak + " said nothing for \"" + line.words + "\"" : problem;
            return false;
        }
        // Mono (or its left channel), trimmed of the silence around the words.
        const auto channels = static_cast<size_t>(clip->channels);
        std::vector<float> speech(clip->samples.size() / channels);
        for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<float>(clip->samples[i * channels]) / 32768.0f;
        float top = 0;
        for (float s : speech) top = std::max(top, std::fabs(s));
        // The words lie from first up to but not including last. The limit is 2% of the line's own
        // peak, so quiet and loud speech are trimmed alike.
        size_t first = 0, last = speech.size();
        while (first < last && std::fabs(speech[first]) < top * 0.02f) ++first;
        while (last > first && std::fabs(speech[last - 1]) < top * 0.02f) --last;
        // Up to the film's rate, by linear steps: speech has nothing up there to lose.
        const double step = static_cast<double>(clip->sample_rate) / Narration::rate;
        const auto start = static_cast<size_t>(std::llround(line.at * Narration::rate));
        size_t n = 0;
        // A 24000 Hz clip steps by 0.5 and gives two samples for each of its own; at x = 10.5 the
        // result is halfway between samples 10 and 11. Stopping while x + 1 is below last keeps
        // speech[k + 1] within the words.
        for (double x = static_cast<double>(first); x + 1 < static_cast<double>(last); x += step, ++n) {
            const auto k = static_cast<size_t>(x);
            const auto f = static_cast<float>(x - static_cast<double>(k));
            // Speech running past the film's end is cut there, and its span ends with it.
            if (start + n >= out.voice.size()) break;
            // Scaled so that the line's peak becomes 0.9. Adding rather than setting lets lines
            // that overlap both be heard.
            out.voice[start + n] += (speech[k] + (speech[k + 1] - speech[k]) * f) * (0.9f / top);
        }
        out.spoken.push_back({line.at, line.at + static_cast<double>(n) / Narration::rate, line.words});
    }
    return true;
}

}  // namespace film
