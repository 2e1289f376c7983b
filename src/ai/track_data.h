// The computer drivers' track data, built once per race load: the main and
// the pit line from the track's two LightWave motion texts ("Track.mot",
// "Trackpit.mot"), with their arc-length lookups, start offsets, sector
// distances and edge-distance pairs, and the recorded lap ("Track.tmd") with
// the gear ratios it implies. The race load calls ai_Init after the track's
// sector list is set (ai_SetSectorList); the track unload calls ai_Exit.
#pragma once
#include "ai/racing_line.h"
#include "physics/physics.h"
#include "physics/telemetry.h"

#include <cstdint>

enum : uint32_t {
    AI_MAX_LINE_LENGTH = 100000, // units: a longer line is refused rather than measured for ever
    AI_MAX_KEY_SPAN = 100,       // units of line a key may stand for on average, so a short file measures quickly
};

// The texts stay the caller's; line feeds in the two motion texts become
// zero bytes. 1, or 0 after a report (what was built stays until ai_Exit).
uint32_t ai_Init(char* mainMotion, uint32_t mainSize, char* pitMotion, uint32_t pitSize, char* telemetry,
                 uint32_t telemetrySize);
void ai_Exit();

// A motion text's keys into the path's key array and spline record; the name
// goes into the reports. 1, or 0 after a report.
uint32_t ai_MotionRead(AI_PATH* path, char* text, uint32_t size, const char* name);
// Arc length and length lookup of a path whose keys are read. 1 or 0.
uint32_t ai_PathMeasure(AI_PATH* path, const char* name);
// Start offset and sector distances of a measured path. True or false.
bool ai_PathPlace(AI_PATH* path, uint32_t startSector, const char* name);

bool ai_BuildTrackWidth();
bool ai_BuildPitTrackWidth();
bool ai_BuildPathWidth(AI_PATH* path);
// Ground-plane distance from a point to the edge between two sectors' edge
// points on one side (+1 or -1); 0 when bounded and the point's foot lies
// outside the edge.
float ai_EdgeDistance(const WCOL_SEGMENT& a, const WCOL_SEGMENT& b, const float* point, int32_t side,
                      uint32_t unbounded);

// The start sector and direction of the race's track (per-mode block of the
// track table entry); 0 when the race has no track table.
uint32_t ai_TrackStartSector();
int32_t ai_TrackDirection();

// The loaded lap: the record, its distance scale (lap length over the main
// line's length) and the sampling cursor; the gear ratios of gears 1..6.
const TM_DATA* ai_Telemetry();
float ai_TelemetryScale();
uint32_t* ai_TelemetryCursor();
const float* ai_GearRatios();

// The computer drivers' entries of the physics' hooks, the others kept; the
// program installs them (phy_SetHooks).
void ai_FillPhysicsHooks(PHY_HOOKS* hooks);
