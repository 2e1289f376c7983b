/*
 * Draws one graphical repeatedly by stepping the list variable behind it through its items, and
 * saves, loads and edits the settings for that. The graphical shows whatever item its variable has
 * current, so Draw selects an item before each copy and puts the earlier one back at the end.
 * Loading has to look at a class name before the variable's loader reads it, and a small stream
 * class hands those bytes out a second time. Save and Load must keep the same field order.
 */
#include "frontend/graphical_list.h"

#include "foundation/streams.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/editor_dialogs.h"
#include "widgets/popup_menu.h"
#include "widgets/record_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

ME_DEFINE_CLASS(MeGraphicalList)

namespace {
const float kGraphicalListWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kChosen[4] = {0.8f, 0.8f, 0.0f, 1.0f};

// The item a list variable has current, so that a draw can put it back;
// -1 for a variable without one.
int32_t currentItem(DaObject* variable)
{
    if (auto* strings = dynamic_cast<DaStringArray*>(variable))
        return strings->GetSelected();
    if (auto* numbers = dynamic_cast<DaULArray*>(variable))
        return numbers->GetSelected();
    return -1;
}

// A whole count from a variable's value: what is no finite number at least
// 0 counts as 0 (converting NaN would be undefined), and so does what no
// item count reaches.
int32_t visibleCount(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0;
    // infinity is caught by the second test.
    if (!(value >= 0.0f) || !std::isfinite(value))
        return 0;
    // As a float the limit is 2147483648, one more than INT32_MAX, so values from there on are
    // clamped before the cast could overflow. Fractions are dropped: 2.9 counts as 2.
    return value >= 2147483647.0f ? INT32_MAX : int32_t(value);
}

// Bytes already taken from a stream, handed out again before the rest of it.
class ReplayStream : public InStream {
public:
    // The other stream is borrowed and must outlive this object.
    ReplayStream(std::vector<uint8_t> first, InStream* rest) : m_first(std::move(first)), m_rest(rest) {}
    uint32_t Available() override { return uint32_t(m_first.size() - m_at) + m_rest->Available(); }
    uint32_t Skip(uint32_t count) override
    {
        // The null buffer makes takeOwn move past its bytes without copying them.
        const uint32_t own = takeOwn(nullptr, count);
        return own == count || m_rest->Skip(count - own) ? 1 : 0;
    }
    uint32_t GetByte(uint8_t* out) override { return takeOwn(out, 1) == 1 ? 1 : m_rest->GetByte(out); }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        auto* bytes = static_cast<uint8_t*>(buffer);
        // A read may span both sources: with 5 bytes left here and 8 asked for, 5 are copied and
        // the other 3 come from m_rest, placed right behind them. Once the own bytes are used up,
        // requests go straight to m_rest.
        const uint32_t own = takeOwn(bytes, count);
        return own == count || m_rest->Read(bytes + own, count - own) ? 1 : 0;
    }

private:
    // Hands out at most what is left of the stored bytes and returns how many that was; a short or
    // zero result tells the caller to turn to m_rest for the remainder.
    uint32_t takeOwn(uint8_t* out, uint32_t count)
    {
        const auto n = uint32_t(std::min<size_t>(count, m_first.size() - m_at));
        if (out && n)
            std::memcpy(out, m_first.data() + m_at, n);
        m_at += n;
        return n;
    }

    std::vector<uint8_t> m_first;
    size_t m_at = 0;
    InStream* m_rest;
};
} // namespace

MeGraphicalList::MeGraphicalList(MeSystem* system) : MeVisual(system, 30.0f, 30.0f, GrObjectRef()) {}

void MeGraphicalList::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const GrObjectRef graphical(*GetGraphicalRef());
    if (!graphical)
        return;
    const DaObjectRef list(*graphical->GetVariableRef());
    if (!list)
        return;
    int32_t count = list->GetItemCount();
    if (m_visible) {
        // The variable can only lower the count. A value of 0 draws nothing, and one above the
        // list's length leaves all items showing.
        const int32_t visible = visibleCount(m_visible->GetFloat());
        if (visible <= count)
            count = visible;
    }
    // Has to be read before the loop, whose SelectItem calls overwrite it.
    const int32_t current = currentItem(list.Get());
    float x = position.x, y = position.y;
    const float width = GetWidth(), height = GetHeight();
    for (int32_t i = 0; i < count; ++i) {
        list->SelectItem(i);
        // Compared as floats, so a value such as 2.5 or -1 marks no item.
        const bool chosen = m_chosen && m_chosen->GetFloat() == float(i);
        DrawGraphical(graphical, MeClipRect{x, y, width, height}, chosen ? kChosen : kGraphicalListWhite, clip, painter);
        x += m_stepX;
        y += m_stepY;
        // Tests the place of the next copy, after the present one is drawn. At y 0 with steps of
        // 20 and a clip 60 high, copies are drawn at 0, 20 and 40, and the loop ends when y
        // reaches 60.
        if (x >= clip.x + clip.width || y >= clip.y + clip.height || x + width <= clip.x || y + height <= clip.y)
            break;
    }
    // Other controls showing the same list keep the item they had.
    if (current >= 0)
        list->SelectItem(current);
}

void MeGraphicalList::ReleaseReferences()
{
    MeVisual::ReleaseReferences();
    ObjectRef::ReleaseData(&m_visible);
    ObjectRef::ReleaseData(&m_chosen);
}

bool MeGraphicalList::Save(OutStream* stream)
{
    // The chain stops at the first failed write. The visible count goes before the chosen item
    // because Load tells them apart by position alone.
    return MeVisual::Save(stream) && me_WriteF32(stream, m_stepX) && me_WriteF32(stream, m_stepY) &&
           SaveVariable(stream, &m_visible) && SaveVariable(stream, &m_chosen);
}

bool MeGraphicalList::Load(InStream* stream)
{
    if (!MeVisual::Load(stream) || !me_ReadF32(stream, &m_stepX) || !me_ReadF32(stream, &m_stepY))
        return false;
    // The old variables are dropped only once the steps have been read, so a failure before this
    // point leaves them bound. Returning early further down leaves the unread ones empty.
    ObjectRef::ReleaseData(&m_visible);
    ObjectRef::ReleaseData(&m_chosen);
    // The class name is looked at first: a class the registry does not hold
    // ends the record here (reported) and the rest is not read.
    char name[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    if (!me_ReadClassName(stream, name, &length))
        return false;
    // An empty name stands for no visible-count variable; its record is finished, and the chosen
    // item follows directly.
    if (length == 0)
        return LoadVariable(stream, &m_chosen);
    if (!MeClass::Find(name, ME_KIND_ANY)) {
        me_ShowMessage(m_system, "Unknown data class", name);
        return true;
    }
    // The name has already been taken from the stream, but LoadVariable expects to read it itself.
    // It is written out again and replayed in front of the remaining data; the chosen item can
    // then be read from the plain stream, which stands right behind the first variable.
    BufferWriter prefix;
    if (!me_WriteClassName(&prefix, name))
        return false;
    ReplayStream replay(prefix.Take(), stream);
    return LoadVariable(&replay, &m_visible) && LoadVariable(stream, &m_chosen);
}

void MeGraphicalList::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    MeVisual::BuildEditMenu(entry, menu, editable);
    if (!menu)
        return;
    MeSystem* system = m_system;
    const ObjectRef self(this);
    menu->AddItem(nullptr, DaObject::BuildEditMenu(system, &m_visible, "Nb visible"));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(system, &m_chosen, "Choosen"));
    // The command captures a pointer to m_stepX or m_stepY, copied out of the loop's temporary
    // pair. That pointer leads into this object, which is why self goes along with the command.
    for (const auto& entry : {std::pair{"X", &m_stepX}, std::pair{"Y", &m_stepY}})
        menu->AddItem("Step size", me_MenuCommand(entry.first, self, [system, step = entry.second] {
                          me_EdTextDialog(system, DaObjectRef(new DaFloat(system, step)), "StepSize");
                      }));
}
