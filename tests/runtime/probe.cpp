/*
 * Holds the journal that the test behaviours share, and registers Probe and Plain under the type
 * names and field names that scene files use.
 */
#include "tests/runtime/probe.h"

#include "runtime/scene/type_registry.h"

namespace test {

std::vector<std::string>& journal() {
    // Built on the first call, so it exists whenever a caller needs it.
    static std::vector<std::string> lines;
    return lines;
}

std::string journal_of(const std::string& prefix) {
    std::string out;
    for (const std::string& line : journal()) {
        // Searching from position 0 makes this a starts-with test; an empty prefix matches every
        // line.
        if (line.rfind(prefix, 0) != 0) continue;
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

namespace {
const rt::Registration<Probe> probe("Probe", [](auto& t) {
    t.field("label", &Probe::label);
    t.field("target", &Probe::target);
    t.operation("ping", &Probe::ping);
});
const rt::Registration<Plain> plain("Plain", [](auto& t) {
    t.field("number", &Plain::number);
    t.field("amount", &Plain::amount);
    t.field("flag", &Plain::flag);
    t.field("text", &Plain::text);
    t.field("where", &Plain::where);
    t.field("tint", &Plain::tint);
    t.field("numbers", &Plain::numbers);
    t.field("others", &Plain::others);
    t.field("caption", &Plain::caption);
});
}  // namespace

}  // namespace test
