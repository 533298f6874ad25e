/*
 * Counts Score_Mgr::play_time down by one each second and reports a time-out to the level
 * controller. The loop runs while the behaviour is enabled; a win or loss just pauses it, and
 * time_setup, which refills the time and clears the marks, lets it go on. Near the end it rings
 * bells and shows a hint while the ball is unstruck.
 */
#include "game/stage/level_timer.h"

#include <charconv>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

namespace {

// Whole seconds in decimal, without building a string on the heap.
void show_number(rt::TextLabel& label, int32_t value) {
    // The longest int32_t, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    label.text.assign(digits, end);
}

}  // namespace

void Level_Timer::on_enable() {
    // The handle lets on_disable end this loop, so disabling and enabling again leaves one
    // countdown running, not two.
    _countdown = start_sequence(countdown());
    if (hittheball_text) hittheball_text->set_active(false);
}

void Level_Timer::on_disable() { stop_sequence(_countdown); }

void Level_Timer::on_start() {
    time_setup();
    _gameplaylevel_1 = rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
}

void Level_Timer::time_setup() {
    // A level time of 60 with a bonus of 10 starts the attempt at 70; the sum is clamped instead
    // of overflowing.
    Score_Mgr::play_time = rt::add_clamped(level_time_int, Score_Mgr::free_time);  // the bonus stays banked
    player_won = false;
    player_lost = false;
    _three = false;
    _two = false;
    _one = false;
}

bool Level_Timer::ball_struck() const { return _ballhit && _ballhit->is_ball_hit; }

rt::Sequence Level_Timer::countdown() {
    for (;;) {
        if (text) show_number(*text, Score_Mgr::play_time);
        co_await _wfs_one_second;
        // The loop goes on while paused, so the label keeps refreshing and shows the new time
        // after time_setup.
        if (player_won || player_lost) continue;

        int32_t& play_time = Score_Mgr::play_time;
        play_time = rt::add_clamped(play_time, -1);
        if (play_time > 4 && hittheball_text) hittheball_text->set_active(false);
        if (ball_struck() && hittheball_text) hittheball_text->set_active(false);
        // Tested in order within one tick: landing at 1 or below with no bell rung rings all three.
        if (play_time <= 3 && !_three) {
            // Without a _ballhit, ball_struck() is false and the hint is shown.
            if (hittheball_text) hittheball_text->set_active(!ball_struck());
            if (_audiomanager) _audiomanager->play_bell_2_sound();
            // The test holds at 3, 2, 1 and 0, so without this mark the bell would ring again at
            // each later tick.
            _three = true;
        }
        if (play_time <= 2 && !_two) {
            if (hittheball_text) hittheball_text->set_active(!ball_struck());
            if (_audiomanager) _audiomanager->play_bell_1_sound();
            _two = true;
        }
        if (play_time <= 1 && !_one) {
            if (hittheball_text) hittheball_text->set_active(!ball_struck());
            if (_audiomanager) _audiomanager->play_bell_2_sound();
            _one = true;
        }
        if (play_time <= 0 && !player_lost) {
            if (hittheball_text) hittheball_text->set_active(false);
            if (_gameplaylevel_1) {
                // Must come before the call: level_loose reads it to choose the message, then
                // clears it.
                _gameplaylevel_1->ran_out_of_time = true;
                _gameplaylevel_1->level_loose();
            }
            // Set even when there is no controller, so the countdown pauses at zero instead of
            // running into negative time.
            player_lost = true;
        }
    }
}

namespace {
const rt::Registration<Level_Timer> registration("Level_Timer", [](auto& t) {
    t.field("level_time_int", &Level_Timer::level_time_int);
    t.field("text", &Level_Timer::text);
    t.field("hittheball_text", &Level_Timer::hittheball_text);
    t.field("_ballhit", &Level_Timer::_ballhit);
    t.operation("time_setup", &Level_Timer::time_setup);
});
}
