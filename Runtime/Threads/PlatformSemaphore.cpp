#include "Runtime/Threads/PlatformSemaphore.h"
#include <cerrno>

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
}

void PlatformSemaphore::Destroy()
{
    sem_destroy(&m_Semaphore);
}

void PlatformSemaphore::Wait()
{
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
