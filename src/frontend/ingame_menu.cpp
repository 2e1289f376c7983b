/*
 * Runs the menu screen that lies over a race: the pause menu and, for the weekend and championship
 * game types, the menu between sessions. ingamemenu_Build must come first, as it loads the
 * textures and registers the variables and functions that the pages use by name; ingamemenu_Exit
 * gives the resources back. Session, restart and retire buttons do not act on the race themselves
 * but raise words in game_MenuWords(). In the other direction, ingamemenu_Update picks a refresh
 * by game type, which turns the weekend's done words into button switches and writes the sorted
 * results into the HUD's lists.
 */
#include "frontend/ingame_menu.h"

#include "foundation/error_reporter.h"
#include "foundation/path.h"
#include "frontend/ingame_page.h"
#include "frontend/main_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "frontend/setup_variables.h"
#include "physics/car.h"
#include "platform/files.h"
#include "race/championship.h"
#include "race/commentary.h"
#include "race/hud.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "renderer/font.h"
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"
#include "shell/config_values.h"
#include "shell/setting_table.h"
#include "shell/input_rings.h"
#include "sound/audio_game.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The SESSION_ values index the session words of game_MenuWords(). The GAME_TYPE_ values are
// compared with the race set-up's GameType and must stay consecutive, because sessionSwitches
// subtracts the first of them to index its table.
enum : uint32_t {
    SESSION_TEST_RUN = 0,
    SESSION_QUALIFYING = 1,
    SESSION_SHOOTOUT = 2,
    SESSION_HEAT = 3,
    SESSION_PROCEED = 4,
    // Equal to SESSION_PROCEED, so a loop that runs below this count covers words 0 to 3 and
    // leaves the proceed word alone.
    SESSION_REQUESTS = 4, // the four that start a session
    GAME_TYPE_WEEKEND4 = 5,
    GAME_TYPE_WEEKEND3 = 6,
    GAME_TYPE_CHAMP4 = 7,
    GAME_TYPE_CHAMP3 = 8,
};

const char kRpmTexture[] = "data\\menu\\rpm.tga";
const char kTrackInfo[] = "TrackInfo.tga";
const char kNoScore[] = "--:--:--";

// The track whose picture was last asked for. -1 equals no track, so setting it makes the next
// draw of TrackInfo.tga load the picture again.
int32_t g_trackInfoTrack = -1;

// A list of the block's text pointers, or one pointer (the buttons' labels):
// read each time it is shown, so the text follows the pointer; a null
// pointer shows an empty text.
class DaTextPointers : public DaStringArray {
public:
    // The cast just fits the base's parameter type; a single label is passed as a list with a
    // count of 1.
    DaTextPointers(MeSystem* owner, const char** texts, int32_t count, const char* name)
        : DaStringArray(owner, const_cast<char**>(texts), count, name)
    {
    }
    const char* GetText() override
    {
        const char* text = DaStringArray::GetText();
        return text ? text : "";
    }
};

// The main menu's defaults are the in-race screen's: they need no screen.
class NoHost : public MainMenuHost {
public:
    // Both steps report 1 without doing anything, so the shared default functions can run here
    // with no main menu behind them.
    uint32_t Enter() override { return 1; }
    uint32_t Leave() override { return 1; }
};

// The block's bound names in the order the screen registers them: the race
// display's part, then (after the graphics and sound settings) the lists.
const char* const kHudDisplayNames[] = {
    "ActivateRaceWeekend", "ActivateHUD", "ActivateIngameMenu", "ActivateGameInfo", "ActivateInfoStat",
    "ActivateResults", "ActivateNetworkStatus", "ActivateChat", "ActivateProceedText", "EnableRestart", "Continue",
    "Retire", "Light1", "Light2", "Light3", "Finish", "Finish1", "Finish2", "Finish3", "BlackFlag", "WrongWay",
    "Disqualified", "Disqualified2", "TimeOut", "Spectator", "Waiting", "Prepare", "WaitingReplay", "RPMLight1",
    "RPMLight2", "RPMLight3", "RPMLight4", "RPMLight5", "TyreDamage1", "TyreDamage2", "TyreDamage3", "TyreDamage4",
    "SteerDamage1", "SteerDamage2", "EngineDamage", "GearboxDamage", "TotalTime", "BestTime", "LastLaps1",
    "LastLaps2", "LastLaps3", "CurrentTime", "Lap", "Position", "TimeOutTime", "NDiffTimes", "DiffPlayer",
    "DiffPositions", "DiffInitials", "DiffNames", "FPS", "AFPS", "Wheel", "Throttle", "Brakes", "Ping", "PacketLosses",
    "Multiple", "OutOfOrder", "Prediction", "Rate", "Predict", "SendBandwidth", "ReceiveBandwidth",
    "TotalBandwidth"};
const char* const kHudListNames[] = {"ResultsTitle", "NDrivers",         "PlayerNumber",  "DriverList",
                                     "PositionsList", "TotalTimesList",  "BestLapTimesList", "MiscTimesList",
                                     "Chat",         "ChatHistory"};

// Looks a name up in the HUD's binding table and registers a variable of the matching type over
// the bound memory. A name that is not in the table is logged and skipped, so the rest of the list
// still registers.
void addHudVariable(IngameMenu& m, const char* name)
{
    const HudBinding* b = hud_FindBinding(name);
    if (!b) {
        LOG_ERROR("No such HUD value: ", name);
        return;
    }
    // The pause menu's word is the race loop's, which the input step toggles.
    if (std::strcmp(name, "ActivateIngameMenu") == 0) {
        // Taken ahead of the switch so that the HUD's own word is not bound under this name. The
        // two words are separate, which is why the callbacks that close the menu clear both.
        m.Objects().AddVariableUL(name, &game_MenuWords().menuShown);
        return;
    }
    switch (b->kind) {
    case HUD_KIND_U32: m.Objects().AddVariableUL(name, static_cast<uint32_t*>(b->value)); break;
    // The bound count includes the terminator, so the text may use one less.
    case HUD_KIND_TEXT: m.Objects().AddVariableString(name, static_cast<char*>(b->value), int32_t(b->count) - 1); break;
    case HUD_KIND_TEXT_PTR:
    case HUD_KIND_PTR_LIST:
        m.Objects().AddVariable(
            DaObjectRef(new DaTextPointers(&m, static_cast<const char**>(b->value), int32_t(b->count), name)));
        break;
    case HUD_KIND_U32_LIST:
        m.Objects().AddVariable(
            DaObjectRef(new DaULArray(&m, static_cast<uint32_t*>(b->value), int32_t(b->count), name)));
        break;
    }
}

void registerVariables(IngameMenu& m)
{
    // c is a local set of pointers. The variables are bound to the addresses those pointers hold,
    // not to c itself, so they still reach the player's choices after this function returns.
    const RacePlayerChoices c = race_PlayerChoices();
    PHY_CARSETUP& setup = *c.carSetup;
    auto add = [&m](DaObject* variable) { m.Objects().AddVariable(DaObjectRef(variable)); };
    m.Objects().AddVariableString("PlayerName", c.playerName, RACE_TEXT_SIZE - 1);
    m.Objects().AddVariableUL("Car", c.car);
    m.Objects().AddVariableUL("Track", c.trackId);
    for (const char* name : kHudDisplayNames)
        addHudVariable(m, name);
    // The settings as the main menu binds them.
    fe_AddSettingVariables(&m, SETTING_MENU_RACE);
    for (const char* name : kHudListNames)
        addHudVariable(m, name);
    m.Objects().AddVariableString("Circuit", m.Circuit, int32_t(sizeof m.Circuit) - 1);
    m.Objects().AddVariableUL("ActivateChampButtons", &m.ActivateChampButtons);
    m.Objects().AddVariableUL("EnableTestRun", &m.EnableTestRun);
    m.Objects().AddVariableUL("EnableTimeQualifing", &m.EnableTimeQualifing);
    m.Objects().AddVariableUL("EnableShootout", &m.EnableShootout);
    m.Objects().AddVariableUL("EnableHeat", &m.EnableHeat);
    m.Objects().AddVariableUL("ProceedAsks", &m.ProceedAsks);
    m.Objects().AddVariableString("ResultsShow", m.ResultsShow, int32_t(sizeof m.ResultsShow) - 1);
    m.Objects().AddVariableString("Heat", m.Heat, int32_t(sizeof m.Heat) - 1);
    m.Objects().AddVariableString("TimeScore", m.TimeScore, int32_t(sizeof m.TimeScore) - 1);
    m.Objects().AddVariableString("Title", m.Title, int32_t(sizeof m.Title) - 1);
    m.Objects().AddVariableUL("AntiSpin", &setup.antiSpinSystem);
    add(new DaBreakBalance(&m, &setup.brakeBalance, "BrakeBalance"));
    m.Objects().AddVariableUL("RideHeightFront", &setup.rideheightFront);
    m.Objects().AddVariableUL("RideHeightRear", &setup.rideheightRear);
    m.Objects().AddVariableUL("TyreType", c.tyre);
    add(new DaToeFront(&m));
    add(new DaToeRear(&m));
    add(new DaCamber(&m, &setup.camberFront, "CamberFront"));
    add(new DaCamber(&m, &setup.camberRear, "CamberRear"));
    // The transmission is 0 or 1: the same bits as an int.
    m.Objects().AddVariableINT("Transmission", reinterpret_cast<int32_t*>(c.transmission));
    // Names run from Gear1 to Gear6 for gearRatio[0] to gearRatio[5]; the longest takes 6 of the 8
    // bytes with its terminator.
    for (uint32_t gear = 0; gear < 6; ++gear) {
        char name[8];
        std::snprintf(name, sizeof name, "Gear%u", gear + 1);
        add(new DaFloatRound(&m, &setup.gearRatio[gear], 0.01f, name));
    }
    m.Objects().AddVariableUL("AntiRollBarFront", &setup.antiRollBarFront);
    m.Objects().AddVariableUL("AntiRollBarRear", &setup.antiRollBarRear);
    m.Objects().AddVariableUL("DampersFront", &setup.dampersFront);
    m.Objects().AddVariableUL("DampersRear", &setup.dampersRear);
    // The choices the option and set-up pages show by name.
    fe_AddSetupNames(&m);
    fe_AddOptionNames(&m);
}

// Cuts a text that is too long and still terminates it. The text goes through "%s" so that a
// percent sign in it is not read as a format; it must not be null.
void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The weekend game types: switches and title.
void sessionSwitches(IngameMenu& m, uint32_t gameType)
{
    struct TypeSetting {
        uint32_t champ, shootout;
        const char* title;
    };
    // One row per game type from GAME_TYPE_WEEKEND4 on. Type 7, GAME_TYPE_CHAMP4, gives row 2:
    // championship buttons on, shoot-out on, and the title with SID_002 and SID_144.
    static const TypeSetting kTypes[4] = {{0, 1, " | SID_003 | SID_144"},
                                          {0, 0, " | SID_003 | SID_145"},
                                          {1, 1, " | SID_002 | SID_144"},
                                          {1, 0, " | SID_002 | SID_145"}};
    // Other game types keep the switches and the title as they are; the check also keeps the
    // subtraction below from wrapping.
    if (gameType < GAME_TYPE_WEEKEND4 || gameType > GAME_TYPE_CHAMP3)
        return;
    const TypeSetting& t = kTypes[gameType - GAME_TYPE_WEEKEND4];
    m.ActivateChampButtons = t.champ;
    // The session buttons start open here; refresh then closes them as sessions are done.
    m.EnableTestRun = 1;
    m.EnableTimeQualifing = 1;
    m.EnableShootout = t.shootout;
    m.EnableHeat = 1;
    copyText(m.Title, sizeof m.Title, t.title);
}

// The session-done words of a weekend: test run, qualifying, shoot-out,
// first heat, second heat; and whether the player ended it early.
struct WeekendDone {
    uint32_t testRun, qualifying, shootout, heat1, heat2, proceeded;
};

// Takes the weekend as the part both kinds share and, for four sessions, once more as its full
// type; null there means no shoot-out, which counts as not done. The values must stand in the
// order of WeekendDone's fields.
WeekendDone doneOf(const ChampWeekend& w, const ChampWeekend4* four)
{
    return {w.practiceDone, w.session1Done, four ? four->session2Done : 0u, w.raceDone[0], w.raceDone[1], w.proceeded};
}

// The championship's weekend being driven; null once the season is over.
template <class C> auto currentWeekend(C* championship) -> decltype(&championship->weekends[0])
{
    // The index equals CHAMP_WEEKENDS or more once the last weekend is behind, so it is tested
    // before the array is touched.
    if (!championship || championship->currentWeekend >= CHAMP_WEEKENDS)
        return nullptr;
    return &championship->weekends[championship->currentWeekend];
}

// The page is used as an index without a check, so the caller must have compared it with
// INGAME_PAGES. The standings page gets a heading of its own for the value column, since it shows
// points and not times.
void setResultsText(IngameMenu& m, uint32_t page)
{
    static const char* const kShow[INGAME_PAGES] = {" | SID_038", " | SID_039", " | SID_046", " | SID_047",
                                                    " | SID_275"};
    copyText(m.ResultsShow, sizeof m.ResultsShow, kShow[page]);
    copyText(m.TimeScore, sizeof m.TimeScore, page == INGAME_PAGE_STANDINGS ? "SID_276" : "SID_048");
}

const char* driverName(uint32_t id)
{
    // An id outside the driver table gives an empty text, so a row never receives a null name from
    // here.
    const RaceSetupBlock& r = race_Setup();
    if (!r.Drivers || id >= r.DriverCount)
        return "";
    return r.Drivers[id].name;
}

// The rows of a page from the standings sorted for it.
void fillRows(uint32_t page)
{
    // Both tables are indexed by results page and must keep the same order: entry 0 is qualifying,
    // 1 the shoot-out, 2 and 3 the heats, 4 the standings.
    static void (*const kSort[INGAME_PAGES])() = {champ_StandingsSortScore0, champ_StandingsSortScore1,
                                                  champ_StandingsSortScore2, champ_StandingsSortScore3,
                                                  champ_StandingsSort};
    static uint32_t (*const kScore[INGAME_PAGES])(uint32_t) = {
        champ_StandingsGetScore0, champ_StandingsGetScore1, champ_StandingsGetScore2, champ_StandingsGetScore3,
        champ_StandingsGetPoints};
    HudState& h = hud_State();
    // Sorting has to come first, because the entry, id and score calls below read by place in the
    // order just made.
    kSort[page]();
    for (uint32_t i = 0; i < h.NDrivers && i < HUD_LIST_ROWS; ++i) {
        h.PositionsList[i] = i + 1;
        // Entry 0 is the player, whose name comes from the race set-up and not from the driver
        // table. The row where it turns up is kept as PlayerNumber.
        if (champ_StandingsGetEntry(i) == 0) {
            h.DriverList[i] = race_Setup().PlayerName;
            h.PlayerNumber = i;
        } else {
            h.DriverList[i] = driverName(champ_StandingsGetId(i));
        }
        const uint32_t value = kScore[page](i);
        if (page == INGAME_PAGE_STANDINGS)
            std::snprintf(h.timeText[i], HUD_TIME_TEXT, "%u", value);
        else
            ingamemenu_FormatScore(h.timeText[i], HUD_TIME_TEXT, value);
        // The list holds a pointer into the HUD state's own text rows, so the text outlives this
        // call and changes when the row is formatted again.
        h.MiscTimesList[i] = h.timeText[i];
    }
}

// The championship of four-session weekends closes its weekend with
// commentary, and turns to the standings in its course.
void champCommentary(IngameMenu& m, const WeekendDone& done)
{
    // Nothing here waits: each refresh calls the speech functions again and goes on when they
    // report done. If the first speech ends at 3.0 s, commentMark becomes 3.0, the second is first
    // asked for after 4.0, and the page turns to the standings after 5.0 at the earliest.
    if (done.heat2) {
        if (!(m.infoTimer > 1.0f) || game_ChampSpeak3() != SPEECH_STATE_DONE)
            return;
        // A mark of 0 means not yet set. The timer is above 1 at this point, so the stored value
        // cannot be mistaken for an unset one.
        if (m.commentMark == 0.0f)
            m.commentMark = m.infoTimer;
        if (m.infoTimer > m.commentMark + 1.0f && game_ChampSpeak1() == SPEECH_STATE_DONE) {
            // standingsMark lets the page turn just once per session, so a player who pages away
            // afterwards is not pulled back.
            if (m.standingsMark == 0.0f && m.infoTimer > 5.0f) {
                m.resultsPage = INGAME_PAGE_STANDINGS;
                m.standingsMark = m.infoTimer;
            }
            if (m.infoTimer > m.standingsMark + 0.5f)
                game_ChampSpeakStandings();
        }
    } else if (done.heat1) {
        if (m.infoTimer > 1.0f)
            game_ChampSpeak3();
    } else if (done.shootout || done.qualifying) {
        if (m.infoTimer > 1.0f)
            game_ChampSpeak2();
    }
}

// Brings the screen in line with the weekend, in this order: automatic page turns, button
// switches, the choice of page for new results, then the rows of whichever page came out.
// championship is null for a single weekend, which is then not saved.
void refresh(IngameMenu& m, const WeekendDone& done, bool fourSessions, uint32_t gameType,
             ChampPlayerData* championship)
{
    HudState& h = hud_State();
    // The game types without commentary turn to the standings by the timer alone. Clearing
    // autoStandings makes that happen once, and the player can page freely from then on.
    if (gameType == GAME_TYPE_CHAMP4) {
        champCommentary(m, done);
    } else if (done.heat2 && m.autoStandings && m.infoTimer > 5.0f) {
        m.resultsPage = INGAME_PAGE_STANDINGS;
        m.autoStandings = 0;
    }
    copyText(m.Heat, sizeof m.Heat, done.heat1 ? "SID_047" : "SID_046");
    // A finished session closes its own button and those of the sessions before it. With just
    // qualifying done, the test run and qualifying are closed while the shoot-out (given four
    // sessions) and the heat stay open. The heat button serves both heats and closes after the
    // second.
    m.EnableTestRun = !(done.testRun || done.qualifying || done.shootout || done.heat1 || done.heat2);
    m.EnableTimeQualifing = !(done.qualifying || done.shootout || done.heat1 || done.heat2);
    m.EnableShootout = fourSessions && !(done.shootout || done.heat1 || done.heat2);
    m.EnableHeat = !done.heat2;
    m.ProceedAsks = !(done.heat1 && done.heat2);
    const uint32_t count = champ_Standings().count;
    // Limited to the rows the HUD's lists can hold, as fillRows writes one row per driver counted
    // here.
    h.NDrivers = count < HUD_LIST_ROWS ? count : uint32_t(HUD_LIST_ROWS);
    h.PlayerNumber = 0;
    // Runs once after ingamemenu_Build or a session action raised newResults. The tests go from
    // the latest session back to the earliest, so with qualifying and the first heat both done the
    // first heat's page is chosen.
    if (m.newResults) {
        // Ended early, the weekend's result is its standings.
        m.resultsPage = done.proceeded                  ? INGAME_PAGE_STANDINGS
                        : done.heat2                    ? INGAME_PAGE_HEAT2
                        : done.heat1                    ? INGAME_PAGE_HEAT1
                        : fourSessions && done.shootout ? INGAME_PAGE_SHOOTOUT
                        : done.qualifying               ? INGAME_PAGE_QUALIFYING
                                                        : INGAME_PAGE_STANDINGS;
        // A failed save is traced and not tried again for these results, since newResults is
        // cleared either way.
        if (championship && !champ_Save(championship))
            LOG_TRACE();
        m.newResults = 0;
    }
    // Guards fillRows, which indexes its tables by page. On this path the rows keep what they
    // showed before.
    if (m.resultsPage >= INGAME_PAGES || (m.resultsPage == INGAME_PAGE_SHOOTOUT && !fourSessions))
        return;
    fillRows(m.resultsPage);
}

// The request words and the results' timers after a session action.
bool sessionAction(IngameMenu& m, uint32_t session, bool silenceMusic)
{
    // The race is asked for the session through its word. Zeroing the timer and both marks starts
    // the commentary and the five-second page turn afresh for the results to come, and the two
    // flags let refresh pick a page and turn to the standings again.
    game_MenuWords().session[session] = 1;
    m.infoTimer = m.commentMark = m.standingsMark = 0.0f;
    m.newResults = 1;
    m.autoStandings = 1;
    if (silenceMusic)
        audio_SetMusicVolume(0.0f);
    return true;
}

// Restart and retire close the menu and bring speech and music back.
bool leaveAction(uint32_t& request)
{
    // request refers to the restart or the leave word, so one body serves both buttons. Music
    // takes its volume from the race set-up, while speech takes it from the main settings.
    game_MenuWords().menuShown = 0;
    hud_State().ActivateIngameMenu = 0;
    request = 1;
    game_ChampSpeechFlagSet();
    audio_SetSpeechVolume(main_Settings.volumeSpeech);
    audio_SetMusicVolume(race_Setup().SoundVolumeMusic);
    return true;
}

// Tells whether the shoot-out page belongs in the round of results pages.
bool fourSessionPaging() { return race_Setup().GameType == GAME_TYPE_WEEKEND4 || race_Setup().GameType == GAME_TYPE_CHAMP4; }

} // namespace

// ingamemenu_Build registers one IngameFunction per row under the name given here, odd spellings
// included, so a changed name no longer matches a page that uses the old one. The number of rows
// must equal INGAME_FUNCTIONS, as missing rows would become null names and callbacks.
const IngameFunctionEntry kIngameFunctions[INGAME_FUNCTIONS] = {
    {"ContinueRace", ingamemenu_ContinueRace},
    {"RestartRace", ingamemenu_RestartRace},
    {"RetireRace", ingamemenu_RetireRace},
    {"PrevResults", ingamemenu_PrevResults},
    {"NextResults", ingamemenu_NextResults},
    {"TestRun", ingamemenu_TestRun},
    {"TimeQualifing", ingamemenu_TimeQualifing},
    {"Shootout", ingamemenu_Shootout},
    {"Race", ingamemenu_Race},
    {"Proceed", ingamemenu_Proceed},
    {"SetGraphicsDefault", ingamemenu_SetGraphicsDefault},
    {"SetSoundDefault", ingamemenu_SetSoundDefault},
    {"SetCarSetupDefault", ingamemenu_SetCarSetupDefault},
};

IngameFunction::IngameFunction(const char* name, IngameMenu* owner, IngameCallback callback, uint32_t argument)
    : MeFunction(name), m_owner(owner), m_callback(callback), m_argument(argument)
{
}

bool IngameFunction::Call()
{
    // A null name becomes an empty text, because "%s" must not be given a null pointer.
    const char* name = GetName() ? GetName() : "";
    fe_MenuTrace("call %s", name);
    // A missing owner or callback gives false without a call. The trace lines on either side show
    // which function was running if it does not come back.
    const bool result = m_owner && m_callback && m_callback(*m_owner, m_argument);
    fe_MenuTrace("return %s %d", name, result ? 1 : 0);
    return result;
}

// The base receives just the address of m_device, which is constructed after it, so the device may
// be used from this body on but not in the base's constructor.
IngameMenu::IngameMenu() : MenuScreen(&m_device)
{
    // Over the name tags the race draws in the layer below.
    MenuDevice().SetLayer(1);
    MenuDevice().SetSystem(this);
    for (uint32_t& word : m_inputState)
        word = 0;
}

IngameMenu::~IngameMenu()
{
    // A screen deleted without its exit still lets go of its gauge.
    if (rpmTexture)
        gfx_TextureFreePlatform(&rpmTexture);
}

OutStream* IngameMenu::OpenWrite(const char* name)
{
    return CreateScreenFile("Ingame", name);
}

InStream* IngameMenu::OpenRead(const char* name)
{
    return OpenScreenFile("Ingame", name);
}

InStream* IngameMenu::OpenReadOriginal(const char* name)
{
    return OpenScreenOriginal("Ingame", name);
}

bool IngameMenuDevice::DeviceDrawPicture(const char* picture, const MeRectRecord* rect)
{
    // Signed so that it can be compared with the -1 of g_trackInfoTrack.
    const int32_t track = int32_t(race_Setup().TrackId);
    if (picture && std::strcmp(picture, kTrackInfo) == 0 && track != g_trackInfoTrack) {
        // Recorded first: a picture that cannot be loaded is reported once a
        // track, and its entry draws nothing meanwhile.
        g_trackInfoTrack = track;
        char file[64];
        // Files count from 1 and tracks from 0: track 0 loads TrackInfo1.tga. The pages keep using
        // the one name TrackInfo.tga, whose content is exchanged.
        std::snprintf(file, sizeof file, "Data\\Menu\\TrackInfo%d.tga", track + 1);
        if (!ReloadPicture(picture, file, "track", track))
            return false;
    }
    return MenuDrawDevice::DeviceDrawPicture(picture, rect);
}

int32_t ingamemenu_TrackInfoTrack() { return g_trackInfoTrack; }

// Times are in 1/100 s: 7325 is 1 minute (6000), 13 seconds and 25 hundredths, written 01:13:25.
// Both 0 and INGAME_NO_SCORE stand for no time. Minutes are not reduced, so from 600000 on the
// text grows beyond eight characters.
void ingamemenu_FormatScore(char* out, uint32_t size, uint32_t t)
{
    if (t == 0 || t == INGAME_NO_SCORE)
        std::snprintf(out, size, "%s", kNoScore);
    else
        std::snprintf(out, size, "%02u:%02u:%02u", t / 6000, (t / 100) % 60, t % 100);
}

bool ingamemenu_Build(IngameMenu& m)
{
    const RaceSetupBlock& r = race_Setup();
    g_trackInfoTrack = -1;
    // Key presses made before the screen opened are dropped, so they cannot work its buttons.
    input_KeyEventsClear();
    if (!gfx_PrimitivesReset())
        return false;
    if (!menu_TextsPrerender(fe_TextPrerenderTable()))
        return false;
    // The texts prerendered above are released again when the gauge picture fails, and the pointer
    // is nulled so that the destructor does not free it.
    if (!gfx_TextureLoadPlatform(&m.rpmTexture, kRpmTexture)) {
        m.rpmTexture = nullptr;
        menu_TextsRelease(fe_TextPrerenderTable());
        return false;
    }
    hud_Init();
    // The requests start clear; going on to the weekend's end is the race's.
    RaceMenuWords& words = game_MenuWords();
    words.restart = words.leave = words.menuShown = 0;
    for (uint32_t i = 0; i < SESSION_REQUESTS; ++i)
        words.session[i] = 0;
    m.resultsPage = INGAME_PAGE_STANDINGS;
    m.infoTimer = m.commentMark = m.standingsMark = 0.0f;
    m.newResults = 1;
    m.autoStandings = 1;
    const uint32_t code = r.TrackId + INGAME_TEXT_ID_BASE;
    // TrackId is tested on its own as well, since a huge value could wrap in the sum and pass the
    // second test.
    if (r.TrackId < MENU_TEXT_ID_LIMIT && code < MENU_TEXT_ID_LIMIT)
        std::snprintf(m.Circuit, sizeof m.Circuit, "SID_%03u", code);
    else
        m.Circuit[0] = '\0';
    copyText(m.ResultsShow, sizeof m.ResultsShow, "SID_038");
    copyText(m.Heat, sizeof m.Heat, "SID_046");
    copyText(m.TimeScore, sizeof m.TimeScore, "SID_048");
    sessionSwitches(m, r.GameType);
    registerVariables(m);
    for (const IngameFunctionEntry& entry : kIngameFunctions)
        m.Objects().AddFunction(ObjectRef(new IngameFunction(entry.name, &m, entry.run, 0)));
    // Comes after the variables and functions are registered, as the controls bind to them by
    // name, and before the loaded controls are looked up below. The result itself is not needed.
    m.Objects().FindControl("GameFrame");
    // The pause panel owns the keys while it is open: the weekend's menu
    // behind it does not take them.
    if (auto* pause = dynamic_cast<MePageVrax*>(m.Objects().GetLoadedControl("IngameMenuPage").Get())) {
        pause->SetHoldsKeys(true);
        pause->SetKeysStart(m.Objects().GetLoadedControl("ContinueRace"));
        // Paused between sessions, the pause menu takes the weekend's menu's
        // place rather than lying over its standings; Continue brings it back.
        if (auto* weekend = dynamic_cast<MePageVrax*>(m.Objects().GetLoadedControl("RaceWeekendPage").Get()))
            weekend->SetCoveredBy(LoControlRef(pause));
    }
    m.Input().SetPointerVisible(false);
    audio_SampleLoad(MENU_CLICK_SAMPLE);
    fe_MenuTrace("enter Ingame");
    return true;
}

bool ingamemenu_Update(IngameMenu& m, float seconds)
{
    // Counts seconds since the screen was built or the last session action, both of which set it
    // to 0.
    m.infoTimer += seconds;
    if (m.resultsPage < INGAME_PAGES)
        setResultsText(m, m.resultsPage);
    const RaceMenuWords& words = game_MenuWords();
    // While one of the four sessions is asked for, no refresh runs. newResults therefore stays
    // raised until the word is cleared, and the page is chosen from the done words as they stand
    // then.
    for (uint32_t i = 0; i < SESSION_REQUESTS; ++i)
        if (words.session[i])
            return true;
    // Outside the four weekend types there are no session results to show, so nothing is
    // refreshed.
    switch (race_Setup().GameType) {
    case GAME_TYPE_WEEKEND4: ingamemenu_RefreshWeekend4(m); break;
    case GAME_TYPE_WEEKEND3: ingamemenu_RefreshWeekend3(m); break;
    case GAME_TYPE_CHAMP4: ingamemenu_RefreshChamp4(m); break;
    case GAME_TYPE_CHAMP3: ingamemenu_RefreshChamp3(m); break;
    default: break;
    }
    return true;
}

bool ingamemenu_Run(IngameMenu& m, float seconds)
{
    const HudState& h = hud_State();
    // Set on every frame: the pointer shows while the weekend's menu or the pause menu is open and
    // hides again once both are closed.
    m.Input().SetPointerVisible(h.ActivateRaceWeekend == 1 || game_MenuWords().menuShown == 1);
    if (!m.Update(seconds))
        return false;
    // The dial goes first so that the menu's pages are drawn over it.
    hud_GaugeDialDraw(&m.rpmTexture);
    m.Draw();
    return true;
}

// Undoes ingamemenu_Build. The click sample and the gauge go before the first step that can fail,
// so they are given back even when false is returned.
bool ingamemenu_Exit(IngameMenu& m)
{
    audio_SampleUnload(MENU_CLICK_SAMPLE);
    g_trackInfoTrack = -1;
    if (m.rpmTexture)
        gfx_TextureFreePlatform(&m.rpmTexture);
    if (!menu_TextsRelease(fe_TextPrerenderTable()))
        return false;
    return gfx_PrimitivesReset() != 0;
}

void ingamemenu_RefreshWeekend4(IngameMenu& m)
{
    // The weekend is passed twice: as the shared part and as the four-session type that holds the
    // shoot-out's done word.
    if (weekend4)
        refresh(m, doneOf(*weekend4, weekend4), true, GAME_TYPE_WEEKEND4, nullptr);
}

void ingamemenu_RefreshWeekend3(IngameMenu& m)
{
    if (weekend3)
        refresh(m, doneOf(*weekend3, nullptr), false, GAME_TYPE_WEEKEND3, nullptr);
}

void ingamemenu_RefreshChamp4(IngameMenu& m)
{
    // Past the season's last weekend there is nothing to read, so the switches and rows stay as
    // last set. The championship goes along so that refresh can save it.
    if (const ChampWeekend4* w = currentWeekend(championship4))
        refresh(m, doneOf(*w, w), true, GAME_TYPE_CHAMP4, championship4);
}

void ingamemenu_RefreshChamp3(IngameMenu& m)
{
    if (const ChampWeekend3* w = currentWeekend(championship3))
        refresh(m, doneOf(*w, nullptr), false, GAME_TYPE_CHAMP3, championship3);
}

bool ingamemenu_ContinueRace(IngameMenu&, uint32_t)
{
    RaceMenuWords& words = game_MenuWords();
    words.menuShown = 0;
    // A weekend's session that has run to its flag goes on to the weekend's
    // menu, not round its replay again.
    const uint32_t type = race_Setup().GameType;
    const bool weekend = type == GAME_TYPE_WEEKEND4 || type == GAME_TYPE_WEEKEND3 || type == GAME_TYPE_CHAMP4 ||
                         type == GAME_TYPE_CHAMP3;
    // Raises the leave word only if the run has finished and the session loop is no longer
    // running; in other cases closing the menu simply lets the race go on.
    if (weekend && words.runFinished && !game_SessionLoopRuns())
        words.leave = 1;
    hud_State().ActivateIngameMenu = 0;
    const ConfigSettings& s = main_Settings;
    // Unlike restart and retire, continuing also brings the car and environment volumes back.
    audio_SetCarVolume(s.volumeCars);
    audio_SetSpeechVolume(s.volumeSpeech);
    audio_SetEnvironmentVolume(s.volumeEnv);
    audio_SetMusicVolume(race_Setup().SoundVolumeMusic);
    return true;
}

bool ingamemenu_RestartRace(IngameMenu&, uint32_t) { return leaveAction(game_MenuWords().restart); }

bool ingamemenu_RetireRace(IngameMenu&, uint32_t) { return leaveAction(game_MenuWords().leave); }

bool ingamemenu_PrevResults(IngameMenu& m, uint32_t)
{
    // Each entry is the page before its index, the reverse of the tables in
    // ingamemenu_NextResults, so a change in one needs its match in the other. With three
    // sessions, heat 1 (2) steps back to qualifying (0) past the shoot-out (1), a page refresh
    // picks only with four.
    static const uint32_t kFour[INGAME_PAGES] = {4, 0, 1, 2, 3};
    static const uint32_t kThree[INGAME_PAGES] = {4, 1, 0, 2, 3};
    if (m.resultsPage < INGAME_PAGES)
        m.resultsPage = (fourSessionPaging() ? kFour : kThree)[m.resultsPage];
    return true;
}

bool ingamemenu_NextResults(IngameMenu& m, uint32_t)
{
    // With four sessions the round is 0, 1, 2, 3, 4 and back to 0; with three it is 0, 2, 3, 4.
    // The new page gets its title and rows at the next update.
    static const uint32_t kFour[INGAME_PAGES] = {1, 2, 3, 4, 0};
    static const uint32_t kThree[INGAME_PAGES] = {2, 1, 3, 4, 0};
    if (m.resultsPage < INGAME_PAGES)
        m.resultsPage = (fourSessionPaging() ? kFour : kThree)[m.resultsPage];
    return true;
}

bool ingamemenu_TestRun(IngameMenu& m, uint32_t) { return sessionAction(m, SESSION_TEST_RUN, true); }

bool ingamemenu_TimeQualifing(IngameMenu& m, uint32_t) { return sessionAction(m, SESSION_QUALIFYING, true); }

bool ingamemenu_Shootout(IngameMenu& m, uint32_t) { return sessionAction(m, SESSION_SHOOTOUT, true); }

bool ingamemenu_Race(IngameMenu& m, uint32_t) { return sessionAction(m, SESSION_HEAT, true); }

// Shares the timer and flag resets with the session buttons but leaves the music playing.
bool ingamemenu_Proceed(IngameMenu& m, uint32_t) { return sessionAction(m, SESSION_PROCEED, false); }

bool ingamemenu_SetGraphicsDefault(IngameMenu&, uint32_t)
{
    // The host exists just for this call, which the main menu's own default function needs for its
    // signature.
    NoHost host;
    return fe_SetGraphicsDefault(host, 0);
}

bool ingamemenu_SetSoundDefault(IngameMenu&, uint32_t)
{
    NoHost host;
    return fe_SetSoundDefault(host, 0);
}

bool ingamemenu_SetCarSetupDefault(IngameMenu&, uint32_t)
{
    NoHost host;
    return fe_SetCarSetupDefault(host, 0);
}
