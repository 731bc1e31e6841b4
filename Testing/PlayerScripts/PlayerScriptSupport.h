#pragma once
// Small pieces the player's test scripts share (PlayerScriptSupport.cpp).
#include <cstdint>
#include <string>

namespace VeltoEngine
{
    struct Color;
    class Texture2D;
}

namespace PlayerTests
{
    // A readable 2 x 2 texture of one colour, applied.
    VeltoEngine::Texture2D* SolidTexture(VeltoEngine::Color colour);

    // ---- The mouse as a user moves it, through SDL's event queue ----
    // The shell takes the events in before the next frame. Points are screen pixels from the bottom
    // left; the events carry window points (the window's content scale, 1 without a window).
    enum class MouseEvent
    {
        Press,
        Motion,  // with the left button held
        Release,
    };
    // Pushes the event of the left button at the point and logs "<prefix>: <press|move|release> at
    // (x, y)" (or why it could not push it).
    void PushMouse(const std::string& prefix, MouseEvent event, float pixelX, float pixelY);

    // The screen rectangle of the named object's rect transform in pixels from the bottom left (its
    // world corners: the UI sample's canvases are screen-space overlays); false when there is no such
    // object or it has no rect transform.
    struct ScreenRect
    {
        float left = 0, bottom = 0, width = 0, height = 0;
        float CentreX() const { return left + width * 0.5f; }
        float CentreY() const { return bottom + height * 0.5f; }
    };
    bool FindScreenRect(const char* objectName, ScreenRect& out);
}
