/*
 * Shared light-row logic for banks of five and six rows, which differ in when they run it. The
 * five-row bank prepares on creation and applies the start rule on start; the six-row bank
 * prepares at its first enable and applies the rule at every enable. The rule sets all rows on or
 * off and may start the endless chase.
 */
#include "game/fx/light_bank.h"

#include "game/fx/looks.h"
#include "runtime/scene/type_registry.h"

template <size_t N>
void LightBank<N>::fx_all_on() {
    for (const rt::Ref<rt::SceneObject>* row : rows()) looks::show(*row, true);
}

template <size_t N>
void LightBank<N>::fx_all_off() {
    for (const rt::Ref<rt::SceneObject>* row : rows()) looks::show(*row, false);
}

template <size_t N>
void LightBank<N>::make_waits() {
    // Both lengths are fixed here; changing chase_speed later does not alter a running chase.
    _wfs = rt::Wait{chase_speed};
    _interval_time = rt::Wait{interval_time};
}

template <size_t N>
void LightBank<N>::start_rule() {
    if (on_at_start) fx_all_on();
    else fx_all_off();
    if (chase) this->start_sequence(sequence_1());
}

template <size_t N>
rt::Sequence LightBank<N>::sequence_1() {
    for (;;) {
        // The pause comes first, so the look set by start_rule stays up for one interval before
        // the chase clears it.
        co_await _interval_time;
        fx_all_off();
        for (const rt::Ref<rt::SceneObject>* row : rows()) {
            looks::show(*row, true);
            co_await _wfs;
        }
        // Rows go out in the order they came on. With five rows and a chase_speed of 0.1, filling
        // and emptying take 0.5 s each, so a round lasts 1 s plus the interval.
        for (const rt::Ref<rt::SceneObject>* row : rows()) {
            looks::show(*row, false);
            co_await _wfs;
        }
    }
}

template <size_t N>
void LightBank<N>::on_disable() {
    // Stops the chase but leaves the rows as they were at that moment.
    this->stop_all_sequences();
}

// The member templates are defined in this source file, so both sizes must be instantiated here
// for other sources to link against them.
template class LightBank<5>;
template class LightBank<6>;

void Light_Bank_5x3::on_create() {
    make_waits();
    fx_all_off();
}

void Light_Bank_5x3::on_start() { start_rule(); }

void Light_Bank_6x3::on_enable() {
    // Preparation must precede start_rule, whose chase waits on these members.
    if (isFirstTimeRun) {
        make_waits();
        fx_all_off();
        isFirstTimeRun = false;
    }
    start_rule();
}

namespace {

template <class Bank>
void bank_fields(rt::TypeBuilder<Bank>& t) {
    t.field("on_at_start", &Bank::on_at_start);
    t.field("chase", &Bank::chase);
    t.field("chase_speed", &Bank::chase_speed);
    t.operation("fx_all_on", &Bank::fx_all_on);
    t.operation("fx_all_off", &Bank::fx_all_off);
}

const rt::Registration<Light_Bank_5x3> registration_5("Light_Bank_5x3", [](auto& t) {
    bank_fields(t);
    t.field("row1", &Light_Bank_5x3::row1);
    t.field("row2", &Light_Bank_5x3::row2);
    t.field("row3", &Light_Bank_5x3::row3);
    t.field("row4", &Light_Bank_5x3::row4);
    t.field("row5", &Light_Bank_5x3::row5);
});
const rt::Registration<Light_Bank_6x3> registration_6("Light_Bank_6x3", [](auto& t) {
    bank_fields(t);
    t.field("row1", &Light_Bank_6x3::row1);
    t.field("row2", &Light_Bank_6x3::row2);
    t.field("row3", &Light_Bank_6x3::row3);
    t.field("row4", &Light_Bank_6x3::row4);
    t.field("row5", &Light_Bank_6x3::row5);
    t.field("row6", &Light_Bank_6x3::row6);
});

}  // namespace
