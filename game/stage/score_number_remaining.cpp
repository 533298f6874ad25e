/*
 * Writes the target total to its label once, on start.
 */
#include "game/stage/score_number_remaining.h"

#include <string>

#include "runtime/scene/type_registry.h"

void Score_NumberRemaining::on_start() { update_text(); }

void Score_NumberRemaining::update_text() {
    // With number_of_collectibles at 20 the label reads "/ 20"; left at its default it reads "/
    // 0". A missing label is skipped.
    if (text) text->text = "/ " + std::to_string(number_of_collectibles);
}

namespace {
const rt::Registration<Score_NumberRemaining> registration("Score_NumberRemaining", [](auto& t) {
    t.field("text", &Score_NumberRemaining::text);
    t.field("number_of_collectibles", &Score_NumberRemaining::number_of_collectibles);
    t.operation("update_text", &Score_NumberRemaining::update_text);
});
}
