#pragma once
// Managed classes the scripting tests call: "VeltoEngine.dll" (the stack-trace utility, the
// unhandled-exception handler and the synchronization context), "VeltoEngine.CoreModule.dll"
// (Object, VeltoException) and "ScriptFixtures.dll" (nested classes, overloads across a base and a
// derived class, a generic method, a method for every argument kind, throwing methods).
#include <cstdint>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

namespace scripting_fixtures
{
    struct Pair
    {
        int32_t first;
        int32_t second;
    };
    enum class Mood : int32_t { Calm = 0, Angry = 7 };

    // How the fixture's StackTraceUtility.ExtractStackTrace answers.
    enum ExtractMode { kExtractText, kExtractThrows, kExtractEmpty };

    struct FixtureState
    {
        ExtractMode extractMode = kExtractText;
        int extractCalls = 0;
        int postprocessCalls = 0;
        int synchronizationContextStarts = 0;
        int catcherRegistrations = 0;
        int setProjectFolderCalls = 0;
        int constructed = 0;
        std::string projectFolder;
        std::string lastDescription;
    };
    FixtureState& State();

    struct FixtureClasses
    {
        ScriptingClassPtr attributeHelper, stackTraceUtility, engineObject, veltoException, outer, inner, base, derived, tagged;
        ScriptingMethodPtr extractString, extractStringThrowing, postprocess, postprocessThrowing, setProjectFolder,
            initializeSynchronizationContext, nothing, parentTypeDisallowing, requiredComponents, defaultExecutionOrder, echoDefinition, echoInstance;
    };
    const FixtureClasses& Classes();

    void RegisterFixtureImages();
}
