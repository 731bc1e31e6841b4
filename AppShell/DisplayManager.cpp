/*
 * Carries the picture of a connected screen from the engine's buffers to its layer or window. A
 * connection works over an OpenGL ES or a Metal surface record, and whichever pointer is set picks
 * the branch its methods take; Api() value 4 means Metal. The main connection borrows its record
 * from outside, while a further display builds its own in the order view, record, buffers, driven
 * by Ensure when the engine asks for a resolution. Present finishes the current picture before it
 * applies a pending size request. The free functions at the end forward the engine's calls to the
 * one manager.
 */
#include "AppShell/DisplayManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AppShell/MetalFramework.h"

#include "Platform/EGL/EGLShell.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellWindow.h"
#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The standard assertion report, then the process ends.
    [[noreturn]] void FailAssertion(const char* expression, const char* function, int line)
    {
        // Reports and aborts in every build, unlike the assert macro, which NDEBUG removes. The
        // caller passes the function name and line as fixed values, so the text does not change
        // when the code moves.
        std::fprintf(stderr, "Assertion failed: (%s), function %s, file DisplayManager, line %d.\n", expression, function, line);
        std::fflush(stderr);
        std::abort();
    }
}

DisplayConnection::~DisplayConnection()
{
    // Only owned records are destroyed here; the main display's belong to whoever passed them in.
    // The OpenGL ES surface needs the device to free it, so this step is skipped once the device
    // is gone.
    if (m_OwnedSurface && IsGfxDeviceCreated())
        DestroySurfaceGLES(GetGfxDevice(), *m_OwnedSurface);
    if (m_OwnedSurfaceMTL)
        DestroySurfaceMTL(*m_OwnedSurfaceMTL);
    DestroyWindowSurfaceForGLES(m_WindowSurface);  // before its window goes
}

void DisplayConnection::CreateWithMainSurface(VeltoDisplaySurfaceGLES* surface)
{
    // The record is borrowed: m_OwnedSurface stays empty, so the destructor leaves it alone.
    // Setting m_HasView keeps Ensure from calling CreateView, which refuses the main screen.
    m_HasView = true;
    m_Surface = surface;
}

void DisplayConnection::CreateWithMainSurfaceMTL(VeltoDisplaySurfaceMTL* surface, mtl::Layer* layer)
{
    m_HasView = true;
    m_SurfaceMTL = surface;
    // Kept for later: the layer is not attached to the record until InitRendering runs.
    m_MainLayer = layer;
}

VeltoDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    // A connection without any record has Api() 0 and passes this check, so the result can be
    // null. The Metal accessor below is stricter and aborts in that case too.
    if (Api() == 4)
        FailAssertion("_surface->api != apiMetal", "-[DisplayConnection surfaceGLES]", 44);
    return m_Surface;
}

VeltoDisplaySurfaceMTL* DisplayConnection::SurfaceMTL() const
{
    if (Api() != 4)
        FailAssertion("_surface->api == apiMetal", "-[DisplayConnection surfaceMTL]", 46);
    return m_SurfaceMTL;
}

// The four sizes look at the Metal record first, the same precedence as Api(), and fall back to 0
// when neither record exists.
uint32_t DisplayConnection::SystemWidth() const { return m_SurfaceMTL != nullptr ? m_SurfaceMTL->systemW : m_Surface != nullptr ? m_Surface->systemW : 0; }
uint32_t DisplayConnection::SystemHeight() const { return m_SurfaceMTL != nullptr ? m_SurfaceMTL->systemH : m_Surface != nullptr ? m_Surface->systemH : 0; }
uint32_t DisplayConnection::TargetWidth() const { return m_SurfaceMTL != nullptr ? m_SurfaceMTL->targetW : m_Surface != nullptr ? m_Surface->targetW : 0; }
uint32_t DisplayConnection::TargetHeight() const { return m_SurfaceMTL != nullptr ? m_SurfaceMTL->targetH : m_Surface != nullptr ? m_Surface->targetH : 0; }

RenderSurfaceBase* DisplayConnection::EngineColorBuffer() const
{
    if (m_SurfaceMTL != nullptr)
        return m_SurfaceMTL->engineColorBuffer;
    return m_Surface != nullptr ? m_Surface->engineColorBuffer : nullptr;
}

RenderSurfaceBase* DisplayConnection::EngineDepthBuffer() const
{
    if (m_SurfaceMTL != nullptr)
        return m_SurfaceMTL->engineDepthBuffer;
    return m_Surface != nullptr ? m_Surface->engineDepthBuffer : nullptr;
}

// A record can exist without buffers, between InitRendering and the first successful
// RecreateSurface. The first drawable proxy stands for the whole Metal set and the system
// framebuffer for the OpenGL ES one.
bool DisplayConnection::HasBuffers() const
{
    if (m_SurfaceMTL != nullptr)
        return m_SurfaceMTL->drawableProxyRT[0] != nullptr;
    return m_Surface != nullptr && m_Surface->systemFB != 0;
}

void DisplayConnection::CreateView(ShellApplication* application)
{
    if (m_IsMain)
    {
        ErrorString("DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    if (m_HasView)
        return;
    // Set before anything is opened, so a display that ends up without a window still counts as
    // having its view and later calls do not try again.
    m_HasView = true;
    if (GetSelectedRenderingAPI() == 4)
    {
        m_Layer = std::make_unique<mtl::Layer>();  // drawn by the Metal device; no window shows it
        if (m_Screen != nullptr)
            m_Layer->SetDrawableSize(m_Screen->pixelWidth, m_Screen->pixelHeight);
        // Must agree with RecreateSurface, which passes metalFramebufferOnly as 0 for the same
        // layer.
        m_Layer->SetFramebufferOnly(false);
        return;
    }
    if (application == nullptr || !application->HasWindow() || !IsMainSurfaceInWindow() || m_Screen == nullptr ||
        m_Screen->windowSystemIndex < 0)
        return;  // headless: the display's layer is its own buffers only
    ShellWindowOptions options;
    options.openWindow = true;
    options.title = "Velto display";
    // The window is sized in scaled units, not pixels: 2560 x 1440 pixels at scale 2 open a 1280 x
    // 720 window. A zero or negative scale counts as 1, which also avoids dividing by zero.
    const float scale = m_Screen->scale > 0.0f ? m_Screen->scale : 1.0f;
    options.width = int(float(m_Screen->pixelWidth) / scale);
    options.height = int(float(m_Screen->pixelHeight) / scale);
    options.screenIndex = m_Screen->windowSystemIndex;
    m_Window = ShellWindow::Open(options);
    void* display = nullptr;
    uint64_t window = 0;
    if (m_Window && m_Window->GetX11Handles(display, window))
        m_WindowSurface = CreateWindowSurfaceForGLES(window);
    // A window is kept only together with a surface to fill it. If it did not open, gave no X11
    // handles or got no surface, it is dropped and the display goes on with its buffers alone.
    if (m_WindowSurface == 0)
        m_Window.reset();
}

void DisplayConnection::InitRendering()
{
    // The null layer test limits this to a main record that has not been attached yet. The next
    // check then returns, because the record already exists.
    if (m_SurfaceMTL != nullptr && m_SurfaceMTL->layer == nullptr && m_MainLayer != nullptr)
        InitRenderingMTL(*m_SurfaceMTL, *m_MainLayer);  // the main display's record, over the main view's layer
    if (m_Surface != nullptr || m_SurfaceMTL != nullptr)
        return;
    if (GetSelectedRenderingAPI() == 4)
    {
        m_OwnedSurfaceMTL = std::make_unique<VeltoDisplaySurfaceMTL>();
        // CreateView normally made the layer; this covers a call to InitRendering without a view.
        if (!m_Layer)
            m_Layer = std::make_unique<mtl::Layer>();
        InitRenderingMTL(*m_OwnedSurfaceMTL, *m_Layer);
        m_SurfaceMTL = m_OwnedSurfaceMTL.get();
        return;
    }
    // Only the record and its API are set here. The buffers come from RecreateSurface, so
    // HasBuffers is still false afterwards.
    m_OwnedSurface = std::make_unique<VeltoDisplaySurfaceGLES>();
    m_OwnedSurface->api = GetSelectedRenderingAPI();
    m_Surface = m_OwnedSurface.get();
}

bool DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    // A Metal record without a device or screen falls through to the next check, which returns
    // false when there is no OpenGL ES record.
    if (m_SurfaceMTL != nullptr && IsGfxDeviceCreated() && m_Screen != nullptr)
    {
        WaitForRenderWorker();  // the worker is idle while the surfaces it draws into are rebuilt
        RenderingSurfaceParams metal = params;
        metal.metalFramebufferOnly = 0;  // the view's layer is made without framebufferOnly
        if (!RecreateSurfaceMTL(*m_SurfaceMTL, metal, uint32_t(m_Screen->pixelWidth), uint32_t(m_Screen->pixelHeight)))
            return false;
        // Reached only after a successful rebuild; on failure the engine is not told to ask for
        // the sizes again.
        VeltoInvalidateDisplayResolution(m_Screen);
        return true;
    }
    if (m_Surface == nullptr || !IsGfxDeviceCreated() || m_Screen == nullptr)
        return false;
    if (!RecreateSurfaceGLES(GetGfxDevice(), *m_Surface, params, uint32_t(m_Screen->pixelWidth), uint32_t(m_Screen->pixelHeight),
                             m_Surface->api >= 3))
        return false;
    VeltoInvalidateDisplayResolution(m_Screen);  // the engine asks this screen's sizes again
    return true;
}

void DisplayConnection::RequestRenderingResolution(int width, int height)
{
    // Nothing is rebuilt here, and the last request before a present wins: 1280 x 720 followed by
    // 640 x 360 rebuilds once, at 640 x 360.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    if (m_SurfaceMTL != nullptr)
    {
        // Returning here leaves a pending size request in place, to be applied by a later present
        // once the buffers exist.
        if (!HasBuffers() || !IsGfxDeviceCreated())
            return;
        // The order matters: the finished picture goes out from the current buffers before a
        // rebuild may replace them.
        PreparePresentMTL(*m_SurfaceMTL);
        PresentSurfaceMTL(*m_SurfaceMTL);
        RecreateRequestedSurface(*m_SurfaceMTL);
        return;
    }
    if (m_Surface == nullptr || m_Surface->systemFB == 0 || !IsGfxDeviceCreated())
        return;
    PreparePresentGLES(GetGfxDevice(), *m_Surface, VeltoGetSRGBRequested());
    if (m_WindowSurface != 0)
    {
        // Counts successful window presents only. The state reset below runs either way, since a
        // failed attempt may have changed GL state as well.
        if (PresentToWindowSurfaceForGLES(m_WindowSurface, m_Surface->systemFB, int(m_Surface->systemW), int(m_Surface->systemH)))
            ++m_WindowPresents;
        GetGfxDevice().InvalidateState();  // GL was used behind the device's back
    }
    RecreateRequestedSurface(*m_Surface);
}

// Shared by both record types, which carry the same field names. The argument is the very record
// RecreateSurface rebuilds, so its target size read afterwards is the new one.
template <class Surface>
void DisplayConnection::RecreateRequestedSurface(const Surface& surface)
{
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params;
    // Sample count and the depth setting are carried over from the current surface, so a size
    // request changes nothing else.
    params.msaaSamples = surface.msaaSamples;
    params.renderW = m_RequestedWidth;
    params.renderH = m_RequestedHeight;
    params.disableDepthAndStencil = surface.disableDepthAndStencil;
    if (RecreateSurface(params))
    {
        // Replaces the request by the size really obtained; a request of (-1, -1) thus becomes
        // actual dimensions.
        m_RequestedWidth = int(surface.targetW);
        m_RequestedHeight = int(surface.targetH);
    }
    // Cleared on failure too, so a request that cannot be met is dropped instead of being retried
    // at every present.
    m_NeedRecreateSurface = false;
}

void DisplayConnection::DestroyEngineSurfaces()
{
    // The owned pointers are tested, not m_Surface and m_SurfaceMTL, so a borrowed main record
    // keeps its handles.
    if (m_OwnedSurfaceMTL)
        DestroyEngineSurfacesMTL(*m_OwnedSurfaceMTL);
    if (m_OwnedSurface && IsGfxDeviceCreated())
        DestroyEngineSurfacesGLES(GetGfxDevice(), *m_OwnedSurface);
}

DisplayManager& DisplayManager::Instance()
{
    static DisplayManager s_Instance;
    return s_Instance;
}

void DisplayManager::SetMainDisplay(ShellScreen* screen, VeltoDisplaySurfaceGLES* surface, ShellApplication* application)
{
    m_Application = application;
    DisplayConnection* main = Display(screen);
    if (main == nullptr)
    {
        // Inserted at the front even if further screens registered earlier. The raw m_MainDisplay
        // pointer survives later growth of the vector, because the connections themselves live on
        // the heap.
        m_Connections.insert(m_Connections.begin(), std::make_unique<DisplayConnection>(screen, true));
        main = m_Connections.front().get();
    }
    main->CreateWithMainSurface(surface);
    m_MainDisplay = main;
}

void DisplayManager::SetMainDisplayMTL(ShellScreen* screen, VeltoDisplaySurfaceMTL* surface, mtl::Layer* layer)
{
    // No application is needed: with Metal chosen, CreateView returns before it would open a
    // window.
    m_Application = nullptr;
    DisplayConnection* main = Display(screen);
    if (main == nullptr)
    {
        m_Connections.insert(m_Connections.begin(), std::make_unique<DisplayConnection>(screen, true));
        main = m_Connections.front().get();
    }
    main->CreateWithMainSurfaceMTL(surface, layer);
    m_MainDisplay = main;
}

void DisplayManager::PresentMetal()
{
    if (m_MainDisplay != nullptr)
        m_MainDisplay->Present();
    PresentFurtherDisplays();
}

void DisplayManager::StartFrameRendering()
{
    // Api() has to be tested before SurfaceMTL() is called, since that accessor aborts for a
    // connection of the other API or without a record.
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection->Api() == 4 && connection->HasBuffers())
            BeginSurfaceFrameMTL(*connection->SurfaceMTL());
}

void DisplayManager::EndFrameRendering()
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection->Api() == 4 && connection->HasBuffers())
            EndSurfaceFrameMTL(*connection->SurfaceMTL());
}

DisplayConnection* DisplayManager::Display(const void* screen) const
{
    // Compares addresses without dereferencing the handle, so an unknown pointer from the engine
    // just yields null.
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection->Screen() == screen)
            return connection.get();
    return nullptr;
}

void DisplayManager::UpdateDisplayListInVelto()
{
    if (m_MainDisplay == nullptr)
        return;  // the list starts with the engine's start, the main display first
    // Room for the main screen and seven more. With ten connections the last two are left out of
    // the list but stay registered.
    void* screens[8];
    int count = 0;
    screens[count++] = m_MainDisplay->Screen();
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection.get() != m_MainDisplay && count < 8)
            screens[count++] = connection->Screen();
    VeltoUpdateDisplayList(screens, count);
}

void DisplayManager::ScreenDidConnect(ShellScreen* screen)
{
    if (screen == nullptr)
        return;
    if (GetSelectedRenderingAPI() == 4)
        WaitForRenderWorker();  // the worker presents every connection: none changes under it
    // A screen reported twice keeps its one connection; the list is sent again all the same.
    if (Display(screen) == nullptr)
        m_Connections.push_back(std::make_unique<DisplayConnection>(screen, false));
    UpdateDisplayListInVelto();
}

void DisplayManager::ScreenDidDisconnect(ShellScreen* screen)
{
    auto found = std::find_if(m_Connections.begin(), m_Connections.end(),
                              [screen](const std::unique_ptr<DisplayConnection>& connection) { return connection->Screen() == screen; });
    // An unknown screen is ignored, and the main connection is never removed here because
    // m_MainDisplay would be left dangling.
    if (found == m_Connections.end() || found->get() == m_MainDisplay)
        return;
    if ((*found)->Api() == 4)
        WaitForRenderWorker();
    // The handles must be read and given up before the erase below destroys the record that holds
    // them. Without a record there are none to detach.
    if ((*found)->Api() != 0)
        VeltoDisplayDisconnected((*found)->EngineColorBuffer(), (*found)->EngineDepthBuffer());
    m_Connections.erase(found);  // its buffers with it
    UpdateDisplayListInVelto();
}

void DisplayManager::PresentFurtherDisplays()
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection.get() != m_MainDisplay)
            connection->Present();
}

void DisplayManager::Shutdown()
{
    // Runs the connections' destructors, so the device must still exist for owned OpenGL ES
    // surfaces to be freed. With the list empty, later resolution queries return false.
    m_Connections.clear();
    m_MainDisplay = nullptr;
    m_Application = nullptr;
}

// Brings a display to the point where its sizes are valid, doing only the steps still missing.
// Null means an unknown screen or a failed rebuild; in the second case HasBuffers stays false as
// long as no buffers were made, and the next query tries again.
DisplayConnection* DisplayManager::Ensure(void* screen)
{
    DisplayConnection* connection = Display(screen);
    if (connection == nullptr)
        return nullptr;
    if (!connection->HasView())
        connection->CreateView(m_Application);
    if (!connection->HasBuffers())
    {
        connection->InitRendering();
        RenderingSurfaceParams params;
        params.disableDepthAndStencil = VeltoDisableDepthAndStencilBuffers() ? 1 : 0;
        if (!connection->RecreateSurface(params))
            return nullptr;
        // The main display's buffers stay the device's back buffer.
        if (m_MainDisplay != nullptr && m_MainDisplay != connection && m_MainDisplay->Api() != 0)
            VeltoDisplayRecreateSurface(m_MainDisplay->EngineColorBuffer(), m_MainDisplay->EngineDepthBuffer());
    }
    return connection;
}

bool DisplayManager::SystemResolution(void* screen, int32_t* width, int32_t* height)
{
    // Runs before the output pointers are checked, so even a query with a null pointer prepares
    // the display.
    const DisplayConnection* connection = Ensure(screen);
    if (connection == nullptr || width == nullptr || height == nullptr)
        return false;
    *width = int32_t(connection->SystemWidth());
    *height = int32_t(connection->SystemHeight());
    return true;
}

bool DisplayManager::RenderingResolution(void* screen, int32_t* width, int32_t* height)
{
    const DisplayConnection* connection = Ensure(screen);
    if (connection == nullptr || width == nullptr || height == nullptr)
        return false;
    *width = int32_t(connection->TargetWidth());
    *height = int32_t(connection->TargetHeight());
    return true;
}

void DisplayManager::DestroyEngineSurfaces()
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection.get() != m_MainDisplay)
            connection->DestroyEngineSurfaces();
}

int VeltoGetDisplayCount() { return DisplayManager::Instance().DisplayCount(); }

void VeltoGetDisplaySystemResolution(void* screen, int32_t* width, int32_t* height)
{
    (void)DisplayManager::Instance().SystemResolution(screen, width, height);  // nothing written on failure
}

void VeltoGetDisplayRenderingResolution(void* screen, int32_t* width, int32_t* height)
{
    (void)DisplayManager::Instance().RenderingResolution(screen, width, height);
}

intptr_t VeltoMainDisplayEAGLContext() { return VeltoGetEAGLContext(); }

void VeltoStartFrameRendering() { DisplayManager::Instance().StartFrameRendering(); }

void VeltoEndFrameRendering() { DisplayManager::Instance().EndFrameRendering(); }

VeltoDisplaySurfaceMTL* VeltoMainDisplaySurfaceMTL()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    // The API check keeps SurfaceMTL from aborting when the main display uses OpenGL ES. The Metal
    // getters below rely on this and return null then.
    return main != nullptr && main->Api() == 4 ? main->SurfaceMTL() : nullptr;
}

void VeltoInitMainDisplayRendering()
{
    if (DisplayConnection* main = DisplayManager::Instance().MainDisplay())
        main->InitRendering();
}

RenderSurfaceBase* VeltoMainDisplayColorSurface()
{
    VeltoDisplaySurfaceMTL* surface = VeltoMainDisplaySurfaceMTL();
    return surface != nullptr ? surface->engineColorBuffer : nullptr;
}

RenderSurfaceBase* VeltoMainDisplayDepthSurface()
{
    VeltoDisplaySurfaceMTL* surface = VeltoMainDisplaySurfaceMTL();
    return surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

mtl::CommandQueueRef VeltoMainDisplayCommandQueue()
{
    VeltoDisplaySurfaceMTL* surface = VeltoMainDisplaySurfaceMTL();
    return surface != nullptr ? surface->commandQueue : nullptr;
}

mtl::CommandQueueRef VeltoMainDisplaySecondCommandQueue()
{
    VeltoDisplaySurfaceMTL* surface = VeltoMainDisplaySurfaceMTL();
    return surface != nullptr ? surface->drawableCommandQueue : nullptr;
}

void VeltoRebindMainDisplayBackBuffer()
{
    // Does nothing when the main display has no Metal record.
    if (VeltoDisplaySurfaceMTL* surface = VeltoMainDisplaySurfaceMTL())
        VeltoSetBackBuffer(surface->engineColorBuffer, surface->engineDepthBuffer);
}

void VeltoDestroyAllDisplaySurfaces() { DisplayManager::Instance().DestroyEngineSurfaces(); }
