// The game's set-up and control-response variables: their values and texts,
// their classes in the registry, and their records.
#include "frontend/registration.h"
#include "frontend/response_variables.h"
#include "frontend/setup_variables.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "shell/languages.h"
#include "shell/languages_sample.h"
#include "shell/prefs.h"
#include "widgets/graphical.h"
#include "widgets/slider.h"

#include "frontend_fixtures.h"
#include "../widgets/record_bytes.h"
#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// NaN compares unequal to everything, itself included, so the tests below feed it in and check
// what ends up stored or shown, not the NaN itself.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The stored balance b is shown as 100 - 50b against 50b: 1.2 reads "40 / 60" and 3.3 reads "-65 /
// 165". Shares outside 0 to 100 are still printed as long as they fit the text.
TEST(SetupVariables, BrakeBalanceKeepsTenthsAndShowsTheSplit)
{
    float balance = 1.0f;
    DaBreakBalance v(nullptr, &balance);
    EXPECT_STREQ(v.GetText(), "50 / 50"); // the first text is formatted, not the base's "0"
    struct Case {
        float set;
        float stored;
        const char* text;
    };
    // Tenths are cut toward zero, not rounded: 0.57 becomes 0.5, -0.57 becomes -0.5 and 3.99
    // becomes 3.9. The comparison is exact, so the result must be the very float its decimal
    // literal gives.
    for (const Case& c : {Case{1.25f, 1.2f, "40 / 60"}, Case{1.0f, 1.0f, "50 / 50"}, Case{0.57f, 0.5f, "75 / 25"},
                          Case{-0.57f, -0.5f, "125 / -25"}, Case{0.0f, 0.0f, "100 / 0"},
                          Case{3.3f, 3.3f, "-65 / 165"}, Case{3.99f, 3.9f, "-95 / 195"}}) {
        v.SetFloat(c.set);
        EXPECT_EQ(balance, c.stored) << c.set;
        EXPECT_STREQ(v.GetText(), c.text) << c.set;
    }
    // NaN is dropped and the last case's 3.9 stays; text takes the same path into the value as a
    // number does.
    v.SetFloat(kNaN);
    EXPECT_EQ(balance, 3.9f);
    v.SetFromText("2");
    EXPECT_EQ(balance, 2.0f);
    EXPECT_STREQ(v.GetText(), "0 / 100");
}

TEST(SetupVariables, BrakeBalanceOutsideItsTextShowsNoSplit)
{
    float balance = 0.0f;
    DaBreakBalance v(nullptr, &balance);
    // By the same formula 4.0 would read "-100 / 200" and -2.0 "200 / -100", ten characters each.
    // The longest split shown is "-95 / 195" with nine, which is the bound checked below.
    for (float outside : {4.0f, -2.0f, 1e30f, -kInf, kInf, kNaN}) {
        balance = outside; // behind the variable's back, as a bad set-up file could
        EXPECT_STREQ(v.GetText(), "-- / --") << outside;
        EXPECT_LT(std::strlen(v.GetText()), 10u);
    }
    v.SetFloat(1e30f); // no tenths to drop, and no split to show
    EXPECT_GT(balance, 9e29f);
    EXPECT_STREQ(v.GetText(), "-- / --");
    // Unlike NaN, infinity is stored as it is; only the text falls back to the dashes.
    v.SetFloat(kInf);
    EXPECT_EQ(balance, kInf);
    EXPECT_STREQ(v.GetText(), "-- / --");
}

// Each set-up and option row of the sample pages, walked by Right from its
// slider's minimum to its maximum and back by Left: every press moves the
// value one notch of its own (a tenth of the brake balance, a step of a
// gear factor, one camber or toe step), never a jump to the far end.
TEST(SetupVariables, KeysStepEveryRowOneNotchAcrossItsRange)
{
    TestScreen screen;
    RaceSetupBlock& r = RaceSetup;
    // Most of the variables below write straight into the global set-up block, so it is copied
    // here and put back at the end for the tests that follow.
    const RaceSetupBlock saved = r;
    // Both percent rows share this float. That works because each row sets its own minimum before
    // its first press.
    float distance = 1.0f;
    uint32_t flags = 0;
    struct Case {
        const char* name;
        DaObject* variable;
        float minimum, maximum, notch;
        // The presses from one end to the other, (maximum - minimum) / notch: the gear row has 0.4
        // / 0.04 = 10, the view distance 200 / 2 = 100.
        uint32_t presses;
    };
    const Case cases[] = {
        {"brake balance", new DaBreakBalance(&screen, &r.CarSetup.brakeBalance), 0.0f, 2.0f, 0.1f, 20},
        {"gear", new DaFloatRound(&screen, &r.CarSetup.gearRatio[0], 0.01f), 0.8f, 1.2f, 0.04f, 10},
        {"camber", new DaCamber(&screen, &r.CarSetup.camberFront), 0.0f, 6.0f, 1.0f, 6},
        {"toe front", new DaToeFront(&screen), -8.0f, 8.0f, 1.0f, 16},
        {"toe rear", new DaToeRear(&screen), -5.0f, 5.0f, 1.0f, 10},
        {"anti-roll bar", new DaUL(&screen, &r.CarSetup.antiRollBarFront), 0.0f, 2.0f, 1.0f, 2},
        // Percent variables are set and read in percent.
        {"view distance", new DaFloatPercent(&screen, &distance), 50.0f, 250.0f, 2.0f, 100},
        {"a volume", new DaFloatPercent(&screen, &distance), 0.0f, 100.0f, 1.0f, 100},
        {"a graphics flag", new DaULFlag(&screen, &flags, 0x4), 0.0f, 1.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        DaObjectRef variable(c.variable);
        // Only the range and the variable differ from row to row. The two percent rows show that
        // the notch follows the range: 50 to 250 moves by 2 a press, 0 to 100 by 1.
        MeSlider slider(&screen, 150.0f, 10.0f, variable, c.minimum, c.maximum, 1.0f, true);
        variable->SetFloat(c.minimum);
        // Key 6 is Right and 4 is Left. Right must come first, since the row starts at its minimum
        // and the way back starts from the maximum just reached.
        for (uint16_t key : {uint16_t(6), uint16_t(4)}) {
            const float step = key == 6 ? c.notch : -c.notch;
            for (uint32_t i = 1; i <= c.presses; ++i) {
                // Each press is measured from the value before it, so a failure names the press
                // that went wrong. The check after the loop uses the same hundredth of a notch for
                // the whole walk, so small errors must not add up over it.
                const float before = variable->GetFloat();
                slider.OnPressOther(key, nullptr, {}, 0);
                EXPECT_NEAR(variable->GetFloat(), before + step, c.notch * 0.01f) << c.name << " press " << i;
            }
            EXPECT_NEAR(variable->GetFloat(), key == 6 ? c.maximum : c.minimum, c.notch * 0.01f) << c.name;
        }
    }
    // The flag row set bit 0x4 on the way up and cleared it on the way down, so no bit may be
    // left, its own or a neighbour's.
    EXPECT_EQ(flags, 0u);
    // The checks above are EXPECTs, which do not leave the test, so this is reached even after a
    // failed one.
    r = saved;
}

TEST(SetupVariables, CamberStaysWithinItsSteps)
{
    uint32_t camber = 9;
    DaCamber v(nullptr, &camber);
    struct Case {
        float set;
        uint32_t stored;
    };
    for (const Case& c : {Case{7.3f, 6}, Case{2.6f, 3}, Case{2.4f, 2}, Case{-1.0f, 0}, Case{kNaN, 0}, Case{kInf, 6},
                          Case{-kInf, 0}, Case{6.0f, 6}}) {
        // 9 is no camber step, so a write that did nothing would show in the check.
        camber = 9;
        v.SetFloat(c.set);
        EXPECT_EQ(camber, c.stored) << c.set;
    }
    v.SetFromText("4");
    EXPECT_STREQ(v.GetText(), "4");
}

// The field holds an unsigned step and the variable shows it less its centre, 8 for the front and
// 5 for the rear. Setting 3.4 stores 11 and shows "3"; setting 12 would be step 20, is held at 16
// and shows "8".
TEST(SetupVariables, ToeIsShownCentredOnZero)
{
    struct Case {
        float set;
        uint32_t stored;
        const char* text;
    };
    RaceSetup.CarSetup.toeFront = 8;
    DaToeFront front(nullptr);
    EXPECT_STREQ(front.GetName(), "ToeFront");
    EXPECT_STREQ(front.GetText(), "0");
    EXPECT_EQ(front.GetFloat(), 0.0f);
    for (const Case& c : {Case{-8.0f, 0, "-8"}, Case{8.0f, 16, "8"}, Case{3.4f, 11, "3"}, Case{12.0f, 16, "8"},
                          Case{-9.5f, 0, "-8"}, Case{kInf, 16, "8"}, Case{-kInf, 0, "-8"}}) {
        front.SetFloat(c.set);
        EXPECT_EQ(RaceSetup.CarSetup.toeFront, c.stored) << c.set;
        EXPECT_STREQ(front.GetText(), c.text) << c.set;
        EXPECT_EQ(front.GetFloat(), float(int(c.stored) - 8)) << c.set;
    }
    front.SetFloat(kNaN);
    EXPECT_EQ(RaceSetup.CarSetup.toeFront, 0u);
    front.SetFromText("2");
    EXPECT_STREQ(front.GetText(), "2");

    RaceSetup.CarSetup.toeRear = 5;
    DaToeRear rear(nullptr);
    EXPECT_STREQ(rear.GetName(), "ToeRear");
    EXPECT_STREQ(rear.GetText(), "0");
    for (const Case& c : {Case{-5.0f, 0, "-5"}, Case{5.0f, 10, "5"}, Case{7.0f, 10, "5"}, Case{0.0f, 5, "0"}}) {
        rear.SetFloat(c.set);
        EXPECT_EQ(RaceSetup.CarSetup.toeRear, c.stored) << c.set;
        EXPECT_STREQ(rear.GetText(), c.text) << c.set;
    }
    RaceSetup.CarSetup.toeRear = 0xFFFFFFFFu; // a field no clamp has seen
    // The step is read as unsigned; taken as signed it would be -1 - 5 = -6. Floats just below
    // 2^32 lie 256 apart, so the expected literal itself rounds to 4294967296.
    EXPECT_EQ(rear.GetFloat(), 4294967290.0f);
}

// The spare record's layout, a built-in one for each test, cleared.
class ResponseVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout.flags = 0;
        std::memset(layout.response, 0, sizeof layout.response);
    }
    // Each axis has four response bytes in a row, so a field of axis 2 is at response[8 + field].
    uint8_t& at(uint32_t axis, uint32_t field) { return layout.response[axis * 4 + field]; }

    SpareLayout spare;
    // Bound to a member of the spare record, so it must stay declared after it: members are
    // initialised in the order they are declared.
    ControlLayout& layout = spare.layout;
};

// Any number but zero turns the flag on, and it reads back as 1. The modified mark is set only
// when the flag really changes, so setting it on twice leaves a saved layout unmarked.
TEST_F(ResponseVariables, ForceFeedbackIsTheLayoutsFlag)
{
    DaForceFeedback v(nullptr, "ForceFeedback");
    v.SetFromText("2");
    EXPECT_EQ(layout.flags, CTRLLAYOUT_FLAG_FORCE_FEEDBACK | CTRLLAYOUT_FLAG_MODIFIED);
    EXPECT_STREQ(v.GetText(), "1");
    EXPECT_EQ(v.GetFloat(), 1.0f);
    layout.flags = CTRLLAYOUT_FLAG_FORCE_FEEDBACK; // saved since
    v.SetFloat(1.0f);                              // on again: nothing to save
    EXPECT_EQ(layout.flags, uint32_t(CTRLLAYOUT_FLAG_FORCE_FEEDBACK));
    v.SetFromText("0.0");
    EXPECT_EQ(layout.flags, uint32_t(CTRLLAYOUT_FLAG_MODIFIED));
    EXPECT_STREQ(v.GetText(), "0");
    EXPECT_EQ(v.GetFloat(), 0.0f);
}

// The range stays at least one above the dead zone, and the byte written last pushes the other.
// The dead zone is capped at 120, so 200 becomes 120 and lifts a range of 100 to 121.
TEST_F(ResponseVariables, DeadZoneAndRangeKeepApart)
{
    DaRcDeadzone deadzone(nullptr);
    DaRcRange range(nullptr);
    EXPECT_STREQ(deadzone.GetName(), "RcDeadzone");
    EXPECT_STREQ(range.GetName(), "RcRange");
    at(0, FE_RESPONSE_RANGE) = 100;
    deadzone.SetFloat(200.0f);
    EXPECT_EQ(at(0, FE_RESPONSE_DEADZONE), 120);
    EXPECT_EQ(at(0, FE_RESPONSE_RANGE), 121);
    deadzone.SetFromText("300"); // the low 8 bits: 44, below the cap
    EXPECT_EQ(at(0, FE_RESPONSE_DEADZONE), 44);
    EXPECT_EQ(at(0, FE_RESPONSE_RANGE), 121);
    // The range has a floor of 5, which leaves room for a dead zone of 4; the 44 set before is
    // pulled down to it.
    range.SetFloat(2.0f);
    EXPECT_EQ(at(0, FE_RESPONSE_RANGE), 5);
    EXPECT_EQ(at(0, FE_RESPONSE_DEADZONE), 4);
    range.SetFloat(50.0f);
    deadzone.SetFloat(50.0f);
    EXPECT_EQ(at(0, FE_RESPONSE_RANGE), 51);
    // The dead zone of 60 first lifts the range to 61; setting the range to 60 then pushes the
    // dead zone down to 59.
    deadzone.SetFloat(60.0f);
    range.SetFloat(60.0f);
    EXPECT_EQ(at(0, FE_RESPONSE_DEADZONE), 59);
    EXPECT_EQ(layout.flags, 0u); // the response bytes do not mark the layout
}

// The number is cut to a whole one, held within 32 signed bits, and its low byte kept. 3e9 is held
// at 0x7FFFFFFF and gives 255, where its own low byte would be 0; -3e9 is held at 0x80000000 and
// gives 0.
TEST_F(ResponseVariables, BytesTakeTheLowBitsOfAnyNumber)
{
    DaRcCurve curve(nullptr);
    struct Case {
        const char* text;
        float set;
        uint8_t stored;
    };
    for (const Case& c : {Case{"300", 300.0f, 44}, Case{"-1", -1.0f, 255}, Case{"99999999999", 3e9f, 255},
                          Case{"-99999999999", -3e9f, 0}, Case{"nan", kNaN, 0}, Case{"7.9", 7.9f, 7}}) {
        // None of the cases stores 1, so a write that was ignored would show, through the text as
        // well as through the number.
        at(0, FE_RESPONSE_CURVE) = 1;
        curve.SetFromText(c.text);
        EXPECT_EQ(at(0, FE_RESPONSE_CURVE), c.stored) << c.text;
        at(0, FE_RESPONSE_CURVE) = 1;
        curve.SetFloat(c.set);
        EXPECT_EQ(at(0, FE_RESPONSE_CURVE), c.stored) << c.set;
    }
}

TEST_F(ResponseVariables, AnotherAxisShowsAtOnce)
{
    DaRcScale scale(nullptr);
    at(0, FE_RESPONSE_SCALE) = 7;
    at(2, FE_RESPONSE_SCALE) = 200;
    EXPECT_STREQ(scale.GetText(), "7");
    // Nothing tells the variable that the axis changed; its text must be made from the edited axis
    // on each call, not kept from the last one.
    EditedAxis = 2;
    EXPECT_STREQ(scale.GetText(), "200");
    EXPECT_EQ(scale.GetFloat(), 200.0f);
    scale.SetFloat(9.0f);
    EXPECT_EQ(at(2, FE_RESPONSE_SCALE), 9);
    EXPECT_EQ(at(0, FE_RESPONSE_SCALE), 7);
}

TEST_F(ResponseVariables, NoLayoutOrNoSuchAxisReadsZeroAndIgnoresWrites)
{
    DaRcDeadzone deadzone(nullptr);
    DaForceFeedback feedback(nullptr);
    const ControlLayout before = layout;
    // By the arithmetic of at(), axis 3 would start at response[12]. The whole layout is compared
    // below, so a stray write anywhere in it shows, not just one in the response bytes.
    EditedAxis = 3;
    deadzone.SetFloat(9.0f);
    EXPECT_EQ(deadzone.GetFloat(), 0.0f);
    EXPECT_STREQ(deadzone.GetText(), "0");
    EXPECT_EQ(std::memcmp(&before, &layout, sizeof layout), 0);

    EditedAxis = 0;
    // This clears only the spare record's pointer. The layout itself is still there through the
    // fixture's reference, so it can be compared afterwards.
    ginput_Spare()->layout = nullptr;
    deadzone.SetFloat(9.0f);
    feedback.SetFloat(1.0f);
    EXPECT_EQ(deadzone.GetFloat(), 0.0f);
    EXPECT_EQ(feedback.GetFloat(), 0.0f);
    EXPECT_STREQ(feedback.GetText(), "0");
    EXPECT_EQ(std::memcmp(&before, &layout, sizeof layout), 0);
}

struct GameClass {
    const char* name;
    const char* base;
    uint32_t kind;
};
// Both tests below walk this table. The base is the direct parent, not just any ancestor:
// GrListVrax names GrText, where the rows above it name GrTextAbstract or GrObject.
const GameClass kGameClasses[] = {
    {"DaCamber", "DaUL", ME_KIND_DATA},
    {"DaBreakBalance", "DaFloat", ME_KIND_DATA},
    {"DaToeFront", "DaUL", ME_KIND_DATA},
    {"DaToeRear", "DaUL", ME_KIND_DATA},
    {"DaForceFeedback", "DaObject", ME_KIND_DATA},
    {"DaRcDeadzone", "DaObject", ME_KIND_DATA},
    {"DaRcRange", "DaObject", ME_KIND_DATA},
    {"DaRcCurve", "DaObject", ME_KIND_DATA},
    {"DaRcScale", "DaObject", ME_KIND_DATA},
    {"DaSoundDevice", "DaObject", ME_KIND_DATA},
    {"DaSoundOutput", "DaObject", ME_KIND_DATA},
    {"GrTrackInfo", "GrTextAbstract", ME_KIND_GRAPHICAL},
    {"GrCarInfo1", "GrTextAbstract", ME_KIND_GRAPHICAL},
    {"GrCarInfo2", "GrTextAbstract", ME_KIND_GRAPHICAL},
    {"GrTeamInfo", "GrTextAbstract", ME_KIND_GRAPHICAL},
    {"GrResponseCurve", "GrObject", ME_KIND_GRAPHICAL},
    {"GrListVrax", "GrText", ME_KIND_GRAPHICAL},
    {"MePageVrax", "MeFrame", ME_KIND_WIDGET},
};

TEST(GameClasses, AreMadeByNameAndReachTheirBase)
{
    fe_RegisterClasses();
    fe_RegisterClasses(); // a second call changes nothing
    TestScreen screen;
    for (const GameClass& c : kGameClasses) {
        MeClass* descriptor = MeClass::Find(c.name, c.kind);
        ASSERT_NE(descriptor, nullptr) << c.name;
        // Looking the name up in any kind must give the same descriptor, so no class of another
        // kind may answer to it first.
        EXPECT_EQ(MeClass::Find(c.name, ME_KIND_ANY), descriptor) << c.name;
        EXPECT_STREQ(descriptor->GetBase()->GetName(), c.base) << c.name;
        ObjectRef made;
        descriptor->Create(&made, &screen);
        ASSERT_NE(made.Get(), nullptr) << c.name;
        EXPECT_EQ(made.Get()->GetClass(), descriptor) << c.name;
        // An object that reports its parent's class or size instead of its own fails here or on
        // the line above.
        EXPECT_EQ(made.Get()->GetSize(), descriptor->InstanceSize()) << c.name;
        EXPECT_TRUE(MeClass::IsDerivedFrom(descriptor, c.base)) << c.name;
        // The framework's typed references take it as one of its family.
        if (c.kind == ME_KIND_DATA) {
            // A reference of the wrong family would come out empty. Each family has its own
            // release call, so the kind picks both.
            DaObjectRef typed(made);
            EXPECT_NE(typed.Get(), nullptr) << c.name;
            ObjectRef::ReleaseData(&typed);
        } else if (c.kind == ME_KIND_WIDGET) {
            LoControlRef typed(made);
            EXPECT_NE(typed.Get(), nullptr) << c.name;
            ObjectRef::ReleaseControl(&typed);
        } else {
            GrObjectRef typed(made);
            EXPECT_NE(typed.Get(), nullptr) << c.name;
            ObjectRef::ReleaseGraphic(&typed);
        }
    }
}

// Each data class is made with its defaults, saved, loaded by the name in its record and saved
// again. Comparing the two records covers every saved field, even one with no getter.
TEST(GameClasses, RecordsLoadAsTheirClassAndSaveTheSameBytes)
{
    fe_RegisterClasses();
    TestScreen screen;
    for (const GameClass& c : kGameClasses) {
        if (c.kind != ME_KIND_DATA)
            continue; // the graphicals' records: a chain holding them all (game_graphicals_test)
        ObjectRef made;
        MeClass::Find(c.name, ME_KIND_DATA)->Create(&made, &screen);
        const std::vector<uint8_t> bytes = saveRecord(DaObjectRef(made));
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(bytes[0], std::strlen(c.name)) << c.name; // the record opens with its class name
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]), c.name);
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        DaObjectRef read;
        ASSERT_TRUE(DaObject::LoadByName(&in, &read, &screen)) << c.name;
        // The loader must take exactly its own record; a byte left over would be read as the start
        // of whatever follows.
        EXPECT_EQ(in.Available(), 0u) << c.name;
        ASSERT_NE(read.Get(), nullptr) << c.name;
        EXPECT_STREQ(read->GetClass()->GetName(), c.name);
        EXPECT_EQ(saveRecord(read), bytes) << c.name;
        ObjectRef::ReleaseData(&read);
    }
}

} // namespace

namespace {

// The race page's levels are named by the language's texts after its table
// (the table's last slots name cars): a file that has them shows the words,
// one that stops at the table's end shows the number, never a stray word.
TEST(SetupVariables, LevelsAreNamedByTheTextsAfterTheTable)
{
    TestScreen screen;
    uint32_t level = 0;
    // The function turns a level into a text's number: level 2 gives FE_DIFFICULTY_NAME_TEXT + 2,
    // "Medium" in the sample, and for the damage FE_DAMAGE_NAME_TEXT + 2, "Full".
    fe_AddNameOf(&screen, "LevelName", &level, [](uint32_t v) { return int32_t(FE_DIFFICULTY_NAME_TEXT + v); });
    fe_AddNameOf(&screen, "HarmName", &level, [](uint32_t v) { return int32_t(FE_DAMAGE_NAME_TEXT + v); });
    DaObject* difficulty = screen.Objects().FindVariable("LevelName").Get();
    DaObject* damage = screen.Objects().FindVariable("HarmName").Get();
    ASSERT_NE(difficulty, nullptr);
    ASSERT_NE(damage, nullptr);
    const std::vector<uint8_t> full = language_SampleTexts();
    struct Case {
        uint32_t level;
        const char* difficulty;
        // Null where the level has no damage word to check: damage is checked for three levels,
        // difficulty for five.
        const char* damage;
    };
    const Case cases[] = {{0, "Very easy", "Off"}, {1, "Easy", "Bodywork"}, {2, "Medium", "Full"},
                          {3, "Hard", nullptr},    {4, "Very hard", nullptr}};
    // The variables were made before any texts were set, and the texts are swapped again below, so
    // a word must be looked up each time it is asked for.
    prefs_SetLanguageTexts(full.data(), full.size());
    for (const Case& c : cases) {
        level = c.level;
        EXPECT_STREQ(difficulty->GetText(), c.difficulty) << c.level;
        if (c.damage) {
            EXPECT_STREQ(damage->GetText(), c.damage) << c.level;
        }
    }
    // A language file of the table alone: the numbers.
    std::vector<std::u16string> tableOnly;
    for (const std::string& word : language_SampleWords())
        tableOnly.emplace_back(word.begin(), word.end());
    const std::vector<uint8_t> shorter = language_EncodeTexts(tableOnly);
    prefs_SetLanguageTexts(shorter.data(), shorter.size());
    level = 2;
    EXPECT_STREQ(difficulty->GetText(), "2");
    EXPECT_STREQ(damage->GetText(), "2");
    char word[8];
    // A missing text returns false and still writes an empty string; the buffer starts
    // uninitialised, so the next check relies on that write.
    EXPECT_FALSE(fe_WordOf(FE_LATER_TEXT, word, sizeof word));
    EXPECT_STREQ(word, "");
    // The language texts are shared by the whole program, so they are cleared before the next
    // test.
    prefs_SetLanguageTexts(nullptr, 0);
}

} // namespace
