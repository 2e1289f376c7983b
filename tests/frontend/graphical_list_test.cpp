// The graphical list: how many copies it draws, where, which one is
// yellow, what it leaves of its list variable, its record and edit menu.
#include "frontend/graphical_list.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/popup_menu.h"
#include "widgets/text_graphical.h"

#include "game_screen.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// The fixture and its tests draw a graphical list through the recording screen and check the text
// pieces that come out. SetUp registers the ten names and two floats as screen variables, list()
// builds a control showing the names, and copies() draws one frame and reduces it to text,
// position and yellowness. A test binds the count or chosen variable to the control, writes the
// fixture's float and draws again. The later tests leave drawing aside and check the bytes of the
// record and the edit menu's entries.
class GraphicalList : public GameScreen {
protected:
    // The base SetUp runs first, since it registers the classes and creates the root frame that
    // place() appends to.
    void SetUp() override
    {
        GameScreen::SetUp();
        for (int i = 0; i < 10; ++i)
            names.push_back("item" + std::to_string(i));
        // Pointers are taken only once names is full: a later push_back could move the strings and
        // leave earlier pointers dangling.
        for (std::string& name : names)
            pointers.push_back(name.data());
        screen.Objects().AddVariable(DaObjectRef(new DaStringArray(&screen, pointers.data(), 10, "Names")));
        // Both floats are registered by address, so a test changes the count or the choice by
        // assigning the member.
        screen.Objects().AddVariableFloat("Visible", &visible);
        screen.Objects().AddVariableFloat("Chosen", &chosen);
        // A frame 50 high at (100, 100) to clip the list.
        clipFrame = new MeFrame(&screen, 200, 50, LoGroupRef(new LoGroup(&screen)));
        place(clipFrame, 100, 100);
    }
    // Clipped lists sit in clipFrame and so start at (100, 100); the others start at the root's
    // origin. Neither the count nor the chosen variable is bound here, so a test binds what it
    // needs.
    MeGraphicalList* list(bool clipped)
    {
        auto* l = new MeGraphicalList(&screen);
        l->SetSize(100, 20);
        l->SetGraphical(GrObjectRef(new GrText(&screen, screen.Objects().FindVariable("Names"), "normal")));
        if (clipped)
            clipFrame->GetGroup()->AppendControl(l, 0, 0);
        else
            place(l, 0, 0);
        return l;
    }
    struct Copy {
        std::string text;
        float x, y;
        bool yellow;
        bool operator==(const Copy&) const = default;
    };
    // Pieces come in drawing order, which lets the tests index them by row. The colour is compared
    // exactly, so a slightly different yellow counts as not yellow.
    std::vector<Copy> copies()
    {
        std::vector<Copy> out;
        for (const Drawn& d : drawFrame()) {
            if (d.kind != 'T')
                continue;
            const bool yellow = d.colour[0] == 0.8f && d.colour[1] == 0.8f && d.colour[2] == 0.0f;
            out.push_back({d.text, d.rect[0], d.rect[1], yellow});
        }
        return out;
    }

    // Owns the characters that pointers refers to, so it must stay unchanged after SetUp.
    std::vector<std::string> names;
    std::vector<char*> pointers;
    float visible = 0.0f;
    float chosen = -1.0f;
    MeFrame* clipFrame = nullptr;
};

TEST_F(GraphicalList, TheVisibleCountLimitsTheCopies)
{
    MeGraphicalList* l = list(false);
    EXPECT_EQ(copies().size(), 10u); // no count: every item the clip allows
    *l->GetVisibleRef() = screen.Objects().FindVariable("Visible");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3.9 gives 3 copies, so the fraction is dropped and not rounded.
    struct Case {
        float visible;
        size_t drawn;
    };
    // Above the item count the count of items stands; what is no finite
    // number at least 0 counts as 0.
    for (const Case& c : {Case{3, 3}, Case{12, 10}, Case{10, 10}, Case{3.9f, 3}, Case{0, 0}, Case{-1, 0},
                          Case{nan, 0}, Case{inf, 0}, Case{-inf, 0}}) {
        visible = c.visible;
        EXPECT_EQ(copies().size(), c.drawn) << c.visible;
    }
    visible = 3;
    EXPECT_EQ(copies(), (std::vector<Copy>{{"item0", 0, 0, false}, {"item1", 0, 20, false}, {"item2", 0, 40, false}}));
}

TEST_F(GraphicalList, CopiesStopWhereTheNextLiesOutsideTheClip)
{
    // The frame covers y 100 to 150. The copy at 140 starts inside and is drawn although it
    // reaches 160; the next would start at 160, outside.
    MeGraphicalList* l = list(true);
    EXPECT_EQ(copies(), (std::vector<Copy>{{"item0", 100, 100, false}, {"item1", 100, 120, false},
                                           {"item2", 100, 140, false}}));
    // Sideways out of the 200-wide frame after two.
    l->SetStep(100, 0);
    // Copies start at x 100 and 200; a third would start at 300, just where the frame ends.
    EXPECT_EQ(copies().size(), 2u);
    // Backwards out of it at once.
    l->SetStep(-100, 0);
    // The second copy would cover x 0 to 100 and only touch the frame's left edge, so the first
    // stands alone.
    EXPECT_EQ(copies().size(), 1u);
    // On one spot every copy is drawn until the count is reached.
    l->SetStep(0, 0);
    *l->GetVisibleRef() = screen.Objects().FindVariable("Visible");
    // With a zero step no copy ever leaves the clip, so the count alone ends the drawing, at 7 of
    // the 10 items.
    visible = 7;
    const std::vector<Copy> drawn = copies();
    ASSERT_EQ(drawn.size(), 7u);
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], (Copy{"item" + std::to_string(i), 100, 100, false}));
}

TEST_F(GraphicalList, TheChosenItemIsYellowAndTheListKeepsItsCurrentItem)
{
    MeGraphicalList* l = list(true);
    *l->GetChosenRef() = screen.Objects().FindVariable("Chosen");
    DaObjectRef names = screen.Objects().FindVariable("Names");
    // Item 6 lies outside the three rows drawn, so a selection left behind by the drawing would
    // show up as another text.
    names->SelectItem(6);
    chosen = 2.0f;
    std::vector<Copy> drawn = copies();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FALSE(drawn[0].yellow);
    EXPECT_FALSE(drawn[1].yellow);
    EXPECT_TRUE(drawn[2].yellow);
    // Other controls showing the list still see the item it had.
    EXPECT_STREQ(names->GetText(), "item6");
    // A choice between two rows marks neither: 2.5 is not cut to 2 or rounded to 3.
    chosen = 2.5f;
    for (const Copy& c : copies())
        EXPECT_FALSE(c.yellow);
}

TEST_F(GraphicalList, NothingIsDrawnWithoutAGraphicalOrItsVariable)
{
    MeGraphicalList* l = list(true);
    l->SetGraphical(GrObjectRef());
    EXPECT_TRUE(copies().empty());
    l->SetGraphical(GrObjectRef(new GrText(&screen, DaObjectRef(), "normal")));
    EXPECT_TRUE(copies().empty());
}

TEST_F(GraphicalList, RecordsRoundTripAndAnUnknownCountClassEndsTheRecord)
{
    MeGraphicalList* l = list(true);
    // Both steps are exact in binary, so they can be compared with == and written as fixed bytes
    // below.
    l->SetStep(2.5f, -20.0f);
    *l->GetVisibleRef() = screen.Objects().FindVariable("Visible");
    *l->GetChosenRef() = DaObjectRef(new DaFloat(&screen));
    LoControlRef copy = roundTrip(l);
    auto* read = static_cast<MeGraphicalList*>(copy.Get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetStepX(), 2.5f);
    EXPECT_EQ(read->GetStepY(), -20.0f);
    // The registered variable comes back as the very same object, while the unnamed DaFloat is
    // only expected to come back as some DaFloat.
    EXPECT_EQ(read->GetVisibleRef()->Get(), screen.Objects().FindVariable("Visible").Get());
    EXPECT_TRUE(dynamic_cast<DaFloat*>(read->GetChosenRef()->Get()));
    ObjectRef::ReleaseControl(&copy);

    // The tail: the steps, then both variables by class name.
    const std::vector<uint8_t> bytes = save(l);
    const std::vector<uint8_t> tail = RecordBytes()
                                          .u32(0x40200000) // 2.5
                                          .u32(0xC1A00000) // -20
                                          .bytes(saveRecord(*l->GetVisibleRef()))
                                          .bytes(saveRecord(*l->GetChosenRef()))
                                          .take();
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);

    // A count variable of a class nobody registered: reported, the rest of
    // the record left unread, and still a load.
    const size_t own = tail.size() - 8;
    // The tail less its 8 bytes of steps is the two variables' records. Dropping those keeps
    // everything up to and including the steps, and other variable bytes are appended in their
    // place.
    std::vector<uint8_t> unknown(bytes.begin(), bytes.end() - long(own));
    const std::vector<uint8_t> rest = RecordBytes().named("DaNobody").named("DaFloat").take();
    unknown.insert(unknown.end(), rest.begin(), rest.end());
    ObjectRef made;
    MeGraphicalList::s_descriptor->Create(&made, &screen);
    LoControlRef fresh(std::move(made));
    auto* f = static_cast<MeGraphicalList*>(fresh.Get());
    *f->GetChosenRef() = DaObjectRef(new DaFloat(&screen));
    MemReader in(unknown.data(), uint32_t(unknown.size()));
    EXPECT_TRUE(f->Load(&in));
    // Reading stops after the 9 bytes of the unknown name, a length byte and eight letters; the
    // DaFloat name behind it stays unread.
    EXPECT_EQ(in.Available(), rest.size() - 9);
    EXPECT_FALSE(*f->GetVisibleRef());
    // The chosen variable set before the load is gone too, although the load never reached its
    // part of the record.
    EXPECT_FALSE(*f->GetChosenRef());
    ASSERT_FALSE(me_DialogCalls().empty());
    EXPECT_EQ(me_DialogCalls().back().title, "Unknown data class");
    EXPECT_EQ(me_DialogCalls().back().argument, "DaNobody");
    // A known class whose record is cut still fails.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - long(own));
    const std::vector<uint8_t> known = RecordBytes().named("DaFloat").take();
    // Only the class name follows the steps, so the input ends where the DaFloat's own data should
    // begin.
    cut.insert(cut.end(), known.begin(), known.end());
    MemReader cutIn(cut.data(), uint32_t(cut.size()));
    EXPECT_FALSE(f->Load(&cutIn));
    ObjectRef::ReleaseControl(&fresh);
}

TEST_F(GraphicalList, TheEditMenuBindsBothVariablesAndEditsTheSteps)
{
    MeGraphicalList* l = list(true);
    auto menuOf = [&](MePopupMenu* popup) {
        l->BuildEditMenu(nullptr, popup, false);
        std::vector<std::string> top;
        for (const MeMenuItem* item = popup->GetItems(); item; item = item->next)
            top.push_back(item->GetText() ? item->GetText() : "");
        return top;
    };
    auto* popup = new MePopupMenu(&screen);
    LoControlRef hold(popup);
    const std::vector<std::string> top = menuOf(popup);
    // Stops the test before top.end() - 4 could point ahead of the first entry.
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(top.end() - 4, top.end()),
              (std::vector<std::string>{"Graphical", "Nb visible", "Choosen", "Step size"}));
    std::vector<std::string> steps;
    for (const MeMenuItem* item = MeMenuItem::FindPath(popup->GetItems(), "Step size")->firstChild; item;
         item = item->next)
        steps.push_back(item->GetText());
    EXPECT_EQ(steps, (std::vector<std::string>{"X", "Y"}));

    // The prompt edits the step itself.
    static const char* typed = nullptr;
    MeEditorDialogs dialogs;
    // Stands in for the text prompt: it checks the title and enters typed into the variable it is
    // handed. As typed is static, the lambda reads it without a capture.
    dialogs.text = [](MeSystem*, DaObjectRef variable, const char* title) {
        EXPECT_STREQ(title, "StepSize");
        variable->SetFromText(typed);
    };
    me_SetEditorDialogs(&dialogs);
    // Each pass builds a fresh menu and runs one entry by its path, the backslash parting the
    // levels.
    for (auto [path, text] : {std::pair{"Step size\\X", "7"}, std::pair{"Step size\\Y", "-3.5"}}) {
        auto* p = new MePopupMenu(&screen);
        LoControlRef h(p);
        l->BuildEditMenu(nullptr, p, false);
        typed = text;
        EXPECT_TRUE(p->RunPath(path));
    }
    // The dialogs are a local object, so they are uninstalled before it goes out of scope. The
    // loop uses EXPECT, which does not leave the test early and skip this.
    me_SetEditorDialogs(nullptr);
    EXPECT_EQ(l->GetStepX(), 7.0f);
    EXPECT_EQ(l->GetStepY(), -3.5f);
}

} // namespace
