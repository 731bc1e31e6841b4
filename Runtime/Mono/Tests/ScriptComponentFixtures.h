#pragma once
// The test scripts of the script component's tests, in "Assembly-CSharp.dll" (namespace "Game"),
// over the real core module: behaviours that record their messages, message methods that break the
// rules, overrides, unusable classes, scripts that throw, a scriptable object, methods taking one
// argument and coroutines yielding every kind of instruction.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"

namespace script_fixtures
{
    struct Classes
    {
        ScriptingClassPtr lifecycle, early, late, rulebreaker, base, derived, abstractScript, genericScript, plain, throwingAwake, settings,
            caller, coroutines, onGUI, messages, disablingAwake, ticker;
    };
    const Classes& GetClasses();
    // "Class.Message" entries in call order (coroutine steps add their own words).
    std::vector<std::string>& Log();
    // How many times Game.Ticker's Update ran (and "WaitOnSharedOften" yielded).
    int64_t& Ticks();
    // What the argument methods received.
    std::string& LastArgument();
    // The coroutine handle that "WaitOnShared" yields once and "WaitOnSharedOften" yields
    // kSharedCoroutineYields times, counting each yield in Ticks() (a static: the collector scans it).
    ScriptingObjectPtr& SharedCoroutine();
    constexpr int kSharedCoroutineYields = 100000;
    // The object "WaitOnOperation" yields (a static: the collector scans it).
    ScriptingObjectPtr& SharedOperation();
    // Compiles the core module and the fixture images in; before the runtime starts.
    void RegisterImages();
}
