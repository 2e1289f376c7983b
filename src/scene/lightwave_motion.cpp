/*
 * Turns the text of a keyframed motion into one flat table of floats and works out positions,
 * projections and directions from it. The text reader hands over one line at a time, and a line
 * counter in the record decides what that line must hold, so lines have to arrive in file order.
 * Evaluation folds the time into the loop, finds the two keys around it and blends them;
 * projection and tangent are built on that evaluation and so also move the record's current time.
 * The nine-channel reader stands apart, with its own record and word reader. The
 * straight-interpolation switch is shared by every motion, so code that turns it on for a moment
 * must put it back.
 */
#include "scene/lightwave_motion.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"
#include "foundation/text_parser.h"
#include "platform/files.h"
#include "scene/lightwave_detail.h"

#include <cmath>
#include <cstring>
#include <vector>

using lw_detail::console;

namespace {

// One instance serves all motions. The text size is nonzero only while lw_MotionParse runs, which
// is how the line callback tells whether it has a text to measure against.
struct LightwaveMotionState {
    uint32_t linear; // the global straight-interpolation switch
    size_t textSize; // of the text being read: no key table may outgrow it
};
LightwaveMotionState s_lightwaveMotion;

// A key table larger than this is refused even without a text to measure.
constexpr uint64_t kMaxKeyFloats = uint64_t(1) << 24;

// Keys lie one after another, each with five control floats before its channels. With 9 channels
// the stride is 14, so key 2 starts at float 28. The index is widened before multiplying so that
// the offset is not cut to 32 bits.
float* key(const LW_MOTION* m, uint32_t k) { return m->keys + size_t(k) * (LW_MOTION_KEY_HEAD + m->channelCount); }

uint32_t parseLine(void* user, uint32_t, int32_t tokenCount, char** tokens)
{
    return lw_MotionParseLine(static_cast<LW_MOTION*>(user), tokenCount, tokens);
}

// Evaluates the first `channels` channels into out.
void lightwaveMotionEvaluate(LW_MOTION* m, float* out, float t, uint32_t channels)
{
    const uint32_t count = m->keyCount;
    if (count == 0) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = 0.0f;
        return;
    }
    // Folds the time into the half-open range from start to start + length. With start 0 and
    // length 30, -5 becomes 25, 65 becomes 5 and 30 itself becomes 0. A motion with one key has
    // length 0 and skips this, which also avoids a division by zero.
    if ((m->flags & LW_MOTION_LOOP) && m->loopLength > 0.0f) {
        const float start = m->startTime, length = m->loopLength;
        if (t < start)
            t += std::ceil((start - t) / length) * length;
        else if (t >= start + length)
            t -= std::floor((t - start) / length) * length;
        // Rounding can leave the folded time just outside the range, and a NaN fails both
        // comparisons; either way evaluation goes on from the first key.
        if (!(t >= start && t < start + length))
            t = start;
    }
    m->currentTime = t;
    auto copyKey = [&](uint32_t k) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = key(m, k)[LW_MOTION_KEY_HEAD + c];
    };
    // -1 means that no segment is blended and one key is copied whole: the last for times at or
    // past its frame, otherwise the first. Any other result has a key after it, so reading i + 1
    // below stays inside the table.
    const int32_t i = count < 2 || t == 0.0f || t >= key(m, count - 1)[0] ? -1 : lw_MotionFindKey(m, t);
    if (i < 0) {
        copyKey(count >= 2 && t != 0.0f && t >= key(m, count - 1)[0] ? count - 1 : 0);
        return;
    }
    const float* k0 = key(m, uint32_t(i));
    const float* k1 = key(m, uint32_t(i) + 1);
    // The first key stands in for the key before it; the last for the one after.
    const float* kp = i > 0 ? key(m, uint32_t(i) - 1) : k0;
    const float* kn = uint32_t(i) + 2 < count ? key(m, uint32_t(i) + 2) : k1;
    const float span = k1[0] - k0[0];
    // Fraction of the way through the segment: between frames 10 and 30, time 15 gives 0.25. Two
    // keys on the same frame give 0 instead of a division by zero.
    const float u = span == 0.0f ? 0.0f : (t - k0[0]) / span;
    // The linear flag is read from the key that ends the segment, so a key governs the way towards
    // it and not the way out of it.
    if (k1[1] != 0.0f || s_lightwaveMotion.linear) {
        for (uint32_t c = 0; c < channels; ++c) {
            const float p0 = k0[LW_MOTION_KEY_HEAD + c], p1 = k1[LW_MOTION_KEY_HEAD + c];
            out[c] = p0 + (p1 - p0) * u;
        }
        return;
    }
    // Tension, continuity and bias of the start key weight the tangent leaving it (a, b), those of
    // the end key the tangent arriving there (c, d). With all of them 0 the four weights are 1.
    const float t0 = k0[2], c0 = k0[3], b0 = k0[4];
    const float t1 = k1[2], c1 = k1[3], b1 = k1[4];
    const float a = (1.0f + b0) * (1.0f + c0) * (1.0f - t0);
    const float b = (1.0f - b0) * (1.0f - c0) * (1.0f - t0);
    const float c = (1.0f + c1) * (1.0f - b1) * (1.0f - t1);
    const float d = (1.0f - c1) * (1.0f + b1) * (1.0f - t1);
    const float inSpan = k1[0] - kp[0], outSpan = kn[0] - k0[0];
    const float adjIn = inSpan == 0.0f ? 1.0f : span / inSpan;
    const float adjOut = outSpan == 0.0f ? 1.0f : span / outSpan;
    float h1, h2, h3, h4;
    lw_HermiteBasis(u, &h1, &h2, &h3, &h4);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const float pp = kp[LW_MOTION_KEY_HEAD + ch], p0 = k0[LW_MOTION_KEY_HEAD + ch];
        const float p1 = k1[LW_MOTION_KEY_HEAD + ch], pn = kn[LW_MOTION_KEY_HEAD + ch];
        // A segment starting at frame 0 takes its outgoing tangent from its own rise alone: with a
        // and b both 1 that is p1 - p0. For other segments the rise before the key takes part as
        // well.
        const float outgoing = k0[0] != 0.0f ? (a * (p0 - pp) + b * (p1 - p0)) * adjIn : (a + b) * (p1 - p0) * 0.5f;
        const float incoming = (c * (pn - p1) + d * (p1 - p0)) * adjOut;
        out[ch] = h1 * p0 + h2 * p1 + h3 * outgoing + h4 * incoming;
    }
}

// The path position (channels 0..2; missing channels 0).
void position(LW_MOTION* m, float* out, float t)
{
    out[0] = out[1] = out[2] = 0.0f;
    lightwaveMotionEvaluate(m, out, t, m->channelCount < 3 ? m->channelCount : 3);
}

float squaredDistance(const LW_MOTION* m, uint32_t k, const float* point)
{
    // The result stays squared because callers only compare distances. A motion with two channels
    // is compared in those two, and the point's third value is ignored.
    float sum = 0.0f;
    for (uint32_t c = 0; c < 3 && c < m->channelCount; ++c) {
        const float d = key(m, k)[LW_MOTION_KEY_HEAD + c] - point[c];
        sum += d * d;
    }
    return sum;
}

// Where the point lies along the line from key a to key b, or -1 when the
// two keys are one point.
float along(const LW_MOTION* m, uint32_t a, uint32_t b, const float* point)
{
    // Projects the point onto the line through both keys. From (0,0,0) to (10,0,0), the point
    // (4,3,0) gives 40 / 100 = 0.4; its distance from the line plays no part. Results below 0 or
    // from 1 up lie outside the segment, and so does the -1, which lw_MotionProject therefore
    // rejects by the same range test.
    float dot = 0.0f, length = 0.0f;
    for (uint32_t c = 0; c < 3 && c < m->channelCount; ++c) {
        const float pa = key(m, a)[LW_MOTION_KEY_HEAD + c];
        const float ab = key(m, b)[LW_MOTION_KEY_HEAD + c] - pa;
        dot += (point[c] - pa) * ab;
        length += ab * ab;
    }
    return length == 0.0f ? -1.0f : dot / length;
}

} // namespace

uint32_t lw_MotionParseLine(LW_MOTION* m, int32_t tokenCount, char** tokens)
{
    // The counter moves on even when the line is refused, so a record that has reported an error
    // cannot be resumed at the same line.
    const uint32_t n = m->line++;
    switch (n) {
    case 0:
        if (tokenCount != 1 || std::strcmp(tokens[0], "LWMO") != 0) {
            LOG_ERROR("This is NOT a Lightwave motion file");
            return PARSE_CALLBACK_ERROR;
        }
        return PARSE_CONTINUE;
    case 1:
        if (tokenCount != 1 || std::strcmp(tokens[0], "1") != 0) {
            LOG_ERROR("Illegal Lighwave motion file");
            return PARSE_CALLBACK_ERROR;
        }
        return PARSE_CONTINUE;
    case 2: {
        const int32_t channels = tokenCount == 1 ? str_ToInt(tokens[0]) : 0;
        if (channels <= 0) {
            LOG_ERROR("Illegal number of info channels in Lighwave motion file");
            return PARSE_CALLBACK_ERROR;
        }
        m->channelCount = uint32_t(channels);
        return PARSE_CONTINUE;
    }
    case 3: {
        const int32_t keys = tokenCount == 1 ? str_ToInt(tokens[0]) : 0;
        // Every key takes at least one character and a separator per number:
        // a count the text cannot hold is no motion.
        const uint64_t floats = uint64_t(LW_MOTION_KEY_HEAD + m->channelCount) * uint64_t(keys > 0 ? keys : 0);
        // With 9 channels, 100 keys need 1400 floats, so a text shorter than 1400 bytes is refused
        // before anything is allocated. The product is formed in 64 bits, and the fixed cap keeps
        // the byte count below within 32 bits.
        const uint64_t limit = s_lightwaveMotion.textSize ? s_lightwaveMotion.textSize : kMaxKeyFloats;
        if (keys <= 0 || floats > limit || floats > kMaxKeyFloats) {
            LOG_ERROR("Illegal number of controlpoints in Lighwave motion file");
            return PARSE_CALLBACK_ERROR;
        }
        // The table is allocated under the record, which is why the error path and lw_MotionFree
        // release the record alone.
        m->keys = static_cast<float*>(mem_Alloc(m, uint32_t(floats * sizeof(float)), 4));
        if (!m->keys)
            return PARSE_CALLBACK_ERROR;
        // Keys that the text announces but never supplies keep zeros instead of stray memory.
        std::memset(m->keys, 0, size_t(floats) * sizeof(float));
        m->keyCount = uint32_t(keys);
        return PARSE_CONTINUE;
    }
    default: break;
    }
    const uint32_t index = n - 4;
    if (index >= 2 * m->keyCount) {
        LOG_WARNING("Too many control points in Lightwave motion file");
        return PARSE_CONTINUE;
    }
    float* k = key(m, index / 2);
    if (index % 2 == 0) {
        // The sign is tested first because a negative count would turn into a large unsigned
        // number in the comparison.
        if (tokenCount < 0 || uint32_t(tokenCount) != m->channelCount) {
            LOG_ERROR("Illegal number of info elements in motion data");
            return PARSE_CALLBACK_ERROR;
        }
        for (uint32_t c = 0; c < m->channelCount; ++c)
            k[LW_MOTION_KEY_HEAD + c] = float(str_ToDouble(tokens[c]));
    } else {
        if (tokenCount != int32_t(LW_MOTION_KEY_HEAD)) {
            LOG_ERROR("Illegal number of control elements in motion data");
            return PARSE_CALLBACK_ERROR;
        }
        for (uint32_t c = 0; c < LW_MOTION_KEY_HEAD; ++c)
            k[c] = float(str_ToDouble(tokens[c]));
    }
    return PARSE_CONTINUE;
}

LW_MOTION* lw_MotionParse(const char* text, size_t size, uint32_t userValue, float speed)
{
    if (speed == 0.0f)
        speed = 1.0f;
    auto* m = static_cast<LW_MOTION*>(mem_Alloc(nullptr, sizeof(LW_MOTION), 4));
    if (!m)
        return nullptr;
    *m = {};
    // The text reader marks the tokens in place: it works on a copy.
    std::vector<char> copy(text, text + size);
    // Must be set before the split starts, since the callback reads it at the key count line, and
    // is cleared afterwards so that it cannot limit a later direct call of lw_MotionParseLine.
    s_lightwaveMotion.textSize = size;
    const uint32_t result =
        size > INT32_MAX ? uint32_t(PARSE_FAILED) : parse_SplitLine(copy.data(), int32_t(size), parseLine, m);
    s_lightwaveMotion.textSize = 0;
    // A text that ends before its key count line splits without an error yet leaves no keys; it is
    // refused here because the lines below read the first and last key.
    if (result != PARSE_DONE || !m->keyCount) {
        if (result == PARSE_DONE)
            LOG_ERROR("Illegal number of controlpoints in Lighwave motion file");
        LOG_TRACE();
        mem_Free(m);
        return nullptr;
    }
    m->line = 0;
    m->startTime = key(m, 0)[0];
    // For keys at frames 0 to 30 the loop is 30 long, so the last key falls on the same folded
    // time as the first.
    m->loopLength = key(m, m->keyCount - 1)[0] - m->startTime;
    m->flags = LW_MOTION_LOOP;
    m->cachedKey = int32_t(m->keyCount / 2);
    m->speed = speed;
    m->userValue = userValue;
    return m;
}

LW_MOTION* lw_MotionLoad(const char* name, uint32_t userValue, float speed)
{
    std::vector<uint8_t> bytes;
    if (!name || files::readFile(name, &bytes) != files::ERR_NONE) {
        LOG_ERROR("Couldn't open file '", name ? name : "", "' for reading");
        return nullptr;
    }
    return lw_MotionParse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), userValue, speed);
}

void lw_MotionFree(LW_MOTION*& motion)
{
    // Takes the caller's pointer by reference so that it is null afterwards and no longer names
    // the freed record.
    mem_Free(motion);
    motion = nullptr;
}

bool lw_SplineParse(LW_SPLINE9* spline, const char* text, size_t size)
{
    *spline = {};
    lw_detail::WordReader in(text, size);
    char word[64];
    if (!in.word(word, sizeof word) || std::strcmp(word, "LWMO") != 0) {
        console("lw_SplineLoad-> Not a LWMO file! \n");
        return false;
    }
    int32_t channels = 0, keys = 0;
    // The result can be ignored: if the text ends here, the channel count read next fails.
    in.word(word, sizeof word); // the version, whatever it says
    if (!in.integer(&channels) || channels != 9) {
        console("lw_SplineLoad-> Not 9 channels! \n");
        return false;
    }
    // Fourteen numbers a key, each at least a character and a separator.
    if (!in.integer(&keys) || keys <= 0 || uint64_t(keys) * 27 > in.remaining() + 1) {
        // Fourteen digits and thirteen separators make 27 characters, so 10 keys need at least 269
        // characters left. This is only a lower bound; a text that passes but still runs short is
        // caught while the numbers are read.
        console("lw_SplineLoad-> Bad key count! \n");
        return false;
    }
    auto* out = static_cast<LW_SPLINEKEY*>(mem_Alloc(nullptr, uint32_t(keys) * uint32_t(sizeof(LW_SPLINEKEY)), 4));
    if (!out)
        return false;
    // The first number that fails stops all further reads. The text gives the nine channels before
    // the five control values, and the spline key keeps that order, unlike the motion table.
    bool ok = true;
    for (int32_t k = 0; k < keys && ok; ++k) {
        LW_SPLINEKEY& key = out[k];
        for (float* group : {key.position, key.rotation, key.scale})
            for (int c = 0; c < 3; ++c)
                ok = ok && in.real(&group[c]);
        for (float* v : {&key.frame, &key.linear, &key.tension, &key.continuity, &key.bias})
            ok = ok && in.real(v);
    }
    if (!ok) {
        console("lw_SplineLoad-> Bad key data! \n");
        mem_Free(out);
        return false;
    }
    // Filled in only after every key has been read, so a failed parse leaves the spline empty.
    spline->keyCount = uint32_t(keys);
    spline->keys = out;
    return true;
}

uint32_t lw_SplineLoad(LW_SPLINE9* spline, const char* name)
{
    *spline = {};
    std::vector<uint8_t> bytes;
    if (!name || files::readFile(name, &bytes) != files::ERR_NONE) {
        console("lw_SplineLoad-> Can't open file: %s\n", name ? name : "");
        return 0;
    }
    return lw_SplineParse(spline, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void lw_SplineFree(LW_SPLINE9* spline)
{
    mem_Free(spline->keys);
    *spline = {};
}

void lw_HermiteBasis(float t, float* h1, float* h2, float* h3, float* h4)
{
    // h1 and h2 weight the end points and add up to 1, h3 and h4 weight the tangents. At t = 0.5
    // they are 0.5, 0.5, 0.125 and -0.125. h2 has to be stored first because h1 is computed from
    // it.
    const float t2 = t * t, t3 = t2 * t;
    *h2 = 3.0f * t2 - 2.0f * t3;
    *h1 = 1.0f - *h2;
    *h3 = t3 - 2.0f * t2 + t;
    *h4 = t3 - t2;
}

int32_t lw_MotionFindKey(const LW_MOTION* motion, float time)
{
    if (motion->keyCount < 2)
        return -1;
    // Relies on ascending frames. With keys at 0, 10 and 30, time 10 gives key 1 and time 30 gives
    // -1; a time before the first key gives 0, since the second key already lies above it.
    for (uint32_t k = 1; k < motion->keyCount; ++k)
        if (key(motion, k)[0] > time)
            return int32_t(k) - 1;
    return -1;
}

uint32_t lw_MotionSetLinear(uint32_t on)
{
    const uint32_t previous = s_lightwaveMotion.linear;
    s_lightwaveMotion.linear = on;
    return previous;
}

void lw_MotionEvaluate(LW_MOTION* motion, float* out, float time)
{
    // out needs room for every channel of the motion, while the record keeps no more than the
    // first nine.
    lightwaveMotionEvaluate(motion, out, time, motion->channelCount);
    for (uint32_t c = 0; c < motion->channelCount && c < LW_MOTION_VALUES; ++c)
        motion->values[c] = out[c];
}

int32_t lw_MotionNearestKey(const LW_MOTION* motion, const float* point, int32_t* hint)
{
    const uint32_t count = motion->keyCount;
    if (count == 0)
        return 0;
    // A usable hint replaces the full scan by steps to nearer neighbours, with the first and last
    // key adjoining. It stops at a key nearer than both neighbours, which need not be the nearest
    // of all. A hint of -1 asks for the full scan and receives its result for the next call.
    if (hint && *hint >= 0 && uint32_t(*hint) < count) {
        // Distances strictly fall on every step, so the climb ends.
        uint32_t k = uint32_t(*hint) % count;
        for (;;) {
            const float here = squaredDistance(motion, k, point);
            const uint32_t next = (k + 1) % count, previous = (k + count - 1) % count;
            if (squaredDistance(motion, next, point) < here)
                k = next;
            else if (squaredDistance(motion, previous, point) < here)
                k = previous;
            else
                break;
        }
        *hint = int32_t(k);
        return int32_t(k);
    }
    // Only squared distances below this start value can win; when no key is that close, the answer
    // is key 0.
    float best = 1234567936.0f;
    int32_t found = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const float d = squaredDistance(motion, k, point);
        if (d < best) {
            best = d;
            found = int32_t(k);
        }
    }
    if (hint)
        *hint = found;
    return found;
}

void lw_MotionProject(LW_MOTION* motion, float* point, float, int32_t* hint)
{
    const uint32_t count = motion->keyCount;
    if (count == 0)
        return;
    const uint32_t k = uint32_t(lw_MotionNearestKey(motion, point, hint));
    motion->cachedKey = int32_t(k);
    // The keys are treated as a ring, so the first and last are neighbours. With a single key both
    // neighbours are that key, both line tests give -1 and the point lands on it.
    const uint32_t kp = k == 0 ? count - 1 : k - 1;
    const uint32_t kn = k == count - 1 ? 0 : k + 1;
    const float frame = key(motion, k)[0];
    float time = frame;
    const float u = along(motion, kp, k, point);
    if (u >= 0.0f && u < 1.0f) {
        // For key 0 the key before is the last one, moved back by one loop so that time still
        // rises towards the nearest key. Away from the seam, u = 0.75 between frames 0 and 10
        // gives time 7.5.
        const float before = key(motion, kp)[0] - (k == 0 ? motion->loopLength : 0.0f);
        time = before + u * (frame - before);
    } else {
        // Tried only when the point does not fall on the segment before. If it falls on neither,
        // time stays at the key's own frame and the point snaps to that key.
        const float v = along(motion, k, kn, point);
        if (v >= 0.0f && v < 1.0f) {
            const float after = kn == 0 ? motion->loopLength : key(motion, kn)[0];
            time = frame + v * (after - frame);
        }
    }
    if (time < 0.0f)
        time += motion->loopLength;
    // The fraction was measured along a straight line between keys, so the position must be
    // interpolated straight too; on a curve the same time would give another point. The caller's
    // setting is restored straight after.
    const uint32_t previous = lw_MotionSetLinear(1);
    float p[3];
    position(motion, p, time);
    lw_MotionSetLinear(previous);
    for (uint32_t c = 0; c < 3 && c < motion->channelCount; ++c)
        point[c] = p[c];
}

void lw_MotionProjectOpen(LW_MOTION* motion, float* point, float unused, int32_t* hint)
{
    if (motion->keyCount < 2) {
        lw_MotionProject(motion, point, unused, hint);
        return;
    }
    // Hides the last key for the length of the call, so the record must not be used elsewhere
    // meanwhile. The loop length still covers the full path. A hint naming the hidden key is out
    // of range and leads to a full scan.
    --motion->keyCount;
    lw_MotionProject(motion, point, unused, hint);
    ++motion->keyCount;
}

void lw_MotionTangent(LW_MOTION* motion, float* out, float time)
{
    // A path that stands still everywhere would widen for ever: a bounded
    // number of widenings, then no direction at all.
    float h = 0.5f, d[3] = {0, 0, 0}, lengthSquared = 0.0f;
    // Samples both sides of the time and widens until they lie at least 0.5 apart, so that the
    // direction does not come from rounding noise. A straight path moving 0.2 a frame gives 0.2,
    // 0.4, then 0.6 and stops at h = 1.5.
    for (int tries = 0; tries < 64; ++tries, h += 0.5f) {
        float a[3], b[3];
        position(motion, a, time + h);
        position(motion, b, time - h);
        for (int c = 0; c < 3; ++c)
            d[c] = a[c] - b[c];
        lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (lengthSquared >= 0.25f)
            break;
    }
    // If the widenings run out, the last difference is still used as long as it has any length;
    // only a length of zero gives a zero vector, so callers cannot count on a unit result.
    const float length = std::sqrt(lengthSquared);
    for (int c = 0; c < 3; ++c)
        out[c] = length > 0.0f ? d[c] / length : 0.0f;
}
