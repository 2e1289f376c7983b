// The screens' own files: a screen's widget file loose in the game folder
// first, the package's copy behind it, and saves that never leave half a file.
#include "frontend/menu_screen.h"

#include "foundation/error_reporter.h"
#include "foundation/path.h"
#include "foundation/streams.h"
#include "platform/files.h"
#include "renderer/gfx_texture.h"
#include "shell/file_load.h"
#include "widgets/objects.h"

#include <cstring>
#include <string>
#include <vector>

// A null path, a failed load or an empty file all leave IsOpen false, so callers test that instead
// of a result. The buffer belongs to this reader from here on and goes back through file_Free in
// the destructor.
MenuFileReader::MenuFileReader(const char* path)
{
    uint32_t size = 0;
    void* buffer = path ? file_Load(path, &size) : nullptr;
    if (buffer) {
        m_buffer = static_cast<uint8_t*>(buffer);
        m_size = size;
    }
}

MenuFileReader::~MenuFileReader() { file_Free(m_buffer); }

namespace {

std::string screenFilePath(const char* screen, const char* name)
{
    return std::string("Data\\Menu\\Data\\") + screen + "\\" + name;
}

} // namespace

// Swaps the picture inside the existing cache entry instead of adding a second entry of that name,
// so the next draw by name finds the new one.
bool MenuDrawDevice::ReloadPicture(const char* picture, const char* file, const char* choice, int32_t id)
{
    PictureCacheEntry* entry = fe_PictureFind(picture);
    if (entry) {
        // A quad queued earlier in this frame may still show the old one.
        if (entry->picture)
            texture_FreeAfterDraw(&entry->picture);
    } else {
        // The entry is made before the file is loaded, so a failed load leaves a name with a null
        // picture in the cache.
        entry = fe_PictureAppend(picture, nullptr);
        if (!entry)
            return false;
    }
    // Set before the load, so that a failure already counts against the player's choice and not
    // against the screen file.
    entry->chosen = true;
    GFX_HANDLE_PC* loaded = nullptr;
    if (!gfx_TextureLoadPlatform(&loaded, file)) {
        // For choice "track" and id 5 this reads "FILE (PICTURE of track id 5)".
        const std::string which =
            std::string(file) + " (" + picture + " of " + choice + " id " + std::to_string(id) + ")";
        LOG_ERROR(FE_CANT_LOAD_PICTURE, which.c_str(), readingFileNote().c_str());
        return false;
    }
    entry->picture = loaded;
    return true;
}

InStream* MenuScreen::OpenScreenFile(const char* screen, const char* name)
{
    if (!screen || !MeObjects::IsPlainFileName(name))
        return nullptr;
    const std::string path = screenFilePath(screen, name);
    std::vector<uint8_t> bytes;
    // Any read error, not just a missing file, falls through to the package copy. A loose file
    // that reads without error wins whatever its size, while the package copy must not be empty.
    if (files::readFile(path.c_str(), &bytes) == files::ERR_NONE)
        return new OwnedMemReader(std::move(bytes));
    auto* reader = new MenuFileReader(path.c_str());
    if (!reader->IsOpen()) {
        delete reader;
        return nullptr;
    }
    return reader;
}

InStream* MenuScreen::OpenScreenOriginal(const char* screen, const char* name)
{
    if (!screen || !MeObjects::IsPlainFileName(name))
        return nullptr;
    const std::string path = screenFilePath(screen, name);
    uint32_t size = 0;
    // Both copies must exist. Without a loose file OpenScreenFile has already read the package's
    // copy, so there is no second one to offer.
    if (!files::exists(path.c_str()) || !file_Exists(path.c_str(), &size, 0))
        return nullptr;
    auto* reader = new MenuFileReader(path.c_str());
    if (!reader->IsOpen()) {
        delete reader;
        return nullptr;
    }
    return reader;
}

OutStream* MenuScreen::CreateScreenFile(const char* screen, const char* name)
{
    if (!screen || !MeObjects::IsPlainFileName(name))
        return nullptr;
    const std::string path = screenFilePath(screen, name);
    // A write-protected file stays as it is.
    if (!Path(path.c_str()).IsWritable())
        return nullptr;
    // The screen's folder is made when the package alone held its files.
    std::string folder;
    // Builds the path one level at a time, "Data", "Data\Menu", "Data\Menu\Data" and then the
    // screen's folder, since each parent must exist before its child. A folder that can't be made
    // is not reported here; the stream then fails to open and the caller gets null.
    for (const std::string& part : {std::string("Data"), std::string("Menu"), std::string("Data"), std::string(screen)}) {
        folder += folder.empty() ? part : "\\" + part;
        if (!files::isDirectory(folder.c_str()))
            files::createDirectory(folder.c_str());
    }
    auto* stream = new MeAtomicFile(files::resolve(path.c_str()).c_str());
    if (!stream->IsOpen()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

void MenuScreen::SweepScreenFolders()
{
    for (const char* screen : {"Main", "Ingame", "Multi"}) {
        const std::string folder = std::string("Data\\Menu\\Data\\") + screen;
        if (!files::isDirectory(folder.c_str()))
            continue;
        for (const std::string& removed : files::sweepTemporaries(files::absolutePath(folder.c_str())))
            LOG_INFO("Removed '", removed.c_str(), "', the temporary file of a screen save that was cut off");
    }
}

uint32_t MenuFileReader::Skip(uint32_t count)
{
    // All or nothing: a skip past the end moves nothing. Comparing with what is left, not adding
    // to the position first, can't wrap, and it keeps m_position at or below m_size, which
    // Available's subtraction relies on.
    if (count > Available())
        return 0;
    m_position += count;
    return 1;
}

uint32_t MenuFileReader::GetByte(uint8_t* out)
{
    if (!out || Available() == 0)
        return 0;
    *out = m_buffer[m_position++];
    return 1;
}

uint32_t MenuFileReader::Read(void* buffer, uint32_t count)
{
    // A short read copies nothing and leaves the position alone. A null buffer is accepted for a
    // count of zero, which succeeds.
    if (count > Available() || (!buffer && count))
        return 0;
    // memcpy must not be given a null pointer even for zero bytes.
    if (count)
        std::memcpy(buffer, m_buffer + m_position, count);
    m_position += count;
    return 1;
}
