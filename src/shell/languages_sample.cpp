#include "shell/languages_sample.h"

#include "foundation/byte_io.h"
#include "shell/languages.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"

#include <cstdio>
#include <string>

namespace {
// The words the screens, dialogs, the in-race display and the messages show
// by text id: "SID_n" is the font's string n + 160, which is the language's
// text n. A text no screen asks for stays empty, so that a screen asking for
// it shows up in the screen check rather than as a number on the screen.
struct SampleWord {
    uint32_t text;
    const char* word;
};
const SampleWord kSampleWords[] = {
    {2, "Championship"},
    {3, "Single race"},
    {25, "Continue"},
    {27, "Retire"},
    {32, "OK"},
    {33, "Cancel"},
    {34, "Yes"},
    {35, "No"},
    {38, "Qualifying"},
    {39, "Shoot-out"},
    {43, "Results"},
    {46, "First heat"},
    {47, "Second heat"},
    {48, "Time"},
    {61, "Good"},
    {62, "Poor"},
    {139, "Best laps"},
    {140, "Best race times"},
    {144, "VRAX class"},
    {145, "ZID class"},
    {237, "Response curve"},
    {275, "Standings"},
    {276, "Points"},
    {308, "Leave the race"},
    {309, "End the replay"},
    {404, "Keep the changes?"},
    {407, "New control layout"},
    {408, "Start over the saved one?"},
    {409, "New championship"},
    {415, "Layout changed"},
    {759, "Team"},
    {760, "Driver"},
    {761, "Engine"},
    {773, "Watch on"},
    // The choices' names: tyres, gearbox, direction, start, weather.
    {790, "Soft"},
    {791, "Hard"},
    {792, "Rain"},
    {793, "Automatic"},
    {794, "Manual"},
    {795, "Forward"},
    {796, "Reversed"},
    {797, "Standing"},
    {798, "Rolling"},
    {799, "Dry"},
    {800, "Rain"},
    {775, "Save set-up"},
    {776, "Replace that set-up?"},
    {777, "Load set-up"},
    // The in-race display's speed unit, by the units setting.
    {813, "km/h"},
    {814, "mph"},
    // What the main menu tells the player when it refuses a function.
    {815, "Not now"},                                  // SID_815: a refusal's title
    {816, "That could not be done (see the log)."},    // SID_816
    {817, "The lobby program vrax2lobby is missing."}, // SID_817
    {818, "Choose a car of the VRAX class first."},    // SID_818
    {819, "Choose a car of the ZID class first."},     // SID_819
    {820, "That replay could not be played."},         // SID_820
    {821, "Delete replay"},                            // SID_821
    {822, "Delete the chosen replay for good?"},       // SID_822
    // The option pages' choices: a switch, the detail levels.
    {780, "Off"},
    {781, "On"},
    {782, "Very low"},
    {783, "Low"},
    {784, "Normal"},
    {785, "High"},
};

// The control layouts' action names, action n at text 238 + n.
const char* const kActionNames[32] = {
    "Steer left",    "Steer right",   "Accelerate",   "Brake",       "Handbrake",       "Shift up",
    "Shift down",    "Reverse",       "Neutral",      "First gear",  "Second gear",     "Third gear",
    "Fourth gear",   "Fifth gear",    "Sixth gear",   "Previous view", "Next view",     "Look back",
    "Next car",      "Your car",      "Chat",         "Race statistics", "Race information", "Menu",
    "Left",          "Right",         "Up",           "Down",        "Select",          "Back",
    "Screenshot",    "Quit the game",
};
enum : uint32_t {
    ACTION_NAME_TEXT = 238,
    TRACK_NAME_TEXT = LANGUAGE_TRACK_NAME_TEXT,
    TRACK_INFO_TEXT = 416, // ten lines a track
    TRACK_INFO_TRACKS = LANGUAGE_NAMED_TRACKS,
    CAR_INFO_CARS = 37,  // cars with info pages
    CAR_OWN_PAGES = 20,  // cars 0-19 have their own info pages
    CAR_OWN_TEXT = 508,  // eleven texts a car
    CAR_TEAM_TEXT = 677, // two texts a car, cars 20-36
    CAR_SHARED_PAGES = 751,
};

std::string carName(uint32_t car)
{
    char name[32];
    if (car < CAR_OWN_PAGES)
        std::snprintf(name, sizeof name, "VRAX %02u", car + 1);
    else if (car < CAR_INFO_CARS)
        std::snprintf(name, sizeof name, "ZID %02u", car - CAR_OWN_PAGES + 1);
    else
        std::snprintf(name, sizeof name, "Guest %02u", car - CAR_INFO_CARS + 1);
    return name;
}

void put(std::vector<std::string>& texts, uint32_t id, std::string word)
{
    if (id < texts.size())
        texts[id] = std::move(word);
}

// The cars' names and info pages.
void carTexts(std::vector<std::string>& texts)
{
    for (uint32_t car = 0; car < CAR_INFO_CARS; ++car) {
        const std::string name = carName(car);
        if (car < CAR_OWN_PAGES) {
            const uint32_t a = CAR_OWN_TEXT + 11 * car;
            // Short lines: the info boxes are narrow.
            put(texts, a, name + " works");
            put(texts, a + 1, "Driver " + std::to_string(car + 1));
            put(texts, a + 2, "Sample V8");
            const char* const page[8] = {"Front V8",   "Rear drive", "Six gears", "Steel disc",
                                         "Soft, hard", "Rain tyres", "Tunable",   "Sample car"};
            for (uint32_t i = 0; i < 8; ++i)
                put(texts, a + 3 + i, page[i]);
        } else {
            const uint32_t a = CAR_TEAM_TEXT + 2 * car;
            put(texts, a, name + " team");
            put(texts, a + 1, "Driver " + std::to_string(car + 1));
        }
    }
    const char* const shared[8] = {"Front V8",   "Rear drive", "Five gears", "Steel disc",
                                   "Soft, hard", "Rain tyres", "Tunable",    "Customer"};
    for (uint32_t i = 0; i < 8; ++i)
        put(texts, CAR_SHARED_PAGES + i, shared[i]);
    // The car names last: they are what a player sees most.
    for (uint32_t car = 0; car < LANGUAGE_NAMED_CARS; ++car)
        put(texts, uint32_t(language_CarNameText(car)), carName(car));
}

// The sample track table's entries by name, each one distinct, and their
// info pages.
void trackTexts(std::vector<std::string>& texts)
{
    // The track id is the second word of each entry.
    const std::vector<uint8_t> table = track_SampleTable();
    const uint32_t count = uint32_t(table.size() / TRACK_ENTRY_SIZE);
    uint32_t seen[TRACK_SAMPLE_VARIANTS] = {};
    for (uint32_t i = 0; i < count && i < TRACK_INFO_TRACKS; ++i) {
        ByteReader in(table.data() + i * TRACK_ENTRY_SIZE + 4, 4);
        TrackEntry entry{};
        entry.trackId = in.u32le();
        const uint32_t variant = track_VariantIndex(entry);
        const char* location = track_LocationName(track_LocationIndex(entry));
        // Short names: they stand in a value's box and in the weekend's title.
        std::string name = variant ? "Oval long" : "Oval";
        const uint32_t repeat = variant < TRACK_SAMPLE_VARIANTS ? seen[variant]++ : 0u;
        if (repeat)
            name.append(" ").append(std::to_string(repeat + 1));
        put(texts, TRACK_NAME_TEXT + i, name);
        const uint32_t a = TRACK_INFO_TEXT + 10 * i;
        const std::string lines[10] = {name,      location ? location : "Sample",
                                       variant ? "Long" : "Short",
                                       "Two bends", "Pit lane",  "Start: mid", "Dry, rain", "Both ways",
                                       "AI lines",  "Sample"};
        for (uint32_t l = 0; l < 10; ++l)
            put(texts, a + l, lines[l]);
    }
}

} // namespace

std::vector<std::string> language_SampleWords()
{
    std::vector<std::string> texts(LANGUAGE_SAMPLE_TEXTS);
    carTexts(texts);
    trackTexts(texts);
    for (uint32_t action = 0; action < 32; ++action)
        put(texts, ACTION_NAME_TEXT + action, kActionNames[action]);
    for (const SampleWord& w : kSampleWords)
        put(texts, w.text, w.word);
    return texts;
}

std::vector<std::string> language_SampleLaterWords()
{
    // The race page's difficulty levels, the computers' pace from the
    // slowest on, and its damage levels: the table has no slots left for
    // them (its last ones name the late cars). Then the set-up's steps: the
    // anti-roll bars' and dampers' stiffness and the ride height.
    return {"Very easy", "Easy", "Medium", "Hard", "Very hard", "Off", "Bodywork", "Full",
            "Soft",      "Medium", "Stiff", "Low", "Medium", "High"};
}

std::vector<uint8_t> language_SampleTexts()
{
    std::vector<std::u16string> texts;
    for (const std::string& t : language_SampleWords())
        texts.emplace_back(t.begin(), t.end());
    for (const std::string& t : language_SampleLaterWords())
        texts.emplace_back(t.begin(), t.end());
    return language_EncodeTexts(texts);
}

std::vector<uint8_t> language_SampleInfo()
{
    static const char info[] = "Name English\r\n"
                               "Readme readme.txt\r\n"
                               "Font1 Small.fnt\r\n"
                               "Font2 Normal.fnt\r\n"
                               "Font3 Big.fnt\r\n"
                               "Font4 DigitalSmall.fnt\r\n"
                               "Font5 DigitalBig.fnt\r\n";
    return std::vector<uint8_t>(info, info + sizeof info - 1);
}
