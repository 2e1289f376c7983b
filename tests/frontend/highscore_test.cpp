// The highscore table control and its shared scroll variable, drawn on a
// recording screen over best-time tables entered through the race's records.
#include "frontend/highscore_table.h"
#include "frontend/registration.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/records.h"
#include "shell/track_table.h"

#include "../widgets/draw_screen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// The fixture's track and the entries made by enter() share this value, so the table finds its
// rows only while both use it.
constexpr uint32_t kSelector = records_Selector(3, 1);

// Points the race setup at a single track of its own and starts with empty records, so that a test
// sees just what enter() put in. The records, the race setup and the scroll position are global
// and are set back in TearDown.
class Highscore : public ::testing::Test {
protected:
    void SetUp() override
    {
        records_Reset();
        track.trackId = kSelector;
        saved = RaceSetup.Tracks;
        RaceSetup.Tracks = &track;
        RaceSetup.TrackCount = 1;
        RaceSetup.TrackId = 0;
        RaceSetup.GameTrackMode = 0;
        fe_HighscoreScroll = 0;
        // Both names are the ones the expected draws carry, so they are added before the first
        // draw.
        screen.Objects().AddFont("small");
        screen.Objects().AddFont("normal");
    }
    void TearDown() override
    {
        RaceSetup.Tracks = saved;
        RaceSetup.TrackCount = 0;
        records_Reset();
        fe_HighscoreScroll = 0;
    }
    // n entries of 60 s, 61 s ... (hundredths) for car ids 0, 1 ...
    void enter(uint32_t n)
    {
        // Rising times keep the insertion order as the ranking: loop index i becomes rank i + 1
        // with car id i, whose text is SID_102 + i.
        for (uint32_t i = 0; i < n; ++i) {
            const std::string name = "Driver" + std::to_string(i + 1);
            records_Insert(kSelector, 0, 3, 6000 + 100 * i, 6000 + 100 * i, name.c_str(), i, 0, 0, 0);
        }
    }
    // Draws the table once at (40, 80) and returns what the screen recorded. The painter handed to
    // the table has no target of its own, just the outer one as its parent, which holds the
    // screen's painter.
    std::vector<Drawn> draw()
    {
        MeHighscore table(&screen);
        FxPainter outer(FxObjectRef(screen.GetPainter()), GrPaintState{}, nullptr);
        FxPainter painter(FxObjectRef(), GrPaintState{}, &outer);
        table.Draw(nullptr, MePoint{40.0f, 80.0f}, MeClipRect{0.0f, 0.0f, 640.0f, 480.0f}, &painter);
        table.ReleaseReferences();
        return screen.take();
    }
    std::vector<std::string> texts(const std::vector<Drawn>& drawn)
    {
        std::vector<std::string> out;
        for (const Drawn& d : drawn)
            out.push_back(d.text);
        return out;
    }

    // A member, not a local, because RaceSetup.Tracks points at it for the whole test.
    TrackEntry track{};
    const TrackEntry* saved = nullptr;
    DrawScreen screen;
};

TEST_F(Highscore, AnEntryShowsRankNameTimeCarAndTheDifferenceOnTwoLines)
{
    enter(2);
    const std::vector<Drawn> drawn = draw();
    // Two entries of five draws, then three empty ones of three (rank, name, time).
    ASSERT_EQ(drawn.size(), 19u);
    struct Expect {
        const char* text;
        float x, y;
        const char* font;
        uint32_t align;
    };
    const Expect expected[] = {
        {"1.", 60, 80, "normal", 2},      {"Driver1", 60, 80, "normal", 0},   {"01:00:00", 290, 80, "normal", 0},
        {"SID_102", 60, 100, "small", 0}, {"--:--:--", 290, 100, "small", 0}, // the reference row's difference
        {"2.", 60, 120, "normal", 2},     {"Driver2", 60, 120, "normal", 0},  {"01:01:00", 290, 120, "normal", 0},
        {"SID_103", 60, 140, "small", 0}, {"00:01:00", 290, 140, "small", 0}, {"3.", 60, 160, "normal", 2},
    };
    // Compares the first 11 of the 19 draws, up to the rank of the first empty entry.
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].text, expected[i].text);
        EXPECT_EQ(drawn[i].rect[0], expected[i].x);
        EXPECT_EQ(drawn[i].rect[1], expected[i].y);
        EXPECT_EQ(drawn[i].font, expected[i].font);
        // The second byte of the flags holds the alignment: 2 for the ranks, 0 for the other
        // texts.
        EXPECT_EQ((drawn[i].flags >> 8) & 0xFF, expected[i].align);
        EXPECT_EQ(drawn[i].colour[0], 1.0f);
    }
}

TEST_F(Highscore, TheDifferenceIsToTheFirstTimeAndEmptyEntriesShowNoCar)
{
    enter(3);
    fe_HighscoreScroll = 1; // the reference is the first time drawn, not the table's best
    std::vector<std::string> shown = texts(draw());
    ASSERT_GE(shown.size(), 10u);
    // Driver2 with 61 s is now the reference and gets dashes. Driver3 shows 62 - 61 = 1 s, where
    // the table's best of 60 s would give 2 s.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 10),
              (std::vector<std::string>{"2.", "Driver2", "01:01:00", "SID_103", "--:--:--", "3.", "Driver3", "01:02:00",
                                        "SID_104", "00:01:00"}));
    // Rank 4 is an empty entry: rank and name, a zero time, no car, no difference.
    char empty[RECORDS_NAME_OUT_SIZE] = {};
    // Index 3 is rank 4. The name is read from the records, so the test does not depend on what an
    // empty entry is called.
    ASSERT_EQ(records_GetEntry(3, kSelector, 0, nullptr, empty, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 10, shown.begin() + 13),
              (std::vector<std::string>{"4.", empty, "--:--:--"}));
    EXPECT_EQ(shown[13], "5.");
}

TEST_F(Highscore, TheScrollPositionLimitsTheRanksToTen)
{
    enter(10);
    struct Case {
        uint32_t scroll;
        std::vector<std::string> ranks;
    };
    // Scroll 8 leaves two of the five rows. UINT32_MAX is the wrapping case: adding a row number
    // to it would come back to small ranks.
    for (const Case& c :
         {Case{0, {"1.", "2.", "3.", "4.", "5."}}, Case{8, {"9.", "10."}}, Case{10, {}}, Case{UINT32_MAX, {}}}) {
        fe_HighscoreScroll = c.scroll;
        std::vector<std::string> ranks;
        // Ranks are told from names and times by their closing full stop. The empty check comes
        // first because back() needs a character.
        for (const std::string& t : texts(draw()))
            if (!t.empty() && t.back() == '.')
                ranks.push_back(t);
        EXPECT_EQ(ranks, c.ranks) << c.scroll;
    }
}

TEST_F(Highscore, NothingIsDrawnWithoutATableOrATrack)
{
    enter(3);
    RaceSetup.GameTrackMode = 1; // the reverse direction's table is empty, yet it has ten rows
    EXPECT_EQ(texts(draw()).size(), 5u * 3u);
    RaceSetup.GameTrackMode = 2; // no such direction
    EXPECT_TRUE(draw().empty());
    RaceSetup.GameTrackMode = 0;
    track.trackId = records_Selector(12, 0); // a track the records have no set for
    EXPECT_TRUE(draw().empty());
    RaceSetup.TrackId = 1; // beyond the track table
    EXPECT_TRUE(draw().empty());
}

TEST_F(Highscore, TheScrollVariableSetsTheSharedPosition)
{
    // Two objects, one written and the other read, show that the position belongs to neither of
    // them.
    DaHighscoreScroll a(&screen), b(&screen);
    struct Case {
        const char* text;
        uint32_t position;
    };
    // The leading number counts and its fraction is cut: 3.7 gives 3 and 12abc gives 12. Negative
    // numbers and text without a number give 0.
    for (const Case& c : {Case{"3.7", 3}, Case{"-2", 0}, Case{"8", 8}, Case{"ten", 0}, Case{"12abc", 12}}) {
        a.SetFromText(c.text);
        EXPECT_EQ(fe_HighscoreScroll, c.position) << c.text;
        EXPECT_EQ(b.GetFloat(), float(c.position)) << c.text;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float outside the range of uint32_t is undefined in C++, so the limits matter:
    // below zero and NaN give 0, too large gives UINT32_MAX.
    for (const auto& [value, position] : std::vector<std::pair<float, uint32_t>>{
             {4.9f, 4}, {-0.5f, 0}, {-inf, 0}, {nan, 0}, {inf, UINT32_MAX}, {1e12f, UINT32_MAX}}) {
        b.SetFloat(value);
        EXPECT_EQ(fe_HighscoreScroll, position) << value;
    }
    EXPECT_EQ(a.GetText(), nullptr);
    EXPECT_EQ(a.TextLength(), 0u);
}

TEST_F(Highscore, BothClassesAreMadeByNameAndTheControlSavesAsAPlainControl)
{
    fe_RegisterClasses();
    MeClass* control = MeClass::Find("MeHighscore", ME_KIND_WIDGET);
    MeClass* variable = MeClass::Find("DaHighscoreScroll", ME_KIND_DATA);
    ASSERT_TRUE(control && variable);
    EXPECT_STREQ(control->GetBase()->GetName(), "LoControl");
    EXPECT_STREQ(variable->GetBase()->GetName(), "DaObject");
    ObjectRef made;
    control->Create(&made, &screen);
    ASSERT_TRUE(made);
    // The cast holds because the object was made by the class found under MeHighscore.
    auto* table = static_cast<MeHighscore*>(made.Get());
    EXPECT_EQ(table->GetWidth(), 30.0f);
    table->ReleaseReferences();
}

} // namespace
