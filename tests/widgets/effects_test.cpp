// The effects that tint, fade, move, shadow and give buttons their look, the
// ones that cull, and the particles: what reaches the screen in each
// highlight state, and their records.
#include "foundation/streams.h"
#include "widgets/data_numeric.h"
#include "widgets/effects_colour.h"
#include "widgets/effects_cull.h"
#include "widgets/record_io.h"

#include "draw_screen.h"
#include "record_bytes.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Draws a rectangle, a text or a picture through its effects.
class Shape : public GrObject {
public:
    explicit Shape(char kind = 'R') : m_kind(kind) {}
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override
    {
        GrObject::Paint(system, record, painter);
        if (m_kind == 'T')
            return PaintText(system, "Hi", "system", 2, record, painter);
        if (m_kind == 'P')
            return PaintPicture(system, "Button.tga", record, painter);
        // Any kind other than 'T' and 'P' ends up as a rectangle.
        return PaintRect(system, record, painter);
    }

private:
    char m_kind;
};

class Effects : public ::testing::Test {
protected:
    void SetUp() override { registerProbes(); }

    // The shape under the chain, painted once in the state.
    std::vector<Drawn> draw(FxObject* chain, GrPaintState state = {}, char kind = 'R')
    {
        GrObjectRef shape(new Shape(kind));
        *shape->GetEffectRef() = FxObjectRef(chain);
        paintGraphical(&screen, shape.Get(), state);
        // The shape's reference to the chain goes with it. A caller that wants to use an effect
        // after draw() must hold a reference of its own.
        ObjectRef::ReleaseGraphic(&shape);
        // Taking also empties the screen's log, so each call returns only its own drawing.
        return screen.take();
    }

    // Sets the highlight modes in which the effect acts and hands the same pointer back, so an
    // effect can be made and masked within one expression.
    template <class T> T* masked(T* effect, uint32_t mask)
    {
        *effect->GetPaintModeMask() = mask;
        return effect;
    }

    DrawScreen screen;
};

void expectColour(const Drawn& d, float r, float g, float b, float a)
{
    EXPECT_NEAR(d.colour[0], r, 1e-6f);
    EXPECT_NEAR(d.colour[1], g, 1e-6f);
    EXPECT_NEAR(d.colour[2], b, 1e-6f);
    EXPECT_NEAR(d.colour[3], a, 1e-6f);
}

TEST_F(Effects, ColourEffectsChangeTheRecordInTheirModes)
{
    const float red[4] = {1, 0, 0, 1};
    const float black[4] = {0, 0, 0, 0.5f};
    // The first number is how far the appearing or leaving has come, the second is the highlight
    // level, and the last is 1 for appearing and 0 for leaving.
    const GrPaintState appearing{0.25f, 1.0f, 1, 1};
    // Level 1 is plain and 2 is hovered, so 1.5 is half way into the hover.
    const GrPaintState half{1.0f, 1.5f, 1, 1};
    struct Case {
        const char* what;
        // A function and not a finished effect, so each effect is made in its own turn and handed
        // straight to draw(), which releases it.
        std::function<FxObject*()> make;
        GrPaintState state;
        float rgba[4];
    };
    // The shape starts as opaque white. Half way to black with alpha 0.5 gives 0.5 for each colour
    // and (1 + 0.5) / 2 = 0.75 for alpha. The button's half way value lies between plain 0.5 and
    // hovered 0.8, at 0.65. Without a mask the fade leaves the record as it was.
    const Case cases[] = {
        {"fade alpha while appearing", [&] { return masked(new FxFadeAlpha(&screen), FX_MODE_NORMAL_IN); },
         appearing, {1, 1, 1, 0.25f}},
        {"fade alpha with no mask", [&] { return new FxFadeAlpha(&screen); }, appearing, {1, 1, 1, 1}},
        {"red tint", [&] { return masked(new FxColor(&screen, red), FX_MODE_NORMAL); }, {}, {1, 0, 0, 1}},
        {"no colour", [&] { return masked(new FxColor(&screen), 0xFFFF); }, {}, {1, 1, 1, 1}},
        {"fade to black half way", [&] { return masked(new FxFadeToColor(&screen, black), FX_MODE_FOCUS_IN); },
         half, {0.5f, 0.5f, 0.5f, 0.75f}},
        {"button plain", [&] { return new FxStandardButton(&screen); }, {}, {0.5f, 0.5f, 0.5f, 1}},
        {"button hovered", [&] { return new FxStandardButton(&screen); }, {1.0f, 2.0f, 1, 1}, {0.8f, 0.8f, 0.8f, 1}},
        {"button half way in", [&] { return new FxStandardButton(&screen); }, half, {0.65f, 0.65f, 0.65f, 1}},
        {"button focused", [&] { return new FxStandardButton(&screen); }, {1.0f, 3.0f, 1, 1}, {1, 1, 1, 1}},
        {"button disabled", [&] { return new FxStandardButton(&screen); }, {1.0f, 0.0f, 0, 1},
         {0.2f, 0.2f, 0.2f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Drawn> drawn = draw(c.make(), c.state);
        ASSERT_EQ(drawn.size(), 1u);
        expectColour(drawn[0], c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    }
}

TEST_F(Effects, ColoursFromFilesReachTheScreenWithinZeroToOne)
{
    // One value too large, one that is no number, one below zero and one in range; they are
    // expected as 1, 0, 0 and 0.5.
    const float wild[4] = {5.0f, NAN, -1.0f, 0.5f};
    const std::vector<Drawn> drawn = draw(masked(new FxColor(&screen, wild), FX_MODE_NORMAL));
    ASSERT_EQ(drawn.size(), 1u);
    expectColour(drawn[0], 1, 0, 0, 0.5f);
    // NaN compares false with everything, so a clamp that only asks "below 0" and "above 1" would
    // let it through.
    EXPECT_EQ(me_ColorClamp(NAN), 0.0f);
    EXPECT_EQ(me_ColorClamp(-INFINITY), 0.0f);
    EXPECT_EQ(me_ColorClamp(2.0f), 1.0f);
    EXPECT_EQ(me_ColorClamp(0.5f), 0.5f);
}

TEST_F(Effects, MoveSlidesInFromTheLeftAndOutToTheRight)
{
    struct Case {
        GrPaintState state;
        // The expected left edge. Appearing goes from -100, where the shape is just out of sight,
        // to its own place at 10, so half way is (-100 + 10) / 2 = -45. Leaving with progress 0
        // gives 640, the screen's right edge.
        float x;
    };
    // The shape is at x 10 and 100 wide.
    const Case cases[] = {
        {{0.0f, 1.0f, 1, 0}, 640.0f},     // leaving, at its start
        {{0.0f, 1.0f, 1, 1}, -100.0f},    // appearing, at its start
        {{0.5f, 1.0f, 1, 1}, 5.0f - 50.0f}, // appearing, half way
        {{1.0f, 1.0f, 1, 1}, 10.0f},      // plain: in place
    };
    for (const Case& c : cases) {
        // The mask includes the plain mode as well, so the last case shows that the effect leaves
        // a settled shape in place although it is active.
        const std::vector<Drawn> drawn =
            draw(masked(new FxMove(&screen), FX_MODE_NORMAL | FX_MODE_NORMAL_IN | FX_MODE_NORMAL_OUT), c.state);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].rect[0], c.x);
    }
}

TEST_F(Effects, ShadowDrawsBlackBelowRightThenTheOriginalThroughTheRestOfTheChain)
{
    // Text, pictures and rectangles go through separate draw calls, and the shadow has to work in
    // each.
    for (char kind : {'R', 'T', 'P'}) {
        SCOPED_TRACE(kind);
        // The tint after the shadow acts on both draws.
        auto* shadow = new FxShadow(&screen);
        const float half[4] = {1, 1, 1, 0.5f};
        *shadow->GetNextRef() = FxObjectRef(masked(new FxColor(&screen, half), FX_MODE_NORMAL));
        const std::vector<Drawn> drawn = draw(shadow, {}, kind);
        // The shadow comes first, so that the original covers it.
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].kind, kind);
        // One unit right of 10, and below that one unit down from 20.
        EXPECT_FLOAT_EQ(drawn[0].rect[0], 11.0f);
        EXPECT_FLOAT_EQ(drawn[0].rect[1], 21.0f);
        // The tint multiplies what it is given: black stays black, and the shadow's own alpha of
        // 0.7 becomes 0.7 * 0.5 = 0.35.
        expectColour(drawn[0], 0, 0, 0, 0.35f);
        EXPECT_FLOAT_EQ(drawn[1].rect[0], 10.0f);
        expectColour(drawn[1], 1, 1, 1, 0.5f);
    }
}

TEST_F(Effects, ColourRecordsAndTheButtonsMask)
{
    const float odd[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    FxObjectRef chain(masked(new FxColor(&screen, odd), 5));
    *chain->GetNextRef() = FxObjectRef(new FxStandardButton(&screen));
    BufferWriter out;
    ASSERT_TRUE(FxObject::SaveChain(&out, &chain));
    RecordBytes expected;
    expected.named("FxColor").u32(5).u8(1);
    for (float f : odd)
        expected.out.f32le(f);
    // The button was given no mask here, yet its record holds 65535, the low sixteen bits all set.
    expected.named("FxStandardButton").u32(65535).u8(0);
    EXPECT_EQ(out.Bytes(), expected.take());

    MemReader in(out.Bytes().data(), uint32_t(out.Bytes().size()));
    FxObjectRef read;
    ASSERT_TRUE(FxObject::LoadChain(&in, &read, &screen));
    // The class was chosen from the name in the stream, so the cast checks that the right kind of
    // effect was made.
    auto* colour = dynamic_cast<FxColor*>(read.Get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(*colour->GetPaintModeMask(), 5u);
    EXPECT_FLOAT_EQ(colour->GetColor()[2], 0.3f);
    ASSERT_NE(dynamic_cast<FxStandardButton*>(colour->GetNextRef()->Get()), nullptr);
    ObjectRef::ReleaseEffect(&read);
    ObjectRef::ReleaseEffect(&chain);
}

TEST_F(Effects, CullShowsOnlyWhenPressedAndLocked)
{
    // Whole levels and one in between, all below 4. Even 3, the focused level, keeps the shape
    // hidden.
    for (float level : {0.0f, 1.0f, 1.5f, 2.0f, 3.0f})
        EXPECT_TRUE(draw(new FxCull(&screen), {1.0f, level, 1, 1}).empty()) << level;
    EXPECT_EQ(draw(new FxCull(&screen), {1.0f, 4.0f, 1, 1}).size(), 1u);
}

TEST_F(Effects, CullVariableHidesWhileItsVariableIsZero)
{
    uint8_t bits = 0;
    // Reads bit 3 of the byte through its address, so setting bits to 8, which is 1 << 3, turns it
    // on without touching the object.
    DaObjectRef bit(new DaBit(&screen, &bits, 3, "Bit"));
    // With no variable there is nothing that could be zero, so the shape is shown.
    EXPECT_EQ(draw(new FxCullVariable(&screen)).size(), 1u);
    EXPECT_TRUE(draw(new FxCullVariable(&screen, bit)).empty());
    bits = 8;
    EXPECT_EQ(draw(new FxCullVariable(&screen, bit), {1.0f, 0.0f, 0, 1}).size(), 1u); // level not looked at

    // Its record carries the variable after the mask.
    FxObjectRef cull(new FxCullVariable(&screen, bit));
    BufferWriter out;
    ASSERT_TRUE(FxObject::SaveChain(&out, &cull));
    const std::vector<uint8_t> bytes = out.Bytes();
    ASSERT_GT(bytes.size(), 20u);
    // The name takes one length byte and 14 characters, so the mask starts at byte 15. Its four
    // zero bytes are followed by the 5 that is the length of "DaBit".
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 15, bytes.begin() + 22),
              (std::vector<uint8_t>{0, 0, 0, 0, 5, 'D', 'a'}));
    ObjectRef::ReleaseEffect(&cull);
}

TEST_F(Effects, ParticlesComeInCountsAndSparksNeverGo)
{
    auto count = [](FxParticle::ParticleBase* p) {
        int n = 0;
        for (; p; p = p->next)
            ++n;
        return n;
    };
    auto* sparks = new FxParticle::Particle(60);
    // The argument counts the sparks beyond the first, so 60 makes a list of 61.
    EXPECT_EQ(count(sparks), 61);
    for (FxParticle::ParticleBase* p = sparks; p; p = p->next)
        EXPECT_TRUE(p->life <= 0.0f && p->life >= -0.9f - 1e-6f);
    FxParticle effect(&screen);
    EXPECT_EQ(effect.GetParticles(), nullptr);
    effect.AppendParticles(sparks);
    effect.AppendParticles(new FxParticle::Smoke(2));
    // 61 sparks and, by the same rule, 2 + 1 = 3 puffs of smoke.
    EXPECT_EQ(count(effect.GetParticles()), 64);
    // Smoke goes once its time and its life are out; sparks stay.
    for (int i = 0; i < 40; ++i)
        effect.Step(0, 1.0f);
    EXPECT_EQ(count(effect.GetParticles()), 61);
}

// A spark of counted lives is thrown that many times, then goes.
TEST_F(Effects, ASparkOfOneLifeGoesAfterItsThrow)
{
    auto* effect = new FxParticle(&screen);
    // Each frame below makes and drops a shape that refers to the effect. Without this reference
    // the effect would go with the first of them.
    FxObjectRef hold(effect);
    // Ten sparks, each with one life.
    effect->AppendParticles(new FxParticle::Particle(9, 1));
    EXPECT_EQ(effect->CountParticles(), 10u);
    uint32_t drawnSparks = 0;
    // Ends as soon as the last spark is gone. The limit of 200 frames keeps the test from running
    // forever if one never goes.
    for (int frame = 0; frame < 200 && effect->CountParticles(); ++frame) {
        effect->Step(0, 0.05f);
        GrObjectRef shape(new Shape('R'));
        *shape->GetEffectRef() = hold;
        paintGraphical(&screen, shape.Get());
        // The shape itself is drawn as 'R', so counting only pictures leaves just the sparks.
        for (const Drawn& d : screen.take())
            drawnSparks += d.kind == 'P';
    }
    // More pictures than there are sparks means that some were seen in more than one frame before
    // they went.
    EXPECT_GT(drawnSparks, 10u) << "thrown and seen";
    EXPECT_EQ(effect->CountParticles(), 0u);
}

TEST_F(Effects, ASparkIsDrawnShrunkAndCentredUnderTheGraphical)
{
    auto* effect = new FxParticle(&screen);
    *effect->GetPaintModeMask() = 0;
    auto* spark = new FxParticle::Particle();
    // Set by hand and painted without a step in between, so these exact values reach the drawing.
    spark->life = 0.95f;
    spark->x = 200.0f;
    spark->y = 100.0f;
    spark->colour[1] = 1.0f;
    effect->AppendParticles(spark);
    const std::vector<Drawn> drawn = draw(effect);
    // The spark comes first and the shape second, which puts the spark underneath.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, 'P');
    EXPECT_EQ(drawn[0].text, "Flare.tga");
    // The size shrinks with the square of the life: 1.3 - 0.9025 = 0.3975.
    const float f = 1.3f - 0.95f * 0.95f;
    EXPECT_NEAR(f, 0.3975f, 1e-6f);
    // The spark takes the graphical's own size, 100 by 40, times the factor: 39.75 wide and 15.9
    // high.
    EXPECT_FLOAT_EQ(drawn[0].rect[2], 100.0f * f);
    EXPECT_FLOAT_EQ(drawn[0].rect[3], 40.0f * f);
    EXPECT_FLOAT_EQ(drawn[0].rect[0], 200.0f - 50.0f * f);
    EXPECT_FLOAT_EQ(drawn[0].rect[1], 100.0f - 50.0f * f);
    // The spark's colour is used as it stands, and its life serves as the alpha.
    expectColour(drawn[0], 0, 1, 0, 0.95f);
    EXPECT_EQ(drawn[0].flags & 0xFF, 1u); // scaled
    EXPECT_EQ(drawn[1].kind, 'R');
}

TEST_F(Effects, ASparkWhoseLifeRanOutIsBornAgainAtTheCornerTheSameOnEveryRun)
{
    auto run = [&] {
        // Sets the random numbers back to the same start for each run; without it the second run
        // would carry on where the first stopped and place its sparks elsewhere.
        me_SeedRand(7);
        auto* effect = new FxParticle(&screen);
        FxObjectRef hold(effect);
        effect->AppendParticles(new FxParticle::Particle(3));
        std::vector<Drawn> all;
        for (int frame = 0; frame < 30; ++frame) {
            effect->Step(0, 0.05f);
            GrObjectRef shape(new Shape('R'));
            *shape->GetEffectRef() = hold;
            paintGraphical(&screen, shape.Get());
            for (const Drawn& d : screen.take())
                all.push_back(d);
        }
        return all;
    };
    const std::vector<Drawn> first = run();
    const std::vector<Drawn> second = run();
    // Must hold before the loop, which uses the first list's indices on the second.
    ASSERT_EQ(first.size(), second.size());
    bool sawSpark = false;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].kind, second[i].kind);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(first[i].rect[k], second[i].rect[k]);
        if (first[i].kind == 'P') {
            sawSpark = true;
            // One of the seven bright colours.
            const float sum = first[i].colour[0] + first[i].colour[1] + first[i].colour[2];
            // Three channels, each on or off, make seven colours once black is left out; the least
            // of them has one channel on and sums to 1.
            EXPECT_GE(sum, 1.0f);
        }
    }
    // Without this the test would also pass if no spark had ever been drawn.
    EXPECT_TRUE(sawSpark);
}

TEST_F(Effects, EffectsAreRegisteredForFiles)
{
    for (const char* name : {"FxColor", "FxFadeAlpha", "FxFadeToColor", "FxMove", "FxShadow", "FxStandardButton",
                             "FxCull", "FxCullVariable", "FxGroup", "FxParticle"})
        EXPECT_NE(MeClass::Find(name, ME_KIND_EFFECT), nullptr) << name;
    // The cull by variable counts as a kind of cull, so code that asks for the base class finds it
    // too.
    EXPECT_TRUE(MeClass::IsDerivedFrom(MeClass::Find("FxCullVariable", ME_KIND_EFFECT), "FxCull"));
}

} // namespace
