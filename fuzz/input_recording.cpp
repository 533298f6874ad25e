// Fuzzes the input-recording reader: every line through the header and frame readers, then the
// whole file replayed for more frames than it has.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "runtime/base/log.h"
#include "runtime/vr/input_replay.h"

// The input goes through the readers twice: split into lines held in memory, then as a file opened
// for replay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function static, so logging is switched off once, on the first input.
    static const bool quiet = (rt::set_log_to_stderr(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 0;
    // The `<=` gives the text after the last newline a turn even when it is empty: "a\n" counts as
    // two lines, an empty input as one.
    for (size_t start = 0; start <= text.size(); ++lines) {
        const size_t end = std::min(text.find('\n', start), text.size());
        char line[4096];
        // A longer line is cut to 4095 bytes, which leaves room for the terminator.
        const size_t n = std::min(end - start, sizeof line - 1);
        std::memcpy(line, text.data() + start, n);
        line[n] = '\0';
        rt::RecordingClock clock;
        std::string error;
        // Written as a negated `>=` so that a NaN rate fails too.
        if (rt::read_recording_header(line, clock, error) && error.empty() && !(clock.frame_rate >= 0))
            fuzz::broken("a header with a frame rate below 0 was read");
        uint64_t frame = 0;
        rt::VrInput input;
        if (!rt::read_input_line(line, frame, input, error) && error.empty()) fuzz::broken("a refused line said nothing");
        start = end + 1;
    }
    const std::filesystem::path file = fuzz::scratch() / "input.jsonl";
    fuzz::write_file(file, text);
    std::string error;
    auto replay = rt::ReplayVr::open(file, error, {90, true});
    if (!replay) {
        if (error.empty()) fuzz::broken("a refused recording said nothing");
        return 0;
    }
    rt::VrInput input;
    for (size_t i = 0; i < lines + 2; ++i) replay->read(input, 1.0f / 90);
    return 0;
}
