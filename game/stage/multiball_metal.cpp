/*
 * Keeps the state of the five letters and shows one of two objects depending on whether all are
 * lit. Targets set the letter flags directly and then call the test, which swaps the objects and
 * reports the completion once. The balls' places and bodies are recorded on creation, and the
 * reset uses them to put both balls back and clear the letters for another round.
 */
#include "game/stage/multiball_metal.h"

#include "game/fx/looks.h"
#include "game/stage/feature_events.h"
#include "runtime/scene/type_registry.h"

void Multiball_Metal::on_create() {
    if (mball_1) {
        // Taken on creation, before play can move the ball; this is the place every reset returns
        // it to.
        mball_1_position = mball_1->world_position();
        mball_1_rigidbody = mball_1->get<rt::RigidBody>();
    }
    if (mball_2) {
        mball_2_position = mball_2->world_position();
        mball_2_rigidbody = mball_2->get<rt::RigidBody>();
    }
}

void Multiball_Metal::on_start() {
    looks::show(not_active, true);
    looks::show(active, false);
}

void Multiball_Metal::TestIfMultiballWon() {
    // A single missing letter ends the test: with M, E, T and A lit, nothing changes until L is
    // set too.
    if (!multiball_m || !multiball_e || !multiball_t || !multiball_a || !multiball_l) return;
    looks::show(not_active, false);
    looks::show(active, true);
    // Every later letter hit tests again; only the first completion is news.
    if (!_reported) report_feature("metal", object());
    _reported = true;
}

void Multiball_Metal::put_back(const rt::Ref<rt::SceneObject>& ball, const rt::Ref<rt::RigidBody>& body,
                               rt::Vec3 where) {
    looks::show(ball, true);
    // Kinematic while it is moved, so that forces do not act on the ball during the move. It is
    // made dynamic again before its velocity is zeroed, so it starts from rest.
    if (body) body->set_kinematic(true);
    if (ball) ball->set_world_position(where);
    if (body) {
        body->set_kinematic(false);
        body->set_velocity(no_velocity);
    }
}

void Multiball_Metal::MultiBall_Reset() {
    looks::show(not_active, true);
    looks::show(active, false);
    multiball_m = multiball_e = multiball_t = multiball_a = multiball_l = false;
    // Lets the next full set of letters be reported again.
    _reported = false;
    put_back(mball_1, mball_1_rigidbody, mball_1_position);
    put_back(mball_2, mball_2_rigidbody, mball_2_position);
}

namespace {
const rt::Registration<Multiball_Metal> registration("Multiball_Metal", [](auto& t) {
    t.field("not_active", &Multiball_Metal::not_active);
    t.field("active", &Multiball_Metal::active);
    t.field("mball_1", &Multiball_Metal::mball_1);
    t.field("mball_2", &Multiball_Metal::mball_2);
    t.operation("TestIfMultiballWon", &Multiball_Metal::TestIfMultiballWon);
    t.operation("MultiBall_Reset", &Multiball_Metal::MultiBall_Reset);
});
}  // namespace
