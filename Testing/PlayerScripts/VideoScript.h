#pragma once
// The script of the player's process test of video playback into a texture, declared into
// "VeltoPlayerTests.dll" with the others (VideoScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareVideoScript(managed::Image* image);
}
