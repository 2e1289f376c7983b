/*
 * Pins down what Str promises its callers: construction, comparison, formatting, searching,
 * editing, fields and number parsing. The tests share no state; each builds its own Str values and
 * checks the resulting text through Text() or Str's own operators. Several run one object through
 * a chain of changes, so order matters there: an expectation describes the text left by the edits
 * above it.
 */
#include "foundation/str_class.h"

#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Str, NullAndLengthConstructors)
{
    // A null pointer must give a usable empty text: the two appends that follow start from it and
    // reach "abcd".
    Str fromNull(nullptr);
    EXPECT_STREQ(fromNull.Text(), "");
    fromNull += "abc";
    fromNull += 'd';
    EXPECT_STREQ(fromNull.Text(), "abcd");

    EXPECT_STREQ(Str("hello", 3).Text(), "hel");
    // A length of 0 means the whole text, not an empty one, while 3 above cuts "hello" to "hel".
    EXPECT_STREQ(Str("hello", 0).Text(), "hello");
    EXPECT_STREQ(Str(-42).Text(), "-42");
    EXPECT_STREQ(Str().Text(), "");
    EXPECT_NE(Str().Text(), nullptr);
}

TEST(Str, AssignmentAndEquality)
{
    Str a("one");
    Str b(a);
    b += Str("two");
    EXPECT_STREQ(a.Text(), "one");
    EXPECT_EQ(b, "onetwo");
    EXPECT_EQ(a + b, "oneonetwo");
    EXPECT_EQ(a + "!", "one!");
    a = 'x';
    EXPECT_EQ(a, "x");
    a = b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != static_cast<const char*>(nullptr));
    EXPECT_FALSE(a == static_cast<const char*>(nullptr));
    // Assigning a piece of its own text.
    a = a.Text() + 3;
    // a held "onetwo", so Text() + 3 pointed at "two" inside a's own text; the assignment must not
    // destroy that source before it has been copied.
    EXPECT_EQ(a, "two");
    Str& same = a; // through a reference, as self-assignment happens in practice
    a = same;
    EXPECT_EQ(a, "two");
}

TEST(Str, FormatOfAnyLength)
{
    Str s;
    s.Format("%s-%i", "ab", 7);
    EXPECT_EQ(s, "ab-7");
    s.AppendFormat("/%u", 9u);
    EXPECT_EQ(s, "ab-7/9");
    // Longer than any fixed formatting buffer would hold.
    std::string big(5000, 'q');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.Length(), 5002u);
    EXPECT_EQ(std::string(s.Text()), "<" + big + ">");
}

TEST(Str, SearchFunctions)
{
    Str s("abcabc");
    EXPECT_TRUE(s.Contains("abcabc"));
    EXPECT_TRUE(s.Contains("cab"));
    EXPECT_FALSE(s.Contains("abcabcd"));
    EXPECT_TRUE(s.Contains(""));
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find('c', 3), 5);
    EXPECT_EQ(s.Find('c', 99), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.FindLast('b'), 4);
    EXPECT_EQ(Str("xyz").FindLast('x'), 0);
    EXPECT_EQ(s.FindLast('q'), -1);
    EXPECT_EQ(s.CompareN("abd", 2), 0);
    // The result is the difference of the first unequal characters, here 'c' - 'd' = -1; with a
    // count of 2 the same texts compare equal.
    EXPECT_EQ(s.CompareN("abd", 3), 'c' - 'd');
    EXPECT_EQ(Str("ab").CompareN("ab", 10), 0);
    EXPECT_GT(Str("ab").CompareN("a", 10), 0);
}

TEST(Str, EditingWithPositionsPastTheEnd)
{
    // edit is a plain function pointer, which works because the lambdas capture nothing; each
    // builds a fresh Str, so the cases cannot affect one another. Substring(1, 3) takes both ends,
    // positions 1 to 3 of "hello", giving "ell", whereas Delete(1, 2) takes a position and a
    // count.
    struct Case {
        const char* name;
        Str (*edit)();
        const char* expected;
    } cases[] = {
        {"substring", [] { return Str("hello").Substring(2); }, "llo"},
        {"substring past end", [] { return Str("hello").Substring(9); }, ""},
        {"range inclusive", [] { return Str("hello").Substring(1, 3); }, "ell"},
        {"range end clamped", [] { return Str("hello").Substring(3, 99); }, "lo"},
        {"insert char", [] { return Str("ac").Insert('b', 1); }, "abc"},
        {"insert text at end", [] { return Str("ab").Insert("cd", 99); }, "abcd"},
        {"delete", [] { return Str("abcdef").Delete(1, 2); }, "adef"},
        {"delete past end", [] { return Str("abcdef").Delete(4, 99); }, "abcd"},
        {"delete outside", [] { return Str("abc").Delete(3, 1); }, "abc"},
        {"left", [] { return Str("abcdef").Left(2); }, "ab"},
        {"left longer", [] { return Str("ab").Left(5); }, "ab"},
        {"drop last", [] { return Str("ab").DropLast(); }, "a"},
        {"drop last of empty", [] { return Str().DropLast(); }, ""},
        {"pad at end", [] { return Str("ab").Pad('.', 3); }, "ab..."},
        {"pad in front", [] { return Str("ab").Pad('0', 2, 0); }, "00ab"},
        {"upper", [] { return Str("aB\xe4z").Upper(); }, "AB\xe4Z"},
        {"lower", [] { return Str("aB\xc4Z").Lower(); }, "ab\xc4z"},
        {"set length", [] { return Str("abc").SetLength(4); }, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.edit().Text(), c.expected) << c.name;
}

TEST(Str, Replacing)
{
    Str s("a-b-c");
    EXPECT_EQ(s.Replace('-', '+'), 2u);
    EXPECT_EQ(s, "a+b+c");
    EXPECT_EQ(s.ReplaceAll("+", "--"), 2u);
    EXPECT_EQ(s, "a--b--c");
    EXPECT_EQ(s.ReplaceAll("--", ""), 2u);
    EXPECT_EQ(s, "abc");
    // A replacement holding the searched text does not loop.
    EXPECT_EQ(s.ReplaceAll("b", "bb"), 1u);
    EXPECT_EQ(s, "abbc");
    EXPECT_EQ(s.ReplaceAll("abbc", ""), 1u);
    EXPECT_EQ(s, "");
    // An empty search text matches nothing and answers 0; it would otherwise match at every
    // position without advancing.
    EXPECT_EQ(s.ReplaceAll("", "x"), 0u);
}

TEST(Str, FieldsAndGroups)
{
    Str s("a,b,c");
    EXPECT_EQ(s.Field(0, ','), "a");
    EXPECT_EQ(s.Field(1, ','), "b");
    EXPECT_EQ(s.Field(2, ','), "c");
    EXPECT_EQ(s.Field(3, ','), "");
    EXPECT_EQ(Str("a,,c").Field(1, ','), "");
    EXPECT_EQ(Str("abc").Field(0, ','), "abc");
    EXPECT_EQ(Str("\"x\" \"y\"").CountGroups('"'), 2u);
    EXPECT_EQ(Str("\"x\" \"y").CountGroups('"'), 2u);
    EXPECT_EQ(Str("none").CountGroups('"'), 0u);
}

TEST(Str, NumberTests)
{
    // Only digits are accepted, so an empty text passes for want of a wrong character, and a minus
    // sign fails.
    EXPECT_TRUE(Str("").IsInteger());
    EXPECT_TRUE(Str("0123").IsInteger());
    EXPECT_FALSE(Str("-1").IsInteger());
    EXPECT_TRUE(Str("1.5").IsNumber());
    EXPECT_FALSE(Str("1.5.").IsNumber());
    EXPECT_FALSE(Str("1e5").IsNumber());
    EXPECT_EQ(Str("2.25").ToDouble(), 2.25);
    EXPECT_EQ(Str("-17x").ToInteger(), -17);
    // A value too large for 32 bits is held at INT32_MAX rather than wrapping round.
    EXPECT_EQ(Str("99999999999").ToInteger(), INT32_MAX);
    EXPECT_TRUE(Str("TRUE").IsTrue());
    EXPECT_TRUE(Str("tRuE").IsTrue());
    EXPECT_FALSE(Str("true!").IsTrue());
    EXPECT_FALSE(Str("tru").IsTrue());
}

TEST(Str, DuplicateAndAssignBytes)
{
    Str s;
    s.Assign("ab\0cd", 5);
    EXPECT_STREQ(s.Text(), "ab");
    s = "copy me";
    char* copy = s.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "copy me");
    EXPECT_NE(copy, s.Text());
    // Duplicate returns a block the caller owns; it must go back through mem_Free.
    mem_Free(copy);
}

} // namespace
