// The lined frame and the labelled slider: what they draw, their records
// and their edit menus.
#include "frontend/bar_vrax.h"
#include "frontend/slider_vrax.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"

#include "game_screen.h"

#include <string>

namespace {

using Rect = std::vector<float>;

// Fixture for the lined frame. Expected rectangles are x, y, width and height on the screen; the
// title's box is 70 x 12 and the lines are 2 thick, so with the frame's origin at (10, 10) each
// expected number can be worked out by hand.
class LinedFrame : public GameScreen {
protected:
    // A frame placed at (10, 10) with a right-aligned title in its label box.
    MeBarVrax* frame(float width, float height, uint8_t lines, uint32_t position)
    {
        auto* bar = new MeBarVrax(&screen, width, height);
        bar->SetLines(lines);
        bar->SetLabelPosition(position);
        bar->SetGraphical(GrObjectRef(new GrText(&screen, DaObjectRef(new DaString(&screen, "Title", nullptr)), 2, "small")));
        place(bar, 10, 10);
        return bar;
    }
    // Lists one level of a menu by following the next links; submenus are not entered. An entry
    // without text gives an empty string, so the positions in the list still match the menu.
    static std::vector<std::string> menuTexts(const MeMenuItem* chain)
    {
        std::vector<std::string> out;
        for (; chain; chain = chain->next)
            out.push_back(chain->GetText() ? chain->GetText() : "");
        return out;
    }
};

TEST_F(LinedFrame, TheDialogTitleFrameDrawsTopRightAndTheLabelBoxLowerRight)
{
    // The frame spans x 10 to 190 and y 10 to 115. The label box sits in its lower right corner,
    // at x 190 - 70 = 120 and y 115 - 12 = 103.
    frame(180, 105, BARVRAX_LINE_TOP | BARVRAX_LINE_RIGHT, BARVRAX_LOWER_RIGHT);
    const std::vector<Drawn> drawn = drawFrame();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].kind, 'T');
    EXPECT_EQ(drawn[0].text, "Title");
    EXPECT_EQ(drawn[0].font, "small");
    EXPECT_EQ(rectOf(drawn[0]), (Rect{120, 103, 70, 12}));
    EXPECT_EQ((drawn[0].flags >> 8) & 0xFF, 2u); // right-aligned in its box
    // The label's own line just above it, then the top and right lines.
    EXPECT_EQ(rectOf(drawn[1]), (Rect{120, 101, 70, 2}));
    EXPECT_EQ(rectOf(drawn[2]), (Rect{10, 10, 180, 2}));
    // The right line starts at the frame's top and is 105 - 12 - 2 = 91 high, so it ends at y 101,
    // where the label's own line begins.
    EXPECT_EQ(rectOf(drawn[3]), (Rect{188, 10, 2, 91}));
    for (const Drawn& d : drawn)
        EXPECT_EQ(std::vector<float>(d.colour, d.colour + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(LinedFrame, LabelCornersAndLines)
{
    // The rectangles are listed in drawing order, since the comparison below is by position as
    // well as by value.
    struct Case {
        uint32_t position;
        uint8_t lines;
        std::vector<Rect> rects; // the label first when there is one
    };
    const uint8_t all = BARVRAX_LINE_TOP | BARVRAX_LINE_BOTTOM | BARVRAX_LINE_LEFT | BARVRAX_LINE_RIGHT;
    // With 100 x 50 at (10, 10) the bottom line lies at y 58. The left line starts under the top
    // line (12 + 46 = 58), the right one at the very top (10 + 48 = 58). A left line leaves room
    // for the top and bottom lines even when they are not drawn: under an upper label it runs from
    // 24 to 58.
    const Case cases[] = {
        // No label: the lines run the full height.
        {BARVRAX_NONE, all, {{10, 10, 100, 2}, {10, 12, 2, 46}, {108, 10, 2, 48}, {10, 58, 100, 2}}},
        // Above the frame: the frame starts 12 lower; the label's line only
        // where the frame has no top line.
        {BARVRAX_UPPER_LEFT, BARVRAX_LINE_LEFT, {{10, 10, 70, 12}, {10, 22, 70, 2}, {10, 24, 2, 34}}},
        {BARVRAX_UPPER_RIGHT, BARVRAX_LINE_TOP, {{40, 10, 70, 12}, {10, 22, 100, 2}}},
        {BARVRAX_LOWER_LEFT, BARVRAX_LINE_BOTTOM, {{10, 48, 70, 12}, {10, 46, 100, 2}}},
        // A stored position beyond the four corners draws as None.
        {7, BARVRAX_LINE_TOP, {{10, 10, 100, 2}}},
    };
    for (const Case& c : cases) {
        MeBarVrax* bar = frame(100, 50, c.lines, c.position);
        std::vector<Rect> got;
        for (const Drawn& d : drawFrame())
            got.push_back(rectOf(d));
        EXPECT_EQ(got, c.rects) << "position " << c.position;
        // Takes the bar off the screen again, or the next case would draw this frame as well.
        root->GetGroup()->RemoveControl(bar, &screen);
    }
}

TEST_F(LinedFrame, PiecesThatComeOutNegativeAreLeftOut)
{
    // Lower than its label: the side lines would be negative.
    frame(100, 8, BARVRAX_LINE_TOP | BARVRAX_LINE_BOTTOM | BARVRAX_LINE_LEFT | BARVRAX_LINE_RIGHT,
          BARVRAX_LOWER_LEFT);
    // A label 12 high in a frame 8 high starts at y 10 + 8 - 12 = 6, above the frame's own top,
    // and leaves a frame height of -4. The left line would be -4 - 4 = -8 high and the right one
    // -4 - 2 = -6, so both are missing, while the top line at 10 and the bottom line at 6 - 2 = 4
    // keep their size and are drawn.
    std::vector<Rect> got;
    for (const Drawn& d : drawFrame())
        got.push_back(rectOf(d));
    EXPECT_EQ(got, (std::vector<Rect>{{10, 6, 70, 12}, {10, 10, 100, 2}, {10, 4, 100, 2}}));
}

TEST_F(LinedFrame, TheBarEffectGivesTheLinesTheirLook)
{
    // One line and no label, so the frame draws a single piece and its colour can come from
    // nowhere but the bar effect.
    MeBarVrax* bar = frame(100, 50, BARVRAX_LINE_TOP, BARVRAX_NONE);
    const float blue[4] = {0.2f, 0.4f, 1.0f, 0.5f};
    auto* colour = new FxColor(&screen, blue);
    *colour->GetPaintModeMask() = 0xF9;
    *(*bar->GetBarRef())->GetEffectRef() = FxObjectRef(colour);
    const std::vector<Drawn> drawn = drawFrame();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(std::vector<float>(drawn[0].colour, drawn[0].colour + 4), (std::vector<float>{0.2f, 0.4f, 1.0f, 0.5f}));

    // The effect chain is kept in the record, and read back into the
    // copy's own bar graphical.
    LoControlRef copy = roundTrip(bar);
    auto* read = static_cast<MeBarVrax*>(copy.Get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetLines(), BARVRAX_LINE_TOP);
    // The dynamic_cast proves that the loaded effect has its real class again; checking for a
    // non-null pointer alone would accept any effect.
    auto* effect = dynamic_cast<FxColor*>((*read->GetBarRef())->GetEffectRef()->Get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetColor()[2], 1.0f);
    ObjectRef::ReleaseControl(&copy);

    // The tail of the record: mask, position, the chain ended by 0.
    const std::vector<uint8_t> bytes = save(bar);
    BufferWriter chain;
    ASSERT_TRUE(FxObject::SaveChain(&chain, (*bar->GetBarRef())->GetEffectRef()));
    std::vector<uint8_t> tail = RecordBytes().u8(BARVRAX_LINE_TOP).u32(BARVRAX_NONE).bytes(chain.Take()).take();
    // Must hold before the next line, which steps back tail.size() bytes from the end and would
    // otherwise leave the vector.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);
}

TEST_F(LinedFrame, TheEditMenuTogglesLinesAndSetsTheCorner)
{
    MeBarVrax* bar = frame(100, 50, 0, BARVRAX_NONE);
    // Builds a new menu for each command, so every run starts from the bar's state as the previous
    // command left it. RunPath takes the entry's texts joined by backslashes and answers whether
    // the command ran.
    auto run = [&](const char* path) {
        auto* popup = new MePopupMenu(&screen);
        LoControlRef hold(popup);
        bar->BuildEditMenu(nullptr, popup, false);
        return popup->RunPath(path);
    };
    auto* popup = new MePopupMenu(&screen);
    LoControlRef hold(popup);
    bar->BuildEditMenu(nullptr, popup, false);
    const std::vector<std::string> top = menuTexts(popup->GetItems());
    // The base classes put their own entries first, so the last four are compared; the size check
    // keeps end() - 4 inside the vector.
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(top.end() - 4, top.end()),
              (std::vector<std::string>{"Graphical", "Line", "GraphicalPos", "Bar effect"}));
    EXPECT_EQ(menuTexts(MeMenuItem::FindPath(popup->GetItems(), "Line")->firstChild),
              (std::vector<std::string>{"Left", "Right", "Top", "Bottom"}));
    EXPECT_EQ(menuTexts(MeMenuItem::FindPath(popup->GetItems(), "GraphicalPos")->firstChild),
              (std::vector<std::string>{"None", "UpperLeft", "UpperRight", "LowerLeft", "LowerRight"}));
    EXPECT_TRUE(run("Line\\Top"));
    EXPECT_TRUE(run("Line\\Right"));
    // Line entries toggle one bit each and leave the others alone: Top and Right give both, and a
    // second Top leaves Right.
    EXPECT_EQ(bar->GetLines(), BARVRAX_LINE_TOP | BARVRAX_LINE_RIGHT);
    EXPECT_TRUE(run("Line\\Top"));
    EXPECT_EQ(bar->GetLines(), BARVRAX_LINE_RIGHT);
    EXPECT_TRUE(run("GraphicalPos\\LowerRight"));
    // The corner is a single choice, unlike the lines: each command replaces the position, and
    // None takes the label away.
    EXPECT_EQ(bar->GetLabelPosition(), BARVRAX_LOWER_RIGHT);
    EXPECT_TRUE(run("GraphicalPos\\None"));
    EXPECT_EQ(bar->GetLabelPosition(), BARVRAX_NONE);
}

// Fixture for the slider with labels. The screen's variable "Value" is bound to the member value
// by address, so a test can see directly whether the slider wrote to it.
class LabelledSlider : public GameScreen {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as the next line registers a variable with its screen.
        GameScreen::SetUp();
        screen.Objects().AddVariableFloat("Value", &value);
    }
    MeSliderVrax* slider(DaObjectRef variable)
    {
        // A slider 100 x 20 with a range of 0 to 10, placed at (50, 100) below; these numbers give
        // the label positions in the tests.
        auto* s = new MeSliderVrax(&screen, 100, 20, std::move(variable), 0, 10, 1, true);
        place(s, 50, 100);
        return s;
    }
    // The texts drawn: text and box.
    std::vector<std::pair<std::string, Rect>> texts()
    {
        // Draws a whole frame and keeps the text pieces, so the slider's own rectangles don't
        // matter here. Font and alignment are checked for each text on the way.
        std::vector<std::pair<std::string, Rect>> out;
        for (const Drawn& d : drawFrame())
            if (d.kind == 'T') {
                out.emplace_back(d.text, rectOf(d));
                EXPECT_EQ(d.font, "small");
                EXPECT_EQ((d.flags >> 8) & 0xFF, 1u); // centred on its point
            }
        return out;
    }
    using Label = std::pair<std::string, Rect>;
    float value = 5.0f;
};

TEST_F(LabelledSlider, LabelsTheValueOverTheCursorAndTheRangeBelow)
{
    MeSliderVrax* s = slider(screen.Objects().FindVariable("Value"));
    // Remembered before the first draw, to compare with the binding that is found after it.
    const DaObjectRef own = *(*s->GetLabelRef())->GetVariableRef();
    // The middle of the cursor: the slider's x of 50, the cursor's offset and half its length.
    const float over = 50 + s->GetCursorPosition() + s->GetCursorLength() * 0.5f;
    // The value's label stands 12 above the slider (100 - 12 = 88), the range labels at its lower
    // edge (100 + 20 = 120), at x 50, 50 + 100 / 2 = 100 and 150. Each box is 0 wide because the
    // text is centred on a point. The middle label is half the range, (0 + 10) / 2 = 5, and equals
    // the value by coincidence.
    EXPECT_EQ(texts(), (std::vector<Label>{{"5", {over, 88, 0, 10}},
                                           {"0", {50, 120, 0, 10}},
                                           {"5", {100, 120, 0, 10}},
                                           {"10", {150, 120, 0, 10}}}));
    // The label text is bound to its own value again, and the slider's
    // variable was only read.
    EXPECT_EQ((*(*s->GetLabelRef())->GetVariableRef()).Get(), own.Get());
    EXPECT_EQ(value, 5.0f);

    // Bound data replaces only its own label, with its own text.
    *s->GetLeftDataRef() = DaObjectRef(new DaString(&screen, "slow", nullptr));
    *s->GetTopDataRef() = DaObjectRef(new DaString(&screen, "now", nullptr));
    EXPECT_EQ(texts(), (std::vector<Label>{{"now", {over, 88, 0, 10}},
                                           {"slow", {50, 120, 0, 10}},
                                           {"5", {100, 120, 0, 10}},
                                           {"10", {150, 120, 0, 10}}}));
}

TEST_F(LabelledSlider, WithoutAVariableOnlyTheSliderIsDrawn)
{
    // An empty reference as the variable also drops the three range labels, though the range
    // itself is still known.
    slider(DaObjectRef());
    std::vector<Drawn> drawn = drawFrame();
    EXPECT_EQ(drawn.size(), 2u); // background and cursor
    for (const Drawn& d : drawn)
        EXPECT_EQ(d.kind, 'R');
}

TEST_F(LabelledSlider, RecordsKeepTheFourDataInTheirOrder)
{
    MeSliderVrax* s = slider(screen.Objects().FindVariable("Value"));
    *s->GetLeftDataRef() = DaObjectRef(new DaString(&screen, "slow", nullptr));
    *s->GetRightDataRef() = screen.Objects().FindVariable("Value");
    *s->GetTopDataRef() = DaObjectRef(new DaString(&screen, "top", nullptr));
    LoControlRef copy = roundTrip(s);
    auto* read = static_cast<MeSliderVrax*>(copy.Get());
    ASSERT_TRUE(read);
    EXPECT_STREQ((*read->GetLeftDataRef())->GetText(), "slow");
    // The middle slot was never set and must come back empty, without the right-hand data sliding
    // into its place.
    EXPECT_FALSE(*read->GetMiddleDataRef());
    // The same object and not a copy with equal text: a registered variable is found again on the
    // screen it is loaded into.
    EXPECT_EQ(read->GetRightDataRef()->Get(), screen.Objects().FindVariable("Value").Get());
    EXPECT_STREQ((*read->GetTopDataRef())->GetText(), "top");
    EXPECT_EQ(read->GetMaximum(), 10.0f);
    ObjectRef::ReleaseControl(&copy);

    // After the slider's record: left, middle (none), right, top.
    const std::vector<uint8_t> bytes = save(s);
    // An unset slot is written as a single 0 byte, so the reader can tell which of the four is
    // missing.
    const std::vector<uint8_t> tail = RecordBytes()
                                          .bytes(saveRecord(*s->GetLeftDataRef()))
                                          .u8(0)
                                          .bytes(saveRecord(*s->GetRightDataRef()))
                                          .bytes(saveRecord(*s->GetTopDataRef()))
                                          .take();
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);

    // The edit menu: the slider's entries, then the four bindings.
    auto* popup = new MePopupMenu(&screen);
    LoControlRef hold(popup);
    s->BuildEditMenu(nullptr, popup, false);
    std::vector<std::string> top;
    for (const MeMenuItem* item = popup->GetItems(); item; item = item->next)
        top.push_back(item->GetText() ? item->GetText() : "");
    ASSERT_GE(top.size(), 5u);
    // The menu lists the top data first, whereas the record keeps it last; the two orders are
    // independent.
    EXPECT_EQ(std::vector<std::string>(top.end() - 5, top.end()),
              (std::vector<std::string>{"Set standard", "Top data", "Left data", "Middle data", "Right data"}));
}

// Creates each widget through the class registry, by its name and not its constructor, and then
// checks that object and descriptor agree.
TEST_F(LinedFrame, TheGameWidgetsAreMadeByNameAndReachTheirBase)
{
    const struct {
        const char* name;
        const char* base;
    } classes[] = {{"MeBarVrax", "MeVisual"}, {"MeSliderVrax", "MeSlider"}, {"MeGraphicalList", "MeVisual"}};
    for (const auto& c : classes) {
        MeClass* descriptor = MeClass::Find(c.name, ME_KIND_WIDGET);
        ASSERT_NE(descriptor, nullptr) << c.name;
        EXPECT_STREQ(descriptor->GetBase()->GetName(), c.base);
        ObjectRef made;
        descriptor->Create(&made, &screen);
        ASSERT_NE(made.Get(), nullptr) << c.name;
        // A class that failed to answer for itself would report its base's descriptor here.
        EXPECT_EQ(made.Get()->GetClass(), descriptor) << c.name;
        // The object's own size and the size its descriptor gives must agree.
        EXPECT_EQ(made.Get()->GetSize(), descriptor->InstanceSize()) << c.name;
        LoControlRef control(made); // the framework's typed reference takes it as a control
        ASSERT_NE(control.Get(), nullptr) << c.name;
        // A fresh one saves, loads and saves the same bytes too.
        LoControlRef copy = roundTrip(control.Get());
        ObjectRef::ReleaseControl(&copy);
        ObjectRef::ReleaseControl(&control);
    }
    // The registry makes the lined frame 8 x 8.
    ObjectRef bar;
    // No size is passed here, so the registry's own default shows.
    MeBarVrax::s_descriptor->Create(&bar, &screen);
    EXPECT_EQ(static_cast<LoControl*>(bar.Get())->GetWidth(), 8.0f);
    EXPECT_EQ(static_cast<LoControl*>(bar.Get())->GetHeight(), 8.0f);
}

} // namespace
