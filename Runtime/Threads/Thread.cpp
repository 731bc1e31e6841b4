/*
 * Starts, names, stops and joins an engine thread on top of PlatformThread. Run fills in the
 * record and creates the thread, which enters through RunThreadWrapper, sets up its allocator and
 * name, and calls the entry function. Quitting is cooperative: SignalQuit only sets a flag that
 * the entry function has to poll.
 */
#include "Runtime/Threads/Thread.h"
#include "Runtime/Memory/MemoryManager.h"
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <time.h>

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryFunction(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kDefaultPriority)
    , m_TempAllocatorBlockSize(kDefaultTempAllocatorBlockSize)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
    // The thread writes into this record until it ends: never let the record go first.
    if (m_Thread.HasHandle())
        WaitForExit(true);
}

// Everything the new thread reads is stored before Create, since it may run at once. If no handle
// results, the running flag is taken back.
void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int affinityMask)
{
    __atomic_store_n(&m_QuitRequested, false, __ATOMIC_SEQ_CST);
    m_EntryFunction = entry;
    m_UserData = userData;
    __atomic_store_n(&m_Running, true, __ATOMIC_SEQ_CST);
    m_Thread.Create(this, stackSize, affinityMask);
    if (!m_Thread.HasHandle())
        __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void Thread::SignalQuit()
{
    __atomic_store_n(&m_QuitRequested, true, __ATOMIC_SEQ_CST);
}

// On an idle thread this only stores the value; a running one is updated at once.
void Thread::SetPriority(int priority)
{
    m_Priority = priority;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

void Thread::Sleep(double seconds)
{
    // Written as a negation so that NaN becomes 0 too, as negative values do.
    if (!(seconds > 0.0))
        seconds = 0.0;
    double whole = std::floor(seconds);
    long microseconds = long((seconds - whole) * 1000000.0);
    timespec request = {time_t(whole), microseconds * 1000};
    timespec remaining;
    // A signal can interrupt the sleep, which then goes on with the time left.
    while (nanosleep(&request, &remaining) != 0)
        request = remaining;
}

void* Thread::RunThreadWrapper(void* threadPointer)
{
    Thread* thread = static_cast<Thread*>(threadPointer);
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorBlockSize);
    // Processor affinity is recorded but not applied on this platform.
    SetCurrentThreadName(thread->m_Name);

    void* result = thread->m_EntryFunction(thread->m_UserData);

    // Cleared before the cleanup, so IsRunning can be false while the thread is still finishing;
    // only a join shows that it has ended.
    __atomic_store_n(&thread->m_Running, false, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    GetMemoryManager().ThreadCleanup();
    return result;
}

namespace
{
    typedef int (*SetThreadNameFunc)(pthread_t thread, const char* name);

    SetThreadNameFunc GetSetThreadNameFunction()
    {
        // Looked up once at run time; where the function is absent, the result is null and naming
        // is skipped.
        static SetThreadNameFunc s_Function = reinterpret_cast<SetThreadNameFunc>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
        return s_Function;
    }
}

void SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    SetThreadNameFunc setName = GetSetThreadNameFunction();
    if (setName == nullptr)
        return;
    char shortName[16];
    strncpy(shortName, name, sizeof(shortName) - 1);
    // strncpy adds no terminator when the name has 15 or more characters.
    shortName[sizeof(shortName) - 1] = '\0';
    setName(pthread_self(), shortName);
}
