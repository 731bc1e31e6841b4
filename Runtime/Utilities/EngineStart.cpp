/*
 * Brings a process up to a chosen level by walking a profile's ordered list of steps, running each
 * step that is not yet started and recording it in a start-order stack that the stop path unwinds.
 * Registrations made by static objects fill a table indexed by step; the core step is handled here
 * and has no table entry. The tables are plain globals without a lock, and a step must be
 * registered before the start call that needs it.
 */
#include "Runtime/Utilities/EngineStart.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    constexpr int kStepCount = int(EngineStartStep::kCount);

    // The registered steps above the core; zero-initialised before any static constructor runs.
    EngineStartStepRecord g_Steps[kStepCount];
    // Set only after the matching record is copied in, so a true flag also means that the record's
    // start is not null.
    bool g_Registered[kStepCount];

    // A step whose flag is true stands once within the first g_StartedCount entries of
    // g_StartOrder, so that array needs no more than one place per step.
    bool g_Started[kStepCount];
    EngineStartStep g_StartOrder[kStepCount];  // the started steps, first started first
    int g_StartedCount = 0;

    // Each list begins with the core step, so the main thread and its allocators are set up before
    // a registered start runs.
    const EngineStartStep kCoreProfile[] = {EngineStartStep::kCore};
    const EngineStartStep kRuntimeProfile[] = {EngineStartStep::kCore, EngineStartStep::kRuntime};
    const EngineStartStep kEngineProfile[] = {EngineStartStep::kCore, EngineStartStep::kRuntime, EngineStartStep::kEngine};
    // The player's phase 1 starts the engine itself, after the data folder and the persistent
    // manager are set up and with the managed runtime already running.
    const EngineStartStep kPlayerNoGraphicsProfile[] = {EngineStartStep::kCore, EngineStartStep::kRuntime, EngineStartStep::kScriptingRuntime,
                                                        EngineStartStep::kPlayerData};
    const EngineStartStep kPlayerProfile[] = {EngineStartStep::kCore,       EngineStartStep::kRuntime,        EngineStartStep::kScriptingRuntime,
                                              EngineStartStep::kPlayerData, EngineStartStep::kGraphicsDevice, EngineStartStep::kPlayerGraphics};

    // Takes the calling thread as the main thread, so the first StartEngine call must come from
    // the thread that is to keep that role.
    bool StartCore(const EngineStartOptions&)
    {
        SetMainThreadID(CurrentThreadID());
        GetMemoryManager().InitializeMainThreadAllocators();
        return true;
    }

    // The length is deduced from the array, so a list can gain a step without a count to keep in
    // line; the target needs room for N entries.
    template<size_t N>
    int CopySteps(const EngineStartStep (&from)[N], EngineStartStep* to)
    {
        for (size_t i = 0; i < N; ++i)
            to[i] = from[i];
        return int(N);
    }
}

int GetEngineStartSteps(EngineStartProfile profile, EngineStartStep* steps)
{
    switch (profile)
    {
        case EngineStartProfile::kCore: return CopySteps(kCoreProfile, steps);
        case EngineStartProfile::kRuntime: return CopySteps(kRuntimeProfile, steps);
        case EngineStartProfile::kEngine: return CopySteps(kEngineProfile, steps);
        case EngineStartProfile::kPlayerNoGraphics: return CopySteps(kPlayerNoGraphicsProfile, steps);
        case EngineStartProfile::kPlayer: return CopySteps(kPlayerProfile, steps);
    }
    // A value that matches no enumerator gives an empty list and leaves the output untouched.
    return 0;
}

const char* GetEngineStartStepName(EngineStartStep step)
{
    // There is no default label, so a compiler that checks enum switches can point out a new step
    // left without a name.
    switch (step)
    {
        case EngineStartStep::kCore: return "core";
        case EngineStartStep::kRuntime: return "runtime";
        case EngineStartStep::kEngine: return "engine";
        case EngineStartStep::kScriptingRuntime: return "scripting runtime";
        case EngineStartStep::kPlayerData: return "player data";
        case EngineStartStep::kGraphicsDevice: return "graphics device";
        case EngineStartStep::kPlayerGraphics: return "player graphics";
        case EngineStartStep::kCount: break;
    }
    return "unknown";
}

EngineStartStepRegistration::EngineStartStepRegistration(const EngineStartStepRecord& record)
{
    const int index = int(record.step);
    // The range is checked before the index reaches either table, and a null start is refused
    // because StartEngine calls it without a test.
    if (index <= int(EngineStartStep::kCore) || index >= kStepCount || record.start == nullptr)
    {
        ErrorStringFormat("The engine start step %d cannot be registered: only the steps above the core, with a start", index);
        return;
    }
    // The first registration wins. Static constructors in different source files run in no
    // specified order, so which of two would be kept cannot be relied on.
    if (g_Registered[index])
    {
        ErrorStringFormat("The engine start step \"%s\" is registered twice: the second registration is ignored", GetEngineStartStepName(record.step));
        return;
    }
    g_Steps[index] = record;
    g_Registered[index] = true;
}

bool StartEngine(EngineStartProfile profile, const EngineStartOptions& options, EngineStartStep* failedStep)
{
    // One entry per step is enough, since no profile lists a step twice; the longest has six.
    EngineStartStep steps[kStepCount];
    const int count = GetEngineStartSteps(profile, steps);
    for (int i = 0; i < count; ++i)
    {
        const EngineStartStep step = steps[i];
        const int index = int(step);
        // A process that ran the kRuntime profile and now asks for kPlayer skips the first two
        // steps here and runs the other four.
        if (g_Started[index])
            continue;
        // Stays false for a step that is not registered, so that case takes the same failure path
        // as a start that answers false.
        bool started = false;
        if (step == EngineStartStep::kCore)
            started = StartCore(options);
        else if (!g_Registered[index])
            ErrorStringFormat("The engine cannot start: its step \"%s\" is not linked into this process", GetEngineStartStepName(step));
        else
            started = g_Steps[index].start(options);
        if (!started)
        {
            if (failedStep != nullptr)
                *failedStep = step;
            return false;
        }
        // A step's start may itself have asked for the steps below it; it counts once.
        if (!g_Started[index])
        {
            // Recorded only after start has returned, so steps brought up by a nested call stand
            // earlier in the order and are stopped later.
            g_Started[index] = true;
            g_StartOrder[g_StartedCount++] = step;
        }
    }
    return true;
}

void StopEngine()
{
    // The distinct stops already run in this call. If steps A, B and C started in that order and A
    // and C share a stop, it runs at C's turn, B's follows, and A is only unmarked.
    void (*ran[kStepCount])() = {};
    int ranCount = 0;
    while (g_StartedCount > 0)
    {
        const int index = int(g_StartOrder[--g_StartedCount]);
        g_Started[index] = false;
        // The core step cannot be registered, so it gets null here and is merely unmarked.
        void (*stop)() = g_Registered[index] ? g_Steps[index].stop : nullptr;
        if (stop == nullptr)
            continue;
        bool already = false;
        for (int i = 0; i < ranCount; ++i)
            already = already || ran[i] == stop;
        if (already)
            continue;
        ran[ranCount++] = stop;
        stop();
    }
}

bool IsEngineStartStepStarted(EngineStartStep step)
{
    const int index = int(step);
    return index >= 0 && index < kStepCount && g_Started[index];
}
