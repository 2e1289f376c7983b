// The device-setup dialog (3D device, sound driver, language) and the
// render-setup dialog it opens (display mode, texture scale, graphics
// options), with their texts from the language's "menu.txt", and the
// message boxes whose texts come from there ("MESSAGE_BOX_%i").
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern const char DLG_MENU_FILE[]; // "menu.txt"

// The texts of the dialogs' controls by their key ("IDC_OK" ...).
struct DialogTexts {
    std::map<std::string, std::string> text;
    // A line with a key the dialogs do not know hides the seventh static
    // text and the FAQ and update buttons.
    bool hideExtras = false;
    // The resource text of a control, or the fallback.
    const char* get(const char* key, const char* fallback) const;
};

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
    // Render setup.
    DLG_RENDER_CANCEL = 0,
    DLG_RENDER_OK = 1,
    DLG_RENDER_DEFAULT = 2,
};

// Settings naming the web pages of the dialog's buttons (http or https); a
// button whose page is not known is not shown. The publishers' pages come
// from "URL.TXT" of their packages.
extern const char DLG_SETTING_WEB_PRODUCT[]; // "WebProduct"
extern const char DLG_SETTING_WEB_MAKER[];   // "WebMaker"
extern const char DLG_SETTING_WEB_FAQ[];     // "WebFaq"
extern const char DLG_SETTING_WEB_SCORES[];  // "WebScores"

// The first line of "URL.TXT" in a publisher package; empty when none.
std::string dlg_PublisherAddress(const char* package);

// 1 for OK (the chosen device, sound driver and language are stored and
// written as settings), 0 for Quit.
uint32_t dlg_DeviceSetup();
// 1 for OK (display mode, texture scale and graphics flags stored), 0 for Cancel.
uint32_t dlg_RenderSetup();
// Reads "menu.txt" of the language into texts. 1, or 0 with the reason reported.
uint32_t dlg_LoadTexts(int32_t language, DialogTexts* texts);
// The texts of a "menu.txt" image. 1.
uint32_t dlg_ParseTexts(const void* data, size_t size, DialogTexts* texts);
// The message-box text and caption of a "menu.txt" image for the number:
// every "|" of the text a line break, the caption empty when the line has
// none. 1 when the key was found.
uint32_t dlg_FindMessage(const void* data, size_t size, int32_t number, std::string* text, std::string* caption);
// Shows a message box with the current language's text for the number, or
// the defaults. 1.
uint32_t dlg_MessageBox(const char* defaultText, const char* defaultCaption, uint32_t icon, int32_t number);

// The render-setup mode list of a device: 16-bit modes, then 32-bit ones,
// none below 640 x 480, as "%ix%i High Colour (16 Bit)" / "... True Colour (32 Bit)".
struct DisplayModeChoice {
    uint32_t width, height, depth; // depth 0: 16 bit, 1: 32 bit
    std::string text;
};
std::vector<DisplayModeChoice> dlg_DisplayModeChoices(uint32_t device);
std::string dlg_ModeText(uint32_t width, uint32_t height, uint32_t depth);
