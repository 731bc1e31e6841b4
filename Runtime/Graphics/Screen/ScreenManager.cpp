/*
 * Requests for a new size, mode or refresh rate only fill pending fields, where -1 means not
 * requested; ApplyPendingResolution later hands them to the virtual SetResolutionImmediate and
 * clears them. The cursor lock is worked out from a wanted mode and a mask of suppression reasons,
 * and reaches the platform hook only when the result differs from the mode last applied. The
 * subclass's GetWidth and GetHeight feed the safe area, the mouse test and display 0's rectangle.
 * The process-wide instance and the display list are unlocked file-level state, and the list works
 * without an instance.
 */
#include "Runtime/Graphics/Screen/ScreenManager.h"

#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"

ScreenManager::~ScreenManager() {}

void ScreenManager::RequestResolution(int width, int height, int fullscreenMode, int refreshRate)
{
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullscreenMode = fullscreenMode;
    m_PendingRefreshRate = refreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_PendingWidth == -1 && m_PendingHeight == -1 && m_PendingFullscreenMode == -1 && m_PendingRefreshRate == -1)
        return false;
    const int width = m_PendingWidth != -1 ? m_PendingWidth : GetWidth();
    const int height = m_PendingHeight != -1 ? m_PendingHeight : GetHeight();
    // The base GetCurrentResolutionImpl leaves refreshRate at 0, so on a 640 x 480 screen a
    // request of (800, -1, -1, -1) is handed on as 800, 480, -1, 0.
    const int refreshRate = m_PendingRefreshRate != -1 ? m_PendingRefreshRate : GetCurrentResolutionImpl().refreshRate;
    (void)SetResolutionImmediate(width, height, m_PendingFullscreenMode, refreshRate);
    // Cleared after the call, so an override of SetResolutionImmediate can still read the pending
    // values, and a request made during that call is cleared as well.
    m_PendingWidth = m_PendingHeight = m_PendingFullscreenMode = m_PendingRefreshRate = -1;
    return true;
}

int ScreenManager::SetResolutionImmediate(int, int, int, int) { return 0; }

ScreenResolution ScreenManager::GetCurrentResolutionImpl() const
{
    ScreenResolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    return resolution;
}

void ScreenManager::SetIsMouseInWindow(bool inside)
{
    m_MouseInWindow = inside;
    SetShowCursor(GetShowCursor() && m_CursorLockMode != 1);
}

ScreenRect ScreenManager::GetSafeArea() const
{
    ScreenRect rect;
    rect.width = float(GetWidth());
    rect.height = float(GetHeight());
    return rect;
}

namespace
{
    // Leaves out -1, so a caller that counts an unset mode as full screen has to test for it
    // separately, as IsFullscreen does.
    bool IsFullscreenMode(int mode) { return mode >= 0 && mode <= 2; }
}

void ScreenManager::RequestResolutionFromPending()
{
    const int width = m_PendingWidth != -1 ? m_PendingWidth : GetWidth();
    const int height = m_PendingHeight != -1 ? m_PendingHeight : GetHeight();
    // The mode is reduced to yes or no here, so a pending 0 or 2 is requested again as 1, and
    // anything that is not full screen as 3.
    const bool full = m_PendingFullscreenMode != -1 ? IsFullscreenMode(m_PendingFullscreenMode) : IsFullscreen();
    const int refreshRate = m_PendingRefreshRate != -1 ? m_PendingRefreshRate : GetCurrentResolutionImpl().refreshRate;
    RequestResolution(width, height, full ? 1 : 3, refreshRate);
}

bool ScreenManager::IsFullscreen() const { return m_FullscreenMode == -1 || IsFullscreenMode(m_FullscreenMode); }

void ScreenManager::SetAllowedOrientation(int bits, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
}

void ScreenManager::RequestSetFullscreen(bool full)
{
    if (!full)
    {
        m_PendingFullscreenMode = 3;
        return;
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int mode = settings != nullptr ? settings->GetFullscreenMode() : 1;
    // A settings value of 3 would turn a full-screen request into a windowed one, hence the
    // fallback to 1.
    m_PendingFullscreenMode = IsFullscreenMode(mode) ? mode : 1;
}

void ScreenManager::RequestSetFullscreenFromScript(bool full)
{
    bool current;
    // A pending mode of 4 or more stays in place when windowed is asked for; only a full-screen
    // request overwrites it.
    if (m_PendingFullscreenMode != -1 && m_PendingFullscreenMode >= 4)
    {
        if (full)
            RequestSetFullscreen(true);
        return;
    }
    // An unapplied request counts as the current state. Were the applied mode compared instead,
    // false followed by true before the next apply would drop the second call and leave the screen
    // going windowed.
    if (m_PendingFullscreenMode != -1)
        current = IsFullscreenMode(m_PendingFullscreenMode);
    else
        current = IsFullscreen();
    if (current != full)
        RequestSetFullscreen(full);
}

void ScreenManager::ProcessMouseInWindow()
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    ProcessMouseAt(input->GetMousePositionX(), input->GetMousePositionY());
}

void ScreenManager::ProcessMouseAt(float x, float y)
{
    SetIsMouseInWindow(x >= 0.0f && y >= 0.0f && x < float(GetWidth()) && y < float(GetHeight()));
}

ScreenRect ScreenManager::GetRenderingRect(int displayIndex) const
{
    ScreenRect rect;
    if (displayIndex == 0)
    {
        rect.width = float(GetWidth());
        rect.height = float(GetHeight());
    }
    else if (const DisplayRecord* display = GetDisplayRecord(displayIndex))
    {
        rect.width = float(display->renderingWidth);
        rect.height = float(display->renderingHeight);
    }
    return rect;
}

void ScreenManager::SetCursorLockMode(int mode)
{
    m_CursorLockMode = mode;
    UpdateCursorLock();
}

void ScreenManager::SetCursorLockAllowed(bool allowed, uint32_t reasons)
{
    if (allowed)
        m_CursorLockSuppression &= ~reasons;
    else
        m_CursorLockSuppression |= reasons;
    UpdateCursorLock();
}

void ScreenManager::UpdateCursorLock()
{
    // The applied mode is not updated on this path, so GetAppliedCursorLockMode keeps its old
    // value.
    if (HandlesCursorLock())
        return;
    // One remaining reason is enough to force 0, while the wanted mode is kept for later. With
    // mode 1 and reasons 1 and 4 the mask is 5; allowing 1 leaves 4 and still no lock, and
    // allowing 4 brings mode 1 back.
    const int effective = m_CursorLockSuppression != 0 ? 0 : m_CursorLockMode;
    if (effective == m_AppliedCursorLockMode)
        return;
    // Recorded before the hook runs, so a hook that leads back here with nothing changed stops at
    // the comparison above.
    m_AppliedCursorLockMode = effective;
    ApplyCursorLock(effective);
}

void ScreenManager::InitAllowedOrientations()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Indexed by the settings' orientation number; the last two bits are swapped, so index 2 sets
    // 8 and index 3 sets 4. Without player settings all four are cleared.
    const int bits[4] = {1, 2, 8, 4};
    for (int i = 0; i < 4; ++i)
        SetAllowedOrientation(bits[i], settings != nullptr && settings->IsOrientationAllowed(i));
}

void ScreenManager::SetDefaultOrientation(int settingsOrientation)
{
    static const int kRequested[4] = {1, 2, 4, 3};
    if (settingsOrientation >= 0 && settingsOrientation < 4)
        SetRequestedOrientation(kRequested[settingsOrientation]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    if (m_BlitTexture == nullptr)
    {
        m_BlitTexture = CreateObjectOfType<LowerResBlitTexture>(kMemTexture);
        // When creation fails the member stays null: the caller gets null and the next call tries
        // again.
        if (m_BlitTexture != nullptr)
        {
            m_BlitTexture->Reset();
            m_BlitTexture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_BlitTexture->SetHideFlags(61);
        }
    }
    return m_BlitTexture;
}

namespace
{
    ScreenManager* s_ScreenManager = nullptr;

    struct DisplayList
    {
        DisplayRecord slots[kMaxDisplays];
        int count = 0;
    };
    DisplayList s_Displays;
}

void InitializeScreenManager(ScreenManager* instance)
{
    // Without this return, passing the current instance would delete it below and then store the
    // dangling pointer.
    if (s_ScreenManager == instance)
        return;
    ReleaseScreenManager();
    s_ScreenManager = instance;
}

void ReleaseScreenManager()
{
    ScreenManager* instance = s_ScreenManager;
    // Cleared before the delete, so code reached from the destructor finds no instance instead of
    // one half destroyed.
    s_ScreenManager = nullptr;
    delete instance;
}

ScreenManager* GetScreenManagerPtr() { return s_ScreenManager; }
// Needs an installed instance; callers that may run before start-up or after release use
// GetScreenManagerPtr and test for null.
ScreenManager& GetScreenManager() { return *s_ScreenManager; }

void UpdateDisplayList(void* const* screens, int count)
{
    auto given = [&](void* screen) {
        for (int i = 0; i < count; ++i)
            if (screens[i] == screen)
                return true;
        return false;
    };
    // Emptying comes before filling, so a new screen can take over a slot freed in the same call.
    for (int i = 0; i < s_Displays.count; ++i)
        if (s_Displays.slots[i].screen != nullptr && !given(s_Displays.slots[i].screen))
            s_Displays.slots[i] = DisplayRecord();
    for (int i = 0; i < count; ++i)
    {
        void* screen = screens[i];
        if (screen == nullptr)
            continue;
        // This also catches a screen listed twice: its second occurrence finds the slot the first
        // one took.
        bool present = false;
        for (int j = 0; j < s_Displays.count && !present; ++j)
            present = s_Displays.slots[j].screen == screen;
        if (present)
            continue;
        int slot = -1;
        for (int j = 0; j < s_Displays.count && slot < 0; ++j)
            if (s_Displays.slots[j].screen == nullptr)
                slot = j;
        if (slot < 0)
        {
            if (s_Displays.count >= kMaxDisplays)
                continue;  // a ninth screen is not handed on
            slot = s_Displays.count++;
        }
        s_Displays.slots[slot] = DisplayRecord();
        s_Displays.slots[slot].screen = screen;
    }
    for (int i = 0; i < s_Displays.count; ++i)
        s_Displays.slots[i].resolutionFetched = false;
    // Repeated on each update because a replaced slot 0 starts from a fresh, inactive record.
    if (s_Displays.count > 0)
        s_Displays.slots[0].active = true;
}

int GetDisplayCount() { return s_Displays.count; }

DisplayRecord* GetDisplayRecord(int index)
{
    if (index < 0 || index >= s_Displays.count || s_Displays.slots[index].screen == nullptr)
        return nullptr;
    return &s_Displays.slots[index];
}

void SetDisplayActive(int index, bool active)
{
    if (DisplayRecord* display = GetDisplayRecord(index))
        display->active = active || index == 0;
}

bool IsDisplayActive(int index)
{
    const DisplayRecord* display = GetDisplayRecord(index);
    // An emptied slot 0 may still carry the active flag, but the lookup gives null for it, so it
    // reports inactive.
    return display != nullptr && display->active;
}

// Brings the count back to 0, which an update with no screens does not do.
void ResetDisplayList() { s_Displays = DisplayList(); }
