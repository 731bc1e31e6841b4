#pragma once
// PlayerTests.TutorialRun, the driver of the tutorial's first-run test (--driver TutorialRun),
// described in TutorialRunScript.cpp.
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareTutorialRunScript(managed::Image* image);
}
