// Number and text conversions of the widget variables, the same in every
// process locale: decimal reading in the manner of the C runtime's atoi and
// atof, decimal writing, and float-to-integer conversions that are defined
// for every value.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    ME_NUMBER_TEXT_SIZE = 32, // room for any text written here, terminator included
};

// Leading blanks, an optional sign, digits up to the first other character;
// no digits read as 0. Values beyond the i32 range saturate.
int32_t me_TextToInt(const char* text);
// Leading blanks, an optional sign, digits with an optional '.' and exponent,
// or "inf"/"nan"; nothing numeric reads as 0. Too large a value gives an
// infinity, too small a one 0. Null reads as 0.
double me_TextToDouble(const char* text);

// Truncation toward zero through a 64-bit integer: NaN and magnitudes from
// 2^63 on give 0. Callers keep the low bits of their own type.
int64_t me_Truncate(double value);

// Decimal digits with a '-' for negative values; destination needs
// ME_NUMBER_TEXT_SIZE bytes.
void me_FormatInt(char* destination, int64_t value);
// At most `digits` significant digits, plain when the exponent allows it and
// with an exponent otherwise; trailing zeros dropped. keepPoint leaves a "."
// after the digits of a whole number ("2."), as the runtime's gcvt does.
void me_FormatGcvt(char* destination, double value, int digits, bool keepPoint);
// Fixed notation with that many decimals ("%0.2f").
void me_FormatFixed(char* destination, double value, int decimals);
