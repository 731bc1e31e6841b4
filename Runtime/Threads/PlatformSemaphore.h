#pragma once
// A counting semaphore over a POSIX unnamed semaphore.
#include <semaphore.h>

class PlatformSemaphore
{
public:
    void Create();  // count 0
    void Destroy();
    void Wait();    // no time-out
    void Signal();
    void Reset();   // destroyed and created anew with count 0

private:
    sem_t m_Semaphore;
};
