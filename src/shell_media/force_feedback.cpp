/*
 * Drives a wheel's or joystick's forces during a race through the platform's haptic back end.
 * ff_Create picks the control, fills the three effect slots and makes their effects; ff_UpdateCar
 * then rewrites the slot descriptions from the car's values and sends them with ff_EffectSet. All
 * calls reach the device through a shared map of opened devices, which opens a device when it is
 * first needed. Blocks must be freed before ff_CloseDevices, because freeing one looks its device
 * up again and would reopen it.
 */
#include "shell_media/force_feedback.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "shell_media/control_layout.h"
#include "shell/control_table.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>

namespace {

using namespace platform;

// Force-feedback devices opened for the race, by the input service's device id.
struct ForceFeedbackState {
    std::map<uint32_t, uint32_t> open;
};

ForceFeedbackState g_forceFeedback;

// The haptic handle of the device a control lies on, opened on first use; 0
// when the control is not on a force-feedback device.
uint32_t hapticOf(uint32_t handle)
{
    if (!hdl_HasForceFeedback(handle))
        return 0;
    const InputDevice* device = hdl_GetDevice(handle);
    if (!device)
        return 0;
    auto it = g_forceFeedback.open.find(device->platformId);
    if (it != g_forceFeedback.open.end())
        return it->second;
    // A failed open is not remembered, so the next call for this device tries again.
    const uint32_t haptic = haptics_Get()->open(device->platformId);
    if (haptic)
        g_forceFeedback.open[device->platformId] = haptic;
    return haptic;
}

void setUpSlots(ForceFeedback* block)
{
    // The order must match the FF_SLOT_ indices, since the slots are later picked by those
    // numbers.
    const uint32_t types[FF_SLOTS] = {HAPTIC_CONSTANT, HAPTIC_PERIODIC, HAPTIC_CONDITION};
    for (uint32_t i = 0; i < FF_SLOTS; ++i) {
        ForceFeedbackSlot& slot = block->slots[i];
        slot.created = 0;
        slot.wantedType = types[i];
        slot.effect = -1;
        slot.description = HapticEffect{};
        slot.description.type = types[i];
        slot.description.durationUs = HAPTIC_INFINITE;
        slot.description.gain = HAPTIC_FULL;
        slot.description.axisCount = 1;
    }
    // These are starting values: making an effect does not start it. ff_UpdateCar sets direction,
    // strength and duration before the force is first sent.
    HapticEffect& constant = block->slots[FF_SLOT_CONSTANT].description;
    constant.axisCount = 2;
    constant.direction[0] = 0;
    constant.direction[1] = 100;
    constant.magnitude = HAPTIC_FULL;
    HapticEffect& condition = block->slots[FF_SLOT_CONDITION].description;
    condition.positiveCoefficient = condition.negativeCoefficient = 4000;
    condition.positiveSaturation = condition.negativeSaturation = 4000;
    condition.deadBand = 100;
}

// The first control of the driving actions (steering, throttle, brake) that
// lies on a force-feedback device; 0 when none does.
uint32_t forceFeedbackControl(const ControlLayout* layout)
{
    // Lower action numbers come first, so when the driving controls are spread over two
    // force-feedback devices, the one with the lowest-numbered action gets the forces.
    for (uint32_t a = 0; a < 4; ++a)
        for (const ControlCombination& c : layout->actions[a].combinations)
            for (uint32_t handle : c.handles)
                if (handle && hdl_HasForceFeedback(handle))
                    return handle;
    return 0;
}

} // namespace

bool ff_DeviceInit(uint32_t handle)
{
    const uint32_t haptic = hapticOf(handle);
    if (!haptic)
        return false;
    HapticBackend* b = haptics_Get();
    // Actuators and auto-centre are read first and written only if they differ. Auto-centre goes
    // off so that the device's own centring does not mix with the effects.
    if (!b->actuatorsOn(haptic))
        b->setActuators(haptic, 1);
    if (b->autoCenter(haptic))
        b->setAutoCenter(haptic, 0);
    b->setGain(haptic, HAPTIC_FULL);
    return true;
}

bool ff_AutoCenterOn(uint32_t handle)
{
    if (handle == 0xFFFFFFFFu)
        return false;
    const uint32_t haptic = hapticOf(handle);
    if (!haptic)
        return false;
    if (!haptics_Get()->autoCenter(haptic))
        haptics_Get()->setAutoCenter(haptic, 1);
    return true;
}

bool ff_CreateEffects(uint32_t handle, ForceFeedbackSlot* slots, uint32_t count)
{
    if (!slots || !hdl_HasForceFeedback(handle))
        return false;
    // Clearing the flags before the device is opened makes the other functions skip these slots if
    // opening fails.
    for (uint32_t i = 0; i < count; ++i)
        slots[i].created = 0;
    const uint32_t haptic = hapticOf(handle);
    if (!haptic) {
        LOG_ERROR("Couldn't enumerate force feedback effects.");
        return false;
    }
    HapticBackend* b = haptics_Get();
    b->reset(haptic);
    // Each listed type goes to the first matching slot without an effect. A type listed twice
    // finds its slot taken the second time, unless making the effect failed, in which case it is
    // tried again. True does not mean that all slots were made; check their created flags.
    for (uint32_t type : b->effectTypes(haptic)) {
        for (uint32_t i = 0; i < count; ++i) {
            ForceFeedbackSlot& slot = slots[i];
            if (slot.created || slot.wantedType != type)
                continue;
            slot.effect = b->createEffect(haptic, slot.description);
            slot.created = slot.effect >= 0 ? 1 : 0;
            break;
        }
    }
    return true;
}

bool ff_EffectSet(uint32_t handle, ForceFeedbackSlot* slot)
{
    const uint32_t haptic = hapticOf(handle);
    if (!slot || !slot->created || !haptic)
        return false;
    HapticBackend* b = haptics_Get();
    // Device failures during a race are not worth a report each frame.
    b->updateEffect(haptic, slot->effect, slot->description);
    // A playing effect is only updated, because starting it on each frame would begin it anew.
    if (!b->isPlaying(haptic, slot->effect))
        b->startEffect(haptic, slot->effect);
    return true;
}

bool ff_Create(const ControlLayout* layout, ForceFeedback** out)
{
    if (!out) {
        LOG_NULL_ARG();
        return false;
    }
    *out = nullptr;
    // No layout, or no suitable control, is a success with a null block, so callers must test the
    // pointer as well as the result.
    const uint32_t handle = layout ? forceFeedbackControl(layout) : 0;
    if (!handle)
        return true;
    auto* block = static_cast<ForceFeedback*>(mem_Alloc(nullptr, sizeof(ForceFeedback), 8));
    if (!block) {
        LOG_TRACE();
        return false;
    }
    // The memory comes raw from mem_Alloc, so the block is constructed in place. ff_Free gives it
    // back without running a destructor, so its members must not own anything.
    new (block) ForceFeedback{};
    block->handle = handle;
    setUpSlots(block);
    // Both results are ignored: if the device cannot be opened, the block is still handed out with
    // no slot created, and ff_UpdateCar returns false for it.
    ff_DeviceInit(handle);
    ff_CreateEffects(handle, block->slots, FF_SLOTS);
    *out = block;
    return true;
}

bool ff_StopEffects(ForceFeedback* block)
{
    if (!block)
        return false;
    const uint32_t haptic = hapticOf(block->handle);
    for (ForceFeedbackSlot& slot : block->slots)
        if (slot.created && haptic)
            haptics_Get()->stopEffect(haptic, slot.effect);
    return true;
}

void ff_Free(ForceFeedback* block)
{
    if (!block)
        return;
    const uint32_t haptic = hapticOf(block->handle);
    for (ForceFeedbackSlot& slot : block->slots) {
        if (!slot.created || !haptic)
            continue;
        haptics_Get()->stopEffect(haptic, slot.effect);
        haptics_Get()->destroyEffect(haptic, slot.effect);
        slot.created = 0;
    }
    mem_Free(block);
}

bool ff_UpdateCar(ForceFeedback* block, const ForceFeedbackInput& in)
{
    // Without the constant force the condition effect is not updated either.
    if (!block || !block->slots[FF_SLOT_CONSTANT].created)
        return false;
    ForceFeedbackSlot& constant = block->slots[FF_SLOT_CONSTANT];
    HapticEffect& e = constant.description;
    const float load = std::fabs(in.steeringLoad);
    bool changed = true;
    // The branches are in order of priority: a collision above 100 beats the steering load, and
    // the load counts only above 30 km/h. At 30 or below, without a collision, the force is set to
    // zero.
    if (in.collisionForce > 100.0f) {
        // A kick toward the side that was hit. The formula's 108 makes every
        // collision above 100 a full one.
        e.direction[0] = in.collisionSide <= 0.0f ? -1000 : 1000;
        e.direction[1] = 0;
        float share = (in.collisionForce - 100.0f) * 0.00020408163f + 108.00001f;
        e.magnitude = int32_t((share < 1.0f ? share : 1.0f) * 10000.0f);
        e.durationUs = FF_KICK_DURATION_US;
    } else if (load > 0.001f && in.speedKmh > 30.0f) {
        // The steering load pushes the wheel back against the turn.
        e.direction[0] = in.steeringLoad < 0.0f ? 1000 : -1000;
        e.direction[1] = 0;
        // The push grows by 36 times the load and is full from about 0.028 on: a load of 0.01
        // gives 0.36, a magnitude of 3600.
        const float share = load * 3.0f * 12.0f;
        e.magnitude = int32_t(std::lround((share < 1.0f ? share : 1.0f) * 10000.0f));
        e.durationUs = HAPTIC_INFINITE;
    } else if (in.speedKmh <= 30.0f) {
        e.magnitude = 0;
        e.durationUs = 0;
    } else {
        changed = false; // no load at speed: keep the last push
    }
    if (changed) {
        e.axisCount = 2;
        ff_EffectSet(block->handle, &constant);
    }
    ForceFeedbackSlot& condition = block->slots[FF_SLOT_CONDITION];
    // The first update replaces the softer values from setUpSlots, and the same full values are
    // sent again on each later one.
    if (condition.created) {
        HapticEffect& c = condition.description;
        c.offset = 0;
        c.positiveCoefficient = c.negativeCoefficient = HAPTIC_FULL;
        c.positiveSaturation = c.negativeSaturation = HAPTIC_FULL;
        c.deadBand = 0;
        ff_EffectSet(block->handle, &condition);
    }
    return true;
}

void ff_CloseDevices()
{
    for (const auto& [device, haptic] : g_forceFeedback.open)
        haptics_Get()->close(haptic);
    // The closed handles must leave the map, or hapticOf would go on returning them.
    g_forceFeedback.open.clear();
}
