// The front end's lined frame: thin lines on any of the four sides of a
// rectangle, with an optional 70 x 12 label box in one corner showing the
// control's graphical (usually a text). Menu panels use it, and every game
// dialog carries one as its title frame.
#pragma once
#include "widgets/button.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    BARVRAX_NONE = 0,
    BARVRAX_UPPER_LEFT = 1,
    BARVRAX_UPPER_RIGHT = 2,
    BARVRAX_LOWER_LEFT = 3,
    BARVRAX_LOWER_RIGHT = 4,
};

enum : uint8_t {
    BARVRAX_LINE_TOP = 1,
    BARVRAX_LINE_BOTTOM = 2,
    BARVRAX_LINE_LEFT = 4,
    BARVRAX_LINE_RIGHT = 8,
};

// One piece the bar draws: its label box or a line, placed.
struct BarVraxPiece {
    bool label;
    float left, top, width, height;
};

class MeBarVrax : public MeVisual {
public:
    // 8 x 8, as the registry makes it.
    explicit MeBarVrax(MeSystem* system);
    MeBarVrax(MeSystem* system, float width, float height);

    ME_DECLARE_CLASS();

    // The label in its corner box, then the lines, all in the bar
    // graphical's look. A position beyond LowerRight draws as None.
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    // What Draw paints with the bar at (x, y): the label box first, then
    // the lines (the screen check keeps texts and controls off them).
    std::vector<BarVraxPiece> GetPieces(float x, float y);
    void ReleaseReferences() override;
    // After the visual's record: the line mask (u8), the label position
    // (u32), the bar graphical's effect chain.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    // The visual's entries, then "Line", "GraphicalPos" and "Bar effect".
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    uint8_t GetLines() const { return m_lines; }
    void SetLines(uint8_t mask) { m_lines = mask; }
    uint32_t GetLabelPosition() const { return m_position; }
    void SetLabelPosition(uint32_t position) { m_position = position; }
    // The label box's width: 70 in every menu file (it is not saved); a
    // game dialog widens its title frame's to the title, so that the line
    // over the title spans it.
    float GetLabelWidth() const { return m_labelWidth; }
    void SetLabelWidth(float width) { m_labelWidth = width; }
    // Where the label box lies with the bar at (x, y), with or without a
    // graphical in it; false when the bar has no label position.
    bool GetLabelBox(float x, float y, BarVraxPiece* box);
    // The rectangle graphical the lines are painted with; only its effect
    // chain is kept in the record.
    GrObjectRef* GetBarRef() { return &m_bar; }

private:
    uint32_t m_position = BARVRAX_NONE;
    uint8_t m_lines = 0;
    float m_labelWidth;
    GrObjectRef m_bar;
};
