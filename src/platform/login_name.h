// The name the user logged in with, as the system knows it.
#pragma once
#include <string>

namespace platform {

// Empty when it cannot be found.
std::string login_Name();

} // namespace platform
