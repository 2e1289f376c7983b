/*
 * Turns a list of in-memory members into one package file. The old file is removed first, so a
 * later failure leaves it gone; then a new package is opened and takes all members in a single
 * call.
 */
#include "shell/package_build.h"

#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "platform/files.h"

#include <memory>
#include <new>

bool package_Write(const char* name, const std::vector<PackageMember>& members, uint32_t time)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    if (files::exists(name) && files::removeFile(name) != files::ERR_NONE) {
        LOG_ERROR("Couldn't replace package ", name);
        return false;
    }
    std::unique_ptr<UGP007_PakFileHandler> package(new (std::nothrow) UGP007_PakFileHandler());
    if (!package) {
        LOG_ERROR("Couldn't create new pakfile");
        return false;
    }
    // Room for every member and its folders, in whole blocks of 32 nodes.
    uint32_t capacity = uint32_t((members.size() * 4 + 63) / 32 * 32);
    // Ten members give (40 + 63) / 32 * 32 = 96 nodes, and an empty list still gives 32.
    if (package->Init(name, 1, 0, capacity) != FILE_OK) {
        LOG_TRACE();
        return false;
    }
    // An empty vector's data() may be null, so an empty member points at this byte with size 0.
    static const uint8_t kNothing = 0;
    // The entries point into the caller's members, which must stay unchanged until the save
    // returns.
    std::vector<PDI_NEW_MEMBER> list;
    list.reserve(members.size());
    for (const PackageMember& m : members)
        list.push_back({m.path.c_str(), m.data.empty() ? &kNothing : m.data.data(), uint32_t(m.data.size())});
    if (package->SaveNewMembers(list.data(), list.size(), time) != FILE_OK) {
        LOG_ERROR("Couldn't store the package's members ", name);
        return false;
    }
    return true;
}

std::vector<uint8_t> package_TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}
