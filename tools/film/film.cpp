// film: films the game as a video file (H.264 and AAC in MP4, 1280x720 at 30 frames a second):
// the scene played headless by the autoplay bot, its own sound, spoken explanations and title
// cards. The build films the game's own clips into content/video/ (docs/video.md).
//     film --plan NAME --out FILE [--content DIR] [--espeak PROGRAM] [--key-from DIR]
//     film --scene N --seconds S --out FILE [--content DIR] [--no-autoplay] [--seed N] [--size WxH]
//     film --list     prints the names of the game's own films
// With --key-from, a film is made again only when its plan, the content it is filmed from or
// the tool's sources in DIR have changed since the file was made (FILE.key says what it was
// made from); otherwise the file is left as it is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filming.h"
#include "plans.h"

namespace fs = std::filesystem;

namespace {

int usage(const std::string& problem) {
    std::cerr << "film: " << problem << "\n"
              << "usage: film --plan NAME --out FILE [--content DIR] [--espeak PROGRAM] [--key-from DIR]\n"
              << "       film --scene N --seconds S --out FILE [--content DIR] [--no-autoplay] [--seed N] [--size WxH]\n"
              << "       film --list\n";
    return 2;
}

bool to_int(const std::string& s, int& out) {
    try {
        size_t used = 0;
        out = std::stoi(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

bool to_seconds(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && out > 0 && out <= 3600;
    } catch (...) {
        return false;
    }
}

// FNV-1a, 64 bits: a fingerprint of what a film is made from, not a security measure.
struct Fingerprint {
    uint64_t h = 1469598103934665603ull;
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
        add_separator();
    }
    void add_separator() {
        h ^= 0xff;
        h *= 1099511628211ull;
    }
    // Every file under `dir` but those under `skip`, by relative path and contents, in path order.
    void add_tree(const fs::path& dir, const fs::path& skip) {
        std::vector<fs::path> files;
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(dir, ec);
        const fs::path skipped = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!skipped.empty() && it->path() == skipped) {
                it.disable_recursion_pending();
                continue;
            }
            // A test of the tool changes no film.
            if (it->is_regular_file() && !it->path().stem().string().ends_with("_test")) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            add(fs::relative(f, root).generic_string());
            std::ifstream in(f, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            add(bytes.str());
        }
    }
    std::string text() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
        return out;
    }
};

std::string describe(const film::Plan& p, const film::FilmSettings& s) {
    std::ostringstream o;
    o << p.name << ' ' << p.scene << ' ' << p.seconds << ' ' << p.autoplay << ' ' << p.seed << ' ' << s.width << 'x'
      << s.height;
    for (const film::Card& c : p.cards) o << '|' << c.start << ' ' << c.end << ' ' << c.title << ' ' << c.subtitle << ' ' << c.backdrop;
    for (const film::Line& l : p.narration) o << '|' << l.at << ' ' << l.words;
    return o.str();
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::string s;
    std::getline(in, s);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    film::FilmSettings settings;
    settings.content_dir = "content";
    std::optional<film::Plan> plan;
    film::Plan plain;
    plain.name = "film";
    bool plain_asked = false, seconds_given = false;
    fs::path key_from;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--list") {
            for (const std::string& name : film::shipped_plan_names()) std::cout << name << "\n";
            return 0;
        } else if (a == "--plan") {
            if (!value(v)) return usage("--plan needs a name");
            plan = film::shipped_plan(v);
            if (!plan) return usage("no film named '" + v + "' (film --list names them)");
        } else if (a == "--scene") {
            if (!value(v) || !to_int(v, plain.scene) || plain.scene < 0) return usage("--scene needs a build index");
            plain_asked = true;
        } else if (a == "--seconds") {
            if (!value(v) || !to_seconds(v, plain.seconds)) return usage("--seconds needs a number of seconds, up to 3600");
            plain_asked = seconds_given = true;
        } else if (a == "--seed") {
            if (!value(v) || !to_int(v, plain.seed)) return usage("--seed needs a whole number");
            plain_asked = true;
        } else if (a == "--no-autoplay") {
            plain.autoplay = false;
            plain_asked = true;
        } else if (a == "--size") {
            const size_t x = value(v) ? v.find('x') : std::string::npos;
            if (x == std::string::npos || !to_int(v.substr(0, x), settings.width) ||
                !to_int(v.substr(x + 1), settings.height) || settings.width < 16 || settings.height < 16 ||
                settings.width > 3840 || settings.height > 2160 || settings.width % 2 || settings.height % 2)
                return usage("--size needs WIDTHxHEIGHT, even numbers from 16x16 to 3840x2160");
        } else if (a == "--out") {
            if (!value(v)) return usage("--out needs a file");
            settings.out = v;
        } else if (a == "--content") {
            if (!value(v)) return usage("--content needs a folder");
            settings.content_dir = v;
        } else if (a == "--espeak") {
            if (!value(v)) return usage("--espeak needs a program");
            settings.espeak = v;
        } else if (a == "--key-from") {
            if (!value(v)) return usage("--key-from needs a folder");
            key_from = v;
        } else {
            return usage("unknown argument '" + a + "'");
        }
    }
    if (plan && plain_asked) return usage("--plan films the game's own clip; --scene, --seconds and the rest are for others");
    if (!plan && !seconds_given) return usage("say what to film: --plan NAME, or --scene N --seconds S");
    if (settings.out.empty()) return usage("--out names the video file to write");
    if (!fs::is_directory(settings.content_dir / "scenes"))
        return usage(settings.content_dir.string() + " is not a content folder (it has no scenes/)");
    const film::Plan& chosen = plan ? *plan : plain;

    const fs::path key_file = fs::path(settings.out.string() + ".key");
    std::string key;
    if (!key_from.empty()) {
        Fingerprint f;
        f.add(describe(chosen, settings));
        f.add_tree(settings.content_dir, fs::absolute(settings.out).parent_path());
        f.add_tree(key_from, {});
        key = f.text();
        if (fs::exists(settings.out) && read_text(key_file) == key) {
            std::error_code ec;
            fs::last_write_time(settings.out, fs::file_time_type::clock::now(), ec);  // up to date for the build
            std::cout << "film: " << settings.out.string() << " is up to date\n";
            return 0;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    std::string error;
    if (!film::make_film(chosen, settings, error)) {
        std::cerr << "film: " << chosen.name << ": " << error << "\n";
        return 1;
    }
    if (!key.empty()) std::ofstream(key_file) << key << "\n";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("film: %s: %.0f s of film in %.1f s\n", settings.out.string().c_str(), chosen.seconds, took);
    return 0;
}
