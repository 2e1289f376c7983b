// The texts of the set-up dialogs from the current language's "menu.txt",
// keyed by control names, and the message boxes whose texts come from there
// ("MESSAGE_BOX_%i").
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern const char DLG_MENU_FILE[]; // "menu.txt"

// Settings naming the web pages of the dialogs' buttons (http or https); a
// button whose page is not known is not shown.
extern const char DLG_SETTING_WEB_PRODUCT[]; // "WebProduct"
extern const char DLG_SETTING_WEB_MAKER[];   // "WebMaker"
extern const char DLG_SETTING_WEB_FAQ[];     // "WebFaq"
extern const char DLG_SETTING_WEB_SCORES[];  // "WebScores"
// The value of such a setting; empty when it is missing (nothing is written).
std::string dlgtext_ConfiguredAddress(const char* name);
// Opens a document or address with the desktop, relative to the game folder;
// nothing for an empty target.
void dlgtext_OpenTarget(const std::string& target);

// The texts of the dialogs' controls by their key ("IDC_OK" ...).
struct DialogTexts {
    std::map<std::string, std::string> text;
    // A line with a key the dialogs do not know hides the seventh static
    // text and the FAQ and update buttons.
    bool hideExtras = false;
    // The resource text of a control, or the fallback.
    const char* get(const char* key, const char* fallback) const;
};

// Reads "menu.txt" of the language into texts. 1, or 0 with the reason reported.
uint32_t dlg_LoadTexts(int32_t language, DialogTexts* texts);
// The texts of a "menu.txt" image. 1.
bool dlgtext_ParseTexts(const void* data, size_t size, DialogTexts* texts);
// The message-box text and caption of a "menu.txt" image for the number:
// every "|" of the text a line break, the caption empty when the line has
// none. True when the key was found.
bool dlgtext_FindMessage(const void* data, size_t size, int32_t number, std::string* text, std::string* caption);
// Shows a message box with the current language's text for the number, or
// the defaults. 1.
uint32_t dlg_MessageBox(const char* defaultText, const char* defaultCaption, uint32_t icon, int32_t number);
