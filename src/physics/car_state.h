// The compact car records of network races: each machine sends the cars it
// drives in one of three formats (by the low two bits of a format number:
// 0 and 3 the full 35-byte record, 1 the 17-byte one, 2 the 11-byte one) and
// shows the other cars from the records it receives. Little-endian, field by
// field.
#pragma once
#include "physics/car.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PHY_STATE_FULL_SIZE = 35,
    PHY_STATE_SHORT_SIZE = 17,
    PHY_STATE_MINIMAL_SIZE = 11,
    PHY_STATE_MAX_SIZE = PHY_STATE_FULL_SIZE,
};

// Bytes of a record of this format number.
uint32_t phy_CarStateSize(uint32_t format);
// Writes the record into out (capacity bytes); the bytes written, or 0 when
// out is too small (reported). Values beyond a field's range are held at its
// ends.
uint32_t phy_CarStatePack(uint8_t* out, size_t capacity, const PHY_NETSTATE& state, uint32_t format);
// Fills the block from a received record of size bytes. A record shorter
// than its format is refused (reported, 0) and leaves the block as it was.
bool phy_CarStateUnpack(PHY_NETSTATE* state, const uint8_t* record, size_t size, uint32_t format);
// The same records with every field taken straight from the car, at the
// position of its body's scene object (car_state_scene.cpp, so that the
// records alone need no scene: the game server links them).
uint32_t phy_CarStatePackFromCar(uint8_t* out, size_t capacity, const PHY_CAR* car, uint32_t format);
// The same with the position given.
uint32_t phy_CarStatePackFromCarAt(uint8_t* out, size_t capacity, const PHY_CAR* car, const float position[3],
                                   uint32_t format);
