#pragma once
// An engine thread: a named POSIX thread with an engine priority (0 to 5) and its own temporary
// allocator, entered through Thread::RunThreadWrapper.
#include <cstddef>
#include "Runtime/Threads/PlatformThread.h"

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    enum { kDefaultPriority = 2 };
    enum { kDefaultTempAllocatorBlockSize = 65536 };
    enum { kDefaultAffinityMask = -1 }; // any processor

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int affinityMask = kDefaultAffinityMask);
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_SEQ_CST); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitRequested, __ATOMIC_SEQ_CST); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetName(const char* name) { m_Name = name; } // not copied: the text must outlive the thread
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorBlockSize(size_t size) { m_TempAllocatorBlockSize = size; }
    size_t GetTempAllocatorBlockSize() const { return m_TempAllocatorBlockSize; }

    const PlatformThread& GetPlatformThread() const { return m_Thread; }

    static void Sleep(double seconds);
    static void* RunThreadWrapper(void* thread);

private:
    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_EntryFunction;
    bool m_Running;
    bool m_QuitRequested;
    int m_Priority;
    size_t m_TempAllocatorBlockSize;
    const char* m_Name;
};

// Names the calling thread (null leaves it as it is). The system keeps at most 15 characters on
// this platform; longer names are cut.
void SetCurrentThreadName(const char* name);
