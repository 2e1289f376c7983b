/*
 * Checks the list of camera views laid along a racing line: how it is loaded, mended or refused,
 * how the view for a car is found, and where the cameras of those views stand. Tests build views
 * in memory, encode them to file bytes and hand them to cam_ViewsInit together with a line;
 * without bytes it makes evenly spaced views itself. Later calls work on that loaded list, with
 * the car's segment and the record's viewIndex choosing the view. Each test therefore loads its
 * list before it asks for a view or moves the camera.
 */
#include "camera_fixture.h"

#include "race/camera_views_sample.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// A straight racing line of n segments 10 m apart along z.
struct StraightLine {
    explicit StraightLine(uint32_t n) : segments(n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            segments[i] = {};
            segments[i].origin[2] = 10.0f * float(i);
            segments[i].edge[0] = -1.0f;
            segments[i].values[6] = 6.0f;
            segments[i].distance = 10.0f * float(i);
        }
        // The way out is n - 1 stretches of 10 m and the closing one is as long as all of them
        // together: 40 segments give 390 + 390 = 780 m.
        segments[0].totalLength = 20.0f * float(n - 1); // the closing stretch runs back to 0
        map.segmentCount = n;
        map.flags = WCOL_CLOSED;
        // The map points into the vector's own storage, so the vector must not grow after this,
        // and a copy of the struct would still point at the original's segments.
        map.segments = segments.data();
    }
    std::vector<WCOL_SEGMENT> segments;
    WCOL_MAP map{};
};

// Both ends of the stretch belong to the view, and next and prev are indexes into the list.
// Everything not passed in stays zero, so a test that needs a position, length or zoom sets it
// afterwards.
CAM_VIEW view(uint16_t first, uint16_t last, uint16_t next, uint16_t prev, uint16_t kind = CAM_KIND_FIXED)
{
    CAM_VIEW v{};
    v.first = first, v.last = last, v.next = next, v.prev = prev, v.kind = kind;
    return v;
}

std::vector<uint8_t> encode(std::initializer_list<CAM_VIEW> views)
{
    return cam_ViewsEncode(views.begin(), uint32_t(views.size()));
}

using Stretches = std::vector<std::pair<uint16_t, uint16_t>>;

// Reads the stretches back from the loaded list and not from the file, so mended ends show up here
// and a refused file gives an empty result.
Stretches stretches()
{
    Stretches s;
    for (uint32_t i = 0; i < cam_ViewCount(); ++i)
        s.emplace_back(cam_ViewGet(i)->first, cam_ViewGet(i)->last);
    return s;
}

// Views take 20 segments each and the last takes what remains: 45 gives 20, 20 and 5. The line of
// seven is a single view whose length runs 60 m out and 60 m back to segment 0, hence 120.
TEST_F(CameraRace, ALineWithoutViewsGetsEvenlySpacedFixedOnes)
{
    struct Case {
        uint32_t segments;
        Stretches expected;
    } cases[] = {
        {45, {{0, 19}, {20, 39}, {40, 44}}},
        {40, {{0, 19}, {20, 39}}},
        {7, {{0, 6}}}, // too short for one stretch: one view over all of it
    };
    for (const Case& c : cases) {
        StraightLine l(c.segments);
        LogCapture log;
        ASSERT_EQ(cam_ViewsInit(&l.map, nullptr, 0, "Track.cam"), 1u) << c.segments;
        EXPECT_TRUE(log.contains("No camera Views found!"));
        EXPECT_EQ(stretches(), c.expected) << c.segments;
        const uint32_t v = cam_ViewCount();
        for (uint32_t i = 0; i < v; ++i) {
            const CAM_VIEW* w = cam_ViewGet(i);
            EXPECT_EQ(w->next, (i + 1) % v);
            // Adding v before subtracting keeps the unsigned index from going below zero: with
            // three views, view 0 links back to (0 + 3 - 1) % 3 = 2. A single view links to itself
            // both ways.
            EXPECT_EQ(w->prev, (i + v - 1) % v);
            EXPECT_EQ(w->kind, uint32_t(CAM_KIND_FIXED));
            EXPECT_EQ(w->flags, uint32_t(CAM_VIEW_ZOOM_IS_WIDTH));
            // Above the middle of its stretch.
            EXPECT_FLOAT_EQ(w->position[1], 5.0f);
            // The middle of the stretch is 10 * (first + last) / 2, so segments 0 to 19 put the
            // camera at z = 95.
            EXPECT_FLOAT_EQ(w->position[2], 5.0f * float(w->first + w->last));
        }
        // Straight distances to the segment after the last, wrapping at the end.
        EXPECT_FLOAT_EQ(cam_ViewGet(0)->length, c.segments == 7 ? 120.0f : 200.0f);
    }
}

TEST_F(CameraRace, AViewOverTheStartLineIsFoundFromBothSides)
{
    StraightLine l(40);
    // The first view has first > last, which means it runs over the start line: segments 36 to 39
    // and then 0 to 3.
    const CAM_VIEW views[] = {view(36, 3, 1, 2), view(4, 20, 2, 0, 2), view(21, 35, 0, 1, CAM_KIND_MOVING)};
    const std::vector<uint8_t> file = cam_ViewsEncode(views, 3);
    LogCapture log;
    ASSERT_EQ(cam_ViewsInit(&l.map, file.data(), uint32_t(file.size()), "Track.cam"), 1u);
    EXPECT_TRUE(log.lines().empty());
    struct Case {
        int32_t segment;
        uint16_t startView, view;
        uint32_t kind;
    } cases[] = {{38, 1, 0, CAM_KIND_FIXED},  {2, 2, 0, CAM_KIND_FIXED},  {0, 0, 0, CAM_KIND_FIXED},  {10, 0, 1, 2},
                 {30, 0, 2, CAM_KIND_MOVING}, {36, 2, 0, CAM_KIND_FIXED}, {21, 9, 2, CAM_KIND_MOVING}};
    for (const Case& c : cases) {
        car().query.query.segment = c.segment;
        // The record's index is where the car was last seen, and the right view must be found from
        // any start: from a neighbour on either side, from the view itself, and from 9, which is
        // past the end of this list of three.
        record->viewIndex = c.startView;
        EXPECT_EQ(cam_ViewKindForCar(record), c.kind) << c.segment;
        EXPECT_EQ(record->viewIndex, c.view) << c.segment;
    }
}

TEST_F(CameraRace, BadViewFilesAreRefusedOrMended)
{
    StraightLine l(40);
    const CAM_VIEW good[] = {view(0, 19, 1, 1), view(20, 39, 0, 0)};
    std::vector<uint8_t> longer = cam_ViewsEncode(good, 2);
    longer.push_back(0);
    // Result 0 means the file is refused and no views remain; 1 means the list is used, perhaps
    // mended. Where a stretch runs past the line's end it is held to segment 39 and the views
    // after it are dropped. The last view's next and view 0's prev may point at a dropped view and
    // the load still succeeds, but with view 1's prev pointing there it is refused. A null message
    // leaves the log unchecked.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t result;
        const char* message;
        Stretches expected;
    } cases[] = {
        {"one byte too many", longer, 1, "Wrong size of 'Track.cam'", {{0, 19}, {20, 39}}},
        {"a broken ring", encode({view(0, 19, 1, 1), view(20, 39, 1, 0)}), 0, "Error in CameraViews!", {}},
        {"a gap at the end",
         encode({view(0, 19, 1, 1), view(20, 30, 0, 0)}),
         1,
         "Error in CameraViews! Views dont cover all segments. Relinking closest segment.",
         {{0, 19}, {20, 39}}},
        {"a stretch past the line's end cuts the list",
         encode({view(0, 19, 1, 2), view(20, 45, 2, 0), view(0, 0, 0, 1)}),
         1,
         nullptr,
         {{0, 19}, {20, 39}}},
        // The cut leaves links to views that are no longer in the list.
        {"a cut list still linking back past its end",
         encode({view(0, 19, 1, 1), view(20, 45, 2, 2), view(0, 0, 0, 1)}),
         0,
         "Error in CameraViews!",
         {}},
        {"a cut list still linking forward past its end",
         encode({view(0, 19, 5, 2), view(0, 0, 0, 0), view(30, 45, 0, 1), view(0, 0, 0, 0), view(0, 0, 0, 0),
                 view(20, 29, 2, 0)}),
         0,
         "Error in CameraViews!",
         {}},
        {"a link past the list", encode({view(0, 19, 7, 1), view(20, 39, 0, 0)}), 0, "Error in CameraViews!", {}},
        {"a first segment past the line",
         encode({view(0, 19, 1, 1), view(40, 39, 0, 0)}),
         0,
         "Error in CameraViews!",
         {}},
        {"a ring that loops away from view 0",
         encode({view(0, 9, 1, 2), view(10, 19, 2, 0), view(20, 39, 1, 1)}),
         0,
         "Error in CameraViews!",
         {}},
        {"more views than the file holds",
         [] {
             std::vector<uint8_t> f = cam_ViewsEncode(nullptr, 0);
             // The file starts with its count of views, so this one announces three and holds
             // none.
             f[0] = 3;
             return f;
         }(),
         0,
         "Error in CameraViews!",
         {}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(cam_ViewsInit(&l.map, c.file.data(), uint32_t(c.file.size()), "Track.cam"), c.result) << c.what;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.what;
        }
        // The cases share one loaded list, so an empty result also shows that a refused file does
        // not leave the views of the case before it in use.
        EXPECT_EQ(stretches(), c.expected) << c.what;
        // Without views the television sees the free camera.
        if (!c.result) {
            EXPECT_EQ(cam_ViewKindForCar(record), uint32_t(CAM_KIND_NONE)) << c.what;
        }
    }
}

TEST_F(CameraRace, ProgressRunsThroughTheStretch)
{
    StraightLine l(40);
    ASSERT_EQ(cam_ViewsInit(&l.map, nullptr, 0, nullptr), 1u);
    const CAM_VIEW* v = cam_ViewGet(0); // segments 0..19 and on to 20: 200 m
    struct Case {
        int32_t segment;
        float z, expected;
    } cases[] = {{0, 0, 0}, {5, 55, 0.275f}, {19, 195, 0.975f}, {25, 250, 1}, {0, -5, 0}};
    // Progress is the way along the view divided by its 200 m: 55 / 200 = 0.275. Behind the start
    // it is held to 0, and at 250 m, past the end, to 1.
    for (const Case& c : cases) {
        car().query.query.segment = c.segment;
        body.position = {0, 0, c.z};
        EXPECT_NEAR(cam_ViewProgress(v, record), c.expected, 1e-5f) << c.segment;
    }
}

TEST_F(CameraRace, TheSampleViewsCoverTheOval)
{
    const std::vector<uint8_t> file = cam_SampleViews();
    LogCapture log;
    ASSERT_EQ(cam_ViewsInit(line, file.data(), uint32_t(file.size()), "Track.cam"), 1u);
    EXPECT_TRUE(log.lines().empty());
    std::set<uint32_t> kinds;
    for (uint32_t s = 0; s < line->segmentCount; ++s) {
        // The view index carries over from one segment to the next, as it does for a car that
        // drives round.
        car().query.query.segment = int32_t(s);
        kinds.insert(cam_ViewKindForCar(record));
        // A view over the start line has first > last, and then a segment belongs to it when it is
        // at or after first or at or before last; the usual test for both would match nothing.
        const CAM_VIEW* v = cam_ViewGet(record->viewIndex);
        EXPECT_TRUE(v->first <= v->last ? s >= v->first && s <= v->last : s >= v->first || s <= v->last) << s;
    }
    EXPECT_EQ(kinds, (std::set<uint32_t>{2, CAM_KIND_FIXED, CAM_KIND_MOVING, CAM_KIND_CAR_RELATIVE}));
}

TEST_F(CameraRace, TheMovingCameraRidesAlongItsViewAndRisesNearTheCar)
{
    StraightLine l(40);
    CAM_VIEW views[] = {view(0, 19, 1, 1, CAM_KIND_MOVING), view(20, 39, 0, 0)};
    // With a length of 200 the car at z = 100 is half way, so the camera stands half way between
    // position and second. The other view only covers the rest of the line and closes the ring.
    views[0].length = 200.0f;
    views[0].flags = CAM_VIEW_ZOOM_IS_WIDTH;
    views[0].zoomStart = views[0].zoomEnd = 4.0f;
    views[0].position[0] = 10.0f, views[0].second[0] = 10.0f, views[0].second[2] = 200.0f;
    const std::vector<uint8_t> file = cam_ViewsEncode(views, 2);
    ASSERT_EQ(cam_ViewsInit(&l.map, file.data(), uint32_t(file.size()), nullptr), 1u);
    car().query.query.segment = 10;
    body.position = {0, 0, 100};
    record->viewIndex = 0;
    ASSERT_EQ(cam_ViewMovingCamera(record, 0, 0.02f), 1u);
    const TMAT3 m = cameraMatrix();
    EXPECT_FLOAT_EQ(m.position.z, 100.0f);
    EXPECT_FLOAT_EQ(m.position.x, 10.0f);
    EXPECT_FLOAT_EQ(m.position.y, 0.0f) << "10 m away: not raised";
    // A zoom given as a width of 4 at a distance of 10 m makes the half angle atan(0.4), about
    // 43.6 degrees in full.
    EXPECT_NEAR(cameraRecord()->fov, 2.0f * std::atan(0.4f) * 57.29578f, 1e-3f);

    body.position = {8, 0, 100};
    cam_ViewMovingCamera(record, 0, 0.02f);
    // The car is now 2 m from the camera's path instead of 10, and the camera rises by a third
    // more than a metre.
    EXPECT_NEAR(cameraMatrix().position.y, 4.0f / 3.0f, 1e-5f);
}

TEST_F(CameraRace, TheStartLineFlightLooksAtTheCar)
{
    ASSERT_EQ(cam_ViewsInit(line, nullptr, 0, nullptr), 1u);
    body.position = {40, 0, -50};
    ASSERT_EQ(cam_StartLineFlight(record, 0, 0.02f), 1u);
    const TMAT3 m = cameraMatrix();
    // Segment 0 at (40, 0, -60) facing +z: 1 m to the left, 5.1 up, 11.7 back.
    EXPECT_NEAR(m.position.x, 39.0f, 1e-4f);
    EXPECT_NEAR(m.position.y, 5.1f, 1e-4f);
    EXPECT_NEAR(m.position.z, -71.7f, 1e-4f);
    // The car stands 21.7 m in front of the camera and only a metre to the side, so the forward
    // row is mostly +z.
    EXPECT_GT(m.zAxis.z, 0.8f);
}

TEST_F(CameraRace, TheTourShowsEachFixedViewForFiveSeconds)
{
    StraightLine l(60);
    CAM_VIEW views[] = {view(0, 19, 1, 2), view(20, 39, 2, 0, CAM_KIND_MOVING), view(40, 59, 0, 1)};
    views[0].position[0] = 20.0f, views[0].position[2] = 100.0f;
    views[2].position[0] = -20.0f, views[2].position[2] = 450.0f;
    const std::vector<uint8_t> file = cam_ViewsEncode(views, 3);
    ASSERT_EQ(cam_ViewsInit(&l.map, file.data(), uint32_t(file.size()), nullptr), 1u);
    // The steps build on each other, because the tour keeps its own time between updates. The
    // update that runs past the last view leaves the camera alone, and the one after it shows the
    // first view again.
    struct Step {
        float frameTime;
        float x, z; // where the camera stands afterwards
    } steps[] = {
        {1.0f, 20, 100},  // the first fixed view
        {3.9f, 20, 100},  // 4.9 s
        {0.2f, -20, 450}, // 5.1 s: the next fixed view; the moving one is skipped
        {5.0f, -20, 450}, // past the last: back to the first, nothing moved
        {1.0f, 20, 100},
    };
    for (const Step& s : steps) {
        cam_Update(0, CAM_MODE_TOUR, 0, s.frameTime);
        const TMAT3 m = cameraMatrix();
        EXPECT_FLOAT_EQ(m.position.x, s.x);
        EXPECT_FLOAT_EQ(m.position.y, 2.0f) << "2 m above the view";
        EXPECT_FLOAT_EQ(m.position.z, s.z);
    }
    // Looking toward the line at the view's last segment (z = 190).
    const TMAT3 m = cameraMatrix();
    // From (20, 100) to the line at z = 190 is -20 across and 90 along. The camera's 2 m of height
    // is not part of the length: the view is level, and a sloping one would miss the tolerance.
    EXPECT_NEAR(m.zAxis.x, -20.0f / std::sqrt(20.0f * 20.0f + 90.0f * 90.0f), 1e-5f);
    EXPECT_FLOAT_EQ(cameraRecord()->farClip, 500.0f);
}

TEST_F(CameraRace, TelevisionPicksTheCameraOfTheCarsStretch)
{
    const std::vector<uint8_t> file = cam_SampleViews();
    ASSERT_EQ(cam_ViewsInit(line, file.data(), uint32_t(file.size()), "Track.cam"), 1u);
    // Over the start line: the fixed camera beside it, framing 8 m.
    car().query.query.segment = 0;
    body.position = {40, 0, -60};
    car().cameraDraw[0] = 2;
    cam_Update(0, CAM_MODE_TELEVISION, 0, 0.02f);
    EXPECT_EQ(record->tvKind, uint32_t(CAM_KIND_FIXED));
    TMAT3 m = cameraMatrix();
    EXPECT_FLOAT_EQ(m.position.x, 54.0f);
    EXPECT_FLOAT_EQ(m.position.z, -62.0f);
    // The camera stands 14 m across, 4 m up and 2 m back from the car, about 14.7 m away, and 8 m
    // to either side at that distance makes roughly 57 degrees.
    const float dist = std::sqrt(14.0f * 14.0f + 4.0f * 4.0f + 2.0f * 2.0f);
    EXPECT_NEAR(cameraRecord()->fov, 2.0f * std::atan(8.0f / dist) * 57.29578f, 1e-3f);
    EXPECT_EQ(car().cameraDraw[0], 2) << "a trackside camera shows the whole car";

    // Later on: the near chase, started afresh.
    car().query.query.segment = 30;
    cam_Update(0, CAM_MODE_TELEVISION, 0, 0.02f);
    EXPECT_EQ(record->tvKind, 2u);
    EXPECT_EQ(record->viewIndex, 3u);
    // The change from a fixed view to the chase starts it afresh within the same update, so the
    // flag is already used up here.
    EXPECT_EQ(record->viewChanged, 0u);

    // Car-relative: ahead and to the right, looking back at the car.
    car().query.query.segment = 18;
    // With the car at the origin the camera's offset from the car can be read directly as its
    // world position.
    body.position = {0, 0, 0};
    cam_Update(0, CAM_MODE_TELEVISION, 0, 0.02f);
    EXPECT_EQ(record->tvKind, uint32_t(CAM_KIND_CAR_RELATIVE));
    m = cameraMatrix();
    EXPECT_FLOAT_EQ(m.position.x, 2.5f);
    EXPECT_FLOAT_EQ(m.position.z, 7.0f);
    EXPECT_LT(m.zAxis.z, -0.9f);

    // Without views the television is the free camera.
    cam_ViewsExit();
    m = cameraMatrix();
    cam_Update(0, CAM_MODE_TELEVISION, 0, 0.02f);
    EXPECT_EQ(record->tvKind, uint32_t(CAM_KIND_NONE));
    const TMAT3 after = cameraMatrix();
    // The free camera gets no input here, so the matrix has to stay the same to the last bit.
    EXPECT_EQ(std::memcmp(&m, &after, sizeof m), 0);
}

} // namespace
