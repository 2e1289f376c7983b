// The sample in-race screen's start lights in menushot, as the race gives
// them through the countdown (one light at a time): three lamps in their
// housing that light in turn, the first red, then the first two, then all
// three green at the start, and none once the lights have gone out.
#include "foundation/memory.h"
#include "frontend/ingame_sample.h"

#include "support/file_wait.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

enum class Lamp { Off, Red, Green, None, Other };

const char* name(Lamp lamp)
{
    switch (lamp) {
    case Lamp::Off: return "off";
    case Lamp::Red: return "red";
    case Lamp::Green: return "green";
    case Lamp::None: return "not drawn";
    default: return "another colour";
    }
}

// What a lamp's centre shows: a dark grey lamp, a bright red or green one,
// or the black behind the screen where no housing is drawn.
Lamp seen(const ImagePixel& p)
{
    if (p.r > 180 && p.g < 80 && p.b < 80)
        return Lamp::Red;
    if (p.g > 180 && p.r < 100 && p.b < 120)
        return Lamp::Green;
    if (p.r > 40 && p.r < 100 && p.r == p.g && p.g == p.b)
        return Lamp::Off;
    if (p.r < 20 && p.g < 20 && p.b < 20)
        return Lamp::None;
    return Lamp::Other;
}

class StartLights : public SampleFolderSuite {
protected:
    ScopedEnv m_config{"XDG_CONFIG_HOME", (dir() / "config").string().c_str()};
};

TEST_F(StartLights, TheLampsLightInTurnAndGoOut)
{
    MemoryScope scope;
    struct Case {
        const char* when;
        const char* light; // the flag the race gives, none after the start
        Lamp lamps[3];
    } cases[] = {
        {"the countdown's first four seconds", "Light1", {Lamp::Red, Lamp::Off, Lamp::Off}},
        {"its last two", "Light2", {Lamp::Red, Lamp::Red, Lamp::Off}},
        {"the start", "Light3", {Lamp::Green, Lamp::Green, Lamp::Green}},
        {"the race under way", nullptr, {Lamp::None, Lamp::None, Lamp::None}},
    };
    for (const Case& c : cases) {
        const std::string shot = (dir() / (std::string(c.light ? c.light : "none") + ".tga")).string();
        const std::string events = shot + ".txt";
        std::ofstream(events) << "set ActivateHUD 1\n"
                              << (c.light ? std::string("set ") + c.light + " 1\n" : std::string()) << "wait 0.3\n";
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game(), "Ingame", shot, "--events", events}, shot + ".out"), 0)
            << c.when;
        const TgaPicture picture(readBytes(shot));
        ASSERT_NE(picture.image(), nullptr) << c.when;
        for (uint32_t lamp = 0; lamp < 3; ++lamp) {
            float x = 0.0f, y = 0.0f;
            fe_SampleStartLampCentre(lamp, &x, &y);
            const ImagePixel p = picture.pixel(uint32_t(x), uint32_t(y));
            EXPECT_EQ(name(seen(p)), name(c.lamps[lamp]))
                << c.when << ", lamp " << lamp + 1 << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        }
    }
}

} // namespace
