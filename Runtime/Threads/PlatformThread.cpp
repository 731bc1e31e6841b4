#include "Runtime/Threads/PlatformThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include <dlfcn.h>
#include <sched.h>

namespace
{
    // Systems with quality-of-service classes offer this; others lack it and get nothing set.
    typedef int (*SetQoSClassFunc)(pthread_attr_t* attr, unsigned int qosClass, int relativePriority);

    SetQoSClassFunc GetSetQoSClassFunction()
    {
        static SetQoSClassFunc s_Function = reinterpret_cast<SetQoSClassFunc>(dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np"));
        return s_Function;
    }
}

PlatformThread::PlatformThread() : m_Thread(), m_HasHandle(false), m_DefaultPriority(0), m_AffinityMask(0) {}

int PlatformThread::QoSClassForPriority(int priority)
{
    switch (priority)
    {
        case 0: return kQoSBackground;
        case 1: return kQoSUtility;
        case 4: return kQoSUserInitiated;
        case 5: return kQoSUserInteractive;
        default: return kQoSDefault;
    }
}

int PlatformThread::SchedulingPriorityFor(int priority, int policyMinimum, int policyMaximum, int defaultPriority)
{
    switch (priority)
    {
        case 1: return policyMinimum + (defaultPriority - policyMinimum) / 2;
        case 2: return defaultPriority;
        case 4:
        case 5: return policyMaximum;
        default: return policyMinimum; // 0, 3 and anything above 5
    }
}

void PlatformThread::Create(Thread* thread, size_t stackSize, int affinityMask)
{
    m_DefaultPriority = 0;
    m_AffinityMask = affinityMask;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (!UsesQoSClass(stackSize))
        pthread_attr_setstacksize(&attr, stackSize);
    else if (SetQoSClassFunc setQoSClass = GetSetQoSClassFunction())
        setQoSClass(&attr, QoSClassForPriority(thread->GetPriority()), 0);

    int result = pthread_create(&m_Thread, &attr, &Thread::RunThreadWrapper, thread);
    pthread_attr_destroy(&attr);
    if (result != 0)
    {
        ErrorStringFormat("Failed to create thread '%s': %d", thread->GetName() ? thread->GetName() : "", result);
        m_HasHandle = false;
        return;
    }
    m_HasHandle = true;

    int policy = 0;
    sched_param param = {};
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    if (thread->GetPriority() != 2)
        UpdatePriority(thread);
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    if (!m_HasHandle)
        return;
    int policy = 0;
    sched_param param = {};
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int target = SchedulingPriorityFor(thread->GetPriority(), sched_get_priority_min(policy), sched_get_priority_max(policy), m_DefaultPriority);
    if (target != param.sched_priority)
    {
        param.sched_priority = target;
        pthread_setschedparam(m_Thread, policy, &param);
    }
}

void PlatformThread::Join(Thread* thread)
{
    bool self = m_HasHandle && pthread_equal(m_Thread, pthread_self());
    if (self)
        ErrorStringFormat("***Thread '%s' tried to join itself!***", thread->GetName() ? thread->GetName() : "");

    if (m_HasHandle)
    {
        int result = pthread_join(m_Thread, nullptr);
        if (result != 0)
            ErrorStringFormat("Error joining threads: %d", result);
        // Nobody can join a thread once its handle is gone: let the system reclaim it at exit.
        if (self)
            pthread_detach(m_Thread);
    }
    m_HasHandle = false;
    m_Thread = pthread_t();
}
