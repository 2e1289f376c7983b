/*
 * Implements the memory entry points of the widget objects and the counting that keeps them alive.
 * ObjectRef adds one to an object's count when it takes the object and, in Clear, takes one off
 * and deletes the object at zero. A fresh object has count zero, so it lives by the first
 * reference made to it. The Release functions have an object drop what it holds before the
 * caller's reference goes, which breaks cycles that counting alone would keep alive.
 */
#include "widgets/object.h"

#include "shell/main_alloc.h"
#include "widgets/class_registry.h"
#include "widgets/data_object.h"

#include <cstring>
#include <utility>

MeClass* MeObject::s_descriptor = nullptr;

void* me_Alloc(size_t size) { return main_New(size); }

void me_Free(void* block) { main_Delete(block); }

void me_ObjectDelete(MeObject* object) { delete object; }

char* me_CopyText(const char* text) { return text ? me_CopyText(text, std::strlen(text)) : nullptr; }

char* me_CopyText(const char* text, size_t length)
{
    if (!text)
        return nullptr;
    auto* copy = static_cast<char*>(me_Alloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

uint32_t MeObject::GetSize() const { return sizeof(*this); }

MeClass* MeObject::GetClass() const { return s_descriptor; }

bool me_IsOfClass(const MeObject* object, const MeClass* descriptor)
{
    if (!object || !descriptor)
        return false;
    for (const MeClass* c = object->GetClass(); c; c = c->GetBase())
        if (c == descriptor)
            return true;
    return false;
}

// ----------------------------------------------------------------- ObjectRef

ObjectRef::ObjectRef(MeObject* object) : m_object(object)
{
    if (m_object)
        ++m_object->m_count;
}

ObjectRef& ObjectRef::operator=(const ObjectRef& other)
{
    // Counted first, so that assigning a reference to itself keeps the object.
    MeObject* object = other.m_object;
    if (object)
        ++object->m_count;
    Clear();
    m_object = object;
    return *this;
}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
}

void ObjectRef::Clear()
{
    // The member is emptied before the delete, so a destructor that leads back to this reference
    // finds null and does not count down twice.
    MeObject* object = std::exchange(m_object, nullptr);
    if (object && --object->m_count == 0)
        me_ObjectDelete(object);
}

void ObjectRef::ReleaseFunction(ObjectRef* reference)
{
    if (!reference)
        return;
    auto* function = dynamic_cast<MeFunction*>(reference->Get());
    if (!function)
        return;
    // ReleaseReferences may clear the very reference passed in; this second count keeps the object
    // alive until the function returns.
    ObjectRef hold(*reference);
    function->ReleaseReferences();
    reference->Clear();
}

void ObjectRef::ReleaseData(MeTypedRef<DaObject>* reference)
{
    if (!reference || !reference->Get())
        return;
    MeTypedRef<DaObject> hold(*reference);
    hold->ReleaseReferences();
    reference->Clear();
}

// ---------------------------------------------------------------- MeFunction

MeFunction::MeFunction(const char* name) : m_name(me_CopyText(name)) {}

MeFunction::~MeFunction() { me_Free(m_name); }

bool MeFunction::Call() { return true; }

void MeFunction::ReleaseReferences() {}
