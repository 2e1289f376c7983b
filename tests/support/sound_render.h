// Measures what the loopback sound device plays: levels per side and the
// pitch of a tone, from rendered float stereo.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StereoMix {
    std::vector<float> left, right;

    // Largest magnitude of a side over the frames [from, to) (all by default).
    double peakLeft(size_t from = 0, size_t to = SIZE_MAX) const;
    double peakRight(size_t from = 0, size_t to = SIZE_MAX) const;
    // Root mean square of a side.
    double rmsLeft() const;
    double rmsRight() const;
    // The frequency of the tone on a side, from its rising zero crossings (Hz).
    double toneHz(bool rightSide, uint32_t rate) const;
};

// What sox reads of a WAV file, through its text form (written to datPath):
// the rate, the channels and the frames. False when sox fails.
struct SoxHeard {
    uint32_t rate = 0, channels = 0;
    StereoMix mix;
};
bool sox_Read(const std::string& wavPath, const std::string& datPath, SoxHeard* heard);

// A 16-bit stereo WAV file read back (-1..1 per side), with its rate.
// False when the file is missing or of another kind.
bool readStereoWave(const std::string& path, StereoMix* mix, uint32_t* rate);

// Renders frames from the open loopback device.
StereoMix renderMix(uint32_t frames);
// Renders frames from the music player's loopback device.
StereoMix renderMusicMix(uint32_t frames);
