// The Sound page's device choice: the slider's steps spread over the drivers
// the machine lists, a step choosing a driver and storing it by name, and the
// whole list offered to a player whose start listed "No Sound" alone.
#include "frontend/sound_device_variables.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Three drivers of a machine with a device; "No Sound" alone of one without.
const char kThreeDrivers[] = "Direct Sound\0Direct Sound 3D\0No Sound\0";
const char kSilenceOnly[] = "No Sound\0";
int g_listings = 0;

TEST(SoundDeviceSteps, TheDriversSpreadOverTheSliderEndToEnd)
{
    struct Case {
        uint32_t count;
        std::vector<int32_t> indexOfStep; // steps 0 .. FE_SOUND_DEVICE_STEPS
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0, 0}}, {2, {0, 0, 0, 1, 1, 1}}, {3, {0, 0, 1, 1, 2, 2}},
        {4, {0, 1, 1, 2, 2, 3}}, {6, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        for (uint32_t step = 0; step <= FE_SOUND_DEVICE_STEPS; ++step)
            EXPECT_EQ(fe_SoundDeviceIndex(float(step), c.count), c.indexOfStep[step]) << c.count << " " << step;
        // Each driver's own step leads back to it: Left and Right reach every one.
        for (uint32_t index = 0; index < c.count; ++index)
            EXPECT_EQ(fe_SoundDeviceIndex(fe_SoundDeviceStep(int32_t(index), c.count), c.count), int32_t(index))
                << c.count << " " << index;
        EXPECT_EQ(fe_SoundDeviceStep(int32_t(c.count - 1), c.count), c.count > 1 ? float(FE_SOUND_DEVICE_STEPS) : 0.0f)
            << "the last driver at the slider's end";
    }
    // Outside the slider: its ends; no list, or no number: no driver.
    EXPECT_EQ(fe_SoundDeviceIndex(-3.0f, 4), 0);
    EXPECT_EQ(fe_SoundDeviceIndex(99.0f, 4), 3);
    EXPECT_EQ(fe_SoundDeviceIndex(2.0f, 0), -1);
    EXPECT_EQ(fe_SoundDeviceIndex(std::numeric_limits<float>::quiet_NaN(), 4), -1);
    EXPECT_EQ(fe_SoundDeviceStep(-1, 4), 0.0f) << "no choice yet shows at the first step";
    EXPECT_EQ(fe_SoundDeviceStep(9, 4), float(FE_SOUND_DEVICE_STEPS)) << "past the list: its end";
}

class SoundDeviceChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_Settings = ConfigSettings{};
        ASSERT_TRUE(config_Open());
        fe_AddSoundDeviceVariables(&screen);
        device = screen.Objects().FindVariable("SoundDevice");
        name = screen.Objects().FindVariable("SoundDeviceName");
        ASSERT_TRUE(device.Get() && name.Get());
    }
    void TearDown() override
    {
        fe_SetSoundDeviceHooks(FeSoundDeviceHooks{});
        config_Close();
        main_Settings = ConfigSettings{};
    }

    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.str().c_str()};
    TestScreen screen;
    DaObjectRef device, name;
};

TEST_F(SoundDeviceChoice, AStepChoosesADriverAndStoresItsName)
{
    main_Settings.soundDeviceNames = kThreeDrivers;
    main_Settings.soundDevice = 0;
    EXPECT_STREQ(name->GetText(), "Direct Sound");
    EXPECT_EQ(device->GetFloat(), 0.0f);
    struct Case {
        float step;
        int32_t index;
        const char* name;
    };
    for (const Case& c : {Case{3.0f, 1, "Direct Sound 3D"}, Case{5.0f, 2, "No Sound"}, Case{1.0f, 0, "Direct Sound"},
                          Case{0.0f, 0, "Direct Sound"}}) {
        device->SetFloat(c.step);
        EXPECT_EQ(main_Settings.soundDevice, c.index) << c.step;
        EXPECT_STREQ(name->GetText(), c.name) << c.step;
        EXPECT_STREQ(config_GetString("SoundDevice", ""), c.name) << "stored by name at once";
    }
    // The slider stands at the driver's own step.
    device->SetFloat(3.0f);
    EXPECT_FLOAT_EQ(device->GetFloat(), 2.5f);
    EXPECT_STREQ(device->GetText(), "2.5");
    // A number that is none changes nothing.
    device->SetFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(main_Settings.soundDevice, 1);
}

TEST_F(SoundDeviceChoice, APlayerWhoChoseSilenceIsOfferedEveryDriver)
{
    // Start-up listed "No Sound" alone; the program lists the rest on asking.
    main_Settings.soundDeviceNames = kSilenceOnly;
    main_Settings.soundDevice = 0;
    g_listings = 0;
    FeSoundDeviceHooks hooks;
    hooks.listAll = [] {
        ++g_listings;
        main_Settings.soundDeviceNames = kThreeDrivers;
        main_Settings.soundDevice = 2; // the choice keeps its name
    };
    fe_SetSoundDeviceHooks(hooks);
    EXPECT_STREQ(name->GetText(), "No Sound");
    EXPECT_GE(g_listings, 1);
    EXPECT_EQ(device->GetFloat(), float(FE_SOUND_DEVICE_STEPS));
    device->SetFloat(0.0f);
    EXPECT_STREQ(config_GetString("SoundDevice", ""), "Direct Sound");
}

TEST_F(SoundDeviceChoice, WithoutAListNothingIsChosen)
{
    main_Settings.soundDeviceNames = nullptr;
    main_Settings.soundDevice = -1;
    EXPECT_STREQ(name->GetText(), "");
    device->SetFloat(2.0f);
    EXPECT_EQ(main_Settings.soundDevice, -1);
    EXPECT_STREQ(config_GetString("SoundDevice", "unset"), "unset");
}

// The outputs a machine lists: its default first, as the sound service
// gives them, one of them twice (two back ends naming it alike).
std::vector<std::string> twoOutputs()
{
    return {"OpenAL Soft on Built-in Audio Analog Stereo", "Headset", "Headset"};
}

// Beside the driver, the output: the machine's default first, each listed
// output a step of the slider, the choice stored by its whole name at once
// ("" for the default), the row naming it short enough to fit.
TEST_F(SoundDeviceChoice, AStepChoosesAnOutputAndStoresItsName)
{
    FeSoundDeviceHooks hooks;
    hooks.outputs = twoOutputs;
    fe_SetSoundDeviceHooks(hooks);
    DaObjectRef output = screen.Objects().FindVariable("SoundOutput");
    DaObjectRef shown = screen.Objects().FindVariable("SoundOutputName");
    ASSERT_TRUE(output.Get() && shown.Get());
    EXPECT_EQ(fe_SoundOutputs().size(), 3u) << "the default and two outputs, the twice-listed one once";
    EXPECT_STREQ(shown->GetText(), FE_SOUND_OUTPUT_DEFAULT);
    struct Case {
        float step;
        const char* stored;
        const char* shown;
    };
    for (const Case& c : {Case{2.5f, "OpenAL Soft on Built-in Audio Analog Stereo", "Built-in.."},
                          Case{5.0f, "Headset", "Headset"}, Case{0.0f, "", FE_SOUND_OUTPUT_DEFAULT}}) {
        output->SetFloat(c.step);
        EXPECT_STREQ(main_Settings.soundOutput, c.stored) << c.step;
        EXPECT_STREQ(config_GetString("SoundOutput", "unset"), c.stored) << "stored by name at once";
        EXPECT_STREQ(shown->GetText(), c.shown) << c.step;
        EXPECT_EQ(output->GetFloat(), c.step) << "the slider stands at the output's own step";
    }
}

// An output stored on another start that this machine does not list now (a
// headset unplugged) stays offered, at the slider's end, until another is
// chosen; without a list the default alone is offered.
TEST_F(SoundDeviceChoice, AStoredOutputNotListedStaysUntilAnotherIsChosen)
{
    std::snprintf(main_Settings.soundOutput, sizeof main_Settings.soundOutput, "%s", "Speakers");
    DaObjectRef output = screen.Objects().FindVariable("SoundOutput");
    DaObjectRef shown = screen.Objects().FindVariable("SoundOutputName");
    EXPECT_EQ(fe_SoundOutputs(), (std::vector<std::string>{"", "Speakers"}));
    EXPECT_STREQ(shown->GetText(), "Speakers");
    EXPECT_EQ(output->GetFloat(), float(FE_SOUND_DEVICE_STEPS));
    output->SetFloat(0.0f);
    EXPECT_STREQ(main_Settings.soundOutput, "");
    EXPECT_EQ(fe_SoundOutputs(), std::vector<std::string>{""});
    output->SetFloat(5.0f);
    EXPECT_STREQ(main_Settings.soundOutput, "") << "nothing else to choose";
}

// The page's note says the game is silent while start-up found no output for
// the chosen driver, and when the changes count otherwise.
TEST_F(SoundDeviceChoice, TheNoteSaysWhyThereIsNoSound)
{
    DaObjectRef note = screen.Objects().FindVariable("SoundNote");
    ASSERT_TRUE(note.Get());
    struct Case {
        const char* (*silence)();
        const char* shown;
    };
    const Case cases[] = {
        {nullptr, FE_SOUND_NOTE},
        {[] { return ""; }, FE_SOUND_NOTE},
        {[] { return "No sound output could be opened"; }, FE_SOUND_NOTE_SILENT},
    };
    for (const Case& c : cases) {
        FeSoundDeviceHooks hooks;
        hooks.silence = c.silence;
        fe_SetSoundDeviceHooks(hooks);
        EXPECT_STREQ(note->GetText(), c.shown);
    }
}

} // namespace
