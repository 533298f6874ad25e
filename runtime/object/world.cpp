/*
 * Keeps every scene object in one owning list and turns changes of activity, enabling, parentage
 * and destruction into callbacks on the parts. Changes to a subtree first set the flags of all
 * objects concerned and only then run callbacks, so a callback sees a settled hierarchy and may
 * itself change it. Behaviours that begin running enter the frame and physics lists and the start
 * queue, which the frame phases read. Removal leaves null entries, so positions held elsewhere
 * stay right until a later compaction. Destroying only marks and queues an object; flush_destroyed
 * frees it.
 */
#include "runtime/object/world.h"

#include <algorithm>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/sequence/sequence_scheduler.h"

namespace rt {

World& world() { return detail::require(detail::services().world, "the world"); }

World::World(SequenceScheduler& sequences) : sequences_(sequences) {
    ++detail::structure_clock;  // what was remembered of another world is stale
    objects_.reserve(1024);
    frame_list_.reserve(1024);
    physics_list_.reserve(256);
    start_queue_.reserve(1024);
    destroy_queue_.reserve(64);
}

World::~World() {
    // Shutdown runs the same disable and destruction callbacks as an unload. Callbacks may make
    // or destroy further objects, so go round until nothing is left (bounded, in case a
    // destruction callback keeps spawning).
    for (int round = 0; round < 8 && object_count_ > 0; ++round) {
        // The count is taken up front because disable callbacks may append objects; those wait for
        // the next round. Only roots are destroyed here, since destroy marks their descendants
        // too.
        for (size_t i = 0, n = objects_.size(); i < n; ++i) {
            SceneObject* o = objects_[i].get();
            if (o && o->live_ && !o->parent_) destroy(*o);
        }
        flush_destroyed(now_);
    }
    for (auto& o : objects_) o.reset();  // whatever is left, and never-committed staged objects
}

// ---------------------------------------------------------------------------------------------
// Creation

SceneObject& World::create_object(std::string name, SceneObject* parent) {
    SceneObject& o = stage_object(std::move(name), {}, parent ? parent->scene_ : active_scene_);
    o.live_ = true;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    // The parent's flag already sums up all its ancestors, so one look is enough. A new object has
    // no parts, so there is nothing to engage yet.
    o.active_in_hierarchy_ = o.active_self_ && (!parent || parent->active_in_hierarchy_);
    ++detail::structure_clock;
    return o;
}

SceneObject& World::stage_object(std::string name, std::string id, SceneHandle scene) {
    auto o = std::make_unique<SceneObject>();
    o->name_ = std::move(name);
    o->id_ = std::move(id);
    o->scene_ = scene;
    // The index is the object's slot in objects_, which lets discard and free_object find it
    // without a search. The object is boxed, so the returned reference survives growth of the
    // list.
    o->index_ = static_cast<uint32_t>(objects_.size());
    SceneObject& ref = *o;
    objects_.push_back(std::move(o));
    ++object_count_;
    return ref;
}

void World::commit(const std::vector<SceneObject*>& staged) {
    ++detail::structure_clock;
    // Three passes, so that a creation callback on the first object already finds the last one
    // live and with its activity settled.
    for (SceneObject* o : staged) o->live_ = true;
    for (SceneObject* o : staged) {
        bool active = true;
        // Climbs the whole chain instead of reading the parent's result, so the order of the
        // staged list does not matter: a child listed before its inactive parent still comes out
        // inactive.
        for (const SceneObject* a = o; a && active; a = a->parent_) active = a->active_self_ && !a->destroyed_;
        o->active_in_hierarchy_ = active;
    }
    for (SceneObject* o : staged) {
        if (o->active_in_hierarchy_) engage(*o);
    }
}

void World::discard(const std::vector<SceneObject*>& staged) {
    for (SceneObject* o : staged) {
        // Only empties the slot, so the indices of the other objects stay valid. The next
        // flush_destroyed closes the gap.
        objects_[o->index_].reset();
        --object_count_;
    }
    objects_dirty_ = true;
}

void World::attach_live(Component& part) {
    SceneObject& o = part.object();
    // A part added to an inactive object waits; engage creates or activates it when the object
    // becomes active.
    if (!o.active_in_hierarchy_) return;
    if (auto* b = as_behaviour(part)) {
        create_behaviour(*b);
        // Everything is tested again because on_create may have disabled the behaviour,
        // deactivated the object, or already started it running through set_enabled.
        if (b->enabled_ && !b->running_ && o.active_in_hierarchy_) begin_running(*b);
    } else if (!part.engaged_) {
        part.engaged_ = true;
        part.on_activated();
    }
}

// ---------------------------------------------------------------------------------------------
// Activation and enabling

std::vector<SceneObject*>& World::scratch() {
    if (scratch_depth_ == scratch_pool_.size()) {
        // Sized for a whole stage, so the first walk over a big subtree does not grow it mid-play.
        scratch_pool_.push_back(std::make_unique<std::vector<SceneObject*>>());
        scratch_pool_.back()->reserve(512);
    }
    // Lists are handed out like a stack: a walk started by a callback of the outermost walk gets
    // list 1 while list 0 stays in use. Each call must be matched by one release_scratch, in
    // reverse order, after the last use of the list.
    std::vector<SceneObject*>& v = *scratch_pool_[scratch_depth_++];
    v.clear();
    return v;
}

void World::engage(SceneObject& o) {
    // Index loops throughout: callbacks may attach parts or change the hierarchy.
    for (size_t i = 0; i < o.parts_.size() && o.active_in_hierarchy_; ++i) {
        Component& part = *o.parts_[i];
        if (auto* b = as_behaviour(part)) {
            if (!b->created_) create_behaviour(*b);
            if (b->enabled_ && !b->running_ && o.active_in_hierarchy_) begin_running(*b);
        } else if (!part.engaged_) {
            part.engaged_ = true;
            part.on_activated();
        }
    }
}

void World::disengage(SceneObject& o) {
    for (size_t i = 0; i < o.parts_.size(); ++i) {
        Component& part = *o.parts_[i];
        if (auto* b = as_behaviour(part)) {
            // Done for each behaviour, even one that is not running, and before its on_disable.
            sequences_.stop_owned_by(*b);
            if (b->running_) end_running(*b);
        } else if (part.engaged_) {
            part.engaged_ = false;
            part.on_deactivated();
        }
    }
}

void World::create_behaviour(Behaviour& b) {
    // Set before the callback, so that an on_create which switches its own object off and on again
    // does not cause a second creation.
    b.created_ = true;
    b.on_create();
}

void World::begin_running(Behaviour& b) {
    // All bookkeeping comes before on_enable, so a behaviour that disables itself in that callback
    // has its list entries undone by end_running.
    b.running_ = true;
    if (b.hooks_ & Behaviour::hook_frame) {
        b.frame_slot_ = static_cast<int32_t>(frame_list_.size());
        frame_list_.push_back(&b);
    }
    if (b.hooks_ & Behaviour::hook_physics_step) {
        b.physics_slot_ = static_cast<int32_t>(physics_list_.size());
        physics_list_.push_back(&b);
    }
    // A behaviour disabled and enabled again before its first frame is still in the queue; the
    // flag keeps it from being queued twice.
    if (!b.started_ && !b.start_queued_) {
        b.start_queued_ = true;
        start_queue_.emplace_back(&b);
    }
    b.on_enable();
}

void World::end_running(Behaviour& b) {
    b.running_ = false;
    if (b.frame_slot_ >= 0) {
        // Set to null rather than erased, because run_frame may be going through this list by
        // index and the other behaviours' slots must keep their meaning. A slot of -1 means not
        // listed.
        frame_list_[b.frame_slot_] = nullptr;
        b.frame_slot_ = -1;
        lists_dirty_ = true;
    }
    if (b.physics_slot_ >= 0) {
        physics_list_[b.physics_slot_] = nullptr;
        b.physics_slot_ = -1;
        lists_dirty_ = true;
    }
    b.on_disable();
}

void World::collect_flips(SceneObject& o, bool now_active, std::vector<SceneObject*>& out) {
    // Switching on stops at an object whose own flag is off, since everything below it stays
    // inactive. With A over B over C and B's own flag off, activating A collects A alone.
    // Switching off stops at what is already inactive.
    if (now_active ? (!o.active_self_ || o.active_in_hierarchy_) : !o.active_in_hierarchy_) return;
    o.active_in_hierarchy_ = now_active;
    ++detail::structure_clock;
    out.push_back(&o);
    for (SceneObject* c : o.children_) collect_flips(*c, now_active, out);
}

void World::activate_subtree(SceneObject& root) {
    std::vector<SceneObject*>& list = scratch();
    collect_flips(root, true, list);
    // A callback may deactivate what comes later in the walk: skip what is no longer active.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->active_in_hierarchy_) engage(*list[i]);
    release_scratch();
}

void World::deactivate_subtree(SceneObject& root) {
    std::vector<SceneObject*>& list = scratch();
    collect_flips(root, false, list);
    // The opposite check to activation: an object that a callback has switched back on is left
    // running.
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]->active_in_hierarchy_) disengage(*list[i]);
    release_scratch();
}

void World::set_active(SceneObject& o, bool active) {
    if (o.active_self_ == active) return;
    o.active_self_ = active;
    // The own flag is recorded even for a staged object, and commit reads it later; only live
    // objects run callbacks.
    if (!o.live_ || o.destroyed_) return;
    // Under an inactive parent, setting the flag gives false here, equal to the current state, so
    // nothing runs until the parent is activated.
    bool now = active && (!o.parent_ || o.parent_->active_in_hierarchy_);
    if (now == o.active_in_hierarchy_) return;
    if (now) activate_subtree(o);
    else deactivate_subtree(o);
}

void World::set_enabled(Behaviour& b, bool enabled) {
    if (b.enabled_ == enabled) return;
    b.enabled_ = enabled;
    // Before creation only the flag changes; engage or attach_live reads it once on_create has
    // run.
    if (!b.created_) return;
    if (enabled && !b.running_ && b.object().active_in_hierarchy_) begin_running(b);
    else if (!enabled && b.running_) end_running(b);
}

void World::set_parent(SceneObject& o, SceneObject* parent) {
    if (o.parent_ == parent) return;
    // Climbs from the new parent to its root. Meeting the object on the way would close a loop,
    // and the upward and downward walks would then never end.
    for (SceneObject* a = parent; a; a = a->parent_) {
        if (a == &o) {
            log_error("cannot move '", o.name_, "' under its own child '", parent->name_, "'");
            return;
        }
    }
    // The world pose has to be read while the old parent is still linked, as it depends on the
    // whole chain above.
    Vec3 position = o.world_position();
    Quat rotation = o.world_rotation();
    Vec3 scale_world = o.world_scale();
    if (o.parent_) {
        auto& siblings = o.parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), &o));
    }
    o.parent_ = parent;
    if (parent) {
        parent->children_.push_back(&o);
        std::vector<SceneObject*>& list = scratch();
        list.push_back(&o);
        // The list grows while it is walked, so the scene number reaches every descendant. A move
        // to the root skips this and keeps the current scene.
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->scene_ = parent->scene_;
            for (SceneObject* c : list[i]->children_) list.push_back(c);
        }
        release_scratch();
    }
    o.set_world_position(position);
    o.set_world_rotation(rotation);
    Vec3 ps = parent ? parent->world_scale() : Vec3{1, 1, 1};
    auto safe_div = [](float a, float b) { return b != 0 ? a / b : a; };
    // Divides out the new parent's scale: world scale 6 under a parent of scale 2 gives a local
    // scale of 3. On an axis where the parent's scale is 0, the world value is used undivided.
    o.local_scale_ = {safe_div(scale_world.x, ps.x), safe_div(scale_world.y, ps.y), safe_div(scale_world.z, ps.z)};
    o.touch_transform();

    // Comes last, so that callbacks set off by the new parent's activity find links, scene and
    // pose already in place.
    if (!o.live_ || o.destroyed_) return;
    bool now = o.active_self_ && (!parent || parent->active_in_hierarchy_);
    if (now != o.active_in_hierarchy_) {
        if (now) activate_subtree(o);
        else deactivate_subtree(o);
    }
}

void World::keep_across_loads(SceneObject& o) {
    // Detaching comes first because destroying a parent takes its children along, whatever scene
    // number they carry.
    if (o.parent_) set_parent(o, nullptr);
    std::vector<SceneObject*>& list = scratch();
    list.push_back(&o);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->scene_ = 0;
        for (SceneObject* c : list[i]->children_) list.push_back(c);
    }
    release_scratch();
}

// ---------------------------------------------------------------------------------------------
// Destruction

void World::mark_destroyed(SceneObject& o, std::vector<SceneObject*>& out) {
    if (o.destroyed_) return;
    o.destroyed_ = true;
    ++detail::structure_clock;
    // Remembers who was active before the flag is cleared, so destroy runs the disable callbacks
    // only for objects that were. No callback runs during the marking itself.
    o.flipping_ = o.active_in_hierarchy_;
    o.active_in_hierarchy_ = false;
    out.push_back(&o);
    for (SceneObject* c : o.children_) mark_destroyed(*c, out);
}

void World::destroy(SceneObject& o) {
    // A repeated call does nothing, so an object is queued at most once; staged objects are left
    // to discard.
    if (o.destroyed_ || !o.live_) return;
    std::vector<SceneObject*>& list = scratch();
    mark_destroyed(o, list);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->flipping_) {
            list[i]->flipping_ = false;
            disengage(*list[i]);
        }
    }
    release_scratch();
    destroy_queue_.push_back(&o);
}

void World::destroy_after(SceneObject& o, float delay) {
    if (delay <= 0) {
        destroy(o);
        return;
    }
    // Stored as an absolute time: at 10 seconds a delay of 2.5 falls due at 12.5. The handle is
    // looked up again then, as the object may be gone by that time.
    delayed_.push_back({now_ + delay, Ref<SceneObject>(&o)});
}

void World::destroy_scene(SceneHandle scene) {
    for (size_t i = 0, n = objects_.size(); i < n; ++i) {
        SceneObject* o = objects_[i].get();
        if (o && o->live_ && !o->parent_ && o->scene_ == scene) destroy(*o);
    }
}

void World::free_object(SceneObject* root) {
    // Unlinks the root from a parent that lives on, which would otherwise keep a dangling pointer.
    if (root->parent_) {
        auto& siblings = root->parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), root));
        root->parent_ = nullptr;
    }
    std::vector<SceneObject*>& list = scratch();
    list.push_back(root);
    // The whole subtree is gathered before anything is freed, because the walk reads the child
    // lists of the objects about to go.
    for (size_t i = 0; i < list.size(); ++i)
        for (SceneObject* c : list[i]->children_) list.push_back(c);
    for (SceneObject* o : list) {
        for (auto& part : o->parts_)
            if (auto* b = as_behaviour(*part)) sequences_.stop_owned_by(*b);
        objects_[o->index_].reset();
        --object_count_;
    }
    release_scratch();
    objects_dirty_ = true;
}

void World::flush_destroyed(double game_time) {
    now_ = game_time;
    if (!delayed_.empty()) {
        size_t kept = 0;
        for (size_t i = 0; i < delayed_.size(); ++i) {
            // A copy, not a reference: a disable callback may call destroy_after and make the
            // vector reallocate. Entries added that way are also visited, as the size is read
            // afresh each turn.
            DelayedDestroy d = delayed_[i];
            // The small tolerance absorbs rounding: an entry for 2.0000005 counts as due at 2.0.
            if (d.when <= game_time + 1e-6) {
                if (SceneObject* o = d.object.get()) destroy(*o);
            } else {
                delayed_[kept++] = d;
            }
        }
        delayed_.resize(kept);
    }

    while (!destroy_queue_.empty()) {
        // Destruction callbacks first, for everything marked; they may mark more.
        for (size_t q = 0; q < destroy_queue_.size(); ++q) {
            std::vector<SceneObject*>& list = scratch();
            list.push_back(destroy_queue_[q]);
            for (size_t i = 0; i < list.size(); ++i) {
                SceneObject* o = list[i];
                for (SceneObject* c : o->children_) list.push_back(c);
                // An object can be reached twice, once queued itself and once below a queued
                // ancestor; the mark gives it a single on_destroy. Its children are pushed before
                // this test, so they are still visited.
                if (o->destroy_notified_) continue;
                o->destroy_notified_ = true;
                for (size_t p = 0; p < o->parts_.size(); ++p) {
                    if (auto* b = as_behaviour(*o->parts_[p])) {
                        sequences_.stop_routines_of(*b);
                        if (b->created_) b->on_destroy();
                    }
                }
            }
            release_scratch();
        }
        // Then free them; an object whose ancestor goes too is freed with that ancestor.
        // Decide every root before freeing any: freeing one frees its children.
        std::vector<SceneObject*> batch;
        batch.swap(destroy_queue_);
        size_t roots = 0;
        for (SceneObject* o : batch) {
            bool freed_with_ancestor = false;
            // If a child and its parent are both queued, the child has a destroyed ancestor and is
            // dropped from the roots; freeing it separately would touch it twice.
            for (SceneObject* a = o->parent_; a; a = a->parent_) freed_with_ancestor |= a->destroyed_;
            if (!freed_with_ancestor) batch[roots++] = o;
        }
        for (size_t i = 0; i < roots; ++i) free_object(batch[i]);
        batch.clear();
        if (destroy_queue_.empty()) destroy_queue_.swap(batch);  // keep the reserved buffer
    }

    if (objects_dirty_) {
        size_t kept = 0;
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (!objects_[i]) continue;
            // Slots A, null, C become A, C, with C's index going from 2 to 1. Creation order is
            // kept, which find_with_tag relies on for its first match.
            objects_[i]->index_ = static_cast<uint32_t>(kept);
            if (kept != i) objects_[kept] = std::move(objects_[i]);
            ++kept;
        }
        objects_.resize(kept);
        objects_dirty_ = false;
    }
    compact_lists();
}

void World::compact_lists() {
    if (!lists_dirty_) return;
    auto compact = [](std::vector<Behaviour*>& list, int32_t Behaviour::*slot) {
        size_t kept = 0;
        for (Behaviour* b : list) {
            if (!b) continue;
            // Each survivor learns its new position, since end_running uses it to clear the right
            // entry. The member pointer lets one routine serve both lists.
            b->*slot = static_cast<int32_t>(kept);
            list[kept++] = b;
        }
        list.resize(kept);
    };
    compact(frame_list_, &Behaviour::frame_slot_);
    compact(physics_list_, &Behaviour::physics_slot_);
    lists_dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// Frame phases

void World::run_physics_step() {
    const size_t n = physics_list_.size();  // behaviours added during the step join next time
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = physics_list_[i];
        // An entry is null if its behaviour stopped during this step. One that is enabled but has
        // not had its on_start is passed over.
        if (b && b->started_) b->on_physics_step();
    }
    compact_lists();
}

void World::run_frame(double game_time) {
    now_ = game_time;
    // Starts may enable further behaviours, which queue their own start: run those too.
    for (size_t i = 0; i < start_queue_.size(); ++i) {
        Behaviour* b = start_queue_[i].get();
        if (!b) continue;
        // Cleared even when the start is skipped, so a behaviour disabled before its start is
        // queued again by begin_running when next enabled.
        b->start_queued_ = false;
        if (b->running_ && !b->started_) {
            b->started_ = true;
            b->on_start();
        }
    }
    start_queue_.clear();

    // Counted after the starts, so a behaviour enabled by an on_start gets its first on_frame in
    // this same frame; one enabled during the loop waits for the next.
    const size_t n = frame_list_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = frame_list_[i];
        if (b && b->started_) b->on_frame();
    }
    compact_lists();
}

SceneObject* World::find_with_tag(std::string_view tag) const {
    // Counts each call, including those that find nothing. Staged objects are passed over below
    // because their hierarchy flag stays false until commit.
    ++tag_searches_;
    for (const auto& o : objects_)
        if (o && o->active_in_hierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

}  // namespace rt
