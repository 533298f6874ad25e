// Fuzzes the player's settings file: any bytes either apply whole or are set aside with one
// line naming the file, never a crash and never half applied.
#include "config.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::scratch() / "config";
    fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    Options options;
    std::string message;
    if (read_settings(file, options, message)) {
        if (!message.empty()) fuzz::broken("a file that applied left a message");
        if (options.volume < 0 || options.volume > 1 || options.window_width < 64 || options.window_height < 64)
            fuzz::broken("a setting outside its range applied");
    } else {
        const Options untouched;
        if (message.empty() || message.find('\n') != std::string::npos) fuzz::broken("not one line of message");
        if (options.volume != untouched.volume || options.vsync != untouched.vsync ||
            options.window_width != untouched.window_width || options.hand != untouched.hand)
            fuzz::broken("a refused file changed the settings");
    }
    return 0;
}
