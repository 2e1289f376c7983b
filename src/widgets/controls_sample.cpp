/*
 * Makes the files of a small sample screen in memory, with no artwork read from disk here.
 * widgets_SampleControlsMembers draws the cursor and button pictures by formula, hands
 * controlsSampleBuildScreen to widgets_SampleScreenMembers to get the screen's files, and appends
 * the pictures and a generated movie. The screen refers to the button picture and the movie by
 * file name only, so those names must agree with the member paths at the end. An empty list means
 * that a step failed.
 */
#include "widgets/controls_sample.h"

#include "foundation/byte_io.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/picture.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"

#include <string>

namespace {

const char kControlsSampleFolder[] = "Data\\Menu\\Data\\Controls\\";

struct Rgb {
    uint8_t r, g, b;
};

// Around the wheel in 1536 steps: red, yellow, green, cyan, blue, magenta.
Rgb wheel(uint32_t step)
{
    // Six sectors of 256 steps: in each, one channel moves while the other two stand still. Step
    // 300 is sector 1 with f 44, giving (211, 255, 0); step 1536 wraps round to red.
    const auto f = uint8_t(step % 256);
    switch (step / 256 % 6) {
    case 0: return {255, f, 0};
    case 1: return {uint8_t(255 - f), 255, 0};
    case 2: return {0, 255, f};
    case 3: return {0, uint8_t(255 - f), 255};
    case 4: return {f, 0, 255};
    default: return {255, 0, uint8_t(255 - f)};
    }
}

// Writes exactly four bytes and no terminator, so shorter codes must be padded with spaces, as in
// "AVI ".
void fourcc(ByteWriter& out, const char* code) { out.bytes(code, 4); }

DaObjectRef text(MeSystem* system, const char* value) { return DaObjectRef(new DaString(system, value, nullptr)); }

GrObjectRef controlsSamplePicture(MeSystem* system, const char* name, bool scaled)
{
    auto* made = new GrPicture(system, text(system, name));
    made->SetScale(scaled ? 1 : 0);
    return GrObjectRef(made);
}

// The temporary reference ends with the AddControl statement. The raw pointer returned is good
// only as long as the system's objects, or a later holder, keep the control.
template <class C>
C* controlsSampleNamed(MeSystem* system, C* control, const char* name)
{
    control->SetName(system, name);
    system->Objects().AddControl(LoControlRef(control));
    return control;
}

MeButton* button(MeSystem* system, const char* name, AcObject* action)
{
    auto* made = controlsSampleNamed(system, new MeButton(system, 160.0f, 40.0f, controlsSamplePicture(system, "Button.tga", true)), name);
    *made->GetActionsRef() = AcObjectRef(action);
    return made;
}

// The function is looked up by name at once, so it must have been added before the action is made.
AcObject* call(MeSystem* system, const char* function)
{
    return new AcCallFunction(system, system->Objects().FindFunction(function));
}

void controlsSampleBuildScreen(MeSystem* system)
{
    // Registered before any button is built, because call() looks them up.
    for (const char* function : {"Ping", "Locked", "SwitchOn", "SwitchOff", "Page2"})
        system->Objects().AddFunction(ObjectRef(new MeFunction(function)));
    LoGroupRef main(new LoGroup(system, "ControlsMain", "Controls"));
    LoGroupRef page2(new LoGroup(system, "ControlsPage2", "Page 2"));
    system->Objects().AddGroup(main);
    system->Objects().AddGroup(page2);
    MeFrame* root = controlsSampleNamed(system, new MeFrame(system, 640.0f, 480.0f, main), "ControlsFrame");
    root->EnableStack(true);

    // AppendControl puts a control behind those already in the group, so the calls run from front
    // to back.
    main->AppendControl(button(system, "Ping", call(system, "Ping")), 40.0f, 40.0f);
    MeButton* locked = button(system, "Locked", call(system, "Locked"));
    *locked->GetEnableRef() = DaObjectRef(new DaUL(system, nullptr, "SampleLocked"));
    main->AppendControl(locked, 40.0f, 100.0f);
    auto* toggle = controlsSampleNamed(system, new MeToggle(system), "Switch");
    toggle->SetSize(160.0f, 40.0f);
    *toggle->GetGraphicalRef() = controlsSamplePicture(system, "Button.tga", true);
    *toggle->GetVariableRef() = DaObjectRef(new DaUL(system, nullptr, "SampleToggle"));
    *toggle->GetOnValueRef() = text(system, "1");
    *toggle->GetOffValueRef() = text(system, "0");
    *toggle->GetOnActionsRef() = AcObjectRef(call(system, "SwitchOn"));
    *toggle->GetOffActionsRef() = AcObjectRef(call(system, "SwitchOff"));
    main->AppendControl(toggle, 40.0f, 160.0f);
    main->AppendControl(button(system, "Next", new AcSetGroup(system, root, page2.Get(), false)), 40.0f, 220.0f);
    // Quit and the movie clear of the imprint a saved picture carries at the
    // lower left and in the upper right corner.
    main->AppendControl(button(system, "Quit", new AcQuit(system)), 40.0f, 340.0f);
    auto* movie = new GrBink(system, text(system, "Spin.avi"));
    movie->SetScale(1);
    main->AppendControl(controlsSampleNamed(system, new MeVisual(system, 160.0f, 120.0f, GrObjectRef(movie)), "Movie"), 300.0f,
                        100.0f);
    // The backdrop lies behind everything.
    main->AppendControl(controlsSampleNamed(system,
                              new MeVisual(system, 640.0f, 480.0f, controlsSamplePicture(system, "Backgrounds\\Menu01.TGA", true)),
                              "Backdrop"),
                        0.0f, 0.0f);

    page2->AppendControl(button(system, "Page2", call(system, "Page2")), 40.0f, 40.0f);
    page2->AppendControl(button(system, "Back", new AcSetGroup(system, root, nullptr, true)), 40.0f, 220.0f);
}

// A picture of BGRA pixels made by a function of (x, y).
template <class Pixel>
bool tgaOf(uint32_t width, uint32_t height, Pixel pixel, std::vector<uint8_t>& out)
{
    // Widened to size_t before multiplying, so that the product is not cut to 32 bits.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t bgra = pixel(x, y);
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Lowest byte first: a value written as 0xAARRGGBB lands in memory as blue, green,
            // red, alpha.
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(bgra >> (8 * i));
        }
    Image image{IMAGE_FORMAT_BGRA32, width, width * 4, height, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, out);
}

} // namespace

// Writes an uncompressed 24-bit AVI whose frames are each one plain colour. All sizes are worked
// out first, because every chunk states its length ahead of its content. framesPerSecond must not
// be zero, and the total must fit 32 bits.
std::vector<uint8_t> widgets_SampleMovie(uint32_t width, uint32_t height, uint32_t frames, uint32_t framesPerSecond)
{
    // Bitmap rows are padded to a multiple of 4 bytes: 80 pixels take 240 and need none, 81 take
    // 243 and become 244. It also keeps each frame chunk even, so RIFF needs no padding byte.
    const uint32_t row = (width * 3 + 3) & ~3u;
    const uint32_t frameBytes = row * height;
    // A list's length counts its four-character type and its chunks, each with an 8-byte header,
    // but not the list's own header. For 20 frames of 14400 bytes that is 4 + 20 * 14408 = 288164.
    const uint32_t moviList = 4 + frames * (8 + frameBytes);
    // The 56 and 40 are the header sizes written below; adding or removing a field there means
    // changing them here too. strlList comes to 116 and hdrlList to 192.
    const uint32_t strlList = 4 + (8 + 56) + (8 + 40);
    const uint32_t hdrlList = 4 + (8 + 56) + (8 + strlList);
    ByteWriter out;
    fourcc(out, "RIFF");
    out.u32le(4 + (8 + hdrlList) + (8 + moviList) + (8 + frames * 16));
    fourcc(out, "AVI ");
    fourcc(out, "LIST");
    out.u32le(hdrlList);
    fourcc(out, "hdrl");
    fourcc(out, "avih");
    out.u32le(56);
    // Microseconds per frame: 10 frames a second give 100000.
    out.u32le(1000000 / framesPerSecond);
    out.u32le(frameBytes * framesPerSecond);
    out.u32le(0);
    out.u32le(0x10); // an index follows
    out.u32le(frames);
    out.u32le(0);
    out.u32le(1);
    out.u32le(frameBytes);
    out.u32le(width);
    out.u32le(height);
    for (int i = 0; i < 4; ++i)
        out.u32le(0);
    fourcc(out, "LIST");
    out.u32le(strlList);
    fourcc(out, "strl");
    fourcc(out, "strh");
    out.u32le(56);
    fourcc(out, "vids");
    fourcc(out, "DIB ");
    out.u32le(0);
    out.u16le(0);
    out.u16le(0);
    out.u32le(0);
    // Scale and rate: the rate divided by the scale is the number of frames per second.
    out.u32le(1);
    out.u32le(framesPerSecond);
    out.u32le(0);
    out.u32le(frames);
    out.u32le(frameBytes);
    out.u32le(0xFFFFFFFFu);
    out.u32le(0);
    out.u16le(0);
    out.u16le(0);
    out.u16le(uint16_t(width));
    out.u16le(uint16_t(height));
    fourcc(out, "strf");
    out.u32le(40);
    // The first 40 is the chunk's length, this one the bitmap header's own size field.
    out.u32le(40);
    out.u32le(width);
    out.u32le(height); // bottom-up rows
    out.u16le(1);
    out.u16le(24);
    out.u32le(0);
    out.u32le(frameBytes);
    for (int i = 0; i < 4; ++i)
        out.u32le(0);
    fourcc(out, "LIST");
    out.u32le(moviList);
    fourcc(out, "movi");
    // One buffer serves all frames; the loops never write the padding bytes, so they stay zero.
    std::vector<uint8_t> pixels(frameBytes, 0);
    for (uint32_t f = 0; f < frames; ++f) {
        // Spreads one turn of the wheel over the movie. Of 20 frames, frame 10 gets step 768,
        // cyan, and the last gets 1459, short of red, so a repeat does not show red twice running.
        const Rgb colour = wheel(f * 1536 / frames);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = &pixels[size_t(y) * row + x * 3];
                p[0] = colour.b;
                p[1] = colour.g;
                p[2] = colour.r;
            }
        fourcc(out, "00db");
        out.u32le(frameBytes);
        out.bytes(pixels.data(), pixels.size());
    }
    fourcc(out, "idx1");
    out.u32le(frames * 16);
    for (uint32_t f = 0; f < frames; ++f) {
        fourcc(out, "00db");
        out.u32le(0x10); // a key frame
        // Offsets count from the "movi" code, so the first frame is at 4 and, with 14400-byte
        // frames, the second at 14412.
        out.u32le(4 + f * (8 + frameBytes));
        out.u32le(frameBytes);
    }
    return out.take();
}

std::vector<PackageMember> widgets_SampleControlsMembers()
{
    std::vector<PackageMember> members;
    // The cursor: a white arrow with a dark edge on a clear square.
    std::vector<uint8_t> cursor;
    const bool cursorMade = tgaOf(
        24, 24,
        [](uint32_t x, uint32_t y) -> uint32_t {
            // Keeps a triangle below the diagonal, cut off at 12 columns and 18 rows. In row 5, x
            // 0 and 5 are dark, 3 is white and 7 is clear.
            if (x > y || y >= 18 || x >= 12)
                return 0;
            return x == 0 || x == y || y == 17 ? 0xFF202020u : 0xFFFFFFFFu;
        },
        cursor);
    // The button: a grey face lighter at the top, with a light border.
    std::vector<uint8_t> face;
    const bool faceMade = tgaOf(
        160, 40,
        [](uint32_t x, uint32_t y) -> uint32_t {
            if (x < 2 || y < 2 || x >= 158 || y >= 38)
                return 0xFFE0E0E0u;
            // Inside the border y runs from 2 to 37, so the grey falls from 156 to 86 and can't go
            // below zero.
            const uint32_t grey = 160 - y * 2;
            return 0xFF000000u | grey << 16 | grey << 8 | grey;
        },
        face);
    if (!cursorMade || !faceMade)
        return {};
    std::vector<PackageMember> screen = widgets_SampleScreenMembers(kControlsSampleFolder, controlsSampleBuildScreen);
    if (screen.empty())
        return {};
    members = std::move(screen);
    members.push_back({"Data\\Menu\\Cursor.tga", std::move(cursor)});
    members.push_back({"Data\\Menu\\Button.tga", std::move(face)});
    // 20 frames at 10 a second last two seconds; 80 by 60 has the same shape as the 160 by 120
    // control that shows it.
    members.push_back({"Data\\Movies\\Spin.avi", widgets_SampleMovie(80, 60, 20, 10)});
    return members;
}
