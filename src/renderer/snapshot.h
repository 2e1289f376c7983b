// Screenshots and frame saving: the visible picture as a numbered TGA file,
// every frame averaged over several and scaled down for the frame-saving
// options, the imprint of logos and text lines along the picture's edges,
// and a small queue of texts printed on the screen through the debug text.
//
// Pictures are written whole or not at all and never replace a file: a
// name that is taken moves on to the next number.
#pragma once
#include <cstdint>
#include <vector>

struct Image;

enum : uint32_t {
    SNAP_NAME_SIZE = 128,
    SNAP_TEXTQUEUE_SIZE = 16384,
    SNAP_TEXT_PRINT = 0,
    SNAP_TEXT_COLOUR = 1,
    SNAP_TEXT_ALIGN = 2,
};

extern const char SNAP_DEFAULT_NAME[]; // "VRAX2_Shot00001.TGA"
extern const char SNAP_FONT_FILE[];    // "Data\Menu\SnapFont.TGA"

// The imprint switch (on at start; "-nologos" turns it off) and the frame
// saver's mix count and scale factor (below 1 counts as 1).
void snapshot_SetImprint(uint32_t on);
void snapshot_SetFrameOptions(int32_t mixFrames, int32_t scaleFrames);

// The 16-bit nearest-neighbour scaler (the frame saver takes cell means
// instead): offset tables for a target of width x height pixels (rows rowPitch bytes apart) taking
// every xStep-th pixel of every yStep-th row of a source whose rows are
// sourcePitch bytes apart. True, or false for a zero size or step.
bool snapshot_ScaleTables(uint32_t rowPitch, uint32_t xStep, uint32_t yStep, uint32_t sourcePitch,
                              uint32_t width, uint32_t height);
// Copies a 16-bit source into a 16-bit target of its own size through the
// tables, rebuilding them when the target's size (or the source's pitch)
// changed. True, or false when either is not 16-bit or the target is larger than
// the step allows.
bool snapshot_Scale16(Image* target, const Image* source, uint32_t step);

// Saves the visible picture under the name; when the name is taken, the
// number in it moves on (in place) until a free one is found. 1 when written,
// 0 otherwise (no file).
uint32_t snapshot_Take(char* fileName);
// A shot under the configured "SnapshotTo" name, which then moves to the
// next number. True when written.
bool snapshot_TakeNext();
// One frame of the frame saver under the name (moved on in place as above).
// 1 when the frame was taken in (and, at the end of a group, written).
uint32_t snapshot_SaveFrame(char* fileName);
// Pictures of the screens a run passes (VRAX2_SCREEN_PICTURES): from the
// first name on (its number moved on for each), a picture is taken `flips`
// presents after each screen change is told, once the new screen is up. A
// change told while one waits moves the wait on. Null or "" turns it off.
void snapshot_SetScreenPictures(const char* firstName);
void snapshot_ScreenChanged(uint32_t flips);
// Whether a screen picture waits for presents to come: a screen that would
// show nothing new is shown all the same until it is taken.
bool snapshot_ScreenPictureDue();
// Whether the screen shown now has come up whole (no fade over it): a
// picture due waits for it. Unset: every screen counts as up.
using SnapshotScreenSettledFn = uint32_t (*)();
void snapshot_SetScreenSettled(SnapshotScreenSettledFn settled);
// Every present tells it: the picture is taken when its wait is over.
void snapshot_Presented();
// Told at every present after the above, with the file name of the screen
// picture just taken (null when none was): what the frame showed besides its
// pixels can be kept beside the picture. Null (the default) for none.
using SnapshotPresentListener = void (*)(const char* pictureName);
void snapshot_SetPresentListener(SnapshotPresentListener listener);
// Draws the imprint into the picture (nothing while the switch is off).
void snapshot_Imprint(Image* image);
// Where the imprint lies on a picture of that size, in its pixels: each
// logo and each text line, as snapshot_Imprint draws them. A screen text
// under one is hidden on every saved picture. Empty while the switch is off
// or no package is open.
struct SnapshotBox {
    int32_t left, top, right, bottom;
};
std::vector<SnapshotBox> snapshot_ImprintBoxes(uint32_t width, uint32_t height);
// Forgets the settings read, the frame saver's buffer and the text queue.
void snapshot_Reset();

// Pixel operations over images of formats 1, 2, 3, 4, 8, 9 and 10
// (writing: not 1); positions outside the picture are ignored.
bool snapshot_GetPixel(const Image* image, uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue);
bool snapshot_PutPixel(Image* image, uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue);
bool snapshot_DarkenPixel(Image* image, uint32_t x, uint32_t y);
// Draws the text with the snap font ending at the right edge x; the width drawn.
uint32_t snapshot_DrawText(const Image* font, Image* target, int32_t rightX, int32_t topY, const char* text);
// The width snapshot_DrawText takes for the text.
uint32_t snapshot_TextWidth(const Image* font, const char* text);
// Blends a logo with alpha into the target at (x, y).
void snapshot_BlendLogo(const Image* logo, Image* target, int32_t x, int32_t y);

// The text queue, printed by snapshot_TextFlush through the debug text.
bool snapshot_Printf(uint32_t x, uint32_t y, const char* format, ...);
bool snapshot_TextColour(uint32_t colour);
bool snapshot_TextAlign(uint32_t alignment);
bool snapshot_TextFlush();
// Bytes queued.
uint32_t snapshot_TextQueued();
