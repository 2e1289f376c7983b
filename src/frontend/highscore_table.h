// The best-time table of the current track in a menu: MeHighscore draws five
// entries from a scroll position that every highscore control shares, and
// DaHighscoreScroll is that position as a variable, for a menu's slider or
// buttons.
#pragma once
#include "widgets/control.h"
#include "widgets/data_object.h"
#include "widgets/graphical.h"

#include <cstdint>

// The index of the first entry shown, shared by every control and variable.
extern uint32_t fe_HighscoreScroll;

enum : uint32_t {
    HIGHSCORE_ROWS = 5,       // entries in view
    HIGHSCORE_LINE = 20,      // units per line; an entry takes two
    HIGHSCORE_NAME_X = 20,    // rank (right-aligned) and name, from the left edge
    HIGHSCORE_TIME_X = 250,   // time and difference
};

class MeHighscore : public LoControl {
public:
    explicit MeHighscore(MeSystem* system);

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;

private:
    void drawAt(GrObjectRef graphical, float x, float y, const MeClipRect& clip, FxPainter* painter);

    char m_text[64] = {};
    GrObjectRef m_textGraphical; // over m_text: rank, name, car
    GrObjectRef m_timeGraphical; // over the shared time value
};

class DaHighscoreScroll : public DaObject {
public:
    explicit DaHighscoreScroll(MeSystem* owner);

    ME_DECLARE_CLASS();

    // Whole entries; below 0 or not a number is 0.
    void SetFloat(float value) override;
    // A decimal integer by atoi's rules ("3.7" is 3).
    void SetFromText(const char* text) override;
    // The position has no text.
    const char* GetText() override;
    float GetFloat() override;
};

// Registers the one scroll variable of a screen as "HighscoreScroll".
void fe_AddHighscoreScroll(MeSystem* system);
