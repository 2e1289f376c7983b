// The graphicals that show an image or an area: a picture named by a
// variable's text, a movie played into such a picture frame by frame, and a
// rectangle in the record's colour.
#pragma once
#include "widgets/graphical.h"

#include <cstdint>
#include <string>

namespace platform {
struct Movie;
}

class GrPicture : public GrObject {
public:
    explicit GrPicture(MeSystem* owner = nullptr, DaObjectRef variable = DaObjectRef());

    ME_DECLARE_CLASS();

    const char* GetSourceText() override;
    void SetVariable(DaObjectRef variable) override;
    DaObjectRef* GetVariableRef() override;
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    void ReleaseReferences() override;
    // The base, the variable by class name, scale (u8).
    bool Save(OutStream* stream) override;
    // The fields, then the picture is drawn once so that the screen has it
    // before the first frame.
    bool Load(InStream* stream, MeSystem* system) override;
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;
    virtual bool LoadFields(InStream* stream, MeSystem* system);

    // 1: stretched over the paint rectangle.
    uint8_t GetScale() const { return m_scale; }
    void SetScale(uint8_t scale) { m_scale = scale; }

protected:
    DaObjectRef m_variable;
    uint8_t m_scale = 0;
    // The widget file it was read from, which a picture that cannot be
    // loaded at a later draw is reported with; empty when made in code.
    std::string m_file;
};

// Plays "Data\Movies\<variable's text>" through the movie service into a
// frame buffer that it uploads as the picture of that name. Frames are due
// by the time its steps add up, at the movie's own rate; the movie loops.
class GrBink : public GrPicture {
public:
    explicit GrBink(MeSystem* owner = nullptr, DaObjectRef variable = DaObjectRef());
    ~GrBink() override;

    ME_DECLARE_CLASS();

    bool Step(uint32_t context, float dt) override;
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    // Opens the movie at the path (closing one that is open), sizes the
    // frame buffer to powers of two, fills it with 0x7F and uploads it.
    // False when the movie cannot be had (reported once per name).
    bool Open(MeSystem* system, const char* path);
    void Close();

    bool IsOpen() const { return m_movie != nullptr; }
    const uint8_t* GetFrameBuffer() const { return m_frameBuffer; }
    uint32_t GetPitch() const { return m_pitch; }
    uint32_t GetBufferWidth() const { return m_bufferWidth; }
    uint32_t GetBufferHeight() const { return m_bufferHeight; }
    uint8_t GetInterlace() const { return m_interlace; }
    void SwapInterlace();
    // Frames decoded since the movie started or last began again.
    int64_t GetFramesShown() const { return m_shown; }

private:
    bool openNamed(MeSystem* system);

    uint8_t* m_frameBuffer = nullptr;
    platform::Movie* m_movie = nullptr;
    uint32_t m_pitch = 0;
    uint32_t m_bufferHeight = 0;
    uint32_t m_bufferWidth = 0;
    uint8_t m_interlace = 1;
    double m_clock = 0.0;
    int64_t m_shown = 0;
    std::string m_failed; // the path whose failure was reported last
};

class GrRectangle : public GrObject {
public:
    explicit GrRectangle(MeSystem* owner = nullptr) : GrObject(owner) {}

    ME_DECLARE_CLASS();

    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
};
