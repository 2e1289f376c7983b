#include "widgets/system.h"

#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/editor_dialogs.h"

#include <cstring>

MeSystem::MeSystem(float width, float height) : m_screenWidth(width), m_screenHeight(height) {}

MeSystem::~MeSystem()
{
    // Cycles between variables (and what functions hold) are broken before
    // anything is released for good.
    for (DaObjectRef& variable : m_variables)
        ObjectRef::ReleaseData(&variable);
    for (ObjectRef& function : m_functions)
        ObjectRef::ReleaseFunction(&function);
    m_variables.Clear();
    m_functions.Clear();
}

OutStream* MeSystem::OpenWrite(const char*) { return nullptr; }

InStream* MeSystem::OpenRead(const char*) { return nullptr; }

bool MeSystem::DrawRect(const MeRectRecord*) { return true; }

bool MeSystem::DrawText(const char*, const char*, const MeRectRecord*, uint32_t) { return true; }

bool MeSystem::LoadPicture(const char*, uint32_t*) { return true; }

bool MeSystem::UploadPicture(uint32_t, const void*, uint32_t, uint32_t, uint32_t) { return true; }

bool MeSystem::FreePicture(uint32_t) { return true; }

bool MeSystem::SetPointerPosition(float, float, float*, float*) { return true; }

float MeSystem::MeasureText(const char*, const char*, float, float, uint32_t, float*, float*, uint32_t*)
{
    return 0.0f;
}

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

void MeSystem::ShowMessage(const char* text, const char* argument) { me_EdMessageDialog(this, text, argument); }
