#include "frontend/replay_widgets.h"

#include "foundation/error_reporter.h"
#include "frontend/file_notices.h"
#include "frontend/game_dialog.h"
#include "frontend/main_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/setup_variables.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "shell/recordings.h"
#include "shell/track_table.h"
#include "widgets/data_string.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

ME_DEFINE_CLASS(MeReplayList)
ME_DEFINE_CLASS(AcPlayReplay)
ME_DEFINE_CLASS(AcDeleteReplay)
ME_DEFINE_CLASS(AcDeleteReplayNow)

namespace {

struct ReplayWidgetsRow {
    uint32_t index; // in the recordings list
    std::string text;
};

std::vector<ReplayWidgetsRow> g_rows;
int32_t g_replayWidgetsSelection = -1;
FeReplayPlayer g_player = nullptr;

int32_t replayWidgetsBoundedSelection()
{
    if (g_replayWidgetsSelection < 0 || size_t(g_replayWidgetsSelection) >= g_rows.size())
        g_replayWidgetsSelection = -1;
    return g_replayWidgetsSelection;
}

// Seconds since 1970 as a date and time of day (UTC).
std::string dateOf(uint32_t seconds)
{
    const int64_t days = seconds / 86400, secondsOfDay = seconds % 86400;
    // Days since 1970 to a civil date (proleptic Gregorian).
    const int64_t z = days + 719468, era = z / 146097, dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d", int(year % 100), int(month), int(day),
                  int(secondsOfDay / 3600), int(secondsOfDay / 60 % 60));
    return text;
}

// The track as the other pages name it: the entry of the track table with
// the recording's location and variant; one the table lacks by those.
std::string trackOf(uint32_t trackId)
{
    const uint32_t location = trackId >> 16, variant = trackId & 0xFFFF;
    const RaceSetupBlock& r = race_Setup();
    for (uint32_t t = 0; r.Tracks && t < r.TrackCount; ++t)
        if (track_LocationIndex(r.Tracks[t]) == location && track_VariantIndex(r.Tracks[t]) == variant)
            return fe_TrackName(t);
    const char* locationName = track_LocationName(location);
    const char* variantName = track_VariantName(variant);
    if (!locationName || !variantName)
        return "Track " + std::to_string(trackId);
    return std::string(locationName) + " " + variantName;
}

// What the recording was run as: a time attack, or a race (a single
// race's, a championship's or a network game's, its sessions among them).
// An older file, which does not say, was a time attack when its car drove
// alone.
const char* kindOf(const RecordEntry& e)
{
    const bool timeAttack = e.gameType == RECORD_GAME_TYPE_UNKNOWN ? e.players == 1
                                                                   : e.gameType == FE_GAME_TYPE_TIME_ATTACK;
    return timeAttack ? "Time attack" : "Race";
}

DaObjectRef replayWidgetsTextOf(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// The main menu to leave around a replay.
MainMenu* menuToLeave()
{
    MainMenu* menu = MainMenu::Current();
    return menu && menu->RunsRaces() ? menu : nullptr;
}

} // namespace

int32_t fe_ReplaySelection() { return g_replayWidgetsSelection; }

void fe_SetReplaySelection(int32_t row) { g_replayWidgetsSelection = row < 0 ? -1 : row; }

void fe_SetReplayPlayer(FeReplayPlayer player) { g_player = player; }

void fe_ReplayListBuild()
{
    record_Exit();
    record_Init();
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < record_Count(); ++i)
        order.push_back(i);
    // Newest first; the scan's order among recordings of the same second.
    std::stable_sort(order.begin(), order.end(),
                     [](uint32_t a, uint32_t b) { return record_Get(a)->saveTime > record_Get(b)->saveTime; });
    g_rows.clear();
    for (uint32_t i : order) {
        const RecordEntry* e = record_Get(i);
        char player[RECORD_NAME_SIZE + 1] = {};
        std::snprintf(player, sizeof player, "%.*s", int(RECORD_NAME_SIZE), e->playerName);
        std::string row =
            dateOf(e->saveTime) + "  " + kindOf(*e) + "  " + trackOf(e->trackId) + "  " + fe_CarName(e->playerCar);
        if (player[0])
            row += std::string("  ") + player;
        g_rows.push_back({i, std::move(row)});
    }
    replayWidgetsBoundedSelection();
}

uint32_t fe_ReplayListCount() { return uint32_t(g_rows.size()); }

const char* fe_ReplayListRow(uint32_t row) { return row < g_rows.size() ? g_rows[row].text.c_str() : nullptr; }

int32_t fe_ReplayListIndex(uint32_t row) { return row < g_rows.size() ? int32_t(g_rows[row].index) : -1; }

// ------------------------------------------------------------------ list

// The recordings folder read again, newest first.
MeReplayList::MeReplayList(MeSystem* system)
    : CursorListBox(system,
                    {fe_ReplayListBuild, fe_ReplayListCount, fe_ReplayListRow, replayWidgetsBoundedSelection, fe_SetReplaySelection})
{
}

void MeReplayList::OnPick(LoEntry* entry)
{
    AcObjectRef play(new AcPlayReplay(m_system));
    if (play)
        play->Run(m_system, entry);
}

// ------------------------------------------------------------------ actions

namespace {

// The play's end: traced; a replay that did not play told as refused, one
// recorded by another version (fe_TellReplayRules) told as such over the
// page it was chosen on.
void replayPlayed(MeSystem* system, bool played, const char* path)
{
    fe_MenuTrace("return PlayReplay %d", played ? 1 : 0);
    if (played) {
        fe_ShowKeptAside(system);
        return;
    }
    fe_ForgetReplayRules();
    // The first error is the cause (a header out of range, a file that does
    // not read); the later ones only say that the replay failed because of it.
    const std::string text = fe_ReplayRefusalText(log_FirstError(), path);
    if (!me_OpenDialog<GameMessageDialog>(system, FE_TEXT_REFUSAL_TITLE, text.c_str(), GAMEDIALOG_NOTICE))
        LOG_WARNING("AcPlayReplay: the message could not be shown");
}

ActivityTask<bool> playSequence(MeSystem* system, MainMenu& menu, std::string path)
{
    const bool played = co_await fe_RaceFrameTask(menu, g_player());
    replayPlayed(system, played, path.c_str());
    co_return played;
}

} // namespace

bool AcPlayReplay::Run(MeSystem* system, LoEntry*)
{
    const int32_t chosen = replayWidgetsBoundedSelection();
    if (chosen < 0)
        return true;
    fe_MenuTrace("call PlayReplay");
    MainMenu* menu = menuToLeave();
    const int32_t index = fe_ReplayListIndex(uint32_t(chosen));
    const RecordEntry* entry = index >= 0 ? record_Get(uint32_t(index)) : nullptr;
    log_ClearLastError();
    // Named as "-replay" names it: the entry's path is the recordings
    // folder's, as the settings write it.
    const std::string shown = entry ? fe_ShownPath(entry->path) : std::string();
    // The file is checked first: a refused one is told whoever would play it.
    if (entry && record_LoadFile(entry->path, replay_CheckFile) && menu && g_player) {
        fe_TellReplayRules(shown.c_str());
        // On the program's loop the replay plays after this step's widgets.
        menu->StartSequence("PlayReplay", playSequence(system, *menu, shown));
        return true;
    }
    replayPlayed(system, false, entry ? shown.c_str() : nullptr);
    return true;
}

bool AcDeleteReplay::Run(MeSystem* system, LoEntry*)
{
    if (replayWidgetsBoundedSelection() < 0)
        return true;
    if (!me_OpenDialog<GameQuestionDialog>(system, 260.0f, 120.0f, replayWidgetsTextOf(system, FE_TEXT_REPLAY_DELETE_TITLE),
                                           replayWidgetsTextOf(system, FE_TEXT_REPLAY_DELETE_QUESTION),
                                           AcObjectRef(new AcDeleteReplayNow(system))))
        LOG_WARNING("AcDeleteReplay: the question could not be shown");
    return true;
}

bool AcDeleteReplayNow::Run(MeSystem*, LoEntry*)
{
    const int32_t chosen = replayWidgetsBoundedSelection();
    if (chosen < 0)
        return true;
    const int32_t index = fe_ReplayListIndex(uint32_t(chosen));
    if (index >= 0) {
        fe_MenuTrace("delete replay %s", fe_ReplayListRow(uint32_t(chosen)));
        record_Delete(uint32_t(index));
    }
    fe_ReplayListBuild();
    g_replayWidgetsSelection = -1;
    return true;
}
