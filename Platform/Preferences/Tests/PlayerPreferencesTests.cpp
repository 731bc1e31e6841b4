/*
 * Drives the preference store through its public functions and checks the results against real
 * files on disk. Before every test the fixture makes a fresh folder under /tmp, empties the two
 * global recorders and installs a log handler, so a test can count the errors the store reports
 * and search them for a path. A typical test opens the store "Game" in that folder, sets values,
 * saves, opens it again and reads back, which separates what was in memory from what reached the
 * file. Damaged and unreadable files are made by the tests themselves, by overwriting bytes or by
 * blocking the open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Messages logged since the last clear. Tests that provoke several errors in a row clear it
    // before each step, so that a size of 1 means exactly one error came from that step.
    std::vector<std::string> g_PrefsErrors;
    std::vector<std::string> g_PrefsCalls;

    // Keeps the text of any entry whatever its log type, so a plain message or warning would also
    // upset the tests that expect a fixed number of entries.
    void RecordPrefsLog(const LogEntry& entry, LogType, bool)
    {
        g_PrefsErrors.push_back(entry.message);
    }

    // Looks up "a" at the moment of the call, so the recorded text proves on which side of the
    // erasing each phase ran: the key is still there in phase 0 and gone in phase 1.
    void RecordDeleteAll(int phase)
    {
        g_PrefsCalls.push_back(std::string("callback ") + std::to_string(phase) + " keys " +
                               (PlayerPrefsHasKey("a") ? "1" : "0"));
    }

    class PlayerPreferencesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Has to be a writable array, not a pointer to a literal: mkdtemp replaces the six X
            // characters in place with the name it chose.
            char pattern[] = "/tmp/velto-prefs-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            folder = pattern;
            g_PrefsErrors.clear();
            g_PrefsCalls.clear();
            // Starts from the services in force and swaps one member, so everything but the log
            // handler keeps working as it did.
            CoreServices services = GetCoreServices();
            services.logEntryHandlersInvoker = &RecordPrefsLog;
            logScope = std::make_unique<LogScope>(services);
        }
        void TearDown() override
        {
            // The store is global and outlives the fixture object, so it is closed here or the
            // next test would start with this one's entries. The recorder is still installed at
            // this point, and the folder goes last, when no store refers to it.
            PlayerPrefsClose();
            logScope.reset();
            std::filesystem::remove_all(folder);
        }

        std::string FilePath() const { return folder + "/Game.prefs"; }

        // Answers an empty string for a file that cannot be opened as well as for an empty one; a
        // caller that needs to know the file was there checks for that itself.
        static std::string ReadBytes(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }

        // The bytes of a store holding "kept" = 5, written by the store itself.
        std::string WriteKeptFile()
        {
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // cannot stand in a function that returns a string.
            EXPECT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
            EXPECT_TRUE(PlayerPrefsSetInt("kept", 5));
            EXPECT_TRUE(PlayerPrefsSynchronize());
            PlayerPrefsClose();
            return ReadBytes(FilePath());
        }

        typedef ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> LogScope;
        // Held by pointer because the scope can be made only once SetUp has prepared the services,
        // and must end at a chosen point in TearDown.
        std::unique_ptr<LogScope> logScope;
        std::string folder;
    };
}

// Each value is read with a default that differs from any conversion of it: the float 1.5 read as
// an int must give 7, not 1, and the int 12 read as a float must give 0.5, not 12.
TEST_F(PlayerPreferencesTest, TypedEntriesReadBackOnlyAsTheirOwnType)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    EXPECT_EQ(7, PlayerPrefsGetInt("missing", 7));
    EXPECT_EQ(0.25f, PlayerPrefsGetFloat("missing", 0.25f));
    EXPECT_STREQ("d", PlayerPrefsGetString("missing", "d").c_str());
    EXPECT_STREQ("", PlayerPrefsGetString("missing", nullptr).c_str());

    ASSERT_TRUE(PlayerPrefsSetFloat("f", 1.5f));
    ASSERT_TRUE(PlayerPrefsSetInt("i", 12));
    ASSERT_TRUE(PlayerPrefsSetString("s", "text"));
    EXPECT_EQ(7, PlayerPrefsGetInt("f", 7));
    EXPECT_EQ(1.5f, PlayerPrefsGetFloat("f", 0.0f));
    EXPECT_EQ(0.5f, PlayerPrefsGetFloat("i", 0.5f));
    EXPECT_EQ(12, PlayerPrefsGetInt("i", 0));
    EXPECT_STREQ("def", PlayerPrefsGetString("i", "def").c_str());
    EXPECT_EQ(3, PlayerPrefsGetInt("s", 3));
    EXPECT_STREQ("text", PlayerPrefsGetString("s", "").c_str());

    // A new value of another type replaces the entry.
    ASSERT_TRUE(PlayerPrefsSetInt("s", 4));
    // The string lookup falls back to "x", which shows that the old text is gone and not merely
    // hidden behind the new int.
    EXPECT_STREQ("x", PlayerPrefsGetString("s", "x").c_str());
    EXPECT_EQ(4, PlayerPrefsGetInt("s", 0));
}

// Writes under one spelling and reads under the other, in both directions. The second write must
// change what the first key reads, "v" to "w", which holds only if both spellings share a single
// entry.
TEST_F(PlayerPreferencesTest, AtSignInKeysMapsToUnderscore)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    ASSERT_TRUE(PlayerPrefsSetString("user@mail", "v"));
    EXPECT_STREQ("v", PlayerPrefsGetString("user_mail", "").c_str());
    EXPECT_TRUE(PlayerPrefsHasKey("user@mail"));
    ASSERT_TRUE(PlayerPrefsSetString("user_mail", "w"));
    EXPECT_STREQ("w", PlayerPrefsGetString("user@mail", "").c_str());
}

TEST_F(PlayerPreferencesTest, SetNotWrittenUntilSynchronizeAndReadAtOpen)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    ASSERT_TRUE(PlayerPrefsSetInt("level", -3));
    ASSERT_TRUE(PlayerPrefsSetFloat("volume", 0.75f));
    ASSERT_TRUE(PlayerPrefsSetString("name", "Ann"));
    // Neither opening a store without a file nor setting three values may create the file.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    EXPECT_STREQ(FilePath().c_str(), PlayerPrefsFilePath());

    ASSERT_TRUE(PlayerPrefsSynchronize());
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    // The temporary file is renamed, not copied, so nothing of it may remain after a successful
    // save.
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
    PlayerPrefsClose();
    // While closed, a setter fails and a getter answers its default: 9 here, although -3 was set
    // before and is in the file.
    EXPECT_FALSE(PlayerPrefsSetInt("level", 1));
    EXPECT_EQ(9, PlayerPrefsGetInt("level", 9));

    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    EXPECT_EQ(-3, PlayerPrefsGetInt("level", 0));
    EXPECT_EQ(0.75f, PlayerPrefsGetFloat("volume", 0.0f));
    EXPECT_STREQ("Ann", PlayerPrefsGetString("name", "").c_str());

    // Another application's file is another store.
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Other"));
    EXPECT_FALSE(PlayerPrefsHasKey("level"));
    // Covers every step above: two opens without a file, a save, and a setter refused while closed
    // must all pass without a log entry.
    EXPECT_TRUE(g_PrefsErrors.empty());
}

// "Other" is saved first with the same key "a", so its file can serve as witness: after "Game" is
// erased and saved, the value 1 must still come back from it.
TEST_F(PlayerPreferencesTest, DeleteAllErasesOnlyThisStoreWithCallbacksAround)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Other"));
    ASSERT_TRUE(PlayerPrefsSetInt("a", 1));
    ASSERT_TRUE(PlayerPrefsSynchronize());

    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    ASSERT_TRUE(PlayerPrefsSetInt("a", 1));
    ASSERT_TRUE(PlayerPrefsDeleteAllCallbacks().Register(&RecordDeleteAll));
    PlayerPrefsDeleteAll();
    // The callback list belongs to the process and TearDown does not empty it, so a callback left
    // here would also be called by a DeleteAll in later tests.
    PlayerPrefsDeleteAllCallbacks().Unregister(&RecordDeleteAll);
    EXPECT_EQ((std::vector<std::string>{ "callback 0 keys 1", "callback 1 keys 0" }), g_PrefsCalls);
    ASSERT_TRUE(PlayerPrefsSynchronize());

    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Other"));
    EXPECT_EQ(1, PlayerPrefsGetInt("a", 0));
}

TEST_F(PlayerPreferencesTest, FailedSaveNamesTheFileAndKeepsTheOldOne)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    ASSERT_TRUE(PlayerPrefsSetInt("kept", 5));
    ASSERT_TRUE(PlayerPrefsSynchronize());
    ASSERT_TRUE(PlayerPrefsSetInt("kept", 6));

    // A folder where the temporary file must go makes the write fail, whatever the process's rights.
    std::filesystem::create_directory(FilePath() + ".tmp");
    // The failed save must leave the earlier file whole. Memory holds 6 and the file 5, so the 5
    // read after the next open can come only from the file.
    EXPECT_FALSE(PlayerPrefsSynchronize());
    ASSERT_EQ(1u, g_PrefsErrors.size());
    EXPECT_NE(std::string::npos, g_PrefsErrors[0].find(FilePath()));
    std::filesystem::remove(FilePath() + ".tmp");

    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    EXPECT_EQ(5, PlayerPrefsGetInt("kept", 0));
}

TEST_F(PlayerPreferencesTest, DamagedFileIsReportedByNameAndGivesAnEmptyStore)
{
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    ASSERT_TRUE(PlayerPrefsSetString("key", "a longer value"));
    ASSERT_TRUE(PlayerPrefsSynchronize());
    PlayerPrefsClose();
    std::string whole;
    {
        std::ifstream in(FilePath(), std::ios::binary);
        // Read in full before the cases are built, since each of them is a small change to these
        // valid bytes and the loop overwrites the file.
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Sets all four bytes of the entry count, which start at offset 8, to 0xFF. A reader that
    // trusted the count would go on far past the end of this one-entry file.
    std::string hugeCount = whole;
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = '\xFF';
    // Offset 12, right after the count, holds the type of the first entry; 9 is a type the store
    // does not know.
    std::string badType = whole;
    badType[12] = 9;
    const Case cases[] = {
        { "empty", "" },
        { "foreign signature", "hello world, no prefs" },
        { "cut in a value", whole.substr(0, whole.size() - 3) },
        { "count beyond the file", hugeCount },
        { "unknown type", badType },
        { "trailing bytes", whole + "x" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the stream before the store opens the file; otherwise the
            // bytes could still sit in the stream's buffer.
            std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        g_PrefsErrors.clear();
        // The answer is false, yet the store is open and empty afterwards: callers may go on
        // setting values after a failed open.
        EXPECT_FALSE(PlayerPrefsOpen(folder.c_str(), "Game"));
        EXPECT_TRUE(PlayerPrefsIsOpen());
        EXPECT_FALSE(PlayerPrefsHasKey("key"));
        // Fatal, because the next line reads the first element, which an empty vector does not
        // have.
        ASSERT_EQ(1u, g_PrefsErrors.size());
        EXPECT_NE(std::string::npos, g_PrefsErrors[0].find(FilePath()));
    }
}

// Damages the same file twice. In round 0 the bytes go to ".damaged" and in round 1 to
// ".damaged.1", because the first name is taken by then. Each round also saves and reads a new
// store under the original name.
TEST_F(PlayerPreferencesTest, DamagedFileIsKeptAsideAndTheNextSaveWritesANewOne)
{
    const std::string damaged[] = { "hello world, no prefs", "another damaged file" };
    // Each damaged file gets its own name beside the store's; an earlier copy is never replaced.
    const std::string aside[] = { FilePath() + ".damaged", FilePath() + ".damaged.1" };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        {
            std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
            out << damaged[i];
        }
        g_PrefsErrors.clear();
        EXPECT_FALSE(PlayerPrefsOpen(folder.c_str(), "Game"));
        ASSERT_EQ(1u, g_PrefsErrors.size());
        EXPECT_NE(std::string::npos, g_PrefsErrors[0].find(aside[i])) << g_PrefsErrors[0];
        // Moved, not copied: the original name must be free until the next save.
        EXPECT_FALSE(std::filesystem::exists(FilePath()));

        ASSERT_TRUE(PlayerPrefsSetInt("new", i));
        EXPECT_TRUE(PlayerPrefsSynchronize());
        ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
        // The default is -1 because 0 is the real value in round 0 and would hide a missing entry.
        EXPECT_EQ(i, PlayerPrefsGetInt("new", -1));
        // Round 1 checks both copies again, so the save in between and the second move must have
        // left the first one untouched.
        for (int kept = 0; kept <= i; ++kept)
            EXPECT_EQ(damaged[kept], ReadBytes(aside[kept]));
    }
}

TEST_F(PlayerPreferencesTest, FileThatCouldNotBeReadIsNeverWrittenOver)
{
    struct Case
    {
        const char* name;
        // Makes the store's file unreadable at open; undone by the second call.
        void (*block)(const std::string& path, bool on);
    };
    const Case cases[] = {
        // A folder in the file's place: opening it for reading works, reading it fails.
        { "a folder in its place",
          [](const std::string& path, bool on) {
              if (on)
              {
                  // The real file waits under another name, so that undoing the block brings back
                  // its exact bytes for the comparison later.
                  std::filesystem::rename(path, path + ".held");
                  std::filesystem::create_directory(path);
                  std::ofstream(path + "/inside") << "x";
              }
              else
              {
                  // The folder holds a file, which a plain remove would refuse to delete.
                  std::filesystem::remove_all(path);
                  std::filesystem::rename(path + ".held", path);
              }
          } },
        // No descriptor left for the process ("too many open files"); permission bits do not stop
        // a process that runs as root, this does.
        { "too many open files",
          [](const std::string&, bool on) {
              // Static because the saved limit must last from the blocking call to the undoing
              // one, and a lambda passed as a plain function pointer cannot capture anything.
              static rlimit saved;
              if (on)
              {
                  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
                  rlimit none = saved;
                  // Lowers the soft limit alone. The hard limit stays, so an ordinary process can
                  // raise it again; descriptors already open keep working and new ones are
                  // refused.
                  none.rlim_cur = 0;
                  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
              }
              else
                  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = WriteKeptFile();
        ASSERT_FALSE(bytes.empty());
        g_PrefsErrors.clear();
        c.block(FilePath(), true);
        // The answer is kept and checked after the block is lifted. A fatal assertion in between
        // would leave the process without descriptors for all that follows.
        const bool opened = PlayerPrefsOpen(folder.c_str(), "Game");
        c.block(FilePath(), false);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(PlayerPrefsIsOpen());
        ASSERT_EQ(1u, g_PrefsErrors.size());
        EXPECT_NE(std::string::npos, g_PrefsErrors[0].find(FilePath())) << g_PrefsErrors[0];

        // The store works in memory, but a save refuses to replace the file it could not read.
        ASSERT_TRUE(PlayerPrefsSetInt("other", 1));
        g_PrefsErrors.clear();
        // Nothing blocks the file any more, so a write would succeed here: the refusal has to come
        // from the store remembering that its read failed.
        EXPECT_FALSE(PlayerPrefsSynchronize());
        ASSERT_EQ(1u, g_PrefsErrors.size());
        EXPECT_NE(std::string::npos, g_PrefsErrors[0].find(FilePath())) << g_PrefsErrors[0];
        EXPECT_EQ(bytes, ReadBytes(FilePath()));
        EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
        // A file that could not be read is not a damaged one, and so must not be moved aside.
        EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged"));

        // Opened again once it can be read, the store has the user's values and saves as usual.
        ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
        EXPECT_EQ(5, PlayerPrefsGetInt("kept", 0));
        EXPECT_TRUE(PlayerPrefsSynchronize());
        PlayerPrefsClose();
    }
}
