#include "runtime/base/log.h"

#include <cstdio>

// The leak checker's list of system libraries whose allocations are not ours to report. It lives
// here because every program and test links the log. Mesa keeps its allocations until exit (its
// driver libraries are kept loaded, see runtime/draw); libsndfile's Ogg Vorbis reader leaves the
// decoder's state behind when it gives up on a damaged file.
#if defined(__SANITIZE_ADDRESS__)
#define RIFFBALL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIFFBALL_LEAK_CHECKED 1
#endif
#endif
#ifdef RIFFBALL_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libepoxy\n"
           "leak:libvorbis.so\nleak:libsndfile.so\nleak:libogg.so\n";
}
#endif

namespace rt {
namespace {

struct SinkEntry {
    int id;
    LogSink sink;
};

struct LogState {
    std::vector<SinkEntry> sinks;
    int next_id = 1;
    bool to_stderr = true;
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

std::string_view to_string(LogLevel level) {
    switch (level) {
        case LogLevel::info: return "info";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
    }
    return "info";
}

void log(LogLevel level, std::string_view text) {
    LogState& s = state();
    if (s.to_stderr) {
        std::fprintf(stderr, "[%s] %.*s\n", to_string(level).data(), static_cast<int>(text.size()),
                     text.data());
    }
    // Index loop: a sink may attach or detach another sink.
    for (size_t i = 0; i < s.sinks.size(); ++i) s.sinks[i].sink(level, text);
}

LogSinkToken::LogSinkToken(LogSink sink) : id_(state().next_id++) {
    state().sinks.push_back({id_, std::move(sink)});
}

LogSinkToken::~LogSinkToken() {
    auto& sinks = state().sinks;
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->id == id_) {
            sinks.erase(it);
            break;
        }
    }
}

void set_log_to_stderr(bool enabled) { state().to_stderr = enabled; }

LogCapture::LogCapture()
    : token_([this](LogLevel level, std::string_view text) {
          lines_.push_back({level, std::string(text)});
      }) {}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
    for (const Line& l : lines_) {
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

int LogCapture::count(LogLevel level) const {
    int n = 0;
    for (const Line& l : lines_) n += l.level == level;
    return n;
}

}  // namespace rt
