/*
 * Turns a sample id into a file name and that file into PCM, and writes both file forms for
 * made-up samples. An id picks its reader by range: waves are checked and used in place, with the
 * PCM pointer aimed into the loaded file, while speech is decoded into a buffer of its own.
 * Decoder and encoder share one delta table and one state machine, which keeps them in step. The
 * name and delta tables are filled on first use and then kept. What a successful read loads stays
 * with its record until sample_Free.
 */
#include "sound/samples.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "sound/sounder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An index is a row times CODES, so adding a code of 0..15 stays in that row. Row 10 holds the
// step 19, and MAX_INDEX is 88 x 16 = 1408, the start of the last row.
enum : uint32_t {
    STEPS = 89,
    CODES = 16,
    START_INDEX = 160, // row 10 of the delta table
    MAX_INDEX = (STEPS - 1) * CODES,
};

const int32_t kStepTable[STEPS] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index changes pre-multiplied by the row length, so they step whole rows.
const int32_t kIndexAdjust[CODES] = {-16, -16, -16, -16, 32, 64, 96, 128, -16, -16, -16, -16, 32, 64, 96, 128};

struct Tables {
    bool built = false;
    int32_t delta[STEPS * CODES];
};
Tables g_tables;

const int32_t* deltaTable()
{
    if (!g_tables.built) {
        for (uint32_t i = 0; i < STEPS; ++i)
            for (uint32_t c = 0; c < CODES; ++c) {
                // The three low bits add a quarter, a half and the whole step to a base of one
                // eighth, and bit 3 is the sign. The step 19 has the parts 2, 4, 9 and 19, so code
                // 7 gives 34 and code 15 gives -34. Each shift truncates on its own; one division
                // of the sum would give 35.
                const int32_t s = kStepTable[i];
                int32_t d = s >> 3;
                if (c & 1)
                    d += s >> 2;
                if (c & 2)
                    d += s >> 1;
                if (c & 4)
                    d += s;
                g_tables.delta[i * CODES + c] = (c & 8) ? -d : d;
            }
        g_tables.built = true;
    }
    return g_tables.delta;
}

// The running state of one stream. Decoding and encoding both start from these defaults, since the
// speech data has no header to carry them; changing one changes how existing speech decodes.
struct Decoder {
    int32_t predictor = 0;
    int32_t index = START_INDEX;

    int32_t peek(const int32_t* delta, uint32_t code) const
    {
        return std::clamp(predictor + delta[index + int32_t(code)], -32768, 32767);
    }
    int16_t step(const int32_t* delta, uint32_t code)
    {
        // The delta must come from the row in use before the index moves. From the start, code 7
        // gives 0 + 34 = 34, and then the index goes from 160 to 288, row 18.
        predictor = peek(delta, code);
        // Both limits are row starts and the changes are whole rows, so the index stays a multiple
        // of 16.
        index = std::clamp(index + kIndexAdjust[code], 0, int32_t(MAX_INDEX));
        return int16_t(predictor);
    }
};

// The sample name table, built once; each name as long as it is (a row of
// the longest name's room for each of the 1,500 ids took 384 KB).
struct Names {
    bool built = false;
    std::vector<std::string> name;
};
Names g_names;

// Needs the table already sized, with the id inside it; the format must take exactly one unsigned
// number.
void setName(uint32_t id, const char* format, uint32_t n)
{
    char text[SAMPLE_NAME_SIZE];
    std::snprintf(text, sizeof text, format, n);
    g_names.name[id] = text;
}

void buildNames()
{
    if (g_names.built)
        return;
    // One slot more than the highest id, so that an id is its own index. Ids not named below keep
    // an empty string, which callers read as "no file".
    g_names.name.assign(SOUND_MAX_SAMPLE_ID + 1, std::string());
    for (uint32_t car = 1; car <= SAMPLE_CAR_SETS; ++car)
        for (uint32_t k = 1; k <= SAMPLE_CAR_SAMPLES; ++k) {
            char name[SAMPLE_NAME_SIZE];
            std::snprintf(name, sizeof name, "data\\car\\car%02u\\%u.wav", car, k);
            // Car 2, sample 3 gets id (2 - 1) x 5 + 3 = 8; the 25 cars fill ids 1..125.
            g_names.name[(car - 1) * SAMPLE_CAR_SAMPLES + k] = name;
        }
    // Id 131 names "001.wav" in a folder of its own that no data names; it stays empty.
    static const uint32_t kEnv[] = {12, 13, 14, 15, 11, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8};
    // The array order is the id order: 136 names 12.wav and 150 names 8.wav.
    for (uint32_t i = 0; i < 15; ++i)
        setName(136 + i, "data\\audio\\envsounds\\%u.wav", kEnv[i]);
    static const uint32_t kCar99[] = {1, 2, 3, 4, 5, 10, 11, 8, 16, 7, 18, 6, 9};
    for (uint32_t i = 0; i < 13; ++i)
        setName(151 + i, "data\\car\\car99\\%u.wav", kCar99[i]);
    // Takes only the first 11 numbers of the list above, so id 174 names 18.wav.
    for (uint32_t i = 0; i < 11; ++i)
        setName(164 + i, "data\\car\\car99\\mouth\\%u.wav", kCar99[i]);
    for (uint32_t n = 1; n <= 20; ++n)
        setName(180 + n, "data\\audio\\materials\\%u.wav", n);
    // These two files are named again by ids 223 and 229 through the menu list below, so a name
    // does not lead back to a single id.
    setName(203, "data\\audio\\menu\\%u.wav", 3);
    setName(204, "data\\audio\\menu\\%u.wav", 9);
    for (uint32_t n = 1; n <= 14; ++n)
        setName(204 + n, "data\\audio\\collision\\%u.wav", n);
    static const uint32_t kMenu[] = {12, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (uint32_t i = 0; i < 12; ++i)
        setName(219 + i, "data\\audio\\menu\\%u.wav", kMenu[i]);
    for (uint32_t n = 1; n <= 54; ++n)
        setName(230 + n, "audio\\directions\\%u.wav", n);
    for (uint32_t n = 1; n <= 20; ++n)
        setName(299 + n, "audio\\pitcrew\\%03u.zqspeech", n);
    // Ids 320..1152; the ids above them stay empty.
    for (uint32_t n = 1; n <= SAMPLE_COMMENTARY_FILES; ++n)
        setName(SAMPLE_FIRST_COMMENTARY_ID - 1 + n, "audio\\commentary\\%03u.zqspeech", n);
    g_names.built = true;
}

// Uses up four bytes even when they differ, so a chain of checks has to follow the file's order.
bool tag(ByteReader& r, const char* expected)
{
    char text[4];
    r.bytes(text, 4);
    return r.ok() && std::memcmp(text, expected, 4) == 0;
}

// A format the output plays: PCM, one or two channels, 8 or 16 bits, whole frames.
bool playable(const SampleFormat& f)
{
    // The exact frame size matters: 16-bit stereo must say 4. It also makes blockAlign at least 1,
    // which the remainder in wave_Parse relies on.
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * (f.bitsPerSample / 8) &&
           f.samplesPerSec != 0;
}

} // namespace

const char* sample_FileName(uint32_t id)
{
    if (id == 0 || id > SOUND_MAX_SAMPLE_ID)
        return nullptr;
    buildNames();
    return g_names.name[id].c_str();
}

uint32_t sample_Kind(uint32_t id)
{
    // The higher limit is tested first, because speech ids also pass the language test.
    if (id >= SAMPLE_FIRST_SPEECH_ID)
        return SAMPLE_KIND_SPEECH;
    return id >= SAMPLE_FIRST_LANGUAGE_ID ? SAMPLE_KIND_LANGUAGE_WAVE : SAMPLE_KIND_WAVE;
}

bool wave_Parse(const void* image, uint32_t size, const char* name, SampleData* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return false;
    }
    // The fields are read at fixed places, so a file with another chunk before "data" is refused.
    // Failures gather in one flag and are reported once, and the record is left untouched until
    // all checks have passed.
    ByteReader r(image, size);
    bool good = tag(r, "RIFF");
    r.skip(4);
    good = good && tag(r, "WAVE") && tag(r, "fmt ");
    const uint32_t formatSize = r.u32le();
    SampleFormat f{};
    f.formatTag = r.u16le();
    f.channels = r.u16le();
    f.samplesPerSec = r.u32le();
    f.avgBytesPerSec = r.u32le();
    f.blockAlign = r.u16le();
    f.bitsPerSample = r.u16le();
    good = good && (formatSize & 0xFF) == 16 && tag(r, "data");
    const uint32_t dataSize = r.u32le();
    // The data must fit the file and be whole frames of a playable format.
    good = good && r.ok() && playable(f) && dataSize <= r.remaining() && dataSize % f.blockAlign == 0;
    if (!good) {
        LOG_ERROR("No wave file, sample: ", name ? name : "");
        return false;
    }
    // The PCM is not copied: data points into the image, which must outlive the record's use. Kind
    // and file are left alone because sample_Read has set them already.
    out->format = f;
    out->data = r.current();
    out->bytes = dataSize;
    return true;
}

bool sample_Read(uint32_t id, const char* name, SampleData* out)
{
    if (!out || !name) {
        LOG_NULL_ARG();
        return false;
    }
    *out = SampleData{};
    const uint32_t kind = sample_Kind(id);
    // Set before loading, since sample_Free chooses how to give the file back by it, also on the
    // error paths below.
    out->kind = kind;
    uint32_t size = 0;
    if (kind == SAMPLE_KIND_WAVE)
        out->file = file_Load(name, &size);
    else if (main_LanguagePakHandler)
        out->file = main_LanguagePakHandler->LoadFile(name, &size);
    if (!out->file) {
        LOG_ERROR("Can't read file: ", name);
        *out = SampleData{};
        return false;
    }
    if (kind != SAMPLE_KIND_SPEECH) {
        if (!wave_Parse(out->file, size, name, out)) {
            sample_Free(out);
            return false;
        }
        return true;
    }
    // Four bytes of PCM come from each byte of speech.
    const bool fits = size <= UINT32_MAX / 4u;
    // An empty speech file is no error: nothing is allocated, the decoder returns 0 for the null
    // buffer, and the read succeeds with 0 bytes.
    out->decoded = size && fits ? static_cast<int16_t*>(mem_Alloc(nullptr, size * 4u, 2)) : nullptr;
    if (size && (!fits || !out->decoded)) {
        LOG_ERROR("Can't alloc memory for file: ", name);
        sample_Free(out);
        return false;
    }
    out->format = SampleFormat{1, 1, SPEECH_RATE, SPEECH_RATE * 2, 2, 16, 0};
    out->bytes = adpcm_Decode(static_cast<const uint8_t*>(out->file), size, out->decoded);
    out->data = reinterpret_cast<const uint8_t*>(out->decoded);
    return true;
}

void sample_Free(SampleData* sample)
{
    if (!sample)
        return;
    // The file goes back to where it was loaded from. Clearing the record afterwards means a
    // second call finds nothing to free.
    if (sample->file) {
        if (sample->kind == SAMPLE_KIND_WAVE)
            file_Free(sample->file);
        else if (main_LanguagePakHandler)
            main_LanguagePakHandler->FreeBuffer(sample->file);
    }
    if (sample->decoded)
        mem_Free(sample->decoded);
    *sample = SampleData{};
}

// The destination needs room for count x 4 bytes; 100 source bytes write 200 samples. Each call
// starts a fresh state, so a stream can't be decoded in pieces.
uint32_t adpcm_Decode(const uint8_t* source, uint32_t count, int16_t* destination)
{
    if (!source || !destination)
        return 0;
    const int32_t* delta = deltaTable();
    Decoder d;
    for (uint32_t i = 0; i < count; ++i) {
        *destination++ = d.step(delta, source[i] >> 4);
        *destination++ = d.step(delta, source[i] & 15u);
    }
    return count * 4;
}

std::vector<uint8_t> adpcm_Encode(const int16_t* samples, uint32_t count)
{
    std::vector<uint8_t> out;
    if (!samples || count == 0)
        return out;
    const int32_t* delta = deltaTable();
    Decoder d;
    // Tries all 16 codes against the decoder's current state and keeps the lowest code on a tie.
    // Stepping with the chosen code makes the next search start from what the decoder will really
    // hold, so rounding errors are corrected rather than added up.
    auto best = [&](int32_t target) {
        uint32_t chosen = 0;
        int32_t error = INT32_MAX;
        for (uint32_t code = 0; code < CODES; ++code) {
            const int32_t e = std::abs(d.peek(delta, code) - target);
            if (e < error) {
                error = e;
                chosen = code;
            }
        }
        d.step(delta, chosen);
        return chosen;
    };
    for (uint32_t i = 0; i < count; i += 2) {
        const uint32_t high = best(samples[i]);
        // Three samples make two bytes, the last one holding the third sample twice.
        const uint32_t low = best(samples[std::min(i + 1, count - 1)]);
        out.push_back(uint8_t(high << 4 | low));
    }
    return out;
}

std::vector<uint8_t> wave_Write16(const int16_t* samples, uint32_t frames, uint16_t channels, uint32_t rate)
{
    const uint32_t dataBytes = frames * channels * 2u;
    ByteWriter w;
    w.bytes("RIFF", 4);
    // The size after this field: 4410 mono frames are 8820 data bytes, so 8856 is written.
    w.u32le(36 + dataBytes);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32le(16);
    w.u16le(1);
    w.u16le(channels);
    w.u32le(rate);
    w.u32le(rate * channels * 2u);
    w.u16le(uint16_t(channels * 2));
    w.u16le(16);
    w.bytes("data", 4);
    w.u32le(dataBytes);
    // Without samples the same length of silence is written.
    for (uint32_t i = 0; i < frames * channels; ++i)
        w.i16le(samples ? samples[i] : 0);
    return w.take();
}
