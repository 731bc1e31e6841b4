/*
 * Paints movie pictures over the main surface with OpenGL ES and passes pointer events to the
 * overlay on top. Shown overlays sit in one list in the order they were shown: drawing walks it
 * from first to last, so a later one covers an earlier one, and touches go to the last alone.
 * Layout is worked out in root-view points and turned into surface pixels just before drawing. The
 * overlays share one painter (context, program, texture), which is built on the first draw,
 * released once the list is empty and built again when needed.
 */
#include "AppShell/MovieOverlay.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>

#include "AppShell/VeltoAppController.h"
#include "AppShell/ShellGLProgram.h"
#include "Platform/EGL/EGLShell.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"

namespace
{
    // The pointers are not owned; the destructor calls Hide so that a destroyed overlay does not
    // stay in the list.
    std::vector<MovieOverlay*>& ShownMovieOverlays()
    {
        static std::vector<MovieOverlay*> s_Overlays;
        return s_Overlays;
    }

    // The program and texture names mean something only in the context kept beside them, so the
    // three are released and reset together.
    struct MoviePainterState
    {
        intptr_t context = 0;
        GLuint program = 0;
        GLuint texture = 0;
        // Size of the storage last allocated; while it matches the picture, the pixels are
        // replaced without a new allocation.
        int textureWidth = 0;
        int textureHeight = 0;
        // Overlay and serial together identify the uploaded picture, as two overlays may carry the
        // same serial.
        const MovieOverlay* uploadedFor = nullptr;
        uint64_t uploadedSerial = 0;
    };
    MoviePainterState s_MoviePainter;

    const char kMovieVertexShader[] =
        "attribute vec2 a_position;\n"
        "attribute vec2 a_uv;\n"
        "varying vec2 v_uv;\n"
        "void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    // The texture holds BGRA bytes uploaded as RGBA: the channels are swapped back here.
    const char kMovieFragmentShader[] =
        "precision mediump float;\n"
        "uniform sampler2D u_picture;\n"
        "varying vec2 v_uv;\n"
        "void main() { gl_FragColor = vec4(texture2D(u_picture, v_uv).bgr, 1.0); }\n";

    bool BuildMovieProgram()
    {
        // Needs the painter's context to be current. A failed build leaves 0 here, so the next
        // draw tries again.
        if (s_MoviePainter.program == 0)
            s_MoviePainter.program = BuildShellGLProgram(kMovieVertexShader, kMovieFragmentShader, {"a_position", "a_uv"});
        return s_MoviePainter.program != 0;
    }

    // One sub-image copy per new picture; a new size allocates the texture again.
    bool UploadMoviePicture(const MovieOverlay& overlay, const MoviePicture& picture)
    {
        if (s_MoviePainter.texture != 0 && s_MoviePainter.uploadedFor == &overlay && s_MoviePainter.uploadedSerial == picture.serial)
            return true;
        // A row shorter than width * 4 bytes would make the upload read past its end.
        if (!picture.bgra || picture.width <= 0 || picture.height <= 0 || picture.bytesPerRow < picture.width * 4)
            return false;
        if (s_MoviePainter.texture == 0)
            glGenTextures(1, &s_MoviePainter.texture);
        glBindTexture(GL_TEXTURE_2D, s_MoviePainter.texture);
        // ES 2 samples a texture whose sides are not powers of two only with clamped edges and a
        // filter without mipmaps; otherwise the picture would come out black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Rows longer than the picture are copied one by one (ES 2 has no row length).
        const bool packed = picture.bytesPerRow == picture.width * 4;
        if (s_MoviePainter.textureWidth != picture.width || s_MoviePainter.textureHeight != picture.height)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         packed ? picture.bgra.get() : nullptr);
            s_MoviePainter.textureWidth = picture.width;
            s_MoviePainter.textureHeight = picture.height;
            if (!packed)
                for (int row = 0; row < picture.height; ++row)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, picture.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                    picture.bgra.get() + size_t(row) * size_t(picture.bytesPerRow));
        }
        else if (packed)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.bgra.get());
        else
            for (int row = 0; row < picture.height; ++row)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, picture.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                picture.bgra.get() + size_t(row) * size_t(picture.bytesPerRow));
        s_MoviePainter.uploadedFor = &overlay;
        s_MoviePainter.uploadedSerial = picture.serial;
        return glGetError() == GL_NO_ERROR;
    }

    // Pixels of the surface (bottom row first) from a rectangle in root-view points.
    struct MoviePixelRect
    {
        int x, y, width, height;
    };
    // Edges are rounded rather than sizes, so rectangles that touch in points also touch in
    // pixels. The y axis flips because GL counts rows from the bottom: with a 375x667 root on a
    // 750x1334 surface, the rectangle {0, 100, 375, 200} has top 200 and bottom 600, which gives
    // {0, 734, 750, 400}.
    MoviePixelRect ToSurfacePixels(const MovieRect& rect, const MovieRect& root, int surfaceW, int surfaceH)
    {
        const double sx = root.width > 0 ? surfaceW / root.width : 1.0;
        const double sy = root.height > 0 ? surfaceH / root.height : 1.0;
        const int left = int(std::lround((rect.x - root.x) * sx));
        const int top = int(std::lround((rect.y - root.y) * sy));
        const int right = int(std::lround((rect.x + rect.width - root.x) * sx));
        const int bottom = int(std::lround((rect.y + rect.height - root.y) * sy));
        return MoviePixelRect{left, surfaceH - bottom, right - left, bottom - top};
    }

    void DrawMovieOverlay(const MovieOverlay& overlay, const MovieRect& root, int surfaceW, int surfaceH)
    {
        const MoviePixelRect frame = ToSurfacePixels(overlay.Frame(), root, surfaceW, surfaceH);
        if (frame.width <= 0 || frame.height <= 0)
            return;
        // The scissor bounds both the clear and the quad: other overlays keep their pixels, and an
        // aspect-fill picture larger than the frame is cut at its edges.
        glEnable(GL_SCISSOR_TEST);
        glScissor(frame.x, frame.y, frame.width, frame.height);
        const float* background = overlay.BackgroundColor();
        glClearColor(background[0], background[1], background[2], background[3]);
        // The background stays visible as bars around a fitted picture, and fills the whole frame
        // while there is no picture to draw.
        glClear(GL_COLOR_BUFFER_BIT);
        const MoviePicture picture = overlay.CurrentPicture();
        if (picture.width > 0 && picture.height > 0 && UploadMoviePicture(overlay, picture))
        {
            const MovieRect placed = MoviePictureRect(MovieSize{double(picture.width), double(picture.height)}, overlay.Frame(), overlay.ScalingMode());
            const MoviePixelRect at = ToSurfacePixels(placed, root, surfaceW, surfaceH);
            // Pixels become clip coordinates from -1 to 1: on a surface 750 wide, x = 0 gives -1
            // and x = 750 gives 1.
            const float x0 = 2.0f * float(at.x) / float(surfaceW) - 1.0f;
            const float x1 = 2.0f * float(at.x + at.width) / float(surfaceW) - 1.0f;
            const float y0 = 2.0f * float(at.y) / float(surfaceH) - 1.0f;
            const float y1 = 2.0f * float(at.y + at.height) / float(surfaceH) - 1.0f;
            // The picture's top row is the texture's first (v = 0) and lies at the top (y1).
            const float quad[6][4] = {{x0, y1, 0, 0}, {x1, y1, 1, 0}, {x1, y0, 1, 1}, {x0, y1, 0, 0}, {x1, y0, 1, 1}, {x0, y0, 0, 1}};
            glUseProgram(s_MoviePainter.program);
            glUniform1i(glGetUniformLocation(s_MoviePainter.program, "u_picture"), 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, s_MoviePainter.texture);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            // Positions go to attribute 0 and texture coordinates to 1, the order of the names
            // given to BuildShellGLProgram. The pointers refer to the local array, which must live
            // until glDrawArrays.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(quad[0]), &quad[0][0]);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(quad[0]), &quad[0][2]);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glDisable(GL_SCISSOR_TEST);
    }
}

bool CheckScalingModeAspectFill(MovieSize video, MovieSize screen)
{
    if (video.height <= 0 || screen.width <= 0 || screen.height <= 0)
        return false;
    const double r = video.width / video.height;
    const double c = screen.width / screen.height;
    const float filledW = std::ceil(float(video.width * r / c));
    const float filledH = std::ceil(float(video.height * r / c));
    return float(video.width) == filledW && float(video.height) == filledH;
}

// Compares the text, not the pointer; null and unknown names fall back to aspect fit.
int ScalingModeForVideoGravity(const char* gravity)
{
    const std::string name = gravity != nullptr ? gravity : "";
    if (name == kAVLayerVideoGravityResizeAspectFill)
        return kMovieScalingModeAspectFill;
    if (name == kAVLayerVideoGravityResize)
        return kMovieScalingModeFill;
    return kMovieScalingModeAspectFit;
}

// Aspect fit takes the smaller scale and aspect fill the larger, both centred. A 1920x1080 picture
// in a 375x667 view fits at 375x210.9 with y = 228.0; filling makes it 1185.8x667 with x = -405.4,
// outside the view on both sides. Other modes keep the picture's own size, centred.
MovieRect MoviePictureRect(MovieSize picture, const MovieRect& view, int mode)
{
    if (mode == kMovieScalingModeFill || picture.width <= 0 || picture.height <= 0)
        return view;
    double scale = 1.0;
    if (mode == kMovieScalingModeAspectFit)
        scale = std::min(view.width / picture.width, view.height / picture.height);
    else if (mode == kMovieScalingModeAspectFill)
        scale = std::max(view.width / picture.width, view.height / picture.height);
    const double w = picture.width * scale;
    const double h = picture.height * scale;
    return MovieRect{view.x + (view.width - w) * 0.5, view.y + (view.height - h) * 0.5, w, h};
}

void UICancelGestureRecognizer::SetState(int state)
{
    // Stored before the action runs, so the recognizer handed to it already has the new state.
    m_State = state;
    // The action may release this recognizer: it runs from a copy, and nothing is touched after it.
    const Action action = m_Action;
    if (action)
        action(*this);
}

// The gesture ends on the press itself, without waiting for a release.
void UICancelGestureRecognizer::TouchesBegan(const ShellPointerEvent&) { SetState(kUIGestureRecognizerStateEnded); }

void MovieOverlay::SetBackgroundColor(float r, float g, float b, float a)
{
    m_Background[0] = r;
    m_Background[1] = g;
    m_Background[2] = b;
    m_Background[3] = a;
}

void MovieOverlay::AddGestureRecognizer(std::shared_ptr<UICancelGestureRecognizer> recognizer)
{
    // Null is dropped here, so HandlePointer can call each entry unchecked.
    if (recognizer)
        m_Recognizers.push_back(std::move(recognizer));
}

// Returns true even for moves, releases and presses outside the frame, so a shown overlay keeps
// them from whatever lies below. The right and bottom edges are outside: a frame from 0 with width
// 375 accepts 374.9 but not 375.
bool MovieOverlay::HandlePointer(const ShellPointerEvent& event, double x, double y)
{
    if (event.kind != kShellPointerDown)
        return true;
    if (x < m_Frame.x || y < m_Frame.y || x >= m_Frame.x + m_Frame.width || y >= m_Frame.y + m_Frame.height)
        return true;
    // A recognizer's action may finish the movie, which releases this overlay: the list is copied
    // first and nothing of the overlay is read afterwards.
    const std::vector<std::shared_ptr<UICancelGestureRecognizer>> recognizers = m_Recognizers;
    for (const std::shared_ptr<UICancelGestureRecognizer>& recognizer : recognizers)
        recognizer->TouchesBegan(event);
    return true;
}

void MovieOverlay::Show()
{
    // Showing an overlay again neither duplicates it nor moves it to the top.
    if (!IsShown())
        ShownMovieOverlays().push_back(this);
}

void MovieOverlay::Hide()
{
    auto& shown = ShownMovieOverlays();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    // A later overlay could be allocated at this address with an equal serial and be taken for the
    // one already uploaded.
    if (s_MoviePainter.uploadedFor == this)
        s_MoviePainter.uploadedFor = nullptr;
    if (shown.empty())
        ReleaseMovieOverlayPainter();
}

bool MovieOverlay::IsShown() const
{
    const auto& shown = ShownMovieOverlays();
    return std::find(shown.begin(), shown.end(), this) != shown.end();
}

MovieOverlay::~MovieOverlay() { Hide(); }

// Takes the first positive size from the window, the engine's screen, the main surface and finally
// a fixed 375x667. Pixel sizes are halved into points, so 750x1334 also gives 375x667.
MovieRect RootViewBounds()
{
    const VeltoAppController* controller = VeltoAppController::Get();
    ShellApplication* application = controller != nullptr ? controller->Application() : nullptr;
    ShellWindowMetrics metrics;
    if (application != nullptr && application->HasWindow() && application->ResizeWindow(0, 0, metrics) && metrics.width > 0 && metrics.height > 0)
        return MovieRect{0, 0, double(metrics.width), double(metrics.height)};
    // Headless: the screen the engine was given (its pixels at scale 2), else the main surface.
    int width = ScreenManagerGetWidth(), height = ScreenManagerGetHeight();
    if ((width > 0 && height > 0) || (GetMainSurfaceSize(width, height) && width > 0 && height > 0))
        return MovieRect{0, 0, width / 2.0, height / 2.0};
    return MovieRect{0, 0, 375, 667};
}

MovieOverlay* TopMovieOverlay()
{
    const auto& shown = ShownMovieOverlays();
    return shown.empty() ? nullptr : shown.back();
}

bool RouteTouchToMovieOverlay(const ShellPointerEvent& event)
{
    MovieOverlay* top = TopMovieOverlay();
    if (top == nullptr)
        return false;
    const MovieRect root = RootViewBounds();
    // Normalized positions are fractions of the root view: 0.5 of a width of 375 is 187.5. No
    // offset is added because RootViewBounds starts at 0, 0.
    const double x = event.normalized ? event.x * root.width : event.x;
    const double y = event.normalized ? event.y * root.height : event.y;
    // The handler may end up releasing the overlay, so top must not be used after this call.
    return top->HandlePointer(event, x, y);
}

bool DrawMovieOverlays(bool show)
{
    const std::vector<MovieOverlay*> shown = ShownMovieOverlays();
    int surfaceW = 0, surfaceH = 0;
    if (shown.empty() || GetSelectedRenderingAPI() == 0 || VeltoGetEAGLContext() == 0 || !GetMainSurfaceSize(surfaceW, surfaceH) || surfaceW <= 0 ||
        surfaceH <= 0)
        return false;
    // A context of its own keeps the depth, blend, scissor and attribute settings made here out of
    // the engine's context.
    if (s_MoviePainter.context == 0)
        s_MoviePainter.context = CreateEAGLContext(GetSelectedRenderingAPI());
    const intptr_t previous = GetCurrentEAGLContext();
    if (s_MoviePainter.context == 0 || !SetCurrentEAGLContext(s_MoviePainter.context))
        return false;
    bool drawn = BuildMovieProgram();
    if (drawn)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, surfaceW, surfaceH);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const MovieRect root = RootViewBounds();
        for (const MovieOverlay* overlay : shown)
            DrawMovieOverlay(*overlay, root, surfaceW, surfaceH);
        // Waits until the drawing is complete before the swap and the return to the previous
        // context.
        glFinish();
        drawn = glGetError() == GL_NO_ERROR;
        // A GL error skips the swap; with show false the frame is drawn but not swapped, and the
        // result is still true.
        if (drawn && show && !SwapMainSurface())
            drawn = false;
    }
    (void)SetCurrentEAGLContext(previous);
    return drawn;
}

void ReleaseMovieOverlayPainter()
{
    ReleaseShellGLPainter(s_MoviePainter.context, s_MoviePainter.texture, s_MoviePainter.program);
    // Zeroed names make the next draw create everything afresh, and the zeroed texture size makes
    // it allocate storage again.
    s_MoviePainter = MoviePainterState();
}
