// A text variable: a view of a caller's buffer or a text of its own.
#pragma once
#include "widgets/data_object.h"

#include <cstdint>

enum : uint32_t {
    DASTRING_MAX_STORED = 0xFFFF, // the record's u16 length and capacity
};

class DaString : public DaObject {
public:
    // No name, no text, owned, capacity 0.
    explicit DaString(MeSystem* owner);
    // A view of the caller's buffer, which has room for capacity + 1 bytes;
    // capacity -1: never more than the text it holds now.
    DaString(MeSystem* owner, char* buffer, int32_t capacity, const char* name);
    // An owned copy of the text; capacity = its length.
    DaString(MeSystem* owner, const char* text, const char* name);
    ~DaString() override;

    ME_DECLARE_CLASS();

    // Written with at most 7 significant digits, a trailing "." kept ("2.").
    void SetFloat(float value) override;
    void SetFromText(const char* text) override;
    const char* GetText() override;
    float GetFloat() override;
    // The text's length, limited to the capacity unless that is -1.
    uint32_t TextLength() override;
    // Name, capacity (u16), length (u16), the text. A text over 65535 bytes
    // fails; the capacity written is at least the length written.
    bool Save(OutStream* stream) override;
    // Name, then an owned text of the stored length; the stored capacity is
    // kept for saving. A length above the capacity is refused.
    bool Load(InStream* stream, MeSystem* system) override;

    // Frees an owned text and views the caller's buffer.
    void SetBuffer(char* buffer, int32_t capacity);
    int32_t GetCapacity() const { return m_capacity; }
    bool OwnsText() const { return m_owns != 0; }

private:
    void freeOwned();

    char* m_text = nullptr;
    int32_t m_capacity = 0;
    uint8_t m_owns = 1;
};

using DaStringRef = MeTypedRef<DaString>;
