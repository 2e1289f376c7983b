// The Sound page's choice of sound device: "SoundDevice", a slider's value
// over the sound drivers this machine offers (the names start-up listed,
// "No Sound" last), and "SoundDeviceName", the chosen one's name. A choice
// is stored by name in the settings at once; the driver it names is made at
// the next start, as the device setup's choice is.
#pragma once
#include <cstdint>

class MeSystem;

// What the choice needs of the program.
struct FeSoundDeviceHooks {
    // Every driver of the machine into main_Settings' list, where start-up
    // listed "No Sound" alone (listing them opens the device). Unset: the
    // list stays as start-up left it.
    void (*listAll)() = nullptr;
};
void fe_SetSoundDeviceHooks(const FeSoundDeviceHooks& hooks);

// The slider runs from 0 to this whatever the number of drivers: the list
// is spread evenly over it, the first driver at 0 and "No Sound" at the end.
enum : uint32_t { FE_SOUND_DEVICE_STEPS = 5 };

// The slider's value of the driver at index of count, and the index of a value.
float fe_SoundDeviceStep(int32_t index, uint32_t count);
int32_t fe_SoundDeviceIndex(float step, uint32_t count);

// "SoundDevice" and "SoundDeviceName" over main_Settings.
void fe_AddSoundDeviceVariables(MeSystem* screen);
