// What the CD tests look at: the auto-loop thread's checks.
#pragma once
#include <cstdint>
#include <string>

// True while an auto-loop thread exists (until it is joined).
bool cd_LoopThreadExists();
// Wakes the auto-loop thread for a check now and waits until it has made
// one (at most about 5 s): 1, or 0 without a thread or when it did not answer.
uint32_t cd_CheckLoopNow();
// The host path of a track's file, empty when there is none.
std::string cd_TrackPath(uint8_t track);
