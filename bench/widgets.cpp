// Update and Draw of a widget screen built in code: a root frame of 20
// frames of 10 controls each, every control painting a rectangle graphical
// through two effects into a system that counts the rectangles, with the
// pointer crossing the screen every frame. The median frame against a target
// of 1 ms on one core.
#include "widgets/frame.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTargetMs = 1.0;
constexpr int kFrames = 20, kControls = 10, kRounds = 2000;

class CountingScreen : public MeSystem {
public:
    CountingScreen() : MeSystem(640.0f, 480.0f) {}
    bool DrawRect(const MeRectRecord*) override
    {
        ++rects;
        return true;
    }
    long rects = 0;
};

class Tint : public FxObject {
public:
    explicit Tint(float scale) : m_scale(scale) { *GetPaintModeMask() = 0xFFu; }
    bool OnRect(MeSystem*, GrPaintRecord* record, uint32_t, float value) override
    {
        for (float& c : record->colour)
            c *= m_scale * value;
        return true;
    }

private:
    float m_scale;
};

class Rect : public GrObject {
public:
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override
    {
        GrObject::Paint(system, record, painter);
        return PaintRect(system, record, painter);
    }
};

class Box : public LoControl {
public:
    Box(MeSystem* system, GrObjectRef graphical) : LoControl(system, 24.0f, 16.0f), m_graphical(std::move(graphical))
    {
    }
    bool CanFocus() override { return true; }
    void Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter) override
    {
        const float white[4] = {1, 1, 1, 1};
        DrawGraphical(m_graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, white, clip,
                      painter);
    }

private:
    GrObjectRef m_graphical;
};

} // namespace

int main()
{
    me_RegisterClasses();
    auto* screen = new CountingScreen();
    LoGroupRef rootGroup(new LoGroup(screen, "root"));
    auto* root = new MeFrame(screen, 640, 480, rootGroup);
    for (int f = 0; f < kFrames; ++f) {
        LoGroupRef group(new LoGroup(screen));
        auto* frame = new MeFrame(screen, 150, 90, group);
        rootGroup->AppendControl(frame, float(10 + (f % 4) * 155), float(10 + (f / 4) * 94));
        for (int c = 0; c < kControls; ++c) {
            GrObjectRef rect(new Rect());
            FxObjectRef chain(new Tint(0.9f));
            *chain->GetNextRef() = FxObjectRef(new Tint(0.8f));
            *rect->GetEffectRef() = chain;
            group->AppendControl(new Box(screen, rect), float(4 + (c % 5) * 29), float(4 + (c / 5) * 40));
        }
    }
    screen->SetFirstControl(root);
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        const float t = float(i % 100) / 100.0f;
        const auto start = std::chrono::steady_clock::now();
        screen->MovePointer(640.0f * t, 480.0f * t);
        screen->Update(0.01f);
        screen->Draw();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const long perFrame = screen->rects / kRounds;
    std::printf("widgets: %ld rectangles a frame\n", perFrame);
    std::printf("widgets: update+paint of %d controls %.3f ms (target %g ms)\n", kFrames * kControls,
                ms[ms.size() / 2], kTargetMs);
    delete screen;
    return 0;
}
