// Persistent settings in place of the Windows registry: keys with sub-keys
// holding typed values (DWORD, string, binary), kept in one human-readable
// text file "settings.txt" under $XDG_CONFIG_HOME/vrax2/ (~/.config/vrax2/
// when unset). Key paths keep the registry's form ("Software\A\B") and are
// compared ignoring ASCII case, as are value names.
//
// Every write lands in the file at once (temporary file in the same folder,
// fsync, rename), so a second process reads what the first wrote; inside a
// group of changes the file is written once, at the group's end. Machine-wide
// keys are never ours: reading them answers "missing", writing them fails.
// A file the store cannot use as it stands is never lost: a damaged or empty
// one is set aside and what could be read of it written in its place at
// once; one it cannot set aside, cannot read or that is no file at all is
// left as it is, and changes then live in this process alone (see
// settings_TakeKeptAside and settings_TakeLeftAlone).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class SettingsRoot : uint32_t { CurrentUser, LocalMachine };

enum class SettingType : uint32_t { Missing, Dword, String, Binary };

struct SettingValue {
    SettingType type = SettingType::Missing;
    uint32_t dword = 0;
    std::string text;           // String: without terminator, may hold any byte but 0
    std::vector<uint8_t> bytes; // Binary
};

// Creates the key and every key above it; true when it exists afterwards.
bool settings_CreateKey(SettingsRoot root, std::string_view path);
bool settings_KeyExists(SettingsRoot root, std::string_view path);
// Deletes a key with its values and everything below it.
bool settings_DeleteKey(SettingsRoot root, std::string_view path);
// Names of the direct sub-keys in file order; false when the key is missing.
bool settings_ListSubKeys(SettingsRoot root, std::string_view path, std::vector<std::string>& names);

// type Missing when the key or value does not exist (or cannot be read).
SettingValue settings_Get(SettingsRoot root, std::string_view key, std::string_view name);
// Writing a value creates its key when missing.
bool settings_SetDword(SettingsRoot root, std::string_view key, std::string_view name, uint32_t value);
bool settings_SetString(SettingsRoot root, std::string_view key, std::string_view name, std::string_view text);
bool settings_SetBinary(SettingsRoot root, std::string_view key, std::string_view name, const void* data, size_t size);
bool settings_DeleteValue(SettingsRoot root, std::string_view key, std::string_view name);

// A group of changes: until the matching end, writes change what this process
// reads at once but not the file, which is written once when the outermost
// group ends, with the changes replayed onto what it holds then (another
// process's changes meanwhile are kept). Every replacement costs the whole
// file, and the game writes dozens of values at a time. Changes still held
// when the program ends are written then. The end gives false when the write
// failed (settings_TakeProblem says why).
void settings_BeginChanges();
bool settings_EndChanges();

// The file in use: $XDG_CONFIG_HOME/vrax2/settings.txt (an absolute
// XDG_CONFIG_HOME only), else $HOME/.config/vrax2/settings.txt; empty when no
// home folder is known. Read afresh on every call, so tests can point it
// elsewhere through the environment.
std::string settings_FilePath();

// The last problem met (a failed write, a folder that could not be made or
// locked), cleared by the call. The store cannot report
// on its own: it knows nothing of the log.
std::string settings_TakeProblem();
// A damaged or empty file the store set aside (to settings.txt.corrupt, or
// .corrupt.1 and on, beside the file a link names: none is replaced) and read
// what it could of: every line that reads, the rest left out. What was read
// is the settings file from then on, written at once (an empty file, or one
// of which nothing read, leaves no file until the first change).
struct SettingsKeptAside {
    std::string file;     // the settings file
    std::string copy;     // where the damaged one now lies
    std::string error;    // the first line that did not read: "line 4: expected '\"'"; empty when empty
    std::string lineText; // that line's text, cut short
    bool empty = false;   // the file held no key at all (nothing, or only blanks and comments)
};
// The files moved aside since the last take, oldest first; the list empties.
std::vector<SettingsKeptAside> settings_TakeKeptAside();
// A settings file the store leaves as it is: it is never written while it
// stays so, reads give what could be read of it (a damaged file's good
// lines) or nothing, and changes live in this process alone. Held until the
// file changes on disk.
struct SettingsLeftAlone {
    enum class Kind : uint32_t {
        Damaged,    // damaged, and could not be set aside or replaced by what was read
        Empty,      // empty, and could not be set aside
        TooLarge,   // larger than any settings file (16 MB)
        NotAFile,   // a folder or another thing in the file's place
        Unreadable, // could not be read or looked at
    };
    Kind kind = Kind::Unreadable;
    std::string file;
    std::string why;      // "could not be moved aside: Permission denied", "is larger than 16 MB"
    std::string error;    // Damaged: the first line that did not read, as in SettingsKeptAside
    std::string lineText; // Damaged: that line's text, cut short
};
// The files left as they are since the last take, oldest first; the list
// empties.
std::vector<SettingsLeftAlone> settings_TakeLeftAlone();
// A save that could not be written (a read-only folder, a full disk): the
// changes it held stay in this process, what reads the store gets them, and
// every later save (each group's end) tries them again. Only the first
// failure after a save that succeeded, or the run's first, is noted: the
// player is told once, not at every change.
struct SettingsUnsaved {
    std::string file; // the settings file
    std::string why;  // the system's reason: "No space left on device"
};
// The failures noted since the last take, oldest first; the list empties.
std::vector<SettingsUnsaved> settings_TakeUnsaved();
// Whether the settings file's folder takes a save: the folder is made when
// missing, locked, and a temporary beside the file written, flushed and
// removed, as a save does. False with the system's reason in *why. A file
// the store leaves as it is (settings_TakeLeftAlone) is never written and
// needs no such look: true.
bool settings_CheckWrites(std::string* why);
// What the store did on its own (the temporaries of killed saves it
// removed), one text each, cleared by the call.
std::vector<std::string> settings_TakeNotes();

// The file's content as a document, for the parser, the writer and tests.
struct SettingsKey {
    std::string path; // elements joined by one backslash, no leading or trailing one
    std::vector<std::pair<std::string, SettingValue>> values;
};
struct SettingsDocument {
    std::vector<SettingsKey> keys;
};

// Parses the text form; a line that does not read is left out and the rest
// read on (values under a key line that does not read are left out with
// it). False when any was left out, with a message naming the first in
// *error (when given).
bool settings_Parse(const char* text, size_t size, SettingsDocument& document, std::string* error);
std::string settings_Format(const SettingsDocument& document);

} // namespace platform
