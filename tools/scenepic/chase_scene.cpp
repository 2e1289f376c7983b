/*
 * Brings the game's video, renderer, data package and scene engine up headless, fills one world
 * with a track, cars and a camera, then draws and saves single frames of it. Opening goes in order
 * of dependence and notes in one shared state which stages came up; closing reads that state and
 * undoes them in reverse. A caller opens, draws, saves and then closes, also after an opening that
 * failed part way.
 */
#include "tool_support.h"
#include "scene_draw/engine_start.h"
#include "scenepic/chase_scene.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/package_handler.h"
#include "platform_media/video_software.h"
#include "race/gfx_content.h"
#include "renderer/drender.h"
#include "renderer/frame_present.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/image.h"
#include "renderer/snapshot.h"
#include "renderer/tga.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/worlds.h"
#include "scene_draw/frame.h"
#include "scene_draw/frame_draw_hooks.h"
#include "scene_draw/textures.h"
#include "shell/main_package.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kCars = 19;
constexpr float kRowGap = 8.0f;     // m between rows
constexpr float kAbreast = 2.5f;    // m from the straight's centre line
constexpr float kFrontRowZ = 30.0f; // m along the start straight
constexpr float kStraightX = 40.0f; // m, the straight's centre line
constexpr float kBehind = 6.0f;     // m behind the last row
constexpr float kAbove = 2.5f;      // m above it
constexpr float kPitch = 10.0f;     // degrees down
constexpr float kPi = 3.14159265358979f;

// The video system keeps a pointer to the presenter, so this must outlive it. Each flag is set
// only once its stage has come up.
struct ChaseState {
    HeadlessPresenter presenter;
    UGP007_PakFileHandler* package = nullptr;
    bool video = false, renderer = false, engine = false;
};

// Null while closed; otherwise owned here until chase_Close deletes it.
ChaseState* g_chase = nullptr;

// The result is false every time, so a caller can report and give up in one return.
bool fail(const char* what)
{
    std::fprintf(stderr, "scene: %s\n", what);
    return false;
}

bool loadScene()
{
    gd_SetTextureFilter(3);
    uint32_t world = 0;
    if (!pi_LoadWorld("Data\\Objects\\Track01_Short01.PDW", 1, &world) || !world)
        return fail("the sample track did not load");
    ge_WorldSetCurrent(world);
    for (uint32_t i = 0; i < kCars; ++i) {
        uint32_t car = 0;
        if (!pi_LoadObject("Data\\Objects\\Car01A.PDO", &car) || !car)
            return fail("a sample car did not load");
        // Whole division pairs the cars: 0 and 1 share row 0 at z 30, and car 18 stands alone in
        // row 9 at x 37.5, z -42.
        const uint32_t row = i / 2;
        const float side = i % 2 ? kAbreast : -kAbreast;
        ge_ObjectSetPosition(car, kStraightX + side, 0, kFrontRowZ - kRowGap * float(row));
        ge_ObjectPutInWorld(car, world);
    }
    if (!ge_HorizonTextureLoad("Data\\Location\\Ashvale\\Short\\Horizon01.tga", 1.0f) ||
        !ge_SkyTextureLoad("Data\\Fx\\Sky01_0_B.tga", 0, 1.0f) ||
        !ge_SkyTextureLoad("Data\\Fx\\Sky01_0_A.tga", 1, 1.0f))
        return fail("the horizon or sky pictures did not load");
    // The sky the race shows in dry weather.
    ge_SetSkyEnable(1);
    content_SkyColoursSet(0);

    uint32_t camera = 0;
    if (!ge_CameraCreate(&camera))
        return fail("no camera");
    ge_CameraSetCurrent(camera);
    ge_CameraSetFOV(camera, 75);
    ge_CameraSetNear(camera, 0.5f);
    ge_CameraSetFar(camera, 300);
    // Row 9 lies at 30 - 8 * 9 = -42, which puts the camera at z -48, looking towards +z.
    const float lastRow = kFrontRowZ - kRowGap * float((kCars - 1) / 2);
    const float pitch = kPitch * kPi / 180.0f;
    GE_VECTOR direction{0, -std::sin(pitch), std::cos(pitch)}, up{0, 1, 0};
    const GE_VECTOR position{kStraightX, kAbove, lastRow - kBehind};
    ge_CurrentCameraSetLookAt(&direction, &up, &position);
    ge_ViewportSet(0, 0, kWidth, kHeight, 1.0f, 0, 0);
    return true;
}

} // namespace

bool chase_Open(const std::string& gameFolder, uint32_t depth)
{
    // Opening twice starts afresh; otherwise the earlier state would be overwritten and lost.
    chase_Close();
    std::error_code error;
    fs::current_path(gameFolder, error);
    if (error)
        return fail("no game folder");
    log_SetOutput(tool_LogToStderr);
    g_chase = new ChaseState();
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &g_chase->presenter));
    g_chase->video = true;
    // Any depth other than 16 gives the 32-bit mode.
    if (drender_Init(nullptr, 0) != 1 || drender_InitDisplayMode(kWidth, kHeight,
                                                                 (depth == 16 ? DRENDER_16BIT : DRENDER_32BIT) |
                                                                     DRENDER_ZBUFFER | DRENDER_ONE_BACKBUFFER) != 1)
        return fail("no 640 x 480 display mode of that depth");
    g_chase->renderer = true;
    // Stored before Init, so that chase_Close deletes it even when Init fails.
    g_chase->package = new UGP007_PakFileHandler();
    if (g_chase->package->Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK)
        return fail("no data package");
    main_PakHandler = g_chase->package;
    if (!ge_Init())
        return fail("the scene engine did not start");
    g_chase->engine = true;
    gd_SetSceneHooks(ge_FrameDrawHooks());
    return loadScene();
}

void chase_Close()
{
    if (!g_chase)
        return;
    // The hooks go first, while the engine they belong to is still up.
    gd_SetSceneHooks(GD_SCENE_HOOKS{});
    if (g_chase->engine)
        ge_Exit();
    // Cleared before the delete, so the global never points at a freed package.
    main_PakHandler = nullptr;
    delete g_chase->package;
    if (g_chase->renderer)
        drender_Exit();
    if (g_chase->video)
        video_Install(nullptr);
    delete g_chase;
    g_chase = nullptr;
}

bool chase_DrawFrame()
{
    if (!gd_BeginDraw())
        return false;
    gd_ClearBack(0, 0, 0, 1);
    // Kept rather than returned at once: gd_EndDraw must follow a successful gd_BeginDraw even
    // when the 3D pass fails.
    const int drawn = gd_Draw3D();
    gd_SetTexture(0, nullptr);
    return gd_EndDraw() == 1 && drawn == 1;
}

bool chase_SaveSnapshot(const std::string& path)
{
    // A taken name would move the snapshot's number on: the picture replaces it.
    std::error_code error;
    // With the error code passed, a missing file neither throws nor stops the save.
    fs::remove(path, error);
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    snapshot_SetImprint(0);
    // The order matters: the frame is presented first, and the snapshot is taken only if that
    // succeeded.
    if (frame_Present(FRAME_PRESENT_UNPACED) != 1 || !snapshot_Take(name.data()))
        return fail("the snapshot was not written");
    return true;
}

bool chase_SaveTga(const std::string& path)
{
    std::string why;
    // On success fail is not reached; otherwise it prints the reason and makes the result false.
    return tool_SaveBackBufferTga(path, false, &why) || fail(why.c_str());
}
