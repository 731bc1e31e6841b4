#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
    struct IPhoneScreenState
    {
        int32_t requestedWidth = -1;
        int32_t requestedHeight = -1;
        ScreenRect safeArea;
        bool idleTimerDisabled = false;
        bool hasP3Gamut = false;
        // The requested colour gamut and the frame it was worked out in; -1 stands for "no time
        // manager", so until one exists the answer stays 0 without reading the settings.
        int32_t requestedGamut = 0;
        int32_t requestedGamutFrame = -1;
    };
    IPhoneScreenState s_State;

    bool IsPortraitOrientation(int orientation) { return orientation == 1 || orientation == 2; }
    bool IsLandscapeOrientation(int orientation) { return orientation == 3 || orientation == 4; }

    void KeepRequestOriented(int orientation)
    {
        int32_t& w = s_State.requestedWidth;
        int32_t& h = s_State.requestedHeight;
        if (w <= 0 || h <= 0)
            return;
        if ((IsPortraitOrientation(orientation) && h < w) || (IsLandscapeOrientation(orientation) && w < h))
            std::swap(w, h);
    }
}

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullscreenMode, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreenMode, refreshRate);
    s_State.requestedWidth = width;
    s_State.requestedHeight = height;
    KeepRequestOriented(VeltoRequestedOrientation());
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolutionImpl() const
{
    ScreenResolution resolution;
    resolution.width = ScreenManagerGetWidth();
    resolution.height = ScreenManagerGetHeight();
    resolution.refreshRate = 60;
    return resolution;
}

int ScreenManagerIPhone::GetSleepTimeout() const { return s_State.idleTimerDisabled ? -1 : 15; }

void ScreenManagerIPhone::SetSleepTimeout(int value) { s_State.idleTimerDisabled = value == -1; }

int ScreenManagerIPhone::GetWidth() const
{
    return s_State.requestedWidth > 0 ? s_State.requestedWidth : ScreenManagerGetWidth();
}

int ScreenManagerIPhone::GetHeight() const
{
    return s_State.requestedHeight > 0 ? s_State.requestedHeight : ScreenManagerGetHeight();
}

ScreenRect ScreenManagerIPhone::GetSafeArea() const { return s_State.safeArea; }

void ScreenManagerIPhone::SetRequestedOrientation(int orientation)
{
    ScreenManager::SetRequestedOrientation(orientation);
    ScreenManagerRequestOrientation(orientation);
    KeepRequestOriented(orientation);
}

int ScreenManagerIPhone::GetScreenOrientation() const { return ScreenManagerGetOrientation(); }

void ScreenManagerIPhone::SetScreenOrientation(int) { std::printf("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"); }

void ScreenManagerIPhone::SetAllowedOrientation(int bits, bool allowed)
{
    ScreenManager::SetAllowedOrientation(bits, allowed);
    ScreenManagerSetAllowedOrientation(bits, allowed);
}

void CreateIPhoneScreenManager() { InitializeScreenManager(new ScreenManagerIPhone); }

void VeltoGetRenderingResolution(int32_t* width, int32_t* height)
{
    *width = s_State.requestedWidth > 0 ? s_State.requestedWidth : ScreenManagerGetWidth();
    *height = s_State.requestedHeight > 0 ? s_State.requestedHeight : ScreenManagerGetHeight();
}

void VeltoSetSafeArea(float x, float y, float width, float height) { s_State.safeArea = {x, y, width, height}; }

int VeltoGetDesiredMSAASampleCount(int fallback)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().antiAliasing : fallback;
    return std::clamp(samples, 0, 4);
}

bool VeltoGetSRGBRequested()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

bool IsWideColorFormatAllowed(int gamut) { return gamut == 0 || (gamut == 3 && s_State.hasP3Gamut); }

int32_t GetRequestedColorGamut()
{
    const TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : -1;
    if (frame == s_State.requestedGamutFrame)
        return s_State.requestedGamut;
    int32_t gamut = 0;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        const dynamic_array<int32_t>& gamuts = settings->GetColorGamuts();
        const auto allowed = std::find_if(gamuts.begin(), gamuts.end(), [](int32_t g) { return IsWideColorFormatAllowed(g); });
        if (allowed != gamuts.end())
            gamut = *allowed;
    }
    s_State.requestedGamut = gamut;
    s_State.requestedGamutFrame = frame;
    return gamut;
}

bool VeltoGetWideColorRequested() { return GetRequestedColorGamut() == 3; }

bool VeltoMetalFramebufferOnly()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->Values().metalFramebufferOnly;
}

bool VeltoDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->Values().disableDepthAndStencilBuffers;
}

void SetDisplayHasP3Gamut(bool hasP3) { s_State.hasP3Gamut = hasP3; }

void ResetIPhoneScreenState() { s_State = IPhoneScreenState(); }
