/*
 * Checks how a car's physics state is packed into small byte records and unpacked again. One fixed
 * sample state is written in the full, short and minimal formats, chosen by the last argument, and
 * read back, so that rounding, the values filled in for fields a record lacks, and the refusal of
 * short buffers can be compared with worked-out numbers. The last test packs straight from a live
 * car instead of a state block. The expected bytes follow from the sample's values, so changing
 * one means working out its bytes again.
 */
#include "physics/car_state.h"

#include "car_fixture.h"

#include "foundation/byte_io.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Values such as 0.5 and 42.9 fall between the record's steps and so show that packing truncates:
// 0.5 x 127 = 63.5 has to arrive as 63, not 64.
PHY_NETSTATE sampleState()
{
    PHY_NETSTATE s{};
    s.position[0] = 1000.5f;
    s.position[1] = -12.25f;
    s.position[2] = 3.0f;
    s.axis[0] = 0.0f;
    s.axis[1] = 1.0f;
    s.axis[2] = -0.5f;
    const float q[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    std::memcpy(s.orientation, q, sizeof q);
    s.speedMagnitude = 42.9f;
    s.engineRpm = 7500.0f;
    s.steering = -0.5f;
    const float level[4] = {1.0f, 0.5f, 0.0f, 0.2f}, balance[4] = {-1.0f, 0.5f, 0.0f, 1.0f};
    std::memcpy(s.wheelLevel, level, sizeof level);
    std::memcpy(s.wheelBalance, balance, sizeof balance);
    const float value[4] = {1.0f, 0.0f, 0.5f, 0.25f};
    std::memcpy(s.wheelValue, value, sizeof value);
    const int32_t type[4] = {-1, 3, 24, 31};
    std::memcpy(s.wheelType, type, sizeof type);
    s.modeBits = 5;
    s.modeLowBits = 6;
    s.damageAndSound = 0xC5;
    s.damageBits = 0x3A;
    return s;
}

TEST(CarState, FullRecordLaysOutEveryFieldAndComesBack)
{
    const PHY_NETSTATE s = sampleState();
    uint8_t rec[PHY_STATE_MAX_SIZE] = {};
    ASSERT_EQ(phy_CarStatePack(rec, sizeof rec, s, 0), 35u);
    ByteReader r(rec, sizeof rec);
    // Positions travel in steps of 1/32: 1000.5 x 32 = 32016 and -12.25 x 32 = -392. Quaternion
    // parts are scaled by 32767 and cut towards zero, so 16383.5 becomes 16383 with either sign.
    EXPECT_EQ(r.i16le(), 32016);
    EXPECT_EQ(r.i16le(), -392);
    EXPECT_EQ(r.i16le(), 96);
    EXPECT_EQ(r.i16le(), 16383);
    EXPECT_EQ(r.i16le(), -16383);
    // Three positions and four quaternion parts of two bytes each end at offset 14. The seek
    // passes over the last two parts, which the read-back below covers.
    r.seek(14);
    EXPECT_EQ(r.i8(), 0);
    EXPECT_EQ(r.i8(), 127);
    EXPECT_EQ(r.i8(), -63);
    EXPECT_EQ(r.u8(), 42);  // value A, truncated
    EXPECT_EQ(r.u8(), 117); // 7500 rpm / 64
    // Each wheel's byte holds its level in the low four bits, scaled by 15, and its balance in the
    // high four as a signed number scaled by 7. Wheel 0 gives 15 and -7, so 0x9F; wheel 1 gives
    // 7.5 and 3.5, cut to 7 and 3, so 0x37.
    EXPECT_EQ(r.u8(), 0x9F);
    EXPECT_EQ(r.u8(), 0x37);
    EXPECT_EQ(r.u8(), 0x00);
    EXPECT_EQ(r.u8(), 0x73);
    EXPECT_EQ(r.i8(), -1);
    EXPECT_EQ(r.i8(), 3);
    EXPECT_EQ(r.i8(), 24);
    EXPECT_EQ(r.i8(), 31);
    EXPECT_EQ(r.u8(), 5 << 5 | 6);
    EXPECT_EQ(r.u8(), 0xC5);
    EXPECT_EQ(r.u8(), 255);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 127);
    EXPECT_EQ(r.u8(), 63);
    EXPECT_EQ(r.i8(), -63);
    EXPECT_EQ(r.u8(), 0x3A);
    // Being at the end after 35 bytes ties PHY_STATE_MAX_SIZE to the size of the full record.
    EXPECT_TRUE(r.ok() && r.atEnd());

    PHY_NETSTATE back{};
    // A non-zero start proves that unpacking writes this field itself and does not just leave it
    // alone.
    back.cleared = 9.0f;
    ASSERT_TRUE(phy_CarStateUnpack(&back, rec, 35, 3)); // 3 is the full format too
    EXPECT_FLOAT_EQ(back.position[0], 1000.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back.orientation[i], s.orientation[i], 1.0f / 32767.0f);
    // The byte 117 counts steps of 64 rpm, and 117 x 64 = 7488.
    EXPECT_EQ(back.engineRpm, 7488.0f);
    EXPECT_NEAR(back.wheelLevel[0], 1.0f, 1e-6f);
    EXPECT_NEAR(back.wheelBalance[0], -1.0f, 1e-6f);
    // The four-bit steps come back as 7/15 and 3/7, not as the 0.5 that went in.
    EXPECT_NEAR(back.wheelLevel[1], 0.466667f, 1e-6f);
    EXPECT_NEAR(back.wheelBalance[1], 0.428571f, 1e-6f);
    EXPECT_EQ(back.cleared, 0.0f);
    EXPECT_EQ(back.steeringCopy, back.steering);
    EXPECT_EQ(back.modeBits, 5u);
    EXPECT_EQ(back.modeLowBits, 6u);
    EXPECT_EQ(back.wheelType[2], 24);
    EXPECT_EQ(back.damageBits, 0x3A);
}

TEST(CarState, ShortAndMinimalRecordsFillTheRestByRule)
{
    const PHY_NETSTATE s = sampleState();
    uint8_t rec[PHY_STATE_MAX_SIZE] = {};
    ASSERT_EQ(phy_CarStatePack(rec, sizeof rec, s, 1), 17u);
    EXPECT_EQ(rec[6], 63);    // orientation x 127
    EXPECT_EQ(rec[15], 0xFF); // wheel 0's type
    PHY_NETSTATE back{};
    ASSERT_TRUE(phy_CarStateUnpack(&back, rec, 17, 1));
    EXPECT_EQ(back.speedMagnitude, 42.0f);
    EXPECT_EQ(back.engineRpm, 7488.0f);
    EXPECT_EQ(back.modeBits, 5u);
    for (int i = 0; i < 4; ++i) {
        // The sample's other types, 3, 24 and 31, are lost: all four wheels come back with wheel
        // 0's.
        EXPECT_EQ(back.wheelType[i], -1);
        EXPECT_EQ(back.wheelValue[i], 0.8f);
        EXPECT_EQ(back.wheelLevel[i], 0.0f);
    }
    // The axis comes from the orientation: the body's forward row.
    const float* q = back.orientation;
    // With the parts in w, x, y, z order this gives about 0.016, although the sample's own axis[2]
    // was -0.5.
    EXPECT_FLOAT_EQ(back.axis[2], 1.0f - 2.0f * (q[1] * q[1] + q[2] * q[2]));

    ASSERT_EQ(phy_CarStatePack(rec, sizeof rec, s, 2), 11u);
    EXPECT_EQ(rec[10], 0x3A);
    PHY_NETSTATE remote{};
    // A minimal record leaves the wheels to what the block already holds, so the block is filled
    // before unpacking. Types 3 and -1 stay with their values, while 24 and 31 turn into 1 with
    // the value 0.8.
    const int32_t types[4] = {24, 3, 31, -1};
    std::memcpy(remote.wheelType, types, sizeof types);
    remote.wheelValue[1] = 0.1f;
    ASSERT_TRUE(phy_CarStateUnpack(&remote, rec, 11, 2));
    // A fixed value, not the sample's: sent in steps of 64 it would have come back as 7488.
    EXPECT_EQ(remote.engineRpm, 7500.0f);
    EXPECT_EQ(remote.speedMagnitude, 30.0f);
    EXPECT_EQ(remote.modeBits, 4u);
    EXPECT_EQ(remote.modeLowBits, 5u);
    const int32_t wantTypes[4] = {1, 3, 1, -1};
    const float wantValues[4] = {0.8f, 0.1f, 0.8f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(remote.wheelType[i], wantTypes[i]);
        EXPECT_EQ(remote.wheelValue[i], wantValues[i]);
    }
}

TEST(CarState, PeersRecordsAreCheckedAndRangesHeld)
{
    LogCapture log;
    const PHY_NETSTATE s = sampleState();
    uint8_t rec[PHY_STATE_MAX_SIZE] = {};
    ASSERT_EQ(phy_CarStatePack(rec, sizeof rec, s, 0), 35u);
    // Too short for its format: refused, the block untouched.
    PHY_NETSTATE back = sampleState();
    // A marker that a partial write would replace with 7488.
    back.engineRpm = 1.0f;
    EXPECT_FALSE(phy_CarStateUnpack(&back, rec, 34, 0));
    EXPECT_FALSE(phy_CarStateUnpack(&back, rec, 16, 1));
    EXPECT_FALSE(phy_CarStateUnpack(&back, rec, 10, 2));
    EXPECT_EQ(back.engineRpm, 1.0f);
    EXPECT_EQ(phy_CarStatePack(rec, 16, s, 1), 0u);

    // A wheel type outside -1..31 reads as no surface.
    for (int8_t bad : {int8_t(32), int8_t(-2), int8_t(127), int8_t(-128)}) {
        // Offset 23 is wheel 0's type: 14 bytes of position and orientation, 3 of axis, speed, rpm
        // and 4 wheel bytes come before it.
        rec[23] = uint8_t(bad);
        ASSERT_TRUE(phy_CarStateUnpack(&back, rec, 35, 0));
        EXPECT_EQ(back.wheelType[0], -1) << int(bad);
    }
    // Fast engines and far positions hold at the field's end instead of wrapping.
    PHY_NETSTATE fast = s;
    fast.engineRpm = 20000.0f;
    // 5000 x 32 = 160000 is far beyond 16 bits, whose range ends just short of 1024 units.
    fast.position[0] = 5000.0f;
    fast.position[1] = -5000.0f;
    fast.speedMagnitude = 400.0f;
    ASSERT_EQ(phy_CarStatePack(rec, sizeof rec, fast, 0), 35u);
    EXPECT_EQ(rec[18], 255);
    EXPECT_EQ(rec[17], 255);
    ByteReader r(rec, 4);
    EXPECT_EQ(r.i16le(), INT16_MAX);
    EXPECT_EQ(r.i16le(), INT16_MIN);
}

class CarStateFromCar : public CarFixture {};

TEST_F(CarStateFromCar, HumanCarsOwnRecordTakesItsFieldsFromTheCar)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 0), 1u);
    PHY_CAR& car = cars[0];
    ge_ObjectSetPosition(car.dyn.bodyObject, 1000.5f, 2.0f, -3.0f);
    car.sound.longitudinalSpeed = -12.7f;
    car.sound.engineRpm = 18000.0f;
    car.sound.modeWord = 3;
    car.sound.modeFlag[1] = 0.3f;
    car.sound.sixBitValue = 9;
    car.engineDamage = 0.4f; // 2 in the top bits
    car.damageBits = 0x55;
    car.dyn.steerAngle[0] = 0.5f;
    car.wheel[2].compression = 1.0f;
    car.sound.wheelMaterial[1] = 27;
    uint8_t rec[PHY_STATE_MAX_SIZE] = {};
    ASSERT_EQ(phy_CarStatePackFromCar(rec, sizeof rec, &car, 0), 35u);
    PHY_NETSTATE s{};
    ASSERT_TRUE(phy_CarStateUnpack(&s, rec, sizeof rec, 0));
    EXPECT_EQ(s.position[0], 1000.5f);
    // The sign is dropped and the rest truncated, so -12.7 reads as 12; the direction survives
    // only in the mode byte.
    EXPECT_EQ(s.speedMagnitude, 12.0f);
    EXPECT_EQ(s.engineRpm, 255.0f * 64.0f); // held, not wrapped
    EXPECT_EQ(s.modeBits, 3u);
    EXPECT_EQ(s.modeLowBits, 2u); // reversing: bit 2 clear
    EXPECT_EQ(s.damageAndSound, 2 << 6 | 9);
    EXPECT_EQ(s.damageBits, 0x55);
    EXPECT_EQ(s.wheelValue[2], 1.0f);
    EXPECT_EQ(s.wheelType[1], 27);
    EXPECT_NEAR(s.steering, 0.5f, 1.0f / 127.0f);
    car.sound.longitudinalSpeed = 0.0f;
    ASSERT_EQ(phy_CarStatePackFromCar(rec, sizeof rec, &car, 1), 17u);
    // Standing still counts as moving forward, so bit 2 is set at a speed of exactly zero.
    EXPECT_EQ(rec[12], 3 << 5 | 2 | 4);
}

} // namespace
