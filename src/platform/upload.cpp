/*
 * Stores a block of memory as a file on an FTP server through a libcurl that is loaded at run
 * time. One easy handle serves two transfers: the first has no body and only logs in, the second
 * sends the bytes and then renames the file. During the second, libcurl pulls the data through a
 * read callback whose state lives on the caller's stack. The step callback is asked before each
 * stage and can stop the upload, and libcurl's result codes are folded into the few outcomes a
 * caller can act on.
 */
#include "platform/upload.h"

#include "platform/shared_library.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

namespace {

// libcurl is opened at the first upload, not linked: with its TLS, LDAP and
// Kerberos it maps some thirty libraries that a start of the game never needs.
// Its interface has kept the soname's major number 4 since 2006.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// clang-format off
#define VRAX_CURL_FUNCTIONS(F) \
    F(curl_global_init)    \
    F(curl_easy_init)      \
    F(curl_easy_cleanup)   \
    F(curl_easy_setopt)    \
    F(curl_easy_perform)   \
    F(curl_easy_getinfo)   \
    F(curl_easy_escape)    \
    F(curl_free)           \
    F(curl_slist_append)   \
    F(curl_slist_free_all)
// clang-format on

struct Curl {
    SharedLibrary library;
// Taking the type from curl's own header lets the compiler check calls through these pointers
// against the real declarations.
#define VRAX_FUNCTION_MEMBER(function) decltype(&::function) function = nullptr;
    VRAX_CURL_FUNCTIONS(VRAX_FUNCTION_MEMBER)
#undef VRAX_FUNCTION_MEMBER
};

// Made on first use and shared by the whole process. The pointers in it are null until curlLoad()
// has resolved them, so call through it only after libraryReady() returned true.
Curl& curlApi()
{
    static Curl curl;
    return curl;
}

bool curlLoad()
{
    Curl& curl = curlApi();
    if (!curl.library.open(kCurlLibrary))
        return false;
    bool ok = true;
// After the first missing symbol ok stays false and the rest are not looked up, which leaves their
// pointers null.
#define VRAX_RESOLVE_FUNCTION(function) ok = ok && curl.library.resolve(#function, &curl.function);
    VRAX_CURL_FUNCTIONS(VRAX_RESOLVE_FUNCTION)
#undef VRAX_RESOLVE_FUNCTION
    return ok;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curlApi().curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curlApi().curl_slist_free_all(list); }
};

bool libraryReady()
{
    // Runs once per process, even when several threads arrive together, and the result is kept: a
    // failed load is not tried again by later uploads. The && matters, since curl_global_init is
    // itself one of the loaded pointers.
    static const bool ready = curlLoad() && curlApi().curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The bytes handed out so far, and whether the transfer step was announced.
struct Source {
    const unsigned char* data;
    size_t size;
    size_t sent = 0;
    bool announced = false;
    bool cancelled = false;
    UploadStepFn onStep;
    void* context;
};

// libcurl calls this from inside curl_easy_perform() whenever it wants more bytes. The first call
// is the moment the transfer really begins, so UploadStep::Transfer is announced here and not in
// upload_FtpStore(). Returning 0 tells libcurl that the data has ended.
size_t readSource(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<Source*>(user);
    if (!source->announced) {
        source->announced = true;
        if (source->onStep && !source->onStep(source->context, UploadStep::Transfer)) {
            // The abort reaches upload_FtpStore() as an ordinary curl error; this flag is what
            // tells a cancel from a broken transfer.
            source->cancelled = true;
            return CURL_READFUNC_ABORT;
        }
    }
    const size_t room = size * count;
    const size_t left = source->size - source->sent;
    const size_t n = left < room ? left : room;
    // An upload of size 0 may come with null data, which must not be handed to memcpy.
    if (n)
        std::memcpy(buffer, source->data + source->sent, n);
    source->sent += n;
    return n;
}

// Every element of the folder escaped for the URL, '/' kept between them.
bool escapedFolder(CURL* curl, const char* folder, std::string* out)
{
    std::string path = folder ? folder : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Empty elements are skipped, and must be: curl_easy_escape() takes a length of 0 as "use
        // strlen" and would escape the rest of the path. "a//b c" becomes "a/b%20c/", and a
        // leading '/' is dropped.
        if (end > start) {
            char* escaped = curlApi().curl_easy_escape(curl, path.data() + start, int(end - start));
            if (!escaped)
                return false;
            *out += escaped;
            *out += '/';
            curlApi().curl_free(escaped);
        }
        start = end + 1;
    }
    return true;
}

// Sorts the result of the second transfer only; a failed login is reported as ConnectFailed
// without coming here. The connection codes still appear because libcurl may have to connect again
// if the first connection was lost. Timeouts fall under default.
UploadOutcome transferOutcome(CURLcode code)
{
    switch (code) {
    // With CURLOPT_POSTQUOTE set, this also means that the server accepted the rename; a refused
    // rename arrives as CURLE_QUOTE_ERROR.
    case CURLE_OK: return UploadOutcome::Done;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY: return UploadOutcome::ConnectFailed;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return UploadOutcome::CreateFailed;
    case CURLE_PARTIAL_FILE: return UploadOutcome::ShortWrite;
    default: return UploadOutcome::WriteFailed;
    }
}

// Options shared by the login and the transfer.
bool setCommon(CURL* curl, const UploadEndpoint& endpoint)
{
    // curl_easy_setopt() is variadic, so nothing converts the numbers: they must be passed as
    // long. The low-speed pair aborts a transfer that stays under 1 byte per second for the stall
    // time, and CURLOPT_NOSIGNAL keeps libcurl from using signals for its timeouts, which would
    // disturb other threads.
    bool ok =
        curlApi().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(UPLOAD_CONNECT_TIMEOUT_S)) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(UPLOAD_STALL_TIMEOUT_S)) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(UPLOAD_STALL_TIMEOUT_S)) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L) == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp") == CURLE_OK &&
        curlApi().curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L) == CURLE_OK;
    if (ok && endpoint.user && endpoint.user[0]) {
        ok = curlApi().curl_easy_setopt(curl, CURLOPT_USERNAME, endpoint.user) == CURLE_OK &&
             curlApi().curl_easy_setopt(curl, CURLOPT_PASSWORD, endpoint.password ? endpoint.password : "") == CURLE_OK;
    }
    return ok;
}

} // namespace

UploadOutcome upload_FtpStore(const UploadEndpoint& endpoint, const char* folder, const char* name, const void* data,
                              size_t size, UploadStepFn onStep, void* context)
{
    // True means go on; without a callback the answer is always to go on.
    auto announce = [&](UploadStep step) { return !onStep || onStep(context, step); };
    if (!announce(UploadStep::Session))
        return UploadOutcome::Cancelled;
    if (!libraryReady() || !endpoint.host || !endpoint.host[0] || !name || !name[0] || (size && !data))
        return UploadOutcome::NoSession;
    std::unique_ptr<CURL, CurlDeleter> curl(curlApi().curl_easy_init());
    if (!curl || !setCommon(curl.get(), endpoint))
        return UploadOutcome::NoSession;
    const uint16_t port = endpoint.port ? endpoint.port : uint16_t(UPLOAD_DEFAULT_PORT);
    const std::string server = std::string("ftp://") + endpoint.host + ":" + std::to_string(port) + "/";

    // Log in first, on its own, so that a refused connection or account is
    // told apart from a refused file; the transfer reuses the connection.
    if (!announce(UploadStep::Connect))
        return UploadOutcome::Cancelled;
    // With no body and a URL ending in '/', the transfer connects and logs in but stores nothing.
    if (curlApi().curl_easy_setopt(curl.get(), CURLOPT_URL, server.c_str()) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L) != CURLE_OK)
        return UploadOutcome::NoSession;
    if (curlApi().curl_easy_perform(curl.get()) != CURLE_OK)
        return UploadOutcome::ConnectFailed;

    if (!announce(UploadStep::Create))
        return UploadOutcome::Cancelled;
    std::string url = server;
    if (!escapedFolder(curl.get(), folder, &url))
        return UploadOutcome::NoSession;
    const std::string partName = std::string(name) + ".part";
    url += partName;
    const std::string renameFrom = "RNFR " + partName;
    // The two commands run in list order after a successful transfer. They carry the bare name
    // because libcurl has by then changed into the folder.
    const std::string renameTo = std::string("RNTO ") + name;
    std::unique_ptr<curl_slist, ListDeleter> afterwards(curlApi().curl_slist_append(nullptr, renameFrom.c_str()));
    // Appending to a list that is not empty returns the same head, so afterwards goes on owning
    // both entries, also when the append fails.
    if (!afterwards || !curlApi().curl_slist_append(afterwards.get(), renameTo.c_str()))
        return UploadOutcome::NoSession;
    // libcurl keeps only pointers to source and to the list, so both must live until
    // curl_easy_perform() returns.
    Source source{static_cast<const unsigned char*>(data), size, 0, false, false, onStep, context};
    if (curlApi().curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 0L) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readSource) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_READDATA, &source) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(size)) != CURLE_OK ||
        curlApi().curl_easy_setopt(curl.get(), CURLOPT_POSTQUOTE, afterwards.get()) != CURLE_OK)
        return UploadOutcome::NoSession;
    const CURLcode code = curlApi().curl_easy_perform(curl.get());
    // Tested before the code, which would otherwise be sorted as WriteFailed.
    if (source.cancelled)
        return UploadOutcome::Cancelled;
    const UploadOutcome outcome = transferOutcome(code);
    if (outcome != UploadOutcome::Done)
        return outcome;
    curl_off_t uploaded = 0;
    if (curlApi().curl_easy_getinfo(curl.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK ||
        uploaded != curl_off_t(size))
        return UploadOutcome::ShortWrite;
    return UploadOutcome::Done;
}

} // namespace platform
