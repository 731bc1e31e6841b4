#pragma once
// What the GUI module's in-process tests share: the script component's world with the managed
// runtime, the core module and "VeltoEngine.IMGUIModule.dll", every internal call registered and
// the eight GUI states made. IMGUIManagedTest is the fixture base (ManagedRaisedText of the script
// component's support reads what a call raised); IMGUIManagedLog holds what managed code logged.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

class IMGUIManagedTest : public ScriptComponentTest
{
protected:
    IMGUIManagedTest() : ScriptComponentTest({"VeltoEngine.IMGUIModule.dll"}) {}
    void SetUp() override;
    void TearDown() override;
};

// What managed code logged through VeltoEngine.Debug since the test began (the engine's log handler
// lives in the system layer, which the tests do not link).
std::vector<std::string>& IMGUIManagedLog();
bool IMGUIManagedLogContains(const std::string& part);
