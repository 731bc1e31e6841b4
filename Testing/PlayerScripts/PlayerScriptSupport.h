#pragma once
// Small pieces the player's test scripts share (PlayerScriptSupport.cpp).
namespace VeltoEngine
{
    struct Color;
    class Texture2D;
}

namespace PlayerTests
{
    // A readable 2 x 2 texture of one colour, applied.
    VeltoEngine::Texture2D* SolidTexture(VeltoEngine::Color colour);
}
