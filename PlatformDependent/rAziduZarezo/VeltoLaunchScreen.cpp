/*
 * Reads the player settings at each call, keeping no state of its own, and turns the stored
 * orientation values into a bit mask by screen orientation code for the launch screen.
 */
#include "PlatformDependent/rAziduZarezo/VeltoLaunchScreen.h"

#include "Runtime/Misc/Settings/PlayerSettings.h"

int32_t LaunchOrientationMaskForSettings(int32_t defaultOrientation, bool portrait, bool portraitUpsideDown, bool landscapeRight,
                                         bool landscapeLeft)
{
    // The same orientations the start-up request asks the screen for: the stored default orientation
    // as the screen's code, and the allowed switches as the screen's orientations 1, 2, 4 and 3.
    static const int32_t kOrientationForStored[4] = {1, 2, 4, 3};
    // A fixed orientation ignores the four switches: stored 2 becomes orientation 4, so the mask
    // is 16.
    if (defaultOrientation >= 0 && defaultOrientation <= 3)
        return 1 << kOrientationForStored[defaultOrientation];
    if (defaultOrientation != 4)
        return 0;
    // Portrait and landscape left together give 2 | 8 = 10. Bit 0 stays clear, unlike in the
    // screen manager's allowed mask, where portrait is bit 0.
    return (portrait ? 1 << 1 : 0) | (portraitUpsideDown ? 1 << 2 : 0) | (landscapeRight ? 1 << 4 : 0) | (landscapeLeft ? 1 << 3 : 0);
}

int32_t VeltoGetLaunchSupportedOrientations()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return 0;
    const PlayerSettingsValues& v = settings->Values();
    return LaunchOrientationMaskForSettings(v.defaultScreenOrientation, v.allowedAutorotateToPortrait, v.allowedAutorotateToPortraitUpsideDown,
                                            v.allowedAutorotateToLandscapeRight, v.allowedAutorotateToLandscapeLeft);
}

int32_t VeltoGetLoadingActivityIndicatorStyle()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->Values().iosShowActivityIndicatorOnLoading : -1;
}
