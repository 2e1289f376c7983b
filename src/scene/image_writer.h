// Writers of object images (.PDO) and world images (.XW) from plain
// descriptions: what the tests and the sample-data builder make images with.
#pragma once
#include "scene/records.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImagePolygon {
    GE_PLANE plane{};
    uint32_t vertex[3] = {};
    uint32_t normal[3] = {};
    uint32_t extra = 1;        // n: the record is 56 + 52 x n bytes; 1 holds every field read
    uint32_t flags = 0;        // object images only
    uint8_t colour[3][4] = {}; // red, green, blue, alpha of each corner
    uint32_t textureName = 0;
    GE_UV uv[3] = {};
};

struct ObjectImage {
    GE_VECTOR sphereCentre{};
    float sphereRadius = 0;
    std::vector<GE_VECTOR> vertices;
    std::vector<GE_VECTOR> normals;
    std::vector<ImagePolygon> polygons;
    std::vector<std::string> textureNames;
};

struct ImageSprite {
    uint32_t word = 0;
    GE_VECTOR position{};
    float size[2] = {};
    uint32_t colour = 0; // lowest byte red, then green, blue, alpha
    uint32_t textureName = 0;
};

struct WorldImageObject {
    uint32_t column = 0, row = 0;
    GE_VECTOR sphereCentre{};
    float sphereRadius = 0;
    std::vector<GE_VECTOR> vertices;
    std::vector<GE_VECTOR> normals;
    std::vector<ImagePolygon> polygons;
    std::vector<ImageSprite> sprites;
};

struct WorldImage {
    GE_RGB ambient{};
    GE_RGB lightColour{};
    GE_VECTOR lightDirection{};
    uint32_t cellsAcross = 1, cellsDown = 1;
    float cellWidth = 0, cellDepth = 0; // world units
    GE_VECTOR firstCorner{}, secondCorner{};
    std::vector<WorldImageObject> objects;
    std::vector<std::string> textureNames;
};

std::vector<uint8_t> ge_WriteObjectImage(const ObjectImage& image);
std::vector<uint8_t> ge_WriteWorldImage(const WorldImage& image);

// A triangle's plane through its corners (unit normal, n . p + d = 0).
GE_PLANE ge_PlaneThrough(const GE_VECTOR& a, const GE_VECTOR& b, const GE_VECTOR& c);

// Shapes for hand-made images. A triangle over three vertices of the image,
// wound to face the outward direction, each corner with the colour (red,
// green, blue, alpha), the vertex's normal and, when given, texture pairs
// indexed by vertex. Opaque unless other flags are given: a textured
// triangle without any of the opaque, keyed or translucent bits is not
// drawn.
void ge_ImageAddTriangle(ObjectImage& o, uint32_t a, uint32_t b, uint32_t c, const GE_VECTOR& outward,
                         const uint8_t (&colour)[4], const GE_UV* uv = nullptr, uint32_t flags = GE_TRIANGLE_OPAQUE);
// A box between two corners, each face two triangles facing out, with
// normals pointing away from its centre.
void ge_ImageAddBox(ObjectImage& o, GE_VECTOR low, GE_VECTOR high, const uint8_t (&colour)[4]);
