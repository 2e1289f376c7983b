/*
 * Turns a car's state into a compact byte record for the network and back. Both pack functions
 * gather their source into one Fields value and write() puts it out in the chosen format, so the
 * two sources share one layout. phy_CarStateUnpack reads the bytes in the same order and fills in
 * what a smaller format lacks from the orientation, from fixed values or from the state's previous
 * contents. A change to a field's order or width has to be made in write(), in phy_CarStateUnpack
 * and in the size constants together.
 */
#include "physics/car_state.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

#include <cmath>

namespace {

enum class Format { Full, Short, Minimal };

Format formatOf(uint32_t number)
{
    switch (number & 3) {
    case 1: return Format::Short;
    case 2: return Format::Minimal;
    default: return Format::Full;
    }
}

// Scaled and truncated toward zero, held within lo..hi: a float beyond an
// integer's range has no defined conversion, and a peer's value must not
// wrap into its opposite.
int32_t scaled(float value, float scale, int32_t lo, int32_t hi)
{
    const float v = value * scale;
    if (!(v > float(lo))) // also NaN
        return v == v ? lo : 0;
    if (v >= float(hi))
        return hi;
    return int32_t(v);
}

// Positions travel in steps of 1/32 and reach from -1024 to just under 1024; a coordinate beyond
// that sticks at the limit.
int16_t fixed32(float v) { return int16_t(scaled(v, 32.0f, INT16_MIN, INT16_MAX)); }
// The range stops at -127, not -128, so that -1 and 1 are coded symmetrically around zero.
int8_t unit127(float v) { return int8_t(scaled(v, 127.0f, -127, 127)); }
// Engine speed in steps of 64 rpm; held at 255 rather than wrapping above
// 16,320 rpm, which the fastest engines pass.
uint8_t rpmByte(float rpm) { return uint8_t(scaled(rpm, 1.0f / 64.0f, 0, 255)); }

// Low nibble: the level, 0..15; high nibble: the balance as a signed four-bit number, -7..7. Level
// 0.5 and balance -1 give 7 and 9, the byte 0x97; unpacking shifts the byte as int8_t, which
// extends the sign and turns the 9 back into -7.
uint8_t wheelNibbles(float level, float balance)
{
    const uint32_t low = uint32_t(scaled(level, 15.0f, 0, 15));
    const uint32_t high = uint32_t(scaled(balance, 7.0f, -7, 7)) & 0xF;
    return uint8_t(low | high << 4);
}

// The wheel query only gives -1..31, and the sound and effects index tables
// with the type: anything else from a peer reads as no surface.
int32_t wheelType(int8_t v) { return v >= -1 && v <= 31 ? v : -1; }

uint8_t modeByte(uint32_t modeBits, uint32_t lowBits) { return uint8_t((modeBits & 7) << 5 | (lowBits & 31)); }

// What every format carries: position and orientation.
struct Common {
    float position[3];
    float orientation[4];
};

void writePose(ByteWriter& w, const Common& c, Format f)
{
    for (float p : c.position)
        w.i16le(fixed32(p));
    for (float q : c.orientation) {
        if (f == Format::Full)
            w.i16le(int16_t(scaled(q, 32767.0f, -32767, 32767)));
        else
            w.i8(unit127(q));
    }
}

// The fields of a record in one place, whatever their source.
struct Fields {
    Common pose;
    float axis[3];
    float speedMagnitude, engineRpm, steering;
    uint8_t mode, damageAndSound, damageBits;
    uint8_t nibbles[4];
    int8_t type[4];
    float wheelValue[4];
};

uint32_t write(uint8_t* out, size_t capacity, const Fields& d, uint32_t format)
{
    const uint32_t size = phy_CarStateSize(format);
    if (!out || capacity < size) {
        LOG_ERROR("phy_CarStatePack: buffer too small for the record");
        return 0;
    }
    const Format f = formatOf(format);
    ByteWriter w(out, capacity);
    writePose(w, d.pose, f);
    if (f == Format::Full) {
        for (float a : d.axis)
            w.i8(unit127(a));
        w.u8(uint8_t(scaled(d.speedMagnitude, 1.0f, 0, 255)));
        w.u8(rpmByte(d.engineRpm));
        for (uint8_t n : d.nibbles)
            w.u8(n);
        for (int8_t t : d.type)
            w.i8(t);
        w.u8(d.mode);
        w.u8(d.damageAndSound);
        for (float v : d.wheelValue)
            w.u8(uint8_t(scaled(v, 255.0f, 0, 255)));
        w.i8(unit127(d.steering));
        w.u8(d.damageBits);
    } else if (f == Format::Short) {
        w.u8(uint8_t(scaled(d.speedMagnitude, 1.0f, 0, 255)));
        w.u8(rpmByte(d.engineRpm));
        w.u8(d.mode);
        w.u8(d.damageAndSound);
        w.i8(unit127(d.steering));
        // Just the first wheel's type travels here; unpacking gives it to all four wheels.
        w.i8(d.type[0]);
        w.u8(d.damageBits);
    } else {
        w.u8(d.damageBits);
    }
    // The size comparison catches a field added or removed without its size constant: the function
    // then returns 0 instead of the length of a record that the reader would misread.
    return w.ok() && w.size() == size ? size : 0;
}

// Held at the ends rather than cut to a byte, since 257 would otherwise turn into the real type 1;
// held at 127 it reads back as -1.
int8_t typeByte(int32_t type) { return int8_t(type < -128 ? -128 : type > 127 ? 127 : type); }

} // namespace

uint32_t phy_CarStateSize(uint32_t format)
{
    switch (formatOf(format)) {
    case Format::Short: return PHY_STATE_SHORT_SIZE;
    case Format::Minimal: return PHY_STATE_MINIMAL_SIZE;
    default: return PHY_STATE_FULL_SIZE;
    }
}

uint32_t phy_CarStatePack(uint8_t* out, size_t capacity, const PHY_NETSTATE& s, uint32_t format)
{
    Fields d{};
    for (int i = 0; i < 3; ++i) {
        d.pose.position[i] = s.position[i];
        d.axis[i] = s.axis[i];
    }
    for (int i = 0; i < 4; ++i) {
        d.pose.orientation[i] = s.orientation[i];
        d.nibbles[i] = wheelNibbles(s.wheelLevel[i], s.wheelBalance[i]);
        d.type[i] = typeByte(s.wheelType[i]);
        d.wheelValue[i] = s.wheelValue[i];
    }
    d.speedMagnitude = s.speedMagnitude;
    d.engineRpm = s.engineRpm;
    d.steering = s.steering;
    d.mode = modeByte(s.modeBits, s.modeLowBits);
    d.damageAndSound = s.damageAndSound;
    d.damageBits = s.damageBits;
    return write(out, capacity, d, format);
}

uint32_t phy_CarStatePackFromCarAt(uint8_t* out, size_t capacity, const PHY_CAR* car, const float position[3],
                                   uint32_t format)
{
    if (!car || !position) {
        LOG_NULL_ARG();
        return 0;
    }
    const PhyCarSound& snd = car->sound;
    Fields d{};
    for (int i = 0; i < 3; ++i)
        d.pose.position[i] = position[i];
    for (int i = 0; i < 3; ++i)
        d.axis[i] = snd.velocityDirection[i];
    for (int i = 0; i < 4; ++i) {
        d.pose.orientation[i] = car->dyn.orientation[i];
        d.nibbles[i] = wheelNibbles(snd.skidLevel[i], snd.spinLevel[i]);
        d.type[i] = typeByte(snd.wheelMaterial[i]);
        d.wheelValue[i] = car->wheel[i].compression;
    }
    const float speed = snd.longitudinalSpeed;
    d.speedMagnitude = std::fabs(speed);
    d.engineRpm = snd.engineRpm;
    d.steering = car->dyn.steerAngle[0];
    uint32_t low = 0;
    // Each of the two flags shrinks to one bit, with 0.2 as the threshold, and the receiver gets
    // 1.0 or 0.0.
    if (snd.modeFlag[0] > 0.2f)
        low |= 1;
    if (snd.modeFlag[1] > 0.2f)
        low |= 2;
    // The speed is stored without its sign, so bit 2 holds the direction. With the comparison
    // negated, a standstill counts as forward.
    if (!(speed < 0.0f))
        low |= 4;
    d.mode = modeByte(snd.modeWord, low);
    // The damage becomes a level 0..3 in the top two bits, above the six-bit value: 0.4 *
    // 5.4545455 is about 2.18, so level 2, which phy_NetCarApplyState turns back into about 0.367.
    d.damageAndSound = uint8_t(scaled(car->engineDamage, 5.4545455f, 0, 3) << 6 | (snd.sixBitValue & 63));
    d.damageBits = car->damageBits;
    return write(out, capacity, d, format);
}

bool phy_CarStateUnpack(PHY_NETSTATE* state, const uint8_t* record, size_t size, uint32_t format)
{
    if (!state || !record) {
        LOG_NULL_ARG();
        return false;
    }
    const Format f = formatOf(format);
    const uint32_t need = phy_CarStateSize(format);
    if (size < need) {
        LOG_ERROR("phy_CarStateUnpack: record shorter than its format");
        return false;
    }
    // The reader ends at the format's size, so extra bytes in a longer record are ignored.
    ByteReader r(record, need);
    // Decoding into a copy leaves the caller's state untouched if the read fails, and carries over
    // the fields that the format does not supply.
    PHY_NETSTATE s = *state;
    for (float& p : s.position)
        p = float(r.i16le()) * (1.0f / 32.0f);
    for (float& q : s.orientation)
        q = f == Format::Full ? float(r.i16le()) * (1.0f / 32767.0f) : float(r.i8()) * (1.0f / 127.0f);
    s.cleared = 0.0f;
    if (f == Format::Full) {
        for (float& a : s.axis)
            a = float(r.i8()) * (1.0f / 127.0f);
        s.speedMagnitude = float(r.u8());
        s.engineRpm = float(r.u8()) * 64.0f;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = r.u8();
            s.wheelLevel[i] = float(b & 0xF) * (1.0f / 15.0f);
            s.wheelBalance[i] = float(int8_t(b) >> 4) * (1.0f / 7.0f);
        }
        for (int32_t& t : s.wheelType)
            t = wheelType(r.i8());
        const uint8_t mode = r.u8();
        s.modeBits = mode >> 5;
        s.modeLowBits = mode & 31;
        s.damageAndSound = r.u8();
        for (float& v : s.wheelValue)
            v = float(r.u8()) * (1.0f / 255.0f);
        s.steering = float(r.i8()) * (1.0f / 127.0f);
        s.steeringCopy = s.steering;
        s.damageBits = r.u8();
    } else {
        // Without a direction of travel in the record, the car is taken to move the way it points:
        // this is the body's z axis rotated by the quaternion, whose scalar part is q[0]. The
        // identity (1, 0, 0, 0) gives (0, 0, 1).
        const float* q = s.orientation;
        s.axis[0] = 2.0f * (q[0] * q[2] + q[3] * q[1]);
        s.axis[1] = 2.0f * (q[3] * q[2] - q[0] * q[1]);
        s.axis[2] = 1.0f - 2.0f * (q[1] * q[1] + q[2] * q[2]);
        for (int i = 0; i < 4; ++i) {
            s.wheelLevel[i] = 0.0f;
            s.wheelBalance[i] = 0.0f;
        }
        if (f == Format::Short) {
            s.speedMagnitude = float(r.u8());
            s.engineRpm = float(r.u8()) * 64.0f;
            const uint8_t mode = r.u8();
            s.modeBits = mode >> 5;
            s.modeLowBits = mode & 31;
            s.damageAndSound = r.u8();
            s.steering = float(r.i8()) * (1.0f / 127.0f);
            s.steeringCopy = s.steering;
            const int32_t type = wheelType(r.i8());
            for (int i = 0; i < 4; ++i) {
                s.wheelType[i] = type;
                s.wheelValue[i] = 0.8f;
            }
            s.damageBits = r.u8();
        } else {
            // The minimal record says nothing about motion, so fixed values stand in. Low bits 5
            // are bit 0, the first mode flag, and bit 2, forward.
            s.speedMagnitude = 30.0f;
            s.engineRpm = 7500.0f;
            s.modeBits = 4;
            s.damageAndSound = 0;
            s.modeLowBits = 5;
            s.steering = 0.0f;
            s.steeringCopy = 0.0f;
            // Types under 24 are kept from the previous state along with their wheel value; the
            // others are replaced.
            for (int i = 0; i < 4; ++i)
                if (s.wheelType[i] >= 24) {
                    s.wheelType[i] = 1;
                    s.wheelValue[i] = 0.8f;
                }
            s.damageBits = r.u8();
        }
    }
    if (r.failed())
        return false;
    *state = s;
    return true;
}
