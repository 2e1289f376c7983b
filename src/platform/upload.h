// File upload to an FTP server (passive mode, binary transfers). The file is
// stored under "NAME.part" and renamed to its name once it is whole, so a
// broken transfer never leaves a file under the final name. Connecting gives
// up after 10 s and a transfer that stalls for 30 s is aborted, so no upload
// can hang its caller. The password is handed to the transfer library only:
// it never reaches a log line, a message or a command line.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

enum : uint32_t {
    UPLOAD_CONNECT_TIMEOUT_S = 10,
    UPLOAD_STALL_TIMEOUT_S = 30,
    UPLOAD_DEFAULT_PORT = 21,
};

// What ended an upload.
enum class UploadOutcome : int32_t {
    Done,          // stored under its final name
    Cancelled,     // the step callback said stop
    NoSession,     // the transfer library could not start
    ConnectFailed, // host not found, refused, timed out, login refused
    CreateFailed,  // the server would not store the file (or rename it)
    WriteFailed,   // the data connection broke or stalled
    ShortWrite,    // the server took fewer bytes than were sent
};

// The steps, announced before each one starts.
enum class UploadStep : uint32_t { Session, Connect, Create, Transfer };

// false cancels the upload before that step.
using UploadStepFn = bool (*)(void* context, UploadStep step);

struct UploadEndpoint {
    const char* host;     // name or dotted address
    uint16_t port;        // 0: UPLOAD_DEFAULT_PORT
    const char* user;     // null or empty: anonymous
    const char* password; // null: empty
};

// Stores size bytes at data as folder + name on the server (folder may be
// empty or end in '/'). The step callback may be null.
UploadOutcome upload_FtpStore(const UploadEndpoint& endpoint, const char* folder, const char* name, const void* data,
                              size_t size, UploadStepFn onStep, void* context);

} // namespace platform
