// What travels down a draw: the paint record that graphicals and effects
// change on its way, the state a painter carries for the paint modes, and the
// painter interface that finally draws.
#pragma once
#include "widgets/object.h"

#include <cstdint>

class FxObject;
class MeSystem;

struct GrPaintRecord {
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x, y, width, height
    // A second rectangle the caller fills (the clip); passed on unchanged.
    float area[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t scale = 1;
    uint8_t align = 0; // 0 left, 1 centred, 2 right
};

// fade below 1 marks a show (showing 1) or hide transition; level is the
// drawing control's highlight value (1 plain, 2 hovered, 3 focused, between
// 1 and 2 while the highlight fades, focusing telling the direction).
struct GrPaintState {
    float fade = 1.0f;
    float level = 1.0f;
    uint8_t focusing = 1;
    uint8_t showing = 1;
};

// A painter runs the effect chain of the current draw; the graphical that
// draws sets the chain first. caller is the painter itself when a chain has
// run to its end and the draw goes on outward.
class GrPainter {
public:
    virtual ~GrPainter();
    virtual bool DrawRect(MeSystem* system, GrPaintRecord* record, GrPainter* caller) = 0;
    virtual bool DrawText(MeSystem* system, const char* text, const char* font, uint32_t length,
                          GrPaintRecord* record, GrPainter* caller) = 0;
    virtual bool DrawPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* caller) = 0;

    const GrPaintState& GetState() const { return m_state; }
    // The chain of the current draw (counted).
    MeTypedRef<FxObject> chain;

protected:
    GrPaintState m_state;
};
