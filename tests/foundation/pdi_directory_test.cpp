/*
 * Checks the directory of a PDI archive as a structure in memory, without an archive file. The
 * helpers split a path text, create its nodes and look names up again. The tests then take copies,
 * write and parse the bytes, remove members, shrink the map and list a folder. Nodes are addressed
 * by 16-bit numbers, with PDI_NONE for failure, and the map holds no more nodes than the capacity
 * given to Reset.
 */
#include "foundation/pdi_directory.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

PdiPath split(const char* text)
{
    PdiPath path;
    EXPECT_TRUE(path.Split(text)) << text;
    return path;
}

// Creates the path and fills in the member's place and size. The total in the header is raised
// here as well, so after four members of 10, 20, 5 and 7 bytes it is 42.
uint16_t add(PdiDirectory& d, const char* text, uint32_t offset, uint32_t size)
{
    uint16_t node = d.CreatePath(split(text));
    EXPECT_NE(node, PDI_NONE) << text;
    // EXPECT_NE doesn't end the function, so the node must be tested again before it is used as an
    // index.
    if (node != PDI_NONE) {
        d.At(node).offset = offset;
        d.At(node).size = size;
        d.Header().dataSize += size;
    }
    return node;
}

bool has(const PdiDirectory& d, const char* text)
{
    uint16_t node;
    return d.FindPath(split(text), &node);
}

std::vector<std::string> names(const PdiDirectory& d, const std::vector<uint16_t>& nodes)
{
    std::vector<std::string> out;
    for (uint16_t n : nodes)
        out.push_back(d.At(n).name);
    return out;
}

TEST(PdiDirectory, CopiesAreSnapshotsAndBytesRoundTrip)
{
    PdiDirectory d;
    d.Reset(64);
    add(d, "M.BIN", 0, 10);
    add(d, "DATA\\CAR\\CARS.BIN", 10, 20);
    add(d, "DATA\\CAR\\A.TXT", 30, 5);
    add(d, "DATA\\Z.TGA", 35, 7);
    const std::vector<uint8_t> bytes = d.Serialize();
    ASSERT_EQ(bytes.size(), pdi_HeaderBlockSize(64));

    // A changed copy leaves the original as it was.
    PdiDirectory copy = d;
    uint16_t cars;
    ASSERT_TRUE(copy.FindPath(split("DATA\\CAR\\CARS.BIN"), &cars));
    ASSERT_TRUE(copy.RemoveMember(cars));
    // NEW is created along with ONE, and removing its only member must take the folder away too.
    ASSERT_TRUE(copy.RemoveMember(add(copy, "NEW\\ONE", 42, 1)));
    EXPECT_FALSE(has(copy, "DATA\\CAR\\CARS.BIN"));
    EXPECT_FALSE(has(copy, "NEW"));
    EXPECT_TRUE(has(copy, "DATA\\CAR\\A.TXT"));
    EXPECT_EQ(d.Serialize(), bytes);
    EXPECT_TRUE(has(d, "DATA\\CAR\\CARS.BIN"));

    // The bytes parse back into the same directory.
    PdiDirectory parsed;
    // The third argument is the length of a whole archive: the header block plus the 42 bytes of
    // member data.
    ASSERT_TRUE(parsed.Parse(bytes.data(), bytes.size(), bytes.size() + 42, "test"));
    EXPECT_EQ(parsed.Serialize(), bytes);
    EXPECT_TRUE(has(parsed, "DATA\\Z.TGA"));

    // Removing the last member of a folder takes the emptied folders along;
    // compacted and resized, every remaining name is still found.
    ASSERT_TRUE(parsed.FindPath(split("DATA\\CAR\\CARS.BIN"), &cars));
    ASSERT_TRUE(parsed.RemoveMember(cars));
    uint16_t a;
    ASSERT_TRUE(parsed.FindPath(split("DATA\\CAR\\A.TXT"), &a));
    // CAR is empty now and goes, but DATA stays because it still holds Z.TGA.
    ASSERT_TRUE(parsed.RemoveMember(a));
    EXPECT_FALSE(has(parsed, "DATA\\CAR"));
    parsed.CompactNodes();
    PdiDirectory small = parsed.Resized(32);
    EXPECT_EQ(small.Header().capacity, 32u);
    // Six nodes were made; CARS.BIN, A.TXT and CAR are gone, which leaves M.BIN, DATA and Z.TGA.
    EXPECT_EQ(small.Header().used, 3u);
    for (const char* n : {"M.BIN", "DATA", "DATA\\Z.TGA"})
        EXPECT_TRUE(has(small, n)) << n;
}

TEST(PdiDirectory, CollectsFoldersAndKeptMembersInNameOrder)
{
    PdiDirectory d;
    d.Reset(32);
    for (const char* n : {"D\\M.TXT", "D\\B.TGA", "D\\Q\\X", "D\\A.TXT", "D\\Z.TXT"})
        add(d, n, 0, 0);
    uint16_t folder;
    ASSERT_TRUE(d.FindPath(split("D"), &folder));
    // The filter applies to members only: Q is listed although its name has no .TXT, while B.TGA
    // is dropped. X isn't listed, as the collection doesn't go down into Q.
    auto txt = [](const PDI_ENTRY& e) { return std::strstr(e.name, ".TXT") != nullptr; };
    EXPECT_EQ(names(d, d.CollectNodes(d.At(folder).contents, txt)),
              (std::vector<std::string>{"A.TXT", "M.TXT", "Q", "Z.TXT"}));

    // A full map refuses a new name but still finds what it holds.
    PdiDirectory full;
    full.Reset(32);
    // Each name has a single part and takes one node, so 32 of them fill the map exactly.
    for (int i = 0; i < 32; ++i)
        add(full, ("N" + std::to_string(i)).c_str(), 0, 0);
    LogCapture log;
    EXPECT_EQ(full.CreatePath(split("ONE\\MORE")), PDI_NONE);
    EXPECT_TRUE(log.contains("PDI storage map exhausted"));
    EXPECT_EQ(full.CreatePath(split("N7")), full.CreatePath(split("N7")));
    // Needed beside the comparison above, which would also hold if both calls failed with
    // PDI_NONE.
    EXPECT_NE(full.CreatePath(split("N7")), PDI_NONE);
}

} // namespace
