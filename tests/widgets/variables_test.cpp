// The variables' number and text views: conversions, cached texts, bits,
// strings, lists and expressions.
#include "widgets/data_expression.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include <cmath>
#include <limits>

namespace {

// The tests wrap plain memory, or nothing at all, in a variable object, write through one view
// (number or text) and read back through the other or straight from the memory. That pins down how
// each type rounds, wraps, clips and falls back on input it can't represent. The fixture's SetUp
// registers the classes before each test body, so no test depends on another having run. Tests of
// bound variables also change the memory directly, to show that a variable reads it afresh rather
// than trusting a text it made earlier.
class Variables : public ::testing::Test {
protected:
    void SetUp() override { me_RegisterClasses(); }
};

TEST_F(Variables, FloatsShowTheirValueAndFollowItsChanges)
{
    float value = 1.0f;
    DaFloat v(nullptr, &value);
    struct Case {
        float value;
        const char* text;
    };
    // Texts keep the shortest usual form. 123456789 is no float: near it floats lie 8 apart, so
    // the stored value and its text are 123456792.
    for (const Case& c : {Case{1.0f, "1"}, Case{0.5f, "0.5"}, Case{1.25f, "1.25"}, Case{-3.0f, "-3"},
                          Case{0.0f, "0"}, Case{123456789.0f, "123456792"}, Case{1e10f, "1e+10"}}) {
        value = c.value; // behind the variable's back
        EXPECT_STREQ(v.GetText(), c.text) << c.value;
    }
    v.SetFromText("3");
    EXPECT_EQ(value, 3.0f);
    EXPECT_STREQ(v.GetText(), "3");
    // Leading blanks are skipped and parsing stops at the first character that can't belong to the
    // number: -2.5e1 gives -25 and xyz is dropped. Text with no number at all gives 0.
    v.SetFromText("  -2.5e1xyz");
    EXPECT_EQ(v.GetFloat(), -25.0f);
    v.SetFromText("junk");
    EXPECT_EQ(v.GetFloat(), 0.0f);

    // Without a pointer the variable keeps the value itself.
    DaFloat own(nullptr);
    own.SetFromText("3");
    EXPECT_STREQ(own.GetText(), "3");
}

TEST_F(Variables, RoundedFloatsStoreMultiplesOfTheirStep)
{
    DaFloatRound half(nullptr, nullptr, 0.5f);
    EXPECT_STREQ(half.GetText(), "0.0");
    // 1.3 / 0.5 is 2.6, which becomes 3 steps, or 1.5. The negative case below is not its mirror
    // image: -2.6 plus a half is -2.1, cut toward zero to -2 steps, or -1.0.
    half.SetFloat(1.3f);
    EXPECT_EQ(half.GetFloat(), 1.5f);
    EXPECT_STREQ(half.GetText(), "1.50");
    half.SetFloat(-1.3f);
    EXPECT_EQ(half.GetFloat(), -1.0f);
    EXPECT_STREQ(half.GetText(), "-1.00");
    // 0.1 is 0.2 steps and falls to zero, which shows as "0.0" and not with the two decimals of
    // other values.
    half.SetFloat(0.1f);
    EXPECT_STREQ(half.GetText(), "0.0");

    DaFloatRound whole(nullptr);
    EXPECT_STREQ(whole.GetText(), "0");
    whole.SetFloat(2.6f);
    EXPECT_STREQ(whole.GetText(), "3");
    // A step of 0 or below counts as 1.
    for (float step : {0.0f, -2.0f}) {
        DaFloatRound bad(nullptr, nullptr, step);
        EXPECT_EQ(bad.GetStep(), 1.0f);
        bad.SetFloat(7.4f);
        EXPECT_EQ(bad.GetFloat(), 7.0f);
    }
    // NaN has no nearest multiple, so 0 is stored.
    whole.SetFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(whole.GetFloat(), 0.0f);
}

TEST_F(Variables, ByteAndPercentFloatsPresentAFraction)
{
    float level = 1.0f;
    DaFloatInByte byte(nullptr, &level);
    EXPECT_STREQ(byte.GetText(), "255");
    EXPECT_EQ(byte.GetFloat(), 255.0f);
    // The shown number wraps like a byte before it is scaled: 300 - 256 is 44, stored as 44/255.
    byte.SetFromText("300");
    EXPECT_EQ(level, 44.0f * (1.0f / 255.0f));
    byte.SetFloat(255.0f);
    EXPECT_EQ(level, 1.0f);

    DaFloatPercent percent(nullptr, &level);
    percent.SetFromText("50");
    EXPECT_EQ(level, 0.5f);
    EXPECT_STREQ(percent.GetText(), "50");
    EXPECT_EQ(percent.GetFloat(), 50.0f);
    percent.SetFloat(25.0f);
    EXPECT_EQ(level, 0.25f);
    // A stored level a hair under a whole percent (0.7 and 0.6 as floats)
    // reads as that percent, not one less.
    for (const auto& [stored, shown] : {std::pair{0.7f, "70"}, std::pair{0.6f, "60"}, std::pair{0.29f, "29"}}) {
        level = stored;
        // A new variable for each value, so no text made for the previous one can take part.
        DaFloatPercent fresh(nullptr, &level);
        EXPECT_STREQ(fresh.GetText(), shown) << stored;
        EXPECT_EQ(fresh.GetFloat(), float(std::atoi(shown))) << stored;
    }
}

TEST_F(Variables, IntegersConvertEveryValueAndShowIt)
{
    DaUL ul(nullptr);
    // Halves go up: 2.5 + 0.5 is 3.
    ul.SetFloat(2.5f);
    EXPECT_EQ(ul.GetFloat(), 3.0f);
    // Above the signed 32-bit maximum, so a signed conversion on the way would show. A float holds
    // this value exactly, which allows the exact comparison.
    uint32_t big = 4000000000u;
    DaUL bigView(nullptr, &big);
    EXPECT_STREQ(bigView.GetText(), "4000000000");
    EXPECT_EQ(bigView.GetFloat(), 4000000000.0f);

    int32_t i = 0;
    DaINT n(nullptr, &i);
    n.SetFloat(-2.7f);
    EXPECT_EQ(i, -2);
    // The minimum has no positive counterpart in 32 bits, so it must survive both printing and
    // parsing without being negated as an int32_t.
    i = std::numeric_limits<int32_t>::min();
    EXPECT_STREQ(n.GetText(), "-2147483648");
    n.SetFromText("-2147483648");
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());

    int16_t s = 0;
    DaSW sw(nullptr, &s);
    sw.SetFloat(-2.7f);
    EXPECT_EQ(s, -2); // -2.2 truncated
    // The text's fraction counts: 12.5 rounds to 13 instead of stopping at the point.
    sw.SetFromText("12.5");
    EXPECT_EQ(s, 13);

    uint8_t b = 0;
    DaUB ub(nullptr, &b);
    // Only the low byte stays, 300 - 256 = 44, and the text path agrees.
    ub.SetFloat(300.0f);
    EXPECT_EQ(b, 44);
    ub.SetFromText("300");
    EXPECT_EQ(b, 44);
    EXPECT_STREQ(ub.GetText(), "44");

    // Values no integer holds give 0, never undefined behaviour.
    for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f}) {
        ul.SetFloat(odd);
        n.SetFloat(odd);
        sw.SetFloat(odd);
        ub.SetFloat(odd);
        EXPECT_EQ(ul.GetFloat(), 0.0f);
        EXPECT_EQ(i, 0);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(b, 0);
    }
    ul.SetFromText("99999999999999999999999999999999999999999999");
    EXPECT_EQ(ul.GetFloat(), 0.0f); // beyond 2^63
    ub.SetFromText("1e400");
    EXPECT_EQ(b, 0);
}

TEST_F(Variables, BitsAndFlagsViewOneBit)
{
    uint8_t bytes[2] = {0, 0};
    // Bit 10 lies in byte 10 / 8 = 1 at position 10 % 8 = 2, hence the mask 0x04.
    DaBit bit(nullptr, bytes, 10);
    bit.SetFloat(1.0f);
    EXPECT_EQ(bytes[1], 0x04);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_STREQ(bit.GetText(), "1");
    bit.SetFromText("0");
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bit.GetFloat(), 0.0f);

    // With all bits set, a stray read or write through the negative index would show.
    bytes[0] = 0xFF;
    DaBit negative(nullptr, bytes, -1);
    EXPECT_EQ(negative.GetFloat(), 0.0f);
    negative.SetFloat(0.0f);
    EXPECT_EQ(bytes[0], 0xFF);
    DaBit none(nullptr);
    none.SetFloat(1.0f);
    EXPECT_STREQ(none.GetText(), "0");

    uint32_t word = 0x10;
    // The mask covers two bits. Setting turns on both (0x10 becomes 0x13), one of them is enough
    // to read as 1 (0x12), and clearing removes both while leaving 0x10 alone.
    DaULFlag flag(nullptr, &word, 0x3);
    EXPECT_EQ(flag.GetFloat(), 0.0f);
    flag.SetFromText("1");
    EXPECT_EQ(word, 0x13u);
    word = 0x12;
    EXPECT_STREQ(flag.GetText(), "1");
    flag.SetFloat(0.0f);
    EXPECT_EQ(word, 0x10u);
    DaULFlag unbound(nullptr);
    unbound.SetFloat(1.0f);
    EXPECT_EQ(unbound.GetFloat(), 0.0f);
}

TEST_F(Variables, StringsViewABufferOrOwnTheirText)
{
    char four[5] = "";
    // The capacity excludes the terminator, so 4 characters need an array of 5.
    DaString limited(nullptr, four, 4, nullptr);
    limited.SetFromText("racing");
    EXPECT_STREQ(four, "raci");
    // Null leaves a bound buffer untouched; only an empty text clears it.
    limited.SetFromText(nullptr);
    EXPECT_STREQ(four, "raci");
    limited.SetFromText("");
    EXPECT_STREQ(four, "");

    char held[8] = "abc";
    // A capacity of -1 takes the length of the text already there, 3 for "abc", and not the
    // array's 8.
    DaString asLong(nullptr, held, -1, nullptr);
    asLong.SetFromText("wxyz12");
    EXPECT_STREQ(held, "wxy");
    EXPECT_EQ(asLong.TextLength(), 3u);

    DaString own(nullptr);
    EXPECT_EQ(own.GetText(), nullptr);
    EXPECT_EQ(own.TextLength(), 0u);
    EXPECT_EQ(own.GetFloat(), 0.0f);
    own.SetFloat(0.5f);
    EXPECT_STREQ(own.GetText(), "0.5");
    // A whole number keeps its point here, unlike in DaFloat, and the capacity shrinks to the new
    // text's 2 characters.
    own.SetFloat(2.0f);
    EXPECT_STREQ(own.GetText(), "2.");
    EXPECT_EQ(own.GetCapacity(), 2);
    // An owned text is dropped by null, unlike the bound buffer above.
    own.SetFromText(nullptr);
    EXPECT_EQ(own.GetText(), nullptr);

    // Numbers, not texts, decide equality.
    DaString one(nullptr, "1.0", nullptr);
    DaFloat number(nullptr);
    number.SetFloat(1.0f);
    EXPECT_TRUE(one.Equals(&number));
    EXPECT_TRUE(number.Equals(&one));
    DaString other(nullptr);
    // The copy takes the number's text, "1"; SetFloat would have given "1.".
    other.CopyValue(&number);
    EXPECT_STREQ(other.GetText(), "1");

    char buffer[8] = "";
    own.SetFromText("mine");
    own.SetBuffer(buffer, 7);
    own.SetFromText("yours");
    EXPECT_STREQ(buffer, "yours");
}

TEST_F(Variables, ListsSelectWithinTheirItems)
{
    char a[] = "alpha", b[] = "beta";
    char* names[] = {a, b};
    DaStringArray strings(nullptr, names, 2, "Names");
    EXPECT_EQ(strings.GetItemCount(), 2);
    EXPECT_STREQ(strings.GetText(), "alpha");
    strings.SelectItem(1);
    EXPECT_STREQ(strings.GetText(), "beta");
    for (int32_t outside : {2, -1, 1000}) {
        // Selecting item 1 first proves that an outside index goes back to item 0 instead of
        // leaving the selection alone.
        strings.SelectItem(1);
        strings.SelectItem(outside);
        EXPECT_EQ(strings.GetSelected(), 0) << outside;
    }
    DaStringArray empty(nullptr);
    empty.SelectItem(3);
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_EQ(empty.GetFloat(), 0.0f);
    EXPECT_EQ(empty.GetItemCount(), 0);

    uint32_t values[3] = {10, 4000000000u, 0};
    DaULArray numbers(nullptr, values, 3, "Values");
    numbers.SelectItem(1);
    EXPECT_STREQ(numbers.GetText(), "4000000000");
    EXPECT_EQ(numbers.GetFloat(), 4000000000.0f);
    numbers.SelectItem(0);
    EXPECT_STREQ(numbers.GetText(), "10");
    // The selection is unchanged, yet the text must follow the memory.
    values[0] = 11;
    EXPECT_STREQ(numbers.GetText(), "11");
    numbers.SelectItem(3); // the count: item 0
    EXPECT_EQ(numbers.GetSelected(), 0);
    numbers.SelectItem(2);
    EXPECT_STREQ(numbers.GetText(), "0");
    DaULArray none(nullptr);
    EXPECT_EQ(none.GetText(), nullptr);
    EXPECT_EQ(none.GetFloat(), 0.0f);
}

// Counts the reads of its number.
struct CountingNumber : DaFloat {
    explicit CountingNumber(float v) : DaFloat(nullptr) { SetFloat(v); }
    float GetFloat() override
    {
        ++reads;
        return DaFloat::GetFloat();
    }
    int reads = 0;
};

TEST_F(Variables, ExpressionsCompareTwoNumbers)
{
    // readsOfB shows whether the second operand was evaluated: OR skips it when a is 1, AND when a
    // is 0, and the unknown operator 8 doesn't read it and gives 0.
    struct Case {
        uint32_t op;
        float a, b;
        float result;
        int readsOfB;
    };
    const Case cases[] = {
        {DAEXPR_EQUAL, 2, 2, 1, 1},   {DAEXPR_EQUAL, 2, 3, 0, 1},     {DAEXPR_GREATER, 3, 2, 1, 1},
        {DAEXPR_GREATER, 2, 2, 0, 1}, {DAEXPR_GREATER_OR_EQUAL, 2, 2, 1, 1}, {DAEXPR_LESS, 1, 2, 1, 1},
        {DAEXPR_LESS, 2, 2, 0, 1},    {DAEXPR_LESS_OR_EQUAL, 2, 2, 1, 1},    {DAEXPR_NOT_EQUAL, 1, 2, 1, 1},
        {DAEXPR_NOT_EQUAL, 2, 2, 0, 1}, {DAEXPR_OR, 1, 0, 1, 0},             {DAEXPR_OR, 0, 1, 1, 1},
        {DAEXPR_OR, 0, 0, 0, 1},      {DAEXPR_AND, 0, 1, 0, 0},              {DAEXPR_AND, 1, 1, 1, 1},
        {DAEXPR_AND, 1, 0, 0, 1},     {8, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.a << " " << c.b);
        auto* b = new CountingNumber(c.b);
        DaBooleanExpression e(nullptr, DaObjectRef(new CountingNumber(c.a)), DaObjectRef(b), nullptr);
        e.SetOperator(c.op);
        EXPECT_EQ(e.GetFloat(), c.result);
        // Checked before GetText, which may read the operands again.
        EXPECT_EQ(b->reads, c.readsOfB);
        EXPECT_STREQ(e.GetText(), c.result != 0.0f ? "1" : "0");
    }
    // A missing operand is not taken as 0, or 3 > 0 would give 1.
    DaBooleanExpression missing(nullptr, DaObjectRef(new CountingNumber(3)), DaObjectRef(), nullptr);
    missing.SetOperator(DAEXPR_GREATER);
    EXPECT_EQ(missing.GetFloat(), 0.0f);
    EXPECT_STREQ(missing.GetText(), "0");
    EXPECT_STREQ(daexpr_OperatorNames[DAEXPR_GREATER_OR_EQUAL], "Greater or equal");
}

} // namespace
