#include "physics/trackside_objects_sample.h"

#include "scene/package_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

const uint8_t kOrange[4] = {255, 110, 0, 255};
const uint8_t kWhite[4] = {235, 235, 235, 255};
const uint8_t kStraw[4] = {220, 190, 90, 255};

void triangle(ObjectImage& o, uint32_t a, uint32_t b, uint32_t c, const GE_VECTOR& outward, const uint8_t (&colour)[4])
{
    GE_PLANE plane = ge_PlaneThrough(o.vertices[a], o.vertices[b], o.vertices[c]);
    if (plane.a * outward.x + plane.b * outward.y + plane.c * outward.z < 0) {
        std::swap(b, c);
        plane = ge_PlaneThrough(o.vertices[a], o.vertices[b], o.vertices[c]);
    }
    ImagePolygon p;
    p.plane = plane;
    const uint32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        p.vertex[k] = p.normal[k] = corners[k];
        for (int ch = 0; ch < 4; ++ch)
            p.colour[k][ch] = colour[ch];
    }
    o.polygons.push_back(p);
}

void finish(ObjectImage& o)
{
    float r2 = 0;
    for (const GE_VECTOR& v : o.vertices) {
        o.normals.push_back(v);
        r2 = std::max(r2, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    o.sphereRadius = std::sqrt(r2);
}

ObjectImage box(GE_VECTOR low, GE_VECTOR high, const uint8_t (&colour)[4])
{
    ObjectImage o;
    for (uint32_t i = 0; i < 8; ++i)
        o.vertices.push_back({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const GE_VECTOR out[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (uint32_t f = 0; f < 6; ++f) {
        triangle(o, faces[f][0], faces[f][1], faces[f][2], out[f], colour);
        triangle(o, faces[f][0], faces[f][2], faces[f][3], out[f], colour);
    }
    finish(o);
    return o;
}

// A four-sided pyramid: base 0.6 m square at -0.4, tip at 0.6.
ObjectImage cone()
{
    ObjectImage o;
    o.vertices = {{-0.3f, -0.4f, -0.3f}, {0.3f, -0.4f, -0.3f}, {0.3f, -0.4f, 0.3f}, {-0.3f, -0.4f, 0.3f}, {0, 0.6f, 0}};
    const GE_VECTOR out[4] = {{0, 0.3f, -1}, {1, 0.3f, 0}, {0, 0.3f, 1}, {-1, 0.3f, 0}};
    for (uint32_t i = 0; i < 4; ++i)
        triangle(o, i, (i + 1) % 4, 4, out[i], kOrange);
    triangle(o, 0, 1, 2, {0, -1, 0}, kOrange);
    triangle(o, 0, 2, 3, {0, -1, 0}, kOrange);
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
            const uint32_t a = r * 4 + c;
            triangle(o, a, a + 1, a + 5, {0, 0, 1}, kWhite);
            triangle(o, a, a + 5, a + 4, {0, 0, 1}, kWhite);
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
    char motion[160];
    std::snprintf(motion, sizeof motion, "  %g %g %g %g %g %g 1 1 1\n", key[0], key[1], key[2], key[3], key[4], key[5]);
    return std::string("\nLoadObject ") + path + "\nObjectMotion (unnamed)\n  9\n  1\n" + motion +
           "  0 0 0 0 0\nEndBehavior 1\nShadowOptions 7\n";
}

// Beside the straight at x = +40 (track from x 34 to 46): a cone on the edge
// line, a sign and a flag outside it; a hay cube on the far straight's outside.
std::string extraobj_SampleScene()
{
    std::string text = "LWSC\n1\n\nFirstFrame 1\nLastFrame 60\nFrameStep 1\n";
    text += extraobj_SceneObject("Objects\\Cone_A01.lwo", {45.0f, 0.4f, -20.0f, 0, 0, 0});
    text += extraobj_SceneObject("Objects\\Sign_S01.lwo", {49.0f, 1.57f, 0.0f, 90.0f, 0, 0});
    text += extraobj_SceneObject("Objects\\HayCube_H01.lwo", {-49.0f, 1.4f, 10.0f, 30.0f, 0, 0});
    text += extraobj_SceneObject("Objects\\Flag_F01.lwo", {48.0f, 2.0f, 30.0f, 0, 0, 0});
    return text;
}
