/*
 * Checks the 77-byte image of a car set-up: where its fields lie, and what reading does with
 * whole, damaged and cut images. The tests put a set-up into the global RaceSetup with
 * carsetup_Put, or encode one straight from a struct, then read the image back and look at the
 * result through carsetup_Get. Three outcomes are told apart: a value taken as it stands, a value
 * brought to the end of its range with a warning, and a refusal that leaves the current set-up
 * alone.
 */
#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every value lies within its range, so reading it back changes nothing and logs nothing. Front
// and rear differ for toe (8, 5) and camber (3, 4), so swapped fields would show.
CarSetup defaults()
{
    CarSetup s{};
    s.tyreType = 1;
    s.transmission = 0;
    for (float& r : s.gearRatio)
        r = 1.0f;
    s.brakeBalance = 1.5f;
    s.antiRollBarFront = s.antiRollBarRear = 1;
    s.dampersFront = s.dampersRear = 1;
    s.toeFront = 8;
    s.toeRear = 5;
    s.camberFront = 3;
    s.camberRear = 4;
    s.rideHeightFront = s.rideHeightRear = 1;
    return s;
}

class CarSetupFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before carsetup_Put, which writes into this global block; TearDown then hands
        // the next test the block as it was.
        saved = RaceSetup;
        carsetup_Put(defaults());
    }
    void TearDown() override { RaceSetup = saved; }

    RaceSetupBlock saved;
    LogCapture log;
};

TEST_F(CarSetupFileTest, ImageHasItsFieldsAtTheirOffsets)
{
    CarSetup s = defaults();
    s.transmission = 1;
    s.gearRatio[5] = 0.9f;
    s.dampersRear = 2;
    carsetup_Put(s);
    ByteWriter out;
    ASSERT_TRUE(carsetup_Write(out));
    const std::vector<uint8_t>& b = out.buffer();
    ASSERT_EQ(b.size(), size_t(CARSETUP_IMAGE_SIZE));
    EXPECT_EQ(b[0], 1);
    // 1.5f is 0x3FC00000, stored low byte first. Comparing raw bytes checks the byte order without
    // relying on ByteReader.
    const uint8_t balance[] = {0x00, 0x00, 0xC0, 0x3F}; // 1.5
    EXPECT_EQ(std::memcmp(&b[1], balance, 4), 0);
    ByteReader r(b.data(), b.size());
    struct Field {
        size_t offset;
        uint32_t value;
    } fields[] = {{5, 1},  {9, 1},  {13, 0}, {17, 1}, {21, 8}, {25, 5},
                  {29, 3}, {33, 4}, {61, 1}, {65, 1}, {69, 1}, {73, 2}};
    for (const Field& f : fields) {
        r.seek(f.offset);
        EXPECT_EQ(r.u32le(), f.value) << f.offset;
    }
    // Six gear ratios of four bytes start at 37, so the last is at 37 + 5 * 4 = 57.
    r.seek(57);
    EXPECT_EQ(r.f32le(), 0.9f);
}

TEST_F(CarSetupFileTest, ReadBringsDamagedFieldsIntoRange)
{
    CarSetup damaged = defaults();
    damaged.gearRatio[0] = 2.0f;
    damaged.gearRatio[1] = 0.1f;
    damaged.brakeBalance = -1.0f;
    damaged.toeFront = 20;
    damaged.toeRear = 99;
    damaged.camberRear = 7;
    damaged.tyreType = 9;     // would index past the tyre names
    damaged.transmission = 7; // the byte reads back as 7
    ByteWriter out;
    // Encoded from the struct itself, so the damaged values don't pass through carsetup_Put and
    // the current set-up stays at the defaults until the read.
    carsetup_Encode(damaged, out);
    ByteReader in(out.data(), out.size());
    ASSERT_TRUE(carsetup_Read(in));
    const CarSetup s = carsetup_Get();
    EXPECT_EQ(s.gearRatio[0], 1.2f);
    EXPECT_EQ(s.gearRatio[1], 0.8f);
    EXPECT_EQ(s.brakeBalance, 0.0f);
    EXPECT_EQ(s.toeFront, 16u);
    EXPECT_EQ(s.toeRear, 10u);
    EXPECT_EQ(s.camberRear, 6u);
    EXPECT_EQ(s.tyreType, 2u);
    EXPECT_EQ(s.transmission, 1);
}

TEST_F(CarSetupFileTest, SaveAndLoadGiveTheSameSetup)
{
    CarSetup s = defaults();
    s.transmission = 1;
    s.tyreType = 2;
    s.gearRatio[2] = 1.1f;
    s.rideHeightRear = 0;
    carsetup_Put(s);
    ByteWriter out;
    carsetup_Write(out);
    // Overwrites the set-up just saved; otherwise the comparison below would pass even if the read
    // did nothing.
    carsetup_Put(defaults());
    ByteReader in(out.data(), out.size());
    ASSERT_TRUE(carsetup_Read(in));
    const CarSetup back = carsetup_Get();
    EXPECT_EQ(std::memcmp(&s, &back, sizeof s), 0);
    EXPECT_EQ(RaceSetup.GameTransmission, 1u);
}

TEST_F(CarSetupFileTest, ShortImageChangesNothing)
{
    CarSetup s = defaults();
    // Differs from the 8 that SetUp put. Toe front lies at offset 21, well before the missing last
    // byte, so a read that stored fields as it went would leave 0 here.
    s.toeFront = 0;
    ByteWriter out;
    carsetup_Encode(s, out);
    ByteReader in(out.data(), out.size() - 1);
    EXPECT_FALSE(carsetup_Read(in));
    EXPECT_EQ(carsetup_Get().toeFront, 8u);
    EXPECT_TRUE(log.contains("cut short"));
}

// Each damaged field of a set-up file, read as the load dialog reads one:
// a value beyond its range comes in at its end with a warning naming the
// file and the field; a gear factor or balance that is no number (NaN, an
// infinity) refuses the file, named with its field, and changes nothing.
TEST_F(CarSetupFileTest, EachDamagedFieldIsNamedWithItsFile)
{
    const uint32_t nan = 0x7FC00000, infinity = 0x7F800000, minusInfinity = 0xFF800000;
    struct Case {
        size_t offset;
        uint32_t bits; // the four bytes' value (the byte alone at offset 0)
        bool refused;
        const char* said;
    };
    // Integers are unsigned, so 0xFFFFFFFF goes to the upper end, not to 0. The float patterns
    // 0xBF800000, 0x40000000 and 0x3DCCCCCD are -1, 2 and 0.1.
    const Case cases[] = {
        {0, 7, false, "Transmission 7 is out of range, taken as 1"},
        {0, 255, false, "Transmission 255 is out of range, taken as 1"},
        {1, 0xBF800000, false, "BrakeBalance -1 is out of range, taken as 0"},
        {1, nan, true, "refused: BrakeBalance is not a number"},
        {1, infinity, true, "refused: BrakeBalance is not a number"},
        {5, 0xFFFFFFFF, false, "RideHeightFront 4294967295 is out of range, taken as 2"},
        {13, 2, false, "AntiSpin 2 is out of range, taken as 1"},
        {17, 3, false, "TyreType 3 is out of range, taken as 2"},
        {21, 20, false, "ToeFront 20 is out of range, taken as 16"},
        {25, 11, false, "ToeRear 11 is out of range, taken as 10"},
        {33, 0xFFFFFFFF, false, "CamberRear 4294967295 is out of range, taken as 6"},
        {37, 0x40000000, false, "Gear1 2 is out of range, taken as 1.2"},
        {57, 0x3DCCCCCD, false, "Gear6 0.1 is out of range, taken as 0.8"},
        {41, nan, true, "refused: Gear2 is not a number"},
        {45, minusInfinity, true, "refused: Gear3 is not a number"},
        {73, 3, false, "DampersRear 3 is out of range, taken as 2"},
    };
    CarSetup kept = defaults();
    // A third value for toe front: 3 means nothing was read, 8 that the image was taken, 16 that
    // its damaged 20 was clamped.
    kept.toeFront = 3;
    ByteWriter good;
    carsetup_Encode(defaults(), good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<uint8_t> bytes = good.buffer();
        // Transmission is a single byte; writing four here would also spoil the first three bytes
        // of the brake balance.
        if (c.offset == 0)
            bytes[0] = uint8_t(c.bits);
        else
            ByteWriter(&bytes[c.offset], 4).u32le(c.bits);
        // Put back for each case, since an accepted image replaces it.
        carsetup_Put(kept);
        log.clear();
        ByteReader in(bytes.data(), bytes.size());
        EXPECT_EQ(carsetup_Read(in, "SavedGames\\Mine.car"), !c.refused);
        EXPECT_TRUE(log.contains(std::string("Car set-up SavedGames\\Mine.car") + (c.refused ? " " : ": ") + c.said))
            << ::testing::PrintToString(log.lines());
        EXPECT_EQ(log.count("Car set-up"), 1) << "one field, one line";
        const CarSetup now = carsetup_Get();
        if (c.refused) {
            EXPECT_EQ(std::memcmp(&now, &kept, sizeof now), 0) << "nothing changes";
        } else {
            // Every value taken is one the set-up screens can show.
            CarSetup clamped = now;
            // Clamping a second time must change nothing, which shows that the read left no field
            // out of range.
            carsetup_Clamp(&clamped);
            EXPECT_EQ(std::memcmp(&now, &clamped, sizeof now), 0);
            EXPECT_EQ(now.toeFront, c.offset == 21 ? 16u : 8u);
        }
    }
    // A file cut anywhere is refused with its name, and changes nothing.
    for (size_t size : {size_t(0), size_t(1), size_t(40), size_t(CARSETUP_IMAGE_SIZE - 1)}) {
        carsetup_Put(kept);
        log.clear();
        // Size 1 holds just the transmission, 40 ends one byte short of the first gear ratio's end
        // (bytes 37 to 40), and 76 lacks only the last byte.
        ByteReader in(good.data(), size);
        EXPECT_FALSE(carsetup_Read(in, "SavedGames\\Cut.car")) << size;
        EXPECT_TRUE(log.contains("Car set-up SavedGames\\Cut.car refused: cut short, " + std::to_string(size) +
                                 " bytes of 77"))
            << ::testing::PrintToString(log.lines());
        const CarSetup now = carsetup_Get();
        EXPECT_EQ(std::memcmp(&now, &kept, sizeof now), 0) << size;
    }
}

} // namespace
