/*
 * Sets up and undoes the process-wide state connect tests depend on, and turns log lines and
 * registry callbacks into values a test can compare. The hook and the listeners are plain
 * functions, so they reach their state through file-level variables or a user data pointer, under
 * a mutex. A LogCounter has to exist before the lines it should count are printed.
 */
#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"

namespace connecttest
{
    namespace
    {
        std::mutex s_LogMutex;
        std::string s_LogText;
        int s_LogCount = 0;

        // A line counts once however often the text occurs in it, and an empty text matches
        // nothing. Text beyond the 4095 characters that fit the buffer is cut off and not
        // searched.
        bool CountingPrintHook(int, const char* format, va_list args)
        {
            char line[4096];
            std::vsnprintf(line, sizeof(line), format, args);
            std::lock_guard<std::mutex> lock(s_LogMutex);
            if (!s_LogText.empty() && std::strstr(line, s_LogText.c_str()) != nullptr)
                ++s_LogCount;
            return true;
        }
    }

    // All counters share one text and count, so a second one made while the first lives takes over
    // and restarts at 0.
    LogCounter::LogCounter(const char* text)
    {
        {
            std::lock_guard<std::mutex> lock(s_LogMutex);
            s_LogText = text;
            s_LogCount = 0;
        }
        SetLogPrintHook(&CountingPrintHook);
    }

    LogCounter::~LogCounter()
    {
        SetLogPrintHook(nullptr);
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_LogText.clear();
    }

    int LogCounter::Count() const
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        return s_LogCount;
    }

    void ConnectTest::SetUp()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/velto-connect-prefs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        prefsFolder = pattern;
        PlayerPrefsClose();
        ASSERT_TRUE(PlayerPrefsOpen(prefsFolder.c_str(), "ConnectTests"));
        manager = CreateObjectOfType<CloudWebServicesManager>();
        ASSERT_NE(manager, nullptr);
        SetManagerInSlot(kCloudWebServicesManagerSlot, manager);
    }

    void ConnectTest::TearDown()
    {
        // TearDown also runs when SetUp stopped early, before a manager was made.
        if (manager != nullptr)
            DeleteEngineObject(manager);
        manager = nullptr;
        PlayerPrefsClose();
        (void)std::system(("rm -rf '" + prefsFolder + "'").c_str());
    }

    std::vector<std::string> RegistryRecord::Keys()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys;
    }

    std::vector<std::string> RegistryRecord::Completed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return completed;
    }

    void RecordRegistryKey(const void* userData, const core::string& key, JSONRead& reader, bool responded)
    {
        RegistryRecord& record = *static_cast<RegistryRecord*>(const_cast<void*>(userData));
        std::lock_guard<std::mutex> lock(record.mutex);
        // A key the reader finds gives "name:1" or "name:0"; one it cannot find gives "name!:1" or
        // "name!:0".
        record.keys.push_back(std::string(key.c_str()) + (reader.GetMember(key.c_str()) != nullptr ? "" : "!") + (responded ? ":1" : ":0"));
    }

    void RecordRegistryCompletion(const void* userData, bool responded, bool changed, int32_t code)
    {
        RegistryRecord& record = *static_cast<RegistryRecord*>(const_cast<void*>(userData));
        std::lock_guard<std::mutex> lock(record.mutex);
        record.completed.push_back(std::to_string(responded) + " " + std::to_string(changed) + " " + std::to_string(code));
    }
}
