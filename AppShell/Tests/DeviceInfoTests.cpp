// The device's facts the shell gives the engine: uname's names, the host name, the physical memory,
// and the vendor identifier kept in a file of its folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "AppShell/DeviceInfo.h"

namespace
{
    // A new directory for each instance, removed with its contents at the end, so identifiers made
    // in one test can't be found by another.
    struct Folder
    {
        Folder()
        {
            char pattern[] = "/tmp/velto-device-XXXXXX";
            if (mkdtemp(pattern) != nullptr)
                path = pattern;
        }
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
        std::string File() const { return path + "/" + kVendorIdentifierFileName; }
        // Returns the raw bytes, line end included; a file that can't be opened reads as an empty
        // string.
        std::string Read() const
        {
            std::ifstream in(File());
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        // Replaces the whole content. The temporary stream closes at the end of the statement, so
        // the text is in the file before the next call reads it.
        void Write(const std::string& text) const { std::ofstream(File()) << text; }
        std::string path;
    };

    // A random (version 4, RFC 4122 variant) UUID as the identifier is written.
    bool IsVersion4(const std::string& text)
    {
        // The text check comes first, so the two positions are looked at only in text of the right
        // form. In 8-4-4-4-12 grouping, position 14 starts the third group (the version) and 19
        // the fourth (the variant). Only upper-case A and B match, as new identifiers are written.
        return IsVendorIdentifierText(text) && text[14] == '4' && std::string("89AB").find(text[19]) != std::string::npos;
    }
}

TEST(DeviceInfo, NamesModelAndMemoryAreTheMachines)
{
    utsname names{};
    ASSERT_EQ(0, uname(&names));
    EXPECT_STREQ(names.sysname, VeltoSystemName());
    EXPECT_STREQ(names.release, VeltoSystemVersion());
    EXPECT_STREQ(names.machine, VeltoDeviceModel());
    // Zeroed and passed as one byte shorter, so the name ends in a null even if `gethostname` cuts
    // it.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    EXPECT_STREQ(host, VeltoDeviceName());
    // Widened before multiplying, so the byte count can't overflow a 32-bit long: 4194304 pages of
    // 4096 bytes are 17179869184 bytes, or 16384 MB.
    const long long expected = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) / (1024 * 1024);
    EXPECT_GT(VeltoPhysicalMemoryMB(), 0);
    EXPECT_EQ(expected, VeltoPhysicalMemoryMB());
    EXPECT_EQ(VeltoPhysicalMemoryMB(), VeltoPhysicalMemoryMB());
}

TEST(DeviceInfo, TheVendorIdentifierIsMadeOnceAndKeptInItsFolder)
{
    Folder first, second;
    const std::string made = ReadOrMakeVendorIdentifier(first.path);
    EXPECT_TRUE(IsVersion4(made)) << made;
    // The file ends with a newline that the returned identifier doesn't have.
    EXPECT_EQ(made + "\n", first.Read());
    EXPECT_EQ(made, ReadOrMakeVendorIdentifier(first.path));
    const std::string other = ReadOrMakeVendorIdentifier(second.path);
    EXPECT_TRUE(IsVersion4(other)) << other;
    EXPECT_NE(made, other);
    // Only the file is left in the folder (no temporary).
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(first.path), std::filesystem::directory_iterator()));
}

TEST(DeviceInfo, AKeptIdentifierIsReadAsItIsAndADamagedOneReplaced)
{
    Folder folder;
    // Lower case on purpose: a valid identifier comes back unchanged, not rewritten in the upper
    // case of new ones.
    folder.Write("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d\n");
    EXPECT_EQ("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d", ReadOrMakeVendorIdentifier(folder.path));
    // In turn: empty, plain text, one digit too many, a long run of valid digits without hyphens,
    // and a plus sign where the first hyphen belongs.
    for (const std::string& damaged : {std::string(""), std::string("not an identifier\n"), std::string("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d0"),
                                      std::string(100, 'A'), std::string("0a1b2c3d+4e5f-4a7b-8c9d-0e1f2a3b4c5d")})
    {
        folder.Write(damaged);
        const std::string made = ReadOrMakeVendorIdentifier(folder.path);
        EXPECT_TRUE(IsVersion4(made)) << damaged;
        EXPECT_EQ(made + "\n", folder.Read()) << damaged;
    }
}

TEST(DeviceInfo, WithoutAFolderToKeepItEachAnswerIsANewIdentifier)
{
    std::set<std::string> answers;
    for (const std::string& folder : {std::string(), std::string("/nonexistent/velto-device"), std::string()})
    {
        const std::string made = ReadOrMakeVendorIdentifier(folder);
        EXPECT_TRUE(IsVersion4(made)) << folder;
        answers.insert(made);
    }
    // Three different answers, two of them for the same empty folder, show that an identifier that
    // can't be stored isn't remembered in the process either.
    EXPECT_EQ(3u, answers.size());
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/velto-device"));
}
