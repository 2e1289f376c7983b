#include "app/race_start.h"

#include "ai/drive_rules.h"
#include "ai/driver_setup.h"
#include "ai/racing_line.h"
#include "ai/track_data.h"
#include "app/activity_loop.h"
#include "app/ingame_hooks.h"
#include "app/key_driver.h"
#include "app/main_function.h"
#include "app/sound_capture.h"
#include "effects/fx.h"
#include "foundation/error_reporter.h"
#include "frontend/debug_menu.h"
#include "frontend/main_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/replay_widgets.h"
#include "frontend/screen_check.h"
#include "app/global_init.h"
#include "multiplayer/multi_loop.h"
#include "multiplayer/playback.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "physics/car_place.h"
#include "physics/car_setup.h"
#include "physics/car_update.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "race/camera.h"
#include "race/game_glue.h"
#include "race/game_random.h"
#include "race/gfx_content.h"
#include "race/hud.h"
#include "race/race_display.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_controls.h"
#include "race/race_loop.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "physics/flight_watch.h"
#include "scene/cameras.h"
#include "shell/file_load.h"
#include "shell_media/game_input.h"
#include "shell_media/intro.h"
#include "shell/track_table.h"
#include "app/program_entry.h"
#include "renderer/drender.h"
#include "renderer/snapshot.h"
#include "widgets/dialog.h"
#include "sound/audio_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static_assert(uint32_t(GAME_FLAG_RUNNING) == AUDIO_GAME_RUNNING && uint32_t(GAME_FLAG_RACE_VIEW) == AUDIO_RACE_VIEW,
              "the race loop's flags reach the sound drivers as they are");

namespace {

const char kStepHashesVariable[] = "VRAX2_STEP_HASHES";
const char kNetTraceVariable[] = "VRAX2_NET_TRACE";
const char kMenuTraceVariable[] = "VRAX2_MENU_TRACE";
const char kScreenPicturesVariable[] = "VRAX2_SCREEN_PICTURES";
constexpr uint32_t kScreenPictureFlips = 12; // a screen's fade-in is over
// Set to 1: the computer drives the human car through its keys (a test's
// recording of a drive).
const char kComputerDrivesVariable[] = "VRAX2_COMPUTER_DRIVES_HUMAN";
// A test's eye on the cars: "race", "flight CAR STEP STEPS TOP" and
// "finish CAR STEP" lines appended to the file, and once a second of a live
// race its order as the frame shows it (noteRaceOrder), and at every step a
// car crosses the lap line the order of that step (noteLineCrossing).
const char kFlightWatchVariable[] = "VRAX2_FLIGHT_WATCH";
std::string g_flightWatchFile;
uint32_t g_orderWatchSecond = ~0u;

// "order STEP SHOWN POS LENGTH REVERSED COUNT", then per place from the
// leader "GRID LAP FINISHED DISTANCE PIT": the race step, the car the HUD
// shows and its "Pos" text, the main line's length (m) and whether the race
// is driven against it, and each car's lap, finished bit, distance along its
// line (m) and whether that line is the pit lane's. A "crossing" line, the
// same but for the HUD (shown -1, "Pos" "-"), is the order of a race step in
// which a car crossed the lap line.
void writeRaceOrder(const char* kind, int32_t shown, const char* pos)
{
    std::FILE* f = files::openStream(g_flightWatchFile.c_str(), "ab");
    if (!f)
        return;
    const RaceSetupBlock& r = race_Setup();
    const AI_PATH* main = ai_MainPath();
    const uint32_t count = race_PlayerCount();
    std::fprintf(f, "%s %u %d %s %.3f %u %u", kind, r.StepCount - GAME_COUNTDOWN_END, shown, pos,
                 main ? double(main->length) : 0.0, phy_GetRace().reversed ? 1u : 0u, count);
    for (uint32_t place = 0; place < count; ++place) {
        const PHY_CAR* car = race_OrderCar(place);
        if (!car)
            break;
        std::fprintf(f, " %u %u %u %.3f %u", uint32_t(car - r.Cars), car->race.currentLap,
                     (car->statusFlags & PHY_STATUS_FINISHED) ? 1u : 0u, double(car->lineDistance),
                     car->line && car->line != main ? 1u : 0u);
    }
    std::fprintf(f, "\n");
    std::fclose(f);
}

void noteRaceOrder()
{
    const uint32_t second = race_Setup().RaceTime / 10000;
    if (second == g_orderWatchSecond)
        return;
    g_orderWatchSecond = second;
    const CameraRecord* record = cam_Record(0);
    writeRaceOrder("order", record && record->target ? int32_t(record->target->carIndex) : -1, hud_State().Position);
}

void noteLineCrossing() { writeRaceOrder("crossing", -1, "-"); }

void noteWatchEvent(const PHY_WATCH_EVENT& e)
{
    std::FILE* f = files::openStream(g_flightWatchFile.c_str(), "ab");
    if (!f)
        return;
    if (e.kind == PHY_WATCH_RACE)
        std::fprintf(f, "race\n");
    else if (e.kind == PHY_WATCH_FLIGHT)
        std::fprintf(f, "flight %u %u %u %.2f\n", e.car, e.step, e.steps, double(e.height));
    else
        std::fprintf(f, "finish %u %u\n", e.car, e.step);
    std::fclose(f);
}

// The texts each frame drew, kept beside the screen pictures ("NAME.txt"
// beside "NAME.tga") so that a run's screens can be checked as menushot
// checks one.
std::vector<ScreenText> g_frameTexts;

void noteFrameText(const MenuTextDrawn& drawn)
{
    // A screen that draws without presenting (a loop gone astray) stays bounded.
    if (g_frameTexts.size() < 4096)
        g_frameTexts.push_back(screencheck_FromDrawn(drawn));
}

void keepFrameTexts(const char* pictureName)
{
    if (pictureName) {
        std::string name(pictureName);
        const size_t dot = name.rfind('.');
        name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".txt";
        // With a dialog open, what a player reads is the dialog: the
        // screen behind it lies in shade.
        MeSystem* shown = ingame_Screen();
        // The picture is the display's size; its imprint hides what lies
        // under it.
        uint32_t width = 0, height = 0, flags = 0;
        drender_GetCurrentDisplayMode(&width, &height, &flags);
        const std::string lines =
            screencheck_Write(g_frameTexts, screencheck_ReadableBox(shown ? shown : MainMenu::Current()),
                              screencheck_ImprintBoxes(width, height));
        if (files::writeFileAtomic(name.c_str(), lines.data(), lines.size()) != files::ERR_NONE)
            LOG_WARNING("Screen texts not written: ", name.c_str());
    }
    g_frameTexts.clear();
}

// One of the track's files into a buffer of the file loader; null (reported
// with its kind) when missing.
char* loadTrackFile(const char* folder, const char* file, const char* missing, uint32_t* size)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s%s", folder, file);
    char* data = static_cast<char*>(file_Load(name, size));
    if (!data)
        LOG_ERROR(missing, name, "'");
    return data;
}

enum : uint32_t {
    GAME_TYPE_MULTIPLAYER = 9,
};

bool addCars()
{
    // The human's model with its cockpit, then one model per computer car.
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        const PHY_CAR& car = race_Setup().Cars[i];
        if (!race_AddCar(car.carModelId, car.tyre, car.playerType == PHY_PLAYER_HUMAN ? 1 : 0))
            return false;
    }
    return true;
}

} // namespace

uint32_t game_CPULoad(uint32_t trackId)
{
    const WCOL_MAP* map = content_TrackCollisionMap();
    if (!map) {
        LOG_WARNING("No colmap loaded before calling game_CPULoad");
        return 1;
    }
    if (!race_Setup().Tracks || trackId >= race_Setup().TrackCount)
        return 0;
    const TrackEntry& entry = race_Setup().Tracks[trackId];
    const char* location = track_LocationName(track_LocationIndex(entry));
    const char* variant = track_VariantName(track_VariantIndex(entry));
    char folder[128];
    std::snprintf(folder, sizeof folder, "Data\\Location\\%s\\%s\\", location ? location : "", variant ? variant : "");
    const char motion[] = "Error couldn't load motion file: '";
    uint32_t mainSize = 0, pitSize = 0, telemetrySize = 0;
    char* mainLine = loadTrackFile(folder, "Track.mot", motion, &mainSize);
    char* pitLine = mainLine ? loadTrackFile(folder, "Trackpit.mot", motion, &pitSize) : nullptr;
    char* telemetry =
        pitLine ? loadTrackFile(folder, "Track.tmd", "Error couldn't load telemetry file: '", &telemetrySize) : nullptr;
    uint32_t result = 0;
    if (telemetry) {
        ai_SetSectorList(map);
        result = ai_Init(mainLine, mainSize, pitLine, pitSize, telemetry, telemetrySize);
        if (!result)
            LOG_TRACE();
    }
    file_Free(telemetry);
    file_Free(pitLine);
    file_Free(mainLine);
    return result;
}

void main_RaceHooksInstall()
{
    race_SetFlowHooks(event_FlowHooks());
    content_Init();

    RaceDriverHooks drivers;
    drivers.load = game_CPULoad;
    drivers.exit = []() { ai_Exit(); };
    drivers.seed = []() { cpu_SeedRand(CPU_RAND_SEED); };
    drivers.mainLine = []() -> const AI_PATH* { return ai_MainPath(); };
    drivers.pitLine = []() -> const AI_PATH* { return ai_PitPath(); };
    drivers.paceFactor = [](uint32_t trackId, uint32_t difficulty) {
        return cpu_MainLineTarget(1.0f, trackId, difficulty);
    };
    race_SetDriverHooks(&drivers);

    RaceEffectHooks effects;
    effects.init = fx_EffectsInitPlatform;
    effects.exit = []() { fx_EffectsExitPlatform(); };
    effects.reset = []() { fx_EffectsReset(); };
    effects.update = [](uint32_t time) { fx_EffectsUpdatePlatform(time, cam_Record(0)->camera); };
    effects.lightning = [](uint32_t on) { fx_SetLightningEnabled(on); };
    effects.skidmarks = [](uint32_t on) { fx_SetSkidmarksEnabled(on); };
    effects.lensFlares = [](uint32_t on) { fx_SetLensFlaresEnabled(on); };
    race_SetEffectHooks(&effects);

    RaceSoundHooks sound;
    sound.loadTrack = audio_LoadTrack;
    sound.unloadTrack = []() { audio_UnloadTrack(); };
    sound.loadCar = audio_LoadCar;
    sound.unloadCars = []() { audio_UnloadCars(); };
    sound.unassignAll = audio_CarUnassignAll;
    sound.assign = [](uint32_t model, uint32_t grid) -> uint32_t { return audio_CarAssign(model, int32_t(grid)); };
    sound.update = [](uint32_t, double seconds) {
        // The listener stands where the race camera looks from.
        const CameraRecord* record = cam_Record(0);
        AudioView view{};
        view.target = record && record->target ? int32_t(record->target->carIndex) : -1;
        view.mode = game_CameraMode();
        view.subMode = record ? record->activeMode : game_CameraSubMode();
        TMAT3 m{};
        if (record && record->camera && ge_CameraGetMatrix(record->camera, &m)) {
            view.listener[0] = m.position.x;
            view.listener[1] = m.position.y;
            view.listener[2] = m.position.z;
        }
        audio_SetViews(&view, 1);
        // The race loop's word on the frame reaches the sound drivers. The
        // weekend's menu shows the race's scene but no race: its cars and
        // trackside stay silent under it (the race's end stopped them).
        audio_Frame.gameFlags = race_Setup().GameFlags;
        if (game_SessionLoopRuns())
            audio_Frame.gameFlags &= ~uint32_t(AUDIO_RACE_VIEW);
        audio_Frame.frameTime = race_Setup().FrameTime;
        race_SetViewedCar(view.target >= 0 ? uint32_t(view.target) : uint32_t(PHY_MAX_CARS));
        audio_Update(float(seconds), true);
        soundcapture_Frame(seconds);
    };
    sound.stopAll = audio_StopAll;
    sound.levels = [](float car, float speech, float environment) {
        audio_SetCarVolumeInstant(car);
        audio_SetSpeechVolumeInstant(speech);
        audio_SetEnvironmentVolumeInstant(environment);
    };
    sound.musicLevel = audio_GetMusicVolume;
    sound.musicTarget = audio_SetMusicVolume;
    // The race is heard without music; its replay with the menu's track.
    sound.musicStop = []() { music_Stop(); };
    sound.musicPlay = []() { music_PlayTrack(MAIN_MENU_MUSIC_TRACK, 1); };
    race_SetSoundHooks(&sound);

    // The in-race screen is the front end's: made at each race load.
    RaceFrontEndHooks frontEnd;
    ingame_FillFrontEndHooks(&frontEnd);
    race_SetFrontEndHooks(&frontEnd);

    // A network race waits for the game server and exchanges car states.
    RaceNetworkHooks network;
    network.resetAndNotify = multi_ResetAndNotify;
    network.waitForServerStart = multi_WaitForServerStart;
    network.waitForRaceSetup = multi_WaitForRaceSetup;
    network.waitForRaceEnd = multi_WaitForRaceEnd;
    network.sendCarState = multi_SendCarState;
    network.sendReady = multi_SendReady;
    race_SetNetworkHooks(&network);
    multi_SetTraceFile(std::getenv(kNetTraceVariable));
    fe_SetMenuTraceFile(std::getenv(kMenuTraceVariable));
    // A picture of each screen a run passes, once it has come up.
    const char* pictures = std::getenv(kScreenPicturesVariable);
    snapshot_SetScreenPictures(pictures);
    if (pictures && *pictures) {
        fe_SetMenuTraceListener([](const char*) { snapshot_ScreenChanged(kScreenPictureFlips); });
        // In a race, and over the weekend's menu, a screen is up once the
        // race's fade has brought the picture up whole.
        snapshot_SetScreenSettled([]() -> uint32_t {
            const bool raceShown = game_RunPhase() != GAME_PHASE_NONE || game_SessionLoopRuns();
            return !raceShown || game_FadeApplied() >= 1.0f ? 1u : 0u;
        });
        fe_SetTextObserver(noteFrameText);
        snapshot_SetPresentListener(keepFrameTexts);
    }
    // The dialogs the menus open go to the same trace.
    if (std::getenv(kMenuTraceVariable) || (pictures && *pictures))
        me_SetDialogTrace([](const char* line) { fe_MenuTrace("%s", line); });
    fe_SetLobbyProgram(main_LobbyProgram);
    // The Replays page plays a kept race as "-replay" does.
    fe_SetReplayPlayer([]() -> ActivityTask<uint32_t> {
        race_SetStateBits(STATE_REPLAY | STATE_NO_BEST_TIMES);
        const uint32_t ran = co_await gmain_ReplayFileRaceTask();
        race_ClearStateBits(STATE_REPLAY | STATE_NO_BEST_TIMES);
        co_return ran;
    });
    MainMenuMusic music;
    music.play = music_PlayTrack;
    music.stop = music_Stop;
    music.track = music_GetTrack;
    fe_SetMainMenuMusic(&music);
    race_SetChampionshipResultHook(fe_MainMenuChampionshipResult);
    race_SetChampionshipResultTask(fe_MainMenuChampionshipResultTask);
    // The winner and extro movies stop the music and give it back after.
    IntroMusic introMusic;
    introMusic.track = music_GetTrack;
    introMusic.play = music_PlayTrack;
    introMusic.stop = music_Stop;
    intro_SetMusic(&introMusic);

    game_SetFrameSaveName(gmain_SaveFramesName);
    game_SetStepHashFile(std::getenv(kStepHashesVariable));
    const char* watch = std::getenv(kFlightWatchVariable);
    g_flightWatchFile = watch ? watch : "";
    phy_SetWatchListener(watch ? noteWatchEvent : nullptr);
    g_orderWatchSecond = ~0u;
    game_SetRaceFrameWatch(watch ? noteRaceOrder : nullptr);
    race_OrderSetCrossingWatch(watch ? noteLineCrossing : nullptr);
    // 1: through the player's keys; 2: as one of its own cars, as racesim's
    // races have it.
    const char* computerDrives = std::getenv(kComputerDrivesVariable);
    if (computerDrives && std::strcmp(computerDrives, "1") == 0)
        keydriver_Install();
    game_SetComputerDrivesHumans(computerDrives && std::strcmp(computerDrives, "2") == 0 ? 1 : 0);
    // A run on a fixed frame time repeats to the bit: the draws a single
    // race seeds from the time take the same second too.
    if (platform::clock_FixedFrameNanoseconds())
        game_SetRandomTimeSource(game_FixedRandomTime);
}

void main_RaceHooksRemove()
{
    soundcapture_Finish();
    content_Exit();
    race_SetFlowHooks(nullptr);
    race_SetDriverHooks(nullptr);
    race_SetEffectHooks(nullptr);
    race_SetSoundHooks(nullptr);
    race_SetFrontEndHooks(nullptr);
    race_SetNetworkHooks(nullptr);
    multi_SetTraceFile(nullptr);
    fe_SetMenuTraceFile(nullptr);
    me_SetDialogTrace(nullptr);
    fe_SetMenuTraceListener(nullptr);
    snapshot_SetPresentListener(nullptr);
    fe_SetTextObserver(nullptr);
    g_frameTexts.clear();
    snapshot_SetScreenPictures(nullptr);
    snapshot_SetScreenSettled(nullptr);
    fe_SetLobbyProgram(nullptr);
    fe_SetReplayPlayer(nullptr);
    fe_SetMainMenuMusic(nullptr);
    race_SetChampionshipResultHook(nullptr);
    race_SetChampionshipResultTask(nullptr);
    intro_SetMusic(nullptr);
    game_SetFrameSaveName(nullptr);
    game_SetStepHashFile(nullptr);
    phy_SetWatchListener(nullptr);
    game_SetRaceFrameWatch(nullptr);
    race_OrderSetCrossingWatch(nullptr);
    game_SetLeaveAfterReplay(0);
    keydriver_Remove();
    game_SetComputerDrivesHumans(0);
    game_SetRandomTimeSource(nullptr);
}

bool gmain_RaceSetupFromSettings()
{
    const RaceSetupBlock& r = race_Setup();
    const uint32_t opponents = r.GameNOpponents < RACE_MAX_CARS ? r.GameNOpponents : RACE_MAX_CARS - 1;
    if (!r.DriverCount && opponents) {
        LOG_ERROR("Driver ID not allowed!");
        return false;
    }
    race_SetupClear();
    if (r.GameAtmosphere)
        race_SetFlags(RACE_FLAG_RAIN);
    if (r.GameTrackMode)
        race_SetFlags(RACE_FLAG_TRACK_MODE);
    if (!race_SetTrack(r.TrackId) || !race_SetLaps(r.GameNLaps) || !race_SetNumPlayers(opponents + 1) ||
        !race_SetPlayer(0, r.PlayerName, r.GameCar, r.GameTyre, &r.CarSetup))
        return false;
    for (uint32_t d = 0; d < opponents; ++d)
        if (!race_SetComputerPlayer(d + 1, d % r.DriverCount, r.GameCar, r.GameTyre))
            return false;
    return addCars();
}

ActivityTask<uint32_t> gmain_ReplayFileRaceTask()
{
    uint32_t ran = 0;
    game_SetLeaveAfterReplay(1);
    if (replay_SetupFromHeader() && addCars()) {
        if (race_Start()) {
            const int32_t frame = co_await race_FrameTask(1);
            ran = frame > 0;
        }
        race_End();
    }
    replay_SetupRestore();
    game_SetLeaveAfterReplay(0);
    if (!ran)
        LOG_TRACE();
    co_return ran;
}

uint32_t gmain_ReplayFileRace() { return activity_RunTask("ReplayFileRace", gmain_ReplayFileRaceTask()); }

namespace {

// A "-replay" file plays before a menu opens. False when the menu is not to
// open, with the loop's answer in *result.
bool menuOpensAfterReplay(uint32_t* result)
{
    const RaceSetupBlock& r = race_Setup();
    if ((r.State & STATE_REPLAY) && !gmain_ReplayFileRace()) {
        race_SetStateBits(STATE_QUIT);
        *result = 0;
        return false;
    }
    *result = 1;
    return !(r.State & STATE_QUIT);
}

} // namespace

uint32_t game_MainMenuRun()
{
    if (uint32_t result = 0; !menuOpensAfterReplay(&result))
        return result;
    auto menu = std::make_unique<MainMenuActivity>();
    loop_Run(*menu);
    const bool started = menu->Menu().Started();
    // Leaving the main menu ends the program.
    race_SetStateBits(STATE_QUIT);
    menu.reset();
    return started ? 1 : 0;
}

uint32_t gmain_DebugMenuRun()
{
    if (uint32_t result = 0; !menuOpensAfterReplay(&result))
        return result;
    const uint32_t ran = activity_RunTask("DebugMenuRun", dbgmenu_Run());
    if (!ran)
        LOG_TRACE();
    race_SetStateBits(STATE_QUIT);
    return ran;
}

namespace {

// A lost server in a game started by hand opens the main menu; the lobby
// waits for its game to end, and comes back itself.
void menuAfterLostLink()
{
    multi_Exit();
    race_ClearStateBits(STATE_QUIT | STATE_NETWORK);
}

// The waits between races and the races, each an activity on the loop's
// stack under this one sequence.
ActivityTask<uint32_t> multiplayerLoop()
{
    const RaceSetupBlock& r = race_Setup();
    for (;;) {
        const uint32_t more = co_await multi_Process();
        if (!more)
            break;
        // The network cars are the server's, the computer drives none.
        const uint32_t started = race_Start();
        uint32_t ran = 0;
        if (started) {
            const int32_t frame = co_await race_FrameTask(1);
            ran = frame > 0;
        }
        const uint32_t ended = race_End();
        // The player's own race settings back in place of the server's
        // set-up however the race ended: the main menu after a lost link
        // shows them, and the game's exit writes them to the settings.
        multi_Tick();
        if (multi_MenuAfterLostLink()) {
            menuAfterLostLink();
            co_return 1;
        }
        if (!ended || !ran) {
            LOG_TRACE();
            co_return 0;
        }
        if (r.State & STATE_QUIT)
            break;
    }
    if (multi_MenuAfterLostLink()) {
        menuAfterLostLink();
        co_return 1;
    }
    // The network ends the game: the server closed, the link broke or the
    // player left.
    race_SetStateBits(STATE_QUIT);
    co_return 1;
}

} // namespace

uint32_t game_MultiplayerLoop()
{
    race_SetGameType(GAME_TYPE_MULTIPLAYER);
    LOG_INFO("Network mode: races as the game server sets them up, until it ends them, Alt+F4 or a close of the window");
    return activity_RunTask("MultiplayerLoop", multiplayerLoop());
}
