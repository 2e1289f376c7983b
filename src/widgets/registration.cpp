/*
 * Enters the widget library's classes in the class registry, tying a C++ type to its name, the
 * name of its parent and a kind. The parent names link the entries into a single tree rooted at
 * MeObject, with branches for data, graphicals, effects, layout objects and actions. The list is
 * ordered so that a parent is entered before the classes that name it.
 */
#include "widgets/registration.h"

#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/data_expression.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/effect.h"
#include "widgets/effects_colour.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/graphical.h"
#include "widgets/layout.h"
#include "widgets/picture.h"
#include "widgets/scroller.h"
#include "widgets/slider.h"
#include "widgets/text_graphical.h"

// The names and parents are plain text that the compiler does not compare with the C++ types, so
// renaming a class or changing its base means editing its line here by hand. A new class goes
// below its parent's line to keep the order.
void me_RegisterClasses()
{
    // The root has no parent; the text "NULL" is passed in that place, not a null pointer.
    me_RegisterClass<MeObject>("MeObject", "NULL", ME_KIND_BASE);
    me_RegisterClass<DaObject>("DaObject", "MeObject", ME_KIND_BASE);
    // A class can have a concrete kind and still be a parent: DaFloat is data itself and heads the
    // three variants that follow.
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
    // The roots of the graphical and effect branches come ahead of the text classes and effects
    // that name them as parents.
    me_RegisterClass<GrObject>("GrObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<FxObject>("FxObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<FxPaint>("FxPaint", "FxObject", ME_KIND_BASE);
    // Entered as a base, while the text classes beneath it are graphicals. The longest path here
    // is GrTime, GrText, GrTextAbstract, GrObject, MeObject.
    me_RegisterClass<GrTextAbstract>("GrTextAbstract", "GrObject", ME_KIND_BASE);
    me_RegisterClass<GrText>("GrText", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrTime>("GrTime", "GrText", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrInfo>("GrInfo", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrFrameStack>("GrFrameStack", "GrTextAbstract", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrScroller>("GrScroller", "GrObject", ME_KIND_GRAPHICAL);
    me_RegisterClass<FxColor>("FxColor", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxFadeAlpha>("FxFadeAlpha", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxFadeToColor>("FxFadeToColor", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxMove>("FxMove", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxShadow>("FxShadow", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxStandardButton>("FxStandardButton", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxCull>("FxCull", "FxObject", ME_KIND_EFFECT);
    // Names FxCull as its parent rather than FxObject, so it has to stay below the FxCull line.
    me_RegisterClass<FxCullVariable>("FxCullVariable", "FxCull", ME_KIND_EFFECT);
    me_RegisterClass<FxGroup>("FxGroup", "FxObject", ME_KIND_EFFECT);
    me_RegisterClass<FxParticle>("FxParticle", "FxObject", ME_KIND_EFFECT);
    // Starts the layout branch, which also holds the widgets: MeFrame, for example, reaches
    // MeObject through LoControl and LoObject.
    me_RegisterClass<LoObject>("LoObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<LoGroup>("LoGroup", "LoObject", ME_KIND_BASE);
    me_RegisterClass<LoControl>("LoControl", "LoObject", ME_KIND_BASE);
    me_RegisterClass<MeFrame>("MeFrame", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<GrPicture>("GrPicture", "GrObject", ME_KIND_GRAPHICAL);
    // Hangs under GrPicture, itself a graphical, so these two lines cannot be swapped without
    // breaking the parent-first order.
    me_RegisterClass<GrBink>("GrBink", "GrPicture", ME_KIND_GRAPHICAL);
    me_RegisterClass<GrRectangle>("GrRectangle", "GrObject", ME_KIND_GRAPHICAL);
    me_RegisterClass<AcObject>("AcObject", "MeObject", ME_KIND_BASE);
    me_RegisterClass<AcCallFunction>("AcCallFunction", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcQuit>("AcQuit", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcScrollFrame>("AcScrollFrame", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSetGroup>("AcSetGroup", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcSetVariable>("AcSetVariable", "AcObject", ME_KIND_ACTION);
    me_RegisterClass<AcMove>("AcMove", "AcObject", ME_KIND_ACTION);
    // Splits the controls in two: buttons, toggles, edit boxes, sliders and list boxes go under
    // LoFocusable, while MeFrame and MeVisual stay directly under LoControl.
    me_RegisterClass<LoFocusable>("LoFocusable", "LoControl", ME_KIND_BASE);
    // Has the base kind although no class in this list names it as parent, so the kind cannot be
    // worked out from the tree alone.
    me_RegisterClass<LoListBox>("LoListBox", "LoFocusable", ME_KIND_BASE);
    me_RegisterClass<MeButton>("MeButton", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeToggle>("MeToggle", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeVisual>("MeVisual", "LoControl", ME_KIND_WIDGET);
    me_RegisterClass<MeEditBox>("MeEditBox", "LoFocusable", ME_KIND_WIDGET);
    me_RegisterClass<MeSlider>("MeSlider", "LoFocusable", ME_KIND_WIDGET);
}
