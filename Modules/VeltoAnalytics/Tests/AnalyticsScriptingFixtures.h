#pragma once
// The analytics scripting tests' fixture image "AnalyticsTests.dll": subscribers of the managed
// remote-settings events that note what they heard, and on which thread.
#include <string>
#include <vector>

namespace analyticstest
{
    void RegisterAnalyticsScriptingFixtures();
    // "updated", "completed <fromServer> <changed> <code>", "before fetch"; " off main" is appended
    // when a subscriber ran off the main thread.
    std::vector<std::string>& HeardBySubscribers();
}
