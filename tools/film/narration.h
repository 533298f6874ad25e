// The spoken explanations of a film: each line said by espeak-ng, as a mono track at the film's
// sound rate, and when each is heard.
#pragma once

#include <string>
#include <vector>

#include "plans.h"

namespace film {

struct Narration {
    static constexpr int rate = 48000;
    std::vector<float> voice;  // mono, rate samples a second, the film's whole length
    struct Span {
        double from = 0, to = 0;  // seconds
        std::string words;
    };
    std::vector<Span> spoken;  // one per line, in order
};

/// Speaks every line of `plan` into `out`. False with `error` set when espeak-ng cannot be run
/// or says nothing.
bool speak_narration(const Plan& plan, const std::string& espeak, Narration& out, std::string& error);

}  // namespace film
