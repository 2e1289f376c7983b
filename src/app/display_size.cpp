/*
 * Settles which display mode a start uses for the size in the settings, and words the message when
 * the two differ. main_StartDisplaySize reads the desktop size and the device's mode list, tries
 * the mode nearest in pixel count, and falls back to main_FitDisplaySize when there is none or it
 * exceeds the screen. The fit it returns and the sizes it fills in are what main_TellDisplaySize
 * needs to pick its words.
 */
#include "app/display_size.h"

#include "foundation/error_reporter.h"
#include "platform_media/window.h"
#include "renderer/drender.h"
#include "shell/config.h"
#include "shell/config_values.h"

#include <algorithm>
#include <cstdio>

namespace {

enum : uint32_t {
    MIN_DISPLAY_WIDTH = 640,
    MIN_DISPLAY_HEIGHT = 480,
    DISPLAY_SIZE_TOLERANCE = 100000, // pixels
};

// The log and stderr, where a player who cannot see the game looks.
void tell(const std::string& text)
{
    LOG_WARNING(text.c_str());
    std::fprintf(stderr, "vrax2: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

bool main_FitDisplaySize(const uint16_t* modes, uint32_t screenWidth, uint32_t screenHeight, uint32_t* width,
                         uint32_t* height)
{
    if (!modes || !width || !height || !modes[0])
        return false;
    // A screen side of 0 is unknown and leaves the asked side as the only bound.
    const uint32_t fitWidth = screenWidth ? std::min(*width, screenWidth) : *width;
    const uint32_t fitHeight = screenHeight ? std::min(*height, screenHeight) : *height;
    const uint16_t* largest = nullptr;
    const uint16_t* smallest = nullptr;
    // Two uint16_t factors would multiply as int, which 65535 x 65535 = 4294836225 overflows.
    auto pixels = [](const uint16_t* m) { return uint64_t(m[0]) * uint64_t(m[1]); };
    for (const uint16_t* m = modes; m[0]; m += 2) {
        if (m[0] <= fitWidth && m[1] <= fitHeight && (!largest || pixels(m) > pixels(largest)))
            largest = m;
        if (!smallest || pixels(m) < pixels(smallest))
            smallest = m;
    }
    // With bounds of 1366x768, 1280x720 (921600 pixels) wins over 1024x768 (786432). The smallest
    // mode is the last resort and can still exceed the bounds.
    const uint16_t* chosen = largest ? largest : smallest;
    *width = chosen[0];
    *height = chosen[1];
    return true;
}

bool main_DisplaySizePossible(uint32_t width, uint32_t height)
{
    return width >= 1 && height >= 1 && width <= MAIN_DISPLAY_SIDE_MAX && height <= MAIN_DISPLAY_SIDE_MAX;
}

bool main_ChooseDisplaySize(const uint16_t* modes, uint32_t* width, uint32_t* height)
{
    if (!width || !height)
        return false;
    // The raise comes before the null check because main_StartDisplaySize passes a null list just
    // to get it.
    if (*width < MIN_DISPLAY_WIDTH)
        *width = MIN_DISPLAY_WIDTH;
    if (*height < MIN_DISPLAY_HEIGHT)
        *height = MIN_DISPLAY_HEIGHT;
    if (!modes)
        return false;
    const int64_t wanted = int64_t(*width) * int64_t(*height);
    int64_t best = DISPLAY_SIZE_TOLERANCE;
    const uint16_t* chosen = nullptr;
    for (const uint16_t* m = modes; m[0]; m += 2) {
        int64_t difference = int64_t(m[0]) * int64_t(m[1]) - wanted;
        if (difference < 0)
            difference = -difference;
        // Only pixel counts are compared, not shapes: for 1280x768 (983040) the mode 1280x720
        // (921600) differs by 61440 and can be taken, while 1024x768 differs by 196608 and cannot.
        if (difference < best) {
            best = difference;
            chosen = m;
        }
    }
    if (!chosen)
        return false;
    *width = chosen[0];
    *height = chosen[1];
    return true;
}

DisplaySizeFit main_StartDisplaySize(const ConfigSettings& s, uint32_t* width, uint32_t* height, uint32_t* screenWidth,
                                     uint32_t* screenHeight)
{
    *width = s.displayWidth;
    *height = s.displayHeight;
    // A headless run has no screen: SDL's dummy driver names a desktop of
    // its own, which bounds nothing.
    int32_t desktopWidth = 0, desktopHeight = 0;
    if (platform::window_IsHeadless() || !platform::window_GetDesktopSize(&desktopWidth, &desktopHeight) ||
        desktopWidth <= 0 || desktopHeight <= 0)
        desktopWidth = desktopHeight = 0;
    const uint32_t sw = uint32_t(desktopWidth), sh = uint32_t(desktopHeight);
    if (screenWidth)
        *screenWidth = sw;
    if (screenHeight)
        *screenHeight = sh;
    uint16_t* modes = nullptr;
    const uint32_t listFlags = s.renderDepth == 1 ? uint32_t(DRENDER_LIST_DEEP_MODES) : 0u;
    if (drender_GetDisplayModes(&modes, uint32_t(s.gfxDevice < 0 ? 0 : s.gfxDevice), listFlags) != 1) {
        // Without a mode list there is nothing to compare with, so the size, raised to the
        // minimum, goes through as ASKED.
        main_ChooseDisplaySize(nullptr, width, height);
        return DisplaySizeFit::ASKED;
    }
    const bool near = main_ChooseDisplaySize(modes, width, height);
    // An unknown screen (0 x 0) bounds nothing. The sides tested are those main_ChooseDisplaySize
    // left, so a near mode is judged by its own size, not by the settings' numbers.
    const bool overScreen = sw && sh && (*width > sw || *height > sh);
    if (near && !overScreen)
        return DisplaySizeFit::ASKED;
    main_FitDisplaySize(modes, sw, sh, width, height);
    return overScreen ? DisplaySizeFit::OVER_SCREEN : DisplaySizeFit::NOT_OFFERED;
}

std::string main_DisplaySizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

void main_TellDisplaySize(uint32_t askedWidth, uint32_t askedHeight, uint32_t width, uint32_t height,
                          DisplaySizeFit fit, uint32_t screenWidth, uint32_t screenHeight)
{
    const std::string asked = main_DisplaySizeText(askedWidth, askedHeight);
    const std::string used = main_DisplaySizeText(width, height);
    std::string what;
    // This test comes first because the fit alone does not show the case: 0x0 is raised to 640x480
    // and can come back as ASKED, yet the player must hear of it.
    if (!main_DisplaySizePossible(askedWidth, askedHeight)) {
        what = "The display size " + asked + " of the settings is no size a screen can have (a side of 1 to " +
               std::to_string(MAIN_DISPLAY_SIDE_MAX) + " pixels): " + used + " is used";
    } else if (fit == DisplaySizeFit::OVER_SCREEN) {
        what = "The display size " + asked + " of the settings is larger than this screen (" +
               main_DisplaySizeText(screenWidth, screenHeight) + "): " + used + " is used";
    } else {
        if (fit == DisplaySizeFit::NOT_OFFERED)
            tell("The display size " + asked + " of the settings is not one this screen offers: " + used +
                 " is used, and the settings keep " + asked);
        return;
    }
    tell(what + ", and the settings keep " + asked);
    config_NoteRefused(what + ".", asked);
}
