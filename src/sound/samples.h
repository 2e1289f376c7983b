// Sample files: the id of a sample (1..1500) names its file through a fixed
// table; three readers fetch it (by id): RIFF/WAVE from the game's packages
// (ids below 231), RIFF/WAVE from the selected language's package (231..299)
// and 4-bit ADPCM speech from the language package (300 and above), decoded
// to 16-bit PCM at load time.
//
// A RIFF/WAVE sample has the plain 44-byte header: "data" must follow a
// 16-byte "fmt " chunk at offset 36, and the format must be PCM the output
// can play (1 or 2 channels of 8 or 16 bits).
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t {
    SAMPLE_NAME_SIZE = 256,
    SAMPLE_CAR_SETS = 25,           // cars with samples of their own: ids 1.. in fives
    SAMPLE_CAR_SAMPLES = 5,         // "data\car\carNN\K.wav", K = 1..5
    SAMPLE_FIRST_LANGUAGE_ID = 231, // from here on, read from the language package
    SAMPLE_FIRST_SPEECH_ID = 300,   // from here on, ADPCM speech
    // The commentary bank's files 1..833 take the ids after the pit crew's,
    // so that they load and play like every other speech sample.
    SAMPLE_FIRST_COMMENTARY_ID = 320,
    SAMPLE_COMMENTARY_FILES = 833,
    WAVE_HEADER_SIZE = 44,
    SPEECH_RATE = 11025, // Hz
};

enum : uint32_t {
    SAMPLE_KIND_WAVE = 1,          // game packages
    SAMPLE_KIND_LANGUAGE_WAVE = 2, // language package
    SAMPLE_KIND_SPEECH = 3,        // language package, ADPCM
};

// The PCM format of a sample (18 bytes in its file form).
struct SampleFormat {
    uint16_t formatTag;      // 1 PCM
    uint16_t channels;       // 1, 2
    uint32_t samplesPerSec;  // Hz
    uint32_t avgBytesPerSec; // bytes/s
    uint16_t blockAlign;     // bytes a frame
    uint16_t bitsPerSample;  // 8, 16
    uint16_t extraSize;      // 0
};

// The file name of a sample id ("data\audio\menu\3.wav"); empty for an id
// without a file, null out of 1..1500.
const char* sample_FileName(uint32_t id);
// The reader kind of a sample id; 0 (no instance) reads as kind 1.
uint32_t sample_Kind(uint32_t id);

// A sample read into memory, ready to be copied into an output buffer.
struct SampleData {
    SampleFormat format{};
    const uint8_t* data = nullptr; // the PCM bytes
    uint32_t bytes = 0;
    // What must be freed, by kind.
    uint32_t kind = 0;
    void* file = nullptr;
    int16_t* decoded = nullptr;
};

// Parses a whole RIFF/WAVE image: 1 with the format and the data set, or 0
// with "No wave file, sample: " and the name reported.
bool wave_Parse(const void* image, uint32_t size, const char* name, SampleData* out);
// Reads the sample of the id with the reader of its kind. True, or false with the
// reason reported ("Can't read file: ", "No wave file, sample: ",
// "Can't alloc memory for file: ").
bool sample_Read(uint32_t id, const char* name, SampleData* out);
// Frees what a read kept; the record is cleared.
void sample_Free(SampleData* sample);

// Decodes 4-bit ADPCM (high nibble first), two 16-bit samples a byte:
// returns the bytes written (4 a source byte).
uint32_t adpcm_Decode(const uint8_t* source, uint32_t count, int16_t* destination);
// The inverse: two samples a byte, the bytes that decode closest to them
// step by step; an odd count repeats the last sample.
std::vector<uint8_t> adpcm_Encode(const int16_t* samples, uint32_t count);

// The 44-byte RIFF/WAVE image of 16-bit PCM.
std::vector<uint8_t> wave_Write16(const int16_t* samples, uint32_t frames, uint16_t channels, uint32_t rate);
