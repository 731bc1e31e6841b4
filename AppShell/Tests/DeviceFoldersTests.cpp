// The application's folders under the XDG folders, the backup attribute and its flag table, and the
// preferred language with its engine code and fallback fonts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppShell/DeviceFolders.h"
#include "AppShell/DeviceInfo.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FilesServices.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Owns one new directory under /tmp for its lifetime. If `mkdtemp` fails, `path` stays empty,
    // so the destructor removes nothing and the test has to notice by itself. Don't copy an
    // instance: both destructors would remove the same directory.
    struct FoldersTemp
    {
        FoldersTemp()
        {
            // A writable array, not a pointer to a literal, since `mkdtemp` writes the chosen name
            // over the six X's.
            char pattern[] = "/tmp/velto-folders-XXXXXX";
            if (mkdtemp(pattern) != nullptr)
                path = pattern;
        }
        ~FoldersTemp()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
        std::string path;
    };

    // Whether the file carries the attribute, with its single byte 1.
    bool IsExcluded(const std::string& path)
    {
        // Four bytes for a one-byte value, so that a longer value is told apart: two bytes read as
        // size 2, and more than four make the call fail with -1. An absent attribute is -1 as
        // well, and all of these answer false.
        unsigned char value[4] = {};
        const ssize_t size = getxattr(path.c_str(), kExcludeFromBackupAttribute, value, sizeof value);
        return size == 1 && value[0] == 1;
    }

    // Finds out by writing a probe attribute to the file itself, so the file must exist and be
    // writable. The probe is removed again before the answer.
    bool SupportsAttributes(const std::string& path)
    {
        const unsigned char value = 0;
        if (setxattr(path.c_str(), "user.velto-probe", &value, 1, 0) != 0)
            return false;
        (void)removexattr(path.c_str(), "user.velto-probe");
        return true;
    }

    // A null path becomes an empty string, so the service callbacks below can pass on whatever the
    // shell answers.
    core::string FoldersText(const char* path) { return path != nullptr ? core::string(path) : core::string(); }
}

// The three values go in as arguments, so the rows need no change to the process's environment. An
// empty variable counts as unset, and every trailing slash is dropped: "/c//" gives
// "/c/velto3d/Caches". The data and cache folders are settled independently: with only a cache
// folder of "/c" and no home, documents and library are empty while caches is still named. A
// relative home gives nothing at all.
TEST(DeviceFoldersTest, FoldersAreNamedBelowTheXDGFoldersOrTheirDefaultsUnderHome)
{
    struct Case
    {
        const char* dataHome;
        const char* cacheHome;
        const char* home;
        const char* documents;
        const char* library;
        const char* caches;
    } cases[] = {
        {"/d", "/c", "/h", "/d/velto3d/Documents", "/d/velto3d/Library", "/c/velto3d/Caches"},
        {"/d/", "/c//", "/h", "/d/velto3d/Documents", "/d/velto3d/Library", "/c/velto3d/Caches"},
        {nullptr, "", "/h/", "/h/.local/share/velto3d/Documents", "/h/.local/share/velto3d/Library", "/h/.cache/velto3d/Caches"},
        // Relative values are not used (as the XDG rules say): home's defaults stand.
        {"rel", "rel", "/h", "/h/.local/share/velto3d/Documents", "/h/.local/share/velto3d/Library", "/h/.cache/velto3d/Caches"},
        {nullptr, "/c", nullptr, "", "", "/c/velto3d/Caches"},
        {nullptr, nullptr, "relative-home", "", "", ""},
    };
    for (const Case& c : cases)
    {
        const DeviceFolders folders = ComputeDeviceFolders(c.dataHome, c.cacheHome, c.home);
        EXPECT_EQ(c.documents, folders.documents) << (c.dataHome ? c.dataHome : "(null)");
        EXPECT_EQ(c.library, folders.library);
        EXPECT_EQ(c.caches, folders.caches);
    }
}

// The engine's persistent-data and temporary-cache folders come from the shell's folders (as the
// shell's layer installs them) and are made on first use under the XDG folders the process was
// given. The shell keeps its answers, so this is the only test of the process that reads them.
TEST(DeviceFoldersTest, PersistentAndTemporaryFoldersAreMadeUnderTheGivenXDGFolders)
{
    // One folder for the whole process: a repeated run meets the answers the first run made.
    static FoldersTemp temp;
    ASSERT_FALSE(temp.path.empty());
    const char* savedHome = std::getenv("HOME");
    // Copied before the `setenv` calls, because changing the environment may invalidate the
    // pointer `getenv` returned.
    const std::string home = savedHome != nullptr ? savedHome : "";
    const std::string data = temp.path + "/data", cache = temp.path + "/cache";
    setenv("HOME", (temp.path + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_STREQ((data + "/velto3d/Documents").c_str(), appshell::VeltoDocumentsPath());
    EXPECT_STREQ((data + "/velto3d/Library").c_str(), appshell::VeltoLibraryPath());
    EXPECT_STREQ((cache + "/velto3d/Caches").c_str(), appshell::VeltoCachesPath());
    // The variable now names another folder, so the next answer can only match if the shell
    // doesn't read the environment again.
    setenv("XDG_DATA_HOME", "/elsewhere", 1);
    EXPECT_STREQ((data + "/velto3d/Documents").c_str(), appshell::VeltoDocumentsPath()) << "kept from the first call";

    // The callbacks are installed before the file system is created and reset only after it is
    // destroyed, so they are there for its whole life.
    FilesServices services;
    services.documentsPath = [] { return FoldersText(appshell::VeltoDocumentsPath()); };
    services.libraryPath = [] { return FoldersText(appshell::VeltoLibraryPath()); };
    services.cachesPath = [] { return FoldersText(appshell::VeltoCachesPath()); };
    InstallFilesServices(services);
    CreateFileSystem();
    EXPECT_EQ(data + "/velto3d/Documents", std::string(GetPersistentDataPath().c_str()));
    EXPECT_EQ(cache + "/velto3d/Caches", std::string(GetTemporaryCachePath().c_str()));
    DestroyFileSystem();
    ResetFilesServices();
    EXPECT_TRUE(std::filesystem::is_directory(data + "/velto3d/Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(cache + "/velto3d/Caches"));
    // HOME was pointed at a folder that doesn't exist, which makes a wrongly used home default
    // show up here as a new directory.
    EXPECT_FALSE(std::filesystem::exists(temp.path + "/home")) << "nothing is made under HOME when the XDG folders are given";
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
}

TEST(DeviceFoldersTest, ExcludeFromBackupSetsAndRemovesTheAttribute)
{
    FoldersTemp temp;
    const std::string file = temp.path + "/save.dat";
    std::ofstream(file) << "x";
    // Without attribute support only the failure answer can be tested, so that is checked before
    // the rest is skipped.
    if (!SupportsAttributes(file))
    {
        EXPECT_FALSE(VeltoSetExcludeFromBackup(file.c_str(), true)) << "no extended attributes: false";
        GTEST_SKIP() << "the temporary folder's file system has no user attributes";
    }
    EXPECT_TRUE(VeltoSetExcludeFromBackup(file.c_str(), true));
    EXPECT_TRUE(IsExcluded(file));
    EXPECT_TRUE(VeltoSetExcludeFromBackup(file.c_str(), true)) << "setting again succeeds";
    EXPECT_TRUE(VeltoSetExcludeFromBackup(file.c_str(), false));
    EXPECT_FALSE(IsExcluded(file));
    // `IsExcluded` is also false for an attribute with another value. Asking for its size with a
    // null buffer shows that the attribute itself is gone.
    EXPECT_EQ(-1, getxattr(file.c_str(), kExcludeFromBackupAttribute, nullptr, 0));
    EXPECT_FALSE(VeltoSetExcludeFromBackup(file.c_str(), false)) << "removing what is not there fails, as the system call does";
    EXPECT_FALSE(VeltoSetExcludeFromBackup((temp.path + "/missing").c_str(), true));
    EXPECT_FALSE(VeltoSetExcludeFromBackup(nullptr, true));
}

// The rows follow from bits 1 and 8 (together 9). If the mask has neither, nothing changes and the
// answer is true. Otherwise, flags with neither bit remove the attribute, and flags with either
// one set it, but only when the mask has bit 8. For mask 9 and flags 2, 9 & 9 is not zero and 2 &
// 9 is zero, so the attribute is removed. For mask 1 and flags 8 the mask lacks bit 8, so the file
// stays as it was.
TEST(DeviceFoldersTest, FileFlagSetterFollowsTheMaskAndFlagTable)
{
    FoldersTemp temp;
    const std::string file = temp.path + "/flags.dat";
    std::ofstream(file) << "x";
    if (!SupportsAttributes(file))
        GTEST_SKIP() << "the temporary folder's file system has no user attributes";
    struct Row
    {
        uint32_t mask;
        uint32_t flags;
        bool excludedBefore;
        // True also when there was nothing to do; the false rows are those that remove an
        // attribute that isn't there.
        bool result;
        bool excludedAfter;
    } rows[] = {
        {0, 9, true, true, true},    // neither bit in the mask: nothing changes
        {2, 1, false, true, false},  // other bits only
        {8, 1, false, true, true},   // bit 8 in the mask: set by either flag
        {8, 8, false, true, true},
        {9, 8, false, true, true},
        {8, 0, true, true, false},   // ... removed by neither
        {9, 2, true, true, false},
        {8, 0, false, false, false}, // removing an absent attribute: the call's failure
        {1, 1, false, true, false},  // only bit 1: a set flag changes nothing
        {1, 8, true, true, true},
        {1, 0, true, true, false},   // ... and neither flag removes it
        {1, 0, false, false, false},
    };
    for (const Row& row : rows)
    {
        (void)VeltoSetExcludeFromBackup(file.c_str(), row.excludedBefore);
        // Every row reuses one file, so the starting state is set anew and checked here. The
        // setter's own result is no use for that: clearing an attribute that is already absent
        // returns false.
        ASSERT_EQ(row.excludedBefore, IsExcluded(file));
        EXPECT_EQ(row.result, SetFileExcludedFromBackup(file.c_str(), row.mask, row.flags)) << "mask " << row.mask << " flags " << row.flags;
        EXPECT_EQ(row.excludedAfter, IsExcluded(file)) << "mask " << row.mask << " flags " << row.flags;
    }
}

// The encoding after a dot, the modifier after @ and the further entries after a colon are cut
// off, and the underscore becomes a hyphen: "de_DE@euro" gives "de-DE". The C and POSIX locales
// name no language and give an empty string, with or without an encoding.
TEST(DeviceLanguageTest, PreferredLanguageComesFromTheLocaleValue)
{
    struct Case
    {
        const char* value;
        const char* language;
    } cases[] = {
        {"en_US.UTF-8", "en-US"}, {"pt_BR", "pt-BR"}, {"de_DE@euro", "de-DE"}, {"zh_TW.Big5", "zh-TW"},
        {"ko:en", "ko"},          {"C", ""},          {"POSIX", ""},           {"C.UTF-8", ""}, {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.language, PreferredLanguageOfLocale(c.value)) << (c.value ? c.value : "(null)");
}

// For Chinese the script or region decides: "zh-Hans-CN" is 40, while "zh-CN" without a script is
// 6 like plain "zh", and both "zh-HK" and "zh-TW" are 41 like "zh-Hant-HK". Languages may share a
// code, as "hr" and "sr" do. Unknown, empty, too short and null input give 42; 0 is a real answer
// ("af"), so it can't be used to test for failure.
TEST(DeviceLanguageTest, LanguageCodesFollowTheEnginesTable)
{
    struct Case
    {
        const char* language;
        int32_t code;
    } cases[] = {
        {"zh-Hant-HK", 41}, {"zh-Hans-CN", 40}, {"zh-HK", 41}, {"zh-TW", 41}, {"zh", 6},   {"zh-CN", 6},  {"pt-BR", 28},
        {"hr", 31},         {"sr", 31},         {"iw", 17},    {"in-ID", 20}, {"nb", 26},  {"af", 0},     {"vi", 39},
        {"en-US", 10},      {"xx", 42},         {"", 42},      {"e", 42},     {nullptr, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, SystemLanguageCodeOf(c.language)) << (c.language ? c.language : "(null)");
}

// The lists hold the same four names and differ only in order, so no language loses a fallback.
// Korean moves one family to the front and traditional Chinese two, with the others keeping their
// relative order. Null and English share the list that Japanese gets.
TEST(DeviceLanguageTest, FallbackFontsPutTheLanguagesOwnFamiliesFirst)
{
    struct Case
    {
        const char* language;
        const char* names[4];
    } cases[] = {
        {nullptr, {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"en-US", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"ja", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"ko-KR", {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {"zh-Hant", {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
    };
    for (const Case& c : cases)
    {
        const char* const* list = FallbackFontListFor(c.language);
        // Reads exactly four entries, so each list must have at least that many.
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(c.names[i], list[i]) << (c.language ? c.language : "(null)") << " entry " << i;
    }
    EXPECT_EQ(VeltoFallbackFontList(), GetFallbackFontList());
    // The shell offers no advertising identifier: callers get null, with tracking reported as off.
    EXPECT_EQ(nullptr, VeltoAdvertisingIdentifier());
    EXPECT_FALSE(VeltoAdvertisingTrackingEnabled());
}
