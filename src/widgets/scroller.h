// A text file that scrolls upwards through its rectangle at a steady speed
// and starts again from the top once it has scrolled out (credits, help).
// The file's small markup ("<br>", "<cRRGGBBAA>", "<fFONT>") is converted
// once, when the file is read, into a form each frame's draw walks.
#pragma once
#include "widgets/graphical.h"

#include <cstdint>
#include <vector>

class InStream;

enum : uint8_t {
    GRSCROLL_LINE = 10,   // end of line
    GRSCROLL_SET = 1,     // followed by what is set and four bytes
    GRSCROLL_COLOUR = 0,  // r, g, b, a, each / 256
    GRSCROLL_FONT = 3,    // an index into the system's font list, u32 little-endian
};

class GrScroller : public GrObject {
public:
    explicit GrScroller(MeSystem* owner = nullptr);

    ME_DECLARE_CLASS();

    // The rest of the list and the effects, then the text moves on.
    bool Step(uint32_t context, float dt) override;
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    void ReleaseReferences() override;
    // The graphical fields, the text file's variable record, the speed.
    bool Save(OutStream* stream) override;
    // Reads the text file as soon as its variable is read.
    bool Load(InStream* stream, MeSystem* system) override;
    // "Effect", "Text File", "ScrollSpeed", "Reload textfile".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    // The file named by the variable, through the system's OpenRead; a file
    // that cannot be opened leaves the text there is.
    void ReloadText(MeSystem* system);
    // The whole stream, converted; the offset, colour and font stay.
    void ConvertMarkup(InStream* stream, MeSystem* system);
    // The conversion itself: a tag running past the end stays text, source
    // bytes 0 and 1 are dropped, a font unknown to the system vanishes.
    static std::vector<uint8_t> ConvertBytes(const uint8_t* source, size_t size, MeSystem* system);

    DaObjectRef* GetTextFileRef() { return &m_textFile; }
    float GetScrollSpeed() const { return m_scrollSpeed; }
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    float GetScrollOffset() const { return m_scrollOffset; }
    bool HasText() const { return m_hasText; }
    const std::vector<uint8_t>& GetText() const { return m_text; }
    // Where the next draw starts, and the colour and font in force there.
    size_t GetCurrent() const { return m_current; }
    const float* GetColour() const { return m_colour; }
    uint32_t GetFontIndex() const { return m_font; }

private:
    float m_scrollSpeed = 30.0f;
    DaObjectRef m_textFile;
    float m_scrollOffset = 0.0f;
    size_t m_current = 0;
    std::vector<uint8_t> m_text;
    bool m_hasText = false;
    uint32_t m_font = 0;
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
