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

    Look m_look;
    // Longer names are cut when drawn.
    char m_rowText[64] = {};
    GrObjectRef m_row;
};

// The look of the game's lists of saves and layouts.
inline constexpr GameListBox::Look kGameListLook = {0.1f, 0.3f, 0.7f, 0.5f};

