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
