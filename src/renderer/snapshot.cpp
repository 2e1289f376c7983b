// Screenshots, the frame saver and the imprint.
#include "renderer/snapshot.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/strings.h"
#include "renderer/drender.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/config.h"
#include "shell/main_package.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char SNAP_DEFAULT_NAME[] = "VRAX2_Shot00001.TGA";
const char SNAP_FONT_FILE[] = "Data\\Menu\\SnapFont.TGA";

namespace {

const char kMakerLogo[] = "Data\\Menu\\OBLO_Logo.TGA";
const char kLineLogo[] = "Data\\Menu\\ZQ_Logo.TGA";
const char* const kPublishers[] = {"Data\\Publishers\\Primary.ZQPublisher", "Data\\Publishers\\Secondary.ZQPublisher"};
const char kImprintLine1[] = "www.example.org";
const char kImprintLine2[] = "vrax2.example.net";
// The publisher's text is its address, shown without its "http://".
const char kPublisherText[] = "URL.TXT";
constexpr size_t kPublisherTextSkip = 7;

// Shared by separate jobs: the frame saver's sums, the 16-bit scaler's tables and the debug text
// queue. Static storage zeroes the fields without an initialiser, so the first mixed or scaled
// snapshot_SaveFrame finds a cell size of 0 x 0 and sets up its buffer.
struct SnapshotState {
    uint32_t settingsRead;
    float smoothImages, smoothTime, smoothExpFirst, smoothExpLast;
    uint32_t imprint = 1;
    int32_t mixFrames = 1, scaleFrames = 1;
    // The frame saver's accumulation buffer: red, green, blue sums per cell.
    std::vector<float> cells;
    uint32_t cellWidth, cellHeight;
    uint32_t framesInGroup;
    // The 16-bit scaler's tables: byte offsets of each target column in a
    // source row and of each target row in the source, with what built them.
    std::vector<uint32_t> scaleX, scaleY;
    // What the tables were built from. snapshot_Scale16 compares these with its own images and
    // rebuilds the tables when one differs.
    uint32_t scaleRowPitch, scaleSourcePitch, scaleStep;
    uint8_t textQueue[SNAP_TEXTQUEUE_SIZE];
    // Bytes used at the front of textQueue, and so the place of the next command; 0 means an empty
    // queue.
    uint32_t textBytes;
};

SnapshotState g_snapshot;

// settingsRead stays set until snapshot_Reset, so the Snap values are not read again before then.
// The integers are scaled on the way in: a SnapSmoothTime of 60 is stored as 0.06.
void readSettings()
{
    if (g_snapshot.settingsRead)
        return;
    config_GetString("SnapshotTo", SNAP_DEFAULT_NAME);
    g_snapshot.smoothImages = float(config_GetDword("SnapSmoothImages", 50));
    g_snapshot.smoothTime = float(config_GetDword("SnapSmoothTime", 60)) * 0.001f;
    g_snapshot.smoothExpFirst = float(config_GetDword("SnapSmoothExpFirst", 0)) * 0.01f;
    g_snapshot.smoothExpLast = float(config_GetDword("SnapSmoothExpLast", 100)) * 0.01f;
    g_snapshot.settingsRead = 1;
}

// The image format of a locked screen, 0 when not one of ours.
uint32_t screenFormat(const DRENDER_SCREEN& s)
{
    switch (s.bitDepth) {
    case 16:
        // One alpha bit means 1555 and any other nonzero count is taken as 4444. Without alpha,
        // the width of green tells 565 from 1555.
        if (s.alphaBits == 1)
            return IMAGE_FORMAT_ARGB1555;
        if (s.alphaBits)
            return IMAGE_FORMAT_ARGB4444;
        return s.greenBits == 6 ? IMAGE_FORMAT_RGB565 : IMAGE_FORMAT_XRGB1555;
    // Blue at shift 0 is the lowest byte of the pixel and so comes first in memory: that is the
    // BGR order.
    case 24: return s.blueShift > 0 ? IMAGE_FORMAT_RGB24 : IMAGE_FORMAT_BGR24;
    case 32:
        if (s.alphaBits)
            return s.blueShift > 0 ? IMAGE_FORMAT_ABGR32 : IMAGE_FORMAT_BGRA32;
        // A red shift other than 24, 16 or 8 gives IMAGE_FORMAT_RESERVED, which lockScreen
        // refuses.
        return s.redShift == 24   ? IMAGE_FORMAT_XBGR32
               : s.redShift == 16 ? IMAGE_FORMAT_BGRX32
               : s.redShift == 8  ? IMAGE_FORMAT_XRGB32
                                  : IMAGE_FORMAT_RESERVED;
    default: return 0;
    }
}

// The locked front buffer as an image record over its pixels; false (and
// unlocked) when it cannot be locked or its format is not handled.
bool lockScreen(Image* screen)
{
    // On true the lock is still held, and the caller must call drender_UnlockFrontBuffer. The
    // record only borrows the screen's pixels, so it must not go to image_ReleaseBuffers.
    DRENDER_SCREEN s;
    if (!drender_LockFrontBuffer(&s))
        return false;
    const uint32_t format = screenFormat(s);
    if (!format || format == IMAGE_FORMAT_RESERVED || !s.pixels || s.pitch <= 0) {
        drender_UnlockFrontBuffer();
        return false;
    }
    *screen = Image{format, s.width, uint32_t(s.pitch), s.height, static_cast<uint8_t*>(s.pixels), nullptr, 0};
    return true;
}

// Writes the picture as a 24-bit TGA under the name, moving the name on while
// it is taken. True when written.
bool writePicture(char* name, const Image& picture)
{
    // Encoded straight into the buffer that is written: a frame saved every
    // frame is not copied once more.
    std::vector<uint8_t> bytes;
    if (!tga_EncodeBytes(&picture, bytes) || bytes.size() > UINT32_MAX) {
        LOG_TRACE();
        return false;
    }
    const uint32_t size = uint32_t(bytes.size());
    UGP007_FileHandler handler;
    bool written = false;
    for (;;) {
        // The name changes in place, so after a success it holds the name the file got: with
        // number 1 taken and 2 free, the caller reads back number 2. The loop also ends when
        // str_IncrementNumber reports failure.
        const uint32_t e = handler.SaveFile(name, bytes.data(), size, 0);
        if (e == FILE_OK) {
            written = true;
            break;
        }
        // A taken name moves to the next number; anything else ends the try.
        if (e != FILE_ERR_EXISTS || !str_IncrementNumber(name))
            break;
    }
    return written;
}

// The 24-bit copy that is imprinted and written; the screen stays as it is.
bool pictureOf(const Image& screen, Image* picture)
{
    *picture = Image{};
    // image_ConvertCopy takes the wanted format from the destination record, so it is set before
    // the call. The result has its own pixels, to be freed with image_ReleaseBuffers.
    picture->format = IMAGE_FORMAT_BGR24;
    return image_ConvertCopy(picture, &screen) != 0;
}

// The formats that snapshot_GetPixel accepts; it returns false for others. The imprint is drawn
// through these functions, so it works on the BGR24 pictures made here but not on an RGB24 one.
bool readable(uint32_t f)
{
    return f == IMAGE_FORMAT_PAL8 || f == IMAGE_FORMAT_BGR24 || f == IMAGE_FORMAT_RGB565 ||
           f == IMAGE_FORMAT_XRGB1555 || f == IMAGE_FORMAT_ABGR32 || f == IMAGE_FORMAT_BGRX32 ||
           f == IMAGE_FORMAT_BGRA32;
}

// Also the guard against negative coordinates: callers cast them to uint32_t, so -1 becomes
// 4294967295 and fails the comparison with the width or height.
bool inside(const Image* image, uint32_t x, uint32_t y)
{
    return image && image->pixels && x < image->width && y < image->height;
}

// Checks no bounds: callers test with inside first or loop within the image's own size.
uint8_t* pixelAt(const Image* image, uint32_t x, uint32_t y)
{
    return image->pixels + size_t(y) * image->pitch + size_t(x) * image_BytesPerPixel(image->format);
}

Image* snapshotLoadPicture(UGP007_FileHandler* handler, const char* name)
{
    uint32_t size = 0;
    // Only an existing picture is loaded, so a missing one is no error.
    if (handler->GetFileSize(name, &size, 0) != FILE_OK) {
        handler->CloseFile();
        return nullptr;
    }
    // The size query is closed before tga_Load uses the same handler. The caller owns the returned
    // picture.
    handler->CloseFile();
    return tga_Load(handler, name, nullptr);
}

// One column of the imprint row: a logo and its text centred in it.
struct Column {
    Image* logo;
    std::string text;
};

// The line end is cut before the length is tested, so a first line of 7 characters or fewer gives
// an empty string, as does a missing file. layImprint then leaves the text out.
std::string publisherText(UGP007_FileHandler* package)
{
    uint32_t size = 0;
    void* data = package->LoadFile(kPublisherText, &size);
    if (!data)
        return {};
    std::string text(static_cast<const char*>(data), size);
    package->FreeBuffer(data);
    text = text.substr(0, text.find_first_of("\r\n"));
    return text.size() > kPublisherTextSkip ? text.substr(kPublisherTextSkip) : std::string();
}

void freePicture(Image*& image)
{
    if (image)
        image_Free(image);
    image = nullptr;
}

} // namespace

void snapshot_SetImprint(uint32_t on) { g_snapshot.imprint = on ? 1 : 0; }

// Values below 1 become 1, which keeps snapshot_SaveFrame from dividing by 0. Clearing
// framesInGroup drops a group in progress: the next mixed frame starts from zeroed sums.
void snapshot_SetFrameOptions(int32_t mixFrames, int32_t scaleFrames)
{
    g_snapshot.mixFrames = std::max(mixFrames, 1);
    g_snapshot.scaleFrames = std::max(scaleFrames, 1);
    g_snapshot.framesInGroup = 0;
}

// The imprint switch survives. Emptied tables are rebuilt by the next snapshot_Scale16, and queued
// text is dropped undrawn. The screen pictures in g_screens are separate and stay as they are.
void snapshot_Reset()
{
    const uint32_t imprint = g_snapshot.imprint;
    g_snapshot.settingsRead = 0;
    g_snapshot.cells.clear();
    g_snapshot.cells.shrink_to_fit();
    g_snapshot.cellWidth = g_snapshot.cellHeight = g_snapshot.framesInGroup = 0;
    g_snapshot.scaleX.clear();
    g_snapshot.scaleY.clear();
    g_snapshot.scaleRowPitch = g_snapshot.scaleSourcePitch = g_snapshot.scaleStep = 0;
    g_snapshot.textBytes = 0;
    g_snapshot.mixFrames = g_snapshot.scaleFrames = 1;
    g_snapshot.imprint = imprint;
}

// fileName must be a writable buffer: writePicture may move its number on, and after a success it
// names the file written.
uint32_t snapshot_Take(char* fileName)
{
    if (!fileName) {
        LOG_NULL_ARG();
        return 0;
    }
    readSettings();
    LOG_INFO("Saving snapshot as '", fileName, "'");
    Image screen;
    if (!lockScreen(&screen))
        return 0;
    Image picture;
    const bool copied = pictureOf(screen, &picture);
    // The lock ends as soon as the copy is made, so imprinting, encoding and writing do not hold
    // the front buffer.
    drender_UnlockFrontBuffer();
    if (!copied)
        return 0;
    snapshot_Imprint(&picture);
    const bool written = writePicture(fileName, picture);
    image_ReleaseBuffers(&picture);
    if (!written)
        return 0;
    LOG_NOTE("Saved correctly");
    return 1;
}

bool snapshot_TakeNext()
{
    readSettings();
    char name[SNAP_NAME_SIZE];
    // A local copy, since snapshot_Take may change it. After a picture saved as number 7 the
    // setting becomes number 8; after a failure it stays as it was.
    str_CopyN(name, config_GetString("SnapshotTo", SNAP_DEFAULT_NAME), SNAP_NAME_SIZE);
    if (!snapshot_Take(name))
        return false;
    // Numbering goes on from one run of the program to the next.
    str_IncrementNumber(name);
    config_SetString("SnapshotTo", name);
    return true;
}

namespace {
// An empty name switches the screen pictures off, because snapshot_ScreenChanged then leaves wait
// alone.
struct ScreenPictures {
    char name[SNAP_NAME_SIZE] = {};
    uint32_t wait = 0; // presents until the next picture; 0 none asked
};
ScreenPictures g_screens;
SnapshotScreenSettledFn g_settled = nullptr;
SnapshotPresentListener g_presentListener = nullptr;
} // namespace

void snapshot_SetScreenSettled(SnapshotScreenSettledFn settled) { g_settled = settled; }

void snapshot_SetPresentListener(SnapshotPresentListener listener) { g_presentListener = listener; }

void snapshot_SetScreenPictures(const char* firstName)
{
    g_screens = ScreenPictures{};
    if (firstName)
        str_CopyN(g_screens.name, firstName, SNAP_NAME_SIZE);
}

// 0 flips count as 1, since a wait of 0 means that nothing is asked. A second change before the
// picture is taken starts the wait again.
void snapshot_ScreenChanged(uint32_t flips)
{
    if (g_screens.name[0])
        g_screens.wait = flips ? flips : 1;
}

bool snapshot_ScreenPictureDue() { return g_screens.wait != 0; }

// To be called once per present. With 3 flips the first two calls lower wait to 2 and 1, and the
// third takes the picture if g_settled is unset or returns true. Otherwise wait stays at 1 and the
// next present asks again.
void snapshot_Presented()
{
    // The listener hears of every present, with the picture's name or none.
    auto noPicture = [] {
        if (g_presentListener)
            g_presentListener(nullptr);
    };
    if (!g_screens.wait)
        return noPicture();
    // The last present of the wait holds on until the screen is up: a
    // picture taken under a fade is black.
    if (g_screens.wait > 1) {
        --g_screens.wait;
        return noPicture();
    }
    if (g_settled && !g_settled())
        return noPicture();
    // Cleared before the attempt, so a failed picture is not tried again on the next present.
    g_screens.wait = 0;
    char taken[SNAP_NAME_SIZE];
    const bool took = snapshot_Take(g_screens.name) != 0;
    // Copied after snapshot_Take, which may have changed the name, and before the number moves on.
    // The buffer is local: a listener that needs the name later has to copy it.
    str_CopyN(taken, g_screens.name, SNAP_NAME_SIZE);
    if (took)
        str_IncrementNumber(g_screens.name);
    if (g_presentListener)
        g_presentListener(took ? taken : nullptr);
}

// Adds the screen to the cells and writes one picture per mixFrames calls, each cell covering
// scaleFrames x scaleFrames screen pixels. Earlier calls of a group return 1 with no file written,
// so 1 alone does not mean a new picture.
uint32_t snapshot_SaveFrame(char* fileName)
{
    if (!fileName) {
        LOG_NULL_ARG();
        return 0;
    }
    const uint32_t m = uint32_t(g_snapshot.mixFrames), s = uint32_t(g_snapshot.scaleFrames);
    if (m == 1 && s == 1)
        return snapshot_Take(fileName);
    Image screen;
    if (!lockScreen(&screen))
        return 0;
    // Rounded up so that a partial last column or row still has cells: 641 pixels at s 2 give 642
    // / 2 = 321 cells, and x 640 falls into cell 320.
    const uint32_t cw = (screen.width + s - 1) / s, ch = (screen.height + s - 1) / s;
    // A new cell size restarts the group, because sums taken over different grids cannot be mixed.
    if (cw != g_snapshot.cellWidth || ch != g_snapshot.cellHeight) {
        g_snapshot.cells.assign(size_t(cw) * ch * 3, 0.0f);
        g_snapshot.cellWidth = cw;
        g_snapshot.cellHeight = ch;
        g_snapshot.framesInGroup = 0;
    }
    if (g_snapshot.framesInGroup == 0)
        std::fill(g_snapshot.cells.begin(), g_snapshot.cells.end(), 0.0f);
    for (uint32_t y = 0; y < screen.height; ++y)
        for (uint32_t x = 0; x < screen.width; ++x) {
            ImagePixel p{};
            image_ReadPixel(pixelAt(&screen, x, y), nullptr, screen.format, p);
            // Three floats per cell: at s 2, pixels 4 and 5 of a row both add to cell 2, which
            // starts at float 6 of its row.
            float* cell = &g_snapshot.cells[(size_t(y / s) * cw + x / s) * 3];
            cell[0] += p.r;
            cell[1] += p.g;
            cell[2] += p.b;
        }
    drender_UnlockFrontBuffer();
    if (++g_snapshot.framesInGroup < m)
        return 1;
    g_snapshot.framesInGroup = 0;

    std::vector<uint8_t> pixels(size_t(cw) * ch * 3);
    // A full cell has taken m * s * s samples: 4 frames at s 2 make 16, so a sum of 3200 becomes
    // 200.
    const float mean = 1.0f / float(m * s * s);
    for (size_t i = 0; i < size_t(cw) * ch; ++i) {
        // Stored blue, green, red.
        pixels[i * 3 + 0] = uint8_t(std::min(255.0f, g_snapshot.cells[i * 3 + 2] * mean));
        pixels[i * 3 + 1] = uint8_t(std::min(255.0f, g_snapshot.cells[i * 3 + 1] * mean));
        pixels[i * 3 + 2] = uint8_t(std::min(255.0f, g_snapshot.cells[i * 3 + 0] * mean));
    }
    // The record borrows the vector's storage, so it is not released with image_ReleaseBuffers.
    // Rows are packed at cw * 3 bytes.
    Image picture{IMAGE_FORMAT_BGR24, cw, cw * 3, ch, pixels.data(), nullptr, 0};
    snapshot_Imprint(&picture);
    return writePicture(fileName, picture) ? 1 : 0;
}

// With xStep 2, target column 3 reads from byte 3 * 2 * 2 = 12; with yStep 2 and a source pitch of
// 1280, row 3 starts at byte 7680. A zero size or step empties both tables and returns false.
// rowPitch is only remembered, not part of the offsets.
bool snapshot_ScaleTables(uint32_t rowPitch, uint32_t xStep, uint32_t yStep, uint32_t sourcePitch,
                              uint32_t width, uint32_t height)
{
    if (!width || !height || !xStep || !yStep) {
        g_snapshot.scaleX.clear();
        g_snapshot.scaleY.clear();
        return false;
    }
    g_snapshot.scaleX.resize(width);
    g_snapshot.scaleY.resize(height);
    for (uint32_t x = 0; x < width; ++x)
        g_snapshot.scaleX[x] = x * xStep * 2;
    for (uint32_t y = 0; y < height; ++y)
        g_snapshot.scaleY[y] = y * yStep * sourcePitch;
    g_snapshot.scaleRowPitch = rowPitch;
    g_snapshot.scaleSourcePitch = sourcePitch;
    g_snapshot.scaleStep = xStep;
    return true;
}

// Takes the top-left pixel of each step x step block, with no averaging and no colour conversion.
bool snapshot_Scale16(Image* target, const Image* source, uint32_t step)
{
    // The products are formed in 64 bits, so a large step cannot wrap round and pass. At step 2
    // the source must be at least twice the target's width and height, which keeps the reads
    // within its rows and columns.
    if (!target || !source || !target->pixels || !source->pixels || !step ||
        image_BytesPerPixel(target->format) != 2 || image_BytesPerPixel(source->format) != 2 ||
        uint64_t(target->width) * step > source->width || uint64_t(target->height) * step > source->height)
        return false;
    if (g_snapshot.scaleX.size() != target->width || g_snapshot.scaleY.size() != target->height ||
        g_snapshot.scaleRowPitch != target->pitch || g_snapshot.scaleSourcePitch != source->pitch || g_snapshot.scaleStep != step)
        if (!snapshot_ScaleTables(target->pitch, step, step, source->pitch, target->width, target->height))
            return false;
    for (uint32_t y = 0; y < target->height; ++y) {
        const uint8_t* from = source->pixels + g_snapshot.scaleY[y];
        uint8_t* to = target->pixels + size_t(y) * target->pitch;
        for (uint32_t x = 0; x < target->width; ++x)
            std::memcpy(to + size_t(x) * 2, from + g_snapshot.scaleX[x], 2);
    }
    return true;
}

// On false the outputs are untouched; snapshot_DrawText relies on this by presetting its colour to
// black. A palette index at or past colourCount is refused rather than read beyond the table.
bool snapshot_GetPixel(const Image* image, uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    if (!inside(image, x, y) || !readable(image->format) || !red || !green || !blue)
        return false;
    if (image->format == IMAGE_FORMAT_PAL8) {
        const uint8_t index = *pixelAt(image, x, y);
        if (!image->palette || index >= image->colourCount)
            return false;
        *red = image->palette[index * 3];
        *green = image->palette[index * 3 + 1];
        *blue = image->palette[index * 3 + 2];
        return true;
    }
    ImagePixel p{};
    image_ReadPixel(pixelAt(image, x, y), nullptr, image->format, p);
    *red = p.r;
    *green = p.g;
    *blue = p.b;
    return true;
}

// Writes with alpha 255. A PAL8 image can be read but not written, because no palette index is
// looked up for a colour.
bool snapshot_PutPixel(Image* image, uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!inside(image, x, y) || !readable(image->format) || image->format == IMAGE_FORMAT_PAL8)
        return false;
    image_WritePixel(pixelAt(image, x, y), image->format, 255, red, green, blue);
    return true;
}

// Halves each channel, so 201 becomes 100. A second pass would leave a quarter, which is why
// snapshot_DrawText visits each of its pixels once.
bool snapshot_DarkenPixel(Image* image, uint32_t x, uint32_t y)
{
    uint8_t r, g, b;
    if (!snapshot_GetPixel(image, x, y, &r, &g, &b))
        return false;
    return snapshot_PutPixel(image, x, y, r / 2, g / 2, b / 2);
}

// The font is a 16 x 16 grid of glyphs. A one-pixel column stands between characters and at both
// ends: two 8-pixel glyphs take 16 + 2 + 1 = 19. layImprint places text by this width, so it must
// agree with what snapshot_DrawText draws.
uint32_t snapshot_TextWidth(const Image* font, const char* text)
{
    if (!font || !text || font->width < 16)
        return 0;
    const uint32_t n = uint32_t(std::strlen(text));
    return n * (font->width / 16) + n + 1;
}

// rightX is exclusive: the first column drawn is rightX - 1. Bright font pixels turn white and the
// rest darken the picture, one row further down than the glyphs reach. Parts outside the target
// are skipped by the pixel functions.
uint32_t snapshot_DrawText(const Image* font, Image* target, int32_t rightX, int32_t topY, const char* text)
{
    if (!font || !target || !text || font->width < 16 || font->height < 16)
        return 0;
    const uint32_t cw = font->width / 16, ch = font->height / 16;
    int32_t x = rightX;
    auto darkenColumn = [&](int32_t column) {
        for (uint32_t row = 0; row <= ch; ++row)
            snapshot_DarkenPixel(target, uint32_t(column), uint32_t(topY + int32_t(row)));
    };
    // From the last character to the first, each glyph from right to left.
    darkenColumn(--x);
    for (size_t i = std::strlen(text); i-- > 0;) {
        const uint8_t c = uint8_t(text[i]);
        // Code 65 lies in column 65 % 16 = 1 and row 65 / 16 = 4: with 8 x 8 cells its corner is
        // (8, 32). The cast to uint8_t above keeps codes over 127 from turning negative.
        const uint32_t cellX = (c % 16) * cw, cellY = (c / 16) * ch;
        for (uint32_t column = cw; column-- > 0;) {
            --x;
            for (uint32_t row = 0; row < ch; ++row) {
                uint8_t r = 0, g = 0, b = 0;
                snapshot_GetPixel(font, cellX + column, cellY + row, &r, &g, &b);
                const uint32_t tx = uint32_t(x), ty = uint32_t(topY + int32_t(row));
                if (r > 128)
                    snapshot_PutPixel(target, tx, ty, 255, 255, 255);
                else
                    snapshot_DarkenPixel(target, tx, ty);
            }
            snapshot_DarkenPixel(target, uint32_t(x), uint32_t(topY + int32_t(ch)));
        }
        darkenColumn(--x);
    }
    return uint32_t(rightX - x);
}

// x and y may be negative: logo pixels left of or above the target are skipped, and
// snapshot_GetPixel refuses those past its right or bottom edge.
void snapshot_BlendLogo(const Image* logo, Image* target, int32_t x, int32_t y)
{
    if (!logo || !logo->pixels || !target)
        return;
    for (uint32_t ly = 0; ly < logo->height; ++ly)
        for (uint32_t lx = 0; lx < logo->width; ++lx) {
            const int64_t tx = int64_t(x) + lx, ty = int64_t(y) + ly;
            uint8_t r, g, b;
            if (tx < 0 || ty < 0 || !snapshot_GetPixel(target, uint32_t(tx), uint32_t(ty), &r, &g, &b))
                continue;
            ImagePixel p{};
            image_ReadPixel(pixelAt(logo, lx, ly), logo->palette, logo->format, p);
            // Weights logo against picture: a picture value of 100, a logo value of 200 and alpha
            // 128 give (100 * 127 + 128 * 200) / 256 = 149.
            const uint32_t a = p.a;
            snapshot_PutPixel(target, uint32_t(tx), uint32_t(ty), uint8_t((r * (255 - a) + a * p.r) / 256),
                              uint8_t((g * (255 - a) + a * p.g) / 256), uint8_t((b * (255 - a) + a * p.b) / 256));
        }
}

namespace {

// The imprint laid out over a picture: each logo by its upper left corner,
// each text line by its right edge and top, as they are drawn.
struct ImprintPiece {
    Image* logo = nullptr; // none when it did not load
    int32_t logoX = 0, logoY = 0;
    std::string text; // none when empty or without the font
    int32_t textRight = 0, textTop = 0, textWidth = 0;
};

// Owns the font and the logos and frees them when it goes out of scope, early returns included.
// Copying is deleted because two owners would free the same pictures.
struct ImprintLayout {
    Image* font = nullptr;
    int32_t glyphHeight = 0;
    std::vector<ImprintPiece> pieces;
    ImprintLayout() = default;
    ImprintLayout(const ImprintLayout&) = delete;
    ImprintLayout& operator=(const ImprintLayout&) = delete;
    ~ImprintLayout()
    {
        for (ImprintPiece& p : pieces)
            freePicture(p.logo);
        freePicture(font);
    }
};

// False while the switch is off or no package is open: no imprint.
bool layImprint(ImprintLayout& out, int32_t W, int32_t H)
{
    if (!g_snapshot.imprint || !main_PakHandler)
        return false;
    UGP007_FileHandler* files = main_PakHandler;
    Image* font = out.font = snapshotLoadPicture(files, SNAP_FONT_FILE);
    const int32_t g = out.glyphHeight = font ? int32_t(font->height / 16) : 0;
    // The bottom edge of the row's logos. For a height of 480 and 8-pixel glyphs it is 480 - 4 -
    // 12 = 464, and the text starts at 480 - 8 - 6 = 466. Without a font the logos reach down to
    // 476.
    const int32_t baseline = font ? H - 4 - (g + 4) : H - 4;

    std::vector<Column> columns;
    // This column is added even when its logo is missing, so its text can stand alone.
    columns.push_back({snapshotLoadPicture(files, kMakerLogo), kImprintLine1});
    for (const char* publisher : kPublishers) {
        uint32_t size = 0;
        UGP007_FileHandler plain;
        // A publisher whose package is absent or does not open is passed over and takes no room in
        // the row.
        if (plain.GetFileSize(publisher, &size, 0) != FILE_OK)
            continue;
        plain.CloseFile();
        UGP007_PakFileHandler package;
        if (!main_PakInit(&package, publisher))
            continue;
        columns.push_back({snapshotLoadPicture(&package, "Logo.TGA"), publisherText(&package)});
    }
    int32_t x = 4;
    for (Column& c : columns) {
        const int32_t textWidth = font ? int32_t(snapshot_TextWidth(font, c.text.c_str())) : 0;
        const int32_t logoWidth = c.logo ? int32_t(c.logo->width) : 0;
        // The wider of logo and text sets the column width and the other is centred in it. With x
        // 4, a logo of 100 and a text of 131, the logo starts at 4 + 31 / 2 = 19, the text ends at
        // 135 and the next column starts at 139.
        const int32_t width = std::max(textWidth, logoWidth);
        ImprintPiece piece;
        if (c.logo) {
            piece.logo = c.logo;
            piece.logoX = x + (width - logoWidth) / 2;
            piece.logoY = baseline - int32_t(c.logo->height);
        }
        if (font && !c.text.empty()) {
            piece.text = c.text;
            piece.textRight = x + (width + textWidth) / 2;
            piece.textTop = H - g - 6;
            piece.textWidth = textWidth;
        }
        out.pieces.push_back(std::move(piece));
        x += width + 4;
    }
    // The product line's logo in the upper right corner, its text beneath.
    if (Image* logo = snapshotLoadPicture(files, kLineLogo)) {
        const int32_t textWidth = font ? int32_t(snapshot_TextWidth(font, kImprintLine2)) : 0;
        const int32_t width = std::max(textWidth, int32_t(logo->width));
        // Measured back from the right edge, leaving a margin of 4. Here the text depends on the
        // logo: if the logo does not load, both are left out.
        const int32_t left = W - 4 - width;
        ImprintPiece piece;
        piece.logo = logo;
        piece.logoX = left + (width - int32_t(logo->width)) / 2;
        piece.logoY = 4;
        if (font) {
            piece.text = kImprintLine2;
            piece.textRight = left + (width + textWidth) / 2;
            piece.textTop = int32_t(logo->height) + 6;
            piece.textWidth = textWidth;
        }
        out.pieces.push_back(std::move(piece));
    }
    return true;
}

} // namespace

// Loads the font and logos anew on each call. A font or logo that is missing only removes its own
// part of the imprint.
void snapshot_Imprint(Image* image)
{
    ImprintLayout layout;
    if (!image || !image->pixels || !layImprint(layout, int32_t(image->width), int32_t(image->height)))
        return;
    for (const ImprintPiece& p : layout.pieces) {
        if (p.logo)
            snapshot_BlendLogo(p.logo, image, p.logoX, p.logoY);
        if (!p.text.empty())
            snapshot_DrawText(layout.font, image, p.textRight, p.textTop, p.text.c_str());
    }
}

// Uses the same layout as snapshot_Imprint, so the boxes follow what is drawn at that size. Right
// and bottom edges are exclusive, and the boxes are not clipped to the picture.
std::vector<SnapshotBox> snapshot_ImprintBoxes(uint32_t width, uint32_t height)
{
    std::vector<SnapshotBox> boxes;
    ImprintLayout layout;
    if (!width || !height || !layImprint(layout, int32_t(width), int32_t(height)))
        return boxes;
    for (const ImprintPiece& p : layout.pieces) {
        if (p.logo)
            boxes.push_back({p.logoX, p.logoY, p.logoX + int32_t(p.logo->width), p.logoY + int32_t(p.logo->height)});
        // The text darkens its rows down to one below the glyphs.
        if (!p.text.empty())
            boxes.push_back({p.textRight - p.textWidth, p.textTop, p.textRight, p.textTop + layout.glyphHeight + 1});
    }
    return boxes;
}

namespace {

// Appends one command: type, value words and an optional text with its
// terminator, padded to a whole word. A command that does not fit is dropped:
// the queue never writes past its end.
bool queueCommand(uint32_t type, const uint32_t* words, uint32_t wordCount, const char* text, size_t textLength)
{
    // Length plus terminator, rounded up to 4: 3 characters take 4 bytes, 4 take 8.
    // snapshot_TextFlush repeats this sum to find the next command, so the two must change
    // together.
    const size_t textBytes = text ? (textLength + 1 + 3) / 4 * 4 : 0;
    const size_t bytes = 4 + size_t(wordCount) * 4 + textBytes;
    if (bytes > SNAP_TEXTQUEUE_SIZE - g_snapshot.textBytes)
        return false;
    uint8_t* at = g_snapshot.textQueue + g_snapshot.textBytes;
    std::memcpy(at, &type, 4);
    std::memcpy(at + 4, words, size_t(wordCount) * 4);
    if (text) {
        // The zeroes supply the terminator as well as the padding, since only textLength
        // characters are copied over them.
        std::memset(at + 4 + wordCount * 4, 0, textBytes);
        std::memcpy(at + 4 + wordCount * 4, text, textLength);
    }
    g_snapshot.textBytes += uint32_t(bytes);
    return true;
}

// "%n" would write through an argument: such formats are refused.
bool writesThroughArgument(const char* format)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        // Steps over flags, width, precision and length letters, so "%5lln" is caught too. The
        // second sign of "%%" is consumed here, so an n after it is plain text. *p is tested first
        // because strchr would also match the terminator.
        while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p))
            ++p;
        if (*p == 'n')
            return true;
        if (!*p)
            break;
    }
    return false;
}

} // namespace

bool snapshot_Printf(uint32_t x, uint32_t y, const char* format, ...)
{
    if (!format) {
        LOG_NULL_ARG();
        return false;
    }
    if (writesThroughArgument(format)) {
        LOG_ERROR("snapshot_Printf: %n is not allowed");
        return false;
    }
    // A text cut to this buffer still cannot fit the queue with the 12 bytes in front of it, so it
    // is refused whole rather than queued shortened.
    char text[SNAP_TEXTQUEUE_SIZE];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return false;
    const uint32_t words[2] = {x, y};
    return queueCommand(SNAP_TEXT_PRINT, words, 2, text, std::strlen(text));
}

bool snapshot_TextColour(uint32_t colour) { return queueCommand(SNAP_TEXT_COLOUR, &colour, 1, nullptr, 0); }

bool snapshot_TextAlign(uint32_t alignment)
{
    return queueCommand(SNAP_TEXT_ALIGN, &alignment, 1, nullptr, 0);
}

uint32_t snapshot_TextQueued() { return g_snapshot.textBytes; }

// Runs the commands in the order queued, so a colour or alignment holds for the prints after it.
// The settings are reset first, so none carry over from an earlier flush.
bool snapshot_TextFlush()
{
    // An empty queue leaves the debug text's settings to whoever else prints.
    if (!g_snapshot.textBytes)
        return true;
    drender_TextSetProportional(1);
    drender_TextSetScale(1.0f);
    drender_TextSetBlendMode(DRENDER_BLEND_ALPHA);
    drender_TextSetAlign(DRENDER_ALIGN_LEFT);
    drender_TextSetColourMode(1);
    drender_TextSetColours(0xFFFFFF, 0xFFFFFF);
    uint32_t at = 0;
    // The smallest command is 8 bytes, a type and one value.
    while (at + 8 <= g_snapshot.textBytes) {
        uint32_t type = 0, value = 0;
        std::memcpy(&type, g_snapshot.textQueue + at, 4);
        std::memcpy(&value, g_snapshot.textQueue + at + 4, 4);
        if (type == SNAP_TEXT_PRINT) {
            uint32_t y = 0;
            std::memcpy(&y, g_snapshot.textQueue + at + 8, 4);
            const char* text = reinterpret_cast<const char*>(g_snapshot.textQueue + at + 12);
            const size_t length = std::strlen(text);
            // Passed through "%s" because the text is already formatted and may itself contain
            // percent signs.
            drender_TextPrintf(value, y, "%s", text);
            at += 12 + uint32_t((length + 1 + 3) / 4 * 4);
        } else {
            // A type that is neither print nor colour is taken as an alignment, so a new command
            // type needs its own branch and its own length here.
            if (type == SNAP_TEXT_COLOUR)
                drender_TextSetColour(value);
            else
                drender_TextSetAlign(value);
            at += 8;
        }
    }
    g_snapshot.textBytes = 0;
    return true;
}
