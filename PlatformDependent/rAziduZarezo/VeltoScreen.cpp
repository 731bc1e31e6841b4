/*
 * Keeps one record, g_Screen, between the player settings, the engine and the shell. Requests for
 * size, orientation and cursor are only stored; NotifyShell then tells the shell, which reads them
 * back through the queries and answers through VeltoUpdateScreenSize, where the current size and
 * orientation are set. The settings layer gets the same request functions through
 * FillScreenSettingsServices. Run-time overrides win over the player settings, which are read anew
 * at each query.
 */
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"

#include <utility>

#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"

namespace
{
    struct ScreenState
    {
        int32_t currentWidth = 0;
        int32_t currentHeight = 0;
        int32_t currentOrientation = 0;
        int32_t windowWidth = 0;
        int32_t windowHeight = 0;
        int32_t requestedOrientation = 0;
        // Stays true once an orientation was requested, so the request still answers
        // VeltoRequestedOrientation after the shell has cleared orientationChangePending.
        bool orientationRequested = false;
        bool orientationChangePending = false;
        int32_t fullscreenMode = 1;
        // Bit 1 << (orientation - 1), and all four orientations start allowed.
        int32_t allowedMask = 1 | 2 | 4 | 8;
        int32_t cursorTexture = 0;
        float cursorHotspotX = 0.0f;
        float cursorHotspotY = 0.0f;
        // Run-time overrides of the home indicator and the deferred edges (-1: none).
        int32_t hideHomeButtonOverride = -1;
        int32_t deferSystemGesturesOverride = -1;
    };
    ScreenState g_Screen;

    // Returns a copy, default-built when there are no player settings, so the callers need no null
    // check.
    PlayerSettingsValues SettingsValues()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr ? settings->Values() : PlayerSettingsValues();
    }

    bool DeferredEdge(int32_t bit)
    {
        // An override of 0 is an answer of its own, no edge deferred; only a negative one falls
        // through to the player settings.
        const int32_t mask = g_Screen.deferSystemGesturesOverride >= 0 ? g_Screen.deferSystemGesturesOverride : SettingsValues().deferSystemGesturesMode;
        return (mask & bit) != 0;
    }

    bool IsPortrait(int32_t orientation) { return orientation == 1 || orientation == 2; }
    bool IsLandscape(int32_t orientation) { return orientation == 3 || orientation == 4; }

    void NotifyShell()
    {
        // The shell may read the queries and call VeltoUpdateScreenSize from inside this call, so
        // whatever it should see must be in g_Screen beforehand.
        if (void (*screenRequested)() = GetEngineEntryServices().screenRequested)
            screenRequested();
    }

    // The pending request again: the shell applies it anew.
    void RequestResolutionFromPending() { NotifyShell(); }

    bool GraphicsDeviceReady() { return IsGfxDeviceCreated(); }
}

void ScreenManagerRequestWindowSize(int32_t width, int32_t height, int32_t fullscreenMode)
{
    g_Screen.windowWidth = width;
    g_Screen.windowHeight = height;
    g_Screen.fullscreenMode = fullscreenMode;
}

void ScreenManagerRequestOrientation(int32_t orientation)
{
    g_Screen.requestedOrientation = orientation;
    g_Screen.orientationRequested = true;
    g_Screen.orientationChangePending = true;
}

void ScreenManagerSetAllowedOrientation(int32_t mask, bool allowed)
{
    // Touches only the bits in the mask: taking 4 away from 15 leaves 11.
    if (allowed)
        g_Screen.allowedMask |= mask;
    else
        g_Screen.allowedMask &= ~mask;
}

void ScreenManagerSetDefaultCursor(int32_t textureID, float hotspotX, float hotspotY)
{
    g_Screen.cursorTexture = textureID;
    g_Screen.cursorHotspotX = hotspotX;
    g_Screen.cursorHotspotY = hotspotY;
}

int32_t ScreenManagerGetWidth() { return g_Screen.currentWidth; }
int32_t ScreenManagerGetHeight() { return g_Screen.currentHeight; }
int32_t ScreenManagerGetOrientation() { return g_Screen.currentOrientation; }
int32_t ScreenManagerGetFullscreenMode() { return g_Screen.fullscreenMode; }

void ScreenManagerGetDefaultCursor(int32_t* textureID, float* hotspotX, float* hotspotY)
{
    *textureID = g_Screen.cursorTexture;
    *hotspotX = g_Screen.cursorHotspotX;
    *hotspotY = g_Screen.cursorHotspotY;
}

void ResetScreenManager()
{
    g_Screen = ScreenState();
    ResetIPhoneScreenState();
}

void FillScreenSettingsServices(SettingsServices& services)
{
    services.requestResolutionFromPending = &RequestResolutionFromPending;
    services.setAllowedOrientation = &ScreenManagerSetAllowedOrientation;
    services.requestOrientation = &ScreenManagerRequestOrientation;
    services.isGraphicsDeviceReady = &GraphicsDeviceReady;
    services.setDefaultCursor = &ScreenManagerSetDefaultCursor;
}

void ApplyPlayerSettingsToScreen()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    ScreenManagerRequestWindowSize(settings->Values().defaultScreenWidth, settings->Values().defaultScreenHeight,
                                   settings->GetFullscreenMode());
    // Comes before the shell is told, because VeltoGetRequestedWindowSize turns the size by the
    // requested orientation; a shell notified earlier could settle on the unturned size.
    settings->ApplyStartupOrientation();
    NotifyShell();
}

int32_t VeltoUpdateScreenSize(int32_t width, int32_t height, int32_t orientation)
{
    // The size's shape decides: 1920 x 1080 reported as orientation 1 is stored and returned as 3.
    // A square size fits both shapes and keeps what was reported.
    if (height < width && IsPortrait(orientation))
        orientation = orientation == 1 ? 3 : 4;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == 3 ? 2 : 1;
    g_Screen.currentOrientation = orientation;
    g_Screen.currentWidth = width;
    g_Screen.currentHeight = height;
    return orientation;
}

bool VeltoGetRequestedWindowSize(int32_t* width, int32_t* height)
{
    int32_t w = g_Screen.windowWidth;
    int32_t h = g_Screen.windowHeight;
    if (w <= 0 || h <= 0)
        return false;
    // Without a request this is the current orientation, so the size then follows the shell's last
    // answer. A window of 1920 x 1080 with orientation 1 comes out as 1080 x 1920, while 5 is
    // neither portrait nor landscape and swaps nothing.
    const int32_t orientation = VeltoRequestedOrientation();
    if ((IsPortrait(orientation) && h < w) || (IsLandscape(orientation) && w < h))
        std::swap(w, h);
    *width = w;
    *height = h;
    return true;
}

int32_t VeltoRequestedOrientation()
{
    return g_Screen.orientationRequested ? g_Screen.requestedOrientation : g_Screen.currentOrientation;
}

bool VeltoOrientationChangeRequested() { return g_Screen.orientationChangePending; }

void VeltoClearOrientationRequest() { g_Screen.orientationChangePending = false; }

// Reads the standing request, not the pending flag, so the answer holds after
// VeltoClearOrientationRequest.
bool VeltoShouldAutorotate() { return g_Screen.orientationRequested && g_Screen.requestedOrientation == 5; }

bool VeltoIsOrientationEnabled(int32_t orientation)
{
    // The range test must come first: orientation 0 would shift by a negative count.
    return orientation >= 1 && orientation <= 4 && (g_Screen.allowedMask & (1 << (orientation - 1))) != 0;
}

float VeltoGetContentScaleOverride(float screenDensity, float nativeScale)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetContentScaleOverride(screenDensity, nativeScale) : -1.0f;
}

bool VeltoUseOSAutorotation() { return SettingsValues().useOSAutorotation; }

int32_t VeltoAccelerometerFrequency() { return SettingsValues().accelerometerFrequency; }

// Stored as -1, 0 or 1, so that any negative value clears the override and any positive one hides
// the button.
void VeltoSetHideHomeButtonOverride(int32_t hide) { g_Screen.hideHomeButtonOverride = hide < 0 ? -1 : (hide != 0 ? 1 : 0); }

bool VeltoHideHomeButton()
{
    return g_Screen.hideHomeButtonOverride >= 0 ? g_Screen.hideHomeButtonOverride != 0 : SettingsValues().hideHomeButton;
}

// Bits are kept as given: 5 defers the top and bottom edges.
void VeltoSetDeferSystemGesturesOverride(int32_t edges) { g_Screen.deferSystemGesturesOverride = edges < 0 ? -1 : edges; }

bool VeltoDeferSystemGesturesTop() { return DeferredEdge(1); }
bool VeltoDeferSystemGesturesLeft() { return DeferredEdge(2); }
bool VeltoDeferSystemGesturesBottom() { return DeferredEdge(4); }
bool VeltoDeferSystemGesturesRight() { return DeferredEdge(8); }
