// The movie service: plays video files (any container and codec FFmpeg
// reads, the game's own movies among them) one frame at a time, converted
// into a caller's buffer. Sound tracks are not played.
//
// A movie reads its bytes only through this service (a file opened by game
// path, or a buffer in memory); the demuxers can open nothing else, so a file's
// content can never make the service read another file or a network address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class MoviePixelFormat : uint32_t {
    RGB565,   // 16 bits: red in the top 5, green 6, blue the low 5
    XRGB8888, // 32 bits: 0xXXRRGGBB, the top byte unused
};

// Larger pictures are refused: no movie of the game comes near.
constexpr uint32_t MOVIE_MAX_SIDE = 4096;

struct Movie;

// Null on failure, with the reason in *error (may be null). The file is a
// game path.
Movie* movie_Open(const char* path, std::string* error);
// Plays from memory; the bytes must stay valid until the movie is closed.
Movie* movie_OpenMemory(const void* data, size_t size, std::string* error);
// Null is ignored.
void movie_Close(Movie* movie);

// The picture size in pixels.
uint32_t movie_Width(const Movie* movie);
uint32_t movie_Height(const Movie* movie);
// Frames a second; a stream that does not tell gets 15.
double movie_FrameRate(const Movie* movie);
// 0-based number of the frame the last movie_NextFrame delivered, -1 before
// the first.
int64_t movie_FrameIndex(const Movie* movie);

// Decodes the next frame and converts it into the buffer, stretched to the
// buffer's size (`pitch` bytes a row). 1: a frame was written; 0: the movie
// has ended; -1: failure (reason in *error), the buffer may hold a part.
int movie_NextFrame(Movie* movie, void* pixels, int32_t pitch, uint32_t width, uint32_t height, MoviePixelFormat format,
                    std::string* error);

// Back to the first frame; false when the source cannot seek.
bool movie_Rewind(Movie* movie, std::string* error);

uint32_t movie_BytesPerPixel(MoviePixelFormat format);

} // namespace platform
