// The raster bench's peer: the very same scene (tests/support/raster_scene.h)
// drawn by Mesa's llvmpipe through OpenGL's fixed function, into a 565
// colour buffer with 16-bit depth or a 32-bit one with 24-bit depth, at
// 640 x 480 and 1024 x 768: the same triangles and vertex colours, the same
// 565 textures mip-mapped with trilinear filtering and wrapping, modulated
// by the diffuse colour, the fog factor of each vertex, the depth test and
// write, and the same batches alpha-blended. Each frame ends in glFinish().
//
// It prints lines like the raster bench's ("llvmpipe 640x480x16: 60.1 fps"),
// the median frame over two seconds; RASTER_BENCH_CASE runs one case only
// and RASTER_BENCH_BEST=1 reports the best frame (RASTER_BENCH_SHOT, below,
// keeps a picture). llvmpipe's own
// LP_NUM_THREADS sets its threads (0 draws on the calling thread, as the
// raster bench's one-core line does). scripts/bench-raster-peer runs both
// benches side by side, pinned, in alternating rounds.
//
// Built only where EGL and OpenGL's headers and libraries are found; an
// EGL without a surfaceless display (Mesa's) makes it say so and stop.
#include "bench_help.h"
#include "support/raster_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: bench_raster_llvmpipe\n"
    "The raster bench's scene drawn by Mesa's llvmpipe through OpenGL at 640x480 and\n"
    "1024x768, 16 and 32 bits: the median frame over two seconds. No arguments; its\n"
    "settings are variables:\n"
    "  RASTER_BENCH_CASE=CASE   one case only (say 640x480x16)\n"
    "  RASTER_BENCH_BEST=1      the best frame instead of the median\n"
    "  RASTER_BENCH_SHOT=FILE   each case's first frame as a binary PPM\n"
    "  LP_NUM_THREADS=N         llvmpipe's threads (0 draws on the calling thread)\n"
    "Built only where EGL and OpenGL are found (it says so where they were not).\n";

} // namespace

#if defined(VRAX_BENCH_EGL)
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

using namespace raster_scene;

// A context without a window on Mesa's surfaceless display.
bool makeContext()
{
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay)
        return false;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return false;
    // (Without a render node the display has no configs: the context has
    // none, and draws into framebuffer objects only.)
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// One screen size and format: a framebuffer of renderbuffers and the scene
// as vertex arrays in clip coordinates (w = 1 / rhw, so texturing is
// perspective-correct as in the rasterizer).
class Screen {
public:
    Screen(const std::vector<raster::Vertex>& scene, int32_t width, int32_t height, bool wide)
    {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, wide ? GL_RGBA8 : GL_RGB565, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, wide ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);

        std::vector<raster::Vertex> vertices = scene;
        scaleScene(vertices, width, height);
        for (const raster::Vertex& v : vertices) {
            const float w = 1.0f / v.rhw;
            position.insert(position.end(),
                            {(v.x * 2.0f / static_cast<float>(width) - 1.0f) * w,
                             (1.0f - v.y * 2.0f / static_cast<float>(height)) * w, (v.z * 2.0f - 1.0f) * w, w});
            texcoord.insert(texcoord.end(), {v.u, v.v});
            colour.insert(colour.end(), {static_cast<uint8_t>(v.diffuse >> 16), static_cast<uint8_t>(v.diffuse >> 8),
                                         static_cast<uint8_t>(v.diffuse), static_cast<uint8_t>(v.diffuse >> 24)});
            // The specular alpha is the fraction of the vertex's own colour
            // left after fog: linear fog from 0 to 1 over the fog
            // coordinate gives that with the coordinate 1 - alpha.
            fog.push_back(1.0f - static_cast<float>(v.specular >> 24) / 255.0f);
        }
    }
    ~Screen()
    {
        glDeleteRenderbuffers(2, renderbuffers);
        glDeleteFramebuffers(1, &framebuffer);
    }

    void frame(const GLuint* textures)
    {
        glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        const GLfloat fogColour[4] = {0x80 / 255.0f, 0x90 / 255.0f, 0xA0 / 255.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, fogColour);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, position.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoord.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colour.data());
        glFogCoordPointer(GL_FLOAT, 0, fog.data());
        for (int b = 0; b < kTriangles / kBatch; ++b) {
            glBindTexture(GL_TEXTURE_2D, textures[b % kTextures]);
            const bool blended = b % 5 == 4;
            if (blended)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glDepthMask(blended ? GL_FALSE : GL_TRUE);
            glDrawArrays(GL_TRIANGLES, b * kBatch * 3, kBatch * 3);
        }
        glFinish();
    }

    bool complete = false;

private:
    GLuint framebuffer = 0, renderbuffers[2] = {};
    std::vector<float> position, texcoord, fog;
    std::vector<uint8_t> colour;
};

double run(const std::vector<raster::Vertex>& scene, const GLuint* textures, int32_t width, int32_t height, bool wide)
{
    Screen screen(scene, width, height, wide);
    if (!screen.complete)
        return 0;
    screen.frame(textures);
    // RASTER_BENCH_SHOT=FILE keeps the first frame as a binary PPM, to look
    // at what llvmpipe drew.
    if (const char* shot = std::getenv("RASTER_BENCH_SHOT")) {
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        if (FILE* f = std::fopen(shot, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width, height);
            // (Bottom row first in OpenGL.)
            for (int32_t y = height - 1; y >= 0; --y)
                std::fwrite(rgb.data() + static_cast<size_t>(y) * width * 3, 1, static_cast<size_t>(width) * 3, f);
            std::fclose(f);
        }
    }
    return frameRate([&] { screen.frame(textures); });
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage))
        return 0;
    if (!makeContext()) {
        std::printf("llvmpipe: no surfaceless OpenGL context here\n");
        return 0;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("llvmpipe renderer: %s, LP_NUM_THREADS=%s\n", renderer ? renderer : "?",
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(its default)");
    GLuint textures[raster_scene::kTextures];
    glGenTextures(raster_scene::kTextures, textures);
    for (int t = 0; t < raster_scene::kTextures; ++t) {
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        const std::vector<uint16_t> pixels = raster_scene::texturePixels(t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, 256, 256, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    const std::vector<raster::Vertex> scene = raster_scene::makeScene();
    raster_scene::forEachCase([&](int32_t width, int32_t height, bool wide, const char* name) {
        const double fps = run(scene, textures, width, height, wide);
        if (fps == 0)
            std::printf("llvmpipe %s: no such framebuffer\n", name);
        else
            std::printf("llvmpipe %s: %.1f fps\n", name, fps);
    });
    return 0;
}

#else

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage))
        return 0;
    std::printf("llvmpipe: not built (no EGL or OpenGL found)\n");
    return 0;
}

#endif
