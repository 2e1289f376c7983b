// The in-race display: once per frame, after the cameras, hud_DisplayStep
// fills the HUD state block that the in-race screen binds by name (flags,
// short texts, times, the gap table, the standings and results lists and the
// information and network panels), and draws what is not a widget: the rev
// needle, the gear and speed glyphs, the name tags and the fade's black
// quad. At the end of a live run hud_RaceResults offers the human drivers'
// times to the best-time records and gives every car its result words.
//
// The car shown is the one race camera 0 follows. Times in the block are
// hundredths of a second; the car record keeps ticks of 1/10000 s.
#pragma once
#include "renderer/gfx_draw.h"

#include <cstdint>

struct PHY_CAR;

enum : uint32_t {
    HUD_LIST_ROWS = 19,           // rows of the standings and results lists
    HUD_PAGE_ROWS = 10,           // rows of one results or records page
    HUD_GAP_ENTRIES = 4,          // entries of the gap table
    HUD_TIME_TEXT = 16,           // bytes of a time text slot
    HUD_NAME_SIZE = 32,           // bytes of a records page's name
    HUD_CHAT_LINES = 5,           // lines of the chat history
    HUD_CHAT_CHARS = 128,         // bytes of a chat line and of the edit buffer
    HUD_NO_TIME = 594000,         // hundredths: no time
    HUD_NO_PLAYER = 100,          // PlayerNumber: no row highlighted
    HUD_STATE_NEW_RECORD = 0x100, // RaceSetup.State: the race set a best time
};

// Sample ids the display plays at the speech volume.
enum : uint32_t {
    HUD_SAMPLE_LIGHT2 = 148,
    HUD_SAMPLE_LIGHT3 = 149,
    HUD_SAMPLE_CHAT = 140,
};

// The HUD state block. Field names are the names the in-race screen binds.
struct HudState {
    // Which panels are active: written by the screen and the race flow.
    uint32_t ActivateRaceWeekend, ActivateHUD, ActivateIngameMenu, ActivateGameInfo, ActivateInfoStat, ActivateResults,
        ActivateNetworkStatus, ActivateChat, ActivateProceedText;
    // Flags, all cleared at the start of every step (EnableRestart .. TyreDamage4).
    uint32_t EnableRestart;
    uint32_t Light1, Light2, Light3;
    uint32_t Finish, Finish1, Finish2, Finish3;
    uint32_t BlackFlag, WrongWay, Disqualified, Disqualified2, TimeOut;
    uint32_t Spectator, Waiting, Prepare, WaitingReplay;
    uint32_t RPMLight1, RPMLight2, RPMLight3, RPMLight4, RPMLight5;
    uint32_t EngineDamage, GearboxDamage, SteerDamage1, SteerDamage2;
    uint32_t TyreDamage1, TyreDamage2, TyreDamage3, TyreDamage4;
    // Text ids of the menu's two buttons.
    const char* Continue;
    const char* Retire;
    uint32_t TotalTime, BestTime, CurrentTime, LastLaps1, LastLaps2, LastLaps3;
    char Lap[6], Position[6]; // "02/03"
    uint32_t TimeOutTime;     // 0xFFFFFFFF: none
    // The gap table.
    uint32_t NDiffTimes, DiffPlayer;
    uint32_t DiffPositions[HUD_GAP_ENTRIES];
    const char* DiffInitials[HUD_GAP_ENTRIES];
    // Each entry's whole name, beside its initials: the screen shows the
    // names where it has the room.
    const char* DiffNames[HUD_GAP_ENTRIES];
    // The information panel. The control texts hold "-100%" (six bytes).
    uint32_t FPS, AFPS;
    char Wheel[8], Throttle[8], Brakes[8];
    // The network status panel.
    uint32_t Ping;
    char PacketLosses[16], Multiple[16], OutOfOrder[16];
    char Prediction[8];
    uint32_t Rate, Predict;
    char SendBandwidth[16], ReceiveBandwidth[16], TotalBandwidth[16];
    // The chat line being typed and the lines received, newest first.
    char Chat[8 + HUD_CHAT_CHARS];
    const char* ChatHistory[HUD_CHAT_LINES];
    // The standings and results panels.
    uint32_t NDrivers, PlayerNumber;
    char ResultsTitle[8];
    const char* DriverList[HUD_LIST_ROWS];
    uint32_t PositionsList[HUD_LIST_ROWS];
    uint32_t TotalTimesList[HUD_LIST_ROWS];
    uint32_t BestLapTimesList[HUD_LIST_ROWS];
    const char* MiscTimesList[HUD_LIST_ROWS];
    // What the lists point into: time texts (the gap table writes slots
    // 0-3, the results panel 0-9) and the records pages' names.
    char timeText[HUD_LIST_ROWS][HUD_TIME_TEXT];
    char recordName[HUD_PAGE_ROWS][HUD_NAME_SIZE];
};

// A bound name and where its value lies.
enum HudKind : uint32_t {
    HUD_KIND_U32 = 0,      // one u32
    HUD_KIND_TEXT = 1,     // a zero-terminated text of `count` bytes
    HUD_KIND_TEXT_PTR = 2, // a pointer to a text elsewhere
    HUD_KIND_U32_LIST = 3, // `count` u32
    HUD_KIND_PTR_LIST = 4, // `count` text pointers
};
struct HudBinding {
    const char* name;
    HudKind kind;
    uint32_t count;
    void* value;
};

// The block, and its binding by name (null for a name the block does not have).
HudState& hud_State();
const HudBinding* hud_FindBinding(const char* name);
const HudBinding* hud_Bindings(uint32_t* count);

// Clears the module: the block takes the values the in-race screen gives it
// when it is built (the player count, the player's name ...), the chat is
// emptied, the start-light samples may play again and the last applied fade
// is forgotten.
void hud_Init();
// Clears everything but the hooks, which the program installs once.
void hud_Exit();

// Calls into the game sound, which lies above the race logic: installed by
// the program. Unset: no sample plays and the levels are not touched.
enum : uint32_t {
    HUD_LEVEL_CAR = 0,
    HUD_LEVEL_SPEECH = 1,
    HUD_LEVEL_ENVIRONMENT = 2,
    HUD_LEVEL_MUSIC = 3,
    HUD_LEVELS = 4,
};
struct HudHooks {
    void (*playSample)(uint32_t sample, float volume, float pitch) = nullptr;
    // Sets a level at once, without its own fade; and reads it.
    void (*setLevel)(uint32_t level, float value) = nullptr;
    float (*getLevel)(uint32_t level) = nullptr;
    // The network layer, which lies above too. netStats fills six counts
    // (bytes sent and received in the last second, ping, lost, out-of-order
    // and duplicate packets of the last 100), the send rate, the prediction
    // setting and the failed predictions since its last call. Unset: the
    // network panel keeps its values. chatCommand gives 1 when it took the
    // line as a command; sendText sends it as chat. Unset: nothing is sent.
    void (*netStats)(uint32_t counts[6], uint32_t* rate, uint32_t* predict, uint32_t* misses) = nullptr;
    uint32_t (*chatCommand)(const char* text) = nullptr;
    void (*sendText)(const char* text) = nullptr;
};
void hud_SetHooks(const HudHooks& hooks);

// The per-frame step: 1. waiting: the race loop waits for the other players
// (with race state bit 2, the Prepare or Waiting flag).
uint32_t hud_DisplayStep(uint32_t waiting);
// Whether the race-end timers run (the race flow's): no start lights, and
// the finish flags stay plain, while they do.
void hud_SetRaceEndTimers(uint32_t running);
// At the start of every race run: the start-light samples may play again.
void hud_StartLightsReset();
// The race loop's display reset (its start and every run): the start lights
// as above, no race-end timers, an empty gap table, and every car's race
// fields back to the start of lap 1 (the initials stay).
void hud_DisplayReset();

// Every car's initials: a human's and a network player's from the name (a
// network name "SID_nnn" from driver entry nnn - 65), a computer driver's
// from its driver entry.
void font_PlayerInitialsUpdate();

// The result step, once after a live run: records, then estimates.
void hud_RaceResults();
// The result words alone, no time offered to the records: a replay's file
// race run ahead to the end of its recording gets the live finish's (the
// estimates draw alike from the same end).
void hud_RaceResultsReplayed();

// The race order's lap tracker of a car into the car's race fields, after
// every race step: lap, segment, sector and times, the race position (from
// 0), and the
// moment each lap and sector began. The first start-line crossing of lap 1
// (the grid stands behind the line) is not a sector of the race.
struct ProgressState;
void hud_CarRaceFromProgress(PHY_CAR* car, const ProgressState* progress, uint32_t position);

// Chat: an incoming line (cut at 127 characters) goes on top of the history,
// stamped with the race time; the race frame entry clears the history and the
// edit buffer. The typed line is open while RaceSetup.TextEntry is set: the
// step edits it with the line editor and sends it on Enter.
void hud_ChatAddLine(const char* text);
void hud_ChatReset();
// The race time (ticks) a history line was stamped with.
uint32_t hud_ChatLineTime(uint32_t line);

// The fade of picture and sound (the race loop, each frame): the race
// flow's fade level, the car reset's fade (the physics') and the track
// flight's camera fade, the smallest of them, draws the black quad and sets
// the four sound levels when it changed. target: the race flow's fade
// target (1 shown, 0 black and silent).
void hud_FadeApply(float level, float target);
// The applied fade of the last call (1000000 before the first).
float hud_FadeApplied();

// Name tags: the second display routine, for every car but the followed one,
// when the "NameTags" setting is on.
void hud_NameTagsDraw();
// Opacity factor of a tag d steps after it was triggered (0 when not shown).
float hud_NameTagOpacity(uint32_t d);
// The string id a tag shows for a name "SID_nnn" (ids of the string table
// only); FONT_STRINGS (987) when the name itself is shown.
uint32_t hud_NameTagTextId(const char* name);

// The rev needle's step (0..32) for an engine speed in rpm.
float hud_NeedleStep(float rpm);
// The needle's pivot on the 640 x 480 screen, and its angle at a step:
// radians from the screen's x axis towards its y axis (down), 135 degrees
// (lower left) at step 0, sweeping 270 degrees clockwise to step 32.
enum : int16_t { HUD_GAUGE_X = 439, HUD_GAUGE_Y = 399 };
float hud_NeedleAngle(float step);
// The engine-speed gauge's picture (the in-race screen's "rpm.tga") under
// the needle, centred on its pivot, while the display shows a car.
void hud_GaugeDialDraw(GFX_HANDLE_PC** picture);
// The string id of the speed unit the gauges show for the units setting.
uint32_t hud_SpeedUnitTextId(uint32_t units);

// The response-curve widget's drawing: 101 points of the shaped action value
// over the rectangle, and with a marker colour two lines through the current
// value. value: full scale 2^30, bit 0 set for an analog value.
void hud_DrawResponseCurve(const GFX_RECT& rect, const GFX_COLOUR& curve, const GFX_COLOUR* marker, uint32_t value,
                           uint8_t deadZone, uint8_t range, uint8_t shape, uint8_t scale);
