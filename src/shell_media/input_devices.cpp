#include "shell_media/input_devices.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "platform_media/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char kNoHandler[] = "No input handler activated";
struct InputDevicesState {
    uint32_t changesAtOpen = 0;
};

InputDevicesState g_inputDevices;

enum : uint32_t { STATE_BLOCK_SIZE = 272, RELATIVE_CAP = 64, RELATIVE_SHIFT = 24 };
// Hat positions in hundredths of degrees clockwise from up.
constexpr uint32_t HAT_QUARTER = 9000, HAT_FULL_TURN = 36000;

struct AddContext {
    ControlTable* table;
    InputDevice* device;
    uint32_t handleBase;
    bool failed;
};

uint32_t totalDevices(const ControlTable* t) { return t->keyboardCount + t->mouseCount + t->joystickCount; }

uint32_t controlCount(const InputDevice* d) { return d->axisCount + d->buttonCount + d->hatCount; }

// UTF-8 name into 16-bit characters, cut to 31.
void copyName(char16_t* out, const char* in)
{
    uint32_t n = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(in);
    while (s && *s && n < INPUT_NAME_CHARS - 1) {
        uint32_t c = *s++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            c &= 0x3F >> extra;
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*s++ & 0x3F);
        out[n++] = c <= 0xFFFF && extra == 0 ? static_cast<char16_t>(c) : u'?';
    }
    out[n] = 0;
}

uint32_t& classCount(ControlTable* t, uint32_t deviceClass)
{
    return deviceClass == INPUT_CLASS_KEYBOARD ? t->keyboardCount
           : deviceClass == INPUT_CLASS_MOUSE  ? t->mouseCount
                                               : t->joystickCount;
}

// Grows the control array by count zeroed records at position; null on failure.
InputControl* insertControls(ControlTable* table, InputDevice* d, uint32_t position, uint32_t count)
{
    const uint32_t old = controlCount(d);
    auto* grown = static_cast<InputControl*>(mem_Alloc(table, (old + count) * sizeof(InputControl), 8));
    if (!grown)
        return nullptr;
    std::memset(grown, 0, (old + count) * sizeof(InputControl));
    if (d->controls) {
        std::memcpy(grown, d->controls, position * sizeof(InputControl));
        std::memcpy(grown + position + count, d->controls + position, (old - position) * sizeof(InputControl));
        mem_Free(d->controls);
    }
    d->controls = grown;
    return grown + position;
}

bool addObject(void* context, const platform::SysInputObject* object)
{
    auto* ctx = static_cast<AddContext*>(context);
    InputDevice* d = ctx->device;
    uint8_t kind = 0;
    switch (object->kind) {
    case platform::SYSINPUT_ABSOLUTE_AXIS: kind = CONTROL_ABSOLUTE_AXIS; break;
    case platform::SYSINPUT_RELATIVE_AXIS: kind = CONTROL_RELATIVE_AXIS; break;
    case platform::SYSINPUT_PUSH_BUTTON: kind = CONTROL_PUSH_BUTTON; break;
    case platform::SYSINPUT_TOGGLE_BUTTON: kind = CONTROL_TOGGLE_BUTTON; break;
    case platform::SYSINPUT_HAT: kind = CONTROL_HAT; break;
    default: return true; // not a control the game reads
    }
    const bool axis = kind == CONTROL_ABSOLUTE_AXIS || kind == CONTROL_RELATIVE_AXIS;
    uint32_t subIndex = object->instance & 0xFF;
    if (kind == CONTROL_HAT)
        subIndex = INPUT_FIRST_HAT + object->instance;
    uint32_t position;
    if (axis)
        position = d->axisCount;
    else if (kind == CONTROL_HAT)
        position = d->axisCount + d->buttonCount + d->hatCount;
    else
        position = d->axisCount + d->buttonCount;
    const uint32_t records = axis ? 2 : kind == CONTROL_HAT ? 1 + INPUT_HAT_DIRECTIONS : 1;
    InputControl* c = insertControls(ctx->table, d, position, records);
    if (!c) {
        LOG_TRACE();
        ctx->failed = true;
        return false;
    }
    if (axis)
        d->axisCount += 2;
    else if (kind == CONTROL_HAT)
        d->hatCount += records;
    else
        d->buttonCount += 1;
    c->kind = kind;
    c->handle = ctx->handleBase | (subIndex & (INPUT_MAP_SIZE - 1));
    c->dataOffset = object->offset;
    if (d->flags & DEVICE_FORCE_FEEDBACK)
        c->flags |= CONTROL_FORCE_FEEDBACK;
    copyName(c->name, object->name);
    if (axis) {
        c[1] = c[0];
        c[1].flags |= CONTROL_NEGATIVE_HALF;
        c[1].handle = c->handle + INPUT_NEGATIVE_HALF;
    }
    if (kind == CONTROL_HAT) {
        static const char* const kDirections[INPUT_HAT_DIRECTIONS] = {" Up", " Right", " Down", " Left"};
        for (uint32_t k = 0; k < INPUT_HAT_DIRECTIONS; ++k) {
            InputControl& direction = c[1 + k];
            direction = c[0];
            direction.handle = (ctx->handleBase | INPUT_FIRST_HAT_DIRECTION) + INPUT_HAT_DIRECTIONS * object->instance + k;
            char name[platform::SYSINPUT_NAME_SIZE + 8];
            std::snprintf(name, sizeof name, "%s%s", object->name, kDirections[k]);
            copyName(direction.name, name);
        }
    }
    return true;
}

// Takes the device record at index out of the array (the array keeps its size
// in memory; only the counted part matters).
void removeDevice(ControlTable* t, uint32_t index)
{
    InputDevice* d = &t->devices[index];
    if (d->controls)
        mem_Free(d->controls);
    const uint32_t total = totalDevices(t);
    std::memmove(d, d + 1, (total - index - 1) * sizeof(InputDevice));
    std::memset(&t->devices[total - 1], 0, sizeof(InputDevice));
}

void addDevice(ControlTable* t, const platform::SysInputDeviceInfo& info)
{
    uint32_t deviceClass;
    switch (info.type) {
    case platform::SYSINPUT_DEVICE_KEYBOARD: deviceClass = INPUT_CLASS_KEYBOARD; break;
    case platform::SYSINPUT_DEVICE_MOUSE: deviceClass = INPUT_CLASS_MOUSE; break;
    case platform::SYSINPUT_DEVICE_JOYSTICK: deviceClass = INPUT_CLASS_JOYSTICK; break;
    default: return;
    }
    if (!(t->classMask & (1u << deviceClass)))
        return;
    uint32_t& count = classCount(t, deviceClass);
    t->addIndex = count;
    t->addHandleBase = hdl_Make(deviceClass, count, 0);

    // Insert after the last device of the same class, keeping class order.
    uint32_t position = t->keyboardCount;
    if (deviceClass >= INPUT_CLASS_MOUSE)
        position += t->mouseCount;
    if (deviceClass >= INPUT_CLASS_JOYSTICK)
        position += t->joystickCount;
    const uint32_t total = totalDevices(t);
    auto* grown = static_cast<InputDevice*>(mem_Alloc(t, (total + 1) * sizeof(InputDevice), 8));
    if (!grown) {
        LOG_TRACE();
        return;
    }
    std::memset(grown, 0, (total + 1) * sizeof(InputDevice));
    if (t->devices) {
        std::memcpy(grown, t->devices, position * sizeof(InputDevice));
        std::memcpy(grown + position + 1, t->devices + position, (total - position) * sizeof(InputDevice));
        mem_Free(t->devices);
    }
    t->devices = grown;
    ++count;
    InputDevice* d = &grown[position];
    d->type = info.type;
    d->platformId = info.id;

    const char* failure = nullptr;
    if (!platform::sysinput_OpenDevice(info.id))
        failure = "Couldn't create device";
    if (!failure) {
        if (deviceClass == INPUT_CLASS_JOYSTICK && info.hasForceFeedback)
            d->flags |= DEVICE_FORCE_FEEDBACK;
        AddContext ctx{t, d, t->addHandleBase, false};
        if (!platform::sysinput_EnumObjects(info.id, addObject, &ctx) || ctx.failed)
            failure = "Couldn't enumerate device objects";
    }
    if (failure) {
        // The failed device leaves the table, so the devices after it keep
        // the indices their handles name.
        LOG_ERROR(failure, " ", info.name);
        platform::sysinput_CloseDevice(info.id);
        removeDevice(t, position);
        --count;
        return;
    }
    // On devices with axes, buttons are numbered after the axis range.
    if (d->axisCount && d->buttonCount) {
        for (uint32_t n = 0; n < d->buttonCount; ++n) {
            InputControl& c = d->controls[d->axisCount + n];
            c.handle = (c.handle & ~(INPUT_MAP_SIZE - 1)) | (INPUT_FIRST_BUTTON + n);
        }
    }
    for (uint16_t& m : d->map)
        m = INPUT_NO_CONTROL;
    for (uint32_t i = 0; i < controlCount(d); ++i)
        d->map[d->controls[i].handle & (INPUT_MAP_SIZE - 1)] = static_cast<uint16_t>(i);
    copyName(d->name, info.name);
}

int32_t readI32(const uint8_t* state, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, state + offset, 4);
    return v;
}

bool readDevice(InputDevice* d)
{
    uint8_t state[STATE_BLOCK_SIZE];
    const uint32_t size = d->type == platform::SYSINPUT_DEVICE_KEYBOARD ? platform::SYSINPUT_KEYBOARD_STATE_SIZE
                          : d->type == platform::SYSINPUT_DEVICE_MOUSE  ? platform::SYSINPUT_MOUSE_STATE_SIZE
                                                                        : platform::SYSINPUT_JOYSTICK_STATE_SIZE;
    // A device that cannot be read keeps its previous values.
    if (!platform::sysinput_ReadState(d->platformId, state, size))
        return false;
    const bool keyboard = d->type == platform::SYSINPUT_DEVICE_KEYBOARD;
    for (uint32_t i = 0; i < controlCount(d); ++i) {
        InputControl* c = &d->controls[i];
        switch (c->kind) {
        case CONTROL_ABSOLUTE_AXIS:
        case CONTROL_RELATIVE_AXIS: {
            if (c->dataOffset + 4 > size)
                break;
            int64_t v = readI32(state, c->dataOffset);
            if (c->flags & CONTROL_NEGATIVE_HALF)
                v = v > 0 ? 0 : -v;
            else if (v < 0)
                v = 0;
            uint32_t raw;
            if (c->kind == CONTROL_RELATIVE_AXIS)
                raw = di_RelativeAxisRaw(v);
            else
                raw = static_cast<uint32_t>(v > int64_t{INPUT_FULL} ? int64_t{INPUT_FULL} : v);
            di_ControlUpdate(c, raw | INPUT_ANALOG_BIT, static_cast<float>(v), nullptr);
            break;
        }
        case CONTROL_PUSH_BUTTON:
        case CONTROL_TOGGLE_BUTTON:
            if (c->dataOffset >= size)
                break;
            di_ControlUpdate(c, static_cast<uint32_t>(state[c->dataOffset] & 0x80) << 23, 0.0f,
                             keyboard ? state : nullptr);
            break;
        case CONTROL_HAT: {
            if (c->dataOffset + 4 > size)
                break;
            uint32_t hundredths;
            std::memcpy(&hundredths, state + c->dataOffset, 4);
            const bool centred = hundredths >= HAT_FULL_TURN;
            const uint32_t sub = c->handle & (INPUT_MAP_SIZE - 1);
            bool down = !centred;
            if (sub >= INPUT_FIRST_HAT_DIRECTION && !centred) {
                // A diagonal counts for both of its directions.
                const uint32_t toward = ((sub - INPUT_FIRST_HAT_DIRECTION) % INPUT_HAT_DIRECTIONS) * HAT_QUARTER;
                const uint32_t apart = hundredths > toward ? hundredths - toward : toward - hundredths;
                down = std::min(apart, HAT_FULL_TURN - apart) <= HAT_QUARTER / 2;
            }
            di_ControlUpdate(c, down ? uint32_t(INPUT_FULL) : 0u, centred ? 0.0f : static_cast<float>(hundredths), nullptr);
            break;
        }
        default: break;
        }
    }
    return true;
}

InputDevice* deviceOfHandle(uint32_t handle) { return hdl_GetDevice(handle); }

} // namespace

bool di_DevicesChanged()
{
    if (!hdl_GetTable())
        return false;
    return platform::sysinput_DeviceListChanges() != g_inputDevices.changesAtOpen;
}

uint32_t di_RelativeAxisRaw(int64_t count)
{
    if (count < 0)
        count = -count;
    if (count > RELATIVE_CAP)
        count = RELATIVE_CAP;
    return static_cast<uint32_t>(count) << RELATIVE_SHIFT;
}

ControlTable* di_Open(void* owner, uint32_t classMask)
{
    auto* t = static_cast<ControlTable*>(mem_Alloc(owner, sizeof(ControlTable), 8));
    if (!t) {
        LOG_TRACE();
        return nullptr;
    }
    std::memset(t, 0, sizeof(ControlTable));
    t->classMask = classMask;
    if (!platform::sysinput_Open()) {
        LOG_ERROR("Couldn't create directinput");
        mem_Free(t);
        return nullptr;
    }
    LOG_INFO("Direct Input opened");
    // Keyboards, then mice, then joysticks.
    const uint32_t order[] = {platform::SYSINPUT_DEVICE_KEYBOARD, platform::SYSINPUT_DEVICE_MOUSE,
                              platform::SYSINPUT_DEVICE_JOYSTICK};
    for (uint32_t type : order) {
        for (uint32_t i = 0; i < platform::sysinput_DeviceCount(); ++i) {
            platform::SysInputDeviceInfo info{};
            if (platform::sysinput_GetDevice(i, &info) && info.type == type)
                addDevice(t, info);
        }
    }
    g_inputDevices.changesAtOpen = platform::sysinput_DeviceListChanges();
    hdl_SetTable(t);
    return t;
}

uint32_t di_Close(ControlTable* table)
{
    if (!table) {
        LOG_NULL_ARG();
        return 0;
    }
    for (uint32_t i = 0; i < totalDevices(table); ++i)
        platform::sysinput_CloseDevice(table->devices[i].platformId);
    if (hdl_GetTable() == table)
        hdl_SetTable(nullptr);
    mem_Free(table); // devices and controls hang under it
    return 1;
}

void di_ControlUpdate(InputControl* control, uint32_t raw, float value, const uint8_t* keyboardState)
{
    control->raw = raw;
    control->value = value;
    if (raw > INPUT_DOWN_LEVEL) {
        hdl_HeldQueuePush(control->handle);
        if (!(control->flags & CONTROL_WAS_DOWN)) {
            hdl_QueuePush(control->handle);
            control->flags |= CONTROL_WENT_DOWN;
        } else {
            // Went down in an earlier read: only the first read reports it.
            control->flags &= static_cast<uint8_t>(~CONTROL_WENT_DOWN);
        }
        if (keyboardState)
            control->character = platform::sysinput_KeyCharacter(control->handle & 0xFF);
        control->flags |= CONTROL_DOWN | CONTROL_WAS_DOWN;
    } else {
        control->flags &= static_cast<uint8_t>(~(CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN));
    }
}

uint32_t di_ReadDevices()
{
    ControlTable* t = hdl_GetTable();
    if (!t) {
        LOG_ERROR(kNoHandler);
        return 0;
    }
    for (uint32_t i = 0; i < totalDevices(t); ++i)
        if (!(t->devices[i].flags & DEVICE_SKIP))
            readDevice(&t->devices[i]);
    return 1;
}

uint32_t di_ForEachControl(ControlFn callback, void* context)
{
    if (!callback) {
        LOG_NULL_ARG();
        return 0;
    }
    ControlTable* t = hdl_GetTable();
    if (!t) {
        LOG_ERROR(kNoHandler);
        return 0;
    }
    for (uint32_t i = 0; i < totalDevices(t); ++i) {
        InputDevice* d = &t->devices[i];
        if (d->flags & DEVICE_SKIP)
            continue;
        for (uint32_t k = 0; k < controlCount(d); ++k)
            if (!callback(context, &d->controls[k]))
                return 0;
    }
    return 1;
}

bool di_RefreshControls()
{
    return di_ForEachControl(
        [](void*, InputControl* c) {
            di_ControlUpdate(c, c->raw, c->value, nullptr);
            return true;
        },
        nullptr);
}

static bool setSkip(bool skip)
{
    ControlTable* t = hdl_GetTable();
    if (!t) {
        LOG_ERROR(kNoHandler);
        return false;
    }
    for (uint32_t i = 0; i < totalDevices(t); ++i) {
        if (skip)
            t->devices[i].flags |= DEVICE_SKIP;
        else
            t->devices[i].flags &= ~DEVICE_SKIP;
    }
    return true;
}

uint32_t di_DevicesDisable() { return setSkip(true); }
uint32_t di_DevicesEnable() { return setSkip(false); }

bool di_DeviceDisable(uint32_t handle)
{
    InputDevice* d = deviceOfHandle(handle);
    if (!d)
        return false;
    d->flags |= DEVICE_SKIP;
    return true;
}

bool di_DeviceEnable(uint32_t handle)
{
    InputDevice* d = deviceOfHandle(handle);
    if (!d)
        return false;
    d->flags &= ~DEVICE_SKIP;
    return true;
}
