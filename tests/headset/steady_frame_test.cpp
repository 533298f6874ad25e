// A steady frame in the headset allocates nothing: the runtime's events, the frame calls, the
// input through the actions, the engine's frame and both eyes drawn and handed over.
#include "runtime/headset/headset_loop.h"
#include "tests/headset/headset_fixture.h"
#include "tests/support/heap/heap_counter.h"

namespace {

class HeadsetSteadyFrame : public test::HeadsetTest {};

TEST_F(HeadsetSteadyFrame, AStereoFrameOfTheStageAllocatesNothing) {
    const test::StageAim aim = test::stage_aim(5);
    script({{"eye_size", {128, 128}},
            {"frames", {{{"frame", 0}, {"input", {{"/user/hand/right/input/aim/pose", test::xr_pose(aim.at_ball)}}}}}}});
    std::string error;
    auto backend = open(error);
    ASSERT_TRUE(backend) << error;
    const std::unique_ptr<rt::Engine> engine = start_game(std::move(backend));
    ASSERT_TRUE(engine);
    rt::HeadsetLoop loop(*engine, *window, *headset);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(loop.step());
    ASSERT_TRUE(engine->vr().input_focus());
    test::heap::AllocationCounter counter;
    for (int i = 0; i < 30; ++i) loop.step();
    EXPECT_EQ(counter.count(), 0) << "the first was " << test::heap::first_size.load() << " bytes";
    EXPECT_GT(loop.renderer().stats().meshes, 20u) << "the stage was drawn";
}

}  // namespace
