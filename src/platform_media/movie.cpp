/*
 * Decodes the video stream of a file or a memory buffer with FFmpeg and hands out its frames one
 * at a time, scaled and converted to the caller's size and pixel format. Opening loads FFmpeg into
 * one table of function pointers shared by every movie, then plugs read and seek callbacks over
 * the source bytes into the demuxer and sets up a decoder. Asking for a frame moves packets from
 * demuxer to decoder until a picture comes out. Reaching the end is remembered in the movie until
 * a rewind clears it. A movie has no lock of its own, so calls on the same one must not overlap.
 */
#include "platform_media/movie.h"

#include "platform/files.h"
#include "platform/shared_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// FFmpeg is opened at the first movie, not linked: it maps well over a hundred
// libraries, and most starts (-nointro, a game folder without movies) never
// play one. The libraries are the ones of the major versions the headers
// describe, so the structures this file reads keep their layout.
#define VRAX_FFMPEG_LIBRARIES(L)                                                                                       \
    L(avutil, "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR))                                                   \
    L(swscale, "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR))                                                \
    L(avcodec, "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR))                                                \
    L(avformat, "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR))

// clang-format off
#define VRAX_FFMPEG_FUNCTIONS(F)                  \
    F(avutil, av_strerror)                    \
    F(avutil, av_log_set_level)               \
    F(avutil, av_malloc)                      \
    F(avutil, av_free)                        \
    F(avutil, av_freep)                       \
    F(avutil, av_strdup)                      \
    F(avutil, av_frame_alloc)                 \
    F(avutil, av_frame_free)                  \
    F(avutil, av_frame_unref)                 \
    F(avutil, av_frame_get_buffer)            \
    F(swscale, sws_freeContext)               \
    F(swscale, sws_getCachedContext)          \
    F(swscale, sws_scale)                     \
    F(avcodec, av_packet_alloc)               \
    F(avcodec, av_packet_free)                \
    F(avcodec, av_packet_unref)               \
    F(avcodec, avcodec_alloc_context3)        \
    F(avcodec, avcodec_free_context)          \
    F(avcodec, avcodec_parameters_to_context) \
    F(avcodec, avcodec_open2)                 \
    F(avcodec, avcodec_send_packet)           \
    F(avcodec, avcodec_receive_frame)         \
    F(avcodec, avcodec_flush_buffers)         \
    F(avformat, avio_alloc_context)           \
    F(avformat, avio_context_free)            \
    F(avformat, avformat_alloc_context)       \
    F(avformat, avformat_open_input)          \
    F(avformat, avformat_close_input)         \
    F(avformat, avformat_find_stream_info)    \
    F(avformat, av_find_best_stream)          \
    F(avformat, av_read_frame)                \
    F(avformat, av_seek_frame)
// clang-format on

struct FFmpeg {
#define VRAX_LIBRARY_MEMBER(name, soname) SharedLibrary name;
    // The lists expand into one member per library and one typed pointer per function, so a
    // function added to the list is declared and resolved without further edits.
    VRAX_FFMPEG_LIBRARIES(VRAX_LIBRARY_MEMBER)
#undef VRAX_LIBRARY_MEMBER
#define VRAX_FUNCTION_MEMBER(library, function) decltype(&::function) function = nullptr;
    VRAX_FFMPEG_FUNCTIONS(VRAX_FUNCTION_MEMBER)
#undef VRAX_FUNCTION_MEMBER
    bool ready = false;
    std::string error;
};

// The pointers in this table stay null until ffmpegLoad has succeeded, so nothing may be called
// through it before that.
FFmpeg& ff()
{
    static FFmpeg ffmpeg;
    return ffmpeg;
}

// True once every library and function is there; the first failure is kept as
// the reason and given to every later open.
bool ffmpegLoad(std::string* error)
{
    static std::once_flag once;
    FFmpeg& libs = ff();
    // Runs once per process, so a failed load is final and is not tried again. The table is
    // written only in here, which lets concurrent openers read it after call_once returns.
    std::call_once(once, [&libs] {
        // Once ok turns false every later step is skipped, which keeps the first error from being
        // overwritten.
        bool ok = true;
#define VRAX_OPEN_LIBRARY(name, soname)                                                                                \
    if (ok && !libs.name.open(soname)) {                                                                               \
        libs.error = libs.name.error();                                                                                \
        ok = false;                                                                                                    \
    }
        // All four libraries are opened before any function is looked up; avutil comes first
        // because the others depend on it.
        VRAX_FFMPEG_LIBRARIES(VRAX_OPEN_LIBRARY)
#undef VRAX_OPEN_LIBRARY
#define VRAX_RESOLVE_FUNCTION(library, function)                                                                       \
    if (ok && !libs.library.resolve(#function, &libs.function)) {                                                      \
        libs.error = libs.library.error();                                                                             \
        ok = false;                                                                                                    \
    }
        VRAX_FFMPEG_FUNCTIONS(VRAX_RESOLVE_FUNCTION)
#undef VRAX_RESOLVE_FUNCTION
        libs.ready = ok;
    });
    if (!libs.ready && error)
        *error = "the movie decoder is missing (" + libs.error + ")";
    return libs.ready;
}

constexpr int kIoBufferSize = 32768;
// Damaged packets are stepped over like a player would; a stream that gives
// nothing but damage is given up.
constexpr int kMaxBadPackets = 64;
// Used when the stream states no frame rate or one outside 0.5 to 240.
constexpr double kDefaultFrameRate = 15.0;

// Where the bytes come from: an open file or a buffer in memory.
struct Source {
    // A valid handle selects the file; otherwise reads come from data.
    files::Handle handle = files::INVALID_HANDLE;
    // Borrowed, not copied: the caller's buffer must outlive the movie.
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Counts for memory only; a file keeps its position in its handle.
    size_t position = 0;
};

// FFmpeg's read callback; opaque is the movie's Source. It may return fewer bytes than asked, but
// the end must be reported as AVERROR_EOF, not as 0.
int readSource(void* opaque, uint8_t* buffer, int count)
{
    auto* s = static_cast<Source*>(opaque);
    if (count <= 0)
        return 0;
    if (s->handle != files::INVALID_HANDLE) {
        size_t done = 0;
        if (files::read(s->handle, buffer, size_t(count), &done) != files::ERR_NONE)
            return AVERROR(EIO);
        return done ? int(done) : AVERROR_EOF;
    }
    if (s->position >= s->size)
        return AVERROR_EOF;
    // Clamps the last read: with 100000 bytes, position 98304 and count 32768, 1696 bytes are
    // copied and the following call reports the end.
    size_t n = s->size - s->position;
    if (n > size_t(count))
        n = size_t(count);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return int(n);
}

int64_t seekSource(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<Source*>(opaque);
    // FFmpeg may combine this flag with the origin, so it has to go before the comparisons below.
    whence &= ~AVSEEK_FORCE;
    if (s->handle != files::INVALID_HANDLE) {
        uint64_t size = 0;
        // A size query, not a seek: the position must stay where it is.
        if (whence == AVSEEK_SIZE)
            return files::size(s->handle, &size) == files::ERR_NONE ? int64_t(size) : AVERROR(EIO);
        // An unknown whence maps to Begin here but is turned away by the next check before origin
        // is used.
        files::Origin origin = whence == SEEK_CUR   ? files::Origin::Current
                               : whence == SEEK_END ? files::Origin::End
                                                    : files::Origin::Begin;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return AVERROR(EINVAL);
        uint64_t position = 0;
        if (files::seek(s->handle, offset, origin, &position) != files::ERR_NONE)
            return AVERROR(EINVAL);
        return int64_t(position);
    }
    int64_t base = 0;
    switch (whence) {
    case AVSEEK_SIZE: return int64_t(s->size);
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(s->position); break;
    case SEEK_END: base = int64_t(s->size); break;
    default: return AVERROR(EINVAL);
    }
    // Bounding offset by the size first keeps base + offset from overflowing. With size 1000 and
    // position 400, an offset of -500 passes here, gives target -100 and is refused below.
    if (offset > int64_t(s->size) || offset < -int64_t(s->size))
        return AVERROR(EINVAL);
    int64_t target = base + offset;
    // A target equal to the size is allowed; the next read then reports the end.
    if (target < 0 || target > int64_t(s->size))
        return AVERROR(EINVAL);
    s->position = size_t(target);
    return target;
}

// Demuxers that refer to other files (playlists, concatenation lists) would
// open them through here: a movie may not reach beyond its own bytes.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return text;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

AVPixelFormat avFormat(MoviePixelFormat format)
{
    // X8R8G8B8 lies in memory as B, G, R, X on this little-endian machine.
    return format == MoviePixelFormat::RGB565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
}

} // namespace

// Owns all FFmpeg objects of one movie. It is created only after ffmpegLoad succeeded, because the
// destructor calls through the table. Members still null are accepted by the free functions, so a
// half-opened movie can be deleted at any stage.
struct Movie {
    // Its address is handed to FFmpeg as the callbacks' opaque pointer, so a Movie must stay at
    // one address.
    Source source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* converted = nullptr; // padded picture that swscale writes into
    SwsContext* scaler = nullptr;
    // Index of the chosen video stream; packets of other streams are dropped.
    int stream = -1;
    // Picture size the decoder reported at opening. A later frame may differ, so conversion uses
    // the frame's own size.
    uint32_t width = 0, height = 0;
    double frameRate = kDefaultFrameRate;
    // -1 until a frame was delivered, 0 after the first one.
    int64_t frameIndex = -1;
    bool flushing = false; // the end of the file was read; the decoder drains
    bool ended = false;

    ~Movie()
    {
        ff().sws_freeContext(scaler);
        ff().av_frame_free(&converted);
        ff().av_frame_free(&frame);
        ff().av_packet_free(&packet);
        ff().avcodec_free_context(&codec);
        // Must come before the I/O context is freed, since the demuxer still points to it. With
        // custom I/O this call leaves that context alone.
        ff().avformat_close_input(&format);
        if (io) {
            // FFmpeg may have replaced the buffer it was given, so the one to free is the
            // context's current buffer, not the pointer allocated in openSource. Freeing the
            // context does not free it.
            ff().av_freep(&io->buffer);
            ff().avio_context_free(&io);
        }
        // Comes last, when nothing that reads through the handle is left.
        files::close(source.handle);
    }
};

namespace {

// Takes ownership of m: every failure deletes it and returns null, success returns the same
// pointer. The source must be filled in before the call, because probing reads from it at once.
Movie* openSource(Movie* m, std::string* error)
{
    // Applies to FFmpeg as a whole, not to this movie; failures reach the caller through the error
    // text instead.
    ff().av_log_set_level(AV_LOG_QUIET);
    // Has to come from FFmpeg's allocator, because the library may free or replace it.
    auto* buffer = static_cast<uint8_t*>(ff().av_malloc(kIoBufferSize));
    if (!buffer) {
        setError(error, "out of memory");
        delete m;
        return nullptr;
    }
    // The 0 makes the context read-only, hence the null write callback.
    m->io = ff().avio_alloc_context(buffer, kIoBufferSize, 0, &m->source, readSource, nullptr, seekSource);
    if (!m->io) {
        // No context took the buffer over, and the destructor frees it only through io, so it
        // would leak without this.
        ff().av_free(buffer);
        setError(error, "out of memory");
        delete m;
        return nullptr;
    }
    m->format = ff().avformat_alloc_context();
    if (!m->format) {
        setError(error, "out of memory");
        delete m;
        return nullptr;
    }
    m->format->pb = m->io;
    // Tells FFmpeg that pb belongs to the caller, so closing the format does not close it.
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m->format->io_open = refuseOpen;
    // Nested demuxers (a concatenation list) open their files by protocol,
    // not through io_open: allow none.
    m->format->protocol_whitelist = ff().av_strdup("none");
    if (!m->format->protocol_whitelist) {
        setError(error, "out of memory");
        delete m;
        return nullptr;
    }
    // With no name and no format given, the container is recognised from its bytes alone.
    int r = ff().avformat_open_input(&m->format, nullptr, nullptr, nullptr);
    if (r < 0) {
        // The library freed the format context; the I/O context is still ours.
        m->format = nullptr;
        setError(error, "not a movie: " + errorText(r));
        delete m;
        return nullptr;
    }
    // Reads ahead and may decode a little to fill in what the header lacks, such as size or frame
    // rate. The packets read are kept and still come out of av_read_frame later.
    r = ff().avformat_find_stream_info(m->format, nullptr);
    if (r < 0) {
        setError(error, "unreadable stream information: " + errorText(r));
        delete m;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    // The two -1 values mean no particular stream is wanted and none is related. The result is a
    // stream index or a negative error.
    m->stream = ff().av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m->stream < 0 || !decoder) {
        setError(error, m->stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for the video stream" : "no video stream");
        delete m;
        return nullptr;
    }
    AVStream* stream = m->format->streams[m->stream];
    // The stream's parameters, including any setup data of the codec, must be in the context
    // before avcodec_open2.
    m->codec = ff().avcodec_alloc_context3(decoder);
    if (!m->codec || ff().avcodec_parameters_to_context(m->codec, stream->codecpar) < 0) {
        setError(error, "cannot set up the decoder");
        delete m;
        return nullptr;
    }
    // One thread: frames come out in order at once, and nothing runs behind
    // the caller's back.
    m->codec->thread_count = 1;
    r = ff().avcodec_open2(m->codec, decoder, nullptr);
    if (r < 0) {
        setError(error, "cannot open the decoder: " + errorText(r));
        delete m;
        return nullptr;
    }
    int w = m->codec->width, h = m->codec->height;
    if (w <= 0 || h <= 0 || uint32_t(w) > MOVIE_MAX_SIDE || uint32_t(h) > MOVIE_MAX_SIDE) {
        setError(error, "unsupported picture size");
        delete m;
        return nullptr;
    }
    m->width = uint32_t(w);
    m->height = uint32_t(h);
    // The average rate is preferred and r_frame_rate is the fallback. For example 30000/1001 gives
    // about 29.97, while 0/0 in both leaves the default of 15.
    AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                       : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        double fps = av_q2d(rate);
        // Drops implausible rates: 1000/1 is outside the range, so frameRate stays 15.
        if (fps >= 0.5 && fps <= 240.0)
            m->frameRate = fps;
    }
    // Empty shells, reused for every packet and frame; picture memory is attached later.
    m->packet = ff().av_packet_alloc();
    m->frame = ff().av_frame_alloc();
    m->converted = ff().av_frame_alloc();
    if (!m->packet || !m->frame || !m->converted) {
        setError(error, "out of memory");
        delete m;
        return nullptr;
    }
    return m;
}

// Converts the decoded frame into the padded picture, then copies its rows
// out: swscale may write past the last pixel of a row, the caller's buffer
// has no room for that.
bool convertFrame(Movie* m, uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, MoviePixelFormat format,
                  std::string* error)
{
    AVFrame* f = m->frame;
    if (f->width <= 0 || f->height <= 0 || f->format < 0) {
        setError(error, "damaged frame");
        return false;
    }
    AVPixelFormat target = avFormat(format);
    // The padded picture is kept while size and format stay the same. A new frame has width 0, so
    // the first call always allocates.
    if (m->converted->width != int(width) || m->converted->height != int(height) || m->converted->format != target) {
        // Unref also resets width, height and format, so it must come before they are set;
        // av_frame_get_buffer needs all three.
        ff().av_frame_unref(m->converted);
        m->converted->width = int(width);
        m->converted->height = int(height);
        m->converted->format = target;
        if (ff().av_frame_get_buffer(m->converted, 0) < 0) {
            // Clears the size and format again. Otherwise the next call would take the picture for
            // ready and convert into missing memory.
            ff().av_frame_unref(m->converted);
            setError(error, "out of memory");
            return false;
        }
    }
    // Returns the same scaler while nothing changed, else frees it and makes a new one, so the old
    // pointer must be replaced even by null. This also covers a stream that changes its picture
    // size midway.
    m->scaler = ff().sws_getCachedContext(m->scaler, f->width, f->height, AVPixelFormat(f->format), int(width),
                                          int(height), target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m->scaler) {
        setError(error, "unsupported frame format");
        return false;
    }
    int rows =
        ff().sws_scale(m->scaler, f->data, f->linesize, 0, f->height, m->converted->data, m->converted->linesize);
    if (rows <= 0) {
        setError(error, "frame conversion failed");
        return false;
    }
    // Only visible pixels are copied, as both row strides may be longer: 640 pixels in RGB565 are
    // 1280 bytes, and with a pitch of 2048 the other 768 bytes of each row stay untouched.
    size_t rowBytes = size_t(width) * movie_BytesPerPixel(format);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(pitch), m->converted->data[0] + size_t(y) * m->converted->linesize[0],
                    rowBytes);
    return true;
}

} // namespace

uint32_t movie_BytesPerPixel(MoviePixelFormat format) { return format == MoviePixelFormat::RGB565 ? 2 : 4; }

Movie* movie_Open(const char* path, std::string* error)
{
    if (!path) {
        setError(error, "no file name");
        return nullptr;
    }
    if (!ffmpegLoad(error))
        return nullptr;
    // Only after the load succeeded, since deleting a Movie calls FFmpeg functions.
    auto* m = new Movie;
    // The handle goes straight into the movie, so its destructor closes it on any later failure.
    uint32_t e = files::open(path, files::Access::Read, files::Disposition::OpenExisting, &m->source.handle, nullptr);
    if (e != files::ERR_NONE) {
        setError(error, e == files::ERR_FILE_NOT_FOUND || e == files::ERR_PATH_NOT_FOUND ? "file not found"
                                                                                         : "cannot open the file");
        delete m;
        return nullptr;
    }
    return openSource(m, error);
}

Movie* movie_OpenMemory(const void* data, size_t size, std::string* error)
{
    // Null with size 0 passes and acts as an empty source whose first read reports the end.
    if (!data && size) {
        setError(error, "no data");
        return nullptr;
    }
    if (!ffmpegLoad(error))
        return nullptr;
    auto* m = new Movie;
    m->source.data = static_cast<const uint8_t*>(data);
    m->source.size = size;
    return openSource(m, error);
}

void movie_Close(Movie* movie) { delete movie; }

uint32_t movie_Width(const Movie* movie) { return movie ? movie->width : 0; }

uint32_t movie_Height(const Movie* movie) { return movie ? movie->height : 0; }

// Without a movie this gives the default of 15, so a caller dividing by it never meets zero.
double movie_FrameRate(const Movie* movie) { return movie ? movie->frameRate : kDefaultFrameRate; }

int64_t movie_FrameIndex(const Movie* movie) { return movie ? movie->frameIndex : -1; }

// Returns 1 when a frame was written to pixels, 0 at the end and -1 on an error. After the end it
// keeps returning 0 until movie_Rewind succeeds.
int movie_NextFrame(Movie* movie, void* pixels, int32_t pitch, uint32_t width, uint32_t height, MoviePixelFormat format,
                    std::string* error)
{
    // The sign of pitch is tested before the cast, which would turn a negative value into a huge
    // one. A 640 pixel row at 4 bytes per pixel needs a pitch of at least 2560.
    if (!movie || !pixels || width == 0 || height == 0 || width > MOVIE_MAX_SIDE || height > MOVIE_MAX_SIDE ||
        pitch < 0 || size_t(pitch) < size_t(width) * movie_BytesPerPixel(format)) {
        setError(error, "invalid frame buffer");
        return -1;
    }
    if (movie->ended)
        return 0;
    // Counts decoder failures within this call only, whether they come from sending or receiving,
    // so each delivered frame starts afresh.
    int badPackets = 0;
    for (;;) {
        // The decoder is asked first because one packet can yield several frames. A new packet is
        // read only when it answers EAGAIN, meaning it needs more input.
        int r = ff().avcodec_receive_frame(movie->codec, movie->frame);
        if (r == 0) {
            bool ok = convertFrame(movie, static_cast<uint8_t*>(pixels), pitch, width, height, format, error);
            // Done before the result is checked, so a failed conversion does not keep the frame.
            // That frame is used up: the index stays, and the next call goes on with the following
            // one.
            ff().av_frame_unref(movie->frame);
            if (!ok)
                return -1;
            ++movie->frameIndex;
            return 1;
        }
        // Comes once the decoder has been told of the end and has given out everything it held.
        if (r == AVERROR_EOF) {
            movie->ended = true;
            return 0;
        }
        if (r != AVERROR(EAGAIN)) {
            // A frame the decoder could not rebuild: go on with the next one.
            if (++badPackets > kMaxBadPackets) {
                setError(error, "undecodable video: " + errorText(r));
                return -1;
            }
            continue;
        }
        if (movie->flushing) {
            movie->ended = true;
            return 0;
        }
        r = ff().av_read_frame(movie->format, movie->packet);
        if (r < 0) {
            // The end of the file, or a read that failed: what was read plays.
            movie->flushing = true;
            ff().avcodec_send_packet(movie->codec, nullptr);
            continue;
        }
        if (movie->packet->stream_index != movie->stream) {
            ff().av_packet_unref(movie->packet);
            continue;
        }
        r = ff().avcodec_send_packet(movie->codec, movie->packet);
        ff().av_packet_unref(movie->packet);
        if (r < 0 && r != AVERROR(EAGAIN) && ++badPackets > kMaxBadPackets) {
            setError(error, "undecodable video: " + errorText(r));
            return -1;
        }
    }
}

bool movie_Rewind(Movie* movie, std::string* error)
{
    if (!movie) {
        setError(error, "no movie");
        return false;
    }
    AVStream* stream = movie->format->streams[movie->stream];
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int r = ff().av_seek_frame(movie->format, movie->stream, start, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = ff().av_seek_frame(movie->format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
        setError(error, "cannot seek: " + errorText(r));
        return false;
    }
    ff().avcodec_flush_buffers(movie->codec);
    movie->flushing = false;
    movie->ended = false;
    movie->frameIndex = -1;
    return true;
}

} // namespace platform
