// The sound service: one output device with PCM buffers and the 2-D voices
// that play them, in the units of the secondary-buffer model the game's sound
// drivers were designed for (volume in hundredths of a decibel, left/right
// pan that attenuates one side and leaves the other full, frequency in Hz).
//
// Three kinds of device:
// - the default output of the machine (OpenAL Soft; headless runs use its
//   null back end through ALSOFT_DRIVERS=null); under a fixed frame time
//   (platform/clock.h) a one-shot on it ends when its buffer's length has
//   passed on the frames at its frequency, whatever the device played,
// - a loopback device that renders the mix into memory as float stereo at
//   the output rate, for tests and tools that measure what was played,
// - a recording device that plays nothing and keeps a log of the calls (a
//   voice on it plays until it is stopped).
//
// A buffer is PCM data (8-bit unsigned or 16-bit signed, mono or stereo)
// that any number of voices share; it is freed when it has been released and
// its last voice is deleted. A voice starts from the beginning of its buffer.
//
// The two mixer lines of the machine are in-process levels on a 0..65535
// scale: the wave line scales every voice, the CD line is read by the music
// player (which may play on this device too). The system mixer is never
// touched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class SoundDeviceKind { Default, Loopback, Recording };

enum : int32_t {
    SOUND_VOLUME_MIN = -10000, // silence
    SOUND_VOLUME_MAX = 0,
    SOUND_PAN_LEFT = -10000, // right side silent
    SOUND_PAN_RIGHT = 10000, // left side silent
};

enum : uint32_t {
    SOUND_FREQUENCY_MIN = 100,
    SOUND_FREQUENCY_MAX = 100000,
    SOUND_LINE_MAX = 65535,
    // Status bits of a voice.
    SOUND_STATUS_PLAYING = 0x1,
    SOUND_STATUS_LOOPING = 0x4,
};

enum class SoundLine { Wave, Cd };

struct SoundPcmFormat {
    uint16_t channels = 1;      // 1 or 2
    uint16_t bits = 16;         // 8 (unsigned) or 16 (signed)
    uint32_t samplesPerSec = 0; // Hz
};

// What a voice was last told; tests and tools read it.
struct SoundVoiceState {
    uint32_t buffer = 0;
    int32_t volume = 0;     // 1/100 dB
    int32_t pan = 0;        // -10000..10000
    uint32_t frequency = 0; // Hz
    bool playing = false;
    bool looping = false;
};

// True when the machine's default output device can be opened.
bool sound_ProbeDefault();

// ---- outputs -------------------------------------------------------------
// The outputs the machine offers, by the names OpenAL gives them (every
// output of every back end where it can list them all, else its devices),
// the machine's default first; headless, the null back end's. Empty when
// OpenAL lists none.
std::vector<std::string> sound_OutputNames();
// The output the default kind of device (and the music player) opens from
// now on: a name of that list, or "" for the machine's default. A name that
// cannot be opened when the device opens leaves the machine's default in its
// place (sound_OutputOpened says which).
void sound_SetOutput(const std::string& name);
const std::string& sound_Output();
// The name of the output the open default device plays on ("" when none is
// open or it is another kind).
std::string sound_OutputOpened();
// The default kind's device (an ALCdevice): the output chosen, else the
// machine's default.
// Null when neither opens.
void* sound_OpenOutputDevice();
// The devices of the machine's output close on threads of their own: a
// device's mixer sleeps a period at a time (about 12 ms) and its close waits
// for it, so the program's close goes on meanwhile and two devices' waits
// overlap. The opens wait for the closes still going on, and so does the
// program's end; this waits for them now.
void sound_WaitForDeviceCloses();

// What a device is opened with besides its rate.
struct SoundOpenOptions {
    bool hrtf = false;   // head-related filtering, where the device has it for its rate
    bool reverb = false; // one reverb that every 3-D voice feeds
};

// Head-related filtering of the open device.
enum class SoundHrtf {
    None,        // the device has no such filtering at all
    Unsupported, // it has, but not at the device's rate
    Enabled,
    Disabled, // available, not asked for or turned off by the user
};

// Opens the device with the output rate (Hz); true, or false when it cannot be
// opened or a device is open already.
bool sound_Open(SoundDeviceKind kind, uint32_t outputRate);
// The same with options; a reverb that cannot be made fails the open.
bool sound_OpenWith(SoundDeviceKind kind, uint32_t outputRate, const SoundOpenOptions& options);
SoundHrtf sound_HrtfState();
// Whether the open device can send voices to an effect slot holding a reverb.
bool sound_ReverbAvailable();
// Deletes every voice and buffer and closes the device. Safe when closed.
void sound_Close();
bool sound_IsOpen();
SoundDeviceKind sound_Kind();
uint32_t sound_OutputRate();

// A buffer holding a copy of the PCM bytes; 0 when the format is not one of
// the above, the size is not whole frames or no device is open.
uint32_t sound_CreateBuffer(const void* pcm, uint32_t bytes, const SoundPcmFormat& format);
// The caller gives up its handle; voices keep the data until they are deleted.
void sound_ReleaseBuffer(uint32_t buffer);
uint32_t sound_BufferCount(); // buffers still holding data

// A stopped voice on the buffer at full volume, centred, at the buffer's
// own rate; 0 on failure.
uint32_t sound_CreateVoice(uint32_t buffer);
// A further voice on the same buffer (with the format of the original).
uint32_t sound_DuplicateVoice(uint32_t voice);
void sound_DeleteVoice(uint32_t voice);
uint32_t sound_VoiceCount();

// ---- 3-D voices ----------------------------------------------------------
// A positional voice plays one channel (the left of a stereo buffer) from a
// place in the world; its volume and frequency work as for any voice, its pan
// is not used. The device attenuates it by the inverse-distance model,
// clamped: full within the minimum distance, minimum / distance beyond it and
// no further past the maximum distance; it shifts its pitch by the Doppler
// effect of the relative velocity (speed of sound 343.3 units/s).
//
// Coordinates are the game's (left-handed: x right, y up, z ahead); the
// service hands them on with z negated, unless the mapping is turned off.
uint32_t sound_CreateVoice3D(uint32_t buffer);
bool sound_IsVoice3D(uint32_t voice);
// Turns a voice into a positional one or back; it stops.
bool sound_SetVoice3D(uint32_t voice, bool positional);
bool sound_SetPosition3D(uint32_t voice, const float position[3]);
bool sound_SetVelocity3D(uint32_t voice, const float velocity[3]); // units/s
// Distances in units; mode 0 as above, mode 1 also silent past the maximum.
bool sound_SetDistances3D(uint32_t voice, float minimum, float maximum, uint32_t mode);
bool sound_SetListener(const float position[3], const float velocity[3], const float forward[3], const float up[3]);
// true (at open): z is negated on the way to the device.
void sound_SetMirrorZ(bool mirror);
// Settings made between these take effect together at the commit.
void sound_DeferUpdates();
bool sound_CommitUpdates();
// What the device was given, in its own coordinates (loopback device).
bool sound_GetDeviceListener(float position[3], float forward[3], float up[3]);
// The reverb, when the device was opened with one: volume 0..1 (the gain of
// its slot), decay time in s, damping 0..1 (how much faster the highs die).
bool sound_SetReverb(float volume, float decaySeconds, float damping);

// Each true, or false for an unknown voice; values out of range are clamped.
bool sound_SetVolume(uint32_t voice, int32_t volume);
bool sound_SetPan(uint32_t voice, int32_t pan);
bool sound_SetFrequency(uint32_t voice, uint32_t frequency);
// Starts from the beginning, or only changes the looping of a voice that
// plays. False for an unknown voice or when the device has no room for it.
bool sound_Play(uint32_t voice, uint32_t loop);
bool sound_Stop(uint32_t voice);
// SOUND_STATUS_* bits in *status; 0 for an unknown voice.
bool sound_GetStatus(uint32_t voice, uint32_t* status);
bool sound_GetState(uint32_t voice, SoundVoiceState* state);

// The linear gain of a volume in hundredths of a decibel: 10^(v/2000), and
// exactly 0 at the minimum.
float sound_VolumeGain(int32_t volume);

// Mixer lines, 0..65535 (full at start); the previous value is returned.
uint32_t sound_SetLineLevel(SoundLine line, uint32_t level);
uint32_t sound_GetLineLevel(SoundLine line);

// Loopback device: mixes the next frames into out (interleaved left, right).
// 0 on any other device.
bool sound_Render(float* out, uint32_t frames);

// Recording device: the calls made since it was opened, one text each, such
// as "play 3 loop" or "volume 3 -1000".
const std::vector<std::string>& sound_Calls();
void sound_ClearCalls();

} // namespace platform
