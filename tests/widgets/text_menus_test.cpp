// The editor's entries of the text graphicals, the scrolling text, the
// colour and cull effects, the edit box and the slider: their order, and
// what running them changes or opens.
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/editor_dialogs.h"
#include "widgets/effects_cull.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/scroller.h"
#include "widgets/slider.h"
#include "widgets/text_graphical.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>

namespace {

// Follows next only, so the texts are those of one level and children are left out; an entry
// without text gives an empty string.
std::vector<std::string> itemTexts(const MeMenuItem* chain)
{
    std::vector<std::string> out;
    for (; chain; chain = chain->next)
        out.push_back(chain->GetText() ? chain->GetText() : "");
    return out;
}

// Builds menus over real objects and runs their entries by path. The fixture owns one chain at a
// time in menu; what an entry opens shows up as the last recorded dialog.
class TextMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProbes();
        me_ClearDialogCalls();
    }
    // Tests that build only popup menus leave menu null here.
    void TearDown() override { MeMenuItem::DestroyChain(menu); }

    // The list menu of a single graphical, and that graphical's submenu.
    MeMenuItem* graphicalMenu(GrObjectRef* list)
    {
        // The chain from an earlier call goes first, so submenu pointers taken from it are dead
        // once this runs and have to be fetched again.
        MeMenuItem::DestroyChain(menu);
        menu = GrObject::BuildListMenu(&screen, list, "Graphical");
        // The graphical's own entry is the second child, after the list's leading one. Null comes
        // back when the menu or that child is missing.
        return menu && menu->firstChild ? menu->firstChild->next : nullptr;
    }
    // Answers false for a missing submenu, a path that is not found and an entry that fails, so
    // one check covers the entry's presence and its success. A backslash separates the levels of a
    // path.
    bool run(MeMenuItem* sub, const char* path)
    {
        MeMenuItem* entry = sub ? MeMenuItem::FindPath(sub->firstChild, path) : nullptr;
        return entry && entry->Run();
    }
    // Name and title with a space between, so a dialog without a title leaves the space at the
    // end, as in "EdFontsDialog ".
    std::string lastDialog() const
    {
        const auto& calls = me_DialogCalls();
        return calls.empty() ? "" : calls.back().dialog + " " + calls.back().title;
    }

    TestScreen screen;
    MeMenuItem* menu = nullptr;
};

TEST_F(TextMenus, TextGraphicalsOfferFontScaleAlignAndTheirBinding)
{
    GrObjectRef list(new GrTime(&screen));
    MeMenuItem* time = graphicalMenu(&list);
    ASSERT_NE(time, nullptr);
    EXPECT_STREQ(time->GetText(), "Time");
    EXPECT_EQ(itemTexts(time->firstChild),
              (std::vector<std::string>{"Remove this", "Effect", "Font", "Turn Scale on", "Align", "Variable"}));
    EXPECT_EQ(itemTexts(MeMenuItem::FindPath(time->firstChild, "Align")->firstChild),
              (std::vector<std::string>{"Left", "Center", "Right"}));
    auto* text = static_cast<GrTime*>(list.Get());
    EXPECT_TRUE(run(time, "Turn Scale on"));
    EXPECT_TRUE(run(time, "Align\\Right"));
    EXPECT_EQ(text->GetScale(), 1);
    // Right is the third entry and is stored as 2, counting from 0.
    EXPECT_EQ(text->GetAlign(), 2);
    EXPECT_TRUE(run(time, "Font"));
    EXPECT_EQ(lastDialog(), "EdFontsDialog ");
    // The label is chosen from the state when the menu is built, so the change to off is looked
    // for in a new menu.
    time = graphicalMenu(&list);
    EXPECT_NE(MeMenuItem::FindPath(time->firstChild, "Turn Scale off"), nullptr);

    GrObjectRef stack(new GrFrameStack(&screen));
    MeMenuItem* frame = graphicalMenu(&stack);
    EXPECT_EQ(itemTexts(frame->firstChild),
              (std::vector<std::string>{"Remove this", "Effect", "Font", "Turn Scale on", "Align", "Frame"}));
    EXPECT_TRUE(run(frame, "Frame"));
    EXPECT_EQ(lastDialog(), "EdFrameListDialog ");
    ObjectRef::ReleaseGraphic(&list);
}

TEST_F(TextMenus, TheScrollerEditsItsSpeedAndReloadsItsFile)
{
    GrObjectRef list(new GrScroller(&screen));
    MeMenuItem* scroller = graphicalMenu(&list);
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(itemTexts(scroller->firstChild),
              (std::vector<std::string>{"Remove this", "Effect", "Text File", "ScrollSpeed", "Reload textfile"}));
    EXPECT_TRUE(run(scroller, "ScrollSpeed"));
    EXPECT_EQ(lastDialog(), "EdTextDialog ScrollSpeed");
    *static_cast<GrScroller*>(list.Get())->GetTextFileRef() = DaObjectRef(new DaString(&screen, "Credits.txt", nullptr));
    // Drops the calls made so far, so that the comparison sees only those of the reload.
    screen.calls.clear();
    // The entry answers true even though this screen has no folder and OpenRead gives null:
    // running it is what counts, not finding the file.
    EXPECT_TRUE(run(scroller, "Reload textfile"));
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"OpenRead Credits.txt"}));
    ObjectRef::ReleaseGraphic(&list);
}

TEST_F(TextMenus, ColourAndCullEffectsAddTheirOwnEntries)
{
    const float red[4] = {1, 0, 0, 1};
    FxObjectRef chain(new FxColor(&screen, red));
    *chain->GetNextRef() = FxObjectRef(new FxCullVariable(&screen));
    // Kept in the fixture's menu so that TearDown destroys it.
    menu = FxObject::BuildEffectMenu(&screen, &chain, "Effect");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu->firstChild), (std::vector<std::string>{"Color", "CullVariable", "Add new"}));
    // Both effects share the first two entries and add their own after them.
    EXPECT_EQ(itemTexts(menu->firstChild->firstChild),
              (std::vector<std::string>{"Remove this", "Paint events", "Set color"}));
    EXPECT_EQ(itemTexts(menu->firstChild->next->firstChild),
              (std::vector<std::string>{"Remove this", "Paint events", "Variable"}));
    EXPECT_TRUE(run(menu->firstChild, "Set color"));
    EXPECT_EQ(lastDialog(), "EdColorDialog ");
    ObjectRef::ReleaseEffect(&chain);
}

TEST_F(TextMenus, TheEditBoxAndTheSliderAppendTheirEntries)
{
    auto* box = new MeEditBox(&screen, 160, 20, DaObjectRef(), "system", 8);
    LoControlRef boxHold(box);
    auto* popup = new MePopupMenu(&screen);
    LoControlRef popupHold(popup);
    box->BuildEditMenu(nullptr, popup, false);
    std::vector<std::string> top = itemTexts(popup->GetItems());
    const std::vector<std::string> boxEntries = {"Text variable", "Text font",  "Text effect",
                                                 "Text max characters", "Background", "Actions"};
    // Guards the line below, which steps six places back from the end; whatever stands in front of
    // those six is not compared.
    ASSERT_GE(top.size(), boxEntries.size());
    EXPECT_EQ(std::vector<std::string>(top.end() - 6, top.end()), boxEntries);
    EXPECT_TRUE(popup->RunPath("Text max characters"));
    EXPECT_EQ(lastDialog(), "EdTextDialog Max number characters (-1 for no limit)");

    auto* slider = new MeSlider(&screen);
    LoControlRef sliderHold(slider);
    auto* sliderPopup = new MePopupMenu(&screen);
    LoControlRef sliderPopupHold(sliderPopup);
    slider->BuildEditMenu(nullptr, sliderPopup, false);
    top = itemTexts(sliderPopup->GetItems());
    const std::vector<std::string> sliderEntries = {"Variable", "Min value", "Max value", "Nb visible",
                                                    "Vertical", "Graphical", "Set standard"};
    ASSERT_GE(top.size(), sliderEntries.size());
    EXPECT_EQ(std::vector<std::string>(top.end() - 7, top.end()), sliderEntries);
    EXPECT_EQ(itemTexts(MeMenuItem::FindPath(sliderPopup->GetItems(), "Graphical")->firstChild),
              (std::vector<std::string>{"Cursor", "Background"}));
    // A command closes its menu: each runs from a menu of its own.
    auto runOnSlider = [&](const char* path) {
        // Built anew per command, which also picks up the slider's present state, such as Vertical
        // turning into Horizontal.
        auto* popup = new MePopupMenu(&screen);
        LoControlRef hold(popup);
        slider->BuildEditMenu(nullptr, popup, false);
        return popup->RunPath(path);
    };
    EXPECT_TRUE(runOnSlider("Min value"));
    EXPECT_EQ(lastDialog(), "EdTextDialog MinValue");
    *slider->GetCursorRef() = GrObjectRef(new ProbeRect(&screen));
    EXPECT_TRUE(runOnSlider("Set standard"));
    // The probe cursor put in beforehand has been replaced by a rectangle.
    EXPECT_NE(dynamic_cast<GrRectangle*>(slider->GetCursorRef()->Get()), nullptr);
    EXPECT_TRUE(runOnSlider("Vertical"));
    EXPECT_FALSE(slider->IsHorizontal());
    // Found only because the slider is vertical by now; the entry is named for the direction it
    // switches to.
    EXPECT_TRUE(runOnSlider("Horizontal"));
    EXPECT_TRUE(slider->IsHorizontal());
    ObjectRef::ReleaseControl(&boxHold);
    ObjectRef::ReleaseControl(&sliderHold);
}

} // namespace
