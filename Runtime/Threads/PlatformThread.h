#pragma once
// The POSIX thread under an engine Thread, with the mapping of engine priorities (0 to 5) to
// quality-of-service classes at creation and to scheduling priorities afterwards.
#include <cstddef>
#include <pthread.h>

class Thread;

class PlatformThread
{
public:
    PlatformThread();

    void Create(Thread* thread, size_t stackSize, int affinityMask);
    void UpdatePriority(Thread* thread);
    void Join(Thread* thread);

    bool HasHandle() const { return m_HasHandle; }
    pthread_t GetHandle() const { return m_Thread; }
    int GetDefaultPriority() const { return m_DefaultPriority; }
    int GetAffinityMask() const { return m_AffinityMask; }

    // Quality-of-service classes of the thread-creation attributes.
    enum
    {
        kQoSBackground = 0x09,
        kQoSUtility = 0x11,
        kQoSDefault = 0x15,
        kQoSUserInitiated = 0x19,
        kQoSUserInteractive = 0x21,
    };
    static int QoSClassForPriority(int priority);
    // The scheduling priority a thread of this engine priority should run at.
    static int SchedulingPriorityFor(int priority, int policyMinimum, int policyMaximum, int defaultPriority);
    // True when the set-up of a new thread applies a quality-of-service class: only threads with
    // the system's default stack size get one.
    static bool UsesQoSClass(size_t stackSize) { return stackSize == 0; }

private:
    pthread_t m_Thread;
    bool m_HasHandle;
    int m_DefaultPriority;
    int m_AffinityMask;
};
