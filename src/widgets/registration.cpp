#include "widgets/registration.h"

#include "widgets/class_registry.h"
#include "widgets/data_expression.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"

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
}
