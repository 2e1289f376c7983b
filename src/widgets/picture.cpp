/*
 * Draws an image by the text of a variable, and plays movies by overwriting the image of that
 * name. The movie class keeps decoded frames in its own buffer, uploads each new one under the
 * variable's text, then lets the picture's paint draw it like any other image. Step only adds up
 * time; Paint opens the movie when needed, decodes at most one due frame and restarts at the end.
 * Close puts the playback state back to empty, so opening, failing and destruction can all go
 * through it.
 */
#include "widgets/picture.h"

#include "foundation/error_reporter.h"
#include "platform_media/movie.h"
#include "widgets/popup_menu.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>

ME_DEFINE_CLASS(GrPicture)
ME_DEFINE_CLASS(GrBink)
ME_DEFINE_CLASS(GrRectangle)

namespace {

// 256 stays 256, 257 becomes 512.
uint32_t powerOfTwoAtLeast(uint32_t value)
{
    // Doubles until value is reached; 0 gives 1. The value must not exceed 2^31, the largest power
    // a uint32_t holds, which is why Open bounds both sides before calling.
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

} // namespace

// ---------------------------------------------------------------- GrPicture

GrPicture::GrPicture(MeSystem* owner, DaObjectRef variable) : GrObject(owner), m_variable(std::move(variable)) {}

const char* GrPicture::GetSourceText() { return m_variable ? m_variable->GetText() : nullptr; }

void GrPicture::SetVariable(DaObjectRef variable) { m_variable = std::move(variable); }

// Gives the address of the member, so the caller can exchange the held variable in place.
DaObjectRef* GrPicture::GetVariableRef() { return &m_variable; }

bool GrPicture::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    if (!text)
        return true;
    record->scale = m_scale;
    MeSystem::DrawingFrom from(system, m_file);
    return PaintPicture(system, text, record, painter);
}

void GrPicture::ReleaseReferences()
{
    GrObject::ReleaseReferences();
    ObjectRef::ReleaseData(&m_variable);
}

bool GrPicture::Save(OutStream* stream)
{
    return GrObject::Save(stream) && DaObject::SaveByName(stream, &m_variable) && me_PutByte(stream, m_scale);
}

bool GrPicture::LoadFields(InStream* stream, MeSystem* system)
{
    // Taken while the system is still reading this file, since the name is needed again at later
    // draws. Without a system it becomes empty.
    m_file = system ? system->ReadingFile() : std::string();
    return GrObject::Load(stream, system) && DaObject::LoadByName(stream, &m_variable, system) &&
           me_GetByte(stream, &m_scale);
}

bool GrPicture::Load(InStream* stream, MeSystem* system)
{
    if (!LoadFields(stream, system))
        return false;
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    if (system && text) {
        // A painter for this one draw, at full fade and plain level with no painter outside it.
        // The record's colour is zeroed, alpha included, because the draw is there to fetch the
        // picture, not to show it.
        FxPainter painter(FxObjectRef(system->GetPainter()), GrPaintState{1.0f, 1.0f, 1, 1}, nullptr);
        GrPaintRecord record;
        for (float& value : record.colour)
            value = 0.0f;
        record.scale = m_scale;
        painter.DrawPicture(system, text, &record, nullptr);
        // Asked after the draw, since the draw is what makes the device look for the picture. A
        // missing picture is noted with the system, but the load still succeeds.
        if (system->Device().DevicePictureMissing(text))
            system->Objects().NoteNamesMissing();
    }
    return true;
}

void GrPicture::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    GrObject::BuildEditMenu(system, menu);
    if (!menu)
        return;
    MeMenuItem::AddPath(&menu->firstChild, nullptr,
                        DaObject::BuildEditMenu(system, &m_variable, "Variable", ObjectRef(this)));
    // The text is chosen when the menu is built, while the handler flips whatever the flag holds
    // when it runs. The ObjectRef in the command keeps the captured this valid.
    MeMenuItem::AddPath(&menu->firstChild, nullptr,
                        me_MenuCommand(m_scale ? "Turn Scale off" : "Turn Scale on", ObjectRef(this),
                                       [this] { m_scale = m_scale ? 0 : 1; }));
}

// ---------------------------------------------------------------- GrBink

GrBink::GrBink(MeSystem* owner, DaObjectRef variable) : GrPicture(owner, std::move(variable)) {}

GrBink::~GrBink() { Close(); }

// Leaves m_interlace and m_failed alone: the first is a saved setting, the second must outlast a
// failed Open so that the same name is not reported again.
void GrBink::Close()
{
    me_Free(m_frameBuffer);
    m_frameBuffer = nullptr;
    platform::movie_Close(m_movie);
    m_movie = nullptr;
    m_pitch = m_bufferWidth = m_bufferHeight = 0;
    m_clock = 0.0;
    m_shown = 0;
}

bool GrBink::Open(MeSystem* system, const char* path)
{
    Close();
    std::string error;
    m_movie = path ? platform::movie_Open(path, &error) : nullptr;
    const uint32_t width = m_movie ? platform::movie_Width(m_movie) : 0;
    const uint32_t height = m_movie ? platform::movie_Height(m_movie) : 0;
    // A side of 0 would round up to nothing; the service refuses larger ones.
    if (m_movie && (width == 0 || height == 0 || width > platform::MOVIE_MAX_SIDE || height > platform::MOVIE_MAX_SIDE))
        error = "the picture size is out of range";
    // A filled error counts as a failure even with a movie in hand, which is how a refused size
    // gets here. Paint retries at each draw while no movie is open, so only a name other than the
    // last failed one is logged.
    if (!m_movie || !error.empty()) {
        Close();
        const std::string name = path ? path : "";
        if (m_failed != name) {
            m_failed = name;
            const std::string where = system ? system->ReadingFileNote() : std::string();
            LOG_WARNING("The movie could not be played", (name + where).c_str(), error.c_str());
        }
        return false;
    }
    // Success forgets the failure, so a later one under the same name is reported again.
    m_failed.clear();
    m_bufferWidth = powerOfTwoAtLeast(width);
    m_bufferHeight = powerOfTwoAtLeast(height);
    // Two bytes for each RGB565 pixel: a 640 by 480 movie gets a 1024 by 512 buffer with a pitch
    // of 2048, 1048576 bytes in all.
    m_pitch = m_bufferWidth * 2;
    const size_t size = size_t(m_pitch) * m_bufferHeight;
    m_frameBuffer = static_cast<uint8_t*>(me_Alloc(size));
    if (!m_frameBuffer) {
        Close();
        return false;
    }
    std::memset(m_frameBuffer, 0x7F, size);
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    if (system && text)
        system->Device().DeviceUploadPicture(text, m_bufferWidth, m_bufferHeight, m_frameBuffer, 0);
    return true;
}

bool GrBink::openNamed(MeSystem* system)
{
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    if (!text)
        return false;
    const std::string path = std::string("Data\\Movies\\") + text;
    MeSystem::DrawingFrom from(system, m_file);
    return Open(system, path.c_str());
}

void GrBink::SwapInterlace()
{
    m_interlace = m_interlace ? 0 : 1;
    if (m_frameBuffer)
        std::memset(m_frameBuffer, 0x7F, size_t(m_pitch) * m_bufferHeight);
}

bool GrBink::Step(uint32_t context, float dt)
{
    // The clock stands still without an open movie, and a zero, negative or NaN dt adds nothing.
    if (m_movie && dt > 0.0f)
        m_clock += double(dt);
    return GrPicture::Step(context, dt);
}

// Reports true even when there is no text, no movie or the picture's own paint fails.
bool GrBink::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    if (!text)
        return true;
    if (!m_movie && !openNamed(system))
        return true;
    const GrPaintState state = painter ? painter->GetState() : GrPaintState();
    std::string error;
    // At the very start of a show transition the movie begins again. While fade stays 0 each paint
    // returns to the first frame; m_shown above 0 spares a movie that has decoded nothing yet.
    if (state.showing == 1 && state.fade == 0.0f && m_shown > 0) {
        platform::movie_Rewind(m_movie, &error);
        m_clock = 0.0;
        m_shown = 0;
    }
    const double rate = platform::movie_FrameRate(m_movie);
    // One frame a paint at most, when the screen's time has reached it.
    if (m_shown == 0 || (rate > 0.0 && m_clock * rate >= double(m_shown))) {
        // At 25 frames a second with one frame shown, the next is due once m_clock reaches 0.04. A
        // rate of 0 leaves the first frame standing, and a screen slower than the movie falls
        // behind, as no frame is skipped.
        const uint32_t width = platform::movie_Width(m_movie), height = platform::movie_Height(m_movie);
        int got = platform::movie_NextFrame(m_movie, m_frameBuffer, int32_t(m_pitch), width, height,
                                            platform::MoviePixelFormat::RGB565, &error);
        // A result of 0 is taken as the end: the movie rewinds and its first frame is decoded in
        // this same paint, so the loop has no empty draw. With a final result other than 1 nothing
        // is uploaded and the count stays.
        if (got == 0 && platform::movie_Rewind(m_movie, &error)) {
            m_clock = 0.0;
            m_shown = 0;
            got = platform::movie_NextFrame(m_movie, m_frameBuffer, int32_t(m_pitch), width, height,
                                            platform::MoviePixelFormat::RGB565, &error);
        }
        if (got == 1) {
            ++m_shown;
            if (system)
                system->Device().DeviceUploadPicture(text, width, height, m_frameBuffer, 0);
        }
    }
    // A failed paint gives up the movie and its buffer; the next paint with a text opens it afresh
    // from the start.
    if (!GrPicture::Paint(system, record, painter))
        Close();
    return true;
}

bool GrBink::Save(OutStream* stream) { return GrPicture::Save(stream) && me_PutByte(stream, m_interlace); }

bool GrBink::Load(InStream* stream, MeSystem* system)
{
    // Reads through LoadFields and not GrPicture::Load, whose trial draw would ask for the picture
    // before the movie has uploaded one. The interlace byte follows the fields, as in Save. The
    // result of openNamed is ignored, so a widget whose movie is absent still loads.
    uint8_t interlace = 0;
    if (!LoadFields(stream, system) || !me_GetByte(stream, &interlace))
        return false;
    m_interlace = interlace ? 1 : 0;
    if (!m_movie)
        openNamed(system);
    return true;
}

void GrBink::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    GrPicture::BuildEditMenu(system, menu);
    if (menu)
        MeMenuItem::AddPath(&menu->firstChild, nullptr,
                            me_MenuCommand("Interlace swap", ObjectRef(this), [this] { SwapInterlace(); }));
}

// ---------------------------------------------------------------- GrRectangle

bool GrRectangle::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    return PaintRect(system, record, painter);
}
