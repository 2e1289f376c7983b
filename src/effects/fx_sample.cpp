#include "effects/fx_sample.h"

#include "renderer/image.h"
#include "renderer/tga.h"

#include <cmath>
#include <cstdint>

namespace {

struct Tint {
    uint8_t r, g, b;
};

// A soft round blob with alpha: full in the middle, nothing at the edge,
// falling as (1 - r) to the power `falloff` with the distance r from the
// middle. `ring` makes it a hollow ring instead, as the lens-flare rings are.
// A glow drawn by adding its colour (the car lights, flares and the
// backfire) never reads its alpha, so its colour fades to black with the
// alpha.
bool blob(std::vector<uint8_t>& out, uint32_t size, Tint tint, bool ring, bool glow, float falloff)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    const float half = float(size) * 0.5f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = r < 1.0f ? std::pow(1.0f - r, falloff) : 0.0f;
            if (ring)
                a = r < 1.0f ? std::fmax(0.0f, 1.0f - std::fabs(r - 0.8f) * 6.0f) : 0.0f;
            uint8_t* p = pixels.data() + (size_t(y) * size + x) * 4;
            const float k = glow ? a : 1.0f;
            p[0] = uint8_t(a * 255.0f); // alpha in the lowest byte
            p[1] = uint8_t(float(tint.b) * k);
            p[2] = uint8_t(float(tint.g) * k);
            p[3] = uint8_t(float(tint.r) * k);
        }
    Image image{IMAGE_FORMAT_ABGR32, size, size * 4, size, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, out);
}

// A plain 24-bit picture: a vertical wash between two colours.
bool wash(std::vector<uint8_t>& out, uint32_t size, Tint top, Tint bottom)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 3);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float t = float(y) / float(size - 1);
            uint8_t* p = pixels.data() + (size_t(y) * size + x) * 3;
            p[0] = uint8_t(float(top.b) + (float(bottom.b) - float(top.b)) * t);
            p[1] = uint8_t(float(top.g) + (float(bottom.g) - float(top.g)) * t);
            p[2] = uint8_t(float(top.r) + (float(bottom.r) - float(top.r)) * t);
        }
    Image image{IMAGE_FORMAT_BGR24, size, size * 3, size, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, out);
}

struct BlobPicture {
    const char* name;
    Tint tint;
    bool ring;
    bool glow; // drawn additively
    float falloff = 1.0f;
};
// A brake light's sprite reaches 0.9 m from the lamp each way, wider than
// the car with both lamps lit: its light gathers in the middle, a lamp's
// size, and the rest is a faint halo.
constexpr BlobPicture kBlobs[] = {
    {"asphalt_smoke", {230, 230, 230}, false, false},    {"backfire", {255, 180, 90}, false, true},
    {"engine_smoke", {90, 90, 90}, false, false},        {"skid_asphalt", {20, 20, 20}, false, false},
    {"and_smoke", {200, 180, 140}, false, false},        {"and_gravel", {150, 130, 100}, false, false},
    {"and_grass", {70, 140, 50}, false, false},          {"LensFlare_Sun", {255, 250, 230}, false, true},
    {"LensFlare_Ring", {255, 255, 255}, true, true},     {"LensFlare_Brake", {255, 40, 30}, false, true, 6.0f},
    {"LensFlare_Reverse", {255, 255, 255}, false, true}, {"LensFlare_Rear", {220, 30, 30}, false, true},
    {"LensFlare_Front", {255, 250, 220}, false, true},   {"BackFireLight", {255, 200, 120}, false, true},
};

struct WashPicture {
    const char* name;
    Tint top, bottom;
};
constexpr WashPicture kWashes[] = {
    {"Map_Env", {150, 190, 230}, {70, 70, 60}},
    {"Map_Win", {40, 50, 60}, {10, 10, 15}},
    {"Map_WinCrashed", {120, 120, 120}, {40, 40, 40}},
    {"Map_Demo", {200, 60, 40}, {40, 40, 120}},
};

} // namespace

bool fx_AddSampleMembers(std::vector<PackageMember>& members)
{
    for (const BlobPicture& b : kBlobs) {
        std::vector<uint8_t> bytes;
        if (!blob(bytes, 64, b.tint, b.ring, b.glow, b.falloff))
            return false;
        members.push_back({std::string("data\\fx\\") + b.name + ".tga", std::move(bytes)});
    }
    for (const WashPicture& w : kWashes) {
        std::vector<uint8_t> bytes;
        if (!wash(bytes, 64, w.top, w.bottom))
            return false;
        members.push_back({std::string("data\\fx\\") + w.name + ".tga", std::move(bytes)});
    }
    return true;
}
