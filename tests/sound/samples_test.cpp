// Sample file names, the RIFF/WAVE reader, ADPCM speech and the readers by kind.
#include "sound/samples.h"

#include "foundation/byte_io.h"
#include "sound/samples_sample.h"
#include "sound_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Checks how sample ids map to file names and kinds, how WAVE headers are accepted or refused, how
// ADPCM speech decodes, and how sample_Read joins these. The naming, parsing and decoding tests
// work on values or buffers in memory. The last test goes through real packages: the id gives the
// name and the kind, the kind picks the package and the decoder, and the result comes back in a
// SampleData that is freed before it is filled again. The wave helper builds headers whose fields
// can disagree with the bytes that follow, so that a single rule can be broken at a time.
TEST(SampleNames, FollowTheFixedTable)
{
    struct Case {
        uint32_t id;
        const char* name;
    } cases[] = {
        {1, "data\\car\\car01\\1.wav"},
        {7, "data\\car\\car02\\2.wav"},
        {125, "data\\car\\car25\\5.wav"},
        {126, ""},
        {131, ""},
        {136, "data\\audio\\envsounds\\12.wav"},
        {140, "data\\audio\\envsounds\\11.wav"},
        {150, "data\\audio\\envsounds\\8.wav"},
        {151, "data\\car\\car99\\1.wav"},
        {156, "data\\car\\car99\\10.wav"},
        {163, "data\\car\\car99\\9.wav"},
        {164, "data\\car\\car99\\mouth\\1.wav"},
        {174, "data\\car\\car99\\mouth\\18.wav"},
        {175, ""},
        {181, "data\\audio\\materials\\1.wav"},
        {200, "data\\audio\\materials\\20.wav"},
        {203, "data\\audio\\menu\\3.wav"},
        {204, "data\\audio\\menu\\9.wav"},
        {205, "data\\audio\\collision\\1.wav"},
        {218, "data\\audio\\collision\\14.wav"},
        {219, "data\\audio\\menu\\12.wav"},
        {221, "data\\audio\\menu\\1.wav"},
        {230, "data\\audio\\menu\\10.wav"},
        {231, "audio\\directions\\1.wav"},
        {284, "audio\\directions\\54.wav"},
        {300, "audio\\pitcrew\\001.zqspeech"},
        {319, "audio\\pitcrew\\020.zqspeech"},
        {320, "audio\\commentary\\001.zqspeech"},
        {1152, "audio\\commentary\\833.zqspeech"},
        {1153, ""},
        {1500, ""},
    };
    for (const Case& c : cases) {
        ASSERT_NE(sample_FileName(c.id), nullptr) << c.id;
        EXPECT_STREQ(sample_FileName(c.id), c.name) << c.id;
    }
    // Valid ids run from 1 to 1500, so the ids just outside give a null pointer that a caller must
    // check for, not a string.
    EXPECT_EQ(sample_FileName(0), nullptr);
    EXPECT_EQ(sample_FileName(1501), nullptr);
    // The kind is answered even for id 0, which has no name. The other checks stand on both sides
    // of the borders at 231 and 300.
    EXPECT_EQ(sample_Kind(0), uint32_t(SAMPLE_KIND_WAVE));
    EXPECT_EQ(sample_Kind(230), uint32_t(SAMPLE_KIND_WAVE));
    EXPECT_EQ(sample_Kind(231), uint32_t(SAMPLE_KIND_LANGUAGE_WAVE));
    EXPECT_EQ(sample_Kind(299), uint32_t(SAMPLE_KIND_LANGUAGE_WAVE));
    EXPECT_EQ(sample_Kind(300), uint32_t(SAMPLE_KIND_SPEECH));
}

// Builds a 44-byte header and then actualData zero bytes. The size written in the data chunk is
// dataSize, so a header can promise more than is there. formatSize is only written down: the
// format fields take 16 bytes whatever it says.
std::vector<uint8_t> wave(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t align, uint32_t formatSize,
                          uint32_t dataSize, uint32_t actualData)
{
    ByteWriter w;
    w.bytes("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the sample data.
    w.u32le(36 + actualData);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32le(formatSize);
    w.u16le(tag);
    w.u16le(channels);
    w.u32le(22050);
    w.u32le(22050u * align);
    w.u16le(align);
    w.u16le(bits);
    w.bytes("data", 4);
    w.u32le(dataSize);
    w.zeros(actualData);
    return w.take();
}

TEST(WaveReader, AcceptsOnlyThePlainHeaderOfPlayablePcm)
{
    std::vector<uint8_t> good = wave(1, 2, 16, 4, 16, 400, 400);
    SampleData s;
    ASSERT_TRUE(wave_Parse(good.data(), uint32_t(good.size()), "good.wav", &s));
    EXPECT_EQ(s.format.channels, 2);
    EXPECT_EQ(s.format.samplesPerSec, 22050u);
    EXPECT_EQ(s.format.blockAlign, 4);
    EXPECT_EQ(s.bytes, 400u);
    // The parsed data points into the caller's buffer and is no copy, so the buffer must outlive
    // the SampleData.
    EXPECT_EQ(s.data, good.data() + WAVE_HEADER_SIZE);

    // A "LIST" chunk where "data" must stand.
    std::vector<uint8_t> list = good;
    // The data chunk's name stands at 36: 12 bytes of RIFF header, 8 of chunk header and 16 of
    // format fields.
    std::memcpy(list.data() + 36, "LIST", 4);
    std::vector<uint8_t> riff = good;
    riff[3] = 'X';
    // Sizes are chosen so that each case fails for its own reason. 99 bytes are 33 whole frames of
    // 3 bytes, so the 24 bits are at fault there, while 102 bytes are 25.5 frames of 4.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"format chunk of 18 bytes", wave(1, 1, 16, 2, 18, 100, 100)},
        {"LIST before data", list},
        {"not RIFF", riff},
        {"data larger than the file", wave(1, 1, 16, 2, 16, 101 * 2, 200)},
        {"float samples", wave(3, 1, 32, 4, 16, 100, 100)},
        {"three channels", wave(1, 3, 16, 6, 16, 120, 120)},
        {"24 bits", wave(1, 1, 24, 3, 16, 99, 99)},
        {"block align not channels x bytes", wave(1, 2, 16, 2, 16, 100, 100)},
        {"half a frame", wave(1, 2, 16, 4, 16, 102, 102)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"nothing", {}},
    };
    for (const Case& c : bad) {
        // A fresh capture for each case keeps the message of an earlier refusal from satisfying
        // this one.
        LogCapture log;
        EXPECT_FALSE(wave_Parse(c.bytes.data(), uint32_t(c.bytes.size()), "bad.wav", &s)) << c.what;
        EXPECT_TRUE(log.contains("No wave file, sample: bad.wav")) << c.what;
    }
    // A chunk size whose low byte is 16 passes: only that byte is looked at.
    std::vector<uint8_t> high = wave(1, 1, 8, 1, 0x110, 50, 50);
    EXPECT_TRUE(wave_Parse(high.data(), uint32_t(high.size()), "high.wav", &s));
}

TEST(Adpcm, DecodesHighNibbleFirstFromStepTen)
{
    int16_t out[8] = {};
    const uint8_t zero = 0x00;
    // The return value counts bytes of output: one coded byte holds two samples of two bytes each.
    EXPECT_EQ(adpcm_Decode(&zero, 1, out), 4u);
    // Code 0 adds step >> 3. From step 19 that is 2, the step then shrinks to 17, and 17 >> 3 adds
    // 2 again.
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    // Code 8 is -(step >> 3): from step 10 (19) that is -2, then the step shrinks to 17.
    const uint8_t down = 0x88;
    adpcm_Decode(&down, 1, out);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], -4);
    // The biggest rise saturates instead of wrapping, and the step index stops at the top.
    std::vector<uint8_t> up(200, 0x77);
    std::vector<int16_t> pcm(400);
    adpcm_Decode(up.data(), uint32_t(up.size()), pcm.data());
    // A wrap past 32767 would show as a sudden fall, so it is enough that no sample is below the
    // one before it.
    for (size_t i = 1; i < pcm.size(); ++i)
        ASSERT_GE(pcm[i], pcm[i - 1]) << i;
    EXPECT_EQ(pcm.back(), 32767);
    // Each call starts afresh.
    adpcm_Decode(&zero, 1, out);
    // The previous call ended at full scale with the largest step. Getting 2 again shows that
    // neither value is carried over.
    EXPECT_EQ(out[0], 2);
}

TEST(Adpcm, TheEncoderIsTheDecodersInverse)
{
    std::vector<int16_t> tone = sample_Tone(700, 2205, SPEECH_RATE, 16384);
    std::vector<uint8_t> coded = adpcm_Encode(tone.data(), uint32_t(tone.size()));
    ASSERT_EQ(coded.size(), 1103u) << "two samples a byte, the odd one padded";
    std::vector<int16_t> back(coded.size() * 2);
    // 1103 bytes give 2206 samples, or 4412 bytes, one sample more than the 2205 put in. The loop
    // below stops at the tone's own length and leaves the padding out.
    ASSERT_EQ(adpcm_Decode(coded.data(), uint32_t(coded.size()), back.data()), coded.size() * 4);
    double error = 0, signal = 0;
    // After the first few samples the step has grown to the tone.
    for (size_t i = 50; i < tone.size(); ++i) {
        error += std::pow(double(back[i]) - tone[i], 2);
        signal += std::pow(double(tone[i]), 2);
    }
    // The coding is lossy, so the round trip is judged by energy: the error must stay under a
    // hundredth of the signal, about 20 dB below it.
    EXPECT_LT(error / signal, 0.01);
}

TEST(SampleReaders, ChooseThePackageAndDecoderByKind)
{
    SoundPackages packs;
    std::vector<int16_t> pcm = sample_Tone(300, 100, 22050, 8000);
    std::vector<uint8_t> image = wave_Write16(pcm.data(), 100, 1, 22050);
    packs.add(sample_FileName(230), image);
    packs.add(sample_FileName(231), image); // not where it is looked for
    std::vector<uint8_t> speech(1000, 0x17);
    packs.addLanguage(sample_FileName(300), speech);

    SampleData s;
    ASSERT_TRUE(sample_Read(230, sample_FileName(230), &s));
    EXPECT_EQ(s.bytes, 200u);
    // The 44 header bytes are gone from the result: 100 mono samples of 16 bits leave exactly 200
    // bytes.
    EXPECT_EQ(std::memcmp(s.data, pcm.data(), 200), 0);
    sample_Free(&s);
    EXPECT_EQ(s.file, nullptr);

    {
        LogCapture log;
        // The main package holds this name, yet the read fails: a language sample is looked up in
        // the language package with no fallback.
        EXPECT_FALSE(sample_Read(231, sample_FileName(231), &s));
        EXPECT_TRUE(log.contains("Can't read file: audio\\directions\\1.wav"));
    }
    packs.addLanguage(sample_FileName(231), image);
    ASSERT_TRUE(sample_Read(231, sample_FileName(231), &s));
    EXPECT_EQ(s.kind, uint32_t(SAMPLE_KIND_LANGUAGE_WAVE));
    sample_Free(&s);

    ASSERT_TRUE(sample_Read(300, sample_FileName(300), &s));
    // Speech is stored as bare codes without a header. 1000 bytes become 2000 samples, and the
    // reader fills in the format itself: 11025 Hz times 2 bytes is 22050 bytes a second.
    EXPECT_EQ(s.bytes, 4000u);
    EXPECT_EQ(s.format.formatTag, 1);
    EXPECT_EQ(s.format.channels, 1);
    EXPECT_EQ(s.format.samplesPerSec, 11025u);
    EXPECT_EQ(s.format.avgBytesPerSec, 22050u);
    EXPECT_EQ(s.format.blockAlign, 2);
    EXPECT_EQ(s.format.bitsPerSample, 16);
    std::vector<int16_t> expected(2000);
    adpcm_Decode(speech.data(), 1000, expected.data());
    EXPECT_EQ(std::memcmp(s.data, expected.data(), 4000), 0);
    sample_Free(&s);

    // The sample was readable a moment ago. Taking the handler away must make the read fail with a
    // log line, not follow the null pointer.
    main_LanguagePakHandler = nullptr;
    LogCapture log;
    EXPECT_FALSE(sample_Read(300, sample_FileName(300), &s)) << "no language selected";
    EXPECT_TRUE(log.contains("Can't read file: "));
}

} // namespace
