// Inside the platform layer only: the machine's output as the sound service
// and the music player share it. OpenAL Soft gives every context its own
// voices (megabytes of them) and every device its own mixer thread, so while
// the sound service is open on the machine's output the music plays on the
// sound's device and context; whichever of the two lets go of them last
// destroys the context and closes the device.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>

namespace platform::sound_detail {

// A device and the one context made on it, with its holders' count.
struct Output {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false; // closed at once: it has no mixer thread to wait for
    uint32_t holders = 1;
};

// Takes the device and makes a context on it, held once; null, with the
// device closed, when the context cannot be made.
Output* makeOutput(ALCdevice* device, const ALCint* attributes, bool loopback);
// A further hold on the sound service's output while it is open on the
// machine's output (the default kind) without head-related filtering; null
// otherwise. Any thread.
Output* shareSoundOutput();
// Lets go of a hold; the last destroys the context and closes the device (a
// machine's output on a thread of its own, sound_WaitForDeviceCloses).
// The context must not be current on the calling thread. Any thread.
void releaseOutput(Output* output);

// For tests: the contexts the two hold between them, the one each plays on
// (null when closed), the sources of a voice that plays (their count, 0 when
// it has none) and the music's source.
uint32_t contextsOpen();
ALCcontext* soundContext();
ALCcontext* musicContext();
uint32_t voiceSources(uint32_t voice, ALuint sources[2]);
ALuint musicSource();
// The CD line's level changed: the music's feeder, asleep while nothing
// plays, puts it on the music's source.
void musicLineChanged();

} // namespace platform::sound_detail
