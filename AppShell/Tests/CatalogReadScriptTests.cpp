// The real player, headless, on the sample with PlayerTests.CatalogReadScript and two asset-catalog
// files: a script's System.IO.File reads "res:" files from the bundle's catalog, finds what is not
// there missing and cannot write there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(CatalogReadScriptPlayerProcessTest, AScriptReadsTheBundlesCatalogFilesThroughTheManagedFileApi)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-catalog-read-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/CatalogReadScript", "--frames", "30"}, home.string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* line : {
             "CatalogReadScript: exists res:Greeting True",
             "CatalogReadScript: exists res:Missing False",
             "CatalogReadScript: read res:Greeting 'hello from the catalog'",
             "CatalogReadScript: read res:/Levels/Two 'level two'",
             "CatalogReadScript: read res:Missing raised FileNotFoundException: Could not find file 'res:Missing'.",
             "CatalogReadScript: write res:Greeting raised IOException: Could not write 'res:Greeting': the file system there is read-only.",
         })
        EXPECT_NE(std::string::npos, run.output.find(std::string(line) + "\n")) << line << "\n" << run.output;
}
