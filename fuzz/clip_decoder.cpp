// Fuzzes the clip decoder. The first byte picks the file's kind ('o' Ogg Vorbis, 'w' WAV, 'j' a
// silent clip's description); the rest is the file. Decoding with and without samples must
// agree, and an accepted clip must lie within the clip limits and hold what its length says.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "runtime/audio/audio_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* extension = data[0] == 'o' ? ".ogg" : data[0] == 'j' ? ".json" : ".wav";
    const std::filesystem::path file = fuzz::scratch() / (std::string("clip") + extension);
    fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::string with_error, without_error;
    const auto with_samples = rt::read_audio_clip(file, with_error, true);
    const auto without_samples = rt::read_audio_clip(file, without_error, false);
    if ((with_samples == nullptr) != (without_samples == nullptr)) fuzz::broken("decoding with and without samples disagree");
    if (!with_samples) {
        if (with_error.empty() || with_error != without_error) fuzz::broken("a refused clip said nothing, or two things");
        return 0;
    }
    if (!(with_samples->length > 0) || with_samples->length > rt::max_clip_seconds ||
        with_samples->length != without_samples->length)
        fuzz::broken("a clip's length is outside the limits or differs between the two decodes");
    if (with_samples->sample_rate > 0) {
        const double frames = with_samples->length * with_samples->sample_rate;
        if (std::fabs(frames * with_samples->channels - static_cast<double>(with_samples->samples.size())) > 0.5)
            fuzz::broken("a clip holds another number of samples than its length says");
    }
    return 0;
}
