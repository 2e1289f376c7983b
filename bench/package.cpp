// Whole-member loads from a package through the package handler, as the game's
// loaders do them: 10,000 small members (64 to 2,048 bytes, the tables and
// texts) and 10 large ones (4 MiB, the pictures and tracks), stored plain so
// that the figures show the lookup and the file access, not the unpacker.
// Figures: members/s and MB/s of loaded data, one core, file in the page cache.
#include "bench_help.h"
#include "foundation/package_handler.h"
#include "foundation/pdi_directory.h"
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

// Writes the package in one go, members in the given order, each folder's
// tree built in that order (shuffled by the caller, so the trees stay bushy).
void writePackage(const std::string& path, const std::vector<Member>& members)
{
    PdiDirectory directory;
    directory.Reset(uint32_t((members.size() + 64) / 32 * 32));
    for (const Member& m : members) {
        std::string text = "DATA\\";
        text += m.folder;
        text += '\\';
        text += m.name;
        PdiPath member;
        uint16_t node = PDI_NONE;
        if (member.Split(text.c_str()))
            node = directory.CreatePath(member);
        if (node == PDI_NONE)
            std::abort();
        PDI_ENTRY& e = directory.At(node);
        e.offset = directory.Header().dataSize;
        e.size = uint32_t(m.data.size());
        directory.Header().dataSize += e.size;
    }
    std::vector<uint8_t> header = directory.Serialize();
    files::AtomicWriter file;
    bool ok =
        file.begin(path.c_str()) == files::ERR_NONE && file.write(header.data(), header.size()) == files::ERR_NONE;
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

namespace {

// Asked before Google Benchmark reads the arguments: its own --help lists
// only its flags, not what this bench is.
constexpr char kUsage[] =
    "usage: bench_package [--benchmark_filter=REGEX] [--benchmark_repetitions=N]\n"
    "                     [--benchmark_min_time=SECONDS] [--benchmark_format=console|json|csv]\n"
    "                     [--benchmark_out=FILE] [--benchmark_out_format=console|json|csv]\n"
    "                     [--benchmark_list_tests] [--benchmark_counters_tabular=true]\n"
    "Whole-member loads from a package through the package handler: 10,000 small members\n"
    "(BM_LoadSmallMembers) and 10 large ones (BM_LoadLargeMembers), members/s and MB/s on\n"
    "one core. Its arguments are Google Benchmark's; its other --benchmark_ flags are taken\n"
    "too, and an argument it does not know is refused.\n";

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage, {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
