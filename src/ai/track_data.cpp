/*
 * Turns the motion texts of the main and the pit line into the lookups the drivers use. Each text
 * is read into keys, measured into a table from distance to spline parameter, placed against the
 * track's sectors and given its edge distances, and each step reads what the one before left in
 * the path. ai_Init needs the sector list set first and parses the telemetry between the two
 * lines, since the telemetry scale divides by the main line's length. ai_Exit frees it all, and
 * the hook table hands the driver functions to the physics.
 */
#include "ai/track_data.h"

#include "ai/drive.h"
#include "ai/driver_setup.h"
#include "ai/line_tracking.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"
#include "physics/physics.h"
#include "race/race_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TrackDataState {
    TM_DATA* telemetry;
    // Recorded lap length over main line length: a distance along the line times this is one along
    // the recorded lap.
    float telemetryScale;
    uint32_t telemetryCursor;
};
TrackDataState s_trackData;

constexpr char kMainName[] = "Track.mot";
constexpr char kPitName[] = "Trackpit.mot";

// Returns false so that a caller can log and fail in one statement; where the caller returns a
// uint32_t it becomes 0.
bool notMotion(const char* name)
{
    LOG_ERROR("Not a lwo motion file: '", name, "'");
    return false;
}

// The text's lines, line feeds overwritten with zero bytes; a carriage
// return before a line feed is left out of the line.
std::vector<std::string> splitLines(char* text, uint32_t size)
{
    std::vector<std::string> lines;
    uint32_t start = 0;
    // The extra pass at i == size closes a last line that has no line feed; text[size] itself is
    // neither read nor written.
    for (uint32_t i = 0; i <= size; ++i) {
        if (i < size && text[i] != '\n')
            continue;
        uint32_t end = i;
        if (end > start && text[end - 1] == '\r')
            --end;
        // An empty line inside the text is kept, because the key lines are found by their index.
        // Only the empty rest after a final line feed is dropped.
        if (i < size || end > start)
            lines.emplace_back(text + start, end - start);
        if (i < size)
            text[i] = 0;
        start = i + 1;
    }
    return lines;
}

// The line's blank-separated decimal numbers, up to `wanted`; false when a
// token is no number or no finite one.
bool readNumbers(const std::string& line, float* out, uint32_t wanted, uint32_t* got)
{
    *got = 0;
    size_t i = 0;
    while (*got < wanted) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Running out of tokens is no failure: the result is true with fewer numbers than wanted,
        // so callers must compare got as well.
        if (i >= line.size() || line[i] == 0)
            break;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != 0)
            ++end;
        const std::string token = line.substr(i, end - i);
        const double v = str_ToDouble(token.c_str());
        // The value has to survive the narrowing too: 1e300 is finite as a double but not as a
        // float.
        if (str_GetParseEnd() == token.c_str() || !std::isfinite(v) || !std::isfinite(float(v)))
            return false;
        out[(*got)++] = float(v);
        i = end;
    }
    return true;
}

float distance3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

template <typename T>
void freeBlock(T*& block)
{
    if (block)
        mem_Free(block);
    block = nullptr;
}

// The spline points into the keys, so the whole struct is cleared and no pointer to freed memory
// stays behind.
void freePath(AI_PATH* path)
{
    freeBlock(path->keys);
    freeBlock(path->lengthLookup);
    freeBlock(path->lookupSegment);
    freeBlock(path->segmentTable);
    freeBlock(path->sectorDistance);
    if (path->trackWidth)
        mem_Free(path->trackWidth);
    *path = {};
}

// The order is fixed: placing searches the line by distance and so needs the measured lookup, and
// the widths are sampled from the start offset that placing sets. What was built before a failure
// stays in the path for ai_Exit to free.
bool buildLine(AI_PATH* path, char* text, uint32_t size, const char* name, uint32_t startSector)
{
    if (!ai_MotionRead(path, text, size, name) || !ai_PathMeasure(path, name) || !ai_PathPlace(path, startSector, name))
        return false;
    if (!ai_BuildPathWidth(path)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Only reorders the arguments: the hook passes the distance before both results, ai_TrackWidthAt
// takes it between them.
void hookTrackWidth(const AI_PATH* line, float distance, float* first, float* second)
{
    ai_TrackWidthAt(line, first, distance, second);
}

// A 16-bit word of the race track's block for the current track mode; 0
// when the race has no track table.
uint16_t modeBlockWord(uint32_t offset)
{
    const RaceSetupBlock& r = race_Setup();
    // Modes 0 and 1 are the ones looked up; a higher mode or an unknown track reads as 0 too.
    if (!r.Tracks || r.TrackId >= r.TrackCount || r.GameTrackMode > 1)
        return 0;
    // Read in place: the drivers ask for the track's direction twice a car
    // every step.
    if (offset + 2 > TRACK_MODE_BLOCK_SIZE)
        return 0;
    return ByteReader::u16leAt(r.Tracks[r.TrackId].modeBlock[r.GameTrackMode] + offset);
}

} // namespace

// Takes the key count from the fourth line and ignores the second and third. The text is changed
// on the way: its line feeds become zero bytes, so the same buffer cannot be read a second time.
uint32_t ai_MotionRead(AI_PATH* path, char* text, uint32_t size, const char* name)
{
    freeBlock(path->keys);
    path->keyCount = 0;
    path->spline = {};
    if (!text)
        return notMotion(name);
    const std::vector<std::string> lines = splitLines(text, size);
    if (lines.size() < 4 || !str_EqualNoCaseN(lines[0].c_str(), "LWMO", 4) || lines[0].size() < 4)
        return notMotion(name);
    float count = 0.0f;
    uint32_t got = 0;
    if (!readNumbers(lines[3], &count, 1, &got) || got != 1 || count != std::trunc(count))
        return notMotion(name);
    // Two lines a key: a count the text cannot hold, or under two keys, is
    // no closed line.
    if (count < 2.0f || double(count) * 2.0 > double(lines.size() - 4))
        return notMotion(name);
    const uint32_t keys = uint32_t(count);
    path->keys = static_cast<float*>(mem_Alloc(nullptr, keys * AI_KEY_FLOATS * uint32_t(sizeof(float)), 4));
    if (!path->keys) {
        LOG_ERROR("Couldn't allocate memory for motion in file: '", name, "'");
        return 0;
    }
    for (uint32_t k = 0; k < keys; ++k) {
        float* key = path->keys + k * AI_KEY_FLOATS;
        if (!readNumbers(lines[4 + 2 * k], key, 3, &got) || got != 3 ||
            !readNumbers(lines[5 + 2 * k], key + 3, 1, &got) || got != 1) {
            // keyCount is still 0 and the spline still empty here, so a failed read leaves a path
            // that ai_PathMeasure refuses.
            freeBlock(path->keys);
            return notMotion(name);
        }
    }
    path->keyCount = keys;
    path->spline.flags = AI_SPLINE_FLAGS;
    path->spline.numInfo = 3;
    path->spline.numPoints = keys;
    // The spline holds pointers into the keys and owns nothing, so the keys must live as long as
    // it does. Key k's time is float 4k + 3 of the block.
    path->spline.info = path->keys;
    path->spline.time = path->keys + 3;
    path->spline.stride = AI_KEY_FLOATS * sizeof(float);
    return 1;
}

// Goes over the line twice: first to count the steps of each key pair from its chord, then to add
// up the length of those steps. Entry i of the lookup is the parameter where that sum reaches i
// units. All results are reset at the start, so a failed measure leaves no old table behind.
uint32_t ai_PathMeasure(AI_PATH* path, const char* name)
{
    freeBlock(path->lengthLookup);
    freeBlock(path->lookupSegment);
    freeBlock(path->segmentTable);
    path->quickLastKnot = 0;
    path->lookupCount = 0;
    path->length = 0.0f;
    if (!path->keys || path->keyCount < 2 || !spline_Check(&path->spline)) {
        LOG_ERROR("Error in spline.");
        return 0;
    }
    // The sampling steps 100 times a unit of chord between neighbouring keys.
    // Their number is known before the first step and bounded by the keys the
    // file holds: a damaged line is refused before it costs more than that.
    const uint64_t budget =
        uint64_t(std::min<uint64_t>(AI_MAX_LINE_LENGTH, uint64_t(path->keyCount) * AI_MAX_KEY_SPAN)) * 100u;
    std::vector<uint32_t> pairSteps(path->keyCount - 1);
    uint64_t total = 0;
    for (uint32_t k = 0; k + 1 < path->keyCount; ++k) {
        const float t0 = path->keys[k * AI_KEY_FLOATS + 3];
        const float dt = path->keys[(k + 1) * AI_KEY_FLOATS + 3] - t0;
        float start[3], end[3];
        if (!spline_Interpolate(&path->spline, start, t0) || !spline_Interpolate(&path->spline, end, t0 + dt)) {
            LOG_ERROR("Error in spline.");
            return 0;
        }
        // A chord of 2.5 units takes 250 steps. One under 0.01 takes none, so two keys on the same
        // point add nothing to the length.
        const float steps = std::trunc(distance3(start, end) * 100.0f);
        // Written as a negation so that NaN is refused as well. The single pair is bounded before
        // its conversion to an integer, which is undefined for a value out of range.
        if (!(steps <= float(budget)) || (total += uint64_t(steps)) > budget)
            return notMotion(name);
        pairSteps[k] = uint32_t(steps);
    }
    std::vector<float> lookup;
    lookup.reserve(5000);
    // Tens of thousands of 0.01-unit steps: a float sum would round every one
    // of them the same way and come out a tenth of a unit long per lap.
    double acc = 0.0;
    float last = path->keys[3];
    for (uint32_t k = 0; k + 1 < path->keyCount; ++k) {
        const float t0 = path->keys[k * AI_KEY_FLOATS + 3];
        const float dt = path->keys[(k + 1) * AI_KEY_FLOATS + 3] - t0;
        float previous[3];
        spline_Interpolate(&path->spline, previous, t0); // succeeded in the count above
        const uint32_t n = pairSteps[k];
        for (uint32_t j = 1; j <= n; ++j) {
            // Worked out from j instead of added up, so rounding does not build up along the pair.
            const float t = t0 + float(j) * dt / float(n);
            // Tested before this step's length is added: size 0 against a sum of 0 stores entry 0
            // at the first step, and entry 1 comes with the first step that starts at least 1 unit
            // along.
            if (double(lookup.size()) <= acc)
                lookup.push_back(t);
            float point[3];
            if (!spline_Interpolate(&path->spline, point, t)) {
                LOG_ERROR("Error in spline.");
                return 0;
            }
            acc += distance3(point, previous);
            std::memcpy(previous, point, sizeof point);
            last = t;
        }
        // The count above bounds chords only. A curve can swing much wider than its chord, so the
        // summed length has its own limit, which NaN fails too.
        if (!(acc <= double(AI_MAX_LINE_LENGTH)))
            return notMotion(name);
    }
    const float length = float(acc);
    if (!(length > 0.0f) || lookup.empty())
        return notMotion(name);
    // The closing entry stands one whole unit after the last one, where the
    // line ends a fraction of a unit after it: it is placed so that the last
    // parameter falls at the line's length, and the line closes without a
    // jump at the start.
    const float lastEntry = lookup.back();
    // With a length of 491.3 and 492 entries the rest is 0.3. If the last entry is 99.94 and the
    // last parameter 100, the closing entry becomes 99.94 + 0.06 / 0.3 = 100.14, and interpolating
    // 0.3 of the way to it gives 100 again.
    const float rest = length - float(lookup.size() - 1);
    lookup.push_back(rest > 0.0f && rest < 1.0f ? lastEntry + (last - lastEntry) / rest : last);
    // The lookup reaches past trunc(length) + 1, so a distance just short of
    // the length still has its upper entry.
    while (lookup.size() < size_t(length) + 2)
        lookup.push_back(lookup.back());
    path->lengthLookup = static_cast<float*>(mem_Alloc(nullptr, uint32_t(lookup.size() * sizeof(float)), 4));
    if (!path->lengthLookup) {
        LOG_ERROR("Couldn't allocate memory for lengthlookup using file: '", name, "'");
        return 0;
    }
    std::memcpy(path->lengthLookup, lookup.data(), lookup.size() * sizeof(float));
    path->lookupCount = uint32_t(lookup.size());
    // Where each entry's parameter lies, for the drivers' many look-ups a
    // step; without it (no memory, or knot times out of order) they search.
    if (spline_TimesNeverDecrease(&path->spline)) {
        path->lookupSegment =
            static_cast<int32_t*>(mem_Alloc(nullptr, uint32_t(lookup.size() * sizeof(int32_t)), 4));
        // The closing entry can lie past the last knot, as 100.14 does for a last knot of 100, so
        // each time is clamped before its segment is looked up.
        for (size_t i = 0; path->lookupSegment && i < lookup.size(); ++i)
            path->lookupSegment[i] =
                spline_FindSegment(&path->spline, spline_ClampTime(&path->spline, path->lengthLookup[i]));
        if (const uint32_t floats = spline_SegmentTableFloats(&path->spline)) {
            path->segmentTable = static_cast<float*>(mem_Alloc(nullptr, uint32_t(floats * sizeof(float)), 16));
            if (path->segmentTable)
                spline_SegmentTableFill(&path->spline, path->segmentTable);
        }
        // The inline part of ai_PathGetPos reads lookupSegment without a null check, so
        // quickLastKnot may leave 0 only where that array exists.
        if (path->lookupSegment && spline_TableTakesPoint3(&path->spline, path->segmentTable))
            path->quickLastKnot = spline_LastKnot(&path->spline);
    }
    // Set last: after a failure the length is still 0, and ai_WrapDistance then turns every
    // distance into 0.
    path->length = length;
    return 1;
}

bool ai_PathPlace(AI_PATH* path, uint32_t startSector, const char* name)
{
    const WCOL_MAP* map = ai_SectorList();
    freeBlock(path->sectorDistance);
    path->sectorCount = 0;
    // ai_PathSearch adds the start offset to each distance it tries, so an old offset would shift
    // the search that finds the new one.
    path->startOffset = 0.0f;
    if (!map || map->segmentCount == 0) {
        LOG_ERROR("No sector list to place the line on: '", name, "'");
        return false;
    }
    const uint32_t count = map->segmentCount;
    path->startOffset = ai_PathSearch(path, map->segments[startSector % count].origin, 0.0f, path->length, 10.0f);
    path->sectorDistance = static_cast<float*>(mem_Alloc(nullptr, count * uint32_t(sizeof(float)), 4));
    if (!path->sectorDistance) {
        LOG_ERROR("Couldn't allocate memory for extra data using file: '", name, "'");
        return false;
    }
    // The new offset is in force here, so these distances count from the start line: with an
    // offset of 120, a centre 150 units along the unshifted line gets 30.
    for (uint32_t i = 0; i < count; ++i)
        path->sectorDistance[i] = ai_PathSearch(path, map->segments[i].origin, 0.0f, path->length, 10.0f);
    // ai_CarLapDistance uses the distances only while this equals the map's segment count, so a
    // new sector list needs the lines placed again.
    path->sectorCount = count;
    return true;
}

// Ground-plane distance from a point to the track edge between two sectors, on side -1 or 1.
// Unless unbounded is set, a point that projects outside the stretch between the two edge points
// gives 0, which ai_BuildPathWidth takes as no answer.
float ai_EdgeDistance(const WCOL_SEGMENT& a, const WCOL_SEGMENT& b, const float* point, int32_t side,
                      uint32_t unbounded)
{
    const float s = float(side);
    // The edge point is the centre moved by the half width along the across-track direction. That
    // direction has just x and z, so edge[1] belongs with origin[2].
    const float ax = a.origin[0] + a.edge[0] * ai_SectorHalfWidth(a) * s;
    const float az = a.origin[2] + a.edge[1] * ai_SectorHalfWidth(a) * s;
    const float bx = b.origin[0] + b.edge[0] * ai_SectorHalfWidth(b) * s;
    const float bz = b.origin[2] + b.edge[1] * ai_SectorHalfWidth(b) * s;
    const float ex = bx - ax, ez = bz - az;
    const float px = point[0] - ax, pz = point[2] - az;
    const float l = std::sqrt(ex * ex + ez * ez);
    // Two sectors that share their edge point leave no edge to project on:
    // the distance is the one to that point.
    if (!(l > 0.0f))
        return std::sqrt(px * px + pz * pz);
    const float t = (px * ex + pz * ez) / l;
    if (!unbounded && !(t > 0.0f && t < l))
        return 0.0f;
    // Takes away the part of the offset that runs along the edge, leaving the perpendicular. For
    // an edge of (0, 10) and an offset of (3, 4), t is 4 and what remains is (3, 0), a distance of
    // 3.
    const float fx = px - t / l * ex, fz = pz - t / l * ez;
    return std::sqrt(fx * fx + fz * fz);
}

bool ai_BuildPathWidth(AI_PATH* path)
{
    const WCOL_MAP* map = ai_SectorList();
    if (path->trackWidth)
        mem_Free(path->trackWidth);
    path->trackWidth = nullptr;
    path->widthCount = 0;
    if (!map || map->segmentCount == 0 || !path->lengthLookup) {
        LOG_ERROR("No sector list or line for the TrackWidth lookup.");
        return false;
    }
    // A length of 491.3 gives 99. The loop below fills indices 0 to 99 and the closing copy takes
    // index 100, so 101 pairs of 8 bytes are needed: 99 * 8 + 16.
    const uint32_t count = 1 + uint32_t(path->length * 0.2f);
    auto* pairs = static_cast<float(*)[2]>(mem_Alloc(nullptr, count * 8 + 16, 4));
    if (!pairs) {
        LOG_ERROR("Couldn't allocate memory for TrackWidth lookup.");
        return false;
    }
    const uint32_t n = map->segmentCount;
    WCOL_QUERY q{};
    ai_PathGetPos(path, q.point, 0.0f);
    // The full search runs once. After that each side test starts from the segment the previous
    // sample left in the query, so the samples have to follow the line in order.
    wcol_FindNearest(map, &q);
    // The last sample lies past the length and wraps: at 491.3 units, sample 99 stands at 495 and
    // is taken 3.7 units after the start, so widths interpolate across the start line.
    for (uint32_t i = 0; i <= count; ++i) {
        float point[3];
        ai_PathGetPos(path, point, float(AI_WIDTH_STEP * i));
        std::memcpy(q.point, point, sizeof point);
        wcol_SideTest(map, &q);
        const uint32_t s = uint32_t(q.segment) % n;
        // Adding n before taking 1 away keeps the unsigned index from dropping below zero: with 80
        // sectors, s = 0 gives 79.
        const WCOL_SEGMENT& before = map->segments[(s + n - 1) % n];
        const WCOL_SEGMENT& here = map->segments[s];
        const WCOL_SEGMENT& next = map->segments[(s + 1) % n];
        const WCOL_SEGMENT& after = map->segments[(s + 2) % n];
        for (int32_t side : {-1, 1}) {
            // The stretches behind and ahead of the point's own are tried first, and count only if
            // the point projects onto them. A result of 0 moves on to the next try, and the last
            // one, on the point's own stretch, is unbounded and so takes any projection.
            float d = ai_EdgeDistance(before, here, point, side, 0);
            if (!(d > 0.0f))
                d = ai_EdgeDistance(next, after, point, side, 0);
            if (!(d > 0.0f))
                d = ai_EdgeDistance(here, next, point, side, 1);
            pairs[i][side < 0 ? 0 : 1] = d;
        }
    }
    pairs[count + 1][0] = pairs[0][0];
    pairs[count + 1][1] = pairs[0][1];
    // Stored only once the pairs are filled: a failure above leaves null and a count of 0, for
    // which ai_TrackWidthAt gives zero distances.
    path->trackWidth = pairs;
    path->widthCount = count + 2;
    return true;
}

bool ai_BuildTrackWidth() { return ai_BuildPathWidth(ai_MainPath()); }
bool ai_BuildPitTrackWidth() { return ai_BuildPathWidth(ai_PitPath()); }

uint32_t ai_TrackStartSector() { return modeBlockWord(8); }

// The word is read unsigned and reinterpreted as signed, so 0xFFFF becomes -1.
int32_t ai_TrackDirection() { return int16_t(modeBlockWord(2)); }

// Returns 0 at the first step that fails and keeps what was built until then for ai_Exit. Missing
// telemetry counts as a failure, and the pit line is then not built.
uint32_t ai_Init(char* mainMotion, uint32_t mainSize, char* pitMotion, uint32_t pitSize, char* telemetry,
                 uint32_t telemetrySize)
{
    const WCOL_MAP* map = ai_SectorList();
    if (!map || map->segmentCount < 2) {
        LOG_ERROR("The track needs at least two sectors for its racing lines");
        return 0;
    }
    // Both lines get the same start sector, so distance 0 on each is its point nearest to the same
    // centre.
    const uint32_t start = ai_TrackStartSector() % map->segmentCount;
    if (!buildLine(ai_MainPath(), mainMotion, mainSize, kMainName, start))
        return 0;
    // Frees the telemetry of an earlier load, so pointers taken from ai_Telemetry before this call
    // are no longer valid.
    if (s_trackData.telemetry)
        mem_Free(s_trackData.telemetry);
    s_trackData.telemetry = telemetry ? tm_Parse(telemetry, telemetrySize) : nullptr;
    if (!s_trackData.telemetry) {
        LOG_ERROR("Couldn't load telemetry data");
        return 0;
    }
    // The length is above 0 here, as ai_PathMeasure refuses any other line. A recorded lap of 500
    // over a line of 400 gives 1.25.
    s_trackData.telemetryScale = s_trackData.telemetry->lapLength / ai_MainPath()->length;
    s_trackData.telemetryCursor = 0;
    // The recorded lap's gears are every class 0 car's gearbox.
    if (!tm_CalcGearRatios(s_trackData.telemetry, tm_GearTable)) {
        LOG_TRACE();
        return 0;
    }
    return buildLine(ai_PitPath(), pitMotion, pitSize, kPitName, start);
}

void ai_Exit()
{
    freePath(ai_MainPath());
    freePath(ai_PitPath());
    if (s_trackData.telemetry)
        mem_Free(s_trackData.telemetry);
    // Clearing the state lets a second ai_Exit find nothing left to free.
    s_trackData = {};
}

const TM_DATA* ai_Telemetry() { return s_trackData.telemetry; }
float ai_TelemetryScale() { return s_trackData.telemetryScale; }
uint32_t* ai_TelemetryCursor() { return &s_trackData.telemetryCursor; }
const float* ai_GearRatios() { return tm_GearTable; }

// Sets these members only; any other hook in the table keeps the value the caller gave it.
void ai_FillPhysicsHooks(PHY_HOOKS* hooks)
{
    hooks->carInit = cpu_CarInit;
    hooks->carResetToLine = cpu_CarResetToLine;
    hooks->pathGetPos = ai_PathGetPos;
    hooks->trackWidthAt = hookTrackWidth;
    hooks->stepBegin = cpu_SetStepMode;
    hooks->updateRaceOrder = ai_UpdateRaceOrder;
    hooks->wheelSurfaceWearUpdate = cpu_WheelSurfaceWearUpdate;
    hooks->pathPositionUpdate = cpu_PathPositionUpdate;
    hooks->drive = cpu_Drive;
    hooks->driveToGrid = cpu_DriveMode1;
    hooks->driveInFiles = cpu_DriveMode3;
    hooks->driveAlongLine = cpu_DriveMode4;
}
