// The music tracks of the sample game folder: short stereo tones written as
// RIFF/WAVE, one file per track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    CD_SAMPLE_RATE = 22050, // Hz
    CD_SAMPLE_SECONDS = 3,
};

// The sample tracks' level, a fraction of full scale: at the default music
// volume the menus' music is about as loud as a race (about -20 dBFS RMS),
// so that a race's start is no jump; under a replay the music plays lower,
// and music and race summed as a mixer sums them stay below full scale.
constexpr double CD_SAMPLE_LEVEL = 0.18;

struct CdSampleTrack {
    std::string path; // relative to the game folder, '/' separated
    double hz;        // the tone on both sides
    std::vector<uint8_t> bytes;
};

// A stereo 16-bit tone of the length at the level (a fraction of full scale)
// on both sides.
std::vector<uint8_t> cd_SampleTone(double hz, double seconds, uint32_t rate, double level = 0.5);
// Tracks 2, 3 and 4: 440, 550 and 660 Hz, three seconds each, at CD_SAMPLE_LEVEL.
std::vector<CdSampleTrack> cd_SampleTracks();
