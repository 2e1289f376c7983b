// The RIFF/WAVE sample reader on arbitrary bytes: what it accepts lies
// inside the input and is whole frames of a format the output plays.
#include "foundation/error_reporter.h"
#include "sound/samples.h"

#include <cstdlib>

namespace {

uint32_t quiet(const char*) { return 1; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(quiet);
    SampleData s;
    if (size <= UINT32_MAX && wave_Parse(data, uint32_t(size), "fuzz.wav", &s)) {
        if (s.data < data || s.data + s.bytes > data + size || s.bytes % s.format.blockAlign)
            std::abort();
        if (s.format.blockAlign != s.format.channels * (s.format.bitsPerSample / 8))
            std::abort();
    }
    return 0;
}
