#pragma once
// The script of the legacy animation test bundle, declared into "VeltoPlayerTests.dll" with the
// others (LegacyAnimationScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareLegacyAnimationScript(managed::Image* image);
}
