// Runs a libFuzzer target over seed files: "--seeds" then files or folders
// of files, each file one input. In a build with libFuzzer (VRAX_LIBFUZZER)
// any other command line goes to libFuzzer, so one program serves both the
// seed runs of the tests and fuzzing. Every target is linked in: the name the
// program is started by, fuzz_NAME, picks target NAME. A target may name
// its largest input and libFuzzer options of its own, which go before the
// command line's.
#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef VRAX_LIBFUZZER
extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t*, size_t));
#endif

static const FuzzTarget* g_target = nullptr;

// AddressSanitizer hands the memory freed into its allocator back to the
// system every five seconds, and the decoders the targets start for every
// input (FFmpeg's, libsndfile's) take it again a page fault at a time, each
// hand-back a flush of every core's address cache, which a loaded machine
// makes slower still: that cost a movie input a third of its time. The
// program keeps its memory instead; what the sanitizer finds is the same.
// Options given in ASAN_OPTIONS still come after these.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return g_target->run(data, size); }

// The target the program's name picks: fuzz_NAME, or null.
static const FuzzTarget* targetNamed(const char* program)
{
    std::string_view name = program;
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (!name.starts_with("fuzz_"))
        return nullptr;
    name.remove_prefix(5);
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (name == kFuzzTargets[i].name)
            return &kFuzzTargets[i];
    return nullptr;
}

static int runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so the sanitizers see reads past it.
    std::vector<uint8_t> exact(bytes);
    const std::filesystem::path folder = std::filesystem::current_path();
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    // libFuzzer reads and writes the corpus through the paths it was given,
    // often relative ones: a target must leave the working folder alone.
    if (std::filesystem::current_path() != folder) {
        std::fprintf(stderr, "%s: the target left the working folder for %s\n", path.c_str(),
                     std::filesystem::current_path().c_str());
        std::filesystem::current_path(folder);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    g_target = targetNamed(argc > 0 ? argv[0] : "");
    if (!g_target) {
        std::fprintf(stderr, "start this program as fuzz_NAME (a link to it), NAME one of:\n");
        for (size_t i = 0; i < kFuzzTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
        return 2;
    }
    const bool seeds = argc > 1 && std::string_view(argv[1]) == "--seeds";
#ifdef VRAX_LIBFUZZER
    if (!seeds) {
        std::vector<char*> arguments(argv, argv + argc);
        std::string maxLen;
        const bool given = std::any_of(arguments.begin(), arguments.end(),
                                       [](const char* a) { return std::string_view(a).starts_with("-max_len="); });
        // A target whose inputs may be larger than libFuzzer's default
        // (files that nest records deeply) names its largest input;
        // "-max_len=" on the command line still decides.
        if (g_target->maxLen && !given) {
            maxLen = "-max_len=" + std::to_string(g_target->maxLen());
            arguments.insert(arguments.begin() + 1, maxLen.data());
        }
        // libFuzzer takes the last of an option given twice: the target's
        // go first, so the command line's win.
        if (g_target->options)
            for (const char* const* option = g_target->options(); *option; ++option)
                arguments.insert(arguments.begin() + 1, const_cast<char*>(*option));
        arguments.push_back(nullptr);
        int count = int(arguments.size() - 1);
        char** list = arguments.data();
        return LLVMFuzzerRunDriver(&count, &list, LLVMFuzzerTestOneInput);
    }
#endif
    int failures = 0;
    int count = 0;
    for (int i = seeds ? 2 : 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                failures += runFile(f);
                ++count;
            }
        } else {
            failures += runFile(arg);
            ++count;
        }
    }
    // Every target also gets the empty input.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%d inputs run\n", count + 1);
    if (count == 0) {
        std::fprintf(stderr, "no seed files found\n");
        return 1;
    }
    return failures ? 1 : 0;
}
