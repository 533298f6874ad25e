/*
 * Each enable starts one sequence that writes the same digit to up to four labels and swaps obj1
 * for obj2 once the first second is over.
 */
#include "game/stage/skillshot_1.h"

void Skillshot_1::on_enable() {
    if (!_fist_run) {
        _wfs = rt::Wait{1.0f};
        _fist_run = true;
    }
    start_sequence(count());
}

void Skillshot_1::show(const char* value) {
    rt::TextLabel* const labels[] = {value1.get(), value2.get(), value3.get(), value4.get()};
    for (rt::TextLabel* label : labels)
        if (label) label->text = value;
}

// With 1 s waits, 5 stands from 0 to 1 s, 4 appears at 1 s and 0 at 5 s. The last wait ends the
// sequence at 6 s, with 0 and obj2 still showing.
rt::Sequence Skillshot_1::count() {
    if (obj1) obj1->set_active(true);
    if (obj2) obj2->set_active(false);
    show(_five);
    co_await _wfs;
    if (obj1) obj1->set_active(false);
    if (obj2) obj2->set_active(true);
    const char* const steps[] = {_four, _three, _two, _one, _zero};
    for (const char* value : steps) {
        show(value);
        co_await _wfs;
    }
}

void Skillshot_1::describe(rt::TypeBuilder<Skillshot_1>& t) {
    t.field("obj1", &Skillshot_1::obj1);
    t.field("obj2", &Skillshot_1::obj2);
    t.field("value1", &Skillshot_1::value1);
    t.field("value2", &Skillshot_1::value2);
    t.field("value3", &Skillshot_1::value3);
    t.field("value4", &Skillshot_1::value4);
}

namespace {
const rt::Registration<Skillshot_1> registration("Skillshot_1", &Skillshot_1::describe);
}
