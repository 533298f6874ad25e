// Banks of stage lamps in rows of three: Light_Bank_5x3 (five rows) and Light_Bank_6x3 (six).
// Each row is one object. A bank lights its rows all at once, or runs a chase that switches them
// on one after another, then off in the same order, with a pause of a second between cycles.
#pragma once

#include <array>
#include <cstddef>

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

/// What both banks share: the fields, the two looks and the chase over N rows.
template <size_t N>
class LightBank : public rt::Behaviour {
public:
    bool on_at_start = false;  // every row lit by the start rule; otherwise all dark
    bool chase = false;        // the start rule also starts the chase
    float chase_speed = 0;     // seconds between two steps of the chase, as it is when the waits are made
    static constexpr float interval_time = 1.0f;  // the pause between two cycles

    /// Activates every row.
    void fx_all_on();
    /// Deactivates every row.
    void fx_all_off();
    /// The chase stops where it is, rows as they are (also when only the behaviour is disabled).
    void on_disable() override;

protected:
    /// The rows in chase order.
    virtual std::array<const rt::Ref<rt::SceneObject>*, N> rows() const = 0;
    void make_waits();
    /// All on or all off as on_at_start says, then the chase if `chase` is set.
    void start_rule();
    /// The chase, until the bank's object is deactivated: 1 s dark pause, then rows on in order,
    /// then off in order, one step every chase_speed.
    rt::Sequence sequence_1();

    rt::Wait _wfs;
    rt::Wait _interval_time;
};

/// Five rows. The waits are made and the rows put dark on creation; the start rule runs once,
/// on start, so a bank disabled and enabled again keeps its rows as they were, without a chase.
class Light_Bank_5x3 : public LightBank<5> {
public:
    rt::Ref<rt::SceneObject> row1, row2, row3, row4, row5;

    void on_create() override;
    void on_start() override;

protected:
    std::array<const rt::Ref<rt::SceneObject>*, 5> rows() const override {
        return {&row1, &row2, &row3, &row4, &row5};
    }
};

/// Six rows. The first enable makes the waits and puts the rows dark; every enable runs the start
/// rule, so a re-enabled bank starts its chase over.
class Light_Bank_6x3 : public LightBank<6> {
public:
    rt::Ref<rt::SceneObject> row1, row2, row3, row4, row5, row6;
    bool isFirstTimeRun = true;  // the waits have not been made yet

    void on_enable() override;

protected:
    std::array<const rt::Ref<rt::SceneObject>*, 6> rows() const override {
        return {&row1, &row2, &row3, &row4, &row5, &row6};
    }
};
