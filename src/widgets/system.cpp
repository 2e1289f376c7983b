/*
 * Owns the objects, input state, cursor and two root entries of a widget screen and drives them
 * each frame. The first entry holds the screen itself, and the active entry holds a full-screen
 * frame above it; Update and Draw handle them in that order, with the fades or the grid in
 * between. A list of living systems lets an entry that outlives its system be forgotten without
 * touching freed memory. Quit only starts a countdown, which Update runs down before it reports
 * the end by returning false.
 */
#include "widgets/system.h"

#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/palette.h"
#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/data_string.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The systems that exist, for what outlives one.
std::vector<MeSystem*>& liveSystems()
{
    // Built on first use, so it is ready even for a system constructed during static
    // initialisation.
    static std::vector<MeSystem*> systems;
    return systems;
}
} // namespace

MeSystem::MeSystem(float width, float height)
    : m_objects(*this), m_input(*this, width, height), m_screenWidth(width), m_screenHeight(height)
{
    liveSystems().push_back(this);
    m_painter = FxObjectRef(new FxPaint(this));
    m_cursor = GrObjectRef(new GrPicture(this, DaObjectRef(new DaString(this, "Cursor.tga", nullptr))));
    m_marker = GrObjectRef(new GrObject(this));
    // The full-screen frame for dialogs, popups and movers, over the first
    // control.
    m_activeEntry.control = LoControlRef(new MeFrame(this, width, height, LoGroupRef(new LoGroup(this))));
    m_input.RefreshHover();
}

MeSystem::~MeSystem()
{
    auto& live = liveSystems();
    // Leaving the list comes first: a ForgetEntryOf call made while the controls below are
    // released then finds no living system and keeps away from the input state.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    m_input.clear();
    // Cycles between controls, groups, variables (and what functions hold)
    // are broken before anything is released for good.
    if (LoGroup* active = GetActiveGroup())
        for (uint32_t i = 0; i < active->GetCount(); ++i)
            if (LoEntry* entry = active->GetControl(i))
                ObjectRef::ReleaseControl(&entry->control);
    m_objects.releaseControls();
    ObjectRef::ReleaseControl(&m_firstEntry.control);
    ObjectRef::ReleaseControl(&m_activeEntry.control);
    m_objects.releaseAll();
    ObjectRef::ReleaseGraphic(&m_cursor);
    ObjectRef::ReleaseEffect(&m_painter);
    ObjectRef::ReleaseGraphic(&m_marker);
}

// The base system has no files: opening gives null, which GrScroller::ReloadText, for one, takes
// as nothing to read. A derived system overrides these to supply real streams.
OutStream* MeSystem::OpenWrite(const char*) { return nullptr; }

InStream* MeSystem::OpenRead(const char*) { return nullptr; }

InStream* MeSystem::OpenReadOriginal(const char*) { return nullptr; }

bool MeSystem::Cue(const char*) { return true; }

void MeSystem::ShowMessage(const char* text, const char* argument)
{
    // A record's complaint names the file it is in, once: the file may be
    // read again (its original after it, a group after its controls).
    const std::string where = ReadingFileNote();
    // Only a message tied to a file is remembered and suppressed when it comes again; one without
    // a file is shown each time.
    if (!where.empty()) {
        const std::string said = std::string(text ? text : "") + '\n' + (argument ? argument : "") + where;
        if (std::find(m_told.begin(), m_told.end(), said) != m_told.end())
            return;
        m_told.push_back(said);
    }
    me_EdMessageDialog(this, text, argument, where.c_str());
}

std::string MeSystem::ReadingFileNote() const
{
    // A file being read takes precedence over the one being drawn from.
    if (!m_objects.m_readingFile.empty())
        return " in " + m_objects.m_readingFile;
    return m_drawingFrom && !m_drawingFrom->empty() ? " in " + *m_drawingFrom : std::string();
}

const std::string& MeSystem::ReadingFile() const { return m_objects.m_readingFile; }

// Marks the file drawn from for the lifetime of this object and puts the outer one back
// afterwards, so the marks nest. Only the address of the string is kept, so the string must
// outlive the object. With a null system nothing happens.
MeSystem::DrawingFrom::DrawingFrom(MeSystem* system, const std::string& file)
    : m_system(system), m_outer(system ? system->m_drawingFrom : nullptr)
{
    if (m_system)
        m_system->m_drawingFrom = &file;
}

MeSystem::DrawingFrom::~DrawingFrom()
{
    if (m_system)
        m_system->m_drawingFrom = m_outer;
}

void MeSystem::SetFirstControl(LoControl* control)
{
    m_firstEntry.control = LoControlRef(control);
    m_firstEntry.x = m_firstEntry.y = 0.0f;
}

LoControl* MeSystem::GetFirstControl() const { return m_firstEntry.control.Get(); }

// The cast is unchecked and relies on the constructor having put a MeFrame into this entry.
MeFrame* MeSystem::GetActiveFrame() const { return static_cast<MeFrame*>(m_activeEntry.control.Get()); }

LoGroup* MeSystem::GetActiveGroup() const
{
    MeFrame* frame = GetActiveFrame();
    return frame ? frame->GetGroup() : nullptr;
}

FxPaint* MeSystem::GetPainter() const { return static_cast<FxPaint*>(m_painter.Get()); }

// ---------------------------------------------------------------- per frame

bool MeSystem::Update(float dt)
{
    // Controls and fades keep running until the delay is over. After Quit(0.5) with steps of 0.25
    // the first Update goes on as usual, and the second reaches 0, tells the observer and returns
    // false.
    if (m_quitting) {
        m_quitCountdown -= dt;
        if (m_quitCountdown <= 0.0f) {
            if (m_observer)
                m_observer->OnQuit();
            return false;
        }
    }
    m_input.Step(dt);
    if (m_cursor)
        m_cursor->Step(0, dt);
    if (LoControl* first = m_firstEntry.control.Get()) {
        // The extra reference keeps the control alive if its own Update replaces it in the entry,
        // as SetFirstControl would.
        LoControlRef hold(first);
        // A false from the first control ends the frame here: neither the fades nor the active
        // frame are stepped.
        if (!first->Update(dt, &m_firstEntry))
            return false;
    }
    m_input.StepFades(dt);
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
    // The grid is drawn after the screen and before the active frame, so dialogs and popups cover
    // it.
    if (m_edit.gridVisible) {
        MeRectRecord line;
        line.colour[3] = 0.1f;
        line.flags = 1;
        // Steps below one unit count as one: the loops must end.
        const float stepX = me_GridStep(m_edit.gridX), stepY = me_GridStep(m_edit.gridY);
        // Lines start at 0 and stop short of the far edge: a step of 16 on a width of 640 gives 40
        // vertical lines, the last at 624.
        for (float y = 0.0f; y < m_screenHeight; y += stepY) {
            line.left = 0.0f;
            line.top = y;
            line.width = m_screenWidth;
            line.height = 1.0f;
            m_device->DeviceDrawRect(&line);
        }
        for (float x = 0.0f; x < m_screenWidth; x += stepX) {
            line.left = x;
            line.top = 0.0f;
            line.width = 1.0f;
            line.height = m_screenHeight;
            m_device->DeviceDrawRect(&line);
        }
    }
    if (LoControl* active = m_activeEntry.control.Get()) {
        LoControlRef hold(active);
        // Painting the first control may have changed the chain, so each root starts again from
        // the system's own painter.
        context.chain = m_painter;
        active->Paint(&m_activeEntry, MePoint{0.0f, 0.0f}, clip, &context);
    }
    // The pointer is drawn last to lie above everything, and disappears as soon as quitting
    // begins.
    if (m_input.IsPointerDrawn() && !m_quitting && m_cursor) {
        GrObjectRef cursor(m_cursor);
        GrPaintRecord record;
        record.rect[0] = m_input.GetPointerX();
        record.rect[1] = m_input.GetPointerY();
        record.rect[2] = record.rect[3] = 24.0f;
        record.area[2] = m_screenWidth;
        record.area[3] = m_screenHeight;
        // Without a palette colour the record keeps the colour it was constructed with.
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

void MeSystem::Quit(float delay)
{
    // A second call does not restart or shorten the countdown, but the quit event below is sent
    // again.
    if (!m_quitting) {
        m_quitCountdown = delay;
        m_quitting = 1;
    }
    for (LoEntry* entry : {&m_firstEntry, &m_activeEntry})
        if (entry->control) {
            // Handling the event may replace the control in its entry, so it is held until the
            // call returns.
            LoControlRef hold(entry->control);
            me_SendEvent(this, entry, MePoint{0.0f, 0.0f}, MeEvent{ME_EVENT_QUIT, 0}, 0);
        }
}

void MeSystem::SetScreenSize(float width, float height)
{
    m_screenWidth = width;
    m_screenHeight = height;
    // Only the active frame follows the new size; the first control keeps its own.
    if (LoControl* active = m_activeEntry.control.Get())
        active->SetSize(width, height);
}

void MeSystem::ForgetEntryOf(MeSystem* system, const LoEntry* entry)
{
    // The pointer is only compared until it is found in the list, so a system already destroyed
    // can be passed.
    const auto& live = liveSystems();
    if (system && std::find(live.begin(), live.end(), system) != live.end())
        system->m_input.ForgetEntry(entry);
}
