#include "frontend/main_menu.h"

#include "foundation/error_reporter.h"
#include "foundation/path.h"
#include "frontend/file_notices.h"
#include "frontend/highscore_table.h"
#include "frontend/podium_loop.h"
#include "frontend/scene_show.h"
#include "frontend/season_text.h"
#include "frontend/setup_variables.h"
#include "frontend/sound_device_variables.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/start_clock.h"
#include "race/championship.h"
#include "race/hud.h"
#include "race/race_controls.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/units.h"
#include "renderer/font.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"
#include "renderer/snapshot.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene_draw/menu_scene.h"
#include "shell/config_values.h"
#include "shell/setting_table.h"
#include "shell_media/game_input.h"
#include "shell/input_rings.h"
#include "shell_media/main_window.h"
#include "shell/system_screen.h"
#include "shell/window_handle.h"
#include "sound/audio_game.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

uint32_t ChampType = MAIN_MENU_CHAMP_TYPE_DEFAULT;
uint32_t LapOrRace = 0;
uint32_t Speedometer = 0;

namespace {

enum : uint32_t {
    NO_TRACK = 65535,
    LAST_INFO_CAR = 36, // cars with a car-info picture
    SHOWN_LOGO = 0,
    SHOWN_TRACK_INFO = 1,
    SHOWN_CAR_INFO = 2,
};

MainMenuMusic g_music;
MainMenu* g_current = nullptr;

// The race logic's save name, shown and edited as the menu's "ChampName":
// the race logic keeps the one copy, so the name a class switch makes is the
// name a new championship is saved under.
class DaChampName : public DaString {
public:
    explicit DaChampName(MeSystem* owner) : DaString(owner, m_text, MAIN_MENU_TEXT_SIZE - 1, "ChampName") {}
    const char* GetText() override
    {
        std::snprintf(m_text, sizeof m_text, "%s", champ_GetSaveName());
        return m_text;
    }
    void SetFromText(const char* text) override
    {
        if (champ_SetSaveName(text ? text : ""))
            GetText();
    }

private:
    char m_text[MAIN_MENU_TEXT_SIZE] = {};
};

void keepSpeedometer()
{
    main_Settings.units = (main_Settings.units & ~uint32_t(UNITS_SPEED_MASK)) | (Speedometer & UNITS_SPEED_MASK);
    // The gauges convert as they label: the units chosen count from the
    // next race, not the next start of the game.
    unit_ApplySettings(main_Settings.units);
}

// Whether music track 2 plays; no music layer: none.
bool menuTrackPlays() { return g_music.track && g_music.track() == MAIN_MENU_MUSIC_TRACK; }

void startMenuTrack()
{
    if (g_music.play)
        g_music.play(MAIN_MENU_MUSIC_TRACK, 1);
}

// The turntable from the front and a little above, in the middle of the
// screen between the two lists (the view narrow enough that it stays
// clear of them).
constexpr FeShowView kMenuSceneView = {{0.0f, 4.5f, 17.0f}, {0.9f, 0.2f, 0.0f}, 72.0f};
// How long an idle menu waits for input before it looks again. The widgets
// do not say when they next change by themselves (an edit box's caret, an
// effect that starts on its own), so such a change shows at most this late.
constexpr uint32_t kMenuIdleMilliseconds = 50;

} // namespace

const char MAIN_MENU_SCENE[] = "Data\\Scenes\\001.ZQS";

const uint16_t* fe_TextPrerenderTable()
{
    // Text ids 1..158 in fonts 2 and 1, 1..12, 20 and 19 in font 5, 1..10,
    // 38, 27, 11, 12 and 20 in font 4, 1..10 in font 3; then the end.
    static const auto table = [] {
        std::array<uint16_t, 2 * (158 + 158 + 14 + 15 + 10) + 1> t{};
        uint32_t n = 0;
        auto add = [&](uint16_t id, uint16_t font) {
            t[n++] = id;
            t[n++] = font;
        };
        for (uint16_t font : {2, 1})
            for (uint16_t id = 1; id <= 158; ++id)
                add(id, font);
        for (uint16_t id = 1; id <= 12; ++id)
            add(id, 5);
        add(20, 5);
        add(19, 5);
        for (uint16_t id = 1; id <= 10; ++id)
            add(id, 4);
        for (uint16_t id : {38, 27, 11, 12, 20})
            add(id, 4);
        for (uint16_t id = 1; id <= 10; ++id)
            add(id, 3);
        t[n] = FONT_STRINGS;
        return t;
    }();
    return table.data();
}

const char* fe_CarLogoFile(uint32_t carId)
{
    static const char* const kMakes[19] = {"Valda", "Aurex",  "Nordan", "Fenwick", "Valda",     "Nordan", "Hoshi",
                                            "Aurex", "Bexa",   "Hoshi",  "Arvo",    "Fenwick",   "Aurex",  "Crestline",
                                            "Bexa",  "Hoshi",  "Aurex",  "Bexa",    "Bexa"};
    static char file[64];
    if (carId > LAST_INFO_CAR)
        return "Data\\Menu\\oblo_logo.tga";
    std::snprintf(file, sizeof file, "Data\\Menu\\Logo%s.tga", carId < 19 ? kMakes[carId] : "Corvan");
    return file;
}

void fe_SetMainMenuMusic(const MainMenuMusic* music) { g_music = music ? *music : MainMenuMusic{}; }

ActivityTask<int> fe_MainMenuChampionshipResultTask(uint32_t won)
{
    MainMenu* menu = MainMenu::Current();
    // The podium comes before the closing page, which may give the player
    // the car the season unlocked.
    if (menu && menu->RunsRaces()) {
        const uint32_t frames = co_await fe_PodiumTask(fe_ChampionCar(), won);
        fe_MenuTrace("podium %u frames", frames);
    }
    if (menu)
        menu->ShowChampionshipResult(won != 0);
    else
        fe_MenuTrace("result %s", won ? "won" : "lost");
    co_return 1;
}

void fe_MainMenuChampionshipResult(uint32_t won)
{
    activity_RunTask("ChampionshipResult", fe_MainMenuChampionshipResultTask(won));
}

MainMenu* MainMenu::Current() { return g_current; }

MainMenu::MainMenu(bool runsRaces) : MenuScreen(&m_device), m_runsRaces(runsRaces)
{
    m_device.SetSystem(this);
    Speedometer = main_Settings.units & UNITS_SPEED_MASK;
    // The pointer throws particles.
    if (GrObject* pointer = GetCursorRef()->Get())
        *pointer->GetEffectRef() = FxObjectRef(new FxParticle(this));
    std::memset(m_inputState, 0, sizeof m_inputState);
    registerAll(runsRaces);
    g_current = this;
}

MainMenu::~MainMenu()
{
    if (g_current == this)
        g_current = nullptr;
    keepSpeedometer();
    champ_SaveListFree();
}

void MainMenu::registerAll(bool runsRaces)
{
    const RacePlayerChoices c = race_PlayerChoices();
    Objects().AddVariableUL("ChampType", &ChampType);
    Objects().AddVariable(DaObjectRef(new DaChampName(this)));
    fe_AddSeasonVariables(this);
    fe_AddTextLines(this, "SessionLaps", fe_SessionLapsText, FE_SESSION_LAP_LINES);
    Objects().AddVariableUL("LapOrRace", &LapOrRace);
    fe_AddHighscoreScroll(this);
    fe_AddRaceVariables(this);
    Objects().AddVariableString("PlayerName", c.playerName, RACE_TEXT_SIZE - 1);
    Objects().AddVariableUL("Difficulty", c.difficulty);
    fe_AddNameOf(this, "DifficultyName", c.difficulty, [](uint32_t level) {
        return int32_t(FE_DIFFICULTY_NAME_TEXT + (level < CHAMP_MAX_DIFFICULTY ? level : CHAMP_MAX_DIFFICULTY));
    });
    Objects().AddVariableUL("CatchUp", c.catchup);
    Objects().AddVariableUL("Speedometer", &Speedometer);
    // The gauges show miles for every choice but the first.
    fe_AddNameOf(this, "SpeedometerName", &Speedometer,
                 [](uint32_t units) { return int32_t(hud_SpeedUnitTextId(units) - MENU_TEXT_ID_BASE); });
    Objects().AddVariableUL("Rules", c.rules);
    Objects().AddVariableUL("AiPhysics", c.aiPhysics);
    // The cars' damage (off, the bodywork only, or faults too), which the
    // race takes at its start.
    Objects().AddVariableUL("Damage", c.damage);
    fe_AddNameOf(this, "DamageName", c.damage,
                 [](uint32_t level) { return int32_t(FE_DAMAGE_NAME_TEXT + (level < 2 ? level : 2)); });
    fe_AddSettingVariables(this, SETTING_MENU_MAIN);
    fe_AddSoundDeviceVariables(this);
    fe_MainMenuAddFunctions(this, this, runsRaces);
    fe_AddCarSetupVariables(this);
    fe_AddOptionNames(this);
    fe_AddNameOf(this, "LapOrRaceName", &LapOrRace,
                 [](uint32_t race) { return int32_t(FE_LAP_OR_RACE_NAME_TEXT + (race ? 1 : 0)); });
}

uint32_t MainMenu::Enter()
{
    ginput_SetActive(ginput_Spare());
    PointerRestsAnew();
    if (!gfx_PrimitivesReset()) {
        LOG_TRACE();
        return 0;
    }
    if (!menu_TextsPrerender(fe_TextPrerenderTable())) {
        LOG_TRACE();
        return 0;
    }
    const float volume = race_Setup().SoundVolumeMusic;
    if (volume != 0.0f) {
        audio_SetMusicVolume(volume);
        if (!menuTrackPlays())
            startMenuTrack();
    }
    m_lastMusicVolume = volume;
    audio_SampleLoad(MENU_CLICK_SAMPLE);
    fe_MenuTrace("enter Main");
    return 1;
}

uint32_t MainMenu::Leave()
{
    if (!release())
        return 0;
    fe_MenuTrace("leave Main");
    return 1;
}

bool MainMenu::release()
{
    // A race makes a world of its own, which would take the scene's objects.
    fe_ShowClose();
    m_sceneFailed = false;
    audio_SampleUnload(MENU_CLICK_SAMPLE);
    if (!menu_TextsRelease(fe_TextPrerenderTable()) || !gfx_PrimitivesReset()) {
        LOG_TRACE();
        return false;
    }
    fe_PictureCacheFree();
    for (int32_t& id : m_shown)
        id = -1;
    ginput_SetActive(nullptr);
    keepSpeedometer();
    return true;
}

void MainMenu::MusicStep()
{
    const float volume = race_Setup().SoundVolumeMusic;
    if (volume == m_lastMusicVolume)
        return;
    if (g_music.track && g_music.track() == NO_TRACK)
        startMenuTrack();
    audio_SetMusicVolume(volume);
    m_lastMusicVolume = volume;
    if (volume == 0.0f && g_music.stop)
        g_music.stop();
}

void MainMenu::StartSequence(const char* name, ActivityTask<bool> sequence)
{
    if (!m_onLoop || !activity_SequencesFlat()) {
        MainMenuHost::StartSequence(name, std::move(sequence));
        return;
    }
    // Two in one step (a click and a key) run one after the other, as
    // their calls came.
    if (m_sequence.Valid()) {
        auto both = [](ActivityTask<bool> earlier, ActivityTask<bool> later) -> ActivityTask<bool> {
            co_await earlier;
            co_return co_await later;
        };
        m_sequence = both(std::move(m_sequence), std::move(sequence));
        return;
    }
    m_sequenceName = name;
    m_sequence = std::move(sequence);
}

std::unique_ptr<Activity> MainMenu::TakeSequence()
{
    if (!m_sequence.Valid())
        return nullptr;
    return std::make_unique<ActivitySequence<bool>>(m_sequenceName, std::move(m_sequence));
}

bool MainMenu::FrameStep()
{
    // A step that a sequence cut short goes on where it stopped.
    StepPart part = std::exchange(m_resumeAt, StepPart::INPUT);
    if (part == StepPart::END)
        return false;
    if (part == StepPart::INPUT) {
        const bool read = frameInput();
        if (cutShort(read, StepPart::UPDATE))
            return true;
        if (!read)
            return false;
        part = StepPart::UPDATE;
    }
    if (part == StepPart::UPDATE) {
        const bool updated = frameUpdate();
        if (cutShort(updated, StepPart::DRAW))
            return true;
        if (!updated)
            return false;
    }
    return frameDraw();
}

bool MainMenu::cutShort(bool goesOn, StepPart next)
{
    if (!m_sequence.Valid())
        return false;
    // The menu that was to end runs the sequence first, as its call came.
    m_resumeAt = goesOn ? next : StepPart::END;
    return true;
}

bool MainMenu::frameInput()
{
    // The input's poll begins the frame (on a fixed frame time it moves the
    // clock on by one frame), so the frame's time is read after it: a frame
    // begun here as well counted every step twice, and an idle menu's clock
    // ran at twice the frames it showed.
    if (!ginput_ReadControls(0))
        return false;
    timer_Update(&m_frameTimer);
    m_stepSeconds = m_frameTimer.delta;
    race_SetMenuClock(timer_WrappedMilliseconds(m_frameTimer.accumulated));
    MusicStep();
    return InputStep(float(m_stepSeconds)) != 0;
}

bool MainMenu::frameUpdate()
{
    audio_Update(float(m_stepSeconds), false);
    return Update(float(m_stepSeconds));
}

bool MainMenu::frameDraw()
{
    // A close of the window during a race the step ran ends the menu
    // here: its frame would load and draw its pictures again for nobody.
    if (windows_QuitRequested())
        return false;
    tracePage();
    // The turntable stands between the title menu's two columns; a page's
    // texts run across the middle, where it would lie behind them.
    const auto shows = [this](const char* frame, const char* group) {
        const LoGroup* shown = shownPage(frame);
        const char* name = shown ? shown->GetNameText() : nullptr;
        return name && std::strcmp(name, group) == 0;
    };
    const bool title = shows("BaseFrame", "BaseGroup") && shows("MainFrame", "MainGroup");
    const bool scene = title && SceneStep(m_frameTimer.accumulated);
    m_sceneShown = scene;
    m_backdropQuads = 0;
    Draw();
    return true;
}

bool MainMenu::drawKept()
{
    if (!gd_BeginDraw())
        return false;
    // The turning scene over the backdrop and under the widgets; an idle
    // menu draws again only the scene and the widgets over it.
    gd_Draw2DKept(m_backdropQuads, m_sceneShown ? menuscene_DrawPass : nullptr);
    gd_EndDraw();
    m_framesDrawn = m_framesDrawn < 2 ? m_framesDrawn + 1 : 2;
    return true;
}

ActivityFrame MainMenu::FrameOut()
{
    // On the wall clock the frame is drawn at once, so a frame that changed
    // nothing is known before it would be shown: it is not, and the loop
    // waits for input. A fixed frame time (a test's run) keeps a frame shown
    // every step, drawn after the show as ever, so its pictures and counts
    // stay those of its recording.
    m_drawsAhead = platform::clock_FixedFrameNanoseconds() != 0;
    if (m_drawsAhead || !drawKept() || !gd_KeptFrameShown() || snapshot_ScreenPictureDue())
        return {};
    return {false, FRAME_PRESENT_PACED, kMenuIdleMilliseconds};
}

void MainMenu::FramePresented(bool presented)
{
    // The present showed the first frame drawn: the menu is on the screen,
    // which is what a start is timed to.
    if (presented && m_framesDrawn == 1) {
        char start[256];
        LOG_INFO("Main menu shown: ", platform::clock_StartText(start, sizeof start));
    }
    // Drawn after the show, a frame is shown by the next one.
    if (presented && m_drawsAhead)
        drawKept();
}

bool MainMenu::SceneStep(double seconds)
{
    const uint32_t car = race_Setup().GameCar;
    const bool shown = fe_ShowIsOpen() && std::strcmp(fe_ShowSceneFile(), MAIN_MENU_SCENE) == 0;
    if (!shown) {
        if (m_sceneFailed || !ge_IsInitiated())
            return false;
        m_sceneCar = car;
        if (!fe_ShowOpen(MAIN_MENU_SCENE, car < race_Setup().CarDataCount ? car : FE_SHOW_NO_CAR, kMenuSceneView)) {
            m_sceneFailed = true;
            return false;
        }
    } else if (car != m_sceneCar) {
        // A car that does not load leaves the turntable empty until the
        // choice changes again.
        m_sceneCar = car;
        if (car < race_Setup().CarDataCount)
            fe_ShowSetCar(car);
    }
    fe_ShowStep(seconds);
    return true;
}

bool MainMenu::Begin()
{
    m_started = false;
    if (!Enter())
        return false;
    // A menu without its frame, or a frame that shows nothing, is a black
    // screen only Alt+F4 leaves: the player is told, and the game ends.
    LoControlRef base = Objects().FindControl("BaseFrame");
    auto* frame = dynamic_cast<MeFrame*>(base.Get());
    if (!frame || !frame->GetGroup() || frame->GetGroup()->GetCount() == 0) {
        LOG_ERROR("The main menu cannot be shown: its screen files are damaged or missing",
                  "Data\\Menu\\Data\\Main\\BaseFrame.control");
        windows_SetErrorMessage("VRAX 2 cannot show its main menu: its screen files in Data\\Menu\\Data\\Main "
                                "are damaged or missing (the log says which).");
        release();
        return false;
    }
    if (const uint32_t count = fe_WinnerScrollCount())
        SetCarScrollRange(count);
    LOG_INFO("System loaded");
    if (!timer_Reset(&m_frameTimer)) {
        release();
        return false;
    }
    m_started = true;
    // A file of the player's that the start kept aside (best times) is
    // told over the menu, not only in the log.
    fe_ShowKeptAside(this);
    m_framesDrawn = 0;
    m_tracedPage = shownPage();
    m_tracedBase = shownPage("BaseFrame");
    race_SetGameFlags(0);
    input_KeyEventsClear();
    input_CharsClear();
    return true;
}

void MainMenu::End()
{
    if (!m_started)
        return;
    fe_MenuTrace("quit");
    release();
}

MainMenuActivity::MainMenuActivity(bool runsRaces) : m_menu(std::make_unique<MainMenu>(runsRaces)) {}

MainMenuActivity::~MainMenuActivity() = default;

bool MainMenuActivity::Begin()
{
    m_menu->SetOnLoop(true);
    return m_menu->Begin();
}

ActivityFrame MainMenuActivity::Step()
{
    if (!m_menu->FrameStep()) {
        Finish(0);
        return {false, FRAME_PRESENT_PACED};
    }
    // A race's frames follow the click at once: the step that started it
    // shows nothing, and the menu's next step, once the race is popped,
    // draws the frame this one would have.
    if (std::unique_ptr<Activity> sequence = m_menu->TakeSequence()) {
        activity_Push(std::move(sequence));
        return {false, FRAME_PRESENT_PACED};
    }
    return m_menu->FrameOut();
}

void MainMenuActivity::Presented(bool shown) { m_menu->FramePresented(shown); }

void MainMenuActivity::End() { m_menu->End(); }

const LoGroup* MainMenu::shownPage(const char* frameName)
{
    LoControlRef pages = Objects().GetLoadedControl(frameName);
    auto* frame = dynamic_cast<MeFrame*>(pages.Get());
    return frame ? frame->GetGroup() : nullptr;
}

void MainMenu::tracePage()
{
    bool left = false;
    for (auto [frame, traced] : {std::pair{"BaseFrame", &m_tracedBase}, std::pair{"MainFrame", &m_tracedPage}}) {
        const LoGroup* page = shownPage(frame);
        if (page == *traced)
            continue;
        *traced = page;
        left = true;
        const char* name = page ? page->GetNameText() : nullptr;
        if (name)
            fe_MenuTrace("page %s", name);
    }
    // What the player changed on the page left is saved now, and a save
    // that fails is told while the menu shows.
    if (left)
        fe_SaveSettings(this);
}

bool MainMenu::BackAtTop()
{
    LoControlRef quit = Objects().GetLoadedControl("Quit");
    auto* button = dynamic_cast<MeButton*>(quit.Get());
    AcObjectRef actions(button ? *button->GetActionsRef() : AcObjectRef());
    if (!actions)
        return false;
    AcObject::DispatchEvent(actions.Get(), this, nullptr, MeEvent{ME_EVENT_RELEASE, 1});
    return true;
}

OutStream* MainMenu::OpenWrite(const char* name)
{
    return CreateScreenFile("Main", name);
}

InStream* MainMenu::OpenRead(const char* name)
{
    return OpenScreenFile("Main", name);
}

InStream* MainMenu::OpenReadOriginal(const char* name)
{
    return OpenScreenOriginal("Main", name);
}

bool MainMenuDevice::followingPicture(const char* picture, const MeRectRecord* rect, uint32_t which, int32_t id,
                                      const char* file, const char* choice)
{
    if (id == m_menu.m_shown[which])
        return MenuDrawDevice::DeviceDrawPicture(picture, rect);
    // Recorded first: a picture that cannot be loaded is reported once a
    // change, and its entry draws nothing meanwhile.
    m_menu.m_shown[which] = id;
    return ReloadPicture(picture, file, choice, id) && MenuDrawDevice::DeviceDrawPicture(picture, rect);
}

bool MainMenuDevice::DeviceDrawPicture(const char* picture, const MeRectRecord* rect)
{
    const bool drawn = drawPicture(picture, rect);
    // The 3D scene goes in front of the last picture that fills the screen.
    if (rect && rect->left <= 0.0f && rect->top <= 0.0f && rect->left + rect->width >= 640.0f &&
        rect->top + rect->height >= 480.0f) {
        uint32_t count = 0;
        GFX_PRIMITIVE* quads = nullptr;
        if (gfx_PrimitivesGet(&count, &quads))
            m_menu.m_backdropQuads = count;
    }
    return drawn;
}

bool MainMenuDevice::drawPicture(const char* picture, const MeRectRecord* rect)
{
    const RaceSetupBlock& r = race_Setup();
    char file[64];
    if (picture && std::strcmp(picture, "CarLogo.tga") == 0)
        return followingPicture(picture, rect, SHOWN_LOGO, int32_t(r.GameCar), fe_CarLogoFile(r.GameCar),
                                "car");
    if (picture && std::strcmp(picture, "TrackInfo.tga") == 0) {
        std::snprintf(file, sizeof file, "Data\\Menu\\TrackInfo%u.tga", r.TrackId + 1);
        return followingPicture(picture, rect, SHOWN_TRACK_INFO, int32_t(r.TrackId), file, "track");
    }
    if (picture && std::strcmp(picture, "CarInfo.tga") == 0) {
        if (r.GameCar > LAST_INFO_CAR)
            return true;
        std::snprintf(file, sizeof file, "Data\\Menu\\CarInfo%u.tga", r.GameCar + 1);
        return followingPicture(picture, rect, SHOWN_CAR_INFO, int32_t(r.GameCar), file, "car");
    }
    return MenuDrawDevice::DeviceDrawPicture(picture, rect);
}

void MainMenu::ShowChampionshipResult(bool won) { fe_ShowChampionshipResult(this, won ? 1 : 0); }
