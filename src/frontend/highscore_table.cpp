/*
 * Draws the best-time table of the chosen track and keeps the scroll position it starts from.
 * DaHighscoreScroll stores what a slider gives it in fe_HighscoreScroll, and MeHighscore::Draw
 * reads that index afresh on its next call, so the two need no link to one another. Draw uses one
 * text and one time graphical for all its rows: it writes m_text or g_shownTime, then draws the
 * graphical bound to it, so a value must be drawn before the next one overwrites it.
 */
#include "frontend/highscore_table.h"

#include "frontend/main_menu.h"
#include "race/race_setup.h"
#include "race/records.h"
#include "shell/languages.h"
#include "shell/track_table.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

uint32_t fe_HighscoreScroll = 0;

ME_DEFINE_CLASS(MeHighscore)
ME_DEFINE_CLASS(DaHighscoreScroll)

namespace {

// The time the time graphical shows (1/100 s), shared like the scroll.
uint32_t g_shownTime = 0;

const float kHighscoreTableWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum : uint8_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 2 };

// The best-time table of the chosen track and direction; false when there is
// no chosen track.
bool currentTable(uint32_t* selector, uint32_t* kind)
{
    const RaceSetupBlock& r = race_Setup();
    if (!r.Tracks || r.TrackId >= r.TrackCount)
        return false;
    *selector = r.Tracks[r.TrackId].trackId;
    *kind = r.GameTrackMode;
    return true;
}

} // namespace

// The graphicals are bound to the addresses of m_text and g_shownTime, so a later write shows at
// the next draw without new objects. The text length given is 63, one less than the buffer, for
// the terminator.
MeHighscore::MeHighscore(MeSystem* system)
    : LoControl(system, 30.0f, 30.0f),
      m_textGraphical(
          new GrText(system, DaObjectRef(new DaString(system, m_text, int32_t(sizeof m_text) - 1, nullptr)), "normal")),
      m_timeGraphical(new GrTime(system, DaObjectRef(new DaUL(system, &g_shownTime, nullptr)), "normal"))
{
}

void MeHighscore::drawAt(GrObjectRef graphical, float x, float y, const MeClipRect& clip, FxPainter* painter)
{
    DrawGraphical(std::move(graphical), MeClipRect{x, y, 0.0f, 0.0f}, kHighscoreTableWhite, clip, painter);
}

void MeHighscore::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    uint32_t selector = 0, kind = 0;
    // The page's lap-or-race switch: the best laps, or the best race times
    // over the race's length.
    const uint32_t laps = LapOrRace ? race_Setup().GameNLaps : 0;
    // Entry 0 is asked for with null outputs just to learn whether the table exists.
    if (!m_textGraphical || !m_timeGraphical || !currentTable(&selector, &kind) ||
        !records_GetLapsEntry(0, selector, kind, laps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return;
    auto* text = static_cast<GrTextAbstract*>(m_textGraphical.Get());
    auto* time = static_cast<GrTextAbstract*>(m_timeGraphical.Get());
    const char* small = m_system ? m_system->Objects().FindFont("small") : nullptr;
    const char* normal = m_system ? m_system->Objects().FindFont("normal") : nullptr;

    float x = position.x, y = position.y;
    uint32_t reference = 0;
    // Held in 64 bits because the scroll may be UINT32_MAX, where first + HIGHSCORE_ROWS would
    // wrap in 32 bits and upset the loop's bounds.
    const uint64_t first = fe_HighscoreScroll;
    for (uint64_t i = first; i < first + HIGHSCORE_ROWS && i + 1 <= RECORDS_ENTRIES; ++i) {
        x += float(HIGHSCORE_NAME_X);
        std::snprintf(m_text, sizeof m_text, "%u.", unsigned(i + 1));
        text->SetFont(normal);
        text->SetAlign(ALIGN_RIGHT);
        drawAt(m_textGraphical, x, y, clip, painter);

        uint32_t entryTime = 0, car = 0;
        char name[RECORDS_NAME_OUT_SIZE] = {};
        if (!records_GetLapsEntry(uint32_t(i), selector, kind, laps, &entryTime, name, &car, nullptr, nullptr, nullptr))
            break;
        std::snprintf(m_text, sizeof m_text, "%s", name);
        text->SetAlign(ALIGN_LEFT);
        drawAt(m_textGraphical, x, y, clip, painter);
        x += float(HIGHSCORE_TIME_X - HIGHSCORE_NAME_X);

        if (entryTime == RECORDS_NO_TIME)
            entryTime = 0;
        // The first time in view becomes the reference and the rows below show their distance from
        // it: after 3193, a time of 3240 gives 47. Times must not fall from row to row, as the
        // subtraction is unsigned.
        if (!reference)
            reference = entryTime;
        g_shownTime = entryTime;
        time->SetFont(normal);
        drawAt(m_timeGraphical, x, y, clip, painter);
        y += float(HIGHSCORE_LINE);

        text->SetFont(small);
        time->SetFont(small);
        if (entryTime && language_CarNameText(car) >= 0) {
            std::snprintf(m_text, sizeof m_text, "SID_%03d", int(language_CarNameText(car)));
            drawAt(m_textGraphical, x - float(HIGHSCORE_TIME_X - HIGHSCORE_NAME_X), y, clip, painter);
        }
        if (reference && entryTime) {
            g_shownTime = entryTime - reference;
            drawAt(m_timeGraphical, x, y, clip, painter);
        } else {
            g_shownTime = 0;
        }
        // Back to the left edge for the next rank. With two lines of 20, the next entry starts 40
        // units lower.
        x -= float(HIGHSCORE_TIME_X);
        y += float(HIGHSCORE_LINE);
    }
    text->SetFont(normal);
    time->SetFont(normal);
}

void MeHighscore::ReleaseReferences()
{
    ObjectRef::ReleaseGraphic(&m_textGraphical);
    ObjectRef::ReleaseGraphic(&m_timeGraphical);
    LoControl::ReleaseReferences();
}

DaHighscoreScroll::DaHighscoreScroll(MeSystem* owner) : DaObject(owner, nullptr) {}

void DaHighscoreScroll::SetFloat(float value)
{
    // The negated test also sends NaN to 0, since NaN fails every comparison. The upper bound is 2
    // to the 32nd, from which the conversion to uint32_t would be undefined.
    if (!(value > 0.0f))
        fe_HighscoreScroll = 0;
    else if (value >= 4294967296.0f)
        fe_HighscoreScroll = UINT32_MAX;
    else
        fe_HighscoreScroll = uint32_t(value);
}

void DaHighscoreScroll::SetFromText(const char* text) { SetFloat(float(text ? std::atoi(text) : 0)); }

const char* DaHighscoreScroll::GetText() { return nullptr; }

float DaHighscoreScroll::GetFloat() { return float(fe_HighscoreScroll); }

void fe_AddHighscoreScroll(MeSystem* system)
{
    if (!system)
        return;
    // Named before it is handed over, because the move leaves nothing here to name.
    DaObjectRef scroll(new DaHighscoreScroll(system));
    if (scroll)
        scroll->SetName("HighscoreScroll");
    system->Objects().AddVariable(std::move(scroll));
}
