// The scene engine started for one test and stopped after it, with a check
// that stopping it leaves no memory-manager block behind; and hand-built
// levels of detail and grids, allocated as a loader would.
#pragma once
#include "foundation/memory.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene/lights.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "scene_draw/engine_start.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

class SceneEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mem_RootHead(), nullptr);
        ASSERT_EQ(ge_Init(), 1u);
    }
    void TearDown() override
    {
        EXPECT_EQ(ge_Exit(), 1u);
        EXPECT_EQ(mem_RootHead(), nullptr) << "the engine left memory-manager blocks behind";
        mem_FreeAll();
    }

    uint32_t newObject()
    {
        uint32_t h = 0;
        EXPECT_EQ(ge_ObjectCreate(&h), 1u);
        return h;
    }
    uint32_t newWorld()
    {
        uint32_t h = 0;
        EXPECT_EQ(ge_WorldCreate(&h), 1u);
        return h;
    }
    uint32_t newCamera()
    {
        uint32_t h = 0;
        EXPECT_EQ(ge_CameraCreate(&h), 1u);
        return h;
    }
    static GE_OBJECT* record(uint32_t object)
    {
        GE_OBJECT* o = nullptr;
        ge_ObjectGetPointer(&o, object);
        return o;
    }
    static GE_WORLD* worldRecord(uint32_t world)
    {
        GE_WORLD* w = nullptr;
        ge_WorldGetPointer(&w, world);
        return w;
    }
    static GE_CAMERA* cameraRecord(uint32_t camera)
    {
        GE_CAMERA* c = nullptr;
        ge_CameraGetPointer(&c, camera);
        return c;
    }

    template <typename T>
    static T* block(uint32_t count)
    {
        void* b = mem_Alloc(nullptr, count * uint32_t(sizeof(T)), 1);
        std::memset(b, 0, count * sizeof(T));
        return static_cast<T*>(b);
    }

    // A level with the vertices given and one triangle a corner triple,
    // vertex i taking normal i; every array its own block, as a loader makes
    // them. Texture names "a.tga" and "b.tga".
    static GE_OBJECT_DATA* level(const std::vector<GE_VECTOR>& vertices,
                                 const std::vector<std::vector<uint16_t>>& triangles, float distance = 0)
    {
        auto* l = block<GE_OBJECT_DATA>(1);
        l->switchDistance = distance;
        l->vertexCount = l->normalCount = uint32_t(vertices.size());
        l->planeCount = l->triangleCount = uint32_t(triangles.size());
        l->vertices = block<GE_VECTOR>(l->vertexCount);
        l->normals = block<GE_VECTOR>(l->normalCount);
        for (uint32_t i = 0; i < l->vertexCount; ++i) {
            l->vertices[i] = vertices[i];
            l->normals[i] = {0, 1, 0};
        }
        l->planes = block<GE_PLANE>(l->planeCount);
        l->triangles = block<GE_TRIANGLE>(l->triangleCount);
        for (uint32_t t = 0; t < l->triangleCount; ++t) {
            GE_TRIANGLE& tri = l->triangles[t];
            tri.plane = t;
            for (int k = 0; k < 3; ++k)
                tri.vertex[k] = tri.normal[k] = triangles[t][k];
            tri.flags = GE_TRIANGLE_OPAQUE;
        }
        static const char names[] = "a.tga\0b.tga";
        l->textureNamesSize = sizeof names;
        l->textureNameCount = 2;
        l->textureNames = block<char>(l->textureNamesSize);
        std::copy(names, names + sizeof names, l->textureNames);
        return l;
    }
    // A unit triangle level.
    static GE_OBJECT_DATA* triangleLevel(float distance = 0)
    {
        return level({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}, distance);
    }
    // An object with a loaded first level.
    uint32_t objectWithLevel(GE_OBJECT_DATA* first)
    {
        const uint32_t h = newObject();
        record(h)->lod = first;
        return h;
    }

    // A grid of across x down cells whose every cell holds one static object
    // with a level, as a world loader leaves them.
    static GE_GRID* grid(uint32_t across, uint32_t down)
    {
        auto* g = block<GE_GRID>(1);
        g->cellsAcross = across;
        g->cellsDown = down;
        g->cellWidth = g->cellDepth = 10;
        g->firstCorner = {-5, 0, -5};
        g->secondCorner = {float(across) * 10 - 5, 20, float(down) * 10 - 5};
        g->cells = block<GE_SEGMENT>(across * down);
        for (uint32_t i = 0; i < across * down; ++i) {
            auto* o = block<GE_OBJECT>(1);
            o->kindFlags = GE_OBJECT_STATIC;
            o->cell = &g->cells[i];
            o->lod = triangleLevel();
            g->cells[i].staticObjects = o;
        }
        g->textureNameCount = 1;
        g->textureNamesSize = 6;
        g->textureNames = block<char>(6);
        return g;
    }

    LogCapture log;
};
