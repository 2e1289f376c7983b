// The once-a-frame turn of the game's controls into the menus' input: the
// pointer, the menu keys with their repeat, typed characters, and the race
// keys a screen over a race passes on.
#include "frontend/menu_screen.h"

#include "frontend/game_dialog.h"

#include "race/game_glue.h"
#include "race/hud.h"
#include "race/frame_clock.h"
#include "race/race_controls.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"
#include "shell/input_rings.h"
#include "shell_media/menu_pointer.h"
#include "shell/system_screen.h"
#include "sound/audio_game.h"
#include "widgets/dialog.h"
#include "widgets/effects_cull.h"
#include "widgets/graphical.h"

#include <cmath>
#include <cstdint>

namespace {

// Control actions of the menus.
enum : uint32_t {
    MENUKEY_INFO_STAT = 21,
    MENUKEY_GAME_INFO = 22,
    MENUKEY_PAUSE = 23,
    MENUKEY_SLOW = 24,
    MENUKEY_FAST = 25,
    MENUKEY_RESULTS_A = 26,
    MENUKEY_RESULTS_B = 27,
    MENUKEY_SELECT = 28,
    MENUKEY_BACK = 29,
    MENUKEY_QUIT = 31,
};

// The menus' keys: the action, its held flag, and the framework's key code
// it gives (1: the pointer's select).
struct MenuKey {
    uint32_t action, flag;
    uint16_t code;
};
constexpr MenuKey kMenuKeys[] = {{MENUKEY_SELECT, MENU_HELD_28, 1},    {MENUKEY_BACK, MENU_HELD_29, 2},
                                 {MENUKEY_SLOW, MENU_HELD_24, 4},      {MENUKEY_FAST, MENU_HELD_25, 6},
                                 {MENUKEY_RESULTS_A, MENU_HELD_26, 5}, {MENUKEY_RESULTS_B, MENU_HELD_27, 7}};

// Process-wide, as the pointer is: the previous logical position and the
// travel into the edges.
struct PointerState {
    bool started = false;
    int32_t x = 0, y = 0;
    uint32_t edgeTravel = 0;
};
PointerState g_pointer;

} // namespace

void MenuScreen::ResetPointerState() { g_pointer = PointerState{}; }

namespace {

bool menuInputQuitAsked(const PlayerControl& record) { return record.values[MENUKEY_QUIT] > GINPUT_ON_LEVEL; }

uint32_t held(uint32_t action) { return ginput_ActionHeld(action, nullptr); }
uint32_t pressed(uint32_t action) { return ginput_ActionPressed(action, nullptr); }

// The race loop runs a race while it tells the sound a race is shown.
bool raceRunning() { return (race_Setup().GameFlags & GAME_FLAG_RACE_VIEW) != 0; }

} // namespace

uint32_t MenuScreen::InputStep(float seconds)
{
    const RaceSetupBlock& r = race_Setup();
    bool quit = false;
    const PlayerControl* active = ginput_GetActive();
    if (active)
        quit = menuInputQuitAsked(*active);
    bool human = false;
    for (uint32_t i = 0; i < race_PlayerCount() && !quit; ++i) {
        if (r.Cars[i].playerType != PHY_PLAYER_HUMAN)
            continue;
        human = true;
        quit = menuInputQuitAsked(r.Cars[i].input.control);
    }
    // A race without a player (a replay of computer cars only) reads the
    // devices into the spare record: its quit keys end the race as a
    // player's would, or nothing would.
    if (!quit && !human && !active)
        quit = menuInputQuitAsked(*ginput_Spare());
    if (quit)
        race_SetStateBits(STATE_QUIT);
    if (r.State & STATE_QUIT)
        return 0;
    const bool anew = !m_pointerPlaced;
    stepPointer();
    if (anew)
        holdBefore();
    stepPointerButton(seconds);
    m_backTaken = false;
    if (raceRunning())
        stepRaceKeys();
    stepMenuKeys(seconds);
    stepTypedCharacter();
    return 1;
}

void MenuScreen::stepPointer()
{
    input_PointerStep();
    int32_t px = 0, py = 0;
    input_PointerGet(&px, &py);
    const float scaleX = m_menuDevice->GetScaleX(), scaleY = m_menuDevice->GetScaleY();
    const auto x = int32_t(scaleX > 0.0f ? std::trunc(float(px) / scaleX) : float(px));
    const auto y = int32_t(scaleY > 0.0f ? std::trunc(float(py) / scaleY) : float(py));
    if (!g_pointer.started) {
        g_pointer.started = true;
        g_pointer.x = px;
        g_pointer.y = py;
    }
    stepEdges(x, y);
    g_pointer.x = x;
    g_pointer.y = y;
    // A screen opened over another (the in-race menu over the main menu)
    // finds the pointer where the last one left it: no move of the player's.
    if (!m_pointerPlaced) {
        m_pointerPlaced = true;
        Input().PlacePointer(float(x), float(y));
        return;
    }
    Input().MovePointer(float(x), float(y));
}

void MenuScreen::holdBefore()
{
    // A box's OK clicked, or its Enter, reads as held at the first look of
    // the screen that comes back under it: it closed the box, and presses
    // nothing here (not the main menu's row under the pointer).
    if (hdl_GetFlag0(GAME_MOUSE_LEFT) && !m_inputState[MENU_HELD_POINTER])
        m_inputState[MENU_HELD_POINTER] = MENU_HELD_BEFORE;
    for (const MenuKey& key : kMenuKeys)
        if (held(key.action) && !m_inputState[key.flag])
            m_inputState[key.flag] = MENU_HELD_BEFORE;
}

// Travel into the edges throws sparks from the pointer picture, when it has
// a particle effect.
void MenuScreen::stepEdges(int32_t x, int32_t y)
{
    GrObject* cursor = GetCursorRef()->Get();
    auto* particles = cursor ? dynamic_cast<FxParticle*>(cursor->GetEffectRef()->Get()) : nullptr;
    if (!particles)
        return;
    const int32_t right = int32_t(MENU_LOGICAL_WIDTH) - 1, bottom = int32_t(MENU_LOGICAL_HEIGHT) - 1;
    bool counted = false;
    if (x != g_pointer.x) {
        if (x == 0) {
            g_pointer.edgeTravel += uint32_t(std::max(g_pointer.x, 0));
            counted = true;
        } else if (x == right) {
            g_pointer.edgeTravel += uint32_t(std::max(int32_t(MENU_LOGICAL_WIDTH) - g_pointer.x, 0));
            counted = true;
        }
    }
    if (!counted && y != g_pointer.y) {
        if (y == 0)
            g_pointer.edgeTravel += uint32_t(std::max(g_pointer.y, 0));
        else if (y == bottom)
            g_pointer.edgeTravel += uint32_t(std::max(int32_t(MENU_LOGICAL_HEIGHT) - g_pointer.y, 0));
    }
    if (g_pointer.edgeTravel > MENU_EDGE_TRAVEL) {
        // A burst lives one throw; while earlier bursts still fly, a new one
        // waits, so the pointer's sparks stay within what a frame can draw.
        if (particles->CountParticles() + MENU_EDGE_PARTICLES <= MENU_EDGE_SPARKS_MAX)
            particles->AppendParticles(new FxParticle::Particle(int32_t(MENU_EDGE_PARTICLES) - 1, 1));
        g_pointer.edgeTravel = 0;
    }
}

// While held: after four tenths of a second, a press every tenth, its count
// the tenths held.
void MenuScreen::repeatPress(float seconds)
{
    // Held for ages, or given a frame time that is no number, the count
    // stays where a 32-bit number can hold it.
    auto tenthsOf = [](float t) { return int32_t(std::fmin(t * 10.0f, 1e9f)); };
    const int32_t before = tenthsOf(m_repeatTimer);
    if (seconds > 0.0f)
        m_repeatTimer += seconds;
    const int32_t tenths = tenthsOf(m_repeatTimer);
    if (tenths != before && tenths > 3)
        Input().PointerPress(uint32_t(tenths));
}

void MenuScreen::stepPointerButton(float seconds)
{
    uint32_t& flag = m_inputState[MENU_HELD_POINTER];
    if (hdl_GetFlag0(GAME_MOUSE_LEFT)) {
        if (!flag) {
            audio_PlaySample(0, MENU_CLICK_SAMPLE, main_Settings.volumeMenu, 2.0f, nullptr);
            Input().PointerButtonPress(1);
            flag = MENU_HELD_TAKEN;
            m_repeatTimer = 0.0f;
        } else if (flag == MENU_HELD_TAKEN) {
            repeatPress(seconds);
        }
    } else if (flag) {
        if (flag == MENU_HELD_TAKEN)
            Input().PointerRelease();
        flag = MENU_HELD_UP;
    }
    // The second button opens edit menus; only a designer's "-edit" run has
    // them, so players never reach a save or a variable editor.
    uint32_t& edit = m_inputState[MENU_HELD_EDIT];
    if (IsEditing() && hdl_GetFlag0(GAME_MOUSE_RIGHT)) {
        if (!edit) {
            Input().PressKey(ME_KEY_MENU);
            edit = 1;
        }
    } else if (edit) {
        Input().ReleaseKey(ME_KEY_MENU);
        edit = 0;
    }
}

void MenuScreen::stepRaceKeys()
{
    const RaceSetupBlock& r = race_Setup();
    uint32_t& menuShown = game_MenuWords().menuShown;
    const bool replay = (r.State & STATE_REPLAY) != 0;
    const bool pause = pressed(MENUKEY_PAUSE) || (pressed(MENUKEY_SELECT) && replay && !menuShown);
    // Escape is the pause key and the menus' back key at once: inside the
    // shown menu it first steps back (a question, a page), and only at the
    // menu's top leaves the menu; either way once.
    m_backTaken = pause && !r.TextEntry && (pressed(MENUKEY_BACK) || pressed(MENUKEY_PAUSE));
    // A question open over a page of the race (the weekend's Proceed) is
    // answered no by Escape, as in the menu: the pause menu does not open
    // behind it.
    if (pause && !r.TextEntry && (menuShown || dialogOpen()) && pressed(MENUKEY_PAUSE) && Input().Back()) {
        Input().GameKeyPressed(false);
        return stepRaceHolds(replay);
    }
    if (pause && !r.TextEntry) {
        menuShown ^= 1;
        // The menu a key opened starts at its first choice, wherever the
        // player's pointer rests (over Restart, say, for Enter to press).
        Input().GameKeyPressed(menuShown != 0);
        if (menuShown) {
            audio_SetCarVolume(0.0f);
            audio_SetSpeechVolume(0.0f);
            audio_SetEnvironmentVolume(0.0f);
            audio_SetMusicVolume(0.0f);
        } else {
            audio_SetCarVolume(main_Settings.volumeCars);
            audio_SetSpeechVolume(main_Settings.volumeSpeech);
            audio_SetEnvironmentVolume(main_Settings.volumeEnv);
            audio_SetMusicVolume(main_Settings.volumeMusic);
        }
    }
    stepRaceHolds(replay);
}

bool MenuScreen::dialogOpen()
{
    LoGroup* active = GetActiveGroup();
    for (uint32_t i = 0; active && i < active->GetCount(); ++i)
        if (LoEntry* entry = active->GetControl(i); entry && dynamic_cast<MeDialog*>(entry->control.Get()))
            return true;
    return false;
}

void MenuScreen::stepRaceHolds(bool replay)
{
    const RaceSetupBlock& r = race_Setup();
    HudState& hud = hud_State();
    const uint32_t menuShown = game_MenuWords().menuShown;
    if (!menuShown && !hud.ActivateResults) {
        const uint32_t info = held(MENUKEY_GAME_INFO) ? 1 : 0;
        hud.ActivateGameInfo = info;
        hud.ActivateNetworkStatus = info && (r.State & STATE_NETWORK) ? 1 : 0;
    }
    hud.ActivateInfoStat = held(MENUKEY_INFO_STAT) ? 1 : 0;
    if (replay) {
        if (pressed(MENUKEY_RESULTS_A) || pressed(MENUKEY_RESULTS_B))
            hud.ActivateResults ^= 1;
        double factor = 1.0;
        if (held(MENUKEY_FAST))
            factor = 3.0;
        else if (held(MENUKEY_SLOW))
            factor = 0.1;
        game_SetSpeedFactor(factor);
    }
}

void MenuScreen::stepMenuKeys(float seconds)
{
    for (const MenuKey& key : kMenuKeys) {
        uint32_t& flag = m_inputState[key.flag];
        if (held(key.action)) {
            if (!flag) {
                flag = MENU_HELD_TAKEN;
                if (key.code == 2 && m_backTaken) {
                    // The race keys took this Escape.
                } else if (key.code == 1) {
                    // A message's answer takes Enter wherever the pointer is.
                    if (!gamedialog_SelectDefault(this))
                        Input().SelectPress(1);
                    m_repeatTimer = 0.0f;
                } else {
                    Input().PressKey(key.code);
                }
            } else if (key.code == 1 && flag == MENU_HELD_TAKEN) {
                repeatPress(seconds);
            }
        } else if (flag) {
            const bool taken = flag == MENU_HELD_TAKEN;
            flag = MENU_HELD_UP;
            if (!taken) {
                // Pressed before the screen: its release is not the screen's.
            } else if (key.code == 1) {
                Input().PointerRelease();
            } else {
                Input().ReleaseKey(key.code);
            }
        }
    }
}

void MenuScreen::stepTypedCharacter()
{
    uint32_t kind = 0, count = 0;
    uint8_t code = 0;
    if (!input_PopKeyEvent(&kind, &count, &code))
        return;
    const bool press = kind == KEY_EVENT_CHAR;
    if (code == 8) {
        if (press)
            Input().PressKey(ME_KEY_BACKSPACE);
        else
            Input().ReleaseKey(ME_KEY_BACKSPACE);
    } else if (code >= 32) {
        if (press)
            Input().CharPress(code);
        else
            Input().CharRelease(code);
    }
}
