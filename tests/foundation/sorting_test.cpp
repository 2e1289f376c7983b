/*
 * Checks the record sorts for each key type, the sort by a byte string, and the scratch buffer
 * they work in. Most tests build records whose other bytes depend on the record number, sort them,
 * and compare the result with an order worked out separately, so a wrong order, a lost tie or a
 * half-moved record shows up. The scratch buffer is shared state that outlives a call: it is
 * either the sorter's own, taken from the memory manager, or lent by the caller. Each test
 * therefore ends by giving it up.
 */
#include "foundation/sorting.h"
#include "foundation/memory.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Frees the scratch buffer after each test and then expects the memory manager's list to be empty,
// so a buffer the sorter lost track of fails the test that caused it.
class Sorting : public ::testing::Test {
protected:
    void TearDown() override
    {
        sort_FreeBuffer();
        EXPECT_EQ(mem_RootHead(), nullptr);
    }
};

using SortFn = uint32_t (*)(void*, void*, int32_t, uint32_t, uint32_t);

// Records of 12 bytes: an id at 0, the key at 4 (sign-extended into a 32-bit
// field the smaller key types read only the start of), a filler at 8.
constexpr uint32_t kStride = 12;

// Only the first keyBytes bytes of the key are written and the rest of its field stays zero.
// Copying from the start of a 64-bit value takes the low bytes, which relies on a little-endian
// host: -1 with two bytes gives FF FF 00 00.
std::vector<uint8_t> makeRecords(const std::vector<int64_t>& keys, uint32_t keyBytes)
{
    std::vector<uint8_t> records(keys.size() * kStride);
    for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t id = uint32_t(i);
        uint32_t filler = 0xA5000000u | id;
        uint64_t key = uint64_t(keys[i]);
        std::memcpy(&records[i * kStride], &id, 4);
        std::memcpy(&records[i * kStride + 4], &key, keyBytes);
        std::memcpy(&records[i * kStride + 8], &filler, 4);
    }
    return records;
}

// Returns the ids in their present order, which shows where each record went. The filler repeats
// the id, so a record put together from two others is noticed.
std::vector<uint32_t> idsOf(const std::vector<uint8_t>& records)
{
    std::vector<uint32_t> ids(records.size() / kStride);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::memcpy(&ids[i], &records[i * kStride], 4);
        uint32_t filler;
        std::memcpy(&filler, &records[i * kStride + 8], 4);
        EXPECT_EQ(filler, 0xA5000000u | ids[i]); // the record moved whole
    }
    return ids;
}

TEST_F(Sorting, EveryKeyTypeInPlaceAndIntoADestination)
{
    // The same bits sort differently by type. As U32, -1 is 0xFFFFFFFF and comes last, after
    // 0x80000000; as I32 it follows INT32_MIN and comes before 0. The two keys of 7 have ids 0 and
    // 4 and must stay in that order.
    struct Case {
        const char* name;
        SortFn sort;
        uint32_t keyBytes;
        std::vector<int64_t> keys;
        std::vector<uint32_t> order; // ids in sorted order, equal keys by id
    } cases[] = {
        {"U32", sort_RecordsU32, 4, {7, -1, 0, 3, 7, 0x80000000}, {2, 3, 0, 4, 5, 1}},
        {"I32", sort_RecordsI32, 4, {7, -1, 0, 3, 7, INT32_MIN}, {5, 1, 2, 3, 0, 4}},
        {"U16", sort_RecordsU16, 2, {7, -1, 0, 3, 7, 0x8000}, {2, 3, 0, 4, 5, 1}},
        {"I16", sort_RecordsI16, 2, {7, -1, 0, 3, 7, INT16_MIN}, {5, 1, 2, 3, 0, 4}},
        {"U8", sort_RecordsU8, 1, {7, -1, 0, 3, 7, 0x80}, {2, 3, 0, 4, 5, 1}},
        {"I8", sort_RecordsI8, 1, {7, -1, 0, 3, 7, INT8_MIN}, {5, 1, 2, 3, 0, 4}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source = makeRecords(c.keys, c.keyBytes);
        std::vector<uint8_t> original = source;
        // Filled with a value of its own, so bytes the sort doesn't write stand out.
        std::vector<uint8_t> destination(source.size(), 0xEE);
        ASSERT_EQ(c.sort(source.data(), destination.data(), int32_t(c.keys.size()), kStride, 4), 1u) << c.name;
        // With a separate destination the source must stay untouched.
        EXPECT_EQ(source, original) << c.name;
        EXPECT_EQ(idsOf(destination), c.order) << c.name;
        // A null destination means sorting in place.
        ASSERT_EQ(c.sort(source.data(), nullptr, int32_t(c.keys.size()), kStride, 4), 1u) << c.name;
        EXPECT_EQ(idsOf(source), c.order) << c.name;
        // The source is sorted by now, so it must be put back before the next call can prove
        // anything.
        source = original;
        // Passing the source as its own destination must work like passing null.
        ASSERT_EQ(c.sort(source.data(), source.data(), int32_t(c.keys.size()), kStride, 4), 1u) << c.name;
        EXPECT_EQ(idsOf(source), c.order) << c.name;
    }
}

TEST_F(Sorting, FloatKeys)
{
    // Negative numbers have to come in order of value, although their bit patterns grow with their
    // size. -1e-30 must stay below -0 and not be taken for zero.
    std::vector<float> keys = {2.5f, -0.0f, -3.0f, 0.0f, 1e30f, -1e-30f, 2.5f};
    std::vector<uint8_t> records(keys.size() * kStride);
    for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t id = uint32_t(i), filler = 0xA5000000u | id;
        std::memcpy(&records[i * kStride], &id, 4);
        std::memcpy(&records[i * kStride + 4], &keys[i], 4);
        std::memcpy(&records[i * kStride + 8], &filler, 4);
    }
    ASSERT_EQ(sort_RecordsF32(records.data(), nullptr, int32_t(keys.size()), kStride, 4), 1u);
    // -0 and 0 are equal keys and keep their order.
    EXPECT_EQ(idsOf(records), (std::vector<uint32_t>{2, 5, 1, 3, 0, 6, 4}));
}

TEST_F(Sorting, LargeRandomSortsAreStable)
{
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int32_t count : {2, 3, 17, 1000, 5000}) {
        std::vector<int64_t> keys(static_cast<size_t>(count));
        for (auto& k : keys)
            k = int64_t(random() % 16) - 8; // many equal keys
        std::vector<uint32_t> expected(keys.size());
        for (uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        // Sorts ids by their keys with the standard stable sort. With only 16 different keys, from
        // -8 to 7, larger counts must contain ties, and an unstable sort would give other ids.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        std::vector<uint8_t> records = makeRecords(keys, 4);
        ASSERT_EQ(sort_RecordsI32(records.data(), nullptr, count, kStride, 4), 1u);
        EXPECT_EQ(idsOf(records), expected) << count;
    }
    // Already sorted and reversed input.
    std::vector<int64_t> keys(3000);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = int64_t(i);
    std::vector<uint8_t> records = makeRecords(keys, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 3000, kStride, 4), 1u);
    std::vector<uint32_t> ids = idsOf(records);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    std::reverse(keys.begin(), keys.end());
    records = makeRecords(keys, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 3000, kStride, 4), 1u);
    ids = idsOf(records);
    // The keys now run from 2999 down to 0, so the last record has the lowest key and must come
    // first.
    EXPECT_EQ(ids.front(), 2999u);
    EXPECT_EQ(ids.back(), 0u);
}

TEST_F(Sorting, InPlaceMovesEveryByteOfLongRecords)
{
    // Strides below, at and past the copy area, and not a multiple of it.
    for (uint32_t stride : {5u, 24u, 25u, 61u, 100u}) {
        const int32_t count = 40;
        std::vector<uint8_t> records(size_t(count) * stride);
        for (int32_t i = 0; i < count; ++i)
            for (uint32_t b = 0; b < stride; ++b)
                records[size_t(i) * stride + b] = uint8_t(i * 7 + b * 13 + 1);
        // The key: one byte at the record's end, descending with i.
        for (int32_t i = 0; i < count; ++i)
            records[size_t(i) * stride + stride - 1] = uint8_t(200 - i);
        // The keys fall from 200 to 161 without repeats, so the sorted result is simply the
        // records in reverse.
        std::vector<uint8_t> expected;
        for (int32_t i = count - 1; i >= 0; --i)
            expected.insert(expected.end(), records.begin() + i * stride, records.begin() + (i + 1) * stride);
        // stride - 1 is the last offset at which a one-byte key still fits into the record.
        ASSERT_EQ(sort_RecordsU8(records.data(), nullptr, count, stride, stride - 1), 1u) << stride;
        EXPECT_EQ(records, expected) << stride;
    }
}

TEST_F(Sorting, NamesInLargeRecordsByKey)
{
    constexpr uint32_t kRecord = 2868, kNameAt = 516, kName = 32;
    std::vector<std::string> names = {"Zebra",  "Alpha", "Mountain pass", "Mountain road", "Mountain",     "alpha",
                                      "Alpine", "Moun",  "\xE4hre",       "Bridge",        "Mountain pass"};
    std::vector<uint8_t> records(names.size() * kRecord);
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t* r = &records[i * kRecord];
        for (uint32_t b = 0; b < kRecord; ++b)
            r[b] = uint8_t(i * 31 + b);
        // The name field is filled with zeros first, so a shorter name sorts before a longer one
        // with the same start, as "Moun" before "Mountain". The longest name is far below 32
        // bytes, so each one also ends in a zero.
        std::memset(r + kNameAt, 0, kName);
        std::memcpy(r + kNameAt, names[i].data(), names[i].size());
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // memcmp compares unsigned bytes: capitals come before small letters, and a name that starts
    // with 0xE4 comes last. The two records named "Mountain pass" differ in their other bytes, so
    // the comparison with expected also shows that ties keep their order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::memcmp(&records[a * kRecord + kNameAt], &records[b * kRecord + kNameAt], kName) < 0;
    });
    std::vector<uint8_t> expected;
    for (size_t i : order)
        expected.insert(expected.end(), records.begin() + i * kRecord, records.begin() + (i + 1) * kRecord);

    ASSERT_TRUE(sort_ByKey(records.data(), int32_t(names.size()), kRecord, kNameAt, kName));
    EXPECT_EQ(records, expected);
    std::vector<std::string> sorted;
    for (size_t i = 0; i < names.size(); ++i)
        sorted.emplace_back(reinterpret_cast<const char*>(&records[i * kRecord + kNameAt]));
    // The written-out list checks the reference order as well, which would otherwise rest on the
    // comparator alone.
    EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "Alpine", "Bridge", "Moun", "Mountain", "Mountain pass",
                                                "Mountain pass", "Mountain road", "Zebra", "alpha", "\xE4hre"}));
}

TEST_F(Sorting, ByKeyIgnoresShortKeysAndChecksItsArguments)
{
    LogCapture log;
    uint8_t records[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // A key of 3 bytes is accepted but nothing is sorted. Otherwise the record that starts with 5
    // would have moved to the front, as it does in the last call with a key of 4 bytes.
    EXPECT_TRUE(sort_ByKey(records, 2, 4, 0, 3));
    EXPECT_EQ(records[0], 9);
    EXPECT_FALSE(sort_ByKey(records, 2, 4, 0, 8)); // longer than the record
    EXPECT_FALSE(sort_ByKey(records, 0, 4, 0, 4));
    EXPECT_TRUE(log.contains("Must be atleast 2 entrys to perform sorting"));
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(records[0], 9);
    EXPECT_TRUE(sort_ByKey(records, 2, 4, 0, 4));
    EXPECT_EQ(records[0], 5);
}

TEST_F(Sorting, ZeroAndOneRecords)
{
    LogCapture log;
    uint32_t one[3] = {1, 2, 3};
    uint32_t destination[3] = {};
    EXPECT_EQ(sort_RecordsU32(one, destination, 0, 12, 4), 0u);
    EXPECT_EQ(log.count("Must be atleast 2 entrys to perform sorting"), 1);
    EXPECT_TRUE(log.contains("Error!!"));
    EXPECT_EQ(destination[0], 0u);
    // A single record is no error: it needs no sorting but must still be copied to the
    // destination.
    EXPECT_EQ(sort_RecordsU32(one, destination, 1, 12, 4), 1u);
    EXPECT_EQ(destination[2], 3u);
    EXPECT_EQ(sort_RecordsU32(one, nullptr, 1, 12, 4), 1u);
    EXPECT_EQ(sort_RecordsU32(nullptr, nullptr, 2, 12, 4), 0u);
    // A two-byte key at offset 5 would end at byte 7 of a 6-byte record.
    EXPECT_EQ(sort_RecordsU16(one, nullptr, 2, 6, 5), 0u); // key past the record
    // The errors come from the count of 0, the null source and the key that doesn't fit; the two
    // calls with one record add none.
    EXPECT_EQ(log.count("Error!!"), 3);
}

TEST_F(Sorting, ScratchBufferIsKeptAndReused)
{
    std::vector<uint8_t> records = makeRecords({3, 1, 2, 0}, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 4, kStride, 4), 1u);
    uint32_t size = 0;
    void* first = sort_GetBuffer(&size);
    // Sorting in place takes 32 bytes of scratch room for each of the four records, 128 in all,
    // starting at a multiple of 32.
    EXPECT_EQ(size, 4u * 32u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 32, 0u);
    records = makeRecords({3, 1, 2, 0}, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 4, kStride, 4), 1u);
    // The second sort needs the same room, so it must find the buffer of the first instead of
    // allocating again.
    EXPECT_EQ(sort_GetBuffer(nullptr), first);
    // Pair entries need less room: still the same buffer.
    std::vector<uint8_t> destination(records.size());
    ASSERT_EQ(sort_RecordsU32(records.data(), destination.data(), 4, kStride, 4), 1u);
    EXPECT_EQ(sort_GetBuffer(nullptr), first);
}

TEST_F(Sorting, LentBufferIsUsedButNeverFreed)
{
    // Aligned to 32 and larger than the 128 bytes four records need, so the sorter can use it from
    // its first byte.
    alignas(32) static uint8_t lent[1024];
    sort_SetBuffer(lent, sizeof(lent));
    std::vector<uint8_t> records = makeRecords({3, 1, 2, 0}, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 4, kStride, 4), 1u);
    EXPECT_EQ(sort_GetBuffer(nullptr), lent);
    EXPECT_EQ(mem_RootHead(), nullptr); // nothing allocated
    sort_FreeBuffer();                  // must not hand the caller's array to the memory manager
    // Set to 1 so that the 0 expected below must have been written by the call.
    uint32_t size = 1;
    EXPECT_EQ(sort_GetBuffer(&size), nullptr);
    EXPECT_EQ(size, 0u);

    // Too small a loan is set aside (not freed) for a buffer of the sorter's own.
    sort_SetBuffer(lent, 16);
    records = makeRecords({3, 1, 2, 0}, 4);
    ASSERT_EQ(sort_RecordsU32(records.data(), nullptr, 4, kStride, 4), 1u);
    EXPECT_EQ(idsOf(records), (std::vector<uint32_t>{3, 1, 2, 0}));
    EXPECT_NE(sort_GetBuffer(nullptr), lent);
    EXPECT_NE(mem_RootHead(), nullptr);
    // Lending another buffer frees the sorter's own.
    sort_SetBuffer(lent + 1, 100); // misaligned: its aligned part is used
    EXPECT_EQ(mem_RootHead(), nullptr);
    // lent is aligned to 32, so the first multiple of 4 from lent + 1 on is lent + 4. That costs 3
    // of the 100 bytes, and the remaining 97 are cut to 96.
    EXPECT_EQ(sort_GetBuffer(&size), lent + 4);
    EXPECT_EQ(size, 96u);
    sort_FreeBuffer();
}

} // namespace
