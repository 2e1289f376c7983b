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

struct CdSampleTrack {
    std::string path; // relative to the game folder, '/' separated
    double hz;        // the tone on both sides
    std::vector<uint8_t> bytes;
};

// A stereo 16-bit tone of the length at half of full scale on both sides.
std::vector<uint8_t> cd_SampleTone(double hz, double seconds, uint32_t rate);
// Tracks 2 and 3: 440 and 550 Hz, three seconds each.
std::vector<CdSampleTrack> cd_SampleTracks();
