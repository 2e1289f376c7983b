/*
 * Draws and edits the game's control layouts through three widgets: a list that picks the current
 * layout, an editor that rebinds its actions, and a read-only table of its bindings. All three
 * look the current layout up afresh through fe_CurrentLayout or fe_CurrentLayoutIndex, so a change
 * made elsewhere shows at the next update or draw. In the editor a release over a cell arms a
 * capture, and a later Update takes the next control from the input queue, writes it into the
 * layout record and marks the record modified. The list reads that mark when another row is chosen
 * and puts the save question first. Cells are numbered 3 * action + combination throughout, and a
 * block of hidden actions is skipped in drawing, hit testing and scrolling alike.
 */
#include "frontend/control_layout_widgets.h"

#include "frontend/control_layout_actions.h"
#include "frontend/response_variables.h"
#include "shell/control_table.h"
#include "widgets/data_string.h"
#include "widgets/dialog.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

ME_DEFINE_CLASS(MeControlLayoutList)
ME_DEFINE_CLASS(MeControlLayout)
ME_DEFINE_CLASS(MeControlBindings)

namespace {

constexpr uint8_t kAlignLeft = 0;
constexpr uint8_t kAlignRight = 2;
// With the thumb 5/24 of the track long, the remaining 19/24 divide into this many steps of
// travel.
constexpr float kThumbPositions = 19.0f; // thumb places 0..19 over the track
const char kEmptyBinding[] = "- - -";
const char kResponseLabel[] = "SID_237";

// Makes the one text object that a widget reuses for all its rows; showText swaps the string
// before each draw.
GrObjectRef rowText(MeSystem* system)
{
    return GrObjectRef(new GrText(system, DaObjectRef(new DaString(system)), "small"));
}

// Points the row text's variable at a text it does not own.
void showText(const GrObjectRef& graphical, const char* text)
{
    // The casts rely on the graphical having come from rowText, which builds a GrText over a
    // DaString.
    auto* shown = static_cast<GrText*>(graphical.Get());
    auto* variable = shown ? static_cast<DaString*>(shown->GetVariableRef()->Get()) : nullptr;
    if (variable)
        variable->SetBuffer(const_cast<char*>(text ? text : ""), -1);
}

// Both ends of the range are hidden too.
bool isHidden(int32_t action) { return action >= int32_t(CTRLEDIT_FIRST_HIDDEN) && action <= int32_t(CTRLEDIT_LAST_HIDDEN); }

// The record of the current layout is the built-in one, which nobody edits.
bool isDefaultLayout(const ControlLayout* layout)
{
    // Told by name, not by address or index; no layout at all counts as not built-in.
    return layout && std::strncmp(layout->name, ctrllayout_GetDefaultName(), CTRLLAYOUT_NAME_SIZE) == 0;
}

} // namespace

namespace {

// A key its device names by a lone sign ("Keyboard `") reads as its device
// alone: the sign is a speck, or no glyph of the menus' font at all. Such a
// key is named in words.
std::string signInWords(std::string name)
{
    static const struct {
        char sign;
        const char* word;
    } kSigns[] = {{'`', "Grave"},      {'-', "Minus"},     {'=', "Equals"}, {'[', "Left bracket"},
                  {']', "Right bracket"}, {';', "Semicolon"}, {'\'', "Apostrophe"}, {'\\', "Backslash"},
                  {',', "Comma"},      {'.', "Full stop"}, {'/', "Slash"}, {'<', "Less than"}};
    // Only a last word of a single character qualifies, so the character before it must be a
    // space. "Keyboard F4" is returned as it is.
    if (name.size() < 2 || name[name.size() - 2] != ' ')
        return name;
    // The device part and its space stay and the sign alone is replaced: "Keyboard -" becomes
    // "Keyboard Minus". Letters and digits match no entry and pass through.
    for (const auto& s : kSigns)
        if (name.back() == s.sign)
            return name.substr(0, name.size() - 1) + s.word;
    return name;
}

} // namespace

// Prefers the name the input layer gives for the handle; without one it builds a name from the
// handle's bits, so a binding still reads as something when its control has no name to give.
std::string fe_ControlName(uint32_t handle)
{
    std::string name;
    if (const char16_t* given = hdl_GetName(handle)) {
        // Each 16-bit character is cut to its low byte, so characters above 0xFF do not survive.
        // BindingOf narrows device names the same way, which its prefix comparison depends on.
        for (; *given; ++given)
            name += char(uint8_t(*given & 0xFF));
        return signInWords(std::move(name));
    }
    // The handle holds the class in its top 4 bits, the device number in 15 bits from bit 12, and
    // the control within the device in the low 9 bits.
    const uint32_t kind = handle >> 28, device = (handle >> 12) & 0x7FFF, sub = handle & 0x1FF;
    char text[48];
    if (kind == INPUT_CLASS_KEYBOARD) {
        std::snprintf(text, sizeof text, "Key %u", unsigned(sub));
        return text;
    }
    if (kind == INPUT_CLASS_MOUSE) {
        if (sub >= INPUT_FIRST_BUTTON)
            std::snprintf(text, sizeof text, "Mouse button %u", unsigned(sub - INPUT_FIRST_BUTTON + 1));
        else
            std::snprintf(text, sizeof text, "Mouse axis %u", unsigned(sub + 1));
        return text;
    }
    // A pad beyond the first says which.
    const std::string pad = device ? "Pad " + std::to_string(device + 1) : std::string("Pad");
    static const char* const kAxes = "XYZ";
    static const char* const kDirections[INPUT_HAT_DIRECTIONS] = {"up", "right", "down", "left"};
    // The first three axes get letters and later ones a number counted from 1: n = 2 gives "Z", n
    // = 3 gives "4".
    auto axis = [](uint32_t n) { return n < 3 ? std::string(1, kAxes[n]) : std::to_string(n + 1); };
    // The control ranges are tested from the highest start down, since each test has only a lower
    // bound; in another order a lower range would swallow the ones above it. An offset of 1 on the
    // first device gives "Pad hat right": the first hat goes without a number.
    if (sub >= INPUT_FIRST_HAT_DIRECTION) {
        const uint32_t hat = (sub - INPUT_FIRST_HAT_DIRECTION) / INPUT_HAT_DIRECTIONS;
        return pad + " hat " + (hat ? std::to_string(hat + 1) + " " : std::string()) +
               kDirections[(sub - INPUT_FIRST_HAT_DIRECTION) % INPUT_HAT_DIRECTIONS];
    }
    if (sub >= INPUT_NEGATIVE_HALF)
        return pad + " axis " + axis(sub - INPUT_NEGATIVE_HALF) + "-";
    if (sub >= INPUT_FIRST_BUTTON)
        return pad + " button " + std::to_string(sub - INPUT_FIRST_BUTTON + 1);
    if (sub >= INPUT_FIRST_HAT)
        return pad + " hat " + std::to_string(sub - INPUT_FIRST_HAT + 1);
    // What lies below all the other ranges is the positive half of an axis, hence the plus sign
    // against the minus above.
    return pad + " axis " + axis(sub) + "+";
}

// Joins the names of a combination's controls, each in quotes, as in "Keyboard Alt"+"Keyboard F4".
// Empty slots are skipped, and a missing layout, an index out of range or an unbound combination
// gives an empty string.
std::string fe_CombinationText(const ControlLayout* layout, int32_t action, int32_t combination)
{
    std::string text;
    if (!layout || action < 0 || action >= int32_t(CTRLLAYOUT_ACTIONS) || combination < 0 ||
        combination >= int32_t(CTRLLAYOUT_COMBINATIONS))
        return text;
    for (uint32_t handle : layout->actions[action].combinations[combination].handles) {
        if (!handle)
            continue;
        text += (text.empty() ? "\"" : "+\"") + fe_ControlName(handle) + "\"";
    }
    return text;
}

// Compares record addresses, so the result is the current record itself and not another of the
// same name. Gives -1 when there is no current layout or it is not among the listed ones; callers
// must check before using it as an index.
int32_t fe_CurrentLayoutIndex()
{
    const ControlLayout* current = fe_CurrentLayout();
    const int32_t count = ctrllayout_GetCount();
    for (int32_t i = 0; current && i < count; ++i)
        if (ctrllayout_GetByIndex(i) == current)
            return i;
    return -1;
}

// Turns a thumb place into the first action, stepping over the eight hidden ones: places 0 to 7
// stand for themselves and place 8 becomes 16. Place 7 gives the hidden action 7, from which
// fe_ShownAction moves on to 15, so 15 can still stand at the top. Places off either end are
// clamped.
int32_t fe_FirstActionOfThumb(int32_t p)
{
    const int32_t first = p < int32_t(CTRLEDIT_FIRST_HIDDEN) + 1 ? p : p + 8;
    return first < 0 ? 0 : first > int32_t(CTRLEDIT_LAST_FIRST) ? int32_t(CTRLEDIT_LAST_FIRST) : first;
}

// Finds the n-th visible action counting from first, with n starting at 0. From first = 5, n = 2
// passes 5 and 6, skips 7 to 14 and gives 15. The answer is -1 when the actions run out.
int32_t fe_ShownAction(int32_t first, int32_t n)
{
    int32_t action = first;
    for (int32_t seen = -1; action < int32_t(CTRLLAYOUT_ACTIONS); ++action) {
        if (isHidden(action))
            continue;
        if (++seen == n)
            return action;
    }
    return -1;
}

// ------------------------------------------------------------------ the list

MeControlLayoutList::MeControlLayoutList(MeSystem* system) : GameListBox(system, 30.0f, 30.0f, kGameListLook) {}

bool MeControlLayoutList::Update(float dt, LoEntry* entry)
{
    if (!GameListBox::Update(dt, entry))
        return false;
    // The selection follows the current layout, not the other way round. While the save question
    // is open the old layout is still current, so the mark goes back to its row until the answer
    // switches.
    const int32_t current = fe_CurrentLayoutIndex();
    if (current >= 0 && GetSelection() != current)
        SetSelection(current, true);
    return true;
}

// Makes the chosen layout current, unless the one being left has unsaved changes. In that case
// SaveLayoutChangesDialog gets both indices and does the switch itself; if it is closed without an
// answer, nothing changes.
void MeControlLayoutList::OnSelectionChanged(int32_t previous)
{
    const int32_t selected = GetSelection();
    // A list without a selection would match no current layout, so the previous row is taken
    // again.
    if (selected < 0) {
        SetSelection(previous, true);
        return;
    }
    const int32_t count = ctrllayout_GetCount();
    // The previous row may lie past the end once a layout has been deleted.
    if (previous >= 0 && previous < count) {
        const ControlLayout* left = ctrllayout_GetByIndex(previous);
        if (left && (left->flags & CTRLLAYOUT_FLAG_MODIFIED)) {
            // The answer settles the changes, then switches.
            me_OpenDialog<SaveLayoutChangesDialog>(m_system, uint32_t(previous), uint32_t(selected), AcObjectRef());
            return;
        }
    }
    if (selected < count)
        ctrllayout_SetCurrent(ctrllayout_GetByIndex(selected));
}

// Places the cursor that GetItemText reads and NextItem advances; false means there is no row
// there, though the cursor has moved all the same.
bool MeControlLayoutList::SeekItem(int32_t row)
{
    m_cursor = row;
    return row >= 0 && row < GetItemCount();
}

bool MeControlLayoutList::NextItem()
{
    ++m_cursor;
    return m_cursor >= 0 && m_cursor < GetItemCount();
}

int32_t MeControlLayoutList::GetItemCount()
{
    const int32_t count = ctrllayout_GetCount();
    return count > 0 ? count : 0;
}

// The pointer leads into the layout record itself, so it must not be kept across anything that
// adds or deletes layouts.
const char* MeControlLayoutList::GetItemText()
{
    if (m_cursor < 0 || m_cursor >= GetItemCount())
        return nullptr;
    const ControlLayout* layout = ctrllayout_GetByIndex(m_cursor);
    return layout ? layout->name : nullptr;
}

// ------------------------------------------------------------------ the editor

MeControlLayout::MeControlLayout(MeSystem* system) : LoFocusable(system, 30.0f, 30.0f), m_rowText(rowText(system)) {}

void MeControlLayout::SetFirstAction(int32_t first)
{
    m_first = first < 0 ? 0 : first > int32_t(CTRLEDIT_LAST_FIRST) ? int32_t(CTRLEDIT_LAST_FIRST) : first;
}

// Places the scroll thumb, undoing fe_FirstActionOfThumb. With a height of 240 the length is 50
// and the travel 190, so a place is 10 high; a first action of 18 is place 10, which puts the top
// at 100.
void MeControlLayout::Thumb(float* length, float* travel, float* top)
{
    const float height = GetHeight();
    *length = height * 5.0f / 24.0f;
    *travel = height - *length;
    const int32_t p = m_first >= 16 ? m_first - 8 : m_first;
    *top = *travel / kThumbPositions * float(p);
}

// Turns a point within the editor into a cell or an action title. False means the scroll strip;
// true with both results at -1 means a spot with nothing to pick.
bool MeControlLayout::MapPoint(MePoint point, int32_t* cell, int32_t* action)
{
    *cell = -1;
    *action = -1;
    if (point.x >= GetWidth() - float(CTRLEDIT_STRIP))
        return false;
    if (point.y < 0.0f)
        return true;
    // The line is worked out and bounded as a double, so that a far-off point cannot overflow the
    // conversion to an integer below.
    const double lineValue = std::trunc(double(point.y) / double(CTRLEDIT_LINE));
    // Only the five actions drawn have places; below them is nothing.
    if (!(lineValue < double(CTRLEDIT_SHOWN_ACTIONS * 4)))
        return true;
    const auto line = int32_t(lineValue);
    if (point.x < float(CTRLEDIT_TITLE_RIGHT) && line < 16 && line % 4 == 0) {
        *action = fe_ShownAction(m_first, line / 4);
        return true;
    }
    int32_t found = 3 * m_first + (3 * line) / 4;
    // The places of the hidden actions 7 to 14 show the actions after them.
    if (found >= 3 * int32_t(CTRLEDIT_FIRST_HIDDEN) && found <= 3 * int32_t(CTRLEDIT_LAST_HIDDEN) + 2)
        found += 24;
    *cell = found < 3 * int32_t(CTRLLAYOUT_ACTIONS) ? found : -1;
    return true;
}

void MeControlLayout::drawMarker(const MeClipRect& rect, const MeClipRect& clip, float alpha, FxPainter* painter)
{
    if (!m_system)
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
    DrawGraphical(*m_system->GetMarkerGraphicRef(), rect, white, clip, painter);
}

void MeControlLayout::drawText(const char* text, const MeClipRect& rect, const MeClipRect& clip, float grey,
                               uint8_t align, FxPainter* painter)
{
    auto* shown = static_cast<GrTextAbstract*>(m_rowText.Get());
    if (!shown)
        return;
    showText(m_rowText, text);
    shown->SetAlign(align);
    const float colour[4] = {grey, grey, grey, 1.0f};
    DrawGraphical(m_rowText, rect, colour, clip, painter);
    // The text object is shared by all rows, so the alignment goes back to left and the borrowed
    // string is let go; the caller's buffer may be gone or reused by the next draw.
    shown->SetAlign(kAlignLeft);
    showText(m_rowText, nullptr);
}

// Draws the editing area, the strip and the thumb as the same marker graphic at rising opacity,
// then the visible actions, each as a title with its three combinations below.
void MeControlLayout::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const float width = GetWidth(), height = GetHeight();
    const float strip = float(CTRLEDIT_STRIP);
    drawMarker(MeClipRect{position.x, position.y, width - strip, height}, clip, 0.1f, painter);
    drawMarker(MeClipRect{position.x + width - strip, position.y, strip, height}, clip, 0.3f, painter);
    float length = 0.0f, travel = 0.0f, top = 0.0f;
    Thumb(&length, &travel, &top);
    drawMarker(MeClipRect{position.x + width - strip, position.y + top, strip, length}, clip, 0.7f, painter);

    const ControlLayout* layout = fe_CurrentLayout();
    const float line = float(CTRLEDIT_LINE);
    float y = position.y;
    for (uint32_t n = 0; n < CTRLEDIT_SHOWN_ACTIONS; ++n) {
        const int32_t action = fe_ShownAction(m_first, int32_t(n));
        if (action < 0)
            break;
        drawText(ctrllayout_GetActionName(action), MeClipRect{position.x, y, width, line}, clip, 1.0f, kAlignLeft,
                 painter);
        // These first four actions are the ones whose title OnRelease answers by running the
        // action list, so they alone carry the label.
        if (action <= 3)
            drawText(kResponseLabel, MeClipRect{position.x + float(CTRLEDIT_LABEL_X), y, 0.0f, line}, clip,
                     action == m_hoverAction ? 0.8f : 0.5f, kAlignRight, painter);
        for (int32_t c = 0; c < int32_t(CTRLEDIT_COMBINATIONS); ++c) {
            // The same numbering as MapPoint gives, so the hovered and captured cells can be
            // compared directly. A captured cell is drawn brightest, even under the pointer.
            const int32_t cell = 3 * action + c;
            const std::string bound = fe_CombinationText(layout, action, c);
            // A text longer than the buffer is cut, and still terminated.
            std::snprintf(m_text, sizeof m_text, "%s", bound.c_str());
            const char* text = m_text[0] ? m_text : kEmptyBinding;
            const float grey = cell == m_capturedCell ? 1.0f : cell == m_hoverCell ? 0.8f : 0.5f;
            drawText(text, MeClipRect{position.x + strip, y + line * float(c + 1), width - strip, line}, clip, grey,
                     kAlignLeft, painter);
        }
        y += line * 4.0f;
    }
}

// Finishes a capture that OnRelease armed. At most one control is taken from the queue in an
// update, and the capture stays armed while there is none.
bool MeControlLayout::Update(float dt, LoEntry* entry)
{
    if (!LoFocusable::Update(dt, entry))
        return false;
    if (m_capturedCell < 0)
        return true;
    ControlLayout* layout = fe_CurrentLayout();
    // Another layout current (chosen, made or deleted meanwhile): the
    // capture was for the one before.
    if (!layout || std::strncmp(layout->name, m_captureName, sizeof m_captureName) != 0 ||
        std::strncmp(layout->fileName, m_captureFile, sizeof m_captureFile) != 0 || isDefaultLayout(layout)) {
        endCapture();
        return true;
    }
    const uint32_t handle = hdl_QueuePop();
    if (handle == HDL_QUEUE_EMPTY || handle == 0)
        return true;
    // Cell 4, for instance, is action 1, combination 1.
    const int32_t action = m_capturedCell / 3, combination = m_capturedCell % 3;
    ControlCombination& bound = layout->actions[action].combinations[combination];
    // A captured control replaces the whole combination, so the other two slots are emptied. The
    // delete key is not bound but leaves the combination with no control.
    bound.handles[0] = handle == CTRLEDIT_DELETE_KEY ? 0 : handle;
    bound.handles[1] = 0;
    bound.handles[2] = 0;
    // This mark is what makes the list and the save action ask before the changes are left behind.
    layout->flags |= CTRLLAYOUT_FLAG_MODIFIED;
    endCapture();
    // Presses that queued up behind the captured one are dropped with it.
    hdl_QueueClear();
    return true;
}

void MeControlLayout::ReleaseReferences()
{
    LoFocusable::ReleaseReferences();
    ObjectRef::ReleaseAction(&m_actions);
    ObjectRef::ReleaseGraphic(&m_rowText);
}

// The row text is not stored, since the constructor makes it; Load reads the same two parts in the
// same order.
bool MeControlLayout::Save(OutStream* stream) { return LoFocusable::Save(stream) && SaveActions(stream, &m_actions); }

bool MeControlLayout::Load(InStream* stream) { return LoFocusable::Load(stream) && LoadActions(stream, &m_actions); }

void MeControlLayout::OnPointerOut(LoEntry*)
{
    // Only the highlight goes: an armed capture keeps waiting for its control with the pointer
    // elsewhere.
    m_hoverCell = -1;
    m_hoverAction = -1;
}

void MeControlLayout::OnHide(LoEntry* entry)
{
    LoFocusable::OnHide(entry);
    // A capture left armed would bind the first control pressed after the page is shown again.
    endCapture();
    m_dragging = 0;
}

// Handles the scroll strip only; cells and titles react to the release. A press beyond the thumb
// first pages it under the point, then the drag starts from there.
bool MeControlLayout::OnPress(LoEntry* entry, MePoint point, uint32_t data)
{
    if (data > 1 || point.x < GetWidth() - float(CTRLEDIT_STRIP))
        return true;
    m_dragging = 1;
    float length = 0.0f, travel = 0.0f, top = 0.0f;
    Thumb(&length, &travel, &top);
    // Pages toward the point, never past either end of the track.
    while (point.y < top && top > 0.0f)
        top = std::fmax(0.0f, top - length);
    // With a height of 240 and the thumb at 0, a press at 120 moves the top to 50 and then 100,
    // where the thumb covers 100 to 150.
    while (point.y >= top + length && top < travel)
        top = std::fmin(travel, top + length);
    // The same places as a drag: the thumb's twenty positions, onto shown
    // actions only.
    const float step = travel / kThumbPositions;
    // The small addition keeps a top that rounding left just under a whole place from falling to
    // the place before. A track without height has no steps and leaves the first action alone.
    if (step > 0.0f)
        m_first = fe_FirstActionOfThumb(int32_t(std::fmax(0.0f, std::floor(top / step + 1e-4f))));
    // Keeping the distance from the thumb's top to the pointer lets the drag hold the thumb where
    // it was gripped.
    m_grabOffset = point.y - top;
    OnPointerMove(entry, point);
    return true;
}

// Ends a drag, or treats the release as a click: on a title it opens the axis response through the
// action list, on a cell it arms a capture.
bool MeControlLayout::OnRelease(LoEntry* entry, MePoint point)
{
    // The release that ends a drag may lie over a cell, which must not start a capture.
    if (m_dragging) {
        m_dragging = 0;
        return true;
    }
    // A press that left the editor before its release edits nothing.
    if (point.x < 0.0f || point.y < 0.0f || point.x >= GetWidth() || point.y >= GetHeight())
        return true;
    int32_t cell = -1, action = -1;
    if (!MapPoint(point, &cell, &action))
        return true;
    // The built-in layout answers no clicks at all, titles included.
    if (isDefaultLayout(fe_CurrentLayout()))
        return true;
    if (cell < 0 && action >= 0) {
        m_hoverCell = -1;
        m_hoverAction = action;
        // Only the three axes' actions have a response to show.
        AcObjectRef actions(m_actions);
        // The local reference holds the list while it runs, whatever the actions do to this
        // widget.
        if (action <= 3 && actions) {
            // Actions 0 and 1 share axis 0; actions 2 and 3 give axes 1 and 2. It is set before
            // the dispatch so that the actions find the right axis.
            EditedAxis = action == 0 ? 0 : uint32_t(action - 1);
            AcObject::DispatchEvent(actions.Get(), m_system, entry, MeEvent{ME_EVENT_RELEASE, 1});
        }
        hdl_QueueClear();
        return true;
    }
    m_hoverAction = -1;
    m_hoverCell = cell;
    if (cell < 0)
        return true;
    const ControlLayout* layout = fe_CurrentLayout();
    if (!layout)
        return true;
    // Copies of the name and file identify the layout, because a pointer or index could come to
    // mean another record when layouts are made or deleted. Update compares both before it writes.
    std::memcpy(m_captureName, layout->name, sizeof m_captureName);
    std::memcpy(m_captureFile, layout->fileName, sizeof m_captureFile);
    m_capturedCell = cell;
    // Only controls pressed from now on count.
    hdl_QueueClear();
    return true;
}

void MeControlLayout::OnPointerMove(LoEntry*, MePoint point)
{
    if (m_dragging) {
        float length = 0.0f, travel = 0.0f, top = 0.0f;
        Thumb(&length, &travel, &top);
        const float step = travel / kThumbPositions;
        if (step > 0.0f) {
            // The place is clamped before it becomes an integer, so a pointer dragged far away
            // cannot overflow it; -1 and 100 lie beyond both ends and fe_FirstActionOfThumb brings
            // them back into range.
            const double p = std::floor(double(point.y - m_grabOffset) / double(step));
            m_first = fe_FirstActionOfThumb(int32_t(std::fmax(-1.0, std::fmin(p, 100.0))));
        }
        return;
    }
    int32_t cell = -1, action = -1;
    if (!MapPoint(point, &cell, &action)) {
        m_hoverCell = -1;
        return;
    }
    m_hoverCell = cell;
    m_hoverAction = action;
}

void MeControlLayout::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoFocusable::BuildEditMenu(entry, menu, editable);
    // The list edited here is the one that a click on an action's title runs.
    if (menu)
        menu->AddItem(nullptr, AcObject::BuildListMenu(m_system, &m_actions, "Action", ObjectRef(this)));
}

// ------------------------------------------------------------------ the table

MeControlBindings::MeControlBindings(MeSystem* system) : LoControl(system, 30.0f, 30.0f), m_rowText(rowText(system)) {}

// At least one row, even when the height is less than a line, because Draw divides by the result.
uint32_t MeControlBindings::RowsPerColumn() const
{
    const auto rows = uint32_t(GetHeight() / float(CTRLBINDINGS_LINE));
    return rows ? rows : 1u;
}

// Gives the first combination that has a control, leaving later ones out, or the dashes when there
// is none.
std::string MeControlBindings::BindingOf(const ControlLayout* layout, int32_t action)
{
    if (!layout || action < 0 || action >= int32_t(CTRLLAYOUT_ACTIONS))
        return kEmptyBinding;
    for (int32_t c = 0; c < int32_t(CTRLEDIT_COMBINATIONS) && c < int32_t(CTRLLAYOUT_COMBINATIONS); ++c) {
        std::string shown;
        const InputDevice* last = nullptr;
        for (uint32_t handle : layout->actions[action].combinations[c].handles) {
            if (!handle)
                continue;
            std::string name = fe_ControlName(handle);
            // A combination on one device names it once ("Keyboard Alt+F4").
            const InputDevice* device = hdl_GetDevice(handle);
            // The device name is cut only when the control before it was on the same device, so it
            // appears again after a change of device.
            if (device && device == last) {
                std::string prefix;
                for (uint32_t i = 0; i < INPUT_NAME_CHARS && device->name[i]; ++i)
                    prefix += char(uint8_t(device->name[i] & 0xFF));
                prefix += ' ';
                // A name that does not start with the device's, such as a "Key 30" built from the
                // handle, stays whole, and a name is never cut down to nothing.
                if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                    name.erase(0, prefix.size());
            }
            last = device;
            shown += (shown.empty() ? "" : "+") + name;
        }
        if (!shown.empty())
            return shown;
    }
    return kEmptyBinding;
}

void MeControlBindings::drawText(const char* text, const MeClipRect& rect, const MeClipRect& clip, float grey,
                                 FxPainter* painter)
{
    if (!m_rowText)
        return;
    showText(m_rowText, text);
    const float colour[4] = {grey, grey, grey, 1.0f};
    DrawGraphical(m_rowText, rect, colour, clip, painter);
    // The string belongs to the caller, and in Draw it is destroyed at the end of each row.
    showText(m_rowText, nullptr);
}

void MeControlBindings::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const ControlLayout* layout = fe_CurrentLayout();
    const float line = float(CTRLBINDINGS_LINE);
    // The columns share the width, a gap between each two.
    constexpr uint32_t bound = CTRLLAYOUT_ACTIONS - (CTRLEDIT_LAST_HIDDEN - CTRLEDIT_FIRST_HIDDEN + 1);
    // Rounded up so that a part-filled column counts: 24 actions at 10 rows need 3 columns.
    const uint32_t columns = (bound + RowsPerColumn() - 1) / RowsPerColumn();
    // The last column needs no gap after it, so one gap is added before dividing. A width of 300
    // with a gap of 20 and two columns gives steps of 160, and the second column's text ends at
    // 300.
    const float column = (GetWidth() + float(CTRLBINDINGS_COLUMN_GAP)) / float(columns);
    uint32_t row = 0;
    for (int32_t action = 0; action < int32_t(CTRLLAYOUT_ACTIONS); ++action) {
        if (isHidden(action))
            continue;
        // The row counts shown actions only, so hidden ones leave no blank line. At 10 rows to a
        // column, row 13 is the fourth line of the second column.
        const float x = position.x + column * float(row / RowsPerColumn());
        const float y = position.y + line * float(row % RowsPerColumn());
        drawText(ctrllayout_GetActionName(action), MeClipRect{x, y, float(CTRLBINDINGS_NAME_WIDTH), line}, clip, 1.0f,
                 painter);
        const std::string binding = BindingOf(layout, action);
        drawText(binding.c_str(),
                 MeClipRect{x + float(CTRLBINDINGS_NAME_WIDTH), y,
                            column - float(CTRLBINDINGS_NAME_WIDTH) - float(CTRLBINDINGS_COLUMN_GAP), line},
                 clip, 0.75f, painter);
        ++row;
    }
}

void MeControlBindings::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_rowText);
}
