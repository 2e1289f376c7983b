// A growing array of references on the game's allocator, as the system
// object keeps its variables, functions, controls and groups.
#pragma once
#include "widgets/object.h"

#include <cstdint>
#include <new>
#include <utility>

template <class R> class MeRefList {
public:
    MeRefList() = default;
    MeRefList(const MeRefList&) = delete;
    MeRefList& operator=(const MeRefList&) = delete;
    ~MeRefList() { Clear(); }

    uint32_t Count() const { return m_count; }
    R& operator[](uint32_t index) { return m_items[index]; }
    const R& operator[](uint32_t index) const { return m_items[index]; }
    R* begin() { return m_items; }
    R* end() { return m_items + m_count; }

    // False when the array cannot grow.
    bool Append(R reference)
    {
        if (m_count == m_capacity && !grow())
            return false;
        new (m_items + m_count) R(std::move(reference));
        ++m_count;
        return true;
    }
    // Releases every reference and frees the array.
    void Clear()
    {
        for (uint32_t i = m_count; i > 0; --i)
            m_items[i - 1].~R();
        me_Free(m_items);
        m_items = nullptr;
        m_count = m_capacity = 0;
    }

private:
    bool grow()
    {
        const uint32_t capacity = m_capacity ? m_capacity * 2 : 8;
        auto* items = static_cast<R*>(me_Alloc(sizeof(R) * capacity));
        if (!items)
            return false;
        for (uint32_t i = 0; i < m_count; ++i) {
            new (items + i) R(std::move(m_items[i]));
            m_items[i].~R();
        }
        me_Free(m_items);
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    R* m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
