/*
 * Cycles through three venues: show() switches the objects and records the flags, and Venue_change
 * picks the next one from those flags.
 */
#include "game/stage/manager_venues.h"

#include "runtime/scene/type_registry.h"

void Manager_Venues::on_start() { show(true, false, false); }

void Manager_Venues::Venue_change() {
    // Must stay an else chain: show() rewrites the flags at once, so separate ifs would run from
    // venue 1 through 2 and 3 back to 1.
    if (venue_01_isactive)
        show(false, true, false);
    else if (venue_02_isactive)
        show(false, false, true);
    else if (venue_03_isactive)
        show(true, false, false);
}

void Manager_Venues::show(bool v1, bool v2, bool v3) {
    if (venue_01) venue_01->set_active(v1);
    venue_01_isactive = v1;
    if (venue_02) venue_02->set_active(v2);
    venue_02_isactive = v2;
    if (venue_03) venue_03->set_active(v3);
    venue_03_isactive = v3;
}

namespace {
const rt::Registration<Manager_Venues> registration("Manager_Venues", [](auto& t) {
    t.field("venue_01", &Manager_Venues::venue_01);
    t.field("venue_02", &Manager_Venues::venue_02);
    t.field("venue_03", &Manager_Venues::venue_03);
    t.operation("Venue_change", &Manager_Venues::Venue_change);
});
}  // namespace
