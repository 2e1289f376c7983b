// Variables over the current control layout (the spare record's): force
// feedback on or off, and the response bytes of the axis being edited. They
// keep no copy, so the settings are saved with the layout.
#pragma once
#include "widgets/data_object.h"

#include <cstdint>

struct ControlLayout;

// The analog axis (0..2) whose response the variables show and edit; the
// binding editor and the main menu set it.
extern uint32_t EditedAxis;

// The layout the menus edit: the spare record's, or null.
ControlLayout* fe_CurrentLayout();

// Bit 0 of the layout's flags; a change also marks the layout modified.
class DaForceFeedback : public DaObject {
public:
    explicit DaForceFeedback(MeSystem* owner, const char* name = nullptr);

    ME_DECLARE_CLASS();

    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    const char* GetText() override;
    float GetFloat() override;
};

enum : uint32_t {
    FE_RESPONSE_DEADZONE = 0,
    FE_RESPONSE_RANGE = 1,
    FE_RESPONSE_CURVE = 2,
    FE_RESPONSE_SCALE = 3,
};

// One response byte of the edited axis. Without a layout, or with an axis
// beyond the three, it reads 0 and ignores writes.
class DaResponseByte : public DaObject {
public:
    DaResponseByte(MeSystem* owner, const char* name, uint32_t field);

    // Keeps the low 8 bits of the whole number (clamped to 32 bits first),
    // then the field's rule between dead zone and range.
    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    const char* GetText() override;
    float GetFloat() override;

private:
    uint8_t* Byte(uint32_t field);

    uint32_t m_field;
    char m_text[4] = "0";
    uint8_t m_shown = 0;
};

class DaRcDeadzone : public DaResponseByte {
public:
    explicit DaRcDeadzone(MeSystem* owner);
    ME_DECLARE_CLASS();
};

class DaRcRange : public DaResponseByte {
public:
    explicit DaRcRange(MeSystem* owner);
    ME_DECLARE_CLASS();
};

class DaRcCurve : public DaResponseByte {
public:
    explicit DaRcCurve(MeSystem* owner);
    ME_DECLARE_CLASS();
};

class DaRcScale : public DaResponseByte {
public:
    explicit DaRcScale(MeSystem* owner);
    ME_DECLARE_CLASS();
};
