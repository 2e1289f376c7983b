#include "frontend/sound_device_variables.h"

#include "shell/config.h"
#include "shell/config_values.h"
#include "widgets/data_string.h"
#include "widgets/system.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FeSoundDeviceHooks g_soundDeviceHooks;

// The names of the drivers, every one of them listed first.
const char* soundDeviceNames(uint32_t* count)
{
    if (g_soundDeviceHooks.listAll)
        g_soundDeviceHooks.listAll();
    const char* names = main_Settings.soundDeviceNames;
    *count = 0;
    for (const char* name = names; name && *name; name += std::strlen(name) + 1)
        ++*count;
    return names;
}

class DaSoundDevice : public DaObject {
public:
    explicit DaSoundDevice(MeSystem* owner) : DaObject(owner, "SoundDevice") {}
    void SetFloat(float value) override
    {
        uint32_t count = 0;
        const char* names = soundDeviceNames(&count);
        const int32_t index = fe_SoundDeviceIndex(value, count);
        if (index < 0 || index == main_Settings.soundDevice)
            return;
        main_Settings.soundDevice = index;
        config_SetChoice("SoundDevice", names, index);
    }
    void SetFromText(const char* text) override { SetFloat(text ? float(std::atof(text)) : 0.0f); }
    float GetFloat() override
    {
        uint32_t count = 0;
        soundDeviceNames(&count);
        return fe_SoundDeviceStep(main_Settings.soundDevice, count);
    }
    const char* GetText() override
    {
        std::snprintf(m_text, sizeof m_text, "%g", double(GetFloat()));
        return m_text;
    }

private:
    char m_text[16] = {};
};

// Read-only: the name is chosen through "SoundDevice".
class DaSoundDeviceName : public DaString {
public:
    explicit DaSoundDeviceName(MeSystem* owner) : DaString(owner, m_text, sizeof m_text - 1, "SoundDeviceName") {}
    const char* GetText() override
    {
        uint32_t count = 0;
        const char* name = main_ChoiceGet(soundDeviceNames(&count), main_Settings.soundDevice);
        std::snprintf(m_text, sizeof m_text, "%s", name ? name : "");
        return m_text;
    }
    void SetFromText(const char*) override {}

private:
    char m_text[64] = {};
};

} // namespace

void fe_SetSoundDeviceHooks(const FeSoundDeviceHooks& hooks) { g_soundDeviceHooks = hooks; }

float fe_SoundDeviceStep(int32_t index, uint32_t count)
{
    if (index < 0 || count < 2)
        return 0.0f;
    if (uint32_t(index) >= count)
        index = int32_t(count - 1);
    return float(index) * float(FE_SOUND_DEVICE_STEPS) / float(count - 1);
}

int32_t fe_SoundDeviceIndex(float step, uint32_t count)
{
    if (count == 0 || std::isnan(step))
        return -1;
    const float clamped = step < 0.0f                           ? 0.0f
                          : step > float(FE_SOUND_DEVICE_STEPS) ? float(FE_SOUND_DEVICE_STEPS)
                                                                : step;
    return int32_t(std::lround(clamped * float(count - 1) / float(FE_SOUND_DEVICE_STEPS)));
}

void fe_AddSoundDeviceVariables(MeSystem* screen)
{
    if (!screen)
        return;
    screen->Objects().AddVariable(DaObjectRef(new DaSoundDevice(screen)));
    screen->Objects().AddVariable(DaObjectRef(new DaSoundDeviceName(screen)));
}
