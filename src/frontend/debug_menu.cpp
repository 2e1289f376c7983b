/*
 * Runs a text menu that sets up and starts races, over and over until the program is asked to
 * quit. dbgmenu_Run loads the font, then takes turns between DebugMenuActivity, which reads the
 * keys in Step and draws in Presented, and dbgmenu_QuickRaceTask, which plays the chosen race.
 * Rows write straight into the race set-up through the pointers of race_PlayerChoices; only the
 * start type waits in g_debugMenu until a race takes it. Two signals steer the flow: DBGMENU_LEAVE
 * ends the menu's run, and STATE_QUIT in the race state ends the outer loop.
 */
#include "frontend/debug_menu.h"

#include "foundation/error_reporter.h"
#include "frontend/menu_functions.h"
#include "frontend/setup_variables.h"
#include "platform_media/video.h"
#include "race/debug_glue.h"
#include "race/race_controls.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"
#include "shell/main_package.h"
#include "renderer/frame_present.h"

#include <cstdio>
#include <cstring>

// Distances below the title's line. The step from 14 to 42 leaves a blank line after the game
// type; the rest follow 14 apart.
const uint32_t kDbgMenuRowOffsets[DBGMENU_ROWS] = {14, 42, 56, 70, 84, 98, 112};
const char kDbgMenuFontName[] = "data\\fonts\\FontMono16x12.TGA";

// Kept outside DbgMenuState, so dbgmenu_Reset leaves the selection alone, and so does a race.
uint32_t dbgmenu_SelectedRow = 0;

namespace {

enum : uint32_t {
    TITLE_ABOVE_CENTRE = 70,
    // This and the next value are byte offsets into a car's table entry, which carText reads as
    // raw bytes.
    CAR_MODEL_BYTE = 28,      // u16: the body's model number
    CAR_NAMES_BYTE = 32,      // the variants' names, one every 32 bytes
    CAR_NAME_SIZE = 32,
    CAR_NAMES = 9,            // the names end where the variants' tyre numbers begin
    ALIGN_CENTRE = DRENDER_ALIGN_CENTRE,
    BLEND = DRENDER_BLEND_ALPHA,
    COLOUR_MODE = 1,
    // The same bit as the countdown flag, under the name for its use here: opponentsRaceBody sets
    // it when the start mode is 1.
    RACE_FLAG_TIME_ATTACK_ROLLING = RACE_FLAG_COUNTDOWN_4,
    ACTION_QUIT = 31, // the layouts' quit keys (Alt+F4)
    GAME_TYPE_DEBUG = 0,
};

// In this and the tables below, a value's name stands at the value's own index, so the order must
// follow the numbers.
const char* const kGameTypes[] = {"Debug",      "Valda", "Demo",      "Tutorial", "TimeAttack",
                                  "SingleRace", "VRAX",  "DivuzaRur", "Multi",    "Network"};
const char* const kConditions[] = {"Day", "Rain"};
const char* const kDebugMenuTyres[] = {"Soft", "Hard", "Rain"};
const char* const kTransmissions[] = {"Automatic", "Manual"};
const char* const kStartTypes[] = {"Standing", "Rolling"};

DbgMenuState g_debugMenu = {};

// N comes from the table itself, so a name added to a table is covered at once. A value past the
// end shows as its number: condition 2 prints "2".
template <size_t N> void nameOf(const char* const (&table)[N], uint32_t value, char* out, size_t size)
{
    if (value < N)
        std::snprintf(out, size, "%s", table[value]);
    else
        std::snprintf(out, size, "%u", value);
}

// The variant's name and the model number from the car's table entry; a
// variant without a name goes by its body's package name.
void carText(char* out, size_t size)
{
    const RaceSetupBlock& r = race_Setup();
    // Without a car table, or with an index past its end, only the number can be shown: "Car: 12
    // (--)".
    if (!r.CarData || r.GameCar >= r.CarDataCount) {
        std::snprintf(out, size, "Car: %u (--)", r.GameCar);
        return;
    }
    const auto* entry = reinterpret_cast<const uint8_t*>(&r.CarData[r.GameCar]);
    // Copied bytewise, so the read does not depend on the alignment of the offset.
    uint16_t model = 0;
    std::memcpy(&model, entry + CAR_MODEL_BYTE, sizeof model);
    // One byte more than a stored name, and zeroed, so a name that fills all 32 bytes still ends
    // in a terminator.
    char name[CAR_NAME_SIZE + 1] = {};
    // Variant 2 is read from byte 32 + 2 * 32 = 96. A variant of 9 or more would run into the tyre
    // numbers, so its name stays empty.
    if (r.GameCarVariant < CAR_NAMES)
        std::memcpy(name, entry + CAR_NAMES_BYTE + r.GameCarVariant * CAR_NAME_SIZE, CAR_NAME_SIZE);
    if (!name[0]) {
        // Model 7 with variant 1 gives "Car07B"; past the 26 letters the variant shows as '?'.
        const char letter = r.GameCarVariant < 26 ? char('A' + r.GameCarVariant) : '?';
        std::snprintf(name, sizeof name, "Car%02u%c", unsigned(model), letter);
    }
    std::snprintf(out, size, "Car: %s (%02ld)", name, long(model));
}

// The handle names the key on keyboard 0. Both callers read the controls with ginput_ReadControls
// before they ask.
bool keyWentDown(uint32_t scanCode) { return hdl_GetFlag2(hdl_Make(INPUT_CLASS_KEYBOARD, 0, scanCode)) != 0; }

// Looks at the quit action of the active controls, not at fixed keys, and answers no while no
// controls are active.
bool debugMenuQuitAsked()
{
    const PlayerControl* active = ginput_GetActive();
    return active && active->values[ACTION_QUIT] > GINPUT_ON_LEVEL;
}

// Only marks the request: DebugMenuActivity sees the flag in Presented, after the menu has been
// drawn once more. With quit, the state bit tells dbgmenu_Run to stop instead of racing.
void leave(bool quit)
{
    g_debugMenu.flags |= DBGMENU_LEAVE;
    if (quit)
        race_SetStateBits(STATE_QUIT);
}

// The values are unsigned, so taking 1 from 0 would wrap to the largest number.
uint32_t decreased(uint32_t value) { return value > 0 ? value - 1 : 0; }

// The row numbers must match those in dbgmenu_RowText, or a key would change another line than the
// marked one.
void changeRow(uint32_t row, bool right)
{
    const RacePlayerChoices c = race_PlayerChoices();
    switch (row) {
    case 0: right ? dbgmenu_GameTypeNext() : dbgmenu_GameTypePrev(); break;
    case 1: right ? dbgmenu_CircuitNext() : dbgmenu_CircuitPrev(); break;
    // Stops at both ends: with 5 cars, Right on car 4 stays there. The count is tested first
    // because 0 - 1 would wrap. The variant goes back to 0 on either key, even when the car stays.
    case 2:
        if (right && race_Setup().CarDataCount > 0 && *c.car < race_Setup().CarDataCount - 1)
            ++*c.car;
        else if (!right && *c.car > 0)
            --*c.car;
        *c.carVariant = 0;
        break;
    case 3: right ? dbgmenu_ConditionNext() : dbgmenu_ConditionPrev(); break;
    // Held at the ends without wrapping: Right on 2 stays 2, Left on 0 stays 0.
    case 4: *c.tyre = right ? (*c.tyre < 2 ? *c.tyre + 1 : 2) : decreased(*c.tyre); break;
    // Right goes to "Automatic", Left to "Manual".
    case 5: *c.transmission = right ? 0 : 1; break;
    // Goes to the menu's state, not the race set-up; dbgmenu_QuickRaceTask lends it to the set-up
    // for the length of a race.
    case 6: g_debugMenu.startType = right ? 1 : 0; break;
    default: break;
    }
}

// Leave, then "Loading..": the menu holds nothing the race needs; Enter
// brings the font back when the race took it.
class QuickRaceHost : public MainMenuHost {
public:
    uint32_t Enter() override
    {
        ginput_SetActive(ginput_Spare());
        // Loads only when there is no text state, so a font that survived the race is not read
        // again.
        if (!drender_TextGetState() && !dbgmenu_LoadFont())
            return 0;
        return 1;
    }
    uint32_t Leave() override
    {
        // The spare controls are let go before the loading frames; Enter makes them active again.
        ginput_SetActive(nullptr);
        if (!dbgmenu_Loading()) {
            LOG_TRACE();
            return 0;
        }
        return 1;
    }
};

// A race of the race set-up's values against GameNOpponents computer
// drivers on the player's car, in the frame the main menu's races have: the
// settings kept aside and restored, the host left and entered again.
ActivityTask<uint32_t> opponentsRaceBody(const MenuRaceLogic& race)
{
    const RaceSetupBlock& r = race_Setup();
    // The player takes one of the RACE_MAX_CARS places, so at most one fewer is left for
    // opponents.
    const uint32_t opponents = r.GameNOpponents < RACE_MAX_CARS ? r.GameNOpponents : RACE_MAX_CARS - 1;
    // Drivers are dealt below by a remainder of DriverCount, which must not be zero. With no
    // opponents the count does not matter.
    if (opponents && !r.DriverCount) {
        LOG_ERROR("Driver ID not allowed!");
        co_return 0;
    }
    // The calls run in order and stop at the first failure. "!value || setFlags" skips a flag
    // whose value is 0 and still goes on. The number of players counts the human, so 3 opponents
    // make 4.
    if (!(race.setupClear() && (!r.GameAtmosphere || race.setFlags(RACE_FLAG_RAIN)) &&
          (!r.GameTrackMode || race.setFlags(RACE_FLAG_TRACK_MODE)) &&
          (r.GameStartMode != 1 || race.setFlags(RACE_FLAG_TIME_ATTACK_ROLLING)) && race.setTrack(r.TrackId) &&
          race.setLaps(r.GameNLaps) && race.setNumPlayers(opponents + 1) &&
          race.setPlayer(0, r.PlayerName, r.GameCar, r.GameTyre, &r.CarSetup)))
        co_return 0;
    // Computer cars take places 1 and up, after the player's 0. Drivers repeat when they run
    // short: 5 opponents with 3 drivers get 0, 1, 2, 0, 1.
    bool ready = true;
    for (uint32_t d = 0; d < opponents && ready; ++d)
        ready = race_SetComputerPlayer(d + 1, d % r.DriverCount, r.GameCar, r.GameTyre);
    // The player's model with its cockpit, then one for each computer car.
    for (uint32_t i = 0; i <= opponents && ready; ++i)
        ready = race.addCar(r.GameCar, r.GameTyre, i == 0 ? 1 : 0) != 0;
    if (!ready || !race.start())
        co_return 0;
    const int32_t ran = co_await race.frame(0);
    // end() stands first in the condition, so a race that started is ended even when its frame
    // reports 0 or less.
    co_return race.end() && ran > 0 ? 1 : 0;
}

ActivityTask<bool> opponentsRace(MainMenuHost& host)
{
    return fe_RaceFrameTask(host, opponentsRaceBody(fe_MenuRaceLogic()));
}

} // namespace

// Hands out the live state, not a copy: changes through it take effect in the menu.
DbgMenuState& dbgmenu_State() { return g_debugMenu; }

uint32_t dbgmenu_LoadFont()
{
    if (!drender_TextLoadFont(main_PakHandler, kDbgMenuFontName)) {
        LOG_ERROR("Can't load font : ", kDbgMenuFontName);
        return 0;
    }
    return 1;
}

// Clears the flags and sets the start type back to its default; the selected row is not part of
// this state.
uint32_t dbgmenu_Reset()
{
    g_debugMenu = DbgMenuState{};
    return 1;
}

// Returns 1 on every path. What was asked for is told through the leave flag, the race state and
// valuesAsked, which may be null.
uint32_t dbgmenu_Input(bool* valuesAsked)
{
    // Cleared first, so the early returns below never leave a stale request.
    if (valuesAsked)
        *valuesAsked = false;
    if (!ginput_ReadControls(0)) {
        // A closed window ends the program as Escape does.
        leave(true);
        return 1;
    }
    // Tested ahead of the menu's own keys, so a row cannot change in the pass that quits.
    if (debugMenuQuitAsked()) {
        leave(true);
        return 1;
    }
    DbgMenuKeys keys{};
    keys.enter = keyWentDown(DBGMENU_KEY_ENTER);
    keys.escape = keyWentDown(DBGMENU_KEY_ESCAPE);
    keys.space = keyWentDown(DBGMENU_KEY_SPACE);
    keys.up = keyWentDown(DBGMENU_KEY_UP);
    keys.down = keyWentDown(DBGMENU_KEY_DOWN);
    keys.right = keyWentDown(DBGMENU_KEY_RIGHT);
    keys.left = keyWentDown(DBGMENU_KEY_LEFT);
    const bool values = keyWentDown(DBGMENU_KEY_V);
    dbgmenu_ApplyKeys(keys);
    // Asked after the keys are applied: V pressed together with Enter, Space or Escape is dropped,
    // because the menu is already leaving.
    if (valuesAsked)
        *valuesAsked = values && !(g_debugMenu.flags & DBGMENU_LEAVE);
    return 1;
}

// Takes the keys as plain values and reads no device. The order decides what happens when several
// are down: the selection moves before a value changes, so Down with Right on row 0 changes row 1,
// and Enter with Escape quits.
void dbgmenu_ApplyKeys(const DbgMenuKeys& keys)
{
    const RacePlayerChoices c = race_PlayerChoices();
    // Runs on each call, with or without a key: a condition beyond the two named ones falls back
    // to 0, "Day".
    if (*c.atmosphere > 1)
        *c.atmosphere = 0;
    if (keys.enter)
        leave(false);
    if (keys.escape)
        leave(true);
    if (keys.space)
        leave(false);
    // A row kept from elsewhere past the last counts as the last.
    if (dbgmenu_SelectedRow > DBGMENU_LAST_ROW)
        dbgmenu_SelectedRow = DBGMENU_LAST_ROW;
    if (keys.up)
        dbgmenu_SelectedRow = dbgmenu_SelectedRow == 0 ? uint32_t(DBGMENU_LAST_ROW) : dbgmenu_SelectedRow - 1;
    if (keys.down)
        dbgmenu_SelectedRow = dbgmenu_SelectedRow == DBGMENU_LAST_ROW ? 0 : dbgmenu_SelectedRow + 1;
    if (keys.right)
        changeRow(dbgmenu_SelectedRow, true);
    if (keys.left)
        changeRow(dbgmenu_SelectedRow, false);
}

// Gives false for a null or empty buffer and for an unknown row, in each case without writing to
// the buffer.
bool dbgmenu_RowText(uint32_t row, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    const RaceSetupBlock& r = race_Setup();
    char name[DBGMENU_TEXT_SIZE];
    const char* format = nullptr;
    switch (row) {
    case 0: format = "GameType: %s"; nameOf(kGameTypes, r.GameType, name, sizeof name); break;
    case 1: format = "Circuit: %s"; std::snprintf(name, sizeof name, "%s", fe_TrackName(r.TrackId).c_str()); break;
    // The car's line has two parts and its own format, so carText writes all of it and the shared
    // print below is skipped.
    case 2: carText(out, size); return true;
    case 3: format = "Condition: %s"; nameOf(kConditions, r.GameAtmosphere, name, sizeof name); break;
    case 4: format = "Tyre: %s"; nameOf(kDebugMenuTyres, r.GameTyre, name, sizeof name); break;
    case 5: format = "Transmission: %s"; nameOf(kTransmissions, r.GameTransmission, name, sizeof name); break;
    case 6: format = "StartType: %s"; nameOf(kStartTypes, g_debugMenu.startType, name, sizeof name); break;
    default: return false;
    }
    std::snprintf(out, size, format, name);
    return true;
}

namespace {

// The device with its scene begun, or null (reported).
Video3DDevice* beginScene()
{
    Video3DDevice* device = nullptr;
    if (!drender_GetD3DDevice(&device) || !device) {
        LOG_TRACE();
        return nullptr;
    }
    if (device->BeginScene() != VIDEO_OK) {
        LOG_TRACE();
        return nullptr;
    }
    return device;
}

// Ends the scene only; showing the picture is left to the loop that steps the activities.
bool endScene(Video3DDevice* device)
{
    if (device->EndScene() != VIDEO_OK) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Turns off what a 3D scene may have left on: depth, fog, alpha test, specular and culling. With
// no texture bound, the stage passes its second argument, the diffuse colour, unchanged.
void plainStates(Video3DDevice* device)
{
    device->SetRenderState(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    device->SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    device->SetRenderState(VIDEO_RS_FOGENABLE, VIDEO_FALSE);
    device->SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    device->SetRenderState(VIDEO_RS_SPECULARENABLE, VIDEO_FALSE);
    device->SetRenderState(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_SELECTARG2);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
}

// These settings stay in force for the prints that follow, so the drawing code sets the style once
// and then changes only the colour.
void textStyle(uint32_t colour)
{
    drender_TextSetAlign(ALIGN_CENTRE);
    drender_TextSetBlendMode(BLEND);
    drender_TextSetProportional(1);
    drender_TextSetColourMode(COLOUR_MODE);
    drender_TextSetColour(colour);
}

// On failure both numbers are left as they were.
bool screenSize(uint32_t* width, uint32_t* height)
{
    DRENDER_SCREEN screen{};
    if (!drender_GetScreen(&screen))
        return false;
    *width = screen.width;
    *height = screen.height;
    return true;
}

// The debug text on black, for the loop to show: draw(width, height) writes
// its lines. 1, or 0 when the scene could not be drawn (reported).
template <class Draw> uint32_t textFrame(Draw draw)
{
    Video3DDevice* device = beginScene();
    if (!device)
        return 0;
    plainStates(device);
    drender_ClearBackBuffer(nullptr, 0);
    uint32_t width = 0, height = 0;
    // Without a screen size the lines are skipped, but the scene is still ended, so each begun
    // scene has its end.
    if (screenSize(&width, &height))
        draw(width, height);
    return endScene(device);
}

} // namespace

uint32_t dbgmenu_Draw()
{
    return textFrame([](uint32_t width, uint32_t height) {
        const uint32_t cx = width / 2;
        // At a height of 480 the title stands at 240 - 70 = 170 and the rows run from 184 to 282.
        // On a screen too low for that it starts at 0, since the unsigned difference would wrap.
        const uint32_t y0 = height / 2 > TITLE_ABOVE_CENTRE ? height / 2 - TITLE_ABOVE_CENTRE : 0;
        textStyle(DBGMENU_TITLE_COLOUR);
        drender_TextPrintf(cx, y0, "DebugMenu");
        char text[DBGMENU_TEXT_SIZE];
        for (uint32_t row = 0; row < DBGMENU_ROWS; ++row) {
            dbgmenu_RowText(row, text, sizeof text);
            drender_TextSetColour(row == dbgmenu_SelectedRow ? DBGMENU_SELECTED_COLOUR : DBGMENU_ROW_COLOUR);
            // The text goes in as an argument, so a percent sign in a name is not taken for a
            // format.
            drender_TextPrintf(cx, y0 + kDbgMenuRowOffsets[row], "%s", text);
        }
    });
}

// Has nothing to do but report success; the menu's frames are shown by the loop that runs its
// activity.
uint32_t dbgmenu_Present() { return 1; }

namespace {

enum : uint32_t {
    VALUE_CODE_LAPS = 1,
    VALUE_CODE_OPPONENTS = 2,
    VALUE_LINE_HEIGHT = 14,
    MIN_LAPS = 0,
    MAX_LAPS = 25,
};

// Centres the title and entries as one block. Two entries make 3 lines, 42 high: at a height of
// 480 the title stands at 219 and the entries at 233 and 247.
uint32_t drawValueMenu(const DbgValueMenu& menu)
{
    return textFrame([&menu](uint32_t width, uint32_t height) {
        const uint32_t cx = width / 2;
        const uint32_t lines = uint32_t(menu.entries.size()) + 1;
        const uint32_t half = lines * VALUE_LINE_HEIGHT / 2;
        uint32_t y = height / 2 > half ? height / 2 - half : 0;
        textStyle(DBGMENU_TITLE_COLOUR);
        drender_TextPrintf(cx, y, "Values");
        for (uint32_t i = 0; i < menu.entries.size(); ++i) {
            y += VALUE_LINE_HEIGHT;
            drender_TextSetColour(i == menu.current ? DBGMENU_SELECTED_COLOUR : DBGMENU_ROW_COLOUR);
            // An entry whose text is still empty is shown by its bare name.
            drender_TextPrintf(cx, y, "%s", menu.entries[i].text.empty() ? menu.entries[i].name.c_str()
                                                                          : menu.entries[i].text.c_str());
        }
    });
}

// Reads the keys of one pass into the menu; false when the run ends.
bool valueMenuInput(DbgValueMenu& menu)
{
    menu.direction = 0;
    // Sets only the quit state. The leave flag of the debug menu follows in dbgmenu_EditValues,
    // once this menu has ended.
    if (!ginput_ReadControls(0) || debugMenuQuitAsked()) {
        race_SetStateBits(STATE_QUIT);
        return false;
    }
    const uint32_t count = uint32_t(menu.entries.size());
    // All three keys just close the menu. Escape does not undo: dbgmenu_EditValues stores the
    // values either way.
    if (keyWentDown(DBGMENU_KEY_ENTER) || keyWentDown(DBGMENU_KEY_SPACE) || keyWentDown(DBGMENU_KEY_ESCAPE))
        return false;
    // An empty menu must not move the selection, since count - 1 would wrap. Otherwise Up on the
    // first entry goes to the last, and Down on the last to the first.
    if (count && keyWentDown(DBGMENU_KEY_UP))
        menu.current = menu.current == 0 ? count - 1 : menu.current - 1;
    if (count && keyWentDown(DBGMENU_KEY_DOWN))
        menu.current = menu.current + 1 >= count ? 0 : menu.current + 1;
    // Takes effect in the next Step; Right wins when both are down.
    if (keyWentDown(DBGMENU_KEY_RIGHT))
        menu.direction = 1;
    else if (keyWentDown(DBGMENU_KEY_LEFT))
        menu.direction = -1;
    return true;
}

} // namespace

namespace {

// The value menu's passes: a step of the values, the frame drawn before
// shown, the entries drawn, the keys read.
class ValueMenuActivity : public Activity {
public:
    // Keeps a reference, so the menu must outlive the activity. In dbgmenu_EditValues it lives in
    // the waiting coroutine.
    explicit ValueMenuActivity(DbgValueMenu& menu) : m_menu(menu) {}
    const char* Name() const override { return "ValueMenu"; }

    ActivityFrame Step() override
    {
        // Uses the direction read in the pass before, then clears it, so one press is applied
        // once.
        m_code = dbgchamp_ValueMenuStep(&m_menu);
        m_menu.direction = 0;
        return {};
    }

    void Presented(bool shown) override
    {
        // Drawing is skipped when the frame was not shown, but the keys are still read, so the
        // menu can be closed then too.
        if (shown && !drawValueMenu(m_menu)) {
            LOG_TRACE();
            Finish(int32_t(DBGCHAMP_VALUE_MENU_FAILED));
            return;
        }
        if (!valueMenuInput(m_menu))
            Finish(int32_t(m_code));
    }

private:
    DbgValueMenu& m_menu;
    // The last step's code, which becomes the activity's result when the player closes the menu.
    uint32_t m_code = 0;
};

// The debug menu's passes until a key leaves it: the keys read, the frame
// drawn before shown, the menu drawn.
class DebugMenuActivity : public Activity {
public:
    const char* Name() const override { return "DebugMenu"; }

    bool Begin() override
    {
        // The flag that ended the last run is still set; left standing, it would end this one on
        // its first pass.
        g_debugMenu.flags &= ~uint32_t(DBGMENU_LEAVE);
        ginput_SetActive(ginput_Spare());
        fe_MenuTrace("enter DebugMenu");
        return true;
    }

    ActivityFrame Step() override
    {
        // A step that opens the value menu runs in two halves: the first starts the task and
        // returns, and the second comes after Resume has stored the result.
        if (!m_valuesOpen) {
            bool values = false;
            if (!dbgmenu_Input(&values))
                return failed();
            if (!values)
                return {};
            // The value menu's frames come before this step's.
            m_valuesOpen = true;
            // When no task is left to wait for, the code falls through and completes the step at
            // once.
            if (activity_StartTask(*this, "EditValues", dbgmenu_EditValues()))
                return {false, FRAME_PRESENT_PACED};
        }
        // The value menu has ended (Resume): the rest of the step that opened it.
        m_valuesOpen = false;
        return m_valuesEdited ? ActivityFrame{} : failed();
    }

    // The task's bool arrives as a number: 0 means the value menu failed, and the next Step then
    // ends this menu as well.
    void Resume(const Activity&, int32_t result) override { m_valuesEdited = result != 0; }

    void Presented(bool shown) override
    {
        if (shown && !dbgmenu_Draw()) {
            LOG_TRACE();
            Finish(0);
            return;
        }
        // Checked after drawing, so the last change is still drawn. The result is 1 for a race and
        // for quitting alike; dbgmenu_Run tells them apart by STATE_QUIT.
        if (g_debugMenu.flags & DBGMENU_LEAVE) {
            fe_MenuTrace("leave DebugMenu");
            Finish(1);
        }
    }

private:
    // Returns a frame so that Step can finish and return in one statement.
    ActivityFrame failed()
    {
        LOG_TRACE();
        Finish(0);
        return {false, FRAME_PRESENT_PACED};
    }

    bool m_valuesOpen = false;
    bool m_valuesEdited = false;
};

// "Loading.." on its own frames, shown as they come.
class LoadingActivity : public Activity {
public:
    const char* Name() const override { return "Loading"; }
    bool Begin() override
    {
        // Set beforehand, so that with no loading frames configured, when Begin declines to run,
        // the outcome is still success.
        SetResult(1);
        return DBGMENU_LOADING_FRAMES != 0;
    }
    ActivityFrame Step() override { return {true, FRAME_PRESENT_UNPACED}; }
    void Presented(bool) override
    {
        if (!drawLoading()) {
            Finish(0);
            return;
        }
        // Counts only frames that were drawn; a failed drawing has already finished with 0 above.
        if (++m_frames >= DBGMENU_LOADING_FRAMES)
            Finish(1);
    }

private:
    static bool drawLoading()
    {
        Video3DDevice* device = beginScene();
        if (!device)
            return false;
        drender_ClearBackBuffer(nullptr, 0);
        uint32_t width = 0, height = 0;
        if (screenSize(&width, &height)) {
            textStyle(DBGMENU_LOADING_COLOUR);
            drender_TextPrintf(width / 2, height / 2, "Loading..");
        }
        return endScene(device);
    }

    uint32_t m_frames = 0;
};

} // namespace

// Gives 0 for a null menu. The activity lives in this coroutine's frame, which stays alive while
// it is awaited.
ActivityTask<uint32_t> dbgchamp_ValueMenu(DbgValueMenu* menu)
{
    if (!menu)
        co_return 0;
    ValueMenuActivity values(*menu);
    co_return uint32_t(co_await frame_Await(values));
}

ActivityTask<bool> dbgmenu_EditValues()
{
    const RacePlayerChoices c = race_PlayerChoices();
    DbgValueMenu menu;
    DbgValueEntry laps{"Laps: ", VALUE_CODE_LAPS, {}, {}};
    // Laps run from 0 to 25 in steps of 1. The opponents' upper bound leaves one car for the
    // player.
    dbgchamp_SetValueRecord(&laps.record, float(*c.laps), float(MIN_LAPS), float(MAX_LAPS), 1.0f);
    DbgValueEntry opponents{"Opponents: ", VALUE_CODE_OPPONENTS, {}, {}};
    dbgchamp_SetValueRecord(&opponents.record, float(*c.opponents), 0.0f, float(RACE_MAX_CARS - 1), 1.0f);
    // The list holds copies, so the results are read back from menu.entries and not from these two
    // locals.
    menu.entries = {laps, opponents};
    fe_MenuTrace("enter ValueMenu");
    const uint32_t code = co_await dbgchamp_ValueMenu(&menu);
    // Returns before anything is stored, so after a failure laps and opponents keep their old
    // values.
    if (code == DBGCHAMP_VALUE_MENU_FAILED) {
        LOG_TRACE();
        co_return false;
    }
    // Every pass ends inside the bounds, so the numbers convert exactly.
    *c.laps = uint32_t(menu.entries[0].record.value);
    *c.opponents = uint32_t(menu.entries[1].record.value);
    fe_MenuTrace("leave ValueMenu laps %u opponents %u", *c.laps, *c.opponents);
    // A quit inside the value menu set only the state; this adds the leave flag, so the debug menu
    // ends too.
    if (race_Setup().State & STATE_QUIT)
        leave(true);
    co_return true;
}

// Runs its frames to the end inside the call, which QuickRaceHost::Leave needs because it is no
// coroutine and cannot wait.
uint32_t dbgmenu_ShowLoading()
{
    LoadingActivity loading;
    return uint32_t(activity_RunPlain(loading, frame_Present));
}

bool dbgmenu_Start()
{
    if (!dbgmenu_LoadFont() || !dbgmenu_Reset()) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Gives 1 when a key left the menu and 0 when it failed.
ActivityTask<uint32_t> dbgmenu_Loop()
{
    DebugMenuActivity menu;
    co_return uint32_t(co_await frame_Await(menu));
}

bool dbgmenu_Loading()
{
    if (!dbgmenu_ShowLoading()) {
        LOG_TRACE();
        return false;
    }
    return true;
}

ActivityTask<bool> dbgmenu_QuickRaceTask()
{
    const RacePlayerChoices c = race_PlayerChoices();
    // Both are kept before anything changes them: the start mode is replaced just below, and the
    // default case may change the game type.
    const uint32_t gameType = race_Setup().GameType, startMode = *c.startMode;
    *c.startMode = g_debugMenu.startType;
    QuickRaceHost host;
    bool ran = false;
    switch (gameType) {
    case FE_GAME_TYPE_TIME_ATTACK:
        ran = co_await fe_TimeAttackTask(host, 0);
        break;
    case FE_GAME_TYPE_VRAX_RACE:
        ran = co_await fe_VraxSingleRaceTask(host, 0);
        break;
    case FE_GAME_TYPE_ZID_RACE:
        ran = co_await fe_ZidSingleRaceTask(host, 0);
        break;
    default:
        // Without a championship or a network session behind it, a race of
        // those types runs as a debug race.
        if (gameType >= FE_GAME_TYPE_VRAX_CHAMPIONSHIP)
            race_SetGameType(GAME_TYPE_DEBUG);
        ran = co_await opponentsRace(host);
        break;
    }
    // Reached from every case, whether the race ran or not, so the menu shows the player's own
    // choice again.
    race_SetGameType(gameType);
    *c.startMode = startMode;
    if (!ran)
        LOG_WARNING("The quick race did not run: back to the debug menu");
    co_return ran;
}

// The same race for a caller that is not a coroutine.
bool dbgmenu_QuickRace() { return activity_RunTask("QuickRace", dbgmenu_QuickRaceTask()); }

// Ends with true when quitting was asked for, and with false when the menu could not start or
// failed.
ActivityTask<bool> dbgmenu_Run()
{
    // A reference to the live set-up, so the tests of State below see bits set during the menu or
    // the race.
    const RaceSetupBlock& r = race_Setup();
    if (!dbgmenu_Start())
        co_return false;
    LOG_INFO("Debug menu loaded");
    for (;;) {
        const bool more = co_await dbgmenu_Loop();
        if (!more)
            co_return false;
        // Quitting from the menu skips the race. The second test also catches a quit raised during
        // the race. A race that did not run only leads back to the menu.
        if (!(r.State & STATE_QUIT)) {
            co_await dbgmenu_QuickRaceTask();
        }
        if (r.State & STATE_QUIT) {
            fe_MenuTrace("quit");
            co_return true;
        }
    }
}
