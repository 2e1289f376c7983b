// The main 3D pass on the recording device, fed by a small hand-made frame
// through the scene hooks.
#include "geodraw_fixture.h"
#include "effects/fx_sample.h"
#include "platform_media/video_software.h"
#include "renderer/geodraw_3d.h"
#include "renderer/geodraw_detail.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene_draw/frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <map>
#include <sstream>

namespace {

// Tests of the 3D passes run on a scene made by hand: a test fills a FakeFrame with polygon
// chains, quads and a camera, Draw3DTest::SetUp installs hooks that read it through g_fake, and
// Draw runs one pass inside a begin/end bracket. What comes back is the recorder's list of calls,
// which the helpers search for order, counts and last-set states. Other tests read pixels, the
// batch left in gd_state or the frame statistics. The three fixtures cover the main pass with its
// insets, the menus' picture pass and the hidden-line pass, which gd_Draw3D runs once
// gd_SetDrawHidden is on.
struct FakeFrame {
    bool present = true;
    // A deque, because lists, groups and the links between polygons hold raw addresses: adding at
    // the back of a deque leaves earlier elements where they are, while a growing vector would
    // move them.
    std::deque<GE_POLYGON> polygons;
    // Head of the chain for a slot. A slot with no entry reads as an empty list, a null head.
    std::map<uint32_t, const GE_POLYGON*> lists;
    // Several chain heads for a slot, in drawing order. A null head is allowed and stands for an
    // empty chain in the group.
    std::map<uint32_t, std::vector<const GE_POLYGON*>> groups;
    // Indexed by a polygon's texture number. Entry 0 stays null, so number 0 means untextured and
    // AddTexture's first number is 1. The frame owns a reference to the others, which TearDown
    // releases.
    std::vector<VideoTexture*> textures{nullptr};
    uint32_t rainCount = 0;
    // Room for two triangles, so rainCount must not go above 6.
    VideoTLVertex rain[6]{};
    std::vector<GD_PRIMQUAD> particles;
    std::vector<GD_PRIMQUAD> sprites;
    // The camera side: the current camera, its matrix and what the inset set.
    uint32_t current = 1, created = 0, deleted = 0;
    // Three rows of three for the right, up and forward axes, then the position: this camera
    // stands at (10, 2, 30) and looks along +z. insetMatrix receives the same layout.
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 2, 30};
    float insetMatrix[12] = {};
    float lens[3] = {};
    GD_VIEWPORT viewport{0, 0, 640, 480, 1.0f, 0, 0};
    std::vector<GD_VIEWPORT> viewportsSet;
    std::vector<uint32_t> currentsSet;
    uint32_t setups = 0;

    // A chain of count triangles of one texture number and flags word.
    const GE_POLYGON* Chain(uint32_t count, uint32_t texture = 0, uint32_t flags = 0, float z = 0.5f)
    {
        // Built from the tail to the head: the first polygon made gets a null link and the last
        // one made is returned. With count 0 the result is null, an empty chain.
        const GE_POLYGON* head = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            GE_POLYGON& p = polygons.emplace_back();
            p.kind = flags;
            p.texture = texture;
            p.link = const_cast<GE_POLYGON*>(head);
            // The corners of one triangle share their y, for example (10,10), (15,10), (20,10) for
            // i = 0, so it has no area. That serves tests that look at calls and vertices; a test
            // that reads pixels needs other geometry.
            for (int c = 0; c < 3; ++c)
                p.v[c] = VideoTLVertex{float(10 + c * 5), float(10 + i % 50), z, 2.0f, 0xFF808080u, 0, 0.25f, 0.5f};
            head = &p;
        }
        return head;
    }
};

// The hook lambdas capture nothing, so they reach the running test's frame through this pointer.
// It is valid from SetUp to TearDown.
FakeFrame* g_fake = nullptr;

class Draw3DTest : public GeoDrawTest {
protected:
    FakeFrame frame;

    void SetUp() override
    {
        GeoDrawTest::SetUp();
        g_fake = &frame;
        GD_SCENE_HOOKS h;
        // Runs once for the main frame and once more for an inset, so the count tells whether an
        // inset was drawn. Returning 0 tells the pass there is no scene.
        h.frameSetup = [] {
            ++g_fake->setups;
            return g_fake->present ? 1u : 0u;
        };
        h.cameraGetCurrent = [](uint32_t* handle) {
            *handle = g_fake->current;
            return g_fake->current ? 1u : 0u;
        };
        h.cameraGetCurrentMatrix = [](float* m) {
            std::copy(std::begin(g_fake->matrix), std::end(g_fake->matrix), m);
            return 1u;
        };
        // Handle 7 differs from the main camera's 1, so the order in currentsSet shows the inset
        // camera being chosen and the main one put back.
        h.cameraCreate = [](uint32_t* handle) {
            *handle = g_fake->created = 7;
            return 1u;
        };
        h.cameraDelete = [](uint32_t handle) { g_fake->deleted = handle; };
        h.cameraSetLens = [](uint32_t, float n, float f, float fov) {
            g_fake->lens[0] = n;
            g_fake->lens[1] = f;
            g_fake->lens[2] = fov;
        };
        h.cameraSetMatrix = [](uint32_t, const float* m) { std::copy(m, m + 12, g_fake->insetMatrix); };
        h.cameraSetCurrent = [](uint32_t handle) { g_fake->currentsSet.push_back(handle); };
        h.viewportGet = [](GD_VIEWPORT* v) {
            *v = g_fake->viewport;
            return 1u;
        };
        h.viewportSet = [](const GD_VIEWPORT& v) { g_fake->viewportsSet.push_back(v); };
        // Looks up with find, so asking for an unused slot does not add an entry to the map.
        h.listHead = [](uint32_t slot) -> const GE_POLYGON* {
            auto it = g_fake->lists.find(slot);
            return it == g_fake->lists.end() ? nullptr : it->second;
        };
        // Indexing the map adds an empty vector for an unknown slot, which gives a count of 0.
        // groupHead does no range check: its index must be below this count.
        h.groupCount = [](uint32_t slot) { return uint32_t(g_fake->groups[slot].size()); };
        h.groupHead = [](uint32_t slot, uint32_t i) { return g_fake->groups[slot][i]; };
        // Turns an engine polygon into what the pass draws: the kind word passes through as the
        // flags, the texture number becomes the interface from the textures table, and the link
        // leads to the next polygon. The number must be an index that AddTexture gave, or 0.
        h.read = [](const GE_POLYGON* p, GD_DRAWTRI* out) {
            *out = GD_DRAWTRI{p->kind, g_fake->textures[p->texture], p->v, p->link};
        };
        h.fogColour = [] { return 0x00406080u; };
        h.skyIsBuilt = [] { return 1u; };
        gd_SetSceneHooks(h);
        GD_EFFECT_HOOKS e;
        e.rain = [](uint32_t* count, VideoTLVertex** v) {
            *count = g_fake->rainCount;
            *v = g_fake->rain;
            return 1u;
        };
        e.particles = [](uint32_t* count, GD_PRIMQUAD** quads) {
            *count = uint32_t(g_fake->particles.size());
            *quads = g_fake->particles.data();
            return 1u;
        };
        e.sprites = [](uint32_t* count, GD_PRIMQUAD** quads) {
            *count = uint32_t(g_fake->sprites.size());
            *quads = g_fake->sprites.data();
            return 1u;
        };
        gd_SetEffectHooks(e);
    }

    // The hooks go back to their defaults before g_fake is cleared, since the installed ones
    // dereference it. Textures are released while the fixture's display is still up, before the
    // base TearDown.
    void TearDown() override
    {
        gd_SetSceneHooks(GD_SCENE_HOOKS{});
        gd_SetEffectHooks(GD_EFFECT_HOOKS{});
        g_fake = nullptr;
        for (VideoTexture* texture : frame.textures)
            if (texture)
                texture->Release();
        GeoDrawTest::TearDown();
    }

    // A texture the pass can bind, as its engine number in the fake frame.
    uint32_t AddTexture()
    {
        // The reference from BindableTexture passes to the frame, so a test must not release it as
        // well.
        VideoTexture* texture = BindableTexture();
        frame.textures.push_back(texture);
        return uint32_t(frame.textures.size() - 1);
    }

    // The recorder's line for binding this texture, to be compared whole with an entry of Draw's
    // result.
    std::string Bind(uint32_t number) const
    {
        return "SetTexture 0 #" + std::to_string(SoftwareVideoSystem::TextureNumber(frame.textures[number]));
    }

    // Draws one frame through a pass and gives the state, texture and draw
    // calls it made.
    std::vector<std::string> Draw(int (*pass)() = gd_Draw3D)
    {
        // The recorder is cleared after gd_BeginDraw, so the result starts with the pass's own
        // calls, and it is read before gd_EndDraw. The recorder is not cleared afterwards: tests
        // may still search recorder.calls for calls of this frame.
        EXPECT_EQ(gd_BeginDraw(), 1);
        recorder.Clear();
        EXPECT_EQ(pass(), 1);
        std::vector<std::string> calls = StateAndDrawCalls();
        EXPECT_EQ(gd_EndDraw(), 1);
        return calls;
    }

    // The vertex counts of the DrawPrimitive calls of one primitive type.
    static std::vector<uint32_t> Counts(const std::vector<std::string>& calls, uint32_t type)
    {
        // A line such as "DrawPrimitive 3 0x1C4 5 0x18 at ..." splits into name, type 3, format
        // and count 5. Lines of another shape may fail to parse, which does no harm because the
        // name is checked before the count is used. Indexed draws have another name and are left
        // out.
        std::vector<uint32_t> out;
        for (const std::string& c : calls) {
            std::istringstream in(c);
            std::string name, format;
            uint32_t t = 0, n = 0;
            in >> name >> t >> format >> n;
            if (name == "DrawPrimitive" && t == type)
                out.push_back(n);
        }
        return out;
    }

    // The back buffer as 0x00RRGGBB pixels.
    static std::vector<uint32_t> BackBufferPixels()
    {
        std::vector<uint32_t> pixels = BackBuffer();
        // The top byte is dropped, so comparisons do not depend on what a 32-bit buffer holds
        // there.
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        return pixels;
    }

    // The last value of a render state sent before a call.
    static std::string LastBefore(const std::vector<std::string>& calls, long call, uint32_t state)
    {
        // The space after the number keeps state 2 from matching state 27. The search runs back
        // from the given call and returns an empty string when the state was not sent in this
        // frame, which then fails a comparison with an expected line.
        const std::string prefix = "SetRenderState " + std::to_string(state) + " ";
        for (long i = call; i >= 0; --i)
            if (calls[size_t(i)].rfind(prefix, 0) == 0)
                return calls[size_t(i)];
        return std::string();
    }

    // Positions of the lines that start with the prefix. "DrawPrimitive" does not match
    // "DrawIndexedPrimitive", so the two kinds of draw can be told apart.
    static std::vector<long> Draws(const std::vector<std::string>& calls, const std::string& prefix)
    {
        std::vector<long> out;
        for (long i = 0; i < long(calls.size()); ++i)
            if (calls[size_t(i)].rfind(prefix, 0) == 0)
                out.push_back(i);
        return out;
    }

    // One particle of each kind, in order, with a bindable texture.
    void AddParticles(std::initializer_list<uint32_t> kinds)
    {
        // The quads share one texture, so differences in state between their draws come from the
        // kind and not from a new texture.
        const uint32_t texture = AddTexture();
        GD_PRIMQUAD quad{};
        quad.texture = frame.textures[texture];
        for (uint32_t kind : kinds) {
            quad.kind = kind;
            frame.particles.push_back(quad);
        }
    }

    // Position of the first line equal to this one at or after from, or -1. Since -1 is less than
    // any position, a test of order should first assert that the line was found; from must lie
    // within the list, so a -1 must not be passed on.
    static long Index(const std::vector<std::string>& calls, const std::string& line, long from = 0)
    {
        auto it = std::find(calls.begin() + from, calls.end(), line);
        return it == calls.end() ? -1 : long(it - calls.begin());
    }
};

// The two refusals differ: without a scene the pass succeeds and sends nothing, while outside the
// begin/end bracket it returns 0 and logs an error.
TEST_F(Draw3DTest, NoSceneOrNoFrameBracketDrawsNothing)
{
    frame.present = false;
    frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = frame.Chain(1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    EXPECT_EQ(gd_Draw3D(), 1);
    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_EQ(gd_EndDraw(), 1);

    frame.present = true;
    log.clear();
    EXPECT_EQ(gd_Draw3D(), 0);
    EXPECT_TRUE(log.contains("gd_Draw3D: gd_BeginDraw hasn't been called"));
}

// 250 triangles leave as 100, 100 and 50, which is 300, 300 and 150 vertices. The null head placed
// first in the group must be passed over without ending the group.
TEST_F(Draw3DTest, ListsGoOutInBatchesOfAHundredTrianglesWithTheHeadsTexture)
{
    const uint32_t texture = AddTexture();
    frame.groups[GD_SLOT_OPAQUE_A] = {nullptr, frame.Chain(250, texture)};
    const std::vector<std::string> calls = Draw();
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST), (std::vector<uint32_t>{300, 300, 150}));
    const long bind = Index(calls, Bind(texture));
    ASSERT_GE(bind, 0);
    EXPECT_LT(bind, Index(calls, calls.back()));
    // The null head binds nothing: this is the only texture the frame binds.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("SetTexture 0 #", 0) == 0; }),
              1);
}

TEST_F(Draw3DTest, SkyVerticesLieAtTheFarPlaneAndTheEngineKeepsItsOwn)
{
    frame.lists[GD_SLOT_SKY] = frame.Chain(1, 0, 0, 0.25f);
    const std::vector<std::string> calls = Draw();
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST), std::vector<uint32_t>{3});
    const GE_POLYGON& engine = frame.polygons.front();
    for (int c = 0; c < 3; ++c) {
        const VideoTLVertex& sent = gd_state.batch[c];
        // Compared bit for bit: the value is 17 steps below 1.0, about 0.999999, so the sky lies
        // just inside the far end of the depth range. The batch still holds the sky because it was
        // the frame's only triangle.
        EXPECT_EQ(std::bit_cast<uint32_t>(sent.z), 0x3F7FFFEFu);
        EXPECT_EQ(sent.x, engine.v[c].x);
        EXPECT_EQ(sent.y, engine.v[c].y);
        EXPECT_EQ(sent.rhw, engine.v[c].rhw);
        EXPECT_EQ(sent.diffuse, engine.v[c].diffuse);
        EXPECT_EQ(sent.u, engine.v[c].u);
        EXPECT_EQ(sent.v, engine.v[c].v);
        // The pass must change z in its own copy. Writing to the engine's polygon would leave the
        // wrong depth for whoever reads it next.
        EXPECT_EQ(engine.v[c].z, 0.25f);
    }
    // The sky ignores depth but writes it, so the scene draws over it.
    EXPECT_GE(Index(calls, rsLine(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS)), 0);
}

// The sky's band is one untextured run in which a triangle cut by the near
// plane may stand first or between translucent ones: each is drawn with its
// own blend state, not with that of the run's first triangle.
TEST_F(Draw3DTest, EachUntexturedSkyTriangleIsDrawnWithItsOwnBlend)
{
    // Flag 0x20 marks a triangle as translucent. The links join these pieces into one run: two
    // translucent, one opaque, one translucent.
    const GE_POLYGON* tail = frame.Chain(1, 0, 0x20);
    const GE_POLYGON* opaque = frame.Chain(1, 0, 0);
    const GE_POLYGON* head = frame.Chain(2, 0, 0x20);
    const_cast<GE_POLYGON*>(opaque)->link = const_cast<GE_POLYGON*>(tail);
    // The head's link is the second and last triangle of its own chain, whose null link is joined
    // to the opaque one here.
    const_cast<GE_POLYGON*>(head->link)->link = const_cast<GE_POLYGON*>(opaque);
    frame.lists[GD_SLOT_SKY] = head;
    const std::vector<std::string> calls = Draw();
    const std::vector<long> draws = Draws(calls, "DrawPrimitive");
    ASSERT_GE(draws.size(), 3u);
    // Every DrawPrimitive of this frame is a triangle list, so entry i of Counts and entry i of
    // draws speak of the same call.
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST).size(), draws.size());
    // The two leading translucent triangles share a batch of 6 vertices. The opaque one and the
    // last one each change the blend, so each goes out alone with 3.
    const uint32_t vertices[3] = {6, 3, 3};
    const uint32_t blended[3] = {VIDEO_TRUE, VIDEO_FALSE, VIDEO_TRUE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST)[i], vertices[i]) << i;
        EXPECT_EQ(LastBefore(calls, draws[i], VIDEO_RS_ALPHABLENDENABLE), rsLine(VIDEO_RS_ALPHABLENDENABLE, blended[i]))
            << i;
    }
}

// Flag 0x02 on a chain's head asks for clamping along v. The clamp must be sent after that chain's
// texture and before the next one, and the next chain must get wrapping back.
TEST_F(Draw3DTest, TranslucentGroupAClampsVOnlyWhereTheHeadAsks)
{
    const uint32_t clamped = AddTexture(), wrapped = AddTexture();
    frame.groups[GD_SLOT_TRANSLUCENT_A] = {frame.Chain(2, clamped, 0x02), frame.Chain(2, wrapped, 0)};
    const std::vector<std::string> calls = Draw();
    const long first = Index(calls, Bind(clamped));
    const long second = Index(calls, Bind(wrapped));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    const long clampV = Index(calls, rsLine(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP), first);
    ASSERT_GT(clampV, first);
    EXPECT_LT(clampV, second);
    const long wrapV = Index(calls, rsLine(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP), second);
    EXPECT_GT(wrapV, second);
    // From the clamped chain's bind to the first draw after the second bind, neither u alone nor
    // both axes may be clamped. The search stops there because later parts of the pass may set
    // their own addressing.
    for (long i = first; i < long(calls.size()); ++i) {
        EXPECT_NE(calls[size_t(i)], rsLine(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP));
        EXPECT_NE(calls[size_t(i)], rsLine(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP)) << "before the wrap reset";
        if (calls[size_t(i)].rfind("DrawPrimitive", 0) == 0 && i > second)
            break;
    }
}

// A count of 3 vertices, one triangle, draws nothing; 6 vertices go out in one call.
TEST_F(Draw3DTest, RainNeedsMoreThanOneTriangle)
{
    struct Case {
        uint32_t vertices;
        std::vector<uint32_t> draws;
    };
    for (const Case& c : {Case{3, {}}, Case{6, {6}}}) {
        frame.rainCount = c.vertices;
        EXPECT_EQ(Counts(Draw(), VIDEO_PT_TRIANGLELIST), c.draws) << c.vertices;
    }
}

TEST_F(Draw3DTest, ParticleKindsChooseTheirBlending)
{
    // Kind 99 is drawn without blending but with the alpha test, kind 5 adds onto the scene, and
    // kind 1 blends by its alpha with the test off. The cut-out comes first, so the later kinds
    // must undo its states.
    AddParticles({99u, 5u, 1u});
    const std::vector<std::string> calls = Draw();
    const std::vector<long> draws = Draws(calls, "DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(LastBefore(calls, draws[0], VIDEO_RS_ALPHABLENDENABLE), rsLine(VIDEO_RS_ALPHABLENDENABLE, 0));
    EXPECT_EQ(LastBefore(calls, draws[0], VIDEO_RS_ALPHATESTENABLE), rsLine(VIDEO_RS_ALPHATESTENABLE, 1));
    EXPECT_EQ(LastBefore(calls, draws[1], VIDEO_RS_DESTBLEND), rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE));
    EXPECT_EQ(LastBefore(calls, draws[1], VIDEO_RS_ALPHABLENDENABLE), rsLine(VIDEO_RS_ALPHABLENDENABLE, 1));
    EXPECT_EQ(LastBefore(calls, draws[2], VIDEO_RS_DESTBLEND), rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA));
    EXPECT_EQ(LastBefore(calls, draws[2], VIDEO_RS_ALPHATESTENABLE), rsLine(VIDEO_RS_ALPHATESTENABLE, 0));
}

// An outline is a strip of 4 vertices: the three corners and the first again. Wireframe mode
// outlives a frame, so the test switches it off and checks that no strips remain.
TEST_F(Draw3DTest, OutlinesCloseEachTriangleInWhite)
{
    frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = frame.Chain(2);
    frame.lists[GD_SLOT_TRANSLUCENT_UNTEXTURED] = frame.Chain(1);
    ASSERT_EQ(gd_SetWireframeMode(1), 1);
    const std::vector<std::string> calls = Draw();
    EXPECT_EQ(Counts(calls, VIDEO_PT_LINESTRIP), (std::vector<uint32_t>{4, 4, 4}));
    EXPECT_EQ(gd_state.batch[3].x, gd_state.batch[0].x) << "the strip returns to its first corner";
    EXPECT_EQ(gd_state.batch[0].diffuse, 0xFFFFFFFFu) << "translucent keeps alpha 0xFF here";
    ASSERT_EQ(gd_SetWireframeMode(0), 1);
    EXPECT_TRUE(Counts(Draw(), VIDEO_PT_LINESTRIP).empty());
}

// Floats are compared exactly, which suits these tests: the viewport put back must be the very one
// that was read.
bool operator==(const GD_VIEWPORT& a, const GD_VIEWPORT& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.aspect == b.aspect &&
           a.mirrorX == b.mirrorX && a.mirrorY == b.mirrorY;
}

TEST_F(Draw3DTest, InsetsTakeTheirRectangleAndPutCameraAndViewportBack)
{
    struct Case {
        uint32_t mirror, overhead;
        GD_VIEWPORT rect;
        float lens[3];
        bool overlay;
    };
    // With both switches on, the rectangle and the lens (near, far, field of view) are the
    // mirror's, and the overhead switch adds just the overlay quad.
    const Case cases[] = {
        {1, 0, {204, 12, 230, 76, 1.0f, 1, 0}, {0.1f, 100.0f, 80}, false},
        {0, 1, {575, 298, 65, 72, 1.0f, 0, 0}, {0.2f, 80.0f, 15}, true},
        {1, 1, {204, 12, 230, 76, 1.0f, 1, 0}, {0.1f, 100.0f, 80}, true}, // the overlay over the mirror
    };
    for (const Case& c : cases) {
        frame.viewportsSet.clear();
        frame.currentsSet.clear();
        frame.setups = 0;
        gd_SetRearViewMirror(c.mirror);
        gd_SetOverheadView(c.overhead);
        const std::vector<std::string> calls = Draw();
        EXPECT_EQ(frame.setups, 2u) << "the main frame, then the inset's";
        ASSERT_EQ(frame.viewportsSet.size(), 2u);
        EXPECT_TRUE(frame.viewportsSet[0] == c.rect) << c.mirror << c.overhead << " x " << frame.viewportsSet[0].x;
        EXPECT_TRUE(frame.viewportsSet[1] == frame.viewport);
        EXPECT_EQ(frame.currentsSet, (std::vector<uint32_t>{7, 1}));
        EXPECT_EQ(frame.deleted, 7u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frame.lens[i], c.lens[i]);
        // The frame has no particles or sprites, so an indexed draw can only be the inset's
        // overlay.
        const bool overlay = std::count_if(calls.begin(), calls.end(), [](const std::string& line) {
                                 return line.rfind("DrawIndexedPrimitive", 0) == 0;
                             }) == 1;
        EXPECT_EQ(overlay, c.overlay);
    }
    // Neither switch: the inset is not drawn at all.
    gd_SetRearViewMirror(0);
    gd_SetOverheadView(0);
    frame.setups = 0;
    Draw();
    EXPECT_EQ(frame.setups, 1u);
    // No current camera: nothing changes.
    frame.current = 0;
    // With handle 0 the inset returns 0 before it touches the viewport, so there is nothing to put
    // back.
    frame.viewportsSet.clear();
    ASSERT_EQ(gd_BeginDraw(), 1);
    EXPECT_EQ(gd_DrawInsetView(), 0);
    ASSERT_EQ(gd_EndDraw(), 1);
    EXPECT_TRUE(frame.viewportsSet.empty());
}

TEST_F(Draw3DTest, InsetCameras)
{
    // Looking straight down: the overhead camera has no heading to follow.
    const float down[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 5, 10, 5};
    std::copy(std::begin(down), std::end(down), frame.matrix);
    gd_SetOverheadView(1);
    Draw();
    // The heading is the forward axis laid flat. For a camera looking straight down it has no
    // length, so the right and up rows come out as zeros instead of a division by zero.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame.insetMatrix[i], 0.0f) << i;
    EXPECT_EQ(frame.insetMatrix[7], -1.0f);
    // The height is the camera's 10 plus 50 above it, and the 2.5 step ahead follows the forward
    // axis, here (0, -1, 0), so it lowers the result to 57.5.
    EXPECT_EQ(frame.insetMatrix[10], 10.0f + 50.0f - 2.5f);
    // Heading along +z: the overhead camera looks down with +z up the picture,
    // 2.5 ahead of the camera; the mirror looks back along -z.
    const float ahead[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 2, 30};
    std::copy(std::begin(ahead), std::end(ahead), frame.matrix);
    Draw();
    // Right is +x, up is +z and forward is -y. The position is (10, 2 + 50, 30 + 2.5).
    const float overhead[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 10, 52, 32.5f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(frame.insetMatrix[i], overhead[i], 1e-6f) << i;
    gd_SetOverheadView(0);
    gd_SetRearViewMirror(1);
    Draw();
    EXPECT_NEAR(frame.insetMatrix[0], -1.0f, 1e-6f);
    EXPECT_NEAR(frame.insetMatrix[8], -std::cos(3.1415927f / 20), 1e-6f) << "looking back, tilted down 9 degrees";
    // The mirror camera sits 2 behind the main one, at z = 28, and 0.2 above it, at y = 2.2.
    EXPECT_NEAR(frame.insetMatrix[11], 30.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(frame.insetMatrix[10], 2.2f, 1e-6f);
}

// The outline overlay reads the main frame's lists: it goes out before the
// inset's own frame set-up refills them.
TEST_F(Draw3DTest, OutlinesAreDrawnBeforeTheInsetRefillsTheLists)
{
    frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = frame.Chain(3);
    GD_SCENE_HOOKS h = gd_GetSceneHooks();
    h.frameSetup = [] {
        // The second set-up is the inset's. Had the outlines been drawn after it, the lists would
        // be empty and no strip would be recorded.
        if (++g_fake->setups == 2)
            g_fake->lists.clear(); // the inset camera sees nothing
        return 1u;
    };
    gd_SetSceneHooks(h);
    ASSERT_EQ(gd_SetWireframeMode(1), 1);
    gd_SetRearViewMirror(1);
    const std::vector<std::string> calls = Draw();
    EXPECT_EQ(frame.setups, 2u);
    EXPECT_EQ(Counts(calls, VIDEO_PT_LINESTRIP), (std::vector<uint32_t>{4, 4, 4}));
}

// A sample effect picture as a 32-bit texture the pass can bind.
VideoTexture* samplePicture(const std::string& name)
{
    // Returns null when the picture is missing from the sample members or cannot be decoded.
    // Otherwise the caller owns one reference to the texture and must release it.
    std::vector<PackageMember> members;
    EXPECT_TRUE(fx_AddSampleMembers(members));
    const PackageMember* member = nullptr;
    for (const PackageMember& m : members)
        if (m.path == "data\\fx\\" + name + ".tga")
            member = &m;
    if (!member)
        return nullptr;
    Image* image = tga_Decode(nullptr, member->data.data(), member->data.size());
    if (!image)
        return nullptr;
    VideoDisplay* display = nullptr;
    EXPECT_EQ(drender_GetDirectDraw(&display), 1);
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    d.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_SYSTEMMEMORY;
    d.width = image->width;
    d.height = image->height;
    d.format = video_FormatARGB8888();
    VideoSurface* surface = nullptr;
    VideoTexture* texture = nullptr;
    EXPECT_EQ(display->CreateSurface(d, &surface), VIDEO_OK);
    VideoSurfaceDesc locked;
    EXPECT_EQ(surface->Lock(&locked, VIDEO_LOCK_WAIT), VIDEO_OK);
    const uint32_t bytes = image_BytesPerPixel(image->format);
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x) {
            ImagePixel p{};
            // Source rows are stepped by the image's pitch and target rows by the locked
            // surface's, as either may be wider than its pixels. The palette is passed along for
            // formats that need one.
            image_ReadPixel(image->pixels + size_t(y) * image->pitch + x * bytes, image->palette, image->format, p);
            // Packed as alpha, red, green, blue from the top byte down, to match the ARGB format
            // asked for above.
            const uint32_t word = uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
            std::memcpy(static_cast<uint8_t*>(locked.pixels) + size_t(y) * size_t(locked.pitch) + x * 4, &word, 4);
        }
    surface->Unlock();
    EXPECT_EQ(surface->GetTexture(&texture), VIDEO_OK);
    // The texture must keep the texels alive by itself from here on, since the surface's own
    // reference is given up.
    surface->Release();
    image_Free(image);
    return texture;
}

// The car lights are sprites added onto the scene, which never reads their
// alpha: the sample brake light brightens the frame at its middle and leaves
// it as it was at its edges, where a picture tinted to its border would put
// a hard red square.
TEST_F(Draw3DTest, TheSampleBrakeLightIsAGlowWithoutAnEdge)
{
    // The display is started again in mode 0x1A, where BackBufferPixels gives eight bits a
    // channel, fine enough for the small steps measured below.
    drender_Exit();
    Start(640, 480, 0x1A);
    VideoTexture* brake = samplePicture("LensFlare_Brake");
    ASSERT_NE(brake, nullptr);
    // The quad points at the texture directly; the entry in the table is there so that TearDown
    // releases it.
    frame.textures.push_back(brake);
    GD_PRIMQUAD quad{};
    quad.texture = brake;
    // A square of 64 pixels from 100 to 164 with its middle at 132. In the vertices below, u is 1
    // at corners 1 and 2 and v is 1 at corners 2 and 3, so the whole picture is spread over it
    // once.
    const float corners[4][2] = {{100, 100}, {164, 100}, {164, 164}, {100, 164}};
    for (int i = 0; i < 4; ++i)
        quad.vertices[i] = VideoTLVertex{corners[i][0], corners[i][1], 0.5f,        1.0f,
                                         0xFFFFFFFFu,   0xFF000000u,   float(i == 1 || i == 2), float(i >= 2)};
    frame.sprites.push_back(quad);
    EXPECT_EQ(gd_BeginDraw(), 1);
    gd_ClearBack(0x30, 0x30, 0x30, 1);
    EXPECT_EQ(gd_Draw3D(), 1);
    EXPECT_EQ(gd_EndDraw(), 1);
    const std::vector<uint32_t> pixels = BackBufferPixels();
    const uint32_t middle = pixels[132 * 640 + 132];
    EXPECT_GT(middle >> 16 & 0xFF, 0xC0u) << std::hex << middle;
    // No step where the quad's border crosses the frame: just inside it the
    // glow has all but faded, and its corners are the background.
    auto step = [&](uint32_t inside, uint32_t outside) {
        // The largest difference in any of the three channels, so a step in red alone is not
        // averaged away.
        uint32_t most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, uint32_t(std::abs(int(pixels[inside] >> shift & 0xFF) -
                                                    int(pixels[outside] >> shift & 0xFF))));
        return most;
    };
    // Along each side, a pixel just inside the square is compared with one two or three pixels
    // further out, and may differ by at most 16 levels of 255.
    for (uint32_t i = 100; i < 164; ++i) {
        EXPECT_LE(step(100 * 640 + i, 98 * 640 + i), 16u) << "top " << i;
        EXPECT_LE(step(163 * 640 + i, 166 * 640 + i), 16u) << "bottom " << i;
        EXPECT_LE(step(i * 640 + 100, i * 640 + 98), 16u) << "left " << i;
        EXPECT_LE(step(i * 640 + 163, i * 640 + 166), 16u) << "right " << i;
    }
    EXPECT_EQ(pixels[104 * 640 + 104], 0x303030u);
    EXPECT_EQ(pixels[159 * 640 + 159], 0x303030u);
    // Its light gathers in the middle, a lamp's size: half way to the edge
    // the background is all but untouched. A sprite reaching 0.9 m each way
    // from a lamp that lit its whole width glowed wider than the car.
    for (const uint32_t halfWay : {132u * 640 + 148, 148u * 640 + 132, 132u * 640 + 116})
        EXPECT_LE(pixels[halfWay] >> 16 & 0xFF, 0x30u + 12) << std::hex << pixels[halfWay];
}

// With nothing in the inset's lists, the overhead inset only lightens its
// rectangle of a 32-bit frame by 0x15 a channel, up to 255.
TEST_F(Draw3DTest, AnEmptyOverheadInsetLightensItsRectangle)
{
    drender_Exit();
    Start(640, 480, 0x1A);
    GD_SCENE_HOOKS h = gd_GetSceneHooks();
    h.frameSetup = [] {
        ++g_fake->setups;
        return 1u;
    };
    gd_SetSceneHooks(h);
    auto draw = [](uint32_t overhead) {
        gd_SetOverheadView(overhead);
        EXPECT_EQ(gd_BeginDraw(), 1);
        // The three channels test different cases of adding 0x15: 0xF0 would pass 255 and stops at
        // 0xFF, 0x80 becomes 0x95 and 0x00 becomes 0x15. That gives the 0xFF9515 expected below.
        gd_ClearBack(0xF0, 0x80, 0x00, 1);
        EXPECT_EQ(gd_Draw3D(), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        return BackBufferPixels();
    };
    const std::vector<uint32_t> plain = draw(0), inset = draw(1);
    ASSERT_EQ(plain.size(), 640u * 480u);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t main = plain[y * 640 + x];
            uint32_t want = main;
            // The rectangle is 65 wide from x = 575 and so ends at the right edge, 640, which is
            // why x needs no upper bound.
            if (x >= 575 && y >= 298 && y < 298 + 72) {
                want = 0;
                for (int shift : {0, 8, 16})
                    want |= std::min(((main >> shift) & 0xFFu) + 0x15u, 0xFFu) << shift;
            }
            // Mismatches are counted and checked once, so a failure gives one message and not up
            // to 307200.
            wrong += inset[y * 640 + x] != want;
        }
    EXPECT_EQ(plain[0], 0xF08000u);
    EXPECT_EQ(inset[300 * 640 + 600], 0xFF9515u);
    EXPECT_EQ(wrong, 0u);
}

// Every car's ground polygon with points goes to the engine's clipper before
// the lists are drawn, in both scene passes; without the hooks nothing does.
TEST_F(Draw3DTest, GroundPolygonsWithPointsAreClippedIntoTheFrame)
{
    // Static, because the hook lambdas capture nothing and can reach only such variables. Cleared
    // at the start since it outlives one run of the test.
    static std::vector<std::pair<const float*, int32_t>> clipped;
    static const float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    clipped.clear();
    GD_SCENE_HOOKS h = gd_GetSceneHooks();
    // Of the cars asked about, 3 has three points, 5 has a negative count, 7 reports failure and
    // the others have none. Just car 3 may reach the clipper.
    h.groundPolygon = [](uint32_t car, const float** p, int32_t* count) {
        *p = &points[0][0];
        *count = car == 3 ? 3 : car == 5 ? -1 : 0;
        return car == 7 ? 0u : 1u;
    };
    h.polygonViewClip = [](const float* p, int32_t count) { clipped.push_back({p, count}); };
    gd_SetSceneHooks(h);
    Draw();
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].first, &points[0][0]);
    EXPECT_EQ(clipped[0].second, 3);
    gd_SetDrawHidden(1);
    Draw();
    EXPECT_EQ(clipped.size(), 2u) << "the hidden-line pass too";
    gd_SetDrawHidden(0);
    // Taking away one of the two hooks is enough: polygonViewClip is still installed, yet the
    // count stays at 2.
    h.groundPolygon = nullptr;
    gd_SetSceneHooks(h);
    Draw();
    EXPECT_EQ(clipped.size(), 2u);
}

// --- The menus' 3D pass.

class Draw3DPictureTest : public Draw3DTest {
protected:
    // Same bracket and recording as Draw, with the menus' pass in place of gd_Draw3D.
    std::vector<std::string> DrawPicture() { return Draw(gd_Draw3DPicture); }
};

TEST_F(Draw3DPictureTest, AfterAMenuSceneTheTranslucentListsGoOutSolidGrey)
{
    frame.lists[GD_SLOT_TRANSLUCENT] = frame.Chain(2);
    frame.lists[GD_SLOT_IN_TRANSLUCENT] = frame.Chain(1);
    EXPECT_TRUE(Counts(DrawPicture(), VIDEO_PT_TRIANGLELIST).empty()) << "no menu scene yet";
    gd_SetMenuSceneFlag();
    const std::vector<std::string> calls = DrawPicture();
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST), (std::vector<uint32_t>{6, 3}));
    for (long draw : Draws(calls, "DrawPrimitive"))
        EXPECT_EQ(LastBefore(calls, draw, VIDEO_RS_ALPHABLENDENABLE), rsLine(VIDEO_RS_ALPHABLENDENABLE, 0));
    // The chain's vertices are 0xFF808080, so this grey was put in by the pass. The last batch
    // drawn held one triangle, whose three corners are checked.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(gd_state.batch[c].diffuse, 0xFF202020u);
    // Two triangles from the first list and one from the second: 6 + 3 vertices, counted as
    // overlay.
    EXPECT_EQ(gd_GetFrameStats().vertices[GD_STAT_OVERLAY], 9u);
    // The flag stays set for later frames.
    EXPECT_EQ(Counts(DrawPicture(), VIDEO_PT_TRIANGLELIST).size(), 2u);
}

TEST_F(Draw3DPictureTest, ParticlesFollowTheAdditiveListsBiasAndTheirKinds)
{
    frame.lists[GD_SLOT_ADDITIVE] = frame.Chain(1, AddTexture());
    AddParticles({5u, 99u, 1u});
    const std::vector<std::string> calls = DrawPicture();
    const std::vector<long> draws = Draws(calls, "DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(LastBefore(calls, draws[0], VIDEO_RS_ZBIAS), rsLine(VIDEO_RS_ZBIAS, 8)) << "the additive lists' bias";
    EXPECT_EQ(LastBefore(calls, draws[0], VIDEO_RS_DESTBLEND), rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE));
    EXPECT_EQ(LastBefore(calls, draws[1], VIDEO_RS_ALPHABLENDENABLE), rsLine(VIDEO_RS_ALPHABLENDENABLE, 0));
    EXPECT_EQ(LastBefore(calls, draws[1], VIDEO_RS_ALPHATESTENABLE), rsLine(VIDEO_RS_ALPHATESTENABLE, 1));
    // Unlike the main pass, this one keeps the alpha test on for kind 1, with a reference of 30,
    // while it blends.
    EXPECT_EQ(LastBefore(calls, draws[2], VIDEO_RS_ALPHATESTENABLE), rsLine(VIDEO_RS_ALPHATESTENABLE, 1));
    EXPECT_EQ(LastBefore(calls, draws[2], VIDEO_RS_ALPHAREF), rsLine(VIDEO_RS_ALPHAREF, 30));
    EXPECT_EQ(LastBefore(calls, draws[2], VIDEO_RS_DESTBLEND), rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA));
    // The cut-out keeps the glow's stage operations: none are sent between
    // the two quads.
    long glow = -1, cutOut = -1;
    // The first indexed draw found sets glow and the second sets cutOut, which ends the loop. It
    // searches the recorder's full list, which Draw left in place.
    for (long i = 0; i < long(recorder.calls.size()) && cutOut < 0; ++i)
        if (recorder.calls[size_t(i)].rfind("DrawIndexedPrimitive", 0) == 0)
            (glow < 0 ? glow : cutOut) = i;
    ASSERT_GT(cutOut, glow);
    for (long i = glow; i < cutOut; ++i)
        EXPECT_EQ(recorder.calls[size_t(i)].rfind("SetTextureStageState 0 ", 0), std::string::npos)
            << recorder.calls[size_t(i)];
}

TEST_F(Draw3DPictureTest, NoSceneStillReturnsOne)
{
    // Draw itself checks that the pass returns 1, so a missing scene must count as success here
    // too. The list is kept, and the second frame draws it once the scene is present.
    frame.present = false;
    frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = frame.Chain(1);
    EXPECT_TRUE(Counts(DrawPicture(), VIDEO_PT_TRIANGLELIST).empty());
    frame.present = true;
    const std::vector<std::string> calls = DrawPicture();
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST), std::vector<uint32_t>{3});
    EXPECT_EQ(gd_GetFrameStats().triangles[GD_STAT_UNTEXTURED], 1u);
}

// --- The hidden-line pass.

class DrawHiddenTest : public Draw3DTest {
protected:
    // With the switch on, gd_Draw3D runs the hidden-line pass, so the inherited Draw serves these
    // tests unchanged.
    void SetUp() override
    {
        Draw3DTest::SetUp();
        gd_SetDrawHidden(1);
    }

    // One opaque triangle with corners at these x, as the last outline sent.
    std::vector<uint32_t> OutlineColours(float x0, float x1, float x2)
    {
        // Clearing leaves the old entry in lists dangling. It is replaced below before the next
        // frame reads it, and that order must be kept.
        frame.polygons.clear();
        const GE_POLYGON* t = frame.Chain(1);
        GE_POLYGON& p = frame.polygons.back();
        p.v[0].x = x0;
        p.v[1].x = x1;
        p.v[2].x = x2;
        frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = t;
        const std::vector<std::string> calls = Draw();
        EXPECT_EQ(Counts(calls, VIDEO_PT_LINESTRIP), std::vector<uint32_t>{4});
        std::vector<uint32_t> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(gd_state.staging[i].diffuse);
        return out;
    }
};

TEST_F(DrawHiddenTest, OutlinesFadeInAcrossTheScreenInTwoAlternatingColours)
{
    // Alpha is 255 times the square of x / 640, rounded down: 320 gives 0.25 x 255 = 63, or 0x3F,
    // and 640 gives 0xFF. The fourth value repeats the first corner.
    EXPECT_EQ(OutlineColours(0, 320, 640), (std::vector<uint32_t>{0x00B0B0FF, 0x3FB0B0FF, 0xFFB0B0FF, 0x00B0B0FF}));
    // x = 700 lies beyond the screen and is held at 0xFF, 1 rounds down to 0, and 160 gives 255 /
    // 16 = 15, or 0x0F.
    EXPECT_EQ(OutlineColours(700, 1, 160), (std::vector<uint32_t>{0xFFC0C0FF, 0x00C0C0FF, 0x0FC0C0FF, 0xFFC0C0FF}))
        << "the second frame; a = 255 x (x / width) squared";
    EXPECT_EQ(OutlineColours(0, 0, 0)[0], 0x00B0B0FFu) << "and back";
}

TEST_F(DrawHiddenTest, TheSceneGoesOutInBatchesThenTheFadeThenDepthTestedOutlines)
{
    const uint32_t texture = AddTexture();
    frame.groups[GD_SLOT_OPAQUE_A] = {nullptr, frame.Chain(250, texture)};
    const std::vector<std::string> calls = Draw();
    EXPECT_EQ(Counts(calls, VIDEO_PT_TRIANGLELIST), (std::vector<uint32_t>{300, 300, 150}));
    EXPECT_EQ(Counts(calls, VIDEO_PT_LINESTRIP).size(), 250u);
    const GD_FRAME_STATS& stats = gd_GetFrameStats();
    EXPECT_EQ(stats.vertices[GD_STAT_OPAQUE], 750u);
    EXPECT_EQ(stats.triangles[GD_STAT_OPAQUE], 250u);
    // The fade quad comes after the scene and before the first outline, whose
    // depth test keeps lines behind nearer surfaces hidden.
    long fade = -1, firstLine = -1;
    // The loop ends at the first outline, so fade is the last indexed draw before it; an indexed
    // draw after the outlines would not be noticed here.
    for (long i = 0; i < long(calls.size()); ++i) {
        if (calls[size_t(i)].rfind("DrawIndexedPrimitive", 0) == 0)
            fade = i;
        if (calls[size_t(i)].rfind("DrawPrimitive " + std::to_string(VIDEO_PT_LINESTRIP), 0) == 0) {
            firstLine = i;
            break;
        }
    }
    ASSERT_GT(fade, 0);
    ASSERT_GT(firstLine, fade);
    EXPECT_EQ(Index(calls, rsLine(VIDEO_RS_ZBIAS, 16), fade) < firstLine, true);
    EXPECT_EQ(Index(calls, rsLine(VIDEO_RS_ZENABLE, 1), fade) < firstLine, true);
}

TEST_F(DrawHiddenTest, TheFadeLeavesTheLeftEdgeAndCoversTheRightInDarkBlue)
{
    drender_Exit();
    Start(640, 480, 0x1A);
    ASSERT_EQ(gd_BeginDraw(), 1);
    // No lists are filled, so the fade quad alone changes this white background.
    gd_ClearBack(0xFF, 0xFF, 0xFF, 1);
    EXPECT_EQ(gd_Draw3D(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    const std::vector<uint32_t> pixels = BackBufferPixels();
    EXPECT_EQ(pixels[240 * 640], 0xFFFFFFu);
    const uint32_t right = pixels[240 * 640 + 639];
    EXPECT_NEAR(int(right >> 16), 0x20, 2);
    EXPECT_NEAR(int((right >> 8) & 0xFF), 0x20, 2);
    EXPECT_NEAR(int(right & 0xFF), 0x47, 2);
}

// The point-filtered translucent groups mip-map only in the filter modes
// that mip-map.
TEST_F(DrawHiddenTest, PointFilteredTranslucentGroupsMipMapByTheFilterMode)
{
    const uint32_t texture = AddTexture();
    frame.groups[GD_SLOT_TRANSLUCENT_A] = {frame.Chain(1, texture)};
    struct Case {
        uint32_t mode, mip;
    };
    // Modes 3 and 0 must send no mip filter and modes 5 and 1 a point one. The order alternates,
    // so a setting left from the frame before would show.
    for (const Case& c :
         {Case{3, VIDEO_TFP_NONE}, Case{5, VIDEO_TFP_POINT}, Case{0, VIDEO_TFP_NONE}, Case{1, VIDEO_TFP_POINT}}) {
        gd_SetTextureFilter(c.mode);
        Draw();
        std::string mip;
        // Keeps the last mip filter sent before the first draw, the one in force for it. If none
        // was sent, the string stays empty and the comparison fails.
        for (const std::string& call : recorder.calls) {
            if (call.rfind("SetTextureStageState 0 " + std::to_string(VIDEO_TSS_MIPFILTER) + " ", 0) == 0)
                mip = call;
            if (call.rfind("DrawPrimitive", 0) == 0)
                break; // the group's triangle is the frame's first draw
        }
        EXPECT_EQ(mip, tssLine(0, VIDEO_TSS_MIPFILTER, c.mip)) << c.mode;
    }
}

// Three ways to draw nothing: outside the bracket gd_DrawHidden returns 0 and logs, with the
// switch off it returns 1 silently, and without a scene the pass succeeds with no state or draw
// calls.
TEST_F(DrawHiddenTest, GuardsAndTheSwitch)
{
    frame.lists[GD_SLOT_OPAQUE_UNTEXTURED] = frame.Chain(1);
    EXPECT_EQ(gd_DrawHidden(), 0);
    EXPECT_TRUE(log.contains("gd_DrawHidden: gd_BeginDraw hasn't been called"));
    gd_SetDrawHidden(0);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    EXPECT_EQ(gd_DrawHidden(), 1);
    EXPECT_TRUE(recorder.calls.empty()) << "switch off: nothing sent";
    ASSERT_EQ(gd_EndDraw(), 1);
    frame.present = false;
    gd_SetDrawHidden(1);
    EXPECT_TRUE(Draw().empty()) << "no scene";
}

} // namespace
