// The text graphicals (a variable's text, a lap time, the description under
// the pointer, a frame's stack text) and the scrolling text with its markup.
#include "foundation/streams.h"
#include "support/temp_dir.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/scroller.h"
#include "widgets/text_graphical.h"

#include "draw_screen.h"
#include "record_bytes.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Shows one graphical and lets it go with its own references.
class Shows : public LoControl {
public:
    Shows(MeSystem* system, GrObjectRef graphical) : LoControl(system, 50, 20), graphical(std::move(graphical)) {}
    PROBE_CLASS()
    void ReleaseReferences() override { ObjectRef::ReleaseGraphic(&graphical); }
    // One link of a possible cycle: the graphical may refer back to the frame that holds this
    // control, so ReleaseReferences has to let it go.
    GrObjectRef graphical;
};

// Paints or saves a single graphical at a time. The drawing screen keeps what was drawn until
// take, which hands it over and empties the list; save and load carry records through memory.
class Texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        me_ClearDialogCalls();
    }

    std::vector<uint8_t> save(GrObject* graphical)
    {
        // A reference for the length of the save. The caller needs one of its own, or the
        // graphical is freed when this one goes.
        GrObjectRef reference(graphical);
        BufferWriter out;
        EXPECT_TRUE(GrObject::SaveByName(&out, &reference));
        return out.Take();
    }
    // The system matters: font names, files and named controls in the record are looked up in it.
    // A failed load is reported here, but the reference still comes back, so callers check it
    // before use.
    GrObjectRef load(const std::vector<uint8_t>& bytes, MeSystem* system)
    {
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        GrObjectRef read;
        EXPECT_TRUE(GrObject::LoadByName(&in, &read, system));
        return read;
    }

    DrawScreen screen;
};

TEST_F(Texts, TimesShowMinutesSecondsAndHundredths)
{
    struct Case {
        float value;
        const char* text;
    };
    // Values are hundredths of a second: 8345 is 83.45 seconds, hence 01:23:45. Negative values,
    // zero, NaN and 5e9, which is beyond 32 bits, give dashes, and so does 594000, exactly 99
    // minutes. For longer times the minutes stop at 99 while the rest is kept: 600000 is 100
    // minutes and shows 99:00:00; 4294967040, the largest float below 2^32, leaves 5040 after
    // whole minutes and shows 99:50:40.
    const Case cases[] = {
        {8345.0f, "01:23:45"}, {0.0f, "--:--:--"},     {594000.0f, "--:--:--"},     {600000.0f, "99:00:00"},
        {-1.0f, "--:--:--"},   {NAN, "--:--:--"},      {5e9f, "--:--:--"},          {4294967040.0f, "99:50:40"},
        {1.0f, "00:00:01"},    {593999.0f, "98:59:99"}, {-6000.0f, "--:--:--"},
    };
    for (const Case& c : cases) {
        char text[GRTIME_TEXT_SIZE];
        GrTime::FormatTime(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    uint32_t time = 8345;
    GrObjectRef clock(new GrTime(&screen, DaObjectRef(new DaUL(&screen, &time, "T"))));
    ASSERT_TRUE(paintGraphical(&screen, clock.Get()));
    std::vector<Drawn> drawn = screen.take();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "01:23:45");
    EXPECT_EQ(drawn[0].font, "system");
    ObjectRef::ReleaseGraphic(&clock);
}

TEST_F(Texts, TextDrawsItsVariableWithItsAlignAndScale)
{
    DaObjectRef words(new DaString(&screen, "Hello", nullptr));
    auto* text = new GrText(&screen, words, uint8_t(2), "system");
    GrObjectRef hold(text);
    for (uint8_t scale : {0, 1}) {
        text->SetScale(scale);
        ASSERT_TRUE(paintGraphical(&screen, text));
        const std::vector<Drawn> drawn = screen.take();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, "Hello");
        // The scale sits in the low bits and the align above them from bit 8: align 2 gives 512,
        // and 513 with the scale on.
        EXPECT_EQ(drawn[0].flags, uint32_t(scale) | 2u << 8);
    }
    // No variable: only the rest of the list is drawn.
    auto* bare = new GrText(&screen);
    GrObjectRef bareHold(bare);
    *bare->GetChildRef() = GrObjectRef(new ProbeRect(&screen));
    ASSERT_TRUE(paintGraphical(&screen, bare));
    const std::vector<Drawn> drawn = screen.take();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].kind, 'R');
    ObjectRef::ReleaseGraphic(&hold);
}

TEST_F(Texts, TheRecordNamesTheFontAndAnUnknownOneLoadsAsSystem)
{
    const char* digital = screen.Objects().AddFont("digital");
    DaObjectRef words(new DaString(&screen, "Hi", nullptr));
    auto* text = new GrText(&screen, words, uint8_t(1), "digital");
    GrObjectRef hold(text);
    text->SetScale(1);
    EXPECT_EQ(text->GetFont(), digital);
    const std::vector<uint8_t> bytes = save(text);
    // The font is written by name and the variable is nested whole after it, class name first. The
    // 2 that appears twice is the length of "Hi".
    const std::vector<uint8_t> expected = RecordBytes()
                                              .named("GrText")
                                              .u8(0)
                                              .u8(0)
                                              .u8(1)
                                              .u8(1)
                                              .named("digital")
                                              .named("DaString")
                                              .u8(0)
                                              .u16(2)
                                              .u16(2)
                                              .text("Hi")
                                              .take();
    EXPECT_EQ(bytes, expected);

    GrObjectRef same = load(bytes, &screen);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetFont(), digital);
    EXPECT_STREQ(same->GetSourceText(), "Hi");
    // A second system, to which digital was not added. The load succeeds all the same and falls
    // back to system; the name is what gets looked up, so nothing depends on the order of the
    // fonts.
    DrawScreen other;
    GrObjectRef plain = load(bytes, &other);
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain->GetFont(), "system");
    ObjectRef::ReleaseGraphic(&same);
    ObjectRef::ReleaseGraphic(&plain);
    ObjectRef::ReleaseGraphic(&hold);
}

TEST_F(Texts, InfoShowsTheDescriptionUnderThePointer)
{
    auto* root = new MeFrame(&screen, 640, 480, LoGroupRef(new LoGroup(&screen)));
    auto* probe = new Probe(&screen, 50, 50);
    probe->SetDescription(&screen, "Start the race");
    root->GetGroup()->AppendControl(probe, 100, 100);
    screen.SetFirstControl(root);
    GrObjectRef info(new GrInfo(&screen));
    screen.Input().MovePointer(5, 5);
    ASSERT_TRUE(paintGraphical(&screen, info.Get()));
    EXPECT_TRUE(screen.take().empty());
    screen.Input().MovePointer(120, 120);
    ASSERT_TRUE(paintGraphical(&screen, info.Get()));
    const std::vector<Drawn> drawn = screen.take();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Start the race");
}

TEST_F(Texts, FrameStackShowsTheFramesStackTextAndOnlyAFramesOne)
{
    TempDir folder;
    DrawScreen writer(folder.path());
    auto* probe = new Probe(&writer);
    probe->SetName(&writer, "Button");
    LoControlRef probeHold(probe);
    auto* frame = new MeFrame(&writer, 640, 480, LoGroupRef());
    frame->SetName(&writer, "Pages");
    LoControlRef frameHold(frame);
    // Saved to the shared folder, where the reader below finds them by name as Button and Pages.
    ASSERT_TRUE(probe->SaveToFile());
    ASSERT_TRUE(frame->SaveToFile());

    auto record = [](const char* name) {
        return RecordBytes().named("GrFrameStack").u8(0).u8(0).u8(0).u8(0).named("system").named(name).take();
    };
    DrawScreen reader(folder.path());
    GrObjectRef onButton = load(record("Button"), &reader);
    ASSERT_TRUE(onButton);
    // Button loads as a control but is no frame, so the reference stays null and the record as a
    // whole still loads.
    EXPECT_EQ(static_cast<GrFrameStack*>(onButton.Get())->GetFrame(), nullptr);
    ASSERT_TRUE(paintGraphical(&reader, onButton.Get()));
    EXPECT_TRUE(reader.take().empty());

    GrObjectRef onFrame = load(record("Pages"), &reader);
    auto* stack = static_cast<GrFrameStack*>(onFrame.Get());
    ASSERT_NE(stack->GetFrame(), nullptr);
    // The frame goes into the record by name alone, so saving gives back the same bytes.
    EXPECT_EQ(save(stack), record("Pages"));
    stack->GetFrame()->EnableStackText(true);
    stack->GetFrame()->SetGroup(LoGroupRef(new LoGroup(&reader, "G1", "Options")), 0, 0, false);
    ASSERT_TRUE(paintGraphical(&reader, stack));
    const std::vector<Drawn> drawn = reader.take();
    ASSERT_EQ(drawn.size(), 1u);
    // The text is the group's second string, not the first one, G1.
    EXPECT_EQ(drawn[0].text, "Options");
    ObjectRef::ReleaseGraphic(&onButton);
    ObjectRef::ReleaseGraphic(&onFrame);
}

TEST_F(Texts, AFrameStackInsideItsOwnFrameLetsTheFrameGo)
{
    // The frame holds a control that shows the frame's stack text: releasing
    // the control breaks the cycle at the stack, which lets the frame go
    // (the leak check sees what stays).
    auto* frame = new MeFrame(&screen, 640, 480, LoGroupRef(new LoGroup(&screen)));
    MeFrameRef frameRef(frame);
    auto* stack = new GrFrameStack(&screen);
    GrObjectRef stackRef(stack);
    stack->SetFrame(frameRef);
    // Closes the ring: frame, group, this control, stack, frame. It gets a copy of stackRef, so
    // the test can still look at the stack afterwards.
    LoControlRef shows(new Shows(&screen, stackRef));
    frame->GetGroup()->AppendControl(shows.Get(), 0, 0);
    ObjectRef::ReleaseControl(&shows);
    EXPECT_EQ(stack->GetFrame(), nullptr);
    EXPECT_EQ(frame->GetGroup(), nullptr);
    EXPECT_EQ(frame->GetCount(), 1u);
}

// ---------------------------------------------------------------- scrolling text

class Scroller : public Texts {
protected:
    std::vector<uint8_t> convert(const std::string& source)
    {
        // The size is passed along, so zero bytes inside the source reach the converter instead of
        // ending it.
        return GrScroller::ConvertBytes(reinterpret_cast<const uint8_t*>(source.data()), source.size(), &screen);
    }

    // A scroller over the file, read as a load reads it.
    GrScroller* make(MeSystem* system, const std::string& text)
    {
        folder.write("Credits.txt", text);
        auto* scroller = new GrScroller(system);
        held = GrObjectRef(scroller);
        *scroller->GetTextFileRef() = DaObjectRef(new DaString(system, "Credits.txt", nullptr));
        // Naming the file is not enough for the test; this call reads and converts it, turning
        // font names into indexes of this system's list.
        scroller->ReloadText(system);
        return scroller;
    }

    // The system and into are one screen under two types: the first draws, the second hands over
    // what was drawn. The rectangle starts at (20, 50) and is 200 wide; tests vary the height.
    std::vector<Drawn> paint(MeSystem* system, DrawScreen* into, GrScroller* scroller, float height = 100.0f)
    {
        const float rect[4] = {20.0f, 50.0f, 200.0f, height};
        EXPECT_TRUE(paintGraphical(system, scroller, {}, rect));
        return into->take();
    }

    void TearDown() override { ObjectRef::ReleaseGraphic(&held); }

    TempDir folder;
    // Has to come after folder, whose path its initializer uses.
    DrawScreen files{folder.path()};
    GrObjectRef held;
};

TEST_F(Scroller, MarkupBecomesLinesColoursAndFonts)
{
    // Fonts count from system as 0, so digital becomes 1 and ab 2. These indexes appear in the
    // expected bytes.
    screen.Objects().AddFont("digital");
    screen.Objects().AddFont("ab");
    using Bytes = std::vector<uint8_t>;
    struct Case {
        std::string source;
        Bytes converted;
    };
    // A break becomes 10 and a line end in the file vanishes. A byte 1 opens a code: 1, 0 and four
    // colour bytes, or 1, 3 and the font's index in four bytes, lowest first. Digits that are not
    // hexadecimal count as 0, so ZZ gives 0. Bytes 0 and 1 in the source are dropped, so text is
    // not mistaken for a code. The five characters of the tag for ab become six bytes, so the
    // result can be longer than the source.
    const Case cases[] = {
        {"A<br>B", {'A', 10, 'B'}},
        {"A\r\nB", {'A', 'B'}},
        {"<cFF000080>x", {1, 0, 255, 0, 0, 128, 'x'}},
        {"<cZZ0a0B80>", {1, 0, 0, 10, 11, 128}},
        {"<fnosuch>x", {'x'}},
        {"<fsystem>", {1, 3, 0, 0, 0, 0}},
        {"<fdigital>x", {1, 3, 1, 0, 0, 0, 'x'}},
        {"<fab>", {1, 3, 2, 0, 0, 0}}, // a short name grows
        {"<a>b", {'a', '>', 'b'}},
        {"<stop", {'s', 't', 'o', 'p'}},
        {"<bx>", {'x', '>'}},
        {"<x", {'<', 'x'}},
        // Tags running past the end stay text.
        {"x<c12", {'x', '<', 'c', '1', '2'}},
        {"<b", {'<', 'b'}},
        {"<br", {'<', 'b', 'r'}},
        {"<fsystem", {'<', 'f', 's', 'y', 's', 't', 'e', 'm'}},
        {"<", {'<'}},
        {std::string("a\0b\1c", 5), {'a', 'b', 'c'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.source), c.converted) << c.source;
}

TEST_F(Scroller, LinesAre14ApartIn12HighRunsAlignedRight)
{
    GrScroller* scroller = make(&files, "A<br><cFF000080>B<fnosuch>C\r\nD");
    const std::vector<Drawn> drawn = paint(&files, &files, scroller);
    // The unknown font's tag has gone: B, C and D are one run.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "A");
    EXPECT_FLOAT_EQ(drawn[0].rect[1], 50.0f);
    EXPECT_FLOAT_EQ(drawn[0].rect[0], 20.0f);
    EXPECT_FLOAT_EQ(drawn[0].rect[2], 200.0f);
    EXPECT_FLOAT_EQ(drawn[0].rect[3], 12.0f);
    EXPECT_EQ(drawn[0].flags, 2u << 8);
    EXPECT_EQ(drawn[1].text, "BCD");
    EXPECT_FLOAT_EQ(drawn[1].rect[1], 64.0f);
    EXPECT_FLOAT_EQ(drawn[1].colour[0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(drawn[1].colour[1], 0.0f);
    // Colour bytes are divided by 256, not 255: 80 in hexadecimal is 128, giving 0.5, and a full
    // 255 stays just under 1.
    EXPECT_FLOAT_EQ(drawn[1].colour[3], 0.5f);
}

TEST_F(Scroller, OnlyLinesReachingIntoTheRectangleAreDrawn)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "L" + std::to_string(i) + "<br>";
    GrScroller* scroller = make(&files, text);
    // Lines start at 0, 14 and 28 within the height of 30; the next, at 42, is below it.
    EXPECT_EQ(paint(&files, &files, scroller, 30.0f).size(), 3u);
    // Two lines have left the rectangle in this draw; the next one starts
    // after them.
    scroller->Step(0, 1.0f);
    EXPECT_EQ(paint(&files, &files, scroller, 30.0f)[0].text, "L0");
    const std::vector<Drawn> drawn = paint(&files, &files, scroller, 30.0f);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "L2");
    // One second scrolled 30 units; the two lines that left took 2 x 14 = 28 with them, which
    // leaves 2. The third line therefore starts 2 above the edge.
    EXPECT_FLOAT_EQ(drawn[0].rect[1], 50.0f - 2.0f);
    EXPECT_FLOAT_EQ(scroller->GetScrollOffset(), 2.0f);
}

TEST_F(Scroller, AfterTheLastLineTheTextStartsAgainWithTheColourLastInForce)
{
    GrScroller* scroller = make(&files, "A<br><c00FF00FF>B<br>C");
    std::vector<Drawn> drawn = paint(&files, &files, scroller);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FLOAT_EQ(drawn[0].colour[1], 1.0f); // white at first
    EXPECT_FLOAT_EQ(drawn[0].colour[0], 1.0f);
    // The first step moves the text by 30: A and B leave and 2 remains. The second brings that to
    // 32, which is enough for C, the last line, to leave too.
    for (int i = 0; i < 2; ++i) {
        scroller->Step(0, 1.0f);
        paint(&files, &files, scroller);
    }
    // All of it has scrolled out: the first line again, at the top edge,
    // green as the text was when it left.
    drawn = paint(&files, &files, scroller);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, "A");
    EXPECT_FLOAT_EQ(drawn[0].rect[1], 50.0f);
    EXPECT_FLOAT_EQ(drawn[0].colour[0], 0.0f);
    // The tag came with B, yet A is now drawn with it: starting again does not go back to white. A
    // byte of 255 gives 255/256, unlike the plain 1 at the start.
    EXPECT_FLOAT_EQ(drawn[0].colour[1], 255.0f / 256.0f);
}

TEST_F(Scroller, AMissingFileKeepsTheTextThereIs)
{
    GrScroller* scroller = make(&files, "Old");
    *scroller->GetTextFileRef() = DaObjectRef(new DaString(&files, "Gone.txt", nullptr));
    files.calls.clear();
    scroller->ReloadText(&files);
    EXPECT_EQ(files.calls, (std::vector<std::string>{"OpenRead Gone.txt"}));
    const std::vector<Drawn> drawn = paint(&files, &files, scroller);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Old");
    // A name that is no plain file name is not opened.
    *scroller->GetTextFileRef() = DaObjectRef(new DaString(&files, "..\\Main.dta", nullptr));
    files.calls.clear();
    scroller->ReloadText(&files);
    // Not even OpenRead is reached for a name with a folder step in it.
    EXPECT_TRUE(files.calls.empty());
}

TEST_F(Scroller, AFontBeyondTheDrawingSystemsListIsDrawnInSystem)
{
    files.Objects().AddFont("one");
    files.Objects().AddFont("two");
    GrScroller* scroller = make(&files, "<ftwo>X");
    // The text was converted with files, where two has index 2. The fixture's screen has no font
    // at that index, so it draws in system; the index itself stays, as the second paint shows.
    const std::vector<Drawn> drawn = paint(&screen, &screen, scroller);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].font, "system");
    EXPECT_EQ(paint(&files, &files, scroller)[0].font, "two");
}

TEST_F(Scroller, TheRecordReadsTheFileBeforeTheSpeed)
{
    folder.write("Credits.txt", std::string("Hi"));
    // The string variable with the file name comes first, its length 11 written twice, then the
    // speed as the four bytes of a float.
    const std::vector<uint8_t> bytes = RecordBytes()
                                           .named("GrScroller")
                                           .u8(0)
                                           .u8(0)
                                           .named("DaString")
                                           .u8(0)
                                           .u16(11)
                                           .u16(11)
                                           .text("Credits.txt")
                                           .u32(0x41F00000) // 30.0
                                           .take();
    files.calls.clear();
    GrObjectRef read = load(bytes, &files);
    ASSERT_TRUE(read);
    auto* scroller = static_cast<GrScroller*>(read.Get());
    EXPECT_EQ(files.calls, (std::vector<std::string>{"OpenRead Credits.txt"}));
    EXPECT_TRUE(scroller->HasText());
    EXPECT_FLOAT_EQ(scroller->GetScrollSpeed(), 30.0f);
    // The loaded text is not part of the record, which has only the file's name and the speed.
    EXPECT_EQ(save(scroller), bytes);
    // A record cut before the speed fails.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    MemReader in(cut.data(), uint32_t(cut.size()));
    GrObjectRef none;
    EXPECT_FALSE(GrObject::LoadByName(&in, &none, &files));
    ObjectRef::ReleaseGraphic(&read);
    ObjectRef::ReleaseGraphic(&none);
}

} // namespace
