/*
 * Loads, hands out and frees the drawable content of a race: car models with their wheels, cockpit
 * and damage shapes, numbered objects, and the track with its maps, sky, views and scene. Track
 * content sits in one shared record, so one track is loaded at a time and a new load first frees
 * the old. The collision map must come before the camera views, which are built on it, and the
 * world before the scene, whose objects are put into it. Without a collision map or a world an
 * ordinary track load fails; the other parts may be missing. Cars are separate blocks that the
 * caller holds by handle.
 */
#include "race/gfx_content.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "physics/track_zones.h"
#include "physics/trackside_objects.h"
#include "race/camera_ground.h"
#include "race/camera_views.h"
#include "race/game_glue.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/scene_anim.h"
#include "scene/world_collision.h"
#include "scene/worlds.h"
#include "scene_draw/gfx_scene.h"
#include "scene_draw/textures.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/track_table.h"

#include <cstdio>
#include <cstring>

namespace {

const char kNoVertices[] = "Couldn't extract the car vertices from the cardata.";
const char kCountsDiffer[] = "Number of points in carmodel and demolished carmodel is NOT the same.";
const char kWheelTextures[] = "textures";
const char kWheelSurface[] = "tarmac";
const float kWheelSwitch[3] = {0.0f, 15.0f, 30.0f}; // m, per wheel level
const uint32_t kSpecialFirst = 941, kSpecialLast = 946;
const uint32_t kSkySeed = 1;

// What the loaded track owns, kept so that gfx_TrackFreePlatform can undo a load that stopped half
// way: a zero handle, null pointer or false flag means that part is not there. lastSky, skyRandom
// and lastObjectSpecial outlive a track and are reset by content_Init and content_Exit.
struct ContentState {
    bool lastObjectSpecial = false;
    uint32_t world = 0;
    WCOL_MAP* map = nullptr;
    CAM_LIGHT* light = nullptr;
    uint32_t lightCount = 0;
    void* cameraImage = nullptr;
    SCENE* scene = nullptr;
    void* sceneImage = nullptr;
    bool props = false, zones = false, views = false, sky = false;
    int32_t lastSky = -1; // set of the previous race, -1 before the first
    uint32_t skyRandom = kSkySeed;
};

ContentState g_gfxContent;
GfxSceneSoundHooks g_sceneSound; // installed by the program, outside the race's state

// The sky's own draw, so that a track load never moves the physics' sequence.
uint32_t skyRand()
{
    // From seed 1 the word becomes 1103527590 and the draw 16838, which loadSky turns into set 3
    // of 5 for condition 0 or set 2 of 3 for condition 1.
    g_gfxContent.skyRandom = g_gfxContent.skyRandom * 1103515245u + 12345u;
    return (g_gfxContent.skyRandom >> 16) & 0x7FFF;
}

// Takes the pointer by reference and clears it, so a second free of the same field does nothing.
template <typename T>
void freeTyped(T*& block)
{
    if (block)
        mem_Free(block);
    block = nullptr;
}

const CarDataRecord* carEntry(uint32_t carIndex)
{
    if (!RaceSetup.CarData || carIndex >= RaceSetup.CarDataCount) {
        LOG_ERROR("Car index not in the car table");
        return nullptr;
    }
    return &RaceSetup.CarData[carIndex];
}

// The tyre number of a variant, from inside the 1608-byte entry only.
bool tyreNumber(const CarDataRecord& entry, uint32_t variant, uint32_t* tyre)
{
    // Widened to 64 bits before the sum, so a huge variant cannot wrap round to a small offset and
    // pass the check. The check adds 4 because a whole word is read there.
    const uint64_t at = (uint64_t(variant) + 16) * GFX_CAR_TYRE_STRIDE;
    if (at + 4 > GFX_CAR_ENTRY_BYTES) {
        LOG_ERROR("Tyre number of the car variant lies outside the car entry");
        return false;
    }
    *tyre = entry.word[at / 4].u;
    return true;
}

// Fails only when model 1's cockpit cannot be loaded either; a car whose own cockpit file is
// missing still gets one. The handle is stored in the car only once a load has succeeded.
bool loadCockpit(GFX_CAR* car, uint32_t model)
{
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Objects\\inside%02u.PDO", model);
    uint32_t cockpit = 0;
    if (!pi_LoadObject(name, &cockpit) || !cockpit) {
        LOG_WARNING("Cockpit couldn't be loaded, taking model 1's : ", name);
        if (cockpit)
            ge_ObjectDelete(cockpit);
        if (!pi_LoadObject("Data\\Objects\\inside01.PDO", &cockpit) || !cockpit) {
            if (cockpit)
                ge_ObjectDelete(cockpit);
            LOG_TRACE();
            return false;
        }
    }
    car->cockpit = cockpit;
    car->hasCockpit = 1;
    // The flag is set on the cockpit and on its first child; further children are left as they
    // are.
    ge_ObjectSetFlag32(cockpit);
    uint32_t child = 0;
    if (ge_ObjectGetFirstChild(&child, cockpit) && child)
        ge_ObjectSetFlag32(child);
    return true;
}

// The damage and corner members of one level of the body.
bool loadLevel(UGP007_PakFileHandler& package, GFX_CAR* car, uint32_t model, uint32_t level)
{
    char member[64];
    std::snprintf(member, sizeof member, "vertices\\Car%02u_%u_vertex.bin", model, level);
    uint32_t size = 0;
    void* data = package.LoadFile(member, &size);
    if (!data) {
        LOG_ERROR(kNoVertices);
        return false;
    }
    GE_VECTOR* vertices = nullptr;
    uint32_t count = 0;
    // The vertex count comes from the loaded body, so the body must be in place before its levels.
    // It is also what the damage member's size is checked against.
    if (!ge_ObjectGetLODVertices(&vertices, &count, car->body, level) || !vertices || !count) {
        package.FreeBuffer(data);
        LOG_ERROR(kNoVertices);
        return false;
    }
    car->damaged[level] = content_CarDamageRead(data, size, count);
    package.FreeBuffer(data);
    if (!car->damaged[level]) {
        LOG_TRACE();
        return false;
    }
    // A copy of the body's vertices as loaded, in the same order and layout as the damaged set, so
    // that index i means the same vertex in both.
    car->undamaged[level] = static_cast<float*>(mem_Alloc(nullptr, count * GFX_CAR_VERTEX_BYTES, 1));
    if (!car->undamaged[level]) {
        LOG_ERROR("Couldn't allocate memory for original car vertice data!");
        return false;
    }
    // Set only once both buffers exist. A level that failed earlier keeps count 0, and loops
    // bounded by the count then leave its buffers alone.
    car->vertexCount[level] = count;
    for (uint32_t i = 0; i < count; ++i) {
        car->undamaged[level][i * 3] = vertices[i].x;
        car->undamaged[level][i * 3 + 1] = vertices[i].y;
        car->undamaged[level][i * 3 + 2] = vertices[i].z;
    }
    std::snprintf(member, sizeof member, "vertices\\Car%02u_%u_uv.bin", model, level);
    data = package.LoadFile(member, &size);
    if (!data) {
        LOG_ERROR("Couldn't extract the uv vertices from the cardata.");
        return false;
    }
    // Corner data that the engine refuses is only noted and the level still counts as loaded,
    // whereas a missing uv member fails the whole car.
    if (!ge_ObjectSetLODCornerData(car->body, level, data, size))
        LOG_NOTE("Don't care about this error, it will work anyway");
    package.FreeBuffer(data);
    return true;
}

// One wheel object of a level with its textures; 0 with the failure reported.
uint32_t loadWheel(UGP007_PakFileHandler& package, const char* name)
{
    uint32_t wheel = 0;
    if (!ge_ObjectCreateLoad(&package, &wheel, name)) {
        LOG_ERROR("Error loading object : ", name);
        return 0;
    }
    // Until it is attached to a body nothing else owns the wheel, so a texture failure has to
    // delete it here.
    if (!ge_ObjectCreateTexturesAndInit(&package, wheel, kWheelTextures)) {
        LOG_ERROR("Error loading textures for object : ", name);
        ge_ObjectDelete(wheel);
        return 0;
    }
    ge_ObjectMarkTrianglesByColour(wheel);
    return wheel;
}

bool loadWheels(GFX_CAR* car, uint32_t tyre)
{
    char name[64];
    // Tyre 5 gives the package "tarmac_t0005.pdo", with the members "tarmac_t0005_0.xo" to
    // "tarmac_t0005_2.xo" for the three levels.
    std::snprintf(name, sizeof name, "Data\\Objects\\%s_t0%03u.pdo", kWheelSurface, tyre);
    UGP007_PakFileHandler package;
    if (!main_PakInit(&package, name)) {
        LOG_TRACE();
        return false;
    }
    // Level 0 must run first: it attaches the wheels to the body and fills car->wheels, to which
    // levels 1 and 2 are then added with the distances 15 and 30. Each wheel position loads its
    // own object at each level.
    for (uint32_t level = 0; level < 3; ++level) {
        std::snprintf(name, sizeof name, "%s_t0%03u_%u.xo", kWheelSurface, tyre, level);
        for (uint32_t i = 0; i < GFX_CAR_WHEELS; ++i) {
            uint32_t wheel = loadWheel(package, name);
            if (!wheel)
                return false;
            const uint32_t placed = level == 0 ? ge_ObjectAttachChild(car->body, wheel)
                                               : ge_ObjectAddLODObject(car->wheels[i], wheel, kWheelSwitch[level]);
            // A wheel that was placed goes with the body when that is deleted; one that was not
            // placed is still owned here.
            if (!placed) {
                if (wheel)
                    ge_ObjectDelete(wheel);
                LOG_TRACE();
                return false;
            }
            if (level == 0)
                car->wheels[i] = wheel;
        }
    }
    return true;
}

GFX_CAR* carOf(GFX_CAR** handle)
{
    if (!handle || !*handle) {
        LOG_NULL_ARG();
        return nullptr;
    }
    return *handle;
}

bool trackFolder(const TrackEntry& entry, char* folder, size_t size)
{
    const char* location = track_LocationName(track_LocationIndex(entry));
    const char* variant = track_VariantName(track_VariantIndex(entry));
    if (!location || !variant) {
        LOG_ERROR("Track location or variant has no name");
        return false;
    }
    std::snprintf(folder, size, "Data\\Location\\%s\\%s\\", location, variant);
    return true;
}

// The files count conditions from 1, so condition 0 reads "Track01.Light". A missing or empty file
// leaves the light map null with a warning, and the track load goes on.
void loadLightMap(const char* folder, uint32_t condition)
{
    char name[160];
    std::snprintf(name, sizeof name, "%sTrack%02u.Light", folder, condition + 1);
    uint32_t size = 0;
    void* data = file_Exists(name, &size, 0) ? file_Load(name, &size) : nullptr;
    if (data) {
        g_gfxContent.light = content_LightMapRead(data, size, &g_gfxContent.lightCount);
        file_Free(data);
    }
    if (!g_gfxContent.light)
        LOG_WARNING("Lightmap '", name, "' couldn't be loaded");
}

bool loadCollisionMap(const char* folder)
{
    char name[160];
    std::snprintf(name, sizeof name, "%sTrack.WC", folder);
    uint32_t size = 0;
    void* data = file_Load(name, &size);
    if (!data) {
        LOG_TRACE();
        return false;
    }
    // The file buffer is needed only during the init and is freed whether or not a map came out of
    // it.
    g_gfxContent.map = wcol_MapInit(data, size);
    file_Free(data);
    if (!g_gfxContent.map) {
        LOG_TRACE();
        return false;
    }
    return true;
}

void loadSky(const char* folder, uint32_t condition)
{
    char name[160];
    std::snprintf(name, sizeof name, "%sHorizon%02u.tga", folder, condition + 1);
    ge_HorizonTextureLoad(name, 1.0f);
    const char* sky = condition ? "Sky02" : "Sky01";
    const uint32_t sets = condition ? 3 : 5;
    // A network race shows set 0, the same on every machine.
    int32_t set = 0;
    // A network race skips the draw altogether, so it does not move the sky's sequence either.
    if (!(RaceSetup.State & STATE_NETWORK)) {
        set = int32_t(skyRand() % sets);
        // Draws again while the set equals the previous race's, at most GFX_SKY_DRAWS times. The
        // limit ends the loop even on an unlucky run, so a repeat remains possible.
        for (uint32_t i = 0; i < GFX_SKY_DRAWS && set == g_gfxContent.lastSky; ++i)
            set = int32_t(skyRand() % sets);
    }
    g_gfxContent.lastSky = set;
    // Condition 0 with set 3 loads "Sky01_3_B.tga" as layer 0 and "Sky01_3_A.tga" as layer 1.
    std::snprintf(name, sizeof name, "Data\\Fx\\%s_%01d_B.tga", sky, set);
    ge_SkyTextureLoad(name, 0, 1.0f);
    std::snprintf(name, sizeof name, "Data\\Fx\\%s_%01d_A.tga", sky, set);
    ge_SkyTextureLoad(name, 1, 1.0f);
    // Tells gfx_TrackFreePlatform to free the horizon and both sky layers.
    g_gfxContent.sky = true;
    ge_SetSkyEnable(1);
    content_SkyColoursSet(condition);
}

void loadCameraViews(const char* folder)
{
    char name[160];
    std::snprintf(name, sizeof name, "%sTrack.cam", folder);
    uint32_t size = 0;
    void* image = file_Exists(name, &size, 0) ? file_Load(name, &size) : nullptr;
    // A valid file is the header plus a whole number of view records. The header test comes first,
    // since the unsigned subtraction would wrap for a shorter file.
    if (image && (size < CAM_VIEWS_HEADER_SIZE || (size - CAM_VIEWS_HEADER_SIZE) % CAM_VIEW_SIZE != 0)) {
        LOG_WARNING("Wrong size of '", name, "'");
        file_Free(image);
        image = nullptr;
    }
    game_LoadingBar(0.4f);
    // Without a usable file the track gets evenly spaced views.
    g_gfxContent.views = cam_ViewsInit(g_gfxContent.map, image, image ? size : 0, name) != 0;
    // The image is kept only when views were made from it. Otherwise it is freed, and the null
    // goes on to RaceSetup, so CameraViews cannot point at freed memory.
    if (!g_gfxContent.views || !image) {
        file_Free(image);
        image = nullptr;
    }
    // The content state owns the image; RaceSetup only borrows the pointer until the track is
    // freed.
    g_gfxContent.cameraImage = image;
    RaceSetup.CameraViews = image;
}

// A scene is optional: when none can be loaded the function returns with the state unchanged, and
// the track goes without.
void loadScene(const char* folder, uint32_t world)
{
    char name[160];
    std::snprintf(name, sizeof name, "%sTrack.ZQS", folder);
    GfxSceneFile file;
    if (!content_SceneFileLoad(&file, name, world))
        return;
    g_gfxContent.scene = file.scene;
    g_gfxContent.sceneImage = file.image;
    // The hook is tested in the loop condition, so without a start hook no object is visited. A
    // sound's id is the base plus the object's number, which lets freeScene stop it without any
    // stored list.
    for (uint32_t i = 0; g_sceneSound.start && i < g_gfxContent.scene->objectCount; ++i) {
        const uint32_t object = g_gfxContent.scene->objects[i].handle;
        GE_VECTOR at{};
        if (object && object != SCENE_NO_HANDLE && ge_ObjectGetPosition(object, &at)) {
            const float position[3] = {at.x, at.y, at.z};
            g_sceneSound.start(GFX_SCENE_SOUND_BASE + g_gfxContent.scene->objects[i].number, position);
        }
    }
    gfx_TrackSceneSet(g_gfxContent.scene); // the race clock and the podium play it
}

// The shared scene pointer is withdrawn first, so nobody plays a scene that is being closed. The
// sounds are stopped next, while the object numbers that form their ids can still be read.
void freeScene()
{
    if (g_gfxContent.scene) {
        gfx_TrackSceneSet(nullptr);
        for (uint32_t i = 0; g_sceneSound.stop && i < g_gfxContent.scene->objectCount; ++i)
            g_sceneSound.stop(GFX_SCENE_SOUND_BASE + g_gfxContent.scene->objects[i].number);
    }
    GfxSceneFile file{g_gfxContent.scene, g_gfxContent.sceneImage};
    content_SceneFileFree(&file);
    g_gfxContent.scene = nullptr;
    g_gfxContent.sceneImage = nullptr;
}

// Option bit 0x1 turns on the world draw option and its range. Fog needs option bit 0x2 and also
// the track's own flag for the condition: bit 28 for condition 0, bit 29 for condition 1.
void setFog(const TrackEntry& entry, uint32_t condition)
{
    const uint32_t options = RaceSetup.RaceOptions;
    ge_SetWorldDrawOption(options & 0x1);
    if (options & 0x1)
        ge_SetFogRange(float(entry.fogRange[condition]) * 0.01f);
    ge_SetFogEnable((options & 0x2) && (entry.flags & (1u << (28 + condition))) ? 1 : 0);
    // The table holds hundredths: 8500 becomes 85.0.
    ge_SetFogStart(float(entry.fogStart[condition]) * 0.01f);
    ge_SetFogEnd(float(entry.fogEnd[condition]) * 0.01f);
    const uint32_t colour = entry.fogColour[condition];
    // The colour is packed with red in bits 16 to 23, so 0xC0D0E0 is passed as 192, 208, 224.
    ge_SetFogColour(int32_t((colour >> 16) & 0xFF), int32_t((colour >> 8) & 0xFF), int32_t(colour & 0xFF));
}

// Makes an empty world with plain light and no fog, reading no track files. Only number 0 exists.
// The collision map, light map and views stay null for such a track.
bool loadSpecialTrack(uint32_t* world, uint32_t special)
{
    if (special != 0) {
        LOG_ERROR("Invalid 'special' track specified");
        return false;
    }
    if (!ge_WorldCreate(world)) {
        LOG_TRACE();
        return false;
    }
    ge_WorldSetAmbientColour(*world, 0.5f, 0.5f, 0.5f);
    ge_WorldSetLightColour(*world, 1.0f, 1.0f, 1.0f);
    ge_WorldSetLightDirection(*world, 1.0f, 1.0f, 3.0f);
    ge_SetWorldDrawOption(0);
    ge_SetFogEnable(0);
    ge_WorldSetCurrent(*world);
    g_gfxContent.world = *world;
    return true;
}

} // namespace

// Needs exactly three floats for each vertex of the model, so 400 vertices take 4800 bytes. Any
// other size is refused, because the damaged and undamaged sets are used with a common index. The
// caller owns the returned block.
float* content_CarDamageRead(const void* data, uint32_t size, uint32_t vertexCount)
{
    if (!data || !vertexCount || uint64_t(size) != uint64_t(vertexCount) * GFX_CAR_VERTEX_BYTES) {
        LOG_ERROR(kCountsDiffer);
        return nullptr;
    }
    auto* out = static_cast<float*>(mem_Alloc(nullptr, size, 1));
    if (!out) {
        LOG_ERROR("Couldn't allocate memory for car vertice demolition data!");
        return nullptr;
    }
    ByteReader r(data, size);
    for (uint32_t i = 0; i < vertexCount * 3; ++i)
        out[i] = r.f32le();
    return out;
}

CAM_LIGHT* content_LightMapRead(const void* data, uint32_t size, uint32_t* count)
{
    if (!count) {
        LOG_NULL_ARG();
        return nullptr;
    }
    *count = 0;
    // Whole entries only: bytes left over after the last one are ignored. Null data or less than
    // one entry gives null with a count of 0.
    const uint32_t entries = data ? size / GFX_LIGHT_ENTRY_BYTES : 0;
    if (!entries)
        return nullptr;
    auto* lights = static_cast<CAM_LIGHT*>(mem_Alloc(nullptr, entries * uint32_t(sizeof(CAM_LIGHT)), 4));
    if (!lights)
        return nullptr;
    ByteReader r(data, size);
    for (uint32_t i = 0; i < entries; ++i) {
        for (float& f : lights[i].first)
            f = r.f32le();
        for (float& f : lights[i].second)
            f = r.f32le();
    }
    *count = entries;
    return lights;
}

// The inverse of content_LightMapRead, with the same field order and little-endian floats. Null
// lights give an empty result.
std::vector<uint8_t> content_LightMapWrite(const CAM_LIGHT* lights, uint32_t count)
{
    ByteWriter w;
    for (uint32_t i = 0; lights && i < count; ++i) {
        for (float f : lights[i].first)
            w.f32le(f);
        for (float f : lights[i].second)
            w.f32le(f);
    }
    return w.take();
}

// A missing file returns false without a report, since a scene is optional. On success the record
// owns the scene, the file image and the loaded objects, and content_SceneFileFree releases all
// three.
bool content_SceneFileLoad(GfxSceneFile* out, const char* name, uint32_t world)
{
    if (!out || !name) {
        LOG_NULL_ARG();
        return false;
    }
    *out = GfxSceneFile{};
    uint32_t size = 0;
    if (!file_Exists(name, &size, 0))
        return false;
    out->image = file_Load(name, &size);
    if (!out->image)
        return false;
    out->scene = scene_Open(out->image, size);
    if (!out->scene) {
        LOG_ERROR("Scene init failed. Incompatible scene data?");
        file_Free(out->image);
        out->image = nullptr;
        return false;
    }
    // Walks the scene with its own cursor until number 0. scene_ObjectSetHandle names no object,
    // so it has to be called before the cursor moves on. An object that fails to load is passed
    // over without a handle, and the rest of the scene still loads.
    for (uint32_t number = scene_ObjectFirst(out->scene); number; number = scene_ObjectNext(out->scene)) {
        char object[64];
        std::snprintf(object, sizeof object, "Data\\Objects\\%03u.PDO", number);
        uint32_t handle = 0;
        if (!pi_LoadObject(object, &handle) || !handle) {
            LOG_TRACE();
            continue;
        }
        ge_ObjectPutInWorld(world, handle);
        scene_ObjectSetHandle(out->scene, handle);
    }
    return true;
}

void content_SceneFileFree(GfxSceneFile* file)
{
    if (!file)
        return;
    // The order matters: the handles are read from the scene before it is closed, and the image it
    // was opened on is freed last.
    if (SCENE* scene = file->scene) {
        for (uint32_t i = 0; i < scene->objectCount; ++i) {
            uint32_t object = scene->objects[i].handle;
            if (object && object != SCENE_NO_HANDLE)
                ge_ObjectDelete(object);
        }
        scene_Close(scene);
    }
    file_Free(file->image);
    *file = GfxSceneFile{};
}

// Once the block is allocated, a failure returns 0 but leaves the partly filled car in *handle.
// The caller must still free it; the free functions skip the parts that are not there.
uint32_t gfx_CarLoadPlatform(GFX_CAR** handle, uint32_t carIndex, uint32_t variant, uint32_t, uint32_t withCockpit)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    auto* car = static_cast<GFX_CAR*>(mem_Alloc(nullptr, sizeof(GFX_CAR), 8));
    *handle = car;
    if (!car) {
        LOG_ERROR("Couldn't allocate memory for carhandle");
        return 0;
    }
    *car = GFX_CAR{};
    const CarDataRecord* entry = carEntry(carIndex);
    uint32_t tyre = 0;
    if (!entry || !tyreNumber(*entry, variant, &tyre))
        return 0;
    // The model number is the low 16 bits of the word; the upper half is masked off.
    const uint32_t model = entry->word[GFX_CAR_MODEL_BYTE / 4].u & 0xFFFF;
    if (withCockpit && !loadCockpit(car, model))
        return 0;
    char name[64];
    // Model 7 with variant 1 gives "Car07B.PDO". The same file is opened again below as a package,
    // for the vertex and uv members.
    std::snprintf(name, sizeof name, "Data\\Objects\\Car%02u%c.PDO", model, char('A' + variant));
    if (!pi_LoadObject(name, &car->body) || !car->body) {
        if (car->body)
            ge_ObjectDelete(car->body);
        LOG_TRACE();
        return 0;
    }
    ge_ObjectMarkTrianglesByFlag(car->body);
    UGP007_PakFileHandler package;
    if (!main_PakInit(&package, name)) {
        LOG_TRACE();
        return 0;
    }
    for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level)
        if (!loadLevel(package, car, model, level))
            return 0;
    if (!loadWheels(car, tyre))
        return 0;
    return 1;
}

// Two cars with equal keys share model and first-variant tyre: model 7 with tyre 5 gives 5 x 65536
// + 7 = 327687. An index outside the table gives 0.
uint64_t content_CarLookKey(uint32_t carIndex)
{
    if (!RaceSetup.CarData || carIndex >= RaceSetup.CarDataCount)
        return 0;
    const CarDataRecord& entry = RaceSetup.CarData[carIndex];
    uint32_t tyre = 0;
    if (!tyreNumber(entry, 0, &tyre))
        return 0;
    return uint64_t(entry.word[GFX_CAR_MODEL_BYTE / 4].u & 0xFFFF) | uint64_t(tyre) << 16;
}

// Moves the body's live vertices and both stored shapes by the same offset, so that they keep
// matching. The shift is applied in place and adds up: with an offset of 0.5, x = 2.0 becomes 1.5,
// and a second call makes it 1.0.
uint32_t gfx_CarRecentre(GFX_CAR** handle)
{
    GFX_CAR* car = carOf(handle);
    if (!car)
        return 0;
    const float* offset = RaceSetup.ModelOffset;
    for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
        GE_VECTOR* vertices = nullptr;
        uint32_t count = 0;
        if (!car->body || !ge_ObjectGetLODVertices(&vertices, &count, car->body, level) || !vertices)
            continue;
        for (uint32_t i = 0; i < count; ++i) {
            vertices[i].x -= offset[0];
            vertices[i].y -= offset[1];
            vertices[i].z -= offset[2];
        }
        // The smaller of the two counts, so the stored buffers are not overrun if the body reports
        // more vertices than were copied.
        const uint32_t buffered = count < car->vertexCount[level] ? count : car->vertexCount[level];
        for (float* buffer : {car->damaged[level], car->undamaged[level]})
            for (uint32_t i = 0; buffer && i < buffered; ++i)
                for (uint32_t axis = 0; axis < 3; ++axis)
                    buffer[i * 3 + axis] -= offset[axis];
        ge_ObjectComputePlanes(car->body);
    }
    return 1;
}

// Returns 1 for an empty handle too, and the texture release runs even then.
uint32_t gfx_CarFreePlatform(GFX_CAR** handle)
{
    content_CarFreeKeepTextures(handle);
    ge_TexturesReleaseAll();
    return 1;
}

// Accepts a partly loaded car, and clears the handle so that a second call returns at once.
void content_CarFreeKeepTextures(GFX_CAR** handle)
{
    if (!handle || !*handle)
        return;
    GFX_CAR* car = *handle;
    for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
        freeTyped(car->damaged[level]);
        freeTyped(car->undamaged[level]);
    }
    if (car->cockpit)
        ge_ObjectDelete(car->cockpit);
    if (car->body)
        ge_ObjectDelete(car->body); // its wheels go with it
    mem_Free(car);
    *handle = nullptr;
}

uint32_t gfx_CarPutInWorld(uint32_t* world, GFX_CAR** handle)
{
    GFX_CAR* car = carOf(handle);
    if (!car || !world)
        return 0;
    if (car->cockpit) {
        if (!ge_ObjectPutInWorld(*world, car->cockpit))
            return 0;
        // The cockpit enters the world hidden, so the outside body is what shows until something
        // reveals the cockpit.
        ge_ObjectHide(car->cockpit);
    }
    return ge_ObjectPutInWorld(*world, car->body) ? 1 : 0;
}

uint32_t gfx_CarRemoveFromWorld(uint32_t* world, GFX_CAR** handle)
{
    GFX_CAR* car = carOf(handle);
    if (!car || !world)
        return 0;
    uint32_t ok = 1;
    if (car->cockpit)
        ok = ge_ObjectRemoveFromWorld(*world, car->cockpit);
    // The body's removal stands to the left of &&, so it is tried even when the cockpit's failed.
    // The result is 1 only if both succeeded.
    return ge_ObjectRemoveFromWorld(*world, car->body) && ok ? 1 : 0;
}

// Index 0 is the body and 1 the cockpit. A car loaded without a cockpit gives 0 for index 1, with
// *out cleared.
uint32_t gfx_CarGetObject(GFX_CAR** handle, uint32_t index, uint32_t* out)
{
    if (!out)
        return 0;
    *out = 0;
    GFX_CAR* car = carOf(handle);
    if (!car || index > 1)
        return 0;
    *out = index == 0 ? car->body : car->cockpit;
    return *out ? 1 : 0;
}

uint32_t gfx_ObjectLoadPlatform(uint32_t* handle, uint32_t number)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    // Noted before the load, so content_ObjectLastWasSpecial answers for the last number asked
    // for, even if its file failed. Both ends of the range count.
    g_gfxContent.lastObjectSpecial = number >= kSpecialFirst && number <= kSpecialLast;
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Objects\\%03u.PDO", number);
    if (!pi_LoadObject(name, handle) || !*handle) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

bool content_ObjectLastWasSpecial() { return g_gfxContent.lastObjectSpecial; }

// *world stays 0 until an ordinary load has finished, and each failure after the folder is known
// frees what was loaded so far. The bar's values must keep rising through the steps, including the
// 0.4 drawn inside loadCameraViews.
uint32_t gfx_TrackLoadPlatform(uint32_t* world, uint32_t trackIndex)
{
    if (!world) {
        LOG_NULL_ARG();
        return 0;
    }
    *world = 0;
    gfx_TrackFreePlatform();
    if (trackIndex & GFX_TRACK_SPECIAL)
        return loadSpecialTrack(world, trackIndex & ~GFX_TRACK_SPECIAL);
    if (!RaceSetup.Tracks || trackIndex >= RaceSetup.TrackCount) {
        LOG_ERROR("Track index not in the track table");
        return 0;
    }
    const TrackEntry& entry = RaceSetup.Tracks[trackIndex];
    const uint32_t condition = RaceSetup.GameAtmosphere ? 1 : 0;
    char folder[128];
    if (!trackFolder(entry, folder, sizeof folder))
        return 0;
    loadLightMap(folder, condition);
    game_LoadingBar(0.05f);
    if (!loadCollisionMap(folder)) {
        gfx_TrackFreePlatform();
        return 0;
    }
    // The light map needs one entry for each collision segment. On a mismatch only the light map
    // is dropped, and the track loads without it.
    if (g_gfxContent.light && g_gfxContent.lightCount != g_gfxContent.map->segmentCount) {
        LOG_ERROR("Light map and collision map doesn't match");
        freeTyped(g_gfxContent.light);
        g_gfxContent.lightCount = 0;
    }
    game_LoadingBar(0.1f);
    // Placed before the world and the sky load their textures, so the release cannot take the new
    // ones.
    ge_TexturesReleaseAll();
    game_LoadingBar(0.15f);
    char name[160];
    std::snprintf(name, sizeof name, "Data\\Objects\\Track%02u_%s%02u.PDW", track_LocationIndex(entry) & 0xF,
                  track_VariantName(track_VariantIndex(entry)), condition + 1);
    uint32_t loaded = 0;
    // Worlds come through the same loader as objects, so a non-zero handle is not enough: it must
    // be a world. If the file held a plain object, that is deleted.
    if (!pi_LoadObject(name, &loaded) || !ge_WorldValid(loaded)) {
        if (ge_ObjectValid(loaded))
            ge_ObjectDelete(loaded);
        LOG_TRACE();
        gfx_TrackFreePlatform();
        return 0;
    }
    // Recorded at once, so that a later free finds the world even though *world is not set yet.
    g_gfxContent.world = loaded;
    game_LoadingBar(0.2f);
    loadSky(folder, condition);
    game_LoadingBar(0.3f);
    loadCameraViews(folder);
    game_LoadingBar(0.5f);
    if (RaceSetup.RaceOptions & 0x40)
        loadScene(folder, g_gfxContent.world);
    // Props and zones may fail without failing the track; their flags tell the free whether there
    // is anything to shut down.
    g_gfxContent.props = extraobj_Load() != 0;
    if (!g_gfxContent.props)
        LOG_TRACE();
    std::snprintf(name, sizeof name, "%strackzone.lwo", folder);
    g_gfxContent.zones = zone_Init(name);
    ge_WorldSetCurrent(g_gfxContent.world);
    setFog(entry, condition);
    game_LoadingBar(0.6f);
    *world = g_gfxContent.world;
    game_LoadingBar(0.7f);
    return 1;
}

// Safe to call with nothing loaded or after a partial load. The scene's objects go before the
// world that holds them, and the views before the collision map they were built on.
bool gfx_TrackFreePlatform()
{
    if (g_gfxContent.zones)
        zone_Exit();
    g_gfxContent.zones = false;
    if (g_gfxContent.props)
        extraobj_Exit();
    g_gfxContent.props = false;
    freeScene();
    freeTyped(g_gfxContent.light);
    g_gfxContent.lightCount = 0;
    if (g_gfxContent.views)
        cam_ViewsExit();
    g_gfxContent.views = false;
    wcol_MapFree(g_gfxContent.map);
    // Cleared only if it still points at this track's image, so a pointer that someone else has
    // set since is kept.
    if (g_gfxContent.cameraImage && RaceSetup.CameraViews == g_gfxContent.cameraImage)
        RaceSetup.CameraViews = nullptr;
    file_Free(g_gfxContent.cameraImage);
    g_gfxContent.cameraImage = nullptr;
    if (g_gfxContent.sky) {
        ge_HorizonTextureFree();
        ge_SkyTextureFree(0);
        ge_SkyTextureFree(1);
    }
    g_gfxContent.sky = false;
    if (g_gfxContent.world) {
        ge_WorldDelete(g_gfxContent.world);
        ge_TexturesReleaseAll();
    }
    g_gfxContent.world = 0;
    return true;
}

void content_SetSceneSoundHooks(const GfxSceneSoundHooks& hooks) { g_sceneSound = hooks; }

void content_Init()
{
    // Frees before the reset, because overwriting the record first would lose the handles. The
    // sound hooks lie outside the record and stay installed.
    gfx_TrackFreePlatform();
    g_gfxContent = ContentState{};
}

void content_Exit()
{
    gfx_TrackFreePlatform();
    g_gfxContent = ContentState{};
}

WCOL_MAP* content_TrackCollisionMap() { return g_gfxContent.map; }

// The map stays owned by the content state, so the pointer holds only until the next track load or
// free. The count may be null.
const CAM_LIGHT* content_TrackLightMap(uint32_t* count)
{
    if (count)
        *count = g_gfxContent.lightCount;
    return g_gfxContent.light;
}

int32_t content_TrackSkySet() { return g_gfxContent.lastSky; }

// Call this after content_Init, which puts the seed back to 1.
void content_SkySeed(uint32_t seed) { g_gfxContent.skyRandom = seed; }

void content_SkyColoursSet(uint32_t condition)
{
    struct SkyColours {
        uint32_t hazeLow, hazeHigh; // the colour band's bottom and top
        uint32_t top, bottom;       // the plain background
    };
    // The colour band is a haze, solid at the horizon and gone at its top, so
    // it hides where the cloud layers end; without the sky layers the screen
    // shows a gradient of the same sky.
    constexpr SkyColours kColours[2] = {{0xFFD0DCEA, 0x00D0DCEA, 0xFF3A6EC8, 0xFFA8C4E4},
                                        {0xFFB4B8C0, 0x00B4B8C0, 0xFF70767E, 0xFFA4A8B0}};
    const SkyColours& c = kColours[condition ? 1 : 0];
    // Both haze colours have the same RGB and differ only in the top byte, 0xFF against 0x00, so
    // the band fades out without changing its tint.
    ge_SetSkyColours2(c.hazeLow, c.hazeHigh);
    ge_SetSkyColours(c.top, c.bottom);
}

// The physics car borrows the model's buffers and copies nothing, so the model must outlive its
// use of them. A later gfx_CarRecentre shows through, since it works in place.
void content_CarBindPhysics(GFX_CAR* model, PHY_CAR* car)
{
    if (!model || !car)
        return;
    // The stored floats are handed over as vectors by a cast, which works only while a vector is
    // exactly three packed floats.
    static_assert(sizeof(GE_VECTOR) == GFX_CAR_VERTEX_BYTES);
    car->loadedModel = model;
    for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
        car->savedVertices[level] = reinterpret_cast<const GE_VECTOR*>(model->undamaged[level]);
        car->damagedVertices[level] = reinterpret_cast<const GE_VECTOR*>(model->damaged[level]);
        car->savedVertexCount[level] = car->damagedVertexCount[level] = model->vertexCount[level];
    }
}
