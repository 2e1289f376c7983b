// What a car's sound plays from, built after each physics step of a car that
// this machine drives: engine, gearbox, pedals, race flags, and per wheel the
// surface with its skid and spin levels. Reads the car, writes its sound
// block (and the attachment points, which the sound places its sources at).
#pragma once
#include "physics/car.h"

void phy_SoundStateUpdate(PHY_CAR* car);
