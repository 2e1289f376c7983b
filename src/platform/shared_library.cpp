/*
 * Wraps dlopen and dlsym so that a failure comes back as text: a library is opened first, then its
 * symbols are looked up.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

bool SharedLibrary::open(const char* soname)
{
    // A second open keeps the first library, whatever name it is given.
    if (handle_)
        return true;
    name_ = soname;
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = std::string("Couldn't load ") + soname + (why ? std::string(": ") + why : std::string());
        return false;
    }
    error_.clear();
    return true;
}

void* SharedLibrary::symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        error_ = "Couldn't find " + std::string(name) + " in " + name_;
    return address;
}

} // namespace platform
