// Headset tests: the game in a real window under Xvfb, its VR backend on OpenXR through the real
// loader, and the loader finding the project's test runtime (tools/test_xr_runtime) through
// XR_RUNTIME_JSON. Each test writes the runtime's script and reads back its report: JSON lines
// of the session's states, the frames handed over, the pictures taken.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/app/engine.h"
#include "runtime/headset/openxr_vr.h"
#include "runtime/window/window.h"
#include "tests/support/test_engine.h"
#include "tests/window/xvfb_display.h"

namespace test {

using nlohmann::json;

/// A game pose as the test runtime's script takes it: OpenXR's space (-z ahead), [x y z qx qy qz qw].
json xr_pose(rt::VrPose p);
/// The stage (scene 5) as a headless run sees it `frames` frames in: where the head camera
/// stands and the tracking-space pose of a controller at the head camera aiming at the ball.
struct StageAim {
    rt::Vec3 camera;
    rt::VrPose at_ball;
};
StageAim stage_aim(int frames);

class HeadsetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes the runtime's script (with the report in the temp folder added) for the next open().
    void script(json doc);
    /// The backend on the test runtime; the bindings are the shipped ones unless given.
    std::unique_ptr<rt::OpenXrVr> open(std::string& error, rt::OpenXrSettings settings = {});
    /// An engine on the shipped content whose VR backend is `headset`, its session begun, the
    /// scene `first` coming up through the loading scene. Null when something failed (reported).
    std::unique_ptr<rt::Engine> start_game(std::unique_ptr<rt::OpenXrVr> headset, int first = 5,
                                           std::filesystem::path record = {});
    /// The report's lines so far, and those of one event.
    std::vector<json> report() const;
    std::vector<json> report(const std::string& event) const;
    std::filesystem::path file(const std::string& name) const { return temp.path() / name; }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<rt::Window> window;
    TempDir temp;
    rt::OpenXrVr* headset = nullptr;  // owned by the engine
};

}  // namespace test
