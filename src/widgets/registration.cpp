#include "widgets/registration.h"

#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/data_expression.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/effect.h"
#include "widgets/frame.h"
#include "widgets/graphical.h"
#include "widgets/layout.h"
#include "widgets/picture.h"

void me_RegisterClasses()
{
    me_RegisterClass<MeObject>("MeObject", "NULL", ME_KIND_BASE);
    me_RegisterClass<DaObject>("DaObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<DaFloat>("DaFloat", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaFloatRound>("DaFloatRound", "DaFloat", ME_KIND_DATA);
    me_RegisterClass<DaFloatInByte>("DaFloatInByte", "DaFloat", ME_KIND_DATA);
    me_RegisterClass<DaFloatPercent>("DaFloatPercent", "DaFloat", ME_KIND_DATA);
    me_RegisterClass<DaINT>("DaINT", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaSW>("DaSW", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaUB>("DaUB", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaUL>("DaUL", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaBit>("DaBit", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaULFlag>("DaULFlag", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaString>("DaString", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaStringArray>("DaStringArray", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaULArray>("DaULArray", "DaObject", ME_KIND_DATA);
    me_RegisterClass<DaBooleanExpression>("DaBooleanExpression", "DaObject", ME_KIND_DATA);
    me_RegisterClass<GrObject>("GrObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<FxObject>("FxObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<FxPaint>("FxPaint", "FxObject", ME_KIND_BASE);
    me_RegisterClass<LoObject>("LoObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<LoGroup>("LoGroup", "LoObject", ME_KIND_BASE);
    me_RegisterClass<LoControl>("LoControl", "LoObject", ME_KIND_BASE);
    me_RegisterClass<MeFrame>("MeFrame", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<GrPicture>("GrPicture", "GrObject", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrBink>("GrBink", "GrPicture", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrRectangle>("GrRectangle", "GrObject", ME_KIND_GRAPHICAL);
    me_RegisterClass<AcObject>("AcObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<AcCallFunction>("AcCallFunction", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcQuit>("AcQuit", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcScrollFrame>("AcScrollFrame", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSetGroup>("AcSetGroup", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSetVariable>("AcSetVariable", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcMove>("AcMove", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<LoFocusable>("LoFocusable", "LoControl", ME_KIND_BASE);
    me_RegisterClass<LoListBox>("LoListBox", "LoFocusable", ME_KIND_BASE);
    me_RegisterClass<MeButton>("MeButton", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeToggle>("MeToggle", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeVisual>("MeVisual", "LoControl", ME_KIND_WIDGET);
}
