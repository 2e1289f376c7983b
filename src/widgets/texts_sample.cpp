/*
 * Makes the files of a sample menu page with its texts, input controls, effects and credits.
 * widgets_SampleTextsMembers hands the page builder to widgets_SampleScreenMembers, then adds the
 * credits text and the pictures computed here; if either the screen's files or the pictures fail,
 * the answer is an empty list. The builder names its controls, registers them with the system's
 * objects and appends them to one group under a root frame. Values such as the time and the volume
 * are given by name only, to be supplied by the screen.
 */
#include "widgets/texts_sample.h"

#include "renderer/image.h"
#include "renderer/tga.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/picture.h"
#include "widgets/sample_screen.h"
#include "widgets/scroller.h"
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cstdio>
#include <string>

namespace {

// Ends with a separator because file names are appended to it directly.
const char kTextsSampleFolder[] = "Data\\Menu\\Data\\Texts\\";

// A text of the control's own, unnamed.
DaObjectRef ownText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// A variable named for the screen's own of that name.
template <class V> DaObjectRef textsSampleNamed(MeSystem* system, const char* name)
{
    return DaObjectRef(new V(system, nullptr, name));
}

// Replaces the whole mask and returns the same pointer, so an effect can be made and masked within
// one expression. No reference is held here; the caller has to take one.
template <class T> T* masked(T* effect, uint32_t mask)
{
    *effect->GetPaintModeMask() = mask;
    return effect;
}

// Takes over the effect chain, which may be null for a plain picture. The name is kept as a text
// variable of the picture.
GrObjectRef textsSamplePicture(MeSystem* system, const char* name, FxObject* effects, bool scaled)
{
    auto* made = new GrPicture(system, ownText(system, name));
    made->SetScale(scaled ? 1 : 0);
    *made->GetEffectRef() = FxObjectRef(effects);
    return GrObjectRef(made);
}

// Named, loaded and placed in the group.
template <class C> C* place(MeSystem* system, LoGroup* group, C* control, const char* name, float x, float y)
{
    // The name is set before the control is registered under it. The reference passed to
    // AddControl is a temporary, so the plain pointer returned relies on the object list or the
    // group to keep the control alive.
    control->SetName(system, name);
    system->Objects().AddControl(LoControlRef(control));
    group->AppendControl(control, x, y);
    return control;
}

MeVisual* visual(MeSystem* system, LoGroup* group, const char* name, float x, float y, float width, float height,
                 GrObjectRef graphical)
{
    return place(system, group, new MeVisual(system, width, height, std::move(graphical)), name, x, y);
}

// Controls are appended front to back: the full-screen backdrop comes last, and a control added
// after it would lie behind it.
void textsSampleBuildScreen(MeSystem* system)
{
    LoGroupRef main(new LoGroup(system, "TextsMain", "Texts page"));
    system->Objects().AddGroup(main);
    LoGroup* group = main.Get();
    auto* root = new MeFrame(system, 640.0f, 480.0f, main);
    root->SetName(system, "TextsFrame");
    system->Objects().AddControl(LoControlRef(root));
    root->EnableStack(true);
    root->EnableStackText(true);
    // The move effect is hung on the fade before the fade is moved into the root, since the local
    // reference can no longer be used after that.
    FxObjectRef fade(masked(new FxFadeAlpha(system), FX_MODE_NORMAL_IN));
    *fade->GetNextRef() = FxObjectRef(masked(new FxMove(system), FX_MODE_NORMAL_IN));
    *root->GetEffectRef() = std::move(fade);

    visual(system, group, "Clock", 40, 20, 200, 20, GrObjectRef(new GrTime(system, textsSampleNamed<DaUL>(system, "SampleTime"))));
    // The text variable views a buffer of 16 bytes on the screen's side: its
    // record carries the capacity only.
    static char noText[16] = {};
    // The capacity of 15 leaves the last byte of the buffer for the terminator. The buffer is
    // static because the variable goes on using it after this function has returned.
    place(system, group,
          new MeEditBox(system, 160, 20, DaObjectRef(new DaString(system, noText, 15, "SampleText")), "system", 8),
          "Name", 40, 60);
    place(system, group, new MeSlider(system, 110, 20, textsSampleNamed<DaFloat>(system, "SampleVolume"), 0, 10, 1, true),
          "Volume", 40, 100);
    auto* lamp = place(system, group, new MeToggle(system), "Lamp", 40, 140);
    // This toggle is constructed without a size, so it is set here. Its on and off values are
    // texts, "1" and "0", beside a numeric variable.
    lamp->SetSize(40, 40);
    *lamp->GetVariableRef() = textsSampleNamed<DaUL>(system, "SampleLamp");
    *lamp->GetOnValueRef() = ownText(system, "1");
    *lamp->GetOffValueRef() = ownText(system, "0");
    *lamp->GetGraphicalRef() = textsSamplePicture(system, "Lamp.tga", new FxCull(system), true);
    visual(system, group, "Gate", 100, 140, 40, 40,
           textsSamplePicture(system, "Lamp.tga", new FxCullVariable(system, textsSampleNamed<DaUL>(system, "SampleGate")), true));
    // Held by a plain pointer until textsSamplePicture takes it; the shadow is chained to it
    // first.
    auto* look = new FxStandardButton(system);
    *look->GetNextRef() = FxObjectRef(new FxShadow(system));
    auto* shiny = place(system, group, new MeButton(system, 160, 40, textsSamplePicture(system, "Button.tga", look, true)),
                        "Shiny", 40, 200);
    // This is the text the "Info" line shows while the pointer is over the button.
    shiny->SetDescription(system, "A shiny button");
    auto* credits = new GrScroller(system);
    GrObjectRef creditsRef(credits);
    *credits->GetTextFileRef() = ownText(system, "Credits.txt");
    const float shade[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    GrObjectRef under(new GrRectangle(system));
    *under->GetEffectRef() = FxObjectRef(masked(new FxColor(system, shade), 0xFF));
    *credits->GetChildRef() = std::move(under);
    // Clear of the imprint a saved picture carries in the upper right and
    // lower left corners.
    visual(system, group, "Credits", 360, 90, 240, 300, creditsRef);
    visual(system, group, "Info", 40, 260, 300, 20, GrObjectRef(new GrInfo(system)));
    auto* crumbs = new GrFrameStack(system);
    // Closes a ring: the frame holds the group, the group this visual, and the visual's graphical
    // the frame. GrFrameStack::ReleaseReferences opens it again.
    crumbs->SetFrame(MeFrameRef(root));
    visual(system, group, "Crumbs", 360, 440, 200, 20, GrObjectRef(crumbs));
    // The backdrop lies behind everything.
    visual(system, group, "TextsBackdrop", 0, 0, 640, 480, textsSamplePicture(system, "Backgrounds\\Menu02.TGA", nullptr, true));
}

// A 32-bit picture with alpha, drawn pixel by pixel and encoded as TGA.
template <class Pixel> bool textsSamplePicture(uint32_t size, Pixel pixel, std::vector<uint8_t>* out)
{
    // Widened to size_t before multiplying, so a large size does not overflow 32 bits.
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixel(x, y, &pixels[(size_t(y) * size + x) * 4]);
    // The image only points into the local pixels, so it is encoded before they go. Rows are size
    // * 4 bytes apart: at size 16, pixel (3, 1) starts at byte 76.
    Image image{IMAGE_FORMAT_BGRA32, size, size * 4, size, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, *out);
}

// A round spot of one colour whose alpha falls from the centre to the rim.
bool softSpot(uint8_t grey, uint8_t peak, std::vector<uint8_t>* out)
{
    return textsSamplePicture(
        16,
        [&](uint32_t x, uint32_t y, uint8_t* px) {
            // Doubling puts the centre between the two middle pixels: x from 0 to 15 gives the odd
            // numbers from -15 to 15, so the spot is symmetric.
            const int dx = int(x) * 2 - 15, dy = int(y) * 2 - 15;
            const int d2 = dx * dx + dy * dy; // up to 450
            px[0] = px[1] = px[2] = grey;
            // The test against 225, the squared radius, also keeps the subtraction from going
            // below 0 and wrapping in the byte. With peak 200, pixel (9, 13) has d2 = 9 + 121 =
            // 130 and alpha 200 - 115 = 85.
            px[3] = uint8_t(d2 >= 225 ? 0 : peak - d2 * peak / 225);
        },
        out);
}

// A yellow lamp with a darker rim, its corners clear.
bool lamp(std::vector<uint8_t>* out)
{
    return textsSamplePicture(
        40,
        [](uint32_t x, uint32_t y, uint8_t* px) {
            const int dx = int(x) * 2 - 39, dy = int(y) * 2 - 39;
            const int d2 = dx * dx + dy * dy;
            // In column 20, row 4 gives 1 + 961 = 962 and belongs to the face, row 3 gives 1 +
            // 1089 = 1090 and belongs to the rim.
            const bool rim = d2 >= 32 * 32;
            // Bytes run blue, green, red, alpha, so no blue with strong green and red makes the
            // yellow.
            px[0] = 0;
            px[1] = rim ? 160 : 220;
            px[2] = rim ? 200 : 255;
            // Clear pixels keep the rim's colour and lose only their alpha. The limit is 1521, so
            // even row 0 at column 20, with 1522, is clear.
            px[3] = d2 >= 39 * 39 ? 0 : 255;
        },
        out);
}

} // namespace

std::vector<PackageMember> widgets_SampleTextsMembers()
{
    std::vector<PackageMember> members = widgets_SampleScreenMembers(kTextsSampleFolder, textsSampleBuildScreen);
    std::vector<PackageMember> pictures = widgets_SampleTextsPictures();
    // One failed part empties the whole answer, so a caller does not get a page without its
    // pictures.
    if (members.empty() || pictures.empty())
        return {};
    // The file name has to match the one the "Credits" scroller is given in
    // textsSampleBuildScreen.
    members.push_back({std::string(kTextsSampleFolder) + "Credits.txt", package_TextBytes(widgets_SampleCreditsText())});
    for (PackageMember& m : pictures)
        members.push_back(std::move(m));
    return members;
}

std::vector<PackageMember> widgets_SampleTextsPictures()
{
    std::vector<uint8_t> lampBytes, flare, smoke;
    // Stops at the first picture that cannot be encoded. Flare is white with full alpha at its
    // peak, smoke a grey of 160 that peaks at 200.
    if (!lamp(&lampBytes) || !softSpot(255, 255, &flare) || !softSpot(160, 200, &smoke))
        return {};
    return {
        {"Data\\Menu\\Lamp.tga", std::move(lampBytes)},
        {"Data\\Menu\\Flare.tga", std::move(flare)},
        {"Data\\Menu\\Smoke.tga", std::move(smoke)},
    };
}

// Gives 43 lines: two at the top, eight for each of five teams (heading, six members, a blank one)
// and the closing thanks. Each line ends with both a <br> tag and a line break in the file.
std::string widgets_SampleCreditsText()
{
    std::string text = "<fsystem><cFFFFFFFF>VRAX 2<br>\r\n<br>\r\n";
    const char* const roles[] = {"Programming", "Cars and tracks", "Menus", "Sound", "Testing"};
    for (int r = 0; r < 5; ++r) {
        // The colour is switched for the heading and back to white for the members, since a tag
        // holds until the next one.
        text += "<cFF000080>";
        text += roles[r];
        text += "<br>\r\n<cFFFFFFFF>";
        for (int n = 1; n <= 6; ++n) {
            char line[48];
            // The longest line takes 24 characters and a terminator, well within the 48 bytes.
            std::snprintf(line, sizeof line, "Member %d of team %d<br>\r\n", n, r + 1);
            text += line;
        }
        text += "<br>\r\n";
    }
    text += "<fnosuch>Thanks for playing<br>\r\n";
    return text;
}
