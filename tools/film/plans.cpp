#include "plans.h"

namespace film {

namespace {

// The tutorial: the stage played by the bot, explained in a few sentences, between a title
// card and an end card. Short, so a fresh build stays quick on a small machine.
Plan tutorial() {
    Plan p;
    p.name = "tutorial";
    p.scene = 5;
    p.seconds = 48;
    p.seed = 3;
    p.cards = {
        {0, 4, "RIFFBALL", "HOW TO PLAY", 1},
        {43.5, 48, "NOW IT'S YOUR TURN", "ROCK ON!", 1},
    };
    p.narration = {
        {0.6, "Welcome to Riffball. Here is how to play."},
        {4.5, "Point your controller at the pinball, and pull the trigger to strike it."},
        {10.5, "Strike the ball into the stage gear. Everything you hit lights up."},
        {16.5, "Light up all thirteen before the timer runs out, and you win the level."},
        {23, "Hit the skill shot for ten more seconds."},
        {28, "Don't let the pinball get behind you, or the take is over."},
        {34, "Complete both ramps and the fan mission, and multiball lights up."},
        {39.5, "Every hit keeps the band playing."},
        {44, "Now it's your turn. Rock on!"},
    };
    return p;
}

// The welcome scene's clip: the stage under the game's name. It plays 4.4 s of it.
Plan welcome() {
    Plan p;
    p.name = "welcome";
    p.scene = 5;
    p.seconds = 6;
    p.seed = 1;
    p.cards = {{0, 6, "RIFFBALL", "WELCOME TO THE STAGE", 0.55f}};
    return p;
}

// A short clip for a stage screen when multiball lights and starts.
Plan multiball() {
    Plan p;
    p.name = "multiball";
    p.scene = 5;
    p.seconds = 5;
    p.seed = 2;
    p.cards = {{0, 5, "MULTIBALL!", "", 0.35f}};
    return p;
}

}  // namespace

std::optional<Plan> shipped_plan(std::string_view name) {
    if (name == "tutorial") return tutorial();
    if (name == "welcome") return welcome();
    if (name == "multiball") return multiball();
    return std::nullopt;
}

std::vector<std::string> shipped_plan_names() { return {"tutorial", "welcome", "multiball"}; }

}  // namespace film
