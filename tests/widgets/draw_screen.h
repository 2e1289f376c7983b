// A screen that keeps every rectangle, text and picture it is asked to draw,
// and a paint helper that draws a graphical as a control does: through a
// painter with a highlight state around the system's outermost one.
#pragma once
#include "widgets/effect.h"
#include "widgets/graphical.h"

#include "test_screen.h"

#include <string>
#include <vector>

struct Drawn {
    char kind = 0; // 'R' rectangle, 'T' text, 'P' picture
    std::string text; // the text, or the picture's name
    std::string font;
    float rect[4] = {0, 0, 0, 0};
    float colour[4] = {0, 0, 0, 0};
    uint32_t flags = 0; // scale in the low byte, align in the next
};

class DrawScreen : public TestScreen {
public:
    using TestScreen::TestScreen;

    bool DeviceDrawRect(const MeRectRecord* rect) override { return keep('R', "", "", rect); }
    bool DeviceDrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t) override
    {
        return keep('T', text, font, rect);
    }
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override
    {
        return keep('P', picture, "", rect);
    }

    // What was drawn since the last take.
    std::vector<Drawn> take()
    {
        std::vector<Drawn> out;
        out.swap(drawn);
        return out;
    }
    std::vector<Drawn> drawn;

private:
    bool keep(char kind, const char* text, const char* font, const MeRectRecord* rect)
    {
        Drawn d;
        d.kind = kind;
        d.text = text ? text : "";
        d.font = font ? font : "";
        for (int i = 0; i < 4; ++i)
            d.colour[i] = rect->colour[i];
        d.rect[0] = rect->left;
        d.rect[1] = rect->top;
        d.rect[2] = rect->width;
        d.rect[3] = rect->height;
        d.flags = rect->flags;
        drawn.push_back(d);
        return true;
    }
};

// Paints into the rectangle at (x, y) of that size in the colour, in the
// highlight state.
inline bool paintGraphical(MeSystem* system, GrObject* graphical, GrPaintState state = {},
                           const float rect[4] = nullptr, const float colour[4] = nullptr)
{
    FxPainter outer(FxObjectRef(system->GetPainter()), GrPaintState{}, nullptr);
    FxPainter painter(FxObjectRef(), state, &outer);
    GrPaintRecord record;
    const float box[4] = {10.0f, 20.0f, 100.0f, 40.0f};
    for (int i = 0; i < 4; ++i) {
        record.rect[i] = rect ? rect[i] : box[i];
        record.colour[i] = colour ? colour[i] : 1.0f;
    }
    return graphical->Paint(system, &record, &painter);
}
