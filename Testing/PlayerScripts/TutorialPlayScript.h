#pragma once
// PlayerTests.TutorialPlay, the driver that plays a fresh save's tutorial to its end with keys and
// clicks alone (--driver TutorialPlay), described in TutorialPlayScript.cpp.
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareTutorialPlayScript(managed::Image* image);
}
