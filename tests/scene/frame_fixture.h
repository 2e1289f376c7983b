// A frame to prepare: the engine with a camera at the origin looking along
// +z (FOV 90, near 0.5, far 300, the 640 x 480 viewport) and a current
// world, and hand-built triangles facing the camera to put into it.
#pragma once
#include "scene/engine_detail.h"
#include "scene/tmat3.h"
#include "scene_draw/frame.h"
#include "scene_draw/frame_detail.h"
#include "scene_draw/projection.h"
#include "scene_fixture.h"

#include <array>
#include <cmath>

using Corners = std::array<GE_VECTOR, 3>;

class SceneFrame : public SceneEngine {
protected:
    void SetUp() override
    {
        SceneEngine::SetUp();
        camera = newCamera();
        ASSERT_TRUE(ge_CameraSetCurrent(camera));
        ge_CameraSetFOV(camera, 90);
        ge_CameraSetNear(camera, 0.5f);
        ge_CameraSetFar(camera, 300);
        world = newWorld();
        ASSERT_TRUE(ge_WorldSetCurrent(world));
    }

    // A level of the triangles, each with its own three vertices and normals
    // (the plane's normal), the plane facing the camera at the origin.
    static GE_OBJECT_DATA* levelOf(const std::vector<Corners>& triangles, uint32_t flags, uint32_t texture = 7,
                                   uint16_t textureIndex = 1)
    {
        auto* l = block<GE_OBJECT_DATA>(1);
        const uint32_t n = uint32_t(triangles.size());
        l->vertexCount = l->normalCount = 3 * n;
        l->planeCount = l->triangleCount = n;
        l->vertices = block<GE_VECTOR>(3 * n);
        l->normals = block<GE_VECTOR>(3 * n);
        l->planes = block<GE_PLANE>(n);
        l->triangles = block<GE_TRIANGLE>(n);
        for (uint32_t t = 0; t < n; ++t) {
            const Corners& c = triangles[t];
            GE_VECTOR normal = gevec_Normalised(gevec_Cross({c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z},
                                                        {c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z}));
            if (gevec_Dot(normal, c[0]) > 0)
                normal = {-normal.x, -normal.y, -normal.z};
            l->planes[t] = {normal.x, normal.y, normal.z, -gevec_Dot(normal, c[0])};
            GE_TRIANGLE& tri = l->triangles[t];
            tri.plane = t;
            tri.flags = flags;
            tri.texture = texture;
            tri.textureIndex = textureIndex;
            for (uint16_t k = 0; k < 3; ++k) {
                l->vertices[3 * t + k] = c[k];
                l->normals[3 * t + k] = normal;
                tri.vertex[k] = tri.normal[k] = uint16_t(3 * t + k);
                tri.colour[k] = 0xFFFFFFFF;
                tri.uv[k] = {float(k == 1), float(k == 2)};
            }
        }
        return l;
    }

    // A bounding sphere around every corner of the level.
    static void enclose(GE_OBJECT* o)
    {
        const GE_OBJECT_DATA* l = o->lod;
        if (!l || !l->vertexCount)
            return;
        GE_VECTOR c{0, 0, 0};
        for (uint32_t i = 0; i < l->vertexCount; ++i) {
            c.x += l->vertices[i].x / float(l->vertexCount);
            c.y += l->vertices[i].y / float(l->vertexCount);
            c.z += l->vertices[i].z / float(l->vertexCount);
        }
        float r = 0;
        for (uint32_t i = 0; i < l->vertexCount; ++i) {
            const GE_VECTOR& v = l->vertices[i];
            r = std::fmax(r, gevec_Length({v.x - c.x, v.y - c.y, v.z - c.z}));
        }
        o->sphereCentre = c;
        o->sphereRadius = r + 0.01f;
    }

    // The current world gets a one-cell grid whose static object has the level.
    GE_OBJECT* oneCellWorld(GE_OBJECT_DATA* level)
    {
        GE_WORLD* w = worldRecord(world);
        auto* g = block<GE_GRID>(1);
        g->cellsAcross = g->cellsDown = 1;
        g->cellWidth = g->cellDepth = 1000;
        g->firstCorner = {-500, 0, -500};
        g->secondCorner = {500, 0, 500};
        g->cells = block<GE_SEGMENT>(1);
        auto* o = block<GE_OBJECT>(1);
        o->kindFlags = GE_OBJECT_STATIC;
        o->cell = &g->cells[0];
        o->lod = level;
        tmat3_Identity(&o->transform);
        o->sphereRadius = 1;
        enclose(o);
        g->cells[0].staticObjects = o;
        w->grid = g;
        return o;
    }

    // A shown movable object with the level in the current world.
    GE_OBJECT* movable(GE_OBJECT_DATA* level)
    {
        const uint32_t h = objectWithLevel(level);
        enclose(record(h));
        EXPECT_TRUE(ge_ObjectPutInWorld(h, world));
        return record(h);
    }

    static uint32_t chain(const GE_POLYGON* p)
    {
        uint32_t n = 0;
        for (; p; p = p->link)
            ++n;
        return n;
    }
    static uint32_t head(GE_FRAME* f, uint32_t word) { return chain(*ge_FrameHead(f, word)); }
    static uint32_t list(GE_FRAME* f, uint32_t word, uint32_t index)
    {
        return chain(ge_FrameList(f, word)->heads[index]);
    }
    // Every polygon of every list of the frame.
    static std::vector<const GE_POLYGON*> all(GE_FRAME* f)
    {
        std::vector<const GE_POLYGON*> out;
        for (uint32_t w = 1; w <= 40; ++w) {
            if (GE_POLYGON** h = ge_FrameHead(f, w))
                for (const GE_POLYGON* p = *h; p; p = p->link)
                    out.push_back(p);
            if (GE_FRAME_LIST* l = ge_FrameList(f, w))
                for (uint32_t i = 0; i < l->capacity; ++i)
                    for (const GE_POLYGON* p = l->heads[i]; p; p = p->link)
                        out.push_back(p);
        }
        return out;
    }
    // Polygons outside the sky word.
    static size_t drawn(GE_FRAME* f) { return all(f).size() - head(f, GE_FRAME_SKY); }

    // A movable object at z = 10 whose triangle faces the camera around its
    // origin.
    GE_OBJECT* movableAhead(uint32_t texture)
    {
        GE_OBJECT* o = movable(
            levelOf({Corners{{{-2, -1, 0}, {-2, 1, 0}, {0, -1, 0}}}}, GE_TRIANGLE_OPAQUE, texture, texture ? 1 : 0));
        o->transform.position = {0, 0, 10};
        return o;
    }

    // Two triangles on the screen, 10 units ahead, facing the camera.
    static std::vector<Corners> onScreen()
    {
        return {Corners{{{-2, -1, 10}, {-2, 1, 10}, {0, -1, 10}}}, Corners{{{0, -1, 10}, {0, 1, 10}, {2, -1, 10}}}};
    }

    uint32_t camera = 0;
    uint32_t world = 0;
};
