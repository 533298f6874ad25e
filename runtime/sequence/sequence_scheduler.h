// Runs timed sequences: keeps each one's owner and wait, and resumes them at their moments of
// the frame. Game code starts and stops sequences through Behaviour; this is the engine side.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/sequence/sequence.h"

namespace rt {

class SequenceScheduler {
public:
    SequenceScheduler();
    ~SequenceScheduler();  // ends every sequence still alive
    SequenceScheduler(const SequenceScheduler&) = delete;
    SequenceScheduler& operator=(const SequenceScheduler&) = delete;

    /// Starts `routine` owned by `owner` and runs it up to its first wait.
    SequenceId start(Behaviour& owner, Sequence routine);
    /// Ends one sequence; does nothing if it is already over.
    void stop(SequenceId id);
    /// Ends every sequence `owner` owns.
    void stop_owned_by(Behaviour& owner);
    /// Ends every sequence running a routine of `self` (the behaviour is being destroyed).
    void stop_routines_of(Behaviour& self);
    bool is_alive(SequenceId id) const;
    /// Number of sequences started and not yet over.
    int alive_count() const { return alive_; }

    // Frame phases, called by the engine in frame order.
    /// Frame start at `game_time`: sequences that waited for the next frame become due.
    void begin_frame(double game_time);
    /// Resumes the sequences due at `game_time`: next-frame waits, then time waits in order of
    /// their end, then conditions that hold.
    void resume_due(double game_time);
    /// Resumes the sequences waiting for the end of this frame.
    void resume_end_of_frame();

    // Called by the awaitables of a running sequence.
    void wait_seconds(uint32_t slot, double until);
    void wait_next_frame(uint32_t slot);
    void wait_end_of_frame(uint32_t slot);
    void wait_condition(uint32_t slot, const void* condition, bool (*test)(const void*));
    double now() const { return now_; }

private:
    struct Record {
        Sequence::Handle handle;
        Behaviour* owner = nullptr;
        Behaviour* routine_self = nullptr;  // set only when it differs from the owner
        uint32_t generation = 0;
        uint32_t prev = 0, next = 0;  // the owner's list of sequences
        bool running = false;
        bool ended = false;
    };
    struct Entry {
        uint32_t slot;
        uint32_t generation;
    };
    // Time waits with the same end, registered one after another (sequences started together,
    // or resumed together and waiting the same time again), share a group: the heap orders
    // groups, and a group resumes its sequences in the order they began waiting.
    struct TimedGroup {
        double until = 0;
        uint64_t serial = 0;  // order among groups with the same end
        uint32_t head = 0, tail = 0;  // list of waiting sequences in `timed_nodes_`
    };
    struct TimedNode {
        Entry entry;
        uint32_t next;  // 0 ends a list
    };
    struct HeapItem {
        double until;
        uint64_t serial;
        uint32_t group;
    };
    struct ConditionEntry {
        uint32_t slot;
        uint32_t generation;
        const void* condition;
        bool (*test)(const void*);
    };

    uint32_t allocate_record();
    void resume(uint32_t slot);
    void end(uint32_t slot);
    void free_record(uint32_t slot);
    Entry entry_of(uint32_t slot) const { return {slot, records_[slot].generation}; }
    bool current(Entry e) const { return records_[e.slot].generation == e.generation && !records_[e.slot].ended; }

    std::vector<Record> records_{Record{}};  // slot 0 is never used
    std::vector<uint32_t> free_records_;
    int alive_ = 0;
    double now_ = 0;
    uint64_t serial_ = 0;

    std::vector<Entry> next_frame_;       // waiting for the frame after this one
    std::vector<Entry> due_this_frame_;   // next-frame waits that became due at frame start
    std::vector<TimedGroup> groups_;
    std::vector<uint32_t> free_groups_;
    std::vector<TimedNode> timed_nodes_{TimedNode{}};  // node 0 is never used
    uint32_t free_nodes_ = 0;                          // list of unused nodes
    std::vector<HeapItem> timed_;         // min-heap of groups on (until, serial)
    int64_t open_group_ = -1;             // the newest group still waiting: joins go there
    std::vector<ConditionEntry> conditions_;
    std::vector<Entry> end_of_frame_;
    std::vector<Entry> end_of_frame_running_;
};

/// The running engine's scheduler.
SequenceScheduler& sequences();

}  // namespace rt
