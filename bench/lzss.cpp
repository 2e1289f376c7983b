// Pack and unpack throughput of the LZSS coder on 8 MiB of mixed data (text,
// noise and zero runs in turns). Figures are MiB/s of unpacked data, one core;
// the closing line sets unpacking against its target.
#include "foundation/lzss.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kSize = 8u << 20;

std::vector<uint8_t> mixedData()
{
    static const char words[] = "The quick brown fox jumps over the lazy dog. Cars.Bin Tracks.Bin gear ratio "
                                "brake balance anti-roll bar damper toe camber ride height tyres. ";
    std::vector<uint8_t> out;
    out.reserve(kSize);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    uint32_t turn = 0;
    while (out.size() < kSize) {
        size_t block = std::min<size_t>(1024 + next() % 6144, kSize - out.size());
        for (size_t i = 0; i < block; ++i) {
            switch (turn % 3) {
            case 0: out.push_back(uint8_t(words[(i * 7 + next() % 3) % (sizeof words - 1)])); break;
            case 1: out.push_back(uint8_t(next() >> 24)); break;
            default: out.push_back(0); break;
            }
        }
        ++turn;
    }
    return out;
}

struct Packer {
    std::vector<uint8_t> ring = std::vector<uint8_t>(LZSS_RING_BYTES);
    std::vector<uint32_t> lesser = std::vector<uint32_t>(LZSS_LESSER_COUNT);
    std::vector<uint32_t> greater = std::vector<uint32_t>(LZSS_GREATER_COUNT);
    std::vector<uint32_t> parents = std::vector<uint32_t>(LZSS_PARENT_COUNT);
    LzssState s{ring.data(), lesser.data(), greater.data(), parents.data(), 0, 0};
};

const std::vector<uint8_t>& input()
{
    static std::vector<uint8_t> data = mixedData();
    return data;
}

std::vector<uint8_t> packed()
{
    Packer p;
    std::vector<uint8_t> out(kSize + kSize / 8 + 16);
    size_t length = out.size();
    if (!lzss_Pack(&p.s, input().data(), input().size(), out.data(), &length))
        std::abort();
    out.resize(length);
    return out;
}

void BM_Pack(benchmark::State& state)
{
    Packer p;
    std::vector<uint8_t> out(kSize + kSize / 8 + 16);
    for (auto _ : state) {
        size_t length = out.size();
        benchmark::DoNotOptimize(lzss_Pack(&p.s, input().data(), input().size(), out.data(), &length));
        state.counters["ratio"] = double(length) / double(kSize);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Unpack(benchmark::State& state)
{
    static std::vector<uint8_t> stream = packed();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (!lzss_Unpack(stream.data(), stream.size(), out.data(), out.size()))
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    if (out != input())
        std::abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// Every package and track load unpacks: four times the speed of a
// general-purpose inflater on the same data.
constexpr double kUnpackTarget = 1200; // MiB/s

// The console report, keeping the best unpack rate seen.
class Reporter : public benchmark::ConsoleReporter {
public:
    double unpackRate = 0; // MiB/s
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (run.run_name.function_name == "BM_Unpack" && rate != run.counters.end())
                unpackRate = std::max(unpackRate, double(rate->second) / (1024.0 * 1024.0));
        }
    }
};

} // namespace

BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.unpackRate > 0)
        std::printf("lzss unpack: %.0f MiB/s (target %.0f MiB/s)\n", reporter.unpackRate, kUnpackTarget);
    return 0;
}
