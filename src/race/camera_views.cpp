/*
 * Keeps one track's ring of camera views and tells which view a car is in and how far through it
 * is. cam_ViewsInit has to run first: it stores the line, then fills the list through loadViews
 * and checkViews or through defaultViews, and drops the whole list if that fails. List and line
 * sit in g_cameraViews, which the lookups share. cam_ViewKindForCar follows next and prev without
 * bounds checks, which works because the links were checked or built in range beforehand.
 */
#include "race/camera_views.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "race/camera.h"
#include "race/camera_detail.h"
#include "scene/world_collision.h"

#include <cmath>

using namespace cam_detail;

namespace {

const char kViewsError[] = "Error in CameraViews!";

// The block can hold more than count entries: defaultViews allocates one spare and checkViews may
// lower count without moving the block. The line is borrowed and not freed here.
struct CameraViewsState {
    CAM_VIEW* views = nullptr; // memory-manager block
    uint32_t count = 0;
    const WCOL_MAP* line = nullptr;
};
CameraViewsState g_cameraViews;

GE_VECTOR origin(const WCOL_MAP* line, uint32_t segment) { return vec(line->segments[segment].origin); }

float distance(GE_VECTOR a, GE_VECTOR b)
{
    const GE_VECTOR d = sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

uint32_t nextSegment(uint32_t s, uint32_t n) { return s + 1 >= n ? 0 : s + 1; }

void dropViews()
{
    if (g_cameraViews.views)
        mem_Free(g_cameraViews.views);
    g_cameraViews.views = nullptr;
    g_cameraViews.count = 0;
}

// Fields come in file order, 12 bytes of 16-bit values, 4 of flags and 72 of floats, together
// CAM_VIEW_SIZE (88). writeView has to keep the same order.
CAM_VIEW readView(ByteReader& in)
{
    CAM_VIEW v{};
    v.first = in.u16le();
    v.last = in.u16le();
    v.next = in.u16le();
    v.prev = in.u16le();
    v.kind = in.u16le();
    v.reserved = in.u16le();
    v.flags = in.u32le();
    v.length = in.f32le();
    v.zoomStart = in.f32le();
    v.zoomEnd = in.f32le();
    v.scale = in.f32le();
    for (float& f : v.position)
        f = in.f32le();
    for (float& f : v.second)
        f = in.f32le();
    for (auto& row : v.rows)
        for (float& f : row)
            f = in.f32le();
    return v;
}

bool allocate(uint32_t count)
{
    g_cameraViews.views = static_cast<CAM_VIEW*>(mem_Alloc(nullptr, count * uint32_t(sizeof(CAM_VIEW)), 4));
    if (!g_cameraViews.views) {
        LOG_ERROR("Couldn't allocate memory for Camera Views!");
        return false;
    }
    return true;
}

// Cuts the line into stretches of 20 segments plus a shorter one for what is left: 45 segments
// give 0-19, 20-39 and 40-44, while 40 give just two.
bool defaultViews()
{
    const uint32_t n = g_cameraViews.line->segmentCount;
    LOG_WARNING("No camera Views found!");
    uint32_t v = n / CAM_VIEW_DEFAULT_SPAN;
    if (!allocate(v + 1))
        return false;
    for (uint32_t k = 0; k < v; ++k) {
        CAM_VIEW& view = g_cameraViews.views[k];
        view = CAM_VIEW{};
        view.first = uint16_t(k * CAM_VIEW_DEFAULT_SPAN);
        view.last = uint16_t(k * CAM_VIEW_DEFAULT_SPAN + CAM_VIEW_DEFAULT_SPAN - 1);
        view.next = uint16_t(k + 1);
        // View 0 gets 65535 here, and the last full view's next may name no view; both ends are
        // relinked once the final count is known.
        view.prev = uint16_t(k - 1);
    }
    // The rest of the line; a line too short for one stretch is all of it.
    if (v == 0 || g_cameraViews.views[v - 1].last < n - 1) {
        CAM_VIEW& view = g_cameraViews.views[v];
        view = CAM_VIEW{};
        view.first = uint16_t(v * CAM_VIEW_DEFAULT_SPAN);
        view.last = uint16_t(n - 1);
        view.prev = uint16_t(v - 1);
        ++v;
    }
    g_cameraViews.views[v - 1].next = 0;
    g_cameraViews.views[0].prev = uint16_t(v - 1);
    g_cameraViews.count = v;
    for (uint32_t k = 0; k < v; ++k) {
        g_cameraViews.views[k].kind = CAM_KIND_FIXED;
        cam_ViewLength(&g_cameraViews.views[k]);
        cam_ViewSetup(&g_cameraViews.views[k]);
    }
    return true;
}

// Walks the ring from view 0 and says whether count steps bring it back.
bool ringCloses()
{
    uint32_t c = 0;
    for (uint32_t step = 0; step < g_cameraViews.count; ++step)
        c = g_cameraViews.views[c].next;
    return c == 0;
}

// A cut list can keep links to views past its new end; the car's view search
// follows any of them.
bool linksWithinList()
{
    for (uint32_t i = 0; i < g_cameraViews.count; ++i)
        if (g_cameraViews.views[i].next >= g_cameraViews.count || g_cameraViews.views[i].prev >= g_cameraViews.count)
            return false;
    return true;
}

// Follows next from view 0 for count steps, mending a stretch past the line or an uncovered tail,
// and refuses a ring that does not come back to view 0. Relies on loadViews having checked each
// link against the loaded count and each first against the line.
bool checkViews()
{
    const uint32_t n = g_cameraViews.line->segmentCount;
    uint32_t largest = 0, holder = 0;
    bool wraps = false;
    uint32_t c = 0;
    for (uint32_t step = 0; step < g_cameraViews.count; ++step) {
        CAM_VIEW& v = g_cameraViews.views[c];
        // On 40 segments, a view at index 2 with last 50 becomes the end: last 39, next 0, count
        // 3, and view 0 gets prev 2.
        if (v.last >= n) {
            // The list ends with the view that reaches past the line.
            g_cameraViews.count = c + 1;
            v.next = 0;
            g_cameraViews.views[0].prev = uint16_t(c);
            v.last = uint16_t(n - 1);
        }
        for (uint32_t s : {uint32_t(v.first), uint32_t(v.last)})
            if (s > largest)
                largest = s, holder = c;
        wraps = wraps || v.last < v.first;
        c = v.next;
    }
    if (c != 0) {
        LOG_ERROR(kViewsError);
        return false;
    }
    // A view over the start line already holds segment n - 1: 36-3 on 40 segments has 36 as its
    // largest number yet covers 39. Without such a view, the one reaching furthest is stretched to
    // the end.
    if (!wraps && largest < n - 1) {
        LOG_ERROR("Error in CameraViews! Views dont cover all segments. Relinking closest segment.");
        g_cameraViews.views[holder].last = uint16_t(n - 1);
    }
    if (largest >= n) {
        LOG_ERROR("Error in CameraViews! Views use too many segments.");
        return false;
    }
    // Tested after the walk because a cut lowers count, while loadViews checked the links against
    // the larger one.
    if (!ringCloses() || !linksWithinList()) {
        LOG_ERROR(kViewsError);
        return false;
    }
    return true;
}

// Needs size to be at least the header, which cam_ViewsInit ensures; otherwise the subtraction
// below would wrap round. 360 bytes hold (360 - 8) / 88 = 4 views; a lower count leaves the
// remaining records unread.
bool loadViews(const void* image, uint32_t size)
{
    ByteReader in(image, size);
    const uint32_t count = in.u16le();
    in.skip(6);
    const uint32_t n = g_cameraViews.line->segmentCount;
    if (count == 0 || count > (size - CAM_VIEWS_HEADER_SIZE) / CAM_VIEW_SIZE) {
        LOG_ERROR(kViewsError);
        return false;
    }
    if (!allocate(count))
        return false;
    g_cameraViews.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        g_cameraViews.views[i] = readView(in);
        // Links and stretches the walk below could not follow safely.
        const CAM_VIEW& v = g_cameraViews.views[i];
        // A last past the line is let through because checkViews shortens it.
        if (v.next >= count || v.prev >= count || v.first >= n) {
            LOG_ERROR(kViewsError);
            return false;
        }
    }
    return checkViews();
}

void writeView(ByteWriter& out, const CAM_VIEW& v)
{
    out.u16le(v.first);
    out.u16le(v.last);
    out.u16le(v.next);
    out.u16le(v.prev);
    out.u16le(v.kind);
    out.u16le(v.reserved);
    out.u32le(v.flags);
    out.f32le(v.length);
    out.f32le(v.zoomStart);
    out.f32le(v.zoomEnd);
    out.f32le(v.scale);
    for (float f : v.position)
        out.f32le(f);
    for (float f : v.second)
        out.f32le(f);
    for (const auto& row : v.rows)
        for (float f : row)
            out.f32le(f);
}

// Segment-to-segment distance along the line from segment a up to segment b.
float alongLine(uint32_t a, uint32_t b)
{
    const uint32_t n = g_cameraViews.line->segmentCount;
    float sum = 0.0f;
    // The step limit ends the walk even if b is not on the line. Equal a and b give 0, so
    // cam_ViewLength measures a full lap in two parts.
    for (uint32_t s = a, steps = 0; s != b && steps < n; ++steps) {
        const uint32_t t = nextSegment(s, n);
        sum += distance(origin(g_cameraViews.line, s), origin(g_cameraViews.line, t));
        s = t;
    }
    return sum;
}

} // namespace

// A wrong size falls back to default views, but an image of the right size with bad contents gives
// 0 and no views. The line stays set even then, so cam_ViewsLine still returns it.
uint32_t cam_ViewsInit(const WCOL_MAP* line, const void* image, uint32_t size, const char* fileName)
{
    dropViews();
    cam_TourReset();
    g_cameraViews.line = line;
    if (!line) {
        LOG_NULL_ARG();
        return 0;
    }
    // Views name segments by 16-bit numbers.
    if (!line->segmentCount || line->segmentCount > 0x10000) {
        LOG_ERROR("cam_ViewsInit: Racing line unusable for camera views");
        g_cameraViews.line = nullptr;
        return 0;
    }
    if (image && (size < CAM_VIEWS_HEADER_SIZE || (size - CAM_VIEWS_HEADER_SIZE) % CAM_VIEW_SIZE != 0)) {
        LOG_WARNING("Wrong size of '", fileName ? fileName : "Track.cam", "'");
        image = nullptr;
    }
    const bool result = image ? loadViews(image, size) : defaultViews();
    if (!result)
        dropViews();
    return result;
}

void cam_ViewsExit()
{
    dropViews();
    g_cameraViews.line = nullptr;
}

uint32_t cam_ViewCount() { return g_cameraViews.count; }
// Points into the list itself, so changes made through it last, and it must not be used after the
// next cam_ViewsInit or cam_ViewsExit.
CAM_VIEW* cam_ViewGet(uint32_t index) { return index < g_cameraViews.count ? &g_cameraViews.views[index] : nullptr; }
const WCOL_MAP* cam_ViewsLine() { return g_cameraViews.line; }

std::vector<uint8_t> cam_ViewsEncode(const CAM_VIEW* views, uint32_t count)
{
    ByteWriter out;
    out.u16le(uint16_t(count));
    out.u16le(0);
    out.u32le(0);
    for (uint32_t i = 0; i < count; ++i)
        writeView(out, views[i]);
    return out.take();
}

// Measures from the origin of first to the origin of the segment after last, so the last segment
// counts in full. The result is stored in the view, where cam_ViewProgress needs it.
float cam_ViewLength(CAM_VIEW* view)
{
    if (!view || !g_cameraViews.line)
        return 0.0f;
    const uint32_t n = g_cameraViews.line->segmentCount;
    view->length = alongLine(view->first % n, nextSegment(view->last % n, n));
    // A stretch of the whole line comes back to where it began.
    if (nextSegment(view->last % n, n) == view->first % n)
        view->length = alongLine(view->first % n, nextSegment(view->first % n, n)) +
                       alongLine(nextSegment(view->first % n, n), view->first % n);
    return view->length;
}

// Overwrites zoom, scale and both points with starting values for the view's kind; length is
// untouched and kinds without a case stay as they are. Fixed and moving views get both points 5 m
// above the midpoint of their end segments' origins.
void cam_ViewSetup(CAM_VIEW* view)
{
    if (!view || !g_cameraViews.line)
        return;
    const uint32_t n = g_cameraViews.line->segmentCount;
    switch (view->kind) {
    case CAM_KIND_FIXED:
    case CAM_KIND_MOVING: {
        view->flags = CAM_VIEW_ZOOM_IS_WIDTH;
        view->scale = 1.0f;
        view->zoomStart = view->zoomEnd = 5.0f;
        GE_VECTOR mid = scale(add(origin(g_cameraViews.line, view->first % n), origin(g_cameraViews.line, view->last % n)), 0.5f);
        mid.y += 5.0f;
        for (float* p : {view->position, view->second})
            p[0] = mid.x, p[1] = mid.y, p[2] = mid.z;
        if (view->kind == CAM_KIND_MOVING)
            for (auto& row : view->rows)
                row[0] = 1.0f, row[1] = row[2] = row[3] = 0.0f;
        break;
    }
    case CAM_KIND_CAR_RELATIVE:
        view->flags &= ~CAM_VIEW_ZOOM_IS_WIDTH;
        for (float* p : {view->position, view->second})
            p[0] = 0.0f, p[1] = 5.0f, p[2] = -3.0f;
        for (auto& row : view->rows)
            row[0] = 0.0f, row[1] = 0.0f, row[2] = -1.0f, row[3] = 0.5f;
        view->zoomStart = view->zoomEnd = 75.0f;
        view->scale = 1.0f;
        break;
    default: break;
    }
}

// Starts at the view found last time, goes forward while the car is past the view, then back while
// it is before it. With 36-3, 4-13, 14-23 and 24-35, segment 38 goes from view 3 one link forward
// to view 0, and segment 2 goes from view 3 back over 2 and 1 to view 0.
uint32_t cam_ViewKindForCar(CameraRecord* record)
{
    const PHY_CAR* car = cam_detail::car(record);
    if (!g_cameraViews.count || !car)
        return CAM_KIND_NONE;
    const int32_t s = segment(*car);
    uint32_t c = record->viewIndex < g_cameraViews.count ? record->viewIndex : g_cameraViews.count - 1;
    auto wraps = [](const CAM_VIEW& v) { return v.last < v.first; };
    // At most count links, so a segment that no view holds cannot keep the search circling.
    for (uint32_t links = 0; links < g_cameraViews.count; ++links) {
        const CAM_VIEW& v = g_cameraViews.views[c];
        if (!(s > v.last) || (wraps(v) && s >= v.first))
            break;
        c = v.next;
    }
    for (uint32_t links = 0; links < g_cameraViews.count; ++links) {
        const CAM_VIEW& v = g_cameraViews.views[c];
        if (!(s < v.first) || (wraps(v) && s <= v.last))
            break;
        c = v.prev;
    }
    record->viewIndex = uint16_t(c);
    return g_cameraViews.views[c].kind;
}

float cam_ViewProgress(const CAM_VIEW* view, const CameraRecord* record)
{
    const PHY_CAR* car = cam_detail::car(record);
    if (!view || !car || !g_cameraViews.line || !(view->length > 0.0f) || !transform(*car))
        return 0.0f;
    const uint32_t n = g_cameraViews.line->segmentCount;
    const int32_t s = segment(*car);
    if (s < 0 || uint32_t(s) >= n)
        return 0.0f;
    // Into the car's segment: its position measured along the way to the next.
    const GE_VECTOR a = origin(g_cameraViews.line, uint32_t(s)), b = origin(g_cameraViews.line, nextSegment(uint32_t(s), n));
    const GE_VECTOR ab = sub(b, a), p = sub(transform(*car)->position, a);
    const float span = ab.x * ab.x + ab.z * ab.z;
    // The car's offset projected onto the way to the next origin, in x and z only, so its height
    // adds nothing. A car behind its segment's origin counts as 0.
    float within = span > 0.0f ? (p.x * ab.x + p.z * ab.z) / std::sqrt(span) : 0.0f;
    within = within < 0.0f ? 0.0f : within;
    // 90 m of line before the car's segment plus 10 m within it, in a view 200 m long, gives 0.5.
    const float t = (alongLine(view->first % n, uint32_t(s)) + within) / view->length;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
