// Where a box's text breaks: between words, within the box's letters, and
// never between a number and its unit.
#include "foundation/word_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WordWrap, LinesBreakBetweenWordsAndANumberKeepsItsUnit)
{
    struct Case {
        const char* what;
        const char* text;
        size_t columns;
        const char* lines;
        size_t longest;
    } cases[] = {
        {"fits", "Server full!", 72, "Server full!", 12},
        {"a word to the edge stays", "aaa bbb ccc", 7, "aaa bbb\nccc", 7},
        {"one letter past the edge goes", "aaa bbbb ccc", 7, "aaa\nbbbb\nccc", 4},
        // The lost connection's box at its 72 letters: "10" ends at letter
        // 70, and "s." would stand alone on the last line.
        {"the lost link at the edge", "The connection to the game server is lost: nothing came from it for 10 s.", 72,
         "The connection to the game server is lost: nothing came from it for\n10 s.", 67},
        {"the same in a wider box", "The connection to the game server is lost: nothing came from it for 10 s.", 73,
         "The connection to the game server is lost: nothing came from it for 10 s.", 73},
        {"a unit with a bang", "Joined without playing too often: try again in 30 s!", 49,
         "Joined without playing too often: try again in\n30 s!", 46},
        {"pixels in a bracket", "a side of 1 to 65535 pixels): 1600x1200", 20,
         "a side of 1 to\n65535 pixels):\n1600x1200", 14},
        {"a speed", "top speed 312 km/h, the lap 92.4 s", 14, "top speed\n312 km/h, the\nlap 92.4 s", 13},
        {"a share and a signed number", "grip -20 % here", 7, "grip\n-20 %\nhere", 5},
        // Only a unit is kept with its number; other words after one part.
        {"a count is no unit", "race of 19 cars", 10, "race of 19\ncars", 10},
        {"a clause's comma ends the number", "after 10, s", 9, "after 10,\ns", 9},
        {"a unit with no number parts", "its s unit", 5, "its s\nunit", 5},
        // A number and unit wider than the box stand whole, as a long word.
        {"wider than the box", "in 1000 ms", 5, "in\n1000 ms", 7},
        {"a long word whole", "a verylongword b", 4, "a\nverylongword\nb", 12},
        {"a line break of the text", "first\nsecond line", 20, "first\nsecond line", 11},
        {"blanks read as one", "  two   blanks ", 20, "two blanks", 10},
        {"nothing", "", 10, "", 0},
        // A letter of more than one byte is one letter.
        {"UTF-8 letters", "Grüße aus Köln", 10, "Grüße aus\nKöln", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t longest = 99;
        EXPECT_EQ(wrap_Words(c.text, c.columns, &longest), c.lines);
        EXPECT_EQ(longest, c.longest);
    }
}

TEST(WordWrap, UnitsAreKnownWithTheirClausePunctuation)
{
    for (const char* unit : {"s", "s.", "s!", "ms", "m", "km/h,", "%", "%)", "pixels", "MB", "fps;"})
        EXPECT_TRUE(wrap_IsUnit(unit)) << unit;
    for (const char* word : {"", ".", "is", "S", "M", "laps", "cars", "seconds?", "(s", "sm"})
        EXPECT_FALSE(wrap_IsUnit(word)) << word;
}

} // namespace
