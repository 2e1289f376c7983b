/*
 * Checks the engine's worlds, lights and global settings through its public calls, then reads the
 * records behind the handles to see what was stored. Each test makes its worlds, lights and
 * objects through the fixture or the create calls and keeps both the handle, which calls take, and
 * the record pointer, which shows links and counts. Calls on the current world depend on an
 * earlier ge_WorldSetCurrent. Within a test the steps build on one another, so moving one changes
 * the counts, list order or factors expected after it.
 */
#include "scene_draw/engine_start.h"
#include "scene_fixture.h"

#include <cmath>

namespace {

using Worlds = SceneEngine;

TEST_F(Worlds, ANewWorldHasItsFirstLightingAndDirectionsAreStoredNormalised)
{
    const uint32_t world = newWorld();
    const GE_WORLD* w = worldRecord(world);
    EXPECT_EQ(w->ambient.r, 0.5f);
    EXPECT_EQ(w->ambient.b, 0.5f);
    EXPECT_EQ(w->lightColour.g, 1.0f);
    // The length is sqrt(0.16 + 0.16 + 0.49) = 0.9, so x is stored as about 0.444 and z as about
    // 0.778.
    const float length = std::sqrt(0.4f * 0.4f + 0.4f * 0.4f + 0.7f * 0.7f);
    EXPECT_FLOAT_EQ(w->lightDirection.x, 0.4f / length);
    EXPECT_FLOAT_EQ(w->lightDirection.z, 0.7f / length);
    EXPECT_EQ(w->grid, nullptr);

    // A vector with no length, or one as short as 0.00005, is stored as zero instead of being
    // divided by its length. (3, 0, -4) has length 5 and becomes (0.6, 0, -0.8).
    struct Case {
        GE_VECTOR given, stored;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 2, 0}, {0, 1, 0}},
        {{0.00005f, 0, 0}, {0, 0, 0}},
        {{3, 0, -4}, {0.6f, 0, -0.8f}},
    };
    uint32_t light = 0;
    ASSERT_TRUE(ge_LightCreateDirectional(&light));
    GE_LIGHT* l = nullptr;
    ge_LightGetPointer(&l, light);
    for (const Case& c : cases) {
        ASSERT_EQ(ge_WorldSetLightDirection(world, c.given.x, c.given.y, c.given.z), 1u);
        EXPECT_FLOAT_EQ(w->lightDirection.x, c.stored.x) << c.given.x << " " << c.given.y;
        EXPECT_FLOAT_EQ(w->lightDirection.y, c.stored.y) << c.given.x << " " << c.given.y;
        EXPECT_FLOAT_EQ(w->lightDirection.z, c.stored.z) << c.given.x << " " << c.given.y;
        // Cleared on each pass, so the changed flag found below comes from this one call and not
        // from an earlier case.
        l->flags = 0;
        ASSERT_EQ(ge_LightSetDirectionVector(light, &c.given), 1u);
        EXPECT_FLOAT_EQ(l->direction.y, c.stored.y);
        EXPECT_EQ(l->flags, uint32_t(GE_LIGHT_CHANGED));
    }

    // The current world's forms.
    GE_VECTOR d;
    // No world is current yet, so the getter fails and the setter returns 0.
    EXPECT_FALSE(ge_CurrentWorldGetLightDirection(&d));
    EXPECT_EQ(ge_CurrentWorldSetAmbientColour(0.1f, 0.2f, 0.3f), 0u);
    ASSERT_TRUE(ge_WorldSetCurrent(world));
    ASSERT_EQ(ge_CurrentWorldSetLightDirection(0, 0, 5), 1u);
    ASSERT_TRUE(ge_LightDirectionGetCurrent(&d));
    EXPECT_EQ(d.z, 1.0f);
    const float grey = 0.25f;
    ASSERT_EQ(ge_CurrentWorldSetAmbientGrey(&grey), 1u);
    EXPECT_EQ(w->ambient.g, 0.25f);
    const GE_RGB colour = {0.1f, 0.2f, 0.3f};
    ASSERT_EQ(ge_CurrentWorldSetLightColourVector(&colour), 1u);
    EXPECT_EQ(w->lightColour.b, 0.3f);
    // ge_WorldDelete sets the handle it is given to zero, so it gets a copy and the const one
    // stays as it was.
    uint32_t h = world;
    ASSERT_EQ(ge_WorldDelete(h), 1u);
    EXPECT_FALSE(ge_CurrentWorldGetLightDirection(&d)); // the current world went with it
}

TEST_F(Worlds, LightListsHoldEachLightOnce)
{
    const uint32_t world = newWorld(), other = newWorld();
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(ge_LightCreatePoint(&a));
    ASSERT_TRUE(ge_LightCreatePoint(&b));
    ASSERT_TRUE(ge_LightCreatePoint(&c));
    GE_WORLD* w = worldRecord(world);
    ASSERT_EQ(ge_LightPutInWorld(a, world), 1u);
    // The two handles are accepted in either order, and a repeated add reports success without
    // linking the light twice, which would make the list loop on itself.
    ASSERT_EQ(ge_LightPutInWorld(world, a), 1u); // again, other order
    EXPECT_EQ(w->lightCount, 1u);
    ASSERT_EQ(ge_LightPutInWorld(b, world), 1u);
    ASSERT_TRUE(ge_WorldSetCurrent(world));
    ASSERT_EQ(ge_LightPutInCurrentWorld(c), 1u);
    EXPECT_EQ(w->lightCount, 3u);
    GE_LIGHT *la, *lb, *lc;
    ge_LightGetPointer(&la, a);
    ge_LightGetPointer(&lb, b);
    ge_LightGetPointer(&lc, c);
    EXPECT_EQ(w->lights, lc); // newest first
    EXPECT_EQ(lc->next, lb);
    EXPECT_EQ(lb->next, la);

    // The link is shared: a light listed in one world stays out of another.
    EXPECT_EQ(ge_LightPutInWorld(a, other), 0u);
    EXPECT_TRUE(log.contains("ge_LightPutInWorld: Light is in another world."));
    EXPECT_EQ(worldRecord(other)->lightCount, 0u);

    // The list is c, b, a here, so taking out c has to move the head of the list to b.
    ASSERT_TRUE(ge_LightRemoveFromWorld(world, c)); // the first light
    EXPECT_EQ(w->lights, lb);
    EXPECT_EQ(w->lightCount, 2u);
    EXPECT_TRUE(ge_LightRemoveFromWorld(c, world)); // not in the list: count stays
    EXPECT_EQ(w->lightCount, 2u);
    // The light a is the tail: unless it is unlinked before it is freed, b's next would point at
    // freed memory.
    ASSERT_EQ(ge_LightDelete(a), 1u); // leaves the world first
    EXPECT_EQ(w->lightCount, 1u);
    EXPECT_EQ(lb->next, nullptr);
    // This works because c was taken out of the first world above; while still listed there it
    // would be refused, as a was.
    EXPECT_EQ(ge_LightPutInWorld(c, other), 1u);

    ASSERT_EQ(ge_LightOff(b), 1u);
    EXPECT_EQ(lb->flags & GE_LIGHT_ON, 0u);
    ASSERT_EQ(ge_LightOn(b), 1u);
    ASSERT_EQ(ge_LightSetValue(b, 42), 1u);
    EXPECT_EQ(lb->value, 42u);
    // Sets the flags to a known state, so the check after the move shows that the changed flag is
    // added and the on flag kept.
    lb->flags = GE_LIGHT_ON;
    ASSERT_EQ(ge_LightSetPosition(b, 1, 2, 3), 1u);
    EXPECT_EQ(lb->flags, uint32_t(GE_LIGHT_ON | GE_LIGHT_CHANGED));
}

TEST_F(Worlds, DeletingAWorldFreesItsGridAndLetsItsMembersLiveOn)
{
    const uint32_t world = newWorld();
    GE_WORLD* w = worldRecord(world);
    w->grid = grid(4, 3);
    GE_VECTOR corner;
    ASSERT_EQ(ge_WorldGetGridMin(world, &corner), 1u);
    EXPECT_EQ(corner.x, -5.0f);
    ASSERT_TRUE(ge_WorldSetCurrent(world));
    ASSERT_EQ(ge_CurrentWorldGetGridMax(&corner), 1u);
    EXPECT_EQ(corner.x, 35.0f);

    // A movable object placed in a cell has a handle and outlives the grid.
    const uint32_t placed = newObject();
    GE_OBJECT* p = record(placed);
    // The placement is made by hand and needs both links: the object's pointer to its cell and the
    // cell's list head pointing back.
    p->cell = &w->grid->cells[5];
    w->grid->cells[5].movableObjects = p;
    const uint32_t listed = newObject();
    ASSERT_TRUE(ge_ObjectPutInWorld(listed, world));
    const uint32_t sky = objectWithLevel(triangleLevel());
    ASSERT_EQ(ge_CurrentWorldSetExtraObject(sky), 1u);
    EXPECT_EQ(w->extraObject, record(sky));
    uint32_t light = 0;
    ASSERT_TRUE(ge_LightCreatePoint(&light));
    ASSERT_EQ(ge_LightPutInWorld(light, world), 1u);

    uint32_t h = world;
    ASSERT_EQ(ge_WorldDelete(h), 1u);
    EXPECT_EQ(h, 0u);
    // The sum is 4 only when all four handles are still valid.
    EXPECT_EQ(ge_ObjectValid(placed) + ge_ObjectValid(listed) + ge_ObjectValid(sky) + ge_LightValid(light), 4u);
    // The cells go with the grid, so a pointer left here would dangle.
    EXPECT_EQ(p->cell, nullptr);

    // They can join another world.
    const uint32_t next = newWorld();
    EXPECT_TRUE(ge_ObjectPutInWorld(listed, next));
    EXPECT_TRUE(ge_ObjectPutInWorld(placed, next));
    // A light still linked to the deleted world would be refused here.
    EXPECT_EQ(ge_LightPutInWorld(light, next), 1u);
    EXPECT_EQ(worldRecord(next)->lightCount, 1u);

    // A cell object deleted through its handle leaves its cell.
    worldRecord(next)->grid = grid(1, 1);
    const uint32_t inCell = newObject();
    GE_OBJECT* o = record(inCell);
    GE_SEGMENT* cell = &worldRecord(next)->grid->cells[0];
    o->cell = cell;
    cell->movableObjects = o;
    h = inCell;
    ASSERT_EQ(ge_ObjectDelete(h), 1u);
    EXPECT_EQ(cell->movableObjects, nullptr);
    // Only the movable list is emptied; the cell's static objects stay.
    EXPECT_NE(cell->staticObjects, nullptr);
}

TEST_F(Worlds, EngineSettingsStartAtTheirFirstValuesAndKeepTheirLimits)
{
    const GE_SETTINGS* s = ge_GetSettings();
    EXPECT_EQ(s->fogColour, 0xFF000000u);
    EXPECT_FLOAT_EQ(s->fogFactor, 255.0f / 0.9f);
    EXPECT_FLOAT_EQ(s->fogRangeFactor, 2550.0f);
    EXPECT_EQ(s->skyColours2[0], 0x00FFFFFFu);
    EXPECT_EQ(s->highlightRange, 40.0f);

    const int32_t colours[][3] = {{255, 128, 0}, {511, 384, 256}}; // each channel modulo 256
    for (const auto& rgb : colours) {
        ge_SetFogColour(rgb[0], rgb[1], rgb[2]);
        // 511, 384 and 256 wrap to 255, 128 and 0, the same colour as the first row, with the top
        // byte at FF.
        EXPECT_EQ(ge_FogGetColour(), 0xFFFF8000u) << rgb[0];
    }

    // The rows run in order on shared settings. The start of 0.5 still holds when the end becomes
    // 0.5, which halves the factor from 510 to 255. The range rows fit 255 / (1 - range): 0.5
    // gives 510, and 1, where the divisor would be 0, gives 0.
    struct Case {
        const char* what;
        uint32_t (*set)(float);
        float value;
        const float* field;
        float want;
        const float* factor;
        float wantFactor;
    } cases[] = {
        {"start 1.5", ge_SetFogStart, 1.5f, &s->fogStart, 1.0f, &s->fogFactor, 0.0f}, // no fog, no division by 0
        {"start 0.5", ge_SetFogStart, 0.5f, &s->fogStart, 0.5f, &s->fogFactor, 510.0f},
        {"end -1", ge_SetFogEnd, -1, &s->fogEnd, 0.0f, &s->fogFactor, 0.0f},
        {"end 0.5", ge_SetFogEnd, 0.5f, &s->fogEnd, 0.5f, &s->fogFactor, 255.0f},
        {"range 1", ge_SetFogRange, 1, &s->fogRange, 1.0f, &s->fogRangeFactor, 0.0f},
        {"range 2", ge_SetFogRange, 2, &s->fogRange, 1.0f, &s->fogRangeFactor, 0.0f},
        {"range 0.5", ge_SetFogRange, 0.5f, &s->fogRange, 0.5f, &s->fogRangeFactor, 510.0f},
    };
    for (const Case& c : cases) {
        // An out-of-range fog value is clamped and still reported as success, so a start of 1.5
        // returns 1 and stores 1.
        EXPECT_EQ(c.set(c.value), 1u) << c.what;
        EXPECT_FLOAT_EQ(*c.field, c.want) << c.what;
        EXPECT_FLOAT_EQ(*c.factor, c.wantFactor) << c.what;
        EXPECT_TRUE(std::isfinite(*c.factor)) << c.what;
    }
    uint32_t enable, colour;
    float start, end, factor;
    ASSERT_TRUE(ge_FogGetParams(&enable, &start, &end, &factor, &colour));
    EXPECT_EQ(enable, 1u);
    // Start and factor are what the fog rows left; the range rows after them did not touch either.
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(factor, 255.0f);

    // Unlike the fog values, a texture scale above 1 is refused and the old value stays.
    EXPECT_EQ(ge_SetObjectTextureScale(1.5f), 0u);
    EXPECT_EQ(s->objectTextureScale, 1.0f);
    EXPECT_EQ(ge_SetObjectTextureScale(0.5f), 1u);
    EXPECT_EQ(s->objectTextureScale, 0.5f);
    EXPECT_FALSE(ge_SetWorldTextureScale(1.01f));
    EXPECT_EQ(ge_SetTransformOption(0), 1u);
    EXPECT_EQ(ge_GetTransformOption(), 0u);

    // Stopping the engine puts every setting back.
    ASSERT_EQ(ge_Exit(), 1u);
    // The settings are read while the engine is stopped, through the same pointer as before, so
    // their storage must outlast ge_Exit.
    EXPECT_EQ(ge_GetTransformOption(), 1u);
    EXPECT_EQ(s->objectTextureScale, 1.0f);
    EXPECT_EQ(ge_FogGetColour(), 0xFF000000u);
    ASSERT_EQ(ge_Init(), 1u);
}

} // namespace
