// The display size a start takes for the one the settings keep, and what the
// player is told when it is another.
#pragma once
#include <cstdint>
#include <string>

struct ConfigSettings; // shell/config_values.h

// The longest side a display mode has: a mode list names each in 16 bits.
constexpr uint32_t MAIN_DISPLAY_SIDE_MAX = 65535;
// Whether some screen could have the size: each side from 1 to
// MAIN_DISPLAY_SIDE_MAX pixels. A settings file may hold any number; a size
// that is none is refused with a word at the start, and kept all the same.
bool main_DisplaySizePossible(uint32_t width, uint32_t height);
// The display size taken from a mode list of (width, height) pairs ended by
// a width of 0: the configured size is raised to at least 640 x 480, then the
// pair whose pixel count differs least (below 100000 pixels; the first of
// equal ones) replaces it. True when a pair was taken.
bool main_ChooseDisplaySize(const uint16_t* modes, uint32_t* width, uint32_t* height);
// The mode a start takes when none comes near the configured size (a size
// kept from a larger screen): of the pairs that fit within the size, and
// within the screen when its size is known (not 0), the one of most pixels
// (the first of equal ones); when none fits, the one of fewest. False, the
// size left as it is, for an empty list.
bool main_FitDisplaySize(const uint16_t* modes, uint32_t screenWidth, uint32_t screenHeight, uint32_t* width,
                         uint32_t* height);
// How the size a start takes stands to the settings' size.
enum class DisplaySizeFit : uint32_t {
    ASKED,       // the settings' size, or the mode near it
    NOT_OFFERED, // no mode comes near it: the largest mode that fits in it
    OVER_SCREEN, // larger than this screen: the largest mode that fits on it
};
// The display size a start takes for the settings' size over the chosen
// device's modes: the mode near it, or, when none is (a size kept from a
// larger screen, or one no screen has), the largest that fits in it; and
// on a screen of known size (not headless) never one larger than the
// screen, which gives way to the largest mode that fits on it. The
// screen's size lands in `screenWidth` x `screenHeight` (0 x 0: unknown).
DisplaySizeFit main_StartDisplaySize(const ConfigSettings& settings, uint32_t* width, uint32_t* height,
                                     uint32_t* screenWidth = nullptr, uint32_t* screenHeight = nullptr);
// "1024x768".
std::string main_DisplaySizeText(uint32_t width, uint32_t height);
// The player's word on the size a start takes for the one asked (the
// settings'), on stderr and in the log. One no screen can have is refused,
// and one larger than this screen gives way to one that fits on it: of
// both the player is told over the main menu too, in the notice that names
// the settings file (config_NoteRefused), as the window would otherwise
// hide what the player must reach. One this screen does not offer though
// it would fit (NOT_OFFERED) gives way for this start, told on stderr and
// in the log only, as the player chose it for another screen. Nothing for
// a size taken as asked.
void main_TellDisplaySize(uint32_t askedWidth, uint32_t askedHeight, uint32_t width, uint32_t height,
                          DisplaySizeFit fit, uint32_t screenWidth = 0, uint32_t screenHeight = 0);
