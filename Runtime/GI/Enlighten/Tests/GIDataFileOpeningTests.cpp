// GI data file names, their absolute paths and the open with its message for a missing file.
#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/GI/Enlighten/GIDataFileOpening.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    // Bytes 2 to 15 are always A2 to AF, so the expected names differ only in their first four
    // digits, which come from the arguments.
    Hash128 GIOpeningHash(uint8_t first, uint8_t second)
    {
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = uint8_t(0xA0 + i);
        hash.bytes[0] = first;
        hash.bytes[1] = second;
        return hash;
    }
}

TEST(GIDataFileName, IsTheHashTextUnderItsFirstTwoCharactersWithTheTag)
{
    struct Case
    {
        uint8_t first, second;
        const char* tag;
        const char* path;
    };
    // 0x07 and 0x00 show that leading zeros are kept, 0xab and 0xcd that letters are lower case,
    // and the empty tag that no dot is left at the end.
    const Case cases[] = {
        {0x3f, 0x07, "iws.neo", "3f/3f07a2a3a4a5a6a7a8a9aaabacadaeaf.iws.neo"},
        {0x00, 0x11, "vis", "00/0011a2a3a4a5a6a7a8a9aaabacadaeaf.vis"},
        {0xab, 0xcd, "", "ab/abcda2a3a4a5a6a7a8a9aaabacadaeaf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(c.path, BuildGIDataFileName(GIOpeningHash(c.first, c.second), c.tag).c_str());
        // The test writer builds its paths separately; if the two disagreed, files written by the
        // tests would not be found by the loader.
        EXPECT_EQ(std::string(c.path), giwriter::RelativePath(GIOpeningHash(c.first, c.second), c.tag));
    }
}

TEST(GIDataFileName, SolverNamesByIndex)
{
    const struct
    {
        // Index -1 gives the same name as 5; the neighbours -2 and 6 fall back to "nil", as do 2
        // to 4.
        int index;
        const char* name;
    } cases[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "nil"}, {4, "nil"}, {5, "neo"}, {-1, "neo"}, {6, "nil"}, {-2, "nil"}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, GetGISolverName(c.index)) << c.index;
}

using GIDataFileOpeningTest = GIDataTest;

TEST_F(GIDataFileOpeningTest, AbsoluteFoldersStayAndRelativeOnesAreMadeAbsolute)
{
    EXPECT_STREQ((folder + "/3f/x.vis").c_str(), MakeGIDataFilePath(folder.c_str(), "3f/x.vis").c_str());

    GetFileSystem()->SetCurrentDirectory(folder.c_str());
    EXPECT_STREQ((folder + "/GI/3f/x.vis").c_str(), MakeGIDataFilePath("GI", "3f/x.vis").c_str());
    // The current directory outlives this test, so it is put back. The check above is an EXPECT,
    // so this line is reached even when it fails.
    GetFileSystem()->SetCurrentDirectory("");
}

TEST_F(GIDataFileOpeningTest, OpensAtTheStartOrReportsTheMissingFileUnlessQuiet)
{
    const Hash128 hash = GIOpeningHash(0x3f, 0x07);
    ASSERT_TRUE(giwriter::WriteFile(folder, hash, "vis", giwriter::Bytes{1, 2, 3, 4, 5}));
    const core::string relative = BuildGIDataFileName(hash, "vis");
    {
        FileAccessor accessor;
        ASSERT_TRUE(OpenGIDataFile(accessor, folder.c_str(), relative, 0));
        EXPECT_EQ(0, accessor.Position());
        // The length matches the five bytes written above.
        EXPECT_EQ(5u, accessor.GetFileLength());
        accessor.Close();
    }
    EXPECT_TRUE(logged.empty());

    // Only "vis" was written for this hash, so the "caw" file cannot exist in the folder.
    const core::string missing = BuildGIDataFileName(hash, "caw");
    FileAccessor quietAccessor;
    // The quiet flag changes only the message: the open still fails and the accessor stays closed.
    EXPECT_FALSE(OpenGIDataFile(quietAccessor, folder.c_str(), missing, kGIDataFileQuiet));
    EXPECT_FALSE(quietAccessor.isOpen);
    EXPECT_TRUE(logged.empty());

    FileAccessor accessor;
    EXPECT_FALSE(OpenGIDataFile(accessor, folder.c_str(), missing, 0));
    ASSERT_EQ(1u, logged.size());
    // The folder is already absolute, so the second path is simply the folder joined to the
    // relative name. The whole text is compared, with its closing line break.
    EXPECT_EQ("Failed opening GI file at relative path: '" + std::string(missing.c_str()) + "'. Absolute path: '" + folder +
                  "/" + missing.c_str() + "'.\n",
              logged[0]);
}
