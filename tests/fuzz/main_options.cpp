// The main function's command-line options: the input is split at zero bytes
// into arguments. Each input runs in a private folder, so that nothing an
// option might touch lands beside the corpus.
#include "app/main_function.h"
#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

uint32_t quiet(const char*) { return 1; }

// The folder is entered for each input only: libFuzzer reads and writes its
// corpus through relative paths between the calls.
struct PrivateFolder {
    std::filesystem::path folder;
    PrivateFolder()
    {
        // The environment's temporary folder, as the test runs name it.
        const char* named = std::getenv("TMPDIR");
        std::string pattern = std::string(named && *named ? named : "/tmp") + "/vrax2-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        log_SetOutput(quiet);
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

struct InFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~InFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PrivateFolder folder;
    InFolder inside(folder.folder);
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= 64; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    RaceSetup.State = 0;
    gmain_SetArguments(int(argv.size()), argv.data());
    gmain_ParseOptions();
    if (gmain_SaveFramesName[GMAIN_FRAME_NAME_SIZE - 1] != 0)
        __builtin_trap();
    gmain_SetArguments(0, nullptr);
    gmain_ScriptName = nullptr;
    gmain_ReplayName = nullptr;
    return 0;
}
