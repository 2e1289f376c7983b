#pragma once
// Libraries the game needs only for one rarely used service (movies, uploads)
// are opened when that service is first used, not at start: each one maps
// dozens of further libraries that a player who never meets the service would
// pay for in start time and memory.

#include <string>

namespace platform {

// One system library opened by name. It stays loaded until the program ends:
// what it allocated for itself (codec tables, TLS state) is reachable only
// from its own data, which unloading would unmap.
class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens `soname` ("libcurl.so.4"). False, with `error()` saying why, when
    // it cannot be found or loaded.
    bool open(const char* soname);
    bool isOpen() const { return handle_ != nullptr; }

    // The address of `name`, or null with `error()` naming the symbol.
    void* symbol(const char* name);

    // Looks up `name` and stores it in `*function` as its own type.
    template <typename F>
    bool resolve(const char* name, F** function)
    {
        *function = reinterpret_cast<F*>(symbol(name));
        return *function != nullptr;
    }

    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string name_;
    std::string error_;
};

} // namespace platform
