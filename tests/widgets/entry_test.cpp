// The edit box and the slider driven through the screen's input: typing,
// the pad keys, the caret in view, dragging and paging, and their records.
#include "foundation/streams.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/frame.h"
#include "widgets/slider.h"

#include "draw_screen.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Every character 8 wide, lines 12 high.
class MeasureScreen : public DrawScreen {
public:
    // The width, font and size passed in are ignored, so every position in these tests can be
    // worked out by hand: "abc" is 24 wide. The text counts as one line however long it is, and
    // the width is also the return value.
    float DeviceMeasureText(const char* text, const char*, float, float, uint32_t, float* width, float* height,
                            uint32_t* lines) override
    {
        *width = 8.0f * float(std::strlen(text));
        *height = 12.0f;
        *lines = 1;
        return *width;
    }
};

// Each test gets a fresh screen, root frame and empty buffer. Input goes through screen.Input(),
// as from a player, except where a test needs a handler's own return value and calls the control
// directly.
class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        root = new MeFrame(&screen, 640.0f, 480.0f, LoGroupRef(new LoGroup(&screen)));
        screen.SetFirstControl(root);
    }

    // The box covers x from 40 to 40 + width and y from 60 to 80, so the tests' click at (50, 70)
    // lands in it at every width used here. A limit of -1 means the box sets none.
    MeEditBox* addBox(float width, int32_t limit, DaObjectRef variable)
    {
        auto* box = new MeEditBox(&screen, width, 20.0f, std::move(variable), "system", limit);
        root->GetGroup()->AppendControl(box, 40.0f, 60.0f);
        return box;
    }
    // The pointer has to move first, because a press goes to what lies under it.
    void click(float x, float y)
    {
        screen.Input().MovePointer(x, y);
        screen.Input().PointerPress(1);
        screen.Input().PointerRelease();
    }
    void type(const char* text)
    {
        // The cast through uint8_t keeps a character above 127 from being sign-extended to 0xFFxx
        // where char is signed.
        for (const char* c = text; *c; ++c)
            screen.Input().CharPress(uint16_t(uint8_t(*c)));
    }
    // Each code is released before the next is pressed, so a repeated code such as {5, 5} counts
    // as two separate presses.
    void keys(std::initializer_list<uint16_t> codes)
    {
        for (uint16_t code : codes) {
            screen.Input().PressKey(code);
            screen.Input().ReleaseKey(code);
        }
    }

    MeasureScreen screen;
    MeFrame* root = nullptr;
    // Room for the 15 characters that the tests give DaString as its capacity, plus the
    // terminating zero.
    char buffer[16] = {};
};

TEST_F(Entry, TypingStopsOneShortOfTheLimit)
{
    DaObjectRef text(new DaString(&screen, buffer, 15, "SampleText"));
    MeEditBox* box = addBox(160.0f, 8, text);
    click(50, 70);
    EXPECT_TRUE(box->IsEditing());
    type("ABCDEFGHI");
    EXPECT_STREQ(buffer, "ABCDEFG");
    keys({7}); // at the limit nothing is appended either
    EXPECT_STREQ(buffer, "ABCDEFG");

    // Without the box's limit the variable's own capacity decides: 7 characters are there, 10 more
    // are typed, and 8 of them fit into 15.
    box->SetMaxCharacters(-1);
    type("0123456789");
    EXPECT_STREQ(buffer, "ABCDEFG01234567"); // the variable's capacity cuts
    type("xyz");                             // the caret stays within the text
    EXPECT_EQ(box->GetCaret(), 15);
    EXPECT_EQ(std::strlen(buffer), 15u);
}

TEST_F(Entry, PadKeysCycleTheCharacterUnderTheCaret)
{
    DaObjectRef text(new DaString(&screen, "ab", nullptr));
    MeEditBox* box = addBox(160.0f, -1, text);
    click(50, 70);
    // With the caret behind the last character, code 7 appends a space and leaves the caret on it.
    // The next 7 therefore changes that same character, to '!', instead of appending another.
    keys({7});
    EXPECT_STREQ(text->GetText(), "ab ");
    EXPECT_EQ(box->GetCaret(), 2);
    keys({7});
    EXPECT_STREQ(text->GetText(), "ab!");
    // From '!' the first 5 goes down to the space and the second wraps round to 'z'.
    keys({5, 5});
    EXPECT_STREQ(text->GetText(), "abz"); // below the space comes 'z'
    keys({7});
    EXPECT_STREQ(text->GetText(), "ab "); // above 'z' comes the space
    // Code 9 puts the caret behind the last character, where 5 appends a 'z' just as 7 appended a
    // space.
    keys({9, 5});
    EXPECT_STREQ(text->GetText(), "ab z");
    // Backspace at the start and delete at the end change nothing.
    keys({8, 14});
    EXPECT_STREQ(text->GetText(), "ab z");
    keys({9, 13});
    EXPECT_STREQ(text->GetText(), "ab z");
    // Code 4 steps back onto the 'z' and 13 deletes it, leaving "ab "; 8 goes to the start, where
    // 13 deletes the 'a'.
    keys({4, 13, 8, 13});
    EXPECT_STREQ(text->GetText(), "b ");
}

TEST_F(Entry, TheSampleScriptEndsWithCode2)
{
    DaObjectRef text(new DaString(&screen, buffer, 15, "SampleText"));
    MeEditBox* box = addBox(160.0f, 8, text);
    click(50, 70);
    type("ABCDEFGHI");
    // The limit has left "ABCDEFG". Code 14 removes the G, the two 7s append a space and turn it
    // into '!', with the caret still on it. The second 14 therefore removes the F in front of the
    // caret, not the '!'. Code 2 ends the editing, so the Z typed afterwards is not taken.
    keys({14, 7, 7, 14, 2});
    EXPECT_FALSE(box->IsEditing());
    type("Z");
    EXPECT_STREQ(buffer, "ABCDE!");
}

TEST_F(Entry, TheCaretStaysInView)
{
    DaObjectRef text(new DaString(&screen, "", nullptr));
    // 40 units for text: five characters.
    MeEditBox* box = addBox(42.0f, -1, text);
    click(50, 70);
    type("0123456789");
    // The caret is behind the tenth character, so the view has scrolled to characters 5 to 9, the
    // last five that fit.
    EXPECT_EQ(box->GetCaret(), 10);
    EXPECT_EQ(box->GetFirstShown(), 5);
    // Five steps back put the caret on character 5, still the first one shown, so nothing scrolls.
    // Only the sixth step, to 4, pulls the view along.
    keys({4, 4, 4, 4, 4});
    EXPECT_EQ(box->GetFirstShown(), 5);
    keys({4});
    EXPECT_EQ(box->GetFirstShown(), 4);
    keys({8});
    EXPECT_EQ(box->GetFirstShown(), 0);

    // Throws away what was recorded so far, so that only the next draw is looked at.
    screen.take();
    screen.Draw();
    std::vector<std::string> texts;
    for (const Drawn& d : screen.take())
        if (d.kind == 'T')
            texts.push_back(d.text);
    // Only the part in view is handed to the device, not the whole text to be clipped there.
    EXPECT_EQ(texts, std::vector<std::string>{"01234"});
}

TEST_F(Entry, WithoutAVariableNothingChanges)
{
    MeEditBox* box = addBox(160.0f, -1, DaObjectRef());
    click(50, 70);
    // Called directly for the return value: with nothing to edit, the box reports both the
    // character and the key as not handled.
    EXPECT_FALSE(box->OnCharPress('a', nullptr, {}, 0));
    EXPECT_FALSE(box->OnPressOther(7, nullptr, {}, 0));
    EXPECT_EQ(box->GetCaret(), 0);
}

TEST_F(Entry, TheGamesChangeOfTheTextMovesTheCaretBack)
{
    DaObjectRef text(new DaString(&screen, buffer, 15, "SampleText"));
    MeEditBox* box = addBox(160.0f, -1, text);
    click(50, 70);
    type("ABCDEFG");
    // The buffer is changed without the box being told, while its caret still stands at 7. The
    // next character must go in at the end of "xy", not five places beyond it.
    std::strcpy(buffer, "xy");
    type("Q");
    EXPECT_STREQ(buffer, "xyQ");
    std::strcpy(buffer, "");
    // On the emptied text, backspace and delete find nothing to remove, and 7 then appends its
    // space at the start.
    keys({14, 13, 7});
    EXPECT_STREQ(buffer, " ");
    EXPECT_LE(box->GetCaret(), 1);
}

TEST_F(Entry, APressOutsideEndsEditingAndTheCaretBlinks)
{
    DaObjectRef text(new DaString(&screen, "abc", nullptr));
    MeEditBox* box = addBox(160.0f, -1, text);
    *screen.GetMarkerGraphicRef() = GrObjectRef(new ProbeRect(&screen));
    click(50, 70);
    ASSERT_TRUE(box->IsEditing());
    // The caret is picked out by its width of 2 among the rectangles of a single fresh draw; the
    // take() before drawing drops older records.
    auto caretRects = [&] {
        screen.take();
        screen.Draw();
        std::vector<Drawn> rects;
        for (const Drawn& d : screen.take())
            if (d.kind == 'R' && d.rect[2] == 2.0f)
                rects.push_back(d);
        return rects;
    };
    // Times add up from the click: the caret is hidden at 0.3, shown at 0.5 and hidden again at
    // 0.9.
    screen.Update(0.3f);
    EXPECT_TRUE(caretRects().empty());
    screen.Update(0.2f);
    std::vector<Drawn> rects = caretRects();
    ASSERT_EQ(rects.size(), 1u);
    // The box's left edge, the inset of its text, and three characters of 8: the caret stands
    // behind "abc".
    EXPECT_FLOAT_EQ(rects[0].rect[0], 40.0f + 2.0f + 24.0f);
    EXPECT_FLOAT_EQ(rects[0].rect[3], 12.0f);
    screen.Update(0.4f); // a whole period: the blink starts again
    EXPECT_TRUE(caretRects().empty());

    // Well outside the box, which ends at x 200 and y 80.
    screen.Input().MovePointer(400, 400);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_FALSE(box->IsEditing());
    type("z");
    EXPECT_STREQ(text->GetText(), "abc");
}

TEST_F(Entry, TheBoxRecordKeepsLimitVariableEffectsBackgroundAndFont)
{
    screen.Objects().AddFont("digital");
    DaObjectRef text(new DaString(&screen, buffer, 15, "SampleText"));
    // The variable has to be registered with the screen, or the loaded box could not be bound to
    // this same object again.
    screen.Objects().AddVariable(text);
    MeEditBox* box = addBox(160.0f, 8, text);
    box->SetName(&screen, "Name");
    box->SetFontByName("digital");
    *(*box->GetTextGraphicalRef())->GetEffectRef() = FxObjectRef(new ProbeEffect(&screen));
    *box->GetBackgroundRef() = GrObjectRef(new ProbeRect(&screen));
    BufferWriter out;
    ASSERT_TRUE(box->Save(&out));
    const std::vector<uint8_t> bytes = out.Take();

    LoControlRef copy(new MeEditBox(&screen));
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(copy->Load(&in));
    auto* read = static_cast<MeEditBox*>(copy.Get());
    EXPECT_EQ(read->GetMaxCharacters(), 8);
    EXPECT_EQ(read->GetTextVariableRef()->Get(), text.Get()); // bound to the live variable
    EXPECT_STREQ((*read->GetTextGraphicalRef())->GetFont(), "digital");
    EXPECT_NE((*read->GetBackgroundRef()).Get(), nullptr);
    // Saving the loaded box must give the same bytes, which also covers fields that are not
    // checked one by one above.
    BufferWriter again;
    ASSERT_TRUE(read->Save(&again));
    EXPECT_EQ(again.Bytes(), bytes);
    // The font name is the record's last field: a u32 length and the bytes.
    ASSERT_GT(bytes.size(), 11u);
    // Four bytes of length, lowest first, and the seven letters of "digital" make the 11. The size
    // check before this keeps the iterator inside the vector.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 11, bytes.end()),
              (std::vector<uint8_t>{7, 0, 0, 0, 'd', 'i', 'g', 'i', 't', 'a', 'l'}));
    ObjectRef::ReleaseControl(&copy);
}

// ---------------------------------------------------------------- slider

class Slider : public Entry {
protected:
    // The bar covers x from 40 to 150 and y from 100 to 120, so the tests press at y 110 and write
    // x as 40 plus the distance along the bar.
    MeSlider* addSlider(float minimum, float maximum, float visible)
    {
        auto* slider = new MeSlider(&screen, 110.0f, 20.0f, volume, minimum, maximum, visible, true);
        root->GetGroup()->AppendControl(slider, 40.0f, 100.0f);
        return slider;
    }

    float value = 5.0f;
    // Declared after the value whose address it takes, and built after the base class's screen, so
    // both exist before it and outlive it.
    DaObjectRef volume{new DaFloat(&screen, &value, "SampleVolume")};
};

TEST_F(Slider, TheCursorShowsTheValueAndDragsHoldTheEnds)
{
    MeSlider* slider = addSlider(0, 10, 1);
    // A cursor of 10 on a bar of 110 leaves 100 to travel for a range of 10: ten units of position
    // for each unit of value, so 5 sits at 50.
    EXPECT_FLOAT_EQ(slider->GetCursorLength(), 10.0f);
    EXPECT_FLOAT_EQ(slider->GetCursorPosition(), 50.0f);
    // The cursor covers 50 to 60, so this grabs it 5 from its left end. That offset is kept for
    // the whole drag, and pressing alone does not move the value.
    screen.Input().MovePointer(40 + 55, 110);
    screen.Input().PointerPress(1); // on the cursor: grabbed where pressed
    EXPECT_FLOAT_EQ(value, 5.0f);
    screen.Input().MovePointer(40 + 500, 110);
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_FLOAT_EQ(slider->GetCursorPosition(), 100.0f);
    // 58 less the grab offset of 5 is position 53, a value of 5.3. Having run past the end before
    // has not shifted the grab.
    screen.Input().MovePointer(40 + 58, 110);
    EXPECT_FLOAT_EQ(value, 5.3f);
    screen.Input().MovePointer(-300, 110);
    EXPECT_FLOAT_EQ(value, 0.0f);
    screen.Input().PointerRelease();
    // Not held: a change elsewhere moves the cursor at the next draw.
    value = 7.0f;
    screen.Draw();
    EXPECT_FLOAT_EQ(slider->GetCursorPosition(), 70.0f);
}

// The slider the keys are on is marked by a line along its bar's lower
// edge; one the keys have left is not.
TEST_F(Slider, TheSliderTheKeysAreOnIsMarked)
{
    addSlider(0, 10, 1);
    // The mark is a rectangle one unit high across the whole bar, at 100 + 20 - 1 = 119. Matches
    // are counted, so a mark drawn twice would fail too.
    auto marks = [this] {
        screen.take();
        screen.Draw();
        int found = 0;
        for (const Drawn& d : screen.take())
            found += d.kind == 'R' && d.rect[0] == 40.0f && d.rect[1] == 119.0f && d.rect[2] == 110.0f &&
                     d.rect[3] == 1.0f;
        return found;
    };
    screen.Input().MovePointer(600, 400);
    EXPECT_EQ(marks(), 0);
    keys({7}); // the first control the keys take
    EXPECT_EQ(marks(), 1);
    screen.Input().MovePointer(600, 400);
    EXPECT_EQ(marks(), 0);
}

TEST_F(Slider, APressBesideTheCursorPagesByWholeLengths)
{
    struct Case {
        float press;
        float cursor;
        float value;
    };
    // The cursor starts at 50 and moves by its length of 10 until it covers the press: for 95 it
    // goes 60, 70, 80, 90 and stops, as 90 to 100 holds the press. The value is a tenth of the
    // position.
    const Case cases[] = {{95, 90, 9}, {5, 0, 0}, {108, 100, 10}, {41, 40, 4}, {69, 60, 6}};
    MeSlider* slider = addSlider(0, 10, 1);
    for (const Case& c : cases) {
        // Each case starts from the middle again. The draw is needed because the cursor follows a
        // variable changed elsewhere only when drawn, and only while it is not held, hence the
        // release at the end.
        value = 5.0f;
        screen.Draw();
        screen.Input().MovePointer(40 + c.press, 110);
        screen.Input().PointerPress(1);
        EXPECT_FLOAT_EQ(slider->GetCursorPosition(), c.cursor) << c.press;
        EXPECT_FLOAT_EQ(value, c.value) << c.press;
        screen.Input().PointerRelease();
    }
}

// While the pointer drags, the arrows change nothing; let go, Left and
// Right step the value (Up and Down are left to the navigation).
TEST_F(Slider, ArrowsAreConsumedWhileHeldAndStepTheValueOtherwise)
{
    MeSlider* slider = addSlider(0, 10, 1);
    screen.Input().MovePointer(40 + 55, 110);
    screen.Input().PointerPress(1);
    // All four arrows are reported as handled during a drag, so none is left over to move the
    // hover to another control; other codes, such as 2, still pass.
    for (uint16_t code : {4, 5, 6, 7})
        EXPECT_TRUE(slider->OnPressOther(code, nullptr, {}, 0));
    EXPECT_FALSE(slider->OnPressOther(2, nullptr, {}, 0));
    // The same through the screen's input: neither the value nor the hovered control changes.
    screen.Input().PressKey(ME_KEY_RIGHT);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_EQ(screen.Input().GetHovered()->control.Get(), slider);
    screen.Input().PointerRelease();
    EXPECT_TRUE(slider->OnPressOther(6, nullptr, {}, 0));
    EXPECT_FLOAT_EQ(value, 6.0f);
    EXPECT_FALSE(slider->OnPressOther(7, nullptr, {}, 0));
}

// Covers an empty and a reversed range, then a visible part that is zero, as large as the range
// allows, larger, negative and not a number.
TEST_F(Slider, DegenerateRangesGiveTheMinimumAndPageNothing)
{
    struct Case {
        float minimum, maximum, visible;
    };
    const Case cases[] = {{3, 3, 1}, {5, 2, 1}, {0, 10, 0}, {0, 10, 11}, {0, 10, 50}, {0, 10, -2}, {0, 10, NAN}};
    MeSlider* slider = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " " << c.maximum << " " << c.visible);
        // The old slider has to go first, as the next one is placed at the same spot and must get
        // the press.
        if (slider)
            root->GetGroup()->RemoveControl(slider, &screen);
        slider = addSlider(c.minimum, c.maximum, c.visible);
        // A press near the right end and a drag back to 20 run both the paging and the dragging
        // arithmetic on each case.
        screen.Input().MovePointer(40 + 100, 110);
        screen.Input().PointerPress(1);
        screen.Input().MovePointer(40 + 20, 110);
        screen.Input().PointerRelease();
        EXPECT_FALSE(std::isnan(value));
        EXPECT_TRUE(std::isfinite(slider->GetCursorPosition()));
        EXPECT_GE(slider->GetCursorLength(), 0.0f);
        EXPECT_LE(slider->GetCursorLength(), 110.0f);
        // Where there is no range, or the visible part leaves the cursor no room, the value is
        // exactly the minimum: 5 for the range from 5 to 2. The zero, negative and NaN cases need
        // only stay finite and within the bar.
        if (!(c.maximum > c.minimum) || c.visible >= 11) {
            EXPECT_FLOAT_EQ(value, c.minimum);
            EXPECT_FLOAT_EQ(slider->GetCursorPosition(), 0.0f);
        }
    }
}

TEST_F(Slider, LoadKeepsStoredGraphicalsAndFillsInTheStandardOnes)
{
    screen.Objects().AddVariable(volume);
    MeSlider* slider = addSlider(0, 10, 1);
    slider->SetName(&screen, "Volume");
    // One graphical is replaced and the other removed before saving, so the loaded slider shows
    // both cases: the stored cursor comes back as a ProbeRect, and the absent background is filled
    // in with one that has an effect.
    GrObjectRef mine(new ProbeRect(&screen));
    *slider->GetCursorRef() = mine;
    *slider->GetBackgroundRef() = GrObjectRef();
    BufferWriter out;
    ASSERT_TRUE(slider->Save(&out));
    LoControlRef copy(new MeSlider(&screen));
    MemReader in(out.Bytes().data(), uint32_t(out.Bytes().size()));
    ASSERT_TRUE(copy->Load(&in));
    auto* read = static_cast<MeSlider*>(copy.Get());
    EXPECT_NE(dynamic_cast<ProbeRect*>(read->GetCursorRef()->Get()), nullptr);
    // This has to stop the test on failure, since the next check goes through the pointer.
    ASSERT_NE(read->GetBackgroundRef()->Get(), nullptr);
    EXPECT_NE(read->GetBackgroundRef()->Get()->GetEffectRef()->Get(), nullptr);
    EXPECT_FLOAT_EQ(read->GetMaximum(), 10.0f);
    EXPECT_EQ(read->GetVariableRef()->Get(), volume.Get());
    ObjectRef::ReleaseControl(&copy);
}

} // namespace
