#include "runtime/sequence/sequence_scheduler.h"

#include <algorithm>
#include <exception>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/object/behaviour.h"

namespace rt {
namespace {

// Game time is a sum of frame times; a wait that ends within this margin of the current time
// is over, so that 90 frames of 1/90 s always make one second.
constexpr double time_epsilon = 1e-6;

bool later(const auto& a, const auto& b) {
    return a.until != b.until ? a.until > b.until : a.serial > b.serial;
}

}  // namespace

SequenceScheduler& sequences() { return detail::require(detail::services().sequences, "the sequence scheduler"); }

SequenceScheduler::SequenceScheduler() {
    records_.reserve(256);
    free_records_.reserve(256);
    groups_.reserve(128);
    free_groups_.reserve(128);
    timed_nodes_.reserve(256);
    next_frame_.reserve(256);
    due_this_frame_.reserve(256);
    timed_.reserve(256);
    end_of_frame_.reserve(64);
    end_of_frame_running_.reserve(64);
}

SequenceScheduler::~SequenceScheduler() {
    for (uint32_t slot = 1; slot < records_.size(); ++slot) {
        if (records_[slot].handle) records_[slot].handle.destroy();
    }
}

uint32_t SequenceScheduler::allocate_record() {
    uint32_t slot;
    if (!free_records_.empty()) {
        slot = free_records_.back();
        free_records_.pop_back();
    } else {
        slot = static_cast<uint32_t>(records_.size());
        records_.push_back({});
    }
    Record& r = records_[slot];
    uint32_t generation = r.generation + 1;
    if (generation == 0) generation = 1;
    r = Record{};
    r.generation = generation;
    return slot;
}

SequenceId SequenceScheduler::start(Behaviour& owner, Sequence routine) {
    Sequence::Handle h = routine.release();
    if (!h) return {};
    uint32_t slot = allocate_record();
    Record& r = records_[slot];
    r.handle = h;
    r.owner = &owner;
    h.promise().slot = slot;
    Behaviour* self = h.promise().routine_self;
    if (self && self != &owner) {
        r.routine_self = self;
        ++self->routine_sequences_;
    }
    // Link at the head of the owner's list.
    r.next = owner.first_sequence_;
    if (r.next) records_[r.next].prev = slot;
    owner.first_sequence_ = slot;
    ++alive_;
    SequenceId id{slot, r.generation};
    resume(slot);
    return id;
}

void SequenceScheduler::resume(uint32_t slot) {
    Sequence::Handle h = records_[slot].handle;
    records_[slot].running = true;
    h.resume();
    // `records_` may have grown while the routine ran: index again.
    Record& r = records_[slot];
    r.running = false;
    if (h.done() || r.ended) end(slot);
}

void SequenceScheduler::end(uint32_t slot) {
    Record& r = records_[slot];
    if (!r.handle) return;
    r.ended = true;
    if (r.running) return;  // freed when the routine next suspends
    free_record(slot);
}

void SequenceScheduler::free_record(uint32_t slot) {
    Record& r = records_[slot];
    Sequence::Handle h = std::exchange(r.handle, {});
    // Unlink from the owner's list.
    if (r.prev) records_[r.prev].next = r.next;
    else r.owner->first_sequence_ = r.next;
    if (r.next) records_[r.next].prev = r.prev;
    if (r.routine_self) --r.routine_self->routine_sequences_;
    r.owner = nullptr;
    r.routine_self = nullptr;
    r.prev = r.next = 0;
    if (++r.generation == 0) r.generation = 1;  // stale queue entries no longer match
    free_records_.push_back(slot);
    --alive_;
    h.destroy();  // may destroy routines' locals; they must not start sequences
}

void SequenceScheduler::stop(SequenceId id) {
    if (id.index == 0 || id.index >= records_.size()) return;
    if (records_[id.index].generation != id.generation || !records_[id.index].handle) return;
    end(id.index);
}

void SequenceScheduler::stop_owned_by(Behaviour& owner) {
    uint32_t slot = owner.first_sequence_;
    while (slot) {
        uint32_t next = records_[slot].next;
        end(slot);
        slot = next;
    }
}

void SequenceScheduler::stop_routines_of(Behaviour& self) {
    if (self.routine_sequences_ == 0) return;
    for (uint32_t slot = 1; slot < records_.size() && self.routine_sequences_ > 0; ++slot) {
        if (records_[slot].handle && records_[slot].routine_self == &self) {
            end(slot);
            // A running routine ends at its next suspension; stop counting it now.
            if (records_[slot].handle && records_[slot].routine_self == &self) {
                records_[slot].routine_self = nullptr;
                --self.routine_sequences_;
            }
        }
    }
}

bool SequenceScheduler::is_alive(SequenceId id) const {
    return id.index > 0 && id.index < records_.size() && records_[id.index].generation == id.generation &&
           records_[id.index].handle && !records_[id.index].ended;
}

void SequenceScheduler::wait_seconds(uint32_t slot, double until) {
    if (records_[slot].ended) return;
    if (until <= now_ + time_epsilon) {
        wait_next_frame(slot);
        return;
    }
    uint32_t node = free_nodes_;
    if (node) {
        free_nodes_ = timed_nodes_[node].next;
    } else {
        node = static_cast<uint32_t>(timed_nodes_.size());
        timed_nodes_.push_back({});
    }
    timed_nodes_[node] = {entry_of(slot), 0};

    if (open_group_ < 0 || groups_[open_group_].until != until) {
        uint32_t g;
        if (!free_groups_.empty()) {
            g = free_groups_.back();
            free_groups_.pop_back();
        } else {
            g = static_cast<uint32_t>(groups_.size());
            groups_.push_back({});
        }
        groups_[g] = {until, serial_++, 0, 0};
        timed_.push_back({until, groups_[g].serial, g});
        std::push_heap(timed_.begin(), timed_.end(), [](const HeapItem& a, const HeapItem& b) { return later(a, b); });
        open_group_ = g;
    }
    TimedGroup& group = groups_[open_group_];
    if (group.tail) timed_nodes_[group.tail].next = node;
    else group.head = node;
    group.tail = node;
}

void SequenceScheduler::wait_next_frame(uint32_t slot) {
    if (records_[slot].ended) return;
    next_frame_.push_back(entry_of(slot));
}

void SequenceScheduler::wait_end_of_frame(uint32_t slot) {
    if (records_[slot].ended) return;
    end_of_frame_.push_back(entry_of(slot));
}

void SequenceScheduler::wait_condition(uint32_t slot, const void* condition, bool (*test)(const void*)) {
    if (records_[slot].ended) return;
    conditions_.push_back({slot, records_[slot].generation, condition, test});
}

void SequenceScheduler::begin_frame(double game_time) {
    now_ = game_time;
    due_this_frame_.clear();
    due_this_frame_.swap(next_frame_);
}

void SequenceScheduler::resume_due(double game_time) {
    now_ = game_time;
    for (size_t i = 0; i < due_this_frame_.size(); ++i) {
        Entry e = due_this_frame_[i];
        if (current(e)) resume(e.slot);
    }
    due_this_frame_.clear();

    // Only groups made before this pass: a routine that waits again now resumes later.
    const uint64_t serial_limit = serial_;
    auto cmp = [](const HeapItem& a, const HeapItem& b) { return later(a, b); };
    while (!timed_.empty() && timed_.front().until <= game_time + time_epsilon &&
           timed_.front().serial < serial_limit) {
        std::pop_heap(timed_.begin(), timed_.end(), cmp);
        const uint32_t g = timed_.back().group;
        timed_.pop_back();
        if (open_group_ == g) open_group_ = -1;
        // Each node is freed before its routine resumes, which may reuse it for a new wait.
        uint32_t node = groups_[g].head;
        free_groups_.push_back(g);
        while (node) {
            const TimedNode n = timed_nodes_[node];
            timed_nodes_[node].next = free_nodes_;
            free_nodes_ = node;
            if (current(n.entry)) resume(n.entry.slot);
            node = n.next;
        }
    }

    // Conditions: test those registered before this pass; keep the order of the rest.
    const size_t count = conditions_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        ConditionEntry c = conditions_[i];
        Entry e{c.slot, c.generation};
        if (!current(e)) continue;
        if (c.test(c.condition)) {
            conditions_[i].generation = 0;  // taken; the routine may wait again while we loop
            resume(c.slot);
        } else {
            conditions_[kept++] = c;
        }
    }
    // Entries appended while resuming follow the kept ones.
    for (size_t i = count; i < conditions_.size(); ++i) conditions_[kept++] = conditions_[i];
    conditions_.resize(kept);
}

void SequenceScheduler::resume_end_of_frame() {
    end_of_frame_running_.clear();
    end_of_frame_running_.swap(end_of_frame_);
    for (Entry e : end_of_frame_running_) {
        if (current(e)) resume(e.slot);
    }
    end_of_frame_running_.clear();
}

// ---------------------------------------------------------------------------------------------
// The awaitables' side, and the coroutine frame pool.

namespace detail {
void wait_seconds(Sequence::Handle h, float seconds) {
    SequenceScheduler& s = sequences();
    s.wait_seconds(h.promise().slot, seconds <= 0 ? s.now() : s.now() + seconds);
}
void wait_next_frame(Sequence::Handle h) { sequences().wait_next_frame(h.promise().slot); }
void wait_end_of_frame(Sequence::Handle h) { sequences().wait_end_of_frame(h.promise().slot); }
void wait_condition(Sequence::Handle h, const void* condition, bool (*test)(const void*)) {
    sequences().wait_condition(h.promise().slot, condition, test);
}
}  // namespace detail

void Sequence::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        log_error("a timed sequence ended with an exception: ", e.what());
    } catch (...) {
        log_error("a timed sequence ended with an unknown exception");
    }
}

namespace {
// Size classes of 64, 128, ... 4096 bytes; larger frames go to the global heap.
constexpr size_t frame_classes = 7;
constexpr size_t class_size(size_t c) { return size_t{64} << c; }
// Frames made up front in the small classes that game routines use: a busy scene runs a few
// dozen sequences at once (chases, blinks, pulses, flashes), and the first time it runs more
// than ever before must not reach the heap in the middle of play.
constexpr size_t frames_made_up_front[frame_classes] = {128, 128, 64, 32, 0, 0, 0};
struct FramePool {
    std::vector<void*> free_frames[frame_classes];
    // Room for the frames a busy scene frees at once, so handing them back never allocates.
    FramePool() {
        for (size_t c = 0; c < frame_classes; ++c) {
            free_frames[c].reserve(128);
            for (size_t i = 0; i < frames_made_up_front[c]; ++i) free_frames[c].push_back(::operator new(class_size(c)));
        }
    }
    ~FramePool() {
        for (auto& list : free_frames)
            for (void* p : list) ::operator delete(p);
    }
};
FramePool& frame_pool() {
    static FramePool pool;
    return pool;
}
size_t class_of(size_t size) {
    size_t c = 0;
    while (c < frame_classes && class_size(c) < size) ++c;
    return c;
}
}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
    size_t c = class_of(size);
    if (c == frame_classes) return ::operator new(size);
    auto& list = frame_pool().free_frames[c];
    if (list.empty()) return ::operator new(class_size(c));
    void* p = list.back();
    list.pop_back();
    return p;
}

void Sequence::promise_type::operator delete(void* p, std::size_t size) noexcept {
    size_t c = class_of(size);
    if (c == frame_classes) {
        ::operator delete(p);
        return;
    }
    frame_pool().free_frames[c].push_back(p);  // reserve-free after warm-up
}

}  // namespace rt
