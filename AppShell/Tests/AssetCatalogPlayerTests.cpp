// The wired player serves the bundle's asset-catalog files under "res:" from its start on (the
// content builder's --catalog-file bundle), and no longer once it is cleaned up. The engine starts
// once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "PlatformDependent/rAziduZarezo/AssetCatalogFileSystem.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
    std::string ReadCatalogText(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileOpenRead))
            return "(not opened)";
        std::string text(size_t(file.GetFileLength()), '\0');
        uint64_t count = 0;
        if (!file.Read(text.size(), text.data(), &count) || count != text.size())
            return "(short read)";
        return text;
    }
}

TEST(AssetCatalogPlayerTest, ThePlayerServesTheBundlesCatalogFilesUnderRes)
{
    RunInFreshProcess([&] {
        WiredPlayer player(std::string(VELTO_TEST_BUNDLES) + "/AssetCatalog");
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        ASSERT_NE(nullptr, GetAssetCatalogHandler());
        EXPECT_EQ("hello from the catalog", ReadCatalogText("res:Greeting"));
        EXPECT_EQ("hello from the catalog", ReadCatalogText("res:/Greeting"));
        EXPECT_EQ("level two", ReadCatalogText("res:Levels/Two"));
        EXPECT_EQ("(not opened)", ReadCatalogText("res:Missing"));
        EXPECT_EQ("(not opened)", ReadCatalogText("res:Levels")) << "a folder is not an asset";
        {
            // Entries refer to their handler: each is gone before the clean-up destroys the catalog's.
            FileAccessor writer;
            EXPECT_FALSE(writer.OpenPath("res:Greeting", kFileOpenWrite));
        }
        EXPECT_TRUE(player.Terminate());
        EXPECT_EQ(nullptr, GetAssetCatalogHandler()) << "the clean-up unmounts the catalog";
    });
}
