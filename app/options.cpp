#include "options.h"

#include <charconv>
#include <cmath>

namespace {

bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out);
}

bool parse_int(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

}  // namespace

std::string usage_text() {
    return "usage: riffball [options]\n"
           "  --headless             run without a window\n"
           "  --seconds S            run S seconds on a simulated clock, as fast as possible, then quit\n"
           "  --frame-rate R         simulated frames per second (default 90)\n"
           "  --events FILE          write what happens as JSON lines to FILE\n"
           "  --level-to-load N      the scene the loading scene brings up first (default 2, home)\n"
           "  --data-dir DIR         where saved progress lives (default $XDG_DATA_HOME/riffball)\n"
           "  --content DIR          the content folder (scenes, templates, assets)\n"
           "  --help                 print this and exit\n"
           "  --version              print the version and exit\n";
}

bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.show_help = true;
        } else if (a == "--version") {
            out.show_version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--seconds") {
            double s = 0;
            if (!value(v)) return false;
            if (!parse_number(v, s) || s < 0) {
                error = "--seconds needs a number of seconds, 0 or more, not '" + v + "'";
                return false;
            }
            out.seconds = s;
        } else if (a == "--frame-rate") {
            if (!value(v)) return false;
            if (!parse_number(v, out.frame_rate) || out.frame_rate < 1 || out.frame_rate > 10000) {
                error = "--frame-rate needs frames per second between 1 and 10000, not '" + v + "'";
                return false;
            }
        } else if (a == "--events") {
            if (!value(v)) return false;
            out.events_file = v;
        } else if (a == "--data-dir") {
            if (!value(v)) return false;
            out.data_dir = v;
        } else if (a == "--content") {
            if (!value(v)) return false;
            out.content_dir = v;
        } else if (a == "--level-to-load") {
            if (!value(v)) return false;
            if (!parse_int(v, out.level_to_load) || out.level_to_load < 0) {
                error = "--level-to-load needs a build index (0 or more), not '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}
