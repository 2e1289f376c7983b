// The colour dialog: the effect shows the edit live, Cancel and every other
// way out put the old colour back, Ok stores a colour of the effect's own.
#include "editor/colour_dialog.h"
#include "widgets/data_numeric.h"
#include "widgets/effects_colour.h"
#include "widgets/slider.h"
#include "widgets/system.h"

#include "editor_fixture.h"

#include <cstring>

namespace {

class ColourDialog : public EditorTest {
protected:
    // An effect of its own heap colour, its "Set color" entry opened.
    EdColorDialog* open(const float* colour)
    {
        effect = FxObjectRef(new FxColor(&screen, colour));
        auto* hook = static_cast<FxColourHook*>(effect.Get());
        me_EdColorDialog(&screen, hook->GetColorRef(), effect);
        return frontAs<EdColorDialog>();
    }
    FxColourHook* hook() { return static_cast<FxColourHook*>(effect.Get()); }
    std::vector<std::string> values(EdColorDialog* dialog)
    {
        std::vector<std::string> out;
        LoGroup* group = dialog->GetGroup();
        for (uint32_t i = group->GetCount(); i-- > 0;)
            if (auto* slider = dynamic_cast<MeSlider*>(group->GetControl(i)->control.Get()))
                out.push_back((*slider->GetVariableRef())->GetText());
        return out;
    }
    FxObjectRef effect;
};

TEST_F(ColourDialog, TheEffectShowsTheEditAndCancelPutsItsColourBack)
{
    const float teal[4] = {0.1f, 0.5f, 0.6f, 1.0f};
    EdColorDialog* dialog = open(teal);
    ASSERT_TRUE(dialog);
    // The effect reads the dialog's colour while it is open.
    EXPECT_EQ(hook()->GetColor(), dialog->GetWorkingColor());
    dialog->GetWorkingColor()[0] = 0.9f;
    EXPECT_FLOAT_EQ(hook()->GetColor()[0], 0.9f);
    press(dialog, "Cancel");
    EXPECT_EQ(dialogCount(), 0u);
    ASSERT_TRUE(hook()->GetColor());
    EXPECT_EQ(0, std::memcmp(hook()->GetColor(), teal, sizeof(teal)));
}

TEST_F(ColourDialog, OkStoresThePaletteEntryItselfOrAColourOfItsOwn)
{
    const float teal[4] = {0.1f, 0.5f, 0.6f, 1.0f};
    EdColorDialog* dialog = open(teal);
    ASSERT_TRUE(dialog);
    auto* palette = child<EdPaletteList>(dialog);
    ASSERT_TRUE(palette);
    palette->SetSelection(2, false);
    palette->OnSelectionChanged(-1);
    EXPECT_EQ(0, std::memcmp(dialog->GetWorkingColor(), me_GetPaletteColor(2), 4 * sizeof(float)));
    press(dialog, "Ok");
    EXPECT_EQ(hook()->GetColor(), me_GetPaletteColor(2)); // shared, not a copy

    dialog = open(teal);
    dialog->GetWorkingColor()[1] = 0.25f;
    press(dialog, "Ok");
    ASSERT_TRUE(hook()->GetColor());
    EXPECT_FALSE(me_IsPaletteColor(hook()->GetColor()));
    EXPECT_FLOAT_EQ(hook()->GetColor()[1], 0.25f);
    // The sanitizer's leak check sees the colour held before freed.
}

TEST_F(ColourDialog, NoColourOpensWhiteAndEachByteReadsBackAsItself)
{
    EdColorDialog* dialog = open(nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(values(dialog), (std::vector<std::string>{"255", "255", "255", "255"}));
    DaFloatInByte value(&screen, &dialog->GetWorkingColor()[0]);
    for (int n = 0; n <= 255; ++n) {
        value.SetFromText(std::to_string(n).c_str());
        ASSERT_EQ(std::string(value.GetText()), std::to_string(n)) << n;
    }
    press(dialog, "Cancel");
    EXPECT_EQ(hook()->GetColor(), nullptr);
}

TEST_F(ColourDialog, TheEffectOutlivesTheDialogWhenItsChainDropsIt)
{
    const float teal[4] = {0.1f, 0.5f, 0.6f, 1.0f};
    EdColorDialog* dialog = open(teal);
    ASSERT_TRUE(dialog);
    effect.Clear(); // "Remove this" on the effect while the dialog shows
    ASSERT_EQ(dialogCount(), 1u);
    dialog->GetWorkingColor()[2] = 0.0f;
    press(dialog, "Cancel"); // the effect goes with the dialog, its own colour freed
    EXPECT_EQ(dialogCount(), 0u);
}

TEST_F(ColourDialog, SwatchesAreFramedByState)
{
    EdColorDialog* dialog = open(nullptr);
    auto* palette = child<EdPaletteList>(dialog);
    ASSERT_TRUE(palette);
    palette->SetSelection(1, false);
    palette->OnPointerMove(nullptr, MePoint{10, 25}); // over row 2
    screen.take();
    palette->Draw(nullptr, MePoint{100, 100}, MeClipRect{0, 0, 640, 480}, nullptr);
    std::vector<Drawn> frames, swatches;
    for (const Drawn& d : screen.take()) {
        if (d.kind == 'R' && d.rect[2] == 80.0f && d.rect[3] == 10.0f)
            frames.push_back(d);
        if (d.kind == 'R' && d.rect[2] == 76.0f && d.rect[3] == 6.0f)
            swatches.push_back(d);
    }
    ASSERT_EQ(frames.size(), 7u); // the rows that fit 70 units
    ASSERT_EQ(swatches.size(), 7u);
    const float greys[3] = {0.0f, 1.0f, 0.5f};
    for (int row = 0; row < 3; ++row)
        EXPECT_FLOAT_EQ(frames[row].colour[0], greys[row]) << row;
    EXPECT_FLOAT_EQ(swatches[3].rect[0] - frames[3].rect[0], 2.0f);
    EXPECT_FLOAT_EQ(swatches[3].rect[1] - frames[3].rect[1], 2.0f);
    EXPECT_EQ(0, std::memcmp(swatches[3].colour, me_GetPaletteColor(3), 4 * sizeof(float)));
    press(dialog, "Cancel");
}

} // namespace
