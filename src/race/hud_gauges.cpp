// What the in-race display draws itself rather than through widgets: the rev
// needle, the gear and speed glyphs, the name tags over the other cars and
// the control-layout screen's response curve.
#include "foundation/sim_math.h"
#include "physics/car.h"
#include "race/hud_detail.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/units.h"
#include "renderer/font.h"
#include "scene/cameras.h"
#include "scene_draw/projection.h"
#include "shell/config_values.h"
#include "shell_media/game_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Needle steps at 0, 1000 .. 9000 rpm.
const float kNeedleTable[10] = {0, 2, 4, 6, 9, 12, 15, 21, 27, 33};
const int16_t kGaugeX = HUD_GAUGE_X, kGaugeY = HUD_GAUGE_Y; // the needle's pivot
const uint32_t kNeedleSteps = 33;
const uint32_t kGaugeLayer = 6;
// The name tags lie under every panel of the in-race screen (which draws
// from layer 1): a tag never covers the results or the pause menu.
const uint32_t kTagLayer = 0;
const uint32_t kGaugeFont = 1;
const GFX_COLOUR kShadow{0, 0, 0, 160};
const GFX_COLOUR kNeedle{255, 64, 32, 255};
const GFX_COLOUR kGlyph{255, 255, 255, 255};

// The needle's four corners at a step: it sweeps 270 degrees clockwise from
// the lower left, 48 pixels long with a short tail.
void needleShape(uint32_t step, GFX_POINT16 out[4])
{
    const float angle = hud_NeedleAngle(float(step));
    const float c = sim_Cos(angle), s = sim_Sin(angle);
    auto at = [&](float along, float across) {
        return GFX_POINT16{int16_t(float(kGaugeX) + c * along - s * across),
                           int16_t(float(kGaugeY) + s * along + c * across)};
    };
    out[0] = at(48.0f, 0.0f);
    out[1] = at(0.0f, 3.0f);
    out[2] = at(-8.0f, 0.0f);
    out[3] = at(0.0f, -3.0f);
}

void shifted(const GFX_POINT16 in[4], int16_t by, GFX_POINT16 out[4])
{
    for (uint32_t k = 0; k < 4; ++k)
        out[k] = GFX_POINT16{int16_t(in[k].x + by), int16_t(in[k].y + by)};
}

// The gauges draw every glyph twice: a shadow 2 pixels right and down, one
// layer lower, then in place.
template <class Print>
void shadowed(uint16_t x, uint16_t y, uint16_t align, Print print)
{
    FONT_STATE state{};
    state.layer = kGaugeLayer - 1;
    state.x = uint16_t(x + 2);
    state.y = uint16_t(y + 2);
    state.align = align;
    state.font = kGaugeFont;
    print(&state, &kShadow);
    state.layer = kGaugeLayer;
    state.x = x;
    state.y = y;
    print(&state, &kGlyph);
}

void glyphText(const char* text, uint16_t x, uint16_t y, uint16_t align)
{
    shadowed(x, y, align, [&](FONT_STATE* state, const GFX_COLOUR* colour) { font_Print(state, text, colour); });
}

void glyphId(uint32_t id, uint16_t x, uint16_t y, uint16_t align)
{
    shadowed(x, y, align,
             [&](FONT_STATE* state, const GFX_COLOUR* colour) { font_PrintId(state, id, colour); });
}

// The gear glyph's fixed label before it.
const char kGearLabel[] = "G";
// Narrow digits sit further right so that each gear stands centred.
const int16_t kGearOffset[7] = {0, 3, 1, 1, 1, 1, 1};
// Pixels each speed digit takes, right to left.
const uint16_t kDigitWidth[10] = {11, 7, 11, 11, 11, 11, 11, 11, 11, 11};
// Right of the dial: the speed's digits end at kSpeedRight with their unit
// right-aligned under them, and the gear with its label beyond. Each stays
// clear of the others and of the screen's right edge (the gear once stood
// past x = 640 and the unit over the speed's last digit).
const uint16_t kSpeedRight = 560, kSpeedY = 431, kUnitY = 452;
const uint16_t kGearLabelX = 584, kGearX = 600, kGearY = 440;
const uint16_t kDialSize = 128;
// The plate behind the speed, its unit and the gear: the glyphs are small
// and white, and the road and sky under them may be nearly as light, so
// they stand on a dark shade of their own (clear of the dial and of the
// shift lights above).
const GFX_RECT kPlate{508, 426, 116, 42};
const GFX_COLOUR kPlateShade{0, 0, 0, 210};

} // namespace

uint32_t hud_SpeedUnitTextId(uint32_t units) { return (units & UNITS_SPEED_MASK) ? 974u : 973u; }

float hud_NeedleStep(float rpm)
{
    const float k = rpm * 0.001f;
    int32_t r = k > 0.0f ? int32_t(k) : 0;
    if (r > 8)
        r = 8;
    const float step = kNeedleTable[r] + (kNeedleTable[r + 1] - kNeedleTable[r]) * (k - float(r));
    return step > 32.0f ? 32.0f : (step < 0.0f ? 0.0f : step);
}

float hud_NeedleAngle(float step)
{
    const float start = 2.3561945f; // 135 degrees, screen y pointing down
    return start + 4.712389f * step / float(kNeedleSteps - 1);
}

void hud_GaugeDialDraw(GFX_HANDLE_PC** picture)
{
    if (!picture || !*picture || !hud_State().ActivateHUD || !hud_detail::shownCar())
        return;
    GFX_SPRITE sprite{};
    sprite.layer = kGaugeLayer - 2;
    sprite.x = kGaugeX;
    sprite.y = kGaugeY;
    sprite.width = sprite.height = kDialSize;
    sprite.flags = GFX_SPRITE_CENTRE_X | GFX_SPRITE_CENTRE_Y;
    const GFX_COLOUR white{255, 255, 255, 255};
    gfx_PolygonTexturedDisplayPlatform(picture, &sprite, &white);
}

float hud_NameTagOpacity(uint32_t d)
{
    if (d == 0 || d >= 160)
        return 0.0f;
    if (d <= 80)
        return 1.0f;
    return 1.0f - float(d - 80) * 0.0125f;
}

uint32_t hud_NameTagTextId(const char* name)
{
    if (!name || std::strncmp(name, "SID_", 4) != 0)
        return FONT_STRINGS;
    const char* digits = name + 4;
    uint32_t id = 0, n = 0;
    for (; digits[n] >= '0' && digits[n] <= '9' && n < 4; ++n)
        id = id * 10 + uint32_t(digits[n] - '0');
    // Only a whole id inside the string table names a text.
    return n > 0 && digits[n] == 0 && id < FONT_STRINGS ? id : FONT_STRINGS;
}

namespace hud_detail {

void drawNeedle(float rpm)
{
    GFX_POINT16 shape[4], shadow[4];
    needleShape(uint32_t(hud_NeedleStep(rpm)), shape);
    shifted(shape, 2, shadow);
    gfx_Polygon4DrawPlatform(shadow, &kShadow, kGaugeLayer - 1);
    gfx_Polygon4DrawPlatform(shape, &kNeedle, kGaugeLayer);
}

void drawGearAndSpeed(const PHY_CAR& car)
{
    const uint32_t gear = car.dyn.gear;
    char text[8];
    if (gear == 0)
        std::snprintf(text, sizeof(text), "R");
    else
        std::snprintf(text, sizeof(text), "%u", gear % 10);
    const GFX_COLOUR plate[4] = {kPlateShade, kPlateShade, kPlateShade, kPlateShade};
    gfx_PolygonTransGouraudDisplayPlatform(&kPlate, plate, kGaugeLayer - 2);
    glyphText(kGearLabel, kGearLabelX, kGearY, FONT_ALIGN_LEFT);
    glyphText(text, uint16_t(kGearX + (gear < 7 ? kGearOffset[gear] : 0)), kGearY, FONT_ALIGN_LEFT);
    glyphId(hud_SpeedUnitTextId(main_Settings.units), kSpeedRight, kUnitY, FONT_ALIGN_RIGHT);
    // The unit tables hold speeds in m/s.
    uint32_t speed = uint32_t(unit_ConvertSpeed(std::fabs(car.dyn.speedKmh) * 0.2777778f));
    if (speed > 9999)
        speed = 9999;
    uint16_t x = kSpeedRight;
    uint32_t digits = 0;
    do {
        const uint32_t d = speed % 10;
        const char digit[2] = {char('0' + d), 0};
        glyphText(digit, x, kSpeedY, FONT_ALIGN_RIGHT);
        x = uint16_t(x - kDigitWidth[d]);
        speed /= 10;
    } while (speed > 0 && ++digits < 4);
}

} // namespace hud_detail

namespace {

// A tag is triggered while its car is this near ahead of the camera and in
// view; out of range it stays a moment and fades (hud_NameTagOpacity).
constexpr float kTagRange = 60.0f; // m

struct Tag {
    float depth, x, y, opacity;
    const PHY_CAR* car;
};

bool overlaps(const int32_t a[4], const int32_t b[4])
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

} // namespace

void hud_NameTagsDraw()
{
    if (!main_Settings.nameTags)
        return;
    TMAT3 view{};
    float sx, sy, cx, cy, nearClip, farClip;
    if (!ge_GetViewProjection(&view, &sx, &sy, &cx, &cy, &nearClip, &farClip))
        return;
    int32_t vx, vy, vw, vh, mx, my;
    float aspect;
    ge_ViewportGet(&vx, &vy, &vw, &vh, &aspect, &mx, &my);
    if (vw <= 0 || vh <= 0)
        return;
    const PHY_CAR* followed = hud_detail::shownCar();
    std::vector<Tag> tags;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (&car == followed || !car.dyn.bodyTransform)
            continue;
        const GE_VECTOR p = tmat3_Apply(view, car.dyn.bodyTransform->position);
        // Screen pixels of the view to the virtual 640 x 480 screen; the tag
        // stands above the car.
        const float x = (p.x / p.z * sx + cx - float(vx)) * 640.0f / float(vw);
        const float y = ((p.y + 1.5f) / p.z * sy + cy - float(vy)) * 480.0f / float(vh);
        const bool inView = p.z > 0.5f && x >= 0.0f && x < 640.0f && y >= 0.0f && y < 480.0f;
        // A car in range keeps its trigger one step behind the counter, so
        // its tag stands whole; out of range it is shown a half second more,
        // then fades.
        if (inView && p.z <= kTagRange)
            car.race.nameTagStep = RaceSetup.StepCount - 1;
        float opacity = hud_NameTagOpacity(RaceSetup.StepCount - car.race.nameTagStep);
        if (opacity <= 0.0f || p.z <= 0.5f)
            continue;
        if (x < -640.0f || x > 1280.0f || y < -480.0f || y > 960.0f)
            continue;
        // Far tags fade out between 50 and 150 m.
        if (p.z > 50.0f)
            opacity *= p.z >= 150.0f ? 0.0f : 1.0f - (p.z - 50.0f) * 0.01f;
        if (opacity > 0.0f)
            tags.push_back({p.z, x, y, opacity, &car});
    }
    // The nearest tags first; a tag that would cover one already placed is
    // left out, so no two ever overlap.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.depth < b.depth; });
    std::vector<std::array<int32_t, 4>> placed;
    for (const Tag& t : tags) {
        FONT_STATE state{};
        state.layer = kTagLayer;
        state.x = uint16_t(int32_t(t.x));
        state.y = uint16_t(int32_t(t.y));
        state.align = FONT_ALIGN_CENTRE;
        state.font = t.depth > 25.0f ? 2 : kGaugeFont;
        const uint32_t id = hud_NameTagTextId(t.car->name);
        int32_t width = 0, extent = 0;
        uint32_t top = 0;
        if (id < FONT_STRINGS)
            font_TextMeasureId(state.font, id, &width, &extent, &top);
        else
            font_TextMeasure(state.font, t.car->name, &width, &extent, &top);
        const int32_t left = int32_t(t.x) - width / 2;
        const std::array<int32_t, 4> box{left, int32_t(t.y), left + width, int32_t(t.y) + std::max(extent, 1)};
        bool covered = false;
        for (const auto& other : placed)
            covered = covered || overlaps(box.data(), other.data());
        if (covered)
            continue;
        placed.push_back(box);
        const GFX_COLOUR colour{255, 255, 255, uint8_t(255.0f * t.opacity)};
        if (id < FONT_STRINGS)
            font_PrintW(&state, font_String(id), &colour);
        else
            font_Print(&state, t.car->name, &colour);
    }
}

void hud_DrawResponseCurve(const GFX_RECT& rect, const GFX_COLOUR& curve, const GFX_COLOUR* marker, uint32_t value,
                           uint8_t deadZone, uint8_t range, uint8_t shape, uint8_t scale)
{
    const float full = 1073741824.0f; // 2^30
    const uint32_t analog = value & 1;
    const float left = rect.x, top = rect.y, width = rect.width, height = rect.height;
    auto shaped = [&](uint32_t v) {
        const float y = float(ginput_AxisResponse(v, deadZone, range, shape, scale)) / full;
        return y > 1.0f ? 1.0f : y;
    };
    float points[101 * 2];
    GFX_COLOUR colours[101];
    for (uint32_t k = 0; k <= 100; ++k) {
        // x to 20 bits of fraction, handed on in the action's own scale.
        const uint32_t fraction = uint32_t(uint64_t(k) * (1u << 20) / 100);
        const float x = float(fraction) / float(1u << 20);
        const uint32_t v = (fraction << 10) | analog;
        points[2 * k] = left + width * x;
        points[2 * k + 1] = top + height - height * shaped(v);
        colours[k] = curve;
    }
    gfx_LineGouraudDisplayPlatform(points, colours, 101);
    if (!marker)
        return;
    const float x = left + width * (float(value) / full);
    const float y = top + height - height * shaped(value);
    const float vertical[4] = {x, top, x, top + height};
    const float horizontal[4] = {left, y, left + width, y};
    gfx_LineDisplayPlatform(vertical, marker, 2);
    gfx_LineDisplayPlatform(horizontal, marker, 2);
}
