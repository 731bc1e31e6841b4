/*
 * Lets a message through to the log only when its combination of text, mode and instance id is
 * new. PostLogMessageOnce tries to insert the key into a sorted array and posts if the insertion
 * succeeded; with no set it posts without filtering. All access to the set goes through one mutex,
 * and clearing or destroying the set lets earlier messages through again.
 */
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct LoggedKey
    {
        core::string message;
        int mode;
        int instanceID;

        bool operator<(const LoggedKey& o) const
        {
            int c = message.compare(o.message);
            if (c != 0)
                return c < 0;
            if (mode != o.mode)
                return mode < o.mode;
            return instanceID < o.instanceID;
        }
        bool operator==(const LoggedKey& o) const { return mode == o.mode && instanceID == o.instanceID && message == o.message; }
    };

    // An ordered set: keys kept sorted, found by binary search.
    struct LogMessages
    {
        dynamic_array<LoggedKey> keys{kMemUtility};

        // True when the key was not there and has been added.
        bool Insert(const char* message, int mode, int instanceID)
        {
            LoggedKey key{core::string(message, kMemUtility), mode, instanceID};
            // Lower-bound search: lo ends at the first key not less than the new one. An equal key
            // can only be at that place, and inserting there keeps the array sorted.
            size_t lo = 0;
            size_t hi = keys.size();
            while (lo < hi)
            {
                size_t mid = lo + (hi - lo) / 2;
                if (keys[mid] < key)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < keys.size() && keys[lo] == key)
                return false;
            keys.insert(keys.begin() + lo, key);
            return true;
        }
    };

    // Any thread may post a log entry, so the set is locked.
    Mutex& LogMessagesMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }
    // Created by the initialisation pass, destroyed by the cleanup pass.
    StaticInstanceHolder<LogMessages> s_LogMessages(kMemUtility, 16, "", "LogMessages", kStaticInstanceCreatedByInitializationPass, 0);
}

void CreateLoggedOnceMessages()
{
    Mutex::AutoLock lock(LogMessagesMutex());
    (void)s_LogMessages.GetOrCreate();
}

void DestroyLoggedOnceMessages()
{
    Mutex::AutoLock lock(LogMessagesMutex());
    s_LogMessages.Destroy();
}

bool LoggedOnceMessagesExist()
{
    Mutex::AutoLock lock(LogMessagesMutex());
    return s_LogMessages.Get() != nullptr;
}

void ClearLoggedOnceMessages()
{
    Mutex::AutoLock lock(LogMessagesMutex());
    if (LogMessages* messages = s_LogMessages.Get())
        messages->keys.clear_dealloc();
}

void PostLogMessageOnce(const char* message, int mode, int instanceID)
{
    // Null becomes empty text because the key's string is built from this pointer.
    if (message == nullptr)
        message = "";
    {
        // The lock ends with this block, before PostLogMessage, so a log handler that calls back
        // into this function does not meet a mutex its own thread still holds.
        Mutex::AutoLock lock(LogMessagesMutex());
        LogMessages* messages = s_LogMessages.Get();
        if (messages != nullptr && !messages->Insert(message, mode, instanceID))
            return;
    }
    PostLogMessage(message, 0, "", 0, mode, instanceID);
}
