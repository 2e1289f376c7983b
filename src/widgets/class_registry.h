// Class descriptors and the registry that makes widget objects from the class
// names stored in files: one list of descriptors in byte order of name.
#pragma once
#include "widgets/object.h"
#include "widgets/record_io.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    ME_KIND_PLACEHOLDER = 0, // a base named by a class before it registered
    ME_KIND_ANY = 1,         // in look-ups only
    ME_KIND_BASE = 2,        // a base the family lists do not offer
    ME_KIND_WIDGET = 3,
    ME_KIND_DATA = 4,
    ME_KIND_GRAPHICAL = 5,
    ME_KIND_EFFECT = 6,
    ME_KIND_ACTION = 7,
};

class MeClass {
public:
    // Copies the name; finds the base by name (null or "NULL": none), making
    // and registering a placeholder for a base not registered yet. Does not
    // register the new descriptor itself.
    MeClass(const char* name, const char* baseName, uint32_t kind);
    MeClass(const MeClass&) = delete;
    MeClass& operator=(const MeClass&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // Frees the name, then destroys the descriptor after this one: deleting
    // the first destroys the whole list.
    virtual ~MeClass();
    // A new instance for the owning system, held by *out (null for a class
    // that makes none, or when memory runs out).
    virtual void Create(ObjectRef* out, MeSystem* owner);
    virtual uint32_t InstanceSize();

    const char* GetName() const { return m_name; }
    MeClass* GetBase() const { return m_base; }
    MeClass* GetNext() const { return m_next; }
    uint32_t GetKind() const { return m_kind; }

    static void Register(MeClass* descriptor);
    // The first descriptor of that name and kind (ME_KIND_ANY: any kind).
    static MeClass* Find(const char* name, uint32_t kind);
    static MeClass* FirstOfKind(uint32_t kind);
    static MeClass* NextOfKind(MeClass* descriptor, uint32_t kind);
    static bool IsDerivedFrom(const MeClass* descriptor, const char* name);
    static void DestroyRegistry();
    // The list head, null when empty.
    static MeClass* GetFirst();

private:
    char* m_name = nullptr;
    MeClass* m_base = nullptr;
    MeClass* m_next = nullptr;
    uint32_t m_kind = 0;
};

// The descriptor of class T: its own global pointer (T::s_descriptor) is set
// while the descriptor lives. The family bases (kind 2) make no instances.
template <class T> class MeClassOf : public MeClass {
public:
    MeClassOf(const char* name, const char* baseName, uint32_t kind) : MeClass(name, baseName, kind) {}
    ~MeClassOf() override
    {
        if (T::s_descriptor == this)
            T::s_descriptor = nullptr;
    }
    void Create(ObjectRef* out, MeSystem* owner) override
    {
        if constexpr (requires { new T(owner); }) {
            if (GetKind() != ME_KIND_BASE) {
                *out = ObjectRef(new T(owner));
                return;
            }
        }
        MeClass::Create(out, owner);
    }
    uint32_t InstanceSize() override { return sizeof(T); }
};

// Registers T under its name unless it is registered already; a descriptor
// that cannot be allocated leaves the class unregistered.
template <class T> void me_RegisterClass(const char* name, const char* baseName, uint32_t kind)
{
    if (T::s_descriptor)
        return;
    auto* descriptor = new MeClassOf<T>(name, baseName, kind);
    if (!descriptor)
        return;
    T::s_descriptor = descriptor;
    MeClass::Register(descriptor);
}

// An object record's class-name prefix, read, and an object of that class
// made (of the kind, or ME_KIND_ANY). True with *made empty for an empty
// name (a null object, the end of a list); false when the stream fails, the
// class is unknown (reported as unknownMessage with the name) or makes no
// instance.
bool me_ReadClassAndCreate(InStream* stream, uint32_t kind, const char* unknownMessage, MeSystem* system,
                           ObjectRef* made);

// The class-name prefix of the object's class and its record.
template <class T> bool me_SaveClassAndRecord(OutStream* stream, T* object)
{
    const MeClass* descriptor = object->GetClass();
    return descriptor && me_WriteClassName(stream, descriptor->GetName()) && object->Save(stream);
}
// An object record by name: the class-name prefix and the object's own
// record, or the empty name for no object. Nested like every record.
template <class T> bool me_SaveByName(OutStream* stream, T* object)
{
    MeRecordDepth depth;
    if (!depth.ok())
        return false;
    if (!object)
        return me_PutByte(stream, 0);
    return me_SaveClassAndRecord(stream, object);
}

// What every registered class declares: its descriptor pointer and the two
// operations that report its size and class.
#define ME_DECLARE_CLASS()                                                                                        \
    static MeClass* s_descriptor;                                                                                 \
    uint32_t GetSize() const override;                                                                            \
    MeClass* GetClass() const override

#define ME_DEFINE_CLASS(T)                                                                                        \
    MeClass* T::s_descriptor = nullptr;                                                                           \
    uint32_t T::GetSize() const { return sizeof(T); }                                                             \
    MeClass* T::GetClass() const { return s_descriptor; }
