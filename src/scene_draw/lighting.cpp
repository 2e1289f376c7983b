// The colour side of the frame: which point lights reach an object, the
// colour of each corner from the world's ambient and directional light and
// the point lights, fog bytes, the far-fade alpha, and the world's sprites.
#include "scene/engine_settings.h"
#include "scene/tmat3.h"
#include "scene_draw/frame_detail.h"
#include "scene_draw/textures.h"

#include <cmath>
#include <cstring>

namespace {

// Widens the reach in ge_LightReachesStatic: a radius of 10 and a range of 20 reach to 35 units,
// not 30.
constexpr float kStaticLightMargin = 5.0f; // world units

inline float clamp255(float c)
{
    // Compared as bit patterns in the game: a negative or NaN channel is 0.
    if (!(c > 0.0f))
        return 0.0f;
    return c > 255.0f ? 255.0f : c;
}

inline float lightingClampUnit(float c)
{
    if (!(c > 0.0f))
        return 0.0f;
    return c > 1.0f ? 1.0f : c;
}

// The light's values for the object: its position in the object's space
// (d given in world axes), the unit vector towards it and the colour
// attenuated by the remaining fraction of the range, squared.
void fillObjectValues(GE_LIGHT* light, GE_VECTOR d, const TMAT3& m)
{
    // Dotting with the three axes undoes the object's rotation, which holds only while the axes
    // are unit length and at right angles.
    const GE_VECTOR p = {gevec_Dot(d, m.xAxis), gevec_Dot(d, m.yAxis), gevec_Dot(d, m.zAxis)};
    const float length = std::sqrt(gevec_Dot(p, p));
    light->objectPos = p;
    light->objectDistance = length;
    // A light at the object's origin has no direction; the zero vector avoids a division by almost
    // nothing and makes its share in ge_TriangleLight zero.
    light->objectDir = length >= 0.0001f ? GE_VECTOR{p.x / length, p.y / length, p.z / length} : GE_VECTOR{0, 0, 0};
    // With range 20 and distance 5 the fraction is 0.75, squared 0.5625. A range of 0 gives no
    // light and no division.
    float a = light->range > 0.0f ? (light->range - length) / light->range : 0.0f;
    // A light can reach the object's sphere while its origin lies out of range: range 20 and
    // distance 25 give -0.25. Squared without this test, that would light the object again.
    if (a < 0.0f)
        a = 0.0f;
    a *= a;
    light->attenuatedColour = {a * light->colour.r, a * light->colour.g, a * light->colour.b};
}

// The type bit is masked off first, so a point light counts with or without it.
bool isPoint(const GE_LIGHT* light) { return (light->type & ~uint32_t(GE_LIGHT_TYPE_BIT)) == GE_LIGHT_POINT; }

} // namespace

// Tests the light against a sphere round the matrix position and, on a hit, stores the
// object-space values in the light itself. They belong to one object at a time: the next object
// reached overwrites them, so light its triangles before testing another.
bool ge_LightReachesObject(GE_LIGHT* light, const GE_OBJECT* object, const TMAT3* world)
{
    if (!light || !object || !world || !isPoint(light))
        return false;
    const GE_VECTOR& lp = light->transform.position;
    const GE_VECTOR d = {lp.x - world->position.x, lp.y - world->position.y, lp.z - world->position.z};
    const float reach = light->range + object->sphereRadius;
    // Compares squares to save a root. With range 20 and radius 5, a distance of 24 is reached and
    // 25 is not.
    if (!(reach * reach > gevec_Dot(d, d)))
        return false;
    fillObjectValues(light, d, *world);
    return true;
}

bool ge_LightReachesStatic(GE_LIGHT* light, const GE_OBJECT* object, const TMAT3* matrix)
{
    if (!light || !object || !isPoint(light))
        return false;
    const GE_VECTOR& lp = light->transform.position;
    const GE_VECTOR& c = object->sphereCentre;
    const GE_VECTOR d = {lp.x - c.x, lp.y - c.y, lp.z - c.z};
    const float reach = object->sphereRadius + light->range + kStaticLightMargin;
    if (!(reach * reach > gevec_Dot(d, d)))
        return false;
    // The hit test measures from the sphere centre, but these values are relative to the matrix
    // position. Without a matrix the light keeps whatever values it had before.
    if (matrix)
        fillObjectValues(light, {lp.x - matrix->position.x, lp.y - matrix->position.y, lp.z - matrix->position.z},
                         *matrix);
    return true;
}

// Colours the three corners through a cache indexed by normal, so corners that share a normal are
// lit once. Nothing here clears the cache: when the lights, ambient, tint or scale change, its
// entries must be set back to GE_COLOUR_UNLIT or GE_LIGHT_RECOMPUTE passed, or old colours are
// used again. The normals must be in the object's space, like the light directions.
void ge_TriangleLight(uint32_t flags, const GE_TRIANGLE* triangle, const GE_RGB& scale, const GE_VECTOR* normals,
                      const uint32_t* alphaSource, uint32_t fogWord, GE_POLYGON* out)
{
    GE_FRAME_STATE& f = ge_FrameState();
    uint32_t* cache = f.colours;
    const GE_VECTOR& l = f.objectLightDirection;
    for (int k = 0; k < 3; ++k) {
        const uint32_t n = triangle->normal[k];
        if (cache[n] == GE_COLOUR_UNLIT || (flags & GE_LIGHT_RECOMPUTE)) {
            const GE_VECTOR& nv = normals[n];
            GE_RGB c = f.ambient;
            const float s = nv.x * l.x + nv.y * l.y + nv.z * l.z;
            // A corner turned away from the light has a negative product, which would darken the
            // ambient colour if added.
            if (s > 0.0f) {
                c.r += s * f.lightColour.r;
                c.g += s * f.lightColour.g;
                c.b += s * f.lightColour.b;
            }
            // The tint covers ambient and directional light only; point lights are added
            // afterwards in their own colours. Clamping first keeps the sum within the tint: 1.4
            // under a tint of 0.5 gives 0.5, not 0.7.
            if (f.tint) {
                c.r = lightingClampUnit(c.r) * f.tintColour.r;
                c.g = lightingClampUnit(c.g) * f.tintColour.g;
                c.b = lightingClampUnit(c.b) * f.tintColour.b;
            }
            for (uint32_t i = 0; i < f.objectLightCount; ++i) {
                const GE_LIGHT* light = f.objectLights[i];
                if (!isPoint(light))
                    continue;
                const GE_VECTOR& d = light->objectDir;
                const float sl = nv.x * d.x + nv.y * d.y + nv.z * d.z;
                if (sl > 0.0f) {
                    c.r += sl * light->attenuatedColour.r;
                    c.g += sl * light->attenuatedColour.g;
                    c.b += sl * light->attenuatedColour.b;
                }
            }
            // The scale brings the colour to byte range, so 0.5 with a scale of 200 gives 100.
            // Without the clamp a value over 255 would spill into the neighbouring channel's bits.
            const uint32_t r = uint32_t(lrintf(clamp255(c.r * scale.r)));
            const uint32_t g = uint32_t(lrintf(clamp255(c.g * scale.g)));
            const uint32_t b = uint32_t(lrintf(clamp255(c.b * scale.b)));
            cache[n] = r << 16 | g << 8 | b;
        }
        // The cached colour has an empty top byte, so triangles sharing it can still have
        // different alphas.
        out->v[k].diffuse = cache[n] | (alphaSource ? *alphaSource & 0xFF000000u : 0xFF000000u);
        out->v[k].specular = fogWord;
    }
}

uint32_t ge_FadeAlpha(float depth)
{
    const GE_SETTINGS* s = ge_GetSettings();
    const float t = (depth - s->fogRange) * s->fogRangeFactor;
    if (!(t > 0.0f))
        return 0xFF000000u;
    if (t > 255.0f)
        return 0;
    return uint32_t(255 - int32_t(t)) << 24;
}

// Projects each sprite to a screen rectangle, lights and fogs it, and links it into a frame list
// as two triangles. True means there was a sprite list to go through, even if every sprite was
// skipped.
bool ge_SpritesDraw(const GE_OBJECT* object, const GE_OBJECT_DATA* level, const TMAT3* matrix)
{
    if (!object || !level || !level->sprites)
        return false;
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* s = ge_GetSettings();
    const TMAT3& m = matrix ? *matrix : f.view;
    // At level 2 the sprites with index 2, 5, 8 and so on are kept; at 0 all are.
    const uint32_t skip = s->detailLevel;
    uint32_t index = 0;
    for (const GE_SPRITE* sp = level->sprites; sp && index < level->spriteCount; ++index, sp = sp->next) {
        // At detail level n every (n + 1)-th sprite is drawn.
        if (skip && index % (skip + 1) != skip)
            continue;
        const GE_VECTOR c = tmat3_Apply(m, sp->position);
        // Sprites are dropped whole at the near plane, not clipped. Room for both triangles is
        // checked here because the write pointer moves on below without another test.
        if (!(c.z > f.nearClip) || !ge_FrameRoom(f, 2))
            continue;
        const float rhw = 1.0f / c.z;
        const float cx = c.x * rhw * f.scaleX + f.centreX, cy = c.y * rhw * f.scaleY + f.centreY;
        float size[2];
        std::memcpy(size, sp->size, sizeof size);
        const float sx = size[0] * f.scaleX * rhw, sy = size[1] * f.scaleY * rhw;
        float sum[3] = {0, 0, 0};
        // A sprite has no normal, so point lights count by distance alone. The distance is taken
        // from the sprite's own position, since the values stored in the light are relative to the
        // object.
        for (uint32_t i = 0; i < f.objectLightCount; ++i) {
            const GE_LIGHT* light = f.objectLights[i];
            if (!isPoint(light))
                continue;
            const GE_VECTOR& lp = light->transform.position;
            const GE_VECTOR d = {lp.x - sp->position.x, lp.y - sp->position.y, lp.z - sp->position.z};
            const float distance = std::sqrt(gevec_Dot(d, d));
            // Being inside the range also means the range is above 0, so the division is sound.
            if (distance < light->range) {
                const float a = (light->range - distance) / light->range;
                sum[0] += a * a * light->colour.r;
                sum[1] += a * a * light->colour.g;
                sum[2] += a * a * light->colour.b;
            }
        }
        // Red is the lowest byte here but goes above green and blue in the vertex colour:
        // 0x80402010 becomes 0x80102040.
        uint32_t bytes[4] = {sp->colour & 0xFF, sp->colour >> 8 & 0xFF, sp->colour >> 16 & 0xFF, sp->colour >> 24};
        // Without point light the stored colour is kept exactly. Otherwise a channel of 100 with a
        // sum of 0.5 becomes 190.
        if (sum[0] != 0.0f || sum[1] != 0.0f || sum[2] != 0.0f)
            for (int k = 0; k < 3; ++k)
                bytes[k] = uint32_t(lrintf(clamp255(float(bytes[k]) + 180.0f * sum[k])));
        const float depth = c.z * f.invFar;
        uint32_t alpha = bytes[3];
        if (depth >= s->fogRange) {
            const float t = (depth - s->fogRange) * s->fogRangeFactor;
            alpha = t > 255.0f ? 0 : uint32_t(255 - lrintf(t));
        }
        // 255 means no fog and 0 full fog; the value travels in the top byte of the specular
        // colour.
        uint32_t fog = 255;
        if (s->fogEnable && depth >= s->fogStart) {
            const float t = (depth - s->fogStart) * s->fogFactor;
            fog = t > 255.0f ? 0 : uint32_t(255 - lrintf(t));
        }
        const uint32_t diffuse = alpha << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
        // Runs from 0 at the near plane towards 1 far away: near 0.5 and depth 2 give 0.75.
        const float z = 1.0f - f.nearClip * rhw;
        auto corner = [&](float x, float y, float u, float v) {
            return VideoTLVertex{x, y, z, rhw, diffuse, fog << 24, u, v};
        };
        // The sprite's position is the middle of its bottom edge, so size[0] is half the width and
        // size[1] the whole height.
        const VideoTLVertex topLeft = corner(cx - sx, cy + sy, 0.01f, 0.01f);
        const VideoTLVertex topRight = corner(cx + sx, cy + sy, 0.99f, 0.01f);
        const VideoTLVertex bottomRight = corner(cx + sx, cy, 0.99f, 0.99f);
        const VideoTLVertex bottomLeft = corner(cx - sx, cy, 0.05f, 0.99f);
        // The list: faded sprites to the world fade list, keyed and
        // translucent ones by the lighting option, the rest opaque.
        const bool faded = depth >= s->fogRange;
        // The faded list mixes all sorts of sprite, so kind records there whether one is keyed or
        // translucent; in the other lists it stays 0.
        uint32_t kind = 0;
        GE_POLYGON** head;
        const float depths[3] = {depth, depth, depth};
        // An index past the table falls back to list 0, keeping the heads lookup in bounds; the
        // polygon still carries the sprite's own texture.
        const uint32_t tex = sp->textureIndex < GE_WORLD_TEXTURES ? sp->textureIndex : 0;
        if (faded) {
            kind = (sp->word & GE_TRIANGLE_KEYED ? 128u : 0u) | (sp->word & GE_TRIANGLE_TRANSLUCENT ? 32u : 0u);
            head = &ge_FrameList(&f.frame, GE_FRAME_WORLD_FADED)->heads[tex];
        } else if (sp->word & GE_TRIANGLE_KEYED) {
            head = s->transformOption ? &ge_FrameList(&f.frame, GE_FRAME_WORLD_KEYED)->heads[tex]
                                      : &ge_FrameList(&f.frame, GE_FRAME_SORTED)->heads[ge_SortedIndex(depths)];
        } else if (sp->word & GE_TRIANGLE_TRANSLUCENT) {
            head = &ge_FrameList(&f.frame, GE_FRAME_SORTED)->heads[ge_SortedIndex(depths)];
        } else {
            head = &ge_FrameList(&f.frame, GE_FRAME_WORLD)->heads[tex];
        }
        const VideoTLVertex triangles[2][3] = {{topLeft, topRight, bottomRight}, {topLeft, bottomRight, bottomLeft}};
        for (const auto& t : triangles) {
            GE_POLYGON* p = f.write++;
            p->kind = kind;
            p->texture = sp->texture;
            for (int k = 0; k < 3; ++k) {
                p->v[k] = t[k];
                p->depth[k] = depth;
            }
            ge_Link(head, p);
        }
    }
    return true;
}
