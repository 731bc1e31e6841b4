/*
 * Checks that warnings and errors logged on two threads reach a registered log entry callback with
 * their text, type and thread flag. The callback appends to a shared list, which the test reads
 * once the worker has ended and the callback is unregistered.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

namespace
{
    struct SeenEntry
    {
        // Held as a string of its own, so it can be compared after the log call has returned.
        std::string message;
        LogType type;
        bool mainThread;
    };
    std::vector<SeenEntry> s_Seen;
    void SeeEntry(const LogEntry& entry, LogType type, bool isMainThread)
    {
        s_Seen.push_back({entry.message, type, isMainThread});
    }
}

// Through the misc layer's installer, as the engine's start runs it.
TEST(GlobalCallbacks, LogEntriesReachTheLogEntryListWithTypeAndThread)
{
    s_Seen.clear();
    InstallMiscLayer();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    ASSERT_EQ(0u, callbacks.onLogEntry.GetCount());
    callbacks.onLogEntry.Register(&SeeEntry);

    WarningString("careful");
    // Joined right away: the list has no lock, and the order of the two entries is then fixed.
    std::thread([] { ErrorString("from a worker"); }).join();
    callbacks.onLogEntry.Unregister(&SeeEntry);
    LogString("not seen");

    ASSERT_EQ(2u, s_Seen.size());
    EXPECT_EQ("careful", s_Seen[0].message);
    EXPECT_EQ(LogType_Warning, s_Seen[0].type);
    EXPECT_TRUE(s_Seen[0].mainThread);
    EXPECT_EQ("from a worker", s_Seen[1].message);
    EXPECT_EQ(LogType_Error, s_Seen[1].type);
    EXPECT_FALSE(s_Seen[1].mainThread);
}
