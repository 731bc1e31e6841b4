#pragma once
// PlayerTests.LogViewerTestDriver, the driver of the game bundle's log viewer test scene
// (--play-test LogViewerTest --driver LogViewerTestDriver), described in its .cpp.
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // The frame whose Update puts four fingers on the screen.
    inline constexpr int kLogViewerTestTouchFrame = 20;

    void DeclareLogViewerTestDriverScript(managed::Image* image);
}
