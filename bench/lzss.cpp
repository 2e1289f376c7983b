// The LZSS coder on the game's own data: every member of the sample folder's
// packages (as mkdata writes them), each packed and unpacked as a stream of
// its own, as the game stores and loads them; beside it zstd (level 3) and
// lz4 (its default) on the same members, each member its own frame too.
// Rounds alternate the three decoders so that a loaded machine slows all
// alike; each round's times give a ratio, and the best round of each is its
// figure. Figures are MiB/s of unpacked data, one core (run it pinned:
// taskset -c N). The packer's output is hashed so that a change of the
// packed bytes shows.
//
//   bench_lzss [GAME_FOLDER [ROUNDS (9)]]   (without a folder the sample
//                                            folder is written first)
#include "foundation/lzss.h"
#include "sample_game.h"
#include "bench_help.h"
#include "support/package_members.h"

#include <lz4.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every package and track load unpacks: at least as fast as a modern
// general-purpose decoder (zstd's) on the same data; packing at 50 MiB/s.
constexpr double kUnpackTarget = 1.0; // times zstd -3's decoder
constexpr double kPackTarget = 50.0;  // MiB/s

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Member {
    std::vector<uint8_t> data;             // as the game reads it
    std::vector<uint8_t> lzss, zstd, lz4;  // each packed alone
};

struct Packer {
    std::vector<uint8_t> work = std::vector<uint8_t>(LZSS_WORK_BYTES);
    LzssState s{work.data(), 0};
};

uint64_t fnv1a(uint64_t hash, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : 0.0;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_lzss [GAME_FOLDER [ROUNDS]]\n"
    "The LZSS coder packing and unpacking every member of the game folder's packages, beside\n"
    "zstd (level 3) and lz4 on the same members: MiB/s of unpacked data, the best round of\n"
    "each, one core (run it pinned: taskset -c N).\n" BENCH_GAME_FOLDER_HELP
    "  ROUNDS       rounds of the three decoders, alternating (9)\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables,
                     kHelpGameVariables}))
        return 0;
    BenchGameFolder folder(argc, argv, "lzss");
    if (folder.path().empty())
        return 1;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    size_t packages = 0;
    bool damaged = false;
    std::vector<Member> members;
    for (std::vector<uint8_t>& data : packageMembers(folder.path(), &packages, &damaged))
        members.push_back(Member{std::move(data), {}, {}, {}});
    if (damaged)
        std::abort();
    size_t total = 0, largest = 0;
    for (const Member& m : members) {
        total += m.data.size();
        largest = std::max(largest, m.data.size());
    }
    if (members.empty()) {
        std::fprintf(stderr, "bench_lzss: no package members in %s\n", folder.path().c_str());
        return 1;
    }
    const double mib = double(total) / (1024.0 * 1024.0);
    std::printf("lzss: %zu members of %zu packages, %.1f MiB, each its own stream; %d rounds; load %.2f\n",
                members.size(), packages, mib, rounds, loadAverage());

    // Packing: the best of three passes over all members for each coder.
    Packer packer;
    std::vector<uint8_t> scratch(largest + largest / 8 + 64);
    double packLzss = 1e9, packZstd = 1e9, packLz4 = 1e9;
    size_t lzssBytes = 0, zstdBytes = 0, lz4Bytes = 0;
    uint64_t packedHash = 1469598103934665603ull;
    for (int pass = 0; pass < 3; ++pass) {
        auto start = Clock::now();
        for (Member& m : members) {
            size_t length = scratch.size();
            if (!lzss_Pack(&packer.s, m.data.data(), m.data.size(), scratch.data(), &length))
                std::abort();
            m.lzss.assign(scratch.begin(), scratch.begin() + ptrdiff_t(length));
        }
        packLzss = std::min(packLzss, secondsSince(start));
        start = Clock::now();
        for (Member& m : members) {
            m.zstd.resize(ZSTD_compressBound(m.data.size()));
            const size_t length = ZSTD_compress(m.zstd.data(), m.zstd.size(), m.data.data(), m.data.size(), 3);
            if (ZSTD_isError(length))
                std::abort();
            m.zstd.resize(length);
        }
        packZstd = std::min(packZstd, secondsSince(start));
        start = Clock::now();
        for (Member& m : members) {
            m.lz4.resize(size_t(LZ4_compressBound(int(m.data.size()))));
            const int length = LZ4_compress_default(reinterpret_cast<const char*>(m.data.data()),
                                                    reinterpret_cast<char*>(m.lz4.data()), int(m.data.size()),
                                                    int(m.lz4.size()));
            if (length <= 0)
                std::abort();
            m.lz4.resize(size_t(length));
        }
        packLz4 = std::min(packLz4, secondsSince(start));
    }
    for (const Member& m : members) {
        lzssBytes += m.lzss.size();
        zstdBytes += m.zstd.size();
        lz4Bytes += m.lz4.size();
        packedHash = fnv1a(packedHash, m.lzss);
    }

    // Unpacking in alternating rounds, every output checked.
    std::vector<uint8_t> out(largest + 64);
    ZSTD_DCtx* context = ZSTD_createDCtx();
    std::vector<double> lzss, zstd, lz4, ratios;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        for (const Member& m : members)
            if (!lzss_Unpack(m.lzss.data(), m.lzss.size(), out.data(), m.data.size()))
                std::abort();
        lzss.push_back(secondsSince(start));
        start = Clock::now();
        for (const Member& m : members)
            if (ZSTD_decompressDCtx(context, out.data(), m.data.size(), m.zstd.data(), m.zstd.size()) != m.data.size())
                std::abort();
        zstd.push_back(secondsSince(start));
        start = Clock::now();
        for (const Member& m : members)
            if (LZ4_decompress_safe(reinterpret_cast<const char*>(m.lz4.data()), reinterpret_cast<char*>(out.data()),
                                    int(m.lz4.size()), int(m.data.size())) != int(m.data.size()))
                std::abort();
        lz4.push_back(secondsSince(start));
        ratios.push_back(zstd.back() / lzss.back());
    }
    ZSTD_freeDCtx(context);
    for (const Member& m : members) {
        if (!lzss_Unpack(m.lzss.data(), m.lzss.size(), out.data(), m.data.size()) ||
            !std::equal(m.data.begin(), m.data.end(), out.begin()))
            std::abort();
    }
    const double best = *std::min_element(lzss.begin(), lzss.end());
    const double bestZstd = *std::min_element(zstd.begin(), zstd.end());
    const double bestLz4 = *std::min_element(lz4.begin(), lz4.end());
    std::printf("lzss pack: %.1f MiB/s (target %.0f), ratio %.3f, packed bytes hash %016llx; zstd -3: %.0f MiB/s, "
                "ratio %.3f; lz4: %.0f MiB/s, ratio %.3f\n",
                mib / packLzss, kPackTarget, double(lzssBytes) / double(total),
                static_cast<unsigned long long>(packedHash), mib / packZstd, double(zstdBytes) / double(total),
                mib / packLz4, double(lz4Bytes) / double(total));
    std::printf("lzss unpack: %.0f MiB/s; zstd -3 decoder: %.0f MiB/s; lz4 decoder: %.0f MiB/s (best rounds)\n",
                mib / best, mib / bestZstd, mib / bestLz4);
    std::printf("lzss unpack against zstd -3's decoder, round by round: %.2f-%.2fx, median %.2fx, best against best "
                "%.2fx (target %.1fx); load %.2f\n",
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                median(ratios), bestZstd / best, kUnpackTarget, loadAverage());
    return 0;
}
