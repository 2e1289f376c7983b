#include "shell/prefs.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell/setting_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The characters the text drawers know, in their table order.
constexpr std::array<char16_t, PREFS_CHAR_COUNT> makeCharacters()
{
    std::array<char16_t, PREFS_CHAR_COUNT> list{};
    size_t n = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        list[n++] = c;
    for (char16_t c : u":-%.,'!?+/")
        if (c)
            list[n++] = c;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        list[n++] = c;
    for (char16_t c = 0xC0; c <= 0xDF; ++c) // upper-case Latin-1 letters, without the multiplication sign
        if (c != 0xD7)
            list[n++] = c;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        list[n++] = c;
    for (char16_t c = 0xE0; c <= 0xFF; ++c) // lower-case Latin-1 letters, without the division sign
        if (c != 0xF7)
            list[n++] = c;
    for (char16_t c : u"@_\u00AA\u00B0(){}|~#$;<=>[\\]\"&*^`\u00B7")
        if (c)
            list[n++] = c;
    return list;
}

constexpr std::array<char16_t, PREFS_CHAR_COUNT> kCharacters = makeCharacters();
static_assert(kCharacters[PREFS_CHAR_COUNT - 1] == 0xB7, "the character list has 159 entries");

// Each built-in character as a terminated one-character string.
char16_t s_charStrings[PREFS_CHAR_COUNT][2];
const char16_t* s_charTable[PREFS_CHAR_COUNT];

// The language texts, each terminated, one after the other.
std::vector<char16_t> s_texts;
const char16_t* s_textTable[PREFS_TEXT_COUNT];
const char16_t kEmpty[1] = {0};

template <typename T>
void atMost(T& value, T limit)
{
    if (value > limit)
        value = limit;
}

// Bounds included, every value inside stays as it is (a float NaN too).
template <typename T>
void keepIn(T& value, T low, T high)
{
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

// A signed choice index: below 0 becomes 0, above the last becomes the last.
void choiceIn(int32_t& value, int32_t last) { keepIn(value, 0, last); }

// Every text ends in its terminator.
uint32_t textCount() { return uint32_t(std::count(s_texts.begin(), s_texts.end(), char16_t(0))); }

void buildCharTable()
{
    for (uint32_t i = 0; i < PREFS_CHAR_COUNT; ++i) {
        s_charStrings[i][0] = kCharacters[i];
        s_charStrings[i][1] = 0;
        s_charTable[i] = s_charStrings[i];
    }
}

void buildTextTable()
{
    uint32_t n = 0;
    for (size_t at = 0; n < PREFS_TEXT_COUNT && at < s_texts.size(); ++n) {
        s_textTable[n] = &s_texts[at];
        while (s_texts[at])
            ++at;
        ++at;
    }
    for (; n < PREFS_TEXT_COUNT; ++n)
        s_textTable[n] = kEmpty;
}

void clampCar(ConfigSettings& s, uint32_t carCount, uint32_t carOverride)
{
    // With no car table the first car is the only safe choice.
    if (s.car >= carCount)
        s.car = carCount ? carCount - 1 : 0;
    bool firstWon = s.winnerVRAX == 1;
    bool secondWon = s.winnerZID == 1;
    if (firstWon != secondWon)
        atMost(s.car, 42u);
    else if (!firstWon)
        atMost(s.car, 36u);
    if (carOverride)
        s.car = 0;
}

// Selects the chosen language, takes its texts and closes its package again.
bool loadLanguageTexts()
{
    if (!main_LanguageSelect(main_Settings.language))
        return false;
    void* texts = nullptr;
    uint32_t size = 0;
    if (main_LanguageLoadTexts(&texts, &size))
        prefs_SetLanguageTexts(texts, size);
    else
        prefs_SetLanguageTexts(nullptr, 0);
    main_LanguageFreeTexts(&texts);
    return main_LanguageClose() != 0;
}

} // namespace

uint32_t prefs_Init()
{
    ConfigSettings& s = main_Settings;
    s.laps = 1;
    s.difficulty = 2;
    s.viewMode = 2;
    s.aiPhysics = 0;
    s.rules = 1;
    s.cameras = 65535;
    s.gfxAdvanced = 255;
    s.fieldOfView = 80.0f;
    s.rearMirror = 0;
    std::strcpy(s.playerName, "Player");
    prefs_SoundDefaults();
    prefs_CarSetupDefaults();
    prefs_UnitsDefault();
    // The global initialisation sits above the shell: the main function's
    // start-up chain runs it right after this.
    return 1;
}

void prefs_SoundDefaults()
{
    ConfigSettings& s = main_Settings;
    config_ResetNamed(s, "SoundFlags");
    s.volumeMusic = 0.7f;
    s.volumeCars = 0.6f;
    s.volumeEnv = 0.7f;
    s.volumeSpeech = 1.0f;
    s.volumeMenu = 0.7f;
    s.balance = 0.0f;
}

void prefs_CarSetupDefaults()
{
    // Each value of the set-up has its row in the settings table.
    const SettingTable table = setting_Table();
    const size_t first = offsetof(ConfigSettings, carSetup);
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.rows[i].offset >= first && table.rows[i].offset < first + sizeof(CarSetupValues))
            config_ResetValue(main_Settings, table.rows[i]);
}

void prefs_UnitsDefault() { main_Settings.units &= ~uint32_t(0x3F); }

uint32_t prefs_SetLanguageTexts(const void* data, size_t size)
{
    s_texts.clear();
    ByteReader in(data, size);
    // A last string without its terminator is kept; an odd last byte is not a character.
    while (in.remaining() >= 2)
        s_texts.push_back(char16_t(in.u16le()));
    if (!s_texts.empty() && s_texts.back() != 0)
        s_texts.push_back(0);
    buildTextTable();
    return textCount();
}

uint32_t prefs_Apply(uint32_t carCount, uint32_t carOverride)
{
    main_Stub();
    buildCharTable();
    if (!loadLanguageTexts()) {
        LOG_TRACE();
        return 0;
    }
    if (textCount() == 0) {
        LOG_ERROR("No strings found");
        return 0;
    }
    buildTextTable();
    // The units of measure take the unit word once the race settings are in (main function).
    prefs_CarSetupClamp();
    prefs_ClampSettings(carCount, carOverride);
    // The music volume is handed to the music player here once it exists.
    return 1;
}

void prefs_CarSetupClamp()
{
    CarSetupValues& c = main_Settings.carSetup;
    for (float& ratio : c.gearRatio)
        keepIn(ratio, 0.8f, 1.2f);
    keepIn(c.brakeBalance, 0.0f, 2.0f);
    atMost(c.antiSpinSystem, 1u);
    atMost(c.antiRollBarFront, 2u);
    atMost(c.antiRollBarRear, 2u);
    atMost(c.dampersFront, 2u);
    atMost(c.dampersRear, 2u);
    atMost(c.toeFront, 16u);
    atMost(c.toeRear, 10u);
    atMost(c.camberFront, 6u);
    atMost(c.camberRear, 6u);
    atMost(c.rideheightFront, 2u);
    atMost(c.rideheightRear, 2u);
}

void prefs_ClampSettings(uint32_t carCount, uint32_t carOverride)
{
    ConfigSettings& s = main_Settings;
    if (s.viewMode < 0 || s.viewMode > 11)
        s.viewMode = 2;
    atMost(s.difficulty, 4u);
    atMost(s.aiPhysics, 1u);
    keepIn<uint32_t>(s.laps, 1, PREFS_MAX_LAPS);
    keepIn<uint32_t>(s.opponents, 1, PREFS_MAX_OPPONENTS);
    atMost(s.winnerVRAX, 1u);
    if (s.winnerZID < 0 || s.winnerZID > 1)
        s.winnerZID = 1;
    clampCar(s, carCount, carOverride);
    atMost(s.tyre, 2u);
    choiceIn(s.transmission, 1);
    keepIn(s.viewDistance, 0.5f, 2.5f);
    choiceIn(s.carDetail, 3);
    choiceIn(s.trackDetail, 3);
    atMost(s.rearMirror, 1u);
    atMost(s.nameTags, 1u);
    keepIn(s.fieldOfView, 60.0f, 90.0f);
    for (float* volume : {&s.volumeMusic, &s.volumeCars, &s.volumeEnv, &s.volumeSpeech, &s.volumeMenu})
        keepIn(*volume, 0.0f, 1.0f);
    keepIn(s.balance, -1.0f, 1.0f);
}

void prefs_BuildCharTable() { buildCharTable(); }

const char16_t* prefs_Text(uint32_t n)
{
    if (n >= PREFS_TEXT_COUNT || !s_textTable[n])
        return kEmpty;
    return s_textTable[n];
}

const char16_t* prefs_LaterText(uint32_t n)
{
    // Walked each time: a handful of names, read when a page shows them.
    uint64_t wanted = uint64_t(PREFS_TEXT_COUNT) + n, at = 0;
    for (size_t i = 0; i < s_texts.size(); ++i) {
        if (at == wanted)
            return &s_texts[i];
        while (s_texts[i])
            ++i;
        ++at;
    }
    return kEmpty;
}

const char16_t* prefs_Char(uint32_t n)
{
    if (n >= PREFS_CHAR_COUNT || !s_charTable[n])
        return kEmpty;
    return s_charTable[n];
}
