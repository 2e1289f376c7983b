// Small object and world images made with our own writers, and a byte
// patcher for damaging them.
#pragma once
#include "scene/image_writer.h"

#include <cstring>
#include <string>
#include <vector>

inline ImagePolygon imagePolygon(uint32_t a, uint32_t b, uint32_t c, uint32_t name = 0)
{
    ImagePolygon p;
    p.vertex[0] = p.normal[0] = a;
    p.vertex[1] = p.normal[1] = b;
    p.vertex[2] = p.normal[2] = c;
    p.textureName = name;
    p.plane = {0, 1, 0, 0};
    return p;
}

// A square of two triangles naming "a.tga" and "b.tga".
inline ObjectImage squareObject()
{
    ObjectImage o;
    o.sphereCentre = {0.5f, 0, 0.5f};
    o.sphereRadius = 0.75f;
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    o.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    o.polygons = {imagePolygon(0, 1, 2, 0), imagePolygon(0, 2, 3, 1)};
    o.textureNames = {"a.tga", "b.tga"};
    return o;
}

// A 2 x 2 grid of 10 m cells from (0, 0, 0), one square in cell (1, 0) and
// one in cell (0, 1), the second with a sprite.
inline WorldImage squareWorld()
{
    WorldImage w;
    w.ambient = {0.25f, 0.25f, 0.25f};
    w.lightColour = {0.1f, 0.1f, 0.1f};
    w.lightDirection = {0, -1, 0};
    w.cellsAcross = w.cellsDown = 2;
    w.cellWidth = w.cellDepth = 10;
    w.firstCorner = {0, 0, 0};
    w.secondCorner = {20, 5, 20};
    for (uint32_t i = 0; i < 2; ++i) {
        WorldImageObject o;
        o.column = 1 - i;
        o.row = i;
        o.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
        o.normals = o.vertices;
        o.polygons = {imagePolygon(0, 1, 2, 0), imagePolygon(0, 2, 3, 1)};
        w.objects.push_back(o);
    }
    ImageSprite s;
    s.word = 1;
    s.position = {5, 2, 15};
    s.size[0] = 2;
    s.size[1] = 3;
    s.colour = 0x80FFFFFF;
    s.textureName = 1;
    w.objects[1].sprites = {s};
    w.textureNames = {"road.tga", "tree.tga"};
    return w;
}

inline void patchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    if (offset + 4 <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, 4);
}

inline uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
