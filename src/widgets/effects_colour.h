// The effects that change the paint record on its way: tint, fade, fade to a
// colour, slide in from a screen edge, a drop shadow, and the standard look
// of a button in each highlight state.
#pragma once
#include "widgets/effect.h"
#include "widgets/palette.h"

#include <cstdint>

// An effect whose three hooks make one change to the record, whatever is
// drawn.
class FxRecordHook : public FxObject {
public:
    using FxObject::FxObject;

    bool OnRect(MeSystem* system, GrPaintRecord* record, uint32_t mode, float value) final;
    bool OnText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                uint32_t mode, float value) final;
    bool OnPicture(MeSystem* system, const char* picture, GrPaintRecord* record, uint32_t mode, float value) final;

protected:
    virtual void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) = 0;
};

// An effect whose passes replace the base's: it decides itself what is
// drawn, and hands each draw on to the rest of the chain, or to the painter
// once the chain ends.
class FxForwarding : public FxObject {
public:
    using FxObject::FxObject;

protected:
    bool OwnsPass() const override { return true; }
    bool ForwardRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter);
    bool ForwardText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                     GrPainter* painter);
    bool ForwardPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter);
};

// Holds a colour of the palette or of its own (null: none).
class FxColourHook : public FxRecordHook {
public:
    FxColourHook(MeSystem* owner, const float* colour, FxObjectRef next);
    ~FxColourHook() override;

    // The mode mask, then the colour record.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // "Paint events", then "Set color".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    MeColor* GetColorRef() { return &m_colour; }
    const float* GetColor() const { return m_colour; }

protected:
    MeColor m_colour = nullptr;
};

// Multiplies the record's colour by its own.
class FxColor : public FxColourHook {
public:
    explicit FxColor(MeSystem* owner = nullptr, const float* colour = nullptr, FxObjectRef next = FxObjectRef());
    ME_DECLARE_CLASS();

protected:
    void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) override;
};

// Alpha times the mode's value.
class FxFadeAlpha : public FxRecordHook {
public:
    explicit FxFadeAlpha(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

protected:
    void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) override;
};

// Blends from its colour (value 0) to the record's own (value 1).
class FxFadeToColor : public FxColourHook {
public:
    explicit FxFadeToColor(MeSystem* owner = nullptr, const float* colour = nullptr,
                           FxObjectRef next = FxObjectRef());
    ME_DECLARE_CLASS();

protected:
    void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) override;
};

// Slides in from beyond the left edge while appearing (mode 2) and out
// through the right edge of a 640-unit screen otherwise.
class FxMove : public FxRecordHook {
public:
    explicit FxMove(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

protected:
    void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) override;
};

// Draws everything twice: black at alpha 0.7 one unit right and down, then
// as it is. The mode mask is not looked at.
class FxShadow : public FxForwarding {
public:
    explicit FxShadow(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

    bool PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    bool PassText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                  GrPainter* painter) override;
    bool PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter) override;
};

// A button dim when plain, brighter under the pointer, bright when focused,
// dark when disabled. Runs in every mode unless its mask says otherwise.
class FxStandardButton : public FxRecordHook {
public:
    explicit FxStandardButton(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

protected:
    void ChangeRecord(GrPaintRecord* record, uint32_t mode, float value) override;
};
