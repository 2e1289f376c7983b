// The look the game's own lists share: the system's marker graphical tinted
// white behind the rows, under the scroll track and as the thumb, each row's
// text in a grey of its own, the selected row in white over a faint marker
// and the row under the pointer a little brighter. The rows come from the
// class above through the list box's item interface; this class only draws.
#pragma once
#include "widgets/focusable.h"

class GameListBox : public LoListBox {
public:
    struct Look {
        float backgroundAlpha;
        float trackAlpha;
        float thumbAlpha;
        float rowGrey; // an ordinary row's text
    };

    // The row graphical: a text in the font "small" over a buffer of its own.
    GameListBox(MeSystem* system, float width, float height, const Look& look);

    uint32_t GetSize() const override { return sizeof(*this); }
    // The row graphical, then the list box's.
    void ReleaseReferences() override;

    void DrawBackground(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter) override;
    void DrawScrollTrack(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter) override;
    void DrawScrollThumb(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter) override;
    void DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                  FxPainter* painter) override;
    void DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                          FxPainter* painter) override;
    void DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                       FxPainter* painter) override;

    // A line of the font "small" with a little room.
    float GetItemHeight() override { return 16.0f; }


private:
    void drawMarker(const MeClipRect& rect, const MeClipRect& clip, float alpha, FxPainter* painter);
    void drawRow(const MeClipRect& rect, const MeClipRect& clip, const char* text, float grey, FxPainter* painter);
    // Cuts the row's text to the width, ".." at its end.
    void fitRow(float width);

    Look m_look;
    // Longer names are cut when drawn.
    char m_rowText[64] = {};
    GrObjectRef m_row;
};

// The look of the game's lists of saves and layouts.
inline constexpr GameListBox::Look kGameListLook = {0.1f, 0.3f, 0.7f, 0.5f};

// Where a cursor list's rows and choice are kept: the module's own list and
// selection.
struct CursorRows {
    void (*build)(); // reads the rows again
    uint32_t (*count)();
    const char* (*row)(uint32_t row);
    int32_t (*chosen)(); // the chosen row while it names one of the rows, else -1
    void (*choose)(int32_t row);
};

// A list of the game's look over rows and a choice that a module keeps (the
// saved championships, the recordings): shown, it has the rows read again
// and the choice bounded by them; it follows the choice however it was last
// changed, and its item interface walks the rows with a cursor.
class CursorListBox : public GameListBox {
public:
    CursorListBox(MeSystem* system, const CursorRows& rows)
        : GameListBox(system, 30.0f, 30.0f, kGameListLook), m_rows(rows)
    {
    }

    uint32_t GetSize() const override { return sizeof(*this); }
    // The base's, then the rows read again and the choice shown.
    void OnShow(LoEntry* entry) override;
    bool Update(float dt, LoEntry* entry) override;
    void OnSelectionChanged(int32_t previous) override;
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;

private:
    CursorRows m_rows;
    int32_t m_cursor = 0;
};
