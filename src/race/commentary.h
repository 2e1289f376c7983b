// Commentary in championships: each thing the commentator can say is a
// subject, a list of sample numbers of the language's commentary bank of
// which one is picked at random and played. The race loop, the weekend
// menus and the championships call the hooks below, which say nothing
// outside championships (game type 7).
//
// The samples play through the sound layer, which sits above the race
// logic: it installs the speech hooks (speech_SetHooks). Without them no
// sample loads.
#pragma once
#include <cstdint>
#include <vector>

extern const char SPEECH_NO_SAMPLES[];  // "There is no speechsamples in this subjectbank."
extern const char SPEECH_LOAD_FAILED[]; // "Could'nt load SpeechSample"

enum : uint32_t {
    SPEECH_STATE_IDLE = 1,
    SPEECH_STATE_PLAYING = 2,
    SPEECH_STATE_DONE = 3,
    SPEECH_GROUP_SUBJECTS = 30, // subjects of one championship context
    SPEECH_CONTEXTS = 8,        // one per weekend of a season
    SPEECH_DRIVER_GROUPS = 19,  // one per standings entry
    SPEECH_FILE_COUNT = 833,    // files of a commentary bank
    SPEECH_FILE_NAME_SIZE = 256,
    CHAMP_GAME_TYPE = 7,  // the game type in which commentary speaks
    SPEECH_CLOSE_GAP = 7, // points: a gap below this is close
};

// The three sound levels the commentary turns down while it speaks.
enum : uint32_t {
    SPEECH_VOLUME_CAR = 0,
    SPEECH_VOLUME_ENV = 1,
    SPEECH_VOLUME_MUSIC = 2,
    SPEECH_VOLUMES = 3,
};

struct SpeechHooks {
    // Loads commentary file n (1..SPEECH_FILE_COUNT) of the current language
    // and starts it at full speech volume: a handle, or 0.
    uint32_t (*play)(uint32_t fileNumber);
    uint32_t (*isPlaying)(uint32_t handle);
    void (*release)(uint32_t handle);
    float (*getVolume)(uint32_t level); // SPEECH_VOLUME_*
    void (*setVolume)(uint32_t level, float value);
};
void speech_SetHooks(const SpeechHooks* hooks);

struct SpeechSubject {
    std::vector<uint32_t> samples; // relative sample numbers
    uint32_t state = SPEECH_STATE_IDLE;
    uint8_t playing = 0;
    uint8_t loaded = 0;
    uint32_t chosen = 0; // index of the sample being played
    uint32_t handle = 0;
    float savedVolume[SPEECH_VOLUMES] = {};
};

// Resets every subject and fills the tables.
void speech_SubjectTableInit();
void speech_SubjectAdd(SpeechSubject* subject, uint32_t sample);
void speech_SubjectAddRange(SpeechSubject* subject, uint32_t first, uint32_t last);
// Starts or follows the subject's speech: its state. An empty subject is
// reported and counts as spoken (SPEECH_STATE_DONE), so that no caller
// waits for it; a spoken subject stays done until the states are reset.
uint32_t speech_SubjectSpeak(SpeechSubject* subject);
// Every subject back to idle (the next weekend session speaks afresh).
void speech_ResetStates();
// The base number of the loaded bank: a subject's sample s plays file
// s + base + 1.
void speech_SetBankBase(uint32_t base);
// "audio\commentary\%03d.zqspeech" for file n.
void speech_FileName(uint32_t n, char* name);

// The subjects of weekend context c and of standings entry e (null out of range).
SpeechSubject* speech_WeekendSubject(uint32_t context, uint32_t index);
SpeechSubject* speech_DriverSubject(uint32_t entry, uint32_t index);

// The championship hooks: 0 outside game type 7, else the play state of the
// subject that belongs to the current weekend.
uint32_t game_ChampSpeak1();
uint32_t game_ChampSpeak2();
uint32_t game_ChampSpeak3();
uint32_t game_ChampSpeakReplay();
uint32_t game_ChampSpeakStandings();
// In game type 7: the bank is to be loaded for the next race, and the
// subjects speak afresh.
void game_ChampSpeechFlagSet();
uint32_t game_ChampSpeechFlag();
