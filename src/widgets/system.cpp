#include "widgets/system.h"

#include "foundation/error_reporter.h"
#include "platform/files.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/palette.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/record_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char* const kSystemFont = "system";

// The systems that exist, for what outlives one.
std::vector<MeSystem*>& liveSystems()
{
    static std::vector<MeSystem*> systems;
    return systems;
}

const char* nameOf(const LoObject* object)
{
    const char* text = object ? object->GetNameText() : nullptr;
    return text ? text : "";
}
} // namespace

// ---------------------------------------------------------------- MeAtomicFile

struct MeAtomicFile::Impl {
    files::AtomicWriter writer;
    // The records arrive a byte or a field at a time: they are kept here
    // and reach the file in one write at the commit.
    std::vector<uint8_t> bytes;
};

MeAtomicFile::MeAtomicFile(const char* path) : m_impl(new Impl)
{
    m_open = m_impl->writer.begin(path) == 0;
}

MeAtomicFile::~MeAtomicFile()
{
    if (m_open)
        m_impl->writer.abort();
    delete m_impl;
}

uint32_t MeAtomicFile::PutByte(uint8_t byte) { return Write(&byte, 1) == 1 ? 1 : 0; }

uint32_t MeAtomicFile::Write(const void* buffer, uint32_t count)
{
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
    if (!bytes.empty() && m_impl->writer.write(bytes.data(), bytes.size()) != 0) {
        m_failed = true;
        return false;
    }
    m_open = false;
    return m_impl->writer.commit() == 0;
}

// ---------------------------------------------------------------- MeSystem

MeSystem::MeSystem(float width, float height)
    : m_pointerX(width * 0.5f), m_pointerY(height * 0.5f), m_screenWidth(width), m_screenHeight(height)
{
    liveSystems().push_back(this);
    m_fonts.push_back(const_cast<char*>(kSystemFont));
    m_painter = FxObjectRef(new FxPaint(this));
    m_cursor = GrObjectRef(new GrPicture(this, DaObjectRef(new DaString(this, "Cursor.tga", nullptr))));
    m_marker = GrObjectRef(new GrObject(this));
    // The full-screen frame for dialogs, popups and movers, over the first
    // control.
    m_activeEntry.control = LoControlRef(new MeFrame(this, width, height, LoGroupRef(new LoGroup(this))));
    RefreshHover();
}

MeSystem::~MeSystem()
{
    auto& live = liveSystems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (size_t i = 1; i < m_fonts.size(); ++i)
        me_Free(m_fonts[i]);
    m_fonts.clear();
    m_hovered = m_focused = nullptr;
    m_fading.clear();
    // Cycles between controls, groups, variables (and what functions hold)
    // are broken before anything is released for good.
    if (LoGroup* active = GetActiveGroup())
        for (uint32_t i = 0; i < active->GetCount(); ++i)
            if (LoEntry* entry = active->GetControl(i))
                ObjectRef::ReleaseControl(&entry->control);
    for (LoControlRef& control : m_controls)
        ObjectRef::ReleaseControl(&control);
    for (LoControlRef& control : m_pendingBodies)
        ObjectRef::ReleaseControl(&control);
    m_pendingBodies.clear();
    ObjectRef::ReleaseControl(&m_firstEntry.control);
    ObjectRef::ReleaseControl(&m_activeEntry.control);
    m_controls.Clear();
    m_groups.Clear();
    for (DaObjectRef& variable : m_variables)
        ObjectRef::ReleaseData(&variable);
    for (ObjectRef& function : m_functions)
        ObjectRef::ReleaseFunction(&function);
    m_variables.Clear();
    m_functions.Clear();
    ObjectRef::ReleaseGraphic(&m_cursor);
    ObjectRef::ReleaseEffect(&m_painter);
    ObjectRef::ReleaseGraphic(&m_marker);
}

OutStream* MeSystem::OpenWrite(const char*) { return nullptr; }

InStream* MeSystem::OpenRead(const char*) { return nullptr; }

InStream* MeSystem::OpenReadOriginal(const char*) { return nullptr; }

bool MeSystem::Cue(const char*) { return true; }

DaObjectRef MeSystem::append(DaObject* variable)
{
    DaObjectRef reference(variable);
    if (!variable || !m_variables.Append(reference))
        return DaObjectRef();
    return reference;
}

DaObjectRef MeSystem::AddVariableUB(const char* name, uint8_t* storage) { return append(new DaUB(this, storage, name)); }

DaObjectRef MeSystem::AddVariableSW(const char* name, int16_t* storage) { return append(new DaSW(this, storage, name)); }

DaObjectRef MeSystem::AddVariableFloat(const char* name, float* storage)
{
    return append(new DaFloat(this, storage, name));
}

DaObjectRef MeSystem::AddVariableINT(const char* name, int32_t* storage)
{
    return append(new DaINT(this, storage, name));
}

DaObjectRef MeSystem::AddVariableUL(const char* name, uint32_t* storage)
{
    return append(new DaUL(this, storage, name));
}

DaObjectRef MeSystem::AddVariableString(const char* name, char* buffer, int32_t size)
{
    if (size == -1)
        return append(new DaString(this, static_cast<const char*>(buffer), name));
    return append(new DaString(this, buffer, size, name));
}

DaObjectRef MeSystem::AddVariable(DaObjectRef variable) { return append(variable.Get()); }

DaObjectRef MeSystem::FindVariable(const char* name)
{
    if (!name)
        return DaObjectRef();
    for (DaObjectRef& variable : m_variables) {
        const char* own = variable->GetName();
        if (own && std::strcmp(own, name) == 0)
            return variable;
    }
    return DaObjectRef();
}

DaObjectRef MeSystem::GetVariable(uint32_t index) const
{
    return index < m_variables.Count() ? m_variables[index] : DaObjectRef();
}

ObjectRef MeSystem::AddFunction(ObjectRef function)
{
    if (!dynamic_cast<MeFunction*>(function.Get()) || !m_functions.Append(function))
        return ObjectRef();
    return function;
}

ObjectRef MeSystem::FindFunction(const char* name)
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

void MeSystem::ShowMessage(const char* text, const char* argument)
{
    // A record's complaint names the file it is in, once: the file may be
    // read again (its original after it, a group after its controls).
    const std::string where = ReadingFileNote();
    if (!where.empty()) {
        const std::string said = std::string(text ? text : "") + '\n' + (argument ? argument : "") + where;
        if (std::find(m_told.begin(), m_told.end(), said) != m_told.end())
            return;
        m_told.push_back(said);
    }
    me_EdMessageDialog(this, text, argument, where.c_str());
}

void MeSystem::showMissing(const char* text, const char* name)
{
    // The file being read names what is not there: it does not work, and
    // the game's own copy may serve in its place.
    if (!m_readingFile.empty())
        m_namesMissing.push_back(m_readingFile);
    ShowMessage(text, name);
}

// ---------------------------------------------------------------- fonts

const char* MeSystem::AddFont(const char* name)
{
    if (!name)
        return nullptr;
    for (char* font : m_fonts)
        if (std::strcmp(font, name) == 0)
            return font;
    char* copy = me_CopyText(name);
    if (!copy)
        return nullptr;
    m_fonts.push_back(copy);
    return copy;
}

const char* MeSystem::FindFont(const char* name) const
{
    if (name)
        for (char* font : m_fonts)
            if (std::strcmp(font, name) == 0)
                return font;
    return m_fonts.front();
}

// ---------------------------------------------------------------- controls and groups

namespace {
// In order of name, equal names kept in the order they came. The list is
// sorted but for what was just appended, so each entry moves back past the
// few names greater than its own: a screen's hundreds of controls, added one
// at a time, cost a comparison or two each rather than passes over the list.
template <class R> void sortByName(MeRefList<R>& list)
{
    for (uint32_t i = 1; i < list.Count(); ++i)
        for (uint32_t j = i; j > 0 && std::strcmp(nameOf(list[j - 1].Get()), nameOf(list[j].Get())) > 0; --j)
            std::swap(list[j - 1], list[j]);
}

template <class R> R findByName(MeRefList<R>& list, const char* name)
{
    for (R& item : list)
        if (std::strcmp(nameOf(item.Get()), name) == 0)
            return item;
    return R();
}
} // namespace

LoControlRef MeSystem::GetLoadedControl(const char* name)
{
    return name ? findByName(m_controls, name) : LoControlRef();
}

LoGroupRef MeSystem::GetLoadedGroup(const char* name) { return name ? findByName(m_groups, name) : LoGroupRef(); }

bool MeSystem::AddControl(LoControlRef control)
{
    if (!control || !m_controls.Append(std::move(control)))
        return false;
    sortByName(m_controls);
    return true;
}

bool MeSystem::AddGroup(LoGroupRef group)
{
    if (!group || !m_groups.Append(std::move(group)))
        return false;
    sortByName(m_groups);
    return true;
}

LoControlRef MeSystem::GetControl(uint32_t index) const
{
    return index < m_controls.Count() ? m_controls[index] : LoControlRef();
}

LoGroupRef MeSystem::GetGroup(uint32_t index) const
{
    return index < m_groups.Count() ? m_groups[index] : LoGroupRef();
}

void MeSystem::RemoveControl(LoControl* control)
{
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        if (m_controls[i].Get() == control) {
            m_controls.RemoveAt(i);
            return;
        }
}

bool MeSystem::IsPlainFileName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* c = name; *c; ++c) {
        const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                           *c == ' ' || *c == '_' || *c == '.' || *c == '-';
        if (!plain)
            return false;
    }
    return std::strstr(name, "..") == nullptr && std::strcmp(name, ".") != 0;
}

InStream* MeSystem::OpenReadNamed(const char* name, const char* kind)
{
    if (!IsPlainFileName(name))
        return nullptr;
    const std::string file = std::string(name) + "." + kind;
    return OpenRead(file.c_str());
}

bool MeSystem::SaveNamed(const char* name, const char* kind, const std::function<bool(OutStream*)>& save)
{
    if (!IsPlainFileName(name))
        return false;
    // The whole record is made first: a save that fails leaves the file as
    // it was.
    BufferWriter bytes;
    if (!save(&bytes))
        return false;
    const std::string file = std::string(name) + "." + kind;
    OutStream* stream = OpenWrite(file.c_str());
    if (!stream)
        return false;
    const std::vector<uint8_t>& data = bytes.Bytes();
    bool ok = data.empty() || me_WriteBytes(stream, data.data(), uint32_t(data.size()));
    stream->Flush();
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

MeSystem::FileRead MeSystem::readNamed(const char* name, const char* kind,
                                        const std::function<bool(InStream*)>& read)
{
    if (!IsPlainFileName(name))
        return FileRead::Missing;
    const std::string file = std::string(name) + "." + kind;
    const std::string outer = std::move(m_readingFile);
    m_readingFile = file;
    struct Restore {
        std::string& reading;
        const std::string& outer;
        ~Restore() { reading = outer; }
    } restore{m_readingFile, outer};
    // A file found damaged before is not read (nor reported) again.
    if (std::find(m_damagedFiles.begin(), m_damagedFiles.end(), file) != m_damagedFiles.end())
        if (InStream* original = OpenReadOriginal(file.c_str()))
            return readOriginal(file, original, read) ? FileRead::Read : FileRead::Damaged;
    InStream* stream = OpenRead(file.c_str());
    if (!stream)
        return FileRead::Missing;
    CountingReader first(stream);
    const size_t missingBefore = m_namesMissing.size();
    const bool whole = read(&first);
    delete stream;
    const bool namesMissing =
        std::find(m_namesMissing.begin() + missingBefore, m_namesMissing.end(), file) != m_namesMissing.end();
    InStream* original = whole && !namesMissing ? nullptr : OpenReadOriginal(file.c_str());
    if (whole && (!namesMissing || !original))
        return FileRead::Read;
    if (whole)
        LOG_WARNING("Widget file names what the screen does not have", file.c_str());
    else
        reportDamaged(file, first, false, !original);
    if (!original)
        return FileRead::Damaged;
    m_damagedFiles.push_back(file);
    if (!readOriginal(file, original, read))
        return FileRead::Damaged;
    LOG_WARNING("The game's own copy is used in its place", file.c_str());
    return FileRead::Read;
}

bool MeSystem::readOriginal(const std::string& file, InStream* original, const std::function<bool(InStream*)>& read)
{
    CountingReader counted(original);
    const bool ok = read(&counted);
    delete original;
    if (!ok)
        reportDamaged(file, counted, true, true);
    return ok;
}

LoControlRef MeSystem::LoadControl(const char* name)
{
    if (!name)
        return LoControlRef();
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
            ShowMessage("Unknown control class", className);
            return false;
        }
        ObjectRef made;
        descriptor->Create(&made, this);
        control = LoControlRef(std::move(made));
        DaObjectRef read;
        if (!control || !DaObject::LoadByName(stream, &read, this)) {
            control.Clear();
            return false;
        }
        *control->GetNameRef() = DaStringRef(ObjectRef(read));
        const char* stored = control->GetNameText();
        if (!stored) {
            ShowMessage("Failed loading control name", className);
            control.Clear();
            return false;
        }
        if (std::strcmp(stored, name) != 0) {
            // Requests go by file name: a control known by another would be
            // loaded again at each one.
            LOG_WARNING("Control renamed after its file", stored, name);
            control->SetName(this, name);
        }
        return true;
    });
    if (result == FileRead::Missing)
        showMissing("Control not found", name);
    if (result != FileRead::Read)
        control.Clear();
    if (control) {
        AddControl(control);
        m_pendingBodies.push_back(control);
    }
    return control;
}

void MeSystem::loadBodies(size_t from)
{
    // Works through the controls the header passes added, in the order they
    // came, whatever sorting does to the list; loading a body may add more.
    for (size_t i = from; i < m_pendingBodies.size(); ++i) {
        LoControlRef control = m_pendingBodies[i];
        const std::string name = nameOf(control.Get());
        const FileRead result = readNamed(name.c_str(), "control", [&control](InStream* stream) {
            return control->Load(stream);
        });
        if (result == FileRead::Missing)
            showMissing("Control not found", name.empty() ? "Unknown name" : name.c_str());
        // The body reads the stored name again; the file's name stays.
        if (result == FileRead::Read && name != nameOf(control.Get()))
            control->SetName(this, name.c_str());
        if (result != FileRead::Read) {
            ObjectRef::ReleaseControl(&m_pendingBodies[i]);
            RemoveControl(control.Get());
            // Nor do the groups keep it: a save would name a control that has
            // no file.
            for (LoGroupRef& group : m_groups)
                while (group->FindEntry(control.Get()))
                    group->RemoveControl(control.Get(), this);
            control->ReleaseReferences();
        }
    }
    m_pendingBodies.resize(from);
}

LoControlRef MeSystem::FindControl(const char* name)
{
    const size_t from = m_pendingBodies.size();
    LoControlRef control = LoadControl(name);
    loadBodies(from);
    if (control && !findByName(m_controls, nameOf(control.Get())))
        control.Clear(); // its body failed
    if (control && !m_firstEntry.control) {
        SetFirstControl(control.Get());
        RefreshHover();
    }
    sortByName(m_controls);
    return control;
}

LoGroupRef MeSystem::LoadGroup(const char* name)
{
    if (!name)
        return LoGroupRef();
    if (LoGroupRef known = findByName(m_groups, name))
        return known;
    LoGroupRef group;
    const FileRead result = readNamed(name, "group", [this, &group](InStream* stream) {
        group = LoGroupRef(new LoGroup(this));
        return group && group->Load(stream, this);
    });
    if (result == FileRead::Missing)
        showMissing("Group not found", name);
    if (result != FileRead::Read)
        return LoGroupRef();
    if (!group->GetNameText() || std::strcmp(group->GetNameText(), name) != 0)
        group->SetName(this, name);
    AddGroup(group);
    return group;
}

LoGroupRef MeSystem::FindGroup(const char* name)
{
    const size_t from = m_pendingBodies.size();
    LoGroupRef group = LoadGroup(name);
    loadBodies(from);
    sortByName(m_controls);
    return group;
}

bool MeSystem::SaveAll()
{
    bool all = true;
    // Each failure is reported by the control.
    for (LoControlRef& control : m_controls)
        all = control->SaveToFile() && all;
    for (LoGroupRef& group : m_groups) {
        LoGroup* g = group.Get();
        if (!SaveNamed(g->GetNameText(), "group", [g](OutStream* out) { return g->Save(out); })) {
            ShowMessage("Could not save group", nameOf(g));
            all = false;
        }
    }
    return all;
}

void MeSystem::SetFirstControl(LoControl* control)
{
    m_firstEntry.control = LoControlRef(control);
    m_firstEntry.x = m_firstEntry.y = 0.0f;
}

LoControl* MeSystem::GetFirstControl() const { return m_firstEntry.control.Get(); }

MeFrame* MeSystem::GetActiveFrame() const { return static_cast<MeFrame*>(m_activeEntry.control.Get()); }

LoGroup* MeSystem::GetActiveGroup() const
{
    MeFrame* frame = GetActiveFrame();
    return frame ? frame->GetGroup() : nullptr;
}

const char* MeSystem::MakeDefaultName()
{
    static char text[32];
    for (uint32_t n = 1;; ++n) {
        std::snprintf(text, sizeof(text), "default%u", n);
        if (!findByName(m_controls, text) && !findByName(m_groups, text))
            return text;
    }
}

FxPaint* MeSystem::GetPainter() const { return static_cast<FxPaint*>(m_painter.Get()); }

// ---------------------------------------------------------------- per frame

bool MeSystem::Update(float dt)
{
    if (m_quitting) {
        m_quitCountdown -= dt;
        if (m_quitCountdown <= 0.0f) {
            if (m_observer)
                m_observer->OnQuit();
            return false;
        }
    }
    if (m_velocityX != 0.0f || m_velocityY != 0.0f) {
        m_pointerX += m_velocityX * dt;
        m_pointerY += m_velocityY * dt;
        RefreshHover();
    }
    if (m_cursor)
        m_cursor->Step(0, dt);
    if (m_keysLead && !m_capture && !m_focused && !HoverIsKeyTarget())
        FocusFirst();
    if (LoControl* first = m_firstEntry.control.Get()) {
        LoControlRef hold(first);
        if (!first->Update(dt, &m_firstEntry))
            return false;
    }
    for (size_t i = 0; i < m_fading.size();) {
        Fading& fading = m_fading[i];
        fading.value = m_focusOut == 0.0f ? 0.0f : fading.value - dt / m_focusOut;
        if (fading.value <= 0.0f)
            m_fading.erase(m_fading.begin() + long(i));
        else
            ++i;
    }
    if (m_hoverFade < 1.0f && m_focusIn != 0.0f)
        m_hoverFade = std::min(1.0f, m_hoverFade + dt / m_focusIn);
    if (LoControl* active = m_activeEntry.control.Get()) {
        LoControlRef hold(active);
        return active->Update(dt, &m_activeEntry);
    }
    return true;
}

bool MeSystem::Draw()
{
    const MeClipRect clip{0.0f, 0.0f, m_screenWidth, m_screenHeight};
    FxPainter context(m_painter, GrPaintState{1.0f, 1.0f, 1, 1}, nullptr);
    if (LoControl* first = m_firstEntry.control.Get()) {
        LoControlRef hold(first);
        context.chain = m_painter;
        first->Paint(&m_firstEntry, MePoint{0.0f, 0.0f}, clip, &context);
    }
    if (m_edit.gridVisible) {
        MeRectRecord line;
        line.colour[3] = 0.1f;
        line.flags = 1;
        // Steps below one unit count as one: the loops must end.
        const float stepX = me_GridStep(m_edit.gridX), stepY = me_GridStep(m_edit.gridY);
        for (float y = 0.0f; y < m_screenHeight; y += stepY) {
            line.left = 0.0f;
            line.top = y;
            line.width = m_screenWidth;
            line.height = 1.0f;
            DrawRect(&line);
        }
        for (float x = 0.0f; x < m_screenWidth; x += stepX) {
            line.left = x;
            line.top = 0.0f;
            line.width = 1.0f;
            line.height = m_screenHeight;
            DrawRect(&line);
        }
    }
    if (LoControl* active = m_activeEntry.control.Get()) {
        LoControlRef hold(active);
        context.chain = m_painter;
        active->Paint(&m_activeEntry, MePoint{0.0f, 0.0f}, clip, &context);
    }
    if (m_pointerVisible && m_pointerShown && !m_quitting && m_cursor) {
        GrObjectRef cursor(m_cursor);
        GrPaintRecord record;
        record.rect[0] = m_pointerX;
        record.rect[1] = m_pointerY;
        record.rect[2] = record.rect[3] = 24.0f;
        record.area[2] = m_screenWidth;
        record.area[3] = m_screenHeight;
        if (const float* colour = me_GetPaletteColor(0))
            for (int i = 0; i < 4; ++i)
                record.colour[i] = colour[i];
        context.chain = m_painter;
        // The picture sets the chain of the painter it gets: its own
        // painter hands the draw on to the context, which draws.
        FxPainter painter(FxObjectRef(), context.GetState(), &context);
        cursor->Paint(this, &record, &painter);
    }
    return true;
}

// ---------------------------------------------------------------- input

bool MeSystem::Send(LoEntry* entry, MeEvent event, uint32_t extra)
{
    if (!entry || !entry->control)
        return false;
    float x = 0.0f, y = 0.0f;
    if (!GetControlOrigin(entry, &x, &y))
        return false;
    return me_SendEvent(this, entry, MePoint{m_pointerX - x, m_pointerY - y}, event, extra);
}

void MeSystem::MovePointer(float x, float y)
{
    if (x == m_pointerX && y == m_pointerY)
        return;
    m_pointerX = x;
    m_pointerY = y;
    m_pointerMoved = 1;
    m_pointerShown = 1;
    m_keysLead = 0;
    RefreshHover();
}

void MeSystem::PlacePointer(float x, float y)
{
    m_pointerX = x;
    m_pointerY = y;
    RefreshHover();
}

void MeSystem::raisePressed()
{
    LoGroup* group = GetActiveGroup();
    if (!group)
        return;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        LoControl* control = entry->control.Get();
        if (m_pointerX >= entry->x && m_pointerX < entry->x + control->GetWidth() && m_pointerY >= entry->y &&
            m_pointerY < entry->y + control->GetHeight()) {
            if (control->RaisesOnPress())
                group->MoveToFront(entry);
            return;
        }
    }
}

void MeSystem::PointerPress(uint32_t button)
{
    if (button <= 1) {
        if (!m_capture)
            raisePressed();
        m_focused = m_hovered;
    }
    if (m_focused)
        Send(m_focused, MeEvent{ME_EVENT_PRESS, 1}, button);
    RefreshHover();
}

void MeSystem::PointerRelease()
{
    if (LoEntry* focused = m_focused) {
        m_focused = nullptr;
        Send(focused, MeEvent{focused == m_hovered ? ME_EVENT_RELEASE : ME_EVENT_RELEASE_OUTSIDE, 1}, 0);
    }
    RefreshHover();
}

void MeSystem::PressKey(uint16_t code)
{
    // The pointer leads when it moved since the last key.
    const bool pointerLed = !m_keysLead && m_pointerMoved;
    m_keysLead = 1;
    // Escape ends the typing of a text being edited; anything else that
    // holds the pointer (a popup menu, a drag) lets it step back.
    const bool typing = m_capture && m_hovered && dynamic_cast<MeEditBox*>(m_hovered->control.Get());
    if (code == 2 && !typing) {
        Back();
        return;
    }
    const bool direction = code >= 4 && code <= 7;
    const bool consumed = m_hovered && Send(m_hovered, MeEvent{ME_EVENT_PRESS, code}, 0);
    if (consumed || !direction)
        return;
    m_pointerMoved = 0;
    static const float angles[] = {3.14159f, 1.570795f, 0.0f, 4.712385f};
    if (m_capture || HoverIsKeyTarget()) {
        Navigate(angles[code - 4]);
        return;
    }
    // Nothing to go on from: from where the pointer rests when it led,
    // else (and when nothing lies that way) at the first control.
    if (!(pointerLed && Navigate(angles[code - 4])))
        FocusFirst();
}

namespace {

struct KeyTarget {
    LoEntry* entry;
    float x, y; // top left on the screen
};

bool takesKeys(LoControl* control)
{
    return control && control->CanFocus() && control->IsEnabled() && control->GetWidth() > 0.0f &&
           control->GetHeight() > 0.0f;
}

// The controls that can take the focus under a root, as shown: through
// every frame's current group, placed and scrolled as they are drawn.
void collectKeyTargets(LoEntry* entry, MePoint origin, std::vector<KeyTarget>* out)
{
    LoControl* control = entry ? entry->control.Get() : nullptr;
    if (!control)
        return;
    if (takesKeys(control)) {
        out->push_back(KeyTarget{entry, origin.x, origin.y});
        return;
    }
    auto* frame = dynamic_cast<MeFrame*>(control);
    LoGroup* group = frame && frame->ShowsGroup() ? frame->GetGroup() : nullptr;
    MeFrameDepth depth;
    if (!group || !depth.ok())
        return;
    const MePoint scroll = frame->GetScroll();
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (child && frame->IsEntryVisible(child))
            collectKeyTargets(child, MePoint{origin.x + child->x - scroll.x, origin.y + child->y - scroll.y}, out);
    }
}

// The deepest shown frame under a control whose stack holds a page to go
// back to; level counts the frames above.
void deepestWithPageBehind(LoControl* control, uint32_t level, MeFrame** deepest, uint32_t* deepestLevel)
{
    auto* frame = dynamic_cast<MeFrame*>(control);
    MeFrameDepth depth;
    if (!frame || !frame->ShowsGroup() || !depth.ok())
        return;
    if (frame->GetStackCount() > 0 && (!*deepest || level > *deepestLevel)) {
        *deepest = frame;
        *deepestLevel = level;
    }
    if (LoGroup* group = frame->GetGroup())
        for (uint32_t i = 0; i < group->GetCount(); ++i)
            if (LoEntry* child = group->GetControl(i); child && child->control)
                deepestWithPageBehind(child->control.Get(), level + 1, deepest, deepestLevel);
}

// The page's own Back: a shown, enabled button on the page that a frame
// shows whose actions step that frame back along its stack.
LoEntry* backButtonOf(MeFrame* frame)
{
    LoGroup* page = frame->GetGroup();
    if (!page)
        return nullptr;
    std::vector<KeyTarget> targets;
    for (uint32_t i = 0; i < page->GetCount(); ++i)
        if (LoEntry* child = page->GetControl(i); child && frame->IsEntryVisible(child))
            collectKeyTargets(child, MePoint{0.0f, 0.0f}, &targets);
    for (const KeyTarget& target : targets) {
        auto* button = dynamic_cast<MeButton*>(target.entry->control.Get());
        if (!button)
            continue;
        for (AcObject* action = button->GetActionsRef()->Get(); action; action = action->GetNextRef()->Get()) {
            auto* setGroup = dynamic_cast<AcSetGroup*>(action);
            if (setGroup && setGroup->StepsBack(frame))
                return target.entry;
        }
    }
    return nullptr;
}

} // namespace

bool MeSystem::HoverIsKeyTarget()
{
    if (!m_hovered)
        return false;
    std::vector<KeyTarget> targets;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &targets);
    if (m_active)
        collectKeyTargets(&m_firstEntry, MePoint{m_firstEntry.x, m_firstEntry.y}, &targets);
    return std::any_of(targets.begin(), targets.end(), [this](const KeyTarget& t) { return t.entry == m_hovered; });
}

bool MeSystem::FocusFirst()
{
    std::vector<KeyTarget> targets;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &targets);
    if (targets.empty() && m_active)
        collectKeyTargets(&m_firstEntry, MePoint{m_firstEntry.x, m_firstEntry.y}, &targets);
    if (targets.empty())
        return false;
    const auto first = std::min_element(targets.begin(), targets.end(), [](const KeyTarget& a, const KeyTarget& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return HoverWithKeys(first->entry);
}

bool MeSystem::FocusBelow()
{
    float x = 0.0f, y = 0.0f;
    if (!m_hovered || !m_hovered->control || !GetControlOrigin(m_hovered, &x, &y))
        return false;
    const float bottom = y + m_hovered->control->GetHeight();
    std::vector<KeyTarget> targets;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &targets);
    if (targets.empty() && m_active)
        collectKeyTargets(&m_firstEntry, MePoint{m_firstEntry.x, m_firstEntry.y}, &targets);
    const KeyTarget* first = nullptr;
    for (const KeyTarget& t : targets)
        if (t.y >= bottom && (!first || t.y < first->y || (t.y == first->y && t.x < first->x)))
            first = &t;
    return first && HoverWithKeys(first->entry);
}

bool MeSystem::HoverWithKeys(LoEntry* entry)
{
    float x = 0.0f, y = 0.0f;
    if (!entry || !entry->control || !GetControlOrigin(entry, &x, &y))
        return false;
    x += entry->control->GetWidth() * 0.5f;
    y += entry->control->GetHeight() * 0.5f;
    float outX = x, outY = y;
    SetPointerPosition(x, y, &outX, &outY);
    m_pointerX = outX;
    m_pointerY = outY;
    m_pointerMoved = 0;
    if (entry != m_hovered) {
        LoEntry* old = m_hovered;
        SetHover(entry, true);
        if (old)
            Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
        Send(m_hovered, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
    }
    return true;
}

bool MeSystem::Back()
{
    // The front-most open dialog or popup menu of the active frame.
    if (LoGroup* group = GetActiveGroup()) {
        for (uint32_t i = 0; i < group->GetCount(); ++i) {
            LoEntry* entry = group->GetControl(i);
            LoControl* control = entry ? entry->control.Get() : nullptr;
            if (auto* dialog = dynamic_cast<MeDialog*>(control)) {
                LoControlRef hold(dialog);
                dialog->Cancel();
                return true;
            }
            if (auto* menu = dynamic_cast<MePopupMenu*>(control)) {
                LoControlRef hold(menu);
                menu->Close();
                return true;
            }
        }
    }
    // The deepest shown frame with a page behind it.
    MeFrame* deepest = nullptr;
    uint32_t deepestLevel = 0;
    if (m_active && m_firstEntry.control)
        deepestWithPageBehind(m_firstEntry.control.Get(), 0, &deepest, &deepestLevel);
    if (deepest) {
        LoControlRef hold(deepest);
        // Escape presses the page's Back, so that all it does is done (a
        // setting kept on the way out); a page without one just goes back.
        if (LoEntry* back = backButtonOf(deepest)) {
            LoControlRef pressed(back->control);
            Send(back, MeEvent{ME_EVENT_PRESS, 1}, 1);
            Send(back, MeEvent{ME_EVENT_RELEASE, 1}, 0);
        } else {
            deepest->PopGroup(AcSetGroup::kStandardTime, AcSetGroup::kStandardTime);
        }
        return true;
    }
    return BackAtTop();
}

void MeSystem::ReleaseKey(uint16_t code)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_RELEASE, code}, 0);
}

void MeSystem::CharPress(uint16_t character)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_CHAR_PRESS, character}, 0);
}

void MeSystem::CharRelease(uint16_t character)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_CHAR_RELEASE, character}, 0);
}

void MeSystem::Quit(float delay)
{
    if (!m_quitting) {
        m_quitCountdown = delay;
        m_quitting = 1;
    }
    for (LoEntry* entry : {&m_firstEntry, &m_activeEntry})
        if (entry->control) {
            LoControlRef hold(entry->control);
            me_SendEvent(this, entry, MePoint{0.0f, 0.0f}, MeEvent{ME_EVENT_QUIT, 0}, 0);
        }
}

void MeSystem::SetActive(bool active)
{
    m_active = active ? 1 : 0;
    if (!active)
        m_focused = m_hovered = nullptr;
    RefreshHover();
}

void MeSystem::SetScreenSize(float width, float height)
{
    m_screenWidth = width;
    m_screenHeight = height;
    if (LoControl* active = m_activeEntry.control.Get())
        active->SetSize(width, height);
}

// ---------------------------------------------------------------- geometry and hover

bool MeSystem::GetControlOrigin(const LoEntry* entry, float* x, float* y)
{
    if (!entry)
        return false;
    if (entry == &m_firstEntry || entry == &m_activeEntry) {
        *x = entry->x;
        *y = entry->y;
        return true;
    }
    for (LoEntry* root : {&m_activeEntry, &m_firstEntry}) {
        if (root == &m_firstEntry && !m_active)
            break;
        if (!root->control)
            continue;
        MePoint point{root->x, root->y};
        if (root->control->PointToLocal(entry, &point)) {
            *x = point.x;
            *y = point.y;
            return true;
        }
    }
    return false;
}

LoEntry* MeSystem::GetControlAt(float x, float y)
{
    if (LoControl* active = m_activeEntry.control.Get()) {
        // The active frame itself takes no hit: what lies under it must stay
        // reachable.
        LoEntry* hit = active->HitTest(MePoint{x, y}, &m_activeEntry, nullptr);
        if (hit && hit != &m_activeEntry)
            return hit;
    }
    if (m_active && m_firstEntry.control)
        return m_firstEntry.control->HitTest(MePoint{x, y}, &m_firstEntry, nullptr);
    return nullptr;
}

void MeSystem::RefreshHover()
{
    LoEntry* under = GetControlAt(m_pointerX, m_pointerY);
    if (!m_focused) {
        if (!m_capture && under != m_hovered) {
            LoEntry* old = m_hovered;
            SetHover(under, true);
            if (old)
                Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
            if (m_hovered)
                Send(m_hovered, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
        }
        if (m_hovered)
            Send(m_hovered, MeEvent{ME_EVENT_POINTER_MOVE, 0}, 0);
        return;
    }
    if (!m_capture) {
        if (m_focused == m_hovered && under != m_focused) {
            SetHover(nullptr, true);
            Send(m_focused, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
        } else if (m_focused != m_hovered && under == m_focused) {
            SetHover(m_focused, true);
            Send(m_focused, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
        }
    }
    if (m_focused)
        Send(m_focused, MeEvent{ME_EVENT_POINTER_MOVE, 0}, 0);
}

void MeSystem::SetHover(LoEntry* entry, bool remember)
{
    if (m_hovered && m_focusOut != 0.0f && remember)
        m_fading.push_back(Fading{m_hovered, m_hoverFade});
    m_hoverFade = 0.0f;
    m_hovered = entry;
    for (size_t i = 0; i < m_fading.size(); ++i)
        if (m_fading[i].entry == entry) {
            m_hoverFade = m_fading[i].value;
            m_fading.erase(m_fading.begin() + long(i));
            break;
        }
}

bool MeSystem::Navigate(float angle)
{
    float best = 1000000.0f;
    LoEntry* candidate = nullptr;
    // From the hovered control's centre: the pointer may lie elsewhere (a
    // screen taken up again after a race keeps the pointer where it was).
    MePoint from{m_pointerX, m_pointerY};
    float x = 0.0f, y = 0.0f;
    if (HoverIsKeyTarget() && GetControlOrigin(m_hovered, &x, &y))
        from = MePoint{x + m_hovered->control->GetWidth() * 0.5f, y + m_hovered->control->GetHeight() * 0.5f};
    // An open dialog keeps the keys to itself.
    std::vector<KeyTarget> inFront;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &inFront);
    for (LoEntry* root : {&m_activeEntry, &m_firstEntry}) {
        if (root == &m_firstEntry && (!m_active || !inFront.empty()))
            break;
        if (root->control)
            root->control->FocusCandidate(m_hovered, from, angle, MePoint{0.0f, 0.0f}, root, &best, &candidate);
    }
    // Nothing within 45 degrees: the nearest control anywhere on that side,
    // so that the keys never stop short of a control that lies that way.
    if (!candidate) {
        std::vector<KeyTarget> all = inFront;
        if (all.empty() && m_active)
            collectKeyTargets(&m_firstEntry, MePoint{m_firstEntry.x, m_firstEntry.y}, &all);
        for (const KeyTarget& t : all) {
            LoControl* c = t.entry->control.Get();
            const float dx = t.x + c->GetWidth() * 0.5f - from.x, dy = from.y - (t.y + c->GetHeight() * 0.5f);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (t.entry != m_hovered && std::cos(angle) * dx + std::sin(angle) * dy > 0.5f && d < best) {
                best = d;
                candidate = t.entry;
            }
        }
    }
    if (!candidate || !GetControlOrigin(candidate, &x, &y))
        return false;
    x += candidate->control->GetWidth() * 0.5f;
    y += candidate->control->GetHeight() * 0.5f;
    float outX = x, outY = y;
    SetPointerPosition(x, y, &outX, &outY);
    m_pointerX = outX;
    m_pointerY = outY;
    SetHover(candidate, true);
    return true;
}

void MeSystem::ForgetEntryOf(MeSystem* system, const LoEntry* entry)
{
    const auto& live = liveSystems();
    if (system && std::find(live.begin(), live.end(), system) != live.end())
        system->ForgetEntry(entry);
}

void MeSystem::ForgetEntry(const LoEntry* entry)
{
    if (!entry)
        return;
    if (m_hovered == entry) {
        m_capture = 0;
        SetHover(nullptr, false);
    }
    if (m_focused == entry)
        m_focused = nullptr;
    for (size_t i = 0; i < m_fading.size();)
        if (m_fading[i].entry == entry)
            m_fading.erase(m_fading.begin() + long(i));
        else
            ++i;
}

bool MeSystem::GetFadingValue(const LoEntry* entry, float* value) const
{
    for (const Fading& fading : m_fading)
        if (fading.entry == entry) {
            *value = fading.value;
            return true;
        }
    return false;
}
