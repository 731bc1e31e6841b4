#include "Testing/Harness/EngineTestEnvironment.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"

int main(int argc, char** argv)
{
    // The engine core, the way the runtime starts it: the main thread is recorded, then the
    // allocators are created and the main thread gets its temporary stack.
    SetMainThreadID(CurrentThreadID());
    GetMemoryManager().InitializeMainThreadAllocators();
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
