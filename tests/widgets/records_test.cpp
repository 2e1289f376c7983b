// The data family's records: exact bytes, round trips, binding to the
// system's variables, and the reader's bounds.
#include "foundation/streams.h"
#include "widgets/data_expression.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"
#include "widgets/palette.h"
#include "widgets/record_io.h"

#include "record_bytes.h"
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "test_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// A class of another family, registered only for one test.
struct OtherFamily : MeObject {
    explicit OtherFamily(MeSystem*) {}
    ME_DECLARE_CLASS();
};
ME_DEFINE_CLASS(OtherFamily)

class Records : public ::testing::Test {
protected:
    // Tests check the recorded dialog calls by exact count, so the list is emptied on both sides
    // of a test; an entry left over would upset checks such as size() == 1.
    void SetUp() override { me_ClearDialogCalls(); }
    void TearDown() override { me_ClearDialogCalls(); }

    // Reads one record; the result of the read.
    bool load(const std::vector<uint8_t>& bytes, DaObjectRef* out, uint32_t* left = nullptr)
    {
        MemReader in(bytes.data(), uint32_t(bytes.size()));
        const bool ok = DaObject::LoadByName(&in, out, &screen);
        // A successful load says nothing about what follows the record, so the bytes not consumed
        // are handed back for the caller to judge. They are reported after a failed read too.
        if (left)
            *left = in.Available();
        return ok;
    }
    // Load, then save again: the bytes must come back the same.
    void expectRoundTrip(const std::vector<uint8_t>& bytes)
    {
        DaObjectRef read;
        // Starts at a wrong value, so the check for 0 can pass only if load() really stored the
        // count.
        uint32_t left = 1;
        ASSERT_TRUE(load(bytes, &read, &left));
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(saveRecord(read), bytes);
        ObjectRef::ReleaseData(&read);
    }

    // The system that load() passes to the reader. Variables a test adds to it are the ones that
    // named records can bind to.
    TestScreen screen;
};

TEST_F(Records, AreWrittenByteForByte)
{
    // A null reference is still a record: one zero byte, standing where the length of the class
    // name would be. An empty vector means instead that the save failed.
    EXPECT_EQ(saveRecord(DaObjectRef()), std::vector<uint8_t>{0});

    EXPECT_EQ(saveRecord(DaObjectRef(new DaString(nullptr, "abc", nullptr))),
              RecordBytes().named("DaString").u8(0).u16(3).u16(3).text("abc").take());

    // The record of a named DaUL ends after its name. The value 1 behind the pointer is not in the
    // bytes, so a reader has to get it from the variable it binds to.
    uint32_t sound = 1;
    EXPECT_EQ(saveRecord(DaObjectRef(new DaUL(nullptr, &sound, "SoundOn"))),
              RecordBytes().named("DaUL").named("SoundOn").take());

    // An expression writes its own name, the operator as a u32 (1 for DAEXPR_GREATER), then both
    // operands as complete records with their class names, first operand first.
    auto* expression = new DaBooleanExpression(nullptr, DaObjectRef(new DaFloat(nullptr, nullptr, "Speed")),
                                               DaObjectRef(new DaINT(nullptr)), nullptr);
    expression->SetOperator(DAEXPR_GREATER);
    EXPECT_EQ(saveRecord(DaObjectRef(expression)), RecordBytes()
                                                       .named("DaBooleanExpression")
                                                       .u8(0)
                                                       .u32(1)
                                                       .named("DaFloat")
                                                       .named("Speed")
                                                       .named("DaINT")
                                                       .u8(0)
                                                       .take());

    // The capacity of -1 is written as 0xFFFF, while the length is the 3 characters before the
    // terminator, not the 8 bytes of the array. This record has a name and still carries its text,
    // unlike the DaUL above.
    char buffer[8] = "abc";
    EXPECT_EQ(saveRecord(DaObjectRef(new DaString(nullptr, buffer, -1, "Player"))),
              RecordBytes().named("DaString").named("Player").u16(0xFFFF).u16(3).text("abc").take());
    EXPECT_EQ(saveRecord(DaObjectRef(new DaString(nullptr))),
              RecordBytes().named("DaString").u8(0).u16(0).u16(0).take());
}

TEST_F(Records, EveryDataClassRoundTrips)
{
    // Walks the registry instead of a fixed list, so a newly registered data class is tested here
    // without an edit.
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA)) {
        SCOPED_TRACE(c->GetName());
        // The second name belongs to no variable of the screen, so the object read back must carry
        // the name itself for the bytes to match.
        for (const char* name : {static_cast<const char*>(nullptr), "Unbound name"}) {
            ObjectRef made;
            c->Create(&made, &screen);
            DaObjectRef variable(made);
            ASSERT_TRUE(variable);
            variable->SetName(name);
            variable->SetFromText("7");
            const std::vector<uint8_t> bytes = saveRecord(variable);
            // Even a null reference gives one byte, so an empty result can only be a failed save.
            ASSERT_FALSE(bytes.empty());
            expectRoundTrip(bytes);
        }
    }
    // With fields of their own.
    auto* inner = new DaBooleanExpression(nullptr, DaObjectRef(new DaString(nullptr, "1.0", nullptr)),
                                          DaObjectRef(new DaUB(nullptr, nullptr, "Laps")), "Inner");
    inner->SetOperator(DAEXPR_AND);
    // The second operand is null and takes a single zero byte, while the first is a whole
    // expression with operands of its own. This checks that the reader finds its place again after
    // a nested record.
    auto* outer = new DaBooleanExpression(nullptr, DaObjectRef(inner), DaObjectRef(), "Outer");
    outer->SetOperator(DAEXPR_OR);
    expectRoundTrip(saveRecord(DaObjectRef(outer)));
    expectRoundTrip(RecordBytes().named("DaString").named("Long").u16(0xFFFF).u16(2).text("xy").take());
    // Operator 200 with two null operands has to load and come back as 200: the reader keeps the
    // number as it finds it.
    expectRoundTrip(RecordBytes().named("DaBooleanExpression").u8(0).u32(200).u8(0).u8(0).take());
}

TEST_F(Records, ANamedRecordBindsToTheSystemsVariableAndAnUnnamedOneKeepsItsValue)
{
    uint32_t soundOn = 1;
    // The variable is tied to the address of soundOn, so later writes to the local are seen
    // through the object.
    DaObjectRef live = screen.Objects().AddVariableUL("SoundOn", &soundOn);
    // Three records lie back to back in one stream. Each read must stop exactly at the end of its
    // record, or the next would take a wrong byte as the length of its class name.
    const std::vector<uint8_t> bytes = RecordBytes()
                                           .named("DaUL")
                                           .named("SoundOn")
                                           .named("DaString")
                                           .u8(0)
                                           .u16(4)
                                           .u16(2)
                                           .text("12")
                                           .named("DaUL")
                                           .named("Nobody")
                                           .take();
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    DaObjectRef bound, own, unknown;
    ASSERT_TRUE(DaObject::LoadByName(&in, &bound, &screen));
    ASSERT_TRUE(DaObject::LoadByName(&in, &own, &screen));
    ASSERT_TRUE(DaObject::LoadByName(&in, &unknown, &screen));
    EXPECT_EQ(in.Available(), 0u);

    // Binding returns the very object the system holds, not a copy with the same name. That is why
    // setting soundOn to 0 afterwards shows in bound->GetFloat().
    EXPECT_EQ(bound.Get(), live.Get());
    soundOn = 0;
    EXPECT_EQ(bound->GetFloat(), 0.0f);
    EXPECT_STREQ(own->GetText(), "12");
    EXPECT_EQ(own->GetName(), nullptr);
    // A name the system does not know is no error: the read succeeds with an object that keeps the
    // name and reads as "0", and no dialog is raised.
    ASSERT_NE(unknown.Get(), nullptr);
    EXPECT_STREQ(unknown->GetName(), "Nobody");
    EXPECT_STREQ(unknown->GetText(), "0");
    EXPECT_TRUE(me_DialogCalls().empty());

    // Operands bind the same way.
    const std::vector<uint8_t> condition =
        RecordBytes().named("DaBooleanExpression").u8(0).u32(0).named("DaUL").named("SoundOn").named("DaUL").u8(0).take();
    DaObjectRef expression;
    ASSERT_TRUE(load(condition, &expression));
    auto* e = static_cast<DaBooleanExpression*>(expression.Get());
    EXPECT_EQ(e->Variable1().Get(), live.Get());
    EXPECT_EQ(e->GetFloat(), 1.0f); // 0 == 0
    // The operand is read afresh at each evaluation. With soundOn at 5 the comparison becomes 5 ==
    // 0, so the same expression now gives 0.
    soundOn = 5;
    EXPECT_EQ(e->GetFloat(), 0.0f);
    ObjectRef::ReleaseData(&expression);
}

TEST_F(Records, AnUnknownClassIsReportedAndAnotherFamilysIsRefusedQuietly)
{
    LogCapture log;
    // The reference starts out holding an object, so the check after the failed load shows that
    // the reader clears it and does not leave the old value behind.
    DaObjectRef read(new DaFloat(nullptr));
    EXPECT_FALSE(load(RecordBytes().named("DaNoSuch").u8(0).take(), &read));
    EXPECT_FALSE(read);
    ASSERT_EQ(me_DialogCalls().size(), 1u);
    EXPECT_EQ(me_DialogCalls()[0].dialog, "EdMessageDialog");
    EXPECT_EQ(me_DialogCalls()[0].title, "Unknown data class");
    EXPECT_EQ(me_DialogCalls()[0].argument, "DaNoSuch");
    EXPECT_EQ(me_DialogCalls()[0].system, &screen);
    EXPECT_TRUE(log.contains("Warning!"));
    EXPECT_TRUE(log.contains("Unknown data class"));
    EXPECT_TRUE(log.contains("DaNoSuch"));

    // A class of another family, and a family base that makes no instance.
    me_RegisterClass<OtherFamily>("GrOtherFamily", "MeObject", ME_KIND_GRAPHICAL);
    // Drops the call recorded for DaNoSuch; otherwise the check below that nothing was reported
    // would fail.
    me_ClearDialogCalls();
    EXPECT_FALSE(load(RecordBytes().named("GrOtherFamily").u8(0).take(), &read));
    EXPECT_FALSE(load(RecordBytes().named("DaObject").u8(0).take(), &read));
    EXPECT_FALSE(load(RecordBytes().named("MeObject").take(), &read));
    EXPECT_FALSE(read);
    EXPECT_TRUE(me_DialogCalls().empty());
    // The registry is shared by the tests in this program, so GrOtherFamily must not stay in it.
    // Destroying it removes the framework's classes as well, hence the new registration.
    MeClass::DestroyRegistry();
    me_RegisterClasses();
}

TEST_F(Records, EveryShortenedRecordFailsFromMemoryAndFromAFile)
{
    // Named and unnamed objects, a text and an operator are mixed here, so that the cuts below
    // fall inside many different fields.
    auto* expression = new DaBooleanExpression(nullptr, DaObjectRef(new DaString(nullptr, "text", "Label")),
                                               DaObjectRef(new DaFloatRound(nullptr, nullptr, 0.5f, nullptr)), "E");
    const std::vector<uint8_t> whole = saveRecord(DaObjectRef(expression));
    // The expression's class name takes 20 bytes, its own name 2 and the operator 4. A record
    // longer than 40 bytes therefore reaches well into the operands.
    ASSERT_GT(whole.size(), 40u);
    TempDir dir;
    // Runs from one byte to one less than the whole, so each proper prefix is tried. None may pass
    // as a complete record, and a failed read must leave the reference empty.
    for (size_t size = 1; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(size));
        DaObjectRef read;
        EXPECT_FALSE(load(part, &read));
        EXPECT_FALSE(read);
        dir.write("part.bin", std::vector<unsigned char>(part.begin(), part.end()));
        // The same cut is read from a file, so the failure does not depend only on how MemReader
        // treats its end.
        FileStream file((dir / "part.bin").c_str(), false);
        EXPECT_FALSE(DaObject::LoadByName(&file, &read, &screen));
    }
    dir.write("whole.bin", std::vector<unsigned char>(whole.begin(), whole.end()));
    FileStream file((dir / "whole.bin").c_str(), false);
    DaObjectRef read;
    ASSERT_TRUE(DaObject::LoadByName(&file, &read, &screen));
    EXPECT_EQ(saveRecord(read), whole);
    ObjectRef::ReleaseData(&read);
}

TEST_F(Records, ALongUnknownClassNameFitsItsBuffer)
{
    DaObjectRef read;
    // The longest name a u8 length can state. The record ends right after it, and the dialog must
    // still receive all 255 characters.
    const std::string name(255, 'Z');
    EXPECT_FALSE(load(RecordBytes().named(name).take(), &read));
    ASSERT_EQ(me_DialogCalls().size(), 1u);
    EXPECT_EQ(me_DialogCalls()[0].argument, name);
}

// Expressions nested `depth` deep around one number: depth + 1 records.
std::vector<uint8_t> nested(int depth)
{
    RecordBytes b;
    // Each round opens an expression inside the first operand of the one before. The zeros after
    // the number are the null second operands, innermost first: nested(1) is one expression
    // header, the DaFloat and one zero.
    for (int i = 0; i < depth; ++i)
        b.named("DaBooleanExpression").u8(0).u32(0);
    b.named("DaFloat").u8(0);
    for (int i = 0; i < depth; ++i)
        b.u8(0);
    return b.take();
}

TEST_F(Records, NestingStopsAtSixtyFourRecords)
{
    DaObjectRef read;
    // The innermost number counts as a record too, so ME_MAX_RECORD_DEPTH - 1 expressions reach
    // the limit exactly and one more goes over it.
    ASSERT_TRUE(load(nested(ME_MAX_RECORD_DEPTH - 1), &read));
    EXPECT_EQ(saveRecord(read), nested(ME_MAX_RECORD_DEPTH - 1));
    EXPECT_FALSE(load(nested(ME_MAX_RECORD_DEPTH), &read));
    EXPECT_FALSE(read);
    EXPECT_FALSE(load(nested(5000), &read));
    EXPECT_TRUE(me_DialogCalls().empty());

    // An expression that contains itself cannot be written.
    auto* loop = new DaBooleanExpression(nullptr);
    DaObjectRef held(loop);
    // The expression now holds a reference to itself, so its count cannot fall to zero merely
    // because held goes away. Following the operands would never end, and the writer has to fail
    // instead.
    loop->Variable1() = held;
    EXPECT_TRUE(saveRecord(held).empty());
    ObjectRef::ReleaseData(&held);
}

TEST_F(Records, AStoredTextIsTakenOnlyWithinItsCapacity)
{
    struct Case {
        uint16_t capacity, length;
        const char* text;
        bool ok;
        const char* expected; // null: no text
    };
    // The length may equal the capacity but not exceed it: 3/3 passes, 3/4 and 0/1 fail. A zero
    // length has two meanings: with capacity 5 it is an empty text, with capacity 0 there is no
    // text at all.
    const Case cases[] = {
        {3, 3, "abc", true, "abc"},      {0xFFFF, 3, "abc", true, "abc"}, {5, 0, "", true, ""},
        {0, 0, "", true, nullptr},       {3, 4, "abcd", false, nullptr},  {0, 1, "a", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.length);
        const std::vector<uint8_t> bytes =
            RecordBytes().named("DaString").u8(0).u16(c.capacity).u16(c.length).text(c.text).take();
        DaObjectRef read;
        ASSERT_EQ(load(bytes, &read), c.ok);
        if (!c.ok)
            continue;
        if (c.expected)
            EXPECT_STREQ(read->GetText(), c.expected);
        else
            EXPECT_EQ(read->GetText(), nullptr);
        EXPECT_EQ(saveRecord(read), bytes); // the capacity is kept
    }

    // A Load into a view leaves the caller's buffer alone and owns its text.
    char buffer[16] = "caller";
    DaString view(nullptr, buffer, 15, nullptr);
    // Load() is called directly here, so the bytes start at the variable's name. The class name in
    // front of it belongs to LoadByName.
    const std::vector<uint8_t> body = RecordBytes().u8(0).u16(9).u16(2).text("hi").take();
    MemReader in(body.data(), uint32_t(body.size()));
    ASSERT_TRUE(view.Load(&in, &screen));
    EXPECT_STREQ(buffer, "caller");
    EXPECT_TRUE(view.OwnsText());
    EXPECT_STREQ(view.GetText(), "hi");
    // The capacity now comes from the record, not from the 15 the view was built with.
    EXPECT_EQ(view.GetCapacity(), 9);
}

TEST_F(Records, ATextIsSavedOnlyInAFormItsReaderTakes)
{
    // One character more than a u16 length can state, so the save must fail. After pop_back() the
    // text has 65535 and fits exactly.
    std::string big(65536, 'x');
    DaObjectRef tooLong(new DaString(nullptr, big.c_str(), nullptr));
    EXPECT_TRUE(saveRecord(tooLong).empty());
    big.pop_back();
    EXPECT_EQ(saveRecord(DaObjectRef(new DaString(nullptr, big.c_str(), nullptr))).size(), 1 + 8 + 1 + 4 + 65535u);

    // The capacity written is never below the length written.
    std::vector<char> buffer(70001, 'y');
    // The terminator makes the text 5000 long while the capacity stays 70000. Cut to 16 bits that
    // capacity would be 70000 - 65536 = 4464, less than the length, and the reader would refuse
    // the record.
    buffer[5000] = 0;
    const std::vector<uint8_t> wide = saveRecord(DaObjectRef(new DaString(nullptr, buffer.data(), 70000, nullptr)));
    ASSERT_EQ(wide.size(), 1 + 8 + 1 + 4 + 5000u);
    // The capacity sits at offset 10, after the length byte, the 8 letters of "DaString" and the
    // empty name's length; its low byte comes first.
    EXPECT_EQ(wide[10] | wide[11] << 8, 5000);
    // Here the capacity limits the text: a view of 2 over "abcdef" saves only "ab".
    char shortView[8] = "abcdef";
    EXPECT_EQ(saveRecord(DaObjectRef(new DaString(nullptr, shortView, 2, nullptr))),
              RecordBytes().named("DaString").u8(0).u16(2).u16(2).text("ab").take());
    expectRoundTrip(wide);
}

// ------------------------------------------------------------ fuzz seeds

// The seeds of the record fuzz target, made by the writers.
std::map<std::string, std::vector<uint8_t>> seedImages()
{
    std::map<std::string, std::vector<uint8_t>> seeds;
    BufferWriter all;
    // Each data class adds one record in registry order, so registering another class changes this
    // seed as well.
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA)) {
        ObjectRef made;
        c->Create(&made, nullptr);
        DaObjectRef v(made);
        v->SetFromText("1");
        DaObject::SaveByName(&all, &v);
    }
    seeds["every_class.bin"] = all.Take();

    auto* inner = new DaBooleanExpression(nullptr, DaObjectRef(new DaUL(nullptr, nullptr, "SoundOn")),
                                          DaObjectRef(new DaString(nullptr, "1", "Label")), "Inner");
    inner->SetOperator(DAEXPR_NOT_EQUAL);
    auto* outer = new DaBooleanExpression(nullptr, DaObjectRef(inner), DaObjectRef(new DaFloat(nullptr)), nullptr);
    outer->SetOperator(DAEXPR_AND);
    seeds["expressions.bin"] = saveRecord(DaObjectRef(outer));

    // Three forms of colour go into one stream: a palette entry, a caller's own four floats, and
    // null.
    BufferWriter colours;
    me_ColorSave(&colours, me_GetPaletteColor(11));
    const float own[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    me_ColorSave(&colours, own);
    me_ColorSave(&colours, nullptr);
    seeds["colours.bin"] = colours.Take();

    seeds["null.bin"] = saveRecord(DaObjectRef());
    return seeds;
}

TEST_F(Records, FuzzSeedsAreTheWritersOutput)
{
    const std::string folder = VRAX_SOURCE_DIR "/tests/fuzz/seeds/widget_records/";
    for (const auto& [name, bytes] : seedImages()) {
        SCOPED_TRACE(name);
        // A change in what the writers produce shows here as a difference from the stored seed.
        EXPECT_EQ(fuzz_StoredSeed(folder + name, bytes), bytes);
    }
}

} // namespace
