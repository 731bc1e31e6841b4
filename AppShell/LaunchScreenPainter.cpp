/*
 * Draws a launch-screen picture with OpenGL ES 2 on a context of its own: a black clear, the image
 * as one textured quad, then the indicator as twelve blended spokes. Painting and repainting both
 * go through DrawLaunchPicture, which makes the context and program on first use and makes the
 * caller's context current again after drawing. One static state holds these GL objects, the
 * uploaded image and the last picture shown. That picture is stored only after a successful draw
 * and swap, and repaints use it until the release clears everything.
 */
#include "AppShell/LaunchScreenPainter.h"

#include <GLES2/gl2.h>
#include <cmath>
#include <cstdint>

#include "AppShell/ShellGLProgram.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct LaunchPainterState
    {
        intptr_t context = 0;
        GLuint program = 0;
        GLuint texture = 0;
        // Holding the image keeps its address from being reused, so comparing pointers is enough
        // to tell whether the texture is current.
        std::shared_ptr<const LaunchImage> uploaded;  // the image in the texture
        bool shown = false;
        LaunchScreenPicture picture;
    };
    LaunchPainterState s_LaunchPainter;

    const char kLaunchVertexShader[] =
        "attribute vec2 a_position;\n"
        "attribute vec2 a_uv;\n"
        "attribute vec4 a_color;\n"
        "varying vec2 v_uv;\n"
        "varying vec4 v_color;\n"
        "void main() { v_uv = a_uv; v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    const char kLaunchFragmentShader[] =
        "precision mediump float;\n"
        "uniform sampler2D u_image;\n"
        "uniform float u_textured;\n"
        "varying vec2 v_uv;\n"
        "varying vec4 v_color;\n"
        "void main() { vec4 c = v_color; if (u_textured > 0.5) c *= texture2D(u_image, v_uv); gl_FragColor = c; }\n";

    // Builds the program once; after a failed build the name stays 0 and the next draw tries
    // again. DrawLaunchTriangles fills the attributes as 0, 1 and 2, in the order of this list.
    bool BuildLaunchProgram()
    {
        if (s_LaunchPainter.program == 0)
            s_LaunchPainter.program = BuildShellGLProgram(kLaunchVertexShader, kLaunchFragmentShader, {"a_position", "a_uv", "a_color"});
        return s_LaunchPainter.program != 0;
    }

    // x, y (normalised device coordinates), u, v, r, g, b, a
    struct LaunchVertex
    {
        float x, y, u, v, r, g, b, a;
    };

    // No vertex buffer is bound in this code, so the attribute pointers refer to the caller's
    // array, which must live until glDrawArrays has read it. The program must already be in use,
    // since glUniform1f acts on the current one.
    void DrawLaunchTriangles(const LaunchVertex* vertices, int count, bool textured)
    {
        glUniform1f(glGetUniformLocation(s_LaunchPainter.program, "u_textured"), textured ? 1.0f : 0.0f);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(LaunchVertex), &vertices[0].x);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(LaunchVertex), &vertices[0].u);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(LaunchVertex), &vertices[0].r);
        glDrawArrays(GL_TRIANGLES, 0, count);
    }

    bool UploadLaunchImage(const std::shared_ptr<const LaunchImage>& shared)
    {
        // The early return binds nothing: the texture is still bound from its upload, as this code
        // binds no other in the painter's context.
        if (s_LaunchPainter.uploaded == shared && s_LaunchPainter.texture != 0)
            return true;
        const LaunchImage& image = *shared;
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        if (image.width > largest || image.height > largest)
        {
            WarningStringFormat("The launch image '%s' (%d x %d) is larger than the device's textures (%d)", image.file.c_str(), image.width,
                                image.height, int(largest));
            return false;
        }
        if (s_LaunchPainter.texture == 0)
            glGenTextures(1, &s_LaunchPainter.texture);
        glBindTexture(GL_TEXTURE_2D, s_LaunchPainter.texture);
        // OpenGL ES 2 samples a texture whose sides are not powers of two only with edge clamping
        // and a filter without mipmaps; the default minifying filter expects mipmaps and would
        // give black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        s_LaunchPainter.uploaded = shared;
        return glGetError() == GL_NO_ERROR;
    }

    // Draws the picture into framebuffer 0 of the main surface on the painter's context; the context
    // that was current before is current again afterwards.
    bool DrawLaunchPicture(const LaunchScreenPicture& picture, bool show)
    {
        if (GetSelectedRenderingAPI() == 0 || VeltoGetEAGLContext() == 0 || picture.surfaceWidth <= 0 || picture.surfaceHeight <= 0)
            return false;
        if (s_LaunchPainter.context == 0)
            s_LaunchPainter.context = CreateEAGLContext(GetSelectedRenderingAPI());
        const intptr_t previous = GetCurrentEAGLContext();
        if (s_LaunchPainter.context == 0 || !SetCurrentEAGLContext(s_LaunchPainter.context))
            return false;
        bool drawn = BuildLaunchProgram();
        if (drawn)
        {
            const float w = float(picture.surfaceWidth);
            const float h = float(picture.surfaceHeight);
            // Pixels with y down become device coordinates with y up. On a surface 800 wide, x 0,
            // 400 and 800 give -1, 0 and 1; on one 600 high, y 0 gives 1 and y 600 gives -1.
            const auto ndcX = [w](double x) { return float(2.0 * x / w - 1.0); };
            const auto ndcY = [h](double y) { return float(1.0 - 2.0 * y / h); };
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, picture.surfaceWidth, picture.surfaceHeight);
            // Scissoring and the colour mask would also limit glClear, so they are reset before
            // it. Blending stays off for the image, whose pixels replace the black whatever their
            // alpha.
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glUseProgram(s_LaunchPainter.program);
            glUniform1i(glGetUniformLocation(s_LaunchPainter.program, "u_image"), 0);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            glEnableVertexAttribArray(2);
            glActiveTexture(GL_TEXTURE0);
            if (picture.image && UploadLaunchImage(picture.image))
            {
                // The image's top row is the texture's first (v = 0).
                static const float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                LaunchVertex corners[4];
                for (int i = 0; i < 4; ++i)
                    corners[i] = LaunchVertex{ndcX(picture.imageCorners[i][0]), ndcY(picture.imageCorners[i][1]), kCornerUV[i][0], kCornerUV[i][1], 1, 1, 1, 1};
                const LaunchVertex quad[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
                DrawLaunchTriangles(quad, 6, true);
            }
            if (picture.indicator)
            {
                // Twelve spokes between half the radius and the rim; the leading one opaque, those
                // behind it fading.
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // At a size of 40 the radius is 20, and a spoke runs from 9 to 20 pixels from the
                // centre and is 3.6 wide.
                const double radius = picture.indicatorSize * 0.5;
                const double halfWidth = picture.indicatorSize * 0.045;
                LaunchVertex spokes[12 * 6];
                for (int i = 0; i < 12; ++i)
                {
                    const double angle = double(i) * M_PI / 6.0;
                    const double dx = std::sin(angle), dy = -std::cos(angle);  // y down: 0 points up
                    // The spoke's direction turned by a quarter, for its width. Spoke 3 has an
                    // angle of 90 degrees and points right, so the numbers rise clockwise.
                    const double px = -dy, py = dx;
                    // Adding 12 keeps the remainder from going negative for a phase of 0 to 11.
                    // With phase 2, spoke 2 is 0 behind (alpha 1), spoke 1 is 1 behind (about
                    // 0.93) and spoke 3 is 11 behind (0.25).
                    const int behind = (picture.indicatorPhase - i + 12) % 12;
                    const float alpha = float(1.0 - 0.75 * double(behind) / 11.0);
                    const float r = picture.indicatorColor[0] / 255.0f;
                    const float g = picture.indicatorColor[1] / 255.0f;
                    const float b = picture.indicatorColor[2] / 255.0f;
                    const auto at = [&](double along, double across) {
                        const double x = picture.indicatorCentre[0] + dx * along + px * across;
                        const double y = picture.indicatorCentre[1] + dy * along + py * across;
                        return LaunchVertex{ndcX(x), ndcY(y), 0, 0, r, g, b, alpha};
                    };
                    const LaunchVertex a = at(radius * 0.45, -halfWidth), bb = at(radius, -halfWidth), c = at(radius, halfWidth), d = at(radius * 0.45, halfWidth);
                    LaunchVertex* out = spokes + i * 6;
                    out[0] = a;
                    out[1] = bb;
                    out[2] = c;
                    out[3] = a;
                    out[4] = c;
                    out[5] = d;
                }
                DrawLaunchTriangles(spokes, 12 * 6, false);
                glDisable(GL_BLEND);
            }
            glFinish();
            drawn = glGetError() == GL_NO_ERROR;
            if (drawn && show && !SwapMainSurface())
                drawn = false;
        }
        (void)SetCurrentEAGLContext(previous);
        return drawn;
    }
}

// A failed draw or swap leaves the earlier picture and the shown flag as they were. The stored
// copy shares the image's pixels through its pointer.
void PaintLaunchScreenPicture(const LaunchScreenPicture& picture)
{
    if (!DrawLaunchPicture(picture, true))
        return;
    s_LaunchPainter.picture = picture;
    s_LaunchPainter.shown = true;
}

bool IsLaunchScreenPictureShown() { return s_LaunchPainter.shown; }

bool RepaintShownLaunchScreenPicture()
{
    return s_LaunchPainter.shown && DrawLaunchPicture(s_LaunchPainter.picture, false);
}

void ReleaseShownLaunchScreenPicture()
{
    ReleaseShellGLPainter(s_LaunchPainter.context, s_LaunchPainter.texture, s_LaunchPainter.program);
    // Back to zeros: a later paint makes a new context, program and texture, and the references to
    // the image are dropped.
    s_LaunchPainter = LaunchPainterState();
}
