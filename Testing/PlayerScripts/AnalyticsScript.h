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

    void DeclareAnalyticsScript(managed::Image* image);
}
