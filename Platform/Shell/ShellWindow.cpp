#include "Platform/Shell/ShellWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <setjmp.h>
#include <unistd.h>

#include "Platform/Shell/ShellApplication.h"

namespace
{
    SDL_Window* AsSDLWindow(void* window) { return static_cast<SDL_Window*>(window); }

    // The window system's errors. Xlib's own handler ends the process at the first one, from
    // whichever thread made the failed request while the others run on. A window destroyed under
    // the player by another client makes every later request that names it fail: the first such
    // error notes the window lost (and from then on, while the player ends, errors are expected and
    // dropped), and the next pump of events ends the player as a close request does. Other errors
    // go to the handler that was installed before (the video library's, which passes them on).
    std::atomic<unsigned long> s_XWindow{0};
    std::atomic<bool> s_XWindowLost{false};
    XErrorHandler s_PreviousXErrorHandler = nullptr;

    // The connection to the window system lost (the server gone, or this client killed by another:
    // xkill, xdotool's windowkill). Xlib reports it from inside the request that found it, and a
    // report that returns is not the end: Xlib then calls exit() there, while the engine's threads
    // run on (their objects torn down under them), and with an exit handler that returns the video
    // library goes on making requests on the dead connection within the same call, which Xlib can
    // no longer take (it crashes). Only the shell's main thread speaks Xlib, through the video
    // library, and it does so in the event pump: the report jumps back out of the video library
    // to where the pump called it (no C++ frame lies between them), the player then makes no further request of
    // the window system, and it ends as after a close request, with the save written and the
    // clean-end line. A loss found anywhere else (not expected) ends the process at once.
    std::atomic<bool> s_XConnectionLost{false};
    std::atomic<Display*> s_XDisplay{nullptr};
    XIOErrorHandler s_PreviousXIOErrorHandler = nullptr;
    sigjmp_buf s_PumpJump;
    std::atomic<bool> s_PumpArmed{false};
    pthread_t s_PumpThread;

    // Another connection's loss (a message box's) goes to the handler installed before.
    int OnXConnectionError(Display* display)
    {
        if (display != s_XDisplay.load())
            return s_PreviousXIOErrorHandler != nullptr ? s_PreviousXIOErrorHandler(display) : 0;
        s_XConnectionLost.store(true);
        return 0;
    }

    // One event from the video library: 1 with one, 0 without, -1 when the connection was found lost
    // (the report jumped back here from inside the video library).
    int PollOneEvent(SDL_Event* event)
    {
        s_PumpThread = pthread_self();
        if (sigsetjmp(s_PumpJump, 0) != 0)
            return -1;
        s_PumpArmed.store(true);
        const int polled = SDL_PollEvent(event);
        s_PumpArmed.store(false);
        return polled != 0 ? 1 : 0;
    }

    void OnXConnectionLost(Display*, void*)
    {
        s_XConnectionLost.store(true);
        if (s_PumpArmed.load() && pthread_equal(pthread_self(), s_PumpThread) != 0)
        {
            s_PumpArmed.store(false);
            siglongjmp(s_PumpJump, 1);
        }
        std::fputs("-> the connection to the window system was lost outside the event pump: ending at once\n", stdout);
        std::fflush(stdout);
        _exit(1);
    }

    int OnXError(Display* display, XErrorEvent* error)
    {
        const unsigned long window = s_XWindow.load();
        if (window != 0 && (s_XWindowLost.load() ||
                            ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == window)))
        {
            s_XWindowLost.store(true);
            return 0;
        }
        return s_PreviousXErrorHandler != nullptr ? s_PreviousXErrorHandler(display, error) : 0;
    }

    // Installed once the window exists (after the video library installed its own), for the
    // window's X11 identifier.
    void WatchXWindow(SDL_Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 || info.info.x11.window == 0)
            return;
        s_XWindowLost.store(false);
        s_XConnectionLost.store(false);
        s_XWindow.store(static_cast<unsigned long>(info.info.x11.window));
        XErrorHandler previous = XSetErrorHandler(&OnXError);
        if (previous != &OnXError)
            s_PreviousXErrorHandler = previous;
        s_XDisplay.store(info.info.x11.display);
        XIOErrorHandler previousIO = XSetIOErrorHandler(&OnXConnectionError);
        if (previousIO != &OnXConnectionError)
            s_PreviousXIOErrorHandler = previousIO;
        XSetIOErrorExitHandler(info.info.x11.display, &OnXConnectionLost, nullptr);
    }

    bool IsDriverWithoutDisplay(const char* driver)
    {
        return driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
    }

    bool IsSet(const char* variable)
    {
        const char* value = std::getenv(variable);
        return value != nullptr && value[0] != '\0';
    }

    // The part of the window's display a content area may take: the display's usable bounds (without
    // the desktop's panels) less the window's decorations where the window system tells them. False
    // when the display cannot be read.
    bool GetUsableContentArea(SDL_Window* window, SDL_Rect& area)
    {
        const int display = SDL_GetWindowDisplayIndex(window);
        if (SDL_GetDisplayUsableBounds(display >= 0 ? display : 0, &area) != 0 || area.w <= 0 || area.h <= 0)
            return false;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top >= 0 && left >= 0 && bottom >= 0 && right >= 0 &&
            left + right < area.w && top + bottom < area.h)
        {
            area.x += left;
            area.y += top;
            area.w -= left + right;
            area.h -= top + bottom;
        }
        return true;
    }
}

void FitWindowSize(int& width, int& height, int areaWidth, int areaHeight)
{
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0 || (width <= areaWidth && height <= areaHeight))
        return;
    // The side that overflows more sets the scale; the other follows it, rounded to the nearest
    // whole point (never past the area, whose side the exact value does not pass).
    const int64_t w = width, h = height;
    if (w * areaHeight > h * areaWidth)
    {
        height = int(std::max<int64_t>(1, (h * areaWidth * 2 + w) / (w * 2)));
        width = areaWidth;
    }
    else
    {
        width = int(std::max<int64_t>(1, (w * areaHeight * 2 + h) / (h * 2)));
        height = areaHeight;
    }
}

std::unique_ptr<ShellWindow> ShellWindow::Open(const ShellWindowOptions& options)
{
    // SIGINT and SIGTERM belong to the shell's own handlers, which take the terminate path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display server to talk to (and no driver named) there is nothing to probe: probing
    // would only print the window systems' complaints.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("SDL_VIDEODRIVER"))
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    if (!options.acceptDriverWithoutDisplay && IsDriverWithoutDisplay(SDL_GetCurrentVideoDriver()))
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    const int position = options.screenIndex >= 0 ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(options.screenIndex)) : int(SDL_WINDOWPOS_CENTERED);
    SDL_Window* window = SDL_CreateWindow(options.title, position, position, options.width, options.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    WatchXWindow(window);
    std::unique_ptr<ShellWindow> result(new ShellWindow());
    result->m_Window = window;
    result->m_ID = SDL_GetWindowID(window);
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display >= 0 ? display : 0, &mode) == 0)
        result->m_RefreshRate = mode.refresh_rate;
    return result;
}

void ShellWindow::Resize(int width, int height, ShellWindowMetrics& metrics)
{
    SDL_Window* window = AsSDLWindow(m_Window);
    if (width > 0 && height > 0 && !s_XConnectionLost.load())
    {
        SDL_Rect area;
        const bool known = GetUsableContentArea(window, area);
        if (known)
            FitWindowSize(width, height, area.w, area.h);
        SDL_SetWindowSize(window, width, height);
        // A window that now reaches past the usable area is centred in it.
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        if (known && (x < area.x || y < area.y || x + width > area.x + area.w || y + height > area.y + area.h))
            SDL_SetWindowPosition(window, area.x + (area.w - width) / 2, area.y + (area.h - height) / 2);
    }
    GetMetrics(metrics);
}

void ShellWindow::GetMetrics(ShellWindowMetrics& metrics) const
{
    SDL_Window* window = AsSDLWindow(m_Window);
    SDL_GetWindowSize(window, &metrics.width, &metrics.height);
    SDL_GetWindowSizeInPixels(window, &metrics.pixelWidth, &metrics.pixelHeight);
    float density = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window);
    metrics.density = display >= 0 && SDL_GetDisplayDPI(display, &density, nullptr, nullptr) == 0 ? density : 0.0f;
}

bool ShellWindow::GetX11Handles(void*& display, uint64_t& window) const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(AsSDLWindow(m_Window), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    window = uint64_t(info.info.x11.window);
    return display != nullptr && window != 0;
}

int ShellWindow::CountScreens()
{
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

int ShellWindow::ScreenIndex() const { return SDL_GetWindowDisplayIndex(AsSDLWindow(m_Window)); }

bool ShellWindow::GetScreenMetrics(int index, ShellWindowMetrics& screen)
{
    SDL_Rect bounds;
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return false;
    // SDL2 on X11 measures displays in pixels.
    screen.width = screen.pixelWidth = bounds.w;
    screen.height = screen.pixelHeight = bounds.h;
    float density = 0.0f;
    screen.density = SDL_GetDisplayDPI(index, &density, nullptr, nullptr) == 0 ? density : 0.0f;
    return true;
}

ShellWindow::~ShellWindow()
{
    // Over a lost connection every request would fail: the window and the video library are left
    // as they are (the process ends).
    if (s_XConnectionLost.load())
    {
        s_XWindow.store(0);
        return;
    }
    SDL_Window* window = AsSDLWindow(m_Window);
    void* display = nullptr;
    uint64_t xWindow = 0;
    const bool x11 = GetX11Handles(display, xWindow);
    SDL_DestroyWindow(window);
    // The errors of destroying a window that is already gone arrive while this handler still takes
    // them; the video library puts its predecessor back as it closes.
    if (x11 && s_XWindowLost.load())
        XSync(static_cast<Display*>(display), False);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_XWindow.store(0);
    s_XDisplay.store(nullptr);
}

void ShellWindow::PumpEvents(ShellApplication& application)
{
    if (!s_XConnectionLost.load())
        PollEvents(application);
    if ((s_XWindowLost.load() || s_XConnectionLost.load()) && !m_LostReported)
    {
        m_LostReported = true;
        std::puts(s_XConnectionLost.load() ? "-> the connection to the window system was lost: ending as after a close request"
                                           : "-> the window was destroyed by the window system: ending as after a close request");
        std::fflush(stdout);
        application.PostEvent(kShellEventTerminate);
    }
}

bool ShellWindow::SystemLost() { return s_XConnectionLost.load(); }

void ShellWindow::PollEvents(ShellApplication& application)
{
    SDL_Event event;
    while (PollOneEvent(&event) == 1)
    {
        if (event.type == SDL_QUIT)
        {
            application.PostEvent(kShellEventTerminate);
            continue;
        }
        if (event.type == SDL_DISPLAYEVENT &&
            (event.display.event == SDL_DISPLAYEVENT_CONNECTED || event.display.event == SDL_DISPLAYEVENT_DISCONNECTED))
        {
            ShellScreenEvent screen;
            screen.connected = event.display.event == SDL_DISPLAYEVENT_CONNECTED;
            screen.index = int(event.display.display);
            if (screen.connected && !GetScreenMetrics(screen.index, screen.screen))
                continue;  // gone again before it could be read
            application.PostScreenEvent(screen);
            continue;
        }
        if (event.type != SDL_WINDOWEVENT)
        {
            (void)application.Input().HandleEvent(&event);
            continue;
        }
        if (event.window.windowID != m_ID)
            continue;
        switch (event.window.event)
        {
            case SDL_WINDOWEVENT_FOCUS_LOST: application.PostEvent(kShellEventResignActive); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: application.PostEvent(kShellEventBecomeActive); break;
            case SDL_WINDOWEVENT_MINIMIZED:
                m_Minimised = true;
                application.PostEvent(kShellEventEnterBackground);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                // Also sent when a maximised window returns to its size: only a minimised one comes
                // back to the foreground.
                if (m_Minimised)
                {
                    m_Minimised = false;
                    application.PostEvent(kShellEventEnterForeground);
                }
                break;
            case SDL_WINDOWEVENT_CLOSE: application.PostEvent(kShellEventTerminate); break;
            default: break;
        }
    }
}
