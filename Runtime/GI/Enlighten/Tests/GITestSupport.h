#pragma once
// The GI data tests' fixture: a file system over a fresh temporary folder, the kit's messages routed
// to the engine log as the player routes them, every logged message captured, and the kit's live
// allocations checked to be back where they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

class GIDataTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // How many captured messages hold the text.
    int LogCount(const std::string& text) const;

    std::string folder;               // the temporary GI data folder (absolute)
    std::vector<std::string> logged;  // every message posted, in order
    int64_t liveAllocationsAtStart = 0;

public:
    static void OnGILogEntry(const LogEntry& entry, LogType type, bool);
};

class Light;
struct Vector3f;

// A game object with a Transform at the position (identity rotation: shining along +Z) and a reset,
// awoken light of the type, active and enabled (listed by the light manager when one exists). The
// objects stay in the object tables, as the lighting tests' lights do.
Light* NewGITestLight(int type, const Vector3f& position);
