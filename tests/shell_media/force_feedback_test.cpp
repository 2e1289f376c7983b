/*
 * Drives the force feedback code against a recording haptics back end, so effects can be checked
 * by their numbers and calls without a real wheel. A test tells the recorder which effects the
 * wheel can play, sets up a device table that says whether the wheel has force feedback, and asks
 * ff_Create for a block for a layout. It then reads the recorded effects and calls to see what
 * creating, updating and freeing the block did. The recorder has to be installed before a block is
 * made and stay until the devices are closed.
 */
#include "shell_media/force_feedback.h"

#include "shell_media/control_layout.h"
#include "shell_media/control_layout_sample.h"
#include "support/log_capture.h"
#include "test_table.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

class ForceFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override { haptics_Set(&haptics); }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the devices are closed while it is still
        // installed, and its pointer is withdrawn before it is destroyed.
        ff_CloseDevices();
        haptics_Set(nullptr);
    }
    // A test that leaves this out has a wheel in its table that the recorder does not know, which
    // is how a failed opening is produced.
    void wheelPlays(std::vector<uint32_t> types) { haptics.addDevice(TestTable::WHEEL_PLATFORM_ID, std::move(types)); }
    static ControlLayout wheelLayout()
    {
        ControlLayout layout;
        ctrllayout_MakeJoystick(&layout, "Wheel");
        return layout;
    }
    // Success does not mean that there is a block: the pointer stays null for a layout that drives
    // on no force feedback device. The caller ends a block with ff_Free.
    static ForceFeedback* create(const ControlLayout* layout)
    {
        ForceFeedback* block = nullptr;
        EXPECT_TRUE(ff_Create(layout, &block));
        return block;
    }
    // Finds the recorded effect through the index kept in the slot, whether or not the effect was
    // ever started. Ask only for slots that were created.
    const HapticEffect& playing(const ForceFeedback* block, uint32_t slot)
    {
        return haptics.effects.at(size_t(block->slots[slot].effect)).effect;
    }

    RecordingHaptics haptics;
};

TEST_F(ForceFeedbackTest, OnlyLayoutsDrivingOnAForceFeedbackDeviceGetEffects)
{
    wheelPlays({HAPTIC_CONSTANT, HAPTIC_PERIODIC, HAPTIC_CONDITION});
    ControlLayout keys;
    ctrllayout_MakeDefault(&keys);
    {
        // The wheel has force feedback here, so it is the keyboard layout alone that keeps the
        // block null.
        TestTable table({203}, true);
        EXPECT_EQ(create(&keys), nullptr); // keyboard only
    }
    {
        TestTable table({203}, false);
        ControlLayout wheel = wheelLayout();
        EXPECT_EQ(create(&wheel), nullptr); // a wheel without force feedback
    }
    EXPECT_TRUE(haptics.calls.empty());
}

TEST_F(ForceFeedbackTest, RaceStartPreparesTheDeviceAndMakesTheThreeEffects)
{
    wheelPlays({HAPTIC_CONSTANT, HAPTIC_PERIODIC, HAPTIC_CONDITION});
    TestTable table({203}, true);
    ControlLayout wheel = wheelLayout();
    ForceFeedback* block = create(&wheel);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->handle, TestTable::WHEEL_X + INPUT_NEGATIVE_HALF); // the first driving control
    const RecordingHaptics::Device* device = haptics.device(1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->actuators, 1u);
    EXPECT_EQ(device->autoCenter, 0u);
    EXPECT_EQ(device->gain, 10000u);
    EXPECT_EQ(haptics.callsOf("reset").size(), 1u);
    for (uint32_t slot = 0; slot < FF_SLOTS; ++slot)
        EXPECT_EQ(block->slots[slot].created, 1u) << slot;
    // These are starting values only. The first car update turns direction[1] from 100 to 0 and
    // raises the condition's coefficient from 4000 to 10000.
    const HapticEffect& constant = playing(block, FF_SLOT_CONSTANT);
    EXPECT_EQ(constant.type, HAPTIC_CONSTANT);
    EXPECT_EQ(constant.axisCount, 2u);
    EXPECT_EQ(constant.direction[1], 100);
    EXPECT_EQ(constant.magnitude, 10000);
    EXPECT_EQ(constant.durationUs, HAPTIC_INFINITE);
    EXPECT_EQ(playing(block, FF_SLOT_PERIODIC).magnitude, 0);
    const HapticEffect& condition = playing(block, FF_SLOT_CONDITION);
    EXPECT_EQ(condition.positiveCoefficient, 4000);
    EXPECT_EQ(condition.negativeSaturation, 4000u);
    EXPECT_EQ(condition.deadBand, 100);
    EXPECT_TRUE(haptics.callsOf("start").empty()); // nothing plays before the first frame

    ff_StopEffects(block);
    EXPECT_EQ(haptics.callsOf("stop").size(), 3u);
    ff_Free(block);
    EXPECT_EQ(haptics.callsOf("destroy").size(), 3u);
    // This takes a control handle instead of the block, so the wheel's own centring can come back
    // after the block is freed.
    ff_AutoCenterOn(TestTable::WHEEL_X);
    EXPECT_EQ(haptics.device(1)->autoCenter, 1u);
}

TEST_F(ForceFeedbackTest, EffectsTheDeviceDoesNotListStayUnmade)
{
    wheelPlays({HAPTIC_CONDITION, HAPTIC_CONSTANT}); // another order, no periodic effect
    TestTable table({203}, true);
    ControlLayout wheel = wheelLayout();
    ForceFeedback* block = create(&wheel);
    ASSERT_NE(block, nullptr);
    // A slot stands for a kind of effect, not for a place in the device's list: the reversed list
    // still fills the constant and condition slots.
    EXPECT_EQ(block->slots[FF_SLOT_CONSTANT].created, 1u);
    EXPECT_EQ(block->slots[FF_SLOT_PERIODIC].created, 0u);
    EXPECT_EQ(block->slots[FF_SLOT_CONDITION].created, 1u);
    EXPECT_TRUE(ff_UpdateCar(block, {0.0f, 0.0f, 0.01f, 80.0f}));
    ff_Free(block);
    EXPECT_EQ(haptics.callsOf("destroy").size(), 2u);
}

TEST_F(ForceFeedbackTest, ADeviceThatCannotBeOpenedGetsABlockWithoutEffects)
{
    TestTable table({203}, true); // the back end knows no such device
    ControlLayout wheel = wheelLayout();
    LogCapture log;
    ForceFeedback* block = create(&wheel);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(log.contains("Couldn't enumerate force feedback effects."));
    // The block exists but has nothing to play, so even a collision of 500 reports false.
    EXPECT_FALSE(ff_UpdateCar(block, {500.0f, 1.0f, 0.0f, 100.0f}));
    EXPECT_FALSE(ff_CreateEffects(0x1E, block->slots, FF_SLOTS)); // a key: no force feedback
    ff_Free(block);
}

TEST_F(ForceFeedbackTest, CollisionKicksAndSteeringLoadFollowTheCarValues)
{
    wheelPlays({HAPTIC_CONSTANT, HAPTIC_PERIODIC, HAPTIC_CONDITION});
    TestTable table({203}, true);
    ControlLayout wheel = wheelLayout();
    ForceFeedback* block = create(&wheel);
    ASSERT_NE(block, nullptr);
    // The rows are successive frames on one block, so their order matters. "No load at speed"
    // expects 10000 and 1000 because the row before left them there, and the slow rows keep x at
    // 1000 even with a load of 0.3, which at speed would push to -1000.
    struct Case {
        const char* what;
        ForceFeedbackInput in;
        bool sent; // the constant force was sent in this frame
        int32_t magnitude, x;
        uint32_t durationUs;
    } cases[] = {
        {"a collision just above 100 is a full kick", {100.5f, -2.0f, 0.0f, 100.0f}, true, 10000, -1000, 150000},
        {"toward the other side", {100.5f, 0.3f, 0.0f, 100.0f}, true, 10000, 1000, 150000},
        {"side 0 pushes left", {30000.0f, 0.0f, 0.5f, 100.0f}, true, 10000, -1000, 150000},
        {"a load of 0.01 at speed", {100.0f, 0.0f, 0.01f, 80.0f}, true, 3600, -1000, HAPTIC_INFINITE},
        {"a load the other way", {0.0f, 0.0f, -0.01f, 80.0f}, true, 3600, 1000, HAPTIC_INFINITE},
        {"a large load is full", {0.0f, 0.0f, -0.5f, 80.0f}, true, 10000, 1000, HAPTIC_INFINITE},
        {"no load at speed keeps the last push", {0.0f, 0.0f, 0.0005f, 40.0f}, false, 10000, 1000, HAPTIC_INFINITE},
        {"slow: the force goes", {0.0f, 0.0f, 0.3f, 25.0f}, true, 0, 1000, 0},
        {"slow without load", {0.0f, 0.0f, 0.0f, 30.0f}, true, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        // The recorder's list grows over all frames, so the difference counts this frame alone: 2
        // with the constant force, 1 without. The last row expects a send although its values
        // equal those of the row before.
        const size_t updatesBefore = haptics.callsOf("update").size();
        ASSERT_TRUE(ff_UpdateCar(block, c.in)) << c.what;
        const HapticEffect& constant = playing(block, FF_SLOT_CONSTANT);
        EXPECT_EQ(constant.magnitude, c.magnitude) << c.what;
        EXPECT_EQ(constant.direction[0], c.x) << c.what;
        EXPECT_EQ(constant.direction[1], 0) << c.what;
        EXPECT_EQ(constant.durationUs, c.durationUs) << c.what;
        // The stiff wheel is sent every frame, the constant force when it changes.
        EXPECT_EQ(haptics.callsOf("update").size() - updatesBefore, c.sent ? 2u : 1u) << c.what;
        const HapticEffect& condition = playing(block, FF_SLOT_CONDITION);
        EXPECT_EQ(condition.positiveCoefficient, 10000) << c.what;
        EXPECT_EQ(condition.negativeSaturation, 10000u) << c.what;
        EXPECT_EQ(condition.deadBand, 0) << c.what;
    }
    // Each effect is started once and then only updated while it plays.
    EXPECT_EQ(haptics.callsOf("start").size(), 2u);
    // The two starts belong to the constant force and the condition; the periodic effect was made
    // but is left silent.
    EXPECT_FALSE(haptics.effects[size_t(block->slots[FF_SLOT_PERIODIC].effect)].playing);
    ff_Free(block);
}

} // namespace
