#pragma once
// The camera script of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (CameraScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareCameraScript(managed::Image* image);
}
