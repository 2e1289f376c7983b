// The screen check's part that needs only the texts a frame drew: a text id
// without a language text, a text whose glyphs leave the box it was drawn
// for or the screen, two different texts over each other. menushot's --lint
// runs it over its last frame; the game writes each screen's texts beside
// its picture (VRAX2_SCREEN_PICTURES) in the form read back here, so a
// whole-program run can be checked the same way.
#pragma once
#include "frontend/menu_screen.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// A box in logical screen units (640 x 480).
struct ScreenBox {
    float left, top, right, bottom;
};

extern const ScreenBox SCREEN_CHECK_SCREEN;

// Boxes that share more than a sliver: touching edges and rounding do not count.
bool screencheck_Cross(const ScreenBox& a, const ScreenBox& b);
bool screencheck_Inside(const ScreenBox& inner, const ScreenBox& outer, float slack);
std::string screencheck_BoxText(const ScreenBox& b);
// The text in double quotes, a line break as "\n".
std::string screencheck_Quoted(const std::string& text);

// One text a frame drew.
struct ScreenText {
    std::string text;
    ScreenBox box;     // what its glyphs cover
    ScreenBox control; // the rectangle it was drawn for
    bool hasBox = false;        // false: nothing drawn, or scaled to its rectangle
    int32_t unresolvedId = -1;  // an id code without a language text, -1 none
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
ScreenText screencheck_FromDrawn(const MenuTextDrawn& drawn);

// The units of dark two texts keep between their glyphs: lines of a list
// closer than that, or a label closer to its neighbour, read as one.
constexpr float SCREEN_CHECK_TEXT_ROOM = 2.0f;
// Beside each other, one hanging lower than the other, two texts keep more
// than a word's space (the sample font's is 8 units) and a half between
// them.
constexpr float SCREEN_CHECK_WORD_ROOM = 12.0f;

// The findings over the texts of one frame, each a line as menushot prints
// it after "lint: ": a text id without its text, glyphs out of their box or
// the screen, two texts over each other or closer than
// SCREEN_CHECK_TEXT_ROOM (SCREEN_CHECK_WORD_ROOM beside each other).
void screencheck_Texts(const std::vector<ScreenText>& texts, std::set<std::string>& findings);

// A placed control as the check sees it.
struct ScreenControl {
    std::string name;
    ScreenBox box;
    // A control the player presses or moves (a button, a slider, a list):
    // no other control's text may come near it, not even with the empty
    // rows of its font's cell (a slider's range labels close over the next
    // row's bar read as part of it).
    bool pressable = false;
};

// Each opaque text in `readable` whose glyphs' ink runs into a control
// that neither holds the point the text was drawn from nor meets the box
// it was drawn for (a slider's range labels hang below it, a list's rows
// lie in it, a picture behind a caption holds it): a finding each. Over a
// pressable control the text's whole cell and two units round it count,
// and only holding the point the text was drawn from (or hanging just above
// the control, as a slider's value does) excuses it.
void screencheck_TextsOnControls(const std::vector<ScreenText>& texts, const std::vector<ScreenControl>& controls,
                                 const ScreenBox& readable, std::set<std::string>& findings);

// One piece a lined panel draws: a line, or the box of its label.
struct ScreenPanelPiece {
    bool label;
    ScreenBox box;
};
// A lined panel's pieces carry no opaque text's ink but its label's own
// (a text drawn for the label box), no control a player presses lies
// across them but one holding the whole panel `box`, and no text but the
// label crosses the edge of `box`, lined or not: a finding each.
void screencheck_Panel(const std::vector<ScreenText>& texts, const std::string& name, const ScreenBox& box,
                       const std::vector<ScreenPanelPiece>& pieces, const std::vector<ScreenControl>& pressable,
                       std::set<std::string>& findings);

// A panel of one page of a screen (a lined frame or a backdrop), for the
// pages a screen shows at once (the in-race screen's weekend menu and its
// pause menu over it).
struct ScreenPagePanel {
    std::string page, name;
    ScreenBox box;
};
// Each panel of one page that crosses a panel of another page: the later
// page's is drawn over the other's. A finding each.
void screencheck_PagePanels(const std::vector<ScreenPagePanel>& panels, std::set<std::string>& findings);

// The texts of an open dialog: each drawn for a place inside the dialog
// keeps its glyphs inside it, and where the dialog's lined frame has a
// title under a line (`title`, the label box under it; null: none), the
// title's glyphs stand under that line, neither on it nor out beyond its
// end. A finding each.
void screencheck_DialogTexts(const std::vector<ScreenText>& texts, const ScreenBox& dialog, const ScreenBox* title,
                             std::set<std::string>& findings);

// A picture of the frame to measure texts against: its size in pixels and
// each pixel's red, green and blue (0..255). The screen's 640 x 480 units
// are spread over the whole picture.
struct ScreenPicture {
    uint32_t width = 0, height = 0;
    std::function<void(uint32_t x, uint32_t y, uint8_t rgb[3])> pixel;
};

// The contrast of a text against what lies behind it in the picture
// (1..21); 0 when there is nothing to measure.
double screencheck_Contrast(const ScreenText& text, const ScreenPicture& picture);
// Every opaque text that lies in `readable` (the screen, or an open
// dialog: the screen behind one lies in shade) with a contrast under 4.5:1,
// a finding each.
void screencheck_Contrasts(const std::vector<ScreenText>& texts, const ScreenBox& readable,
                           const ScreenPicture& picture, std::set<std::string>& findings);
// What a player reads on the screen's frame: the front dialog of its active
// group where one is open, else the whole screen.
ScreenBox screencheck_ReadableBox(MeSystem* screen);

// Where a saved picture of that size in pixels carries its imprint (the
// logos and their addresses, renderer/snapshot.h), in screen units; empty
// while pictures carry none.
std::vector<ScreenBox> screencheck_ImprintBoxes(uint32_t width, uint32_t height);
// Every opaque text in `readable` that the imprint covers in part: it
// cannot be read on a saved picture. A finding each.
void screencheck_Imprint(const std::vector<ScreenText>& texts, const ScreenBox& readable,
                         const std::vector<ScreenBox>& imprint, std::set<std::string>& findings);

// The texts of a frame as lines of text: "L T R B|L T R B|HASBOX ID A|TEXT",
// a line break in a text written as "\n" and a backslash as "\\"; first
// "readable L T R B" when the readable part is not the whole screen, and a
// line "imprint L T R B" for each box of the picture's imprint.
std::string screencheck_Write(const std::vector<ScreenText>& texts, const ScreenBox& readable = SCREEN_CHECK_SCREEN,
                              const std::vector<ScreenBox>& imprint = {});
// Lines that do not read are left out; the readable part (the whole screen
// when the lines do not say) goes to `readable` and the imprint's boxes to
// `imprint` when given.
std::vector<ScreenText> screencheck_Read(const std::string& lines, ScreenBox* readable = nullptr,
                                         std::vector<ScreenBox>* imprint = nullptr);
