#include "app/key_driver.h"

#include "ai/drive.h"
#include "ai/line_tracking.h"
#include "physics/car_update.h"
#include "physics/physics.h"
#include "physics/track_zones.h"
#include "race/frame_clock.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"
#include "shell_media/input_poll.h"

#include <cmath>
#include <type_traits>

namespace {

// The default keyboard layout's keys of actions 0 to 3.
enum : uint32_t { KEY_LEFT = 203, KEY_RIGHT = 205, KEY_UP = 200, KEY_DOWN = 208 };

struct KeyOfBit {
    uint32_t bit;
    uint32_t handle;
};
const KeyOfBit kKeys[] = {{KEYDRIVER_LEFT, KEY_LEFT},
                          {KEYDRIVER_RIGHT, KEY_RIGHT},
                          {KEYDRIVER_THROTTLE, KEY_UP},
                          {KEYDRIVER_BRAKE, KEY_DOWN}};

// The driver's decision alone: nothing of the car moves.
void stillCar(PHY_CAR*) {}
uint32_t stillStep(PHY_CAR*, uint32_t, float) { return 1; }
void stillDynamics(PHY_CAR*, uint32_t, float, uint32_t) {}
const CPU_SIMULATION kDecisionOnly = {stillCar, stillStep, stillDynamics, stillCar, zone_Find};

struct KeyDriverModule {
    bool installed = false;
    bool driving = false; // a live race phase is under way
    uint32_t held = 0;    // KEYDRIVER_* bits held after the last poll
    KeyDriverDebt debt{};
    PHY_DRIVER mind{}; // the computer driver's own memory for the human car
    PHY_CAR saved{};   // the car as the race left it
};

KeyDriverModule g_keyDriver;

static_assert(std::is_trivially_copyable_v<PHY_CAR>, "the human car is put back byte for byte");

// Held or let go, whichever leaves the smaller debt.
bool pedalHeld(double* debt, float wish, float onGives, float offGives, double dt)
{
    const double on = *debt + (double(wish) - double(onGives)) * dt;
    const double off = *debt + (double(wish) - double(offGives)) * dt;
    const bool hold = std::fabs(on) < std::fabs(off);
    *debt = hold ? on : off;
    return hold;
}

int32_t humanGrid()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (race_Setup().Cars[i].playerType == PHY_PLAYER_HUMAN)
            return int32_t(i);
    return -1;
}

// What the computer's racing driver would do with the car this step.
KeyDriverWish computerWish(PHY_CAR* car, uint32_t grid)
{
    g_keyDriver.saved = *car;
    car->driver = g_keyDriver.mind;
    cpu_PathPositionUpdate(car, 0.0f);
    cpu_SetSimulation(&kDecisionOnly);
    cpu_Drive(car, PHY_MODE_RACE, float(GAME_STEP_SECONDS), grid, phy_GetFrameParity());
    cpu_SetSimulation(nullptr);
    const KeyDriverWish wish{car->controls.steering, car->controls.axisA, car->controls.axisB};
    g_keyDriver.mind = car->driver;
    *car = g_keyDriver.saved;
    return wish;
}

void setKey(uint32_t handle, bool down, bool wasDown)
{
    InputControl* c = hdl_GetControl(handle);
    if (!c)
        return;
    const uint8_t keyFlags = CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN;
    c->flags = uint8_t(c->flags & ~keyFlags);
    if (down) {
        c->raw = INPUT_FULL;
        c->flags = uint8_t(c->flags | CONTROL_DOWN | CONTROL_WAS_DOWN | (wasDown ? 0 : CONTROL_WENT_DOWN));
    } else {
        c->raw = 0;
    }
    c->value = 0.0f;
}

void holdKeys(uint32_t keys)
{
    for (const KeyOfBit& k : kKeys)
        if ((keys | g_keyDriver.held) & k.bit)
            setKey(k.handle, (keys & k.bit) != 0, (g_keyDriver.held & k.bit) != 0);
    g_keyDriver.held = keys;
}

// At each poll: the keys for the coming step while a live race runs and the
// human car has not finished; none otherwise. The keys drive the car only:
// while the race is held (its menu open) they are let go, or they would
// move about and press the menu's buttons.
void hand()
{
    const int32_t grid = humanGrid();
    const bool held = game_PauseFlag() != 0 || game_MenuWords().menuShown != 0;
    const bool race = game_RunPhase() == GAME_PHASE_RACE && !(race_Setup().State & STATE_REPLAY) && grid >= 0 &&
                      !held && !(race_Setup().Cars[grid].statusFlags & PHY_STATUS_FINISHED);
    if (!race) {
        g_keyDriver.driving = false;
        holdKeys(0);
        return;
    }
    PHY_CAR* car = &race_Cars()[grid];
    if (!g_keyDriver.driving) {
        g_keyDriver.driving = true;
        g_keyDriver.mind = car->driver;
        g_keyDriver.debt = KeyDriverDebt{};
    }
    const KeyDriverWish wish = computerWish(car, uint32_t(grid));
    holdKeys(keydriver_Choose(wish, car->controls, GAME_STEP_SECONDS, &g_keyDriver.debt));
}

} // namespace

PHY_CONTROLS keydriver_KeysGive(uint32_t keys, const PHY_CONTROLS& applied, double dt)
{
    PlayerControl record{};
    record.values[ACTION_LEFT] = (keys & KEYDRIVER_LEFT) ? uint32_t(GINPUT_FULL) : 0u;
    record.values[ACTION_RIGHT] = (keys & KEYDRIVER_RIGHT) ? uint32_t(GINPUT_FULL) : 0u;
    record.values[ACTION_THROTTLE] = (keys & KEYDRIVER_THROTTLE) ? uint32_t(GINPUT_FULL) : 0u;
    record.values[ACTION_BRAKE] = (keys & KEYDRIVER_BRAKE) ? uint32_t(GINPUT_FULL) : 0u;
    CarControlWords words{applied.buttons, applied.axisA, applied.axisB, applied.third, applied.steering};
    ginput_ApplyControls(&record, 0, dt, &words);
    return PHY_CONTROLS{words.requestBits, words.throttle, words.brake, words.fourth, words.steering};
}

uint32_t keydriver_Choose(const KeyDriverWish& wish, const PHY_CONTROLS& applied, double dt, KeyDriverDebt* debt)
{
    uint32_t keys = 0;
    const PHY_CONTROLS off = keydriver_KeysGive(0, applied, dt);
    float nearest = std::fabs(off.steering - wish.steering);
    for (const uint32_t steer : {uint32_t(KEYDRIVER_LEFT), uint32_t(KEYDRIVER_RIGHT)}) {
        const float miss = std::fabs(keydriver_KeysGive(steer, applied, dt).steering - wish.steering);
        if (miss < nearest) {
            nearest = miss;
            keys = steer;
        }
    }
    const PHY_CONTROLS on = keydriver_KeysGive(KEYDRIVER_THROTTLE | KEYDRIVER_BRAKE, applied, dt);
    if (pedalHeld(&debt->throttle, wish.throttle, on.axisA, off.axisA, dt))
        keys |= KEYDRIVER_THROTTLE;
    if (pedalHeld(&debt->brake, wish.brake, on.axisB, off.axisB, dt))
        keys |= KEYDRIVER_BRAKE;
    return keys;
}

void keydriver_Install()
{
    g_keyDriver = KeyDriverModule{};
    g_keyDriver.installed = true;
    input_SetPollHand(hand);
}

void keydriver_Remove()
{
    if (g_keyDriver.installed)
        input_SetPollHand(nullptr);
    g_keyDriver = KeyDriverModule{};
}
