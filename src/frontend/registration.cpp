/*
 * Puts the game's own widget, data, action and graphical classes into the registry after the
 * framework's, under the names that widget files use. Each row pairs a C++ type with its name, its
 * base's name and its kind, so the order matters wherever one game class builds on another. The
 * sample screen function borrows the same registration: it notes whether a registry already
 * existed, registers, has the members made and tears the registry down only if it created it.
 */
#include "frontend/registration.h"

#include "frontend/control_layout_actions.h"
#include "frontend/control_layout_widgets.h"
#include "frontend/highscore_client.h"
#include "frontend/replay_widgets.h"
#include "frontend/highscore_table.h"
#include "frontend/info_texts.h"
#include "frontend/ingame_page.h"
#include "frontend/response_curve.h"
#include "frontend/bar_vrax.h"
#include "frontend/car_setup_actions.h"
#include "frontend/champ_widgets.h"
#include "frontend/graphical_list.h"
#include "frontend/open_dialog.h"
#include "frontend/response_variables.h"
#include "frontend/setup_variables.h"
#include "frontend/slider_vrax.h"
#include "frontend/sound_device_variables.h"
#include "widgets/class_registry.h"
#include "widgets/registration.h"
#include "widgets/sample_screen.h"

void fe_RegisterClasses()
{
    // The framework's first: the game's classes name its classes as bases.
    me_RegisterClasses();
    // The names are string literals, so the compiler does not check them against the type in the
    // angle brackets; a renamed or rebased class needs its row changed by hand. The kind goes with
    // the prefix: Me is a widget, Da data, Ac an action, Gr graphical.
    me_RegisterClass<MeBarVrax>("MeBarVrax", "MeVisual", ME_KIND_WIDGET);
    me_RegisterClass<MeSliderVrax>("MeSliderVrax", "MeSlider", ME_KIND_WIDGET);
    me_RegisterClass<DaCamber>("DaCamber", "DaUL", ME_KIND_DATA);
    me_RegisterClass<DaBreakBalance>("DaBreakBalance", "DaFloat", ME_KIND_DATA);
    me_RegisterClass<AcOpenDialog>("AcOpenDialog", "AcObject", ME_KIND_ACTION);
    // The base here is the game's own AcOpenDialog, not a framework class, so this row stays below
    // that one.
    me_RegisterClass<AcOpenDialogVariable>("AcOpenDialogVariable", "AcOpenDialog", ME_KIND_ACTION);
    me_RegisterClass<AcShowMessage>("AcShowMessage", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<DaToeFront>("DaToeFront", "DaUL", ME_KIND_DATA);
    me_RegisterClass<DaToeRear>("DaToeRear", "DaUL", ME_KIND_DATA);
    me_RegisterClass<GrTrackInfo>("GrTrackInfo", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrCarInfo1>("GrCarInfo1", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrCarInfo2>("GrCarInfo2", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrTeamInfo>("GrTeamInfo", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<DaForceFeedback>("DaForceFeedback", "DaObject", ME_KIND_DATA);
    me_RegisterClass<GrResponseCurve>("GrResponseCurve", "GrObject", ME_KIND_GRAPHICAL);
    me_RegisterClass<DaRcDeadzone>("DaRcDeadzone", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaRcRange>("DaRcRange", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaRcCurve>("DaRcCurve", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaRcScale>("DaRcScale", "DaObject", ME_KIND_DATA);
    me_RegisterClass<MeGraphicalList>("MeGraphicalList", "MeVisual", ME_KIND_WIDGET);
    me_RegisterClass<MeHighscore>("MeHighscore", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<DaHighscoreScroll>("DaHighscoreScroll", "DaObject", ME_KIND_DATA);
    me_RegisterClass<AcUploadHighscores>("AcUploadHighscores", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<MeControlLayoutList>("MeControlLayoutList", "LoListBox", ME_KIND_WIDGET);
    me_RegisterClass<MeControlLayout>("MeControlLayout", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeControlBindings>("MeControlBindings", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<AcNewControlLayout>("AcNewControlLayout", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcDeleteControlLayout>("AcDeleteControlLayout", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSaveControlLayout>("AcSaveControlLayout", "AcObject", ME_KIND_ACTION);
    highscore_ReleaseAtExit();
    me_RegisterClass<MePageVrax>("MePageVrax", "MeFrame", ME_KIND_WIDGET);
    me_RegisterClass<GrListVrax>("GrListVrax", "GrText", ME_KIND_GRAPHICAL);
    // GrTimeListVrax builds on GrListVrax, which has to be registered first.
    me_RegisterClass<GrTimeListVrax>("GrTimeListVrax", "GrListVrax", ME_KIND_GRAPHICAL);
    me_RegisterClass<MeLoadChamp>("MeLoadChamp", "LoListBox", ME_KIND_WIDGET);
    me_RegisterClass<AcLoadChamp>("AcLoadChamp", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcDeleteChamp>("AcDeleteChamp", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcCreateChamp>("AcCreateChamp", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<MeReplayList>("MeReplayList", "LoListBox", ME_KIND_WIDGET);
    me_RegisterClass<AcPlayReplay>("AcPlayReplay", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcDeleteReplay>("AcDeleteReplay", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcDeleteReplayNow>("AcDeleteReplayNow", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSaveCarSetup>("AcSaveCarSetup", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcLoadCarSetup>("AcLoadCarSetup", "AcObject", ME_KIND_ACTION);
    // The sound device classes register through their own function, still after the framework's
    // classes above.
    fe_RegisterSoundDeviceClasses();
}

std::vector<PackageMember> fe_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build)
{
    // The game's classes are named in the files; a registry made here goes
    // again, as the framework's writer leaves it.
    const bool registered = MeClass::GetFirst() != nullptr;
    // The flag has to be read before this call: afterwards the registry holds classes in either
    // case, and the test could no longer tell whether it was made here.
    fe_RegisterClasses();
    // The classes must be in the registry while this runs, so it stands between registration and
    // teardown.
    std::vector<PackageMember> members = widgets_SampleScreenMembers(folder, build);
    // A registry found on entry is kept, with whatever the call above added to it; destroying it
    // would take away classes registered before this function was entered.
    if (!registered)
        MeClass::DestroyRegistry();
    return members;
}
