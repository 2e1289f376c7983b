/*
 * Edits a colour live: for as long as the dialog is open, the caller's colour slot points at the
 * dialog's own four floats, so whatever draws from the slot follows each change. Palette list,
 * sliders and preview all work on those same floats. Ok swaps in a lasting record and lets go of
 * the old one; any other way out puts the saved pointer back through restore(). The slot must
 * never keep pointing into the dialog once it is gone.
 */
#include "editor/colour_dialog.h"

#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <cstring>

namespace {

enum : uint32_t { MODES_EVERY = 0xffff };

// The preview's colour effect: it shows the dialog's working colour, which
// is no record of its own to free.
class EdWorkingColour : public FxColor {
public:
    EdWorkingColour(MeSystem* system, float* working) : FxColor(system) { m_colour = working; }
    // Runs before the base destructor, which therefore finds null and not a pointer into the
    // dialog.
    ~EdWorkingColour() override { m_colour = nullptr; }
    uint32_t GetSize() const override { return sizeof(*this); }
};

} // namespace

// ---------------------------------------------------------------- EdPaletteList

EdPaletteList::EdPaletteList(MeSystem* system, EdColorDialog* dialog)
    : LoListBox(system, 85.0f, 70.0f), m_count(int32_t(me_GetPaletteCount())), m_dialog(dialog)
{
}

void EdPaletteList::ReleaseReferences()
{
    LoListBox::ReleaseReferences();
    // The list is a control of the dialog it refers to, so this link back has to be dropped as
    // well.
    m_dialog.Clear();
}

bool EdPaletteList::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < m_count;
}

bool EdPaletteList::NextItem() { return SeekItem(m_iterator + 1); }

// Paints the row last set by SeekItem(), not one passed in. The frame fills the whole rectangle
// and the colour goes on top, 2 units in on each side: a 20 by 10 row shows 16 by 6 of colour.
void EdPaletteList::swatch(const MeClipRect& rect, const MeClipRect& clip, float frameGrey)
{
    // Cuts the rectangle to the clip by hand before drawing. A rectangle from x 10 to 30 under a
    // clip ending at 25 is drawn 15 wide; one wholly outside, or only touching the edge, is
    // skipped.
    auto fill = [this, &clip](const MeClipRect& r, const float* rgba) {
        const float left = std::fmax(r.x, clip.x), top = std::fmax(r.y, clip.y);
        const float right = std::fmin(r.x + r.width, clip.x + clip.width);
        const float bottom = std::fmin(r.y + r.height, clip.y + clip.height);
        if (!m_system || right <= left || bottom <= top)
            return;
        MeRectRecord record;
        record.left = left;
        record.top = top;
        record.width = right - left;
        record.height = bottom - top;
        std::memcpy(record.colour, rgba, sizeof(record.colour));
        record.flags = 1;
        m_system->Device().DeviceDrawRect(&record);
    };
    const float frame[4] = {frameGrey, frameGrey, frameGrey, 1.0f};
    fill(rect, frame);
    if (m_iterator >= 0 && m_iterator < m_count)
        fill(MeClipRect{rect.x + 2.0f, rect.y + 2.0f, rect.width - 4.0f, rect.height - 4.0f},
             me_GetPaletteColor(uint32_t(m_iterator)));
}

void EdPaletteList::DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char*, const char*, FxPainter*)
{
    // The frame alone tells the states apart: black for a plain row, white for the selected one,
    // mid grey under the pointer.
    swatch(rect, clip, 0.0f);
}

void EdPaletteList::DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char*, const char*,
                                     FxPainter*)
{
    swatch(rect, clip, 1.0f);
}

void EdPaletteList::DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char*, const char*, FxPainter*)
{
    swatch(rect, clip, 0.5f);
}

void EdPaletteList::OnSelectionChanged(int32_t)
{
    const int32_t row = GetSelection();
    auto* dialog = static_cast<EdColorDialog*>(m_dialog.Get());
    // Copies the values rather than the pointer, so the sliders can change them afterwards without
    // touching the palette entry.
    if (dialog && row >= 0 && row < m_count)
        std::memcpy(dialog->GetWorkingColor(), me_GetPaletteColor(uint32_t(row)), 4 * sizeof(float));
}

// ---------------------------------------------------------------- EdColorDialog

EdColorDialog::EdColorDialog(MeSystem* system, MeColor* colour, ObjectRef owner)
    // Wide enough for each component's value beside its slider.
    : EdDialog(system, 215.0f, 115.0f, "Color dialog"), m_slot(colour), m_saved(colour ? *colour : nullptr),
      m_owner(std::move(owner))
{
    if (m_saved)
        std::memcpy(m_working, m_saved, sizeof(m_working));
    // From here the slot shows the working colour, while m_saved keeps the pointer it held, ready
    // for restore() or for release on Ok.
    if (m_slot)
        *m_slot = m_working;

    const float w = GetClientWidth(), h = GetClientHeight();
    AddControl(LoControlRef(new EdPaletteList(system, this)), 5.0f, 5.0f);

    GrObjectRef preview(new GrRectangle(system));
    if (preview) {
        auto* effect = new EdWorkingColour(system, m_working);
        if (effect)
            *effect->GetPaintModeMask() = MODES_EVERY;
        FxObject::AppendToChain(system, preview->GetEffectRef(), effect);
    }
    AddControl(LoControlRef(new MeVisual(system, 100.0f, 10.0f, std::move(preview))), 95.0f, 5.0f);

    // As wide as the largest value, "255", and a unit either side; clear of
    // the dialog's edge, where the screen behind begins.
    constexpr float kValueRoom = 5.0f;
    const float valueWidth = std::fmax(30.0f, std::ceil(MeasureText("255")) + 2.0f);
    // One row per component, at y 20, 35, 50 and 65. Slider and number share one value object, so
    // the text follows the slider. A measured "255" of 31.2 units makes the text 34 wide; anything
    // up to 28 gives the minimum of 30.
    for (int component = 0; component < 4; ++component) {
        const float y = 20.0f + 15.0f * float(component);
        DaObjectRef value(new DaFloatInByte(system, &m_working[component]));
        AddControl(LoControlRef(new MeSlider(system, 70.0f, 10.0f, value, 0.0f, 255.0f, 10.0f, true)), 95.0f, y);
        GrObjectRef text = DarkText(value, 2);
        AddControl(LoControlRef(new MeVisual(system, valueWidth, ControlHeight(), std::move(text))), w - kValueRoom - valueWidth,
                   y);
    }
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdColorDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdColorDialog::CancelPressed, "Cancel");
}

EdColorDialog::~EdColorDialog() { restore(); }

void EdColorDialog::restore()
{
    // Puts the old pointer back only if the slot still holds the working colour, so a colour set
    // there by someone else meanwhile survives. Clearing m_slot makes later calls do nothing,
    // which lets both ReleaseReferences() and the destructor call this.
    if (m_slot && *m_slot == m_working)
        *m_slot = m_saved;
    m_slot = nullptr;
}

void EdColorDialog::ReleaseReferences()
{
    // Before the effect may go: it must not hold a pointer into the dialog.
    restore();
    EdDialog::ReleaseReferences();
    m_owner.Clear();
}

bool EdColorDialog::OkPressed(uint8_t)
{
    if (m_slot) {
        // The colour the effect held before is its own heap record (or a
        // palette entry, which release leaves alone): nothing else frees it.
        if (*m_slot == m_working)
            me_ColorRelease(&m_saved);
        else
            me_ColorRelease(m_slot);
        *m_slot = me_ColorAcquire(m_working);
        // The slot now has its own record, so the dialog lets go of it: a second Ok can't release
        // that record, and restore() finds nothing to undo.
        m_slot = nullptr;
    }
    Close();
    return true;
}

bool EdColorDialog::CancelPressed(uint8_t)
{
    // Nothing is undone here; the old colour returns when ReleaseReferences() or the destructor
    // calls restore(), and until then the slot still shows the working colour.
    Close();
    return true;
}
