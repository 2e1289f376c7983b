#include "frontend/champ_widgets.h"

#include "foundation/error_reporter.h"
#include "frontend/game_dialog.h"
#include "frontend/main_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/season_text.h"
#include "race/championship.h"
#include "race/kept_aside.h"
#include "race/race_setup.h"
#include "widgets/data_string.h"
#include "widgets/popup_menu.h"

#include <memory>
#include <string>

ME_DEFINE_CLASS(MeLoadChamp)
ME_DEFINE_CLASS(AcLoadChamp)
ME_DEFINE_CLASS(AcDeleteChamp)
ME_DEFINE_CLASS(AcCreateChamp)

namespace {

const char kNewSaveName[] = "Championship";

int32_t g_champWidgetsSelection = -1;
MainMenuHost* g_host = nullptr;
bool g_hostRunsRaces = true;

// The selection while it names a save of the list as it is now, else none.
int32_t champWidgetsBoundedSelection()
{
    if (g_champWidgetsSelection < 0 || uint32_t(g_champWidgetsSelection) >= champ_SaveListCount())
        g_champWidgetsSelection = -1;
    return g_champWidgetsSelection;
}

// The saves are listed again after a season ran; the choice follows the
// save it named, wherever the list now puts it.
void champWidgetsSavesChanged(const std::string& chosen)
{
    champ_SaveListBuild();
    fe_SeasonSavesListed();
    g_champWidgetsSelection = -1;
    for (uint32_t i = 0; i < champ_SaveListCount(); ++i) {
        const char* name = champ_SaveListGetName(i);
        if (name && chosen == name) {
            g_champWidgetsSelection = int32_t(i);
            break;
        }
    }
}

DaObjectRef champWidgetsTextOf(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

} // namespace

int32_t fe_ChampSelection() { return g_champWidgetsSelection; }

void fe_SetChampSelection(int32_t index) { g_champWidgetsSelection = index < 0 ? -1 : index; }

void fe_SetChampHost(MainMenuHost* host, bool runsRaces)
{
    g_host = host;
    g_hostRunsRaces = runsRaces;
}

// ------------------------------------------------------------------ list

// The race logic's list of saves; a selection past its end goes back to none.
MeLoadChamp::MeLoadChamp(MeSystem* system)
    : CursorListBox(system, {[] {
                                 champ_SaveListBuild();
                                 fe_SeasonSavesListed();
                             },
                             champ_SaveListCount, champ_SaveListGetName,
                             champWidgetsBoundedSelection, fe_SetChampSelection})
{
}

void MeLoadChamp::OnPick(LoEntry* entry)
{
    AcObjectRef load(new AcLoadChamp(m_system));
    if (load)
        load->Run(m_system, entry);
}

// ------------------------------------------------------------------ actions

namespace {

// Why the save did not go on, from the latest error reported, without the
// name of the routine that reported it ("champ_Load: ").
std::string lastErrorReason()
{
    std::string why = log_LastError();
    const size_t colon = why.find(": ");
    if (colon != std::string::npos && why.find(' ') > colon && colon + 2 < why.size())
        why.erase(0, colon + 2);
    return why;
}

// The page says why the chosen save cannot be continued, and where it went
// when it was kept aside.
void tellWhy(MeSystem* system, uint32_t chosen, const std::string& why)
{
    const char* name = champ_SaveListGetName(chosen);
    std::string text =
        std::string("\"") + (name ? name : "") + "\" cannot be continued: " + (why.empty() ? "it cannot be read" : why);
    LOG_WARNING(text.c_str());
    GameDialogKind kind = GAMEDIALOG_MESSAGE;
    for (const KeptAsideNotice& kept : race_TakeKeptAside()) {
        text += "\nThe file " + kept.name + "\nis kept as " + kept.backup + "\nand no longer listed.";
        kind = GAMEDIALOG_NOTICE;
    }
    if (!me_OpenDialog<GameMessageDialog>(system, "Championship", text.c_str(), kind))
        LOG_WARNING("AcLoadChamp: the message could not be shown");
}

} // namespace

namespace {

// What came of a load the action started: its answer, and whether the
// action had already answered (the sequence ran on after it).
struct LoadOutcome {
    bool ended = false;
    bool answer = true;
    bool answered = false;
};

// The answer to the chosen save's load, as the action gives it: false when
// the menu could not be left or taken back, or a close of the window came
// during the season.
bool loadAnswer(MeSystem* system, uint32_t chosen, const std::string& name, FeChampLoad loaded)
{
    switch (loaded) {
    case FE_CHAMP_LOAD_RAN:
        // The season was saved as its weekend left it (a retire included),
        // and the page is still the one shown: its rows and the chosen
        // save's details are read again now, not at its next opening.
        champWidgetsSavesChanged(name);
        return true;
    case FE_CHAMP_LOAD_NO_KIND: {
        std::string why = lastErrorReason();
        if (why.empty()) {
            const uint32_t kind = champ_SaveReadFirstByte(chosen);
            why = kind == 0 ? "the file is empty or is no saved championship"
                      : "it is no saved championship (kind " + std::to_string(kind) + ")";
        }
        tellWhy(system, chosen, why);
        return true;
    }
    case FE_CHAMP_LOAD_REFUSED:
        tellWhy(system, chosen, lastErrorReason());
        // A refused save of its kind is kept aside, off the list.
        champ_SaveListBuild();
        g_champWidgetsSelection = -1;
        return true;
    case FE_CHAMP_LOAD_RACE_FAILED:
        // A close of the window ends the menu as before; a weekend that
        // could not be set up is told on the page.
        if (race_Setup().State & STATE_QUIT)
            return false;
        tellWhy(system, chosen, "its race could not be loaded (" + lastErrorReason() + ")");
        champWidgetsSavesChanged(name);
        return true;
    case FE_CHAMP_LOAD_FAILED:
        return false;
    }
    return true;
}

ActivityTask<bool> loadSequence(MeSystem* system, MainMenuHost& host, uint32_t chosen, bool runsRaces,
                                std::string name, std::shared_ptr<LoadOutcome> outcome)
{
    const FeChampLoad loaded = co_await fe_LoadChampionshipTask(host, chosen, runsRaces);
    outcome->answer = loadAnswer(system, chosen, name, loaded);
    outcome->ended = true;
    // The action answered when the season began: a false answer ends the
    // screen as the action's own would have.
    if (!outcome->answer && outcome->answered && system)
        system->Quit(0.0f);
    co_return outcome->answer;
}

} // namespace

bool AcLoadChamp::Run(MeSystem* system, LoEntry*)
{
    const int32_t chosen = champWidgetsBoundedSelection();
    if (chosen < 0)
        return true;
    MainMenu* menu = MainMenu::Current();
    MainMenuHost* host = g_host ? g_host : menu;
    const bool runsRaces = g_host ? g_hostRunsRaces : menu && menu->RunsRaces();
    if (!host) {
        LOG_ERROR("AcLoadChamp: No main menu to run the championship from");
        return true;
    }
    log_ClearLastError();
    const char* chosenName = champ_SaveListGetName(uint32_t(chosen));
    auto outcome = std::make_shared<LoadOutcome>();
    // On the program's loop the season runs after this step's widgets, and
    // what the page says of it comes when it ends.
    host->StartSequence("LoadChampionship", loadSequence(system, *host, uint32_t(chosen), runsRaces,
                                                         chosenName ? chosenName : "", outcome));
    outcome->answered = true;
    return outcome->ended ? outcome->answer : true;
}

bool AcDeleteChamp::Run(MeSystem*, LoEntry*)
{
    const int32_t chosen = champWidgetsBoundedSelection();
    if (chosen < 0)
        return true;
    if (!champ_SaveDelete(uint32_t(chosen)))
        LOG_ERROR("AcDeleteChamp: Can't delete ", champ_SaveListGetName(uint32_t(chosen)));
    champ_SaveListBuild();
    // The index would now name the next save, or none.
    g_champWidgetsSelection = -1;
    return true;
}

void AcCreateChamp::ReleaseReferences()
{
    ObjectRef::ReleaseAction(&m_after);
    AcObject::ReleaseReferences();
}

bool AcCreateChamp::Save(OutStream* stream)
{
    return AcObject::Save(stream) && AcObject::SaveActionList(stream, &m_after);
}

bool AcCreateChamp::Load(InStream* stream, MeSystem* system)
{
    return AcObject::Load(stream, system) && AcObject::LoadActionList(stream, &m_after, system);
}

bool AcCreateChamp::Run(MeSystem* system, LoEntry* position)
{
    AcObjectRef after(m_after);
    if (champ_SaveExists(kNewSaveName)) {
        if (!me_OpenDialog<GameQuestionDialog>(system, 260.0f, 120.0f, champWidgetsTextOf(system, "SID_409"),
                                               champWidgetsTextOf(system, "SID_408"), after))
            LOG_WARNING("AcCreateChamp: the question could not be shown");
        return true;
    }
    const AcTrigger trigger = *GetTrigger();
    return !after || AcObject::DispatchEvent(after.Get(), system, position, MeEvent{trigger.category, trigger.code});
}

void AcCreateChamp::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr, AcObject::BuildListMenu(system, &m_after, "Action after"));
}
