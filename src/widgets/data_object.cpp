/*
 * Supplies the neutral base of the data variables and the record format they share. Unless a class
 * overrides the accessors, it reads 0 and a null text and ignores writes; Save and Load handle
 * just the name, and derived classes add their fields after it. LoadByName creates an object from
 * a record, lets it load itself, and then prefers the system's live variable of that name, so
 * references from several records can share one object.
 */
#include "widgets/data_object.h"

#include "widgets/editor_dialogs.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>

ME_DEFINE_CLASS(DaObject)

DaObject::DaObject(MeSystem*, const char* name) : m_name(me_CopyText(name)) {}

DaObject::~DaObject() { me_Free(m_name); }

// A NaN makes this false even when a variable is compared with itself.
bool DaObject::Equals(DaObject* other) { return other && GetFloat() == other->GetFloat(); }

void DaObject::CopyValue(DaObject* other)
{
    // The value travels as text, so it arrives as precisely as the source prints it and is
    // converted by the target's own SetFromText.
    if (other)
        SetFromText(other->GetText());
}

void DaObject::SetFloat(float) {}

void DaObject::SetFromText(const char*) {}

const char* DaObject::GetText() { return nullptr; }

float DaObject::GetFloat() { return 0.0f; }

uint32_t DaObject::TextLength()
{
    const char* text = GetText();
    return text ? uint32_t(std::strlen(text)) : 0;
}

void DaObject::SelectItem(int32_t) {}

int32_t DaObject::GetItemCount() { return 1; }

void DaObject::ReleaseReferences() {}

bool DaObject::Save(OutStream* stream)
{
    const size_t length = m_name ? std::strlen(m_name) : 0;
    // The name's length is one byte: a longer name could not be read back.
    if (length > 255)
        return false;
    return me_PutByte(stream, uint8_t(length)) && me_WriteBytes(stream, m_name, uint32_t(length));
}

bool DaObject::Load(InStream* stream, MeSystem*)
{
    SetName(nullptr);
    uint8_t length = 0;
    if (!me_GetByte(stream, &length))
        return false;
    // An empty name stays null, which LoadByName takes as unnamed.
    if (length == 0)
        return true;
    char name[ME_CLASS_NAME_SIZE];
    if (!me_ReadBytes(stream, name, length))
        return false;
    // The bytes read carry no terminator, so the length is passed along.
    m_name = me_CopyText(name, length);
    return m_name != nullptr;
}

void DaObject::SetName(const char* name)
{
    me_Free(m_name);
    m_name = me_CopyText(name);
}

bool DaObject::SaveByName(OutStream* stream, DaObjectRef* reference)
{
    return me_SaveByName(stream, reference ? reference->Get() : nullptr);
}

bool DaObject::LoadByName(InStream* stream, DaObjectRef* reference, MeSystem* system)
{
    if (!reference)
        return false;
    // Cleared first, so that every failure below leaves the reference null.
    reference->Clear();
    // Lives until the return and so spans object->Load, which comes back here for the operands of
    // an expression.
    MeRecordDepth depth;
    if (!depth.ok())
        return false;
    ObjectRef made;
    if (!me_ReadClassAndCreate(stream, ME_KIND_ANY, "Unknown data class", system, &made))
        return false;
    if (!made)
        return true;
    DaObjectRef object(std::move(made));
    if (!object || !object->Load(stream, system))
        return false;
    // The lookup comes after the full Load because the stream must be past the whole record. The
    // object just read is then dropped, and its stored value is not copied to the live one.
    if (object->GetName() && system) {
        DaObjectRef live = system->Objects().FindVariable(object->GetName());
        if (live) {
            *reference = std::move(live);
            return true;
        }
    }
    *reference = std::move(object);
    return true;
}

void me_ShowMessage(MeSystem* system, const char* text, const char* argument)
{
    if (system)
        system->ShowMessage(text, argument);
    else
        me_EdMessageDialog(nullptr, text, argument);
}
