// Widgets for the screen tests: a recording control, an effect that records
// its hooks, a graphical that paints a rectangle, and an observer that
// writes what the screen delivers as lines of text.
#pragma once
#include "widgets/control.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include "test_screen.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// A test class's descriptor and the two operations, in the header.
#define PROBE_CLASS()                                                                                             \
    static inline MeClass* s_descriptor = nullptr;                                                                \
    uint32_t GetSize() const override { return sizeof(*this); }                                                   \
    MeClass* GetClass() const override { return s_descriptor; }

class Probe : public LoControl {
public:
    explicit Probe(MeSystem* system, float width = 30.0f, float height = 30.0f) : LoControl(system, width, height) {}
    PROBE_CLASS()
    bool CanFocus() override { return focusable; }
    bool Update(float, LoEntry*) override
    {
        ++updates;
        if (closeOnUpdate)
            Close();
        return true;
    }
    bool OnPressOther(uint16_t, LoEntry*, MePoint, uint32_t) override { return consumeKeys; }
    void Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter) override
    {
        ++draws;
        lastLevel = painter->GetState().level;
        lastFocusing = painter->GetState().focusing;
        if (graphical) {
            const float white[4] = {1, 1, 1, 1};
            DrawGraphical(graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, white, clip,
                          painter);
        }
    }

    bool focusable = true;
    bool consumeKeys = false;
    bool closeOnUpdate = false;
    int updates = 0;
    int draws = 0;
    float lastLevel = -1.0f;
    uint8_t lastFocusing = 9;
    GrObjectRef graphical;
};

// Records each hook as "name mode value".
class ProbeEffect : public FxObject {
public:
    explicit ProbeEffect(MeSystem* system = nullptr) : FxObject(system) {}
    PROBE_CLASS()
    bool OnRect(MeSystem*, GrPaintRecord* record, uint32_t mode, float value) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "%s %u %g", label.c_str(), mode, double(value));
        log().push_back(line);
        record->rect[0] += shift;
        return pass;
    }
    bool Step(uint32_t, float) override
    {
        log().push_back("step " + label);
        return true;
    }
    bool Save(OutStream* stream) override { return FxObject::Save(stream); }

    static std::vector<std::string>& log()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    std::string label = "fx";
    float shift = 0.0f;
    bool pass = true;
};

// Paints its rectangle.
class ProbeRect : public GrObject {
public:
    explicit ProbeRect(MeSystem* system = nullptr) : GrObject(system) {}
    PROBE_CLASS()
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override
    {
        GrObject::Paint(system, record, painter);
        return PaintRect(system, record, painter);
    }
};

// A full-screen frame with an empty group, the system's first control.
inline MeFrame* makeRootFrame(MeSystem* system)
{
    auto* root = new MeFrame(system, 640.0f, 480.0f, LoGroupRef(new LoGroup(system)));
    root->SetName(system, "root");
    system->SetFirstControl(root);
    return root;
}

// The widget-file fuzz target's input of these files (selector 0, the first
// file the root): per file a u8 name length, the name, a u16 size, the bytes.
inline std::vector<uint8_t>
widgetFilesArchive(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& files)
{
    std::vector<uint8_t> out{0};
    for (const auto& [name, bytes] : files) {
        out.push_back(uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(uint8_t(bytes.size()));
        out.push_back(uint8_t(bytes.size() >> 8));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

inline void registerProbes()
{
    me_RegisterClasses();
    me_RegisterClass<Probe>("Probe", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<ProbeEffect>("ProbeEffect", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<ProbeRect>("ProbeRect", "GrObject", ME_KIND_GRAPHICAL);
}

// "event NAME CATEGORY CODE X Y", "stack TEXT", "quit".
class Recorder : public MeObserver {
public:
    void OnEvent(LoControl* control, MeEvent event, MePoint point) override
    {
        char line[160];
        const char* name = control->GetNameText();
        std::snprintf(line, sizeof(line), "%s %u %u %g %g", name && *name ? name : "-", event.category, event.code,
                      double(point.x), double(point.y));
        lines.push_back(line);
    }
    void OnStackText(MeFrame*, const char* text) override { lines.push_back(std::string("stack ") + text); }
    void OnQuit() override { lines.push_back("quit"); }

    // The lines since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
};
