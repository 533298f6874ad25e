/*
 * Writes the shared ball count into a text label each frame; the two behaviours differ only in the
 * label they hold.
 */
#include "game/stage/balls_in_play_counters.h"

#include <charconv>

#include "game/core/score_mgr.h"
#include "runtime/scene/type_registry.h"

namespace {

// A 32-bit count takes at most 11 characters, as in -2147483648, so the 16-byte buffer always
// suffices and the conversion's error code needs no test. No terminator is written, hence the
// explicit end.
void show_balls_in_play(rt::TextLabel* label, int32_t count) {
    if (!label) return;
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    label->text.assign(digits, end);  // reuses the label's room: no allocation in a frame
}

}  // namespace

void Debug_BallsInPlay::on_frame() { show_balls_in_play(_text.get(), Score_Mgr::balls_in_play); }
void Test_Multibiall::on_frame() { show_balls_in_play(ui_counter.get(), Score_Mgr::balls_in_play); }

namespace {
const rt::Registration<Debug_BallsInPlay> debug_registration(
    "Debug_BallsInPlay", [](auto& t) { t.field("_text", &Debug_BallsInPlay::_text); });
const rt::Registration<Test_Multibiall> test_registration(
    "Test_Multibiall", [](auto& t) { t.field("ui_counter", &Test_Multibiall::ui_counter); });
}  // namespace
