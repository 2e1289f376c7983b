// The sample oval's track zones, written as a LightWave object.
#pragma once
#include <cstdint>
#include <vector>

// "trackzone.lwo": along the pit lane (scene/sample_oval.h) its entry
// ("pitstart", 2-10 m from the start of the straight, 7-14 m out), box
// ("pitwait", 18-28 m) and exit ("pitend", 34-42 m); across the road
// "pitsplinestart" (75-65 m before the straight) and "pitsplineend"
// (106-114 m), where a computer car takes the pit line and leaves it; on the
// infield a "reset" quad (x 20..30, z -20..20) and a "blackflag" triangle
// (x 20..28, z 30..50).
std::vector<uint8_t> zone_SampleObject();
