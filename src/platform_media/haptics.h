// Force feedback: effects played on a wheel or joystick, opened from the
// input device that a control lies on. Effects are described the way the
// game thinks of them (magnitudes, gains and coefficients 0..10000,
// cartesian directions, durations in microseconds); the SDL back end turns
// them into SDL haptic effects. A recording back end stands in for a device
// in tests (and on machines without force feedback).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t {
    // Effect types, the numbers the game's effect slots ask for.
    HAPTIC_CONSTANT = 1,
    HAPTIC_PERIODIC = 3,
    HAPTIC_CONDITION = 4,

    HAPTIC_INFINITE = 0xFFFFFFFFu, // duration
    HAPTIC_FULL = 10000,           // full magnitude, gain, coefficient, saturation
};

struct HapticEffect {
    uint32_t type = 0;
    uint32_t durationUs = HAPTIC_INFINITE;
    uint32_t gain = HAPTIC_FULL;
    uint32_t axisCount = 1;
    int32_t direction[2] = {};       // cartesian x, y
    int32_t magnitude = 0;           // constant and periodic, -10000..10000
    int32_t offset = 0;              // periodic and condition
    uint32_t phase = 0;              // periodic, hundredths of a degree
    uint32_t periodUs = 0;           // periodic
    int32_t positiveCoefficient = 0; // condition, -10000..10000
    int32_t negativeCoefficient = 0;
    uint32_t positiveSaturation = 0; // condition, 0..10000
    uint32_t negativeSaturation = 0;
    int32_t deadBand = 0; // condition, 0..10000
};

// Each bool answers true for done, or yes to a question (actuators on,
// auto-centre on, an effect playing).
class HapticBackend {
public:
    virtual ~HapticBackend() = default;
    // A haptic handle for an input device (its id in the input service); 0
    // when the device plays no effects.
    virtual uint32_t open(uint32_t deviceId) = 0;
    virtual void close(uint32_t haptic) = 0;
    // The effect types the device plays, in the order it lists them.
    virtual std::vector<uint32_t> effectTypes(uint32_t haptic) = 0;
    virtual bool actuatorsOn(uint32_t haptic) = 0;
    virtual bool setActuators(uint32_t haptic, uint32_t on) = 0;
    virtual bool autoCenter(uint32_t haptic) = 0;
    virtual bool setAutoCenter(uint32_t haptic, uint32_t on) = 0;
    virtual bool setGain(uint32_t haptic, uint32_t gain) = 0;
    // Stops every effect of the device.
    virtual bool reset(uint32_t haptic) = 0;
    // The new effect's id, -1 on failure. It does not play until started.
    virtual int32_t createEffect(uint32_t haptic, const HapticEffect& effect) = 0;
    virtual bool updateEffect(uint32_t haptic, int32_t id, const HapticEffect& effect) = 0;
    virtual bool startEffect(uint32_t haptic, int32_t id) = 0;
    virtual bool stopEffect(uint32_t haptic, int32_t id) = 0;
    virtual bool isPlaying(uint32_t haptic, int32_t id) = 0;
    virtual void destroyEffect(uint32_t haptic, int32_t id) = 0;
};

// The back end in use: SDL's haptic devices unless another one is set.
HapticBackend* haptics_Get();
// null goes back to SDL.
void haptics_Set(HapticBackend* backend);

// Plays nothing and remembers everything: the devices given to it play the
// listed effect types.
class RecordingHaptics : public HapticBackend {
public:
    struct Call {
        std::string op; // "open", "create", "update", "start", "stop", "destroy", "reset", "gain", ...
        uint32_t haptic = 0;
        int32_t id = -1;
        uint32_t value = 0;
        HapticEffect effect;
    };
    struct Effect {
        uint32_t haptic = 0;
        HapticEffect effect;
        bool playing = false;
        bool alive = true;
    };
    struct Device {
        uint32_t deviceId = 0;
        std::vector<uint32_t> types;
        uint32_t actuators = 0;
        uint32_t autoCenter = 1;
        uint32_t gain = 0;
        uint32_t open = 0;
    };

    void addDevice(uint32_t deviceId, std::vector<uint32_t> types);
    Device* device(uint32_t haptic);
    // Calls of one kind, in order.
    std::vector<Call> callsOf(const std::string& op) const;

    std::vector<Call> calls;
    std::vector<Effect> effects; // by id
    std::vector<Device> devices; // haptic handle = index + 1

    uint32_t open(uint32_t deviceId) override;
    void close(uint32_t haptic) override;
    std::vector<uint32_t> effectTypes(uint32_t haptic) override;
    bool actuatorsOn(uint32_t haptic) override;
    bool setActuators(uint32_t haptic, uint32_t on) override;
    bool autoCenter(uint32_t haptic) override;
    bool setAutoCenter(uint32_t haptic, uint32_t on) override;
    bool setGain(uint32_t haptic, uint32_t gain) override;
    bool reset(uint32_t haptic) override;
    int32_t createEffect(uint32_t haptic, const HapticEffect& effect) override;
    bool updateEffect(uint32_t haptic, int32_t id, const HapticEffect& effect) override;
    bool startEffect(uint32_t haptic, int32_t id) override;
    bool stopEffect(uint32_t haptic, int32_t id) override;
    bool isPlaying(uint32_t haptic, int32_t id) override;
    void destroyEffect(uint32_t haptic, int32_t id) override;

private:
    void record(const char* op, uint32_t haptic, int32_t id = -1, uint32_t value = 0, const HapticEffect* e = nullptr);
    Effect* effect(uint32_t haptic, int32_t id);
    bool setValue(const char* op, uint32_t haptic, uint32_t value, uint32_t Device::*field);
    bool setPlaying(const char* op, uint32_t haptic, int32_t id, bool playing);
};

} // namespace platform
