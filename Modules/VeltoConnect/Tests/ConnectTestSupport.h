#pragma once
// What the connect client and session tests share: a clock the tests set (through the cloud clock
// seam), the player preferences opened in a folder of the test's own, the cloud services manager in
// its slot, and a count of the log lines that contain a text.
#include <gtest/gtest.h>

#include <string>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"

namespace connecttest
{
    // While it lives, the cloud clocks read the values set here.
    class ManualClock
    {
    public:
        explicit ManualClock(double sinceStartup = 1000.0, double since1970 = 1.7e9);
        ~ManualClock();
        ManualClock(const ManualClock&) = delete;
        ManualClock& operator=(const ManualClock&) = delete;

        void Advance(double seconds);
        void SetSinceStartup(double seconds);
    };

    // Counts the printed log lines that contain the text while it lives.
    class LogCounter
    {
    public:
        explicit LogCounter(const char* text);
        ~LogCounter();
        int Count() const;
    };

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
