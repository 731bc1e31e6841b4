#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"

// Every test process starts the engine core the way the runtime does: the main thread is recorded,
// then the allocators are created and the main thread gets its temporary stack.
int main(int argc, char** argv)
{
    SetMainThreadID(CurrentThreadID());
    GetMemoryManager().InitializeMainThreadAllocators();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#if VELTO_SANITIZE
// Tests exercise out-of-memory paths with requests no heap can serve: those must answer null rather
// than stop the process.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
