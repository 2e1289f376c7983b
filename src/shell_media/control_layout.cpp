/*
 * Keeps the array of control layouts that turn input handles into action values, and moves them to
 * and from packed files. Start-up puts the built-in layout in first, adds one record per readable
 * file, then sorts by name; shut-down saves changed records and frees the array. An empty file
 * name marks the built-in record, which is therefore neither saved nor deleted. Adding, deleting
 * and sorting move records, so old indexes and pointers go stale, and a guard object re-aims the
 * pointer held in the spare control record.
 */
#include "shell_media/control_layout.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/packed_file.h"
#include "foundation/sorting.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kMagicText[] = "1LCR";
const char kDefaultName[] = "Default keyboard";
const char kDefaultFolder[] = "ControlLayouts";
const char kControlLayoutSkipped[] = "Skipped control layout: '";

// Every combination taken when probing for a free file name before giving
// up; far beyond what a layouts folder holds.
constexpr uint32_t kMaxFileNumber = 100000;

// While loaded, the array holds at least the built-in record, so layouts is null when count is 0.
// The two text buffers back returned pointers, so a later call overwrites what an earlier one
// returned.
struct ControlLayoutModule {
    ControlLayout* layouts = nullptr; // null while none are loaded
    int32_t count = 0;
    char folder[CTRLLAYOUT_PATH_SIZE] = {};
    char16_t text[CTRLLAYOUT_TEXT_SIZE] = {};
    char actionName[16] = {};
};

ControlLayoutModule g_controlLayout;

// Built-in bindings: action, flags, first combination, second combination,
// and the first joystick's (pad's, wheel's) for the menus.
// A combination left out of a row binds nothing.
struct DefaultBinding {
    // Copied as is into the action's flags; only bit 0, the level bit, changes how this module
    // evaluates the action.
    uint32_t flags = 0;
    uint32_t first[CTRLLAYOUT_COMBINATION_HANDLES] = {};
    uint32_t second[CTRLLAYOUT_COMBINATION_HANDLES] = {};
    uint32_t third[CTRLLAYOUT_COMBINATION_HANDLES] = {};
    uint32_t fourth[CTRLLAYOUT_COMBINATION_HANDLES] = {};
};

constexpr uint32_t kFirstMouseButton = 0x10000080;
// The first joystick: its first two axes by halves, its first hat by
// direction and its first two buttons drive the menus as the keys do.
constexpr uint32_t kPad = 0x20000000;
// An axis handle alone means its positive half, right or down; adding INPUT_NEGATIVE_HALF names
// the other half. The Y axis is one above the X axis, so kPadYDown is 0x20000001.
constexpr uint32_t kPadXRight = kPad, kPadXLeft = kPad + INPUT_NEGATIVE_HALF;
constexpr uint32_t kPadYDown = kPad + 1, kPadYUp = kPad + 1 + INPUT_NEGATIVE_HALF;
constexpr uint32_t kPadHatUp = kPad + INPUT_FIRST_HAT_DIRECTION, kPadHatRight = kPadHatUp + 1,
                   kPadHatDown = kPadHatUp + 2, kPadHatLeft = kPadHatUp + 3;
constexpr uint32_t kPadFirstButton = kPad + INPUT_FIRST_BUTTON, kPadSecondButton = kPadFirstButton + 1;

// Indexed by action number, so moving a row rebinds actions. Row 24 has flags 3, the level bit
// plus bit 1, and four single-handle alternatives; row 31 has two alternatives of two keys that
// must be held together.
const DefaultBinding kDefaultBindings[CTRLLAYOUT_ACTIONS] = {
    {1, {203}, {}},               // 0 steer left: Left arrow
    {1, {205}, {}},               // 1 steer right: Right arrow
    {1, {200}, {}},               // 2 throttle: Up arrow
    {1, {208}, {}},               // 3 brake: Down arrow
    {1, {29}, {}},                // 4 Left Ctrl
    {0, {31}, {}},                // 5 shift up: S
    {0, {30}, {}},                // 6 shift down: A
    {8, {kFirstMouseButton}, {}}, // 7
    {8, {2}, {}},                 // 8-14: keys 1-7
    {8, {3}, {}},
    {8, {4}, {}},
    {8, {5}, {}},
    {8, {6}, {}},
    {8, {7}, {}},
    {8, {8}, {}},
    {2, {60}, {}},    // 15 F2
    {2, {59}, {}},    // 16 F1
    {1, {42}, {}},    // 17 Left Shift
    {2, {61}, {}},    // 18 F3
    {2, {62}, {}},    // 19 F4
    {0, {20}, {}},    // 20 text entry: T
    {1, {41}, {}},    // 21 grave
    {1, {15}, {}},    // 22 Tab
    {2, {1}, {kPadSecondButton}}, // 23 Escape or the pad's second button: the race's pause
    {3, {203}, {75}, {kPadXLeft}, {kPadHatLeft}}, // 24-27 arrows, the numpad arrows, the pad
    {3, {205}, {77}, {kPadXRight}, {kPadHatRight}},
    {3, {200}, {72}, {kPadYUp}, {kPadHatUp}},
    {3, {208}, {80}, {kPadYDown}, {kPadHatDown}},
    {3, {28}, {156}, {kPadFirstButton}}, // 28 Enter, numpad Enter, the pad's first button
    {2, {1}, {kPadSecondButton}},        // 29 Escape or the pad's second button
    {0, {88}, {}},            // 30 snapshot: F12
    {4, {56, 62}, {184, 62}}, // 31 Alt+F4, left or right Alt
};

bool isLoaded() { return g_controlLayout.layouts != nullptr; }

// A new array of count records holding the old ones; the old array stays.
ControlLayout* allocArray(int32_t count)
{
    auto* records = static_cast<ControlLayout*>(mem_Alloc(nullptr, uint32_t(count) * CTRLLAYOUT_SIZE, 4));
    if (records)
        std::memset(records, 0, size_t(count) * CTRLLAYOUT_SIZE);
    return records;
}

// Copies the old records and leaves one zeroed record at index count for the caller to fill. The
// module is not touched, so a caller that fails later frees the new array and the old one stays in
// use.
ControlLayout* growArray()
{
    ControlLayout* grown = allocArray(g_controlLayout.count + 1);
    if (grown && g_controlLayout.count)
        std::memcpy(grown, g_controlLayout.layouts, size_t(g_controlLayout.count) * CTRLLAYOUT_SIZE);
    return grown;
}

// Takes ownership of the new array and frees the old one, so pointers into the old one dangle
// afterwards. Null and 0 bring back the unloaded state.
void adoptArray(ControlLayout* grown, int32_t count)
{
    if (g_controlLayout.layouts)
        mem_Free(g_controlLayout.layouts);
    g_controlLayout.layouts = grown;
    g_controlLayout.count = count;
}

// The spare record's layout pointer points into the array; when the array
// moves (a layout made or deleted, all saved and freed) it follows its layout
// by file name (or name, for the built-in one), or becomes null.
class SpareFollower {
public:
    // Must run before the array changes, since it copies the identifying names while the record's
    // address is still good. A null pointer or a layout outside the array leaves m_inArray false,
    // and the spare record is then left alone.
    SpareFollower()
    {
        const ControlLayout* layout = ginput_Spare()->layout;
        // Compared as integers because the layout may lie outside the array, and C++ gives no
        // portable order to pointers into unrelated objects. With 3 records the range is 8604
        // bytes, end excluded.
        const auto at = reinterpret_cast<uintptr_t>(layout);
        const auto first = reinterpret_cast<uintptr_t>(g_controlLayout.layouts);
        m_inArray = g_controlLayout.layouts && at >= first && at < first + uintptr_t(g_controlLayout.count) * CTRLLAYOUT_SIZE;
        if (m_inArray) {
            std::memcpy(m_fileName, layout->fileName, sizeof m_fileName);
            std::memcpy(m_name, layout->name, sizeof m_name);
        }
    }
    // Runs when the caller returns and searches the array as it is then. After a free the count is
    // 0, so the pointer becomes null; after a failed change the same record is found again.
    ~SpareFollower()
    {
        if (!m_inArray)
            return;
        ControlLayout* found = nullptr;
        for (int32_t i = 0; i < g_controlLayout.count && !found; ++i) {
            const ControlLayout& l = g_controlLayout.layouts[i];
            // The file name tells saved layouts apart even if two share a display name. The
            // built-in one has no file, so it is matched by name among records without a file.
            if (m_fileName[0] ? std::strncmp(l.fileName, m_fileName, sizeof m_fileName) == 0
                              : !l.fileName[0] && std::strncmp(l.name, m_name, sizeof m_name) == 0)
                found = &g_controlLayout.layouts[i];
        }
        ginput_Spare()->layout = found;
    }
    SpareFollower(const SpareFollower&) = delete;
    SpareFollower& operator=(const SpareFollower&) = delete;

private:
    bool m_inArray = false;
    char m_fileName[CTRLLAYOUT_PATH_SIZE] = {};
    char m_name[CTRLLAYOUT_NAME_SIZE] = {};
};

// Records move in memory here, so indexes taken earlier no longer fit. The built-in layout is
// sorted like the others and need not stay at index 0.
void sortLayouts()
{
    if (g_controlLayout.count < 2)
        return;
    if (!sort_ByKey(g_controlLayout.layouts, g_controlLayout.count, CTRLLAYOUT_SIZE, offsetof(ControlLayout, name), CTRLLAYOUT_NAME_SIZE))
        LOG_WARNING("Couldn't sort control layouts");
}

// Builds the prefix that file names are appended to: "ControlLayouts" becomes "ControlLayouts\",
// while a path already ending in a backslash is kept. Taking at most 506 characters leaves room
// for the separator and the final zero in the 512-byte buffer.
void setFolder()
{
    const char* configured = main_Settings.pathControlLayouts[0] ? main_Settings.pathControlLayouts : kDefaultFolder;
    char folder[CTRLLAYOUT_FOLDER_MAX + 1];
    str_CopyCut(folder, sizeof folder, configured);
    size_t length = std::strlen(folder);
    if (length >= 2 && folder[length - 1] != '\\')
        std::snprintf(g_controlLayout.folder, sizeof g_controlLayout.folder, "%s\\", folder);
    else
        str_CopyCut(g_controlLayout.folder, sizeof g_controlLayout.folder, folder);
}

void loadFolder()
{
    std::vector<files::ScanEntry> entries;
    // A folder that cannot be scanned is no error; the built-in layout is then the only one.
    if (files::scanFolder(g_controlLayout.folder, "*.RCL", &entries) != files::ERR_NONE)
        return;
    for (const files::ScanEntry& entry : entries) {
        if (entry.directory)
            continue;
        std::string path = std::string(g_controlLayout.folder) + entry.name;
        // The file is read into the extra record of a larger copy, which is adopted only once the
        // file proves valid. With 2 records loaded, the new one gets index 2 and the count becomes
        // 3.
        ControlLayout* grown = growArray();
        if (!grown) {
            LOG_WARNING(kControlLayoutSkipped, entry.name.c_str(), "'");
            continue;
        }
        if (ctrllayout_LoadFile(path.c_str(), &grown[g_controlLayout.count]))
            adoptArray(grown, g_controlLayout.count + 1);
        else
            mem_Free(grown);
    }
}

void readCombination(ByteReader& in, ControlCombination& c)
{
    for (uint32_t& handle : c.handles)
        handle = in.u32le();
    c.spare = in.u32le();
}

// The Windows-style folder part of a path, up to and including its last
// separator; empty when there is none.
std::string folderOf(const char* path)
{
    std::string p = path;
    size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Creates every folder along the path, each prefix ending at a separator.
void createFolders(const std::string& folder)
{
    // Starts at 1 so that a leading separator gives no empty prefix. For "a\b\" the prefixes are
    // "a" and then "a\b", parents first, because a folder can only be made inside an existing one.
    for (size_t i = 1; i < folder.size(); ++i) {
        if (folder[i] != '\\' && folder[i] != '/')
            continue;
        std::string prefix = folder.substr(0, i);
        if (!files::isDirectory(prefix.c_str()))
            files::createDirectory(prefix.c_str());
    }
}

// The file name of a new layout: the folder, the name's ASCII letters and
// digits and the first free number. Empty when none is free.
std::string freeFileName(const char* name)
{
    // Different layout names can clean to the same text, and the number keeps their files apart.
    // "My Pad 2" gives "MyPad2_0.RCL", or "MyPad2_1.RCL" if that exists; a name with nothing left
    // gives "_0.RCL".
    std::string cleaned;
    for (const char* c = name; *c; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            cleaned += char(ch);
    }
    for (uint32_t n = 0; n < kMaxFileNumber; ++n) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "_%ld.RCL", long(n));
        std::string path = std::string(g_controlLayout.folder) + cleaned + tail;
        // The path must leave room for its final zero in the record, as a cut path would name
        // another file.
        if (path.size() < CTRLLAYOUT_PATH_SIZE && !files::exists(path.c_str()))
            return path;
    }
    return std::string();
}

// n is the write position, carried from call to call. The last index written is 318, which leaves
// element 319 for the caller's final zero; text that does not fit is dropped, and null adds
// nothing.
void appendText(uint32_t& n, const char16_t* text)
{
    for (; text && *text && n < CTRLLAYOUT_TEXT_SIZE - 1; ++text)
        g_controlLayout.text[n++] = *text;
}

void appendAscii(uint32_t& n, const char* text)
{
    for (; *text && n < CTRLLAYOUT_TEXT_SIZE - 1; ++text)
        g_controlLayout.text[n++] = char16_t(static_cast<unsigned char>(*text));
}

} // namespace

// Zeroing first leaves the file name empty, which marks the layout as built-in for the rest of the
// module, and leaves force feedback off.
void ctrllayout_MakeDefault(ControlLayout* out)
{
    std::memset(out, 0, sizeof *out);
    out->magic = CTRLLAYOUT_MAGIC;
    str_CopyCut(out->name, sizeof out->name, kDefaultName);
    // Each group gets dead zone 0, then 128 for range, curve and scale; group 1 fills bytes 4 to 7
    // with 0, 128, 128, 128.
    for (uint32_t group = 0; group < 3; ++group) {
        out->response[group * 4 + 0] = 0;
        out->response[group * 4 + 1] = 128;
        out->response[group * 4 + 2] = 128;
        out->response[group * 4 + 3] = 128;
    }
    for (uint32_t a = 0; a < CTRLLAYOUT_ACTIONS; ++a) {
        ControlAction& action = out->actions[a];
        action.number = a;
        action.flags = kDefaultBindings[a].flags;
        for (uint32_t h = 0; h < CTRLLAYOUT_COMBINATION_HANDLES; ++h) {
            action.combinations[0].handles[h] = kDefaultBindings[a].first[h];
            action.combinations[1].handles[h] = kDefaultBindings[a].second[h];
            action.combinations[2].handles[h] = kDefaultBindings[a].third[h];
            action.combinations[3].handles[h] = kDefaultBindings[a].fourth[h];
        }
    }
}

// Writes the fields in the order ctrllayout_ReadImage takes them, so the two must change together,
// and the total must stay 2868 bytes or the reader refuses it. The file name and flags go out as
// they stand; ctrllayout_SaveFile clears the name and the modified bit first.
std::vector<uint8_t> ctrllayout_WriteImage(const ControlLayout& image)
{
    ByteWriter out;
    out.u32le(image.magic);
    out.bytes(image.fileName, sizeof image.fileName);
    out.bytes(image.name, sizeof image.name);
    out.u32le(image.flags);
    out.bytes(image.response, sizeof image.response);
    for (const ControlAction& action : image.actions) {
        out.u32le(action.number);
        out.u32le(action.flags);
        for (const ControlCombination& c : action.combinations) {
            for (uint32_t handle : c.handles)
                out.u32le(handle);
            out.u32le(c.spare);
        }
    }
    return out.take();
}

// Parses into a local record and assigns out only at the end, so out keeps its old contents when
// the data is refused. With a null path the file name stays empty, as in the built-in layout.
bool ctrllayout_ReadImage(const void* data, size_t size, const char* path, ControlLayout* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return false;
    }
    const char* shown = path ? path : log_EmptyText;
    if (!data || size != CTRLLAYOUT_SIZE) {
        LOG_WARNING(kControlLayoutSkipped, shown, "' (Illegal size)");
        return false;
    }
    ByteReader in(data, size);
    ControlLayout image;
    image.magic = in.u32le();
    if (image.magic != CTRLLAYOUT_MAGIC) {
        LOG_WARNING(kControlLayoutSkipped, shown, "' (Illegal version ID)");
        return false;
    }
    in.skip(CTRLLAYOUT_PATH_SIZE); // the file name is the loader's
    std::memset(image.fileName, 0, sizeof image.fileName);
    in.bytes(image.name, sizeof image.name);
    image.name[CTRLLAYOUT_NAME_SIZE - 1] = 0; // a name always ends in the record
    // The modified bit has meaning only in memory; left set, it would make shut-down rewrite an
    // unchanged file.
    image.flags = in.u32le() & ~CTRLLAYOUT_FLAG_MODIFIED;
    in.bytes(image.response, sizeof image.response);
    for (ControlAction& action : image.actions) {
        action.number = in.u32le();
        action.flags = in.u32le();
        for (ControlCombination& c : action.combinations)
            readCombination(in, c);
    }
    if (in.failed()) { // cannot happen with the size checked; the reader's own guard
        LOG_WARNING(kControlLayoutSkipped, shown, "' (Illegal size)");
        return false;
    }
    if (path)
        str_CopyCut(image.fileName, sizeof image.fileName, path);
    *out = image;
    return true;
}

uint32_t ctrllayout_LoadFile(const char* path, ControlLayout* out)
{
    if (!path || !out) {
        LOG_NULL_ARG();
        return 0;
    }
    UGP007_FileHandler handler;
    // A damaged layout is skipped below, and the others still load.
    handler.SetDamageKind(LOG_KIND_WARNING);
    uint32_t size = 0;
    void* loaded = handler.LoadUnpack(path, &size, nullptr);
    if (!loaded) {
        LOG_TRACE();
        LOG_WARNING(kControlLayoutSkipped, path, "' (Couldn't load)");
        return 0;
    }
    // The layout is copied out of the buffer here, so the buffer can be freed whether or not the
    // image was accepted.
    uint32_t ok = ctrllayout_ReadImage(loaded, size, path, out);
    handler.FreeBuffer(loaded);
    return ok;
}

// The image must carry its target path in fileName. The path is blanked only while the bytes are
// built and put back before the write, so the record still knows its file if the save fails.
uint32_t ctrllayout_SaveFile(ControlLayout* image)
{
    if (!image) {
        LOG_NULL_ARG();
        return 0;
    }
    char fileName[CTRLLAYOUT_PATH_SIZE];
    std::memcpy(fileName, image->fileName, sizeof fileName);
    fileName[CTRLLAYOUT_PATH_SIZE - 1] = 0;
    std::memset(image->fileName, 0, sizeof image->fileName);
    image->flags &= ~CTRLLAYOUT_FLAG_MODIFIED;
    createFolders(folderOf(fileName));
    std::vector<uint8_t> bytes = ctrllayout_WriteImage(*image);
    std::memcpy(image->fileName, fileName, sizeof fileName);
    // The handler writes a temporary file and renames it over the old one,
    // so a failed save never leaves a broken layout behind.
    UGP007_FileHandler handler;
    if (handler.SavePacked(fileName, bytes.data(), uint32_t(bytes.size()), SAVE_MODE_PACK | SAVE_MODE_OVERWRITE, 0) !=
        FILE_OK) {
        image->flags |= CTRLLAYOUT_FLAG_MODIFIED; // still to be saved
        LOG_TRACE();
        return 0;
    }
    return 1;
}

// The built-in layout goes in before the folder is read, so a successful start leaves at least one
// record. Only failing to get that first record makes this return false. A second call keeps the
// loaded array.
bool ctrllayout_Init()
{
    if (isLoaded()) {
        LOG_WARNING("ControlLayouts already loaded");
        return true;
    }
    ControlLayout* first = allocArray(1);
    if (!first) {
        LOG_TRACE();
        return false;
    }
    ctrllayout_MakeDefault(first);
    adoptArray(first, 1);
    setFolder();
    loadFolder();
    sortLayouts();
    LOG_INFO("Control layouts init ok");
    return true;
}

// Works in an enlarged copy until the file is written. A failure on the way frees the copy and
// leaves the loaded layouts as they were. After success the sort may have put the new layout at
// any index, so callers must look it up again.
uint32_t ctrllayout_New(const char* name, int32_t templateIndex)
{
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!isLoaded()) {
        LOG_ERROR("No control layouts are loaded");
        return 0;
    }
    if (templateIndex < 0 || templateIndex >= g_controlLayout.count)
        templateIndex = ctrllayout_GetIndexByName(kDefaultName);
    // Declared before the array is replaced and destroyed after the sort, so the spare record's
    // pointer follows its layout to the final place.
    SpareFollower follow;
    ControlLayout* grown = growArray();
    if (!grown) {
        LOG_TRACE();
        return 0;
    }
    ControlLayout& fresh = grown[g_controlLayout.count];
    // Takes bindings, response and flags from the template; its names must then be replaced, or
    // two records would claim the same file.
    fresh = grown[templateIndex];
    std::memset(fresh.fileName, 0, sizeof fresh.fileName);
    std::memset(fresh.name, 0, sizeof fresh.name);
    str_CopyCut(fresh.name, sizeof fresh.name, name);
    fresh.flags |= CTRLLAYOUT_FLAG_MODIFIED;
    std::string path = freeFileName(fresh.name);
    if (path.empty()) {
        LOG_ERROR("Couldn't save control layout", fresh.name);
        mem_Free(grown);
        return 0;
    }
    str_CopyCut(fresh.fileName, sizeof fresh.fileName, path.c_str());
    if (!ctrllayout_SaveFile(&fresh)) {
        LOG_TRACE();
        mem_Free(grown);
        return 0;
    }
    adoptArray(grown, g_controlLayout.count + 1);
    sortLayouts();
    return 1;
}

// Removes the file first and the record after. A file or folder already gone counts as deleted, so
// the record can still be dropped.
uint32_t ctrllayout_DeleteById(int32_t index)
{
    if (!isLoaded()) {
        LOG_ERROR("No control layouts are loaded");
        return 0;
    }
    if (index < 0 || index >= g_controlLayout.count) {
        LOG_ERROR("Illegal control layout ID");
        return 0;
    }
    ControlLayout& layout = g_controlLayout.layouts[index];
    if (!layout.fileName[0])
        return 0; // the built-in layout has no file and always stays
    uint32_t e = files::removeFile(layout.fileName);
    if (e != files::ERR_NONE && e != files::ERR_FILE_NOT_FOUND && e != files::ERR_PATH_NOT_FOUND) {
        // Kept, or it would come back at the next start.
        LOG_ERROR("Couldn't delete control layout", layout.fileName);
        return 0;
    }
    // Must remember the spare layout before the records shift. If that is the layout being
    // deleted, no record matches afterwards and the pointer becomes null.
    SpareFollower follow;
    // Deleting index 1 of 4 moves 2 records down, and deleting the last moves none. The order by
    // name is kept, so no sort is needed.
    std::memmove(&g_controlLayout.layouts[index], &g_controlLayout.layouts[index + 1], size_t(g_controlLayout.count - index - 1) * CTRLLAYOUT_SIZE);
    --g_controlLayout.count;
    return 1;
}

// A layout that fails to save is noted and dropped with the rest, so the result is 1 either way.
// The spare pointer, if it was into the array, turns null once the array is gone.
uint32_t ctrllayout_SaveAll()
{
    SpareFollower follow;
    for (int32_t i = 0; i < g_controlLayout.count; ++i) {
        ControlLayout& layout = g_controlLayout.layouts[i];
        if (!layout.fileName[0] || !(layout.flags & CTRLLAYOUT_FLAG_MODIFIED))
            continue;
        if (!ctrllayout_SaveFile(&layout))
            LOG_NOTE("Couldn't save control layout", layout.name);
    }
    adoptArray(nullptr, 0);
    return 1;
}

int32_t ctrllayout_GetCount() { return isLoaded() ? g_controlLayout.count : -1; }

// The pointer is good only until the array is next replaced, sorted or shortened. With nothing
// loaded the count is 0, so no index passes.
ControlLayout* ctrllayout_GetByIndex(int32_t index)
{
    if (index < 0 || index >= g_controlLayout.count) {
        LOG_ERROR("Illegal control layout index");
        return nullptr;
    }
    return &g_controlLayout.layouts[index];
}

// Compares addresses, not contents, so a copy of a loaded layout is not found. As 0 is also a
// valid index, it does not prove a match.
int32_t ctrllayout_GetIndex(const ControlLayout* image)
{
    for (int32_t i = 0; i < g_controlLayout.count; ++i)
        if (&g_controlLayout.layouts[i] == image)
            return i;
    return 0;
}

int32_t ctrllayout_GetIndexByName(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    for (int32_t i = 0; i < g_controlLayout.count; ++i)
        if (str_EqualNoCase(g_controlLayout.layouts[i].name, name))
            return i;
    return 0;
}

// Null tells a missing name apart from a match at index 0, which ctrllayout_GetIndexByName cannot
// do. With equal names the first in array order wins.
ControlLayout* ctrllayout_FindByName(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return nullptr;
    }
    for (int32_t i = 0; i < g_controlLayout.count; ++i)
        if (str_EqualNoCase(g_controlLayout.layouts[i].name, name))
            return &g_controlLayout.layouts[i];
    return nullptr;
}

const char* ctrllayout_GetMagic() { return kMagicText; }

const char* ctrllayout_GetDefaultName() { return kDefaultName; }

const char* ctrllayout_GetActionName(int32_t action)
{
    if (action < 0 || action >= int32_t(CTRLLAYOUT_ACTIONS)) {
        LOG_ERROR("Illegal keyindex");
        return nullptr;
    }
    // The ids run on from 238, so action 5 gives "SID_243".
    std::snprintf(g_controlLayout.actionName, sizeof g_controlLayout.actionName, "SID_%d", 238 + action);
    return g_controlLayout.actionName;
}

const char16_t* ctrllayout_GetBindingText(const ControlLayout* image, int32_t action, int32_t combination)
{
    if (!image) {
        LOG_NULL_ARG();
        return nullptr;
    }
    if (action < 0 || action >= int32_t(CTRLLAYOUT_ACTIONS)) {
        LOG_ERROR("Illegal keyindex");
        return nullptr;
    }
    if (combination < 0 || combination >= int32_t(CTRLLAYOUT_COMBINATIONS)) {
        LOG_ERROR("Illegal combination");
        return nullptr;
    }
    const ControlCombination& c = image->actions[action].combinations[combination];
    uint32_t n = 0;
    for (uint32_t h = 0; h < CTRLLAYOUT_COMBINATION_HANDLES; ++h) {
        // Empty slots are skipped, so a combination without handles gives an empty text, not null.
        if (!c.handles[h])
            continue;
        if (h > 0)
            appendAscii(n, "+");
        appendAscii(n, "\"");
        // A control without a name is shown as its handle in hex, such as 0x20000001.
        if (const char16_t* name = hdl_GetName(c.handles[h])) {
            appendText(n, name);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", c.handles[h]);
            appendAscii(n, hex);
        }
        appendAscii(n, "\"");
    }
    g_controlLayout.text[n] = 0;
    return g_controlLayout.text;
}

// Stores the pointer itself, so the image must outlive its use there; SpareFollower looks after
// layouts in the array only. The setting takes the name, as a pointer would mean nothing in the
// next run.
bool ctrllayout_SetCurrent(ControlLayout* image)
{
    if (!image) {
        LOG_TRACE();
        return false;
    }
    ginput_Spare()->layout = image;
    str_CopyCut(main_Settings.controlLayout, sizeof main_Settings.controlLayout, image->name);
    return true;
}

// A level action takes the largest reading among its combinations, while other actions give
// INPUT_FULL or 0. When it returns false, the record is untouched.
bool ctrllayout_Apply(PlayerControl* record)
{
    if (!isLoaded() || !record || !record->layout)
        return false;
    const ControlLayout& layout = *record->layout;
    for (uint32_t a = 0; a < CTRLLAYOUT_ACTIONS; ++a) {
        const ControlAction& action = layout.actions[a];
        uint32_t value = 0;
        if (action.flags & ACTION_FLAG_LEVEL) {
            for (const ControlCombination& c : action.combinations) {
                // Only the first handle of a combination counts for a level. Readings of 0, 90, 40
                // and 0 give 90, so a key and a stick can share an action.
                uint32_t raw = hdl_GetRaw(c.handles[0]);
                if (raw > value)
                    value = raw;
            }
        } else {
            for (const ControlCombination& c : action.combinations) {
                bool any = false, allDown = true, wentDown = false;
                // For {56, 62} flag 0 must be set on both handles and flag 2 on at least one, so
                // either key may come last. The first combination that passes settles the action.
                for (uint32_t handle : c.handles) {
                    if (!handle)
                        continue;
                    any = true;
                    allDown = allDown && hdl_GetFlag0(handle);
                    wentDown = wentDown || hdl_GetFlag2(handle);
                }
                if (any && allDown && wentDown) {
                    value = INPUT_FULL;
                    break;
                }
            }
        }
        record->values[a] = value;
    }
    std::memcpy(record->response, layout.response, sizeof record->response);
    return true;
}
