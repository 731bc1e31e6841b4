#pragma once
// What the shell's launch screen reads of the player settings in place of an application property
// list: the interface orientations the application supports (what an application build writes as its
// supported-orientation list: the default orientation, or with auto-rotation the allowed ones) and
// the loading activity indicator's style. Orientations are the shell's: 1 portrait, 2 portrait upside
// down, 3 and 4 landscape; masks use bit 1 << orientation.
#include <cstdint>

// The supported orientations for the stored default orientation (0 portrait, 1 portrait upside down,
// 2 landscape right, 3 landscape left, 4 auto-rotation) and the four allowed-orientation switches
// (used only with auto-rotation). A stored value outside 0 to 4 supports nothing.
[[nodiscard]] int32_t LaunchOrientationMaskForSettings(int32_t defaultOrientation, bool portrait, bool portraitUpsideDown,
                                                       bool landscapeRight, bool landscapeLeft);
// The mask for the loaded player settings; 0 without player settings.
[[nodiscard]] int32_t VeltoGetLaunchSupportedOrientations();
// The player settings' loading activity indicator style ("iosShowActivityIndicatorOnLoading"): -1
// for none, also without player settings.
[[nodiscard]] int32_t VeltoGetLoadingActivityIndicatorStyle();
