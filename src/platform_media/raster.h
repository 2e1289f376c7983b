// Software rasterizer: draws transformed, lit vertices into 16- or 32-bit
// pixel buffers with a depth buffer, the way the game's 3D device expects.
// It knows nothing of devices or surfaces: the video device hands it a target
// description, a depth buffer, a state block and vertices.
//
// Conventions (those of the 3D interface the game was written against):
// - pixel (x, y) is sampled at the integer coordinates (x, y);
// - an edge that is exactly on a pixel centre owns it when it is a top edge
//   (horizontal, above the triangle) or a left edge, so triangles that share
//   an edge never draw a pixel twice and never leave one out;
// - u and v are interpolated perspective-correctly through rhw; z, colours
//   and the fog factor linearly in screen space;
// - the fog factor is the specular alpha: 255 no fog, 0 all fog colour.
//
// Enumeration values are those of the 3D interface, so the device layer can
// pass the game's state values straight through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

enum class TargetFormat : uint8_t {
    Rgb565,   // 16-bit, r in bits 11-15
    Xrgb8888, // 32-bit, the top byte is written as 0xFF
    Argb8888, // 32-bit with a destination alpha channel
};

// The colour buffer drawn into. pitch is in bytes and may be negative.
struct Target {
    void* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    TargetFormat format = TargetFormat::Rgb565;
};

// The depth buffer, the same size as the target. bits is 16 (u16 per
// pixel), 24 (low 24 bits of a u32; the top byte is kept) or 32 (u32).
struct DepthBuffer {
    void* data = nullptr;
    int32_t pitch = 0;
    int32_t bits = 16;
};

enum class TextureFormat : uint8_t { Rgb565, Rgb555, Argb1555, Argb4444, Argb8888 };

// A texture: a mip chain of halving levels, kept internally as 32-bit ARGB
// so sampling does not depend on the source format. A colour key is given as
// a pixel value in the source format; keyed texels read as transparent black.
class Texture {
public:
    Texture() = default;
    // width and height of the top level (1 .. 32768); levels 1 or more, cut
    // to the number of halvings down to 1 x 1. False for impossible sizes.
    bool create(int32_t width, int32_t height, int32_t levels = 1);
    void setColourKey(bool enabled, uint32_t sourceValue);
    // Loads one level from pixels in format, with its own pitch in bytes.
    // False (nothing changed) when the level does not exist.
    bool load(int32_t level, const void* pixels, int32_t pitch, TextureFormat format);
    // Fills every level below level 0 by averaging 2 x 2 blocks of the one
    // above (for callers that supply only the top level).
    void buildMipChain();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t levels() const { return static_cast<int32_t>(m_levels.size()); }
    bool valid() const { return !m_levels.empty(); }
    // Both sides powers of two, so every level is an exact halving.
    bool powerOfTwo() const { return (m_width & (m_width - 1)) == 0 && (m_height & (m_height - 1)) == 0; }

    // A level as the samplers read it: its texels ARGB, row after row, each
    // row stride texels from the last (the block below keeps each level
    // once, with its repeated column and row).
    struct Level {
        int32_t width = 0, height = 0;
        int32_t stride = 0;
        const uint32_t* texels = nullptr;
    };
    Level level(int32_t index) const
    {
        const Size& s = m_levels[static_cast<size_t>(index)];
        return Level{s.width, s.height, s.width + 1, m_all.data() + m_offsets[static_cast<size_t>(index)]};
    }

    // Every level again, one after another in one block, so the wide
    // routines reach a texel of any level through one index from one base.
    // Each row has one texel more, the row's first again, and each level
    // one row more, its first again: with coordinates wrapping, a texel's
    // right and lower neighbours are then always the next texel and the
    // one a row (width + 1) further on.
    const uint32_t* allLevels() const { return m_all.data(); }
    // Where a level starts in that block, in texels.
    size_t levelOffset(int32_t index) const { return m_offsets[static_cast<size_t>(index)]; }

private:
    struct Size {
        int32_t width = 0, height = 0;
    };
    uint32_t* levelRow(size_t index, int32_t y);
    void mirrorLevel(size_t index);

    int32_t m_width = 0, m_height = 0;
    bool m_keyed = false;
    uint32_t m_key = 0;
    std::vector<Size> m_levels;
    std::vector<uint32_t> m_all;
    std::vector<size_t> m_offsets;
};

enum class Compare : uint8_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

enum class Blend : uint8_t {
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
};

enum class Shade : uint8_t { Flat = 1, Gouraud = 2 };
enum class Filter : uint8_t { Point = 1, Linear = 2 }; // minification / magnification
enum class MipFilter : uint8_t { None = 1, Point = 2, Linear = 3 };
enum class Address : uint8_t { Wrap = 1, Mirror = 2, Clamp = 3 };

enum class TextureOp : uint8_t { Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4 };
enum class TextureArg : uint8_t { Diffuse = 0, Current = 1, Texture = 2 };

struct Stage {
    TextureOp colourOp = TextureOp::Disable;
    TextureArg colourArg1 = TextureArg::Texture;
    TextureArg colourArg2 = TextureArg::Current;
    TextureOp alphaOp = TextureOp::Disable;
    TextureArg alphaArg1 = TextureArg::Texture;
    TextureArg alphaArg2 = TextureArg::Current;
    const Texture* texture = nullptr;
    Filter minFilter = Filter::Point;
    Filter magFilter = Filter::Point;
    MipFilter mipFilter = MipFilter::None;
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;
};

// A clip rectangle in pixels, right and bottom exclusive; it is cut to the
// target, so the default draws everywhere.
struct Rect {
    int32_t left = 0, top = 0, right = INT32_MAX, bottom = INT32_MAX;
};

struct State {
    bool zEnable = false;
    bool zWrite = true;
    Compare zFunc = Compare::LessEqual;
    int32_t zBias = 0; // 0 .. 16; each step moves the depth one 16-bit unit nearer

    bool alphaBlend = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;

    bool alphaTest = false;
    Compare alphaFunc = Compare::Always;
    uint8_t alphaRef = 0;

    bool fog = false;
    uint32_t fogColour = 0; // 0x..RRGGBB

    bool specular = false; // add the specular colour after the texture stages
    // Pixels whose stage-0 texel is fully transparent (a keyed texel, or
    // alpha 0) are not drawn at all.
    bool colourKey = false;
    Shade shade = Shade::Gouraud;

    Stage stages[2];
    Rect clip;
};

// The vertex the game submits: 32 bytes, already transformed and lit.
struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
    uint32_t specular; // 0xFFRRGGBB, alpha = fog factor
    float u, v;
};
static_assert(sizeof(Vertex) == 32);

enum class Primitive : uint8_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

// Draws count vertices (or, with indices, indexCount indices into them) as
// the given primitive. Indices past the vertex count drop their primitive.
// Nothing is written outside the target, the clip rectangle, or the depth
// buffer, whatever the vertices hold (NaN, infinities, huge values).
void draw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
          const Vertex* vertices, size_t count, const uint16_t* indices = nullptr, size_t indexCount = 0);

// Fills the rectangle (cut to the target) with a colour 0xAARRGGBB, and the
// depth buffer with a depth in 0 .. 1, for the device's clear calls.
void clearColour(const Target& target, const Rect& rect, uint32_t argb);
void clearDepth(const Target& target, const DepthBuffer& depth, const Rect& rect, float z);

// One pixel of the target as 0xAARRGGBB (alpha 0xFF for targets without
// alpha; 565 widened by repeating the top bits), for tests and screenshots.
uint32_t readPixel(const Target& target, int32_t x, int32_t y);

} // namespace raster
