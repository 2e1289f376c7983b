/*
 * Keeps a screen's named variables, functions, fonts, controls and groups, and moves controls and
 * groups between memory and their "name.kind" files. Loading a control takes two passes:
 * LoadControl reads the class and name and queues the control, then loadBodies reads the rest, so
 * bodies that name each other find a control already listed. Reads of both kinds go through
 * readNamed, which turns to the original copy when a file fails and remembers that file in
 * m_damagedFiles, which SaveAll consults before writing. Saves build the record in memory first
 * and open the file only when it is complete.
 */
#include "widgets/objects.h"

#include "foundation/error_reporter.h"
#include "platform/files.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char* const kObjectsSystemFont = "system";

// A missing object or name reads as the empty text, so the comparisons below can pass the result
// straight to strcmp; unnamed entries sort first.
const char* nameOf(const LoObject* object)
{
    const char* text = object ? object->GetNameText() : nullptr;
    return text ? text : "";
}
} // namespace

// ---------------------------------------------------------------- lists

MeObjects::MeObjects(MeSystem& system) : m_system(system) { m_fonts.push_back(const_cast<char*>(kObjectsSystemFont)); }

MeObjects::~MeObjects()
{
    // Entry 0 is the "system" literal put there by the constructor, not a heap copy, so freeing
    // starts at 1.
    for (size_t i = 1; i < m_fonts.size(); ++i)
        me_Free(m_fonts[i]);
}

void MeObjects::releaseControls()
{
    for (LoControlRef& control : m_controls)
        ObjectRef::ReleaseControl(&control);
    for (LoControlRef& control : m_pendingBodies)
        ObjectRef::ReleaseControl(&control);
    m_pendingBodies.clear();
}

void MeObjects::releaseAll()
{
    // The two loops below leave null references in their lists until the Clear calls. FindVariable
    // and FindFunction dereference each entry they pass, so neither may run in between.
    m_controls.Clear();
    m_groups.Clear();
    for (DaObjectRef& variable : m_variables)
        ObjectRef::ReleaseData(&variable);
    for (ObjectRef& function : m_functions)
        ObjectRef::ReleaseFunction(&function);
    m_variables.Clear();
    m_functions.Clear();
}

// ---------------------------------------------------------------- MeAtomicFile

struct MeAtomicFile::Impl {
    files::AtomicWriter writer;
    // The records arrive a byte or a field at a time: they are kept here
    // and reach the file in one write at the commit.
    std::vector<uint8_t> bytes;
};

MeAtomicFile::MeAtomicFile(const char* path) : m_impl(new Impl) { m_open = m_impl->writer.begin(path) == 0; }

MeAtomicFile::~MeAtomicFile()
{
    // m_open is still set only when the writer began and no Commit got as far as handing the file
    // over; in that case the temporary work is dropped.
    if (m_open)
        m_impl->writer.abort();
    delete m_impl;
}

uint32_t MeAtomicFile::PutByte(uint8_t byte) { return Write(&byte, 1) == 1 ? 1 : 0; }

uint32_t MeAtomicFile::Write(const void* buffer, uint32_t count)
{
    // A refused write marks the whole file as failed for good, so a later Commit cannot put a
    // record with a gap in place. A null buffer is accepted when count is 0.
    if (!m_open || m_failed || (!buffer && count)) {
        m_failed = true;
        return 0;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    m_impl->bytes.insert(m_impl->bytes.end(), p, p + count);
    return count;
}

bool MeAtomicFile::Commit()
{
    if (!m_open || m_failed)
        return false;
    const std::vector<uint8_t>& bytes = m_impl->bytes;
    // An empty record skips the write and still commits, giving an empty file.
    if (!bytes.empty() && m_impl->writer.write(bytes.data(), bytes.size()) != 0) {
        m_failed = true;
        return false;
    }
    // Cleared before the commit, so the destructor does not call abort on a writer whose commit
    // has already been run, whatever that answered.
    m_open = false;
    return m_impl->writer.commit() == 0;
}

// ---------------------------------------------------------------- variables and functions

DaObjectRef MeObjects::append(DaObject* variable)
{
    // The reference is taken before the append: when the list refuses the variable, the count
    // falls from 1 to 0 on return and the variable is destroyed. A null variable, from a new that
    // found no memory, also ends as a null reference.
    DaObjectRef reference(variable);
    if (!variable || !m_variables.Append(reference))
        return DaObjectRef();
    return reference;
}

DaObjectRef MeObjects::AddVariableUB(const char* name, uint8_t* storage)
{
    return append(new DaUB(&m_system, storage, name));
}

DaObjectRef MeObjects::AddVariableSW(const char* name, int16_t* storage)
{
    return append(new DaSW(&m_system, storage, name));
}

DaObjectRef MeObjects::AddVariableFloat(const char* name, float* storage)
{
    return append(new DaFloat(&m_system, storage, name));
}

DaObjectRef MeObjects::AddVariableINT(const char* name, int32_t* storage)
{
    return append(new DaINT(&m_system, storage, name));
}

DaObjectRef MeObjects::AddVariableUL(const char* name, uint32_t* storage)
{
    return append(new DaUL(&m_system, storage, name));
}

DaObjectRef MeObjects::AddVariableString(const char* name, char* buffer, int32_t size)
{
    // The cast to const char* picks the constructor that takes no size; any other size goes to the
    // one working on the caller's buffer.
    if (size == -1)
        return append(new DaString(&m_system, static_cast<const char*>(buffer), name));
    return append(new DaString(&m_system, buffer, size, name));
}

DaObjectRef MeObjects::AddVariable(DaObjectRef variable) { return append(variable.Get()); }

DaObjectRef MeObjects::FindVariable(const char* name)
{
    if (!name)
        return DaObjectRef();
    // Names are not checked for duplicates when added; the earliest added wins here, and unnamed
    // variables are passed over.
    for (DaObjectRef& variable : m_variables) {
        const char* own = variable->GetName();
        if (own && std::strcmp(own, name) == 0)
            return variable;
    }
    return DaObjectRef();
}

DaObjectRef MeObjects::GetVariable(uint32_t index) const
{
    return index < m_variables.Count() ? m_variables[index] : DaObjectRef();
}

ObjectRef MeObjects::AddFunction(ObjectRef function)
{
    // This test is what lets FindFunction use a static_cast on each entry. It also turns away a
    // null reference, since the cast of null gives null.
    if (!dynamic_cast<MeFunction*>(function.Get()) || !m_functions.Append(function))
        return ObjectRef();
    return function;
}

ObjectRef MeObjects::FindFunction(const char* name)
{
    if (!name)
        return ObjectRef();
    for (ObjectRef& function : m_functions) {
        const char* own = static_cast<MeFunction*>(function.Get())->GetName();
        if (own && std::strcmp(own, name) == 0)
            return function;
    }
    return ObjectRef();
}

// ---------------------------------------------------------------- fonts

const char* MeObjects::AddFont(const char* name)
{
    if (!name)
        return nullptr;
    // The answer is the stored pointer, which stays valid until this MeObjects is destroyed:
    // growing the vector moves the pointers, not the texts. Equal names therefore share one
    // pointer.
    for (char* font : m_fonts)
        if (std::strcmp(font, name) == 0)
            return font;
    char* copy = me_CopyText(name);
    if (!copy)
        return nullptr;
    m_fonts.push_back(copy);
    return copy;
}

const char* MeObjects::FindFont(const char* name) const
{
    if (name)
        for (char* font : m_fonts)
            if (std::strcmp(font, name) == 0)
                return font;
    // There is a front entry even before any AddFont, because the constructor stores "system"
    // first.
    return m_fonts.front();
}

// ---------------------------------------------------------------- controls and groups

namespace {
// In order of name, equal names kept in the order they came. The list is
// sorted but for what was just appended, so each entry moves back past the
// few names greater than its own: a screen's hundreds of controls, added one
// at a time, cost a comparison or two each rather than passes over the list.
template <class R>
void sortByName(MeRefList<R>& list)
{
    // With a, c, d in order and b appended, b swaps with d, then with c, and stops at a. The
    // comparison is strictly greater, which is what keeps equal names in their order; with >= two
    // equal names would swap on each call.
    for (uint32_t i = 1; i < list.Count(); ++i)
        for (uint32_t j = i; j > 0 && std::strcmp(nameOf(list[j - 1].Get()), nameOf(list[j].Get())) > 0; --j)
            std::swap(list[j - 1], list[j]);
}

template <class R>
R findByName(MeRefList<R>& list, const char* name)
{
    // A plain scan, which does not rely on the order: it must also work while a load has changed
    // names and the list is not yet sorted again.
    for (R& item : list)
        if (std::strcmp(nameOf(item.Get()), name) == 0)
            return item;
    return R();
}
} // namespace

LoControlRef MeObjects::GetLoadedControl(const char* name)
{
    return name ? findByName(m_controls, name) : LoControlRef();
}

LoGroupRef MeObjects::GetLoadedGroup(const char* name) { return name ? findByName(m_groups, name) : LoGroupRef(); }

bool MeObjects::AddControl(LoControlRef control)
{
    if (!control || !m_controls.Append(std::move(control)))
        return false;
    sortByName(m_controls);
    return true;
}

bool MeObjects::AddGroup(LoGroupRef group)
{
    if (!group || !m_groups.Append(std::move(group)))
        return false;
    sortByName(m_groups);
    return true;
}

LoControlRef MeObjects::GetControl(uint32_t index) const
{
    return index < m_controls.Count() ? m_controls[index] : LoControlRef();
}

LoGroupRef MeObjects::GetGroup(uint32_t index) const
{
    return index < m_groups.Count() ? m_groups[index] : LoGroupRef();
}

void MeObjects::RemoveControl(LoControl* control)
{
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        if (m_controls[i].Get() == control) {
            // Removal shifts the list under the index, so the loop ends here; one entry is taken
            // out per call.
            m_controls.RemoveAt(i);
            return;
        }
}

bool MeObjects::IsPlainFileName(const char* name)
{
    if (!name || !*name)
        return false;
    // Only ASCII letters, digits, blank, underscore, dot and hyphen pass, so path separators and
    // drive colons are refused: "main menu.2" is accepted, "sub/menu" is not.
    for (const char* c = name; *c; ++c) {
        const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                           *c == ' ' || *c == '_' || *c == '.' || *c == '-';
        if (!plain)
            return false;
    }
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "..".
    return std::strstr(name, "..") == nullptr && std::strcmp(name, ".") != 0;
}

InStream* MeObjects::OpenReadNamed(const char* name, const char* kind)
{
    if (!IsPlainFileName(name))
        return nullptr;
    const std::string file = std::string(name) + "." + kind;
    return m_system.OpenRead(file.c_str());
}

bool MeObjects::SaveNamed(const char* name, const char* kind, const std::function<bool(OutStream*)>& save)
{
    if (!IsPlainFileName(name))
        return false;
    // The whole record is made first: a save that fails leaves the file as
    // it was. It is made in the room the last save left (Save All writes
    // every file in turn, a record a few bytes at a time); a save within a
    // save finds none and makes its own.
    std::vector<uint8_t> data = std::move(m_saveRoom);
    // Returns the buffer to m_saveRoom on every way out, failures included. It is declared after
    // data and so is destroyed before it, while the vector can still be moved from.
    struct GiveBack {
        std::vector<uint8_t>& room;
        std::vector<uint8_t>& data;
        ~GiveBack() { room = std::move(data); }
    } giveBack{m_saveRoom, data};
    VectorWriter bytes(&data);
    // OpenWrite has not been called yet, so a refusal here has not touched the file.
    if (!save(&bytes))
        return false;
    const std::string file = std::string(name) + "." + kind;
    OutStream* stream = m_system.OpenWrite(file.c_str());
    if (!stream)
        return false;
    bool ok = data.empty() || me_WriteBytes(stream, data.data(), uint32_t(data.size()));
    stream->Flush();
    // A MeAtomicFile reaches the disk only through Commit. When the bytes were not all taken,
    // Commit is skipped and the delete below abandons the new file. Other streams are judged by
    // me_WriteBytes alone.
    if (auto* atomic = dynamic_cast<MeAtomicFile*>(stream))
        ok = ok && atomic->Commit();
    delete stream;
    return ok;
}

namespace {

// Counts what a reader took, and whether it asked for more than was left:
// where a damaged file went wrong, and how.
class CountingReader : public InStream {
public:
    explicit CountingReader(InStream* stream) : m_stream(stream) {}
    uint32_t Available() override { return m_stream->Available(); }
    uint32_t Skip(uint32_t count) override { return counted(m_stream->Skip(count), count); }
    uint32_t GetByte(uint8_t* out) override { return counted(m_stream->GetByte(out), 1); }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t got = m_stream->Read(buffer, count);
        // A memory reader answers 1 for the whole block, a file the count.
        if (got == count || (got == 1 && count > 0)) {
            m_position += count;
            return got;
        }
        m_short = true;
        return got;
    }
    uint64_t Position() const { return m_position; }
    bool CutShort() const { return m_short; }

private:
    // For Skip and GetByte, any answer but 0 counts as the full request, and 0 marks the reader as
    // cut short without moving the position.
    uint32_t counted(uint32_t answer, uint32_t count)
    {
        if (answer)
            m_position += count;
        else
            m_short = true;
        return answer;
    }

    InStream* m_stream;
    uint64_t m_position = 0;
    bool m_short = false;
};

// A warning while another copy may stand in, an error when none is left.
void reportDamaged(const std::string& file, const CountingReader& reader, bool original, bool last)
{
    // The longer wording takes 20 characters before the number and a 64-bit number at most 20
    // digits, so 41 bytes with the terminator fit.
    char where[96];
    std::snprintf(where, sizeof where, reader.CutShort() ? "ends early, at byte %llu" : "refused at byte %llu",
                  static_cast<unsigned long long>(reader.Position()));
    const char* what = original ? "Damaged widget file (the game's own copy)" : "Damaged widget file";
    if (last)
        LOG_ERROR(what, file.c_str(), where);
    else
        LOG_WARNING(what, file.c_str(), where);
}

} // namespace

void MeObjects::NoteNamesMissing()
{
    // The name is empty outside a read, when there is no file to blame. A file may be noted
    // several times; readNamed only asks whether it was noted at all.
    if (!m_readingFile.empty())
        m_namesMissing.push_back(m_readingFile);
}

void MeObjects::showMissing(const char* text, const char* name)
{
    // The callers come here after readNamed has returned and put m_readingFile back, so the file
    // noted is the one that asked for the missing name, not the missing file itself.
    NoteNamesMissing();
    m_system.ShowMessage(text, name);
}

// The callback can run twice in one call, first on the file and then on the original copy, so
// LoadControl and LoadGroup begin theirs by replacing what the first run made. Missing means that
// nothing could be opened; Damaged means that no copy read.
MeObjects::FileRead MeObjects::readNamed(const char* name, const char* kind, const std::function<bool(InStream*)>& read)
{
    if (!IsPlainFileName(name))
        return FileRead::Missing;
    const std::string file = std::string(name) + "." + kind;
    // Reads nest, as a record may load another file. The outer name is kept here and restored on
    // every return, so later notes go to the right file.
    const std::string outer = std::move(m_readingFile);
    m_readingFile = file;
    struct Restore {
        std::string& reading;
        const std::string& outer;
        ~Restore() { reading = outer; }
    } restore{m_readingFile, outer};
    // A file found damaged before is not read (nor reported) again.
    if (std::find(m_damagedFiles.begin(), m_damagedFiles.end(), file) != m_damagedFiles.end())
        if (InStream* original = m_system.OpenReadOriginal(file.c_str()))
            return readOriginal(file, original, read) ? FileRead::Read : FileRead::Damaged;
    InStream* stream = m_system.OpenRead(file.c_str());
    if (!stream)
        return FileRead::Missing;
    CountingReader first(stream);
    // Only notes added during this read count. With 2 entries already there, the search below
    // starts at index 2, so an older note about the same file does not condemn this reading.
    const size_t missingBefore = m_namesMissing.size();
    const bool whole = read(&first);
    delete stream;
    // A nested read notes its own file name, so the comparison with file leaves out what inner
    // files failed to find.
    const bool namesMissing =
        std::find(m_namesMissing.begin() + missingBefore, m_namesMissing.end(), file) != m_namesMissing.end();
    InStream* original = whole && !namesMissing ? nullptr : m_system.OpenReadOriginal(file.c_str());
    // A file that read whole but names something missing is still accepted when there is no
    // original to replace it.
    if (whole && (!namesMissing || !original))
        return FileRead::Read;
    if (whole)
        LOG_WARNING("Widget file names what the screen does not have", file.c_str());
    else
        reportDamaged(file, first, false, !original);
    if (!original)
        return FileRead::Damaged;
    // Noted before the original is tried, so even if that fails too, later reads start with the
    // original and SaveAll does not overwrite the file.
    m_damagedFiles.push_back(file);
    if (!readOriginal(file, original, read))
        return FileRead::Damaged;
    LOG_WARNING("The game's own copy is used in its place", file.c_str());
    return FileRead::Read;
}

bool MeObjects::readOriginal(const std::string& file, InStream* original, const std::function<bool(InStream*)>& read)
{
    CountingReader counted(original);
    const bool ok = read(&counted);
    // The stream can go before the report, since the counter answers position and shortness from
    // its own fields.
    delete original;
    if (!ok)
        reportDamaged(file, counted, true, true);
    return ok;
}

LoControlRef MeObjects::LoadControl(const char* name)
{
    if (!name)
        return LoControlRef();
    // A listed control is returned even if its body is still waiting, which ends the recursion
    // when two controls name each other.
    if (LoControlRef known = findByName(m_controls, name))
        return known;
    LoControlRef control;
    const FileRead result = readNamed(name, "control", [this, name, &control](InStream* stream) {
        control.Clear();
        char className[ME_CLASS_NAME_SIZE];
        uint8_t length = 0;
        if (!me_ReadClassName(stream, className, &length) || length == 0)
            return false;
        MeClass* descriptor = MeClass::Find(className, ME_KIND_WIDGET);
        if (!descriptor) {
            m_system.ShowMessage("Unknown control class", className);
            return false;
        }
        ObjectRef made;
        descriptor->Create(&made, &m_system);
        // The typed reference stays null when the class made something that is not a control, and
        // the test below then refuses the record.
        control = LoControlRef(std::move(made));
        DaObjectRef read;
        if (!control || !DaObject::LoadByName(stream, &read, &m_system)) {
            control.Clear();
            return false;
        }
        *control->GetNameRef() = DaStringRef(ObjectRef(read));
        const char* stored = control->GetNameText();
        if (!stored) {
            m_system.ShowMessage("Failed loading control name", className);
            control.Clear();
            return false;
        }
        if (std::strcmp(stored, name) != 0) {
            // Requests go by file name: a control known by another would be
            // loaded again at each one.
            LOG_WARNING("Control renamed after its file", stored, name);
            control->SetName(&m_system, name);
        }
        return true;
    });
    if (result == FileRead::Missing)
        showMissing("Control not found", name);
    if (result != FileRead::Read)
        control.Clear();
    if (control) {
        // Listed at once so that other records can find it by name, and queued so that the
        // loadBodies call of the enclosing FindControl or FindGroup reads its body.
        AddControl(control);
        m_pendingBodies.push_back(control);
    }
    return control;
}

void MeObjects::loadBodies(size_t from)
{
    // Works through the controls the header passes added, in the order they
    // came, whatever sorting does to the list; loading a body may add more.
    for (size_t i = from; i < m_pendingBodies.size(); ++i) {
        LoControlRef control = m_pendingBodies[i];
        // Copied, because the load may replace the control's name and free the text behind it.
        const std::string name = nameOf(control.Get());
        const FileRead result =
            readNamed(name.c_str(), "control", [&control](InStream* stream) { return control->Load(stream); });
        if (result == FileRead::Missing)
            showMissing("Control not found", name.empty() ? "Unknown name" : name.c_str());
        // The body reads the stored name again; the file's name stays.
        if (result == FileRead::Read && name != nameOf(control.Get()))
            control->SetName(&m_system, name.c_str());
        if (result != FileRead::Read) {
            ObjectRef::ReleaseControl(&m_pendingBodies[i]);
            // Taking it off the list is also how FindControl learns that the body failed.
            RemoveControl(control.Get());
            // Nor do the groups keep it: a save would name a control that has
            // no file.
            for (LoGroupRef& group : m_groups)
                while (group->FindEntry(control.Get()))
                    group->RemoveControl(control.Get(), &m_system);
            control->ReleaseReferences();
        }
    }
    // Entries before from belong to an outer call still working through them. If 3 were waiting
    // when this load began, from is 3 and those 3 remain.
    m_pendingBodies.resize(from);
}

LoControlRef MeObjects::FindControl(const char* name)
{
    // Taken before LoadControl queues anything, so loadBodies covers just what this request adds.
    // For a control already loaded nothing is queued and the loop has no work.
    const size_t from = m_pendingBodies.size();
    LoControlRef control = LoadControl(name);
    loadBodies(from);
    if (control && !findByName(m_controls, nameOf(control.Get())))
        control.Clear(); // its body failed
    if (control && !m_system.GetFirstControl()) {
        m_system.SetFirstControl(control.Get());
        m_system.Input().RefreshHover();
    }
    // Sorted again because reading bodies can change names after AddControl placed the controls.
    sortByName(m_controls);
    return control;
}

LoGroupRef MeObjects::LoadGroup(const char* name)
{
    if (!name)
        return LoGroupRef();
    if (LoGroupRef known = findByName(m_groups, name))
        return known;
    LoGroupRef group;
    const FileRead result = readNamed(name, "group", [this, &group](InStream* stream) {
        // A new group for each run, so nothing from a damaged file mixes with what the original
        // copy gives.
        group = LoGroupRef(new LoGroup(&m_system));
        return group && group->Load(stream, &m_system);
    });
    if (result == FileRead::Missing)
        showMissing("Group not found", name);
    if (result != FileRead::Read)
        return LoGroupRef();
    // The file name wins over the stored one, as for controls; otherwise the next request for this
    // name would not find the group and would load it again.
    if (!group->GetNameText() || std::strcmp(group->GetNameText(), name) != 0)
        group->SetName(&m_system, name);
    AddGroup(group);
    return group;
}

LoGroupRef MeObjects::FindGroup(const char* name)
{
    const size_t from = m_pendingBodies.size();
    LoGroupRef group = LoadGroup(name);
    // Reads the bodies of the controls queued while the group was loading.
    loadBodies(from);
    sortByName(m_controls);
    return group;
}

bool MeObjects::readInPlaceOfOwnFile(const char* name, const char* kind) const
{
    if (!name)
        return false;
    const std::string file = std::string(name) + "." + kind;
    if (std::find(m_damagedFiles.begin(), m_damagedFiles.end(), file) == m_damagedFiles.end())
        return false;
    // The file it could not read may be one a newer build wrote, or a
    // designer's work half done: writing the game's copy over it would lose it.
    LOG_WARNING("Save All leaves as it is the file it read the game's own copy in place of", file.c_str());
    return true;
}

bool MeObjects::SaveAll()
{
    bool all = true;
    // Each failure is reported by the control.
    for (LoControlRef& control : m_controls)
        if (!readInPlaceOfOwnFile(control->GetNameText(), "control"))
            all = control->SaveToFile() && all;
    for (LoGroupRef& group : m_groups) {
        LoGroup* g = group.Get();
        if (readInPlaceOfOwnFile(g->GetNameText(), "group"))
            continue;
        // A group without a name is refused by SaveNamed and reported here with an empty name.
        if (!SaveNamed(g->GetNameText(), "group", [g](OutStream* out) { return g->Save(out); })) {
            m_system.ShowMessage("Could not save group", nameOf(g));
            all = false;
        }
    }
    return all;
}

const char* MeObjects::MakeDefaultName()
{
    // One shared buffer: the text lasts until the next call, so a caller that keeps it must copy
    // it. "default" and ten digits need 18 bytes with the terminator.
    static char text[32];
    for (uint32_t n = 1;; ++n) {
        std::snprintf(text, sizeof(text), "default%u", n);
        // The name must be free in both lists. With default1 a control and default2 a group the
        // answer is default3; once default1 is gone it is default1 again.
        if (!findByName(m_controls, text) && !findByName(m_groups, text))
            return text;
    }
}
