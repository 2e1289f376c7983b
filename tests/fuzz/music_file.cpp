// The music player on arbitrary track files: whatever the file holds, the
// length query and a play that streams it to its end neither crash nor hang,
// and a file the player takes plays at once.
#include "platform_media/music.h"
#include "support/fuzz_file.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("Track02");
    static const bool opened = [] {
        std::atexit(platform::music_Close);
        return platform::music_Open(platform::SoundDeviceKind::Loopback, 8000);
    }();
    if (!opened)
        std::abort();
    if (!file.write(data, size))
        return 0;
    uint32_t seconds = 0;
    const bool readable = platform::music_FileSeconds(file.path(), &seconds);
    // A file the length query cannot read never plays; one it reads may still
    // give no sound, and is refused then.
    // Odd sizes loop, so that the seam at a damaged file's end is fed too.
    const bool played = platform::music_Play(file.path(), uint32_t(size & 1));
    if (played && (!readable || !platform::music_IsPlaying()))
        std::abort();
    // A second of output at most (a long file is cut short): by then the
    // player has filled its four chunks and refilled some, so a looping file
    // has passed its seam. A file of a few frames that loops is read again a
    // few frames at a time; five seconds of it cost more than the rest.
    std::vector<float> out(2 * 1024);
    for (int i = 0; i < 10 && platform::music_IsPlaying(); ++i)
        platform::music_Render(out.data(), 1024);
    platform::music_Stop();
    if (platform::music_IsPlaying())
        std::abort();
    return 0;
}
