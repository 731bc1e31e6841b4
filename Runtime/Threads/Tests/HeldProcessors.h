#pragma once
// Test helper: holds the calling thread, and the processes it starts (a child inherits its affinity),
// to some of the machine's processors for a scope, so that what counts the processors the process may
// run on (UsableProcessorCount) counts those.
#include <sched.h>
#include <unistd.h>

namespace testutil
{
    // `count` processors: those this thread may run on, lowest first, and, with beyondOwn where it may
    // run on fewer (a test run held to two cores), others of the machine's after them. known is false
    // where there are not that many.
    struct ProcessorSet
    {
        bool known = false;
        cpu_set_t set;
    };
    inline ProcessorSet PickProcessors(int count, bool beyondOwn = false)
    {
        ProcessorSet picked;
        CPU_ZERO(&picked.set);
        cpu_set_t own;
        CPU_ZERO(&own);
        if (sched_getaffinity(0, sizeof(own), &own) != 0)
            return picked;
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &own))
            {
                CPU_SET(cpu, &picked.set);
                ++taken;
            }
        const long configured = beyondOwn ? sysconf(_SC_NPROCESSORS_CONF) : 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && cpu < configured && taken < count; ++cpu)
            if (!CPU_ISSET(cpu, &picked.set))
            {
                CPU_SET(cpu, &picked.set);
                ++taken;
            }
        picked.known = taken == count;
        return picked;
    }

    // Holds the calling thread to the processors for its life, then gives it back its own. Held() is
    // false where the system refused them or took fewer (a container's share).
    class HeldToProcessors
    {
    public:
        explicit HeldToProcessors(const cpu_set_t& set)
        {
            CPU_ZERO(&m_Original);
            m_Changed = sched_getaffinity(0, sizeof(m_Original), &m_Original) == 0 && sched_setaffinity(0, sizeof(set), &set) == 0;
            cpu_set_t now;
            CPU_ZERO(&now);
            m_Held = m_Changed && sched_getaffinity(0, sizeof(now), &now) == 0 && CPU_EQUAL(&now, &set);
        }
        ~HeldToProcessors()
        {
            if (m_Changed)
                sched_setaffinity(0, sizeof(m_Original), &m_Original);
        }
        HeldToProcessors(const HeldToProcessors&) = delete;
        HeldToProcessors& operator=(const HeldToProcessors&) = delete;
        bool Held() const { return m_Held; }

    private:
        cpu_set_t m_Original;
        bool m_Changed = false, m_Held = false;
    };
}
