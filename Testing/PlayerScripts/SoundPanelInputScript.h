#pragma once
// The sound test panel's input-only driver, declared into "VeltoPlayerTests.dll" with the others
// (SoundPanelInputScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareSoundPanelInputScript(managed::Image* image);
}
