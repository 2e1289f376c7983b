#include "platform_media/sound.h"

#include "platform_media/sound_detail.h"
#include "platform_media/sound_service_detail.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

using namespace sound_service_detail;

namespace sound_service_detail {

std::mutex g_outputsLock;
sound_detail::Output* g_offeredOutput = nullptr;

} // namespace sound_service_detail

namespace {

// The output chosen for the default kind; "" the machine's default.
std::string g_soundOutput;

std::atomic<uint32_t> g_contextsOpen{0};

struct DeviceCloses {
    std::mutex lock;
    std::vector<std::thread> closing;

    DeviceCloses() = default;
    DeviceCloses(const DeviceCloses&) = delete;
    DeviceCloses& operator=(const DeviceCloses&) = delete;
    ~DeviceCloses() { sound_WaitForDeviceCloses(); }
};

DeviceCloses g_deviceCloses;

// A device's mixer sleeps a period at a time (about 12 ms) and its close
// waits for it: on a thread of its own the program's close goes on
// meanwhile, and two devices' waits overlap.
void closeOutputDeviceLater(ALCdevice* device)
{
    std::lock_guard<std::mutex> hold(g_deviceCloses.lock);
    try {
        g_deviceCloses.closing.emplace_back([device] { alcCloseDevice(device); });
    } catch (const std::system_error&) {
        alcCloseDevice(device); // no thread to be had: here, then
    }
}

} // namespace

bool sound_ProbeDefault()
{
    if (g_sound.open && g_sound.kind == SoundDeviceKind::Default)
        return true;
    // An exclusive output refuses to open while its close still goes on:
    // the probe, as every open, waits for the closes first.
    sound_WaitForDeviceCloses();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    alcCloseDevice(device);
    return true;
}

std::vector<std::string> sound_OutputNames()
{
    // Every back end's outputs where OpenAL can list them all, else the
    // devices of the one it uses; each list is names ended by a NUL, the
    // whole by an empty name.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    const ALCchar* chosen = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    std::vector<std::string> names;
    for (const ALCchar* name = list; name && *name; name += std::strlen(name) + 1)
        names.emplace_back(name);
    // The machine's default first.
    if (chosen && *chosen) {
        const auto at = std::find(names.begin(), names.end(), std::string(chosen));
        if (at != names.end())
            std::rotate(names.begin(), at, at + 1);
    }
    return names;
}

void sound_SetOutput(const std::string& name) { g_soundOutput = name; }

const std::string& sound_Output() { return g_soundOutput; }

std::string sound_OutputOpened()
{
    if (!g_sound.open || g_sound.kind != SoundDeviceKind::Default || !g_sound.output)
        return std::string();
    ALCdevice* device = g_sound.output->device;
    const bool all = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* name = alcGetString(device, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

void sound_WaitForDeviceCloses()
{
    // Joined under the lock: a second waiter on another thread (the music
    // opens on any) returns only once the closes the first took are done.
    // The closing threads take no lock of ours.
    std::lock_guard<std::mutex> hold(g_deviceCloses.lock);
    for (std::thread& t : g_deviceCloses.closing)
        t.join();
    g_deviceCloses.closing.clear();
}

void* sound_OpenOutputDevice()
{
    sound_WaitForDeviceCloses();
    ALCdevice* device = g_soundOutput.empty() ? nullptr : alcOpenDevice(g_soundOutput.c_str());
    return device ? device : alcOpenDevice(nullptr);
}

namespace sound_detail {

Output* makeOutput(ALCdevice* device, const ALCint* attributes, bool loopback)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    ++g_contextsOpen;
    return new Output{device, context, loopback, 1};
}

Output* shareSoundOutput()
{
    std::lock_guard<std::mutex> hold(g_outputsLock);
    if (g_offeredOutput)
        ++g_offeredOutput->holders;
    return g_offeredOutput;
}

void releaseOutput(Output* output)
{
    if (!output)
        return;
    {
        std::lock_guard<std::mutex> hold(g_outputsLock);
        if (--output->holders > 0)
            return;
    }
    alcDestroyContext(output->context);
    --g_contextsOpen;
    if (output->loopback)
        alcCloseDevice(output->device);
    else
        closeOutputDeviceLater(output->device);
    delete output;
}

uint32_t contextsOpen() { return g_contextsOpen; }

ALCcontext* soundContext() { return g_sound.open && g_sound.output ? g_sound.output->context : nullptr; }

} // namespace sound_detail

} // namespace platform
