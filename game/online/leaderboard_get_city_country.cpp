/*
 * Registers the behaviour under its name with an empty field description.
 */
#include "game/online/leaderboard_get_city_country.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Leaderboard_Get_City_Country> registration("Leaderboard_Get_City_Country", [](auto&) {});
}
