#include "widgets/class_registry.h"

#include "shell/main_alloc.h"
#include "widgets/data_object.h"

#include <cstring>

namespace {

// The list head: the next link of a root descriptor that has no name. The
// root is destroyed at exit, which destroys whatever is still listed.
struct Root {
    MeClass* head = nullptr;
    ~Root()
    {
        delete head;
        head = nullptr;
    }
};
Root g_root;

bool nameEquals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

void* MeClass::operator new(size_t size) noexcept { return main_New(size); }

void MeClass::operator delete(void* block) { main_Delete(block); }

MeClass::MeClass(const char* name, const char* baseName, uint32_t kind) : m_kind(kind)
{
    if (name) {
        const size_t length = std::strlen(name);
        m_name = static_cast<char*>(main_New(length + 1));
        if (m_name)
            std::memcpy(m_name, name, length + 1);
    }
    if (!baseName || std::strcmp(baseName, "NULL") == 0)
        return;
    m_base = Find(baseName, ME_KIND_ANY);
    if (m_base)
        return;
    auto* placeholder = new MeClass(baseName, nullptr, ME_KIND_PLACEHOLDER);
    if (placeholder) {
        Register(placeholder);
        m_base = placeholder;
    }
}

MeClass::~MeClass()
{
    main_Delete(m_name);
    // Iteratively, so that a long list does not nest one destructor per entry.
    MeClass* next = m_next;
    m_next = nullptr;
    while (next) {
        MeClass* after = next->m_next;
        next->m_next = nullptr;
        delete next;
        next = after;
    }
}

void MeClass::Create(ObjectRef* out, MeSystem*)
{
    if (out)
        out->Clear();
}

uint32_t MeClass::InstanceSize() { return 0; }

MeClass* MeClass::GetFirst() { return g_root.head; }

void MeClass::Register(MeClass* d)
{
    if (!d)
        return;
    if (!g_root.head) {
        g_root.head = d;
        return;
    }
    if (d->m_kind != ME_KIND_PLACEHOLDER && d->m_name) {
        MeClass* previous = nullptr;
        for (MeClass* old = g_root.head; old; previous = old, old = old->m_next) {
            if (old == d || !nameEquals(old->m_name, d->m_name))
                continue;
            // d takes the place of the descriptor of its name (as a rule the
            // placeholder an earlier class made for it).
            for (MeClass* c = g_root.head; c; c = c->m_next)
                if (c->m_base == old)
                    c->m_base = d;
            if (d->m_base == old)
                d->m_base = nullptr;
            (previous ? previous->m_next : g_root.head) = d;
            d->m_next = old->m_next;
            old->m_next = nullptr;
            delete old;
            return;
        }
    }
    // In order of name, a nameless one last, so that Find may stop early.
    MeClass** link = &g_root.head;
    while (*link) {
        const char* a = (*link)->m_name;
        if (a && d->m_name && std::strcmp(a, d->m_name) > 0)
            break;
        link = &(*link)->m_next;
    }
    d->m_next = *link;
    *link = d;
}

MeClass* MeClass::Find(const char* name, uint32_t kind)
{
    if (!name)
        return nullptr;
    // Every record read looks its class up: the walk ends at the first name
    // past it, the named descriptors lying in order of name.
    for (MeClass* c = g_root.head; c; c = c->m_next) {
        if (!c->m_name)
            continue;
        const int order = std::strcmp(c->m_name, name);
        if (order > 0)
            break;
        if (order == 0 && (kind == ME_KIND_ANY || c->m_kind == kind))
            return c;
    }
    return nullptr;
}

MeClass* MeClass::FirstOfKind(uint32_t kind)
{
    MeClass* c = g_root.head;
    if (!c || kind == ME_KIND_ANY || c->m_kind == kind)
        return c;
    return NextOfKind(c, kind);
}

MeClass* MeClass::NextOfKind(MeClass* descriptor, uint32_t kind)
{
    if (!descriptor)
        return nullptr;
    for (MeClass* c = descriptor->m_next; c; c = c->m_next)
        if (kind == ME_KIND_ANY || c->m_kind == kind)
            return c;
    return nullptr;
}

bool MeClass::IsDerivedFrom(const MeClass* descriptor, const char* name)
{
    for (const MeClass* c = descriptor; c; c = c->m_base)
        if (nameEquals(c->m_name, name))
            return true;
    return false;
}

void MeClass::DestroyRegistry()
{
    MeClass* head = g_root.head;
    g_root.head = nullptr;
    delete head;
}

bool me_ReadClassAndCreate(InStream* stream, uint32_t kind, const char* unknownMessage, MeSystem* system,
                           ObjectRef* made)
{
    made->Clear();
    char name[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    if (!me_ReadClassName(stream, name, &length))
        return false;
    if (length == 0)
        return true;
    MeClass* descriptor = MeClass::Find(name, kind);
    if (!descriptor) {
        me_ShowMessage(system, unknownMessage, name);
        return false;
    }
    descriptor->Create(made, system);
    // A family base makes no instance: refused without a message.
    return bool(*made);
}
