// What a film shows: the scene the game runs, for how long, the title cards laid over it and
// the spoken explanations. The game's own films are plans here; `film --scene` makes a plain one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace film {

/// Text over the whole picture from `start` to `end` seconds. An opaque card hides the game
/// behind it (a title card); a see-through one lays the text over the play.
struct Card {
    double start = 0, end = 0;
    std::string title;
    std::string subtitle;
    float backdrop = 1;  // opacity of the black behind the text
};

/// A sentence spoken at `at` seconds (espeak-ng) and shown as a caption while it is spoken.
struct Line {
    double at = 0;
    std::string words;
};

struct Plan {
    std::string name;          // for messages; a shipped film's name
    int scene = 5;             // the build index the loading scene brings up
    double seconds = 10;
    bool autoplay = true;      // the autoplay bot plays the stage
    int seed = 1;              // varies the bot's run
    std::vector<Card> cards;
    std::vector<Line> narration;
};

/// The game's own films, by name: "tutorial", "welcome", "multiball".
std::optional<Plan> shipped_plan(std::string_view name);
/// Their names.
std::vector<std::string> shipped_plan_names();

}  // namespace film
