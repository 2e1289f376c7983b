// Whole-member loads from a package through the package handler, as the game's
// loaders do them: 10,000 small members (64 to 2,048 bytes, the tables and
// texts) and 10 large ones (4 MiB, the pictures and tracks), stored plain so
// that the figures show the lookup and the file access, not the unpacker.
// Figures: members/s and MB/s of loaded data, one core, file in the page cache.
#include "foundation/byte_io.h"
#include "foundation/package_handler.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSmall = 10000;
constexpr uint32_t kLarge = 10;
constexpr uint32_t kLargeSize = 4u << 20;

struct Member {
    std::string folder;
    std::string name;
    std::vector<uint8_t> data;
};

// One node of the package's directory, as the file holds it.
struct Node {
    uint16_t kind = 0, parent = 0xFFFF, greater = 0xFFFF, lesser = 0xFFFF, contents = 0xFFFF, owner = 0xFFFF;
    uint32_t offset = 0, size = 0;
    std::string name;
};

// Find-or-insert into a folder's search tree (root: the folder's contents
// link, or the top-level root); the index of the node.
uint16_t insert(std::vector<Node>& nodes, uint16_t* root, uint16_t owner, const std::string& name, uint16_t kind)
{
    if (*root == 0xFFFF) {
        nodes.push_back(Node{kind, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, owner, 0, 0, name});
        *root = uint16_t(nodes.size() - 1);
        return *root;
    }
    uint16_t at = *root;
    for (;;) {
        int cmp = std::strcmp(name.c_str(), nodes[at].name.c_str());
        if (cmp == 0)
            return at;
        uint16_t child = cmp < 0 ? nodes[at].lesser : nodes[at].greater;
        if (child == 0xFFFF) {
            nodes.push_back(Node{kind, at, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, name});
            uint16_t node = uint16_t(nodes.size() - 1);
            (cmp < 0 ? nodes[at].lesser : nodes[at].greater) = node;
            return node;
        }
        at = child;
    }
}

// Writes the package in one go, members in the given order, each folder's
// tree built in that order (shuffled by the caller, so the trees stay bushy).
void writePackage(const std::string& path, const std::vector<Member>& members)
{
    std::vector<Node> nodes;
    uint16_t root = 0xFFFF;
    uint32_t dataSize = 0;
    for (const Member& m : members) {
        uint16_t folder = insert(nodes, &root, 0xFFFF, "DATA", 4);
        uint16_t contents = nodes[folder].contents;
        uint16_t sub = insert(nodes, &contents, folder, m.folder, 4);
        nodes[folder].contents = contents;
        contents = nodes[sub].contents;
        uint16_t file = insert(nodes, &contents, sub, m.name, 8);
        nodes[sub].contents = contents;
        nodes[file].offset = dataSize;
        nodes[file].size = uint32_t(m.data.size());
        dataSize += uint32_t(m.data.size());
    }
    const uint32_t capacity = uint32_t((nodes.size() + 32) / 32 * 32);
    ByteWriter out;
    out.u32le(PDI_MAGIC);
    out.u32le(capacity);
    out.u32le(uint32_t(nodes.size()));
    out.u32le(PDI_HEADER_SIZE);
    out.u32le(PDI_HEADER_SIZE + capacity / 8);
    out.u32le(pdi_HeaderBlockSize(capacity));
    out.u32le(dataSize);
    out.u16le(root);
    for (uint32_t w = 0; w < capacity / 32; ++w) {
        uint32_t bits = 0;
        for (uint32_t b = 0; b < 32; ++b)
            if (w * 32 + b < nodes.size())
                bits |= 1u << b;
        out.u32le(bits);
    }
    for (uint32_t i = 0; i < capacity; ++i) {
        Node n = i < nodes.size() ? nodes[i] : Node{};
        out.u16le(n.kind);
        out.u16le(n.parent);
        out.u16le(n.greater);
        out.u16le(n.lesser);
        out.u16le(n.contents);
        out.u16le(n.owner);
        out.u32le(n.offset);
        out.u32le(n.size);
        char name[PDI_NAME_SIZE] = {};
        std::strncpy(name, n.name.c_str(), PDI_MAX_NAME);
        out.bytes(name, PDI_NAME_SIZE);
        out.u32le(946684800);
    }
    files::AtomicWriter file;
    bool ok = file.begin(path.c_str()) == files::ERR_NONE && file.write(out.data(), out.size()) == files::ERR_NONE;
    for (const Member& m : members)
        ok = ok && file.write(m.data.data(), m.data.size()) == files::ERR_NONE;
    if (!ok || file.commit() != files::ERR_NONE)
        std::abort();
}

struct Package {
    std::string folder;
    std::string file;
    std::vector<std::string> small, large;
    std::vector<uint8_t> firstSmall, firstLarge; // what the first of each kind holds
    uint64_t smallBytes = 0;

    Package()
    {
        char pattern[] = "/tmp/vrax_bench_package_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        file = folder + "/Main.dta";
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        std::vector<Member> members;
        for (uint32_t i = 0; i < kSmall; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "M%05u.BIN", i);
            Member m{"SMALL" + std::to_string(i % 20), name, std::vector<uint8_t>(64 + next() % 1985)};
            for (uint8_t& b : m.data)
                b = uint8_t(next());
            smallBytes += m.data.size();
            if (i == 0)
                firstSmall = m.data;
            small.push_back("Data\\" + m.folder + "\\" + m.name);
            members.push_back(std::move(m));
        }
        for (uint32_t i = 0; i < kLarge; ++i) {
            Member m{"LARGE", "BIG" + std::to_string(i) + ".TGA", std::vector<uint8_t>(kLargeSize)};
            for (uint8_t& b : m.data)
                b = uint8_t(next() >> 32);
            if (i == 0)
                firstLarge = m.data;
            large.push_back("Data\\" + m.folder + "\\" + m.name);
            members.push_back(std::move(m));
        }
        for (size_t i = members.size(); i > 1; --i)
            std::swap(members[i - 1], members[next() % i]);
        writePackage(file, members);
    }
    ~Package()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Package& package()
{
    static Package p;
    return p;
}

void loadAll(benchmark::State& state, const std::vector<std::string>& names, const std::vector<uint8_t>& first,
             uint64_t bytes)
{
    UGP007_PakFileHandler pak;
    if (pak.Init(package().file.c_str(), 0, 1, 4096) != FILE_OK)
        std::abort();
    // The figures count only when the loads give what was stored.
    uint32_t size = 0;
    auto* check = static_cast<uint8_t*>(pak.LoadFile(names[0].c_str(), &size));
    if (!check || size != first.size() || std::memcmp(check, first.data(), size) != 0)
        std::abort();
    pak.FreeBuffer(check);
    for (auto _ : state) {
        for (const std::string& name : names) {
            uint32_t size = 0;
            void* data = pak.LoadFile(name.c_str(), &size);
            if (!data)
                std::abort();
            benchmark::DoNotOptimize(data);
            pak.FreeBuffer(data);
        }
    }
    double members = double(state.iterations()) * double(names.size());
    state.counters["members/s"] = benchmark::Counter(members, benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LoadSmallMembers(benchmark::State& state)
{
    loadAll(state, package().small, package().firstSmall, package().smallBytes);
}

void BM_LoadLargeMembers(benchmark::State& state)
{
    loadAll(state, package().large, package().firstLarge, uint64_t(kLarge) * kLargeSize);
}

} // namespace

BENCHMARK(BM_LoadSmallMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeMembers)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
