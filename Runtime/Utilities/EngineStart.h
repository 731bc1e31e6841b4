#pragma once
// The engine's one start sequence, for every process that runs the engine: the player, the test
// harness, the content builder and the benchmarks. A process names how far it needs the engine (its
// profile); StartEngine runs the profile's steps that have not run yet, in the profile's order, and
// StopEngine stops what the steps started, the last started step first. Main thread only.
//
// The core step is this library's own. The steps above it live in the library that holds them (the
// player's start-up library registers them with one EngineStartStepRegistration each): a process
// that does not link them can start only the core profile, and a profile whose step is missing
// fails naming the step.

enum class EngineStartProfile
{
    kCore,              // the main thread and its allocators (the harness main, the benchmarks)
    kRuntime,           // + the file system and the registered runtime initialisations (the player at process entry)
    kEngine,            // + the engine classes, tables, modules and layers, without data (the content builder, start-up tests)
    kPlayerNoGraphics,  // + the managed runtime and the bundle's player data, no engine step of its own (the player at launch)
    kPlayer,            // + the graphics device and the remaining managers (the player at its first activation)
};

enum class EngineStartStep
{
    kCore,              // records the main thread and gives it its allocators and temporary stack
    kRuntime,           // the engine core: file system and runtime initialisations (EngineCoreStartup)
    kEngine,            // the engine classes and the layers, no player data (InitializeEngine)
    kScriptingRuntime,  // the managed runtime over the bundle's "Data/Managed"
    kPlayerData,        // the preference store and phase 1 over the bundle's "Data" (the engine starts within)
    kGraphicsDevice,    // the graphics device for the rendering API the shell chose
    kPlayerGraphics,    // phase 2: the remaining managers and their assets
    kCount,
};

// The steps of a profile in their order, at most kCount of them. Returns the number written.
int GetEngineStartSteps(EngineStartProfile profile, EngineStartStep* steps);
// The step's name as messages give it ("core", "runtime", "engine", "scripting runtime", "player
// data", "graphics device", "player graphics").
[[nodiscard]] const char* GetEngineStartStepName(EngineStartStep step);

struct EngineStartOptions
{
    const char* bundleFolder = nullptr;  // the folder holding "Data": the player data steps read it
};

// What a library gives the sequence for one step above the core. start answers false on failure
// (the step has printed why); stop may be null. Steps sharing a stop have it run once per StopEngine.
struct EngineStartStepRecord
{
    EngineStartStep step;
    bool (*start)(const EngineStartOptions& options);
    void (*stop)();
};

// The static registration of a step: one per step in the process (a second is refused with an error).
class EngineStartStepRegistration
{
public:
    explicit EngineStartStepRegistration(const EngineStartStepRecord& record);
    EngineStartStepRegistration(const EngineStartStepRegistration&) = delete;
    EngineStartStepRegistration& operator=(const EngineStartStepRegistration&) = delete;
};

// Runs the profile's steps not yet started. False at the first step that fails or is not linked into
// this process (the error names it; failedStep, when given, receives it); the steps before it stay
// started and a later call goes on from there.
[[nodiscard]] bool StartEngine(EngineStartProfile profile, const EngineStartOptions& options = EngineStartOptions(),
                               EngineStartStep* failedStep = nullptr);
// Runs the stops of the started steps, the last started first, and marks every step stopped.
void StopEngine();
[[nodiscard]] bool IsEngineStartStepStarted(EngineStartStep step);
