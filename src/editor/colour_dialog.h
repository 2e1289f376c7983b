// Editing a colour effect's colour while the screen runs: a palette to pick
// from and a slider per component. The effect shows the edit live: its
// colour pointer points into the dialog until Ok stores a colour of its own
// or the dialog's end puts the old pointer back.
#pragma once
#include "editor/editor_dialog.h"
#include "widgets/palette.h"

class EdColorDialog;

// The palette's entries as colour swatches, framed black, white when
// selected, mid grey under the pointer.
class EdPaletteList : public LoListBox {
public:
    EdPaletteList(MeSystem* system, EdColorDialog* dialog);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override { return m_count; }
    void DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                  FxPainter* painter) override;
    void DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                          FxPainter* painter) override;
    void DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                       FxPainter* painter) override;
    void OnSelectionChanged(int32_t previous) override;

private:
    void swatch(const MeClipRect& rect, const MeClipRect& clip, float frameGrey);

    int32_t m_count;
    LoControlRef m_dialog;
    int32_t m_iterator = -1;
};

class EdColorDialog : public EdDialog {
public:
    // colour: the effect's colour pointer; owner: the effect, held while
    // its pointer points into the dialog.
    EdColorDialog(MeSystem* system, MeColor* colour, ObjectRef owner = ObjectRef());
    ~EdColorDialog() override;
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdColorDialog"; }

    float* GetWorkingColor() { return m_working; }

private:
    // Puts the saved pointer back unless Ok stored a colour.
    void restore();

    MeColor* m_slot;
    MeColor m_saved;
    float m_working[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ObjectRef m_owner;
};
