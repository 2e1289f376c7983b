// The 3-D back ends. Each plays through the plain back end's records and
// chains, but hands positional sounds to 3-D voices of the sound service, so
// distance attenuation, direction and the Doppler shift are the device's:
// - "Direct Sound 3D": positional samples on 3-D voices; the listener is
//   told no velocity of its own, each source its velocity relative to it;
//   positional voices duck under the engine loop.
// - "Creative Labs EAX": every sample on a 3-D voice (a sound without a place
//   sits one unit ahead, shifted sideways by its pan), a reverb that every
//   voice feeds in place of the engine loop, its volume following the engine
//   level.
// - "Aureal 3D 1.2": as "Direct Sound 3D" on a head-filtered device; the
//   listener carries its real velocity, a pan scales a placed sound's
//   sideways offset.
// - "Aureal 3D 2.0": every sample on a 3-D voice with linear gains, copies
//   after the first silent past their maximum distance, the game's z negated
//   by the back end itself.
// Settings of a frame are deferred and committed together at its end.
#pragma once
#include "sound/sounder_ds.h"

// Probes: true when the machine offers the back end.
bool sdr_ProbeDS3D();
bool sdr_ProbeEAX();
uint32_t sdr_ProbeA12();
uint32_t sdr_ProbeA20();

// What sets the back ends apart.
struct Ds3dFlavour {
    const char* name;         // for the messages of Update
    uint32_t rate;            // Hz of the output
    bool hrtf;                // head-related filtering on
    bool reverb;              // reverb in place of the engine loop
    bool everyVoice3D;        // non-positional sounds too
    bool listenerVelocity;    // the listener carries its velocity
    bool panScalesPlaced;     // a pan scales a placed sound's sideways offset
    bool keepPrevious;        // Play leaves the previous position
    bool linearGain;          // no duck, no clamp of the rate
    bool mirrorInBackEnd;     // the back end negates z itself
    float minimumMaxDistance; // units
};

class SOUNDER_DS3D : public SOUNDER_DS {
public:
    SOUNDER_DS3D();
    int32_t SoundInit(void* window) override;
    int32_t Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                   const float* enginePosition) override;
    int32_t Load(void* record) override;
    int32_t Create(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance) override;
    int32_t Play(SoundInstance* sound, const float* position) override;
    const Ds3dFlavour& flavour() const { return *m_flavour; }

protected:
    explicit SOUNDER_DS3D(const Ds3dFlavour* flavour) : m_flavour(flavour) {}

private:
    bool setUp3D(DsSampleRecord* r, float minDistance, float maxDistance, uint32_t mode);
    const Ds3dFlavour* m_flavour;
};

class SOUNDER_EAX : public SOUNDER_DS3D {
public:
    SOUNDER_EAX();
    int32_t SoundInit(void* window) override;
    int32_t Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                   const float* enginePosition) override;
};

class SOUNDER_A12 : public SOUNDER_DS3D {
public:
    SOUNDER_A12();
    int32_t SoundInit(void* window) override;
};

class SOUNDER_A20 : public SOUNDER_DS3D {
public:
    SOUNDER_A20();
    int32_t SoundInit(void* window) override;
};

// EAX: the level last sent as reverb volume (x 0.35); kept across drivers.
float eax_LastLevel();

// A3D detection. The head-related filtering of the device stands for the
// A3D driver: 1 when a device opened with it asked for has it on, 2 when the
// device knows the filtering but has none for its rate, else the plain
// device's result (0 opened, -1 not).
int32_t a3d_CreateDirectSound(uint32_t rate);
// No system folder holds a driver file here: -1 (which passes).
int32_t a3d_CheckDriverFile();
// The decision for the company and product names of a driver file's version
// resource (null: the file has none): 1 the chip maker's company or the
// emulation product, 0 another name, -1 neither name given.
int32_t a3d_CheckVersionInfo(const char* companyName, const char* productName);
// The end of the message for a driver that is not current.
extern const char A3D_UPGRADE_ADDRESS[];
