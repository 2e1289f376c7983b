// The sample circuit's props: a cone, a sign, a hay cube and a flag beside
// the oval's straights, in the track's scene file, with their models.
#pragma once
#include "physics/trackside_objects.h"
#include "scene/image_writer.h"
#include "scene/sample_package.h"

#include <string>
#include <vector>

// "track.lws": one prop of each kind.
std::string extraobj_SampleScene();
// A scene text line set for one prop: its object path and first key (x, y, z,
// heading, pitch, bank in degrees).
std::string extraobj_SceneObject(const char* path, const float (&key)[6]);
// The model of a kind: cone "A01.PDO", sign "S01.PDO", hay cube "H01.PDO",
// flag "F01.PDO" (a 4 x 4 vertex cloth).
ObjectImage extraobj_SampleModel(ExtraKind kind);
// A package holding one object image, as the props' models are stored.
std::vector<PackageMember> extraobj_ModelPackage(const ObjectImage& model);
// The four models as "Data/Objects/..." packages.
std::vector<SamplePackage> extraobj_SamplePackages();
