#pragma once
// Helpers shared by the memory tests.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdio>
#include <unistd.h>
#include <set>
#include <string>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class MemoryManager;

// Collects what the engine prints to the console (log entries and console output both reach standard
// output) while it is alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    // Stops capturing and answers the text.
    const std::string& Finish();

private:
    std::string m_Text;
    bool m_Capturing;
};

// Runs the statement in a forked copy of this process, on the copy's main thread; the copy's test
// failures fail the test. Used for states of the process-wide memory manager that cannot be undone
// (teardown, a second manager bound to the main thread).
#define VELTO_EXPECT_IN_CHILD_PROCESS(...)                                                       \
    do                                                                                            \
    {                                                                                             \
        auto veltoChildBody = [&]() __VA_ARGS__;                                                  \
        EXPECT_EXIT(RunChildProcessBody(veltoChildBody), ::testing::ExitedWithCode(0), "");       \
    } while (0)

template<class Body>
void RunChildProcessBody(Body& body)
{
    body();
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A test double: a plain heap allocator that remembers its blocks, or refuses every request.
class RecordingAllocator : public BaseAllocator
{
public:
    explicit RecordingAllocator(const char* name, bool refuseAll = false);
    ~RecordingAllocator() override;

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    int allocateCalls = 0;
    int deallocateCalls = 0;

private:
    bool m_RefuseAll;
    std::set<const void*>* m_Blocks;  // from the system heap, so that it never recurses into us
};

// Places an allocator in a custom-label slot of the process's memory manager for a scope.
class ScopedCustomLabel
{
public:
    explicit ScopedCustomLabel(BaseAllocator& allocator);
    ~ScopedCustomLabel();
    MemLabelId label;
};

// A pointer at the start of a readable page whose preceding page is inaccessible: any attempt to read
// a header before it faults.
class GuardedForeignPointer
{
public:
    GuardedForeignPointer();
    ~GuardedForeignPointer();
    void* get() const { return m_Page; }

private:
    char* m_Mapping;
    char* m_Page;
};

const char* OwnerName(const void* ptr);

// Writes a byte pattern derived from the seed; Holds answers whether the bytes still carry it.
void Fill(void* ptr, size_t size, unsigned seed);
bool Holds(const void* ptr, size_t size, unsigned seed);

bool IsAligned(const void* p, size_t alignment);
