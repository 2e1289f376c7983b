/*
 * Gets stereo sound into a StereoMix, one float vector per side, and measures it. The samples come
 * from the sound or music renderer, from a 16-bit wave file, or from sox's text output as an
 * independent reading. The measuring methods work on whichever side is asked for and give 0 for an
 * empty one.
 */
#include "support/sound_render.h"

#include "platform_media/music.h"
#include "platform_media/sound.h"
#include "sound/samples.h"
#include "support/run_program.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Covers samples from `from` up to but not including `to`. An end beyond the data is cut to its
// size, and an empty range gives 0.
double peak(const std::vector<float>& side, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from; i < std::min(to, side.size()); ++i)
        m = std::max(m, double(std::fabs(side[i])));
    return m;
}

double rms(const std::vector<float>& side)
{
    double sum = 0;
    for (float v : side)
        sum += double(v) * v;
    return side.empty() ? 0 : std::sqrt(sum / double(side.size()));
}

} // namespace

double StereoMix::peakLeft(size_t from, size_t to) const { return peak(left, from, to); }
double StereoMix::peakRight(size_t from, size_t to) const { return peak(right, from, to); }
double StereoMix::rmsLeft() const { return rms(left); }
double StereoMix::rmsRight() const { return rms(right); }

// Estimates the pitch by counting upward zero crossings. It suits a single steady tone, since
// overtones or noise can add crossings of their own.
double StereoMix::toneHz(bool rightSide, uint32_t rate) const
{
    const std::vector<float>& s = rightSide ? right : left;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!crossings)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 whole periods. At a rate of 48000, crossings at samples 100, 200
    // and 300 give 2 * 48000 / 200 = 480 Hz. Two crossings are the least that span a period, hence
    // the 0 above.
    return double(crossings - 1) * rate / double(last - first);
}

namespace {

// The renderers' buffer is interleaved, left sample first, so it must hold two floats for each
// frame.
StereoMix split(const std::vector<float>& out, uint32_t frames)
{
    StereoMix mix;
    for (uint32_t i = 0; i < frames; ++i) {
        mix.left.push_back(out[2 * i]);
        mix.right.push_back(out[2 * i + 1]);
    }
    return mix;
}

} // namespace

// Accepts only two-channel, 16-bit data. On false neither the mix nor the rate has been touched;
// on success the mix's old content is replaced.
bool readStereoWave(const std::string& path, StereoMix* mix, uint32_t* rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SampleData data;
    if (!wave_Parse(image.data(), uint32_t(image.size()), path.c_str(), &data) || data.format.channels != 2 ||
        data.format.bitsPerSample != 16)
        return false;
    *rate = data.format.samplesPerSec;
    // A frame is two channels of two bytes; leftover bytes that do not fill a frame are dropped.
    const uint32_t frames = data.bytes / 4;
    mix->left.resize(frames);
    mix->right.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* p = data.data + 4 * i;
        // Samples are little-endian and signed: bytes FF 7F make 32767, which becomes 1.0, while
        // 00 80 make -32768, just below -1.0.
        mix->left[i] = float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32767.0f;
        mix->right[i] = float(int16_t(uint16_t(p[2] | p[3] << 8))) / 32767.0f;
    }
    return true;
}

StereoMix renderMix(uint32_t frames)
{
    std::vector<float> out(size_t(frames) * 2);
    platform::sound_Render(out.data(), frames);
    return split(out, frames);
}

StereoMix renderMusicMix(uint32_t frames)
{
    std::vector<float> out(size_t(frames) * 2);
    platform::music_Render(out.data(), frames);
    return split(out, frames);
}

// Has sox write the wave as text to datPath, which stays on disk, and parses that. Samples are
// appended, so `heard` should come in with an empty mix.
bool sox_Read(const std::string& wavPath, const std::string& datPath, SoxHeard* heard)
{
    // sox's text form: "; Sample Rate" and "; Channels" lines, then time and
    // one value per channel on each line.
    if (runProgram({"sox", wavPath, "-t", "dat", datPath}) != 0)
        return false;
    std::ifstream in(datPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("; Sample Rate", 0) == 0)
            heard->rate = uint32_t(std::stoul(line.substr(14)));
        else if (line.rfind("; Channels", 0) == 0)
            heard->channels = uint32_t(std::stoul(line.substr(11)));
        else if (!line.empty() && line[0] != ';') {
            std::istringstream values(line);
            double time = 0, left = 0, right = 0;
            // The time is read only to get past it. A mono line has no third value, so right stays
            // 0.
            values >> time >> left >> right;
            heard->mix.left.push_back(float(left));
            heard->mix.right.push_back(float(right));
        }
    }
    return true;
}
