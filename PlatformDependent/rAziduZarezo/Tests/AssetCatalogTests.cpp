// The asset catalog's "res:" files: read-only files of the bundle's catalog folder through the
// mounted handler, with the device's seek rule, its name rule and its unsupported operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "PlatformDependent/rAziduZarezo/AssetCatalogFileSystem.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
    // Builds a throwaway bundle on disk, mounts its catalog folder and checks the handler's
    // answers against the bytes written there. SetUp makes the files first, then the file system,
    // then the mount, and TearDown undoes this in reverse before deleting the folder. The tests
    // reach the handler two ways: through FileAccessor, which finds it by the path's prefix, and
    // directly through GetAssetCatalogHandler with a FileEntryData that carries the open file and
    // the last error. The mount test at the end does without this fixture because it has to begin
    // with no file system.
    class AssetCatalogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A writable array, because mkdtemp replaces the six X characters in place with the
            // name it created.
            char pattern[] = "/tmp/velto-catalog-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            bundle = pattern;
            catalog = bundle + "/" + kAssetCatalogFolder;
            std::filesystem::create_directories(catalog + "/Folder");
            std::filesystem::create_directories(catalog + "/sub");
            // A repeating alphabet makes a read from a wrong offset visible: byte 90 is 'M' (90 %
            // 26 = 12) and byte 100 is 'W' (100 % 26 = 22). Only offsets a multiple of 26 apart
            // look alike.
            for (int i = 0; i < 120; ++i)
                bytes.push_back(char('A' + i % 26));
            // The stream is a temporary, so it is flushed and closed at the end of the statement
            // and the bytes are on disk before anything reads them.
            std::ofstream(catalog + "/Level", std::ios::binary) << bytes;
            std::ofstream(catalog + "/sub/Nested", std::ios::binary) << "nested";
            // A stream creates no folders, so this relies on Data having been made by the
            // create_directories calls above.
            std::ofstream(bundle + "/Data/Outside", std::ios::binary) << "outside";
            CreateFileSystem();
            MountAssetCatalog(bundle.c_str());
            // A fatal failure in SetUp skips the test body, which is why tests may dereference the
            // handler without checking it.
            ASSERT_NE(nullptr, GetAssetCatalogHandler());
        }
        void TearDown() override
        {
            UnmountAssetCatalog();
            DestroyFileSystem();
            std::filesystem::remove_all(bundle);
        }

        // Failures come back as bracketed text that matches none of the files' contents, so a
        // failed comparison also prints which step went wrong.
        std::string ReadWhole(const char* path)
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

        std::string bundle, catalog, bytes;
    };
}

TEST_F(AssetCatalogTest, ResPathsAreServedFromTheCatalogWithOrWithoutASlash)
{
    EXPECT_STREQ("AssetCatalog", GetFileSystem()->FindHandler("res:Level")->GetName());
    EXPECT_NE(GetAssetCatalogHandler(), GetFileSystem()->FindHandler("Res:Level")) << "the prefix is case-sensitive";
    EXPECT_EQ(bytes, ReadWhole("res:Level"));
    EXPECT_EQ(bytes, ReadWhole("res:/Level"));
    EXPECT_EQ(bytes, ReadWhole("res:///Level"));
    EXPECT_EQ("nested", ReadWhole("res:sub/Nested"));

    // The short paths fix what happens when the prefix is incomplete: "rex" shares "re" with
    // "res:" and keeps "x", while "re" is used up entirely. Slashes after a full prefix go too,
    // however many, but the one inside "a/b" stays.
    struct Case
    {
        const char* path;
        const char* name;
    } names[] = {{"res:Level", "Level"}, {"res:/Level", "Level"}, {"res://a/b", "a/b"}, {"res:", ""}, {"re", ""}, {"rex", "x"}, {"", ""}};
    for (const Case& c : names)
        EXPECT_STREQ(c.name, AssetNameFromPath(c.path, core::string("res:")).c_str()) << c.path;
}

TEST_F(AssetCatalogTest, OpenReadSeekSizeAndCloseFollowTheAssetsBytes)
{
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("res:Level", kFileOpenRead));
    EXPECT_EQ(120u, file.GetFileLength());
    char buffer[128] = {};
    uint64_t count = 0;
    // 100 bytes at 90 of 120: the 30 that are there.
    ASSERT_TRUE(file.ReadAt(90, 100, buffer, &count));
    EXPECT_EQ(30u, count);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 90, 30));
    // A read at an offset moves the position as well: 90 + 30 bytes read = 120.
    EXPECT_EQ(120, file.Position());
    // At and past the end: true, nothing read; the position goes where the read began.
    ASSERT_TRUE(file.Read(10, buffer, &count));
    EXPECT_EQ(0u, count);
    ASSERT_TRUE(file.ReadAt(500, 10, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(500, file.Position());

    // The rows run in order on one open file, each starting where the last one left the position,
    // so they cannot be reordered alone. For example, 20 back from the end gives 120 - 20 = 100,
    // then -30 from there gives 70, and the two refused seeks after it must leave 70 untouched.
    struct Seek
    {
        int64_t offset;
        FileOrigin origin;
        bool result;
        int64_t position;
    } seeks[] = {
        {0, kFileOriginEnd, true, 120},        // origin 3 counts back from the end
        {10, kFileOriginCurrent, false, 120},  // past the end: refused, the position stays
        {20, kFileOriginEnd, true, 100},
        {-30, kFileOriginCurrent, true, 70},
        {121, kFileOriginBegin, false, 70},
        {-1, kFileOriginBegin, false, 70},     // before the start wraps past the end
        {5, kFileOriginBegin, true, 5},
        {50, FileOrigin(7), true, 0},          // an unknown origin goes to the start
    };
    for (const Seek& s : seeks)
    {
        EXPECT_EQ(s.result, file.Seek(s.offset, s.origin)) << s.offset << " from " << s.origin;
        EXPECT_EQ(s.position, file.Position()) << s.offset << " from " << s.origin;
    }
    // A valid seek after the refused ones shows the file is still usable: 64 bytes asked at 100
    // give the 20 that remain.
    ASSERT_TRUE(file.Seek(100, kFileOriginBegin));
    ASSERT_TRUE(file.Read(64, buffer, &count));
    EXPECT_EQ(20u, count);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 100, 20));
    EXPECT_TRUE(file.Close());
    // Neither the refused seeks nor the short reads count as errors.
    EXPECT_EQ(kFileSystemErrorNone, file.GetLastError());
}

TEST_F(AssetCatalogTest, MissingNamesFoldersAndNamesOutsideTheCatalogAreNotAssets)
{
    AssetCatalogFileSystemHandler& handler = *GetAssetCatalogHandler();
    // "res:sub/../Level" and "res:./Level" would lead to a real file if the disk resolved them,
    // yet they are refused: dot segments disqualify a name wherever it ends up. Folder and sub
    // exist on disk but are directories.
    for (const char* path : {"res:Missing", "res:Folder", "res:sub", "res:", "res:/", "res:../Outside", "res:sub/../Level", "res:./Level"})
    {
        FileEntryData entry(path);
        EXPECT_FALSE(handler.Exists(entry)) << path;
        EXPECT_EQ(0u, handler.Size(entry)) << path;
        EXPECT_FALSE(handler.Open(entry, kFileOpenRead, 0)) << path;
        // A failed open must leave no file behind in the entry.
        EXPECT_EQ(nullptr, entry.openFile);
        FileAccessor file;
        EXPECT_FALSE(file.OpenPath(path, kFileOpenRead)) << path;
    }
    // The counterpart to the refusals: the same calls succeed for a proper name, so the loop does
    // not pass merely because the handler refuses everything.
    FileEntryData level("res:/Level");
    EXPECT_TRUE(handler.Exists(level));
    EXPECT_EQ(120u, handler.Size(level)) << "the length of an asset that is not open";
}

TEST_F(AssetCatalogTest, TheCatalogIsReadOnlyAndHasNoFolders)
{
    AssetCatalogFileSystemHandler& handler = *GetAssetCatalogHandler();
    FileEntryData entry("res:Level");
    for (FileOpenMode mode : {kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend})
        EXPECT_FALSE(handler.Open(entry, mode, 0)) << mode;
    FileAccessor writer;
    EXPECT_FALSE(writer.OpenPath("res:New", kFileOpenWrite));

    // Without an open file: reads, seeks and closes fail, the position is 0.
    char buffer[4];
    uint64_t count = 0;
    EXPECT_FALSE(handler.Read(entry, 4, buffer, &count));
    EXPECT_FALSE(handler.ReadAt(entry, 0, 4, buffer, &count));
    EXPECT_FALSE(handler.Seek(entry, 0, kFileOriginBegin));
    EXPECT_FALSE(handler.Close(entry));
    EXPECT_EQ(0, handler.Position(entry));

    // With the file open, the write failures below come from the catalog being read-only and not
    // from a missing open file.
    ASSERT_TRUE(handler.Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(&handler, entry.handler);
    EXPECT_FALSE(handler.Write(entry, 1, "x", &count));
    EXPECT_FALSE(handler.WriteAt(entry, 0, 1, "x", &count));
    EXPECT_FALSE(handler.SetLength(entry, 0));
    EXPECT_TRUE(handler.Close(entry));

    // Clears whatever the earlier failures left, so the check after this group speaks for these
    // calls alone.
    entry.lastError = kFileSystemErrorNone;
    EXPECT_FALSE(handler.IsDirectory(entry));
    EXPECT_FALSE(handler.CreateAsFile(entry));
    EXPECT_FALSE(handler.CreateAsDirectory(entry));
    EXPECT_FALSE(handler.Delete(entry, false));
    // Reports success without deleting; the check on the Level file further down proves it.
    EXPECT_TRUE(handler.DeleteRecursive(entry));
    EXPECT_TRUE(handler.Lock(entry, kFileLockUnlock));
    EXPECT_EQ(kFileSystemErrorNone, entry.lastError) << "these fail or answer without an error";
    FileEntryInfoList list;
    uint64_t total = 0;
    EXPECT_FALSE(handler.Enumerate(entry, list, false, total, 0));
    EXPECT_TRUE(std::filesystem::exists(catalog + "/Level")) << "nothing was deleted";

    FileEntryData other("res:Other");
    core::string location;
    uint64_t offset = 0, size = 0;
    // The handler call is an argument, so it has finished before the body reads lastError.
    // Resetting the error afterwards means each call has to set it anew and cannot pass on its
    // predecessor's.
    const auto unsupported = [&](const char* what, bool result) {
        EXPECT_FALSE(result) << what;
        EXPECT_EQ(kFileSystemErrorNotSupported, entry.lastError) << what;
        entry.lastError = kFileSystemErrorNone;
    };
    unsupported("lock", handler.Lock(entry, kFileLockShared));
    unsupported("resolve", handler.ResolveRealPath("res:Level", entry));
    unsupported("read-only", handler.SetReadOnly(entry, true));
    unsupported("copy", handler.Copy(entry, other));
    unsupported("move", handler.Move(entry, other));
    unsupported("touch", handler.Touch(entry));
    unsupported("location", handler.GetFileLocation(entry, location, offset, size));
    unsupported("symbolic link", handler.IsSymLink(entry));
    // Returns a time, not a bool, so it is checked outside the lambda, whose last run left the
    // error cleared.
    EXPECT_EQ(0, handler.GetLastModified(entry));
    EXPECT_EQ(kFileSystemErrorNotSupported, entry.lastError);
    EXPECT_STREQ("res:/Level", handler.ToAbsolute("Level").c_str());
}

TEST(AssetCatalogMountTest, MountingNeedsTheFileSystemAndUnmountingRestoresTheDisk)
{
    MountAssetCatalog("/nowhere");
    EXPECT_EQ(nullptr, GetAssetCatalogHandler()) << "no file system yet";
    CreateFileSystem();
    // Mounting succeeds although this test never creates the folder, so a missing catalog does not
    // show up here.
    MountAssetCatalog("/nowhere");
    ASSERT_NE(nullptr, GetAssetCatalogHandler());
    EXPECT_EQ(GetAssetCatalogHandler(), GetFileSystem()->FindHandler("res:x"));
    UnmountAssetCatalog();
    EXPECT_EQ(nullptr, GetAssetCatalogHandler());
    // Once unmounted, a "res:" path falls through to the local disk handler.
    EXPECT_STREQ("Local", GetFileSystem()->FindHandler("res:x")->GetName());
    UnmountAssetCatalog();  // twice is harmless
    DestroyFileSystem();
}
