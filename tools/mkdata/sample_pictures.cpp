#include "mkdata/sample_pictures.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "physics/car.h"
#include "platform_media/video.h"
#include "platform_media/video_software.h"
#include "race/gfx_content.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/worlds.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/frame_draw_hooks.h"
#include "shell/track_table.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The display the pictures are drawn on; each picture is drawn this many
// times its size in each direction and averaged down.
constexpr uint32_t kPictureDisplayWidth = 640, kPictureDisplayHeight = 480;
constexpr uint32_t kCarPictureScale = 3, kTrackPictureScale = 3;
// The sky behind the models.
constexpr uint8_t kPictureSky[3] = {150, 176, 206};

// The start straight runs along z at x = 40 (scene/sample_oval.h); a car
// stands on it half way along, its wheels' mounts 0.25 m (the tyres'
// radius) above the road.
constexpr float kPictureCarX = 40.0f, kPictureCarY = 0.25f, kPictureCarZ = 0.0f;

struct PictureView {
    GE_VECTOR eye;
    GE_VECTOR target;
    float fov; // degrees
    float farPlane;
};

// The car from ahead and to its left, a little above its roof.
constexpr PictureView kCarPictureView{
    {kPictureCarX - 5.8f, 1.5f, kPictureCarZ + 6.2f}, {kPictureCarX, 0.4f, kPictureCarZ - 0.3f}, 38.0f, 300.0f};
// The whole oval (212 m along z, 104 m across) from above its inner side,
// its length across the picture.
constexpr PictureView kTrackPictureView{{-150.0f, 150.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 55.0f, 1000.0f};

// What the drawing needs up, taken down again in the reverse order
// whatever failed; the working folder goes back to the caller's.
class PictureStage {
public:
    ~PictureStage()
    {
        if (m_camera)
            ge_CameraDelete(m_camera);
        if (m_engine) {
            gd_SetSceneHooks(GD_SCENE_HOOKS{});
            ge_Exit();
        }
        if (m_renderer)
            drender_Exit();
        // The caller's video system (a test's, say) comes back as it was.
        if (m_video)
            video_Install(std::move(m_callersVideo));
        if (!m_previousFolder.empty()) {
            std::error_code ignored;
            fs::current_path(m_previousFolder, ignored);
        }
    }

    bool open(const std::string& folder)
    {
        if (drender_IsInitiated() || ge_IsInitiated()) {
            LOG_ERROR("The sample pictures are drawn with the display and the scene engine down");
            return false;
        }
        std::error_code error;
        m_previousFolder = fs::current_path(error);
        if (!error)
            fs::current_path(folder, error);
        if (error) {
            LOG_ERROR("Couldn't work in the game folder ", folder.c_str());
            m_previousFolder.clear();
            return false;
        }
        m_callersVideo = video_Uninstall();
        video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &m_presenter));
        m_video = true;
        m_renderer = drender_Init(nullptr, 0) == 1;
        if (!m_renderer || drender_InitDisplayMode(kPictureDisplayWidth, kPictureDisplayHeight,
                                                   DRENDER_32BIT | DRENDER_ZBUFFER | DRENDER_ONE_BACKBUFFER) != 1) {
            LOG_ERROR("No 32-bit display to draw the sample pictures on");
            return false;
        }
        m_engine = ge_Init() == 1;
        if (!m_engine || !ge_CameraCreate(&m_camera) || !m_camera) {
            LOG_ERROR("The scene engine did not start for the sample pictures");
            return false;
        }
        gd_SetSceneHooks(ge_FrameDrawHooks());
        gd_SetTextureFilter(3);
        ge_CameraSetCurrent(m_camera);
        return true;
    }

    // Draws the current world from the view into a picture of the size,
    // each pixel the average of scale x scale drawn ones.
    bool draw(const PictureView& view, uint32_t width, uint32_t height, uint32_t scale, std::vector<uint8_t>* tga)
    {
        const uint32_t drawnWidth = width * scale, drawnHeight = height * scale;
        ge_CameraSetFOV(m_camera, view.fov);
        ge_CameraSetNear(m_camera, 0.5f);
        ge_CameraSetFar(m_camera, view.farPlane);
        GE_VECTOR direction{view.target.x - view.eye.x, view.target.y - view.eye.y, view.target.z - view.eye.z};
        const float length =
            std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        direction = {direction.x / length, direction.y / length, direction.z / length};
        GE_VECTOR up{0, 1, 0};
        ge_CurrentCameraSetLookAt(&direction, &up, &view.eye);
        ge_ViewportSet(0, 0, int32_t(drawnWidth), int32_t(drawnHeight), 1.0f, 0, 0);
        if (!gd_BeginDraw())
            return false;
        gd_ClearBack(kPictureSky[0], kPictureSky[1], kPictureSky[2], 1);
        const int drawn = gd_Draw3D();
        gd_SetTexture(0, nullptr);
        if (gd_EndDraw() != 1 || drawn != 1) {
            LOG_ERROR("The renderer did not draw a sample picture");
            return false;
        }
        DRENDER_SCREEN shown{};
        if (!drender_LockBackBuffer(&shown))
            return false;
        const bool fits = shown.bitDepth == 32 && shown.width >= drawnWidth && shown.height >= drawnHeight;
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        for (uint32_t y = 0; fits && y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t sum[3] = {};
                for (uint32_t dy = 0; dy < scale; ++dy) {
                    const uint8_t* row = static_cast<const uint8_t*>(shown.pixels) +
                                         ptrdiff_t(y * scale + dy) * shown.pitch + size_t(x) * scale * 4;
                    for (uint32_t dx = 0; dx < scale; ++dx)
                        for (uint32_t c = 0; c < 3; ++c)
                            sum[c] += row[dx * 4 + c];
                }
                uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
                const uint32_t count = scale * scale;
                for (uint32_t c = 0; c < 3; ++c)
                    out[c] = uint8_t((sum[c] + count / 2) / count);
                out[3] = 255;
            }
        drender_UnlockBackBuffer();
        if (!fits) {
            LOG_ERROR("The display is too small for a sample picture");
            return false;
        }
        const Image image{IMAGE_FORMAT_BGRA32, width, width * 4, height, pixels.data(), nullptr, 0};
        return tga_EncodeBytes(&image, *tga);
    }

private:
    HeadlessPresenter m_presenter;
    fs::path m_previousFolder;
    std::unique_ptr<VideoSystem> m_callersVideo; // put back as it was when the stage ends
    bool m_video = false, m_renderer = false, m_engine = false;
    uint32_t m_camera = 0;
};

// The dry world of a track entry, as the race names it.
std::string worldFile(const TrackEntry& entry)
{
    char name[160];
    std::snprintf(name, sizeof name, "Data\\Objects\\Track%02u_%s%02u.PDW", track_LocationIndex(entry) & 0xF,
                  track_VariantName(track_VariantIndex(entry)), 1u);
    return name;
}

class LoadedWorld {
public:
    ~LoadedWorld()
    {
        if (handle)
            ge_WorldDelete(handle);
    }
    bool load(const std::string& file)
    {
        if (!pi_LoadWorld(file.c_str(), 1, &handle) || !handle) {
            LOG_ERROR("The world ", file.c_str(), " did not load for its picture");
            return false;
        }
        ge_WorldSetCurrent(handle);
        return true;
    }
    uint32_t handle = 0;
};

// The car as the race loads it, standing on the start straight with its
// wheels on their mounts.
bool drawCar(PictureStage& stage, uint32_t world, uint32_t car, std::vector<uint8_t>* tga)
{
    GFX_CAR* model = nullptr;
    bool ok = gfx_CarLoadPlatform(&model, car, 0, 0, 0) == 1 && gfx_CarPutInWorld(&world, &model) == 1;
    uint32_t body = 0;
    ok = ok && gfx_CarGetObject(&model, 0, &body) == 1;
    if (ok) {
        ge_ObjectSetPosition(body, kPictureCarX, kPictureCarY, kPictureCarZ);
        const CarDataRecord& entry = race_Setup().CarData[car];
        // The body's first four children are its wheels, as the physics takes them.
        uint32_t wheel = 0;
        if (!ge_ObjectGetFirstChild(&wheel, body))
            wheel = 0;
        for (uint32_t i = 0; i < PHY_WHEELS && wheel; ++i) {
            const PhyWord* mount = &entry.word[CARDATA_MOUNTS + i * 3];
            ge_ObjectSetPosition(wheel, mount[0].f, mount[1].f, mount[2].f);
            uint32_t next = 0;
            wheel = ge_ObjectGetNextSibling(&next, wheel) ? next : 0;
        }
        ok = stage.draw(kCarPictureView, SAMPLE_CAR_PICTURE_WIDTH, SAMPLE_CAR_PICTURE_HEIGHT, kCarPictureScale, tga);
        gfx_CarRemoveFromWorld(&world, &model);
    } else {
        LOG_ERROR("A car did not load for its picture: ", std::to_string(car + 1).c_str());
    }
    content_CarFreeKeepTextures(&model);
    return ok;
}

} // namespace

bool sample_DrawMenuPictures(const std::string& folder, const std::vector<uint8_t>& carTable,
                                 const std::vector<uint8_t>& trackTable, std::vector<PackageMember>* pictures)
{
    if (!pictures) {
        LOG_NULL_ARG();
        return false;
    }
    uint32_t carCount = 0, trackCount = 0;
    std::unique_ptr<CarDataRecord, void (*)(CarDataRecord*)> cars(
        cardata_ReadTable(carTable.data(), carTable.size(), &carCount), [](CarDataRecord* p) { mem_Free(p); });
    std::unique_ptr<TrackEntry, void (*)(TrackEntry*)> tracks(
        track_ReadTable(trackTable.data(), trackTable.size(), &trackCount), [](TrackEntry* p) { mem_Free(p); });
    if (!cars || !tracks || carCount < SAMPLE_CAR_PICTURES || trackCount == 0) {
        LOG_ERROR("The sample pictures need the car and track tables");
        return false;
    }
    PictureStage stage;
    if (!stage.open(folder))
        return false;
    // Tracks that share a world share its picture.
    std::map<std::string, std::vector<uint8_t>> drawnWorlds;
    for (uint32_t i = 0; i < trackCount; ++i) {
        const std::string file = worldFile(tracks.get()[i]);
        auto drawn = drawnWorlds.find(file);
        if (drawn == drawnWorlds.end()) {
            LoadedWorld world;
            std::vector<uint8_t> tga;
            if (!world.load(file) || !stage.draw(kTrackPictureView, SAMPLE_TRACK_PICTURE_WIDTH,
                                                 SAMPLE_TRACK_PICTURE_HEIGHT, kTrackPictureScale, &tga))
                return false;
            drawn = drawnWorlds.emplace(file, std::move(tga)).first;
        }
        pictures->push_back({"Data\\Menu\\TrackInfo" + std::to_string(i + 1) + ".tga", drawn->second});
    }
    // The cars stand on the first track; cars that load the same models
    // share their picture.
    LoadedWorld world;
    if (!world.load(worldFile(tracks.get()[0])))
        return false;
    const CarDataRecord* previousCars = race_Setup().CarData;
    const uint32_t previousCount = race_Setup().CarDataCount;
    race_SetCarData(cars.get(), carCount);
    std::map<uint64_t, std::vector<uint8_t>> drawnLooks;
    bool ok = true;
    for (uint32_t car = 0; ok && car < SAMPLE_CAR_PICTURES; ++car) {
        const uint64_t look = content_CarLookKey(car);
        auto drawn = drawnLooks.find(look);
        if (drawn == drawnLooks.end()) {
            std::vector<uint8_t> tga;
            ok = drawCar(stage, world.handle, car, &tga);
            drawn = drawnLooks.emplace(look, std::move(tga)).first;
        }
        pictures->push_back({"Data\\Menu\\CarInfo" + std::to_string(car + 1) + ".tga", drawn->second});
    }
    race_SetCarData(previousCars, previousCount);
    return ok;
}
