/*
 * Builds one small entry per record from the widened key and the record number, quicksorts the
 * entries, then reorders the records by the numbers found. The typed sorts all run through
 * sortRecords, which picks the entry width, has ensureBuffer grow the scratch buffer and chooses
 * the comparison by key type. sort_ByKey runs several of these stable sorts to order longer keys.
 * The scratch buffer stays in g_sorting between calls, so each sort of two or more records
 * overwrites what an earlier one left there.
 */
#include "foundation/sorting.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <bit>
#include <cstring>

namespace {

struct SortingState {
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    bool bufferOwned = false; // false for a buffer the caller lent
};

SortingState g_sorting;

// Entries: key word, record number, and for in-place sorts a copy area.
constexpr uint32_t kPairWords = 2;
constexpr uint32_t kWideWords = 8;
// The bytes of a wide entry after its key and record number: (8 - 2) * 4 = 24.
constexpr uint32_t kCopyArea = (kWideWords - 2) * 4;

enum class KeyType { U32, I32, U16, I16, U8, I8, F32 };

uint32_t keySize(KeyType type)
{
    switch (type) {
    case KeyType::U16:
    case KeyType::I16: return 2;
    case KeyType::U8:
    case KeyType::I8: return 1;
    default: return 4;
    }
}

// The key field widened to a 32-bit word: zero- or sign-extended, a float kept
// as its bits.
uint32_t keyWord(KeyType type, const uint8_t* field)
{
    switch (type) {
    case KeyType::U16:
    case KeyType::I16: {
        uint16_t v;
        // Copied bytewise, since stride and keyOffset may put the field at an unaligned address.
        std::memcpy(&v, field, 2);
        // An I16 of -2 is stored as 0xFFFE and becomes 0xFFFFFFFE, which LessI32 reads as -2
        // again; the same bits as U16 stay 65534.
        return type == KeyType::U16 ? v : uint32_t(int32_t(int16_t(v)));
    }
    case KeyType::U8: return field[0];
    case KeyType::I8: return uint32_t(int32_t(int8_t(field[0])));
    default: {
        uint32_t v;
        std::memcpy(&v, field, 4);
        return v;
    }
    }
}

// Ties go to the lower record number: the sort is stable, and every key is
// distinct, so partitions never degrade on runs of equal keys.
struct LessU32 {
    bool operator()(const uint32_t* a, const uint32_t* b) const { return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1]; }
};
struct LessI32 {
    bool operator()(const uint32_t* a, const uint32_t* b) const
    {
        return a[0] != b[0] ? int32_t(a[0]) < int32_t(b[0]) : a[1] < b[1];
    }
};
struct LessF32 {
    bool operator()(const uint32_t* a, const uint32_t* b) const
    {
        float x = std::bit_cast<float>(a[0]), y = std::bit_cast<float>(b[0]);
        // Compared as floats, not bits: -0.0 and 0.0 tie here and go by record number.
        if (x < y)
            return true;
        if (y < x)
            return false;
        return a[1] < b[1];
    }
};

void swapEntries(uint32_t* a, uint32_t* b)
{
    uint32_t k = a[0], r = a[1];
    a[0] = b[0];
    a[1] = b[1];
    b[0] = k;
    b[1] = r;
}

// Quicksort over count entries of E words. Only the key and record number of
// an entry move; a wide entry's copy area stays in its slot.
template <uint32_t E, class Less>
void quickSort(uint32_t* entries, uint32_t count, Less less)
{
    while (count > 1) {
        // The middle entry becomes the pivot and waits in slot 0, so input already in order splits
        // near the half.
        swapEntries(entries, entries + (count / 2) * E);
        const uint32_t* pivot = entries;
        uint32_t i = 1, j = count - 1;
        for (;;) {
            while (less(pivot, entries + j * E)) // stops at the pivot at the latest
                --j;
            while (i <= j && less(entries + i * E, pivot))
                ++i;
            if (i >= j)
                break;
            swapEntries(entries + i * E, entries + j * E);
            ++i;
            --j;
        }
        // j has stopped at the last entry not above the pivot. The swap puts the pivot in its
        // final slot, and neither side includes it again.
        swapEntries(entries, entries + j * E);
        uint32_t left = j, right = count - j - 1;
        // Recursing into the smaller side and looping on the larger keeps the depth within
        // log2(count): about 20 levels for a million entries.
        if (left <= right) {
            quickSort<E>(entries, left, less);
            entries += (j + 1) * E;
            count = right;
        } else {
            quickSort<E>(entries + (j + 1) * E, right, less);
            count = left;
        }
    }
}

template <uint32_t E>
void sortEntries(KeyType type, uint32_t* entries, uint32_t count)
{
    // keyWord has already widened the narrow keys, so three comparisons serve all seven types.
    if (type == KeyType::F32)
        quickSort<E>(entries, count, LessF32{});
    else if (type == KeyType::I32 || type == KeyType::I16 || type == KeyType::I8)
        quickSort<E>(entries, count, LessI32{});
    else
        quickSort<E>(entries, count, LessU32{});
}

// Leaves size 0 behind, so the next sort of two or more records allocates a buffer.
void dropBuffer()
{
    if (g_sorting.bufferOwned)
        mem_Free(g_sorting.buffer);
    g_sorting.buffer = nullptr;
    g_sorting.bufferSize = 0;
    g_sorting.bufferOwned = false;
}

// Replaces a buffer that is too small, a lent one included, and keeps nothing of its content. The
// size arrives in 64 bits because it can pass 32: 200,000,000 records sorted in place need
// 6,400,000,000 bytes and are refused.
bool ensureBuffer(uint64_t bytes)
{
    if (bytes <= g_sorting.bufferSize)
        return true;
    if (bytes > UINT32_MAX) {
        LOG_ERROR("Too many records to sort");
        return false;
    }
    if (!sort_AllocBuffer(uint32_t(bytes))) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool sortRecords(KeyType type, void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    if (!source) {
        LOG_NULL_ARG();
        return false;
    }
    if (count < 1) {
        LOG_ERROR("Must be atleast 2 entrys to perform sorting");
        return false;
    }
    // Added in 64 bits, so a huge keyOffset can't wrap round and pass. A stride of 0 fails here
    // too.
    if (uint64_t(keyOffset) + keySize(type) > stride) {
        LOG_ERROR("Sort key lies outside the record");
        return false;
    }
    auto* src = static_cast<uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    bool inPlace = !dst || dst == src;
    if (count == 1) {
        if (!inPlace)
            std::memcpy(dst, src, stride);
        return true;
    }
    const uint32_t words = inPlace ? kWideWords : kPairWords;
    const uint32_t n = uint32_t(count);
    // Nothing has touched the records yet, so a failure leaves them unchanged.
    if (!ensureBuffer(uint64_t(n) * words * 4))
        return false;
    auto* entries = reinterpret_cast<uint32_t*>(g_sorting.buffer);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* e = entries + size_t(i) * words;
        e[0] = keyWord(type, src + size_t(i) * stride + keyOffset);
        e[1] = i;
    }
    if (inPlace)
        sortEntries<kWideWords>(type, entries, n);
    else
        sortEntries<kPairWords>(type, entries, n);

    // The source is read while the destination is written, so the two must not partly overlap.
    if (!inPlace) {
        for (uint32_t k = 0; k < n; ++k)
            std::memcpy(dst + size_t(k) * stride, src + size_t(entries[size_t(k) * words + 1]) * stride, stride);
        return true;
    }
    // In place, chunk by chunk through the copy areas: every record's chunk
    // goes into its own slot, then comes back in sorted order.
    for (uint32_t offset = 0; offset < stride; offset += kCopyArea) {
        // A stride of 52 takes three rounds, of 24, 24 and 4 bytes.
        uint32_t chunk = stride - offset < kCopyArea ? stride - offset : kCopyArea;
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(entries + size_t(i) * words + 2, src + size_t(i) * stride + offset, chunk);
        // All chunks of this round are saved by now, so overwriting records loses nothing. Slot
        // "from" still holds record "from", because quickSort moves keys and numbers but not copy
        // areas.
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t from = entries[size_t(k) * words + 1];
            std::memcpy(src + size_t(k) * stride + offset, entries + size_t(from) * words + 2, chunk);
        }
    }
    return true;
}

void swapKeyWordBytes(uint8_t* records, int32_t count, uint32_t stride, uint32_t offset)
{
    // On a little-endian machine the bytes "ABCD" read as 0x44434241; reversed they read as
    // 0x41424344, where the first letter weighs most. A second call restores the bytes.
    if constexpr (std::endian::native == std::endian::little) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* w = records + size_t(i) * stride + offset;
            uint8_t a = w[0], b = w[1];
            w[0] = w[3];
            w[1] = w[2];
            w[2] = b;
            w[3] = a;
        }
    }
}

} // namespace

uint32_t sort_RecordsU32(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::U32, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsI32(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::I32, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsU16(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::U16, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsI16(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::I16, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsU8(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::U8, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsI8(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::I8, s, d, count, stride, keyOffset);
}

uint32_t sort_RecordsF32(void* s, void* d, int32_t count, uint32_t stride, uint32_t keyOffset)
{
    return sortRecords(KeyType::F32, s, d, count, stride, keyOffset);
}

bool sort_ByKey(void* records, int32_t count, uint32_t stride, uint32_t keyOffset, int32_t keySize)
{
    if (!records) {
        LOG_NULL_ARG();
        return false;
    }
    if (keySize < 4)
        return true;
    // Bytes after the last whole word don't count: a keySize of 10 gives 2 words, so 8 bytes are
    // compared.
    uint32_t words = uint32_t(keySize) / 4;
    if (uint64_t(keyOffset) + uint64_t(words) * 4 > stride) {
        LOG_ERROR("Sort key lies outside the record");
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(records);
    // From the last word to the first: each pass is stable, so records with
    // an equal word keep the order of the words after it. Each word is turned
    // big-endian for its pass so that a word compare orders bytes as text.
    for (uint32_t w = words; w-- > 0;) {
        // For an 8-byte key, the first pass sorts by the word at keyOffset + 4 and the last by the
        // one at keyOffset, which therefore decides first.
        uint32_t offset = keyOffset + w * 4;
        swapKeyWordBytes(bytes, count, stride, offset);
        uint32_t ok = sort_RecordsU32(records, nullptr, count, stride, offset);
        // Turned back before the result is looked at, so the keys are whole again after a failed
        // sort too.
        swapKeyWordBytes(bytes, count, stride, offset);
        if (!ok) {
            LOG_TRACE();
            return false;
        }
    }
    return true;
}

bool sort_AllocBuffer(uint32_t size)
{
    // The old buffer goes first: when the allocation fails, the sorter has none.
    dropBuffer();
    auto* buffer = static_cast<uint8_t*>(mem_Alloc(nullptr, size, 32));
    if (!buffer) {
        LOG_TRACE();
        return false;
    }
    g_sorting.buffer = buffer;
    g_sorting.bufferSize = size;
    g_sorting.bufferOwned = true;
    return true;
}

void sort_SetBuffer(void* buffer, uint32_t size)
{
    dropBuffer();
    if (!buffer)
        return;
    // Entries are 32-bit words: use the aligned part of the buffer.
    auto address = reinterpret_cast<uintptr_t>(buffer);
    // An address 2 past a multiple of 4 skips 2 bytes; a size of 101 then leaves 99, rounded down
    // to 96.
    uint32_t skip = uint32_t((4 - address % 4) % 4);
    if (size <= skip)
        return;
    g_sorting.buffer = static_cast<uint8_t*>(buffer) + skip;
    g_sorting.bufferSize = (size - skip) & ~3u;
    g_sorting.bufferOwned = false;
}

void sort_FreeBuffer() { dropBuffer(); }

void* sort_GetBuffer(uint32_t* size)
{
    // For a lent buffer these are the aligned start and the rounded size, not always what was
    // passed in. The pointer goes stale once a larger sort replaces the buffer.
    if (size)
        *size = g_sorting.bufferSize;
    return g_sorting.buffer;
}
