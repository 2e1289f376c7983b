// List variables: a caller's table of texts or numbers with a selected item,
// for the list boxes. The list belongs to the game, which binds it by name:
// the records store nothing of it.
#pragma once
#include "widgets/data_object.h"
#include "widgets/number_text.h"

#include <cstdint>

// An empty or absent list reads 0 and a null text.
class DaStringArray : public DaObject {
public:
    explicit DaStringArray(MeSystem* owner);
    DaStringArray(MeSystem* owner, char** strings, int32_t count, const char* name);

    ME_DECLARE_CLASS();

    // strings[selected].
    const char* GetText() override;
    // An index outside the list selects item 0.
    void SelectItem(int32_t index) override;
    int32_t GetItemCount() override;

    int32_t GetSelected() const { return m_selected; }

private:
    char** m_strings = nullptr;
    int32_t m_count = 0;
    int32_t m_selected = 0;
};

class DaULArray : public DaObject {
public:
    explicit DaULArray(MeSystem* owner);
    DaULArray(MeSystem* owner, uint32_t* values, int32_t count, const char* name);
    ~DaULArray() override;

    ME_DECLARE_CLASS();

    // The selected value's decimal text; each item keeps its own.
    const char* GetText() override;
    float GetFloat() override;
    // An index outside the list selects item 0.
    void SelectItem(int32_t index) override;
    int32_t GetItemCount() override;

    int32_t GetSelected() const { return m_selected; }

private:
    using Text = char[ME_NUMBER_TEXT_SIZE];

    uint32_t* m_values = nullptr;
    uint32_t* m_lastValues = nullptr;
    int32_t m_count = 0;
    Text* m_texts = nullptr;
    int32_t m_selected = 0;
};
