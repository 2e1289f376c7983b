// Texts broken into lines between words, for boxes whose lines hold a number
// of letters: a message box sized to its text, a notice over the menus.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The text broken between words into lines of at most `columns` letters (a
// UTF-8 letter is one), joined by '\n'; a '\n' of the text ends a line too,
// and runs of blanks read as one. A word longer than a line stands on a line
// of its own, whole. A number and the unit after it ("10 s.", "65535
// pixels", "50 %") never part: a reader who finds "s." alone at the start of
// a line has to look back for what it counts. *longest, when given, takes
// the longest line's letters.
std::string wrap_Words(std::string_view text, size_t columns, size_t* longest = nullptr);

// Whether the word is a unit of measure a number comes before ("s", "ms",
// "km/h", "%", "pixels" ...), the punctuation that ends a clause after it
// aside ("s.", "km/h,", "%)").
bool wrap_IsUnit(std::string_view word);

// The letters of a UTF-8 text: its later bytes of a letter take no place.
size_t wrap_Letters(std::string_view text);
