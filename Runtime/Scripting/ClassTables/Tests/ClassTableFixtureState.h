#pragma once
// The class-table tests' fixture as code without the scripting types sees it (the object model
// declares its own wrapper pointer type): what the recording methods received, the runtime's start
// and stop, and each test's scope with domain set-up and tear-down as the script manager runs them.
#include <string>
#include <vector>

namespace class_table_fixtures
{
    // Images named like the core module but lacking the class `Coroutine`, the method
    // `Camera.FireOnPreCull`, or `StackTraceUtility.SetProjectFolder`.
    constexpr const char* kCoreWithoutCoroutine = "CoreModuleWithoutCoroutine.dll";
    constexpr const char* kCoreWithoutFireOnPreCull = "CoreModuleWithoutFireOnPreCull.dll";
    constexpr const char* kCoreWithoutSetProjectFolder = "CoreModuleWithoutSetProjectFolder.dll";

    struct FixtureState
    {
        bool quitRaises = false;
        bool wantsToQuit = true;
        bool endGUIAnswer = false;
        int wantsToQuitCalls = 0;
        int quitCalls = 0;
        std::vector<std::string> events;
    };
    FixtureState& State();

    // The runtime with every fixture image, for the test process.
    [[nodiscard]] bool StartFixtureRuntime();
    void StopFixtureRuntime();

    // A test's scope: this layer wired in, the scripting services pointing at an assembly table over
    // the fixture images and at a common-classes record; the end tears the domain down and puts every
    // service record back.
    void BeginFixtureScope();
    void EndFixtureScope();
    // What the script manager does once the assemblies are loaded, and in its destructor.
    void SetUpDomain();
    void TearDownDomain();
    // The core module's name opens this image from now on.
    void UseCoreImage(const char* imageName);

    // A new managed object of the class (a managed object pointer).
    void* NewFixtureObject(const char* assembly, const char* nameSpace, const char* name);
}
