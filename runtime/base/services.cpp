/*
 * Holds the one table of subsystem pointers, null until set, and the abort that require() ends in
 * on null.
 */
#include "runtime/base/services.h"

#include <cstdio>
#include <cstdlib>

namespace rt::detail {

Services& services() {
    static Services s;
    return s;
}

void no_engine(const char* subsystem) {
    std::fprintf(stderr, "fatal: %s used while no engine is running; create an rt::Engine first\n",
                 subsystem);
    std::abort();
}

}  // namespace rt::detail
