/*
 * Runs the control layer over the human cars of the race set-up. A read polls the devices and
 * updates the human records, and ginput_ApplyControlsAll then turns those records into control
 * words, so the read has to come first in a step. While an active record is set, the read and the
 * action queries use it alone and leave the cars' records as they are. Force feedback objects hang
 * on the cars, and a null pointer there means that none has been made or that it was freed.
 */
#include "race/race_controls.h"

#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/control_layout.h"
#include "shell_media/force_feedback.h"
#include "shell_media/game_input.h"

// The control layer's "no controls" bit of a car's flags is the car's own:
// the computer drives it.
static_assert(uint32_t(GINPUT_CAR_NO_CONTROLS) == uint32_t(PHY_CARFLAG_COMPUTER));

namespace {

// The control layer reads the game state through the race set-up's words.
void bindGameState() { ginput_SetGameState(&RaceSetup.State, &RaceSetup.StepLength, &RaceSetup.TextEntry); }

// Keeps the loops below under PHY_MAX_CARS whatever NumPlayers holds.
uint32_t playerCount() { return RaceSetup.NumPlayers < PHY_MAX_CARS ? RaceSetup.NumPlayers : uint32_t(PHY_MAX_CARS); }

bool isHuman(const PHY_CAR& car) { return car.playerType == PHY_PLAYER_HUMAN; }

// A human car whose layout has force feedback on and whose record is live.
bool feelsTheRoad(const PHY_CAR& car)
{
    const ControlLayout* layout = car.input.control.layout;
    return isHuman(car) && layout && (layout->flags & CTRLLAYOUT_FLAG_FORCE_FEEDBACK) &&
           (car.input.control.mode & GINPUT_MODE_RECORD);
}

using RecordBit = uint32_t (*)(const PlayerControl*, uint32_t);

// The first human car in table order with the action wins. An answer of 1 does not promise a car:
// player stays null when the active record answers, and in the case without humans.
uint32_t actionBit(uint32_t action, PHY_CAR** player, RecordBit bit)
{
    if (player)
        *player = nullptr;
    if (const PlayerControl* active = ginput_GetActive())
        return bit(active, action);
    bool anyHuman = false;
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (!isHuman(car))
            continue;
        anyHuman = true;
        if (bit(&car.input.control, action)) {
            if (player)
                *player = &car;
            return 1;
        }
    }
    // Without a player the menus still go on where Enter would take them.
    return !anyHuman && action == ACTION_ENTER ? 1 : 0;
}

} // namespace

uint32_t ginput_ReadControls(uint32_t flags)
{
    bindGameState();
    // With GINPUT_READ_NO_POLL the test stops before ginput_Poll, so no poll can fail the read,
    // and the records are still updated below.
    if (!(flags & GINPUT_READ_NO_POLL) && !ginput_Poll(flags & GINPUT_READ_REFRESH ? 0 : 1)) {
        LOG_TRACE();
        return 0;
    }
    // The game's control hook and the camera-turn controls come with the
    // race flow and the cameras.
    if (PlayerControl* active = ginput_GetActive()) {
        if (!ginput_ReadActive(active)) {
            LOG_TRACE();
            return 0;
        }
        return 1;
    }
    // Outside a race step the mode stays 0, which also pauses the force feedback updates, since
    // feelsTheRoad asks for the record bit.
    uint32_t mode = 0;
    if (flags & GINPUT_READ_RACE_STEP)
        mode = (RaceSetup.State & STATE_REPLAY) ? GINPUT_MODE_REPLAY : GINPUT_MODE_RECORD;
    bool anyHuman = false;
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (isHuman(car)) {
            anyHuman = true;
            car.input.control.mode = mode;
            if (!ginput_ControlUpdate(&car.input.control, car.input.replayResponse)) {
                LOG_TRACE();
                return 0;
            }
            // A replay bit gone after the update ends the replay for the whole race. The local
            // mode is unchanged, so later humans in this pass still get replay mode; the next race
            // step's read picks record mode.
            if (mode == GINPUT_MODE_REPLAY && !(car.input.control.mode & GINPUT_MODE_REPLAY))
                RaceSetup.State &= ~uint32_t(STATE_REPLAY);
        }
        ginput_CheckTextEntry(&car.input.control);
    }
    // Without a human car the spare record is updated instead, so a successful read has still run
    // the control update once.
    if (!anyHuman) {
        PlayerControl* spare = ginput_Spare();
        spare->mode = 0;
        if (!ginput_ControlUpdate(spare, nullptr)) {
            LOG_TRACE();
            return 0;
        }
    }
    return 1;
}

uint32_t ginput_ActionPressed(uint32_t action, PHY_CAR** player)
{
    return actionBit(action, player, ginput_RecordPressed);
}

uint32_t ginput_ActionHeld(uint32_t action, PHY_CAR** player) { return actionBit(action, player, ginput_RecordHeld); }

void ginput_ApplyControlsAll()
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (!isHuman(car))
            continue;
        // Both structures are filled by position, so the order of their members matters here. The
        // control layer works on this copy, which then replaces the car's words whole.
        CarControlWords words{car.controls.buttons, car.controls.axisA, car.controls.axisB, car.controls.third,
                              car.controls.steering};
        ginput_ApplyControls(&car.input.control, car.carFlags, RaceSetup.StepLength, &words);
        car.controls = PHY_CONTROLS{words.requestBits, words.throttle, words.brake, words.fourth, words.steering};
    }
}

void ginput_ClearAll()
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        ginput_ClearPlayer(&car.input);
        // A car of another player type has its input cleared but keeps its control words.
        if (car.playerType == PHY_PLAYER_HUMAN || car.playerType == PHY_PLAYER_COMPUTER)
            car.controls = PHY_CONTROLS{};
    }
}

bool ff_CreateAll()
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        // Cars that already have an object are passed over, so a call repeated after a failure
        // goes on with those still lacking one.
        if (!isHuman(car) || !car.input.control.layout || car.input.forceFeedback)
            continue;
        if (!ff_Create(car.input.control.layout, &car.input.forceFeedback)) {
            LOG_TRACE();
            return false;
        }
    }
    return true;
}

void ff_FreeAll()
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (!isHuman(car) || !car.input.forceFeedback)
            continue;
        ff_Free(car.input.forceFeedback);
        car.input.forceFeedback = nullptr;
    }
    // Devices are closed only after the cars' objects are freed, and also when no car had one.
    ff_CloseDevices();
}

void ginput_ForceFeedbackUpdateAll(uint32_t)
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (!feelsTheRoad(car) || !car.input.forceFeedback)
            continue;
        // A human player's car can be under computer control; its effects are then stopped instead
        // of updated.
        if (car.carFlags & GINPUT_CAR_NO_CONTROLS) {
            ff_StopEffects(car.input.forceFeedback);
            continue;
        }
        const ForceFeedbackInput values{car.collisionForce, car.collisionSide, car.steeringLoad, car.dyn.speedKmh};
        ff_UpdateCar(car.input.forceFeedback, values);
    }
}

void ginput_ForceFeedbackStopAll()
{
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (feelsTheRoad(car) && car.input.forceFeedback)
            ff_StopEffects(car.input.forceFeedback);
    }
}
