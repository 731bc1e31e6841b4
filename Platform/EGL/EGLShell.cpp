#include "Platform/EGL/EGLShell.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"

namespace
{
    // The display without a window: one virtual screen, by default of 375 x 667 points at scale 2.
    int s_EGLDisplayWidth = kEGLDefaultDisplayWidth;
    int s_EGLDisplayHeight = kEGLDefaultDisplayHeight;

    // The main window the shell attached (its X11 connection and window), if any.
    struct NativeMainWindow
    {
        void* display = nullptr;
        uint64_t window = 0;
    };
    NativeMainWindow s_NativeWindow;

    struct EGLShellState
    {
        EGLDisplay display = EGL_NO_DISPLAY;
        EGLConfig config = nullptr;
        EGLSurface surface = EGL_NO_SURFACE;
        EGLContext mainContext = EGL_NO_CONTEXT;
        int mainApi = 0;
        int configApi = 0;  // the API the config and surface were chosen for
        bool windowSurface = false;
    };
    EGLShellState s_EGL;
    // The display without a window system stays initialised for the process's life: terminating it
    // unloads the driver, whose own allocations then look leaked.
    EGLDisplay s_EGLProcessDisplay = EGL_NO_DISPLAY;
    // The display on the window's X11 connection. Like the display without a window it is never
    // terminated (that would unload the driver, whose own allocations then look leaked); once the
    // window is detached nothing uses it.
    EGLDisplay s_EGLWindowDisplay = EGL_NO_DISPLAY;

    // The test seam that stands for a machine without OpenGL ES 3: no config offers it and no ES 3
    // context can be made.
    bool IsES3Withheld()
    {
        const char* value = getenv(kEGLWithholdES3Variable);
        return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0;
    }

    void ReleaseMainSurface()
    {
        if (s_EGL.display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(s_EGL.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s_EGL.mainContext != EGL_NO_CONTEXT)
            eglDestroyContext(s_EGL.display, s_EGL.mainContext);
        if (s_EGL.surface != EGL_NO_SURFACE)
            eglDestroySurface(s_EGL.display, s_EGL.surface);
        s_EGL = EGLShellState();
    }

    // The window's surface: EGL on the window's X11 connection, on the first config of the API
    // whose visual the window takes. False (nothing kept) when EGL cannot render into the window.
    bool OpenWindowSurface(int api)
    {
        if (s_EGLWindowDisplay == EGL_NO_DISPLAY)
        {
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay == nullptr)
                return false;
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, s_NativeWindow.display, nullptr);
            if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
                return false;
            s_EGLWindowDisplay = display;
        }
        auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
            eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        if (createWindowSurface == nullptr)
            return false;
        // The engine draws into its own RGBA8 renderbuffer and copies it onto the window: the
        // window's visual decides its config, alpha and depth are not needed.
        const EGLint configAttributes[] = {
            EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, api == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES3_BIT,
            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig configs[64];
        EGLint count = 0;
        if (eglChooseConfig(s_EGLWindowDisplay, configAttributes, configs, 64, &count) != EGL_TRUE)
            return false;
        for (EGLint i = 0; i < count; ++i)
        {
            EGLSurface surface = createWindowSurface(s_EGLWindowDisplay, configs[i], &s_NativeWindow.window, nullptr);
            if (surface == EGL_NO_SURFACE)
                continue;
            eglBindAPI(EGL_OPENGL_ES_API);
            s_EGL.display = s_EGLWindowDisplay;
            s_EGL.config = configs[i];
            s_EGL.surface = surface;
            s_EGL.configApi = api;
            s_EGL.windowSurface = true;
            return true;
        }
        return false;
    }

    // Opens the display with a config and main surface that can render the API (2: OpenGL ES 2, 3:
    // OpenGL ES 3): the attached window's surface, else (no window, or EGL cannot render into it) a
    // pbuffer of the virtual screen's size. A display already open for the other API is opened again
    // for this one, unless its main context is in use (a further context then shares the main
    // context's config).
    bool OpenEGLDisplay(int api)
    {
        if (s_EGL.display != EGL_NO_DISPLAY && (s_EGL.configApi == api || s_EGL.mainContext != EGL_NO_CONTEXT))
            return true;
        ReleaseMainSurface();
        if (api == 3 && IsES3Withheld())
            return false;
        if (s_NativeWindow.display != nullptr)
        {
            if (OpenWindowSurface(api))
                return true;
            std::fprintf(stderr, "EGL cannot render into the window (error 0x%x): drawing without it\n", unsigned(eglGetError()));
            s_NativeWindow = NativeMainWindow();
        }
        if (s_EGLProcessDisplay == EGL_NO_DISPLAY)
        {
            // Without a window system: Mesa's surfaceless platform, asked for by name.
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            EGLDisplay display = getPlatformDisplay != nullptr ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
            if (display == EGL_NO_DISPLAY)
                display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
                return false;
            s_EGLProcessDisplay = display;
        }
        EGLDisplay display = s_EGLProcessDisplay;
        const EGLint configAttributes[] = {
            EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, api == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES3_BIT,
            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
            EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(display, configAttributes, &s_EGL.config, 1, &count) != EGL_TRUE || count < 1)
            return false;
        const EGLint surfaceAttributes[] = {EGL_WIDTH, s_EGLDisplayWidth, EGL_HEIGHT, s_EGLDisplayHeight, EGL_NONE};
        s_EGL.surface = eglCreatePbufferSurface(display, s_EGL.config, surfaceAttributes);
        if (s_EGL.surface == EGL_NO_SURFACE)
            return false;
        eglBindAPI(EGL_OPENGL_ES_API);
        s_EGL.display = display;
        s_EGL.configApi = api;
        return true;
    }

    void* GetEGLExtensionProcAddress(const char* name)
    {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }

    intptr_t CurrentContextForDevice() { return GetCurrentEAGLContext(); }
    bool EnsureMainForDevice() { return EnsureMainRenderingSurface(); }
    bool InitializeDisplayForDevice(int api) { return InitializeDisplayForGLES(api); }

    // The launch's choice; the processor count and memory are this machine's.
    int64_t QueryShellForEGL(GfxShellQuery query)
    {
        if (query == GfxShellQuery::SelectedRenderingAPI)
            return GetSelectedRenderingAPI();
        return MachineGfxShellAnswer(query);
    }
}

// The device finds the core ES names among the process's own symbols: referencing one keeps
// libGLESv2 linked into every program that uses this layer.
void (*volatile g_EGLShellKeepsGLESv2)() = &glFlush;

namespace
{
    int s_SelectedRenderingAPI = 3;
}

int SelectRenderingAPI(const int* apis, int count, bool (*createMetalDevice)())
{
    s_SelectedRenderingAPI = 0;
    bool (*initializeDisplay)(int api) = GetGLESServices().initializeDisplay;
    for (int i = 0; i < count; ++i)
    {
        // Metal only where the shell can make its device; otherwise its entry fails and the next
        // one is tried.
        if (apis[i] == 4 && createMetalDevice != nullptr && createMetalDevice())
        {
            s_SelectedRenderingAPI = 4;
            break;
        }
        if ((apis[i] == 2 || apis[i] == 3) && initializeDisplay != nullptr && initializeDisplay(apis[i]))
        {
            s_SelectedRenderingAPI = apis[i];
            break;
        }
    }
    return s_SelectedRenderingAPI;
}

int GetSelectedRenderingAPI() { return s_SelectedRenderingAPI; }

intptr_t CreateEAGLContext(int api)
{
    if ((api == 3 && IsES3Withheld()) || !OpenEGLDisplay(api))
        return 0;
    // API 3 takes the highest ES 3 context the driver gives: 3.2, else 3.1, else 3.0.
    static const EGLint kES3Minors[] = {2, 1, 0};
    static const EGLint kES2Minors[] = {0};
    const EGLint* minors = api == 2 ? kES2Minors : kES3Minors;
    const int minorCount = api == 2 ? 1 : 3;
    for (int i = 0; i < minorCount; ++i)
    {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api == 2 ? 2 : 3, EGL_CONTEXT_MINOR_VERSION, minors[i], EGL_NONE};
        EGLContext context = eglCreateContext(s_EGL.display, s_EGL.config, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT)
            return reinterpret_cast<intptr_t>(context);
    }
    return 0;
}

bool SetCurrentEAGLContext(intptr_t context)
{
    if (s_EGL.display == EGL_NO_DISPLAY)
        return false;
    if (context == 0)
        return eglMakeCurrent(s_EGL.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    return eglMakeCurrent(s_EGL.display, s_EGL.surface, s_EGL.surface, reinterpret_cast<EGLContext>(context)) == EGL_TRUE;
}

void DestroyEAGLContext(intptr_t context)
{
    if (s_EGL.display != EGL_NO_DISPLAY && context != 0)
        eglDestroyContext(s_EGL.display, reinterpret_cast<EGLContext>(context));
}

bool InitializeDisplayForGLES(int api)
{
    if (s_EGL.mainContext != EGL_NO_CONTEXT && s_EGL.mainApi != api)
        ShutdownDisplayForGLES();
    if (s_EGL.mainContext == EGL_NO_CONTEXT)
    {
        intptr_t context = CreateEAGLContext(api);
        if (context == 0)
            return false;
        s_EGL.mainContext = reinterpret_cast<EGLContext>(context);
        s_EGL.mainApi = api;
    }
    return EnsureMainRenderingSurface();
}

intptr_t VeltoGetEAGLContext() { return reinterpret_cast<intptr_t>(s_EGL.mainContext); }

intptr_t GetCurrentEAGLContext()
{
    EGLContext context = eglGetCurrentContext();
    return context != EGL_NO_CONTEXT ? reinterpret_cast<intptr_t>(context) : 0;
}

bool EnsureMainRenderingSurface()
{
    return s_EGL.mainContext != EGL_NO_CONTEXT && SetCurrentEAGLContext(reinterpret_cast<intptr_t>(s_EGL.mainContext));
}

void AppShellMessageForwarder() { (void)SetCurrentEAGLContext(0); }  // nothing current afterwards either way

bool QueryDisplayFlagFalse() { return true; }

void ResetDisplayRecordForGLES() {}

float EstimateVideoMemoryMB() { return 256.0f; }

int VeltoDeviceGeneration() { return 0; }

void ShutdownDisplayForGLES() { ReleaseMainSurface(); }

bool AttachMainWindowForGLES(void* nativeDisplay, uint64_t nativeWindow)
{
    if (nativeDisplay == nullptr || nativeWindow == 0 || s_EGL.display != EGL_NO_DISPLAY)
        return false;
    s_NativeWindow.display = nativeDisplay;
    s_NativeWindow.window = nativeWindow;
    return true;
}

void DetachMainWindowForGLES()
{
    if (s_EGL.windowSurface)
        ReleaseMainSurface();
    if (s_EGLWindowDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(s_EGLWindowDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglReleaseThread();
    }
    s_EGLWindowDisplay = EGL_NO_DISPLAY;
    s_NativeWindow = NativeMainWindow();
}

bool IsMainSurfaceInWindow() { return s_EGL.windowSurface; }

bool SwapMainSurface()
{
    if (s_EGL.surface == EGL_NO_SURFACE)
        return false;
    if (!s_EGL.windowSurface)
        return true;  // a pbuffer has nothing to show
    return eglSwapBuffers(s_EGL.display, s_EGL.surface) == EGL_TRUE;
}

void FillEGLLayer(GfxDeviceServices& gfx, GLESServices& gles)
{
    gfx.queryShell = &QueryShellForEGL;
    gfx.createGLESDevice = &CreateGfxDeviceGLES;
    gfx.createGLSLProgram = &CreateGlslGpuProgramGLES;

    gles.initializeDisplay = &InitializeDisplayForDevice;
    gles.getCurrentContext = &CurrentContextForDevice;
    gles.ensureMainRenderingSurface = &EnsureMainForDevice;
    gles.releaseCurrentContext = &AppShellMessageForwarder;
    gles.isContextValid = &QueryDisplayFlagFalse;
    gles.resetDisplayRecord = &ResetDisplayRecordForGLES;
    gles.estimateVideoMemoryMB = &EstimateVideoMemoryMB;
    gles.deviceGeneration = &VeltoDeviceGeneration;
    gles.getExtensionProcAddress = &GetEGLExtensionProcAddress;
}

bool SetHeadlessDisplaySize(int width, int height)
{
    if (width < 1 || height < 1 || width > kEGLMaxDisplaySide || height > kEGLMaxDisplaySide || s_EGL.surface != EGL_NO_SURFACE)
        return false;
    s_EGLDisplayWidth = width;
    s_EGLDisplayHeight = height;
    return true;
}

void GetHeadlessDisplaySize(int& width, int& height)
{
    width = s_EGLDisplayWidth;
    height = s_EGLDisplayHeight;
}

bool GetMainSurfaceSize(int& width, int& height)
{
    EGLint w = 0, h = 0;
    if (s_EGL.surface == EGL_NO_SURFACE || eglQuerySurface(s_EGL.display, s_EGL.surface, EGL_WIDTH, &w) != EGL_TRUE ||
        eglQuerySurface(s_EGL.display, s_EGL.surface, EGL_HEIGHT, &h) != EGL_TRUE || w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

bool ReadMainSurfacePixels(int& width, int& height, std::vector<uint8_t>& rgba)
{
    if (s_EGL.surface == EGL_NO_SURFACE || !EnsureMainRenderingSurface())
        return false;
    EGLint w = 0, h = 0;
    if (eglQuerySurface(s_EGL.display, s_EGL.surface, EGL_WIDTH, &w) != EGL_TRUE ||
        eglQuerySurface(s_EGL.display, s_EGL.surface, EGL_HEIGHT, &h) != EGL_TRUE || w <= 0 || h <= 0)
        return false;
    while (glGetError() != GL_NO_ERROR)
    {
    }  // errors of earlier calls are not this read's
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    rgba.assign(size_t(w) * size_t(h) * 4u, 0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const bool read = glGetError() == GL_NO_ERROR;
    // The device's cache still holds the binding it made.
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (!read)
        return false;
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    width = w;
    height = h;
    return true;
}

intptr_t CreateWindowSurfaceForGLES(uint64_t nativeWindow)
{
    if (!s_EGL.windowSurface || nativeWindow == 0)
        return 0;
    auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (createWindowSurface == nullptr)
        return 0;
    EGLSurface surface = createWindowSurface(s_EGL.display, s_EGL.config, &nativeWindow, nullptr);
    return surface != EGL_NO_SURFACE ? reinterpret_cast<intptr_t>(surface) : 0;
}

bool PresentToWindowSurfaceForGLES(intptr_t surface, uint32_t framebuffer, int width, int height)
{
    if (surface == 0 || s_EGL.mainContext == EGL_NO_CONTEXT)
        return false;
    EGLSurface target = reinterpret_cast<EGLSurface>(surface);
    if (eglMakeCurrent(s_EGL.display, target, target, s_EGL.mainContext) != EGL_TRUE)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool swapped = eglSwapBuffers(s_EGL.display, target) == EGL_TRUE;
    // The main display's surface is current again, with the same context.
    return EnsureMainRenderingSurface() && swapped;
}

void DestroyWindowSurfaceForGLES(intptr_t surface)
{
    if (surface != 0 && s_EGL.display != EGL_NO_DISPLAY)
        eglDestroySurface(s_EGL.display, reinterpret_cast<EGLSurface>(surface));
}
