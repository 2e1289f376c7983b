// Facts about this machine for reports: the system's name and release, the
// processor's model name and the graphics library's version.
#pragma once
#include <string>

namespace platform {

struct SystemFacts {
    std::string product;  // PRETTY_NAME of os-release, else the kernel's name
    std::string kernel;   // uname: name and release ("Linux 6.1.0-18-amd64")
    std::string build;    // uname: version
    std::string machine;  // uname: machine ("x86_64")
    std::string graphics; // the windowing library and its version ("SDL 2.26.5")
};

SystemFacts sysinfo_Facts();
// "model name" of /proc/cpuinfo; the machine's name when none is given.
std::string sysinfo_ProcessorName();

} // namespace platform
