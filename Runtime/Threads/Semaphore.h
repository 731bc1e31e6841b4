#pragma once
// The engine's counting semaphore: created with the object at count 0, destroyed with it.
#include "Runtime/Threads/PlatformSemaphore.h"

class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.Wait(); }
    void Signal(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_Semaphore.Signal();
    }
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};
