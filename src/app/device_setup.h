// The device-setup dialog (3D device, sound driver, language) and the
// render-setup dialog it opens (display mode, texture scale, graphics
// options), with their texts from the language's "menu.txt"
// (shell_media/dialog_texts.h).
#pragma once
#include "shell_media/dialog_texts.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Result buttons of the device-setup dialog.
enum : uint32_t {
    DLG_QUIT = 0,
    DLG_OK = 1,
    DLG_RENDER_SETTINGS = 2,
    DLG_RELEASE_NOTES = 3,
    DLG_UPDATE = 4,
    DLG_FAQ = 5,
    DLG_SHOW_SCORES = 6,
    DLG_WEB_PRODUCT = 7,
    DLG_WEB_MAKER = 8,
    DLG_WEB_SECONDARY = 9,
    DLG_WEB_PRIMARY = 10,
    DLG_UPLOAD = 11, // shown while an upload server is set
    DLG_MAIL = 12,
    DLG_MANUAL = 13, // shown while the manual is in the game folder
    // Render setup.
    DLG_RENDER_CANCEL = 0,
    DLG_RENDER_OK = 1,
    DLG_RENDER_DEFAULT = 2,
};

// The manual the Manual button opens.
extern const char DLG_MANUAL_FILE[]; // "doc\Manual.PDF"

// The first line of "URL.TXT" in a publisher package; empty when none.
std::string dlg_PublisherAddress(const char* package);

// 1 for OK (the chosen device, sound driver and language are stored and
// written as settings), 0 for Quit (which also sets STATE_QUIT, so the start
// ends cleanly) or a dialog that could not be shown.
uint32_t dlg_DeviceSetup();
// 1 for OK (display mode, texture scale and graphics flags stored), 0 for Cancel.
uint32_t dlg_RenderSetup();
// The render-setup mode list of a device: 16-bit modes, then 32-bit ones,
// none below 640 x 480, as "%ix%i High Colour (16 Bit)" / "... True Colour (32 Bit)".
struct DisplayModeChoice {
    uint32_t width, height, depth; // depth 0: 16 bit, 1: 32 bit
    std::string text;
};
std::vector<DisplayModeChoice> dlg_DisplayModeChoices(uint32_t device);
std::string dlg_ModeText(uint32_t width, uint32_t height, uint32_t depth);
