/*
 * Draws list rows and their markers through a single text graphical, and ties a list box's
 * selection to a choice that a module keeps. For each row the text is copied into one shared
 * buffer, cut to the row's width and drawn at once, so the buffer holds just the row being drawn.
 * The cursor list gets its rows and its choice through the function pointers in m_rows and stores
 * no row itself, only a cursor for walking them.
 */
#include "frontend/game_list_box.h"

#include "foundation/strings.h"
#include "widgets/data_string.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cstring>

GameListBox::GameListBox(MeSystem* system, float width, float height, const Look& look)
    : LoListBox(system, width, height), m_look(look)
{
    // The text graphical works over m_rowText itself, so rewriting the buffer is enough to change
    // what m_row shows. The length given is 63, which leaves the last of the 64 bytes for the
    // ending zero.
    m_row = GrObjectRef(new GrText(
        system, DaObjectRef(new DaString(system, m_rowText, int32_t(sizeof m_rowText) - 1, nullptr)), "small"));
}

void GameListBox::ReleaseReferences()
{
    ObjectRef::ReleaseGraphic(&m_row);
    LoListBox::ReleaseReferences();
}

void GameListBox::drawMarker(const MeClipRect& rect, const MeClipRect& clip, float alpha, FxPainter* painter)
{
    if (!m_system)
        return;
    const float tint[4] = {1.0f, 1.0f, 1.0f, alpha};
    DrawGraphical(*m_system->GetMarkerGraphicRef(), rect, tint, clip, painter);
}

void GameListBox::fitRow(float width)
{
    if (!m_system)
        return;
    // A row wider than the list ends in ".." where the list does, rather
    // than running out of it (a replay of a player with a long name).
    static const char kCut[] = "..";
    size_t length = std::strlen(m_rowText);
    for (;;) {
        // Measured anew after each cut, since letters differ in width. The length test stops at
        // two characters, where a further cut would write before the buffer's start.
        float measured = 0.0f;
        m_system->Device().DeviceMeasureText(m_rowText, "small", 1.0f, 0.0f, 0, &measured, nullptr, nullptr);
        // The measure runs a unit past the last letter's ink.
        if (measured <= width + 1.0f || length <= sizeof kCut - 1)
            return;
        // With "Championship", length drops from 12 to 11 and the mark with its zero goes to
        // indices 9 to 11, giving "Champions..". The next round gives "Champion..", overwriting
        // the old mark.
        --length;
        // The row cut at `length`, the last characters taken by the mark.
        std::memcpy(m_rowText + length - (sizeof kCut - 1), kCut, sizeof kCut);
    }
}

void GameListBox::drawRow(const MeClipRect& rect, const MeClipRect& clip, const char* text, float grey,
                          FxPainter* painter)
{
    // A null text becomes an empty row. The copy has to come before fitRow, which shortens the
    // buffer in place.
    str_CopyCut(m_rowText, sizeof m_rowText, text ? text : "");
    fitRow(rect.width);
    const float colour[4] = {grey, grey, grey, 1.0f};
    DrawGraphical(m_row, rect, colour, clip, painter);
}

void GameListBox::DrawBackground(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter)
{
    drawMarker(rect, clip, m_look.backgroundAlpha, painter);
}

void GameListBox::DrawScrollTrack(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter)
{
    drawMarker(rect, clip, m_look.trackAlpha, painter);
}

void GameListBox::DrawScrollThumb(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter)
{
    drawMarker(rect, clip, m_look.thumbAlpha, painter);
}

void GameListBox::DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char*,
                           FxPainter* painter)
{
    drawRow(rect, clip, first, m_look.rowGrey, painter);
}

void GameListBox::DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char*,
                                   FxPainter* painter)
{
    // The marker goes first so that the text lies over it.
    drawMarker(rect, clip, 0.1f, painter);
    drawRow(rect, clip, first, 1.0f, painter);
}

void GameListBox::DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char*,
                                FxPainter* painter)
{
    drawRow(rect, clip, first, 0.8f, painter);
}

void CursorListBox::OnShow(LoEntry* entry)
{
    GameListBox::OnShow(entry);
    // The rows must be read before chosen() is asked, because it answers -1 unless the choice
    // names one of the present rows.
    m_rows.build();
    SetSelection(m_rows.chosen(), true);
}

bool CursorListBox::Update(float dt, LoEntry* entry)
{
    // The module's choice wins: a selection that differs from it is replaced here on the next
    // update. OnSelectionChanged therefore has to hand the list's own changes to choose().
    const int32_t chosen = m_rows.chosen();
    if (GetSelection() != chosen)
        SetSelection(chosen, true);
    return GameListBox::Update(dt, entry);
}

void CursorListBox::OnSelectionChanged(int32_t) { m_rows.choose(GetSelection()); }

bool CursorListBox::SeekItem(int32_t row)
{
    // The cursor moves even when the answer is false. With three rows, NextItem from row 2 leaves
    // it at 3 and returns false, which ends a walk.
    m_cursor = row;
    return row >= 0 && uint32_t(row) < m_rows.count();
}

bool CursorListBox::NextItem() { return SeekItem(m_cursor + 1); }

int32_t CursorListBox::GetItemCount() { return int32_t(m_rows.count()); }

const char* CursorListBox::GetItemText() { return m_cursor >= 0 ? m_rows.row(uint32_t(m_cursor)) : nullptr; }
