#pragma once
// The application's window on the desktop (SDL2; no SDL type leaves this layer): opened only when
// a display exists, it maps its events onto the application's life-cycle events.
#include <cstdint>
#include <memory>

class ShellApplication;
struct ShellWindowOptions;
struct ShellWindowMetrics;

// The largest size of the requested aspect that fits into an area: the request itself when it fits
// or when either is not above 0; otherwise the overflowing side takes the area's and the other
// follows, rounded to the nearest whole point (at least 1).
void FitWindowSize(int& width, int& height, int areaWidth, int areaHeight);

class ShellWindow
{
public:
    // Null when no display exists (video cannot start, or only a driver without a display does
    // unless the options accept one) or the window cannot be made.
    static std::unique_ptr<ShellWindow> Open(const ShellWindowOptions& options);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // Posts the pending window events to the application: focus lost and gained as resign and
    // become active, minimised and restored as background and foreground, close and quit as
    // terminate; a display connected or disconnected as a screen event. Input events go to the application's input; others
    // are dropped. A window another client destroyed (its requests failing with the window system's
    // errors, which are then no longer fatal) is reported once and posted as terminate; so is the
    // connection to the window system lost (the client killed, the server gone), which no longer
    // ends the process from inside the request that found it.
    void PumpEvents(ShellApplication& application);
    // Whether the connection to the window system was lost: from then on nothing may ask the video
    // library for anything that reaches the window system.
    static bool SystemLost();
    uint32_t ID() const { return m_ID; }
    // Sizes the window's content area (in points; both above 0), then reports what the window system
    // made of it. A size larger than the usable area of the window's display (less the window's
    // decorations where known) is fitted into it with its aspect kept (FitWindowSize), and a window
    // that then reaches past that area is centred in it.
    void Resize(int width, int height, ShellWindowMetrics& metrics);
    // The content area's size in points and in pixels, and the display's density (0 when unknown).
    void GetMetrics(ShellWindowMetrics& metrics) const;
    // The window system's handles of the window: the X11 connection (a Display*) and window. False
    // (nothing written) on another window system.
    [[nodiscard]] bool GetX11Handles(void*& display, uint64_t& window) const;
    // The window system's screens (video started): their count, the window's and one's metrics
    // (false for an index it does not have).
    static int CountScreens();
    int ScreenIndex() const;
    [[nodiscard]] static bool GetScreenMetrics(int index, ShellWindowMetrics& screen);
    // The refresh rate of the window's display mode; 0 when unknown.
    int RefreshRate() const { return m_RefreshRate; }

private:
    ShellWindow() = default;
    void PollEvents(ShellApplication& application);

    void* m_Window = nullptr;  // SDL_Window
    uint32_t m_ID = 0;
    int m_RefreshRate = 0;
    bool m_Minimised = false;
    bool m_LostReported = false;  // the window destroyed under it was reported and the end posted
};
