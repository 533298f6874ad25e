// The game's music: the band's song (three looping stems), the seven songs of the song menu, the
// livestream song and the win jingle. Each differs in key, tempo, riffs and beat.
#include "catalogue.h"

namespace snd {

namespace {

// Sets only riff, bars and beat; every other field keeps its default from Section. Riffs are
// counted from 0, so each number used below is smaller than that song's count of riffs.
Section sec(int riff, int bars, Beat beat) {
    Section s;
    s.riff = riff;
    s.bars = bars;
    s.beat = beat;
    return s;
}
// Takes the section by value and returns the changed copy, so these helpers nest:
// open(filled(sec(1, 8, Beat::drive))) gives one section with both flags set. Each touches its own
// flag, so the nesting order makes no difference.
Section filled(Section s) { s.fill = true; return s; }
Section open(Section s) { s.open_hats = true; return s; }
Section sparse(Section s) { s.sparse = true; return s; }
// Clears bass and crash as well as passing Beat::none, because the beat alone would leave those
// two flags at their defaults.
Section guitar_only(int riff, int bars) {
    Section s = sec(riff, bars, Beat::none);
    s.bass = false;
    s.crash = false;
    return s;
}

}  // namespace

SongSpec band_song() {
    SongSpec s;
    s.bpm = 120;  // 32 bars of 2 s: a 64-second loop
    s.root = 40;  // E
    s.loop = true;
    s.seed = 7;
    // Riff strings in this catalogue are either 16 or 32 characters long; keep to those lengths
    // when editing one.
    s.riffs = {
        "0-m-m-0-m-m-3-5-",
        "0-------5-------7-------3---5---",
        "mmmmmmmm1-mm0---",
        "0-mm0-mm3-mm5-6-",
    };
    // The bar counts must go on adding up to 32 (8 + 8 + 8 + 6 + 2), since the loop's 64 seconds
    // depend on that sum and the tempo together. A bar added to one section has to come off
    // another.
    s.sections = {sec(0, 8, Beat::rock), open(sec(1, 8, Beat::drive)), sec(3, 8, Beat::gallop),
                  sec(2, 6, Beat::half), filled(sec(2, 2, Beat::blast))};
    return s;
}

std::vector<NamedSong> menu_songs() {
    // Each song is built in its own braces from a fresh SongSpec, so a field set for one, such as
    // third, cannot carry over to the next. A new song needs its own clip name, since that is its
    // file name, and a seed of its own to keep the seeds here distinct.
    std::vector<NamedSong> songs;
    {   // Quell: straight-ahead metal in E.
        SongSpec s;
        s.bpm = 132; s.root = 40; s.seed = 101;
        s.riffs = {"0-mm0-mm0-3-5-3-", "0-------a---7---5-------3---2---", "mmm.mmm.mmm.1-0-"};
        // At four beats a bar, the sections last bars times 240 / bpm seconds: here 2 + 8 + 8 + 8
        // + 8 + 4 + 8 = 46 bars of 1.82 s, about 84 seconds.
        s.sections = {guitar_only(0, 2), filled(sec(0, 8, Beat::rock)), open(sec(1, 8, Beat::drive)),
                      sec(0, 8, Beat::rock), open(filled(sec(1, 8, Beat::drive))), sec(2, 4, Beat::half),
                      open(sec(1, 8, Beat::drive))};
        songs.push_back({"song_quell", s});
    }
    {   // Durnok: slow doom in D, phrygian.
        SongSpec s;
        s.bpm = 84; s.root = 38; s.seed = 102;
        s.riffs = {"0---------------1-------0---3---", "0-----5-6-----5-", "mmmmmmmmmmmm1-0-"};
        s.sections = {guitar_only(0, 2), sec(0, 6, Beat::half), filled(sec(1, 6, Beat::rock)),
                      sec(0, 6, Beat::half), sec(1, 6, Beat::rock), filled(sec(2, 4, Beat::gallop)),
                      sec(1, 4, Beat::rock)};
        songs.push_back({"song_durnok", s});
    }
    {   // Halvstrom: fast thrash in F#.
        SongSpec s;
        s.bpm = 168; s.root = 42; s.seed = 103;
        s.riffs = {"0mm0mm0mm0mm3-2-", "0-m-0-m-5-m-6-5-", "0-0-1-1-3-3-1-1-"};
        s.sections = {sec(0, 4, Beat::gallop), sec(0, 8, Beat::gallop), filled(sec(1, 8, Beat::blast)),
                      sec(0, 8, Beat::gallop), filled(sec(1, 8, Beat::blast)), sec(2, 8, Beat::drive),
                      sec(1, 8, Beat::blast)};
        songs.push_back({"song_halvstrom", s});
    }
    {   // Ilveraat: low-tuned breakdowns in A.
        SongSpec s;
        s.bpm = 140; s.root = 33; s.seed = 104;
        s.riffs = {"0..0..0.0..3.0..", "0-------7-------5-------a-------", "m.m.mm.m1-......"};
        s.sections = {sec(0, 4, Beat::half), filled(sec(0, 8, Beat::half)), open(sec(1, 8, Beat::rock)),
                      sec(0, 8, Beat::half), open(sec(1, 8, Beat::rock)), filled(sec(2, 8, Beat::blast)),
                      open(sec(1, 8, Beat::rock))};
        songs.push_back({"song_ilveraat", s});
    }
    {   // Morvask: mid-tempo groove in C.
        SongSpec s;
        s.bpm = 108; s.root = 36; s.seed = 105;
        s.riffs = {"0-0m3-0m5-3m0-m.", "3-------5-------0-------a---7---", "0-3-5-6-7-6-5-3-"};
        s.sections = {guitar_only(0, 2), sec(0, 8, Beat::drive), open(filled(sec(1, 8, Beat::rock))),
                      sec(0, 8, Beat::drive), open(sec(1, 8, Beat::rock)), filled(sec(2, 4, Beat::half)),
                      open(sec(1, 8, Beat::rock))};
        // Three semitones make a minor third, four a major one; menu songs that set neither keep
        // the default.
        s.third = 3;
        songs.push_back({"song_morvask", s});
    }
    {   // Tessarin: fast punk in G major.
        SongSpec s;
        s.bpm = 176; s.root = 43; s.seed = 106;
        s.riffs = {"0-0-0-0-5-5-5-5-7-7-7-7-5-5-5-5-", "7-7-7-7-5-5-5-5-0-0-0-0-0-0-0-0-", "0---------------"};
        s.sections = {sec(0, 4, Beat::punk), sec(0, 16, Beat::punk), filled(sec(1, 8, Beat::punk)),
                      sec(0, 16, Beat::punk), filled(sec(1, 8, Beat::punk)), sec(2, 4, Beat::half),
                      sec(1, 8, Beat::punk)};
        s.third = 4;
        songs.push_back({"song_tessarin", s});
    }
    {   // Ulgrim: sludge in B.
        SongSpec s;
        s.bpm = 96; s.root = 35; s.seed = 107;
        s.riffs = {"0-----0-1-----mm", "0-------------3-5-------6---5---", "mmmm0---mmmm1---"};
        s.sections = {guitar_only(0, 2), sec(0, 8, Beat::half), filled(sec(1, 8, Beat::rock)),
                      sec(0, 8, Beat::half), sec(1, 8, Beat::rock), filled(sec(2, 4, Beat::gallop)),
                      sec(1, 4, Beat::rock)};
        songs.push_back({"song_ulgrim", s});
    }
    return songs;
}

SongSpec livestream_song() {
    SongSpec s;
    s.bpm = 124; s.root = 41; s.seed = 201;  // F
    s.riffs = {"0-m-m-0-m-m-5-3-", "0-------8-------3-------a---8---", "5-5-3-3-1-1-0---"};
    // The verses keep the guitar to one chord a bar: the singer fills the gap.
    s.sections = {sec(0, 4, Beat::rock), sparse(sec(0, 8, Beat::rock)), open(filled(sec(1, 8, Beat::drive))),
                  sparse(sec(0, 8, Beat::rock)), open(filled(sec(1, 8, Beat::drive))), sec(2, 4, Beat::half),
                  open(sec(1, 8, Beat::drive)), sec(0, 4, Beat::rock)};
    return s;
}

SongSpec win_jingle() {
    SongSpec s;
    s.bpm = 150; s.root = 40; s.seed = 301;
    s.riffs = {"0-0-0-0-5-5-5-5-7-7-7-7-c-------"};
    s.sections = {filled(sec(0, 2, Beat::drive))};
    s.third = 4;
    // The two bars above take only 3.2 seconds at 150 bpm; no other song here sets a tail.
    s.tail = 4.5f;
    return s;
}

}  // namespace snd
