// The player's car set-up as a record of its own, and its 77-byte file
// image: stored alone in the set-up files and at the end of every saved
// championship. In the game-state block the set-up is RaceSetup's tyre,
// transmission and CarSetup fields.
#pragma once
#include <cstdint>

class ByteReader;
class ByteWriter;

enum : uint32_t {
    CARSETUP_IMAGE_SIZE = 77,
};

struct CarSetup {
    uint32_t tyreType;                          // 0 soft, 1 hard, 2 rain
    int32_t transmission;                       // 0 automatic, 1 manual
    float gearRatio[6];                         // factor per gear, 0.8 .. 1.2
    float brakeBalance;                         // 0 .. 2
    uint32_t antiSpin;                          // 0..1
    uint32_t antiRollBarFront, antiRollBarRear; // 0..2
    uint32_t dampersFront, dampersRear;         // 0..2
    uint32_t toeFront;                          // 0..16
    uint32_t toeRear;                           // 0..10
    uint32_t camberFront, camberRear;           // 0..6
    uint32_t rideHeightFront, rideHeightRear;   // 0..2
};

// Brings every field into its range, tyre and transmission included, so
// that no table indexed by them can be read past its end. A gear factor or
// balance that is not a number takes its lower bound.
void carsetup_Clamp(CarSetup* setup);
struct PHY_CARSETUP;
// The same for a car's set-up as the race holds it (a replay's); the
// editor's float that is not a finite number becomes 0. With a file, each
// value brought in is told in a warning naming the file and the field.
void carsetup_ClampCar(PHY_CARSETUP* setup, const char* file = nullptr);
// The set-up of the game-state block, and a clamped set-up put into it.
CarSetup carsetup_Get();
void carsetup_Put(const CarSetup& setup);

// The file image of a set-up (the transmission as one byte).
void carsetup_Encode(const CarSetup& setup, ByteWriter& out);
// Reads an image into *setup. A value beyond its range is brought into it
// with a warning naming the file and the field; an image cut short, or
// whose gear factor or brake balance is not a finite number, is refused
// (false, reported with the file and the field) and *setup left as it was.
bool carsetup_Decode(ByteReader& in, CarSetup* setup, const char* file = nullptr);

// Writes the game-state block's set-up. Returns whether the writer is whole.
bool carsetup_Write(ByteWriter& out);
// Reads an image of the file named into the game-state block, as
// carsetup_Decode takes it; a refused image changes nothing.
bool carsetup_Read(ByteReader& in, const char* file = nullptr);
