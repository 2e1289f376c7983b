// The pickers (new effect, new graphical, function, font) and the paint
// modes of an effect.
#include "editor/picker_dialogs.h"
#include "widgets/action.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include "editor_fixture.h"

namespace {

// Checks the dialogs that choose an effect, a graphical, a function or a font, and the one that
// flips an effect's paint modes. A picker is opened on a reference or object that the test owns;
// the test picks a row, presses Ok and looks at what was written there. Ok without a row differs
// between them: the class and font pickers stay open, while the function picker clears its target.
// Paint modes need no Ok, as a picked row changes the mask at once.
class PickerDialogs : public EditorTest {};

TEST_F(PickerDialogs, NewEffectAppendsOneEffectAtTheEndOfTheChain)
{
    GrObjectRef owner(new GrRectangle(&screen));
    // The chain pointer leads into the owner, so the owner's reference has to outlive its use; the
    // dialog is given the owner as well.
    FxObjectRef* chain = owner->GetEffectRef();
    FxObject::AppendToChain(&screen, chain, new FxFadeAlpha(&screen));
    FxObject* first = chain->Get();
    me_EdNewEffectDialog(&screen, chain, owner);
    auto* dialog = frontAs<EdNewEffectDialog>();
    ASSERT_TRUE(dialog);
    press(dialog, "Ok"); // no class: stays open, nothing made
    EXPECT_EQ(front(), dialog);
    EXPECT_FALSE(first->GetNextRef()->Get());
    ASSERT_TRUE(pick(dialog, "Color"));
    press(dialog, "Ok");
    EXPECT_EQ(dialogCount(), 0u);
    // The head is unchanged, so the new effect was added behind it.
    EXPECT_EQ(chain->Get(), first);
    ASSERT_TRUE(first->GetNextRef()->Get());
    EXPECT_EQ(first->GetNextRef()->Get()->GetClass(), FxColor::s_descriptor);
    // The chain ends after the new effect: the earlier Ok without a class added none.
    EXPECT_FALSE(first->GetNextRef()->Get()->GetNextRef()->Get());
}

TEST_F(PickerDialogs, NewGraphicalGoesInFrontOfTheSlotsGraphical)
{
    GrObjectRef slot(new GrText(&screen, "system"));
    // The raw pointer is kept to show later that the very same text object survived, not a copy.
    GrObject* text = slot.Get();
    me_EdNewGraphicalDialog(&screen, &slot);
    auto* dialog = frontAs<EdNewGraphicalDialog>();
    ASSERT_TRUE(dialog);
    press(dialog, "Ok");
    EXPECT_EQ(slot.Get(), text);
    ASSERT_TRUE(pick(dialog, "Rectangle"));
    press(dialog, "Ok");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->GetClass(), GrRectangle::s_descriptor);
    // The new rectangle takes the slot and the former graphical becomes its child, so nothing is
    // lost.
    EXPECT_EQ(slot->GetChildRef()->Get(), text);
}

TEST_F(PickerDialogs, FunctionOpensOnTheActionsFunctionAndOkKeepsIt)
{
    ObjectRef start = screen.Objects().AddFunction(ObjectRef(new MeFunction("Start")));
    ObjectRef quit = screen.Objects().AddFunction(ObjectRef(new MeFunction("Quit")));
    AcObjectRef action(new AcCallFunction(&screen, quit));
    // This points at the reference inside the action, so the action must stay alive while the
    // dialog edits it.
    ObjectRef* target = static_cast<AcCallFunction*>(action.Get())->GetFunctionRef();
    me_EdFunctionDialog(&screen, target, action);
    auto* dialog = frontAs<EdFunctionDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(rows(dialog->GetList()), (std::vector<std::string>{"Start", "Quit"}));
    EXPECT_EQ(dialog->GetList()->GetSelection(), 1);
    press(dialog, "Ok");
    EXPECT_EQ(target->Get(), quit.Get());

    *target = ObjectRef(new MeFunction("Unregistered"));
    me_EdFunctionDialog(&screen, target, action);
    dialog = frontAs<EdFunctionDialog>();
    EXPECT_EQ(dialog->GetList()->GetSelection(), -1);
    press(dialog, "Ok"); // no row: the action's function goes
    EXPECT_FALSE(*target);
}

TEST_F(PickerDialogs, FontsOpensOnTheCurrentFontAndOkWithoutARowStaysOpen)
{
    for (int i = 0; i < 20; ++i)
        screen.Objects().AddFont(("font" + std::to_string(i)).c_str());
    GrObjectRef text(new GrText(&screen, "font17"));
    me_EdFontsDialog(&screen, text);
    auto* dialog = frontAs<EdFontsDialog>();
    ASSERT_TRUE(dialog);
    EdFontList* list = dialog->GetList();
    // Twenty fonts follow the first row, so "font17" is at 17 + 1 = 18.
    EXPECT_EQ(list->GetSelection(), 18); // "system" is the first
    EXPECT_LE(list->GetFirstVisible(), 18);
    // The first visible row plus the number of whole rows that fit is one past the last one shown.
    // Together with the line above, it proves that row 18 was scrolled into view.
    EXPECT_GT(list->GetFirstVisible() + int32_t(list->GetHeight() / list->GetItemHeight()), 18);
    ASSERT_TRUE(pick(dialog, "font3"));
    press(dialog, "Ok");
    EXPECT_STREQ(text->GetFont(), "font3");

    GrObjectRef unknown(new GrText(&screen, "system"));
    unknown->SetFont("nowhere");
    me_EdFontsDialog(&screen, unknown);
    dialog = frontAs<EdFontsDialog>();
    EXPECT_EQ(dialog->GetList()->GetSelection(), -1);
    press(dialog, "Ok");
    EXPECT_EQ(front(), dialog); // no font to set
    press(dialog, "Cancel");
}

class PaintModes : public EditorTest {
protected:
    EdPaintModeList* open(uint32_t mask)
    {
        // The fixture holds the effect, so its mask can still be read after the dialog has closed.
        effect = FxObjectRef(new FxColor(&screen));
        *effect->GetPaintModeMask() = mask;
        me_EdPaintModesDialog(&screen, ObjectRef(effect));
        EdDialog* dialog = front();
        return dialog ? child<EdPaintModeList>(dialog) : nullptr;
    }
    uint32_t mask() { return *effect->GetPaintModeMask(); }
    // A click on the row, the list's selection left as it is.
    void clickRow(int32_t row)
    {
        LoEntry* entry = nullptr;
        child<EdPaintModeList>(front(), &entry);
        LoEntry* placed = front()->GetPlacement();
        // Rows are 10 units high and the point is in the middle of one: row 3 is clicked 35 units
        // down. Scrolling is not taken into account, so this holds only while the list shows its
        // first row at the top.
        click(MePoint{placed->x + entry->x + 5.0f, placed->y + entry->y + 10.0f * float(row) + 5.0f});
    }
    FxObjectRef effect;
};

TEST_F(PaintModes, PickingARowFlipsItsBitOnceUntilAnotherRowIsPicked)
{
    EdPaintModeList* list = open(0);
    ASSERT_TRUE(list);
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Normal", "NormalIn", "NormalOut", "Focus", "FocusIn", "FocusOut",
                                                    "Pressed", "PressedLocked"}));
    EXPECT_EQ(list->GetSelection(), -1);
    clickRow(3); // "Focus"
    // Row 3 stands for bit 3, which is 8.
    EXPECT_EQ(mask(), 8u);
    clickRow(3); // already selected: no flip
    EXPECT_EQ(mask(), 8u);
    clickRow(0); // "Normal"
    clickRow(3);
    // Normal adds 1 to 8, giving 9. Focus was no longer selected, so this click flips its bit off
    // again and leaves 1.
    EXPECT_EQ(mask(), 1u);
    press(front(), "Cancel"); // the flips stay
    EXPECT_EQ(mask(), 1u);
}

TEST_F(PaintModes, HighBitsStayAndMarkedRowsAreFilledLightGrey)
{
    EdPaintModeList* list = open(65535);
    ASSERT_TRUE(list);
    screen.take();
    // The list is drawn alone at the origin, so the rest of the dialog adds no rectangles to the
    // count.
    list->Draw(nullptr, MePoint{0, 0}, MeClipRect{0, 0, 640, 480}, nullptr);
    int marked = 0;
    // Only light grey rectangles with the height of a row count as marks.
    for (const Drawn& d : screen.take())
        marked += d.kind == 'R' && d.colour[0] == 0.8f && d.rect[3] == 10.0f ? 1 : 0;
    EXPECT_EQ(marked, 8);
    ASSERT_TRUE(pick(front(), "Normal"));
    // Bit 0 is cleared from 65535 and nothing else changes, so the bits above the eight listed
    // rows are kept.
    EXPECT_EQ(mask(), 65534u);
    press(front(), "Ok");
}

} // namespace
