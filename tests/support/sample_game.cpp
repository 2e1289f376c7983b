#include "support/sample_game.h"

#include "mkdata/sample_folder.h"
#include "support/temp_dir.h"

#include <memory>

namespace fs = std::filesystem;

bool copySampleGameFolder(const fs::path& folder)
{
    // The writer gives the same bytes on every run: one copy serves all.
    static std::unique_ptr<TempDir> written;
    if (!written) {
        auto dir = std::make_unique<TempDir>();
        if (sample_WriteGameFolder((dir->path() / "game").string().c_str()) != 1)
            return false;
        written = std::move(dir);
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(written->path() / "game", folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}
