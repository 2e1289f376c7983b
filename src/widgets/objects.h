// What a screen of widgets holds by name, and the files it comes from: the
// named variables through which widgets show and change the game's data, the
// named functions that actions call, the fonts, and the loaded controls and
// groups (each list kept in order of name) with the reading and writing of
// their files through the system's file operations. A damaged file is named
// in the log, and the copy OpenReadOriginal gives is read in its place.
#pragma once
#include "foundation/streams.h"
#include "widgets/control.h"
#include "widgets/data_object.h"
#include "widgets/ref_list.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MeSystem;

// A file written whole or not at all: the writes are kept in memory, and
// Commit writes them to a temporary file in one call and puts it in place;
// deleted uncommitted, it leaves the old file as it was.
class MeAtomicFile : public OutStream {
public:
    explicit MeAtomicFile(const char* path);
    ~MeAtomicFile() override;
    bool IsOpen() const { return m_open; }
    uint32_t PutByte(uint8_t byte) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override {}
    // False when a write failed or the file could not be put in place.
    bool Commit();

private:
    struct Impl;
    Impl* m_impl;
    bool m_open = false;
    bool m_failed = false;
};

class MeObjects {
public:
    // The system the objects are made for, whose files they are read from.
    explicit MeObjects(MeSystem& system);
    MeObjects(const MeObjects&) = delete;
    MeObjects& operator=(const MeObjects&) = delete;
    // Frees the fonts; the system has released the lists by then.
    ~MeObjects();

    // Variables over the caller's storage, which must outlive the system.
    DaObjectRef AddVariableUB(const char* name, uint8_t* storage);
    DaObjectRef AddVariableSW(const char* name, int16_t* storage);
    DaObjectRef AddVariableFloat(const char* name, float* storage);
    DaObjectRef AddVariableINT(const char* name, int32_t* storage);
    DaObjectRef AddVariableUL(const char* name, uint32_t* storage);
    // A text over the caller's buffer (room for size + 1 bytes), or over a
    // copy of its text of the variable's own when size is -1.
    DaObjectRef AddVariableString(const char* name, char* buffer, int32_t size);
    DaObjectRef AddVariable(DaObjectRef variable);
    // The first variable of that name; null for a null name or none.
    DaObjectRef FindVariable(const char* name);
    uint32_t GetVariableCount() const { return m_variables.Count(); }
    DaObjectRef GetVariable(uint32_t index) const;

    ObjectRef AddFunction(ObjectRef function);
    // The first function of that name (a MeFunction held by reference).
    ObjectRef FindFunction(const char* name);
    uint32_t GetFunctionCount() const { return m_functions.Count(); }
    // Null beyond the list.
    ObjectRef GetFunction(uint32_t index) const
    {
        return index < m_functions.Count() ? m_functions[index] : ObjectRef();
    }

    // Fonts: the stored name equal to name (copied in when new); FindFont
    // answers "system" for a null or unknown name.
    const char* AddFont(const char* name);
    const char* FindFont(const char* name) const;
    uint32_t GetFontCount() const { return uint32_t(m_fonts.size()); }
    // Null beyond the list.
    const char* GetFontAt(uint32_t index) const { return index < m_fonts.size() ? m_fonts[index] : nullptr; }

    // The loaded controls and groups, each list in order of name.
    bool AddControl(LoControlRef control);
    bool AddGroup(LoGroupRef group);
    LoControlRef GetControl(uint32_t index) const;
    LoGroupRef GetGroup(uint32_t index) const;
    uint32_t GetControlCount() const { return m_controls.Count(); }
    uint32_t GetGroupCount() const { return m_groups.Count(); }
    // Takes a control out of the list (a load that failed half way).
    void RemoveControl(LoControl* control);
    // The header of a control file (its class and name), its body left for
    // FindControl; a control of that name already loaded is returned.
    LoControlRef LoadControl(const char* name);
    LoGroupRef LoadGroup(const char* name);
    // The control and everything it names, loaded whole; the first becomes
    // the system's first control.
    LoControlRef FindControl(const char* name);
    LoGroupRef FindGroup(const char* name);
    // An already loaded control or group of that name, or none; never loads.
    LoControlRef GetLoadedControl(const char* name);
    LoGroupRef GetLoadedGroup(const char* name);
    // Every loaded control, then every group, into its own file, but for
    // those read from the game's own copy in place of a file that did not
    // read: that file is left as it is, named in the log.
    // False when one could not be saved (each failure reported).
    bool SaveAll();
    // "name.kind" through the system's OpenRead/OpenWrite; names other than
    // plain file names are not opened.
    InStream* OpenReadNamed(const char* name, const char* kind);
    // Writes save's bytes to "name.kind" only when save answered true; the
    // file is replaced whole or not at all.
    bool SaveNamed(const char* name, const char* kind, const std::function<bool(OutStream*)>& save);
    static bool IsPlainFileName(const char* name);
    // The file being read names what the screen cannot have (a picture the
    // device cannot load, told by the device): the file does not work, and
    // the game's own copy may serve in its place. Nothing outside a read.
    void NoteNamesMissing();
    // "default" and the smallest number no loaded control or group names.
    const char* MakeDefaultName();

private:
    // The system's end runs these at its points of its release order.
    friend class MeSystem;
    // Breaks the cycles of the loaded controls (and those still loading).
    void releaseControls();
    // Empties the lists; the variables' and functions' cycles broken first.
    void releaseAll();

    DaObjectRef append(DaObject* variable);
    void loadBodies(size_t from);
    enum class FileRead { Missing, Damaged, Read };
    // Reads "name.kind" with read; a copy that does not read is named in
    // the log with where it failed, and the original copy is read instead.
    FileRead readNamed(const char* name, const char* kind, const std::function<bool(InStream*)>& read);
    // Reads the original copy (and deletes the stream); a failure is logged.
    bool readOriginal(const std::string& file, InStream* original, const std::function<bool(InStream*)>& read);
    // Whether "name.kind" was read from the game's own copy in place of its
    // file (told in the log when it was).
    bool readInPlaceOfOwnFile(const char* name, const char* kind) const;
    // Reports a control or group the file being read names and does not
    // find, and notes that file as not working.
    void showMissing(const char* text, const char* name);

    MeSystem& m_system;
    MeRefList<DaObjectRef> m_variables;
    MeRefList<ObjectRef> m_functions;
    MeRefList<LoControlRef> m_controls;
    MeRefList<LoGroupRef> m_groups;
    std::vector<char*> m_fonts;
    // Controls whose header LoadControl read and whose body is still to come.
    std::vector<LoControlRef> m_pendingBodies;
    // The widget file being read, which the messages of its records name.
    std::string m_readingFile;
    // Files found damaged, read from the original copy since, unreported.
    std::vector<std::string> m_damagedFiles;
    // The files that named a control or group that is not there.
    std::vector<std::string> m_namesMissing;
    // SaveNamed's buffer between saves.
    std::vector<uint8_t> m_saveRoom;
};
