/*
 * Lays out object and world images as little-endian bytes and builds simple geometry to put in
 * them. Both image writers work out the offsets of the later blocks from the sizes of the earlier
 * ones, then write the blocks in that same order, so a change to a block's size or place must be
 * made in both steps. The triangle and box helpers append to an ObjectImage, which
 * ge_WriteObjectImage can then turn into bytes.
 */
#include "scene/image_writer.h"

#include "foundation/byte_io.h"
#include "scene/images.h"
#include "scene/tmat3.h"

#include <utility>

namespace {

void point(ByteWriter& w, const GE_VECTOR& v)
{
    w.f32le(v.x);
    w.f32le(v.y);
    w.f32le(v.z);
}

void points(ByteWriter& w, const std::vector<GE_VECTOR>& list)
{
    for (const GE_VECTOR& v : list)
        point(w, v);
}

// Writes the fields in the full 108-byte layout first: plane at 4, vertex indices at 24, normal
// indices at 36, n at 48, flags at 56, colours at 68, texture name at 80 and texture pairs at 84.
// The final resize then cuts or pads this to the length that n stands for.
std::vector<uint8_t> polygonRecord(const ImagePolygon& p)
{
    ByteWriter w;
    w.zeros(4);
    w.f32le(p.plane.a);
    w.f32le(p.plane.b);
    w.f32le(p.plane.c);
    w.f32le(p.plane.d);
    w.zeros(4);
    for (uint32_t v : p.vertex)
        w.u32le(v);
    for (uint32_t n : p.normal)
        w.u32le(n);
    w.u32le(p.extra);
    w.zeros(4);
    w.u32le(p.flags);
    w.zeros(8);
    for (const auto& c : p.colour)
        w.bytes(c, 4);
    w.u32le(p.textureName);
    for (const GE_UV& uv : p.uv) {
        w.f32le(uv.u);
        w.f32le(uv.v);
    }
    std::vector<uint8_t> record = w.take();
    // The record's own length; a short one (n = 0) leaves the rest to the next.
    record.resize(GE_IMAGE_POLYGON_BASE + size_t(p.extra) * GE_IMAGE_POLYGON_STEP, 0);
    return record;
}

void polygons(ByteWriter& w, const std::vector<ImagePolygon>& list)
{
    for (const ImagePolygon& p : list) {
        std::vector<uint8_t> record = polygonRecord(p);
        w.bytes(record.data(), record.size());
    }
}

// Joins the names with a zero byte after each, so "a" and "bc" give 5 bytes. A name must not hold
// a zero byte itself, or it would count as two.
std::vector<uint8_t> nameBlock(const std::vector<std::string>& names)
{
    std::vector<uint8_t> block;
    for (const std::string& n : names) {
        block.insert(block.end(), n.begin(), n.end());
        block.push_back(0);
    }
    return block;
}

// Has to agree with the lengths polygonRecord produces, because the name block's offset is worked
// out from this sum before a record is written.
uint32_t polygonBytes(const std::vector<ImagePolygon>& list)
{
    uint32_t bytes = 0;
    for (const ImagePolygon& p : list)
        bytes += GE_IMAGE_POLYGON_BASE + p.extra * GE_IMAGE_POLYGON_STEP;
    return bytes;
}

} // namespace

std::vector<uint8_t> ge_WriteObjectImage(const ObjectImage& image)
{
    const std::vector<uint8_t> names = nameBlock(image.textureNames);
    const uint32_t vertexOffset = GE_IMAGE_OBJECT_HEADER;
    // A point takes 12 bytes. For a box of 8 vertices, 8 normals and 12 polygons with n = 1, the
    // normals start 96 bytes after the header, the polygons 192 and the names 192 + 12 x 108 =
    // 1488.
    const uint32_t normalOffset = vertexOffset + uint32_t(image.vertices.size()) * 12;
    const uint32_t polygonOffset = normalOffset + uint32_t(image.normals.size()) * 12;
    const uint32_t nameOffset = polygonOffset + polygonBytes(image.polygons);
    ByteWriter w;
    // The header fields from here to the points add up to 76 bytes, and the vertex offset relies
    // on the header constant matching them.
    w.zeros(12);
    point(w, image.sphereCentre);
    w.f32le(image.sphereRadius);
    w.u32le(uint32_t(image.polygons.size()));
    w.u32le(polygonOffset);
    w.zeros(4);
    w.u32le(uint32_t(image.vertices.size()));
    w.u32le(vertexOffset);
    w.zeros(4);
    w.u32le(uint32_t(image.normals.size()));
    w.u32le(normalOffset);
    w.zeros(4);
    w.u32le(uint32_t(image.textureNames.size()));
    w.u32le(nameOffset);
    w.u32le(uint32_t(names.size()));
    points(w, image.vertices);
    points(w, image.normals);
    polygons(w, image.polygons);
    w.bytes(names.data(), names.size());
    return w.take();
}

std::vector<uint8_t> ge_WriteWorldImage(const WorldImage& image)
{
    const std::vector<uint8_t> names = nameBlock(image.textureNames);
    const uint32_t gridOffset = GE_IMAGE_WORLD_HEADER;
    const uint32_t objectOffset = gridOffset + GE_IMAGE_GRID_HEADER;
    uint32_t dataOffset = objectOffset + uint32_t(image.objects.size()) * GE_IMAGE_WORLD_OBJECT;
    // Object records have a fixed size and sit together, while their points, polygons and sprites
    // vary. Two writers keep them apart, so a record can be filled with offsets into data that is
    // still growing.
    ByteWriter records, data;
    for (const WorldImageObject& o : image.objects) {
        // The offset is taken before the block is appended, so it names the block's first byte in
        // the finished image.
        const uint32_t vertexOffset = dataOffset + uint32_t(data.size());
        points(data, o.vertices);
        const uint32_t normalOffset = dataOffset + uint32_t(data.size());
        points(data, o.normals);
        const uint32_t polygonOffset = dataOffset + uint32_t(data.size());
        polygons(data, o.polygons);
        const uint32_t spriteOffset = dataOffset + uint32_t(data.size());
        for (const ImageSprite& s : o.sprites) {
            data.u32le(s.word);
            point(data, s.position);
            data.f32le(s.size[0]);
            data.f32le(s.size[1]);
            data.u32le(s.colour);
            data.u32le(s.textureName);
            data.zeros(4);
        }
        records.zeros(4);
        records.u32le(o.column);
        records.u32le(o.row);
        point(records, o.sphereCentre);
        records.f32le(o.sphereRadius);
        records.u32le(uint32_t(o.polygons.size()));
        records.u32le(polygonOffset);
        records.zeros(4);
        records.u32le(uint32_t(o.vertices.size()));
        records.u32le(vertexOffset);
        records.u32le(uint32_t(o.vertices.size()) * 12);
        records.u32le(uint32_t(o.normals.size()));
        records.u32le(normalOffset);
        records.u32le(uint32_t(o.normals.size()) * 12);
        records.u32le(uint32_t(o.sprites.size()));
        records.u32le(spriteOffset);
        // The reader skips the sprites when this word is 0.
        records.u32le(o.sprites.empty() ? 0 : 1);
    }
    const uint32_t nameOffset = dataOffset + uint32_t(data.size());
    ByteWriter w;
    w.zeros(4);
    w.f32le(image.ambient.r);
    w.f32le(image.ambient.g);
    w.f32le(image.ambient.b);
    w.f32le(image.lightColour.r);
    w.f32le(image.lightColour.g);
    w.f32le(image.lightColour.b);
    point(w, image.lightDirection);
    w.zeros(12);
    w.u32le(1); // a grid
    w.u32le(gridOffset);
    w.zeros(4);
    w.u32le(uint32_t(image.objects.size()));
    w.u32le(objectOffset);
    w.zeros(4);
    w.u32le(uint32_t(image.textureNames.size()));
    w.u32le(nameOffset);
    w.u32le(uint32_t(names.size()));
    w.u32le(image.cellsAcross);
    w.u32le(image.cellsDown);
    w.f32le(image.cellWidth);
    w.f32le(image.cellDepth);
    point(w, image.firstCorner);
    point(w, image.secondCorner);
    // The order must stay records, data, names, as the offsets above were counted that way.
    w.bytes(records.data(), records.size());
    w.bytes(data.data(), data.size());
    w.bytes(names.data(), names.size());
    return w.take();
}

GE_PLANE ge_PlaneThrough(const GE_VECTOR& a, const GE_VECTOR& b, const GE_VECTOR& c)
{
    // Swapping b and c turns the normal round. With a = (0,0,2), b = (1,0,2) and c = (0,1,2) the
    // normal is (0,0,1) and d is -2. Corners on one line give a zero cross product and so no
    // usable plane.
    const GE_VECTOR n = gevec_Normalised(gevec_Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z}));
    return {n.x, n.y, n.z, -gevec_Dot(n, a)};
}

void ge_ImageAddTriangle(ObjectImage& o, uint32_t a, uint32_t b, uint32_t c, const GE_VECTOR& outward,
                         const uint8_t (&colour)[4], const GE_UV* uv, uint32_t flags)
{
    GE_PLANE plane = ge_PlaneThrough(o.vertices[a], o.vertices[b], o.vertices[c]);
    // A negative dot product means the winding faces away from the outward direction, so two
    // corners change places and the plane is worked out again to match.
    if (plane.a * outward.x + plane.b * outward.y + plane.c * outward.z < 0) {
        std::swap(b, c);
        plane = ge_PlaneThrough(o.vertices[a], o.vertices[b], o.vertices[c]);
    }
    ImagePolygon p;
    p.plane = plane;
    const uint32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        // One index serves for both vertex and normal, so the image's normals must run parallel to
        // its vertices. The texture pair is looked up by the same index and so follows its vertex
        // through the swap.
        p.vertex[k] = p.normal[k] = corners[k];
        for (int ch = 0; ch < 4; ++ch)
            p.colour[k][ch] = colour[ch];
        p.uv[k] = uv ? uv[corners[k]] : GE_UV{0, 0};
    }
    p.flags = flags;
    o.polygons.push_back(p);
}

void ge_ImageAddBox(ObjectImage& o, GE_VECTOR low, GE_VECTOR high, const uint8_t (&colour)[4])
{
    // Corners are numbered from the vertices already present, which lets several boxes share an
    // image as long as it holds as many normals as vertices.
    const uint32_t first = uint32_t(o.vertices.size());
    for (uint32_t i = 0; i < 8; ++i) {
        // The bits of i choose the high side: 1 for x, 2 for y, 4 for z. Corner 5 is thus high x,
        // low y, high z.
        const GE_VECTOR v = {i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z};
        o.vertices.push_back(v);
        o.normals.push_back(
            gevec_Normalised({v.x - (low.x + high.x) / 2, v.y - (low.y + high.y) / 2, v.z - (low.z + high.z) / 2}));
    }
    // Corners go round the rim of a face, so the split from the first to the third gives two
    // triangles that do not overlap. The direction round does not matter, since
    // ge_ImageAddTriangle turns them outward; that relies on low being below high on each axis.
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const GE_VECTOR out[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t* q = faces[f];
        ge_ImageAddTriangle(o, first + q[0], first + q[1], first + q[2], out[f], colour);
        ge_ImageAddTriangle(o, first + q[0], first + q[2], first + q[3], out[f], colour);
    }
}
