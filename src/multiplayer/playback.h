// The other players' cars are shown from their received states, not
// simulated: each car keeps its last eight states, newest first, and is
// played back a few send intervals behind the newest one, interpolated
// between the two states around the playback time. The playback clock runs
// a little faster or slower than the local one to keep that distance.
//
// The 19 histories form one block of 20976 bytes that a network race's
// replay carries; it is read and written field by field.
#pragma once
#include "physics/car.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PLAYBACK_CARS = 19,
    PLAYBACK_ENTRIES = 8,
    PLAYBACK_ENTRY_SIZE = 136,
    PLAYBACK_HISTORY_SIZE = 16 + PLAYBACK_ENTRIES * PLAYBACK_ENTRY_SIZE, // 1104
    PLAYBACK_BLOCK_SIZE = PLAYBACK_CARS * PLAYBACK_HISTORY_SIZE,         // 20976
    PLAYBACK_LOST_MS = 20000, // silence after which a car is lost
    PLAYBACK_PREDICT_MIN = 1,
    PLAYBACK_PREDICT_MAX = 6,
    // Car flags word bits (PHY_CAR::carFlags) of a network car.
    PLAYBACK_CAR_OUT = 0x1,  // out of the race: not played back
    PLAYBACK_CAR_LOST = 0x2, // silent too long
};

struct PlaybackEntry {
    uint32_t time; // the sender's race time, ms; 0 = empty
    PHY_NETSTATE state;
};

struct PlaybackHistory {
    uint32_t reserved[2];
    uint32_t playbackTime; // the sender's race time shown now, ms; 0 = not started
    uint32_t lastReceive;  // local race time of the newest state's arrival, ms
    PlaybackEntry entries[PLAYBACK_ENTRIES];
};

struct PlaybackState {
    PlaybackHistory history[PLAYBACK_CARS];
    bool lost[PLAYBACK_CARS]; // marked lost in this race (reported once)
    uint32_t lastStep;        // local race time of the previous step, ms
    uint32_t misses;          // states not found around the playback time
};
PlaybackState& multi_Playback();

// A received state of car (below 19) at the sender's race time: the older
// entries move down one (the oldest falls out) and the state unpacks into
// entry 0. A state not newer than entry 0 is dropped. True when stored.
bool multi_StoreState(uint32_t car, uint32_t senderTime, const uint8_t* packed, uint32_t size, uint32_t form,
                          uint32_t localTime);
// Once a frame after the frame's messages: every network car in the race is
// interpolated into its network state at the playback time, or marked lost
// after 20 s of silence. predict: the delay in send intervals (held to 1..6).
void multi_PlaybackStep(uint32_t localTime, uint32_t predict);
// out = a + (b - a) t, the orientation along the shorter arc; the per-wheel
// types, mode bits, bytes come from b.
void multi_Interpolate(PHY_NETSTATE* out, const PHY_NETSTATE& a, const PHY_NETSTATE& b, float t);
// Between races: every history empty, its last receive too, no car lost.
void multi_ClearHistories();

// The block of the 19 histories; out holds PLAYBACK_BLOCK_SIZE bytes.
void multi_HistoriesWrite(uint8_t* out);
// True when the block was whole (size PLAYBACK_BLOCK_SIZE), else 0 and nothing changes.
bool multi_HistoriesRead(const uint8_t* block, size_t size);

// A trace line per interpolated car ("P TIME GRID PTIME X Y Z") and per car
// marked lost ("L TIME GRID") appended to the file; null: none.
void multi_SetTraceFile(const char* path);
const char* multi_TraceFile();
void multi_TraceLine(const char* line);
