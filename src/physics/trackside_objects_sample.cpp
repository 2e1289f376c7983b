/*
 * Builds the sample circuit's props in code: small triangle models, the packages that hold them
 * and the scene text that places them. The shape functions fill an ObjectImage and end with
 * finish, which adds the normals and the bounding radius. extraobj_SamplePackages walks kModels
 * and wraps each kind's model in a package of its own. The scene text is written separately, so
 * the codes in its object paths must be kept in step with kModels by hand.
 */
#include "physics/trackside_objects_sample.h"

#include "scene/package_index.h"
#include "scene/tmat3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

const uint8_t kOrange[4] = {255, 110, 0, 255};
const uint8_t kWhite[4] = {235, 235, 235, 255};
const uint8_t kStraw[4] = {220, 190, 90, 255};

// Normals and radius are both taken from the model's origin, not from the middle of its vertices.
// The flag's origin is a corner, so its radius is the root of 1.5 x 1.5 + 1 x 1, about 1.8.
void finish(ObjectImage& o)
{
    float r2 = 0;
    for (const GE_VECTOR& v : o.vertices) {
        if (o.normals.size() < o.vertices.size())
            o.normals.push_back(gevec_Normalised(v));
        r2 = std::max(r2, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    o.sphereRadius = std::sqrt(r2);
}

ObjectImage box(GE_VECTOR low, GE_VECTOR high, const uint8_t (&colour)[4])
{
    ObjectImage o;
    ge_ImageAddBox(o, low, high, colour);
    finish(o);
    return o;
}

// A four-sided pyramid: base 0.6 m square at -0.4, tip at 0.6.
ObjectImage cone()
{
    ObjectImage o;
    o.vertices = {{-0.3f, -0.4f, -0.3f}, {0.3f, -0.4f, -0.3f}, {0.3f, -0.4f, 0.3f}, {-0.3f, -0.4f, 0.3f}, {0, 0.6f, 0}};
    const GE_VECTOR out[4] = {{0, 0.3f, -1}, {1, 0.3f, 0}, {0, 0.3f, 1}, {-1, 0.3f, 0}};
    // Side i joins base corners i and i + 1 to the tip, vertex 4; the modulo closes the ring at
    // side 3 with corners 3 and 0. out[i] has to face the way that edge does.
    for (uint32_t i = 0; i < 4; ++i)
        ge_ImageAddTriangle(o, i, (i + 1) % 4, 4, out[i], kOrange);
    ge_ImageAddTriangle(o, 0, 1, 2, {0, -1, 0}, kOrange);
    ge_ImageAddTriangle(o, 0, 2, 3, {0, -1, 0}, kOrange);
    finish(o);
    return o;
}

// 1.5 m by 1.0 m of cloth in the x, y plane, its pole side at x = 0.
ObjectImage flag()
{
    ObjectImage o;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            o.vertices.push_back({0.5f * float(c), float(r) / 3.0f, 0.0f});
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            // A row holds four vertices, so a + 4 lies straight above a: r = 1, c = 2 gives a = 6
            // and the triangles 6, 7, 11 and 6, 11, 10.
            const uint32_t a = r * 4 + c;
            ge_ImageAddTriangle(o, a, a + 1, a + 5, {0, 0, 1}, kWhite);
            ge_ImageAddTriangle(o, a, a + 5, a + 4, {0, 0, 1}, kWhite);
        }
    finish(o);
    return o;
}

const struct {
    ExtraKind kind;
    const char* file;
} kModels[] = {{EXTRA_CONE, "A01"}, {EXTRA_SIGN, "S01"}, {EXTRA_HAY, "H01"}, {EXTRA_FLAG, "F01"}};

} // namespace

ObjectImage extraobj_SampleModel(ExtraKind kind)
{
    switch (kind) {
    case EXTRA_CONE: return cone();
    case EXTRA_SIGN: return box({-1.7f, -1.57f, -0.1f}, {1.7f, 1.55f, 0.1f}, kWhite);
    case EXTRA_HAY: return box({-1.3f, -1.4f, -1.3f}, {1.3f, 1.4f, 1.3f}, kStraw);
    default: return flag();
    }
}

std::vector<PackageMember> extraobj_ModelPackage(const ObjectImage& model)
{
    // The index entry's name must equal the member's name below.
    std::vector<PiIndexEntry> index(1);
    index[0].kind = PI_KIND_SINGLE;
    index[0].name = "model.xo";
    return {{"index.toc", pi_WriteIndex(index)}, {"model.xo", ge_WriteObjectImage(model)}};
}

std::vector<SamplePackage> extraobj_SamplePackages()
{
    std::vector<SamplePackage> packages;
    for (const auto& m : kModels)
        packages.push_back(
            {std::string("Data/Objects/") + m.file + ".PDO", extraobj_ModelPackage(extraobj_SampleModel(m.kind))});
    return packages;
}

std::string extraobj_SceneObject(const char* path, const float (&key)[6])
{
    // Six %g floats take at most 12 characters each, so the line stays under 90.
    char motion[160];
    std::snprintf(motion, sizeof motion, "  %g %g %g %g %g %g 1 1 1\n", key[0], key[1], key[2], key[3], key[4], key[5]);
    return std::string("\nLoadObject ") + path + "\nObjectMotion (unnamed)\n  9\n  1\n" + motion +
           "  0 0 0 0 0\nEndBehavior 1\nShadowOptions 7\n";
}

// Beside the straight at x = +40 (track from x 34 to 46): a cone on the edge
// line, between the track and the pit lane (x 46 to 54), a sign beyond the
// lane and a flag outside the lane's exit; a hay cube on the far straight's
// outside.
std::string extraobj_SampleScene()
{
    std::string text = "LWSC\n1\n\nFirstFrame 1\nLastFrame 60\nFrameStep 1\n";
    // Each height cancels its model's lowest y, so cone (0.4 - 0.4), sign (1.57 - 1.57) and hay
    // (1.4 - 1.4) stand on y = 0, while the flag's cloth starts at 2.0.
    text += extraobj_SceneObject("Objects\\Cone_A01.lwo", {45.0f, 0.4f, -20.0f, 0, 0, 0});
    text += extraobj_SceneObject("Objects\\Sign_S01.lwo", {57.0f, 1.57f, 0.0f, 90.0f, 0, 0});
    text += extraobj_SceneObject("Objects\\HayCube_H01.lwo", {-49.0f, 1.4f, 10.0f, 30.0f, 0, 0});
    text += extraobj_SceneObject("Objects\\Flag_F01.lwo", {48.0f, 2.0f, 30.0f, 0, 0, 0});
    return text;
}
