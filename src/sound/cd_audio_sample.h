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

// The sample tracks' level, a fraction of full scale: the music sits under
// the race's sound (about -20 dBFS RMS; the music -32 at the default volume), so that music and race summed as a
// mixer sums them stay below full scale.
constexpr double CD_SAMPLE_LEVEL = 0.05;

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
