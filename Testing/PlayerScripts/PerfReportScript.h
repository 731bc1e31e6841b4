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
    // With VELTO_TEST_PERF_STOP naming a file, the script runs until that file exists (its test
    // makes it once the server has what it checks: the reports go out on the reporter's own clock,
    // later on a loaded machine), from its fifth Update on, and at the most this long.
    inline constexpr int kPerfReportScriptStopFileLimitMs = 300000;

    void DeclarePerfReportScript(managed::Image* image);
}
