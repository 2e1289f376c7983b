#include "scene_draw/package_index_sample.h"

#include "foundation/byte_io.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/image_writer.h"
#include "scene/package_index.h"
#include "scene/sample_oval.h"
#include "scene/tmat3.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPackageIndexSamplePi = 3.14159265358979f;

uint32_t noise(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFF;
}

uint8_t byte(float v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A TGA picture whose pixel (x, y) the function gives as alpha, red, green, blue.
template <typename F>
std::vector<uint8_t> picture(uint32_t format, uint32_t width, uint32_t height, F pixel)
{
    const uint32_t bytes = image_BytesPerPixel(format);
    std::vector<uint8_t> pixels(size_t(width) * height * bytes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const ImagePixel p = pixel(x, y);
            image_WritePixel(pixels.data() + (size_t(y) * width + x) * bytes, format, p.a, p.r, p.g, p.b);
        }
    Image image{format, width, width * bytes, height, pixels.data(), nullptr, 0};
    std::vector<uint8_t> out;
    tga_EncodeBytes(&image, out);
    return out;
}

std::vector<uint8_t> roadPicture(uint8_t tone)
{
    return picture(IMAGE_FORMAT_BGR24, 64, 64, [=](uint32_t x, uint32_t y) {
        const bool line = (x >= 2 && x < 5) || (x >= 59 && x < 62) || (x >= 31 && x < 33 && (y / 8) % 2 == 0);
        const uint8_t g = uint8_t(tone - 12 + noise(x, y, 1) % 24);
        return line ? ImagePixel{255, 230, 230, 230} : ImagePixel{255, g, g, g};
    });
}

std::vector<uint8_t> grassPicture()
{
    return picture(IMAGE_FORMAT_BGR24, 64, 64, [](uint32_t x, uint32_t y) {
        const uint32_t n = noise(x, y, 2) % 40;
        return ImagePixel{255, uint8_t(40 + n / 2), uint8_t(110 + n), uint8_t(30 + n / 3)};
    });
}

// A keyed tree: a trunk and a round crown on a transparent ground.
std::vector<uint8_t> treePicture()
{
    return picture(IMAGE_FORMAT_ABGR32, 32, 64, [](uint32_t x, uint32_t y) {
        const float dx = float(x) - 15.5f, dy = float(y) - 22.0f;
        if (dx * dx + dy * dy < 14.0f * 14.0f)
            return ImagePixel{255, 30, uint8_t(90 + noise(x, y, 3) % 50), 30};
        if (y >= 34 && x >= 13 && x < 19)
            return ImagePixel{255, 90, 60, 30};
        return ImagePixel{0, 0, 0, 0};
    });
}

std::vector<uint8_t> flatPicture(uint8_t r, uint8_t g, uint8_t b)
{
    return picture(IMAGE_FORMAT_BGR24, 32, 32, [=](uint32_t x, uint32_t y) {
        const bool stripe = (x + y) % 16 < 2;
        return ImagePixel{255, uint8_t(stripe ? r / 2 : r), uint8_t(stripe ? g / 2 : g), uint8_t(stripe ? b / 2 : b)};
    });
}

// Hills against a keyed sky, repeated three times round. Every hill top
// rises above the sky's colour band (which starts a hundredth of the sky's
// radius above the eye, row 30 of 64), so no valley opens onto the black
// behind the sky. The sky pass wraps the horizon in v too, so filtering at
// the band's top edge reaches the bottom rows: those stay clear like the
// top, or a dark seam would run along the band's upper edge. The texel on a
// hill's outline is as opaque as the hill covers it, so a magnified horizon
// has sloping hillsides, not stairs of whole texels.
std::vector<uint8_t> horizonPicture()
{
    constexpr uint32_t kClearBottom = 4; // rows; enough for the first two mip levels
    return picture(IMAGE_FORMAT_ABGR32, 256, 64, [](uint32_t x, uint32_t y) {
        const float a = (float(x) + 0.5f) * 2.0f * kPackageIndexSamplePi / 256.0f;
        const float top = 64.0f - (42.0f + 5.0f * std::sin(3.0f * a) + 3.0f * std::sin(7.0f * a + 1.0f));
        const float cover = std::fmin(1.0f, float(y) + 1.0f - top);
        if (!(cover > 0.0f) || y >= 64 - kClearBottom)
            return ImagePixel{0, 0, 0, 0};
        const float depth = std::fmax(0.0f, float(y) - top) / 64.0f;
        return ImagePixel{byte(255 * cover), byte(90 - 40 * depth), byte(120 - 40 * depth), byte(130 - 30 * depth)};
    });
}

// Value noise of 0..1 on a lattice of `cell` pixels, smoothed between the
// lattice points and wrapping at 64 pixels, so a picture of it tiles.
float smoothNoise(uint32_t x, uint32_t y, uint32_t cell, uint32_t seed)
{
    const uint32_t cells = 64 / cell;
    const uint32_t x0 = x / cell, y0 = y / cell;
    const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [&](uint32_t i, uint32_t j) { return float(noise(i % cells, j % cells, seed)) / 255.0f; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

float cloudNoise(uint32_t x, uint32_t y, uint32_t seed)
{
    return (smoothNoise(x, y, 16, seed) + 0.5f * smoothNoise(x, y, 8, seed + 1) +
            0.25f * smoothNoise(x, y, 4, seed + 2)) /
           1.75f;
}

struct SkyTint {
    ImagePixel base, cloud;
};
// The dry sky (a clear blue) and the rain sky (an overcast grey).
constexpr SkyTint kSkyTints[2] = {{{255, 70, 125, 205}, {255, 250, 250, 255}},
                                  {{255, 120, 126, 136}, {255, 170, 172, 178}}};

// The upper layer, drawn first: the sky's own colour with faint high cloud,
// opaque, as the black behind the sky must not show through.
std::vector<uint8_t> skyPicture(const SkyTint& tint, uint32_t seed)
{
    return picture(IMAGE_FORMAT_ABGR32, 64, 64, [=](uint32_t x, uint32_t y) {
        const float c = std::fmax(0.0f, cloudNoise(x, y, seed) - 0.55f) * 0.8f;
        const ImagePixel& b = tint.base;
        const ImagePixel& w = tint.cloud;
        return ImagePixel{255, byte(b.r + (w.r - b.r) * c), byte(b.g + (w.g - b.g) * c), byte(b.b + (w.b - b.b) * c)};
    });
}

// The lower layer, over it: clouds whose shape is in their alpha.
std::vector<uint8_t> cloudPicture(const SkyTint& tint, uint32_t seed)
{
    return picture(IMAGE_FORMAT_ABGR32, 64, 64, [=](uint32_t x, uint32_t y) {
        const float alpha = (cloudNoise(x, y, seed) - 0.45f) * 3.0f * 255.0f;
        return ImagePixel{byte(alpha), tint.cloud.r, tint.cloud.g, tint.cloud.b};
    });
}

// ---- The oval world.

struct Lighting {
    GE_RGB ambient, light;
    uint8_t corner[3];
};

const Lighting kLighting[4] = {
    {{0.45f, 0.45f, 0.45f}, {1.0f, 1.0f, 0.95f}, {200, 200, 200}},
    {{0.35f, 0.33f, 0.30f}, {0.9f, 0.8f, 0.6f}, {190, 180, 160}},
    {{0.25f, 0.25f, 0.30f}, {0.7f, 0.7f, 0.8f}, {150, 150, 170}},
    {{0.15f, 0.15f, 0.20f}, {0.5f, 0.5f, 0.6f}, {110, 110, 130}},
};

constexpr float kCell = 64.0f;
constexpr uint32_t kCells = 4;
constexpr float kHalfWidth = 6.0f; // the road is 12 m wide

enum : uint32_t { kRoad, kGrass, kTree };

struct WorldBuilder {
    WorldImage image;
    int32_t objectOfCell[kCells * kCells];
    uint8_t corner[3];

    explicit WorldBuilder(const Lighting& lighting)
    {
        for (int32_t& o : objectOfCell)
            o = -1;
        for (int k = 0; k < 3; ++k)
            corner[k] = lighting.corner[k];
        image.ambient = lighting.ambient;
        image.lightColour = lighting.light;
        image.lightDirection = gevec_Normalised({0.3f, -0.8f, 0.5f});
        image.cellsAcross = image.cellsDown = kCells;
        image.cellWidth = image.cellDepth = kCell;
        image.firstCorner = {-128, -1, -128};
        image.secondCorner = {128, 10, 128};
        image.textureNames = {"road.tga", "grass.tga", "tree.tga"};
    }

    WorldImageObject& objectAt(float x, float z)
    {
        auto cellOf = [](float v) {
            const int32_t c = int32_t(std::floor((v + 128.0f) / kCell));
            return uint32_t(c < 0 ? 0 : c >= int32_t(kCells) ? kCells - 1 : c);
        };
        const uint32_t column = cellOf(x), row = cellOf(z);
        int32_t& index = objectOfCell[row * kCells + column];
        if (index < 0) {
            index = int32_t(image.objects.size());
            WorldImageObject o;
            o.column = column;
            o.row = row;
            o.sphereCentre = {-128.0f + (float(column) + 0.5f) * kCell, 0, -128.0f + (float(row) + 0.5f) * kCell};
            o.sphereRadius = kCell * 0.7072f;
            o.normals = {{0, 1, 0}};
            image.objects.push_back(o);
        }
        return image.objects[size_t(index)];
    }

    // A flat quad facing up, in the cell of its middle.
    void quad(const GE_VECTOR (&p)[4], const GE_UV (&uv)[4], uint32_t name)
    {
        WorldImageObject& o = objectAt((p[0].x + p[2].x) / 2, (p[0].z + p[2].z) / 2);
        const uint32_t first = uint32_t(o.vertices.size());
        for (const GE_VECTOR& v : p)
            o.vertices.push_back(v);
        static const uint32_t kHalves[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : kHalves) {
            uint32_t a = t[0], b = t[1], c = t[2];
            GE_PLANE plane = ge_PlaneThrough(p[a], p[b], p[c]);
            if (plane.b < 0) {
                std::swap(b, c);
                plane = ge_PlaneThrough(p[a], p[b], p[c]);
            }
            if (!(plane.b > 0))
                continue; // no area: where the pit lane's strip meets the road in a point
            ImagePolygon poly;
            poly.plane = plane;
            const uint32_t corners[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                poly.vertex[k] = first + corners[k];
                poly.normal[k] = 0;
                poly.uv[k] = uv[corners[k]];
                for (int ch = 0; ch < 3; ++ch)
                    poly.colour[k][ch] = corner[ch];
                poly.colour[k][3] = 255;
            }
            poly.textureName = name;
            o.polygons.push_back(poly);
        }
    }
};

struct RoadPoint {
    GE_VECTOR centre, outward;
};

// The centre line, driven from (40, 0, -60) towards +z and round anticlockwise seen from above.
std::vector<RoadPoint> roadLine()
{
    std::vector<RoadPoint> line;
    const int straight = 12, arc = 24;
    for (int i = 0; i <= straight; ++i)
        line.push_back({{40, 0, -60 + 120.0f * float(i) / straight}, {1, 0, 0}});
    for (int i = 1; i <= arc; ++i) {
        const float a = kPackageIndexSamplePi * float(i) / arc;
        line.push_back({{40 * std::cos(a), 0, 60 + 40 * std::sin(a)}, {std::cos(a), 0, std::sin(a)}});
    }
    for (int i = 1; i <= straight; ++i)
        line.push_back({{-40, 0, 60 - 120.0f * float(i) / straight}, {-1, 0, 0}});
    for (int i = 1; i <= arc; ++i) {
        const float a = kPackageIndexSamplePi + kPackageIndexSamplePi * float(i) / arc;
        line.push_back({{40 * std::cos(a), 0, -60 + 40 * std::sin(a)}, {std::cos(a), 0, std::sin(a)}});
    }
    return line;
}

WorldImage trackWorld(uint32_t light)
{
    WorldBuilder b(kLighting[light - 1]);
    // Grass under every cell, a little below the road.
    for (uint32_t row = 0; row < kCells; ++row)
        for (uint32_t column = 0; column < kCells; ++column) {
            const float x0 = -128.0f + float(column) * kCell, z0 = -128.0f + float(row) * kCell;
            const float y = -0.02f;
            b.quad({{x0, y, z0}, {x0, y, z0 + kCell}, {x0 + kCell, y, z0 + kCell}, {x0 + kCell, y, z0}},
                   {{0, 0}, {0, 8}, {8, 8}, {8, 0}}, kGrass);
        }
    const std::vector<RoadPoint> line = roadLine();
    float lineLength = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        lineLength += gevec_Length({line[i + 1].centre.x - line[i].centre.x, 0, line[i + 1].centre.z - line[i].centre.z});
    auto side = [](const RoadPoint& r, float s) {
        return GE_VECTOR{r.centre.x + s * r.outward.x, 0, r.centre.z + s * r.outward.z};
    };
    float along = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const RoadPoint& p = line[i];
        const RoadPoint& q = line[i + 1];
        const float step = gevec_Length({q.centre.x - p.centre.x, 0, q.centre.z - p.centre.z});
        const float v0 = along / 12.0f, v1 = (along + step) / 12.0f;
        b.quad({side(p, -kHalfWidth), side(p, kHalfWidth), side(q, kHalfWidth), side(q, -kHalfWidth)},
               {{0, v0}, {1, v0}, {1, v1}, {0, v1}}, kRoad);
        // The pit lane beside the start straight: road from the track's
        // outer edge to the lane's, which eases out of the last bend and
        // back into the first. Its strips share the road's corners: a
        // corner of one lying on the other's edge would leave pixels
        // between them that show the grass below.
        const float s0 = along * oval_LapLength() / lineLength, s1 = (along + step) * oval_LapLength() / lineLength;
        const float out0 = oval_OuterEdge(s0), out1 = oval_OuterEdge(s1);
        if (out0 > kHalfWidth || out1 > kHalfWidth)
            b.quad({side(p, kHalfWidth), side(p, out0), side(q, out1), side(q, kHalfWidth)},
                   {{0, v0}, {1, v0}, {1, v1}, {0, v1}}, kRoad);
        along += step;
    }
    // One tree in the infield.
    ImageSprite tree;
    tree.word = 1;
    tree.position = {0, 4, 0};
    tree.size[0] = 4;
    tree.size[1] = 8;
    tree.colour = 0xFFFFFFFF;
    tree.textureName = kTree;
    b.objectAt(0, 0).sprites.push_back(tree);
    return b.image;
}

std::vector<PackageMember> trackPackage()
{
    const std::vector<uint8_t> base = pi_SampleTrackWorld(1);
    PiIndexEntry world;
    world.kind = PI_KIND_WORLD;
    world.name = "01.XW";
    std::vector<PackageMember> members = {{"index.toc", pi_WriteIndex({world})}, {"01.XW", base}};
    for (uint32_t light = 2; light <= 4; ++light) {
        char name[16];
        std::snprintf(name, sizeof name, "%02u.XW", light);
        members.push_back({name, pi_RleXorEncode(base, pi_SampleTrackWorld(light))});
    }
    members.push_back({"textures\\road.tga", roadPicture(128)});
    members.push_back({"textures\\grass.tga", grassPicture()});
    members.push_back({"textures\\tree.tga", treePicture()});
    members.push_back({"textures\\02\\road.tga", roadPicture(100)});
    return members;
}

// ---- The car, its cockpit and steering wheel.

// A body lofted through rings round the z axis: 4.4 m long, 1.8 m wide,
// higher at the cabin.
ObjectImage carBody(uint32_t rings, uint32_t around)
{
    ObjectImage o;
    o.sphereCentre = {0, 0.7f, 0};
    o.sphereRadius = 2.5f;
    o.textureNames = {"car.tga"};
    std::vector<GE_UV> uv;
    for (uint32_t r = 0; r < rings; ++r) {
        const float t = float(r) / float(rings - 1) * 2.0f - 1.0f;
        const float z = 2.2f * t;
        const float w = 0.9f * (1.0f - 0.25f * t * t * t * t);
        const float roof = 1.25f - 0.45f * t * t, bottom = 0.2f;
        const float middle = (roof + bottom) / 2, half = (roof - bottom) / 2;
        for (uint32_t i = 0; i < around; ++i) {
            const float a = 2.0f * kPackageIndexSamplePi * float(i) / float(around);
            o.vertices.push_back({w * std::cos(a), middle + half * std::sin(a), z});
            o.normals.push_back(gevec_Normalised({std::cos(a) / w, std::sin(a) / half, 0}));
            uv.push_back({float(i) / float(around), float(r) / float(rings - 1)});
        }
    }
    const uint8_t red[4] = {200, 24, 24, 255};
    for (uint32_t r = 0; r + 1 < rings; ++r)
        for (uint32_t i = 0; i < around; ++i) {
            const uint32_t a = r * around + i, b = r * around + (i + 1) % around;
            const uint32_t c = (r + 1) * around + (i + 1) % around, d = (r + 1) * around + i;
            const GE_VECTOR& va = o.vertices[a];
            const GE_VECTOR& vc = o.vertices[c];
            const GE_VECTOR mid = {(va.x + vc.x) / 2, (va.y + vc.y) / 2, (va.z + vc.z) / 2};
            const GE_VECTOR outward = {mid.x, mid.y - 0.7f, 0};
            // Opaque; the roof reflects; a band along the flanks carries the decal.
            uint32_t flags = GE_TRIANGLE_OPAQUE;
            if (mid.y > 1.0f && std::fabs(mid.z) < 1.0f)
                flags |= GE_TRIANGLE_REFLECTIVE;
            else if (std::fabs(mid.x) > 0.75f && std::fabs(mid.z) < 0.9f && std::fabs(mid.y - 0.6f) < 0.2f)
                flags |= GE_TRIANGLE_WRAPPED;
            ge_ImageAddTriangle(o, a, b, c, outward, red, uv.data(), flags);
            ge_ImageAddTriangle(o, a, c, d, outward, red, uv.data(), flags);
        }
    for (uint32_t cap = 0; cap < 2; ++cap) {
        const uint32_t ring = cap ? (rings - 1) * around : 0;
        const GE_VECTOR outward = {0, 0, cap ? 1.0f : -1.0f};
        for (uint32_t i = 1; i + 1 < around; ++i)
            ge_ImageAddTriangle(o, ring, ring + i, ring + i + 1, outward, red, uv.data());
    }
    return o;
}

std::vector<uint8_t> floats(const std::vector<float>& values)
{
    ByteWriter w;
    for (float v : values)
        w.f32le(v);
    return w.take();
}

std::vector<PackageMember> carPackage()
{
    const uint32_t shape[PI_SAMPLE_CAR_LEVELS][2] = {{16, 12}, {10, 10}, {7, 8}, {4, 6}};
    const uint32_t switchAt[PI_SAMPLE_CAR_LEVELS] = {0, 20, 40, 80};
    std::vector<PiIndexEntry> index(1);
    index[0].kind = PI_KIND_HIERARCHY;
    index[0].name = "Car01A";
    std::vector<PackageMember> members;
    for (uint32_t d = 0; d < PI_SAMPLE_CAR_LEVELS; ++d) {
        const ObjectImage body = carBody(shape[d][0], shape[d][1]);
        char name[64];
        std::snprintf(name, sizeof name, "car01_%u.xo", d);
        PiIndexEntry e;
        e.kind = PI_KIND_OBJECT;
        e.name = name;
        e.switchValue = switchAt[d];
        index.push_back(e);
        members.push_back({name, ge_WriteObjectImage(body)});
        // The dented shape: the nose pushed in.
        std::vector<float> damaged;
        for (const GE_VECTOR& v : body.vertices) {
            const float dent = v.z > 1.6f ? (v.z - 1.6f) * 0.25f : 0.0f;
            damaged.insert(damaged.end(), {v.x * (1.0f - dent * 0.2f), v.y - dent * 0.3f, v.z - dent});
        }
        std::snprintf(name, sizeof name, "vertices\\Car01_%u_vertex.bin", d);
        members.push_back({name, floats(damaged)});
        std::vector<float> corners;
        for (const ImagePolygon& p : body.polygons)
            for (const GE_UV& c : p.uv)
                corners.insert(corners.end(), {c.u, c.v});
        std::snprintf(name, sizeof name, "vertices\\Car01_%u_uv.bin", d);
        members.push_back({name, floats(corners)});
    }
    members.insert(members.begin(), {"index.toc", pi_WriteIndex(index)});
    members.push_back({"textures\\car.tga", flatPicture(220, 30, 30)});
    return members;
}

ObjectImage cockpit()
{
    ObjectImage o;
    o.sphereCentre = {0, 0.7f, 0.3f};
    o.sphereRadius = 1.2f;
    o.textureNames = {"inside.tga"};
    const uint8_t dark[4] = {70, 70, 76, 255}, seat[4] = {40, 40, 44, 255};
    ge_ImageAddBox(o, {-0.75f, 0.55f, 0.7f}, {0.75f, 0.9f, 1.0f}, dark);    // dashboard
    ge_ImageAddBox(o, {-0.6f, 0.25f, -0.45f}, {-0.15f, 1.0f, -0.3f}, seat); // seat back
    ge_ImageAddBox(o, {-0.6f, 0.25f, -0.45f}, {-0.15f, 0.4f, 0.05f}, seat); // seat
    return o;
}

// A steering wheel: a ring of tubes in the xy plane, 0.18 m round.
ObjectImage steeringWheel(uint32_t around, uint32_t tube)
{
    ObjectImage o;
    o.sphereRadius = 0.2f;
    o.textureNames = {"inside.tga"};
    for (uint32_t i = 0; i < around; ++i) {
        const float a = 2.0f * kPackageIndexSamplePi * float(i) / float(around);
        for (uint32_t j = 0; j < tube; ++j) {
            const float b = 2.0f * kPackageIndexSamplePi * float(j) / float(tube);
            const GE_VECTOR n = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
            o.vertices.push_back({0.18f * std::cos(a) + 0.02f * n.x, 0.18f * std::sin(a) + 0.02f * n.y, 0.02f * n.z});
            o.normals.push_back(n);
        }
    }
    const uint8_t black[4] = {25, 25, 25, 255};
    for (uint32_t i = 0; i < around; ++i)
        for (uint32_t j = 0; j < tube; ++j) {
            const uint32_t a = i * tube + j, b = i * tube + (j + 1) % tube;
            const uint32_t c = ((i + 1) % around) * tube + (j + 1) % tube, d = ((i + 1) % around) * tube + j;
            const GE_VECTOR outward = o.normals[a];
            ge_ImageAddTriangle(o, a, b, c, outward, black);
            ge_ImageAddTriangle(o, a, c, d, outward, black);
        }
    return o;
}

std::vector<PackageMember> cockpitPackage()
{
    std::vector<PiIndexEntry> index(5);
    index[0].kind = PI_KIND_HIERARCHY;
    index[0].name = "inside01";
    index[1].kind = PI_KIND_OBJECT;
    index[1].name = "inside01.xo";
    index[2].kind = PI_KIND_GROUP;
    index[2].position = {-0.37f, 0.85f, 0.5f};
    index[2].direction = {0, -0.35f, -1};
    index[2].up = {0, 1, 0};
    index[3].kind = PI_KIND_OBJECT;
    index[3].name = "wheel_0.xo";
    index[4].kind = PI_KIND_OBJECT;
    index[4].name = "wheel_1.xo";
    index[4].switchValue = 10;
    return {
        {"index.toc", pi_WriteIndex(index)},
        {"inside01.xo", ge_WriteObjectImage(cockpit())},
        {"wheel_0.xo", ge_WriteObjectImage(steeringWheel(16, 4))},
        {"wheel_1.xo", ge_WriteObjectImage(steeringWheel(8, 3))},
        {"textures\\inside.tga", flatPicture(90, 90, 96)},
    };
}

// ---- The wheels: a tyre round the x axis, 0.32 m round and 0.22 m wide.

ObjectImage wheel(uint32_t around)
{
    ObjectImage o;
    o.sphereRadius = 0.4f;
    o.textureNames = {"tyre.tga"};
    const float radius = 0.32f, half = 0.11f;
    for (uint32_t side = 0; side < 2; ++side) {
        const float x = side ? half : -half;
        for (uint32_t i = 0; i < around; ++i) {
            const float a = 2.0f * kPackageIndexSamplePi * float(i) / float(around);
            o.vertices.push_back({x, radius * std::cos(a), radius * std::sin(a)});
            o.normals.push_back(gevec_Normalised({x, std::cos(a), std::sin(a)}));
        }
    }
    const uint8_t black[4] = {30, 30, 32, 255};
    for (uint32_t i = 0; i < around; ++i) {
        const uint32_t j = (i + 1) % around;
        const float a = 2.0f * kPackageIndexSamplePi * (float(i) + 0.5f) / float(around);
        const GE_VECTOR outward = {0, std::cos(a), std::sin(a)};
        ge_ImageAddTriangle(o, i, j, around + j, outward, black);
        ge_ImageAddTriangle(o, i, around + j, around + i, outward, black);
    }
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t ring = side * around;
        const GE_VECTOR outward = {side ? 1.0f : -1.0f, 0, 0};
        for (uint32_t i = 1; i + 1 < around; ++i)
            ge_ImageAddTriangle(o, ring, ring + i, ring + i + 1, outward, black);
    }
    return o;
}

// "tarmac_t0001_%d.xo" for levels 0 to 2, fewer sides each level.
std::vector<PackageMember> wheelPackage()
{
    const uint32_t sides[3] = {12, 8, 6};
    std::vector<PackageMember> members;
    for (uint32_t level = 0; level < 3; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "tarmac_t0001_%u.xo", level);
        members.push_back({name, ge_WriteObjectImage(wheel(sides[level]))});
    }
    members.push_back({"textures\\tyre.tga", flatPicture(40, 40, 44)});
    return members;
}

} // namespace

std::vector<uint8_t> pi_SampleTrackWorld(uint32_t light)
{
    return ge_WriteWorldImage(trackWorld(light < 1 || light > 4 ? 1 : light));
}

std::vector<SamplePackage> pi_SamplePackages()
{
    const std::vector<PackageMember> track = trackPackage();
    return {
        {"Data/Objects/Track01_Short01.PDW", track},
        {"Data/Objects/Track01_Long01.PDW", track},
        {"Data/Objects/Car01A.PDO", carPackage()},
        {"Data/Objects/inside01.PDO", cockpitPackage()},
        {"Data/Objects/tarmac_t0001.pdo", wheelPackage()},
        // The rain race's world: the same track.
        {"Data/Objects/Track01_Short02.PDW", track},
        {"Data/Objects/Track01_Long02.PDW", track},
    };
}

std::vector<PackageMember> pi_SampleMainMembers()
{
    const std::vector<uint8_t> horizon = horizonPicture();
    std::vector<PackageMember> members = {
        {"Data\\Location\\Ashvale\\Short\\Horizon01.tga", horizon},
        {"Data\\Location\\Ashvale\\Long\\Horizon01.tga", horizon},
        {"Data\\Location\\Ashvale\\Short\\Horizon02.tga", horizon},
        {"Data\\Location\\Ashvale\\Long\\Horizon02.tga", horizon},
    };
    // The track load draws a sky set at random: the further sets of each sky
    // are copies of its first. Layer B (the scene's first sky layer, lower)
    // carries the clouds, layer A the sky behind them.
    const struct {
        const char* name;
        uint32_t sets;
    } skies[] = {{"Sky01", 5}, {"Sky02", 3}};
    for (uint32_t condition = 0; condition < 2; ++condition) {
        const std::vector<uint8_t> layers[2] = {cloudPicture(kSkyTints[condition], 29),
                                                skyPicture(kSkyTints[condition], 11)};
        for (uint32_t set = 0; set < skies[condition].sets; ++set)
            for (uint32_t layer = 0; layer < 2; ++layer) {
                char name[48];
                std::snprintf(name, sizeof name, "Data\\Fx\\%s_%u_%c.tga", skies[condition].name, set,
                              layer ? 'A' : 'B');
                members.push_back({name, layers[layer]});
            }
    }
    return members;
}
