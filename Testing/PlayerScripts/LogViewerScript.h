#pragma once
// The log viewer's driver of the player's process tests, declared into "VeltoPlayerTests.dll" with
// the others (LogViewerScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // The frame whose Update puts four fingers on the screen, and what the script's thread logs of
    // each kind (over ten frames).
    inline constexpr int kLogViewerScriptTouchFrame = 20;
    inline constexpr int kLogViewerScriptLinesPerKind = 100;
    inline constexpr int kLogViewerScriptLoggingFrames = 10;

    void DeclareLogViewerScript(managed::Image* image);
}
