#pragma once
// The performance reporting driver of the player's process tests, declared into
// "VeltoPlayerTests.dll" with the others (PerfReportScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // How long the script runs, in milliseconds from its Start, unless the environment variable
    // VELTO_TEST_PERF_MS says otherwise.
    inline constexpr int kPerfReportScriptDefaultRunMs = 4000;

    void DeclarePerfReportScript(managed::Image* image);
}
