// The class library's System.IO.File and System.IO.Path on a test folder: whole-file UTF-8 text,
// moving with and without replacing, deleting, and the failures each raises; paths of a mounted file
// system read through the runtime's services and refused for writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/ManagedRuntimeServices.h"

using namespace managed;

namespace
{
    // StringToUtf8 hands over a buffer the caller has to release with FreeText, so the text is
    // copied into a std::string first.
    std::string FileTestUtf8(String* text)
    {
        char* utf8 = StringToUtf8(text);
        std::string result(utf8);
        FreeText(utf8);
        return result;
    }

    // "Class: message" of what the call raised, "none" when it returned.
    std::string FileTestRaised(const std::function<void()>& call)
    {
        // Only Raised is caught; another C++ exception passes through and fails the test. Callers
        // compare the whole result or check that find gives 0, meaning the result starts with that
        // class name.
        try
        {
            call();
        }
        catch (const Raised& raised)
        {
            return std::string(ClassGetName(ObjectGetClass(raised.GetException()))) + ": " + FileTestUtf8(ExceptionGetMessage(raised.GetException()));
        }
        return "none";
    }

    // GoogleTest builds a new fixture for each test, so every test works in its own empty folder
    // and file names can repeat between tests.
    class ManagedFileTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp overwrites the six X characters in place, so the pattern has to be a
            // writable array rather than a pointer to a literal.
            char pattern[] = "/tmp/velto-files-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            folder = pattern;
        }
        void TearDown() override { std::filesystem::remove_all(folder); }
        // Makes a new managed string with the full path on each call; the file itself need not
        // exist.
        String* At(const char* name) const { return StringNew((folder + "/" + name).c_str()); }
        std::string folder;
    };

    TEST_F(ManagedFileTest, TextWrittenReadsBackAsUtf8)
    {
        {
            // Holds a two-byte and a three-byte UTF-8 sequence besides plain ASCII, so a
            // conversion that handles only single bytes would change the text.
            const char* text = "caf\xc3\xa9 \xe2\x82\xac {\"a\":1}\n";
            FileWriteAllText(At("a.txt"), StringNew(text));
            EXPECT_TRUE(FileExists(At("a.txt")));
            EXPECT_EQ(text, FileTestUtf8(FileReadAllText(At("a.txt"))));
            // Written again: replaced, not appended.
            FileWriteAllText(At("a.txt"), StringNew("short"));
            // The second text is shorter than the first, so a write that failed to truncate would
            // leave the old tail visible here.
            EXPECT_EQ("short", FileTestUtf8(FileReadAllText(At("a.txt"))));
        }
        // A byte-order mark is not part of the text.
        std::ofstream(folder + "/bom.txt", std::ios::binary) << "\xef\xbb\xbfx";
        // The temporary stream above is closed at the end of its own statement, so the bytes have
        // been written out before this read.
        EXPECT_EQ("x", FileTestUtf8(FileReadAllText(At("bom.txt"))));
        // A null text counts as empty and still creates the file; a null path, by contrast, raises
        // when read.
        FileWriteAllText(At("empty.txt"), nullptr);
        EXPECT_EQ("", FileTestUtf8(FileReadAllText(At("empty.txt"))));
    }

    TEST_F(ManagedFileTest, FailuresNameTheFile)
    {
        const std::string missing = folder + "/missing.txt";
        EXPECT_EQ("FileNotFoundException: Could not find file '" + missing + "'.", FileTestRaised([&] { (void)FileReadAllText(At("missing.txt")); }));
        // Missing parent folders are not created by a write. The colon in the expected prefix pins
        // the exact class, so a differently named subclass would not match.
        EXPECT_EQ(0u, FileTestRaised([&] { FileWriteAllText(At("no/such/folder.txt"), StringNew("x")); }).find("IOException: "));
        EXPECT_EQ(0u, FileTestRaised([&] { (void)FileReadAllText(StringNew(folder.c_str())); }).find("IOException: "));
        EXPECT_EQ(0u, FileTestRaised([] { (void)FileReadAllText(nullptr); }).find("ArgumentNullException"));
        // An empty path has its own class: "ArgumentNullException" does not start with
        // "ArgumentException", so the two checks cannot stand in for each other.
        EXPECT_EQ(0u, FileTestRaised([] { (void)FileReadAllText(StringNew("")); }).find("ArgumentException"));
        // Unlike reading, the existence query answers false for a null or empty path and raises
        // nothing.
        EXPECT_FALSE(FileExists(nullptr));
        EXPECT_FALSE(FileExists(StringNew("")));
        EXPECT_FALSE(FileExists(StringNew(folder.c_str())));  // a folder is not a file
    }

    TEST_F(ManagedFileTest, MoveAndDelete)
    {
        FileWriteAllText(At("old"), StringNew("old"));
        FileWriteAllText(At("new"), StringNew("new"));
        // Without overwrite an existing target blocks the move, and the next check shows that its
        // text is untouched. The same move then succeeds with overwrite, so the source must have
        // survived the refusal.
        EXPECT_EQ(0u, FileTestRaised([&] { FileMove(At("new"), At("old"), false); }).find("IOException: "));
        EXPECT_EQ("old", FileTestUtf8(FileReadAllText(At("old"))));
        FileMove(At("new"), At("old"), true);
        EXPECT_EQ("new", FileTestUtf8(FileReadAllText(At("old"))));
        EXPECT_FALSE(FileExists(At("new")));
        // The source went away with the move above, so this one fails on the source although
        // overwriting is allowed.
        EXPECT_EQ(0u, FileTestRaised([&] { FileMove(At("new"), At("other"), true); }).find("FileNotFoundException"));
        FileDelete(At("old"));
        EXPECT_FALSE(FileExists(At("old")));
        // Deleting a file that is already gone returns quietly instead of raising.
        EXPECT_EQ("none", FileTestRaised([&] { FileDelete(At("old")); }));
    }

    // A mounted file system of three files under "mnt:": "mnt:text" (with a byte-order mark),
    // "mnt:big" (longer than a string can hold) and "mnt:broken" (whose read fails).
    bool MountedTestIsMounted(const char* path) { return std::string(path).rfind("mnt:", 0) == 0; }
    // "mnt:broken" is left out, yet the test expects reading it to report a failed read and not a
    // missing file. The read's outcome therefore has to come from MountedTestRead, not from this
    // answer.
    bool MountedTestExists(const char* path) { return std::string(path) == "mnt:text" || std::string(path) == "mnt:big"; }
    ManagedMountedRead MountedTestRead(const char* path, uint64_t limit, std::string& bytes)
    {
        const std::string name(path);
        // The comma operator fills the output first and then returns the status. The mark stays in
        // the bytes, so removing it is left to the reading side.
        if (name == "mnt:text")
            return bytes = "\xef\xbb\xbfhello mounted", kManagedMountedReadDone;
        // Acts like a file of 2^32 bytes without building one: a limit of 4294967295 or less gives
        // "too long". A larger limit would report success with the output untouched, and the
        // expected exception would not come.
        if (name == "mnt:big")
            return limit < (uint64_t(1) << 32) ? kManagedMountedReadTooLong : kManagedMountedReadDone;
        return name == "mnt:broken" ? kManagedMountedReadFailed : kManagedMountedReadMissing;
    }

    TEST_F(ManagedFileTest, MountedPathsReadThroughTheServicesAndAreReadOnly)
    {
        ManagedRuntimeServices services;
        services.isMountedFilePath = &MountedTestIsMounted;
        services.mountedFileExists = &MountedTestExists;
        services.readMountedFile = &MountedTestRead;
        // The services stay installed beyond this call, so the test resets them at its end to keep
        // "mnt:" paths from being treated as mounted in later tests.
        InstallManagedRuntimeServices(services);
        EXPECT_TRUE(FileExists(StringNew("mnt:text")));
        EXPECT_FALSE(FileExists(StringNew("mnt:missing")));
        EXPECT_EQ("hello mounted", FileTestUtf8(FileReadAllText(StringNew("mnt:text"))));
        const struct
        {
            const char* path;
            const char* raised;
        } reads[] = {
            { "mnt:missing", "FileNotFoundException: Could not find file 'mnt:missing'." },
            { "mnt:big", "IOException: Could not read 'mnt:big': the file is longer than a string can hold." },
            { "mnt:broken", "IOException: Could not read 'mnt:broken'." },
        };
        // Each row drives one of the reader's non-success statuses and compares the full message,
        // which contains the path exactly as it was passed in.
        for (const auto& read : reads)
            EXPECT_EQ(read.raised, FileTestRaised([&] { (void)FileReadAllText(StringNew(read.path)); })) << read.path;
        // Writing there would make a local file of that name: every change is refused.
        EXPECT_EQ("IOException: Could not write 'mnt:new': the file system there is read-only.",
                  FileTestRaised([] { FileWriteAllText(StringNew("mnt:new"), StringNew("x")); }));
        EXPECT_EQ("IOException: Could not delete 'mnt:text': the file system there is read-only.", FileTestRaised([] { FileDelete(StringNew("mnt:text")); }));
        FileWriteAllText(At("local.txt"), StringNew("local"));
        // Overwriting is allowed here, so the refusal can only come from the target being mounted.
        // The local source has to keep its text, which the next check reads back.
        EXPECT_EQ("IOException: Could not move a file to 'mnt:text': the file system there is read-only.",
                  FileTestRaised([&] { FileMove(At("local.txt"), StringNew("mnt:text"), true); }));
        EXPECT_EQ("local", FileTestUtf8(FileReadAllText(At("local.txt")))) << "other paths stay on the local disk";
        // "mnt:new" is also a valid relative file name on the local disk, so a write that slipped
        // past the refusal would show up in the working directory.
        EXPECT_FALSE(std::filesystem::exists("mnt:new"));
        ResetManagedRuntimeServices();
        EXPECT_FALSE(FileExists(StringNew("mnt:text"))) << "without a provider it is a local name";
    }

    TEST(ManagedPathTest, Combine)
    {
        struct Case
        {
            const char* first;
            const char* second;
            const char* combined;
        };
        // A separator is added only when the first part lacks one: "a" and "a/" both give "a/b".
        // An empty part leaves the other unchanged, and a second part starting with "/" replaces
        // the first entirely.
        const Case cases[] = {{"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a", "/b", "/b"}, {"/x/y", "c.json", "/x/y/c.json"}};
        for (const Case& c : cases)
            EXPECT_EQ(c.combined, FileTestUtf8(PathCombine(StringNew(c.first), StringNew(c.second)))) << c.first << " + " << c.second;
        // Null raises, whereas the empty strings in the table are accepted as parts.
        EXPECT_EQ(0u, FileTestRaised([] { (void)PathCombine(nullptr, StringNew("b")); }).find("ArgumentNullException"));
    }
}
