/*
 * Finds the password entry of the real user id; its strings live in the local buffer, so the name
 * is copied out on return.
 */
#include "platform/login_name.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string login_Name()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return result->pw_name;
    return {};
}

} // namespace platform
