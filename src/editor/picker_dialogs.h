// Picking one entry of a list for the object whose edit menu opened the
// dialog: a new effect at the end of a chain, a new graphical in front of a
// graphical, a registered function for a call action, a font for a text;
// and the paint modes in which one effect applies.
#pragma once
#include "editor/editor_dialog.h"
#include "editor/variable_dialogs.h"

// The system's registered functions by name. A right click over it opens
// nothing.
class EdFunctionList : public LoListBox {
public:
    EdFunctionList(MeSystem* system, float width, float height);
    uint32_t GetSize() const override { return sizeof(*this); }
    ObjectRef FunctionAt(int32_t row);
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    void OnMenuRelease(LoEntry*, MePoint) override {}

private:
    int32_t m_iterator = -1;
};

// The system's fonts; the row of the current font (exact name) starts
// selected and in view.
class EdFontList : public LoListBox {
public:
    EdFontList(MeSystem* system, float width, float height, const char* current);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;

private:
    int32_t m_iterator = -1;
};

// The common frame of the pickers: 210 x 240, a list over the client area
// with "Ok" and "Cancel" under it.
class EdNewEffectDialog : public EdDialog {
public:
    // The owner holds the chain (kept while the dialog may write it).
    EdNewEffectDialog(MeSystem* system, FxObjectRef* chain, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    // The argument is the system that owns the new effect.
    bool OkPressed(MeSystem* system);
    bool CancelPressed(MeSystem* system);
    const char* GetTraceClass() override { return "EdNewEffectDialog"; }
    EdClassList* GetClassList() const { return static_cast<EdClassList*>(m_list.Get()); }

private:
    FxObjectRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_list;
};

class EdNewGraphicalDialog : public EdDialog {
public:
    EdNewGraphicalDialog(MeSystem* system, GrObjectRef* slot, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdNewGraphicalDialog"; }
    EdClassList* GetClassList() const { return static_cast<EdClassList*>(m_list.Get()); }

private:
    LoControlRef m_list;
    GrObjectRef* m_target;
    ObjectRef m_owner;
};

class EdFunctionDialog : public EdDialog {
public:
    EdFunctionDialog(MeSystem* system, ObjectRef* function, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdFunctionDialog"; }
    EdFunctionList* GetList() const { return static_cast<EdFunctionList*>(m_list.Get()); }

private:
    ObjectRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_list;
};

class EdFontsDialog : public EdDialog {
public:
    EdFontsDialog(MeSystem* system, GrObjectRef text);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    // Without a selected row there is no font to set: it stays open.
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdFontsDialog"; }
    EdFontList* GetList() const { return static_cast<EdFontList*>(m_list.Get()); }

private:
    GrObjectRef m_target;
    LoControlRef m_list;
};

// The eight paint modes, row i for bit (1 << i) of an effect's mask. A row
// whose bit is set is filled light grey; picking a row flips its bit at
// once.
extern const char* const PaintModeNames[];

class EdPaintModeList : public LoListBox {
public:
    EdPaintModeList(MeSystem* system, float width, float height, FxObjectRef effect);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    float GetItemHeight() override;
    void DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                  FxPainter* painter) override;
    // The selected row has no look of its own: only its bit marks it.
    void DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                          FxPainter* painter) override;
    void DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                       FxPainter* painter) override;
    void OnSelectionChanged(int32_t previous) override;

private:
    // The row drawn as a chosen one when its mode is on; false when it is off.
    bool markRow(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second);

    int32_t m_iterator = -1;
    int32_t m_count = 0;
    FxObjectRef m_effect;
};

class EdPaintModesDialog : public EdDialog {
public:
    EdPaintModesDialog(MeSystem* system, FxObjectRef effect);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool ClosePressed(MeSystem* system);
    const char* GetTraceClass() override { return "EdPaintModesDialog"; }
};
