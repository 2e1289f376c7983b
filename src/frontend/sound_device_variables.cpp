#include "frontend/sound_device_variables.h"

#include "foundation/strings.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "widgets/data_string.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FeSoundDeviceHooks g_soundDeviceHooks;
// The outputs the hook listed, at the first ask (listing asks every back
// end), and those offered, made again at each ask from them and the stored
// one.
std::vector<std::string> g_soundOutputsFound;
bool g_soundOutputsListed = false;
std::vector<std::string> g_soundOutputs;
// The longest output name a row shows whole.
constexpr size_t kSoundOutputShownMax = 10;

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

// A slider's step over a list of choices, its text the step's number.
class DaSoundStep : public DaObject {
public:
    using DaObject::DaObject;
    void SetFromText(const char* text) override { SetFloat(text ? float(std::atof(text)) : 0.0f); }
    const char* GetText() override
    {
        std::snprintf(m_text, sizeof m_text, "%g", double(GetFloat()));
        return m_text;
    }

private:
    char m_text[16] = {};
};

// Each choice is a class of its own in the registry: a screen's Save writes
// a variable under its class, and the next load must be able to make one.
class DaSoundDevice : public DaSoundStep {
public:
    explicit DaSoundDevice(MeSystem* owner) : DaSoundStep(owner, "SoundDevice") {}
    ME_DECLARE_CLASS();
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
    float GetFloat() override
    {
        uint32_t count = 0;
        soundDeviceNames(&count);
        return fe_SoundDeviceStep(main_Settings.soundDevice, count);
    }
};

// Read-only: the name of what its slider's variable chose.
class DaSoundName : public DaString {
public:
    DaSoundName(MeSystem* owner, const char* name) : DaString(owner, m_text, sizeof m_text - 1, name) {}
    void SetFromText(const char*) override {}

protected:
    char m_text[64] = {};
};

class DaSoundDeviceName : public DaSoundName {
public:
    explicit DaSoundDeviceName(MeSystem* owner) : DaSoundName(owner, "SoundDeviceName") {}
    const char* GetText() override
    {
        uint32_t count = 0;
        // Listed first: listing every driver may move the choice to its
        // place in the longer list, and an argument list has no order.
        const char* names = soundDeviceNames(&count);
        const char* name = main_ChoiceGet(names, main_Settings.soundDevice);
        std::snprintf(m_text, sizeof m_text, "%s", name ? name : "");
        return m_text;
    }
};

int32_t soundOutputIndex()
{
    const std::vector<std::string>& outputs = fe_SoundOutputs();
    const auto at = std::find(outputs.begin(), outputs.end(), std::string(main_Settings.soundOutput));
    return at == outputs.end() ? 0 : int32_t(at - outputs.begin());
}

class DaSoundOutput : public DaSoundStep {
public:
    explicit DaSoundOutput(MeSystem* owner) : DaSoundStep(owner, "SoundOutput") {}
    ME_DECLARE_CLASS();
    void SetFloat(float value) override
    {
        const std::vector<std::string>& outputs = fe_SoundOutputs();
        const int32_t index = fe_SoundDeviceIndex(value, uint32_t(outputs.size()));
        if (index < 0 || index == soundOutputIndex())
            return;
        // Copied first: the list keeps a stored name only while it is stored.
        const std::string chosen = outputs[size_t(index)];
        str_CopyN(main_Settings.soundOutput, chosen.c_str(), int32_t(sizeof main_Settings.soundOutput));
        config_SetString("SoundOutput", main_Settings.soundOutput);
    }
    float GetFloat() override { return fe_SoundDeviceStep(soundOutputIndex(), uint32_t(fe_SoundOutputs().size())); }
};

class DaSoundOutputName : public DaSoundName {
public:
    explicit DaSoundOutputName(MeSystem* owner) : DaSoundName(owner, "SoundOutputName") {}
    const char* GetText() override
    {
        std::snprintf(m_text, sizeof m_text, "%s", fe_SoundOutputShown(main_Settings.soundOutput).c_str());
        return m_text;
    }
};

class DaSoundNote : public DaSoundName {
public:
    explicit DaSoundNote(MeSystem* owner) : DaSoundName(owner, "SoundNote") {}
    const char* GetText() override
    {
        const char* silence = g_soundDeviceHooks.silence ? g_soundDeviceHooks.silence() : nullptr;
        std::snprintf(m_text, sizeof m_text, "%s", silence && *silence ? FE_SOUND_NOTE_SILENT : FE_SOUND_NOTE);
        return m_text;
    }
};

} // namespace

ME_DEFINE_CLASS(DaSoundDevice)
ME_DEFINE_CLASS(DaSoundOutput)

void fe_RegisterSoundDeviceClasses()
{
    me_RegisterClass<DaSoundDevice>("DaSoundDevice", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaSoundOutput>("DaSoundOutput", "DaObject", ME_KIND_DATA);
}

void fe_SetSoundDeviceHooks(const FeSoundDeviceHooks& hooks)
{
    g_soundDeviceHooks = hooks;
    g_soundOutputsFound.clear();
    g_soundOutputsListed = false;
}

const std::vector<std::string>& fe_SoundOutputs()
{
    if (!g_soundOutputsListed) {
        g_soundOutputsListed = true;
        g_soundOutputsFound.clear();
        if (g_soundDeviceHooks.outputs)
            g_soundOutputsFound = g_soundDeviceHooks.outputs();
    }
    g_soundOutputs.assign(1, std::string());
    for (const std::string& name : g_soundOutputsFound)
        if (!name.empty() && std::find(g_soundOutputs.begin(), g_soundOutputs.end(), name) == g_soundOutputs.end())
            g_soundOutputs.push_back(name);
    // A stored output this machine does not list (a headset away) stays
    // offered until another is chosen.
    const std::string stored = main_Settings.soundOutput;
    if (std::find(g_soundOutputs.begin(), g_soundOutputs.end(), stored) == g_soundOutputs.end())
        g_soundOutputs.push_back(stored);
    return g_soundOutputs;
}

std::string fe_SoundOutputShown(const std::string& output)
{
    if (output.empty())
        return FE_SOUND_OUTPUT_DEFAULT;
    // OpenAL Soft puts its own name before every output it lists.
    static const std::string kPrefix = "OpenAL Soft on ";
    std::string shown = output.compare(0, kPrefix.size(), kPrefix) == 0 ? output.substr(kPrefix.size()) : output;
    if (shown.size() > kSoundOutputShownMax)
        shown = shown.substr(0, kSoundOutputShownMax - 2) + "..";
    return shown;
}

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
    screen->Objects().AddVariable(DaObjectRef(new DaSoundOutput(screen)));
    screen->Objects().AddVariable(DaObjectRef(new DaSoundOutputName(screen)));
    screen->Objects().AddVariable(DaObjectRef(new DaSoundNote(screen)));
}
