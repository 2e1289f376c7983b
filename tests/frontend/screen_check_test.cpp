// The screen check's contrast over a picture of the frame, as the player's
// tour measures its saved pictures: a text is read against what lies just
// around it, in the picture's own pixels whatever its size; and a text is
// found under the imprint the picture carries.
#include "frontend/screen_check.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A grey picture of the size given with one light text block drawn in it
// (the glyphs' box in screen units, the glyphs one grey, the rest of the
// box the background's).
struct Canvas {
    uint32_t width, height;
    uint8_t background, glyphs;
    ScreenBox text;

    ScreenPicture picture() const
    {
        ScreenPicture p;
        p.width = width;
        p.height = height;
        p.pixel = [this](uint32_t x, uint32_t y, uint8_t rgb[3]) {
            const float sx = float(x) * 640.0f / float(width), sy = float(y) * 480.0f / float(height);
            const bool inText = sx >= text.left && sx < text.right && sy >= text.top && sy < text.bottom;
            // Every other column of the box is a stroke.
            const uint8_t shade = inText && (x % 2 == 0) ? glyphs : background;
            rgb[0] = rgb[1] = rgb[2] = shade;
        };
        return p;
    }
};

ScreenText textAt(const ScreenBox& box)
{
    ScreenText t;
    t.text = "Quit";
    t.box = box;
    t.control = box;
    t.hasBox = true;
    return t;
}

TEST(ScreenCheck, ContrastIsMeasuredAgainstWhatLiesAroundTheText)
{
    const ScreenBox box{100.0f, 100.0f, 140.0f, 110.0f};
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t background, glyphs;
        bool found;
    };
    const Case cases[] = {
        {"white on black", 640, 480, 0, 255, false},
        {"grey on black", 640, 480, 0, 128, false},
        {"grey on grey", 640, 480, 90, 160, true},
        {"white on light sky", 640, 480, 200, 255, true},
        {"dark on white", 640, 480, 255, 30, false},
        // A frame presented larger: the box is scaled into its pixels.
        {"grey on grey, twice the size", 1280, 960, 90, 160, true},
        {"white on black, twice the size", 1280, 960, 0, 255, false},
    };
    for (const Case& c : cases) {
        const Canvas canvas{c.width, c.height, c.background, c.glyphs, box};
        std::set<std::string> findings;
        screencheck_Contrasts({textAt(box)}, SCREEN_CHECK_SCREEN, canvas.picture(), findings);
        EXPECT_EQ(!findings.empty(), c.found) << c.name << ": contrast "
                                              << screencheck_Contrast(textAt(box), canvas.picture());
        if (c.found && !findings.empty()) {
            EXPECT_NE(findings.begin()->find("has a contrast of"), std::string::npos) << *findings.begin();
        }
    }
}

// Texts a player does not read yet are not measured: fading, outside an
// open dialog (the screen behind lies in shade), or with nothing drawn.
TEST(ScreenCheck, OnlyTheTextsAPlayerReadsAreMeasured)
{
    const ScreenBox box{100.0f, 100.0f, 140.0f, 110.0f};
    const Canvas canvas{640, 480, 90, 160, box};
    ScreenText fading = textAt(box);
    fading.colour[3] = 0.5f;
    ScreenText empty = textAt(box);
    empty.hasBox = false;
    std::set<std::string> findings;
    screencheck_Contrasts({fading, empty}, SCREEN_CHECK_SCREEN, canvas.picture(), findings);
    screencheck_Contrasts({textAt(box)}, ScreenBox{200.0f, 150.0f, 440.0f, 330.0f}, canvas.picture(), findings);
    EXPECT_TRUE(findings.empty()) << *findings.begin();
    // Nothing to measure: no picture.
    EXPECT_EQ(screencheck_Contrast(textAt(box), ScreenPicture{}), 0.0);
}

// The readable part travels with the texts kept beside a picture; lines
// without it read as the whole screen.
TEST(ScreenCheck, TheReadablePartIsKeptWithTheTexts)
{
    ScreenText t = textAt({10.0f, 20.0f, 50.0f, 30.0f});
    t.text = "Yes|no \\ maybe\nnext";
    const ScreenBox dialog{170.0f, 180.0f, 470.0f, 300.0f};
    ScreenBox read{};
    std::vector<ScreenText> back = screencheck_Read(screencheck_Write({t}, dialog), &read);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, t.text);
    EXPECT_EQ(read.left, dialog.left);
    EXPECT_EQ(read.bottom, dialog.bottom);
    const std::string whole = screencheck_Write({t});
    EXPECT_EQ(whole.find("readable"), std::string::npos);
    back = screencheck_Read(whole, &read);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(read.right, SCREEN_CHECK_SCREEN.right);
    EXPECT_EQ(read.top, SCREEN_CHECK_SCREEN.top);
    // A screen without a dialog reads whole; so does none at all.
    EXPECT_EQ(screencheck_ReadableBox(nullptr).right, SCREEN_CHECK_SCREEN.right);
}

// The imprint a saved picture carries travels with the texts too, and a
// text it covers even in part is a finding; one beside it, one fading or
// one behind a dialog's shade is not.
TEST(ScreenCheck, ATextUnderThePicturesImprintIsFound)
{
    const std::vector<ScreenBox> imprint = {{24.0f, 422.0f, 120.0f, 462.0f}, {482.0f, 70.0f, 636.0f, 81.0f}};
    ScreenText under = textAt({10.0f, 435.0f, 58.0f, 449.0f});
    under.text = "Race";
    ScreenText grazing = textAt({440.0f, 79.0f, 500.0f, 93.0f});
    grazing.text = "Track";
    ScreenText beside = textAt({130.0f, 435.0f, 170.0f, 449.0f});
    ScreenText fading = textAt({30.0f, 430.0f, 60.0f, 440.0f});
    fading.colour[3] = 0.5f;
    std::vector<ScreenBox> read;
    const std::vector<ScreenText> back =
        screencheck_Read(screencheck_Write({under, grazing, beside, fading}, SCREEN_CHECK_SCREEN, imprint), nullptr,
                         &read);
    ASSERT_EQ(back.size(), 4u) << "the imprint's lines are not texts";
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].left, 482.0f);
    EXPECT_EQ(read[1].bottom, 81.0f);
    std::set<std::string> findings;
    screencheck_Imprint(back, SCREEN_CHECK_SCREEN, read, findings);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(*findings.begin(),
              "text \"Race\" (10, 435)-(58, 449) lies under the picture's imprint (24, 422)-(120, 462)");
    EXPECT_NE(findings.rbegin()->find("\"Track\""), std::string::npos);
    // With a dialog open, the screen behind it lies in shade.
    findings.clear();
    screencheck_Imprint(back, ScreenBox{170.0f, 180.0f, 470.0f, 300.0f}, read, findings);
    EXPECT_TRUE(findings.empty());
}

} // namespace

namespace {

// A text of glyph box `box`, drawn for the rectangle `from`.
ScreenText drawnFor(const char* text, const ScreenBox& box, const ScreenBox& from, float alpha = 1.0f)
{
    ScreenText t;
    t.text = text;
    t.box = box;
    t.control = from;
    t.hasBox = true;
    t.colour[3] = alpha;
    return t;
}

} // namespace

// A slider's range labels hang below it (drawn from a point on its lower
// edge): one that runs into the caption beside it is found, one that
// only reaches into the font's empty rows over the next row is not, nor a
// text over the control it was drawn for or over a picture holding it. A
// bar the player moves is kept clear of the whole cell and two units round
// it: range labels on the next row's bar or a unit above it are found,
// three units above it are not, nor the bar's own value over it; labels
// hung under a bar keep a unit more from the next one.
TEST(ScreenCheck, ATextRunningIntoAnotherControlIsFound)
{
    const std::vector<ScreenControl> controls = {{"CarDetailLabel", {20, 98, 230, 118}},
                                                 {"CarDetailSlider", {235, 99, 385, 109}, true},
                                                 {"TrackDetailLabel", {20, 122, 230, 142}},
                                                 {"FovSlider", {400, 99, 550, 109}, true},
                                                 {"DistanceSlider", {400, 123, 550, 133}, true},
                                                 {"Backdrop", {0, 0, 640, 480}}};
    struct Case {
        const char* name;
        ScreenText text;
        const char* into; // the control named in the finding; null: no finding
    };
    const Case cases[] = {
        {"a range label into the caption", drawnFor("0", {223, 108, 247, 122}, {235, 109, 235, 119}),
         "CarDetailLabel"},
        {"a range label clear of it", drawnFor("0", {241, 108, 253, 122}, {247, 109, 247, 119}), nullptr},
        {"only the font's empty rows over the next row", drawnFor("0", {241, 110, 253, 124}, {247, 111, 247, 121}),
         nullptr},
        {"the caption in its own box", drawnFor("Car detail", {20, 100, 140, 114}, {20, 98, 230, 118}), nullptr},
        {"a fading text", drawnFor("0", {223, 108, 247, 122}, {235, 109, 235, 119}, 0.5f), nullptr},
        {"range labels on the next row's bar", drawnFor("90", {455, 110, 475, 125}, {465, 109, 465, 119}),
         "DistanceSlider"},
        {"range labels over a bar from a box that meets it",
         drawnFor("90", {455, 110, 475, 125}, {440, 109, 490, 130}), "DistanceSlider"},
        {"range labels a unit above the next bar", drawnFor("90", {455, 108, 475, 122}, {465, 109, 465, 119}),
         "DistanceSlider"},
        {"range labels three units above the next bar", drawnFor("90", {455, 106, 475, 120}, {465, 107, 465, 117}),
         nullptr},
        {"a bar's own value hanging above it", drawnFor("75", {455, 109, 475, 124}, {465, 111, 465, 121}), nullptr},
        // Hung under the upper bar, the labels keep three units from the
        // next one: two read as the lower bar's labels as much as their own.
        {"range labels hung under their bar, two units above the next",
         drawnFor("90", {455, 108, 475, 121}, {465, 110, 465, 120}), "DistanceSlider"},
        {"range labels hung under their bar, three units above the next",
         drawnFor("90", {455, 107, 475, 120}, {465, 109, 465, 119}), nullptr},
        // Their box ends just over the next bar, as a bar's own value's
        // does above it: hung under their own, they are still found.
        {"range labels hung under their bar, their box ending at the next",
         drawnFor("90", {455, 110, 475, 122}, {465, 109, 465, 121}), "DistanceSlider"},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_TextsOnControls({c.text}, controls, SCREEN_CHECK_SCREEN, findings);
        EXPECT_EQ(!findings.empty(), c.into != nullptr) << c.name;
        if (c.into && !findings.empty()) {
            EXPECT_NE(findings.begin()->find(std::string("runs into control ") + c.into), std::string::npos)
                << *findings.begin();
        }
    }
}

// A panel's lines and label box: a row cut by its bottom line, a button on
// it, a title across its side line are found; the panel's own label, a
// text just clear of a line and the dialog's drag surface (which holds the
// whole panel) are not.
TEST(ScreenCheck, WhatLiesOnAPanelsLinesIsFound)
{
    const ScreenBox panel{210, 86, 630, 386};
    const std::vector<ScreenPanelPiece> pieces = {{true, {560, 374, 630, 386}},
                                                  {false, {210, 86, 630, 88}},
                                                  {false, {210, 372, 630, 374}},
                                                  {false, {628, 86, 630, 372}}};
    struct Case {
        const char* name;
        std::vector<ScreenText> texts;
        std::vector<ScreenControl> pressable;
        const char* finding; // null: none
    };
    const Case cases[] = {
        {"the last row cut by the bottom line", {drawnFor("Championship", {220, 363, 364, 377}, {220, 364, 420, 384})},
         {}, "text \"Championship\""},
        {"a button across the bottom line", {}, {{"CarNewCars", {476, 360, 620, 382}}}, "control CarNewCars"},
        {"a title across the side line", {drawnFor("Quit?", {580, 300, 640, 314}, {220, 300, 640, 312})}, {},
         "text \"Quit?\""},
        {"a text under the label box's line", {drawnFor("Sky", {300, 300, 336, 314}, {300, 300, 400, 312})}, {},
         nullptr},
        {"the panel's own label", {drawnFor("Car", {560, 373, 596, 387}, {560, 374, 630, 386})}, {}, nullptr},
        {"a row ending just above the line", {drawnFor("Damage", {220, 359, 292, 373}, {220, 356, 420, 372})}, {},
         nullptr},
        {"the drag surface holding the panel", {}, {{"DragSurface", {200, 80, 640, 400}}}, nullptr},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_Panel(c.texts, "CarPanel", panel, pieces, c.pressable, findings);
        if (!c.finding) {
            EXPECT_TRUE(findings.empty()) << c.name << ": " << *findings.begin();
            continue;
        }
        ASSERT_FALSE(findings.empty()) << c.name;
        EXPECT_EQ(findings.begin()->rfind(c.finding, 0), 0u) << c.name << ": " << *findings.begin();
        EXPECT_NE(findings.begin()->find("of panel CarPanel"), std::string::npos) << *findings.begin();
    }
}

// A question's title under the line of its lined frame's lower right
// corner: reaching far left of a line only 70 long, or with its letters on
// the line, it is found; under a line widened to it it is not. A text line
// wider than the dialog leaves it.
TEST(ScreenCheck, ADialogsTitleOutFromUnderItsLineOrTextsBeyondItAreFound)
{
    const ScreenBox dialog{220, 180, 420, 300};
    struct Case {
        const char* name;
        ScreenText text;
        ScreenBox title; // the label box under the line
        std::vector<const char*> findings;
    };
    const Case cases[] = {
        {"a long title under a short line", drawnFor("End weekend?", {270, 282, 410, 296}, {230, 283, 410, 295}),
         {340, 283, 410, 295}, {"runs out from under the line over the title"}},
        {"the title under a line as long as it", drawnFor("End weekend?", {270, 282, 410, 296}, {230, 283, 410, 295}),
         {266, 283, 410, 295}, {}},
        {"the title's letters on the line", drawnFor("End weekend?", {270, 279, 410, 293}, {230, 280, 410, 292}),
         {266, 283, 410, 295}, {"crosses the line over the title"}},
        {"a text line beyond the dialog's sides",
         drawnFor("Skipped races: you came last in all of them.", {200, 208, 440, 222}, {230, 210, 410, 230}),
         {340, 283, 410, 295}, {"leaves its dialog"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_DialogTexts({c.text}, dialog, &c.title, findings);
        EXPECT_EQ(findings.size(), c.findings.size()) << c.name;
        for (const char* expected : c.findings)
            EXPECT_TRUE(std::any_of(findings.begin(), findings.end(),
                                    [expected](const std::string& f) { return f.find(expected) != std::string::npos; }))
                << c.name << ": " << expected;
    }
}

namespace {

// Whether a finding holds the words, over every finding given.
bool anyHolds(const std::set<std::string>& findings, const std::string& words)
{
    return std::any_of(findings.begin(), findings.end(),
                       [&words](const std::string& f) { return f.find(words) != std::string::npos; });
}

} // namespace

// Two texts with less than two units of dark between their glyphs read as
// one: a list's rows one unit apart (the controls page's layouts at 15
// units in a font 14 tall), a binding under its action's name; a range
// label hanging beside a value within a word's room ("mph km/h"). Rows two
// units apart, a rank set on one line with its name, and texts far apart
// are not found.
TEST(ScreenCheck, TextsRunningIntoEachOtherAreFound)
{
    struct Case {
        const char* name;
        ScreenText first, second;
        bool found;
    };
    const Case cases[] = {
        {"rows a unit apart", drawnFor("Default keyboard", {40, 89, 228, 103}, {40, 90, 235, 105}),
         drawnFor("Joystick", {40, 104, 136, 118}, {40, 105, 235, 120}), true},
        {"rows two units apart", drawnFor("Default keyboard", {40, 89, 228, 101}, {40, 90, 235, 105}),
         drawnFor("Joystick", {40, 103, 136, 115}, {40, 105, 235, 120}), false},
        {"a binding under its action's name", drawnFor("Steer left", {250, 89, 366, 103}, {250, 90, 600, 105}),
         drawnFor("\"Keyboard Left\"", {260, 104, 436, 118}, {260, 105, 600, 120}), true},
        {"a unit's name beside the value, hanging lower", drawnFor("mph", {365, 85, 403, 99}, {385, 84, 385, 94}),
         drawnFor("km/h", {410, 74, 458, 88}, {409, 73, 529, 93}), true},
        {"the same, a word's room and a half apart", drawnFor("mph", {365, 85, 403, 99}, {385, 84, 385, 94}),
         drawnFor("km/h", {416, 74, 464, 88}, {415, 73, 535, 93}), false},
        {"a rank and its name on one line", drawnFor("1.", {48, 118, 60, 125}, {60, 118, 60, 118}),
         drawnFor("Mira Kovac", {60, 118, 118, 125}, {60, 118, 60, 118}), false},
        {"texts far apart", drawnFor("Steer left", {250, 89, 366, 103}, {250, 90, 600, 105}),
         drawnFor("Response curve", {406, 89, 570, 103}, {406, 90, 406, 90}), false},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_Texts({c.first, c.second}, findings);
        EXPECT_EQ(anyHolds(findings, "run into each other"), c.found) << c.name;
        EXPECT_FALSE(anyHolds(findings, " cross")) << c.name;
    }
}

// A text stands inside a panel or outside it, lined on that side or not:
// a dialog's title hanging below its frame's lower edge (which the frame
// draws no line along) is found, as is a text across a side; the same
// title inside the frame, a text outside it, and the panel's own label
// hanging beyond its box are not.
TEST(ScreenCheck, ATextAcrossAFramesEdgeIsFound)
{
    const ScreenBox frame{230, 190, 410, 295};
    const std::vector<ScreenPanelPiece> pieces = {{false, {230, 190, 410, 191}}, {false, {409, 190, 410, 269}},
                                                  {true, {340, 295, 410, 307}}};
    struct Case {
        const char* name;
        ScreenText text;
        bool found;
    };
    const Case cases[] = {
        {"a title over the lower edge", drawnFor("Quit VRAX 2?", {274, 282, 410, 296}, {230, 283, 410, 295}), true},
        {"a title inside the frame", drawnFor("Quit VRAX 2?", {274, 282, 408, 294}, {230, 283, 410, 295}), false},
        {"a text across the left side", drawnFor("Skipped races", {200, 230, 330, 244}, {200, 230, 330, 250}), true},
        {"a text outside the frame", drawnFor("Menu", {560, 368, 608, 382}, {560, 368, 630, 380}), false},
        {"the frame's own label beyond its box", drawnFor("Menu", {350, 294, 410, 308}, {340, 295, 410, 307}),
         false},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_Panel({c.text}, "TitleFrame", frame, pieces, {}, findings);
        EXPECT_EQ(anyHolds(findings, "crosses the edge of panel TitleFrame"), c.found) << c.name;
    }
}

// Pages a screen shows at once each lay their panels: one page's panel
// over another page's is found (the weekend's shade over the pause menu's
// panels); panels of one page over each other, or of two pages side by
// side, are not.
TEST(ScreenCheck, APanelOverAnotherPagesPanelIsFound)
{
    const ScreenPagePanel weekend{"RaceWeekendPage", "RaceWeekendPanel", {0, 0, 640, 480}};
    const ScreenPagePanel pause{"IngameMenuPage", "IngameMenuPanel", {200, 92, 440, 260}};
    const ScreenPagePanel options{"IngameMenuPage", "OptionsPanel", {0, 290, 640, 480}};
    const ScreenPagePanel chat{"ChatPage", "ChatPanel", {0, 440, 640, 480}};
    const ScreenPagePanel hud{"HudPage", "HudPanel", {0, 0, 120, 140}};
    struct Case {
        const char* name;
        std::vector<ScreenPagePanel> panels;
        size_t found;
    };
    const Case cases[] = {
        {"the pause menu over the weekend's menu", {weekend, pause, options}, 2},
        {"one page's panels over each other", {pause, options, ScreenPagePanel{"IngameMenuPage", "Strip", {200, 250, 440, 300}}},
         0},
        {"two pages side by side", {hud, pause}, 0},
        {"the chat over the pause menu's options", {options, chat}, 1},
    };
    for (const Case& c : cases) {
        std::set<std::string> findings;
        screencheck_PagePanels(c.panels, findings);
        EXPECT_EQ(findings.size(), c.found) << c.name;
        for (const std::string& f : findings)
            EXPECT_NE(f.find(" of page "), std::string::npos) << f;
    }
    std::set<std::string> findings;
    screencheck_PagePanels({weekend, pause}, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(*findings.begin(), "panel IngameMenuPanel (200, 92)-(440, 260) of page IngameMenuPage lies over panel "
                                 "RaceWeekendPanel (0, 0)-(640, 480) of page RaceWeekendPage");
}

// An editor dialog as the walk reads it: the group viewer's rows drawn ten
// units apart in a font twelve rows tall cross, and the variable list's
// title runs out of the dialog; rows a line of the font apart inside their
// list, and a title the dialog widened to, are clean.
TEST(ScreenCheck, AnEditorDialogsRowsAndTitleAreRead)
{
    const ScreenBox list{151, 175, 311, 320}, dialog{260, 175, 380, 305};
    const ScreenText oldRows[] = {drawnFor("BaseGroup", {151, 175, 259, 187}, {151, 176, 311, 186}),
                                  drawnFor("BindingsGroup", {151, 185, 307, 197}, {151, 186, 311, 196})};
    const ScreenText rows[] = {drawnFor("BaseGroup", {156, 181, 264, 193}, {151, 179, 311, 195}),
                               drawnFor("BindingsGr..", {156, 197, 300, 209}, {151, 195, 311, 211})};
    std::set<std::string> findings;
    screencheck_Texts({oldRows[0], oldRows[1]}, findings);
    EXPECT_TRUE(anyHolds(findings, "texts \"BaseGroup\" (151, 175)-(259, 187) and \"BindingsGroup\"")) << findings.size();
    findings.clear();
    screencheck_Texts({rows[0], rows[1]}, findings);
    screencheck_DialogTexts({rows[0], rows[1]}, list, nullptr, findings);
    EXPECT_TRUE(findings.empty()) << *findings.begin();

    const ScreenText oldTitle = drawnFor("Variable list", {261, 175, 413, 187}, {261, 176, 379, 188});
    screencheck_DialogTexts({oldTitle}, dialog, nullptr, findings);
    EXPECT_TRUE(anyHolds(findings, "text \"Variable list\" (261, 175)-(413, 187) leaves its dialog"));
    findings.clear();
    const ScreenBox wider{244, 173, 414, 307};
    const ScreenText title = drawnFor("Variable list", {245, 173, 397, 185}, {245, 174, 413, 190});
    screencheck_Texts({title}, findings);
    screencheck_DialogTexts({title}, wider, nullptr, findings);
    EXPECT_TRUE(findings.empty()) << *findings.begin();
}
