#include "frontend/control_layout_actions.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "frontend/control_layout_widgets.h"
#include "frontend/response_variables.h"
#include "shell/config_values.h"
#include "shell_media/game_input.h"
#include "widgets/data_string.h"
#include "widgets/popup_menu.h"

#include <cstring>

ME_DEFINE_CLASS(AcNewControlLayout)
ME_DEFINE_CLASS(AcDeleteControlLayout)
ME_DEFINE_CLASS(AcSaveControlLayout)

namespace {

DaObjectRef controlLayoutActionsTextOf(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// The layout made current without touching the GameControlLayout setting.
void makeCurrent(ControlLayout* layout)
{
    if (layout)
        ginput_Spare()->layout = layout;
}

ControlLayout* namedOrDefault(const char* name)
{
    ControlLayout* found = name && *name ? ctrllayout_FindByName(name) : nullptr;
    return found ? found : ctrllayout_FindByName(ctrllayout_GetDefaultName());
}

} // namespace

// ------------------------------------------------------------------ dialogs

NewControlLayoutDialog::NewControlLayoutDialog(MeSystem* system)
    : GameDialog(system, GAMEDIALOG_NEW_CONTROL_LAYOUT)
{
    if (!GetPlacement())
        return;
    AddEditField(DaObjectRef(new DaString(system, m_name, int32_t(NEWLAYOUT_NAME_SIZE), nullptr)),
                 int32_t(NEWLAYOUT_NAME_SIZE));
    AddAnswerButtons(static_cast<GameDialog::Answer>(&NewControlLayoutDialog::OnAnswer), 1, 0);
}

void NewControlLayoutDialog::OnAnswer(uint32_t flag)
{
    if (IsClosing())
        return;
    if (!flag) {
        Close();
        return;
    }
    // The name as the layout record keeps it: a longer one is cut there, and
    // the made layout is looked up by what it got.
    char name[CTRLLAYOUT_NAME_SIZE];
    str_CopyCut(name, sizeof name, m_name);
    if (!name[0] || ctrllayout_FindByName(name))
        return; // stays open with the text as typed
    ctrllayout_New(name, fe_CurrentLayoutIndex());
    // The array may have moved: the layout is taken again by its name.
    makeCurrent(namedOrDefault(name));
    Close();
}

SaveLayoutChangesDialog::SaveLayoutChangesDialog(MeSystem* system, uint32_t layoutIndex, uint32_t nextIndex,
                                                 AcObjectRef followUp)
    : GameDialog(system, GAMEDIALOG_SAVE_LAYOUT_CHANGES), m_layout(layoutIndex), m_next(nextIndex),
      m_text(controlLayoutActionsTextOf(system, "SID_404"))
{
    if (!GetPlacement())
        return;
    AddTextLine(m_text, Layout().content);
    AddAnswerButtons(static_cast<GameDialog::Answer>(&SaveLayoutChangesDialog::OnAnswer), 1, 2, followUp);
}

const char* SaveLayoutChangesDialog::GetTraceText()
{
    const char* text = m_text ? m_text->GetText() : nullptr;
    return text ? text : "";
}

void SaveLayoutChangesDialog::OnAnswer(uint32_t code)
{
    if (IsClosing())
        return;
    const int32_t count = ctrllayout_GetCount();
    ControlLayout* layout = m_layout < uint32_t(count > 0 ? count : 0) ? ctrllayout_GetByIndex(int32_t(m_layout)) : nullptr;
    if (layout && code == 1) {
        // A failed save keeps the mark, so the changes are still saved at
        // shut-down.
        if (!ctrllayout_SaveFile(layout))
            me_OpenDialog<GameMessageDialog>(m_system, "SID_415", "The control layout could not be saved");
    } else if (layout && code == 2) {
        // The file-name field is the path read and part of the record the
        // read overwrites: the path is copied first. A failed read leaves
        // the record, changes and mark, as it was.
        char path[CTRLLAYOUT_PATH_SIZE];
        std::memcpy(path, layout->fileName, sizeof path);
        path[sizeof path - 1] = 0;
        if (path[0] && ctrllayout_LoadFile(path, layout))
            layout->flags &= ~uint32_t(CTRLLAYOUT_FLAG_MODIFIED);
    }
    if ((code == 1 || code == 2) && m_next != CTRLLAYOUT_NO_NEXT && m_next < uint32_t(count > 0 ? count : 0))
        ctrllayout_SetCurrent(ctrllayout_GetByIndex(int32_t(m_next)));
    Close();
}

// ------------------------------------------------------------------ actions

AcNewControlLayout::AcNewControlLayout(MeSystem* system) : AcObject(system) {}

bool AcNewControlLayout::Run(MeSystem* system, LoEntry*)
{
    if (!me_OpenDialog<NewControlLayoutDialog>(system))
        LOG_WARNING("AcNewControlLayout::Run: the name dialog could not be shown");
    return true;
}

AcDeleteControlLayout::AcDeleteControlLayout(MeSystem* system) : AcObject(system) {}

bool AcDeleteControlLayout::Run(MeSystem*, LoEntry*)
{
    // Found by its record: a search by name answers 0, the first layout,
    // for a name no layout has.
    const int32_t index = fe_CurrentLayoutIndex();
    if (index >= 0)
        ctrllayout_DeleteById(index);
    makeCurrent(namedOrDefault(main_Settings.controlLayout));
    return true;
}

AcSaveControlLayout::AcSaveControlLayout(MeSystem* system) : AcObject(system) {}

void AcSaveControlLayout::ReleaseReferences()
{
    AcObject::ReleaseReferences();
    ObjectRef::ReleaseAction(&m_followUp);
}

bool AcSaveControlLayout::Save(OutStream* stream)
{
    return AcObject::Save(stream) && AcObject::SaveActionList(stream, &m_followUp);
}

bool AcSaveControlLayout::Load(InStream* stream, MeSystem* system)
{
    return AcObject::Load(stream, system) && AcObject::LoadActionList(stream, &m_followUp, system);
}

bool AcSaveControlLayout::Run(MeSystem* system, LoEntry* position)
{
    const ControlLayout* layout = fe_CurrentLayout();
    const int32_t index = fe_CurrentLayoutIndex();
    if (layout && index >= 0 && (layout->flags & CTRLLAYOUT_FLAG_MODIFIED)) {
        // The follow-up runs from the question's buttons, after the answer.
        if (!me_OpenDialog<SaveLayoutChangesDialog>(system, uint32_t(index), uint32_t(CTRLLAYOUT_NO_NEXT), m_followUp))
            LOG_WARNING("AcSaveControlLayout::Run: the question could not be shown");
        return true;
    }
    AcObjectRef followUp(m_followUp);
    if (!followUp)
        return true;
    const AcTrigger trigger = *GetTrigger();
    return AcObject::DispatchEvent(followUp.Get(), system, position, MeEvent{trigger.category, trigger.code});
}

void AcSaveControlLayout::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr,
                        AcObject::BuildListMenu(system, &m_followUp, "Action", ObjectRef(this)));
}
