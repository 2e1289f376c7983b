// A control table built by hand: one keyboard with the given keys, one mouse
// with one button, and one wheel (two axes, four buttons) that may have force
// feedback. Tests set raw values and "read" them all, as a device poll would.
#pragma once
#include "shell/control_table.h"
#include "shell_media/input_devices.h"

#include <cstring>
#include <map>
#include <vector>

// The table points into this object's own arrays and lists, which is why it can't be copied. The
// constructor makes it the current table and the destructor takes it away, so only one may live at
// a time.
class TestTable {
public:
    // The low nine bits of a handle are its place in the device's map, so they must differ within
    // one device.
    static constexpr uint32_t WHEEL_X = 0x20000000;
    static constexpr uint32_t WHEEL_Y = 0x20000001;
    static constexpr uint32_t WHEEL_BUTTON0 = 0x20000080;
    static constexpr uint32_t MOUSE_BUTTON0 = 0x10000080;
    static constexpr uint32_t MOUSE_BUTTON1 = 0x10000081;
    static constexpr uint32_t WHEEL_PLATFORM_ID = 7;

    explicit TestTable(std::vector<uint32_t> keys, bool wheelForceFeedback = false, bool secondMouseButton = false)
    {
        for (InputDevice& d : m_devices) {
            d = InputDevice{};
            // An unused place must not stay 0, which would name the device's first control.
            for (uint16_t& m : d.map)
                m = INPUT_NO_CONTROL;
        }
        m_keys.reserve(keys.size());
        for (uint32_t key : keys)
            m_keys.push_back(control(key, CONTROL_PUSH_BUTTON, "Key", key));
        // fill keeps a pointer to the list's data, so a list has to be complete by then: a later
        // push_back could move the controls.
        fill(m_devices[0], u"Keyboard", m_keys, 0, uint32_t(m_keys.size()));
        m_mouse.push_back(control(MOUSE_BUTTON0, CONTROL_PUSH_BUTTON, "Button", 0));
        if (secondMouseButton)
            m_mouse.push_back(control(MOUSE_BUTTON1, CONTROL_PUSH_BUTTON, "Button", 1));
        fill(m_devices[1], u"Mouse", m_mouse, 0, uint32_t(m_mouse.size()));
        const uint8_t ff = wheelForceFeedback ? CONTROL_FORCE_FEEDBACK : 0;
        for (uint32_t axis : {WHEEL_X, WHEEL_Y}) {
            // Each axis gives two controls, the whole axis and its negative half, whose handle is
            // higher by INPUT_NEGATIVE_HALF.
            m_wheel.push_back(control(axis, CONTROL_ABSOLUTE_AXIS, "Axis", axis & 0xFF, ff));
            m_wheel.push_back(control(axis + INPUT_NEGATIVE_HALF, CONTROL_ABSOLUTE_AXIS, "Axis-", axis & 0xFF,
                                      uint8_t(ff | CONTROL_NEGATIVE_HALF)));
        }
        for (uint32_t b = 0; b < 4; ++b)
            m_wheel.push_back(control(WHEEL_BUTTON0 + b, CONTROL_PUSH_BUTTON, "Button", b, ff));
        // Two axes with two controls each make 4 axis entries at indices 0 to 3; the 4 buttons
        // follow at 4 to 7.
        fill(m_devices[2], u"Wheel", m_wheel, 4, 4);
        m_devices[2].flags = wheelForceFeedback ? uint32_t(DEVICE_FORCE_FEEDBACK) : 0u;
        m_devices[2].platformId = WHEEL_PLATFORM_ID;
        m_table.keyboardCount = 1;
        m_table.mouseCount = 1;
        m_table.joystickCount = 1;
        m_table.devices = m_devices;
        hdl_SetTable(&m_table);
    }
    // Takes the table away before the members it points to are destroyed.
    ~TestTable() { hdl_SetTable(nullptr); }
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    // The raw value the next read gives a control (keys: 0x40000000 down).
    void set(uint32_t handle, uint32_t raw) { m_next[handle] = raw; }
    void press(uint32_t handle) { set(handle, uint32_t(INPUT_FULL)); }
    void release(uint32_t handle) { set(handle, 0); }
    // One poll: every control takes its pending value.
    void read()
    {
        for (auto* list : {&m_keys, &m_mouse, &m_wheel})
            for (InputControl& c : *list) {
                auto it = m_next.find(c.handle);
                // A control that was never set reads 0. Values stay pending after a read, so a
                // pressed key is down in every poll until it is released.
                const uint32_t raw = it == m_next.end() ? 0 : it->second;
                di_ControlUpdate(&c, raw, float(raw & ~1u), nullptr);
            }
    }
    InputDevice& device(uint32_t n) { return m_devices[n]; }

private:
    static InputControl control(uint32_t handle, uint8_t kind, const char* prefix, uint32_t n, uint8_t flags = 0)
    {
        InputControl c{};
        c.handle = handle;
        c.kind = kind;
        c.flags = flags;
        char name[32];
        std::snprintf(name, sizeof name, "%s %u", prefix, n);
        // Stops one short of the array's size; the zeroed struct supplies the terminator.
        for (uint32_t i = 0; name[i] && i < INPUT_NAME_CHARS - 1; ++i)
            c.name[i] = char16_t(name[i]);
        return c;
    }
    static void fill(InputDevice& d, const char16_t* name, std::vector<InputControl>& controls, uint32_t axes,
                     uint32_t buttons)
    {
        for (uint32_t i = 0; name[i] && i < INPUT_NAME_CHARS - 1; ++i)
            d.name[i] = name[i];
        d.axisCount = axes;
        d.buttonCount = buttons;
        d.controls = controls.data();
        // For example WHEEL_BUTTON0, 0x20000080, has the low bits 128, so map[128] becomes 4, its
        // index after the axis entries.
        for (uint32_t i = 0; i < controls.size(); ++i)
            d.map[controls[i].handle & 511] = uint16_t(i);
    }

    ControlTable m_table{};
    InputDevice m_devices[3];
    std::vector<InputControl> m_keys, m_mouse, m_wheel;
    std::map<uint32_t, uint32_t> m_next;
};
