/*
 * Builds the loader window's pictures once and paints the window from them. Loading decodes the
 * background, blends the publishers' and maker's logos onto it from right to left, flattens each
 * logo it could decode into a bitmap of its own, and turns the background into a bitmap last, so
 * that it carries the logos. The results live in one shared state, which the getters and the
 * painter read and loader_FreeImages empties. Painting needs a successful load first; without a
 * background bitmap nothing is drawn or shown.
 */
#include "app/loader_images.h"

#include "app/program_entry.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "platform/files.h"
#include "platform_media/system_font.h"
#include "platform_media/window.h"
#include "renderer/tga.h"
#include "shell_media/main_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

const char LOADER_BACKGROUND_FILE[] = "Data\\Menu\\WinLoaderBackground.TGA";
const char LOADER_PRIMARY_PUBLISHER_FILE[] = "Data\\Publishers\\Primary.ZQPublisher";
const char LOADER_SECONDARY_PUBLISHER_FILE[] = "Data\\Publishers\\Secondary.ZQPublisher";

namespace {

enum : uint32_t {
    LOADER_IMAGES_PACKAGE_CAPACITY = 4096,
    LOGO_MARGIN = 4, // pixels from the background's right and bottom edges
    LOGO_GAP = 2,    // pixels between two logos
    // The logos are flattened for the dialog buttons that show them: the
    // desktop's classic button face.
    BUTTON_FACE_RED = 192,
    BUTTON_FACE_GREEN = 192,
    BUTTON_FACE_BLUE = 192,
};

const char kMakerLogo[] = "Data\\Menu\\OBLO_Logo.TGA";
const char kSecondLogo[] = "Data\\Menu\\ZQ_Logo.TGA";
const char kPublisherLogo[] = "Logo.TGA";
const char kPublisherUrl[] = "URL.TXT";

struct LoaderImagesState {
    // Indexed by LOADER_BITMAP_*; this state owns the bitmaps, and null marks one that was not
    // loaded.
    WindowBitmap* bitmaps[LOADER_BITMAP_COUNT] = {};
    char urls[2][LOADER_URL_SIZE] = {};
    std::vector<uint8_t> frame; // the loader window's picture while painting
};

LoaderImagesState g_loaderImages;

// The weights add up to 255 but the sum is divided by 256, so results round down: 192 under alpha
// 0 becomes 191, and 255 over 0 at alpha 255 becomes 254.
uint8_t blend(uint8_t old, uint8_t colour, uint8_t alpha)
{
    return uint8_t((uint32_t(old) * (255u - alpha) + uint32_t(colour) * alpha) / 256u);
}

bool hasPixels(const Image* image) { return image && image->pixels && image->width && image->height; }

// The picture in the wanted format; pictures of another layout are converted.
bool ensureFormat(Image* image, uint32_t format)
{
    return image->format == format || image_Convert(image, format) == 1;
}

// The background is blended from its right edge leftwards, one logo after
// the other along its bottom.
struct LogoRow {
    Image* background;
    // Left edge of the logo placed last; before the first, the background's width less the margin.
    int32_t x;

    void place(Image* logo)
    {
        // On a background 400 wide x starts at 396: a logo 100 wide goes to 294, and one 50 wide
        // after it to 242, ending two pixels short of the first.
        x -= int32_t(logo->width) + int32_t(LOGO_GAP);
        windows_BlendImage(logo, background, x,
                           int32_t(background->height) - int32_t(logo->height) - int32_t(LOGO_MARGIN));
    }
};

// A logo: onto the background when a row is given, then flattened for the
// dialog and kept as a bitmap. The picture is freed.
void keepLogo(Image* logo, LogoRow* row, uint32_t which)
{
    if (!ensureFormat(logo, IMAGE_FORMAT_ABGR32)) {
        LOG_TRACE();
        image_Free(logo);
        return;
    }
    // Placing comes before flattening, which overwrites the alpha the blend needs.
    if (row)
        row->place(logo);
    // The slot is overwritten without freeing what it held, so it must be empty by now;
    // windows_LoadLoaderImages sees to that by freeing everything first.
    if (windows_FlattenImage(logo, BUTTON_FACE_RED, BUTTON_FACE_GREEN, BUTTON_FACE_BLUE))
        g_loaderImages.bitmaps[which] = windows_CreateBitmap(logo);
    image_Free(logo);
}

// The first line of the address file: up to the first control character.
void keepUrl(const void* data, uint32_t size, char* out)
{
    // Read as unsigned bytes, so characters from 128 up count as text and not as negative control
    // codes.
    const auto* text = static_cast<const uint8_t*>(data);
    uint32_t n = 0;
    // The size is tested before the byte is read, since the data need not end in a zero. At most
    // 511 characters are kept, leaving room for the terminator.
    while (n < size && n + 1 < LOADER_URL_SIZE && text[n] >= 32) {
        out[n] = char(text[n]);
        ++n;
    }
    out[n] = 0;
}

void loadPublisher(const char* packageName, LogoRow& row, uint32_t bitmap, char* url)
{
    // A package that isn't there is no error and leaves x alone, so the next logo takes its place
    // without a hole.
    if (!files::exists(packageName))
        return;
    std::unique_ptr<UGP007_PakFileHandler> package(new (std::nothrow) UGP007_PakFileHandler());
    if (!package || package->Init(packageName, 0, 1, LOADER_IMAGES_PACKAGE_CAPACITY) != FILE_OK) {
        LOG_WARNING("Couldn't open publisher package ", packageName);
        return;
    }
    uint32_t size = 0;
    if (void* data = package->LoadFile(kPublisherLogo, &size)) {
        if (Image* logo = tga_Decode(nullptr, data, size))
            keepLogo(logo, &row, bitmap);
        package->FreeBuffer(data);
    }
    // Read whether or not a logo was found: a package may bring either one alone.
    if (void* data = package->LoadFile(kPublisherUrl, &size)) {
        keepUrl(data, size, url);
        package->FreeBuffer(data);
    }
}

} // namespace

bool windows_BlendImage(const Image* alpha, Image* picture, int32_t x, int32_t y)
{
    if (!hasPixels(alpha) || !hasPixels(picture) || alpha->format != IMAGE_FORMAT_ABGR32 ||
        picture->format != IMAGE_FORMAT_BGR24) {
        LOG_ERROR("windows_BlendImage: Needs a 32 bit picture with alpha and a 24 bit one");
        return false;
    }
    for (uint32_t row = 0; row < alpha->height; ++row) {
        // Signed 64-bit sums keep a negative y negative; added to an unsigned row in 32 bits it
        // would wrap to a huge number.
        const int64_t py = int64_t(y) + row;
        if (py < 0 || py >= int64_t(picture->height))
            continue;
        const uint8_t* from = alpha->pixels + size_t(row) * alpha->pitch;
        uint8_t* to = picture->pixels + size_t(py) * picture->pitch;
        for (uint32_t column = 0; column < alpha->width; ++column) {
            const int64_t px = int64_t(x) + column;
            if (px < 0 || px >= int64_t(picture->width))
                continue;
            const uint8_t* s = from + size_t(column) * 4;
            uint8_t* d = to + size_t(px) * 3;
            for (int c = 0; c < 3; ++c)
                d[c] = blend(d[c], s[1 + c], s[0]);
        }
    }
    return true;
}

bool windows_FlattenImage(Image* alpha, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!hasPixels(alpha) || alpha->format != IMAGE_FORMAT_ABGR32) {
        LOG_ERROR("windows_FlattenImage: Needs a 32 bit picture with alpha");
        return false;
    }
    const uint8_t background[3] = {blue, green, red};
    // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes and get 16, 4 pixels take 12
    // and stay at 12.
    const uint32_t pitch = (alpha->width * 3 + 3) & ~3u;
    // In place: each 3-byte pixel lands at or before the 4-byte one it comes
    // from, so nothing is overwritten before it was read.
    for (uint32_t row = 0; row < alpha->height; ++row) {
        const uint8_t* from = alpha->pixels + size_t(row) * alpha->pitch;
        uint8_t* to = alpha->pixels + size_t(row) * pitch;
        for (uint32_t column = 0; column < alpha->width; ++column) {
            const uint8_t* s = from + size_t(column) * 4;
            // Copied out before writing, because in the first pixel of the first row the target
            // bytes are the source bytes: writing blue there destroys the alpha still needed for
            // green and red.
            const uint8_t a = s[0], colour[3] = {s[1], s[2], s[3]};
            uint8_t* d = to + size_t(column) * 3;
            for (int c = 0; c < 3; ++c)
                d[c] = blend(background[c], colour[c], a);
        }
        // The padding can't reach the next row's unread pixels: the new pitch is never more than 4
        // bytes a pixel.
        std::memset(to + size_t(alpha->width) * 3, 0, pitch - alpha->width * 3);
    }
    // Format and pitch change only after the loop, which still steps through the source rows by
    // the old pitch.
    alpha->format = IMAGE_FORMAT_BGR24;
    alpha->pitch = pitch;
    return true;
}

WindowBitmap* windows_CreateBitmap(const Image* picture)
{
    if (!hasPixels(picture)) {
        LOG_NULL_ARG();
        return nullptr;
    }
    const uint32_t bits = image_BitsPerPixel(picture->format);
    if (bits != 24 && bits != 32) {
        LOG_ERROR("windows_CreateBitmap: Only 24 and 32 bit pictures");
        return nullptr;
    }
    // Counted in 64 bits, as 32768 by 32768 pixels would come to 0 in 32. The 1 GiB limit also
    // lets the size with its header fit the allocator's 32-bit argument.
    const uint64_t bytes = uint64_t(picture->width) * picture->height * 4;
    if (bytes > 0x40000000u) {
        LOG_ERROR("windows_CreateBitmap: Picture too large");
        return nullptr;
    }
    // Header and pixels share one block, so a single mem_Free in loader_FreeBitmap releases both.
    auto* bitmap = static_cast<WindowBitmap*>(mem_Alloc(nullptr, uint32_t(sizeof(WindowBitmap) + bytes), 16));
    if (!bitmap) {
        LOG_ERROR("windows_CreateBitmap: Couldn't Allocate Memory.");
        return nullptr;
    }
    bitmap->width = picture->width;
    bitmap->height = picture->height;
    bitmap->pitch = picture->width * 4;
    bitmap->pixels = reinterpret_cast<uint8_t*>(bitmap + 1);
    const uint32_t step = bits / 8;
    for (uint32_t y = 0; y < picture->height; ++y) {
        const uint8_t* from = picture->pixels + size_t(y) * picture->pitch;
        uint8_t* to = bitmap->pixels + size_t(y) * bitmap->pitch;
        for (uint32_t x = 0; x < picture->width; ++x) {
            ImagePixel p{};
            image_ReadPixel(from + size_t(x) * step, nullptr, picture->format, p);
            to[x * 4] = p.b;
            to[x * 4 + 1] = p.g;
            to[x * 4 + 2] = p.r;
            to[x * 4 + 3] = 0;
        }
    }
    return bitmap;
}

void loader_FreeBitmap(WindowBitmap* bitmap)
{
    if (bitmap)
        mem_Free(bitmap);
}

bool windows_LoadLoaderImages()
{
    LOG_INFO("Loading window background and logos");
    // Clearing first means a load that fails leaves no pictures or addresses of an earlier one.
    loader_FreeImages();
    Image* background = tga_Load(nullptr, LOADER_BACKGROUND_FILE, nullptr);
    if (!background || !hasPixels(background) || !ensureFormat(background, IMAGE_FORMAT_BGR24)) {
        image_Free(background);
        LOG_TRACE();
        return false;
    }
    LogoRow row{background, int32_t(background->width) - int32_t(LOGO_MARGIN)};
    // The call order is the order on screen from the right: secondary publisher, primary
    // publisher, maker.
    loadPublisher(LOADER_SECONDARY_PUBLISHER_FILE, row, LOADER_BITMAP_SECONDARY_PUBLISHER,
                  g_loaderImages.urls[LOADER_PUBLISHER_SECONDARY]);
    loadPublisher(LOADER_PRIMARY_PUBLISHER_FILE, row, LOADER_BITMAP_PRIMARY_PUBLISHER,
                  g_loaderImages.urls[LOADER_PUBLISHER_PRIMARY]);
    if (Image* maker = tga_Load(nullptr, kMakerLogo, nullptr))
        keepLogo(maker, &row, LOADER_BITMAP_MAKER_LOGO);
    // Without a row this logo only becomes a bitmap and does not appear on the background.
    if (Image* second = tga_Load(nullptr, kSecondLogo, nullptr))
        keepLogo(second, nullptr, LOADER_BITMAP_SECOND_LOGO);

    g_loaderImages.bitmaps[LOADER_BITMAP_BACKGROUND] = windows_CreateBitmap(background);
    image_Free(background);
    if (!g_loaderImages.bitmaps[LOADER_BITMAP_BACKGROUND]) {
        LOG_ERROR("Couldn't create compatible bitmap");
        loader_FreeImages();
        return false;
    }
    return true;
}

void loader_FreeImages()
{
    // By reference, so that the slot itself becomes null and a second call frees nothing twice.
    for (WindowBitmap*& bitmap : g_loaderImages.bitmaps) {
        loader_FreeBitmap(bitmap);
        bitmap = nullptr;
    }
    for (char* url : g_loaderImages.urls)
        url[0] = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(g_loaderImages.frame);
}

// The bitmap stays owned here; the pointer is good until the next load or loader_FreeImages.
const WindowBitmap* loader_GetBitmap(uint32_t which)
{
    return which < LOADER_BITMAP_COUNT ? g_loaderImages.bitmaps[which] : nullptr;
}

const char* loader_GetPublisherUrl(uint32_t which) { return which <= LOADER_PUBLISHER_SECONDARY ? g_loaderImages.urls[which] : ""; }

bool loader_Draw(PaintCanvas* canvas)
{
    const WindowBitmap* background = g_loaderImages.bitmaps[LOADER_BITMAP_BACKGROUND];
    if (!canvas || !canvas->pixels || canvas->width <= 0 || canvas->height <= 0 || canvas->pitch < canvas->width * 4 ||
        !background)
        return false;
    for (int32_t y = 0; y < canvas->height; ++y) {
        uint8_t* to = canvas->pixels + size_t(y) * size_t(canvas->pitch);
        // Blackens the row first, so what a smaller background leaves uncovered doesn't show old
        // pixels.
        std::memset(to, 0, size_t(canvas->width) * 4);
        if (uint32_t(y) < background->height)
            std::memcpy(to, background->pixels + size_t(y) * background->pitch,
                        size_t(std::min(uint32_t(canvas->width), background->width)) * 4);
    }
    // Bottom-aligned: the text's lowest row sits on the window's bottom edge.
    platform::sysfont_DrawText(canvas->pixels, canvas->pitch, canvas->width, canvas->height, 4, 0,
                               int32_t(LOADER_HEIGHT) - platform::SYSFONT_LINE_HEIGHT, main_VersionText, 255, 255, 255);
    // Runs last, so the hook paints over the background and the version text.
    if (PaintHook hook = windows_GetPaintHook())
        hook(canvas);
    return true;
}

void windows_PaintLoader()
{
    const int32_t pitch = int32_t(LOADER_WIDTH) * 4;
    // Allocates on the first paint and after loader_FreeImages, otherwise the size is unchanged.
    // The canvas points into this buffer, so a paint hook must not free the images while it runs.
    g_loaderImages.frame.resize(size_t(pitch) * LOADER_HEIGHT);
    PaintCanvas canvas{g_loaderImages.frame.data(), int32_t(LOADER_WIDTH), int32_t(LOADER_HEIGHT), pitch};
    if (loader_Draw(&canvas))
        platform::window_Present(canvas.pixels, pitch, canvas.width, canvas.height, 32);
}
