// The data variables' base: a named view of one value that every widget can
// read and write as a number and as text, with the family's record reader
// and writer (a named variable read from a file binds to the system's live
// variable of that name).
#pragma once
#include "widgets/class_registry.h"
#include "widgets/object.h"

#include <cstdint>

class InStream;
class OutStream;
class MeMenuItem;

class DaObject : public MeObject {
public:
    explicit DaObject(MeSystem* owner, const char* name = nullptr);
    ~DaObject() override;

    ME_DECLARE_CLASS();

    // The numbers of both, compared as floats.
    virtual bool Equals(DaObject* other);
    virtual void CopyValue(DaObject* other);
    virtual void SetFloat(float value);
    virtual void SetFromText(const char* text);
    // Valid until the next change of the variable; null when it has none.
    virtual const char* GetText();
    virtual float GetFloat();
    // 0 when GetText is null.
    virtual uint32_t TextLength();
    virtual void SelectItem(int32_t index);
    virtual int32_t GetItemCount();
    virtual void ReleaseReferences();
    // The name (u8 length, bytes), then the class's own fields.
    virtual bool Save(OutStream* stream);
    // Replaces the name with the one read.
    virtual bool Load(InStream* stream, MeSystem* system);
    // The class's entries behind "Value" in the binding menu's "Edit".
    virtual void BuildValueMenu(MeSystem* system, MeMenuItem* menu);

    const char* GetName() const { return m_name; }
    // Null clears it.
    void SetName(const char* name);

    // A null reference writes the byte 0; else the class name and Save.
    static bool SaveByName(OutStream* stream, MeTypedRef<DaObject>* reference);
    // Reads one record into *reference (null for the byte 0). A class found
    // in no family is reported ("Unknown data class"); one of another family
    // fails without a report.
    static bool LoadByName(InStream* stream, MeTypedRef<DaObject>* reference, MeSystem* system);
    // The binding menu of a variable reference: a submenu named title
    // ("Edit" with "Value" when bound, then "New").
    // The owner holds the reference (kept while a dialog may write it).
    static MeMenuItem* BuildEditMenu(MeSystem* system, MeTypedRef<DaObject>* reference, const char* title,
                                     ObjectRef owner = ObjectRef());

private:
    char* m_name = nullptr;
};

using DaObjectRef = MeTypedRef<DaObject>;

// The message dialog of the framework for a system that may be null.
void me_ShowMessage(MeSystem* system, const char* text, const char* argument);
