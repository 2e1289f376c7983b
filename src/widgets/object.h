// The root of every widget object: heap objects of the game's allocator,
// shared through counted references and freed when the last one goes, and
// the named callable objects that screens hand to their system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class MeClass;
class MeObject;
class MeSystem;
class DaObject;
class FxObject;
class GrObject;
class LoControl;
class AcObject;
template <class T> class MeTypedRef;

// Framework objects come from the game's memory manager; null when it refuses.
void* me_Alloc(size_t size);
// Null is ignored.
void me_Free(void* block);
// Destroys an object whose count reached zero.
void me_ObjectDelete(MeObject* object);
// A heap copy of a text (null for null, or when memory runs out); freed with
// me_Free.
char* me_CopyText(const char* text);
// The same of the first length bytes, terminated.
char* me_CopyText(const char* text, size_t length);

class MeObject {
public:
    MeObject() = default;
    MeObject(const MeObject&) = delete;
    MeObject& operator=(const MeObject&) = delete;

    // new gives null when memory runs out, without constructing.
    static void* operator new(size_t size) noexcept { return me_Alloc(size); }
    static void operator delete(void* block) { me_Free(block); }

    virtual uint32_t GetSize() const;
    // The descriptor of the object's class; classes without one of their own
    // answer MeObject's.
    virtual MeClass* GetClass() const;
    virtual ~MeObject() = default;

    uint32_t GetCount() const { return m_count; }

    static MeClass* s_descriptor;

private:
    friend class ObjectRef;
    uint32_t m_count = 0;
};

// True when the object's class is the descriptor or derives from it (base
// links compared by address); false for a null object or descriptor.
bool me_IsOfClass(const MeObject* object, const MeClass* descriptor);

// A counted reference: holding one keeps the object alive.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(MeObject* object);
    ObjectRef(const ObjectRef& other) : ObjectRef(other.m_object) {}
    ObjectRef(ObjectRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ObjectRef& operator=(const ObjectRef& other);
    ObjectRef& operator=(ObjectRef&& other) noexcept;
    ~ObjectRef() { Clear(); }

    MeObject* Get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Releases the object (destroying it when this was its last reference).
    void Clear();

    // Break the cycles an object may take part in before dropping it: the
    // object's ReleaseReferences runs under a temporary reference, then the
    // reference is cleared. ReleaseFunction does nothing to an object that
    // is no MeFunction.
    static void ReleaseFunction(ObjectRef* reference);
    static void ReleaseData(MeTypedRef<DaObject>* reference);
    static void ReleaseEffect(MeTypedRef<FxObject>* reference);
    static void ReleaseGraphic(MeTypedRef<GrObject>* reference);
    static void ReleaseControl(MeTypedRef<LoControl>* reference);
    // The whole list of actions lets go of what it holds.
    static void ReleaseAction(MeTypedRef<AcObject>* reference);

protected:
    MeObject* m_object = nullptr;
};

// A reference of one family: made from another reference, it keeps the
// object only when its class is T's or derives from it, and holds null
// otherwise (the argument is released either way).
template <class T> class MeTypedRef : public ObjectRef {
public:
    MeTypedRef() = default;
    explicit MeTypedRef(T* object) : ObjectRef(object) {}
    explicit MeTypedRef(ObjectRef reference)
    {
        if (me_IsOfClass(reference.Get(), T::s_descriptor))
            static_cast<ObjectRef&>(*this) = static_cast<ObjectRef&&>(reference);
    }
    // A reference of a derived family needs no test.
    template <class U>
    MeTypedRef(const MeTypedRef<U>& other)
        requires std::is_base_of_v<T, U>
        : ObjectRef(other)
    {
    }

    T* Get() const { return static_cast<T*>(m_object); }
    T* operator->() const { return Get(); }
};

// A callable object that a screen registers with its system under a name.
class MeFunction : public MeObject {
public:
    explicit MeFunction(const char* name = nullptr);
    ~MeFunction() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    // True to go on.
    virtual bool Call();
    // Drops the references the function holds; the base holds none.
    virtual void ReleaseReferences();

    // Null when made without a name.
    const char* GetName() const { return m_name; }

private:
    char* m_name = nullptr;
};
