#pragma once
// The engine's one owner of screen-level state: the rendering surface's size, a pending resolution
// and full-screen request, the orientation and the orientations autorotation may reach, the cursor
// lock, whether the mouse is inside the window and the lower-resolution blit texture. The base class
// answers for a platform with nothing to report; a platform subclass replaces what its shell knows
// (GetWidth and GetHeight always). One instance per process (InitializeScreenManager). Main thread.
#include <cstdint>
#include <vector>

class LowerResBlitTexture;

struct ScreenResolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

struct ScreenRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Cursor-lock suppression reasons.
enum CursorLockSuppression : uint32_t
{
    kCursorLockSuppressedByPause = 1,
    kCursorLockSuppressedByFocus = 4,
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Keeps the four values as the pending request (-1: that value is not requested).
    virtual void RequestResolution(int width, int height, int fullscreenMode, int refreshRate);
    // Hands a pending request on to SetResolutionImmediate (missing sizes and refresh rate from the
    // current ones, the mode as it stands) and clears it; false when nothing is pending.
    virtual bool ApplyPendingResolution();
    virtual int SetResolutionImmediate(int width, int height, int fullscreenMode, int refreshRate);
    virtual void GetResolutions(std::vector<ScreenResolution>& resolutions) const { resolutions.clear(); }
    ScreenResolution GetCurrentResolution() const { return GetCurrentResolutionImpl(); }
    virtual ScreenResolution GetCurrentResolutionImpl() const;
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual bool HandlesCursorLock() const { return false; }
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetIsMouseInWindow() const { return m_MouseInWindow; }
    virtual void SetIsMouseInWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual ScreenRect GetSafeArea() const;
    // Re-requests the pending values, filled from the current ones, as one resolution request.
    virtual void RequestResolutionFromPending();
    virtual float GetDPI() const { return 0.0f; }
    // Mode -1 (none set) counts as full screen, as do 0, 1 and 2; 3 is windowed.
    virtual bool IsFullscreen() const;
    virtual int GetFullscreenMode() const { return m_FullscreenMode; }
    // Whether the screen shows a picture per eye; the frame is then rendered once for each.
    virtual bool IsStereoscopic() const { return false; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // bits: 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
    virtual void SetAllowedOrientation(int bits, bool allowed);
    virtual void ApplyCursorLock(int) {}
    // Lets go of a cursor confined to the window; nothing on this platform.
    virtual void ReleaseCursor(bool) {}
    // The end of a rendered frame (argument 0); nothing on this platform.
    virtual void FrameEnded(int) {}

    // Full screen: the player settings' full-screen mode when it is 0, 1 or 2, else 1; windowed: 3.
    void RequestSetFullscreen(bool full);
    // The script API's full-screen setter: a request only when the state changes.
    void RequestSetFullscreenFromScript(bool full);
    // The input manager's mouse position inside [0, width) x [0, height) (nothing without one).
    void ProcessMouseInWindow();
    void ProcessMouseAt(float x, float y);
    // Display 0: the whole screen; another display: its rendering size from the display list.
    ScreenRect GetRenderingRect(int displayIndex) const;
    int GetCursorLockMode() const { return m_CursorLockMode; }
    int GetAppliedCursorLockMode() const { return m_AppliedCursorLockMode; }
    void SetCursorLockMode(int mode);
    void SetCursorLockAllowed(bool allowed, uint32_t reasons);
    // At launch: each orientation the player settings allow for autorotation.
    void InitAllowedOrientations();
    // Player-settings orientation 0 to 3 requests 1, 2, 4, 3; other values nothing.
    void SetDefaultOrientation(int settingsOrientation);
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientationField() const { return m_RequestedOrientation; }
    // Made on first use (hide flags 61), kept for the manager's life.
    LowerResBlitTexture* GetLowerResBlitTexture();

    int GetPendingWidth() const { return m_PendingWidth; }
    int GetPendingHeight() const { return m_PendingHeight; }
    int GetPendingFullscreenMode() const { return m_PendingFullscreenMode; }
    int GetPendingRefreshRate() const { return m_PendingRefreshRate; }

protected:
    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    int32_t m_PendingFullscreenMode = -1;
    int32_t m_PendingRefreshRate = -1;
    int32_t m_CursorLockMode = 0;
    int32_t m_AppliedCursorLockMode = 0;
    uint32_t m_CursorLockSuppression = 0;
    bool m_MouseInWindow = false;
    int32_t m_FullscreenMode = -1;
    int32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    LowerResBlitTexture* m_BlitTexture = nullptr;

private:
    void UpdateCursorLock();
};

// Makes the instance the process-wide screen manager (the platform's start-up builds it); a second
// call replaces and destroys the first.
void InitializeScreenManager(ScreenManager* instance);
// Destroys the instance; nothing when there is none.
void ReleaseScreenManager();
ScreenManager* GetScreenManagerPtr();
ScreenManager& GetScreenManager();

// The engine's display list: up to 8 slots, each the shell's screen handle (null: an emptied slot),
// whether the display renders, and its rendering size.
inline constexpr int kMaxDisplays = 8;
struct DisplayRecord
{
    void* screen = nullptr;
    bool active = false;
    bool resolutionFetched = false;
    int32_t renderingWidth = 0;
    int32_t renderingHeight = 0;
};
// Keeps the slots in step with the connected screens: slots of screens no longer given are emptied
// (the count stays), screens already in a slot keep it, a new screen takes the first empty slot or a
// new one while fewer than 8 are in use (a ninth is ignored). Every slot is marked for a new
// resolution fetch. Display 0 is always active.
void UpdateDisplayList(void* const* screens, int count);
int GetDisplayCount();
// Null for an index out of range or an empty slot.
DisplayRecord* GetDisplayRecord(int index);
void SetDisplayActive(int index, bool active);
bool IsDisplayActive(int index);
void ResetDisplayList();
