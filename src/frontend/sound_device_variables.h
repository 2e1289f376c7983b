// The Sound page's choice of sound device: "SoundDevice", a slider's value
// over the sound drivers this machine offers (the names start-up listed,
// "No Sound" last), and "SoundDeviceName", the chosen one's name. A choice
// is stored by name in the settings at once; the driver it names is made at
// the next start, as the device setup's choice is.
//
// Beside it, "SoundOutput", the output the driver plays on: the machine's
// default, then every output the sound service lists, stored by name
// ("SoundOutput", "" for the default) at once and opened at the next start;
// "SoundOutputName" names the chosen one.
#pragma once
#include "shell/setting_table.h"

#include <cstdint>
#include <string>
#include <vector>

class MeSystem;

// What the choice needs of the program.
struct FeSoundDeviceHooks {
    // Every driver of the machine into main_Settings' list, where start-up
    // listed "No Sound" alone (listing them opens the device). Unset: the
    // list stays as start-up left it.
    void (*listAll)() = nullptr;
    // The machine's outputs by name (the sound service's list). Unset: the
    // machine's default alone is offered.
    std::vector<std::string> (*outputs)() = nullptr;
    // Why no sound plays though a driver is chosen ("" or null when it
    // plays). Unset: the game is taken to play what was chosen.
    const char* (*silence)() = nullptr;
};
void fe_SetSoundDeviceHooks(const FeSoundDeviceHooks& hooks);

// The slider runs from 0 to this whatever the number of drivers: the list
// is spread evenly over it, the first driver at 0 and "No Sound" at the end
// (the settings table gives the Sound page's slider that range).
enum : uint32_t { FE_SOUND_DEVICE_STEPS = SETTING_SOUND_DEVICE_STEPS };

// The slider's value of the driver at index of count, and the index of a value.
float fe_SoundDeviceStep(int32_t index, uint32_t count);
int32_t fe_SoundDeviceIndex(float step, uint32_t count);

// The name the Sound page gives the machine's default output.
#define FE_SOUND_OUTPUT_DEFAULT "Default"
// The outputs offered, in the slider's order: "" (the machine's default),
// then the listed ones, then a stored one this machine no longer lists (so
// that it stays until another is chosen). Listed once, when first asked.
const std::vector<std::string>& fe_SoundOutputs();
// An output's name as the page shows it: the default's by its name above,
// a long one cut to fit the row ("..").
std::string fe_SoundOutputShown(const std::string& output);

// The classes of "SoundDevice" and "SoundOutput", into the registry (a
// screen's file names them once saved).
void fe_RegisterSoundDeviceClasses();

// The Sound page's note: when its changes count, or, while the chosen driver
// is silent for want of an output, that it is.
#define FE_SOUND_NOTE "Volumes at once, devices next start"
#define FE_SOUND_NOTE_SILENT "No sound output found: silent until there is"

// "SoundDevice", "SoundDeviceName", "SoundOutput" and "SoundOutputName"
// over main_Settings, and "SoundNote", the page's note.
void fe_AddSoundDeviceVariables(MeSystem* screen);
