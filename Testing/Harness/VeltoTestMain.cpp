#include "Testing/Harness/EngineTestEnvironment.h"

#include "Runtime/Utilities/EngineStart.h"

int main(int argc, char** argv)
{
    // The core of the engine's start, as every process runs it: the main thread is recorded, then
    // the allocators are created and the main thread gets its temporary stack. Tests that need more
    // start it further (their environments, or StartEngine with a larger profile).
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    return RunEngineTests(argc, argv);
}

#if VELTO_SANITIZE
// Tests exercise out-of-memory paths with requests no heap can serve: those must answer null rather
// than stop the process.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
