// The stage's one-shot sounds and the menu's hover sound.
#pragma once

#include "dsp.h"

namespace snd {

Samples make_drums_1();        // a short fill ending on kick, snare and crash
Samples make_drums_2();        // a low boom for explosions
Samples make_bell_1();         // the pinball bell
Samples make_bell_2();         // the higher bell
Samples make_loose_1();        // falling chords for a lost level
Samples make_pinball_hit_1();  // a struck steel ball
Samples make_bumper_boing();   // a sprung bumper
Samples make_menu_hover();     // a soft chirp when the pointer finds a button

}  // namespace snd
