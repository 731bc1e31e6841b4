#pragma once
// What the connect client and session tests share: a clock the tests set (the cloud tests' clock),
// the player preferences opened in a folder of the test's own, the cloud services manager in its
// slot, a count of the log lines that contain a text, and a record of what a configuration
// registry told its listeners.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Utilities/CoreString.h"

class JSONRead;

namespace connecttest
{
    // While it lives, the cloud clocks read the values set here.
    using ManualClock = cloudtest::ManualCloudClock;

    // Counts the printed log lines that contain the text while it lives.
    class LogCounter
    {
    public:
        explicit LogCounter(const char* text);
        ~LogCounter();
        int Count() const;
    };

    // What a configuration registry told its listeners, as text: key calls "key:responded" (with "!"
    // when the reader was not on the document root) and completions "responded changed code". The
    // listeners may run on the job thread.
    struct RegistryRecord
    {
        std::mutex mutex;
        std::vector<std::string> keys;
        std::vector<std::string> completed;

        std::vector<std::string> Keys();
        std::vector<std::string> Completed();
    };

    // The key listener and the completion listener that write into the RegistryRecord their user
    // data points at.
    void RecordRegistryKey(const void* userData, const core::string& key, JSONRead& reader, bool responded);
    void RecordRegistryCompletion(const void* userData, bool responded, bool changed, int32_t code);

    // Preferences open in a fresh folder, the services manager in its slot, no connect settings.
    class ConnectTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        std::string prefsFolder;
        CloudWebServicesManager* manager = nullptr;
    };
}
