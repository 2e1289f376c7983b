// The podium frame: two champagne sprays on the scene's bottles, running
// from the first second of the scene to the fourteenth and fading as they go.
#include "effects/podium.h"
#include "effects_fixture.h"
#include "foundation/package_handler.h"
#include "renderer/frame_present.h"
#include "renderer/geodraw.h"
#include "renderer/tga_sample.h"
#include "scene_draw/gfx_scene.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "shell/system_screen.h"
#include "support/game_folder.h"

#include <filesystem>

namespace {

// One podium frame as the podium's activity makes it: the step, the show of
// the frame drawn before, the next frame drawn.
uint32_t podiumFrame()
{
    const bool stepped = podium_Step();
    frame_Present(FRAME_PRESENT_PACED);
    return stepped && podium_Draw() ? 1u : 0u;
}

class Podium : public EffectsTest {
protected:
    GameFolder folder;
    SCENE* scene = nullptr;

    void SetUp() override
    {
        EffectsTest::SetUp();
        std::vector<uint8_t> drop;
        ASSERT_TRUE(tga_SampleChampagne(drop));
        std::filesystem::create_directories("Data");
        ASSERT_TRUE(package_Write("Data/Main.dta", {{"data\\fx\\champagne.tga", drop}}, 0));
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data/Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
        gd_Init();
        sys_SetScreenSize(640, 480);
        // Two bottles 10 units ahead of the camera and a third that carries
        // nothing, between other objects.
        SceneDesc d;
        d.length = 20.0f;
        for (uint32_t number : {5u, GFX_CHAMPAGNE_OBJECT, 6u, GFX_CHAMPAGNE_OBJECT, GFX_CHAMPAGNE_OBJECT}) {
            SceneObjectDesc o;
            o.number = number;
            SceneKeyDesc at;
            at.channels[0] = float(d.objects.size()) - 2.0f;
            at.channels[2] = 10.0f;
            o.motion.keys.push_back(at);
            d.objects.push_back(o);
        }
        file = scene_Write(d);
        scene = scene_Open(file.data(), file.size());
        ASSERT_NE(scene, nullptr);
    }

    void TearDown() override
    {
        gfx_ChampagneExit();
        gfx_TrackSceneSet(nullptr);
        if (scene)
            scene_Close(scene);
        sys_SetScreenSize(0, 0);
        gd_Exit();
        delete main_PakHandler;
        main_PakHandler = nullptr;
        EffectsTest::TearDown();
    }

    // The drops drawn in a podium frame at scene time t.
    uint32_t DropsAt(float t)
    {
        scene_SetTime(scene, t);
        BeginFrame();
        EXPECT_EQ(podiumFrame(), 1u);
        return ParticleQuads();
    }

    std::vector<uint8_t> file;
};

TEST_F(Podium, TheSpraysRunFromTheFirstSecondAndFade)
{
    ASSERT_TRUE(gfx_ChampagneInit());
    gfx_TrackSceneSet(scene);
    EXPECT_EQ(DropsAt(0.5f), 0u) << "the bottles are still closed";
    EXPECT_EQ(DropsAt(0.6f), 0u);
    uint32_t drops = 0;
    for (float t = 2.0f; t < 3.0f; t += 0.05f)
        drops = DropsAt(t);
    EXPECT_GE(drops, 20u) << "a drop a frame from each bottle";
    // Size and colour follow the podium's scales: at 7 s the spray is half way.
    DropsAt(7.0f);
    float w = 0, h = 0, a = 0, r = 0, g = 0, b = 0;
    podium_ChampagneSize(&w, &h, 0.5f, 0);
    EXPECT_FLOAT_EQ(w, (0.5f * 0.8f + 0.4f) * 0.2f * 0.5f);
    EXPECT_EQ(w, h);
    struct Case {
        float t, alpha;
    };
    for (const Case& c : {Case{0.05f, 0.5f * 0.7f}, Case{0.3f, 0.7f}, Case{0.75f, 0.5f * 0.7f}}) {
        podium_ChampagneColour(&a, &r, &g, &b, c.t, 0);
        EXPECT_NEAR(a, c.alpha, 1e-6f) << c.t;
        EXPECT_EQ(b, 0.96f);
    }
    EXPECT_EQ(DropsAt(15.0f), 0u) << "run dry: nothing moves or draws";
    podium_ChampagneColour(&a, &r, &g, &b, 0.3f, 0);
    EXPECT_EQ(a, 0.0f);
}

TEST_F(Podium, TheFrameIsClearedInThePodiumColourAndTheChampagneNeedsTheEngine)
{
    gfx_SetColourWords(10.9f, 200.5f, 99.0f);
    recorder.Clear();
    EXPECT_EQ(podiumFrame(), 1u) << "no scene: only the cleared frame";
    EXPECT_EQ(recorder.Matching("Flip").size(), 1u);
    EXPECT_EQ(recorder.Matching("BeginScene").size(), 1u);
    DRENDER_SCREEN s;
    ASSERT_EQ(drender_LockBackBuffer(&s), 1);
    const uint16_t pixel = static_cast<const uint16_t*>(s.pixels)[0];
    drender_UnlockBackBuffer();
    EXPECT_EQ(pixel, uint16_t(((10 >> 3) << 11) | ((200 >> 2) << 5) | (99 >> 3)));
    pfx_Exit();
    EXPECT_FALSE(gfx_ChampagneInit());
}

} // namespace
