#include "support/sample_game.h"

#include "mkdata/sample_folder.h"
#include "support/kept_folder.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Copies the kept folder `name`, written by `write` from what `writer` (a
// program file) holds, into `folder`.
bool copyKept(const std::string& name, const fs::path& writer, bool (*write)(const fs::path& into),
              const fs::path& folder)
{
    std::error_code ec;
    if (!fs::exists(writer, ec))
        return false;
    std::string why;
    return withKeptFolder(
        name, fileStamp(writer),
        [write](const fs::path& kept, std::string* reason) {
            if (write(kept / "game"))
                return true;
            *reason = "the sample game folder was not written";
            return false;
        },
        [&folder](const fs::path& kept) {
            std::error_code error;
            fs::create_directories(folder, error);
            fs::copy(kept / "game", folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     error);
            return !error;
        },
        &why);
}

} // namespace

bool copySampleGameFolder(const fs::path& folder)
{
    // The writer gives the same bytes on every run; this program's own copy
    // of it is the one under test, so the folder is kept for each program.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return copyKept("sample_game-" + self.filename().string(), self,
                    [](const fs::path& into) { return sample_WriteGameFolder(into.string().c_str()) == 1; }, folder);
}

bool copyMkdataFolder(const fs::path& folder)
{
    const fs::path mkdata = fs::path(VRAX_BIN_DIR) / "mkdata";
    return copyKept("sample_game-mkdata", mkdata,
                    [](const fs::path& into) { return runProgram({VRAX_BIN_DIR "/mkdata", into.string()}) == 0; },
                    folder);
}
