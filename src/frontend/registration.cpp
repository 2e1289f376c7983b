#include "frontend/registration.h"

#include "frontend/highscore_client.h"
#include "frontend/highscore_table.h"
#include "frontend/info_texts.h"
#include "frontend/ingame_page.h"
#include "frontend/response_curve.h"
#include "frontend/bar_vrax.h"
#include "frontend/graphical_list.h"
#include "frontend/open_dialog.h"
#include "frontend/response_variables.h"
#include "frontend/setup_variables.h"
#include "frontend/slider_vrax.h"
#include "widgets/class_registry.h"
#include "widgets/registration.h"
#include "widgets/sample_screen.h"

void fe_RegisterClasses()
{
    // The framework's first: the game's classes name its classes as bases.
    me_RegisterClasses();
    me_RegisterClass<MeBarVrax>("MeBarVrax", "MeVisual", ME_KIND_WIDGET);
    me_RegisterClass<MeSliderVrax>("MeSliderVrax", "MeSlider", ME_KIND_WIDGET);
    me_RegisterClass<DaCamber>("DaCamber", "DaUL", ME_KIND_DATA);
    me_RegisterClass<DaBreakBalance>("DaBreakBalance", "DaFloat", ME_KIND_DATA);
    me_RegisterClass<AcOpenDialog>("AcOpenDialog", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcOpenDialogVariable>("AcOpenDialogVariable", "AcOpenDialog", ME_KIND_ACTION);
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
    highscore_ReleaseAtExit();
    me_RegisterClass<MePageVrax>("MePageVrax", "MeFrame", ME_KIND_WIDGET);
    me_RegisterClass<GrListVrax>("GrListVrax", "GrText", ME_KIND_GRAPHICAL);
}

std::vector<PackageMember> fe_SampleScreenMembers(const char* folder, const std::function<void(MeSystem*)>& build)
{
    // The game's classes are named in the files; a registry made here goes
    // again, as the framework's writer leaves it.
    const bool registered = MeClass::GetFirst() != nullptr;
    fe_RegisterClasses();
    std::vector<PackageMember> members = widgets_SampleScreenMembers(folder, build);
    if (!registered)
        MeClass::DestroyRegistry();
    return members;
}
