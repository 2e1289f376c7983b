// Pack and unpack throughput of the LZSS coder on 8 MiB of mixed data (text,
// noise and zero runs in turns). Figures are MiB/s of unpacked data, one core;
// the closing line sets unpacking beside zstd's level-3 decoder on the same
// data, measured in the same run.
#include "foundation/lzss.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kSize = 8u << 20;
// Every package and track load unpacks: at least as fast as a modern
// general-purpose decoder (zstd's) on the same data.
constexpr double kUnpackTarget = 1.0; // times zstd -3's decoder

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

// The items (literals and matches) of a packed stream: what the unpacker's
// inner loop walks, one flag bit each.
size_t itemCount(const std::vector<uint8_t>& stream)
{
    size_t items = 0;
    for (size_t in = 0; in < stream.size();) {
        uint32_t flags = stream[in++];
        for (int i = 0; i < 8 && in < stream.size(); ++i, flags >>= 1, ++items)
            in += (flags & 1) ? 1 : 2;
    }
    return items;
}

// Unpacking against zstd's decoder (packed at level 3) on the same data, in
// alternating rounds so that a loaded machine slows both alike; the best
// round of each counts. Run it pinned to one core (taskset -c N).
void sideBySide()
{
    constexpr int kRounds = 25;
    const std::vector<uint8_t> stream = packed();
    std::vector<uint8_t> zstdStream(ZSTD_compressBound(kSize));
    const size_t zstdLength = ZSTD_compress(zstdStream.data(), zstdStream.size(), input().data(), kSize, 3);
    if (ZSTD_isError(zstdLength))
        std::abort();
    ZSTD_DCtx* context = ZSTD_createDCtx();
    std::vector<uint8_t> out(kSize);
    double bestLzss = 1e9, bestZstd = 1e9; // s
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < kRounds; ++round) {
        std::fill(out.begin(), out.end(), 0xA5);
        auto start = Clock::now();
        if (!lzss_Unpack(stream.data(), stream.size(), out.data(), out.size()))
            std::abort();
        bestLzss = std::min(bestLzss, std::chrono::duration<double>(Clock::now() - start).count());
        if (out != input())
            std::abort();
        std::fill(out.begin(), out.end(), 0xA5);
        start = Clock::now();
        if (ZSTD_decompressDCtx(context, out.data(), out.size(), zstdStream.data(), zstdLength) != kSize)
            std::abort();
        bestZstd = std::min(bestZstd, std::chrono::duration<double>(Clock::now() - start).count());
        if (out != input())
            std::abort();
    }
    ZSTD_freeDCtx(context);
    const double mib = double(kSize) / (1024.0 * 1024.0);
    const double items = double(itemCount(stream));
    std::printf("lzss unpack: %.0f MiB/s (%.2f ns an item, ratio %.3f), zstd -3 decoder: %.0f MiB/s (ratio %.3f) "
                "on the same data: %.2fx (target %.1fx)\n",
                mib / bestLzss, bestLzss * 1e9 / items, double(stream.size()) / double(kSize), mib / bestZstd,
                double(zstdLength) / double(kSize), bestZstd / bestLzss, kUnpackTarget);
}

} // namespace

BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sideBySide();
    return 0;
}
