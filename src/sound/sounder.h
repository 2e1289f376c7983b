// The sound driver: one abstract driver with thirteen operations, of which
// exactly one instance exists at a time (`pSounder`). The base class is the
// silent driver "No Sound"; the back ends derive from it. The game reaches
// the driver only through the sound manager (audio_*Platform).
//
// Also here: the list of the drivers this machine offers, and the two mixer
// lines (wave output and CD music) that the game saves, sets and restores.
#pragma once
#include "platform_media/sound.h"

#include <cstdint>

struct SoundParamRecord;

// Flags of a SoundInstance (and of an audio tree node).
enum : uint32_t {
    SOUND_FLAG_ONE_SHOT = 0x0002,
    SOUND_FLAG_POSITIONAL = 0x0010,
    SOUND_FLAG_FADE_PARAMS = 0x0040,
    SOUND_FLAG_NO_DOPPLER = 0x0080,
    SOUND_FLAG_FADING_IN = 0x0200,
    SOUND_FLAG_LOOP = 0x0800,
    SOUND_FLAG_BUFFERS = 0x1000,
    SOUND_FLAG_STARTED = 0x2000,
    SOUND_FLAG_FADING_OUT = 0x4000,
    SOUND_FLAG_VARIANTS = 0xF0000000,
};

enum : uint32_t {
    SOUND_NAME_SIZE = 20,
    SOUND_MAX_SAMPLE_ID = 1500,
};

// How the game addresses a sound; the same record is a node of an audio tree
// and a one-shot voice of the game sound layer. The driver reads only the
// flags, sample id, volume, pan and pitch, and tells buffers apart by the
// record's address.
struct SoundInstance {
    char name[SOUND_NAME_SIZE]; // one path component, tree nodes only
    uint32_t flags;             // SOUND_FLAG_*
    uint16_t sampleId;          // 1..1500 while a driver call runs; a node holds it without its id base
    uint8_t layerClass;         // car sound layers
    uint8_t layerKind;          // 1..13 for a car engine layer node, else 0
    float volume;               // 0..1
    float pan;                  // -1 left .. +1 right
    float pitch;                // playback-rate factor, 1 = the sample's own rate
    uint16_t segment;           // track segment of a speech node
    uint16_t idBase;            // category base added to the sample id
    uint32_t startMs;           // one-shot voices: when they started (game clock, ms)
    SoundParamRecord* params;   // first parameter record of a tree node, or null
    SoundInstance* next;        // next sibling
    SoundInstance* parent;      // null at the top
    SoundInstance* firstChild;
};

class SOUNDER {
public:
    SOUNDER() = default;
    virtual ~SOUNDER() = default;
    SOUNDER(const SOUNDER&) = delete;
    SOUNDER& operator=(const SOUNDER&) = delete;

    // Driver objects come from the game's allocator; new gives null when
    // it is out of memory.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // The thirteen operations; each answers 1 (or positive) for success, 0
    // for failure. The base class does nothing and answers 1.
    virtual int32_t SoundInit(void* window);
    virtual int32_t SoundExit();
    // listener: rows right, up, forward, then the position (12 floats);
    // dt in s; the engine values feed a back end's own engine loop.
    virtual int32_t Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                           const float* enginePosition);
    // Back-end records; the base class never makes any.
    virtual int32_t Load(void* record);
    virtual int32_t Duplicate(void* record, void* source);
    virtual int32_t Create(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance);
    virtual int32_t Release(SoundInstance* sound);
    // position: a live 3-float position, or null to play at the listener.
    virtual int32_t Play(SoundInstance* sound, const float* position);
    virtual int32_t Stop(SoundInstance* sound);
    virtual int32_t IsPlaying(SoundInstance* sound);
    virtual int32_t SetVolume(SoundInstance* sound, float volume);
    virtual int32_t SetPitch(SoundInstance* sound, float pitch);
    virtual int32_t SetPan(SoundInstance* sound, float pan);
};

// The current driver: null before sdr_Create and after sdr_Destroy.
extern SOUNDER* pSounder;

// Names of the drivers, as listed and stored under "SoundDevice".
extern const char SDR_NAME_EAX[];     // "Creative Labs EAX"
extern const char SDR_NAME_A3D2[];    // "Aureal 3D 2.0"
extern const char SDR_NAME_A3D1[];    // "Aureal 3D 1.2"
extern const char SDR_NAME_DS3D[];    // "Direct Sound 3D"
extern const char SDR_NAME_DS[];      // "Direct Sound"
extern const char SDR_NAME_NOSOUND[]; // "No Sound"

// List index of each driver on this machine, -1 when absent.
extern int32_t sdr_IdEAX, sdr_IdA3D2, sdr_IdA3D1, sdr_IdDS3D, sdr_IdDS, sdr_IdNoSound;

// True when the text names one of the drivers above (in any case), whether
// or not this machine lists it.
bool sdr_IsDriverName(const char* name);

// A driver's probe: 1 when its device is there.
using SdrProbeFn = uint32_t (*)();
// Replaces the probe of "Direct Sound" (null: the default output opens);
// tests use it to stand for machines without a sound device.
void sdr_SetProbe(SdrProbeFn probe);

// Fills the list (names one after the other, each NUL-ended, then an empty
// name; "No Sound" always last) and the identifiers; stores the list in *list. 1.
// Without probing (probe 0) no device is opened and the list is "No Sound"
// alone: what a player who chose silence needs.
uint32_t sdr_EnumDrivers(const char** list, uint32_t probe = 1);
// Makes the driver of the identifier current: 1, or 0 for an identifier of
// no driver (nothing changes) or when out of memory.
uint32_t sdr_Create(int32_t id);
// Deletes the current driver (SoundExit must have run). Safe without one.
void sdr_Destroy();

// Which output the back ends open in SoundInit: the machine's default, or
// in tests and tools the loopback or recording device.
void sdr_SetOutputKind(platform::SoundDeviceKind kind);
platform::SoundDeviceKind sdr_GetOutputKind();

// What the race loop and the game sound layer tell the drivers each frame.
enum : uint8_t {
    AUDIO_GAME_RUNNING = 1, // the time step reaches the driver
    AUDIO_RACE_VIEW = 2,    // listener from the camera, engine loop on
};
struct AudioFrameState {
    uint8_t gameFlags = 0;  // AUDIO_* value
    double frameTime = 0.0; // s, the last frame
    float carLevel = 1.0f;  // car sounds' output level, 0..1
};
extern AudioFrameState audio_Frame;

// Mixer component types.
enum : uint32_t {
    MIXER_LINE_WAVE = 0x1008,
    MIXER_LINE_CD = 0x1005,
};
// The percent a mixer value stands for: rounded up.
uint32_t mixer_Percent(uint32_t value, uint32_t maximum);
// Sets the line to percent (clamped to 100) and gives its previous percent;
// True, or false for a line the machine does not have.
bool mixer_SetLineVolume(uint32_t componentType, uint32_t percent, uint32_t* previous);

void sdr_SaveMixerVolumes();
void sdr_RestoreMixerVolumes();
float sdr_GetSavedWaveVolume();
float sdr_GetSavedCDVolume();
// Set the line to volume x 100 percent; the previous value x 0.01.
float sdr_SetWaveVolume(float volume);
float sdr_SetCDVolume(float volume);
