#include "foundation/lap_tracker.h"

#include "foundation/error_reporter.h"

#include <algorithm>
#include <cstring>

namespace {

// The node where a sector's line lies: the node before its start node, in the
// direction of the race.
// Worked out for every car that moves on a node, so without divisions where
// the start node lies on the loop, as it does.
uint32_t sectorLine(const ProgressState& s, uint32_t sector)
{
    const uint64_t n = s.nodeCount;
    const uint64_t first = s.sectorStart[sector];
    const uint64_t start = first < n ? first : first % n;
    if (s.flags & PROGRESS_REVERSE) {
        const uint64_t line = 2 * n - 2 - start; // n - 1 .. 2n - 2
        return uint32_t(line >= n ? line - n : line);
    }
    return uint32_t(start == 0 ? n - 1 : start - 1);
}

// Where a car first seen at `node` (the race's way round) stands from the
// start line: the nodes from the line's first node to it, taken the short way
// round the loop, so that a car up to half a lap behind the line is behind it.
int32_t fromLine(const ProgressState& s, uint32_t node)
{
    const uint32_t n = s.nodeCount;
    const uint32_t line = sectorLine(s, 0);
    const uint32_t first = line + 1 < n ? line + 1 : 0;
    const uint32_t ahead = node >= first ? node - first : node + n - first;
    return ahead > n / 2 ? int32_t(ahead) - int32_t(n) : int32_t(ahead);
}

// One step's crossing test over [from, from + delta). The range may run past
// the seam (up to from + N/2), where a line near node 0 lies at line + N.
bool crossed(int64_t from, int64_t to, uint32_t line, uint32_t nodeCount)
{
    return (from <= line && line < to) || (from <= int64_t(line) + nodeCount && int64_t(line) + nodeCount < to);
}

// Returns false when the race is over for this car.
bool passSector(ProgressState& s, uint32_t sector)
{
    if ((s.flags & PROGRESS_LAST_SECTOR_IS_START) && sector == s.sectorCount - 1)
        sector = 0;
    if (sector == 0) {
        if (int64_t(s.progress) >= int64_t(3) * s.nodeCount / 4) {
            s.lastLapTime = s.time - s.lapStartTime;
            s.lapStartTime = s.time;
            if (s.bestLapTime == 0) {
                s.bestLapTime = s.lastLapTime;
                s.previousBestLapTime = 0;
            } else if (s.lastLapTime < s.bestLapTime) {
                s.previousBestLapTime = s.bestLapTime;
                s.bestLapTime = s.lastLapTime;
            }
            s.lastSectorPassed = 0;
            s.lastSectorTime = s.time;
            if (s.lap == s.lapLimit) {
                s.flags |= PROGRESS_FINISHED;
                s.positionScore = PROGRESS_FINISH_SCORE - s.time;
                return false;
            }
            ++s.lap;
        }
        s.progress = 0;
        s.sectorBits = 1;
        return true;
    }
    uint32_t bit = 1u << sector;
    if (!(s.sectorBits & bit) && (sector == 1 || (s.sectorBits & (bit >> 1)))) {
        s.lastSectorPassed = int32_t(sector);
        s.lastSectorTime = s.time;
        s.sectorBits |= bit;
    }
    return true;
}

} // namespace

bool state_BlockInit(ProgressState* state)
{
    if (!state) {
        LOG_NULL_ARG();
        return false;
    }
    std::memset(state, 0, sizeof *state);
    state->lap = 1;
    state->lastSectorPassed = -1;
    state->previousNode = -1;
    state->spanFirst = -1;
    state->spanEnd = -1;
    return true;
}

bool state_BlockUpdate(ProgressState* state, uint32_t time)
{
    if (!state) {
        LOG_NULL_ARG();
        return false;
    }
    ProgressState& s = *state;
    if (s.flags & PROGRESS_FINISHED)
        return true;
    if (s.nodeCount == 0 || s.candidateCount == 0) {
        LOG_ERROR("Progress record has no nodes or no candidates");
        return false;
    }
    s.time = time;
    uint32_t n = s.nodeCount;
    uint32_t candidates = std::min<uint32_t>(s.candidateCount, PROGRESS_MAX_CANDIDATES);
    uint32_t sectors = std::min<uint32_t>(s.sectorCount, PROGRESS_MAX_SECTORS);

    // The wheel furthest along the race direction.
    uint32_t chosen = 0;
    bool reverse = s.flags & PROGRESS_REVERSE;
    for (uint32_t i = 1; i < candidates; ++i)
        if (reverse ? s.candidates[i] < s.candidates[chosen] : s.candidates[i] > s.candidates[chosen])
            chosen = i;
    s.candidateChosen = chosen;
    uint32_t node = reverse ? n - s.candidates[chosen] - 1 : s.candidates[chosen];

    if (s.previousNode < 0) {
        s.previousNode = int32_t(node);
        if (s.flags & PROGRESS_FROM_LINE)
            s.progress = fromLine(s, node);
    }
    int64_t previous = s.previousNode;
    int64_t delta = int64_t(node) - previous;
    if (delta > int64_t(n / 2))
        delta -= n;
    else if (delta < -int64_t(n / 2))
        delta += n;
    s.currentNode = node;

    if (delta > 0) {
        s.backwardStartTime = 0;
        s.flags &= ~PROGRESS_WRONG_WAY;
    } else {
        if (delta < 0 && s.backwardStartTime == 0)
            s.backwardStartTime = time;
        if (s.backwardStartTime != 0 && time - s.backwardStartTime > s.wrongWayTime)
            s.flags |= PROGRESS_WRONG_WAY;
    }

    s.progress = int32_t(s.progress + delta);

    if (!(s.spanFlags & PROGRESS_SPAN_COLLECTING)) {
        s.spanFirst = -1;
        s.spanEnd = -1;
    }
    if (delta > 0) {
        if (!(s.spanFlags & PROGRESS_SPAN_COLLECTING)) {
            s.spanFlags |= PROGRESS_SPAN_COLLECTING;
            s.spanFirst = int32_t(previous);
        }
        s.spanEnd = int32_t(previous + delta);

        // Lines are tested over this step only: the span may hold several
        // steps (until the consumer looks), and testing it would find the
        // same line again on every step.
        for (uint32_t k = 0; k < sectors; ++k) {
            uint32_t sector = reverse ? sectors - 1 - k : k;
            if (crossed(previous, previous + delta, sectorLine(s, sector), n) && !passSector(s, sector))
                return true;
        }
    }

    // A car behind the line on its first lap must not wrap to the top score.
    int64_t score = int64_t(s.lap - 1) * n + s.progress;
    s.positionScore = uint32_t(std::clamp<int64_t>(score, 0, PROGRESS_FINISH_SCORE - 1));
    if (s.lastSectorPassed >= 0 && time - s.lastSectorTime >= s.sectorDisplayTime)
        s.lastSectorPassed = -1;
    s.previousNode = int32_t(node);
    return true;
}

bool state_RangeAdvance(ProgressState* state)
{
    if (!state) {
        LOG_NULL_ARG();
        return false;
    }
    ProgressState& s = *state;
    s.spanFlags &= ~PROGRESS_SPAN_COLLECTING;
    if (s.spanFirst == -1 || s.spanEnd == -1)
        return true;
    if (int64_t(s.spanEnd) > int64_t(s.spanConsumerNode)) {
        if (int64_t(s.spanFirst) < int64_t(s.spanConsumerNode))
            s.spanFirst = int32_t(s.spanConsumerNode);
        s.spanConsumerNode = uint32_t(s.spanEnd);
        if (s.spanConsumerNode >= s.nodeCount)
            s.spanConsumerNode = 0;
    } else {
        s.spanFirst = -1;
        s.spanEnd = -1;
    }
    return true;
}
