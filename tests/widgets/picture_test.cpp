// Pictures, movies and rectangles: what they draw and upload, their records,
// the movie's frame buffer and its frames by screen time, and the system's
// cursor.
#include "foundation/streams.h"
#include "widgets/button.h"
#include "widgets/controls_sample.h"
#include "widgets/data_string.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"

#include "record_bytes.h"
#include "screen_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Records the pictures drawn and uploaded.
class PictureScreen : public TestScreen {
public:
    // Writes the draw as one line of text, so that tests compare name, rectangle and flags at
    // once. Only the low byte of the flags is kept, which is where a picture's scale shows up.
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override
    {
        // A longer name would be cut off here, not written past the end.
        char line[160];
        std::snprintf(line, sizeof(line), "DrawPicture %s %g %g %g %g %u", picture, double(rect->left),
                      double(rect->top), double(rect->width), double(rect->height), rect->flags & 0xFF);
        calls.push_back(line);
        return true;
    }
    // Logs the name and size, but not the pitch, and keeps the first pixel as the mark by which
    // tests tell movie frames apart.
    bool DeviceUploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels, uint32_t) override
    {
        calls.push_back("Upload " + std::string(name) + " " + std::to_string(width) + " " + std::to_string(height));
        // Pixels are 16 bits wide. The copy makes no assumption about how the caller's data is
        // aligned.
        std::memcpy(&firstPixel, pixels, 2);
        return true;
    }
    // The base class logs other draws into the same list. This keeps only lines that start with
    // one of the two prefixes, in the order they came.
    std::vector<std::string> pictures() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("DrawPicture", 0) == 0 || c.rfind("Upload", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Holds the pixel of the latest upload, so a paint that uploads nothing leaves the earlier
    // value.
    uint16_t firstPixel = 0;
};

// Draws whatever it is given.
class AcceptingPainter : public GrPainter {
public:
    // The state is what a graphical reads from its painter, so a test can pretend that a control
    // is appearing.
    explicit AcceptingPainter(GrPaintState state = GrPaintState()) { m_state = state; }
    bool DrawRect(MeSystem*, GrPaintRecord*, GrPainter*) override { return true; }
    bool DrawText(MeSystem*, const char*, const char*, uint32_t, GrPaintRecord*, GrPainter*) override { return true; }
    // The draw ends here and never reaches the screen. With this painter, a movie shows its work
    // only through its uploads.
    bool DrawPicture(MeSystem*, const char*, GrPaintRecord*, GrPainter*) override { return true; }
};

class Pictures : public ::testing::Test {
protected:
    void SetUp() override { registerProbes(); }

    // Makes a new string object on each call. The returned reference is its only owner until the
    // graphical takes it.
    DaObjectRef text(const char* value) { return DaObjectRef(new DaString(&screen, value, nullptr)); }
    // Writes a sample movie and gives its path. A second call in one test would overwrite the
    // first, as the file name is fixed.
    std::string writeMovie(uint32_t width, uint32_t height, uint32_t frames, uint32_t rate)
    {
        const std::string path = (dir / "movie.avi").string();
        const std::vector<uint8_t> bytes = widgets_SampleMovie(width, height, frames, rate);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }

    TempDir dir;
    PictureScreen screen;
};

TEST_F(Pictures, TheCursorIsDrawnAtThePointerWhileShown)
{
    screen.Input().MovePointer(100, 50);
    screen.Draw();
    // The pointer's position is the picture's top left corner, and its size is 24 by 24.
    EXPECT_EQ(screen.pictures(), std::vector<std::string>{"DrawPicture Cursor.tga 100 50 24 24 0"});
    screen.calls.clear();
    screen.Input().HidePointer();
    screen.Draw();
    EXPECT_TRUE(screen.pictures().empty());
    screen.Input().MovePointer(101, 50);
    // After quitting no cursor is drawn, even though the pointer has just moved.
    screen.Quit(1.0f);
    screen.Draw();
    EXPECT_TRUE(screen.pictures().empty());
}

TEST_F(Pictures, APictureWithoutTextPaintsOnlyItsChild)
{
    // A string object without a value: the picture has a variable, but no text in it.
    auto* picture = new GrPicture(&screen, DaObjectRef(new DaString(&screen)));
    *picture->GetChildRef() = GrObjectRef(new GrRectangle(&screen));
    MeFrame* root = makeRootFrame(&screen);
    // The visual passes its own place and size on, so the picture below is expected at 10 10 with
    // 50 50.
    root->GetGroup()->AppendControl(new MeVisual(&screen, 50, 50, GrObjectRef(picture)), 10, 10);
    // Otherwise the cursor would appear among the pictures and upset the exact comparison.
    screen.Input().HidePointer();
    screen.Draw();
    EXPECT_TRUE(screen.pictures().empty());
    // The one rectangle is the child's: a missing text leaves out the picture but not what lies
    // under it.
    EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "DrawRect"), 1);
    // With a text it draws the picture over the child, scaled as set.
    picture->SetVariable(text("Button.tga"));
    picture->SetScale(1);
    screen.calls.clear();
    screen.Draw();
    // The last number is the scale that was just set, carried in the flags.
    EXPECT_EQ(screen.pictures(), std::vector<std::string>{"DrawPicture Button.tga 10 10 50 50 1"});
    // The child comes first, so the picture covers it.
    EXPECT_EQ(screen.calls.front(), "DrawRect");
}

TEST_F(Pictures, ThePictureRecordAndItsPreload)
{
    auto* made = new GrPicture(&screen, text("Button.tga"));
    made->SetScale(1);
    GrObjectRef picture(made);
    BufferWriter out;
    ASSERT_TRUE(GrObject::SaveByName(&out, &picture));
    const std::vector<uint8_t> bytes = out.Take();
    // The two 0 bytes are for no child and no effect. The variable follows as a complete record of
    // its own, with the 10 characters of its text, and the scale is the last byte.
    EXPECT_EQ(bytes, RecordBytes()
                         .named("GrPicture")
                         .u8(0)
                         .u8(0)
                         .named("DaString")
                         .u8(0)
                         .u16(10)
                         .u16(10)
                         .text("Button.tga")
                         .u8(1)
                         .take());
    GrObjectRef read;
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(GrObject::LoadByName(&in, &read, &screen));
    // Loading draws the picture once with an empty rectangle, so that it is fetched before it is
    // first needed. Saving drew nothing, so this is the only call.
    EXPECT_EQ(screen.pictures(), std::vector<std::string>{"DrawPicture Button.tga 0 0 0 0 1"});
    EXPECT_STREQ(read->GetSourceText(), "Button.tga");
    // One byte less cuts off the scale, and the load must then fail instead of falling back to a
    // default.
    MemReader shortIn(bytes.data(), uint32_t(bytes.size() - 1));
    EXPECT_FALSE(GrObject::LoadByName(&shortIn, &read, &screen));
}

TEST_F(Pictures, TheScaleEntryFlipsTheScaleAndSaysWhatItWillDo)
{
    GrObjectRef picture(new GrPicture(&screen, text("Button.tga")));
    auto* p = static_cast<GrPicture*>(picture.Get());
    // The scale starts at 0, so the first pass is offered "on" and sets 1. The second is offered
    // "off" and sets 0 again.
    for (const char* expected : {"Turn Scale on", "Turn Scale off"}) {
        // The caption is chosen while the menu is built, so each pass needs a new menu to see the
        // changed scale.
        MeMenuItem* menu = me_MenuSubmenu("Picture");
        picture->BuildEditMenu(&screen, menu);
        EXPECT_NE(MeMenuItem::FindPath(menu->firstChild, "Effect"), nullptr);
        EXPECT_NE(MeMenuItem::FindPath(menu->firstChild, "Variable\\Edit\\Value"), nullptr);
        MeMenuItem* entry = MeMenuItem::FindPath(menu->firstChild, expected);
        // The entry is used next, so the test has to stop here if it is missing.
        ASSERT_NE(entry, nullptr) << expected;
        EXPECT_TRUE(entry->Run());
        // Frees the entries along with the menu, so no pointer found in it may be used after this.
        MeMenuItem::DestroyChain(menu);
    }
    EXPECT_EQ(p->GetScale(), 0);
}

TEST_F(Pictures, AMovieGetsAPowerOfTwoBufferFilledBeforeItsFirstFrame)
{
    const std::string path = writeMovie(320, 240, 2, 10);
    GrObjectRef movie(new GrBink(&screen, text("Test.avi")));
    auto* bink = static_cast<GrBink*>(movie.Get());
    ASSERT_TRUE(bink->Open(&screen, path.c_str()));
    // Each side is rounded up to a power of two by itself: 320 becomes 512 and 240 becomes 256.
    EXPECT_EQ(bink->GetBufferWidth(), 512u);
    EXPECT_EQ(bink->GetBufferHeight(), 256u);
    // Two bytes a pixel: 512 * 2.
    EXPECT_EQ(bink->GetPitch(), 1024u);
    const uint8_t* buffer = bink->GetFrameBuffer();
    // Covers pitch times height, 262144 bytes, so the parts beyond the 320 by 240 picture are
    // filled as well.
    EXPECT_TRUE(std::all_of(buffer, buffer + 1024 * 256, [](uint8_t b) { return b == 0x7F; }));
    // The upload goes by the variable's text, not by the path of the file that was opened.
    EXPECT_EQ(screen.pictures(), std::vector<std::string>{"Upload Test.avi 512 256"});
    // "Interlace swap" flips the mode and clears the buffer again.
    EXPECT_EQ(bink->GetInterlace(), 1);
    MeMenuItem* menu = me_MenuSubmenu("Bink");
    movie->BuildEditMenu(&screen, menu);
    MeMenuItem* swap = MeMenuItem::FindPath(menu->firstChild, "Interlace swap");
    ASSERT_NE(swap, nullptr);
    swap->Run();
    MeMenuItem::DestroyChain(menu);
    EXPECT_EQ(bink->GetInterlace(), 0);

    // A failed open also gives up the movie that was open before. The buffer pointer taken above
    // is no longer valid after it.
    EXPECT_FALSE(bink->Open(&screen, (dir / "missing.avi").string().c_str()));
    EXPECT_FALSE(bink->IsOpen());
    EXPECT_EQ(bink->GetFrameBuffer(), nullptr);
}

TEST_F(Pictures, MovieFramesComeByScreenTimeAndLoop)
{
    // Four frames at ten a second, so each one lasts 0.1 seconds.
    const std::string path = writeMovie(8, 6, 4, 10);
    GrObjectRef movie(new GrBink(&screen, text("Test.avi")));
    auto* bink = static_cast<GrBink*>(movie.Get());
    ASSERT_TRUE(bink->Open(&screen, path.c_str()));
    AcceptingPainter painter;
    GrPaintRecord record;
    std::vector<uint16_t> shown;
    // Steps first and paints second, as the frame to show depends on the time gathered by the
    // steps. Returns the pixel of the latest upload.
    auto paint = [&](float dt) {
        movie->Step(0, dt);
        EXPECT_TRUE(movie->Paint(&screen, &record, &painter));
        shown.push_back(uint16_t(bink->GetFramesShown()));
        return screen.firstPixel;
    };
    const uint16_t red = paint(0.0f);
    EXPECT_EQ(red, 0xF800);
    // No time has passed, so the same frame stays.
    EXPECT_EQ(paint(0.0f), red);
    EXPECT_EQ(paint(0.05f), red) << "half a frame's time";
    // The two halves add up to 0.1 seconds: time left over from one paint must be kept for the
    // next.
    const uint16_t second = paint(0.05f);
    EXPECT_NE(second, red);
    paint(0.1f);
    paint(0.1f);
    EXPECT_EQ(paint(0.1f), red) << "back to the first frame after the last";
    // The count falls back to 1 when the movie starts over and does not run on to 5.
    EXPECT_EQ(shown, (std::vector<uint16_t>{1, 1, 1, 2, 3, 4, 1}));
    // A control appearing (showing, fade 0) starts its movie again.
    paint(0.1f);
    AcceptingPainter appearing(GrPaintState{0.0f, 1.0f, 1, 1});
    // There is no step before this paint, so the restart comes from the painter's state alone. The
    // movie had moved on to its second frame, or the restart could not be seen.
    EXPECT_TRUE(movie->Paint(&screen, &record, &appearing));
    EXPECT_EQ(bink->GetFramesShown(), 1);
    EXPECT_EQ(screen.firstPixel, red);
}

TEST_F(Pictures, AMovieThatCannotBeHadDrawsNothingAndTheRecordKeepsTheMode)
{
    GrObjectRef movie(new GrBink(&screen, text("Nowhere.avi")));
    AcceptingPainter painter;
    GrPaintRecord record;
    // A missing movie counts as painted, so it does not stop the rest of the screen from being
    // drawn.
    EXPECT_TRUE(movie->Paint(&screen, &record, &painter));
    EXPECT_TRUE(screen.pictures().empty());
    BufferWriter out;
    ASSERT_TRUE(GrObject::SaveByName(&out, &movie));
    const std::vector<uint8_t> bytes = out.Take();
    // Asking an empty vector for its last byte is undefined, so the test stops here first.
    ASSERT_FALSE(bytes.empty());
    // The mode is the last byte of the record, and 1 is what a new movie starts with.
    EXPECT_EQ(bytes.back(), 1) << "interlace";
    GrObjectRef read;
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    // Only a broken record fails to load. A missing file does not, and the movie keeps its text.
    EXPECT_TRUE(GrObject::LoadByName(&in, &read, &screen)) << "a movie that does not open still loads";
    EXPECT_STREQ(read->GetSourceText(), "Nowhere.avi");
}

} // namespace
