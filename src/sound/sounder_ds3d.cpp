/*
 * Runs several drivers from one body of code, with a table of switches per driver deciding how
 * they differ. It works on the same chains and records as the plain back end, but gives voices a
 * position, a velocity and distance limits instead of computing pan and attenuation itself. Create
 * makes and configures the voices, Play marks a record, and Update moves the listener and sources,
 * starts what is marked and commits the frame as a whole. The probes open the output briefly to
 * see what it offers and close it again, so they fail while a device is open.
 */
#include "sound/sounder_ds3d.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"
#include "sound/sounder_ds3d_detail.h"
#include "sound/sounder_ds_detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace platform;

const char A3D_UPGRADE_ADDRESS[] = "http://www.example.com/a3d";

namespace {

enum : uint32_t {
    HEAD_RATE = 44100, // Hz: the head-filtered output's rate
};

constexpr float kEaxReverbScale = 0.35f;
constexpr float kEaxDecaySeconds = 1.0f;
constexpr float kEaxDamping = 0.5f;
constexpr float kFarAway = 1e9f; // units: a sound without a place never fades

// The initialisers go by position, so they must follow the field order of Ds3dFlavour. Code below
// asks for a switch rather than for the class, apart from the few methods the derived classes
// replace.
const Ds3dFlavour kDs3d = {"SOUNDER_DS3D", 44100, false, false, false, false, false, false, false, false, 1.0f};
const Ds3dFlavour kEax = {"SOUNDER_EAX", 22050, false, true, true, true, true, true, false, false, 1.0f};
const Ds3dFlavour kA12 = {"SOUNDER_A12", HEAD_RATE, true, false, false, true, true, true, false, false, 1.0f};
const Ds3dFlavour kA20 = {"SOUNDER_A20", HEAD_RATE, true, false, true, false, false, true, true, true, 1.1f};

float g_eaxLevel = 0;            // the engine level last sent as reverb volume
uint32_t g_headRate = HEAD_RATE; // Hz the A3D back ends open at

// Exact zero is the mark for a previous position that isn't known yet.
bool zero3(const float* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// Hundredths of a decibel of a linear gain, as exact as the unit allows.
int32_t volumeOfLinear(float gain)
{
    if (!(gain > 0))
        return SOUND_VOLUME_MIN;
    // A true decibel scale, unlike ds_VolumeFromGain: half gain gives -602 here and -1000 there.
    // Rounding is to the nearest unit instead of toward zero.
    return int32_t(std::lround(std::clamp(2000.0f * std::log10(std::min(gain, 1.0f)), -10000.0f, 0.0f)));
}

// Whether the machine's output opens with the options (tests and tools
// choose another output, which always has the 3-D voices).
bool opensWith(const SoundOpenOptions& options, uint32_t rate, SoundHrtf* hrtf, bool* reverb)
{
    // A trial on an open output would end with sound_Close and cut off the driver in use.
    if (sound_IsOpen())
        return false;
    if (!sound_OpenWith(sdr_GetOutputKind(), rate, options))
        return false;
    // Both answers describe the open device, so they are read before it closes.
    if (hrtf)
        *hrtf = sound_HrtfState();
    if (reverb)
        *reverb = sound_ReverbAvailable() != 0;
    sound_Close();
    return true;
}

} // namespace

float eax_LastLevel() { return g_eaxLevel; }

// A rate of 0 goes back to 44100.
void a3d_SetDeviceRate(uint32_t rate) { g_headRate = rate ? rate : uint32_t(HEAD_RATE); }

bool sdr_ProbeDS3D()
{
    if (sdr_GetOutputKind() != SoundDeviceKind::Default)
        return true;
    return sound_ProbeDefault();
}

bool sdr_ProbeEAX()
{
    SoundOpenOptions options;
    options.reverb = true;
    bool reverb = false;
    // Opening alone isn't enough, the reverb has to be there too. The order counts: opensWith
    // fills in reverb before it is tested.
    return opensWith(options, kEax.rate, nullptr, &reverb) && reverb;
}

// Any file check other than 0 passes, and a3d_CheckDriverFile answers -1, so the outcome rests on
// the trial opening.
uint32_t sdr_ProbeA12() { return a3d_CreateDirectSound(g_headRate) == 1 && a3d_CheckDriverFile() != 0 ? 1 : 0; }

uint32_t sdr_ProbeA20() { return sdr_ProbeA12(); }

// Answers 1 when head filtering is enabled, 2 when it is unsupported, 0 for another state and -1
// when the output didn't open or already was open. The output is closed again on return, so
// callers still have to open it.
int32_t a3d_CreateDirectSound(uint32_t rate)
{
    SoundOpenOptions options;
    options.hrtf = true;
    SoundHrtf hrtf = SoundHrtf::None;
    if (!opensWith(options, rate, &hrtf, nullptr))
        return -1;
    if (hrtf == SoundHrtf::Enabled)
        return 1;
    return hrtf == SoundHrtf::Unsupported ? 2 : 0;
}

int32_t a3d_CheckDriverFile() { return -1; }

// Answers 1 for a recognised name, 0 when some other name is given and -1 when neither is. A null
// counts as no name, and case is ignored.
int32_t a3d_CheckVersionInfo(const char* companyName, const char* productName)
{
    const char* company = companyName ? companyName : "";
    const char* product = productName ? productName : "";
    if (str_EqualNoCase(company, "Aureal Semiconductor") || str_EqualNoCase(company, "Aureal Semiconductor Inc."))
        return 1;
    if (str_EqualNoCase(product, "SM Emulation"))
        return 1;
    if (product[0] || company[0])
        return 0;
    return -1;
}

SOUNDER_DS3D::SOUNDER_DS3D() : m_flavour(&kDs3d) {}
SOUNDER_EAX::SOUNDER_EAX() : SOUNDER_DS3D(&kEax) {}
SOUNDER_A12::SOUNDER_A12() : SOUNDER_DS3D(&kA12) {}
SOUNDER_A20::SOUNDER_A20() : SOUNDER_DS3D(&kA20) {}

int32_t SOUNDER_DS3D::SoundInit(void*)
{
    const Ds3dFlavour& f = *m_flavour;
    SoundOpenOptions options;
    options.hrtf = f.hrtf;
    options.reverb = f.reverb;
    // Engine loops are left out for a driver with reverb; Update skips the engine loop on the same
    // switch.
    if (!ds_StartDevice(f.rate, options, !f.reverb))
        return 0;
    // Exactly one side flips z: the service here, or Update when the driver mirrors itself.
    // Flipping in both or neither would swap front and back.
    sound_SetMirrorZ(!f.mirrorInBackEnd);
    static const float kZero[3] = {0, 0, 0}, kAhead[3] = {0, 0, 1}, kUp[3] = {0, 1, 0};
    // Gives the device a defined listener at the origin, facing +z, until the first update.
    sound_SetListener(kZero, kZero, kAhead, kUp);
    return 1;
}

int32_t SOUNDER_EAX::SoundInit(void* window)
{
    if (!SOUNDER_DS3D::SoundInit(window))
        return 0;
    // The device is already open here, so it is closed through SoundExit before failing.
    if (!sound_ReverbAvailable()) {
        LOG_ERROR("Property init failed.");
        SoundExit();
        return 0;
    }
    // The reverb's volume starts silent; its character stays.
    sound_SetReverb(0.0f, kEaxDecaySeconds, kEaxDamping);
    return 1;
}

int32_t SOUNDER_A12::SoundInit(void* window)
{
    // The trial has closed the output again by the time the base class opens it. Result 2 is told
    // apart from other failures just to give its own message.
    const int32_t created = a3d_CreateDirectSound(g_headRate);
    if (created == 2) {
        LOG_ERROR("Your A3D drivers are not current. Please upgrade them at ", A3D_UPGRADE_ADDRESS, ".");
        return 0;
    }
    if (created != 1) {
        LOG_ERROR("A3D Init failed.");
        return 0;
    }
    if (a3d_CheckDriverFile() == 0) {
        LOG_ERROR("This is a non-Aureal-certified A3D card!");
        return 0;
    }
    return SOUNDER_DS3D::SoundInit(window);
}

int32_t SOUNDER_A20::SoundInit(void* window)
{
    if (a3d_CheckDriverFile() == 0) {
        LOG_ERROR("SOUNDER_A20::SoundInit(): This is a non-Aureal-certified A3D card!");
        return 0;
    }
    if (a3d_CreateDirectSound(g_headRate) != 1) {
        LOG_ERROR("SOUNDER_A20::SoundInit(): Init failed!");
        return 0;
    }
    return SOUNDER_DS3D::SoundInit(window);
}

int32_t SOUNDER_DS3D::Load(void* record)
{
    auto* r = static_cast<DsSampleRecord*>(record);
    // The base load comes first because there is no voice to switch before it. The switch's result
    // isn't looked at here; setUp3D asks the voice afterwards whether it is 3-D.
    if (!SOUNDER_DS::Load(record))
        return 0;
    if ((r->flags & DS_REC_POSITIONAL) || m_flavour->everyVoice3D)
        sound_SetVoice3D(r->voice, true);
    return 1;
}

// The tests run in order and stop at the first failure, so one message names the step that failed.
// The voice is left to the caller to delete.
bool SOUNDER_DS3D::setUp3D(DsSampleRecord* r, float minDistance, float maxDistance, uint32_t mode)
{
    static const float kZero[3] = {0, 0, 0};
    const char* failed = nullptr;
    if (!sound_IsVoice3D(r->voice))
        failed = "Can't create 3D sound, sample: ";
    else if (!sound_SetPosition3D(r->voice, kZero))
        failed = "SetPosition failed, sample: ";
    else if (!sound_SetVelocity3D(r->voice, kZero))
        failed = "SetVelocity failed, sample: ";
    else if (!sound_SetDistances3D(r->voice, minDistance, maxDistance, mode))
        failed = "SetMinDistance failed, sample: ";
    if (!failed)
        return true;
    LOG_ERROR(failed, r->fileName);
    return false;
}

int32_t SOUNDER_DS3D::Create(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance)
{
    if (!ds_ValidCreate(sound, copies))
        return 0;
    const Ds3dFlavour& f = *m_flavour;
    const bool positional = (sound->flags & SOUND_FLAG_POSITIONAL) != 0;
    const bool is3D = positional || f.everyVoice3D;
    // Limits are raised, not rejected: a minimum of 0.2 becomes 1, and a maximum below the
    // driver's own floor becomes that floor.
    float minimum = std::max(minDistance, 1.0f);
    float maximum = std::max(maxDistance, f.minimumMaxDistance);
    if (!positional && f.everyVoice3D && !f.linearGain) {
        // A sound without a place is as loud at any distance.
        minimum = 1.0f;
        maximum = kFarAway;
    }
    // Keeps the range from turning inside out: minimum 50 with maximum 20 becomes 50 and 50.
    maximum = std::max(maximum, minimum);
    DsSampleRecord** head = ds_ChainSlot(sound->sampleId);
    // Makes one record of the chain: a twin's copy where one with the same
    // placing exists, else loaded from the sample's file.
    auto make = [&](DsSampleRecord* twin, uint32_t mode) -> DsSampleRecord* {
        // Unlike the plain back end, an added copy takes its distances and placing from this call,
        // not from the record before it.
        DsSampleRecord* r = ds_NewRecord(minimum, maximum, positional);
        if (!r)
            return nullptr;
        const char* name = sample_FileName(sound->sampleId);
        str_CopyCut(r->fileName, SAMPLE_NAME_SIZE, name ? name : "");
        // Without a twin, or when copying fails, the sample is loaded from its file.
        const bool duplicated = twin && Duplicate(r, twin);
        if (!duplicated) {
            if (twin && twin->voice)
                LOG_INFO("Duplicate failed!");
            // The instance's id picks the reader of the load.
            r->instance = sound;
            const int32_t loaded = Load(r);
            // Unbound again, so added copies start out free for any instance; just a new head is
            // bound, further down.
            r->instance = nullptr;
            if (!loaded) {
                LOG_ERROR("Can't load sample: ", r->fileName);
                mem_Free(r);
                return nullptr;
            }
        }
        // The record isn't in a chain yet, so deleting the voice and freeing the memory undoes
        // everything.
        if (is3D && !setUp3D(r, minimum, maximum, mode)) {
            sound_DeleteVoice(r->voice);
            mem_Free(r);
            return nullptr;
        }
        return r;
    };
    if (!*head) {
        DsSampleRecord* twin = nullptr;
        const char* name = sample_FileName(sound->sampleId);
        for (uint32_t id = 1; id <= SOUND_MAX_SAMPLE_ID && name && name[0]; ++id) {
            DsSampleRecord* other = *ds_ChainSlot(id);
            // The file and the placing must both match. Load decides by placing whether a voice
            // becomes 3-D, and a duplicated voice doesn't pass through Load.
            if (other && other->fileName[0] && str_EqualNoCase(other->fileName, name) &&
                ((other->flags & DS_REC_POSITIONAL) != 0) == positional) {
                twin = other;
                break;
            }
        }
        DsSampleRecord* r = make(twin, 0);
        if (!r)
            return 0;
        r->instance = sound;
        *head = r;
    }
    DsSampleRecord* r = *head;
    for (uint32_t i = 1; i < copies; ++i) {
        if (!r->next) {
            // A chain may have been made for the other placing. Its voices then don't serve as a
            // source and the copy is loaded afresh.
            const bool samePlacing = ((r->flags & DS_REC_POSITIONAL) != 0) == positional;
            DsSampleRecord* added = make(samePlacing ? r : nullptr, f.linearGain ? 1u : 0u);
            if (!added)
                return 0;
            r->next = added;
        }
        r = r->next;
    }
    return 1;
}

int32_t SOUNDER_DS3D::Play(SoundInstance* sound, const float* position)
{
    // The base Play clears the previous position of the record it picks. Drivers without this
    // switch accept that and measure no velocity in the first frame.
    if (!m_flavour->keepPrevious || !ds_ValidId(sound))
        return SOUNDER_DS::Play(sound, position);
    // A re-used copy measures its first velocity from where it was last heard.
    float kept[3 * 64];
    uint32_t n = 0;
    DsSampleRecord* head = *ds_ChainSlot(sound->sampleId);
    // Which record Play will pick isn't known here, so positions are saved for the first 64. Play
    // doesn't reorder the chain, so the second walk puts each one back where it came from. Records
    // past the 64th are left as Play set them.
    for (DsSampleRecord* r = head; r && n < 64; r = r->next, ++n)
        std::memcpy(kept + 3 * n, r->previous, sizeof r->previous);
    const int32_t result = SOUNDER_DS::Play(sound, position);
    n = 0;
    for (DsSampleRecord* r = head; r && n < 64; r = r->next, ++n)
        std::memcpy(r->previous, kept + 3 * n, sizeof r->previous);
    return result;
}

int32_t SOUNDER_EAX::Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                            const float* enginePosition)
{
    // Without a time step nothing is sent, not even a changed reverb level.
    if (dt == 0)
        return 0;
    // The reverb is sent just when the level differs from the last one sent; an engine level of 1
    // gives a volume of 0.35.
    if (engineLevel != g_eaxLevel) {
        sound_SetReverb(kEaxReverbScale * engineLevel, kEaxDecaySeconds, kEaxDamping);
        g_eaxLevel = engineLevel;
    }
    return SOUNDER_DS3D::Update(listener, dt, engineLevel, engineSpeed, enginePosition);
}

int32_t SOUNDER_DS3D::Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                             const float* enginePosition)
{
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    static const float kZero[3] = {0, 0, 0};
    const Ds3dFlavour& f = *m_flavour;
    if (!listener)
        listener = kIdentity;
    // Comes before the dt test so the engine also runs while time stands still, and before the
    // voices because it sets the duck factor read below.
    if (!f.reverb)
        ds_UpdateEngineLoop(listener, dt, engineLevel, engineSpeed, enginePosition);
    if (dt == 0)
        return f.linearGain ? 1 : 0;
    float listenerVelocity[3];
    ds_ListenerVelocity(listener, dt, listenerVelocity);
    const float* right = listener;
    const float* up = listener + 3;
    const float* forward = listener + 6;
    const float* at = listener + 9;
    // A back end that mirrors z itself hands the device mirrored vectors.
    auto out = [&](const float* v, float* to) {
        to[0] = v[0];
        to[1] = v[1];
        to[2] = f.mirrorInBackEnd ? -v[2] : v[2];
        return to;
    };
    // From here the changes are held back until sound_CommitUpdates, so listener and sources move
    // together.
    sound_DeferUpdates();
    // One buffer per vector, because the listener call takes all four at once and out returns the
    // buffer it was given.
    float a[3], b[3], c[3], d[3];
    if (!sound_SetListener(out(at, a), out(f.listenerVelocity ? listenerVelocity : kZero, b), out(forward, c),
                           out(up, d)))
        return 0;
    // The duck factor comes from the engine loop's loudness. It is left at 1 for a driver with
    // reverb, which doesn't run that loop, and for one with linear gain.
    const float duck = f.linearGain || f.reverb ? 1.0f : ds_DuckFactor();
    for (uint32_t id = 1; id <= SOUND_MAX_SAMPLE_ID; ++id) {
        for (DsSampleRecord* r = *ds_ChainSlot(id); r; r = r->next) {
            if (!r->voice)
                continue;
            r->volume = std::min(r->volume, 1.0f);
            const bool positional = (r->flags & DS_REC_POSITIONAL) != 0;
            // A sound without a place keeps a plain 2-D voice here and goes through the same
            // conversions as in the plain back end.
            if (!positional && !f.everyVoice3D) {
                sound_SetVolume(r->voice, ds_VolumeFromGain(r->volume));
                sound_SetFrequency(r->voice, ds_Frequency(r->pitch, r->format.samplesPerSec));
                sound_SetPan(r->voice, ds_PanFromValue(r->pan));
            } else {
                if (!sound_IsVoice3D(r->voice))
                    continue;
                // A positional sound with a null position isn't placed; it goes to the last
                // branch, in front of the listener.
                const bool placed = positional && r->position;
                float source[3];
                if (placed && !f.panScalesPlaced) {
                    std::memcpy(source, r->position, sizeof source);
                } else if (placed) {
                    // Turns the offset into the listener's axes, scales the sideways part by the
                    // pan and turns it back. A source 10 units to the right with pan 0.5 is heard
                    // from 5. Turning back with the same rows works because they are perpendicular
                    // unit vectors. Pan 0 means no scaling, not the centre.
                    float rel[3], local[3];
                    for (int i = 0; i < 3; ++i)
                        rel[i] = r->position[i] - at[i];
                    for (int row = 0; row < 3; ++row)
                        local[row] = rel[0] * listener[row * 3] + rel[1] * listener[row * 3 + 1] +
                                     rel[2] * listener[row * 3 + 2];
                    if (r->pan != 0)
                        local[0] *= r->pan;
                    for (int i = 0; i < 3; ++i)
                        source[i] = at[i] + local[0] * right[i] + local[1] * up[i] + local[2] * forward[i];
                } else {
                    // Stands one unit ahead and moves sideways by the pan, so pan -1 is heard 45
                    // degrees to the left. The place is rebuilt from the listener each frame and
                    // therefore follows it.
                    for (int i = 0; i < 3; ++i)
                        source[i] = at[i] + forward[i] + r->pan * right[i];
                }
                // A first position gives zero velocity instead of a leap from the origin.
                if (zero3(r->previous))
                    std::memcpy(r->previous, source, sizeof r->previous);
                float velocity[3];
                for (int i = 0; i < 3; ++i)
                    velocity[i] = (source[i] - r->previous[i]) / dt;
                // A car placed on its slot at the countdown moves no sound:
                // the Doppler of such a leap silenced it for the frame.
                if (ds_IsJump(velocity))
                    velocity[0] = velocity[1] = velocity[2] = 0.0f;
                // Stored after a jump too, so the next frame measures from the new place.
                std::memcpy(r->previous, source, sizeof r->previous);
                // A sound that keeps no Doppler moves with the listener.
                float sent[3] = {0, 0, 0};
                // If the device knows the listener's velocity, the source's own is sent, and the
                // listener's for a sound without Doppler, which makes the difference zero.
                // Otherwise the device's listener stands still and the difference is sent: source
                // 30 and listener 20 on an axis give 10.
                const bool doppler = placed && !(r->flags & DS_REC_NO_DOPPLER);
                for (int i = 0; i < 3; ++i) {
                    if (f.listenerVelocity)
                        sent[i] = doppler ? velocity[i] : listenerVelocity[i];
                    else
                        sent[i] = doppler ? velocity[i] - listenerVelocity[i] : 0.0f;
                }
                sound_SetPosition3D(r->voice, out(source, a));
                sound_SetVelocity3D(r->voice, out(sent, b));
                if (f.linearGain) {
                    sound_SetVolume(r->voice, volumeOfLinear(r->volume));
                } else {
                    // Ducking applies to positional sounds; others on 3-D voices keep their own
                    // volume.
                    sound_SetVolume(r->voice, ds_VolumeFromGain((positional ? duck : 1.0f) * r->volume));
                }
                sound_SetFrequency(r->voice, ds_Frequency(r->pitch, r->format.samplesPerSec));
            }
            // Comes last, when the record's place, volume and rate have been handed over. Clearing
            // the flag keeps the next update from starting the voice again.
            if (r->flags & DS_REC_START) {
                sound_Play(r->voice, (r->flags & DS_REC_LOOP) ? 1 : 0);
                r->flags &= ~uint32_t(DS_REC_START);
            }
        }
    }
    // Ends the hold begun by sound_DeferUpdates. If it fails, a driver with linear gain still
    // answers 1 and the others 0; the error is logged just for a driver with neither linear gain,
    // reverb nor head filtering.
    if (!sound_CommitUpdates()) {
        if (!f.linearGain && !f.reverb && !f.hrtf)
            LOG_ERROR("SOUNDER_DS3D: CommitDeferredSettings FAILED!");
        return f.linearGain ? 1 : 0;
    }
    return 1;
}
