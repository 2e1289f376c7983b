/*
 * Checks how physical values become display text and converted numbers, and how a settings word or
 * an index selects the units. The unit choice is module-wide state, so the fixture resets it
 * around each test. Tests then change it through unit_ApplySettings or the setters and read the
 * result back through the format and convert calls.
 */
#include "race/units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { unit_Init(); }
    void TearDown() override { unit_Init(); }
};

std::string length(float metres)
{
    char text[UNIT_TEXT_SIZE];
    unit_FormatLength(metres, text);
    return text;
}

TEST_F(UnitsTest, LengthTextTakesTheUnitNearestFiveHundred)
{
    // 1500 m scores 498.5 away from 500 as 1.5 km but 1000 away as metres, so km wins.
    struct Case {
        float metres;
        const char* text;
    } cases[] = {
        {1500.0f, "1.500 km"}, {300.0f, "300.000 m"}, {3.0f, "3.000 m"}, // the weight keeps "cm" out
        {0.2f, "200.000 mm"},  {0.0f, "0.000 nm"}, // every unit scores alike: the first of the group stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(length(c.metres), c.text) << c.metres;

    unit_ApplySettings(0x4); // imperial lengths: yards, and only their group
    EXPECT_EQ(length(1609.344f), "1.000 miles");
    EXPECT_NEAR(unit_ConvertLength(1.0f), 1.0936133f, 1e-6f);
}

TEST_F(UnitsTest, OneHorsePowerIsSevenHundredFortySixWatts)
{
    // The formatter picks a unit within the chosen group by itself, while unit_ConvertPower uses
    // the fixed display index. That is why one setting gives W and kW as text but mW as a number
    // until index 2 is set.
    char text[UNIT_TEXT_SIZE];
    unit_FormatPower(1.0f, text);
    EXPECT_STREQ(text, "1.000 hp");
    unit_ApplySettings(0x20);
    unit_FormatPower(1.0f, text);
    EXPECT_STREQ(text, "745.700 W");
    unit_FormatPower(200.0f, text);
    EXPECT_STREQ(text, "149.140 kW");
    EXPECT_NEAR(unit_ConvertPower(1.0f), 745699.88f, 1.0f); // display unit "mW"
    EXPECT_EQ(unit_SetDisplayPower(2), 1u);
    EXPECT_NEAR(unit_ConvertPower(1.0f), 745.7f, 0.01f);
}

TEST_F(UnitsTest, SettingsWordPicksEveryDisplayUnit)
{
    unit_ApplySettings(0x3F);
    EXPECT_NEAR(unit_ConvertSpeed(1.0f), 1.9438444f, 1e-6f); // m/s in knots
    EXPECT_NEAR(unit_ConvertMass(1.0f), 2.2046225f, 1e-6f);
    EXPECT_NEAR(unit_ConvertVolume(1000.0f), 0.035314668f, 1e-7f);
    char text[UNIT_TEXT_SIZE];
    unit_FormatSpeed(10.0f, text);
    EXPECT_STREQ(text, "19.438 knot"); // the only unit of its group
    unit_ApplySettings(0);
    EXPECT_NEAR(unit_ConvertSpeed(10.0f), 36.0f, 1e-4f);
    EXPECT_NEAR(unit_ConvertVolume(100000.0f), 1.0f, 1e-6f);
}

TEST_F(UnitsTest, IndexOutsideItsTableIsRefused)
{
    struct Case {
        uint32_t (*set)(uint32_t);
        uint32_t bad;
        uint32_t good;
    } cases[] = {
        {unit_SetSourceLength, 12, 11}, {unit_SetDisplayLength, 12, 0}, {unit_SetSourceSpeed, 4, 3},
        {unit_SetDisplaySpeed, 4, 3},   {unit_SetSourceMass, 4, 0},     {unit_SetDisplayMass, 4, 2},
        {unit_SetSourceVolume, 4, 3},   {unit_SetDisplayVolume, 4, 0},  {unit_SetSourcePower, 4, 3},
        {unit_SetDisplayPower, 4, 3},
    };
    for (const Case& c : cases) {
        // A setter returns the index that was in force before the call. With 11 set, passing 12
        // returns 11, and restoring the old index returns 11 again, which proves 12 was not
        // stored.
        const uint32_t before = c.set(c.good);
        EXPECT_EQ(c.set(c.bad), c.good) << c.bad;
        EXPECT_EQ(c.set(before), c.good); // the refused index left it alone
    }
}

} // namespace
