/*
 * Speaks championship commentary by polling: a caller asks for the same subject repeatedly, and
 * the calls start a sample, follow it and finally report it done. The game_ChampSpeak functions
 * choose a subject from the championship standings and hand it to speech_SubjectSpeak, which picks
 * a sample and leaves the sound work to playStep and the installed hooks. Subjects, hooks and bank
 * base share one state. speech_SubjectTableInit must fill the subjects before any can speak, and a
 * finished one stays silent until speech_ResetStates.
 */
#include "race/commentary.h"

#include "foundation/error_reporter.h"
#include "race/game_random.h"
#include "race/race_setup.h"
#include "race/championship.h"
#include "race/race_setup_detail.h"

#include <cstdio>

const char SPEECH_NO_SAMPLES[] = "There is no speechsamples in this subjectbank.";
const char SPEECH_LOAD_FAILED[] = "Could'nt load SpeechSample";

namespace {

// The SUBJECT_ and DRIVER_ values index the rows of kWeekend and kDriver in
// speech_SubjectTableInit, so the order here and there must change together.
enum : uint32_t {
    SUBJECT_SPEAK1 = 0,
    SUBJECT_SPEAK2 = 1,
    SUBJECT_SPEAK3 = 2,
    SUBJECT_REPLAY = 3,
    DRIVER_LEADER_CLOSE = 0, // the leader's group, when the player trails
    DRIVER_LEADER_FAR = 1,
    DRIVER_PLAYER_CLOSE = 2, // the player's group, when he leads
    DRIVER_PLAYER_FAR = 3,
    DRIVER_CHAMPION = 4, // and on: by the champion's race wins
    DRIVER_CHAMPION_KINDS = 5,
    DIMMED = 3, // tenths: the other sounds while the commentator speaks
};

struct SpeechState {
    SpeechSubject weekend[SPEECH_CONTEXTS][SPEECH_GROUP_SUBJECTS];
    SpeechSubject driver[SPEECH_DRIVER_GROUPS][SPEECH_GROUP_SUBJECTS];
    SpeechHooks hooks = {};
    uint32_t bankBase = 0;
    uint32_t loadBank = 0;
};

SpeechState g_commentaryState;
SpeechState* const g_commentary = &g_commentaryState;

void forEachSubject(void (*f)(SpeechSubject&))
{
    for (auto& group : g_commentary->weekend)
        for (SpeechSubject& s : group)
            f(s);
    for (auto& group : g_commentary->driver)
        for (SpeechSubject& s : group)
            f(s);
}

void playStep(SpeechSubject& s)
{
    const SpeechHooks& h = g_commentary->hooks;
    if (!s.loaded) {
        // The sample numbers are relative: sample 25 with bank base 100 plays file 126.
        const uint32_t file = s.samples[s.chosen] + g_commentary->bankBase + 1;
        s.handle = h.play ? h.play(file) : 0;
        if (!s.handle) {
            LOG_ERROR(SPEECH_LOAD_FAILED);
            return;
        }
        s.loaded = s.playing = 1;
        // The levels are saved before they are lowered, since the end of the speech restores them
        // from savedVolume. A level of 0.8 drops to 0.24.
        for (uint32_t level = 0; level < SPEECH_VOLUMES; ++level) {
            s.savedVolume[level] = h.getVolume ? h.getVolume(level) : 0.0f;
            if (h.setVolume)
                h.setVolume(level, s.savedVolume[level] * float(DIMMED) / 10.0f);
        }
        s.state = SPEECH_STATE_PLAYING;
        return;
    }
    // Without an isPlaying hook the sample counts as finished on the call after its start.
    if (h.isPlaying && h.isPlaying(s.handle)) {
        s.state = SPEECH_STATE_PLAYING;
        return;
    }
    for (uint32_t level = 0; level < SPEECH_VOLUMES; ++level)
        if (h.setVolume)
            h.setVolume(level, s.savedVolume[level]);
    if (h.release)
        h.release(s.handle);
    s.handle = 0;
    s.loaded = s.playing = 0;
    s.state = SPEECH_STATE_DONE;
}

bool inChampionship() { return RaceSetup.GameType == CHAMP_GAME_TYPE; }

// The modulo keeps the index inside the table: an eventIndex of 8 gives context 0.
uint32_t context() { return champ_Standings().eventIndex % SPEECH_CONTEXTS; }

uint32_t speakWeekend(uint32_t index)
{
    if (!inChampionship())
        return 0;
    return speech_SubjectSpeak(&g_commentary->weekend[context()][index]);
}

} // namespace

// The hooks are copied, so the caller's struct need not outlive the call; null removes them.
void speech_SetHooks(const SpeechHooks* hooks) { g_commentary->hooks = hooks ? *hooks : SpeechHooks{}; }

void speech_SubjectAdd(SpeechSubject* subject, uint32_t sample)
{
    if (subject)
        subject->samples.push_back(sample);
}

void speech_SubjectAddRange(SpeechSubject* subject, uint32_t first, uint32_t last)
{
    // Both ends are included, and a first above last adds nothing.
    for (uint32_t n = first; n <= last && subject; ++n)
        subject->samples.push_back(n);
}

void speech_SubjectTableInit()
{
    forEachSubject([](SpeechSubject& s) { s = SpeechSubject{}; });
    static const uint32_t kWeekend[][2] = {{1, 3}, {4, 6}, {7, 9}, {10, 12}, {13, 15}, {16, 18}, {19, 21}, {22, 24}};
    static const uint32_t kDriver[][2] = {{25, 28}, {29, 33}, {34, 37}, {38, 41}, {42, 45},
                                          {46, 49}, {50, 54}, {55, 60}, {69, 72}};
    // Every group gets the same relative numbers, so the bank base decides which files they reach.
    // Subjects beyond the table rows stay empty.
    for (auto& group : g_commentary->weekend)
        for (uint32_t i = 0; i < sizeof kWeekend / sizeof kWeekend[0]; ++i)
            speech_SubjectAddRange(&group[i], kWeekend[i][0], kWeekend[i][1]);
    for (auto& group : g_commentary->driver)
        for (uint32_t i = 0; i < sizeof kDriver / sizeof kDriver[0]; ++i)
            speech_SubjectAddRange(&group[i], kDriver[i][0], kDriver[i][1]);
}

uint32_t speech_SubjectSpeak(SpeechSubject* s)
{
    if (!s)
        return 0;
    // Tested first, so that polling a spoken subject doesn't start it again.
    if (s->state == SPEECH_STATE_DONE)
        return s->state;
    if (s->samples.empty() && !s->playing) {
        LOG_ERROR(SPEECH_NO_SAMPLES);
        s->state = SPEECH_STATE_DONE;
        return s->state;
    }
    // The pick is made only while nothing plays; later polls must keep the index of the running
    // sample.
    if (!s->playing)
        s->chosen = game_Rand() % uint32_t(s->samples.size());
    playStep(*s);
    return s->state;
}

void speech_ResetStates()
{
    forEachSubject([](SpeechSubject& s) {
        // A playing subject is left alone: its state must follow the sample until playStep has
        // restored the volumes and released the handle.
        if (!s.playing)
            s.state = SPEECH_STATE_IDLE;
    });
}

void speech_SetBankBase(uint32_t base) { g_commentary->bankBase = base; }

void speech_FileName(uint32_t n, char* name)
{
    std::snprintf(name, SPEECH_FILE_NAME_SIZE, "audio\\commentary\\%03u.zqspeech", n);
}

SpeechSubject* speech_WeekendSubject(uint32_t c, uint32_t i)
{
    return c < SPEECH_CONTEXTS && i < SPEECH_GROUP_SUBJECTS ? &g_commentary->weekend[c][i] : nullptr;
}

SpeechSubject* speech_DriverSubject(uint32_t e, uint32_t i)
{
    return e < SPEECH_DRIVER_GROUPS && i < SPEECH_GROUP_SUBJECTS ? &g_commentary->driver[e][i] : nullptr;
}

uint32_t game_ChampSpeak1() { return speakWeekend(SUBJECT_SPEAK1); }
uint32_t game_ChampSpeak2() { return speakWeekend(SUBJECT_SPEAK2); }
uint32_t game_ChampSpeak3() { return speakWeekend(SUBJECT_SPEAK3); }
uint32_t game_ChampSpeakReplay() { return speakWeekend(SUBJECT_REPLAY); }

uint32_t game_ChampSpeakStandings()
{
    if (!inChampionship())
        return 0;
    ChampStandings& st = champ_Standings();
    uint32_t leader = CHAMP_MAX_ENTRIES;
    // The strict comparison gives a tie on points to the lowest entry index.
    for (uint32_t k = 0; k < CHAMP_MAX_ENTRIES; ++k)
        if (st.entry[k].active == 1 && (leader == CHAMP_MAX_ENTRIES || st.entry[k].points > st.entry[leader].points))
            leader = k;
    if (leader == CHAMP_MAX_ENTRIES || st.playerEntry >= CHAMP_MAX_ENTRIES)
        return 1;
    // Starting at 0 makes the gap of a lone active entry its own points. The subtraction below
    // can't wrap, as the leader has the most points of the active entries.
    uint32_t second = 0;
    for (uint32_t k = 0; k < CHAMP_MAX_ENTRIES; ++k)
        if (k != leader && st.entry[k].active == 1 && st.entry[k].points > second)
            second = st.entry[k].points;
    const bool playerLeads = leader == st.playerEntry;
    const uint32_t gap = st.entry[leader].points - second;
    // Before the last weekend the remark depends on the points gap. With 30 points against 24 the
    // gap is 6 and counts as close; 7 is already far.
    if (st.eventIndex != CHAMP_WEEKENDS - 1) {
        if (!playerLeads) {
            const uint32_t trail = st.entry[leader].points - st.entry[st.playerEntry].points;
            return speech_SubjectSpeak(
                &g_commentary->driver[leader][trail < SPEECH_CLOSE_GAP ? DRIVER_LEADER_CLOSE : DRIVER_LEADER_FAR]);
        }
        return speech_SubjectSpeak(
            &g_commentary->driver[st.playerEntry][gap < SPEECH_CLOSE_GAP ? DRIVER_PLAYER_CLOSE : DRIVER_PLAYER_FAR]);
    }
    // After the last weekend only a player who leads is spoken about.
    if (!playerLeads)
        return 1;
    const ChampStanding& champion = st.entry[st.playerEntry];
    const uint32_t wins = champion.wins[0] + champion.wins[1];
    // Zero to three wins have a subject each, and four or more share the last: 6 wins give kind 4,
    // subject 8, samples 69 to 72.
    const uint32_t kind = wins < DRIVER_CHAMPION_KINDS ? wins : DRIVER_CHAMPION_KINDS - 1;
    return speech_SubjectSpeak(&g_commentary->driver[st.playerEntry][DRIVER_CHAMPION + kind]);
}

void game_ChampSpeechFlagSet()
{
    if (!inChampionship())
        return;
    g_commentary->loadBank = 1;
    // Subjects spoken in an earlier session would otherwise report done at once and say nothing.
    speech_ResetStates();
}

uint32_t game_ChampSpeechFlag() { return g_commentary->loadBank; }
