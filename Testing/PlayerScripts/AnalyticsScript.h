#pragma once
// The analytics driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (AnalyticsScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // How long the script runs, in milliseconds from its Awake, unless the environment variable
    // VELTO_TEST_ANALYTICS_MS says otherwise.
    inline constexpr int kAnalyticsScriptDefaultRunMs = 6000;
    // With VELTO_TEST_ANALYTICS_STOP naming a file, the script runs until that file exists (its test
    // makes it once the server has what it checks: the events go out on the dispatcher's own clock,
    // later on a loaded machine), and at the most this long.
    inline constexpr int kAnalyticsScriptStopFileLimitMs = 300000;

    void DeclareAnalyticsScript(managed::Image* image);
}
