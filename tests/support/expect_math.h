// Assertions on vectors, component by component.
#pragma once

#include <gtest/gtest.h>

#include "runtime/base/math.h"

namespace test {

inline void expect_near(rt::Vec3 got, rt::Vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace test
