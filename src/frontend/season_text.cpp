/*
 * Turns a championship season's standings into lines of words and offers them to screens as named
 * text variables. fe_SeasonText builds the words from a summary, which comes either from a save
 * or, through fe_SeasonNow, from the standings held now. At each read a variable calls its source
 * function and cuts out its own line, so a new result or choice shows without adding the variables
 * again. Two file-wide values feed those sources: the result text last set, and a counter that
 * makes the chosen save be read again after a new listing.
 */
#include "frontend/season_text.h"

#include "frontend/champ_widgets.h"
#include "frontend/setup_variables.h"
#include "race/race_setup.h"
#include "widgets/data_string.h"
#include "widgets/system.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Size of one variable's buffer, its closing zero included: a longer text is cut after 511 bytes.
enum : uint32_t { SEASON_TEXT_SIZE = 512 };

std::string g_seasonResult;
// Bumped whenever the saves are listed again: a save continued meanwhile
// is read again.
uint32_t g_savesListed = 0;

std::string ordinal(uint32_t place)
{
    // The last two digits choose the ending, with 11 to 13 caught before the last digit counts:
    // 112 gives n = 12 and "112th", 22 gives "22nd".
    const uint32_t n = place % 100;
    const char* suffix = n >= 11 && n <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(place) + suffix;
}

// The player by the season's name; a computer driver by the driver table's.
std::string entryName(const ChampSaveSummary& season, uint32_t index)
{
    const ChampStanding& e = season.entry[index];
    if (index == season.playerEntry || e.kind == 0)
        return season.name[0] ? season.name : "You";
    // Names come from the driver table loaded now, even for a saved season. Without a table, with
    // an id past its end or an empty name, a number counted from 1 stands in: id 4 reads "Driver
    // 5".
    const RaceSetupBlock& r = race_Setup();
    if (r.Drivers && e.driverId < r.DriverCount && r.Drivers[e.driverId].name[0])
        return r.Drivers[e.driverId].name;
    return "Driver " + std::to_string(e.driverId + 1);
}

// The active entries, most points first (the earlier entry first on a tie).
std::vector<uint32_t> byPoints(const ChampSaveSummary& season)
{
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i)
        if (season.entry[i].active == 1)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&season](uint32_t a, uint32_t b) { return season.entry[a].points > season.entry[b].points; });
    return order;
}

// The chosen save's words, read once for each choice.
const std::string& chosenSeasonText()
{
    static std::string key, text;
    const int32_t chosen = fe_ChampSelection();
    const char* name = chosen >= 0 ? champ_SaveListGetName(uint32_t(chosen)) : nullptr;
    const std::string now =
        name ? std::to_string(g_savesListed) + ":" + std::to_string(chosen) + ":" + name : std::string();
    // With nothing chosen the key is empty, as at the start, and so is the text. A save that fails
    // to read leaves its key here too, so it is tried again only once the listing, the index or
    // the name changes.
    if (now != key) {
        key = now;
        ChampSaveSummary season;
        text = name && champ_SaveSummary(uint32_t(chosen), &season) ? fe_SeasonText(season, 0) : std::string();
    }
    return text;
}

const std::string& seasonResultText() { return g_seasonResult; }

// One line of a text made in words (a page shows each in a box of its
// own): line 0 is the whole text.
class DaSeasonTextLine : public DaString {
public:
    DaSeasonTextLine(MeSystem* owner, const std::string& (*text)(), uint32_t line, const char* name)
        : DaString(owner, m_text, sizeof m_text - 1, name), m_source(text), m_line(line)
    {
    }
    const char* GetText() override
    {
        const std::string& whole = m_source();
        size_t begin = 0;
        for (uint32_t n = 1; n < m_line && begin != std::string::npos; ++n) {
            begin = whole.find('\n', begin);
            begin = begin == std::string::npos ? begin : begin + 1;
        }
        std::string line;
        if (m_line == 0)
            line = whole;
        else if (begin != std::string::npos)
            line = whole.substr(begin, whole.find('\n', begin) - begin);
        std::snprintf(m_text, sizeof m_text, "%s", line.c_str());
        return m_text;
    }
    // The words are derived from the source, so setting them from outside changes nothing.
    void SetFromText(const char*) override {}

private:
    const std::string& (*m_source)();
    uint32_t m_line;
    char m_text[SEASON_TEXT_SIZE] = {};
};

} // namespace

std::string fe_SeasonText(const ChampSaveSummary& season, uint32_t rows)
{
    char word[64];
    const uint32_t classText = FE_SEASON_CLASS_TEXT + (season.kind == CHAMP_KIND_4 ? 0u : 1u);
    std::string text = fe_WordOf(int32_t(classText), word, sizeof word)
                           ? word
                           : std::string(season.kind == CHAMP_KIND_4 ? "VRAX" : "ZID") + " class";
    // currentWeekend counts from 0: a value of 2 reads "Weekend 3", and CHAMP_WEEKENDS or more
    // means the season is over.
    const bool over = season.currentWeekend >= CHAMP_WEEKENDS;
    text += over ? "\nSeason over"
                 : "\nWeekend " + std::to_string(season.currentWeekend + 1) + " of " + std::to_string(CHAMP_WEEKENDS);
    const std::vector<uint32_t> order = byPoints(season);
    if (order.empty())
        return text;
    const uint32_t first = order.front();
    text += std::string(over ? "\nChampion: " : "\nLeader: ") + entryName(season, first) + ", " +
            std::to_string(season.entry[first].points) + " points";
    // The order holds only active entries: an inactive player gets no line here, and the table
    // rows below move up by one.
    const auto player = std::find(order.begin(), order.end(), season.playerEntry);
    if (player != order.end())
        text += "\nYou: " + ordinal(uint32_t(player - order.begin()) + 1) + ", " +
                std::to_string(season.entry[season.playerEntry].points) + " points";
    for (uint32_t i = 0; i < rows && i < order.size(); ++i)
        text.append("\n")
            .append(std::to_string(i + 1))
            .append(". ")
            .append(entryName(season, order[i]))
            .append("  ")
            .append(std::to_string(season.entry[order[i]].points));
    return text;
}

ChampSaveSummary fe_SeasonNow(uint8_t kind, uint32_t weekend)
{
    const ChampStandings& st = champ_Standings();
    ChampSaveSummary season;
    season.kind = kind;
    season.currentWeekend = weekend;
    season.entryCount = st.count;
    season.playerEntry = st.playerEntry;
    std::snprintf(season.name, sizeof season.name, "%s", race_Setup().PlayerName);
    std::copy(std::begin(st.entry), std::end(st.entry), std::begin(season.entry));
    return season;
}

void fe_AddSeasonVariables(MeSystem* screen)
{
    if (!screen)
        return;
    const struct {
        const char* name;
        const std::string& (*text)();
        uint32_t lines;
    } kinds[] = {{"ChampSummary", chosenSeasonText, FE_SEASON_SUMMARY_LINES},
                 {"SeasonResult", seasonResultText, FE_SEASON_RESULT_LINES}};
    for (const auto& kind : kinds)
        fe_AddTextLines(screen, kind.name, kind.text, kind.lines);
}

void fe_AddTextLines(MeSystem* screen, const char* name, const std::string& (*text)(), uint32_t lines)
{
    if (!screen || !name || !text)
        return;
    // The end is included because 0 is the whole text: "ChampSummary" with 4 lines makes five
    // variables, the bare name and those numbered 1 to 4.
    for (uint32_t line = 0; line <= lines; ++line) {
        const std::string named = line ? name + std::to_string(line) : std::string(name);
        screen->Objects().AddVariable(DaObjectRef(new DaSeasonTextLine(screen, text, line, named.c_str())));
    }
}

void fe_SetSeasonResult(const std::string& text) { g_seasonResult = text; }

void fe_SeasonSavesListed() { ++g_savesListed; }
