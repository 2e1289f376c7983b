// The game's graphicals: the info texts for the chosen track and car, the
// response curve of the edited axis, their classes and records; the car
// set-up's variables by name; the sample Setup screen and its fuzz seed.
#include "frontend/info_texts.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "race/race_setup_detail.h"
#include "widgets/class_registry.h"
#include "frontend/response_curve.h"
#include "frontend/response_variables.h"
#include "frontend/setup_sample.h"
#include "frontend/setup_variables.h"
#include "race/race_setup.h"
#include "renderer/gfx.h"
#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "shell/system_screen.h"
#include "widgets/button.h"
#include "widgets/effect.h"
#include "widgets/frame.h"
#include "widgets/slider.h"

#include "frontend_fixtures.h"
#include "../widgets/test_screen.h"
#include "support/fuzz_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A refusal by fe_InfoText comes back as "(none)", which keeps it apart from an accepted index
// whose text is empty: track 9 gives "" while car 37 gives "(none)".
std::string infoText(FeInfoKind kind, uint32_t index)
{
    char text[FE_INFO_TEXT_SIZE];
    return fe_InfoText(kind, index, text) ? std::string(text) : std::string("(none)");
}

TEST(InfoTexts, NameTheTextIdsOfTheChosenTrackOrCar)
{
    // Each track here takes ten consecutive ids counted from 416, with a blank line after the
    // third. Track 4 therefore starts at 416 + 4 * 10 = 456, and track 8 at 496.
    EXPECT_EQ(infoText(FE_INFO_TRACK, 0),
              "SID_416\nSID_417\nSID_418\n\nSID_419\nSID_420\nSID_421\nSID_422\nSID_423\nSID_424\nSID_425");
    EXPECT_EQ(infoText(FE_INFO_TRACK, 4),
              "SID_456\nSID_457\nSID_458\n\nSID_459\nSID_460\nSID_461\nSID_462\nSID_463\nSID_464\nSID_465");
    EXPECT_EQ(infoText(FE_INFO_TRACK, 8).substr(0, 7), "SID_496");
    // A track index past the last one still succeeds, with an empty text. The largest 32-bit index
    // checks that the id arithmetic does not wrap round to a real track.
    EXPECT_EQ(infoText(FE_INFO_TRACK, 9), "");
    EXPECT_EQ(infoText(FE_INFO_TRACK, 0xFFFFFFFF), "");
    EXPECT_EQ(infoText(FE_INFO_TEAM, 0), "SID_759\n  SID_508\n\nSID_760\n  SID_509\n\nSID_761\n  SID_510");
    EXPECT_EQ(infoText(FE_INFO_TEAM, 19), "SID_759\n  SID_717\n\nSID_760\n  SID_718\n\nSID_761\n  SID_719");
    // Car 20 has two headings where car 19 has three, and its text ends in a line break. Two ids
    // per car from 717 on lead to car 36: 717 + 16 * 2 = 749.
    EXPECT_EQ(infoText(FE_INFO_TEAM, 20), "SID_759\n  SID_717\n\nSID_760\n  SID_718\n");
    EXPECT_EQ(infoText(FE_INFO_TEAM, 36), "SID_759\n  SID_749\n\nSID_760\n  SID_750\n");
    // A car's two pages are neighbouring runs of four ids: car 1 has 522 to 525 on the first and
    // 526 to 529 on the second.
    EXPECT_EQ(infoText(FE_INFO_CAR_PAGE1, 1), "SID_522\nSID_523\nSID_524\nSID_525");
    EXPECT_EQ(infoText(FE_INFO_CAR_PAGE2, 1), "SID_526\nSID_527\nSID_528\nSID_529");
    EXPECT_EQ(infoText(FE_INFO_CAR_PAGE1, 36), "SID_751\nSID_752\nSID_753\nSID_754");
    EXPECT_EQ(infoText(FE_INFO_CAR_PAGE2, 20), "SID_755\nSID_756\nSID_757\nSID_758");
    for (FeInfoKind kind : {FE_INFO_CAR_PAGE1, FE_INFO_CAR_PAGE2, FE_INFO_TEAM})
        EXPECT_EQ(infoText(kind, 37), "(none)");
}

// Paints a graphical with the screen's own painter; the screen notes what
// was drawn.
void paint(TestScreen& screen, GrObject* graphical)
{
    // The outer painter carries the screen's own painter, and the inner one has no effect object,
    // just a link to the outer. The outer is declared first so that it outlives the painter
    // pointing at it.
    FxPainter outer(FxObjectRef(screen.GetPainter()), GrPaintState{}, nullptr);
    FxPainter painter(FxObjectRef(), GrPaintState{}, &outer);
    GrPaintRecord record;
    record.rect[2] = 200.0f;
    record.rect[3] = 100.0f;
    EXPECT_TRUE(graphical->Paint(&screen, &record, &painter));
}

TEST(InfoTexts, DrawTheirTextForRaceSetupsTrackAndCar)
{
    fe_RegisterClasses();
    TestScreen screen;
    GrObjectRef team(new GrTeamInfo(&screen));
    GrObjectRef track(new GrTrackInfo(&screen));
    // The graphicals were made before these values are set, so the expected texts show that the
    // choice is read from RaceSetup at paint time and not kept from construction.
    RaceSetup.GameCar = 20;
    RaceSetup.TrackId = 4;
    paint(screen, team.Get());
    paint(screen, track.Get());
    // Car 37 has no info text, so this third paint must add no DrawText call: the list below
    // expects two entries for three paints.
    RaceSetup.GameCar = 37;
    paint(screen, team.Get());
    // RaceSetup is global and outlives the test, so it goes back to its defaults here. The
    // comparison below is unaffected, because it passes track 4 to infoText itself.
    RaceSetup = RaceSetupBlock{};
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"DrawText SID_759\n  SID_717\n\nSID_760\n  SID_718\n",
                                                      "DrawText " + infoText(FE_INFO_TRACK, 4)}));
    EXPECT_STREQ(team->GetFont(), "system"); // "small" is not one of this screen's fonts
    ObjectRef::ReleaseGraphic(&team);
    ObjectRef::ReleaseGraphic(&track);
}

// The order matters: the chain is built in it, and the loaded chain is walked against the same
// list.
const char* const kGraphicals[] = {"GrTrackInfo", "GrCarInfo1", "GrCarInfo2", "GrTeamInfo", "GrResponseCurve",
                                   "GrListVrax"};
// These are data classes, which cannot be links of a graphical chain themselves; the test gives
// each one a GrText to hold it.
const char* const kVariables[] = {"DaCamber",     "DaBreakBalance", "DaToeFront", "DaToeRear", "DaForceFeedback",
                                  "DaRcDeadzone", "DaRcRange",      "DaRcCurve",  "DaRcScale"};

// All fifteen in one chain of graphicals (each variable shown by a text),
// saved, loaded by class name and saved again to the same bytes.
TEST(GameClasses, AChainHoldingAllSavesAndLoadsByteForByte)
{
    // MeClass::Find is used below without a null check, so the classes must be registered first.
    // Each test does this itself because MenuGfxTest destroys the registry when it ends, and the
    // call has to bear being repeated.
    fe_RegisterClasses();
    TestScreen screen;
    GrObjectRef top;
    GrObjectRef* slot = &top;
    // The slot points at the empty reference where the next graphical goes. It can move on to the
    // child reference only after the new object is stored, since that reference lives inside the
    // object; an empty argument would therefore crash.
    auto append = [&](GrObjectRef made) {
        *slot = std::move(made);
        slot = (*slot)->GetChildRef();
    };
    for (const char* name : kGraphicals) {
        ObjectRef made;
        MeClass::Find(name, ME_KIND_GRAPHICAL)->Create(&made, &screen);
        append(GrObjectRef(made));
    }
    for (const char* name : kVariables) {
        ObjectRef made;
        MeClass::Find(name, ME_KIND_DATA)->Create(&made, &screen);
        append(GrObjectRef(new GrText(&screen, DaObjectRef(made), "system")));
    }
    std::vector<uint8_t> bytes;
    {
        VectorWriter out(&bytes);
        ASSERT_TRUE(GrObject::SaveByName(&out, &top));
    }
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    GrObjectRef read;
    ASSERT_TRUE(GrObject::LoadByName(&in, &read, &screen));
    // Nothing may be left over: a class that reads less than it wrote would otherwise leave bytes
    // behind unnoticed.
    EXPECT_EQ(in.Available(), 0u);
    ASSERT_NE(read.Get(), nullptr);
    // The chain's classes in order.
    GrObject* at = read.Get();
    // Only the six graphicals are checked by name. The nine texts behind them, with their
    // variables, are covered by the byte comparison of the second save.
    for (const char* name : kGraphicals) {
        ASSERT_NE(at, nullptr);
        EXPECT_STREQ(at->GetClass()->GetName(), name);
        at = at->GetChildRef()->Get();
    }
    std::vector<uint8_t> again;
    {
        VectorWriter out(&again);
        ASSERT_TRUE(GrObject::SaveByName(&out, &read));
    }
    EXPECT_EQ(again, bytes);
    ObjectRef::ReleaseGraphic(&top);
    ObjectRef::ReleaseGraphic(&read);
}

// The curve on the 2D back end's line queue.
class ResponseCurveDrawing : public MenuGfxTest {
protected:
    // Paints the curve once at a fixed place and returns the line strips it queued. The fade goes
    // into the inner painter's state, while the outer one keeps the defaults.
    std::vector<std::vector<VideoTLVertex>> Draw(GrObject* curve, float fade = 1.0f)
    {
        TestScreen screen;
        FxPainter outer(FxObjectRef(screen.GetPainter()), GrPaintState{}, nullptr);
        GrPaintState state;
        state.fade = fade;
        FxPainter painter(FxObjectRef(), state, &outer);
        GrPaintRecord record;
        record.rect[0] = 100.0f;
        record.rect[1] = 50.0f;
        record.rect[2] = 200.0f;
        record.rect[3] = 100.0f;
        EXPECT_TRUE(curve->Paint(&screen, &record, &painter));
        // The strips are taken before both queues are emptied; without the resets the next Draw
        // would also return the lines of this one.
        auto strips = Strips();
        gfx_LinesReset();
        gfx_PrimitivesReset();
        return strips;
    }
    // As a member, the spare layout is in place before SetUp runs and is put back after TearDown,
    // even when a test stops at a failed assertion.
    SpareLayout spare;
    ControlLayout& layout = spare.layout;
};

TEST_F(ResponseCurveDrawing, ThreeCurvesOneUnitApartAndNoneWithoutAnAxis)
{
    GrObjectRef curve(new GrResponseCurve(nullptr));
    const auto strips = Draw(curve.Get());
    ASSERT_FALSE(strips.empty());
    // The strips lie curve after curve, n for each. With n = 2, strip 0 is compared with strip 2
    // of the second curve and strip 4 of the third.
    ASSERT_EQ(strips.size() % 3, 0u);
    const size_t n = strips.size() / 3;
    // The second curve one unit right of the first, the third one down.
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(strips[i].size(), strips[n + i].size());
        EXPECT_FLOAT_EQ(strips[n + i][0].x, strips[i][0].x + 1.0f);
        EXPECT_FLOAT_EQ(strips[n + i][0].y, strips[i][0].y);
        EXPECT_FLOAT_EQ(strips[2 * n + i][0].x, strips[i][0].x);
        EXPECT_FLOAT_EQ(strips[2 * n + i][0].y, strips[i][0].y + 1.0f);
    }
    // Another axis's bytes show at once.
    layout.response[4] = 60;
    layout.response[5] = 61;
    // The curve object is not told about the new axis or bytes; the next paint has to pick them up
    // from EditedAxis and the spare record's layout.
    EditedAxis = 1;
    const auto other = Draw(curve.Get());
    ASSERT_FALSE(other.empty());
    // Only the y values are compared, so a difference means another shape and not a sideways
    // shift.
    auto heights = [](const std::vector<VideoTLVertex>& strip) {
        std::vector<float> ys;
        for (const VideoTLVertex& v : strip)
            ys.push_back(v.y);
        return ys;
    };
    EXPECT_NE(heights(other[0]), heights(strips[0]));
    // Fading, without a layout, or with no such axis: nothing.
    EXPECT_TRUE(Draw(curve.Get(), 0.5f).empty());
    EditedAxis = 3;
    EXPECT_TRUE(Draw(curve.Get()).empty());
    // The axis is made valid again before the layout is taken away, so the missing layout alone
    // accounts for the empty result. SpareLayout's destructor restores the record's pointer.
    EditedAxis = 0;
    ginput_Spare()->layout = nullptr;
    EXPECT_TRUE(Draw(curve.Get()).empty());
    ObjectRef::ReleaseGraphic(&curve);
}

TEST(CarSetupVariables, AreRegisteredByNameOverTheSetup)
{
    fe_RegisterClasses();
    RaceSetup = RaceSetupBlock{};
    TestScreen screen;
    fe_AddCarSetupVariables(&screen);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < screen.Objects().GetVariableCount(); ++i)
        names.push_back(screen.Objects().GetVariable(i)->GetName());
    // The list is read by index, so it fixes the order of registration as well as the names; a new
    // variable has to be added here at its place.
    EXPECT_EQ(names, (std::vector<std::string>{"ForceFeedback", "Transmission", "BrakeBalance", "RideHeightFront",
                                               "RideHeightRear", "AntiSpin", "TyreType", "TyreTypeName",
                                               "TransmissionName", "AntiSpinName", "AntiRollBarFrontName",
                                               "AntiRollBarRearName", "DampersFrontName", "DampersRearName",
                                               "RideHeightFrontName", "RideHeightRearName", "ToeFrontAngle",
                                               "ToeRearAngle", "CamberFrontAngle", "CamberRearAngle", "ToeFront", "ToeRear",
                                               "CamberFront", "CamberRear", "Gear1", "Gear2", "Gear3", "Gear4",
                                               "Gear5", "Gear6", "AntiRollBarFront", "AntiRollBarRear",
                                               "DampersFront", "DampersRear"}));
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"ToeFront", "3"}, Case{"CamberFront", "7.3"}, Case{"BrakeBalance", "1.25"},
                          Case{"Gear3", "1.234"}, Case{"TyreType", "2"}, Case{"Transmission", "1"},
                          Case{"DampersRear", "2"}, Case{"ToeRear", "-5"}, Case{"CamberRear", "0"}})
        screen.Objects().FindVariable(c.name)->SetFromText(c.text);
    const PHY_CARSETUP& s = RaceSetup.CarSetup;
    // A signed toe step is stored unsigned, eight higher: "3" becomes 11. The angle shown follows
    // the signed step at about 0.57 degrees each, so 3 reads 1.7 and -5 reads -2.9.
    EXPECT_EQ(s.toeFront, 11u);
    EXPECT_EQ(s.camberFront, 6u);
    // The stored value need not be the one typed: 1.25 is kept as 1.2, just as the camber text 7.3
    // is kept as 6.
    EXPECT_EQ(s.brakeBalance, 1.2f);
    EXPECT_STREQ(screen.Objects().FindVariable("BrakeBalance")->GetText(), "40 / 60");
    // Toe and camber steps read as the angles they turn the wheels by.
    for (const Case& c : {Case{"ToeFrontAngle", "1.7 deg"}, Case{"CamberFrontAngle", "5.7 deg"},
                          Case{"ToeRearAngle", "-2.9 deg"}, Case{"CamberRearAngle", "0.0 deg"}})
        EXPECT_STREQ(screen.Objects().FindVariable(c.name)->GetText(), c.text) << c.name;
    // A choice shows as its name's text id, a value without a name as its number.
    EXPECT_STREQ(screen.Objects().FindVariable("TyreTypeName")->GetText(), "SID_792");
    EXPECT_STREQ(screen.Objects().FindVariable("TransmissionName")->GetText(), "SID_794");
    // Written straight into the set-up, past the variable, to reach a value that has no name. The
    // text follows at once, as it is made from the set-up when asked for.
    RaceSetup.GameTyre = 7;
    EXPECT_STREQ(screen.Objects().FindVariable("TyreTypeName")->GetText(), "7");
    // A name variable is for display: setting its text leaves the tyre at 7, whereas "TyreType"
    // does change it.
    screen.Objects().FindVariable("TyreTypeName")->SetFromText("1");
    EXPECT_EQ(RaceSetup.GameTyre, 7u);
    RaceSetup.GameTyre = 2;
    // The text is rounded for display: 1.234 was set and two decimals are shown.
    EXPECT_STREQ(screen.Objects().FindVariable("Gear3")->GetText(), "1.23");
    EXPECT_EQ(RaceSetup.GameTyre, 2u);
    EXPECT_EQ(RaceSetup.GameTransmission, 1u);
    EXPECT_EQ(s.dampersRear, 2u);
    RaceSetup = RaceSetupBlock{};
}

// ---------------------------------------------------------------- sample screen

// The screen's files in memory, the car set-up's variables registered.
class SetupReader : public MenuScreen {
public:
    explicit SetupReader(const std::vector<PackageMember>& members)
    {
        // Files are keyed by the name after the last backslash. A path without one keeps its whole
        // name, because npos + 1 is 0; two members with the same bare name would leave only the
        // later one.
        for (const PackageMember& m : members)
            files[m.path.substr(m.path.rfind('\\') + 1)] = m.data;
        fe_AddCarSetupVariables(this);
    }
    InStream* OpenRead(const char* name) override
    {
        // An unknown name answers null, and a known one gets a new reader on each call, so a file
        // can be opened again from its start.
        auto found = files.find(name);
        return found == files.end() ? nullptr : new OwnedMemReader(found->second);
    }
    // The entry is created on first use. A std::map never moves its values, so the pointer held by
    // one writer stays good while other files are opened.
    OutStream* OpenWrite(const char* name) override { return new VectorWriter(&saved[name]); }
    std::map<std::string, std::vector<uint8_t>> files, saved;
};

TEST(SetupSample, LoadsWholeOverTheSetupAndSavesItsOwnBytes)
{
    const std::vector<PackageMember> members = fe_SampleSetupMembers();
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(fe_SampleSetupMembers().size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the folder.
        EXPECT_EQ(members[i].path.rfind("Data\\Menu\\Data\\Setup\\", 0), 0u) << members[i].path;
        EXPECT_EQ(fe_SampleSetupMembers()[i].data, members[i].data) << members[i].path; // every run alike
    }
    fe_RegisterClasses();
    RaceSetup = RaceSetupBlock{};
    auto* screen = new SetupReader(members);
    // No load call comes before this: the lookup by name brings the screen in through OpenRead,
    // which is why the files and variables are set up in the constructor.
    ASSERT_TRUE(screen->Objects().FindControl("SetupFrame"));
    // The sliders edit the screen's variables, the response rows their own.
    auto* brake = dynamic_cast<MeSlider*>(screen->Objects().FindControl("BrakeSlider").Get());
    ASSERT_NE(brake, nullptr);
    // The pointers are compared, not the names: the slider must share the screen's variable
    // object, or moving it would not reach the set-up.
    EXPECT_EQ(brake->GetVariableRef()->Get(), screen->Objects().FindVariable("BrakeBalance").Get());
    EXPECT_STREQ(brake->GetClass()->GetName(), "MeSliderVrax"); // the range labelled below it
    auto* deadzone = dynamic_cast<MeSlider*>(screen->Objects().FindControl("DeadzoneSlider").Get());
    ASSERT_NE(deadzone, nullptr);
    EXPECT_STREQ(deadzone->GetVariableRef()->Get()->GetClass()->GetName(), "DaRcDeadzone");
    auto* curve = dynamic_cast<MeVisual*>(screen->Objects().FindControl("Curve").Get());
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->GetGraphicalRef()->Get()->GetClass()->GetName(), "GrResponseCurve");
    for (const char* name : {"TrackInfo", "CarInfo1", "CarInfo2", "TeamInfo", "DigitalSmall", "DigitalMedium",
                             "DigitalBig", "ForceFeedback", "SetupBackdrop"})
        EXPECT_TRUE(screen->Objects().FindControl(name)) << name;
    auto* big = dynamic_cast<MeVisual*>(screen->Objects().FindControl("DigitalBig").Get());
    ASSERT_NE(big, nullptr);
    EXPECT_STREQ(big->GetGraphicalRef()->Get()->GetFont(), "digital big");
    // Saving goes through OpenWrite into a separate map, so the loaded files stay as they were. A
    // member that was not written would appear there as an empty vector and fail the comparison.
    EXPECT_TRUE(screen->Objects().SaveAll());
    for (const PackageMember& m : members) {
        const std::string name = m.path.substr(m.path.rfind('\\') + 1);
        EXPECT_EQ(screen->saved[name], m.data) << name;
    }
    delete screen;
    RaceSetup = RaceSetupBlock{};
}

// The fuzz target's seed is the Setup screen packed as its archive (root
// first): VRAX_WRITE_SEEDS=1 writes it again after the screen changed.
TEST(SetupSample, TheWidgetFilesSeedIsTheScreen)
{
    const std::vector<PackageMember> members = fe_SampleSetupMembers();
    ASSERT_FALSE(members.empty());
    std::vector<uint8_t> seed{0};
    auto add = [&](const PackageMember& m) {
        const std::string name = m.path.substr(m.path.rfind('\\') + 1);
        // Each file is stored as a length byte, its name, a two-byte size with the low byte first,
        // then its data. A size of 300 is written as 44, 1; a name must fit in 255 characters.
        seed.push_back(uint8_t(name.size()));
        seed.insert(seed.end(), name.begin(), name.end());
        seed.push_back(uint8_t(m.data.size()));
        seed.push_back(uint8_t(m.data.size() >> 8));
        seed.insert(seed.end(), m.data.begin(), m.data.end());
    };
    // Two passes put the SetupFrame file in front whatever its place in the list; the others
    // follow in their own order.
    for (const PackageMember& m : members)
        if (m.path.find("SetupFrame.") != std::string::npos)
            add(m);
    for (const PackageMember& m : members) {
        // The size has two bytes, so a larger file would be cut to a wrong length. This loop
        // passes over every member, including the one already added, and a failure ends the test
        // before the seed is compared or stored.
        ASSERT_LT(m.data.size(), 65536u) << m.path;
        if (m.path.find("SetupFrame.") == std::string::npos)
            add(m);
    }
    const std::filesystem::path path =
        std::filesystem::path(VRAX_SOURCE_DIR) / "tests" / "fuzz" / "seeds" / "widget_files" / "setup_screen.bin";
    EXPECT_EQ(fuzz_StoredSeed(path.string(), seed), seed);
}

} // namespace
