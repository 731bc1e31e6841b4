#pragma once
// The shell's displays: one connection per connected screen, holding the screen, whether its view
// exists and the display surface with its rendering buffers. The manager follows screens that
// connect and disconnect, hands the engine its display list (the main screen first, at most eight)
// and prepares every display's picture at present. The main screen's connection wraps the
// application controller's main surface; a further screen gets its view and surface the first time
// the engine asks for its resolution. Main thread only.
#include <memory>
#include <vector>

#include "AppShell/GlesHelper.h"
#include "AppShell/MetalHelper.h"
#include "Platform/Shell/ShellWindow.h"

// A screen the shell shows on: its size in pixels, scale and density. The main screen is the window's
// display, or headless the virtual screen; further screens are reported by the window system (tests
// inject them). The address is the engine's screen handle.
struct ShellScreen
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    float scale = 1.0f;
    float density = 0.0f;
    // The window system's display index of a further screen (-1: none, or the main screen).
    int windowSystemIndex = -1;
};

class ShellApplication;
class ShellWindow;

class DisplayConnection
{
public:
    DisplayConnection(ShellScreen* screen, bool isMain) : m_Screen(screen), m_IsMain(isMain) {}
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main display: its view is the main view and its surface the controller's main surface.
    void CreateWithMainSurface(VeltoDisplaySurfaceGLES* surface);
    // The same over the controller's Metal surface (Metal chosen).
    void CreateWithMainSurfaceMTL(VeltoDisplaySurfaceMTL* surface, mtl::Layer* layer);
    // A further display's view (its layer of the screen's pixel size) and, when the main display is
    // in a window of the application, a window of the screen's size on that screen, shown at once,
    // whose surface each present fills. On the main screen's connection it reports "DisplayConnection
    // for mainScreen should be created with createWithWindow:andView:" and changes nothing.
    void CreateView(ShellApplication* application = nullptr);
    // Allocates the surface record of the chosen API (nothing when one exists); a Metal one over the
    // view's layer with the launch's device and two command queues.
    void InitRendering();
    // (Re)builds the buffers at the screen's pixel size; false without a graphics device.
    [[nodiscard]] bool RecreateSurface(const RenderingSurfaceParams& params);
    // A rendering-size request the next present applies ((-1, -1): the layer's size).
    void RequestRenderingResolution(int width, int height);
    // Resolves and copies the engine's picture onto the layer; then a pending request rebuilds.
    // The main display's layer is shown by the controller's present.
    void Present();
    // Destroys the engine's handles of the buffers; the buffers stay.
    void DestroyEngineSurfaces();

    ShellScreen* Screen() const { return m_Screen; }
    bool HasWindow() const { return m_WindowSurface != 0; }
    int WindowPresents() const { return m_WindowPresents; }
    bool HasView() const { return m_HasView; }
    VeltoDisplaySurfaceGLES* Surface() const { return m_Surface; }
    // The rendering API of the surface record (0 without one).
    int Api() const { return m_SurfaceMTL != nullptr ? 4 : m_Surface != nullptr ? m_Surface->api : 0; }
    // The surface as the OpenGL ES or Metal record: a surface of the other API fails its assertion
    // (the report on the error stream, then the process aborts).
    VeltoDisplaySurfaceGLES* SurfaceGLES() const;
    VeltoDisplaySurfaceMTL* SurfaceMTL() const;
    // The layer's pixel size and the rendering size of the surface (0 without one).
    uint32_t SystemWidth() const;
    uint32_t SystemHeight() const;
    uint32_t TargetWidth() const;
    uint32_t TargetHeight() const;
    // The engine's handles of the surface (null without one).
    RenderSurfaceBase* EngineColorBuffer() const;
    RenderSurfaceBase* EngineDepthBuffer() const;
    // Whether the surface's buffers exist.
    bool HasBuffers() const;
    // A further display's Metal layer (the main one's is the controller's).
    mtl::Layer* Layer() const { return m_Layer.get(); }
    int RequestedWidth() const { return m_RequestedWidth; }
    int RequestedHeight() const { return m_RequestedHeight; }

private:
    // After a present: the surface rebuilt at the requested rendering resolution when one was asked for.
    template <class Surface>
    void RecreateRequestedSurface(const Surface& surface);
    ShellScreen* m_Screen;
    bool m_IsMain;
    bool m_HasView = false;
    bool m_NeedRecreateSurface = false;
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    VeltoDisplaySurfaceGLES* m_Surface = nullptr;
    std::unique_ptr<VeltoDisplaySurfaceGLES> m_OwnedSurface;  // a further display's
    VeltoDisplaySurfaceMTL* m_SurfaceMTL = nullptr;
    std::unique_ptr<VeltoDisplaySurfaceMTL> m_OwnedSurfaceMTL;
    std::unique_ptr<mtl::Layer> m_Layer;
    mtl::Layer* m_MainLayer = nullptr;  // the main view's, not owned
    std::unique_ptr<ShellWindow> m_Window;
    intptr_t m_WindowSurface = 0;
    int m_WindowPresents = 0;
};

// What the engine calls of the shell's displays.
int VeltoGetDisplayCount();
// Nothing written for a null screen or one without connection; the display's view and surface are
// made first when missing. The system resolution is the layer's size, the rendering one the target's.
void VeltoGetDisplaySystemResolution(void* screen, int32_t* width, int32_t* height);
void VeltoGetDisplayRenderingResolution(void* screen, int32_t* width, int32_t* height);
// The main display's context (every display draws on it here).
intptr_t VeltoMainDisplayEAGLContext();
// The frame's start and end over every display with a surface: nothing for OpenGL ES surfaces,
// BeginSurfaceFrameMTL and EndSurfaceFrameMTL for Metal ones.
void VeltoStartFrameRendering();
void VeltoEndFrameRendering();
// Metal: the main display's surface record and its pieces the engine asks for (null without one).
VeltoDisplaySurfaceMTL* VeltoMainDisplaySurfaceMTL();
void VeltoInitMainDisplayRendering();
RenderSurfaceBase* VeltoMainDisplayColorSurface();
RenderSurfaceBase* VeltoMainDisplayDepthSurface();
mtl::CommandQueueRef VeltoMainDisplayCommandQueue();
mtl::CommandQueueRef VeltoMainDisplaySecondCommandQueue();
// Makes the main surface's colour and depth handles the engine's back buffer again.
void VeltoRebindMainDisplayBackBuffer();
// The engine's handles of every further display's buffers go; the buffers stay.
void VeltoDestroyAllDisplaySurfaces();

class DisplayManager
{
public:
    // The one instance, made on first use.
    static DisplayManager& Instance();

    // The main screen's connection around the controller's main surface (once graphics started); the
    // application whose window system further displays open their windows in (may be null).
    void SetMainDisplay(ShellScreen* screen, VeltoDisplaySurfaceGLES* surface, ShellApplication* application = nullptr);
    void SetMainDisplayMTL(ShellScreen* screen, VeltoDisplaySurfaceMTL* surface, mtl::Layer* layer);
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    int DisplayCount() const { return int(m_Connections.size()); }
    DisplayConnection* Display(const void* screen) const;
    // Hands the engine [main, the others in connection order], at most eight; nothing before the main
    // display exists.
    void UpdateDisplayListInVelto();
    // A screen connected: registered, then the engine's list follows.
    void ScreenDidConnect(ShellScreen* screen);
    // A screen went away: cameras drawing into its buffers are detached first, then its connection and
    // buffers go and the engine's list follows.
    void ScreenDidDisconnect(ShellScreen* screen);
    // The further displays' pictures prepared after the engine's present.
    void PresentFurtherDisplays();
    // Metal: every display's picture prepared and its drawable presented (the main one first).
    void PresentMetal();
    // Every Metal display's frame start and end.
    void StartFrameRendering();
    void EndFrameRendering();
    // Every further display's buffers and the main connection go (before the device does).
    void Shutdown();
    // The engine's handles of every further display's buffers go; the buffers stay.
    void DestroyEngineSurfaces();

    // The engine's resolution queries by screen handle: the display's view and surface are made
    // first when missing. False (nothing written) for a screen without connection.
    [[nodiscard]] bool SystemResolution(void* screen, int32_t* width, int32_t* height);
    [[nodiscard]] bool RenderingResolution(void* screen, int32_t* width, int32_t* height);

private:
    DisplayConnection* Ensure(void* screen);

    std::vector<std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    ShellApplication* m_Application = nullptr;
};
