// The driver list, driver creation, the silent driver and the mixer lines.
#include "sound/sounder.h"

#include "sound/sounder_ds.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits a list of zero-terminated names that ends with an empty one; the + 1 steps over each
// terminator.
std::vector<std::string> names(const char* list)
{
    std::vector<std::string> out;
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

// The driver, the probe and the identifiers are globals, so each test puts back the driver and the
// probe for the next.
class DriverList : public ::testing::Test {
protected:
    void TearDown() override
    {
        sdr_Destroy();
        sdr_SetProbe(nullptr);
    }
};

TEST_F(DriverList, NoSoundIsAlwaysThereAndLast)
{
    // OpenAL's null output: 3-D voices and a reverb, no head-related
    // filtering (the tests' configuration turns it off), so no A3D.
    struct Case {
        // A plain function pointer, which is why the lambdas below capture nothing.
        uint32_t (*probe)();
        std::vector<std::string> list;
        // An identifier is the driver's place in the list, or -1 when it is absent. With the probe
        // at 0 "No Sound" moves up from 3 to 0, so no identifier may be kept across an
        // enumeration.
        int32_t ds, ds3d, eax, none;
    } cases[] = {
        {[]() -> uint32_t { return 0; }, {"No Sound"}, -1, -1, -1, 0},
        {[]() -> uint32_t { return 1; },
         {"Direct Sound", "Direct Sound 3D", "Creative Labs EAX", "No Sound"},
         0,
         1,
         2,
         3},
    };
    for (const Case& c : cases) {
        sdr_SetProbe(c.probe);
        const char* list = nullptr;
        ASSERT_EQ(sdr_EnumDrivers(&list), 1u);
        EXPECT_EQ(names(list), c.list);
        EXPECT_EQ(sdr_IdDS, c.ds);
        EXPECT_EQ(sdr_IdDS3D, c.ds3d);
        EXPECT_EQ(sdr_IdEAX, c.eax);
        EXPECT_EQ(sdr_IdNoSound, c.none);
        for (int32_t absent : {sdr_IdA3D2, sdr_IdA3D1})
            EXPECT_EQ(absent, -1);
    }
}

TEST_F(DriverList, CreatesTheDriverOfAnIdentifierOnly)
{
    sdr_SetProbe([]() -> uint32_t { return 1; });
    // Sets the identifiers used below; creating a driver before this would use stale ones.
    sdr_EnumDrivers(nullptr);
    EXPECT_EQ(pSounder, nullptr);
    ASSERT_EQ(sdr_Create(sdr_IdNoSound), 1u);
    SOUNDER* silent = pSounder;
    EXPECT_EQ(dynamic_cast<SOUNDER_DS*>(silent), nullptr);
    // -1 is the mark of an absent driver and 4 is one past the last of the four listed.
    for (int32_t unknown : {-1, 4, 7})
        EXPECT_EQ(sdr_Create(unknown), 0u) << unknown;
    EXPECT_EQ(pSounder, silent) << "a failed creation leaves the current driver";
    sdr_Destroy();
    EXPECT_EQ(pSounder, nullptr);
    ASSERT_EQ(sdr_Create(sdr_IdDS), 1u);
    EXPECT_NE(dynamic_cast<SOUNDER_DS*>(pSounder), nullptr);
}

TEST_F(DriverList, TheSilentDriverAnswersOneToEverything)
{
    // The base class is itself the silent driver. Null pointers are accepted and IsPlaying answers
    // 1 for a sound that was never started, so callers cannot take a 1 as proof of playback.
    SOUNDER none;
    SoundInstance sound{};
    const float listener[12] = {};
    EXPECT_EQ(none.SoundInit(nullptr), 1);
    EXPECT_EQ(none.Update(listener, 0.1f, 1, 5000, nullptr), 1);
    EXPECT_EQ(none.Create(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(none.Play(&sound, nullptr), 1);
    EXPECT_EQ(none.IsPlaying(&sound), 1);
    EXPECT_EQ(none.SetVolume(&sound, 2), 1);
    EXPECT_EQ(none.SetPitch(&sound, 2), 1);
    EXPECT_EQ(none.SetPan(&sound, 2), 1);
    EXPECT_EQ(none.Stop(&sound), 1);
    EXPECT_EQ(none.Release(&sound), 1);
    EXPECT_EQ(none.Load(nullptr), 1);
    EXPECT_EQ(none.Duplicate(nullptr, nullptr), 1);
    EXPECT_EQ(none.SoundExit(), 1);
}

class MixerLines : public ::testing::Test {
protected:
    // Line levels belong to the platform and outlast a test, so both go back to the maximum.
    void TearDown() override
    {
        platform::sound_SetLineLevel(platform::SoundLine::Wave, platform::SOUND_LINE_MAX);
        platform::sound_SetLineLevel(platform::SoundLine::Cd, platform::SOUND_LINE_MAX);
    }
};

TEST_F(MixerLines, PercentRoundsUp)
{
    // 32768 of 65535 is 50.0015 percent and becomes 51, and a single step already counts as 1. A
    // maximum of 0 gives 0 instead of a division by zero.
    struct Case {
        uint32_t value, maximum, percent;
    } cases[] = {{32768, 65535, 51}, {0, 65535, 0}, {65535, 65535, 100}, {1, 65535, 1}, {50, 100, 50}, {7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(mixer_Percent(c.value, c.maximum), c.percent) << c.value << "/" << c.maximum;
}

TEST_F(MixerLines, SetSaveAndRestore)
{
    uint32_t previous = 0;
    EXPECT_FALSE(mixer_SetLineVolume(0x1009, 50, &previous)) << "a line the machine does not have";
    platform::sound_SetLineLevel(platform::SoundLine::Cd, 32768);
    // The setter returns the level from before the change, here the 51 percent of 32768, while the
    // 1.5 passed in is clamped to 1.
    EXPECT_NEAR(sdr_SetCDVolume(1.5f), 0.51f, 1e-6);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), uint32_t(platform::SOUND_LINE_MAX))
        << "clamped to 100 percent";
    sdr_SetWaveVolume(0.25f);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 25 / 100);

    sdr_SaveMixerVolumes();
    // 25 percent is stored as 16383, which is 24.9989 percent; rounding up brings back 25, so
    // saving and restoring does not drift downwards.
    EXPECT_NEAR(sdr_GetSavedWaveVolume(), 0.25f, 1e-6);
    EXPECT_NEAR(sdr_GetSavedCDVolume(), 1.0f, 1e-6);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 25 / 100) << "saving keeps it";
    // Both lines are moved away from their saved levels, so the checks below can pass only if the
    // restore sets them again.
    sdr_SetWaveVolume(0.9f);
    sdr_SetCDVolume(0.0f);
    sdr_RestoreMixerVolumes();
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Wave), 65535u * 25 / 100);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), uint32_t(platform::SOUND_LINE_MAX));
}

} // namespace
