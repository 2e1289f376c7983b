/*
 * Makes the music tracks as complete wave images in memory. One mono sine is computed per track,
 * copied to both sides of each frame and wrapped in a header, and the track list takes its bytes
 * from that.
 */
#include "sound/cd_audio_sample.h"

#include "sound/samples.h"
#include "sound/samples_sample.h"

#include <cmath>

std::vector<uint8_t> cd_SampleTone(double hz, double seconds, uint32_t rate, double level)
{
    // Rounded to whole frames: 3 s at 22050 Hz gives 66150, and a level of 0.18 becomes the
    // amplitude 5898.
    const uint32_t frames = uint32_t(std::lround(seconds * double(rate)));
    const std::vector<int16_t> mono = sample_Tone(hz, frames, rate, int16_t(std::lround(level * 32768.0)));
    std::vector<int16_t> stereo(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i)
        stereo[size_t(i) * 2] = stereo[size_t(i) * 2 + 1] = mono[i];
    return wave_Write16(stereo.data(), frames, 2, rate);
}

std::vector<CdSampleTrack> cd_SampleTracks()
{
    // Track 4 is the main menu's music (music track 2).
    std::vector<CdSampleTrack> tracks = {
        {"Music/Track02.wav", 440.0, {}}, {"Music/Track03.wav", 550.0, {}}, {"Music/Track04.wav", 660.0, {}}};
    for (CdSampleTrack& t : tracks)
        t.bytes = cd_SampleTone(t.hz, CD_SAMPLE_SECONDS, CD_SAMPLE_RATE, CD_SAMPLE_LEVEL);
    return tracks;
}
