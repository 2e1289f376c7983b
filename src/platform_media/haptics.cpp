/*
 * Drives force feedback through a replaceable HapticBackend, which callers fetch with haptics_Get.
 * SdlHaptics keeps opened SDL devices in a map by handle and translates each HapticEffect into
 * SDL's units; RecordingHaptics touches no hardware, but logs calls and keeps devices and effects
 * as plain data to be looked at afterwards. With both, open comes first and gives the handle the
 * other calls need, 0 meaning failure; createEffect then gives an effect id for that handle, or
 * -1. Unknown or closed handles are answered with false, an empty list or nothing done.
 */
#include "platform_media/haptics.h"

#include "platform_media/input_detail.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

namespace platform {

namespace {

// SDL's haptic devices, opened from the joysticks of the input service.
class SdlHaptics : public HapticBackend {
public:
    uint32_t open(uint32_t deviceId) override
    {
        SDL_Joystick* joystick = sysinput_detail::joystickOf(deviceId);
        // SDL answers 1 for yes, 0 for no and a negative number for an error, so a plain truth
        // test would take an error for a yes.
        if (!joystick || SDL_JoystickIsHaptic(joystick) != 1)
            return 0;
        // SDL's haptic part is started when the first device needs it.
        if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0)
            return 0;
        SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
        if (!haptic)
            return 0;
        // Handles count upwards and are not given again after a close, so an old handle finds
        // nothing instead of another device.
        const uint32_t handle = m_next++;
        m_devices[handle] = Device{haptic, 1};
        return handle;
    }

    void close(uint32_t haptic) override
    {
        auto it = m_devices.find(haptic);
        if (it == m_devices.end())
            return;
        // SDL frees the device's effects along with it, so their ids end with the handle.
        SDL_HapticClose(it->second.haptic);
        m_devices.erase(it);
    }

    std::vector<uint32_t> effectTypes(uint32_t haptic) override
    {
        std::vector<uint32_t> types;
        SDL_Haptic* h = get(haptic);
        if (!h)
            return types;
        const unsigned int supported = SDL_HapticQuery(h);
        if (supported & SDL_HAPTIC_CONSTANT)
            types.push_back(HAPTIC_CONSTANT);
        // One SDL effect stands for each family, the same one convert builds: sine for periodic,
        // spring for condition. A device that offers only other waves is not listed as periodic.
        if (supported & SDL_HAPTIC_SINE)
            types.push_back(HAPTIC_PERIODIC);
        if (supported & SDL_HAPTIC_SPRING)
            types.push_back(HAPTIC_CONDITION);
        return types;
    }

    // SDL has no actuator switch: the motors are on while the device is open.
    bool actuatorsOn(uint32_t haptic) override { return get(haptic) != nullptr; }
    bool setActuators(uint32_t haptic, uint32_t) override { return get(haptic) != nullptr; }

    // SDL cannot read the auto-centre back; devices start with it on.
    bool autoCenter(uint32_t haptic) override
    {
        auto it = m_devices.find(haptic);
        return it != m_devices.end() && it->second.autoCenter;
    }

    bool setAutoCenter(uint32_t haptic, uint32_t on) override
    {
        auto it = m_devices.find(haptic);
        if (it == m_devices.end())
            return false;
        if (!(SDL_HapticQuery(it->second.haptic) & SDL_HAPTIC_AUTOCENTER))
            return false;
        // SDL takes a strength in percent; any value but 0 asks for the full 100.
        if (SDL_HapticSetAutocenter(it->second.haptic, on ? 100 : 0) != 0)
            return false;
        // Noted only after SDL accepted the change, because autoCenter answers from this note.
        it->second.autoCenter = on ? 1 : 0;
        return true;
    }

    bool setGain(uint32_t haptic, uint32_t gain) override
    {
        SDL_Haptic* h = get(haptic);
        if (!h || !(SDL_HapticQuery(h) & SDL_HAPTIC_GAIN))
            return false;
        // Capped at HAPTIC_FULL and then divided by 100 for SDL's percent scale: a gain of 5000
        // below the cap gives 50.
        return SDL_HapticSetGain(h, int(std::min<uint32_t>(gain, HAPTIC_FULL) / 100)) == 0;
    }

    bool reset(uint32_t haptic) override
    {
        SDL_Haptic* h = get(haptic);
        // Stops what plays but keeps the effects, which can be started again by the same ids.
        return h && SDL_HapticStopAll(h) == 0;
    }

    int32_t createEffect(uint32_t haptic, const HapticEffect& effect) override
    {
        SDL_Haptic* h = get(haptic);
        SDL_HapticEffect e;
        // An effect of an unknown type fails here like an unknown handle, before SDL is asked.
        if (!h || !convert(effect, &e))
            return -1;
        const int id = SDL_HapticNewEffect(h, &e);
        return id < 0 ? -1 : id;
    }

    bool updateEffect(uint32_t haptic, int32_t id, const HapticEffect& effect) override
    {
        SDL_Haptic* h = get(haptic);
        SDL_HapticEffect e;
        if (!h || !convert(effect, &e))
            return false;
        return SDL_HapticUpdateEffect(h, id, &e) == 0;
    }

    bool startEffect(uint32_t haptic, int32_t id) override
    {
        SDL_Haptic* h = get(haptic);
        // Played one time through; how long that lasts is the length stored in the effect.
        return h && SDL_HapticRunEffect(h, id, 1) == 0;
    }

    bool stopEffect(uint32_t haptic, int32_t id) override
    {
        SDL_Haptic* h = get(haptic);
        return h && SDL_HapticStopEffect(h, id) == 0;
    }

    bool isPlaying(uint32_t haptic, int32_t id) override
    {
        SDL_Haptic* h = get(haptic);
        // Some devices cannot report whether an effect plays. For them the answer is false, so
        // false does not prove silence.
        if (!h || !(SDL_HapticQuery(h) & SDL_HAPTIC_STATUS))
            return false;
        return SDL_HapticGetEffectStatus(h, id) == 1;
    }

    void destroyEffect(uint32_t haptic, int32_t id) override
    {
        if (SDL_Haptic* h = get(haptic))
            SDL_HapticDestroyEffect(h, id);
    }

private:
    struct Device {
        // Owned by the map entry, but closed only in close; erasing an entry by itself would leave
        // the device open.
        SDL_Haptic* haptic = nullptr;
        uint32_t autoCenter = 1;
    };

    // Looks up with find, since the map's index operator would add an empty device for an unknown
    // handle.
    SDL_Haptic* get(uint32_t haptic)
    {
        auto it = m_devices.find(haptic);
        return it == m_devices.end() ? nullptr : it->second.haptic;
    }

    // Applies the gain, then maps HAPTIC_FULL to SDL's 32767: a full value at half gain gives
    // 16383, a full negative one at full gain -32767. The 64-bit type leaves room for the products
    // before the divisions, and larger values are clamped instead of wrapping.
    static Sint16 level(int64_t value, uint32_t gain)
    {
        const int64_t v = value * int64_t(gain) / HAPTIC_FULL * 32767 / HAPTIC_FULL;
        return Sint16(std::clamp<int64_t>(v, -32767, 32767));
    }
    // For SDL's unsigned fields: HAPTIC_FULL becomes 65535, and a negative value becomes 0.
    static Uint16 amount(int64_t value) { return Uint16(std::clamp<int64_t>(value * 65535 / HAPTIC_FULL, 0, 65535)); }
    // The endless length is caught first, as dividing it would make it a finite one. Parts of a
    // millisecond are dropped: 1500 gives 1, and 999 gives 0.
    static Uint32 lengthMs(uint32_t us) { return us == HAPTIC_INFINITE ? SDL_HAPTIC_INFINITY : us / 1000; }

    // Fills the member of SDL's effect union that fits the type. Everything is zeroed first, so
    // the fields not set here, such as delay and envelope, are 0. An unknown type returns false.
    static bool convert(const HapticEffect& in, SDL_HapticEffect* out)
    {
        *out = SDL_HapticEffect{};
        SDL_HapticDirection direction{};
        direction.type = SDL_HAPTIC_CARTESIAN;
        direction.dir[0] = in.direction[0];
        // With a single axis the second component is set to 0, whatever the caller left in it.
        direction.dir[1] = in.axisCount > 1 ? in.direction[1] : 0;
        switch (in.type) {
        case HAPTIC_CONSTANT:
            out->constant.type = SDL_HAPTIC_CONSTANT;
            out->constant.direction = direction;
            out->constant.length = lengthMs(in.durationUs);
            out->constant.level = level(in.magnitude, in.gain);
            return true;
        case HAPTIC_PERIODIC:
            out->periodic.type = SDL_HAPTIC_SINE;
            out->periodic.direction = direction;
            out->periodic.length = lengthMs(in.durationUs);
            // The field has 16 bits. 100000 microseconds give 100; 70 seconds would be 70000,
            // which is held at 65535 and would otherwise wrap to 4464.
            out->periodic.period = Uint16(std::min<uint32_t>(in.periodUs / 1000, 65535));
            out->periodic.magnitude = level(in.magnitude, in.gain);
            // The offset is passed with full gain, so the effect's own gain weakens the wave but
            // does not move its middle.
            out->periodic.offset = level(in.offset, HAPTIC_FULL);
            // Whole turns are taken off so the value fits 16 bits: 45000 becomes 9000.
            out->periodic.phase = Uint16(in.phase % 36000);
            return true;
        case HAPTIC_CONDITION:
            out->condition.type = SDL_HAPTIC_SPRING;
            out->condition.direction = direction;
            out->condition.length = lengthMs(in.durationUs);
            // SDL keeps these values for three axes, and each gets the same ones.
            for (int axis = 0; axis < 3; ++axis) {
                // Widened before the multiplication, since saturation times gain may not fit 32
                // bits.
                out->condition.right_sat[axis] = amount(int64_t(in.positiveSaturation) * in.gain / HAPTIC_FULL);
                out->condition.left_sat[axis] = amount(int64_t(in.negativeSaturation) * in.gain / HAPTIC_FULL);
                out->condition.right_coeff[axis] = level(in.positiveCoefficient, in.gain);
                out->condition.left_coeff[axis] = level(in.negativeCoefficient, in.gain);
                // Dead band and centre describe places on the axis and not forces, so the gain is
                // left out of both.
                out->condition.deadband[axis] = amount(in.deadBand);
                out->condition.center[axis] = level(in.offset, HAPTIC_FULL);
            }
            return true;
        default: return false;
        }
    }

    std::map<uint32_t, Device> m_devices;
    // Starts at 1 because 0 is what open returns on failure.
    uint32_t m_next = 1;
};

// The backend pointer starts out aimed at the member beside it, so a copy of this struct would
// point into the original.
struct HapticsState {
    SdlHaptics sdl;
    HapticBackend* backend = &sdl;
};

HapticsState g_haptics;

} // namespace

HapticBackend* haptics_Get() { return g_haptics.backend; }

// Null brings the SDL back end back. The object is not owned and must outlive its use here;
// handles opened on one back end mean nothing to another.
void haptics_Set(HapticBackend* backend) { g_haptics.backend = backend ? backend : &g_haptics.sdl; }

// ---- recording back end ----------------------------------------------------

void RecordingHaptics::addDevice(uint32_t deviceId, std::vector<uint32_t> types)
{
    Device d;
    d.deviceId = deviceId;
    d.types = std::move(types);
    // A device's handle is its place in this list plus one, so devices may be added at the end but
    // not removed or reordered.
    devices.push_back(d);
}

// With three devices the valid handles are 1 to 3, and only while open. The pointer leads into the
// vector and does not outlast a later addDevice.
RecordingHaptics::Device* RecordingHaptics::device(uint32_t haptic)
{
    if (haptic == 0 || haptic > devices.size() || !devices[haptic - 1].open)
        return nullptr;
    return &devices[haptic - 1];
}

std::vector<RecordingHaptics::Call> RecordingHaptics::callsOf(const std::string& op) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

void RecordingHaptics::record(const char* op, uint32_t haptic, int32_t id, uint32_t value, const HapticEffect* e)
{
    Call c;
    c.op = op;
    c.haptic = haptic;
    c.id = id;
    c.value = value;
    // Stored as a copy, so the log keeps the effect as it was at the call even if the caller
    // changes it afterwards.
    if (e)
        c.effect = *e;
    calls.push_back(c);
}

// Null also for an effect that was destroyed or belongs to another handle. The sign is tested
// before the cast, which would turn -1 into a huge index.
RecordingHaptics::Effect* RecordingHaptics::effect(uint32_t haptic, int32_t id)
{
    if (id < 0 || size_t(id) >= effects.size())
        return nullptr;
    Effect& e = effects[size_t(id)];
    return e.alive && e.haptic == haptic ? &e : nullptr;
}

uint32_t RecordingHaptics::open(uint32_t deviceId)
{
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].deviceId != deviceId)
            continue;
        devices[i].open = 1;
        record("open", uint32_t(i + 1), -1, deviceId);
        return uint32_t(i + 1);
    }
    // A failed open is logged too, with handle 0 and the device id that was asked for.
    record("open", 0, -1, deviceId);
    return 0;
}

void RecordingHaptics::close(uint32_t haptic)
{
    // Logged before the handle is checked, as in the calls below, so that calls on closed handles
    // show up as well.
    record("close", haptic);
    if (Device* d = device(haptic))
        d->open = 0;
}

std::vector<uint32_t> RecordingHaptics::effectTypes(uint32_t haptic)
{
    Device* d = device(haptic);
    return d ? d->types : std::vector<uint32_t>{};
}

bool RecordingHaptics::actuatorsOn(uint32_t haptic)
{
    Device* d = device(haptic);
    return d && d->actuators;
}

// Shared by the three setters; the member pointer says which field of the device takes the value.
// It is stored as given, without limits.
bool RecordingHaptics::setValue(const char* op, uint32_t haptic, uint32_t value, uint32_t Device::*field)
{
    record(op, haptic, -1, value);
    Device* d = device(haptic);
    if (!d)
        return false;
    d->*field = value;
    return true;
}

bool RecordingHaptics::setActuators(uint32_t haptic, uint32_t on)
{
    return setValue("actuators", haptic, on, &Device::actuators);
}

bool RecordingHaptics::autoCenter(uint32_t haptic)
{
    Device* d = device(haptic);
    return d && d->autoCenter;
}

bool RecordingHaptics::setAutoCenter(uint32_t haptic, uint32_t on)
{
    return setValue("autocenter", haptic, on, &Device::autoCenter);
}

bool RecordingHaptics::setGain(uint32_t haptic, uint32_t gain)
{
    return setValue("gain", haptic, gain, &Device::gain);
}

bool RecordingHaptics::reset(uint32_t haptic)
{
    record("reset", haptic);
    if (!device(haptic))
        return false;
    // Effects stop but stay alive, as with the SDL back end.
    for (Effect& e : effects)
        if (e.haptic == haptic)
            e.playing = false;
    return true;
}

int32_t RecordingHaptics::createEffect(uint32_t haptic, const HapticEffect& e)
{
    Device* d = device(haptic);
    // A type missing from the device's list is refused, and the attempt is logged with id -1.
    if (!d || std::find(d->types.begin(), d->types.end(), e.type) == d->types.end()) {
        record("create", haptic, -1, e.type, &e);
        return -1;
    }
    Effect made;
    made.haptic = haptic;
    made.effect = e;
    effects.push_back(made);
    // The id is the index in one list shared by all devices: the first effect on one device gets
    // 0, the next on another device gets 1.
    const int32_t id = int32_t(effects.size() - 1);
    record("create", haptic, id, e.type, &e);
    return id;
}

bool RecordingHaptics::updateEffect(uint32_t haptic, int32_t id, const HapticEffect& e)
{
    record("update", haptic, id, e.type, &e);
    Effect* made = effect(haptic, id);
    if (!made)
        return false;
    // Only the description changes; an effect that is playing goes on playing.
    made->effect = e;
    return true;
}

bool RecordingHaptics::setPlaying(const char* op, uint32_t haptic, int32_t id, bool playing)
{
    record(op, haptic, id);
    Effect* made = effect(haptic, id);
    if (!made)
        return false;
    made->playing = playing;
    return true;
}

bool RecordingHaptics::startEffect(uint32_t haptic, int32_t id) { return setPlaying("start", haptic, id, true); }

bool RecordingHaptics::stopEffect(uint32_t haptic, int32_t id) { return setPlaying("stop", haptic, id, false); }

// No time passes here: a started effect counts as playing until it is stopped, reset or destroyed,
// whatever its length.
bool RecordingHaptics::isPlaying(uint32_t haptic, int32_t id)
{
    Effect* made = effect(haptic, id);
    return made && made->playing;
}

void RecordingHaptics::destroyEffect(uint32_t haptic, int32_t id)
{
    record("destroy", haptic, id);
    if (Effect* made = effect(haptic, id)) {
        made->playing = false;
        // The entry stays in the list, marked dead; erasing it would shift the ids of the effects
        // behind it.
        made->alive = false;
    }
}

} // namespace platform
