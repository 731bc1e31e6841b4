#pragma once
// The player-loop tests' environment (the object model with the time manager's class) and fixture:
// a time manager in slot 7 on an injected clock, and a recording double in every step entry.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class PlayerLoopTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
};

// The injected clock, in seconds.
extern double gPlayerLoopTestClock;
// The steps the recording double saw, in order.
std::vector<int>& RecordedSteps();
// Records what the log prints while it lives.
class PlayerLoopLogRecorder
{
public:
    PlayerLoopLogRecorder();
    ~PlayerLoopLogRecorder();
    size_t Count(const std::string& text) const;
};

// Fills every entry of the record's table of steps with a double that hands its service to record.
void FillServiceTable(PlayerLoopServices& services, void (*record)(PlayerLoopService service));

class PlayerLoopFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the recording double into every step entry (entry 0 still advances the time manager).
    void InstallRecorders();

    TimeManager* time = nullptr;
    PlayerLoopServices services;

private:
    PlayerLoopCallbacks m_SavedCallbacks;
    PlayerLoopServices m_SavedServices;
    ObjectServices m_SavedObjectServices;
    LoadingServices m_SavedLoadingServices;
};
