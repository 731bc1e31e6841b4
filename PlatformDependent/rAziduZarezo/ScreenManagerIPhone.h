#pragma once
// The platform's screen manager: answers the screen queries from what the shell pushed in (the
// screen's pixel size, orientation and safe area; VeltoScreen.h), keeps a script's resolution
// request turned to the orientation, and leaves orientation changes to the shell. Also the queries
// the shell's rendering surfaces read when they rebuild. Main thread only.
#include <cstdint>

#include "Runtime/Graphics/Screen/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    // Also keeps width and height as the rendering size the shell builds its surface at, turned so
    // that portrait is taller than wide and landscape wider than tall.
    void RequestResolution(int width, int height, int fullscreenMode, int refreshRate) override;
    // The rendering size follows the request instead: changes nothing, answers 1.
    int SetResolutionImmediate(int, int, int, int) override { return 1; }
    ScreenResolution GetCurrentResolutionImpl() const override;
    // 15 while the system idle timer runs, -1 while it is disabled (a timeout of -1 disables it).
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int value) override;
    int GetWidth() const override;
    int GetHeight() const override;
    ScreenRect GetSafeArea() const override;
    void SetRequestedOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    // The shell owns the orientation: prints "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation".
    void SetScreenOrientation(int orientation) override;
    void SetAllowedOrientation(int bits, bool allowed) override;
};

// Makes a ScreenManagerIPhone the process's screen manager (engine start-up).
void CreateIPhoneScreenManager();

// The rendering size the shell builds the main surface at: the script's request per dimension above
// 0, else the screen size.
void VeltoGetRenderingResolution(int32_t* width, int32_t* height);
void VeltoSetSafeArea(float x, float y, float width, float height);
// The current quality level's anti-aliasing, or the fallback without quality settings, in 0..4.
[[nodiscard]] int VeltoGetDesiredMSAASampleCount(int fallback);
// The project renders in linear colour space.
[[nodiscard]] bool VeltoGetSRGBRequested();
// The first of the player settings' colour gamuts ("m_ColorGamuts", in order) that the display
// allows; 0 when none is, the list is empty or there are no player settings. Worked out once a frame
// (by the time manager's frame count) and 0 while there is no time manager.
[[nodiscard]] int32_t GetRequestedColorGamut();
// The requested colour gamut is Display P3 (3): the shell then builds a wide-colour back buffer.
[[nodiscard]] bool VeltoGetWideColorRequested();
// Gamut 0 (sRGB) always; 3 (Display P3) only on a P3 display; nothing else.
[[nodiscard]] bool IsWideColorFormatAllowed(int gamut);
[[nodiscard]] bool VeltoMetalFramebufferOnly();
[[nodiscard]] bool VeltoDisableDepthAndStencilBuffers();
// Whether the main screen has the P3 gamut: never on this platform's displays (tests set it).
void SetDisplayHasP3Gamut(bool hasP3);
void ResetIPhoneScreenState();
