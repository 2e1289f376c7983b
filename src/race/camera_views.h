// A track's camera views: stretches of consecutive racing-line segments, each
// with a camera kind, linked into a ring. The television camera and the
// trackside tour use them. They come from the track's "Track.cam"; a track
// without one gets evenly spaced fixed views.
#pragma once
#include <cstdint>
#include <vector>

struct WCOL_MAP;
struct CameraRecord;

enum : uint32_t {
    CAM_VIEWS_HEADER_SIZE = 8,
    CAM_VIEW_SIZE = 88,
    CAM_VIEW_DEFAULT_SPAN = 20, // segments per default view
    CAM_KIND_FIXED = 8,
    CAM_KIND_MOVING = 9,
    CAM_KIND_CAR_RELATIVE = 10,
    CAM_KIND_ZOOM_FOLLOW = 11,
    CAM_KIND_NONE = 5, // no views: the free camera
    CAM_VIEW_ZOOM_IS_WIDTH = 0x1,
};

struct CAM_VIEW {
    uint16_t first; // segment; last < first when the stretch runs over the start line
    uint16_t last;
    uint16_t next; // view index
    uint16_t prev;
    uint16_t kind;
    uint16_t reserved;
    uint32_t flags;  // CAM_VIEW_ZOOM_IS_WIDTH
    float length;    // m along the line
    float zoomStart; // degrees, or a width in m with CAM_VIEW_ZOOM_IS_WIDTH
    float zoomEnd;
    float scale;       // 1.0
    float position[3]; // m: camera position, or an offset in the car's axes (kind 10)
    float second[3];   // m: look-at position or offset
    float rows[2][4];  // two direction rows (w, x, y, z), kinds 9 and 10
};

// Checks the views of a "Track.cam" image against the racing line, or builds
// the default views when there is no image (null) or its size is wrong. 1, or
// 0 when the views are unusable (the track then has none). The line stays in
// use by the cameras until cam_ViewsExit.
uint32_t cam_ViewsInit(const WCOL_MAP* line, const void* image, uint32_t size, const char* fileName);
void cam_ViewsExit();
uint32_t cam_ViewCount();
CAM_VIEW* cam_ViewGet(uint32_t index);
const WCOL_MAP* cam_ViewsLine();

// The file image of a set of views, as cam_ViewsInit reads it.
std::vector<uint8_t> cam_ViewsEncode(const CAM_VIEW* views, uint32_t count);

float cam_ViewLength(CAM_VIEW* view);
void cam_ViewSetup(CAM_VIEW* view);
// The kind of the view holding the followed car's segment; the record's
// viewIndex follows it. CAM_KIND_NONE without views.
uint32_t cam_ViewKindForCar(CameraRecord* record);
// 0..1 through the view's stretch.
float cam_ViewProgress(const CAM_VIEW* view, const CameraRecord* record);
