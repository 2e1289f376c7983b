#include "frontend/highscore_sample.h"

#include "frontend/highscore_client.h"
#include "frontend/main_menu_sample.h"
#include "frontend/highscore_table.h"
#include "frontend/setup_rows_sample.h"
#include "frontend/slider_vrax.h"
#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "race/records.h"
#include "shell/track_table.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <set>
#include <string>

namespace {

// The LAN button sits on the row of Back, wide enough for its label and
// clear of Quit in the corner.
constexpr float kLanX = 300.0f, kLanY = FE_SAMPLE_BACK_Y, kLanWidth = 180.0f, kLanHeight = 24.0f;


} // namespace

void fe_SampleHighscorePage(MeSystem* system, LoGroup* pages, MeFrame* mainFrame)
{
    LoGroup* page = widgets_SampleNewGroup(system, "HighscoreGroup", "Highscores");
    widgets_SampleButton(system, pages, "HighscorePage", "Highscores", new AcSetGroup(system, mainFrame, page, false),
                  FE_SAMPLE_PAGE_X, fe_SamplePageY(7), FE_SAMPLE_PAGE_WIDTH, FE_SAMPLE_PAGE_HEIGHT);

    auto* table = new MeHighscore(system);
    table->SetSize(560.0f, 200.0f);
    widgets_SamplePlace(system, page, table, "HighscoreTable", 40.0f, 80.0f);
    // Each row shows the driver over the car, and the time over the gap to
    // the best: the columns say so.
    fe_SampleNote(system, page, "HighscoreDriverHeading", "Driver / car", 40.0f, 60.0f, 240.0f);
    fe_SampleNote(system, page, "HighscoreTimeHeading", "Time / gap", 290.0f, 60.0f, 240.0f);
    // The screen's scroll variable, bound by name when the page loads.
    DaObjectRef scroll(new DaHighscoreScroll(system));
    scroll->SetName("HighscoreScroll");
    // Its ends in words: the table's top and its end, no number over the
    // cursor.
    auto* scroller = widgets_SamplePlace(system, page,
                                  new MeSliderVrax(system, 300.0f, 16.0f, std::move(scroll), 0.0f, 5.0f, 1.0f, true),
                                  "HighscoreSlider", 40.0f, 300.0f);
    *scroller->GetTopDataRef() = DaObjectRef(new DaString(system, "", nullptr));
    *scroller->GetLeftDataRef() = DaObjectRef(new DaString(system, "Top", nullptr));
    *scroller->GetMiddleDataRef() = DaObjectRef(new DaString(system, "", nullptr));
    *scroller->GetRightDataRef() = DaObjectRef(new DaString(system, "End", nullptr));
    // Above the table: best laps or best race times.
    SetupRowsLayout row;
    row.left = 40.0f;
    row.top = 40.0f;
    row.captionWidth = 70.0f;
    row.sliderWidth = 60.0f;
    row.valueWidth = 190.0f;
    fe_SampleOptionRow(system, page, row, 0, 0, "LapOrRace", "Table", 0.0f, 1.0f, "LapOrRaceName", FE_RANGE_NONE);
    widgets_SampleButton(system, page, "HighscoreLan", "LAN highscores", new AcUploadHighscores(system), kLanX, kLanY, kLanWidth,
                  kLanHeight);
    fe_SamplePageBack(system, page, "HighscoreGroupBack", new AcSetGroup(system, mainFrame, nullptr, true));
}

void fe_SampleBestTimes(const std::vector<uint8_t>& trackTable)
{
    struct Driver {
        const char* name;
        uint32_t car;
    };
    static const Driver kDrivers[] = {{"Mira Kovac", 3}, {"Tomas Reyn", 11}, {"Ada Lindqvist", 20}, {"Jon Aarde", 7},
                                      {"Sela Moreau", 28}, {"Pim Oduya", 15}, {"Kai Brenner", 33}};
    // Laps the sample cars drive: every sample track's recorded lap (the
    // line the computer's drivers follow), a little slower for the best of
    // the table; the circuit the other way round (the second kind) is driven
    // on a line made for the first, some fifth slower. 1/100 s.
    uint32_t recorded = 3100;
    std::string telemetry = tm_SampleText();
    if (TM_DATA* data = tm_Parse(telemetry.data(), uint32_t(telemetry.size()))) {
        if (std::isfinite(data->lapTime) && data->lapTime > 0.0f)
            recorded = uint32_t(std::lround(double(data->lapTime) * 100.0));
        mem_Free(data);
    }
    const uint32_t kFirstLap[RECORDS_KINDS] = {recorded * 103 / 100, recorded * 122 / 100};
    std::set<uint32_t> filled; // a track may stand in the table more than once
    for (size_t at = 0; at + TRACK_ENTRY_SIZE <= trackTable.size(); at += TRACK_ENTRY_SIZE) {
        ByteReader entry(trackTable.data() + at, TRACK_ENTRY_SIZE);
        entry.skip(4);
        const uint32_t selector = entry.u32le();
        if (!filled.insert(selector).second)
            continue;
        for (uint32_t kind = 0; kind < RECORDS_KINDS; ++kind) {
            uint32_t time = kFirstLap[kind];
            for (const Driver& d : kDrivers) {
                records_Insert(selector, kind, 0, time, 0, d.name, d.car, 0, 0, 0);
                // Race times for every race length, for the page's switch.
                for (uint32_t laps = 1; laps <= RECORDS_LAP_SLOTS; ++laps)
                    records_Insert(selector, kind, laps, 0, time * laps + 400, d.name, d.car, 0, 0, 0);
                time += 47;
            }
        }
    }
}
