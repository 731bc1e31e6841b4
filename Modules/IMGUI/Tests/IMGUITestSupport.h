#pragma once
// The immediate-mode GUI's tests: the script component's environment (object model, script manager,
// managed runtime with the core module) with the GUI module's managed image and the tests' own
// images registered.
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

class IMGUITestEnvironment : public ScriptComponentTestEnvironment
{
protected:
    void AfterEngineClasses() override;
};

// The dispatch tests' scripts and managed doubles ("GUIDispatchTests.dll").
void RegisterGUIDispatchTestImage();
inline constexpr const char* kGUIDispatchTestImage = "GUIDispatchTests.dll";
