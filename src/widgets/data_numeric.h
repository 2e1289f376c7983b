// Numeric variables: a number view and a text view of one field of the
// game's state (bound through a storage pointer) or of a value of the
// variable's own (made unbound, as the class registry does). Texts are
// formatted only when the value changed since the last GetText, whether it
// changed through the variable or behind its back.
#pragma once
#include "widgets/data_object.h"
#include "widgets/number_text.h"

#include <cstdint>

class DaFloat : public DaObject {
public:
    // Null storage: the variable's own value.
    explicit DaFloat(MeSystem* owner, float* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    const char* GetText() override;
    float GetFloat() override;

protected:
    // Writes the text of the viewed value.
    virtual void Format(char* text);

    float* m_storage;
    float m_own = 0.0f;
    float m_lastValue = 0.0f;
    char m_text[ME_NUMBER_TEXT_SIZE] = "0";
};

// Shown and stored rounded to a multiple of its step (1.0 for a step of 0 or
// below).
class DaFloatRound : public DaFloat {
public:
    explicit DaFloatRound(MeSystem* owner, float* storage = nullptr, float step = 1.0f, const char* name = nullptr);

    ME_DECLARE_CLASS();

    void SetFloat(float value) override;
    float GetStep() const { return m_step; }

protected:
    void Format(char* text) override;

private:
    float m_step;
};

// A float of 0..1 presented as 0..255.
class DaFloatInByte : public DaFloat {
public:
    explicit DaFloatInByte(MeSystem* owner, float* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    float GetFloat() override;

protected:
    void Format(char* text) override;
};

// A float of 0..1 presented as 0..100.
class DaFloatPercent : public DaFloat {
public:
    explicit DaFloatPercent(MeSystem* owner, float* storage = nullptr, const char* name = nullptr);

    ME_DECLARE_CLASS();

    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    float GetFloat() override;

protected:
    void Format(char* text) override;
};

// The integer views: storage, own value and the cached decimal text. A
// number set is truncated toward zero, after adding 0.5 when RoundHalf is
// set, and the type keeps its low bits (300 in a byte is 44).
template <class V, bool RoundHalf> class DaIntegerView : public DaObject {
public:
    explicit DaIntegerView(MeSystem* owner, V* storage = nullptr, const char* name = nullptr)
        : DaObject(owner, name), m_storage(storage ? storage : &m_own)
    {
    }

    void SetFloat(float value) override { *m_storage = V(me_Truncate(double(value) + (RoundHalf ? 0.5 : 0.0))); }
    void SetFromText(const char* text) override { SetFloat(float(me_TextToDouble(text))); }
    float GetFloat() override { return float(*m_storage); }
    const char* GetText() override
    {
        if (*m_storage != m_lastValue) {
            m_lastValue = *m_storage;
            me_FormatInt(m_text, m_lastValue);
        }
        return m_text;
    }

protected:
    V* m_storage;
    V m_own = 0;
    V m_lastValue = 0;
    char m_text[ME_NUMBER_TEXT_SIZE] = "0";
};

class DaINT : public DaIntegerView<int32_t, false> {
public:
    using DaIntegerView::DaIntegerView;
    ME_DECLARE_CLASS();
};

class DaSW : public DaIntegerView<int16_t, true> {
public:
    using DaIntegerView::DaIntegerView;
    ME_DECLARE_CLASS();
};

class DaUB : public DaIntegerView<uint8_t, false> {
public:
    using DaIntegerView::DaIntegerView;
    ME_DECLARE_CLASS();
};

class DaUL : public DaIntegerView<uint32_t, true> {
public:
    using DaIntegerView::DaIntegerView;
    ME_DECLARE_CLASS();
};

// The bits of a mask in one word of the game's; without a word it reads 0
// and ignores writes.
template <class W> class DaBitView : public DaObject {
public:
    explicit DaBitView(MeSystem* owner, W* word = nullptr, W mask = 0, const char* name = nullptr)
        : DaObject(owner, name), m_word(word), m_mask(mask)
    {
    }

    void SetFloat(float value) override
    {
        if (m_word)
            *m_word = value != 0.0f ? W(*m_word | m_mask) : W(*m_word & ~m_mask);
    }
    void SetFromText(const char* text) override { SetFloat(float(me_TextToInt(text))); }
    const char* GetText() override { return GetFloat() != 0.0f ? "1" : "0"; }
    float GetFloat() override { return m_word && (*m_word & m_mask) ? 1.0f : 0.0f; }

private:
    W* m_word;
    W m_mask;
};

// One bit of a byte array: bit (index & 7) of byte index >> 3. A negative
// index views nothing.
class DaBit : public DaBitView<uint8_t> {
public:
    explicit DaBit(MeSystem* owner, uint8_t* bytes = nullptr, int32_t bitIndex = 0, const char* name = nullptr);
    ME_DECLARE_CLASS();
};

class DaULFlag : public DaBitView<uint32_t> {
public:
    using DaBitView::DaBitView;
    ME_DECLARE_CLASS();
};
