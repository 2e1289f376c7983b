/*
 * Lays a rectangular frame out as small placed rectangles, a label box in one corner and lines
 * along chosen sides, and paints them. GetPieces works the layout out afresh from the size, line
 * mask and label position, and Draw paints what it returns. Lines take their look from m_bar, the
 * label from the visual's own graphical. Save and Load add the mask, position and m_bar's effects
 * to the base record, and the edit menu changes the same members.
 */
#include "frontend/bar_vrax.h"

#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/record_io.h"

#include <utility>

ME_DEFINE_CLASS(MeBarVrax)

namespace {
const float kBarVraxWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kLabelWidth = 70.0f;
constexpr float kBarVraxLabelHeight = 12.0f;
constexpr float kLine = 2.0f;
} // namespace

MeBarVrax::MeBarVrax(MeSystem* system) : MeBarVrax(system, 8.0f, 8.0f) {}

// A rectangle rather than a bare graphical: the bare one paints nothing of
// its own, and the lines must show whatever the chain does to them.
MeBarVrax::MeBarVrax(MeSystem* system, float width, float height)
    : MeVisual(system, width, height, GrObjectRef()), m_labelWidth(kLabelWidth), m_bar(new GrRectangle(system))
{
}

// A label takes a strip 12 high off the frame, and the lines go round the rest. In a bar 50 high
// at y 0, an upper label gives top 12 and span 38; a lower one gives top 0 and span 38, with the
// label starting at 38.
std::vector<BarVraxPiece> MeBarVrax::GetPieces(float x, float y)
{
    std::vector<BarVraxPiece> pieces;
    const float width = GetWidth(), height = GetHeight();
    // A bar lower than its label would give negative sizes: those pieces
    // are left out rather than drawn inside out.
    auto piece = [&](bool label, float left, float top, float w, float h) {
        if (w >= 0.0f && h >= 0.0f)
            pieces.push_back(BarVraxPiece{label, left, top, w, h});
    };
    // Load stores the position unchecked, so a value beyond 4 is taken as no label here.
    const uint32_t position4 = m_position <= BARVRAX_LOWER_RIGHT ? m_position : BARVRAX_NONE;
    const bool upper = position4 == BARVRAX_UPPER_LEFT || position4 == BARVRAX_UPPER_RIGHT;
    const bool lower = position4 == BARVRAX_LOWER_LEFT || position4 == BARVRAX_LOWER_RIGHT;
    const float top = upper ? y + kBarVraxLabelHeight : y;
    const float span = position4 == BARVRAX_NONE ? height : height - kBarVraxLabelHeight;
    if (position4 != BARVRAX_NONE) {
        const bool left = position4 == BARVRAX_UPPER_LEFT || position4 == BARVRAX_LOWER_LEFT;
        const float labelX = left ? x : x + width - m_labelWidth;
        const float labelY = upper ? y : y + span;
        if (*GetGraphicalRef())
            piece(true, labelX, labelY, m_labelWidth, kBarVraxLabelHeight);
        // The label's own short line where the frame has none on its side.
        if (upper && !(m_lines & BARVRAX_LINE_TOP))
            piece(false, labelX, top, m_labelWidth, kLine);
        // Lies directly above the lower label: from 36 to 38 in a bar 50 high.
        if (lower && !(m_lines & BARVRAX_LINE_BOTTOM))
            piece(false, labelX, top + span - kLine, m_labelWidth, kLine);
    }
    if (m_lines & BARVRAX_LINE_TOP)
        piece(false, x, top, width, kLine);
    // Leaves both corners to the top and bottom lines: with top 12 and span 38 it runs from 14 to
    // 48.
    if (m_lines & BARVRAX_LINE_LEFT)
        piece(false, x, top + kLine, kLine, span - 2.0f * kLine);
    if (m_lines & BARVRAX_LINE_RIGHT)
        piece(false, x + width - kLine, top, kLine, span - kLine);
    if (m_lines & BARVRAX_LINE_BOTTOM)
        piece(false, x, top + span - kLine, width, kLine);
    return pieces;
}

// Repeats the corner arithmetic of GetPieces, so the two must change together. On false, box is
// left untouched.
bool MeBarVrax::GetLabelBox(float x, float y, BarVraxPiece* box)
{
    if (m_position == BARVRAX_NONE || m_position > BARVRAX_LOWER_RIGHT || !box)
        return false;
    const bool left = m_position == BARVRAX_UPPER_LEFT || m_position == BARVRAX_LOWER_LEFT;
    const bool upper = m_position == BARVRAX_UPPER_LEFT || m_position == BARVRAX_UPPER_RIGHT;
    *box = BarVraxPiece{true, left ? x : x + GetWidth() - m_labelWidth,
                        upper ? y : y + GetHeight() - kBarVraxLabelHeight, m_labelWidth, kBarVraxLabelHeight};
    return true;
}

void MeBarVrax::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    for (const BarVraxPiece& p : GetPieces(position.x, position.y))
        DrawGraphical(p.label ? *GetGraphicalRef() : m_bar, MeClipRect{p.left, p.top, p.width, p.height}, kBarVraxWhite,
                      clip, painter);
}

void MeBarVrax::ReleaseReferences()
{
    MeVisual::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_bar);
}

bool MeBarVrax::Save(OutStream* stream)
{
    // The order must match Load. An empty m_bar fails the save only after the mask and position
    // have been written.
    return MeVisual::Save(stream) && me_PutByte(stream, m_lines) && me_WriteU32(stream, m_position) && m_bar &&
           SaveEffects(stream, m_bar->GetEffectRef());
}

bool MeBarVrax::Load(InStream* stream)
{
    // Reads straight into the members, so a record that breaks off can leave some of them already
    // replaced.
    return MeVisual::Load(stream) && me_GetByte(stream, &m_lines) && me_ReadU32(stream, &m_position) && m_bar &&
           LoadEffects(stream, m_bar->GetEffectRef());
}

void MeBarVrax::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    MeVisual::BuildEditMenu(entry, menu, editable);
    if (!menu)
        return;
    const ObjectRef self(this);
    const struct {
        const char* text;
        uint8_t bit;
    } lines[] = {{"Left", BARVRAX_LINE_LEFT},
                 {"Right", BARVRAX_LINE_RIGHT},
                 {"Top", BARVRAX_LINE_TOP},
                 {"Bottom", BARVRAX_LINE_BOTTOM}};
    // Each command flips one bit: with top and left set (5), "Left" leaves 1. The bit is captured
    // by value because the table is gone when the command runs.
    for (const auto& line : lines)
        menu->AddItem("Line", me_MenuCommand(line.text, self, [this, bit = line.bit] { m_lines ^= bit; }));
    // Indexed by the position value, so the order must follow the BARVRAX_ enum.
    const char* positions[] = {"None", "UpperLeft", "UpperRight", "LowerLeft", "LowerRight"};
    for (uint32_t p = BARVRAX_NONE; p <= BARVRAX_LOWER_RIGHT; ++p)
        menu->AddItem("GraphicalPos", me_MenuCommand(positions[p], self, [this, p] { m_position = p; }));
    if (m_bar)
        menu->AddItem(nullptr, FxObject::BuildEffectMenu(m_system, m_bar->GetEffectRef(), "Bar effect"));
}
