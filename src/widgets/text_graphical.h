// The graphicals that draw one line of text in a font: a variable's text, a
// variable's value as a lap time, the description of the control under the
// pointer, and the stack text of a frame. They share the font, alignment and
// scale switch of GrTextAbstract.
#pragma once
#include "widgets/frame.h"
#include "widgets/graphical.h"

#include <cstdint>
#include <utility>

class GrTextAbstract : public GrObject {
public:
    // The font is looked up at once ("system" when unknown or null).
    explicit GrTextAbstract(MeSystem* owner = nullptr, const char* fontName = nullptr);

    ME_DECLARE_CLASS();

    void SetFont(const char* font) override;
    const char* GetFont() override;
    // The graphical fields, scale, align, the font name (u8 length, bytes).
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // "Effect", "Font", the scale switch and "Align".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    uint8_t GetScale() const { return m_scale; }
    void SetScale(uint8_t scale) { m_scale = scale; }
    uint8_t GetAlign() const { return m_align; }
    void SetAlign(uint8_t align) { m_align = align; }

protected:
    // The child first, then the text (nothing for a null one) with this
    // graphical's scale and align.
    bool paintText(MeSystem* system, GrPaintRecord* record, GrPainter* painter, const char* text, uint32_t length);

private:
    uint8_t m_scale = 0;
    uint8_t m_align = 0;
    const char* m_font;
};

class GrText : public GrTextAbstract {
public:
    explicit GrText(MeSystem* owner = nullptr, const char* fontName = nullptr);
    GrText(MeSystem* owner, DaObjectRef variable, const char* fontName);
    GrText(MeSystem* owner, DaObjectRef variable, uint8_t align, const char* fontName);

    ME_DECLARE_CLASS();

    const char* GetSourceText() override;
    void SetVariable(DaObjectRef variable) override;
    DaObjectRef* GetVariableRef() override { return &m_variable; }
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    void ReleaseReferences() override;
    // The text fields, then the variable record.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // The text's entries, then "Variable".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

private:
    DaObjectRef m_variable;
};

enum : uint32_t {
    GRTIME_NO_TIME = 594000, // 99 minutes in hundredths: no time set
    GRTIME_TEXT_SIZE = 9,
};

// A count of hundredths of a second as "MM:SS:HH".
class GrTime : public GrText {
public:
    explicit GrTime(MeSystem* owner = nullptr, DaObjectRef variable = DaObjectRef(), const char* fontName = nullptr);

    ME_DECLARE_CLASS();

    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;

    // "--:--:--" for 0, the no-time value, and what no count of hundredths
    // is (below 0, not a number, beyond 32 bits); minutes stop at 99.
    static void FormatTime(float hundredths, char text[GRTIME_TEXT_SIZE]);
};

// The description of the control under the pointer.
class GrInfo : public GrTextAbstract {
public:
    explicit GrInfo(MeSystem* owner = nullptr, const char* fontName = nullptr);

    ME_DECLARE_CLASS();

    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
};

// The stack text of a frame control.
class GrFrameStack : public GrTextAbstract {
public:
    explicit GrFrameStack(MeSystem* owner = nullptr, const char* fontName = nullptr);

    ME_DECLARE_CLASS();

    const char* GetSourceText() override;
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    // The frame usually holds this graphical: the reference is cleared
    // before the frame is released, so the walk does not come back to it.
    void ReleaseReferences() override;
    // The text fields, then the frame's name (u8 length, 0 for none).
    bool Save(OutStream* stream) override;
    // A stored name that belongs to no frame leaves no frame.
    bool Load(InStream* stream, MeSystem* system) override;
    // The text's entries, then "Frame".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    MeFrameRef* GetFrameRef() { return &m_frame; }
    MeFrame* GetFrame() const { return m_frame.Get(); }
    void SetFrame(MeFrameRef frame) { m_frame = std::move(frame); }

private:
    MeFrameRef m_frame;
};
