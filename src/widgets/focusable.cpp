/*
 * Gives a control a variable that can switch it off, and builds on it a scrolling list box whose
 * rows come through overridable hooks. Drawing walks the rows with a cursor: SeekItem goes to the
 * first visible one, then texts are read and NextItem moves on. The list's state is the first
 * visible row, the hovered row and the selected row, with -1 for none in the last two. Pointer
 * moves set the hover and a press turns it into the selection, while keys move the selection and
 * scroll it into view. Drawing and pointer handling share one row height and inset, so they must
 * change together.
 */
#include "widgets/focusable.h"

#include "widgets/popup_menu.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>

ME_DEFINE_CLASS(LoFocusable)
ME_DEFINE_CLASS(LoListBox)

namespace {
// Units a row is high at least; units the first text keeps from the second.
constexpr float kListRowLeast = 10.0f, kListColumnGap = 4.0f;
// The list's dark ground, its rows' light grey, and the mark under the
// chosen row, whose text is white: each row reads at 4.5:1 on its own
// ground and on its neighbours'.
constexpr float kListGrey = 0.2f, kListRowGrey = 0.8f, kListMarkGrey = 0.3f;
// Units the rows keep from the list's edges when they are taller than the
// least: what lies round a row's letters is the list's own ground.
constexpr float kListInset = 5.0f;
} // namespace

// ---------------------------------------------------------------- LoFocusable

LoFocusable::LoFocusable(MeSystem* system, float width, float height) : LoControl(system, width, height) {}

float LoFocusable::GetHighlight() { return IsEnabled() ? LoControl::GetHighlight() : 0.0f; }

// Without a variable the control is enabled; with one, just the exact value 0 disables it.
bool LoFocusable::IsEnabled() { return !m_enable || m_enable->GetFloat() != 0.0f; }

bool LoFocusable::CanFocus() { return true; }

void LoFocusable::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    ObjectRef::ReleaseData(&m_enable);
}

// Load reads the base part and then the variable in this same order.
bool LoFocusable::Save(OutStream* stream) { return LoControl::Save(stream) && SaveVariable(stream, &m_enable); }

bool LoFocusable::Load(InStream* stream) { return LoControl::Load(stream) && LoadVariable(stream, &m_enable); }

void LoFocusable::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoControl::BuildEditMenu(entry, menu, editable);
    if (menu)
        menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_enable, "Enable variable", ObjectRef(this)));
}

bool LoFocusable::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    // While disabled, presses, releases and characters are reported as not handled, but pointer
    // movement as handled, without the base seeing either. Code 3 is the exception among presses
    // and releases and goes on to the base, as do the categories not listed.
    if (!IsEnabled()) {
        switch (event.category) {
        case ME_EVENT_PRESS:
        case ME_EVENT_RELEASE:
        case ME_EVENT_RELEASE_OUTSIDE:
            if (event.code != 3)
                return false;
            break;
        case ME_EVENT_CHAR_PRESS:
        case ME_EVENT_CHAR_RELEASE: return false;
        case ME_EVENT_POINTER_IN:
        case ME_EVENT_POINTER_OUT:
        case ME_EVENT_POINTER_MOVE: return true;
        default: break;
        }
    }
    return LoControl::HandleEvent(entry, point, event, data);
}

// ---------------------------------------------------------------- LoListBox

LoListBox::LoListBox(MeSystem* system, float width, float height) : LoFocusable(system, width, height) {}

void LoListBox::DrawBackground(const MeClipRect& rect, const MeClipRect& clip, FxPainter*)
{
    DrawRect(rect, clip, kListGrey, 1.0f);
}

void LoListBox::DrawScrollTrack(const MeClipRect& rect, const MeClipRect& clip, FxPainter*)
{
    DrawRect(rect, clip, 0.4f, 1.0f);
}

void LoListBox::DrawScrollThumb(const MeClipRect& rect, const MeClipRect& clip, FxPainter*)
{
    DrawRect(rect, clip, 0.8f, 1.0f);
}

void LoListBox::DrawRowTexts(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                             float grey)
{
    // A text too long for its column is cut in the middle with ".." rather
    // than running out of the list or into the second column, so that
    // names alike at their beginnings stay apart; it is drawn for its row.
    const float left = std::fmax(rect.x, clip.x), top = std::fmax(rect.y, clip.y);
    // The part of the row inside the clip, worked out from the larger of the near edges and the
    // smaller of the far ones.
    const MeClipRect row{left, top, std::fmin(rect.x + rect.width, clip.x + clip.width) - left,
                         std::fmin(rect.y + rect.height, clip.y + clip.height) - top};
    const float inset = GetRowInset(), x = rect.x + inset, width = rect.width - 2.0f * inset;
    // The first column takes two thirds: of a width of 90 it gets 60, less the gap of 4, and the
    // second gets 30. An empty or null second text leaves the first the whole width.
    const float split = width * 2.0f / 3.0f;
    const bool two = second && *second;
    // A row taller than the least keeps its text in the middle, its marks
    // round the letters.
    const float y = rect.y + std::floor(std::fmax(0.0f, rect.height - kListRowLeast) * 0.5f);
    DrawText(FitTextMiddle(first, two ? split - kListColumnGap : width).c_str(), MePoint{x, y}, row, grey);
    if (two)
        DrawText(FitTextMiddle(second, width - split).c_str(), MePoint{x + split, y}, row, grey);
}

void LoListBox::DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                         FxPainter*)
{
    DrawRowTexts(rect, clip, first, second, kListRowGrey);
}

void LoListBox::DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                                 FxPainter*)
{
    // The mark goes down before the texts, or it would cover them.
    DrawRect(rect, clip, kListMarkGrey, 1.0f);
    DrawRowTexts(rect, clip, first, second, 1.0f);
}

void LoListBox::DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                              FxPainter*)
{
    DrawRowTexts(rect, clip, first, second, 1.0f);
}

// With these defaults the list is empty: the count is 0 and SeekItem fails, so Draw stops before
// asking for a text.
void LoListBox::OnSelectionChanged(int32_t) {}
void LoListBox::OnHoverChanged() {}
bool LoListBox::SeekItem(int32_t) { return false; }
bool LoListBox::NextItem() { return false; }
int32_t LoListBox::GetItemCount() { return 0; }
const char* LoListBox::GetItemText() { return nullptr; }
const char* LoListBox::GetItemSecondText() { return nullptr; }
// A line of the "system" font its rows are drawn in: rows closer than
// that would be drawn over each other.
float LoListBox::GetItemHeight() { return LineHeight(kListRowLeast); }
float LoListBox::GetScrollBarWidth() { return 5.0f; }

// Rows of the least height or lower go right up to the list's edges.
float LoListBox::GetRowInset() { return GetItemHeight() > kListRowLeast ? kListInset : 0.0f; }

int32_t LoListBox::RowAt(MePoint point)
{
    const float rowHeight = GetItemHeight(), inset = GetRowInset();
    // Written as a negation so that a NaN height is turned away along with 0 and less, before it
    // is divided by.
    if (!(rowHeight > 0.0f) || point.y < inset || point.x < 0.0f || point.y >= GetHeight() - inset ||
        point.x >= GetWidth() - GetScrollBarWidth())
        return -1;
    // With rows 16 high, an inset of 5 and row 3 on top, a y of 40 gives floor(35 / 16) + 3 = 5.
    // Doubles hold the sum exactly where an int could overflow, and it is cast after the check
    // against the count.
    const double row = std::floor(double(point.y - inset) / double(rowHeight)) + double(m_first);
    return row < double(GetItemCount()) ? int32_t(row) : -1;
}

int32_t LoListBox::visibleRows()
{
    const float height = GetItemHeight();
    if (!(height > 0.0f))
        return 0;
    // Counts whole rows only: a height of 100 with insets of 5 and rows of 16 gives floor(90 / 16)
    // = 5. The result is limited before the cast, as converting a double too large for an int is
    // undefined.
    const double rows = std::floor(double(GetHeight() - 2.0f * GetRowInset()) / double(height));
    return rows > 0.0 ? int32_t(std::fmin(rows, 2147483647.0)) : 0;
}

bool LoListBox::GetThumb(float* top, float* length)
{
    const int32_t count = GetItemCount();
    const int32_t visible = visibleRows();
    // No thumb when all the rows fit or none does. Past this point the count exceeds the visible
    // rows, so neither division below can be by zero.
    if (visible <= 0 || visible >= count)
        return false;
    const float height = GetHeight();
    *length = float(visible) / float(count) * height;
    // With 5 of 20 rows visible and a height of 100 the thumb is 25 long and has 75 to travel.
    // First row 3 puts it at 3 * 75 / 15 = 15, and first row 15 at the very end.
    const float travel = height - *length;
    *top = float(m_first) * travel / float(count - visible);
    return true;
}

void LoListBox::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const float width = GetWidth(), height = GetHeight();
    const float bar = GetScrollBarWidth();
    // Ground, track, thumb and rows go in this order because each is drawn over what came before.
    DrawBackground(MeClipRect{position.x, position.y, width - bar, height}, clip, painter);
    DrawScrollTrack(MeClipRect{position.x + width - bar, position.y, bar, height}, clip, painter);
    float top = 0.0f, length = 0.0f;
    if (GetThumb(&top, &length))
        DrawScrollThumb(MeClipRect{position.x + width - bar, position.y + top, bar, length}, clip, painter);
    const float rowHeight = GetItemHeight(), inset = GetRowInset();
    if (!(rowHeight > 0.0f) || !SeekItem(m_first))
        return;
    for (int32_t row = m_first;; ++row) {
        const float rowTop = position.y + inset + float(row - m_first) * rowHeight;
        // A row that would only partly fit is not drawn.
        if (rowTop + rowHeight > position.y + height - inset)
            break;
        // The texts belong to the row the cursor is on, so they are read and drawn before NextItem
        // moves it.
        const char* first = GetItemText();
        const char* second = GetItemSecondText();
        const MeClipRect rect{position.x, rowTop, width - bar, rowHeight};
        // The selection is tested first, so a row both selected and hovered looks selected.
        if (row == m_selected)
            DrawSelectedItem(rect, clip, first, second, painter);
        else if (row == m_hover)
            DrawHoverItem(rect, clip, first, second, painter);
        else
            DrawItem(rect, clip, first, second, painter);
        if (!NextItem())
            break;
    }
}

void LoListBox::setHover(int32_t row)
{
    if (row < 0 || row >= GetItemCount())
        row = -1;
    // Without this test each pointer move within one row would report a change.
    if (row == m_hover)
        return;
    m_hover = row;
    OnHoverChanged();
}

void LoListBox::OnPointerOut(LoEntry*) { m_hover = -1; }

bool LoListBox::OnPress(LoEntry* entry, MePoint point, uint32_t data)
{
    // Presses with other data are taken as handled and change nothing.
    if (data != 1)
        return true;
    if (point.x >= GetWidth() - GetScrollBarWidth()) {
        m_dragging = 1;
        float top = 0.0f, length = 0.0f;
        if (GetThumb(&top, &length)) {
            // Pages toward the point, never past either end of the track.
            const float travel = GetHeight() - length;
            // Moves the thumb by its own length until it reaches the point. From 0 with length 25,
            // a press at 60 takes it to 25 and then 50, where it covers the point. The limits also
            // end the loops when the point lies beyond the track.
            while (point.y < top && top > 0.0f)
                top = std::fmax(0.0f, top - length);
            while (point.y >= top + length && top < travel)
                top = std::fmin(travel, top + length);
            const int32_t range = GetItemCount() - visibleRows();
            const double row = std::floor(double(top) * double(range) / double(travel) + 1e-6);
            m_first = int32_t(std::fmax(0.0, std::fmin(double(range), row)));
            // Remembers where the thumb is held, 10 below its top in that example, so that a drag
            // moves it from there instead of jumping its top to the pointer.
            m_dragOffset = point.y - top;
        } else {
            m_dragOffset = point.y;
        }
        OnPointerMove(entry, point);
        return true;
    }
    const int32_t previous = m_selected;
    // The row comes from the hover and not from the point, so the press relies on an earlier
    // pointer move. Where nothing is hovered, the press clears the selection.
    m_selected = m_hover;
    if (m_selected != previous)
        OnSelectionChanged(previous);
    return true;
}

bool LoListBox::OnRelease(LoEntry*, MePoint)
{
    m_dragging = 0;
    return true;
}

void LoListBox::OnPointerMove(LoEntry*, MePoint point)
{
    const int32_t count = GetItemCount();
    const int32_t visible = visibleRows();
    // During a drag the hover is left alone, and the pointer may leave the bar without ending it.
    if (m_dragging) {
        float top = 0.0f, length = 0.0f;
        if (GetThumb(&top, &length)) {
            const float travel = GetHeight() - length;
            const int32_t range = count - visible;
            // Turns the thumb's top back into a row: held 10 below its top with the pointer at 40,
            // the top is 30, and 30 * 15 / 75 gives row 6. Pointers beyond the track are held to 0
            // and the last possible first row.
            const double row = std::floor(double(point.y - m_dragOffset) * double(range) / double(travel));
            m_first = int32_t(std::fmax(0.0, std::fmin(double(range), row)));
        }
        return;
    }
    // A visible count above 0 also means the row height is positive, which the division further
    // down needs.
    if (point.x > GetWidth() - GetScrollBarWidth() || point.y < GetRowInset() || visible <= 0) {
        setHover(-1);
        return;
    }
    const double row = std::floor(double(point.y - GetRowInset()) / double(GetItemHeight())) + double(m_first);
    setHover(row < double(count) ? int32_t(row) : -1);
}

void LoListBox::OnKeysArrive(LoEntry*)
{
    // An existing selection is kept; otherwise the first row is chosen, so the keys have a place
    // to start from.
    if (m_selected < 0 && GetItemCount() > 0)
        mark(0);
}

void LoListBox::mark(int32_t row)
{
    const int32_t previous = m_selected;
    // SetSelection reports nothing itself, so the change is announced here, and only if the row
    // really differs. Code that calls SetSelection directly gets no OnSelectionChanged.
    SetSelection(row, true);
    if (m_selected != previous)
        OnSelectionChanged(previous);
}

bool LoListBox::OnPressOther(uint16_t code, LoEntry*, MePoint, uint32_t)
{
    if (code != 5 && code != 7)
        return false;
    const int32_t count = GetItemCount();
    if (count <= 0)
        return false;
    // With nothing selected, either key chooses the first row, whatever its direction.
    if (m_selected < 0) {
        mark(0);
        return true;
    }
    // Code 7 goes one row down and code 5 one up. A step past either end is reported as not
    // handled, and the selection stays.
    const int32_t row = m_selected + (code == 7 ? 1 : -1);
    if (row < 0 || row >= count)
        return false;
    mark(row);
    return true;
}

bool LoListBox::OnSelectKey(LoEntry* entry)
{
    if (GetItemCount() <= 0)
        return true;
    // A select key with no row chosen first marks row 0 and then picks it in the same press. On an
    // empty list the key is used up without a pick.
    if (m_selected < 0)
        mark(0);
    if (m_selected >= 0)
        OnPick(entry);
    return true;
}

void LoListBox::OnPick(LoEntry*) {}

void LoListBox::SetSelection(int32_t row, bool scroll)
{
    const int32_t count = GetItemCount();
    // A row outside the list clears the selection instead of being moved to the nearest one.
    m_selected = row >= 0 && row < count ? row : -1;
    if (!scroll || m_selected < 0)
        return;
    const int32_t visible = visibleRows();
    if (visible <= 0)
        return;
    // Scrolls no further than needed: with 5 rows visible from row 3, choosing row 10 makes row 6
    // the first, and choosing row 1 makes it row 1. A row already in view moves nothing.
    if (m_selected >= m_first + visible)
        m_first = m_selected - visible + 1;
    else if (m_selected < m_first)
        m_first = m_selected;
}
